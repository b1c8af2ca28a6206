/*
 * Drives the sending workbench inside the real FrmPomkari main window as a user would: clicks, key
 * presses and drops, with prompt answers supplied through FakePrompts. Each test starts from an
 * empty data folder with a new window and Wiring. SendingCommands reaches the recipient panel, the
 * mail page with its fields and template editor, the attachment panel, and the SendingState the
 * controls write into. Mail runs go either to an SmtpTestServer or to a shell script that logs its
 * arguments. restart() closes and rebuilds the window to check what was saved.
 */
#include "SmtpTestServer.h"
#include "app/Wiring.h"
#include "sending/PasswordFile.h"
#include "sending/ui/AttachmentPanel.h"
#include "sending/ui/MailPage.h"
#include "sending/ui/RecipientPanel.h"
#include "sending/ui/SendingCommands.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/AssociatedProgram.h"
#include "shell/ui/FrmPomkari.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file never matches non-empty
// expected content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the parent folders first, so tests can write into subfolders of the temporary
    // directory that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

} // namespace

/** The sending workbench in the real main window, driven as a user does. */
class SendingWorkbenchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Collects the texts of the prompts the window shows. Answers and chosen file names come from
    // setNextAnswer and setNextFileName; two answers set in a row answer two questions in order.
    FakePrompts m_prompts;
    // Owned here so that restart() and cleanup can destroy it before a new one is built.
    std::unique_ptr<FrmPomkari> m_window;
    // Reset by every start(), so it belongs to the current window.
    SendingCommands* m_sending = nullptr;

    QString dataPath() const { return m_dir.filePath(QStringLiteral("data")); }

    // Builds a window whose program, data and ini paths all point into the temporary directory,
    // wires its commands, then waits until the window is exposed. Focus, clicks and widths then
    // behave as they do on screen.
    void start()
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + QStringLiteral("/");
        options.dataPath = dataPath();
        options.iniFilePath = dataPath() + QStringLiteral("/pomkari.ini");
        QDir().mkpath(options.dataPath);
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        auto* wiring = new Wiring(*m_window);
        m_sending = wiring->sending();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Prompts raised during startup are dropped, so each test sees only its own.
        m_prompts.clear();
    }

    void restart()
    {
        // close() before reset lets the window's close handling run. The new window then starts on
        // the same data folder, with nothing removed in between.
        m_window->close();
        m_window.reset();
        start();
    }

    RecipientPanel* recipients() const { return m_sending->recipients(); }
    QListWidget* list() const { return recipients()->list(); }
    QPushButton* button(const char* name) const
    {
        return recipients()->button(QString::fromLatin1(name));
    }
    MailPage* page() const { return m_sending->mailPage(); }
    QLineEdit* field(const char* name) const { return page()->field(QString::fromLatin1(name)); }

    // Triggers MLSender only when the workbench is closed, because a second trigger would close it
    // again.
    void openWorkbench()
    {
        if (!m_sending->isOpen())
            m_window->action(QStringLiteral("MLSender"))->trigger();
        QVERIFY(m_sending->isOpen());
    }

    QStringList texts() const
    {
        QStringList out;
        for (const auto& e : recipients()->entries())
            out << e.text;
        return out;
    }

    QList<bool> checks() const
    {
        QList<bool> out;
        for (const auto& e : recipients()->entries())
            out << e.checked;
        return out;
    }

    // Rows beyond the end of checked stay unchecked, through QList::value's default.
    void setEntries(const QStringList& lines, const QList<bool>& checked = {})
    {
        QList<RecipientPanel::Entry> entries;
        for (int i = 0; i < lines.size(); ++i)
            entries.append({lines[i], checked.value(i, false)});
        recipients()->setEntries(entries);
    }

    void typeEntry(const QString& text)
    {
        QLineEdit* entry = recipients()->entryField();
        entry->clear();
        entry->setFocus();
        // Typed as the input method commits it (key clicks know only ASCII).
        entry->insert(text);
    }

    // A real mouse click at the item's centre, after the selection is cleared, so the panel reacts
    // as it would to a user. For example, the row's text is copied into the entry field.
    void select(int row)
    {
        list()->clearSelection();
        list()->setCurrentRow(row);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualItemRect(list()->item(row)).center());
    }

private slots:
    // Removes the data folder before starting, so settings, lists and the password file never
    // carry over from an earlier test.
    void init()
    {
        QDir(dataPath()).removeRecursively();
        start();
    }

    void cleanup()
    {
        // The resolver is set through a static call, so a test's replacement is undone before the
        // next test runs.
        AssociatedProgram::setResolver(nullptr);
        m_window.reset();
        m_prompts.clear();
    }

    void workbenchTogglesThePanelsPagesAndDrops()
    {
        // Before opening, panel17 and TabSheet8 are hidden and Panel1 accepts drops.
        QWidget* panel17 = m_sending->panel17();
        QWidget* panel1 = m_window->findChild<QWidget*>(QStringLiteral("Panel1"));
        QVERIFY(panel17 && panel1);
        QVERIFY(!panel17->isVisible());
        QVERIFY(!m_window->isPageVisible(FrmPomkari::TabSheet8));
        QVERIFY(panel1->acceptDrops());

        // An open backup workbench gives way.
        QAction* backup = m_window->action(QStringLiteral("DBBackup"));
        // Sets up an open backup workbench and stale status texts, so the switch can be seen to
        // clear them.
        backup->setChecked(true);
        m_window->setPageVisible(FrmPomkari::TabSheet7, true);
        m_window->setStatusText(0, QStringLiteral("Line:   1 Col:   1"));
        m_window->setStatusText(2, QStringLiteral("old status"));

        QAction* sender = m_window->action(QStringLiteral("MLSender"));
        sender->trigger();
        QVERIFY(sender->isChecked());
        QVERIFY(panel17->isVisible());
        QVERIFY(!m_window->editor()->isVisible());
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet8));
        QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet8));
        // The header is 98 logical pixels at 96 dpi, scaled by the page's dpi; at 192 dpi it would
        // be 196.
        QCOMPARE(page()->header()->height(), 98 * page()->logicalDpiX() / 96);
        // While the workbench is open, drops go to the attachment panel instead of Panel1.
        QVERIFY(!panel1->acceptDrops());
        QVERIFY(m_sending->attachments()->acceptDrops());
        QVERIFY(!backup->isChecked());
        QVERIFY(!m_window->isPageVisible(FrmPomkari::TabSheet7));
        QCOMPARE(m_window->statusText(0), QString());
        QCOMPARE(m_window->statusText(2), QString());
        // editorInUse() points at the template editor while the workbench is open, and back at the
        // window's editor after it closes.
        QCOMPARE(m_window->editorInUse(), page()->editor());

        // Closing the workbench also clears status text 2.
        m_window->setStatusText(2, QStringLiteral("old status"));
        sender->trigger();
        QVERIFY(!sender->isChecked());
        QVERIFY(!panel17->isVisible());
        QVERIFY(m_window->editor()->isVisible());
        QVERIFY(!m_window->isPageVisible(FrmPomkari::TabSheet8));
        QVERIFY(panel1->acceptDrops());
        QVERIFY(!m_sending->attachments()->acceptDrops());
        QCOMPARE(m_window->statusText(2), QString());
        QCOMPARE(m_window->editorInUse(), m_window->editor());

        // Connecting the store switches the workbench off by unchecking it.
        sender->trigger();
        // Unchecking without a trigger is enough to close: the panels, drops and editor go back as
        // after a second trigger.
        sender->setChecked(false);
        QVERIFY(!panel17->isVisible());
        QVERIFY(panel1->acceptDrops());
        QVERIFY(m_window->editor()->isVisible());
    }

    void filesDroppedOnTheAttachmentPanelOnlyWhileOpen()
    {
        const QString a = m_dir.filePath(QStringLiteral("drop/報告書.pdf"));
        const QString b = m_dir.filePath(QStringLiteral("drop/b.txt"));
        writeFile(a, "%PDF-1.4");
        writeFile(b, "text");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        AttachmentPanel* panel = m_sending->attachments();

        // Sends a drag-enter and then a drop at the same point. Returns true only if the panel
        // accepted both.
        auto drop = [&] {
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(panel, &enter);
            QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(panel, &dropEvent);
            return enter.isAccepted() && dropEvent.isAccepted();
        };
        // While the workbench is closed the panel is neither shown nor a drop target.
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->acceptDrops());

        openWorkbench();
        QVERIFY(drop());
        // Paths keep the drop order. The list shows only the file name and keeps the MIME type
        // under MimeRole.
        QCOMPARE(panel->pathsToSend(), (QStringList{a, b}));
        QCOMPARE(panel->list()->item(0)->text(), QStringLiteral("報告書.pdf"));
        QCOMPARE(panel->list()->item(0)->data(AttachmentPanel::MimeRole).toString(),
                 QStringLiteral("application/pdf"));
    }

    void sameNameAttachmentsStandForTheNewest()
    {
        openWorkbench();
        const QString first = m_dir.filePath(QStringLiteral("one/a.txt"));
        const QString second = m_dir.filePath(QStringLiteral("two/a.txt"));
        writeFile(first, "1");
        writeFile(second, "2");
        AttachmentPanel* panel = m_sending->attachments();
        // Each click on Add takes the next file name given to FakePrompts.
        m_prompts.setNextFileName(first);
        panel->addButton()->click();
        m_prompts.setNextFileName(second);
        panel->addButton()->click();
        // Two files both named a.txt, from different folders: both entries send the newer path,
        // and the name line pairs the name with that path. The dialog's filter begins with the PDF
        // entry.
        QCOMPARE(panel->pathsToSend(), (QStringList{second, second}));
        QVERIFY(m_prompts.lastDialog().filter.startsWith(QStringLiteral("pdfファイル (*.pdf)")));
        QCOMPARE(panel->attachments().nameLines().first(),
                 QStringLiteral("\"a.txt\",\"") + second + QStringLiteral("\""));

        // Del takes the selected item and one file of that name away.
        panel->list()->item(1)->setSelected(true);
        // Deleting the second entry leaves one row and one a.txt, the newer one.
        panel->delButton()->click();
        QCOMPARE(panel->list()->count(), 1);
        QCOMPARE(panel->attachments().files(), QStringList{second});
    }

    void addRefusesBlankAndDuplicateEntries()
    {
        openWorkbench();
        QPushButton* add = button("RecipientAdd");
        // Add stays disabled while the entry field is empty.
        QVERIFY(!add->isEnabled());
        typeEntry(QStringLiteral("  \"山田 太郎\" <taro@example.jp>  "));
        QVERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        // Leading and trailing blanks are trimmed, and a new entry starts unchecked.
        QCOMPARE(texts(), QStringList{QStringLiteral("\"山田 太郎\" <taro@example.jp>")});
        QCOMPARE(checks(), QList<bool>{false});

        // Again the same text: nothing is added.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(list()->count(), 1);
        // An entry made only of an ideographic space (U+3000) counts as blank and is not added.
        typeEntry(QStringLiteral("\u3000"));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(list()->count(), 1);
        typeEntry(QStringLiteral("hanako@example.jp"));
        // Return in the entry field adds the entry just as Add does.
        QTest::keyClick(recipients()->entryField(), Qt::Key_Return);
        QCOMPARE(list()->count(), 2);

        // Emptying the field clears the list's selection.
        select(0);
        // Clicking a row copies its text into the entry field.
        QCOMPARE(recipients()->entryField()->text(), texts().first());
        recipients()->entryField()->clear();
        QVERIFY(list()->selectedItems().isEmpty());
    }

    void delKeepsTheSenderAddress()
    {
        openWorkbench();
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        setEntries({QStringLiteral("me@example.jp"), QStringLiteral("a@example.jp"),
                    QStringLiteral("b@example.jp")});
        list()->setFocus();
        // QTRY_VERIFY waits until the list has focus and Del has been enabled.
        QTRY_VERIFY(button("RecipientDel")->isEnabled());

        // Nothing selected: the first entry is the one, and it is the sender.
        list()->clearSelection();
        // With no selection, Del acts on row 0. That row equals the sender address, so only the
        // message appears and the list keeps 3 rows.
        QTest::mouseClick(button("RecipientDel"), Qt::LeftButton);
        QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("My MailAddressは削除できません")});
        QCOMPARE(list()->count(), 3);

        select(2);
        QTest::mouseClick(button("RecipientDel"), Qt::LeftButton);
        QCOMPARE(texts(),
                 (QStringList{QStringLiteral("me@example.jp"), QStringLiteral("a@example.jp")}));
    }

    void upAndDownMoveEntriesWithTheirCheckMarks()
    {
        openWorkbench();
        // Only C is checked, so the checks list shows whether a move carries its mark along.
        setEntries({"A", "B", "C", "D"}, {false, false, true, false});
        QPushButton* up = button("RecipientUp");
        QPushButton* down = button("RecipientDown");
        QVERIFY(!up->isEnabled() && !down->isEnabled());

        // From row 2 both buttons are enabled. Two clicks on Up move C to row 0.
        select(2);
        QVERIFY(up->isEnabled() && down->isEnabled());
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{"A", "C", "B", "D"}));
        QCOMPARE(checks(), (QList<bool>{false, true, false, false}));
        QVERIFY(up->isEnabled());
        QTest::mouseClick(up, Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{"C", "A", "B", "D"}));
        QVERIFY(!up->isEnabled()); // the entry came from position 1
        QVERIFY(down->isEnabled());

        // Two clicks on Down return C to row 2. A third moves it to row 3, check mark included.
        QTest::mouseClick(down, Qt::LeftButton);
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{"A", "B", "C", "D"}));
        QVERIFY(down->isEnabled());
        QTest::mouseClick(down, Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{"A", "B", "D", "C"}));
        QCOMPARE(checks(), (QList<bool>{false, false, false, true}));
        QVERIFY(!down->isEnabled()); // the entry came from the second-to-last position
        QVERIFY(up->isEnabled());

        // Clicking the last entry: Down disabled, Up enabled.
        select(3);
        // Down is disabled at the last row, and Up at row 0.
        QVERIFY(!down->isEnabled());
        select(0);
        QVERIFY(!up->isEnabled());
        QVERIFY(down->isEnabled());
    }

    void clearKeepsOnlyTheSenderAddress_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("sender address set") << "me@example.jp" << QStringList{"me@example.jp"};
        QTest::newRow("no sender address") << "" << QStringList{};
    }

    void clearKeepsOnlyTheSenderAddress()
    {
        QFETCH(QString, sender);
        QFETCH(QStringList, after);
        openWorkbench();
        field("MyMailAddressEdit")->setText(sender);
        setEntries({"a@example.jp", "me@example.jp", "b@example.jp"}, {true, true, true});

        // Answering No to the confirmation keeps all three rows.
        m_prompts.setNextAnswer(Prompts::Answer::No);
        QTest::mouseClick(button("RecipientClear"), Qt::LeftButton);
        QCOMPARE(list()->count(), 3);
        QCOMPARE(m_prompts.texts(QStringLiteral("confirm")),
                 QStringList{QStringLiteral(
                     "※（My MailAddress）を除く全てのリストを削除します。\r\n処理を行いますか？")});

        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        QTest::mouseClick(button("RecipientClear"), Qt::LeftButton);
        QCOMPARE(texts(), after);
    }

    void loadAndSaveListFiles()
    {
        openWorkbench();
        const QString file = m_dir.filePath(QStringLiteral("lists/list.txt"));
        // A byte-order mark, empty and whitespace-only lines, and a last line without CRLF. The
        // load drops the mark and the blank lines and keeps ">U" suffixes as written.
        writeFile(file, "\xEF\xBB\xBF\"山田 太郎\" <taro@example.jp>\r\n\r\n"
                        "hanako@example.jp>U\r\n   \r\nlast@example.jp");
        setEntries({"old"}, {true});
        m_prompts.setNextFileName(file);
        QTest::mouseClick(button("RecipientLoad"), Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{QStringLiteral("\"山田 太郎\" <taro@example.jp>"),
                                       QStringLiteral("hanako@example.jp>U"),
                                       QStringLiteral("last@example.jp")}));
        // Loaded rows come in unchecked, the old row and its check mark are gone, and the toggle
        // shows 全選択.
        QCOMPARE(checks(), (QList<bool>{false, false, false}));
        QCOMPARE(recipients()->toggleCaption(), QStringLiteral("全選択"));
        // LData_Path follows the folder of the last loaded or saved file. The dialog gets a filter
        // in "name|pattern|" form and txt as its default extension.
        QCOMPARE(m_sending->state().LData_Path, m_dir.filePath(QStringLiteral("lists")));
        QCOMPARE(m_prompts.lastDialog().filter, QStringLiteral("Txtファイル(*.txt)|*.txt|"));
        QCOMPARE(m_prompts.lastDialog().defaultExt, QStringLiteral("txt"));
        QVERIFY(button("RecipientLoad")->isEnabled());

        // A file in another encoding is refused; the list stays.
        const QString sjis = m_dir.filePath(QStringLiteral("lists/sjis.txt"));
        // Bytes that are not UTF-8 text: the load refuses them with a message, and the three rows
        // stay.
        writeFile(sjis, "\x8e\x52\x93\x63 <taro@example.jp>\r\n");
        m_prompts.setNextFileName(sjis);
        QTest::mouseClick(button("RecipientLoad"), Qt::LeftButton);
        QVERIFY(
            m_prompts.texts().contains(QStringLiteral("utf-8文字コードセットで保存してください")));
        QCOMPARE(list()->count(), 3);

        const QString saved = m_dir.filePath(QStringLiteral("out/saved.txt"));
        QDir().mkpath(QFileInfo(saved).absolutePath());
        m_prompts.setNextFileName(saved);
        QTest::mouseClick(button("RecipientSave"), Qt::LeftButton);
        // Save opens in the folder of the last load, writes a byte-order mark and a CRLF after
        // every line including the last, and moves LData_Path to the save folder.
        QCOMPARE(m_prompts.lastDialog().initialDir, m_dir.filePath(QStringLiteral("lists")));
        QCOMPARE(readFile(saved), QByteArray("\xEF\xBB\xBF\"山田 太郎\" <taro@example.jp>\r\n"
                                             "hanako@example.jp>U\r\nlast@example.jp\r\n"));
        QCOMPARE(m_sending->state().LData_Path, m_dir.filePath(QStringLiteral("out")));
    }

    void selectAllToggle()
    {
        openWorkbench();
        QPushButton* toggle = button("RecipientToggle");
        // A fresh workbench shows 全解除 with its tooltip. On an empty list a click changes nothing.
        QCOMPARE(toggle->text(), QStringLiteral("全解除"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("全選択および選択解除をおこないます"));
        QTest::mouseClick(toggle, Qt::LeftButton); // empty list: nothing
        QCOMPARE(toggle->text(), QStringLiteral("全解除"));

        setEntries({"a", "b"}, {true, false});
        select(0);
        // With mixed checks, the first click unchecks all rows, clears the selection and flips the
        // caption. The next click checks all rows.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(checks(), (QList<bool>{false, false}));
        QCOMPARE(toggle->text(), QStringLiteral("全選択"));
        QVERIFY(list()->selectedItems().isEmpty());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(checks(), (QList<bool>{true, true}));
        QCOMPARE(toggle->text(), QStringLiteral("全解除"));
    }

    void editListInTheDesktopProgram()
    {
        openWorkbench();
        setEntries({"a@example.jp"}, {true});
        // The "desktop program" adds a line to the file it was given.
        AssociatedProgram::setResolver([](const QString& path) {
            // The resolver turns a file path into a command line. Here sh appends one CRLF-ended
            // line to the file passed as $1.
            return QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                               QStringLiteral("printf 'added@example.jp\\r\\n' >> \"$1\""),
                               QStringLiteral("sh"), path};
        });
        // Edit writes the list to a file, runs the command on it and reads the file back. The rows
        // read back come unchecked, so the toggle shows 全選択.
        QTest::mouseClick(button("RecipientEdit"), Qt::LeftButton);
        QCOMPARE(texts(), (QStringList{"a@example.jp", "added@example.jp"}));
        QCOMPARE(recipients()->toggleCaption(), QStringLiteral("全選択"));
        QVERIFY(button("RecipientEdit")->isEnabled());

        // No program at all: the message, and the list read back as it was.
        AssociatedProgram::setResolver([](const QString&) { return QStringList(); });
        // An empty command line means no program: a message is shown, and the list is read back
        // unchanged.
        QTest::mouseClick(button("RecipientEdit"), Qt::LeftButton);
        QVERIFY(m_prompts.texts().contains(QStringLiteral("プログラムが起動できませんでした")));
        QCOMPARE(texts(), (QStringList{"a@example.jp", "added@example.jp"}));
    }

    void narrowHeadersHideButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<bool>>("shown"); // Del Up Down 読込 保存 クリア
        // Widths are in pixels at 96 dpi, and each narrower row hides more buttons from the left.
        // At 559 Del goes; at 450 Up and Down go too; 399 adds 読込, 320 adds 保存, and at 299 all six
        // are hidden.
        QTest::newRow("wide") << 600 << QList<bool>{true, true, true, true, true, true};
        QTest::newRow("559") << 559 << QList<bool>{false, true, true, true, true, true};
        QTest::newRow("450") << 450 << QList<bool>{false, false, false, true, true, true};
        QTest::newRow("399") << 399 << QList<bool>{false, false, false, false, true, true};
        QTest::newRow("320") << 320 << QList<bool>{false, false, false, false, false, true};
        QTest::newRow("299") << 299 << QList<bool>{false, false, false, false, false, false};
    }

    void narrowHeadersHideButtons()
    {
        QFETCH(int, width);
        QFETCH(QList<bool>, shown);
        // buttonsShown scales its thresholds by dpi/96, so 450 at 96 dpi and 900 at 192 dpi give
        // the same answer.
        QCOMPARE(RecipientPanel::buttonsShown(width, 96), shown);
        // At twice the density the thresholds double.
        QCOMPARE(RecipientPanel::buttonsShown(width * 2, 192), shown);

        openWorkbench();
        QWidget* header = recipients()->findChild<QWidget*>(QStringLiteral("Panel10"));
        // The user drags the splitter between the recipient and attachment lists.
        m_window->resize(1400, m_window->height());
        // panel17 is the splitter holding the recipient and attachment lists.
        auto* splitter = qobject_cast<QSplitter*>(m_sending->panel17());
        const int wanted = width * header->logicalDpiX() / 96;
        // The window is widened first, so the splitter has room for the wanted width plus 100
        // pixels.
        QTRY_VERIFY(splitter->width() > wanted + 100);
        int size = wanted;
        // The header is narrower than its splitter pane, so the pane size is corrected by the
        // difference, for up to five rounds. For example, wanted 450 with a header of 440 makes
        // the next size 460.
        for (int round = 0; round < 5; ++round) {
            splitter->setSizes({size, splitter->width() - size});
            QApplication::processEvents();
            if (header->width() == wanted)
                break;
            size += wanted - header->width();
        }
        QCOMPARE(header->width(), wanted);
        const char* names[] = {"RecipientDel",  "RecipientUp",   "RecipientDown",
                               "RecipientLoad", "RecipientSave", "RecipientClear"};
        // Hidden buttons are judged by isHidden, which reflects explicit hiding whatever the
        // parent's visibility.
        for (int i = 0; i < 6; ++i)
            QVERIFY2(!button(names[i])->isHidden() == shown[i],
                     qPrintable(QStringLiteral("%1 at width %2 (dpi %3)")
                                    .arg(names[i])
                                    .arg(header->width())
                                    .arg(header->logicalDpiX())));
    }

    void templateHeaderButtonsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<bool>>("before");
        QTest::addColumn<QList<bool>>("shown"); // 読込 保存 クリア
        const QList<bool> all{true, true, true};
        const QList<bool> none{false, false, false};
        // The result depends on the buttons' previous state as well as on the width. From none,
        // 260 shows all three; from all, 259 hides 読込 and 219 hides 保存 too. From all, 179 keeps
        // all three, while 139 hides them all; from none, 140 keeps none.
        QTest::newRow("260") << 260 << none << all;
        QTest::newRow("259") << 259 << all << QList<bool>{false, true, true};
        QTest::newRow("219") << 219 << all << QList<bool>{false, false, true};
        QTest::newRow("179 keeps") << 179 << all << all;
        QTest::newRow("140 keeps") << 140 << none << none;
        QTest::newRow("139") << 139 << all << none;
    }

    void templateHeaderButtonsByWidth()
    {
        QFETCH(int, width);
        QFETCH(QList<bool>, before);
        QFETCH(QList<bool>, shown);
        QCOMPARE(MailPage::headerButtonsShown(width, 96, before), shown);
    }

    void templateCommands()
    {
        openWorkbench();
        QTextEdit* editor = page()->editor();
        editor->setFocus();
        editor->setPlainText(QStringLiteral("拝啓"));
        QTextCursor c = editor->textCursor();
        c.movePosition(QTextCursor::Start);
        editor->setTextCursor(c);
        // InsertC1 at the start, then InsertC2 and InsertC3 at the end, each insert their
        // placeholder with a space on either side, which gives the text compared below.
        m_window->action(QStringLiteral("InsertC1"))->trigger();
        c.movePosition(QTextCursor::End);
        editor->setTextCursor(c);
        m_window->action(QStringLiteral("InsertC2"))->trigger();
        m_window->action(QStringLiteral("InsertC3"))->trigger();
        QCOMPARE(editor->toPlainText(),
                 QStringLiteral(" [$ToName] 拝啓 [$FrmName]  [$FrmAddress] "));

        // The template menu holds the commands in their order.
        QStringList menu;
        // Separators are listed as "-", so the grouping of the commands is checked as well as
        // their order.
        for (QAction* a : m_sending->templateMenu()->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, (QStringList{"メッセージ・ボディ印刷 (&P)", "-", "宛先名挿入 [$ToName]",
                                    "差出人名挿入 [$FrmName]", "差出人アドレス挿入 [$FrmAddress]",
                                    "-", "元に戻す(&U)", "-", "切り取り(&T)", "コピー(&C)",
                                    "貼り付け(&P)", "-", "規定のアプリで編集 (&E)"}));

        // Saved as rich text and loaded back.
        const QString file = m_dir.filePath(QStringLiteral("templates/body.rtf"));
        QDir().mkpath(QFileInfo(file).absolutePath());
        m_prompts.setNextFileName(file);
        // The template is saved as RTF, with rtf as the dialog's default extension.
        page()->button(QStringLiteral("TemplateSave"))->click();
        QVERIFY(readFile(file).startsWith("{\\rtf1"));
        QCOMPARE(m_prompts.lastDialog().defaultExt, QStringLiteral("rtf"));

        // Clear asks first, and Yes empties the editor.
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        page()->button(QStringLiteral("TemplateClear"))->click();
        QVERIFY(editor->toPlainText().isEmpty());
        m_prompts.setNextFileName(file);
        // Loading the RTF brings back the same text and moves LData_Path to its folder.
        page()->button(QStringLiteral("TemplateLoad"))->click();
        QCOMPARE(editor->toPlainText(),
                 QStringLiteral(" [$ToName] 拝啓 [$FrmName]  [$FrmAddress] "));
        QCOMPARE(m_sending->state().LData_Path, m_dir.filePath(QStringLiteral("templates")));

        // A plain text file loads as UTF-8 text.
        const QString text = m_dir.filePath(QStringLiteral("templates/body.txt"));
        // A .txt template loads as UTF-8, with CRLF turned into LF.
        writeFile(text, "[$ToName] 様\r\nこんにちは");
        m_prompts.setNextFileName(text);
        page()->button(QStringLiteral("TemplateLoad"))->click();
        QCOMPARE(editor->toPlainText(), QStringLiteral("[$ToName] 様\nこんにちは"));
    }

    void clipboardKeysRunTheTemplateCommands()
    {
        openWorkbench();
        QHash<QString, QAction*> command;
        for (QAction* a : m_sending->templateMenu()->actions())
            command.insert(a->objectName(), a);
        // Each command's shortcut text is checked, and each trigger of the command is counted.
        const QList<std::pair<const char*, const char*>> keys = {{"EditUndo1", "Ctrl+Z"},
                                                                 {"EditCut1", "Ctrl+X"},
                                                                 {"EditCopy1", "Ctrl+C"},
                                                                 {"EditPaste1", "Ctrl+V"}};
        QHash<QString, std::shared_ptr<int>> runs;
        for (auto [name, key] : keys) {
            // The menu shows the key; the window itself does not claim it.
            QAction* a = command.value(QString::fromLatin1(name));
            QVERIFY2(a, name);
            QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(key));
            // These actions are not on the window's own action list. The same keys in other fields
            // therefore stay with those fields, as the end of this test shows.
            QVERIFY(!m_window->QWidget::actions().contains(a));
            // One shared counter per command, captured by value in the lambda and read back after
            // the key presses.
            auto count = std::make_shared<int>(0);
            connect(a, &QAction::triggered, a, [count] { ++*count; });
            runs.insert(QString::fromLatin1(name), count);
        }

        QTextEdit* editor = page()->editor();
        editor->setPlainText(QStringLiteral("拝啓"));
        editor->setFocus();
        // Key clicks need real focus, so QTRY_COMPARE waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("拝啓"));
        QTest::keyClick(editor, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(editor->toPlainText().isEmpty());
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("拝啓拝啓"));
        // Two pastes, then one undo. The counts show that each key press triggered its command
        // once.
        QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("拝啓"));
        QCOMPARE(*runs["EditCopy1"], 1);
        QCOMPARE(*runs["EditCut1"], 1);
        QCOMPARE(*runs["EditPaste1"], 2);
        QCOMPARE(*runs["EditUndo1"], 1);

        // Other text fields keep their own copy and paste.
        QLineEdit* entry = recipients()->entryField();
        entry->setText(QStringLiteral("taro@example.jp"));
        entry->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), entry);
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("taro@example.jp"));
        entry->end(false);
        // In the entry field Ctrl+C and Ctrl+V work as usual without triggering the template
        // commands. The counts stay the same and the template text is untouched.
        QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(entry->text(), QStringLiteral("taro@example.jptaro@example.jp"));
        QCOMPARE(*runs["EditCopy1"], 1);
        QCOMPARE(*runs["EditPaste1"], 2);
        QCOMPARE(editor->toPlainText(), QStringLiteral("拝啓"));
    }

    void templateEditorTakesPartInTheEditingFeatures()
    {
        openWorkbench();
        QTextEdit* editor = page()->editor();
        editor->clear();
        QAction* print = m_window->action(QStringLiteral("EditorPrint"));
        // While the editor is empty, an Enter event leaves EditorPrint disabled. Once the editor
        // has text, the same event enables it.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(editor, &enter);
        QVERIFY(!print->isEnabled());

        editor->setFocus();
        // Focus on the template editor sets st.EditorEnterOn, and QTRY waits for the focus change.
        QTRY_VERIFY(m_window->st.EditorEnterOn);
        QTest::keyClicks(editor, "ab");
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, "cde");
        QCOMPARE(m_window->statusText(0), QStringLiteral("Line:   2 Col:   4"));
        QApplication::sendEvent(editor, &enter);
        QVERIFY(print->isEnabled());

        // The font bar's size applies to the template, not to the message view.
        const qreal viewSize = m_window->editor()->currentCharFormat().fontPointSize();
        auto* size = m_window->findChild<QComboBox*>(QStringLiteral("JvComboFntSize"));
        editor->selectAll();
        size->setCurrentText(QStringLiteral("20"));
        // The font bar's size reaches both the selection and the document's default font.
        QCOMPARE(editor->currentCharFormat().fontPointSize(), 20.0);
        QCOMPARE(editor->document()->defaultFont().pointSize(), 20);
        QCOMPARE(m_window->editor()->currentCharFormat().fontPointSize(), viewSize);
    }

    void fieldsFollowTheirControls()
    {
        openWorkbench();
        // A fresh state holds localhost and port 25.
        SendingState& s = m_sending->state();
        QCOMPARE(s.SMTP_HostStr, QStringLiteral("localhost"));
        QCOMPARE(s.SMTP_PortStr, QStringLiteral("25"));
        field("SmtpHostEdit")->setText(QStringLiteral("mail.example.jp"));
        field("SmtpHostEdit")->clear();
        // Clearing the host field keeps the last non-empty host in the state. The port is stored
        // exactly as typed, even "abc".
        QCOMPARE(s.SMTP_HostStr, QStringLiteral("mail.example.jp"));
        field("SmtpPortEdit")->setText(QStringLiteral("abc"));
        QCOMPARE(s.SMTP_PortStr, QStringLiteral("abc"));
        field("FromNameEdit")->setText(QStringLiteral("差出 太郎"));
        field("FromNameEdit")->setText(QStringLiteral("  "));
        // A name made only of blanks does not replace the stored name, while an emptied subject
        // does clear the stored subject.
        QCOMPARE(s.Msg_FromNameStr, QStringLiteral("差出 太郎"));
        field("SubjectEdit")->setText(QStringLiteral("件名"));
        field("SubjectEdit")->clear();
        QCOMPARE(s.My_MailSubjectStr, QString());

        // Emptying the Outlook account switches the mail program to Thunderbird.
        QButtonGroup* mailer = page()->mailerGroup();
        // Button 0 enables the account field. Emptying the account switches to button 1, disables
        // the field and leaves the old account in the state.
        mailer->button(0)->click();
        m_prompts.clear();
        QLineEdit* account = field("ExchangerAccountEdit");
        account->setText(QStringLiteral("taro@outlook.jp"));
        QVERIFY(account->isEnabled());
        account->clear();
        QCOMPARE(mailer->checkedId(), 1);
        QVERIFY(!account->isEnabled());
        QCOMPARE(s.ExchangerAccountStr, QStringLiteral("taro@outlook.jp"));

        // Choosing Outlook with another provider's address asks for an
        // Outlook address, then for the account name.
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        // Signals are blocked, so emptying the field neither changes the state nor switches the
        // mailer again.
        account->blockSignals(true);
        account->setText(QString());
        account->blockSignals(false);
        mailer->button(0)->click();
        // Exactly two prompts appear, the account-name request last, and the field is left enabled
        // for it.
        QCOMPARE(m_prompts.texts().size(), 2);
        QCOMPARE(m_prompts.texts().last(),
                 QStringLiteral("Exchanger Account Name:を入力してください"));
        QVERIFY(account->isEnabled());
    }

    void passwordShowAndSave()
    {
        openWorkbench();
        QLineEdit* password = field("PasswordEdit");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        page()->findChild<QAbstractButton*>(QStringLiteral("PasswordShow"))->click();
        // PasswordShow toggles the echo mode between Password and Normal.
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        page()->findChild<QAbstractButton*>(QStringLiteral("PasswordShow"))->click();
        QCOMPARE(password->echoMode(), QLineEdit::Password);

        const QString file = QDir(dataPath()).filePath(PasswordFile::FileName);
        QCOMPARE(QFile(file).size(), 0); // made empty at the first start
        password->setText(QStringLiteral(" secret "));
        page()->button(QStringLiteral("PasswordSave"))->click();
        // Saving this password writes a 16-byte file, and the page reads the password back with
        // its blanks kept.
        QCOMPARE(QFile(file).size(), 16);
        QCOMPARE(page()->password(), QStringLiteral(" secret "));
    }

    void smtpRunFromTheWindow_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("charset");
        // Encode button 0 gives iso-2022-jp, and button 1 gives utf-8.
        QTest::newRow("iso 2022 jp") << 0 << "iso-2022-jp";
        QTest::newRow("utf 8") << 1 << "utf-8";
    }

    void smtpRunFromTheWindow()
    {
        QFETCH(int, encoding);
        QFETCH(QString, charset);
        SmtpTestServer server;
        QVERIFY2(server.start(), qPrintable(server.errors()));
        openWorkbench();
        // A 300 ms pause between recipients gives the run time during which the window must keep
        // serving events.
        m_sending->recipientIntervalMs = 300;
        setEntries({QStringLiteral("\"鈴木 花子\" <hanako@example.jp>"), "skip@example.jp",
                    "ken@example.jp"},
                   {true, false, true});
        page()->editor()->setPlainText(QStringLiteral("[$ToName] 様\n本日の資料です。"));
        field("FromNameEdit")->setText(QStringLiteral("差出 太郎"));
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        field("SubjectEdit")->setText(QStringLiteral("資料送付"));
        field("SmtpHostEdit")->setText(QStringLiteral("127.0.0.1"));
        field("SmtpPortEdit")->setText(QString::number(server.port()));
        page()->encodeGroup()->button(encoding)->click();
        const QString file = m_dir.filePath(QStringLiteral("send/資料.txt"));
        writeFile(file, "attachment bytes");
        m_sending->attachments()->addFiles({file});

        // The window keeps handling events while the run waits and sends.
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        page()->button(QStringLiteral("SmtpSend"))->click();
        // The 20 ms timer ticks only while the event loop runs. More than 10 ticks means over 200
        // ms of events were handled inside the click.
        QVERIFY(ticks > 10);
        QCOMPARE(m_window->statusText(2), QStringLiteral("メール送信完了"));
        // First the send confirmation, answered Yes, then the completion message. The button is
        // enabled again afterwards.
        QCOMPARE(m_prompts.texts(),
                 (QStringList{QStringLiteral("[SMTP送信ボタン］がおされました\r\n"
                                             "このまま処理を続けますか?"),
                              QStringLiteral("送信完了しました")}));
        QVERIFY(page()->button(QStringLiteral("SmtpSend"))->isEnabled());
        const QStringList got = server.messages();
        QCOMPARE(got.size(), 3);
        const QJsonObject first = SmtpTestServer::inspect(got[0]);
        QCOMPARE(first["to"].toString(), QStringLiteral("hanako@example.jp"));
        QCOMPARE(first["subject"].toString(), QStringLiteral("資料送付"));
        QCOMPARE(first["parts"][0]["charset"].toString(), charset);
        QVERIFY(first["parts"][0]["text"].toString().startsWith(QStringLiteral("鈴木 花子 様")));
        QCOMPARE(first["parts"][1]["filename"].toString(), QStringLiteral("資料.txt"));
        QCOMPARE(SmtpTestServer::inspect(got[2])["to"].toString(), QStringLiteral("me@example.jp"));
    }

    void presendCheckOffersUtf8_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("arrived");
        QTest::addColumn<QString>("charset"); // of the emoji recipient's message
        QTest::addColumn<QString>("text");
        // Each row is an answer to the pre-send question. Yes sends everything in UTF-8 with the
        // emoji; No keeps ISO-2022-JP and the emoji arrives as "?"; Cancel sends nothing.
        QTest::newRow("Yes: UTF-8")
            << int(Prompts::Answer::Yes) << 3 << "utf-8" << QStringLiteral("絵文字 😀 です");
        QTest::newRow("No: as chosen")
            << int(Prompts::Answer::No) << 3 << "iso-2022-jp" << QStringLiteral("絵文字 ? です");
        QTest::newRow("Cancel: nothing sent") << int(Prompts::Answer::Cancel) << 0 << ""
                                              << "";
    }

    void presendCheckOffersUtf8()
    {
        QFETCH(int, answer);
        QFETCH(int, arrived);
        QFETCH(QString, charset);
        QFETCH(QString, text);
        SmtpTestServer server;
        QVERIFY2(server.start(), qPrintable(server.errors()));
        openWorkbench();
        m_sending->recipientIntervalMs = 0;
        setEntries({QStringLiteral("\"絵文字\" <emoji@example.jp>"), "plain@example.jp"},
                   {true, true});
        page()->editor()->setPlainText(QStringLiteral("[$ToName] 😀 です"));
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        field("SubjectEdit")->setText(QStringLiteral("件名"));
        field("SmtpHostEdit")->setText(QStringLiteral("127.0.0.1"));
        field("SmtpPortEdit")->setText(QString::number(server.port()));
        page()->encodeGroup()->button(0)->click();

        // Two queued answers: Yes to the send confirmation, then this row's answer to the question
        // about characters ISO-2022-JP cannot carry.
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        m_prompts.setNextAnswer(Prompts::Answer(answer));
        page()->button(QStringLiteral("SmtpSend"))->click();
        // The second confirmation is that question. It lists each recipient, and the sender's
        // copy, with the characters that do not fit.
        const QString question = m_prompts.texts(QStringLiteral("confirm")).value(1);
        QVERIFY(question.startsWith(QStringLiteral("ISO-2022-JPでは送れない文字があります")));
        QVERIFY(question.contains(QStringLiteral("絵文字 <emoji@example.jp>： 😀\r\n")));
        QVERIFY(question.contains(QStringLiteral("plain@example.jp： 😀\r\n")));
        QVERIFY(question.contains(QStringLiteral("送信者への控え me@example.jp： 😀\r\n")));
        QCOMPARE(server.messages().size(), arrived);
        if (arrived) {
            const QJsonObject m = SmtpTestServer::inspect(server.messages().first());
            QCOMPARE(m["parts"][0]["charset"].toString(), charset);
            QCOMPARE(m["parts"][0]["text"].toString(), text);
        }
    }

    void smtpRunStopsWhenDeclinedOrRefused()
    {
        openWorkbench();
        setEntries({"a@example.jp"}, {true});
        page()->editor()->setPlainText(QStringLiteral("body"));
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        field("SmtpHostEdit")->setText(QStringLiteral("127.0.0.1"));
        field("SmtpPortEdit")->setText(QStringLiteral("1"));
        m_sending->recipientIntervalMs = 0;

        // No to the send confirmation: one prompt, nothing sent, and status text 2 left empty.
        m_prompts.setNextAnswer(Prompts::Answer::No);
        page()->button(QStringLiteral("SmtpSend"))->click();
        QCOMPARE(m_prompts.texts().size(), 1);
        QCOMPARE(m_window->statusText(2), QString());

        // Empty subject: asked; Yes sends, and a server that is not there
        // ends the run with report (1).
        m_prompts.clear();
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        page()->button(QStringLiteral("SmtpSend"))->click();
        // The subject was never set, so the second question is the empty-subject one.
        QCOMPARE(m_prompts.texts().value(1),
                 QStringLiteral("Subject が空白です\r\nこのまま送信しますか?"));
        QCOMPARE(m_prompts.texts().last(), QStringLiteral("送信できませんでした（1）"));
        QCOMPARE(m_window->statusText(2), QStringLiteral("メール送信異常(1)"));
    }

    void thunderbirdRunStartsTheComposeCommand()
    {
        // A stand-in for Thunderbird that records its arguments.
        const QString log = m_dir.filePath(QStringLiteral("thunderbird.log"));
        QFile::remove(log);
        const QString program = m_dir.filePath(QStringLiteral("thunderbird"));
        // The script appends each argument, followed by a "--" line, to the log. The log is
        // removed first, so only this run is counted.
        writeFile(program,
                  QStringLiteral(
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\" >> '%1'; done\n")
                      .arg(log)
                      .toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // ThdrPath is stored with a leading space, and the run still finds the program.
        m_window->parameters().setValue(QStringLiteral("ThdrPath"), QStringLiteral(" ") + program);

        openWorkbench();
        // Mailer button 1 selects the compose-command route.
        page()->mailerGroup()->button(1)->click();
        setEntries({QStringLiteral("\"鈴木 花子\" <hanako@example.jp>>U"), "skip@example.jp",
                    "noname@example.jp"},
                   {true, false, true});
        page()->editor()->setPlainText(
            QStringLiteral("[$ToName] 様\n本文, \"引用\" と 'それ' です。"));
        field("FromNameEdit")->setText(QStringLiteral("差出 太郎"));
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        field("SubjectEdit")->setText(QStringLiteral("件名, テスト～"));
        const QString gone = m_dir.filePath(QStringLiteral("tb/gone.pdf"));
        const QString kept = m_dir.filePath(QStringLiteral("tb/kept.txt"));
        writeFile(gone, "1");
        writeFile(kept, "2");
        m_sending->attachments()->addFiles({gone, kept});
        // The removed file is left out of the attachment argument, so only kept goes.
        QFile::remove(gone);
        m_sending->thunderbirdIntervalMs = 0;
        int keys = 0;
        // sendKeys takes the place of the keystrokes that send each composed message. Here it
        // counts its calls and reports success.
        m_sending->sendKeys = [&keys] {
            ++keys;
            return true;
        };

        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        page()->button(QStringLiteral("MailerSend"))->click();
        QCOMPARE(m_prompts.texts().last(), QStringLiteral("送信完了しました"));
        QCOMPARE(m_window->statusText(2), QStringLiteral("メール送信完了"));
        // Two checked rows give two compose calls and two sendKeys calls; on this route no copy
        // goes to the sender.
        QCOMPARE(keys, 2);

        const QStringList args =
            QString::fromUtf8(readFile(log)).split(QStringLiteral("\n--\n"), Qt::SkipEmptyParts);
        // Each call passes "-compose" and one argument string, so the log holds four entries.
        QCOMPARE(args.size(), 4);
        QCOMPARE(args[0], QStringLiteral("-compose"));
        QCOMPARE(args[2], QStringLiteral("-compose"));
        const QString work = dataPath() + QStringLiteral("/mail_dat/");
        // The name loses its quotes and its ">U" suffix, and the subject's full-width tilde
        // arrives as a wave dash. The body goes through compose-N.txt in mail_dat, with N the list
        // row: rows 1 and 3 here.
        QCOMPARE(
            args[1],
            QStringLiteral("from='差出 太郎 <me@example.jp>',to='鈴木 花子 <hanako@example.jp>',"
                           "subject='件名, テスト〜',format=2,message='") +
                work + QStringLiteral("compose-1.txt',attachment='") + kept + QStringLiteral("'"));
        // An entry without a name: its address stands for the name.
        QVERIFY(args[3].contains(QStringLiteral(",to='noname@example.jp <noname@example.jp>',")));
        // The body goes whole, commas and quotes included.
        QCOMPARE(QString::fromUtf8(readFile(work + QStringLiteral("compose-3.txt"))),
                 QStringLiteral("noname@example.jp 様\n本文, \"引用\" と 'それ' です。"));
    }

    void mailerRunStops_data()
    {
        QTest::addColumn<QString>("mailer");
        QTest::addColumn<QString>("message");
        // ThdrPath points to a missing file. With button 1 the run asks for the program path. With
        // button 0 it reports the unstable environment, then that sending failed, and sets status
        // text 2.
        QTest::newRow("no Thunderbird") << "thunderbird"
                                        << "Thunderbird.exeのパス設定をしてください";
        QTest::newRow("Outlook") << "outlook"
                                 << "送信できませんでした";
    }

    void mailerRunStops()
    {
        QFETCH(QString, mailer);
        QFETCH(QString, message);
        openWorkbench();
        m_window->parameters().setValue(QStringLiteral("ThdrPath"), m_dir.filePath("none"));
        // setChecked does not emit clicked, so the click handling that can prompt about the
        // account does not run.
        page()->mailerGroup()->button(mailer == "outlook" ? 0 : 1)->setChecked(true);
        setEntries({"a@example.jp"}, {true});
        page()->editor()->setPlainText(QStringLiteral("body"));
        field("MyMailAddressEdit")->setText(QStringLiteral("me@example.jp"));
        field("SubjectEdit")->setText(QStringLiteral("s"));
        m_prompts.setNextAnswer(Prompts::Answer::Yes);
        page()->button(QStringLiteral("MailerSend"))->click();
        QCOMPARE(m_prompts.texts().last(), message);
        if (mailer == "outlook") {
            QVERIFY(m_prompts.texts().contains(QStringLiteral(
                "Outlookの動作環境が不安定です\r\nPCを再起動後、プログラムを実行してください")));
            QCOMPARE(m_window->statusText(2), QStringLiteral("メール送信異常"));
        }
        // The button comes back enabled after a stopped run.
        QVERIFY(page()->button(QStringLiteral("MailerSend"))->isEnabled());
    }

    void everythingIsBackAfterARestart()
    {
        openWorkbench();
        setEntries(
            {QStringLiteral("\"山田 太郎\" <taro@example.jp>"), "b@example.jp", "c@example.jp"},
            {true, false, true});
        page()->editor()->setPlainText(QStringLiteral("[$ToName] 様\nご案内です。"));
        field("FromNameEdit")->setText(QStringLiteral("差出 太郎"));
        field("MyMailAddressEdit")->setText(QStringLiteral("\"差出\" <me@example.jp>"));
        field("SubjectEdit")->setText(QStringLiteral("お知らせ～"));
        field("SmtpHostEdit")->setText(QStringLiteral("smtp.example.jp"));
        // Clearing the host field keeps smtp.example.jp in the state, which is what comes back
        // after the restart.
        field("SmtpHostEdit")->clear();
        field("SmtpPortEdit")->setText(QStringLiteral("587"));
        field("SmtpUserEdit")->setText(QStringLiteral("taro"));
        field("PasswordEdit")->setText(QStringLiteral("pässwörd"));
        page()->button(QStringLiteral("PasswordSave"))->click();
        page()->encodeGroup()->button(1)->click();
        page()->mailerGroup()->button(1)->click();
        // The sub-page index and LData_Path are also expected back after the restart.
        page()->subPages()->setCurrentIndex(1);
        m_sending->state().LData_Path = m_dir.filePath(QStringLiteral("lists"));

        restart();

        // On close, the list is written to $MailAddressList.txt with a byte-order mark and CRLF
        // endings, and the check marks go to ADCondition as "0" and "1".
        QCOMPARE(readFile(QDir(dataPath()).filePath(QStringLiteral("$MailAddressList.txt"))),
                 QByteArray("\xEF\xBB\xBF\"山田 太郎\" <taro@example.jp>\r\nb@example.jp\r\n"
                            "c@example.jp\r\n"));
        const IniFile ini(dataPath() + QStringLiteral("/pomkari.ini"));
        QCOMPARE(ini.readString(QStringLiteral("ADCondition"), QStringLiteral("ADRS1"), "x"),
                 QStringLiteral("0"));
        QCOMPARE(ini.readString(QStringLiteral("ADCondition"), QStringLiteral("ADRS2"), "x"),
                 QStringLiteral("1"));
        QCOMPARE(ini.readString(QStringLiteral("Connection"), QStringLiteral("SMTP_Host"), "x"),
                 QStringLiteral("smtp.example.jp"));

        QCOMPARE(texts(), (QStringList{QStringLiteral("\"山田 太郎\" <taro@example.jp>"),
                                       "b@example.jp", "c@example.jp"}));
        QCOMPARE(checks(), (QList<bool>{true, false, true}));
        // Rows come back with their check marks, and the toggle shows 全選択.
        QCOMPARE(recipients()->toggleCaption(), QStringLiteral("全選択"));
        QCOMPARE(page()->editor()->toPlainText(), QStringLiteral("[$ToName] 様\nご案内です。"));
        QCOMPARE(field("FromNameEdit")->text(), QStringLiteral("差出 太郎"));
        QCOMPARE(field("MyMailAddressEdit")->text(), QStringLiteral("\"差出\" <me@example.jp>"));
        QCOMPARE(field("SubjectEdit")->text(), QStringLiteral("お知らせ～"));
        QCOMPARE(field("SmtpHostEdit")->text(), QStringLiteral("smtp.example.jp"));
        QCOMPARE(field("SmtpPortEdit")->text(), QStringLiteral("587"));
        QCOMPARE(field("SmtpUserEdit")->text(), QStringLiteral("taro"));
        QCOMPARE(page()->password(), QStringLiteral("pässwörd"));
        QCOMPARE(page()->encodeGroup()->checkedId(), 1);
        QCOMPARE(page()->mailerGroup()->checkedId(), 1);
        // Mailer button 1 is restored, so the account field is disabled.
        QVERIFY(!field("ExchangerAccountEdit")->isEnabled());
        QCOMPARE(page()->subPages()->currentIndex(), 1);
        QCOMPARE(m_sending->state().LData_Path, m_dir.filePath(QStringLiteral("lists")));
        // The workbench itself starts closed.
        QVERIFY(!m_sending->isOpen());
        QVERIFY(!m_sending->panel17()->isVisible());
    }
};

QTEST_MAIN(SendingWorkbenchTest)
#include "tst_sendingworkbench.moc"
