/*
 * Drives the whole main window inside this process. Each test opens a FrmPomkari with Wiring, on
 * the empty store made once in initTestCase and from a freshly written settings file; cleanup
 * closes it. Questions go to FakePrompts unless a test builds DialogPrompts to meet real Qt boxes.
 * whenModal polls for a modal dialog, inspects it and rejects it; its timers belong to m_watches,
 * so none outlive their test. The tests cover command keys and their uniqueness, Japanese texts in
 * standard dialogs and menus, the search dialog, status panels, focus, pictures and staying on
 * top.
 */
#include "../store/StoreTestSupport.h"
#include "app/Wiring.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/DialogPrompts.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/Startup.h"
#include "store/ui/DBListFrm.h"
#include "store/ui/DBSelectFrm.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <functional>

namespace {

/** Once a modal dialog of type @p T is up, runs @p check on it and closes
 *  it. The watch ends with @p owner. */
template <typename T> void whenModal(QObject* owner, std::function<void(T*)> check = {})
{
    // Owned by @p owner, so a watch whose dialog never appears is destroyed with it.
    auto* timer = new QTimer(owner);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        // Any other modal widget, or none, leaves the watch polling every 20 ms.
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal)
            return;
        // Stopped before @p check runs, so the callback fires once even if @p check itself runs
        // the event loop.
        timer->stop();
        timer->deleteLater();
        if (check)
            check(modal);
        // Rejecting ends the dialog's exec, so the code that opened it goes on as if the user
        // cancelled.
        modal->reject();
    });
    timer->start();
}

QString shortcutText(QAction* action)
{
    // PortableText gives the fixed English form, such as "Ctrl+Del", whatever the locale, so the
    // tests can compare literal strings.
    return action->shortcut().toString(QKeySequence::PortableText);
}

} // namespace

/** The whole program's window as a user meets it: keys, menus, dialogs. */
class WindowTest : public QObject
{
    Q_OBJECT

    StoreTestFolder m_folder;
    QString m_store;
    FakePrompts m_prompts;
    std::unique_ptr<FrmPomkari> m_window;
    /** Parent of the watches for dialogs; they end with each test. */
    std::unique_ptr<QObject> m_watches;

    /** The window with every subsystem's handlers on an empty store,
     *  restored from a settings file with @p extra keys ("Section/Key"). */
    void openWindow(const QHash<QString, QString>& extra = {})
    {
        const QString data = m_folder.filePath("data");
        // The data folder is wiped on each call, so settings written by the previous test's close
        // do not carry over.
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        IniFile ini(data + "/pomkari.ini");
        ini.writeString("MailDB", "Server", QString());
        ini.writeString("MailDB", "DBPath", m_store);
        ini.writeString("Condition", "TAB3_Visible", "1");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            ini.writeString(it.key().section('/', 0, 0), it.key().section('/', 1), it.value());
        ini.save();

        FrmPomkari::Options options;
        options.programPath = m_folder.path() + "/";
        options.dataPath = data;
        options.iniFilePath = data + "/pomkari.ini";
        m_window = std::make_unique<FrmPomkari>(options, m_prompts);
        new Wiring(*m_window);
        // Prompts raised during start-up are dropped, so a test sees only its own.
        m_prompts.clear();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void closeWindow()
    {
        // Returns at once when no window is open, so cleanup may follow a test that already closed
        // it.
        if (!m_window)
            return;
        m_window->close();
        m_window.reset();
    }

    QAction* action(const char* name) const { return m_window->action(QString::fromLatin1(name)); }

    DBListFrm* listWindow() const
    {
        // The list is looked up by type among all widgets, because once floating it is a top-level
        // window of its own; the first match is returned.
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* list = qobject_cast<DBListFrm*>(w))
                return list;
        }
        return nullptr;
    }

    /** Puts the keyboard focus on @p widget in its active window. */
    static bool focusOn(QWidget* widget)
    {
        // The window is activated first, since focus only lands in the active window; up to 2 s
        // are allowed.
        widget->window()->activateWindow();
        widget->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([widget] { return widget->hasFocus(); }, 2000);
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(m_folder.filePath("db"));
        m_store = m_folder.createStore("db/store.fdb");
        QVERIFY(QFileInfo::exists(m_store));
        // Without Qt's translations the standard buttons keep English texts and the Japanese
        // checks below cannot pass.
        QVERIFY2(installQtTranslations(*qApp), "Qt's Japanese translations are missing");
    }

    void init() { m_watches = std::make_unique<QObject>(); }

    void cleanup()
    {
        // The watches end before the window closes; processEvents then runs events queued by the
        // close before the next test starts.
        m_watches.reset();
        closeWindow();
        QApplication::processEvents();
    }

    // ------------------------------------------------------------ shortcuts

    void everyShortcutFiresInTheWindow_data()
    {
        // Each row names a command by object name and where the focus sits; the key is read from
        // the action itself, not from the row name.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("where");
        // Where the focus is when the key is pressed.
        QTest::newRow("Ctrl+N on the first attachment list") << "SavetoDisk"
                                                             << "ListView1";
        QTest::newRow("Ctrl+O on the first attachment list") << "OpenWith"
                                                             << "ListView1";
        QTest::newRow("Ctrl+N on the second attachment list") << "SavetoDisk"
                                                              << "ListView2";
        QTest::newRow("Ctrl+O on the second attachment list") << "OpenWith"
                                                              << "ListView2";
        QTest::newRow("Ctrl+P in the text view") << "EditorPrint"
                                                 << "Editor";
        QTest::newRow("Ctrl+R in the list") << "DispMsgDat"
                                            << "DBGrid1";
        QTest::newRow("Ctrl+T in the list") << "ExprtMsgFile"
                                            << "DBGrid1";
        QTest::newRow("Ctrl+Del in the list") << "DelMsgDat"
                                              << "DBGrid1";
        QTest::newRow("Ctrl+R in the floating list") << "DispMsgDat"
                                                     << "floating DBGrid1";
        QTest::newRow("Ctrl+Del in the floating list") << "DelMsgDat"
                                                       << "floating DBGrid1";
    }

    void everyShortcutFiresInTheWindow()
    {
        QFETCH(QString, command);
        QFETCH(QString, where);
        openWindow();
        // DBConnect opens the list, which the grid rows need and the other rows do not hinder.
        action("DBConnect")->trigger();
        DBListFrm* list = listWindow();
        QVERIFY(list);
        QVERIFY(list->isListShown());

        QAction* a = m_window->action(command);
        QVERIFY(a);
        const QKeySequence key = a->shortcut();
        QVERIFY2(!key.isEmpty(), qPrintable(command + " has no key"));
        // Enabled by hand, so the key is not ignored merely because the empty store leaves the
        // command disabled.
        a->setEnabled(true);

        QWidget* target = nullptr;
        // Floating detaches the list into its own window; the key then goes to its grid there.
        if (where.startsWith("floating")) {
            list->setFloating(true);
            QTRY_VERIFY(list->isWindow());
            list->show();
            QVERIFY(QTest::qWaitForWindowExposed(list));
            target = list->grid();
        } else if (where == "DBGrid1") {
            m_window->pageControl()->setCurrentWidget(list->page());
            target = list->grid();
        } else if (where == "Editor") {
            m_window->editor()->setPlainText("本文\n二行目");
            target = m_window->editor();
        } else {
            const bool first = where == "ListView1";
            // ListView1 lives on TabSheet2 and ListView2 on TabSheet5; the page is made visible
            // and current so the list can take focus.
            const auto page = first ? FrmPomkari::TabSheet2 : FrmPomkari::TabSheet5;
            m_window->setPageVisible(page, true);
            m_window->pageControl()->setCurrentIndex(page);
            target = first ? m_window->listView1() : m_window->listView2();
        }
        QVERIFY(focusOn(target));

        // The command's dialogs are answered with Cancel and No.
        m_prompts.setNextAnswer(Prompts::Answer::No);
        // Any QDialog the command opens is rejected and the next prompt is answered No, so the
        // command returns.
        whenModal<QDialog>(m_watches.get());
        QSignalSpy fired(a, &QAction::triggered);
        QTest::keySequence(QApplication::focusWidget(), key);
        // Exactly one trigger is required; a key that reached two handlers or none would fail
        // here.
        QTRY_COMPARE(fired.count(), 1);
    }

    void listFontKeysWorkInTheGrid()
    {
        openWindow();
        action("DBConnect")->trigger();
        DBListFrm* list = listWindow();
        QVERIFY(list);
        action("SetListFontSize")->setEnabled(true);
        m_window->pageControl()->setCurrentWidget(list->page());
        // Starting from a stored size of 10, Ctrl+W must give 11 and Ctrl+S must then give 9.
        m_window->st.DBLstFrmFontSize = 10;
        QVERIFY(focusOn(list->grid()));
        QTest::keyClick(list->grid(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(list->fontSize(), 11);
        QTest::keyClick(list->grid(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(list->fontSize(), 9);
    }

    void everyCommandKeyIsUnique()
    {
        // A key claimed twice in one window fires neither command.
        openWindow();
        QHash<QString, QString> owner;
        for (QAction* a : m_window->actions()) {
            const QString key = shortcutText(a);
            // Actions in category "Edit" are left out of the check. Every other non-empty key must
            // belong to one action only; @c owner keeps the first owner's name for the failure
            // text.
            if (key.isEmpty() || a->property("category").toString() == "Edit")
                continue;
            QVERIFY2(!owner.contains(key),
                     qPrintable(key + ": " + owner.value(key) + ", " + a->objectName()));
            owner.insert(key, a->objectName());
        }
        // The key "Ctrl+Del" must be present, to show that the scan saw the command keys at all.
        QVERIFY(owner.contains("Ctrl+Del"));
    }

    // ------------------------------------------------- Japanese dialogs, menus

    void standardDialogsSpeakJapanese()
    {
        openWindow();
        // DialogPrompts shows real QMessageBox and QFileDialog windows, whose button texts come
        // from Qt's translations.
        DialogPrompts prompts(m_window.get());
        QString yes, no;
        whenModal<QMessageBox>(m_watches.get(), [&](QMessageBox* box) {
            yes = box->button(QMessageBox::Yes)->text();
            no = box->button(QMessageBox::No)->text();
        });
        prompts.confirm("スタイル変更を有効にするために\r\nプログラムを再起動します", true);
        // startsWith leaves room for any text after the expected word.
        QVERIFY2(yes.startsWith("はい"), qPrintable(yes));
        QVERIFY2(no.startsWith("いいえ"), qPrintable(no));

        QStringList buttons;
        whenModal<QFileDialog>(m_watches.get(), [&](QFileDialog* dialog) {
            for (auto* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text();
        });
        Prompts::FileDialog options;
        options.filter = "テキストファイル (*.txt)|*.txt";
        prompts.openFileNames(options);
        QVERIFY2(buttons.join(' ').contains("キャンセル"), qPrintable(buttons.join(' ')));
    }

    void textViewOffersTheMainContextMenu()
    {
        openWindow();
        QTextEdit* editor = m_window->editor();
        editor->setPlainText("本文");
        QWidget* viewport = editor->viewport();
        // A mouse context event at (10, 10) in the viewport; the popup must be the window's own
        // context menu, with the expected print entry first.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        QTRY_COMPARE(QApplication::activePopupWidget(), m_window->contextMenu());
        QCOMPARE(m_window->contextMenu()->actions().value(0)->text(),
                 QString("テキストメッセージ印刷 (&T)"));
        m_window->contextMenu()->close();
    }

    // -------------------------------------------------------- search dialog

    void searchDialogMessageStandsAboveIt()
    {
        openWindow();
        DialogPrompts prompts(m_window.get());
        // The start date lies after the end date, so OK must be refused with a message box.
        DBSelectFrm dialog(m_folder.filePath("data"), 0, prompts, m_window.get());
        dialog.setDateRange(QDate(2026, 5, 1), QDate(2026, 4, 1));
        QWidget* owner = nullptr;
        QWindow* transient = nullptr;
        bool onTop = false;
        QString text;
        // The click is queued so that it runs after exec below has started its loop.
        QTimer::singleShot(0, dialog.okButton(), &QPushButton::click);
        whenModal<QMessageBox>(m_watches.get(), [&](QMessageBox* box) {
            text = box->text();
            owner = box->parentWidget();
            transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        });
        dialog.exec();
        QCOMPARE(text, QString("日付範囲がとれません\r\n再度設定してください"));
        QCOMPARE(owner, &dialog);
        // The window manager keeps a box above the window it is transient for.
        QCOMPARE(transient, dialog.windowHandle());
        // The dialog stays on top of other windows; so does its box.
        QVERIFY(onTop);
    }

    void searchDialogExpandsAndCollapses()
    {
        openWindow();
        DBSelectFrm dialog(m_folder.filePath("data"), 0, m_prompts, m_window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The width before expanding; one click must double it (e.g. 300 to 600) and show the
        // hidden parts, and a second click must restore it.
        const int narrow = dialog.width();
        QVERIFY(!dialog.bodyLabel()->isVisible());
        QVERIFY(!dialog.memo()->isVisible());
        QCOMPARE(dialog.expandButton()->text(), QString("→"));

        QTest::mouseClick(dialog.expandButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog.width(), narrow * 2);
        QCOMPARE(dialog.expandButton()->text(), QString("←"));
        QVERIFY(dialog.bodyLabel()->isVisible());
        QVERIFY(dialog.memo()->isVisible());

        QTest::mouseClick(dialog.expandButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog.width(), narrow);
        QCOMPARE(dialog.expandButton()->text(), QString("→"));
        QVERIFY(!dialog.bodyLabel()->isVisible());
        dialog.reject();
    }

    // ----------------------------------------------------------- frame rules

    void caretPositionShowsInTheFirstPanel()
    {
        openWindow();
        QTextEdit* editor = m_window->editor();
        editor->setPlainText("一行目\n二行目です");
        QVERIFY(focusOn(editor));
        // A click on the third character of the second line.
        QTextCursor at(editor->document());
        // The start of block 1 plus 2 is the third character of the second line; the click lands 1
        // px right of that caret, at its vertical middle.
        at.setPosition(editor->document()->findBlockByNumber(1).position() + 2);
        const QRect spot = editor->cursorRect(at);
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                          QPoint(spot.left() + 1, spot.center().y()));
        QCOMPARE(m_window->statusText(0), QString("Line:   2 Col:   3"));
    }

    void colourBoxOnlyUnderTheSystemTheme_data()
    {
        // Only theme 0 shows ColorBox1; themes 1 to 4 hide it.
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("visible");
        QTest::newRow("0") << 0 << true;
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("3") << 3 << false;
        QTest::newRow("4") << 4 << false;
    }

    void colourBoxOnlyUnderTheSystemTheme()
    {
        QFETCH(int, theme);
        QFETCH(bool, visible);
        openWindow({{"Condition/Theme", QString::number(theme)}});
        auto* box = m_window->findChild<QComboBox*>("ColorBox1");
        QVERIFY(box);
        QCOMPARE(box->isVisible(), visible);
    }

    void parameterRuleRunsWhenACellEditLeavesTheTable()
    {
        openWindow();
        QTableWidget* table = m_window->valueListEditor();
        m_window->pageControl()->setCurrentIndex(FrmPomkari::TabSheet3);
        int row = -1;
        // The parameter table is searched for the "AutoView" row; its value sits in column 1.
        for (int i = 0; i < table->rowCount(); ++i) {
            if (table->item(i, 0)->text() == "AutoView")
                row = i;
        }
        QVERIFY(row >= 0);
        // The list command keys are checked to be set before the edit, so their removal afterwards
        // is a change.
        QCOMPARE(shortcutText(action("DelMsgDat")), QString("Ctrl+Del"));

        QVERIFY(focusOn(table));
        table->setCurrentCell(row, 1);
        table->editItem(table->item(row, 1));
        // The open item editor is a QLineEdit and holds the focus.
        auto* cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(cell);
        cell->selectAll();
        QTest::keyClicks(cell, "1");
        // The focus leaves from the cell editor straight to another control.
        m_window->edit(1)->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(m_window->parameters().value("AutoView"), QString("1"));
        // Setting AutoView to "1" must clear the keys of all three list commands.
        QTRY_VERIFY(action("DelMsgDat")->shortcut().isEmpty());
        QVERIFY(action("DispMsgDat")->shortcut().isEmpty());
        QVERIFY(action("ExprtMsgFile")->shortcut().isEmpty());
    }

    void upperPanelHeightSurvivesStartAndClose_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("120") << 120;
        QTest::newRow("200") << 200;
        // Each stored height, including 300, must come back unchanged after a start and a close.
        QTest::newRow("300, the default") << 300;
    }

    void upperPanelHeightSurvivesStartAndClose()
    {
        QFETCH(int, stored);
        openWindow({{"Window/Panel1Height", QString::number(stored)}});
        // Read before closeWindow, which destroys the window.
        const QString ini = m_window->st.IniFilePath;
        closeWindow();
        QCOMPARE(IniFile(ini).readInteger("Window", "Panel1Height", -1), stored);
    }

    void workingAttachmentFileGoesWithItsList()
    {
        openWindow();
        const QString file = m_window->st.MyAppDataPath + "/mail_dat/報告書.pdf";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%PDF");
        f.close();
        // The working file is named as ExecuteFile and listed in ListView1.
        m_window->st.ExecuteFile = file;
        m_window->listView1()->addItem("報告書.pdf");
        m_window->listView2()->addItem("inner.txt");
        m_window->setPageVisible(FrmPomkari::TabSheet5, true);
        // Emptying the other list leaves the file, which may still be read.
        m_window->listView2()->clear();
        QVERIFY(QFileInfo::exists(file));
        m_window->ClearMessageView();
        QVERIFY(!QFileInfo::exists(file));
    }

    void printFollowsThePointer()
    {
        openWindow();
        QTextEdit* editor = m_window->editor();
        QAction* print = action("EditorPrint");
        editor->clear();
        QEvent enter(QEvent::Enter);
        // The enabled state of EditorPrint is set when the pointer enters the editor: disabled
        // while it is empty, enabled once it has text.
        QApplication::sendEvent(editor, &enter);
        QVERIFY(!print->isEnabled());
        editor->setPlainText("本文");
        QApplication::sendEvent(editor, &enter);
        QVERIFY(print->isEnabled());
    }

    void focusReturnsToTheTextAfterAFontChoice()
    {
        openWindow();
        auto* size = m_window->findChild<QComboBox*>("JvComboFntSize");
        QVERIFY(size);
        QVERIFY(focusOn(size));
        // A choice made by keyboard, Down then Return, must hand the focus back to the text view.
        QTest::keyClick(size, Qt::Key_Down);
        QTest::keyClick(size, Qt::Key_Return);
        QTRY_VERIFY(m_window->editor()->hasFocus());

        // Closing a drop-down list without a choice does the same.
        auto* colour = m_window->findChild<QComboBox*>("ColorBox1");
        QVERIFY(focusOn(colour));
        colour->showPopup();
        QTRY_VERIFY(colour->view()->isVisible());
        colour->hidePopup();
        QTRY_VERIFY(m_window->editor()->hasFocus());
    }

    // ------------------------------------------------------------- pictures

    void everyButtonHasAPictureAndKeepsItsCaption()
    {
        openWindow();
        QStringList captions;
        // Every non-separator on the button bar must be a tool button with a 24 by 24 picture and
        // its caption under it; the captions must come in the order listed.
        for (QAction* a : m_window->buttonBar()->actions()) {
            if (a->isSeparator())
                continue;
            auto* button = qobject_cast<QToolButton*>(m_window->buttonBar()->widgetForAction(a));
            QVERIFY(button);
            QVERIFY2(!button->icon().pixmap(24, 24).isNull(), qPrintable(a->objectName()));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            captions << button->text();
        }
        QCOMPARE(captions, QStringList({"メールを開く", "DB更新", "DB接続", "DB検索", "縮小表示",
                                        "拡大表示"}));
        // Commands that are not on the bar must have pictures too.
        for (const char* name : {"EditorPrint", "SavetoDisk", "OpenWith", "DispMsgDat",
                                 "ExprtMsgFile", "DelMsgDat", "FileExit1", "About"})
            QVERIFY2(!action(name)->icon().isNull(), name);
    }

    void listButtonShowsWhetherTheListIsConnected()
    {
        openWindow();
        QAction* connect = action("DBConnect");
        // cacheKey tells the pictures apart: connecting checks the action and swaps its picture,
        // and disconnecting brings back the very same one.
        const qint64 closed = connect->icon().cacheKey();
        connect->trigger();
        QVERIFY(connect->isChecked());
        const qint64 open = connect->icon().cacheKey();
        QVERIFY(open != closed);
        QVERIFY(!connect->icon().pixmap(24, 24).isNull());
        connect->trigger();
        QVERIFY(!connect->isChecked());
        QCOMPARE(connect->icon().cacheKey(), closed);
    }

    void stayOnTopWhileActiveWithTheListShown()
    {
        openWindow();
        auto onTop = [this] {
            return m_window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        };
        // Activation events are sent directly; the window stays on top only while it is active and
        // the list is shown.
        QEvent activate(QEvent::WindowActivate);
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(m_window.get(), &activate);
        QVERIFY(!onTop());

        action("DBConnect")->trigger();
        QVERIFY(listWindow()->isVisible());
        QApplication::sendEvent(m_window.get(), &activate);
        QVERIFY(onTop());
        QApplication::sendEvent(m_window.get(), &deactivate);
        QVERIFY(!onTop());

        // While the store settings dialog is open the window stays normal.
        QWidget settings;
        // The widget is never shown; its object name alone is enough to keep the window normal.
        settings.setObjectName("DBSetFrm");
        QApplication::sendEvent(m_window.get(), &activate);
        QVERIFY(!onTop());
    }

    void menuBarDoubleClickShowsTheStorePath()
    {
        openWindow();
        QMenuBar* bar = m_window->menuBar();
        // A point 5 px from the bar's right end, at half height, where no menu title lies; a
        // double click there must show the store path in status panel 2.
        const QPoint free(bar->width() - 5, bar->height() / 2);
        QVERIFY(!bar->actionAt(free));
        QTest::mouseDClick(bar, Qt::LeftButton, {}, free);
        QCOMPARE(m_window->statusText(2), m_store);
    }
};

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
