/*
 * Drives the real main window through its message viewer, using messages built in memory or taken
 * from a mail corpus. The tests check the fields, lists, pages, actions, prompts and files that
 * reading and the attachment commands produce. init() builds a fresh FrmPomkari and Wiring for
 * every test, and cleanup() removes any opening resolver and destroys the window. Dialogs go to
 * FakePrompts, which supplies save file names and records information texts. AssociatedProgram's
 * resolver is replaced so that opening a file records its path instead of starting a program.
 * Messages are written into one temporary folder, and attachments land under mail_dat in
 * MyAppDataPath.
 */
#include "app/Wiring.h"
#include "reading/ui/HtmlView.h"
#include "reading/ui/ReadingCommands.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/AssociatedProgram.h"
#include "shell/ui/FrmPomkari.h"

#include "reading/msg/FakeOutlookSession.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// Wraps the text as one UTF-8 base64 encoded word, so the Japanese header values stay 7-bit.
QByteArray encodedWord(const QString& text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Cuts the base64 text into lines of at most 76 characters, each ending in CRLF. For example, 100
// characters give a 76-character line and a 24-character line. Empty data gives an empty result.
QByteArray base64Lines(const QByteArray& data)
{
    QByteArray out;
    const QByteArray b64 = data.toBase64();
    for (int i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

/** A Japanese multipart/mixed message: alternative text + HTML, and the
 *  given attachments (name, content type, data). */
QByteArray japaneseMessage(const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& files)
{
    QByteArray m;
    m += "Message-ID: <jp-1@example.jp>\r\n";
    m += "Date: Tue, 03 Mar 2026 10:20:30 +0900\r\n";
    m += "From: " + encodedWord("山田 太郎") + " <taro@example.jp>\r\n";
    m += "To: " + encodedWord("鈴木 花子") + " <hanako@example.jp>\r\n";
    m += "Subject: " + encodedWord("会議の議事録") + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    // The outer boundary holds an alternative part (plain text plus HTML) first, then one part per
    // attachment.
    m += "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n";
    m += "--outer\r\nContent-Type: multipart/alternative; boundary=\"inner\"\r\n\r\n";
    m += "--inner\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n";
    m += base64Lines(QString("本文です。\r\nよろしくお願いします。\r\n").toUtf8());
    m += "--inner\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n";
    m += base64Lines(QString("<html><body><p>本文です。</p></body></html>").toUtf8());
    m += "--inner--\r\n";
    // Each attachment gets the same raw name as both its Content-Type name and its
    // Content-Disposition filename. An empty name gives empty quotes, which the reader lists as a
    // nameless part.
    for (const auto& [name, type, data] : files) {
        m += "--outer\r\nContent-Type: " + type + "; name=\"" + name + "\"\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(data);
    }
    // The closing boundary comes after the last attachment, or straight after the alternative part
    // when the list is empty.
    m += "--outer--\r\n";
    return m;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the checks fail on comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** The @p row-th item captioned @p caption (from 0), or null. */
QListWidgetItem* itemOf(QListWidget* list, const QString& caption, int row = 0)
{
    const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
    // Null when fewer than row + 1 items carry the caption exactly.
    return row < found.size() ? found.at(row) : nullptr;
}

/** Double-clicks @p item with the mouse, after the click that comes first. */
void doubleClick(QListWidget* list, QListWidgetItem* item)
{
    // Aims at the centre of the item's visual rectangle. The list must be shown and laid out
    // first, as showFirstList() does.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

/**
 * Right-clicks @p item and chooses the entry @p entry (objectName) of the
 * list's pop-up menu @p menuName with the mouse; false when it cannot.
 */
bool chooseFromMenu(QListWidget* list, QListWidgetItem* item, const char* menuName,
                    const QString& entry)
{
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    // Besides the right click, a context-menu event at the same point is sent to the viewport, the
    // event a widget opens its menu on.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    // The menu is found among the list's children by object name, and it must become visible
    // within two seconds.
    auto* menu = list->findChild<QMenu*>(QString::fromLatin1(menuName));
    if (!menu || !QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000))
        return false;
    QAction* action = menu->findChild<QAction*>(entry);
    // A missing or disabled entry hides the menu before returning false, so the menu does not stay
    // open for the next step.
    if (!action || !action->isEnabled()) {
        menu->hide();
        return false;
    }
    // Clicks the centre of the entry inside the menu, as a user would.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    return true;
}

QByteArray corpusFile(const QString& name)
{
    // Reads a file from the shared mail corpus folder by its relative name.
    return readFile(QStringLiteral(POMKARI_CORPUS_DIR "/") + name);
}

} // namespace

/** Reading files into the real main window, and the attachment commands. */
class ReadingCommandsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Takes the place of dialogs. The tests queue the next save file name here and read back the
    // texts of information prompts.
    FakePrompts m_prompts;
    // Built anew in init() and destroyed in cleanup(), so no window state carries over between
    // tests.
    std::unique_ptr<FrmPomkari> m_window;
    // Created in init() on the new window. It gives access to the reading side, its HTML view and
    // the session hooks.
    Wiring* m_wiring = nullptr;

    // Returns an empty path when the file cannot be opened or the write falls short. The later
    // read then fails on that path.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return {};
        return path;
    }

    // Item texts in row order, for comparing a whole list at once.
    QStringList captions(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    /** Shows the window on the first list, so the lists lay out their items for the mouse. */
    void showFirstList()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Switching to TabSheet2 after the window is exposed puts the first list on screen, so
        // visualItemRect gives real positions.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
    }

    /** Opens every file with a recorder instead of a program; returns the list it fills. */
    std::shared_ptr<QStringList> recordOpening()
    {
        // The list is shared, so the lambda kept by AssociatedProgram keeps it alive after this
        // returns. The resolver answers with the command "true" and the path instead of a real
        // program.
        auto opened = std::make_shared<QStringList>();
        AssociatedProgram::setResolver([opened](const QString& path) {
            *opened << path;
            return QStringList{"true", path};
        });
        return opened;
    }

private slots:
    // The program path, the data path and the ini file all point into the temporary folder, so
    // reading writes nothing outside it.
    void init()
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/data";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        m_wiring = new Wiring(*m_window);
        // Each test starts with no recorded prompts and no queued file names.
        m_prompts.clear();
    }

    void cleanup()
    {
        // The resolver is set through a static call. Clearing it keeps one test's recorder from
        // reaching the next test.
        AssociatedProgram::setResolver(nullptr);
        m_window.reset();
    }

    void japaneseMultipartFillsTheWindow()
    {
        const QString file = writeFile(
            "jp.eml", japaneseMessage({{"報告書.pdf", "application/pdf", "%PDF-1.4 test"}}));
        m_window->messageViewer()->ReadInternetMessage(file);

        QCOMPARE(m_window->edit(1)->text(), QString("<jp-1@example.jp>"));
        QCOMPARE(m_window->edit(4)->text(), QString("山田 太郎"));
        QCOMPARE(m_window->edit(5)->text(), QString("taro@example.jp"));
        QCOMPARE(m_window->edit(6)->text(), QString("鈴木 花子"));
        QCOMPARE(m_window->edit(7)->text(), QString("hanako@example.jp"));
        QCOMPARE(m_window->edit(8)->text(), QString("会議の議事録"));
        QVERIFY(m_window->editor()->toPlainText().contains("よろしくお願いします。"));
        // The alternative part with HTML gives MDatType 2, the same value the show command reports
        // for an alternative message.
        QCOMPARE(m_window->st.MDatType, 2);
        QCOMPARE(captions(m_window->listView1()), QStringList{"報告書.pdf"});
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet2));
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet4));
        QVERIFY(m_window->action("Zoom_IncMgn")->isEnabled());
        QVERIFY(m_window->action("DBUpdate")->isEnabled());
        QCOMPARE(m_window->statusText(2), QString("メッセージを表示しました"));
        // The first HTML message writes the zoom defaults into the table.
        QCOMPARE(m_window->parameters().value("ZOOM"), QString("70"));
        QCOMPARE(m_window->parameters().value("ZoomFixed"), QString("1"));
        // The HTML view's factor is ZOOM divided by 100, so 70 gives 0.7.
        QCOMPARE(m_wiring->reading()->htmlView()->zoomFactor(), 0.7);
    }

    void zoomWritesBackOnlyWhenNotFixed()
    {
        // With ZoomFixed at 0, zoom changes are written back into the parameter table.
        m_window->parameters().setValue("ZoomFixed", "0");
        const QString file = writeFile("zoom.eml", japaneseMessage({}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->action("Zoom_IncMgn")->trigger();
        m_window->action("Zoom_IncMgn")->trigger();
        // Two increments from 0.7 end at 0.847, which is 0.7 × 1.1 × 1.1. The stored ZOOM is 84,
        // the percent with its fraction cut off, not rounded to 85.
        QCOMPARE(qRound(m_wiring->reading()->htmlView()->zoomFactor() * 1000), 847);
        QCOMPARE(m_window->parameters().value("ZOOM"), QString("84"));
    }

    void largeHtmlPartShows()
    {
        // A 3 MB HTML part (in ISO-2022-JP, as Japanese mail programs send
        // it) shows in the "HTML" page instead of a blank page.
        const QString row = QStringLiteral("<p>大きな本文の行 0123456789 abcdefghij</p>\r\n");
        auto jis = [](const QString& text) {
            QStringEncoder encoder("ISO-2022-JP");
            return QByteArray(encoder.encode(text));
        };
        QString html = QStringLiteral("<html><head><title>大きな本文</title></head><body>");
        // Enough rows to pass 3 MB once encoded: 3 × 1024 × 1024 divided by one encoded row's
        // size, plus one. With a 100-byte row, 31,458 rows give 3,145,800 bytes, just past
        // 3,145,728.
        html += row.repeated(3 * 1024 * 1024 / jis(row).size() + 1);
        html += QStringLiteral("<p>最後の行</p></body></html>");
        const QByteArray part = jis(html);
        QVERIFY(part.size() > 3 * 1024 * 1024);
        QByteArray m = "Message-ID: <big@example.jp>\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/html; charset=ISO-2022-JP\r\n"
                       "Content-Transfer-Encoding: base64\r\n\r\n";
        m += base64Lines(part);
        const QString file = writeFile("big.eml", m);

        m_window->messageViewer()->ReadInternetMessage(file);
        QCOMPARE(m_window->st.MDatType, 2);
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet4));
        HtmlView* view = m_wiring->reading()->htmlView();
        QVERIFY(view && view->view());
        QWebEnginePage* page = view->view()->page();
        // The title appears only once the page holds this HTML. The long timeouts allow for the
        // size of the part.
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("大きな本文"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 60000);
        auto text = std::make_shared<QString>();
        // toPlainText answers later through its callback, which fills the shared string while the
        // wait polls it. The last line being present shows the whole part arrived, not a cut-off
        // start.
        page->toPlainText([text](const QString& t) { *text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(!text->isEmpty(), 30000);
        QVERIFY(text->trimmed().endsWith(QStringLiteral("最後の行")));
    }

    void storedMessageShownKeepsDBUpdateOff()
    {
        // With the lowest bit of pmode set before reading, DBUpdate must stay disabled after the
        // read.
        m_window->st.pmode |= 1;
        const QString file = writeFile("again.eml", japaneseMessage({}));
        m_window->messageViewer()->ReadInternetMessage(file);
        QVERIFY(!m_window->action("DBUpdate")->isEnabled());
    }

    void tnefAttachmentFillsTheSecondList()
    {
        QFile tnef(QStringLiteral(POMKARI_CORPUS_DIR "/tnef/verdammelt__two-files.tnef"));
        QVERIFY(tnef.open(QIODevice::ReadOnly));
        const QString file = writeFile(
            "tnef.eml", japaneseMessage({{"winmail.dat", "application/ms-tnef", tnef.readAll()}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        QCOMPARE(captions(m_window->listView1()), QStringList{"winmail.dat"});
        // The second list holds the files taken out of the winmail.dat attachment.
        const QStringList second = captions(m_window->listView2());
        QVERIFY2(second.contains("AUTHORS") && second.contains("README"),
                 qPrintable(second.join(",")));
        QVERIFY(m_window->st.TnefFlg);
        QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet5));
        QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet5));
        // Extracted files are written under mail_dat/2nd in MyAppDataPath, and the TNEF page
        // becomes the current one.
        QVERIFY(QFile::exists(m_window->st.MyAppDataPath + "/mail_dat/2nd/AUTHORS"));
    }

    // Which actions a single selected attachment enables depends on its name. ".asc" enables
    // OpenWith and both decrypt actions, ".pgp" only the decrypt actions, ".dat" neither, and
    // ".pdf" only OpenWith. SavetoDisk is enabled in every row.
    void selectionRules_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("openWith");
        QTest::addColumn<bool>("gpg");
        QTest::newRow("encrypted.asc") << QByteArray("encrypted.asc") << true << true;
        QTest::newRow("msg.pgp") << QByteArray("msg.pgp") << false << true;
        QTest::newRow("data.dat") << QByteArray("data.dat") << false << false;
        QTest::newRow("report.pdf") << QByteArray("report.pdf") << true << false;
    }

    void selectionRules()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, openWith);
        QFETCH(bool, gpg);
        const QString file =
            writeFile("sel.eml", japaneseMessage({{name, "application/octet-stream", "x"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->listView1()->item(0)->setSelected(true);
        QVERIFY(m_window->action("SavetoDisk")->isEnabled());
        QCOMPARE(m_window->action("OpenWith")->isEnabled(), openWith);
        QCOMPARE(m_window->action("DecryptGpg")->isEnabled(), gpg);
        QCOMPARE(m_window->action("SaveToDiskDGpg")->isEnabled(), gpg);
        // The selected attachment's name is also shown in status field 2.
        QCOMPARE(m_window->statusText(2), QString::fromUtf8(name));
    }

    void openWithWritesTheAttachmentAndOpensIt()
    {
        QStringList opened;
        // This recorder captures a local list by reference. cleanup() removes the resolver before
        // the next test runs.
        AssociatedProgram::setResolver([&opened](const QString& path) {
            opened << path;
            return QStringList{"true", path};
        });
        const QString file =
            writeFile("open.eml", japaneseMessage({{"report.pdf", "application/pdf", "PDFDATA"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        m_window->action("OpenWith")->trigger();
        QCOMPARE(opened.size(), 1);
        // The attachment is written to mail_dat under its own name, and that path is what gets
        // opened.
        QCOMPARE(opened.first(), m_window->st.MyAppDataPath + "/mail_dat/report.pdf");
        QFile written(opened.first());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("PDFDATA"));
    }

    // Names the window refuses to open even when the action is forced on: the version part of a
    // PGP/MIME message, and a ".gpg" name in any letter case.
    void openingRefusedFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("version part") << QByteArray("PGP_MIME version identification.dat");
        QTest::newRow(".gpg") << QByteArray("secret.GPG");
    }

    void openingRefusedFiles()
    {
        QFETCH(QByteArray, name);
        const QString file =
            writeFile("refuse.eml", japaneseMessage({{name, "application/octet-stream", "x"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->listView1()->item(0)->setSelected(true);
        // The action is enabled by hand, so the refusal comes from the trigger's own check, which
        // answers with an information prompt.
        m_window->action("OpenWithA1")->setEnabled(true);
        m_window->action("OpenWithA1")->trigger();
        QCOMPARE(m_prompts.texts("information"),
                 QStringList{"このファイルは起動できる規定のプログラムがありません"});
    }

    void outlookItemFillsTheWindowLikeAMessage()
    {
        const QString item = QStringLiteral(POMKARI_CORPUS_DIR "/msg/mvz__plain_jpeg_attached.msg");
        QVERIFY(QFile::exists(item));
        // The intake works on a copy in mail_dat; so does this test.
        QDir().mkpath(m_window->st.MyAppDataPath + "/mail_dat");
        const QString copy = m_window->st.MyAppDataPath + "/mail_dat/item.msg";
        QVERIFY(QFile::copy(item, copy));
        m_window->st.awk_MessageFile = copy;
        m_window->messageViewer()->ReadOutlookItem(copy);
        QCOMPARE(m_window->edit(8)->text(), QString("test"));
        QVERIFY(m_window->edit(4)->text().contains("Matijs"));
        QVERIFY(m_window->editor()->toPlainText().startsWith("test"));
        QCOMPARE(captions(m_window->listView1()), QStringList{"test.jpg"});
        QVERIFY(m_window->st.OlkFlg);
        // Reading one item counts as one read.
        QCOMPARE(m_window->st.MsgReadCounter, 1);

        // Its attachment is saved through the item (the Outlook route).
        m_window->settings().mlFilterIndex = 3;
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        const QString target = m_dir.path() + "/test.jpg";
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        // The saved size must equal the size of the picture held in the corpus item.
        QCOMPARE(QFileInfo(target).size(), qint64(7681));
    }

    void outlookItemReadWhereItLiesWritesNothingBesideIt()
    {
        // A read-only archive folder stays untouched: the working copies go
        // into mail_dat.
        QTemporaryDir archive;
        const QString item = archive.path() + "/item.msg";
        QVERIFY(QFile::copy(QStringLiteral(POMKARI_CORPUS_DIR "/msg/mvz__plain_jpeg_attached.msg"),
                            item));
        // Only owner read permission is left on the item. The folder is then checked to hold just
        // the item, so nothing was written beside it.
        QFile(item).setPermissions(QFileDevice::ReadOwner);
        m_window->messageViewer()->ReadOutlookItem(item);
        QCOMPARE(m_window->edit(8)->text(), QString("test"));
        QCOMPARE(QDir(archive.path()).entryList(QDir::Files), QStringList{"item.msg"});
        // The working copy is named tmp_ plus the item's name, inside mail_dat.
        QCOMPARE(m_window->st.mwk_MessageFile,
                 m_window->st.MyAppDataPath + "/mail_dat/tmp_item.msg");
    }

    void screenshotWhenAsked()
    {
        const QByteArray target = qgetenv("POMKARI_SCREENSHOT");
        // Skipped unless the environment variable names the PNG file to write.
        if (target.isEmpty())
            QSKIP("set POMKARI_SCREENSHOT to a PNG path to capture a shown message");
        const QString file = writeFile(
            "shot.eml", japaneseMessage({{"報告書.pdf", "application/pdf", "%PDF-1.4 test"},
                                         {"写真.jpg", "image/jpeg", "JPEG"}}));
        m_window->action("DispTAB1")->trigger();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->messageViewer()->ReadInternetMessage(file);
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        // A short wait lets the lists and the page paint before the window is grabbed.
        QTest::qWait(300);
        QVERIFY(m_window->grab().save(QString::fromLocal8Bit(target)));
    }

    void namelessAttachmentsStandForTheirOwnParts()
    {
        // A bounce: the status report and the returned original, both nameless.
        const QString file =
            writeFile("bounce.eml", corpusFile("eml/nodemailer__delivery-status.eml"));
        m_window->messageViewer()->ReadInternetMessage(file);
        QListWidget* list = m_window->listView1();
        // Both nameless parts get the caption ver.dat, so the row index, not the caption, must
        // pick the part.
        QCOMPARE(captions(list), (QStringList{"ver.dat", "ver.dat"}));
        showFirstList();

        // A line from each part tells which one was written. Checking that the other row's line is
        // absent shows the two were not mixed.
        const QByteArray parts[] = {"Reporting-MTA: dns; amazonses.com",
                                    "Subject: Example Subject"};
        for (int row : {0, 1}) {
            // Saved through the list's menu.
            const QString target = m_dir.path() + QString("/saved-%1.dat").arg(row);
            m_prompts.setNextFileName(target);
            QVERIFY(chooseFromMenu(list, itemOf(list, "ver.dat", row), "ListPopupMenu1",
                                   "SavetoDiskItem"));
            // The save dialog proposes the caption as the file name.
            QCOMPARE(m_prompts.lastDialog().fileName, QString("ver.dat"));
            QVERIFY2(readFile(target).contains(parts[row]), qPrintable(QString::number(row)));
            QVERIFY(!readFile(target).contains(parts[1 - row]));

            // Opened with a double click.
            const auto opened = recordOpening();
            doubleClick(list, itemOf(list, "ver.dat", row));
            // Opening either row writes to the same mail_dat/ver.dat path. The content check shows
            // the chosen part is the one written there.
            QCOMPARE(*opened, QStringList{m_window->st.MyAppDataPath + "/mail_dat/ver.dat"});
            QVERIFY(readFile(opened->first()).contains(parts[row]));
        }
    }

    void outlookItemAttachmentsOfOneNameStandForThemselves()
    {
        // The fake session takes the place of a running mail program. Its one item carries two
        // attachments of one name with different contents.
        auto session = std::make_unique<FakeOutlookSession>();
        session->running = true;
        FakeOutlookSession::Item item;
        item.subject = "pictures";
        item.body = "two pictures";
        item.attachments.append({"image001.png", {}, "first picture", false});
        item.attachments.append({"image001.png", {}, "second picture", false});
        session->items.append(item);
        m_wiring->reading()->setOutlookSession(std::move(session));
        // The delay hook is replaced by one that returns at once.
        m_wiring->reading()->outlookReader().setDelay([](int) {});
        QDir().mkpath(m_window->st.MyAppDataPath + "/mail_dat");
        const QString copy = m_window->st.MyAppDataPath + "/mail_dat/item.msg";
        // An empty file at the working-copy path. The subject, body and attachments come from the
        // fake session.
        QVERIFY(QFile(copy).open(QIODevice::WriteOnly));
        m_window->st.awk_MessageFile = copy;
        m_window->messageViewer()->ReadOutlookItem(copy);
        QListWidget* list = m_window->listView1();
        QCOMPARE(captions(list), (QStringList{"image001.png", "image001.png"}));
        showFirstList();

        const QString target = m_dir.path() + "/second.png";
        m_prompts.setNextFileName(target);
        // Row 1 picks the second attachment. Both saving and opening must use its content, not the
        // first's.
        QVERIFY(chooseFromMenu(list, itemOf(list, "image001.png", 1), "ListPopupMenu1",
                               "SavetoDiskItem"));
        QCOMPARE(readFile(target), QByteArray("second picture"));
        const auto opened = recordOpening();
        QVERIFY(chooseFromMenu(list, itemOf(list, "image001.png", 1), "ListPopupMenu1",
                               "OpenWithItem"));
        QCOMPARE(opened->size(), 1);
        QCOMPARE(readFile(opened->first()), QByteArray("second picture"));
    }

    // A winmail.dat in the same message fills the second list. Double-clicking another attachment
    // in the first list must still open that attachment: in either order, and also for a nameless
    // one captioned ver.dat.
    void doubleClickOpensBesideAWinmailDat_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("content");

        const QByteArray tnef = corpusFile("tnef/verdammelt__two-files.tnef");
        QTest::newRow("report.pdf, then winmail.dat")
            << japaneseMessage({{"report.pdf", "application/pdf", "PDFDATA"},
                                {"winmail.dat", "application/ms-tnef", tnef}})
            << "report.pdf" << QByteArray("PDFDATA");
        QTest::newRow("winmail.dat, then report.pdf")
            << japaneseMessage({{"winmail.dat", "application/ms-tnef", tnef},
                                {"report.pdf", "application/pdf", "PDFDATA"}})
            << "report.pdf" << QByteArray("PDFDATA");
        // A nameless attachment beside it is opened as well.
        QTest::newRow("nameless part, then winmail.dat")
            << japaneseMessage({{"", "application/octet-stream", "NAMELESS"},
                                {"winmail.dat", "application/ms-tnef", tnef}})
            << "ver.dat" << QByteArray("NAMELESS");
    }

    void doubleClickOpensBesideAWinmailDat()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, caption);
        QFETCH(QByteArray, content);

        m_window->messageViewer()->ReadInternetMessage(writeFile("beside.eml", message));
        // The second list must be filled, which shows the winmail.dat was extracted before the
        // double click.
        QVERIFY(m_window->listView2()->count() > 0);
        QVERIFY(captions(m_window->listView1()).contains("winmail.dat"));
        showFirstList();
        QListWidget* list = m_window->listView1();
        const auto opened = recordOpening();
        doubleClick(list, itemOf(list, caption));
        // The double-clicked attachment, not the winmail.dat, is written to mail_dat under its
        // caption and opened.
        QCOMPARE(*opened, QStringList{m_window->st.MyAppDataPath + "/mail_dat/" + caption});
        QVERIFY(readFile(opened->first()).contains(content));
    }

    void damagedWinmailDatKeepsWhatWasWhole()
    {
        // A line end after the last attribute: the extraction reports it, and
        // the picture that came whole before it is listed under its own name.
        const QByteArray tnef = corpusFile("tnef/poi__bug52400-winmail-with-attachments.dat");
        QVERIFY(!tnef.isEmpty());
        const QString file = writeFile(
            "damaged.eml", japaneseMessage({{"winmail.dat", "application/ms-tnef", tnef}}));
        const QStringList extracted{"Body.html", "Duke_Wave.png",
                                    "scion_tc_2007_maintenanceguide.pdf"};
        m_window->messageViewer()->ReadInternetMessage(file);
        QCOMPARE(m_prompts.texts("information"), QStringList{"Invalid attribute level"});
        QCOMPARE(captions(m_window->listView2()), extracted);
        QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet5));
        // The read itself goes on to the end.
        QCOMPARE(m_window->statusText(2), QString("メッセージを表示しました"));
        const QString picture = m_window->st.MyAppDataPath + "/mail_dat/2nd/Duke_Wave.png";
        // The extracted file must start with the PNG signature.
        QVERIFY(readFile(picture).startsWith("\x89PNG\r\n\x1a\n"));

        // Extracting again says the same and lists the same.
        m_prompts.clear();
        // Extracting again goes through the action, not through a new read of the message.
        m_window->action("DecryptTnefA1")->trigger();
        QCOMPARE(m_prompts.texts("information"), QStringList{"Invalid attribute level"});
        QCOMPARE(captions(m_window->listView2()), extracted);

        // The picture is saved from the second list.
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet5);
        itemOf(m_window->listView2(), "Duke_Wave.png")->setSelected(true);
        const QString target = m_dir.path() + "/Duke_Wave.png";
        // Removes any file left at the target, so the comparison reads only this save.
        QFile::remove(target);
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        QCOMPARE(readFile(target), readFile(picture));
    }

    void saveAttachmentThroughTheDialog()
    {
        const QString file =
            writeFile("save.eml", japaneseMessage({{"report.pdf", "application/pdf", "PDFDATA"}}));
        m_window->messageViewer()->ReadInternetMessage(file);
        // The save here runs with mlFilterIndex 2, unlike the Outlook item test above, which sets
        // 3.
        m_window->settings().mlFilterIndex = 2;
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        m_window->listView1()->item(0)->setSelected(true);
        const QString target = m_dir.path() + "/saved.pdf";
        // FakePrompts answers the next save dialog with this path.
        m_prompts.setNextFileName(target);
        m_window->action("SavetoDisk")->trigger();
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("PDFDATA"));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets and the web view need, unlike the
// GUI-less main of the reader tests.
QTEST_MAIN(ReadingCommandsTest)
#include "tst_readingcommands.moc"
