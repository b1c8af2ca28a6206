/*
 * Builds the backup page of the main window and the pending and processed lists panel, then runs
 * the page's commands. Backup mode swaps the lists panel in for the editor and shows the page;
 * FileSetA and FileSetS fill the pending list from the browser's current folder, and Button16 runs
 * a BackupRun that moves each copied entry from pending to processed. m_running is set for the
 * length of a run, and while it is set, mode switches, the list toggle and list-state updates do
 * nothing. Widths of the details columns live in sColumnWidth, recorded when focus or folder
 * leaves and put back when they return. restore must follow buildPage, since it fills the widgets
 * buildPage creates.
 */
#include "workbench/ui/WorkbenchCommands.h"

#include "shell/Prompts.h"
#include "shell/SideFiles.h"
#include "shell/ui/FrmPomkari.h"
#include "store/DmLdb.h"
#include "workbench/BackupName.h"
#include "workbench/BackupRun.h"
#include "workbench/FileMask.h"
#include "workbench/FileSelection.h"
#include "workbench/ui/BackupPanel.h"
#include "workbench/ui/FileBrowser.h"
#include "workbench/ui/FileListsPanel.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Tooltips for the list button, chosen by showListState: the open hint while the browser list is
// empty, the close hint while it has items.
const char* const kOpenHint = "フォルダーを開きます";
const char* const kCloseHint = "フォルダーを閉じます";

/** The folder the browser starts in when no home folder is set: the
 *  desktop folder of the XDG user folders, else the home folder. */
QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty location or one that is not a folder falls back to the home folder.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

/** Watches the identification box for Enter, double clicks and leaving. */
class EventHook : public QObject
{
public:
    // The handler decides for every event it sees; returning true stops the event there.
    EventHook(QObject* parent, std::function<bool(QEvent*)> handler)
        : QObject(parent), m_handler(std::move(handler))
    {
    }
    // The watched object is ignored, so one hook can serve both the combo box and its line edit.
    bool eventFilter(QObject*, QEvent* event) override { return m_handler(event); }

private:
    std::function<bool(QEvent*)> m_handler;
};

} // namespace

// Without a parent the object hangs on the window and dies with it. buildPage creates the widgets
// that restore fills, so their order matters.
WorkbenchCommands::WorkbenchCommands(FrmPomkari& window, QObject* parent)
    : QObject(parent ? parent : &window), w(window)
{
    setObjectName(QStringLiteral("WorkbenchCommands"));
    buildPage();
    restore();

    // The action has checked or unchecked itself when it is triggered.
    connect(action("DBBackup"), &QAction::triggered, this,
            [this](bool checked) { switchBackupMode(checked); });
    // Another command (the list, the sending workbench) may end backup mode.
    connect(action("DBBackup"), &QAction::toggled, this, [this](bool on) {
        // setMode sets m_mode before it unchecks the action, so its own toggled signal finds
        // m_mode false and does not call setMode again.
        if (!on && m_mode)
            setMode(false);
    });
    connect(action("FileSetA"), &QAction::triggered, this, &WorkbenchCommands::FileSetAExecute);
    connect(action("FileSetS"), &QAction::triggered, this, &WorkbenchCommands::FileSetSExecute);
    connect(action("ListOnOff"), &QAction::triggered, this, &WorkbenchCommands::ListOnOffExecute);
    connect(&w, &FrmPomkari::aboutToSave, this, &WorkbenchCommands::save);
    // recordColumnWidths returns early while this flag is false; setting it after restore lets
    // widths be recorded from now on.
    FirstSearchOver = true;
}

WorkbenchCommands::~WorkbenchCommands() = default;

QAction* WorkbenchCommands::action(const char* name) const
{
    return w.action(QString::fromLatin1(name));
}

// Linear search over the buttons buildPage created; an unknown name gives nullptr.
QToolButton* WorkbenchCommands::toolButton(const QString& name) const
{
    for (QToolButton* b : m_toolButtons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

// ---------------------------------------------------------------- the page

void WorkbenchCommands::buildPage()
{
    QWidget* page = w.pageControl()->widget(FrmPomkari::TabSheet7);
    // If the page layout is not a box layout, the cast gives null and the body is never added.
    auto* pageLayout = qobject_cast<QBoxLayout*>(page->layout());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("Panel4"));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    m_panel = new BackupPanel;
    m_panel->setScale(w.st.CFunc);
    row->addWidget(m_panel);
    auto* right = new QVBoxLayout;
    m_browser = new FileBrowser;
    right->addWidget(m_browser, 1);
    // The store file row sits below the browser, then the backup folder.
    if (QWidget* storeRow = page->findChild<QWidget*>(QStringLiteral("GroupBoxDBCheck")))
        right->addWidget(storeRow);
    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("Backup先：")));
    m_edit11 = new QLineEdit;
    m_edit11->setObjectName(QStringLiteral("Edit11"));
    target->addWidget(m_edit11, 1);
    m_button2 = new QPushButton(QStringLiteral("・・・"));
    m_button2->setObjectName(QStringLiteral("Button2"));
    target->addWidget(m_button2);
    right->addLayout(target);
    row->addLayout(right, 1);
    if (pageLayout)
        pageLayout->addWidget(body, 1);

    // The browser's buttons, in their order.
    QToolBar* bar = m_browser->toolBar();
    // Each call creates a button, takes its icon from the theme with a style icon as fallback, and
    // appends it to the bar and to m_toolButtons so toolButton can find it by name; call order is
    // bar order.
    auto tool = [this, bar](const char* name, const char* hint, const char* icon,
                            QStyle::StandardPixmap fallback) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(
            QIcon::fromTheme(QString::fromLatin1(icon), bar->style()->standardIcon(fallback)));
        bar->addWidget(b);
        m_toolButtons.append(b);
        return b;
    };
    QToolButton* browse =
        tool("btnBrowse", "フォルダーの参照", "folder-open", QStyle::SP_DirOpenIcon);
    QToolButton* treeButton = tool("ToolButton22", "フォルダー・ツリー表示", "view-list-tree",
                                   QStyle::SP_FileDialogInfoView);
    // Checkable, so the button shows whether the tree is shown.
    treeButton->setCheckable(true);
    QToolButton* back = tool("btnBack", "上の階層へ", "go-up", QStyle::SP_FileDialogToParent);
    // Button ids match the browser's view styles, and idClicked passes the id straight to
    // viewStyleClick.
    m_styles = new QButtonGroup(this);
    struct StyleButton
    {
        const char* name;
        const char* hint;
        const char* icon;
        QStyle::StandardPixmap fallback;
    };
    const StyleButton styleButtons[] = {
        {"btnLargeIcons", "アイコン表示", "view-list-icons", QStyle::SP_FileDialogContentsView},
        {"btnSmallIcons", "小アイコン表示", "view-grid", QStyle::SP_FileDialogListView},
        {"btnList", "一覧表示", "view-list-compact", QStyle::SP_FileDialogListView},
        {"btnReport", "詳細表示", "view-list-details", QStyle::SP_FileDialogDetailedView}};
    for (int i = 0; i < 4; ++i) {
        const StyleButton& s = styleButtons[i];
        QToolButton* b = tool(s.name, s.hint, s.icon, s.fallback);
        b->setCheckable(true);
        // The index is both the id and the style: btnReport, the fourth, gets id 3, the details
        // view.
        m_styles->addButton(b, i);
    }
    QToolButton* home =
        tool("ToolButton14", "ホームフォルダーに設定します", "go-home", QStyle::SP_DirHomeIcon);
    auto* listButton = new QToolButton;
    listButton->setObjectName(QStringLiteral("ToolButton9"));
    // With the action as default action, the icon and tooltip set on ListOnOff in showListState
    // show on this button.
    listButton->setDefaultAction(action("ListOnOff"));
    bar->addWidget(listButton);
    m_toolButtons.append(listButton);

    connect(browse, &QToolButton::clicked, this, &WorkbenchCommands::btnBrowseClick);
    connect(treeButton, &QToolButton::clicked, this, &WorkbenchCommands::ToolButton22Click);
    connect(back, &QToolButton::clicked, this, &WorkbenchCommands::btnBackClick);
    connect(m_styles, &QButtonGroup::idClicked, this, &WorkbenchCommands::viewStyleClick);
    connect(home, &QToolButton::clicked, this, &WorkbenchCommands::ToolButton14Click);

    // The pending and processed lists share the upper panel with the
    // message text view.
    m_lists = new FileListsPanel;
    if (QWidget* panel1 = w.findChild<QWidget*>(QStringLiteral("Panel1"))) {
        if (auto* stack = qobject_cast<QStackedLayout*>(panel1->layout())) {
            // The current page is taken before adding and set again after, so adding the lists
            // panel never makes it the shown page here.
            QWidget* current = stack->currentWidget();
            stack->addWidget(m_lists);
            stack->setCurrentWidget(current);
        } else if (panel1->layout()) {
            panel1->layout()->addWidget(m_lists);
        }
    }
    // Stays hidden until setMode turns backup mode on.
    m_lists->hide();

    // Commands and their buttons.
    connect(m_panel->button5, &QPushButton::clicked, action("FileSetA"), &QAction::trigger);
    connect(m_panel->button1, &QPushButton::clicked, action("FileSetS"), &QAction::trigger);
    for (auto [a, b] : {std::pair{action("FileSetA"), m_panel->button5},
                        std::pair{action("FileSetS"), m_panel->button1}}) {
        connect(a, &QAction::changed, b, [a, b] { b->setEnabled(a->isEnabled()); });
    }
    connect(m_panel->button16, &QPushButton::clicked, this, &WorkbenchCommands::Button16Click);
    connect(m_panel->button7, &QPushButton::clicked, this, &WorkbenchCommands::Button7Click);
    connect(m_button2, &QPushButton::clicked, this, &WorkbenchCommands::Button2Click);
    // textEdited fires only for user edits, not for setText; an emptied box leaves
    // Backup_HolderPath unchanged.
    connect(m_edit11, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.isEmpty() && text != Backup_HolderPath)
            Backup_HolderPath = text;
    });
    // With nothing pending there is nothing to copy, so the backup button goes off.
    connect(m_lists, &FileListsPanel::pendingEmptied, this, [this] { setBackupEnabled(false); });

    connect(m_browser, &FileBrowser::listChanged, this, &WorkbenchCommands::sListViewChange);
    connect(m_browser, &FileBrowser::folderAboutToChange, this,
            &WorkbenchCommands::recordColumnWidths);
    connect(m_browser, &FileBrowser::folderChanged, this, &WorkbenchCommands::folderChanged);
    connect(m_browser, &FileBrowser::itemActivated, this, &WorkbenchCommands::sListViewDblClick);
    connect(m_browser, &FileBrowser::emptyListDoubleClicked, this, [this] {
        w.setStatusText(2, QString());
        putBackColumnWidths();
    });
    connect(m_browser, &FileBrowser::pathBoxDoubleClicked, this,
            &WorkbenchCommands::scbPathDblClick);
    // Focus entering puts the stored widths back; focus leaving records the current ones.
    connect(m_browser, &FileBrowser::listFocusChanged, this, [this](bool in) {
        if (in)
            putBackColumnWidths();
        else
            recordColumnWidths();
    });
    // With masks off every file passes; otherwise the memo's lines are split and matched against
    // the name each time the filter runs, so mask edits apply at the next fill.
    m_browser->setFileFilter([this](const QString& name) {
        if (!m_panel->checkBox1->isChecked())
            return true;
        return FileMask::matches(m_panel->memo3->toPlainText().split(QLatin1Char('\n')), name);
    });

    connect(m_panel->checkBox8, &QCheckBox::clicked, this, &WorkbenchCommands::headerChanged);
    connect(m_panel->checkBox9, &QCheckBox::clicked, this, &WorkbenchCommands::footerChanged);
    connect(m_panel->delimiters, &QButtonGroup::idClicked, this,
            &WorkbenchCommands::delimiterClicked);
    connect(m_panel->memo3, &QPlainTextEdit::textChanged, this, &WorkbenchCommands::masksChanged);

    QComboBox* box = m_panel->comboBox2;
    // The chosen entry's index is kept for identificationEnter.
    connect(box, &QComboBox::activated, this, [this](int index) { RNK_StrNum = index; });
    connect(box, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // m_fillingHistory is set while showHistory refills the box, so its own setEditText raises
        // no warning.
        if (!m_fillingHistory && IdentificationHistory::needsSafetyWarning(text))
            w.prompts().information(IdentificationHistory::safetyWarning());
    });
    // Enter is swallowed after handling so the combo box does not act on it too; a double click is
    // handled and passed on; leaving the box records its text in the history and refills the list.
    auto* hook = new EventHook(this, [this](QEvent* event) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                identificationEnter();
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonDblClick:
            identificationEnter();
            return false;
        case QEvent::FocusOut: {
            const QString text = m_panel->comboBox2->currentText();
            m_history.leave(text);
            showHistory(text);
            return false;
        }
        default:
            return false;
        }
    });
    // An editable combo box sends key events to its line edit, so the hook is installed there as
    // well.
    box->installEventFilter(hook);
    if (box->lineEdit())
        box->lineEdit()->installEventFilter(hook);
}

void WorkbenchCommands::restore()
{
    const AppSettings& s = w.settings();
    Home_HolderPath = s.homePath;
    Home_ShowFlg = s.homeFlg;
    // A stored column count of 0 means 16.
    sColumnNum = s.columnNum == 0 ? 16 : s.columnNum;
    sColumnWidth = s.columnWidths;
    // Padding to the maximum with the default width keeps recordColumnWidths' indexes within the
    // list.
    while (sColumnWidth.size() < AppSettings::MaxListColumnWidths)
        sColumnWidth.append(AppSettings::DefaultListColumnWidth);
    Backup_HolderPath = s.buPath;
    // The box shows shownBackupFolder, while Backup_HolderPath keeps the stored path.
    m_edit11->setText(s.shownBackupFolder());

    // A home path that is empty or not a folder falls back to the desktop folder.
    if (!m_browser->setRoot(Home_HolderPath.trimmed()))
        m_browser->setRoot(desktopFolder());
    m_browser->setViewStyle(s.viewStyleNum);
    // The checked button follows the browser's style after setViewStyle, not the stored number.
    if (QAbstractButton* b = m_styles->button(m_browser->viewStyle()))
        b->setChecked(true);
    m_browser->setTreeShown(s.treeViewSW);
    toolButton(QStringLiteral("ToolButton22"))->setChecked(s.treeViewSW);
    // setSizes spreads the given sizes over the splitter's real width, so the second value only
    // sets the proportion.
    m_browser->splitter()->setSizes({s.treeViewWidth, 600});
    putBackColumnWidths();

    QStringList lines;
    if (!w.st.MyAppDataPath.isEmpty() &&
        SideFiles::readLines(QDir(w.st.MyAppDataPath).filePath(SideFiles::MaskList), &lines))
        m_panel->memo3->setPlainText(lines.join(QLatin1Char('\n')));
    m_panel->checkBox1->setChecked(s.mskFlg);

    // Without the file the list keeps its first-start entries and the box
    // stays empty.
    QStringList tags;
    QString shown;
    if (!w.st.MyAppDataPath.isEmpty() &&
        SideFiles::readLines(QDir(w.st.MyAppDataPath).filePath(SideFiles::RankNames), &tags)) {
        m_history = IdentificationHistory(tags);
        // The first line of the file is shown in the box; value gives an empty string when the
        // file has no lines.
        shown = tags.value(0);
    }
    showHistory(shown);

    m_panel->checkBox8->setChecked(s.chkBx8);
    m_panel->checkBox9->setChecked(s.chkBx9);
    // These enable states follow the same rules as headerChanged and footerChanged.
    m_panel->comboBox2->setEnabled(s.chkBx8);
    m_panel->radioGroup4->setEnabled(s.chkBx8 || s.chkBx9);
    m_panel->dateTimePicker1->setEnabled(s.chkBx9);
    m_panel->dateTimePicker1->setDate(QDate::currentDate());
    // Dlmt_Str and the radio selection come from the same stored choice, so they agree.
    Dlmt_Str = BackupNaming::delimiterForChoice(s.rGroup4);
    m_panel->setDelimiterIndex(s.rGroup4);

    // Everything starts off; showListState may then enable selection if the browser already has
    // items, and folderChanged sets the up button.
    setSelectionEnabled(false);
    setBackupEnabled(false);
    m_panel->button7->setEnabled(false);
    showListState();
    folderChanged();
}

void WorkbenchCommands::save()
{
    AppSettings& s = w.settings();
    // Recording first saves the widths as they are now, not as last recorded.
    recordColumnWidths();
    s.homePath = Home_HolderPath;
    s.homeFlg = Home_ShowFlg;
    s.viewStyleNum = m_browser->viewStyle();
    s.columnNum = sColumnNum;
    // Only as many widths as the column count allows are stored, capped at the maximum.
    s.columnWidths = sColumnWidth.mid(0, qMin(sColumnNum, AppSettings::MaxListColumnWidths));
    s.mskFlg = m_panel->checkBox1->isChecked();
    s.buPath = Backup_HolderPath;
    s.chkBx8 = m_panel->checkBox8->isChecked();
    s.chkBx9 = m_panel->checkBox9->isChecked();
    // A negative index is stored as 0.
    s.rGroup4 = qMax(0, m_panel->delimiterIndex());
    s.treeViewSW = m_browser->isTreeShown();
    // A hidden or zero-width tree leaves the stored width as it was.
    if (m_browser->isTreeShown() && m_browser->tree()->width() > 0)
        s.treeViewWidth = m_browser->tree()->width();

    // Without a data folder the settings fields are still updated, but the side files are not
    // written.
    if (w.st.MyAppDataPath.isEmpty())
        return;
    const QDir data(w.st.MyAppDataPath);
    // A failed write leaves the old file; the next one is still tried.
    SideFiles::writeLines(data.filePath(SideFiles::RankNames), m_history.entries());
    const QString masks = m_panel->memo3->toPlainText();
    SideFiles::writeLines(data.filePath(SideFiles::MaskList),
                          masks.isEmpty() ? QStringList{} : masks.split(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- backup mode

void WorkbenchCommands::DBBackupExecute()
{
    switchBackupMode(!m_mode);
}

void WorkbenchCommands::switchBackupMode(bool turnOn)
{
    // Triggering has already toggled the action; during a run its check is set back to the mode
    // and nothing else happens.
    if (m_running) {
        action("DBBackup")->setChecked(m_mode);
        return;
    }
    w.setStatusText(0, QString());
    w.setStatusText(2, QString());
    // The stored-message list closes by its own command first (that command
    // also ends a workbench that is on).
    if (turnOn && (w.st.pmode & 16))
        action("DBConnect")->trigger();
    // The sending workbench is closed whether the mode goes on or off.
    closeSendingWorkbench();
    setMode(turnOn);
}

void WorkbenchCommands::setMode(bool on)
{
    m_mode = on;
    action("DBBackup")->setChecked(on);
    // The lists panel shares its parent's stacked layout with the editor; when that layout is not
    // stacked, only show and hide apply.
    auto* stack = qobject_cast<QStackedLayout*>(
        m_lists->parentWidget() ? m_lists->parentWidget()->layout() : nullptr);
    if (on) {
        m_lists->show();
        if (stack)
            stack->setCurrentWidget(m_lists);
        w.editor()->hide();
        w.setPageVisible(FrmPomkari::TabSheet7, true);
        w.pageControl()->setCurrentIndex(FrmPomkari::TabSheet7);
        showListState();
    } else {
        m_lists->hide();
        w.editor()->show();
        if (stack)
            stack->setCurrentWidget(w.editor());
        w.setPageVisible(FrmPomkari::TabSheet7, false);
    }
}

void WorkbenchCommands::closeSendingWorkbench()
{
    // When the action is missing or already unchecked there is nothing to close.
    QAction* sender = action("MLSender");
    if (!sender || !sender->isChecked())
        return;
    sender->setChecked(false);
    w.setPageVisible(FrmPomkari::TabSheet8, false);
    if (QWidget* panel = w.findChild<QWidget*>(QStringLiteral("Panel17")))
        panel->hide();
}

// ---------------------------------------------------------------- list state

void WorkbenchCommands::setSelectionEnabled(bool enabled)
{
    action("FileSetA")->setEnabled(enabled);
    action("FileSetS")->setEnabled(enabled);
    m_panel->button5->setEnabled(enabled);
    m_panel->button1->setEnabled(enabled);
}

void WorkbenchCommands::setBackupEnabled(bool enabled)
{
    m_panel->button16->setEnabled(enabled);
}

void WorkbenchCommands::showListState()
{
    QAction* list = action("ListOnOff");
    // Selection is allowed only while the browser list has items and no file has been processed
    // yet; after a run, Button7 must reset the lists before a new selection.
    if (m_browser->itemCount() > 0) {
        setSelectionEnabled(m_lists->processed()->count() == 0);
        list->setIcon(QIcon::fromTheme(QStringLiteral("folder-open")));
        list->setProperty("imageIndex", 9);
        list->setToolTip(QString::fromUtf8(kCloseHint));
    } else {
        setSelectionEnabled(false);
        list->setIcon(QIcon::fromTheme(QStringLiteral("folder")));
        list->setProperty("imageIndex", 8);
        list->setToolTip(QString::fromUtf8(kOpenHint));
    }
}

void WorkbenchCommands::sListViewChange()
{
    // During a run the list state is left alone; Button16 calls showListState when the run ends.
    if (!m_running)
        showListState();
}

void WorkbenchCommands::folderChanged()
{
    if (QToolButton* back = toolButton(QStringLiteral("btnBack")))
        back->setEnabled(m_browser->currentFolder() != m_browser->root());
    if (!m_running)
        showListState();
    putBackColumnWidths();
}

void WorkbenchCommands::ListOnOffExecute()
{
    if (m_running)
        return;
    // A filled list is emptied, an empty one is filled, and the details columns of a new fill get
    // the stored widths back.
    if (m_browser->isFilled()) {
        m_browser->empty();
    } else {
        m_browser->fill();
        putBackColumnWidths();
    }
    showListState();
}

void WorkbenchCommands::scbPathDblClick()
{
    if (m_running)
        return;
    // Like the list button; closing the list also reads the tree again.
    const bool filled = m_browser->isFilled();
    ListOnOffExecute();
    if (filled)
        m_browser->refreshTree();
}

// ---------------------------------------------------------------- browsing

void WorkbenchCommands::btnBrowseClick()
{
    const QString folder = w.prompts().pickFolder(QStringLiteral("【フォルダーを選択します】"),
                                                  m_browser->currentFolder());
    // An empty answer means the dialog was cancelled.
    if (!folder.isEmpty())
        m_browser->setRoot(folder);
}

void WorkbenchCommands::btnBackClick()
{
    // pathIndex above 0 means below the root, so up goes to the parent folder; at the root only
    // the up button's state is refreshed.
    if (m_browser->pathIndex() > 0) {
        m_browser->setCurrentFolder(QFileInfo(m_browser->currentFolder()).absolutePath());
        return;
    }
    toolButton(QStringLiteral("btnBack"))
        ->setEnabled(m_browser->currentFolder() != m_browser->root());
}

void WorkbenchCommands::ToolButton14Click()
{
    // With no path entry current there is nothing to make home; the current folder becomes the
    // root and the home folder.
    if (m_browser->pathIndex() < 0)
        return;
    if (m_browser->setRoot(m_browser->currentFolder()))
        Home_HolderPath = m_browser->root();
}

void WorkbenchCommands::ToolButton22Click()
{
    QToolButton* button = toolButton(QStringLiteral("ToolButton22"));
    if (!m_browser->isTreeShown()) {
        // When the home folder is not to be shown, showing the tree starts it from the desktop
        // folder.
        if (!Home_ShowFlg)
            m_browser->setRoot(desktopFolder());
        QList<int> sizes = m_browser->splitter()->sizes();
        // A tree pane under 10 wide gets 100 taken from the total: sizes 0 and 800 become 100 and
        // 700; 5 and 60 become 100 and 0.
        if (sizes.value(0) < 10) {
            const int total = sizes.value(0) + sizes.value(1);
            sizes = {100, qMax(0, total - 100)};
        }
        m_browser->setTreeShown(true);
        m_browser->splitter()->setSizes(sizes);
        button->setChecked(true);
    } else {
        m_browser->setTreeShown(false);
        button->setChecked(false);
    }
}

void WorkbenchCommands::viewStyleClick(int style)
{
    // Widths are recorded from the old style before switching, then put back if the new style is
    // details.
    recordColumnWidths();
    m_browser->setViewStyle(style);
    putBackColumnWidths();
}

void WorkbenchCommands::recordColumnWidths()
{
    const int columns = FileBrowser::ColumnCount;
    // Widths are recorded only in the details view, after the first search, outside a search, and
    // when sColumnNum covers every column.
    if (!FirstSearchOver || SerachingFLg || m_browser->viewStyle() != 3 || columns < 3 ||
        sColumnNum < columns)
        return;
    const QList<int> widths = m_browser->columnWidths();
    // With four columns and widths 200, 80, 120, 150, the first four stored widths become exactly
    // these.
    for (int i = 0; i < columns && i < sColumnWidth.size(); ++i)
        sColumnWidth[i] = widths[i];
}

void WorkbenchCommands::putBackColumnWidths()
{
    const int columns = FileBrowser::ColumnCount;
    if (m_browser->viewStyle() != 3 || columns < 3 || sColumnNum < columns)
        return;
    m_browser->setColumnWidths(sColumnWidth.mid(0, columns));
}

// ---------------------------------------------------------------- selecting

void WorkbenchCommands::FileSetAExecute()
{
    // Both lists are cleared first, so an empty result leaves them empty and only the message is
    // shown.
    m_lists->pending()->clear();
    m_lists->processed()->clear();
    const QStringList files =
        FileSelection::collectAll(m_browser->currentFolder(), m_browser->names());
    if (files.isEmpty()) {
        w.prompts().information(QStringLiteral("選択対象ファイルはありません"));
        return;
    }
    m_lists->setPendingNames(files);
    // The backup button comes on only when something was selected.
    setBackupEnabled(true);
}

void WorkbenchCommands::FileSetSExecute()
{
    if (m_browser->itemCount() == 0)
        return;
    const QString path = m_browser->selectedPath();
    if (path.isEmpty())
        return;
    w.setStatusText(0, QString());
    w.setStatusText(2, QString());
    // pick works on this copy; after Added its last entry is the new name, which is then added to
    // the widget.
    QStringList pending = m_lists->pendingNames();
    const FileSelection::PickResult result = FileSelection::pick(path, pending);
    switch (result) {
    case FileSelection::PickResult::Ignored:
        return;
    case FileSelection::PickResult::ListFull:
        w.prompts().information(FileSelection::listFullMessage());
        return;
    case FileSelection::PickResult::Added:
        m_lists->pending()->addItem(pending.last());
        setBackupEnabled(true);
        break;
    // Any other result only updates the status text below.
    default:
        break;
    }
    w.setStatusText(2, FileSelection::statusText(result));
}

void WorkbenchCommands::sListViewDblClick(const QString& path)
{
    w.setStatusText(2, QString());
    // A double-click selects only while single selection is enabled.
    if (!action("FileSetS")->isEnabled())
        return;
    FileSetSExecute();
    // The path is appended to whatever status FileSetSExecute left, which is empty when it
    // returned early.
    w.setStatusText(2, w.statusText(2) + QStringLiteral(" ( ") + path + QStringLiteral(" )"));
}

void WorkbenchCommands::Button7Click()
{
    // Puts the page back to its starting state: nothing selected, both lists and the browser list
    // empty, commands off.
    setSelectionEnabled(false);
    m_panel->button7->setEnabled(false);
    setBackupEnabled(false);
    m_lists->pending()->clear();
    m_lists->processed()->clear();
    m_browser->empty();
    showListState();
    w.setStatusText(0, QString());
    w.setStatusText(2, QString());
}

// ---------------------------------------------------------------- the backup panel

void WorkbenchCommands::headerChanged()
{
    const bool on = m_panel->checkBox8->isChecked();
    m_panel->comboBox2->setEnabled(on);
    // The delimiter choice matters when either the header or the footer is used, so it stays
    // enabled while one of them is on.
    m_panel->radioGroup4->setEnabled(on || m_panel->checkBox9->isChecked());
}

void WorkbenchCommands::footerChanged()
{
    const bool on = m_panel->checkBox9->isChecked();
    m_panel->dateTimePicker1->setEnabled(on);
    // Each time the footer is turned on, the date resets to today.
    if (on)
        m_panel->dateTimePicker1->setDate(QDate::currentDate());
    m_panel->radioGroup4->setEnabled(on || m_panel->checkBox8->isChecked());
}

void WorkbenchCommands::delimiterClicked(int index)
{
    if (m_lists->processed()->count() > 0) {
        // Names already made in this run keep their delimiter.
        m_panel->setDelimiterIndex(BackupNaming::choiceForDelimiter(Dlmt_Str));
        return;
    }
    Dlmt_Str = BackupNaming::delimiterForChoice(index);
}

void WorkbenchCommands::identificationEnter()
{
    // enter takes the text and the chosen index and returns the text the box should show.
    showHistory(m_history.enter(m_panel->comboBox2->currentText(), RNK_StrNum));
}

void WorkbenchCommands::showHistory(const QString& text)
{
    QComboBox* box = m_panel->comboBox2;
    // The flag covers the refill so editTextChanged does not warn about the text being put back.
    m_fillingHistory = true;
    box->clear();
    box->addItems(m_history.entries());
    box->setEditText(text);
    m_fillingHistory = false;
}

void WorkbenchCommands::masksChanged()
{
    QPlainTextEdit* memo = m_panel->memo3;
    // Text made only of separators is refused with a message and the memo is cleared.
    if (FileMask::isOnlySeparators(memo->toPlainText())) {
        w.prompts().information(QStringLiteral("マスク設定を入力してください"));
        memo->clear();
    }
}

void WorkbenchCommands::Button2Click()
{
    const QString folder = w.prompts().pickFolder(
        QStringLiteral("【バックアップＤＢファイルを保存するフォルダーを選択します】"),
        Backup_HolderPath);
    // A cancelled dialog keeps the old folder.
    if (folder.isEmpty())
        return;
    Backup_HolderPath = folder;
    m_edit11->setText(folder);
}

// ---------------------------------------------------------------- the copy

FileCopier::Result WorkbenchCommands::copyResponsively(const FileCopier& copier,
                                                       const QString& source, const QString& target,
                                                       bool overwrite)
{
    // The copy runs on a thread of its own while the window keeps
    // answering and the status bar shows how far it got.
    FileCopier::Result result;
    // QPointer lets the queued status update skip a window that has been destroyed.
    QPointer<FrmPomkari> window(&w);
    const QString name = QFileInfo(source).fileName();
    // Starting at -1 makes the first report always shown; exchange skips a report that repeats the
    // last percentage.
    std::atomic<int> shownPercent{-1};
    // The lambda captures locals by reference; they outlive the thread because the function waits
    // for it before returning.
    QThread* thread = QThread::create([&] {
        result = copier.copy(source, target, overwrite, [&](qint64 done, qint64 total) {
            // A total of 0 counts as done; 512 of 2048 bytes gives 25.
            const int percent = total > 0 ? int(done * 100 / total) : 100;
            if (percent == shownPercent.exchange(percent))
                return;
            // The update is queued to this object's thread, so widgets are touched only from
            // there.
            QMetaObject::invokeMethod(
                this,
                [window, name, percent] {
                    if (window)
                        window->setStatusText(
                            2, QStringLiteral("%1 をコピーしています　%2%").arg(name).arg(percent));
                },
                Qt::QueuedConnection);
        });
    });
    QEventLoop loop;
    // Connected before start, so the finish cannot be missed; if the thread is already done, the
    // loop is not entered.
    connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    // wait makes sure the thread has returned before it is deleted and its result is read.
    thread->wait();
    delete thread;
    return result;
}

void WorkbenchCommands::Button16Click()
{
    if (m_running)
        return;
    BackupNaming naming;
    naming.header = m_panel->checkBox8->isChecked();
    naming.identification = m_panel->comboBox2->currentText();
    naming.footer = m_panel->checkBox9->isChecked();
    naming.date = m_panel->dateTimePicker1->date();
    naming.delimiter = Dlmt_Str;
    BackupRun run(m_lists->pendingNames(), m_browser->currentFolder(), Backup_HolderPath, naming);
    // A non-empty refusal is shown and the run does not start.
    if (const QString refusal = run.refusal(); !refusal.isEmpty()) {
        w.prompts().information(refusal);
        return;
    }

    FileCopier copier;
    copier.setUser(QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword));
    copier.setNbackupProgram(m_nbackup);
    // Live databases are passed only when a provider has been set.
    if (m_liveDatabases)
        copier.setLiveDatabases(m_liveDatabases());

    // m_running makes the other commands do nothing; the buttons and the lists panel are disabled
    // for the run.
    m_running = true;
    for (QWidget* b : {static_cast<QWidget*>(m_panel->button16),
                       static_cast<QWidget*>(m_panel->button7), static_cast<QWidget*>(m_lists)})
        b->setEnabled(false);
    setSelectionEnabled(false);

    BackupRun::Hooks hooks;
    // The file name is not used; overwriting happens only on an explicit Yes.
    hooks.askOverwrite = [this](const QString&) {
        return w.prompts().confirm(QStringLiteral("同一ファイルが存在します、上書きしますか？"),
                                   false) == Prompts::Answer::Yes;
    };
    hooks.copy = [&](const QString& source, const QString& target, bool overwrite) {
        return copyResponsively(copier, source, target, overwrite);
    };
    hooks.copied = [this](int index, const QString& newName) {
        // The entry at this index leaves the pending list and its new name joins the processed
        // list; repaint draws at once instead of waiting for the event loop.
        delete m_lists->pending()->takeItem(index);
        m_lists->processed()->addItem(newName);
        m_lists->processed()->repaint();
    };
    hooks.stepDone = [this](const QString& status) {
        w.setStatusText(2, status);
        w.statusBar()->repaint();
    };
    run.run(hooks);
    // The summary replaces the last step's status only when some file failed.
    if (!run.failures().isEmpty())
        w.setStatusText(2, run.summary());

    m_running = false;
    m_lists->setEnabled(true);
    // Entries still pending keep the backup button on for another try.
    setBackupEnabled(m_lists->pending()->count() > 0);
    if (m_browser->isFilled())
        m_browser->fill();
    putBackColumnWidths();
    showListState();
    m_panel->button7->setEnabled(true);
}
