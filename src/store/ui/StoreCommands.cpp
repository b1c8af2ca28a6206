/*
 * Links the main window's store actions to the message store and the list window. These cover
 * connecting and closing the list, searching, showing, deleting and exporting a stored message,
 * storing the current message, the DB file settings, and a connection check. The constructor
 * builds the list window, its popup menu and the check controls, wires actions and list signals,
 * and ends with DataModuleCreate, which starts the store. m_dataset is the list's model: most
 * commands return early while it is closed, and DBConnectExecute switches it between open and
 * closed. All commands share the window's state w.st, its settings and its prompts.
 */
#include "store/ui/StoreCommands.h"

#include "shell/Delay.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/SideFiles.h"
#include "shell/ui/FrmPomkari.h"
#include "shell/ui/MessageViewer.h"
#include "store/MessageStorer.h"
#include "store/SearchFilter.h"
#include "store/StoredMessageFiles.h"
#include "store/StoredMessageModel.h"
#include "store/ui/DBListFrm.h"
#include "store/ui/DBSelectFrm.h"
#include "store/ui/DBSetFrm.h"
#include "store/ui/ListMailExport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

namespace {

// These are the five commands that follow whether the list has rows; setFiveEnabled switches them
// together.
const char* const kFive[] = {"DBSelect", "DispMsgDat", "DelMsgDat", "ExprtMsgFile",
                             "SetListFontSize"};

QString folderOf(const QString& path)
{
    // An empty path gives an empty folder, and acquireSemaphore does not try an empty folder.
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

} // namespace

StoreCommands::StoreCommands(FrmPomkari& window, QObject* parent)
    : QObject(parent ? parent : &window), w(window),
      m_dataset(std::make_unique<StoredMessageModel>(&m_store))
{
    setObjectName(QStringLiteral("StoreCommands"));
    // Both actions are checkable, so the check mark can show a connected list and an open search
    // dialog.
    action("DBConnect")->setCheckable(true);
    action("DBSelect")->setCheckable(true);

    // The list window is made hidden with the main window, so the column
    // settings are in place before it is first shown.
    m_list = new DBListFrm(w);
    m_list->setModel(m_dataset.get());
    m_list->applyColumns(w.settings().gridColumns);
    m_list->LstWidth = w.settings().lWindowWidth;
    m_list->LstHeight = w.settings().lWindowHeight;
    m_list->setFontSize(w.st.DBLstFrmFontSize);
    buildListMenu();
    buildConnectionCheck();
    connectActions();

    connect(m_list, &DBListFrm::titleClicked, this, &StoreCommands::DBGrid1TitleClick);
    connect(m_list, &DBListFrm::rowChanged, this, &StoreCommands::autoView);
    connect(m_list, &DBListFrm::cellClicked, this, &StoreCommands::autoView);
    // A double click shows the message the way autoView does, with DBUpdate switched off first,
    // but only while the list is open.
    connect(m_list, &DBListFrm::doubleClicked, this, [this] {
        if (!m_dataset->isOpen())
            return;
        action("DBUpdate")->setEnabled(false);
        DispMsgDatExecute();
    });
    connect(&w, &FrmPomkari::aboutToSave, this, &StoreCommands::saveSettings);
    // The list reads its rows while the grid lays itself out; the message
    // box waits until that is done.
    connect(m_dataset.get(), &StoredMessageModel::readFailed, m_list,
            &DBListFrm::setReadErrorNotice);
    connect(
        m_dataset.get(), &StoredMessageModel::readFailed, this,
        [this](const QString& error) {
            w.prompts().error(QStringLiteral("DB を読み込めませんでした。一覧の行はすべてではない"
                                             "可能性があります。\r\n") +
                              error);
        },
        Qt::QueuedConnection);

    // This is called last, because the store's start-up reaches the caption and the actions
    // through the connections made above.
    DataModuleCreate();
}

StoreCommands::~StoreCommands()
{
    // The window may be half gone by now: nothing the list says while it is
    // taken down may reach the commands.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    delete m_list;
}

QAction* StoreCommands::action(const char* name) const
{
    return w.action(QString::fromLatin1(name));
}

void StoreCommands::connectActions()
{
    connect(action("DBUpdate"), &QAction::triggered, this, &StoreCommands::DBUpdateExecute);
    connect(action("DBConnect"), &QAction::triggered, this, &StoreCommands::DBConnectExecute);
    connect(action("DBSelect"), &QAction::triggered, this, &StoreCommands::DBSelectExecute);
    connect(action("DispMsgDat"), &QAction::triggered, this, &StoreCommands::DispMsgDatExecute);
    connect(action("DelMsgDat"), &QAction::triggered, this, &StoreCommands::DelMsgDatExecute);
    connect(action("ExprtMsgFile"), &QAction::triggered, this, &StoreCommands::ExprtMsgFileExecute);
    connect(action("SetListFontSize"), &QAction::triggered, this,
            &StoreCommands::SetListFontSizeExecute);
    connect(action("DBFileSet"), &QAction::triggered, this, &StoreCommands::DBFileSetExecute);
}

void StoreCommands::buildListMenu()
{
    m_listMenu = new QMenu(m_list);
    m_listMenu->setObjectName(QStringLiteral("PopupMenu2"));
    // Each item mirrors a window action: triggering the item triggers the action, and the action's
    // changed signal copies its enabled state and shortcut to the item.
    auto proxy = [this](const char* command, const char* caption) {
        QAction* a = action(command);
        auto* item = new QAction(QString::fromUtf8(caption), m_listMenu);
        item->setObjectName(QString::fromLatin1(command) + QStringLiteral("ListItem"));
        item->setEnabled(a->isEnabled());
        connect(item, &QAction::triggered, a, &QAction::trigger);
        connect(a, &QAction::changed, item, [a, item] {
            item->setEnabled(a->isEnabled());
            item->setShortcut(a->shortcut());
        });
        // The command carries the shortcut; the item only shows it.
        item->setShortcut(a->shortcut());
        item->setShortcutContext(Qt::WidgetShortcut);
        m_listMenu->addAction(item);
    };
    proxy("DispMsgDat", "メッセージの表示 (&R)");
    proxy("ExprtMsgFile", "メッセージファイルのエクスポート (&T)");
    // Every row of the list into a mailbox: usable whenever a row can be exported.
    auto* exportList = new QAction(QString::fromUtf8(ListMailExport::kCaption), m_listMenu);
    exportList->setObjectName(QLatin1String(ListMailExport::kObjectName));
    QAction* exportOne = action("ExprtMsgFile");
    // Its enabled state copies ExprtMsgFile's, now and on every change.
    exportList->setEnabled(exportOne->isEnabled());
    connect(exportOne, &QAction::changed, exportList,
            [exportOne, exportList] { exportList->setEnabled(exportOne->isEnabled()); });
    connect(exportList, &QAction::triggered, this,
            [this] { ListMailExport::run(w, m_store, *m_dataset); });
    m_listMenu->addAction(exportList);
    m_listMenu->addSeparator();
    proxy("DelMsgDat", "メッセージの削除 (&D)");
    m_listMenu->addSeparator();
    QAction* font = action("SetListFontSize");
    // The two font items belong to the menu; SetListFontSize only passes on its enabled state to
    // them.
    m_smaller = new QAction(QStringLiteral("フォントサイズ (&S) - 縮小"), m_listMenu);
    m_smaller->setObjectName(QStringLiteral("S1"));
    m_smaller->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    m_larger = new QAction(QStringLiteral("フォントサイズ (&L) - 拡大"), m_listMenu);
    m_larger->setObjectName(QStringLiteral("S2"));
    m_larger->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    for (QAction* item : {m_smaller, m_larger}) {
        item->setEnabled(font->isEnabled());
        item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_listMenu->addAction(item);
        // The font keys work while the grid has the focus.
        m_list->grid()->addAction(item);
        connect(font, &QAction::changed, item,
                [font, item] { item->setEnabled(font->isEnabled()); });
    }
    connect(m_smaller, &QAction::triggered, this, &StoreCommands::S1Click);
    connect(m_larger, &QAction::triggered, this, &StoreCommands::S2Click);
    m_list->setListMenu(m_listMenu);
}

void StoreCommands::buildConnectionCheck()
{
    // The check group is put first when the page has a box layout; otherwise it is added at the
    // end of the page's layout.
    QWidget* page = w.pageControl()->widget(FrmPomkari::TabSheet7);
    auto* box = new QGroupBox(QStringLiteral("DB接続check"));
    box->setObjectName(QStringLiteral("GroupBoxDBCheck"));
    auto* row = new QHBoxLayout(box);
    m_edit9 = new QLineEdit;
    m_edit9->setObjectName(QStringLiteral("Edit9"));
    m_edit10 = new QLineEdit;
    m_edit10->setObjectName(QStringLiteral("Edit10"));
    m_button20 = new QPushButton(QStringLiteral("・・・"));
    m_button20->setObjectName(QStringLiteral("Button20"));
    m_button19 = new QPushButton(QStringLiteral("接続check"));
    m_button19->setObjectName(QStringLiteral("Button19"));
    row->addWidget(new QLabel(QStringLiteral("Host名：")));
    row->addWidget(m_edit9, 1);
    row->addWidget(new QLabel(QStringLiteral("DBファイル：")));
    row->addWidget(m_edit10, 3);
    row->addWidget(m_button20);
    row->addWidget(m_button19);
    if (auto* layout = qobject_cast<QBoxLayout*>(page->layout()))
        layout->insertWidget(0, box);
    else if (page->layout())
        page->layout()->addWidget(box);
    connect(m_button19, &QPushButton::clicked, this, &StoreCommands::Button19Click);
    connect(m_button20, &QPushButton::clicked, this, &StoreCommands::Button20Click);
}

// ---------------------------------------------------------------- start-up

void StoreCommands::DataModuleCreate()
{
    // The folders and the server location go to the store before its own DataModuleCreate runs.
    m_store.setDataFolder(w.st.MyAppDataPath);
    m_store.setProgramFolder(w.st.ProgramPath);
    m_store.setStoreLocation(w.settings().server, w.settings().dbPath);
    connect(&m_store, &DmLdb::captionChanged, this, &StoreCommands::setCaption);
    connect(&m_store, &DmLdb::commandsEnabledChanged, this, &StoreCommands::setCommandsEnabled);

    // The commands stay off while the store starts; afterwards they are on only when the store
    // allows them and is open.
    setCommandsEnabled(false);
    m_store.DataModuleCreate();
    setCaption(m_store.caption());
    setCommandsEnabled(m_store.commandsEnabled() && m_store.isOpen());
    // Any other failure leaves only the bare caption; this one the user can
    // put right, so it is said.
    if (!m_store.isOpen() && m_store.heldElsewhere())
        w.prompts().information(DmLdb::heldByAnotherProgramMessage(m_store.path()));

    // With emb_Flg set and the DB file present, the folder holding the file is locked through the
    // semaphore file, and the result goes into Semafore_Flg.
    if (w.st.emb_Flg && !m_store.path().isEmpty() && QFileInfo::exists(m_store.path()))
        w.st.Semafore_Flg = acquireSemaphore(folderOf(m_store.path()));
}

// Runs on aboutToSave and writes back the store location, the grid's columns and the list window's
// size. The old size is kept when either side is zero or less. Then the semaphore taken at
// start-up is released.
void StoreCommands::saveSettings()
{
    AppSettings& s = w.settings();
    s.server = m_store.host();
    s.dbPath = m_store.path();
    s.gridColumns = m_list->columns();
    if (m_list->LstWidth > 0 && m_list->LstHeight > 0) {
        s.lWindowWidth = m_list->LstWidth;
        s.lWindowHeight = m_list->LstHeight;
    }
    if (w.st.emb_Flg)
        releaseSemaphore(folderOf(m_store.path()));
}

void StoreCommands::setCaption(const QString& caption)
{
    w.setWindowTitle(caption);
}

// Writes the window title as the only line of the FormTitle side file in the data folder. It
// returns false without a data folder; otherwise it returns what the write reports.
bool StoreCommands::SaveWindowTitle()
{
    if (w.st.MyAppDataPath.isEmpty())
        return false;
    return SideFiles::writeLines(QDir(w.st.MyAppDataPath).filePath(SideFiles::FormTitle),
                                 {w.windowTitle()});
}

void StoreCommands::setCommandsEnabled(bool enabled)
{
    // Only DBConnect and DBSelect follow the store's state; the list commands follow the list
    // instead.
    action("DBConnect")->setEnabled(enabled);
    action("DBSelect")->setEnabled(enabled);
}

void StoreCommands::setFiveEnabled(bool enabled)
{
    for (const char* name : kFive)
        action(name)->setEnabled(enabled);
}

void StoreCommands::makeWindowNormal()
{
    // Only a window kept on top is changed, so an ordinary window is not hidden and shown again.
    if (!(w.windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    // Changing a shown window's flags hides it; it is shown again at once.
    const bool shown = w.isVisible();
    w.setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (shown)
        w.show();
}

bool StoreCommands::acquireSemaphore(const QString& folder)
{
    // An empty folder is not tried, and the signal goes out whether or not the semaphore was
    // taken.
    const bool taken = !folder.isEmpty() && m_semaphore.AcquireSemaphoreFile(folder);
    emit semaphoreAcquired(folder, taken);
    return taken;
}

void StoreCommands::releaseSemaphore(const QString& folder)
{
    m_semaphore.ReleaseSemaphoreFile(folder);
    emit semaphoreReleased(folder);
}

// ---------------------------------------------------------------- storing

void StoreCommands::DBUpdateExecute()
{
    // Collects the eight edits, the body and the message file names into the storer's input. The
    // storer reports progress through the lambda, which writes it into status panel 2.
    MessageStorer::Input input;
    BibliographicRecord& r = input.record;
    r.Edit1 = w.edit(1)->text();
    r.Edit2 = w.edit(2)->text();
    r.Edit3 = w.edit(3)->text();
    r.Edit4 = w.edit(4)->text();
    r.Edit5 = w.edit(5)->text();
    r.Edit6 = w.edit(6)->text();
    r.Edit7 = w.edit(7)->text();
    r.Edit8 = w.edit(8)->text();
    // The view's text with CR LF between lines, as it has always been stored.
    r.body = w.editor()->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    r.MDatType = w.st.MDatType;
    input.MessageFile = w.st.MessageFile;
    input.awk_MessageFile = w.st.awk_MessageFile;

    const MessageStorer::Outcome outcome =
        MessageStorer::DBUpdate(m_store, input, w.prompts(), [this](const QString& text) {
            w.setStatusText(2, text);
            // The storer's in-progress text also switches DBUpdate off while storing runs.
            if (text == QStringLiteral("DB更新中です"))
                action("DBUpdate")->setEnabled(false);
        });
    // An outcome that is neither Enabled nor Disabled leaves the action as it is.
    if (outcome.DBUpdate == MessageStorer::Command::Enabled)
        action("DBUpdate")->setEnabled(true);
    else if (outcome.DBUpdate == MessageStorer::Command::Disabled)
        action("DBUpdate")->setEnabled(false);
    // With ReconnectFlg set, a successful store opens the list when it was closed.
    if (outcome.result == MessageStorer::Result::Stored && w.st.ReconnectFlg &&
        !m_dataset->isOpen())
        DBConnectExecute();
}

// ---------------------------------------------------------------- the list

void StoreCommands::endBackupAndSending()
{
    // Switching off an active backup or sender also hides its page, and ending the sender shows
    // the editor again.
    if (QAction* backup = action("DBBackup"); backup && backup->isChecked()) {
        backup->setChecked(false);
        w.setPageVisible(FrmPomkari::TabSheet7, false);
    }
    if (QAction* sender = action("MLSender"); sender && sender->isChecked()) {
        sender->setChecked(false);
        w.setPageVisible(FrmPomkari::TabSheet8, false);
        w.editor()->show();
    }
}

void StoreCommands::applyListShortcuts()
{
    // With AutoView on, the three list commands have no shortcuts; otherwise they use Ctrl+T,
    // Ctrl+R and Ctrl+Del.
    const bool autoView = w.parameters().isOn(QStringLiteral("AutoView"));
    action("ExprtMsgFile")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+T"));
    action("DispMsgDat")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+R"));
    action("DelMsgDat")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+Del"));
}

void StoreCommands::DBConnectExecute()
{
    QAction* connectAction = action("DBConnect");
    const bool wasOpen = m_dataset->isOpen();
    // The action checks itself when triggered; its state follows the list.
    connectAction->setChecked(wasOpen);

    endBackupAndSending();
    w.setStatusText(0, QString());
    w.setStatusText(2, QString());
    if (wasOpen)
        w.ClearMessageView();
    // The filter is cleared on both open and close, so the next open shows all rows.
    if (m_dataset->isFiltered())
        m_dataset->clearFilter();

    if (wasOpen) {
        m_dataset->close();
        connectAction->setChecked(false);
        for (const char* name : {"DispMsgDat", "DelMsgDat", "ExprtMsgFile", "SetListFontSize"})
            action(name)->setEnabled(false);
        // Bits 16 and 256 of pmode are cleared on close; bit 16 is set again by a successful open
        // below.
        w.st.pmode &= ~16;
        w.st.pmode &= ~256;
        m_list->closeList();
        action("DBUpdate")->setEnabled(false);
        return;
    }

    if (!m_dataset->open()) {
        w.prompts().error(m_dataset->lastError());
        return;
    }
    w.st.pmode |= 16;
    connectAction->setChecked(true);
    setFiveEnabled(!isEmpty());
    m_list->ShowList();
    // The last page is brought to the front.
    w.pageControl()->setCurrentIndex(w.pageControl()->count() - 1);
    w.setStatusText(2, QStringLiteral("DBと接続しました"));
    applyListShortcuts();
    // The first row becomes current, so the show, delete and export commands have a row to act on.
    if (!isEmpty())
        m_list->setCurrentRow(0);
}

bool StoreCommands::isEmpty() const
{
    return m_dataset->rowCount() < 1;
}

void StoreCommands::DBGrid1TitleClick(int column)
{
    if (!m_dataset->isOpen())
        return;
    // titleClick reorders the rows with srtcnum; when the dataset is closed afterwards, the
    // store's error is shown.
    m_dataset->titleClick(column, srtcnum);
    if (!m_dataset->isOpen())
        w.prompts().error(m_dataset->lastError());
    m_list->grid()->clearSelection();
}

void StoreCommands::autoView()
{
    if (!w.parameters().isOn(QStringLiteral("AutoView")))
        return;
    bool ok = false;
    const QString text = w.parameters().value(QStringLiteral("WaitTime"));
    // WaitTime must be a whole number of seconds: " 2 " waits 2000 ms. Any other text shows an
    // error, and no message is shown.
    const int seconds = text.trimmed().toInt(&ok);
    if (!ok) {
        w.prompts().error(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return;
    }
    Delay(seconds * 1000);
    // The list may have closed during the wait, so it is checked again.
    if (!m_dataset->isOpen())
        return;
    action("DBUpdate")->setEnabled(false);
    DispMsgDatExecute();
}

int StoreCommands::smallerFontSize(int size)
{
    // Above 10 the size drops by a tenth, truncated; from 10 down it drops by one, never below 1.
    // So 20 gives 18, 11 gives 9 (from 9.9), 10 gives 9, and 1 stays 1.
    const int smaller = size > 10 ? static_cast<int>(size * 0.9) : size - 1;
    return qMax(1, smaller);
}

int StoreCommands::largerFontSize(int size)
{
    // Above 9 the size grows by a tenth, truncated; up to 9 it grows by one. So 9 gives 10, 10
    // gives 11, and 20 gives 22.
    return size > 9 ? static_cast<int>(size * 1.1) : size + 1;
}

void StoreCommands::SetListFontSizeExecute()
{
    // Triggering the action only passes its enabled state on to the two font items.
    const bool enabled = action("SetListFontSize")->isEnabled();
    m_smaller->setEnabled(enabled);
    m_larger->setEnabled(enabled);
}

void StoreCommands::S1Click()
{
    w.st.DBLstFrmFontSize = smallerFontSize(w.st.DBLstFrmFontSize);
    m_list->setFontSize(w.st.DBLstFrmFontSize);
}

void StoreCommands::S2Click()
{
    w.st.DBLstFrmFontSize = largerFontSize(w.st.DBLstFrmFontSize);
    m_list->setFontSize(w.st.DBLstFrmFontSize);
}

// ---------------------------------------------------------------- search

void StoreCommands::DBSelectExecute()
{
    QAction* select = action("DBSelect");
    // Only the backup page is closed here; the sender is left as it is.
    if (QAction* backup = action("DBBackup"); backup && backup->isChecked()) {
        backup->setChecked(false);
        w.setPageVisible(FrmPomkari::TabSheet7, false);
    }
    // A closed list is connected first, so the search has rows to filter.
    if (!m_dataset->isOpen()) {
        DBConnectExecute();
        action("DBConnect")->setChecked(m_dataset->isOpen());
    }

    makeWindowNormal();
    DBSelectFrm dialog(w.st.MyAppDataPath, w.settings().dSelctRGroup1, w.prompts(), &w);
    // DBSelect is checked while the dialog is open and unchecked once it closes.
    select->setChecked(true);
    dialog.fillFromParameters(w.parameters(), QDate::currentDate());
    dialog.exec();

    // The parameters and the radio-group index are saved whatever the dialog's outcome.
    dialog.writeParameters(w.parameters());
    w.settings().dSelctRGroup1 = dialog.DSelRGIdx();
    select->setChecked(false);

    if (dialog.outcome() == DBSelectFrm::Outcome::Filter) {
        // The list may have failed to open above, so opening is tried again before filtering.
        if (!m_dataset->isOpen() && !m_dataset->open()) {
            w.prompts().error(m_dataset->lastError());
        } else {
            if (m_dataset->isFiltered())
                m_dataset->clearFilter();
            SearchFilter::Criteria criteria;
            criteria.fromDate = dialog.fromDate();
            criteria.toDate = dialog.toDate();
            criteria.subject = dialog.subjectPattern();
            criteria.senderName = dialog.senderPattern();
            criteria.bodyLines = dialog.bodyLines();
            criteria.andJoin = dialog.andJoin();
            // A failure here shows as a closed dataset, which is tested next.
            m_dataset->setFilter(SearchFilter::where(criteria));
            if (!m_dataset->isOpen())
                w.prompts().error(m_dataset->lastError());
            if (m_dataset->isOpen()) {
                action("DispMsgDat")->setEnabled(true);
                action("ExprtMsgFile")->setEnabled(true);
                action("DBConnect")->setChecked(true);
                if (!isEmpty())
                    m_list->setCurrentRow(0);
            }
        }
    }
    w.pageControl()->setCurrentIndex(w.pageControl()->count() - 1);
}

// ---------------------------------------------------------------- retrieve, delete, export

bool StoreCommands::currentKey(QString* id, QDateTime* date, QString* subject, QString* sender)
{
    // Gives the key of the current row. When there is no current row but there are rows, row 0
    // becomes current. A row with an invalid date counts as no key. Subject and sender are filled
    // only when their pointers are given.
    int row = m_list->currentRow();
    if (row < 0 && !isEmpty()) {
        // Like a dataset, the list has a current row while it has rows.
        row = 0;
        m_list->setCurrentRow(0);
    }
    if (row < 0)
        return false;
    const StoredMessageModel::Row values = m_dataset->row(row);
    if (!values.MESSAGE_DATE.isValid())
        return false;
    *id = values.MESSAGE_ID;
    *date = values.MESSAGE_DATE;
    if (subject)
        *subject = values.MESSAGE_SUBJECT;
    if (sender)
        *sender = values.SENDER_NAME;
    return true;
}

bool StoreCommands::RetrieveMessageFile(const QString& id, const QDateTime& date, QString* fileName,
                                        QString* extension)
{
    // On success the retrieved file's path becomes awk_MessageFile, which the show and export
    // commands read next.
    const std::optional<StoredMessageFiles::Retrieved> got =
        StoredMessageFiles::RetrieveMessageFile(m_store, id, date, w.st.MyAppDataPath, w.prompts());
    if (!got)
        return false;
    w.st.awk_MessageFile = got->awk_MessageFile;
    *fileName = got->fileName;
    *extension = got->fileExt;
    return true;
}

void StoreCommands::DispMsgDatExecute()
{
    // The read counter and pmode bit 1 are set even while the list is closed.
    w.st.MsgReadCounter = 0;
    w.st.pmode |= 1;
    if (!m_dataset->isOpen())
        return;
    QString id;
    QDateTime date;
    if (!currentKey(&id, &date)) {
        w.prompts().information(QStringLiteral("データベースデータError"));
        return;
    }
    // Edit1 holding the same ID means the message is already on screen, so no file is retrieved.
    if (w.edit(1)->text() == id) {
        // The message is shown already: bring its page to the front.
        if (w.isPageVisible(FrmPomkari::TabSheet4)) {
            w.pageControl()->setCurrentIndex(FrmPomkari::TabSheet4);
            makeWindowNormal();
        } else if (w.isPageVisible(FrmPomkari::TabSheet2)) {
            w.pageControl()->setCurrentIndex(FrmPomkari::TabSheet2);
        } else if (w.isPageVisible(FrmPomkari::TabSheet1)) {
            w.pageControl()->setCurrentIndex(FrmPomkari::TabSheet1);
        }
        return;
    }
    w.setStatusText(2, QStringLiteral("メッセージを読込中です -- お待ちください"));
    QString fileName;
    QString extension;
    if (!RetrieveMessageFile(id, date, &fileName, &extension)) {
        // Nothing was written: the previous working copy is not shown in
        // place of the chosen message.
        w.setStatusText(2, QString());
        return;
    }
    const QString path = w.st.awk_MessageFile;
    const QString ext = QFileInfo(path).suffix().toLower();
    MessageViewer* viewer = w.messageViewer();
    // eml and msg files go to the viewer, and any other extension gets a notice; without a viewer,
    // nothing is shown for eml or msg.
    if (ext == QLatin1String("eml") && viewer) {
        viewer->ReadInternetMessage(path);
    } else if (ext == QLatin1String("msg") && viewer) {
        viewer->ReadOutlookItem(path);
    } else if (ext != QLatin1String("eml") && ext != QLatin1String("msg")) {
        w.prompts().information(QStringLiteral("メールファイルではありません"));
    }
    // The working copy is removed after it is handed to the viewer, and so is mwk_MessageFile when
    // it is set and exists.
    if (QFileInfo::exists(path))
        QFile::remove(path);
    if (!w.st.mwk_MessageFile.isEmpty() && QFileInfo::exists(w.st.mwk_MessageFile))
        QFile::remove(w.st.mwk_MessageFile);
    action("MessageSave")->setEnabled(true);
}

void StoreCommands::DelMsgDatExecute()
{
    w.st.pmode |= 1;
    if (!m_dataset->isOpen())
        return;
    QString id;
    QDateTime date;
    QString subject;
    QString sender;
    if (!currentKey(&id, &date, &subject, &sender))
        return;
    const QString question = StoredMessageFiles::deleteQuestion(subject, date, sender);
    // Only Yes deletes; any other answer reports the cancel.
    if (w.prompts().confirm(question, true) != Prompts::Answer::Yes) {
        w.setStatusText(2, QStringLiteral("削除処理をキャンセルしました"));
        return;
    }
    if (const std::optional<QString> status =
            StoredMessageFiles::DeleteStoredMessage(m_store, id, date, w.prompts()))
        w.setStatusText(2, *status);

    // The list is reopened after a 100 ms delay so that the deleted row is gone. The five commands
    // then follow whether any rows remain.
    m_dataset->close();
    Delay(100);
    if (!m_dataset->open())
        w.prompts().error(m_dataset->lastError());
    setFiveEnabled(!isEmpty());
    if (!isEmpty())
        m_list->setCurrentRow(0);
}

void StoreCommands::ExprtMsgFileExecute()
{
    ParameterTable& params = w.parameters();
    // The template comes from ExpFileName or the default, and it is read before the open check.
    const QString templ =
        params.valueOr(QStringLiteral("ExpFileName"), StoredMessageFiles::defaultTemplate());
    if (!m_dataset->isOpen())
        return;
    QString id;
    QDateTime date;
    QString subject;
    if (!currentKey(&id, &date, &subject)) {
        w.prompts().information(QStringLiteral("データベースデータerror"));
        return;
    }
    QString fileName;
    QString extension;
    if (!RetrieveMessageFile(id, date, &fileName, &extension))
        return;

    Prompts::FileDialog dialog;
    dialog.filter = StoredMessageFiles::exportFilter(extension);
    dialog.defaultExt = StoredMessageFiles::exportDefaultExtension(extension);
    QString folder = w.settings().pomkariPath;
    // Trailing slashes and backslashes are cut down to one character at least: "/mail/" becomes
    // "/mail".
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith('\\')))
        folder.chop(1);
    dialog.initialDir = folder;
    // "/" is the one character a file name here cannot hold; in the
    // proposed name it would point into another folder.
    const QString plainSubject = QString(subject).replace(QLatin1Char('/'), QLatin1Char('_'));
    dialog.fileName = StoredMessageFiles::exportFileName(templ, plainSubject, date, fileName);

    const QString target = w.prompts().saveFileName(dialog);
    if (target.isEmpty())
        return; // the working copy goes with the working folder at program end
    const QString source = w.st.awk_MessageFile;
    QString error;
    // QFile::copy does not overwrite, so an existing target is removed first; when that removal
    // fails, no copy is tried.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        error = QStringLiteral("the existing file cannot be replaced");
    QFile in(source);
    if (error.isEmpty() && !in.copy(target))
        error = in.errorString();
    if (error.isEmpty())
        w.setStatusText(2, QStringLiteral("保存完了"));
    else
        w.prompts().error(QStringLiteral("Error executing copyFile %1").arg(error));
    // The working copy is removed whether or not the copy succeeded.
    if (QFileInfo::exists(source))
        QFile::remove(source);
}

// ---------------------------------------------------------------- settings and check

void StoreCommands::DBFileSetExecute()
{
    // DBConnectExecute toggles the list, so an open list is closed here.
    if (m_dataset->isOpen())
        DBConnectExecute();
    makeWindowNormal();
    // The dialog changes the store through these hooks, so the caption, the command state and the
    // semaphore are still handled by the commands.
    DBSetFrm::Hooks hooks;
    hooks.setCaption = [this](const QString& caption) { setCaption(caption); };
    hooks.setCommandsEnabled = [this](bool enabled) { setCommandsEnabled(enabled); };
    hooks.acquireSemaphore = [this](const QString& folder) { return acquireSemaphore(folder); };
    hooks.releaseSemaphore = [this](const QString& folder) { releaseSemaphore(folder); };
    {
        DBSetFrm dialog(m_store, w.st, w.prompts(), hooks, &w);
        dialog.setServicesPath(m_servicesPath);
        dialog.exec();
    }
    SaveWindowTitle();
}

void StoreCommands::Button19Click()
{
    // The button stays disabled through the check and its message, and is enabled again
    // afterwards.
    m_button19->setEnabled(false);
    // The list reads through the connection the check closes.
    if (m_dataset->isOpen())
        DBConnectExecute();
    // Checks the host and DB file typed into Edit9 and Edit10; the caption and the saved title are
    // refreshed whatever the result.
    const bool ok = m_store.checkConnection(m_edit9->text(), m_edit10->text());
    setCaption(m_store.caption());
    SaveWindowTitle();
    w.prompts().information(ok ? QStringLiteral("Data Base 接続OK!!")
                               : QStringLiteral("Data Base 接続NG!!"));
    m_button19->setEnabled(true);
}

void StoreCommands::Button20Click()
{
    Prompts::FileDialog dialog;
    dialog.filter =
        QStringLiteral("Firebird DBファイル (*.fdb)|*.fdb|Interbase DBファイル (*.gdb)|*.gdb");
    dialog.defaultExt = QStringLiteral("fdb");
    // Only the first chosen file is used.
    const QStringList files = w.prompts().openFileNames(dialog);
    if (!files.isEmpty())
        m_edit10->setText(files.first());
}
