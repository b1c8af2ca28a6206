/*
 * Tests the main window's construction and its commands. Each test builds a fresh window on paths
 * inside a temporary directory, with a FakePrompts that records shown messages and supplies
 * scripted answers and file names. The tests drive the window by looking up actions by command
 * name and triggering them. They check the command table against the window's actions; the layouts
 * of the menus, button bar and popups through the entries helper; the pages; theme confirmation;
 * parameter export and import; grid edits; and settings written on close and restored on the next
 * start. The screenshot test runs only when its environment variable is set.
 */
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/CommandTable.h"
#include "shell/ui/FrmPomkari.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

/** The main window under the offscreen platform, driven by command name. */
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    // Unlike the help tests, the program path is the temporary directory itself. The prompts
    // object must outlive the window, because it is passed by reference.
    std::unique_ptr<FrmPomkari> makeWindow(FakePrompts& prompts)
    {
        FrmPomkari::Options options;
        options.programPath = m_dir.path() + "/";
        options.dataPath = m_dir.path() + "/config";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        return std::make_unique<FrmPomkari>(options, prompts);
    }

    /** Captions of a menu's entries, "-" for separators, submenus by title. */
    static QStringList entries(QMenu* menu)
    {
        // Submenus are shown in brackets so that they differ from a plain entry with the same
        // caption, for example {"Open", "-", "[Themes]"}.
        QStringList out;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                out << "-";
            else if (a->menu())
                out << "[" + a->text() + "]";
            else
                out << a->text();
        }
        return out;
    }

    QTemporaryDir m_dir;

private slots:
    void everyCommandExistsWithItsCaption()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        // The counts match and every table name is found, so each command has its action and there
        // is no extra action.
        QCOMPARE(w->actions().size(), commandTable().size());
        for (const CommandInfo& c : commandTable()) {
            // Each action's object name is its command name.
            QAction* a = w->findChild<QAction*>(QString::fromUtf8(c.name));
            QVERIFY2(a, c.name);
            QCOMPARE(a->text(), QString::fromUtf8(c.caption));
            QCOMPARE(a->property("category").toString(), QString::fromUtf8(c.category));
        }
        // Spot checks of the state a fresh window starts in.
        QVERIFY(!w->action("DBUpdate")->isEnabled());
        QVERIFY(!w->action("MessageSave")->isEnabled());
        QVERIFY(!w->action("Zoom_IncMgn")->isEnabled());
        QVERIFY(w->action("DBSelect")->isEnabled());
        QVERIFY(w->action("MLSender")->isCheckable());
        QCOMPARE(w->action("SavetoDisk")->shortcut(), QKeySequence("Ctrl+N"));
        QCOMPARE(w->action("FileExit1")->statusTip(), QString("アプリケーションを終了します"));
    }

    void mainMenuIsPlacedInOrder()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        QList<QMenu*> menus;
        for (QAction* a : w->menuBar()->actions())
            menus << a->menu();
        // The menu bar holds exactly four menus. Each bar action's menu() gives one of them.
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->title(), QString("ファイル (&F)"));
        QCOMPARE(
            entries(menus[0]),
            QStringList({"メールを開く (&O)", "メールを保存する (&M)", "-",
                         "メールアーカイブの取り込み (&A)", "-", "フォントメニューバー表示 (&F)",
                         "ボタンメニューバー表示 (&B)", "-", "パラメータ設定エクスポート(&E)",
                         "パラメータ設定インポート(&I)", "-", "終了(&X)"}));
        QCOMPARE(entries(menus[1]),
                 QStringList({"DB更新 (&D)", "DB接続 (&C)", "-", "DB検索 (&R)", "-",
                              "メッセージの表示 (&M)", "メッセージファイルのエクスポート (&E)", "-",
                              "DBファイルのバックアップ (&B)", "-", "メールの一斉送信 (&S)"}));
        QCOMPARE(entries(menus[2]),
                 QStringList({"DBファイル設定(&D)", "-", "書誌情報TAB(&T)", "パラメータ設定TAB(&A)",
                              "-", "[アプリ・テーマ設定 (&Z)]"}));
        QCOMPARE(entries(menus[3]),
                 QStringList({"目次 (&I)", "キーワード(&Y)", "-", "バージョン情報 (&V)"}));
        // The last entry of the third menu is the theme submenu.
        QMenu* themes = menus[2]->actions().last()->menu();
        QCOMPARE(entries(themes), QStringList({"システム設定を使用する(&Z)", "ライト(&Y)",
                                               "ダーク (&D)", "オーロラ(&W)", "クラシック(&X)"}));
        // A menu entry with its own caption runs its command and follows it.
        QAction* dbUpdateItem = menus[1]->actions().first();
        QVERIFY(!dbUpdateItem->isEnabled());
        w->action("DBUpdate")->setEnabled(true);
        QVERIFY(dbUpdateItem->isEnabled());
        QSignalSpy ran(w->action("DBUpdate"), &QAction::triggered);
        dbUpdateItem->trigger();
        QCOMPARE(ran.size(), 1);
    }

    void buttonBarAndContextMenu()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        QStringList buttons;
        for (QAction* a : w->buttonBar()->actions()) {
            if (a->isSeparator()) {
                buttons << "-";
                continue;
            }
            // widgetForAction gives the button the bar made for the action. If that is not a
            // QToolButton, the caption after the colon is left empty.
            auto* b = qobject_cast<QToolButton*>(w->buttonBar()->widgetForAction(a));
            buttons << a->objectName() + ":" + (b ? b->text() : QString());
        }
        QCOMPARE(buttons, QStringList({"MessageOpen:メールを開く", "-", "DBUpdate:DB更新",
                                       "DBConnect:DB接続", "-", "DBSelect:DB検索",
                                       "Zoom_DecMgn:縮小表示", "Zoom_IncMgn:拡大表示"}));
        // The context menu uses its own captions, and some of them differ from the File menu's in
        // spacing and accelerators.
        QCOMPARE(entries(w->contextMenu()),
                 QStringList({"テキストメッセージ印刷 (&T)", "-", "フォントメニューバー表示",
                              "ボタンメニューバー表示", "-", "パラメータ設定エクスポート (&E)",
                              "パラメータ設定インポート (&I)"}));
    }

    void attachmentListMenus()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        auto* first = w->findChild<QMenu*>("ListPopupMenu1");
        auto* second = w->findChild<QMenu*>("ListPopupMenu2");
        QVERIFY(first && second);
        // The first popup has two decrypt entries; the second has only decrypt-and-save.
        QCOMPARE(entries(first),
                 QStringList({"名前をつけて保存 (&N)", "規定のプログラムで開く (&W)", "-",
                              "GnuPG復号 (&G)", "GnuPG復号して保存 (&H)"}));
        QCOMPARE(entries(second),
                 QStringList({"名前をつけて保存 (&N)", "規定のプログラムで開く (&W)", "-",
                              "GnuPG復号して保存 (&E)"}));
        // Each item follows its command's enabled state.
        w->action("DecryptGpg")->setEnabled(false);
        // Index 3 is the first decrypt item, after two entries and the separator at index 2. It
        // follows DecryptGpg's enabled state.
        QVERIFY(!first->actions().at(3)->isEnabled());
        w->action("DecryptGpg")->setEnabled(true);
        QVERIFY(first->actions().at(3)->isEnabled());
    }

    void pagesInOrderWithInitialVisibility()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        QTabWidget* pages = w->pageControl();
        const QStringList captions = {"HTML",        "添付ファイルⅠ",  "添付ファイルⅡ",
                                      "書誌情報",    "パラメータ設定", "Data",
                                      "DB File処理", "Mail 送信"};
        // All eight pages exist in this order and all start hidden.
        QCOMPARE(pages->count(), captions.size());
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(pages->tabText(i), captions[i]);
            QVERIFY2(!pages->isTabVisible(i), qPrintable(captions[i]));
        }
        // These widgets are only looked up by object name, to check that they exist.
        QVERIFY(w->findChild<QWidget*>("Edit8"));
        QVERIFY(w->findChild<QWidget*>("ValueListEditor1"));
        QVERIFY(w->findChild<QWidget*>("Splitter1"));
        QVERIFY(w->findChild<QWidget*>("StatusBar1"));
    }

    void tabCommandsShowPagesAndParameterCommandsFollowThePage()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        // DispTAB3 toggles TabSheet3. PramExp and PramInp are enabled only while that page is
        // current and visible: showing it and making it current enables them, switching to
        // TabSheet1 disables them, and hiding it while current disables them again.
        w->action("DispTAB3")->trigger();
        QVERIFY(w->isPageVisible(FrmPomkari::TabSheet3));
        w->pageControl()->setCurrentIndex(FrmPomkari::TabSheet3);
        QVERIFY(w->action("PramExp")->isEnabled());
        w->pageControl()->setCurrentIndex(FrmPomkari::TabSheet1);
        QVERIFY(!w->action("PramExp")->isEnabled());
        w->pageControl()->setCurrentIndex(FrmPomkari::TabSheet3);
        w->action("DispTAB3")->trigger();
        QVERIFY(!w->isPageVisible(FrmPomkari::TabSheet3));
        QVERIFY(!w->action("PramInp")->isEnabled());
        w->action("DispTAB1")->trigger();
        QVERIFY(w->isPageVisible(FrmPomkari::TabSheet1));
    }

    void themeChoice_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::addColumn<Prompts::Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("restart");
        // Theme 0 is already in force, so choosing it asks nothing. Choosing 2 asks to restart:
        // declining keeps StyleNum 0, and accepting requests a restart and stores 2.
        QTest::newRow("theme in force: no question") << 0 << Prompts::Answer::Yes << false << false;
        QTest::newRow("declined") << 2 << Prompts::Answer::No << true << false;
        QTest::newRow("accepted") << 2 << Prompts::Answer::Yes << true << true;
    }

    void themeChoice()
    {
        QFETCH(int, chosen);
        QFETCH(Prompts::Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, restart);
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        // The answer is set before the trigger, because the confirmation is consumed during
        // trigger().
        prompts.setNextAnswer(answer);
        QAction* theme = w->action(QString("Theme%1").arg(chosen));
        theme->trigger();
        QCOMPARE(prompts.texts("confirm").size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(prompts.texts("confirm").first(),
                     QString("スタイル変更を有効にするために\r\nプログラムを再起動します"));
        }
        QCOMPARE(w->restartRequested(), restart);
        // The action stays checked only if no question was asked or the restart was accepted. A
        // declined change leaves it unchecked.
        QCOMPARE(theme->isChecked(), !asked || restart);
        QCOMPARE(int(w->st.StyleNum), restart ? chosen : 0);
    }

    void parameterExportThenImportKeepsTheTable()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        w->parameters().setValue("ZOOM", "85");
        w->parameters().setValue("MailAccount1", "山田 <yamada@example.jp>");
        // Snapshot of every row, used to prove that the export and import round trip loses
        // nothing.
        const auto before = w->parameters().rows();
        const QString file = m_dir.path() + "/params.txt";
        // The scripted file name answers the save dialog of the export. It is set again before the
        // import because each dialog consumes one.
        prompts.setNextFileName(file);
        w->action("PramExp")->trigger();
        QCOMPARE(prompts.texts("information").last(), "保存しました: " + file);
        // ZOOM is changed after the export, so the table can match the snapshot only if the import
        // restores "85".
        w->parameters().setValue("ZOOM", "10");
        prompts.setNextFileName(file);
        w->action("PramInp")->trigger();
        QCOMPARE(prompts.texts("information").last(), "読み込み完了: " + file);
        QCOMPARE(w->parameters().rows(), before);
        // After the import, datFilePath is the folder that holds the imported file.
        QCOMPARE(w->settings().datFilePath, m_dir.path());

        // A missing file is reported and leaves the table exactly as it was.
        prompts.setNextFileName(m_dir.path() + "/missing.txt");
        w->action("PramInp")->trigger();
        QCOMPARE(prompts.texts("information").last(),
                 "ファイルが存在しません: " + m_dir.path() + "/missing.txt");
        QCOMPARE(w->parameters().rows(), before);
    }

    void valueListEditsReachTheTable()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        QTableWidget* grid = w->valueListEditor();
        // One grid row per designed key, in the same order. Row 0's value column starts as "Dummy
        // Data".
        QCOMPARE(grid->rowCount(), ParameterTable::designedKeys().size());
        QCOMPARE(grid->item(0, 1)->text(), QString("Dummy Data"));
        const int zoomRow = ParameterTable::designedKeys().indexOf("ZOOM");
        // Setting an item's text reaches the parameter table at once, with no separate commit
        // step.
        grid->item(zoomRow, 1)->setText("120");
        QCOMPARE(w->parameters().value("ZOOM"), QString("120"));
        // Keys are not editable.
        QVERIFY(!(grid->item(zoomRow, 0)->flags() & Qt::ItemIsEditable));
    }

    void clearMessageViewEmptiesTheRecord()
    {
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        w->edit(1)->setText("<id@example>");
        w->action("MessageSave")->setEnabled(true);
        w->setPageVisible(FrmPomkari::TabSheet2, true);
        w->st.TnefFlg = true;
        // The call empties the edits, disables MessageSave, hides TabSheet2 and clears TnefFlg.
        w->ClearMessageView();
        QVERIFY(w->edit(1)->text().isEmpty());
        QVERIFY(!w->action("MessageSave")->isEnabled());
        QVERIFY(!w->isPageVisible(FrmPomkari::TabSheet2));
        QVERIFY(!w->st.TnefFlg);
    }

    void closeWritesSettingsAndTheNextStartRestoresThem()
    {
        // A separate temporary directory, so that no ini left by another test in m_dir can change
        // the defaults checked below.
        QTemporaryDir data;
        FrmPomkari::Options options;
        options.programPath = data.path() + "/";
        options.dataPath = data.path() + "/config";
        options.iniFilePath = options.dataPath + "/pomkari.ini";
        {
            FakePrompts prompts;
            FrmPomkari w(options, prompts);
            // With no ini file present, the window starts at these default geometry values.
            QCOMPARE(w.geometry().topLeft(), QPoint(50, 50));
            QCOMPARE(w.geometry().size(), QSize(640, 480));
            w.action("DispTAB3")->trigger();
            w.parameters().setValue("MailAccount1", "山田 <yamada@example.jp>");
            w.setGeometry(100, 80, 600, 500);
            // Closing writes the ini file. The braces destroy the window before the file is read.
            w.close();
        }
        QFile ini(options.iniFilePath);
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        // The window section comes first, in its documented order.
        QVERIFY(text.indexOf("Left=") < text.indexOf("Top=") &&
                text.indexOf("Top=") < text.indexOf("Panel1Height="));
        QVERIFY(text.contains("MailAccount1=山田 <yamada@example.jp>"));

        FakePrompts prompts;
        // A second window on the same options restores the geometry, the DispTAB3 check, the
        // visible page and the parameters.
        FrmPomkari again(options, prompts);
        QCOMPARE(again.geometry(), QRect(100, 80, 600, 500));
        QVERIFY(again.action("DispTAB3")->isChecked());
        QVERIFY(again.isPageVisible(FrmPomkari::TabSheet3));
        QCOMPARE(again.parameters().value("MailAccount1"), QString("山田 <yamada@example.jp>"));
        // No folder or prompt is left behind by a plain close.
        QVERIFY(prompts.shown().isEmpty());
    }

    void screenshotWhenAsked()
    {
        // Opt-in: the test is skipped unless a PNG path is given through the environment.
        const QByteArray target = qgetenv("POMKARI_SCREENSHOT");
        if (target.isEmpty())
            QSKIP("set POMKARI_SCREENSHOT to a PNG path to capture the window");
        FakePrompts prompts;
        auto w = makeWindow(prompts);
        w->action("DispTAB1")->trigger();
        w->action("DispTAB3")->trigger();
        w->show();
        // Waits until the window is exposed, so the grab has painted contents.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->grab().save(QString::fromLocal8Bit(target)));
    }
};

// QTEST_MAIN supplies the QApplication the widgets need.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
