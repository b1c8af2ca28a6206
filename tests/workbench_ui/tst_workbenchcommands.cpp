/*
 * GUI tests drive the real main window, FrmPomkari, together with Wiring and the WorkbenchCommands
 * it builds, through backup mode, browsing, selecting and copy runs. initTestCase creates one
 * store that every test shares. init builds a fresh window whose data folder lies in a new
 * temporary folder, and cleanup destroys both again. Tests trigger actions by object name, click
 * panel widgets or call slots directly, and then check the pending and processed lists, the text
 * in status slot 2 and the enabled states. FakePrompts records every message and answers
 * confirmations with a preset reply. Settings are written back by emitting aboutToSave.
 */
#include "../store_ui/StoreUiFixture.h"

#include "app/Wiring.h"
#include "shell/SideFiles.h"
#include "workbench/FileCopier.h"
#include "workbench/ui/BackupPanel.h"
#include "workbench/ui/FileBrowser.h"
#include "workbench/ui/FileListsPanel.h"
#include "workbench/ui/WorkbenchCommands.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

/**
 * The workbench in the real main window: backup mode, browsing and
 * selecting, and copy runs into a backup folder, the open store among them.
 */
class TestWorkbenchCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void backupModeShowsTheWorkbenchAndClosesTheList();
    void selectAllTakesOnlyPlainFiles();
    void selectAllInAnEmptyFolder();
    void selectOneByOneWithItsLimit();
    void masksFilterTheList();
    void browsingUpHomeAndTree();
    void columnWidthsAreRememberedAndPutBack();
    void doubleClicksOnPathBoxTreeAndEmptyList();
    void copyRunOfTheOpenStore();
    void overwriteQuestionAndRefusal();
    void runWithoutBackupFolderIsRefused();
    void failedCopyIsReportedAndStaysPending();
    void largeCopyKeepsTheWindowAnswering();
    void identificationBox();
    void masksBoxHeightFollowsThePanel();
    void settingsAndSideFilesAreWrittenBack();

private:
    // Looks up a main-window action by its object name.
    QAction* action(const char* name) const { return m_window->action(QString::fromLatin1(name)); }
    // The workbench commands Wiring built for this window.
    WorkbenchCommands* bench() const { return m_wiring->workbench(); }
    static void touch(const QString& path, const QByteArray& data = "x")
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    /** Opens @p folder in the browser and fills the list. */
    void browse(const QString& folder)
    {
        // Fails the test if the folder cannot become the browser's root.
        QVERIFY(bench()->browser()->setRoot(folder));
        // A filled list is closed first, so the second trigger always opens and rereads it with
        // the current mask settings.
        if (bench()->browser()->isFilled())
            action("ListOnOff")->trigger();
        action("ListOnOff")->trigger();
    }

    // Holds the store created once in initTestCase for every test.
    StoreUiFolder m_folder;
    QString m_store;
    // The window is built on these prompts. Declaring them before m_window means they are
    // destroyed after it.
    FakePrompts m_prompts;
    std::unique_ptr<FrmPomkari> m_window;
    Wiring* m_wiring = nullptr;
    // A new temporary folder for each test, holding the window's data folder and the test's files.
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestWorkbenchCommands::initTestCase()
{
    m_store = m_folder.createStore(QStringLiteral("main"));
    QVERIFY(QFileInfo::exists(m_store));
}

void TestWorkbenchCommands::init()
{
    m_files = std::make_unique<QTemporaryDir>();
    FrmPomkari::Options options;
    // Program path of the shared store folder, given with a trailing slash.
    options.programPath = m_folder.path() + QStringLiteral("/");
    // Settings and side files go into the per-test temporary folder.
    options.dataPath = m_files->filePath(QStringLiteral("data"));
    options.iniFilePath = options.dataPath + QStringLiteral("/pomkari.ini");
    // The data folder is created before the window is built on it.
    QDir().mkpath(options.dataPath);
    m_window = std::make_unique<FrmPomkari>(options, m_prompts);
    // No server, and the shared store as the database path.
    m_window->settings().server.clear();
    m_window->settings().dbPath = m_store;
    m_window->st.emb_Flg = true;
    m_window->st.ReconnectFlg = false;
    m_wiring = new Wiring(*m_window);
    m_window->resize(1000, 800);
    m_window->show();
    // Visibility checks and synthetic mouse clicks need a window that is actually exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Drops any prompts raised while the window started, so each test sees only its own.
    m_prompts.clear();
}

void TestWorkbenchCommands::cleanup()
{
    m_window->st.common_ConfigFlg = false;
    // The window goes before the temporary folder its data path points into.
    m_window.reset();
    m_files.reset();
}

void TestWorkbenchCommands::backupModeShowsTheWorkbenchAndClosesTheList()
{
    // The stored-message list is open.
    action("DBConnect")->trigger();
    // Bit 16 of pmode is set while the stored-message list is open.
    QVERIFY(m_window->st.pmode & 16);
    // Gives slot 2 some text, so the test can show that entering backup mode clears it.
    m_window->setStatusText(2, QStringLiteral("something"));

    // Entering backup mode closes the list, unchecks DBConnect, disables DispMsgDat, shows and
    // selects TabSheet7, and swaps the editor for the file lists.
    action("DBBackup")->trigger();
    QVERIFY(action("DBBackup")->isChecked());
    QVERIFY(bench()->backupMode());
    QVERIFY(!(m_window->st.pmode & 16));
    QVERIFY(!action("DBConnect")->isChecked());
    QVERIFY(!action("DispMsgDat")->isEnabled());
    QVERIFY(m_window->isPageVisible(FrmPomkari::TabSheet7));
    QCOMPARE(m_window->pageControl()->currentIndex(), int(FrmPomkari::TabSheet7));
    QVERIFY(bench()->lists()->isVisible());
    QVERIFY(!m_window->editor()->isVisible());
    QVERIFY(m_window->statusText(2).isEmpty());

    // A second trigger leaves backup mode and brings the editor back.
    action("DBBackup")->trigger();
    QVERIFY(!action("DBBackup")->isChecked());
    QVERIFY(!m_window->isPageVisible(FrmPomkari::TabSheet7));
    QVERIFY(!bench()->lists()->isVisible());
    QVERIFY(m_window->editor()->isVisible());

    // Opening the list ends backup mode; the lists give way to the text view.
    action("DBBackup")->trigger();
    action("DBConnect")->trigger();
    QVERIFY(m_window->st.pmode & 16);
    QVERIFY(!action("DBBackup")->isChecked());
    QVERIFY(!bench()->lists()->isVisible());
    QVERIFY(m_window->editor()->isVisible());
    // Closes the list the test opened.
    action("DBConnect")->trigger();
}

void TestWorkbenchCommands::selectAllTakesOnlyPlainFiles()
{
    const QDir d(m_files->path());
    touch(d.filePath("b.fdb"));
    touch(d.filePath("a.txt"));
    touch(d.filePath(".hidden"));
    QVERIFY(d.mkdir("sub"));
    QCOMPARE(::mkfifo(QFile::encodeName(d.filePath("pipe")).constData(), 0600), 0);
    action("DBBackup")->trigger();
    QVERIFY(!action("FileSetA")->isEnabled()); // nothing listed yet
    browse(m_files->path());
    // Image index 9 and this tool tip mark the list as open. After closing it, 8 and the other
    // tool tip do.
    QCOMPARE(action("ListOnOff")->property("imageIndex").toInt(), 9);
    QCOMPARE(action("ListOnOff")->toolTip(), QStringLiteral("フォルダーを閉じます"));
    QVERIFY(action("FileSetA")->isEnabled());
    // The browser shows the folder and the pipe. Only selecting filters them out.
    QVERIFY(bench()->browser()->names().contains("sub"));
    QVERIFY(bench()->browser()->names().contains("pipe"));

    // button5 takes every listed plain file into pending and skips the folder, the hidden file and
    // the pipe without raising a prompt.
    QTest::mouseClick(bench()->panel()->button5, Qt::LeftButton);
    QCOMPARE(bench()->lists()->pendingNames(), (QStringList{"a.txt", "b.fdb"}));
    // button16 starts the copy and is enabled once anything is pending.
    QVERIFY(bench()->panel()->button16->isEnabled());
    QVERIFY(m_prompts.shown().isEmpty());

    // Del on the last entries disables the copy.
    bench()->lists()->pending()->selectAll();
    QTest::mouseClick(bench()->lists()->delButton(), Qt::LeftButton);
    QVERIFY(bench()->lists()->pendingNames().isEmpty());
    QVERIFY(!bench()->panel()->button16->isEnabled());

    // Closing the list empties the browser and disables FileSetA again.
    action("ListOnOff")->trigger();
    QCOMPARE(bench()->browser()->itemCount(), 0);
    QCOMPARE(action("ListOnOff")->property("imageIndex").toInt(), 8);
    QCOMPARE(action("ListOnOff")->toolTip(), QStringLiteral("フォルダーを開きます"));
    QVERIFY(!action("FileSetA")->isEnabled());
}

void TestWorkbenchCommands::selectAllInAnEmptyFolder()
{
    const QDir d(m_files->path());
    // The folder holds only a subfolder, so there is no file to select.
    QVERIFY(d.mkpath("only-folders/inner"));
    action("DBBackup")->trigger();
    browse(d.filePath("only-folders"));
    action("FileSetA")->trigger();
    // Selecting everything there shows one prompt and leaves the copy disabled.
    QCOMPARE(m_prompts.texts(), QStringList{"選択対象ファイルはありません"});
    QVERIFY(!bench()->panel()->button16->isEnabled());
}

void TestWorkbenchCommands::selectOneByOneWithItsLimit()
{
    const QDir d(m_files->path());
    touch(d.filePath("store.fdb"));
    action("DBBackup")->trigger();
    browse(m_files->path());
    FileBrowser* browser = bench()->browser();

    // Makes store.fdb the current item, which FileSetS then picks.
    QVERIFY(browser->select("store.fdb"));
    action("FileSetS")->trigger();
    QCOMPARE(bench()->lists()->pendingNames(), QStringList{"store.fdb"});
    QCOMPARE(m_window->statusText(2), QStringLiteral("選択されました"));

    // A double click on the file selects it too, and names it.
    QAbstractItemView* view = browser->listView();
    const QModelIndex index = view->currentIndex();
    QVERIFY(index.isValid());
    // The double click needs the item laid out and the viewport visible, so QTRY_VERIFY waits for
    // it.
    QTRY_VERIFY(view->visualRect(index).isValid() && view->viewport()->isVisible());
    const QPoint at = view->visualRect(index).center();
    // A single click comes first, so the double click lands on the current item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    // The already-selected message adds the full path in parentheses.
    QCOMPARE(m_window->statusText(2),
             QStringLiteral("すでに選択されています ( %1 )").arg(d.filePath("store.fdb")));
    QCOMPARE(bench()->lists()->pendingNames().size(), 1);

    QStringList full;
    for (int i = 0; i < 1000; ++i)
        full << QStringLiteral("f%1").arg(i);
    // Fills pending to the 1000 limit directly, without real files.
    bench()->lists()->setPendingNames(full);
    action("FileSetS")->trigger();
    // FileSetS on a full list raises the limit prompt and adds nothing.
    QCOMPARE(m_prompts.texts(),
             QStringList{"選択ファイル数が1000になりました\r\nこれ以上選択できません"});
    QCOMPARE(bench()->lists()->pendingNames().size(), 1000);
}

void TestWorkbenchCommands::masksFilterTheList()
{
    const QDir d(m_files->path());
    touch(d.filePath("STORE.FDB"));
    touch(d.filePath("x.gdb"));
    QVERIFY(d.mkdir("sub"));
    action("DBBackup")->trigger();
    // memo3 holds the mask lines, and checkBox1 turns masking on.
    bench()->panel()->memo3->setPlainText("*.fdb");
    bench()->panel()->checkBox1->setChecked(true);
    browse(m_files->path());
    // Folders, including the window's "data" folder, are listed whatever the masks say. The mask
    // ignores case, so STORE.FDB stays while x.gdb is dropped.
    QCOMPARE(bench()->browser()->names().join(','), QStringLiteral("data,sub,STORE.FDB"));

    bench()->panel()->checkBox1->setChecked(false);
    // Rebrowsing rereads the folder, so the unchecked box takes effect.
    browse(m_files->path());
    QCOMPARE(bench()->browser()->names().join(','), QStringLiteral("data,sub,STORE.FDB,x.gdb"));

    // Text made only of separators is refused with a prompt, and the box is emptied.
    bench()->panel()->memo3->setPlainText(" ;; ");
    QCOMPARE(m_prompts.texts(), QStringList{"マスク設定を入力してください"});
    QVERIFY(bench()->panel()->memo3->toPlainText().isEmpty());
}

void TestWorkbenchCommands::browsingUpHomeAndTree()
{
    const QDir d(m_files->path());
    QVERIFY(d.mkpath("one/two"));
    action("DBBackup")->trigger();
    FileBrowser* browser = bench()->browser();
    QVERIFY(browser->setRoot(m_files->path()));
    QToolButton* back = bench()->toolButton("btnBack");
    // btnBack is disabled while the browser sits at its root.
    QVERIFY(!back->isEnabled());
    QVERIFY(browser->setCurrentFolder(d.filePath("one/two")));
    QVERIFY(back->isEnabled());
    // The current folder is two levels below the root, and path box item 0 holds the root path.
    QCOMPARE(browser->pathIndex(), 2);
    QCOMPARE(browser->pathBox()->itemData(0).toString(), m_files->path());

    // Each click on btnBack goes up one level until the root is reached.
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(browser->currentFolder(), d.filePath("one"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(browser->currentFolder(), m_files->path());
    QVERIFY(!back->isEnabled());
    // setCurrentFolder returns false for a folder outside the root.
    QVERIFY(!browser->setCurrentFolder(QDir::rootPath())); // never above the root

    // A double click on a folder in the list opens it.
    browse(m_files->path());
    QVERIFY(browser->select("one"));
    QAbstractItemView* view = browser->listView();
    QTRY_VERIFY(view->visualRect(view->currentIndex()).isValid());
    const QPoint at = view->visualRect(view->currentIndex()).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(browser->currentFolder(), d.filePath("one"));
    // The opened folder lists only its subfolder "two".
    QCOMPARE(browser->names(), QStringList{"two"});

    // The current folder becomes the home folder.
    QTest::mouseClick(bench()->toolButton("ToolButton14"), Qt::LeftButton);
    QCOMPARE(browser->root(), d.filePath("one"));
    QCOMPARE(bench()->Home_HolderPath, d.filePath("one"));

    // ToolButton22 toggles the tree pane along with its own checked state, and a second click
    // restores both.
    QToolButton* tree = bench()->toolButton("ToolButton22");
    const bool shown = browser->isTreeShown();
    QTest::mouseClick(tree, Qt::LeftButton);
    QCOMPARE(browser->isTreeShown(), !shown);
    QCOMPARE(tree->isChecked(), !shown);
    QTest::mouseClick(tree, Qt::LeftButton);
    QCOMPARE(browser->isTreeShown(), shown);
}

void TestWorkbenchCommands::columnWidthsAreRememberedAndPutBack()
{
    touch(m_files->filePath("a.txt"));
    action("DBBackup")->trigger();
    // btnReport selects view style 3, the details view whose column widths are checked below.
    QTest::mouseClick(bench()->toolButton("btnReport"), Qt::LeftButton);
    QCOMPARE(bench()->browser()->viewStyle(), 3);
    // sColumnWidth holds remembered widths, which are applied when the list is filled.
    bench()->sColumnWidth[1] = 77;
    browse(m_files->path());
    QCOMPARE(bench()->browser()->detailsView()->columnWidth(1), 77);

    // Column 0 is changed in the view, while column 1 keeps its remembered width.
    bench()->browser()->detailsView()->setColumnWidth(0, 123);
    // On aboutToSave the workbench writes its 16 column widths into the settings: 123 from the
    // view for column 0 and 77 for column 1.
    emit m_window->aboutToSave();
    QCOMPARE(m_window->settings().columnWidths.value(0), 123);
    QCOMPARE(m_window->settings().columnWidths.value(1), 77);
    QCOMPARE(m_window->settings().columnWidths.size(), 16);
}

void TestWorkbenchCommands::doubleClicksOnPathBoxTreeAndEmptyList()
{
    const QDir d(m_files->path());
    touch(d.filePath("a.txt"));
    QVERIFY(d.mkpath("one"));
    touch(d.filePath("one/b.txt"));
    action("DBBackup")->trigger();
    QTest::mouseClick(bench()->toolButton("btnReport"), Qt::LeftButton);
    FileBrowser* browser = bench()->browser();
    QVERIFY(browser->setRoot(m_files->path()));
    QVERIFY(browser->setCurrentFolder(d.filePath("one")));
    // Closes the list if it is open, so the double click below starts from an empty list.
    if (browser->isFilled())
        action("ListOnOff")->trigger();
    QCOMPARE(browser->itemCount(), 0);

    // The path box opens the list, with the remembered widths...
    bench()->sColumnWidth[0] = 111;
    QTest::mouseDClick(browser->pathBox()->lineEdit(), Qt::LeftButton);
    QVERIFY(browser->isFilled());
    QCOMPARE(browser->detailsView()->columnWidth(0), 111);
    QCOMPARE(action("ListOnOff")->property("imageIndex").toInt(), 9);

    // ...and closes it again, reading the tree anew, the folder kept.
    QVERIFY(d.mkpath("one/late"));
    // The model pointer changes only if the tree is read anew, so comparing pointers shows the
    // reread. The folder created just before lets the new model pick it up.
    const QAbstractItemModel* before = browser->tree()->model();
    QTest::mouseDClick(browser->pathBox()->lineEdit(), Qt::LeftButton);
    QCOMPARE(browser->itemCount(), 0);
    QCOMPARE(action("ListOnOff")->property("imageIndex").toInt(), 8);
    QVERIFY(browser->tree()->model() != before);
    QCOMPARE(browser->currentFolder(), d.filePath("one"));
    QCOMPARE(browser->tree()->currentIndex().data(QFileSystemModel::FilePathRole).toString(),
             d.filePath("one"));

    // A double click on the tree reads it anew too.
    before = browser->tree()->model();
    QTest::mouseDClick(browser->tree()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(browser->tree()->model() != before);
    QCOMPARE(browser->currentFolder(), d.filePath("one"));
    // QTRY_VERIFY is used because the tree's current index is checked with retries until it points
    // at the folder.
    QTRY_VERIFY(browser->tree()->currentIndex().data(QFileSystemModel::FilePathRole).toString() ==
                d.filePath("one"));

    // With nothing selected, a double click on the list puts the widths back.
    QVERIFY(browser->setCurrentFolder(m_files->path()));
    action("ListOnOff")->trigger();
    QVERIFY(browser->itemCount() > 0);
    // With the selection cleared and column 0 narrowed to 40, a double click near the bottom of
    // the viewport must restore 111 and clear slot 2.
    browser->detailsView()->selectionModel()->clear();
    browser->detailsView()->setColumnWidth(0, 40);
    bench()->sColumnWidth[0] = 111;
    m_window->setStatusText(2, QStringLiteral("x"));
    QWidget* viewport = browser->detailsView()->viewport();
    QTest::mouseDClick(viewport, Qt::LeftButton, {},
                       QPoint(viewport->width() / 2, viewport->height() - 3));
    QCOMPARE(browser->detailsView()->columnWidth(0), 111);
    QVERIFY(m_window->statusText(2).isEmpty());
}

void TestWorkbenchCommands::copyRunOfTheOpenStore()
{
    const QString backup = m_files->filePath("backup");
    QVERIFY(QDir().mkpath(backup));
    const QString storeFolder = QFileInfo(m_store).absolutePath();
    // A name already carrying the identification. It must stay pending and not be copied again.
    touch(QDir(storeFolder).filePath("【完了】_old.fdb"));

    action("DBBackup")->trigger();
    bench()->backupFolderBox()->setText(backup);
    // Space then Backspace leaves the text as it was set but goes through the box as typing. The
    // check below shows that this stores Backup_HolderPath.
    QTest::keyClick(bench()->backupFolderBox(), Qt::Key_Space);
    QTest::keyClick(bench()->backupFolderBox(), Qt::Key_Backspace);
    QCOMPARE(bench()->Backup_HolderPath, backup);
    // checkBox8 turns the header on and enables comboBox2, the identification box.
    bench()->panel()->checkBox8->click();
    QVERIFY(bench()->panel()->comboBox2->isEnabled());
    bench()->panel()->comboBox2->setEditText("【完了】");
    browse(storeFolder);
    action("FileSetA")->trigger();
    QVERIFY(bench()->lists()->pendingNames().contains("store.fdb"));

    // The run copies store.fdb to "【完了】_store.fdb", moves it to processed and leaves the already
    // marked file pending.
    QTest::mouseClick(bench()->panel()->button16, Qt::LeftButton);
    QVERIFY(bench()->lists()->processedNames().contains("【完了】_store.fdb"));
    QVERIFY(bench()->lists()->pendingNames().contains("【完了】_old.fdb"));
    QVERIFY(!bench()->lists()->pendingNames().contains("store.fdb"));
    QVERIFY2(m_window->statusText(2).endsWith("件】　処理しました"),
             qPrintable(m_window->statusText(2)));
    // With copies listed, button7 is enabled and both selection actions are disabled.
    QVERIFY(bench()->panel()->button7->isEnabled());
    QVERIFY(!action("FileSetA")->isEnabled());
    QVERIFY(!action("FileSetS")->isEnabled());

    // The copy of the open store is a database.
    FileCopier check;
    // Opening the copy with the store's user proves it is a usable database.
    check.setUser(QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword));
    QString error;
    QVERIFY2(check.canOpenDatabase(QDir(backup).filePath("【完了】_store.fdb"), &error),
             qPrintable(error));

    // The delimiter cannot change while copies of this run are listed.
    auto* hyphen = qobject_cast<QRadioButton*>(bench()->panel()->delimiters->button(1));
    // The click is refused: the panel stays on choice 0 and Dlmt_Str stays "_".
    hyphen->click();
    QCOMPARE(bench()->panel()->delimiterIndex(), 0);
    QCOMPARE(bench()->Dlmt_Str, QStringLiteral("_"));

    // button7 empties both lists and the browser and disables itself and the copy, after which the
    // delimiter may change again.
    QTest::mouseClick(bench()->panel()->button7, Qt::LeftButton);
    QVERIFY(bench()->lists()->pendingNames().isEmpty());
    QVERIFY(bench()->lists()->processedNames().isEmpty());
    QCOMPARE(bench()->browser()->itemCount(), 0);
    QVERIFY(!bench()->panel()->button7->isEnabled());
    QVERIFY(!bench()->panel()->button16->isEnabled());
    hyphen->click();
    QCOMPARE(bench()->Dlmt_Str, QStringLiteral("-"));
    // The store folder is shared by every test, so the marked file is removed here.
    QFile::remove(QDir(storeFolder).filePath("【完了】_old.fdb"));
}

void TestWorkbenchCommands::overwriteQuestionAndRefusal()
{
    const QString backup = m_files->filePath("backup");
    QVERIFY(QDir().mkpath(backup));
    QVERIFY(QDir().mkpath(m_files->filePath("src")));
    touch(m_files->filePath("src/a.txt"), "new");
    touch(QDir(backup).filePath("a.txt"), "old");
    action("DBBackup")->trigger();
    // Set directly, bypassing the folder box.
    bench()->Backup_HolderPath = backup;
    browse(m_files->filePath("src"));
    action("FileSetA")->trigger();

    // Answering No keeps the existing file and leaves a.txt pending.
    m_prompts.setNextAnswer(Prompts::Answer::No);
    bench()->Button16Click();
    QCOMPARE(m_prompts.texts("confirm"), QStringList{"同一ファイルが存在します、上書きしますか？"});
    QCOMPARE(bench()->lists()->pendingNames(), QStringList{"a.txt"});

    m_prompts.clear();
    // Yes asks once more and overwrites the old content with "new".
    m_prompts.setNextAnswer(Prompts::Answer::Yes);
    bench()->Button16Click();
    QCOMPARE(m_prompts.texts("confirm").size(), 1);
    QCOMPARE(bench()->lists()->processedNames(), QStringList{"a.txt"});
    QFile f(QDir(backup).filePath("a.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("new"));
}

void TestWorkbenchCommands::runWithoutBackupFolderIsRefused()
{
    touch(m_files->filePath("a.txt"));
    action("DBBackup")->trigger();
    bench()->Backup_HolderPath.clear();
    browse(m_files->path());
    action("FileSetA")->trigger();
    // With no backup folder, the run stops at a prompt, and nothing is processed or made
    // clearable.
    bench()->Button16Click();
    QCOMPARE(m_prompts.texts(), QStringList{"バックアップ先のフォルダーを設定してください"});
    QCOMPARE(bench()->lists()->pendingNames(), QStringList{"a.txt"});
    QVERIFY(!bench()->panel()->button7->isEnabled());
}

void TestWorkbenchCommands::failedCopyIsReportedAndStaysPending()
{
    touch(m_files->filePath("a.txt"));
    // A folder nobody may write into; the super-user gets a read-only file
    // system instead.
    QString locked = m_files->filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    // Owner may read and enter but not write.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // When write access is still granted, as for the super-user, /proc is used instead.
    if (::access(QFile::encodeName(locked).constData(), W_OK) == 0)
        locked = QStringLiteral("/proc");
    action("DBBackup")->trigger();
    bench()->Backup_HolderPath = locked;
    browse(m_files->path());
    action("FileSetA")->trigger();
    bench()->Button16Click();
    // Write permission is restored, so the temporary folder can be removed.
    QFile::setPermissions(m_files->filePath("locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The failure text starts with the count, "1 of 1", and the file name.
    QVERIFY2(m_window->statusText(2).startsWith("【1件中 1件】　コピーできませんでした：a.txt（"),
             qPrintable(m_window->statusText(2)));
    QCOMPARE(bench()->lists()->pendingNames(), QStringList{"a.txt"});
    QVERIFY(bench()->lists()->processedNames().isEmpty());
    QVERIFY(bench()->panel()->button16->isEnabled());
    QVERIFY(action("FileSetA")->isEnabled()); // nothing was copied: nothing is locked
}

void TestWorkbenchCommands::largeCopyKeepsTheWindowAnswering()
{
    QVERIFY(QDir().mkpath(m_files->filePath("big")));
    QVERIFY(QDir().mkpath(m_files->filePath("backup")));
    {
        QFile f(m_files->filePath("big/large.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 96 blocks of 1 MiB make a file of 96 << 20 = 100663296 bytes.
        const QByteArray block(1 << 20, 'z');
        for (int i = 0; i < 96; ++i)
            f.write(block);
    }
    action("DBBackup")->trigger();
    bench()->Backup_HolderPath = m_files->filePath("backup");
    browse(m_files->filePath("big"));
    action("FileSetA")->trigger();

    int ticks = 0;
    QStringList progress;
    QTimer timer;
    timer.setInterval(1);
    // A 1 ms timer fires only if events are processed during the copy. Each new progress text is
    // recorded once.
    connect(&timer, &QTimer::timeout, this, [&] {
        ++ticks;
        const QString text = m_window->statusText(2);
        if (text.contains("をコピーしています") && !progress.contains(text))
            progress << text;
    });
    timer.start();
    // Button16Click runs the whole copy before returning, so any ticks must have come from events
    // handled inside it.
    bench()->Button16Click();
    timer.stop();
    QCOMPARE(bench()->lists()->processedNames(), QStringList{"large.bin"});
    QVERIFY2(ticks > 0, "the window did not answer while the file was copied");
    QVERIFY2(!progress.isEmpty(), "no progress was shown");
    QVERIFY(progress.first().startsWith("large.bin をコピーしています　"));
    QCOMPARE(QFileInfo(m_files->filePath("backup/large.bin")).size(), qint64(96) << 20);
}

void TestWorkbenchCommands::identificationBox()
{
    action("DBBackup")->trigger();
    QComboBox* box = bench()->panel()->comboBox2;
    // The box is enabled by hand, so typing reaches it without clicking checkBox8.
    bench()->panel()->checkBox8->setChecked(true);
    box->setEnabled(true);
    box->setFocus();
    box->setEditText(QString());
    // Return enters "ab_c ", which is cleaned to "abc" and becomes the first history entry, the
    // box text and item 0.
    QTest::keyClicks(box->lineEdit(), "ab_c ");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(bench()->history().entries().first(), QStringLiteral("abc"));
    QCOMPARE(box->currentText(), QStringLiteral("abc"));
    QCOMPARE(box->itemText(0), QStringLiteral("abc"));

    // Leaving the box keeps the text as typed.
    box->setEditText(QStringLiteral("x_y "));
    // Moving focus away leaves the box, which stores "x_y " unchanged.
    bench()->panel()->checkBox9->setFocus();
    QCOMPARE(bench()->history().entries().first(), QStringLiteral("x_y "));

    // Setting the text alone raises the safety warning prompt.
    box->setEditText(QStringLiteral("安全"));
    QVERIFY(m_prompts.texts().contains(QStringLiteral("安全は使いません")));
}

void TestWorkbenchCommands::masksBoxHeightFollowsThePanel()
{
    BackupPanel* panel = bench()->panel();
    // A fixed scale keeps the pixel sizes predictable.
    panel->setScale(1.0);
    panel->resize(panel->width(), 300);
    // Panel5Resize is called directly after each resize: at 300 pixels memo3 is hidden, at 500 it
    // is shown, 152 pixels high.
    panel->Panel5Resize();
    QVERIFY(panel->memo3->isHidden());
    panel->resize(panel->width(), 500);
    panel->Panel5Resize();
    QVERIFY(!panel->memo3->isHidden());
    QCOMPARE(panel->memo3->height(), 152);
}

void TestWorkbenchCommands::settingsAndSideFilesAreWrittenBack()
{
    action("DBBackup")->trigger();
    bench()->panel()->memo3->setPlainText("*.fdb\n*.*");
    bench()->panel()->checkBox1->setChecked(true);
    // The click toggles checkBox9, which is expected to end up checked in the saved settings.
    bench()->panel()->checkBox9->click();
    bench()->Backup_HolderPath = m_files->path();
    QTest::mouseClick(bench()->toolButton("btnReport"), Qt::LeftButton);
    // aboutToSave writes the settings and both side files into the data folder.
    emit m_window->aboutToSave();

    const AppSettings& s = m_window->settings();
    QVERIFY(s.mskFlg);
    QVERIFY(s.chkBx9);
    QCOMPARE(s.viewStyleNum, 3);
    QCOMPARE(s.buPath, m_files->path());
    QStringList masks;
    // MaskList holds one mask per line, as typed in memo3.
    QVERIFY(SideFiles::readLines(m_window->st.MyAppDataPath + "/" + SideFiles::MaskList, &masks));
    QCOMPARE(masks, (QStringList{"*.fdb", "*.*"}));
    QStringList tags;
    // RankNames holds the history entries in order, the empty entry included.
    QVERIFY(SideFiles::readLines(m_window->st.MyAppDataPath + "/" + SideFiles::RankNames, &tags));
    QCOMPARE(tags, (QStringList{"【完了】", "【重要】", "【保護】", ""}));

    QVERIFY(bench()->panel()->comboBox2->currentText().isEmpty()); // no file at this start
    // The next start reads both files back.
    WorkbenchCommands again(*m_window);
    QCOMPARE(again.panel()->memo3->toPlainText(), QStringLiteral("*.fdb\n*.*"));
    QCOMPARE(again.panel()->comboBox2->currentText(), QStringLiteral("【完了】"));
    QCOMPARE(again.panel()->comboBox2->count(), 4);
}

// QTEST_MAIN builds a full QApplication, which the widgets need.
QTEST_MAIN(TestWorkbenchCommands)
#include "tst_workbenchcommands.moc"
