/*
 * Builds the main window: an upper panel with a read-only text view stacked over a drop hint,
 * above a tab control of pages, plus a button bar, a font bar, menus and a status bar. All of
 * these are built from the command table's actions, which are looked up by name, so the actions
 * are created before anything else. The shared state `st` carries flags between handlers:
 * FUpdating stops font-bar changes from being written back into the text, EditorEnterOn tracks
 * editor focus, and StyleNum holds the theme. m_updatingValueList keeps the parameter table and
 * its grid from feeding each other. Closing runs FormCloseQuery() (removing working folders) and
 * then FormClose() (saving settings), once only; Restart() adds a restartNeeded signal.
 */
#include "shell/ui/FrmPomkari.h"

#include "shell/Delay.h"
#include "shell/IniFile.h"
#include "shell/ParameterTable.h"
#include "shell/Prompts.h"
#include "shell/ui/CommandTable.h"
#include "shell/ui/ProgramIcons.h"
#include "shell/ui/Themes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Text of the label stacked beneath the editor in the upper panel.
const char* const kDropHint = "ここにメッセージ(ファイル)をドロップしてください";
// Sizes offered in the size box. When the restored size is not in this list, restoreSettings()
// clears the box's text.
const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct PageInfo
{
    const char* name;
    const char* caption;
};

// Tabs and m_pages are created in this order, and Page values are used as indexes into both, so
// each Page value must be its page's position in this list.
const PageInfo kPages[] = {
    {"TabSheet4", "HTML"},        {"TabSheet2", "添付ファイルⅠ"},  {"TabSheet5", "添付ファイルⅡ"},
    {"TabSheet1", "書誌情報"},    {"TabSheet3", "パラメータ設定"}, {"TabSheet6", "Data"},
    {"TabSheet7", "DB File処理"}, {"TabSheet8", "Mail 送信"},
};

// One label per line edit; buildPages() creates exactly eight edits, in this order.
const char* const kEditLabels[] = {
    "メッセージ ID:",        "受信日時:",           "アカウント キー:",    "送信名(差出人):",
    "送信アドレス(差出人):", "受信名(アカウント):", "受信アドレス(宛先):", "題目(メール件名):",
};

/** Rounds half to even, as the screen-scaling rules ask. */
int roundEven(double value)
{
    // nearbyint in the default rounding mode rounds halves to even. At 120 dpi the 50-pixel panel
    // gives 62.5, which becomes 62; 5-pixel handles give 6.25, which becomes 6.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

FrmPomkari::FrmPomkari(const Options& options, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent), m_prompts(prompts), m_params(new ParameterTable(this))
{
    setObjectName(QStringLiteral("FrmPomkari"));
    setWindowTitle(QStringLiteral("Pomkari"));
    setMinimumSize(404, 480);
    resize(790, 600);
    setAcceptDrops(true);

    // Without a desktop theme (a bare X server, the offscreen platform) file
    // icons come from the theme every Debian desktop ships.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data :
             QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            if (!paths.contains(data + QStringLiteral("/icons")))
                paths << data + QStringLiteral("/icons");
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }

    // Actions must exist before the bars, menus and handlers, which all fetch them by objectName.
    m_actions = createCommandActions(this);
    for (QAction* a : std::as_const(m_actions))
        a->setIcon(ProgramIcons::forCommand(a->objectName()));
    buildRegions();
    buildPages();
    buildBars();
    buildMenus();
    buildStatusBar();
    connectCommands();
    // Runs last, so every command, including those with custom menu captions, is already built.
    registerShortcuts();

    // Start-up, in the order the window has always been created in.
    if (options.commandLineTheme >= 0)
        ApplyTheme(options.commandLineTheme);
    // The Data page is the one page buildPages() leaves shown, and it is hidden here.
    setPageVisible(TabSheet6, false);
    m_dropHint->setText(QString::fromUtf8(kDropHint));
    ClearMessageView();
    // This flag lets FormClose() write the settings file.
    st.common_ConfigFlg = true;
    st.ProgramPath = options.programPath;
    // The help file name is appended directly, so programPath is expected to end with a separator.
    st.CompiledHelpFile = options.programPath + QStringLiteral("Pomkarihlp.chm");
    st.MyAppDataPath = options.dataPath;
    st.IniFilePath = options.iniFilePath;
    // A theme given on the command line was applied above, so restoreSettings() skips the settings
    // file's theme.
    restoreSettings(options.commandLineTheme >= 0);
    applyScaling();
    refreshValueList();
    // Working folder for messages; FormCloseQuery() removes it again on close.
    if (!st.MyAppDataPath.isEmpty())
        QDir().mkpath(st.MyAppDataPath + QStringLiteral("/mail_dat"));
}

FrmPomkari::~FrmPomkari()
{
    // The children are taken down after the members: nothing they report
    // on the way (focus, emptied lists) may reach this window any more.
    disconnect(qApp, nullptr, this, nullptr);
    // Model signals feed removeExecuteFile(), which reads st.
    for (QListWidget* list : {m_listView1, m_listView2})
        list->model()->disconnect(this);
    m_editor->removeEventFilter(this);
    menuBar()->removeEventFilter(this);
    for (QComboBox* box : fontBarBoxes())
        box->view()->removeEventFilter(this);
}

void FrmPomkari::buildRegions()
{
    m_panel1 = new QWidget;
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setMinimumHeight(20);
    auto* stack = new QStackedLayout(m_panel1);
    // StackAll keeps both widgets shown and raises the current one, so the editor lies over the
    // hint.
    stack->setStackingMode(QStackedLayout::StackAll);

    m_editor = new QTextEdit;
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setReadOnly(true);
    m_editor->setAcceptRichText(false);
    m_editor->setLineWrapMode(QTextEdit::NoWrap);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Drops are left to the window, which accepts them itself.
    m_editor->setAcceptDrops(false);
    // The text view offers the window's own menu, not the editor's.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // Focus, focus-out and pointer-enter events of the editor are handled in eventFilter().
    m_editor->installEventFilter(this);

    m_dropHint = new QLabel;
    m_dropHint->setObjectName(QStringLiteral("Label1"));
    m_dropHint->setAlignment(Qt::AlignCenter);
    m_dropHint->setWordWrap(true);
    QFont hintFont(QStringLiteral("Meiryo UI"));
    hintFont.setPixelSize(24);
    m_dropHint->setFont(hintFont);
    m_dropHint->setAutoFillBackground(true);
    // The label fills its background with the palette's tool tip colour.
    m_dropHint->setBackgroundRole(QPalette::ToolTipBase);

    stack->addWidget(m_dropHint);
    stack->addWidget(m_editor);
    stack->setCurrentWidget(m_editor);

    m_pageControl = new QTabWidget;
    m_pageControl->setObjectName(QStringLiteral("PageControl1"));
    // The pages are cut off rather than holding the upper panel down: the
    // panel keeps the height the user gave it.
    m_pageControl->setMinimumHeight(30);

    m_splitter = new QSplitter(Qt::Vertical);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    // Neither region can be collapsed to zero. Extra height goes to the pages (stretch 1). The
    // initial 300/300 is replaced by restoreSettings().
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_panel1);
    m_splitter->addWidget(m_pageControl);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({300, 300});
    setCentralWidget(m_splitter);
}

void FrmPomkari::buildPages()
{
    for (const PageInfo& info : kPages) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromUtf8(info.name));
        m_pages.append(page);
        m_pageControl->addTab(page, QString::fromUtf8(info.caption));
    }

    // "HTML": the view is created on demand by the reader.
    new QVBoxLayout(m_pages[TabSheet4]);
    m_pages[TabSheet4]->layout()->setContentsMargins(0, 0, 0, 0);

    // Both attachment lists use an icon grid of 110 by 84 pixels, keep their items in place, and
    // allow one selection.
    auto makeList = [](const char* name) {
        auto* list = new QListWidget;
        list->setObjectName(QString::fromUtf8(name));
        list->setViewMode(QListView::IconMode);
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
        list->setGridSize(QSize(110, 84));
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        return list;
    };
    m_listView1 = makeList("ListView1");
    m_listView2 = makeList("ListView2");
    // Each list fills its page with no margin.
    for (auto [page, list] : {std::pair{TabSheet2, m_listView1}, {TabSheet5, m_listView2}}) {
        auto* layout = new QVBoxLayout(m_pages[page]);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
    }

    // Edits are named Edit1 to Edit8, and m_edits keeps the same order as kEditLabels.
    auto* form = new QFormLayout(m_pages[TabSheet1]);
    for (int i = 0; i < 8; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        m_edits.append(edit);
        form->addRow(QString::fromUtf8(kEditLabels[i]), edit);
    }

    // Two columns: key and value. refreshValueList() makes the key cells read-only.
    m_valueList = new QTableWidget(0, 2);
    m_valueList->setObjectName(QStringLiteral("ValueListEditor1"));
    m_valueList->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
    m_valueList->verticalHeader()->hide();
    m_valueList->horizontalHeader()->setStretchLastSection(true);
    m_valueList->setColumnWidth(0, 150);
    m_valueList->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* paramLayout = new QVBoxLayout(m_pages[TabSheet3]);
    paramLayout->setContentsMargins(0, 0, 0, 0);
    paramLayout->addWidget(m_valueList);

    m_memo1 = new QPlainTextEdit;
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo2 = new QPlainTextEdit;
    m_memo2->setObjectName(QStringLiteral("Memo2"));
    auto* dataLayout = new QVBoxLayout(m_pages[TabSheet6]);
    dataLayout->addWidget(m_memo1);
    dataLayout->addWidget(m_memo2);

    // The DB File and Mail pages get only an empty layout here.
    new QVBoxLayout(m_pages[TabSheet7]);
    new QVBoxLayout(m_pages[TabSheet8]);

    // After this only the Data page is still visible, and the constructor hides it.
    for (Page p : {TabSheet4, TabSheet2, TabSheet5, TabSheet7, TabSheet8})
        setPageVisible(p, false);
    // Shown per the settings file once it has been read.
    setPageVisible(TabSheet1, false);
    setPageVisible(TabSheet3, false);
}

void FrmPomkari::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("ActionMainMenuBar1"));
    // The menu bar's double clicks are caught in eventFilter().
    bar->installEventFilter(this);
    auto addEntries = [this](QMenu* menu, const QList<MenuEntry>& entries) {
        for (const MenuEntry& e : entries) {
            // Entries are dereferenced directly, so a separator uses an empty string, not nullptr.
            if (!*e.name) {
                menu->addSeparator();
                continue;
            }
            QAction* a = m_actions.value(QString::fromUtf8(e.name));
            if (!e.caption) {
                menu->addAction(a);
                continue;
            }
            // A menu entry with its own caption: a proxy item that runs the
            // command and follows its enabled and checked state.
            auto* item = new QAction(QString::fromUtf8(e.caption), menu);
            item->setObjectName(a->objectName() + QStringLiteral("Item"));
            item->setCheckable(a->isCheckable());
            item->setShortcut(a->shortcut());
            item->setEnabled(a->isEnabled());
            item->setChecked(a->isChecked());
            item->setProperty("command", a->objectName());
            item->setIcon(a->icon());
            // Clicking the checkable proxy toggles the command too, and the changed handler then
            // copies the command's state back, so both stay the same.
            connect(item, &QAction::triggered, a, &QAction::trigger);
            connect(a, &QAction::changed, item, [a, item] {
                item->setEnabled(a->isEnabled());
                item->setChecked(a->isChecked());
                item->setShortcut(a->shortcut());
                item->setIcon(a->icon());
            });
            // The command carries the key (the window holds it); the item
            // only shows it, so the key is never claimed twice.
            item->setShortcut(a->shortcut());
            // A widget-context shortcut fires only when the menu widget itself has focus. This
            // leaves the key to the window-level command.
            item->setShortcutContext(Qt::WidgetShortcut);
            menu->addAction(item);
        }
    };
    // Each main menu gets its entries, then an optional submenu at the end.
    for (const MenuInfo& m : mainMenuTable()) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QString::fromUtf8(m.objectName));
        addEntries(menu, m.entries);
        if (m.submenuName) {
            QMenu* sub = menu->addMenu(QString::fromUtf8(m.submenuCaption));
            sub->setObjectName(QString::fromUtf8(m.submenuName));
            addEntries(sub, m.submenuEntries);
        }
    }
    // Owned by the window. It is shown by the editor's context request and by contextMenuEvent().
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("PopupMenu1"));
    addEntries(m_contextMenu, contextMenuTable());

    // The attachment lists' own pop-up menus.
    for (auto [list, table, name] :
         {std::tuple{m_listView1, &attachmentMenu1Table(), "ListPopupMenu1"},
          std::tuple{m_listView2, &attachmentMenu2Table(), "ListPopupMenu2"}}) {
        // The menu is parented to its list and deleted with it. The request's position is in
        // viewport coordinates, so it is mapped from the viewport.
        auto* menu = new QMenu(list);
        menu->setObjectName(QString::fromLatin1(name));
        addEntries(menu, *table);
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, menu,
                [menu, list](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
    }
}

void FrmPomkari::buildBars()
{
    m_buttonBar = addToolBar(QStringLiteral("ButtonBar"));
    m_buttonBar->setObjectName(QStringLiteral("ButtonBar"));
    m_buttonBar->setMovable(true);
    m_buttonBar->setFloatable(true);
    m_buttonBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Same separator rule as the menus: an empty name adds a separator.
    for (const MenuEntry& e : buttonBarTable()) {
        if (!*e.name) {
            m_buttonBar->addSeparator();
            continue;
        }
        QAction* a = m_actions.value(QString::fromUtf8(e.name));
        m_buttonBar->addAction(a);
        if (e.caption) {
            // The button shows its own caption while the command keeps its name.
            if (auto* button = qobject_cast<QToolButton*>(m_buttonBar->widgetForAction(a))) {
                button->setText(QString::fromUtf8(e.caption));
                // A change to the action resets the button's text to the action's caption, so the
                // entry's caption is set again after every change.
                connect(a, &QAction::changed, button,
                        [button, c = QString::fromUtf8(e.caption)] { button->setText(c); });
            }
        }
    }

    m_fontBar = addToolBar(QStringLiteral("FontBar"));
    m_fontBar->setObjectName(QStringLiteral("FontBar"));
    m_fontBar->setMovable(true);
    m_fontBar->setFloatable(true);
    m_fontName = new QFontComboBox;
    m_fontName->setObjectName(QStringLiteral("JvComboFnt"));
    m_fontName->setFixedWidth(200);
    m_fontSize = new QComboBox;
    m_fontSize->setObjectName(QStringLiteral("JvComboFntSize"));
    m_fontSize->setEditable(true);
    m_fontSize->setFixedWidth(50);
    for (int size : kFontSizes)
        m_fontSize->addItem(QString::number(size));
    m_colorBox = new QComboBox;
    m_colorBox->setObjectName(QStringLiteral("ColorBox1"));
    m_colorBox->setFixedWidth(120);
    // One swatch per named colour. The item data holds the QColor that applyFontFromBar() reads.
    for (const QString& name : QColor::colorNames()) {
        QPixmap swatch(12, 12);
        swatch.fill(QColor(name));
        m_colorBox->addItem(QIcon(swatch), name, QColor(name));
    }
    // The first entry is black, as the font colour "0" means.
    m_colorBox->insertItem(0, QStringLiteral("black"), QColor(Qt::black));
    m_colorBox->setCurrentIndex(0);
    m_fontBar->addWidget(m_fontName);
    m_fontBar->addWidget(m_fontSize);
    // A widget on a tool bar is shown and hidden through its bar action.
    m_colorBoxAction = m_fontBar->addWidget(m_colorBox);
    m_colorBoxAction->setObjectName(QStringLiteral("ColorBox1Action"));

    // The font bar has the top row to itself, the button bar the next one,
    // so neither pushes the other's controls out of sight.
    insertToolBar(m_buttonBar, m_fontBar);
    insertToolBarBreak(m_buttonBar);
}

void FrmPomkari::registerShortcuts()
{
    // Every command's key works anywhere in the window, also for commands
    // that sit only in a pop-up menu. The clipboard commands belong to the
    // template editor, which holds their keys itself.
    for (QAction* a : std::as_const(m_actions)) {
        // Commands whose "category" property is "Edit" stay out of the window's shortcut list.
        if (a->property("category").toString() != QLatin1String("Edit"))
            addAction(a);
    }
}

void FrmPomkari::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    // Panel 0 shows the caret position, panel 1 is cleared on typing, and panel 2 shows the store
    // path. Only panel 2 stretches; applyScaling() fixes the width of the other two.
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFrameShape(QFrame::StyledPanel);
        m_statusPanels.append(label);
        bar->addWidget(label, i == 2 ? 1 : 0);
    }
}

void FrmPomkari::applyScaling()
{
    // The logical dpi is rounded, with 96 when no screen is known. CFunc is the ratio to 96.
    st.CDpi = qRound(screen() ? screen()->logicalDotsPerInch() : 96.0);
    st.CFunc = st.CDpi / 96.0;
    m_statusPanels[0]->setFixedWidth(roundEven(st.CDpi * 140 / 96.0));
    m_statusPanels[1]->setFixedWidth(roundEven(st.CDpi * 50 / 96.0));
    m_splitter->setHandleWidth(roundEven(st.CDpi * 5 / 96.0));
    // Up to 120 dpi gives 24-pixel icons, up to 191 gives 32, and 192 or more gives 48. For
    // example, 144 dpi gives 32.
    const int icon = st.CDpi <= 120 ? 24 : (st.CDpi < 192 ? 32 : 48);
    m_buttonBar->setIconSize(QSize(icon, icon));
}

void FrmPomkari::connectCommands()
{
    // Closing goes through closeEvent(), which saves the settings.
    connect(action("FileExit1"), &QAction::triggered, this, &QWidget::close);
    connect(action("DispTAB1"), &QAction::triggered, this, &FrmPomkari::DispTAB1Execute);
    connect(action("DispTAB3"), &QAction::triggered, this, &FrmPomkari::DispTAB3Execute);
    connect(action("PramExp"), &QAction::triggered, this, &FrmPomkari::PramExpExecute);
    connect(action("PramInp"), &QAction::triggered, this, &FrmPomkari::PramInpExecute);
    connect(action("FontBarShow"), &QAction::triggered, this, &FrmPomkari::FontBarShowExecute);
    connect(action("ButtonBarShow"), &QAction::triggered, this, &FrmPomkari::ButtonBarShowExecute);
    connect(action("EditorPrint"), &QAction::triggered, this, &FrmPomkari::EditorPrintExecute);
    // Each theme number from 0 to Count-1 has a command named Theme<n>.
    for (int n = 0; n < Themes::Count; ++n) {
        connect(action(QStringLiteral("Theme%1").arg(n)), &QAction::triggered, this,
                [this, n] { ThemeExecute(n); });
    }
    // The list button shows whether the store list is connected.
    connect(action("DBConnect"), &QAction::toggled, this, [this](bool connected) {
        action("DBConnect")
            ->setIcon(connected ? ProgramIcons::storeConnected()
                                : ProgramIcons::storeDisconnected());
    });
    connect(m_pageControl, &QTabWidget::currentChanged, this, &FrmPomkari::PageControl1Change);

    // A bar dragged out of the tool bar area can be put back by its command.
    connect(m_buttonBar, &QToolBar::topLevelChanged, this,
            [this](bool floating) { action("ButtonBarShow")->setEnabled(floating); });
    connect(m_fontBar, &QToolBar::topLevelChanged, this,
            [this](bool floating) { action("FontBarShow")->setEnabled(floating); });

    // The template editor is followed later, through setTemplateEditor().
    followEditor(m_editor);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_contextMenu->popup(m_editor->viewport()->mapToGlobal(at));
    });
    // A choice in the font bar, or closing one of its drop-down lists,
    // hands the focus back to the text.
    for (QComboBox* box : fontBarBoxes()) {
        // activated fires only for a user's choice. A list closed without a choice is caught by
        // the view's Hide event in eventFilter().
        connect(box, &QComboBox::activated, this, [this] { editorInUse()->setFocus(); });
        box->view()->installEventFilter(this);
    }
    // Leaving the parameter table, also from a cell being edited.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
        auto inTable = [this](QWidget* w) {
            return w && (w == m_valueList || m_valueList->isAncestorOf(w));
        };
        if (inTable(from) && !inTable(to))
            QMetaObject::invokeMethod(this, &FrmPomkari::ValueListEditor1Exit,
                                      Qt::QueuedConnection);
    });
    // Deleting an attachment list's items removes the file last written out
    // for opening one of them.
    for (QListWidget* list : {m_listView1, m_listView2}) {
        QAbstractItemModel* model = list->model();
        // clear() resets the model, which covers rows 0 to rowCount-1. With no rows, last is -1
        // and nothing is checked.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this, model] { removeExecuteFile(model, 0, model->rowCount() - 1); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this, model](const QModelIndex&, int first, int last) {
                    removeExecuteFile(model, first, last);
                });
    }
    // All three boxes apply through applyFontFromBar(), which does nothing while st.FUpdating is
    // set.
    connect(m_fontName, &QFontComboBox::currentFontChanged, this, &FrmPomkari::applyFontFromBar);
    connect(m_fontSize, &QComboBox::currentTextChanged, this, &FrmPomkari::applyFontFromBar);
    connect(m_colorBox, &QComboBox::currentIndexChanged, this, &FrmPomkari::applyFontFromBar);

    connect(m_params, &ParameterTable::changed, this, &FrmPomkari::refreshValueList);
    connect(m_valueList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_updatingValueList || item->column() != 1)
            return;
        const QString key = m_valueList->item(item->row(), 0)->text();
        // While the flag is set, the table's changed signal reaches refreshValueList() and returns
        // at once, so the row being edited is not rebuilt.
        m_updatingValueList = true;
        m_params->setValue(key, item->text());
        m_updatingValueList = false;
    });
}

void FrmPomkari::setTemplateEditor(QTextEdit* editor)
{
    // A null editor only clears the pointer. A non-null one gets the same event filter and signal
    // handlers as the main editor.
    m_templateEditor = editor;
    if (!editor)
        return;
    editor->installEventFilter(this);
    followEditor(editor);
}

void FrmPomkari::followEditor(QTextEdit* editor)
{
    // Typing clears the status panel; moving the caret updates the font bar.
    connect(editor, &QTextEdit::textChanged, this, [this] { setStatusText(1, QString()); });
    connect(editor, &QTextEdit::cursorPositionChanged, this, &FrmPomkari::EditorSelectionChange);
}

QList<QComboBox*> FrmPomkari::fontBarBoxes() const
{
    return {m_fontName, m_fontSize, m_colorBox};
}

QTextEdit* FrmPomkari::editorInUse() const
{
    // The template editor is used only when it is set and the MLSender command is checked;
    // otherwise the main editor is used.
    QAction* sending = action(QStringLiteral("MLSender"));
    if (m_templateEditor && sending && sending->isChecked())
        return m_templateEditor;
    return m_editor;
}

QWidget* FrmPomkari::htmlPage() const
{
    return m_pages[TabSheet4];
}

void FrmPomkari::setPageVisible(Page page, bool visible)
{
    // The Page value is used directly as the tab index.
    m_pageControl->setTabVisible(page, visible);
}

bool FrmPomkari::isPageVisible(Page page) const
{
    return m_pageControl->isTabVisible(page);
}

void FrmPomkari::setStatusText(int panel, const QString& text)
{
    // Panel numbers outside the three panels are ignored.
    if (panel >= 0 && panel < m_statusPanels.size())
        m_statusPanels[panel]->setText(text);
}

QString FrmPomkari::statusText(int panel) const
{
    // value() gives nullptr for an out-of-range panel, which yields an empty string.
    return m_statusPanels.value(panel) ? m_statusPanels[panel]->text() : QString();
}

void FrmPomkari::refreshValueList()
{
    // This stops re-entry while a value edited in the grid is being stored.
    if (m_updatingValueList)
        return;
    m_updatingValueList = true;
    const auto& rows = m_params->rows();
    // Every row is rebuilt from the table. Setting items fires itemChanged, which the flag makes
    // the handler ignore.
    m_valueList->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        auto* key = new QTableWidgetItem(rows[i].first);
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_valueList->setItem(i, 0, key);
        m_valueList->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
    m_updatingValueList = false;
}

void FrmPomkari::ClearMessageView()
{
    for (QLineEdit* e : m_edits)
        e->clear();
    m_memo1->clear();
    m_memo2->clear();
    m_editor->clear();
    action("Zoom_IncMgn")->setEnabled(false);
    action("Zoom_DecMgn")->setEnabled(false);
    // The HTML view lives on the HTML page and is closed with it.
    for (QWidget* child : m_pages[TabSheet4]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    // Clearing the lists resets their models, which triggers removeExecuteFile().
    m_listView1->clear();
    m_listView2->clear();
    setPageVisible(TabSheet2, false);
    setPageVisible(TabSheet5, false);
    setPageVisible(TabSheet4, false);
    action("MessageSave")->setEnabled(false);
    st.TnefFlg = false;
}

void FrmPomkari::ApplyTheme(int number)
{
    // If the theme cannot be applied, nothing changes.
    if (!Themes::apply(number))
        return;
    st.StyleNum = static_cast<unsigned short>(number);
    // Exactly the applied theme's command is checked.
    for (int n = 0; n < Themes::Count; ++n)
        action(QStringLiteral("Theme%1").arg(n))->setChecked(n == number);
    // The colour box is shown only for theme 0 and enabled only while the desktop look is active.
    m_colorBoxAction->setVisible(number == 0);
    m_colorBox->setEnabled(Themes::desktopLookActive());
}

void FrmPomkari::ThemeExecute(int number)
{
    QAction* chosen = action(QStringLiteral("Theme%1").arg(number));
    // Clicking the current theme toggled its check off, so it is checked again and nothing else
    // happens.
    if (number == st.StyleNum) {
        chosen->setChecked(true);
        return;
    }
    const auto answer = m_prompts.confirm(
        QStringLiteral("スタイル変更を有効にするために\r\nプログラムを再起動します"), true);
    // On any answer but Yes the clicked theme is unchecked and StyleNum keeps the running theme.
    if (answer != Prompts::Answer::Yes) {
        chosen->setChecked(false);
        return;
    }
    st.StyleNum = static_cast<unsigned short>(number);
    // Themes 0 and 4 reset the colour box to black; theme 4 also sets the editor's text colour to
    // black.
    if (number == 0 || number == 4)
        m_colorBox->setCurrentIndex(0);
    if (number == 4)
        m_editor->setTextColor(Qt::black);
    // Restart() closes the window. collectSettings() then stores StyleNum even when the theme came
    // from the command line.
    Restart();
}

void FrmPomkari::DispTAB1Execute()
{
    setPageVisible(TabSheet1, action("DispTAB1")->isChecked());
}

void FrmPomkari::DispTAB3Execute()
{
    const bool shown = action("DispTAB3")->isChecked();
    setPageVisible(TabSheet3, shown);
    // Export and import are offered only while the parameter page is shown and current.
    if (shown) {
        action("PramExp")->setEnabled(m_pageControl->currentIndex() == TabSheet3);
        action("PramInp")->setEnabled(m_pageControl->currentIndex() == TabSheet3);
    } else {
        action("PramExp")->setEnabled(false);
        action("PramInp")->setEnabled(false);
    }
}

void FrmPomkari::PageControl1Change(int index)
{
    // Also called from showEvent(), so the commands match the current page when the window first
    // appears.
    const bool parameters = index == TabSheet3;
    action("PramExp")->setEnabled(parameters);
    action("PramInp")->setEnabled(parameters);
}

void FrmPomkari::PramExpExecute()
{
    Prompts::FileDialog dialog;
    dialog.defaultExt = QStringLiteral("txt");
    dialog.filter = QStringLiteral("テキストファイル (*.txt)|*.txt|すべて (*.*)|*.*");
    dialog.filterIndex = 1;
    // The dialog opens in the last folder used, and the chosen file's folder is stored for the
    // next time.
    dialog.initialDir = m_settings.datFilePath;
    const QString file = m_prompts.saveFileName(dialog);
    if (file.isEmpty())
        return;
    m_settings.datFilePath = QFileInfo(file).absolutePath();
    // The result message of the export is shown in either case.
    m_prompts.information(m_params->exportToFile(file).message);
}

void FrmPomkari::PramInpExecute()
{
    Prompts::FileDialog dialog;
    dialog.filter = QStringLiteral(
        "テキストファイル (*.txt)|*.txt|E-Mailファイル(*.eml)|*.eml|Outlook-Msgファイル(*.msg)|*."
        "msg|ASCファイル(*.asc)|*.asc|DATファイル(*.dat)|*.dat|全てのファイル(*.*)|*.*");
    dialog.filterIndex = 1;
    dialog.initialDir = m_settings.datFilePath;
    const QStringList files = m_prompts.openFileNames(dialog);
    if (files.isEmpty())
        return;
    // Only the first file returned is imported.
    const QString file = files.first();
    m_settings.datFilePath = QFileInfo(file).absolutePath();
    m_prompts.information(m_params->importFromFile(file).message);
}

void FrmPomkari::ValueListEditor1Exit()
{
    // The stored-message list's shortcuts give way to the automatic view.
    const bool autoView = m_params->value(QStringLiteral("AutoView")) == QLatin1String("1");
    action("ExprtMsgFile")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+T"));
    action("DispMsgDat")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+R"));
    action("DelMsgDat")->setShortcut(autoView ? QKeySequence() : QKeySequence("Ctrl+Del"));
}

void FrmPomkari::FontBarShowExecute()
{
    // Docks the floating bar at the top. The command stays disabled until the bar floats again.
    addToolBar(Qt::TopToolBarArea, m_fontBar);
    m_fontBar->show();
    action("FontBarShow")->setEnabled(false);
}

void FrmPomkari::ButtonBarShowExecute()
{
    addToolBar(Qt::TopToolBarArea, m_buttonBar);
    m_buttonBar->show();
    action("ButtonBarShow")->setEnabled(false);
}

void FrmPomkari::EditorPrintExecute()
{
    QPrinter printer;
    printer.setDocName(QStringLiteral("印刷Title"));
    QPrintDialog dialog(&printer, this);
    // Prints whichever editor editorInUse() picks.
    if (dialog.exec() == QDialog::Accepted)
        editorInUse()->print(&printer);
}

void FrmPomkari::EditorSelectionChange()
{
    // While this flag is set, the font bar's change signals reach applyFontFromBar() and return,
    // so updating the boxes does not rewrite the text.
    st.FUpdating = true;
    const QTextCharFormat format = editorInUse()->currentCharFormat();
    // A point size of 0 means the format has none, and the box is left as it is.
    if (format.fontPointSize() > 0)
        m_fontSize->setCurrentText(QString::number(qRound(format.fontPointSize())));
    if (!format.fontFamilies().toStringList().isEmpty())
        m_fontName->setCurrentFont(QFont(format.fontFamilies().toStringList().first()));
    ShowCaretPosition();
    st.FUpdating = false;
}

void FrmPomkari::ShowCaretPosition()
{
    QTextEdit* editor = editorInUse();
    // Only while an editor has focus (set in eventFilter()) and holds text.
    if (!st.EditorEnterOn || editor->document()->isEmpty())
        return;
    const QTextCursor cursor = editor->textCursor();
    const int line = cursor.blockNumber() + 1;
    const int column = cursor.positionInBlock() + 1;
    // Line and column count from 1 and are padded to width 3: the start of the third line shows
    // "Line:   3 Col:   1".
    setStatusText(0, QString::asprintf("Line: %3d Col: %3d", line, column));
}

void FrmPomkari::applyFontFromBar()
{
    if (st.FUpdating)
        return;
    QTextCharFormat format;
    format.setFontFamilies({m_fontName->currentFont().family()});
    bool ok = false;
    const int size = m_fontSize->currentText().toInt(&ok);
    // Text that is not a positive whole number leaves the size unchanged. The family and colour
    // are always applied.
    if (ok && size > 0)
        format.setFontPointSize(size);
    format.setForeground(m_colorBox->currentData().value<QColor>());
    QTextEdit* editor = editorInUse();
    editor->mergeCurrentCharFormat(format);
    if (editor != m_editor) {
        // The template keeps the chosen font as its default too.
        QFont font = editor->document()->defaultFont();
        font.setFamily(m_fontName->currentFont().family());
        if (ok && size > 0)
            font.setPointSize(size);
        editor->document()->setDefaultFont(font);
        editor->setFocus();
    }
}

bool FrmPomkari::eventFilter(QObject* watched, QEvent* event)
{
    // Applies to the main editor and to the template editor once it is set.
    if (watched == m_editor || (m_templateEditor && watched == m_templateEditor)) {
        auto* editor = static_cast<QTextEdit*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            st.EditorEnterOn = true;
            ShowCaretPosition();
            break;
        case QEvent::FocusOut:
            st.EditorEnterOn = false;
            // The template keeps typing in the colour the bar shows.
            if (editor == m_templateEditor)
                editor->setTextColor(m_colorBox->currentData().value<QColor>());
            break;
        case QEvent::Enter:
            // Printing is offered while the pointer is over a text to print.
            action(QStringLiteral("EditorPrint"))->setEnabled(!editor->document()->isEmpty());
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Hide &&
               std::ranges::any_of(fontBarBoxes(),
                                   [watched](QComboBox* box) { return watched == box->view(); })) {
        editorInUse()->setFocus();
    } else if (watched == menuBar() && event->type() == QEvent::MouseButtonDblClick) {
        // The title bar belongs to the window manager; the free part of
        // the menu bar beside it answers the double click instead.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!menuBar()->actionAt(mouse->position().toPoint()))
            TitleDoubleClick();
    }
    // Every event goes on to the base class; none is consumed here.
    return QMainWindow::eventFilter(watched, event);
}

void FrmPomkari::TitleDoubleClick()
{
    // A double click restores a maximized window; otherwise it shows the stored database path in
    // panel 2, if there is one.
    if (isMaximized()) {
        showNormal();
        return;
    }
    if (!m_settings.dbPath.isEmpty())
        setStatusText(2, m_settings.dbPath);
}

void FrmPomkari::removeExecuteFile(const QAbstractItemModel* list, int first, int last)
{
    // Nothing happens when no file was written out or the file is gone.
    if (st.ExecuteFile.isEmpty() || !QFileInfo::exists(st.ExecuteFile))
        return;
    // Only the file of an item that goes: the file written out for one list
    // is still needed while the other list is refilled (a decryption
    // empties the second list and reads the first list's file).
    const QString name = QFileInfo(st.ExecuteFile).fileName();
    for (int row = first; row <= last; ++row) {
        // Items are matched on their display text against the file name alone. For ExecuteFile
        // "/w/a.pdf", only a removed row showing "a.pdf" deletes it.
        if (list->index(row, 0).data().toString() == name) {
            QFile::remove(st.ExecuteFile);
            return;
        }
    }
}

void FrmPomkari::showEvent(QShowEvent* event)
{
    // The base class runs first, then the parameter commands are synced to the current page.
    QMainWindow::showEvent(event);
    PageControl1Change(m_pageControl->currentIndex());
}

namespace {

/** Changes a shown window's stay-on-top state without hiding it. */
void setStaysOnTop(QWidget* widget, bool onTop)
{
    // Without a native window there is nothing to change. QWindow::setFlags avoids the hiding that
    // QWidget::setWindowFlags does.
    QWindow* window = widget->windowHandle();
    if (!window || window->flags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    window->setFlags(window->flags().setFlag(Qt::WindowStaysOnTopHint, onTop));
}

} // namespace

bool FrmPomkari::event(QEvent* event)
{
    // Activation and deactivation adjust the stay-on-top state before the base class handles them.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    else if (event->type() == QEvent::WindowDeactivate)
        FormDeactivate();
    return QMainWindow::event(event);
}

void FrmPomkari::FormActivate()
{
    // The windows of the store are known by name; the frame does not know
    // the subsystem that makes them.
    QWidget* settingsDialog = nullptr;
    QWidget* list = nullptr;
    // Only a top-level settings window counts. If there are several, the last one found wins.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("DBSetFrm"))
            settingsDialog = w;
    }
    if (!settingsDialog) {
        // The list may be a child widget or a window, so every widget is searched; the last match
        // wins.
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("DBListFrm"))
                list = w;
        }
    }
    // The frame stays on top only when no settings window exists and the list is visible. A list
    // that is its own window then loses its stay-on-top flag.
    const bool onTop = !settingsDialog && list && list->isVisible();
    setStaysOnTop(this, onTop);
    if (onTop && list->isWindow())
        setStaysOnTop(list, false);
}

void FrmPomkari::FormDeactivate()
{
    // Any stay-on-top state set on activation ends when the window loses activation.
    setStaysOnTop(this, false);
}

void FrmPomkari::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks that no child handles open the window's context menu.
    m_contextMenu->popup(event->globalPos());
}

void FrmPomkari::Restart()
{
    // The flag is read in closeEvent() to emit restartNeeded and in collectSettings() to keep the
    // chosen theme.
    m_restartRequested = true;
    close();
}

void FrmPomkari::closeEvent(QCloseEvent* event)
{
    // Closing is never refused. A second close (e.g. a signal during the
    // close itself) does nothing more.
    if (!m_closed) {
        m_closed = true;
        FormCloseQuery();
        FormClose();
    }
    event->accept();
    // Emitted after the settings have been saved.
    if (m_restartRequested)
        emit restartNeeded();
}

void FrmPomkari::FormCloseQuery()
{
    // Listeners act first, before the working folders are removed.
    emit closing();
    if (st.MyAppDataPath.isEmpty())
        return;
    // A folder in the data path named after the executable file plus the ".WebView2" suffix: for
    // executable "/opt/p/pomkari" it is "<data>/pomkari.WebView2".
    const QString webData = st.MyAppDataPath + QLatin1Char('/') +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
                            QStringLiteral(".WebView2");
    if (QFileInfo(webData).isDir()) {
        action("Zoom_IncMgn")->setEnabled(false);
        action("Zoom_DecMgn")->setEnabled(false);
        // The HTML page's widgets are deleted at once, not deferred. The pause lets their files be
        // released before the folder is removed.
        for (QWidget* child :
             m_pages[TabSheet4]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
        Delay(100);
        DeleteFolder(webData);
    }
    const QString work = st.MyAppDataPath + QStringLiteral("/mail_dat");
    if (QFileInfo(work).isDir())
        DeleteFolder(work);
}

void FrmPomkari::FormClose()
{
    // Settings are written only after the constructor has set this flag.
    if (!st.common_ConfigFlg)
        return;
    // Listeners store their own state into the shared settings first.
    emit aboutToSave();
    collectSettings();
    IniFile ini(st.IniFilePath);
    m_settings.save(ini, *m_params);
    // The settings file's folder is created before the file is written.
    QDir().mkpath(QFileInfo(st.IniFilePath).absolutePath());
    ini.save();
}

void FrmPomkari::restoreSettings(bool themeFromCommandLine)
{
    m_themeFromCommandLine = themeFromCommandLine;
    const IniFile ini(st.IniFilePath);
    AppSettings::RestoreContext context;
    // The available desktop area and the theme's source are passed to the settings for restoring.
    if (QScreen* s = screen())
        context.desktop = s->availableGeometry();
    context.themeFromCommandLine = themeFromCommandLine;
    m_settings.restore(ini, *m_params, context);

    setGeometry(m_settings.left, m_settings.top, m_settings.width, m_settings.height);
    // The pages get the window height minus the panel height, but at least 100. Height 600 with
    // panel 250 gives 350; with panel 550 it gives 100.
    m_splitter->setSizes(
        {m_settings.panel1Height, qMax(100, m_settings.height - m_settings.panel1Height)});
    action("DispTAB1")->setChecked(m_settings.tab1Visible);
    setPageVisible(TabSheet1, m_settings.tab1Visible);
    action("DispTAB3")->setChecked(m_settings.tab3Visible);
    setPageVisible(TabSheet3, m_settings.tab3Visible);
    if (!themeFromCommandLine)
        ApplyTheme(m_settings.theme);

    QTextCharFormat format;
    format.setFontFamilies({m_settings.fontName});
    if (m_settings.fontSize > 0)
        format.setFontPointSize(m_settings.fontSize);
    const QColor color = AppSettings::colorFromWindows(m_settings.fontColor);
    // A saved colour that does not convert to a valid colour falls back to black.
    format.setForeground(color.isValid() ? color : QColor(Qt::black));
    m_editor->setCurrentCharFormat(format);
    // This flag keeps the box updates below from reapplying the font through applyFontFromBar().
    st.FUpdating = true;
    m_fontName->setCurrentFont(QFont(m_settings.fontName));
    const int sizeIndex = m_fontSize->findText(QString::number(m_settings.fontSize));
    m_fontSize->setCurrentIndex(sizeIndex);
    // A size that is not in the list selects nothing, and the text is cleared.
    if (sizeIndex < 0)
        m_fontSize->setEditText(QString());
    // Colour code 0 selects the black entry at index 0. Any other code is looked up by colour, and
    // a colour not in the list also falls back to index 0.
    const int colorIndex = m_settings.fontColor == 0 ? 0 : m_colorBox->findData(color);
    m_colorBox->setCurrentIndex(colorIndex < 0 ? 0 : colorIndex);
    st.FUpdating = false;

    st.emb_Flg = m_settings.embedded();
    st.ReconnectFlg = m_settings.reconnectFlg;
    st.DBLstFrmFontSize = m_settings.dLstFrmFntSize;
}

void FrmPomkari::collectSettings()
{
    const QRect frame = geometry();
    m_settings.left = frame.left();
    m_settings.top = frame.top();
    m_settings.width = frame.width();
    m_settings.height = frame.height();
    // A panel that was never laid out (height 0) keeps the stored height.
    m_settings.panel1Height = m_panel1->height() > 0 ? m_panel1->height() : m_settings.panel1Height;
    m_settings.tab1Visible = action("DispTAB1")->isChecked();
    m_settings.tab3Visible = action("DispTAB3")->isChecked();
    // A theme given on the command line is for this run only; a theme
    // chosen with a theme command is kept.
    if (!m_themeFromCommandLine || m_restartRequested)
        m_settings.theme = st.StyleNum;
    const QTextCharFormat format = m_editor->currentCharFormat();
    // Family and size are kept from the settings when the format does not carry them.
    if (!format.fontFamilies().toStringList().isEmpty())
        m_settings.fontName = format.fontFamilies().toStringList().first();
    if (format.fontPointSize() > 0)
        m_settings.fontSize = qRound(format.fontPointSize());
    // Index 0 saves code 0. Any other entry saves the editor's current text colour, not the box's
    // own colour.
    m_settings.fontColor = m_colorBox->currentIndex() == 0
                               ? 0
                               : AppSettings::windowsFromColor(format.foreground().color());
    m_settings.dLstFrmFntSize = st.DBLstFrmFontSize;
}

bool FrmPomkari::DeleteFolder(const QString& path)
{
    // One retry: a file may still be held for a moment by a program that
    // was just closed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The pause runs after each failed attempt, also the second one. Then an error is shown
        // and false is returned.
        if (QDir(path).removeRecursively())
            return true;
        Delay(100);
    }
    m_prompts.error(QStringLiteral("フォルダーが残されています"));
    return false;
}
