/*
 * Browses the folders below one root. A folder tree sits beside a file list whose one model feeds
 * an icon view and a details view, stacked, and above them a path box shows the chain from the
 * root to the current folder. After setRoot, the tree, the path box and double clicks all change
 * folder through setCurrentFolder, which keeps all three in step. The list is filled only by fill
 * and follows folder changes only while it holds rows. m_syncing is set while the code changes
 * these widgets itself, so the handlers ignore the signals that causes.
 */
#include "workbench/ui/FileBrowser.h"

#include "reading/FileAssociationDetails.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Data kept on each row's name item: the entry's absolute path and whether it is a folder.
constexpr int PathRole = Qt::UserRole + 1;
constexpr int FolderRole = Qt::UserRole + 2;

// Absolute, without "." or ".." parts or a trailing slash, so paths compare as text; a relative
// path resolves against the process's working folder.
QString clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

/** Whether @p path is @p root or lies below it. */
bool isWithin(const QString& path, const QString& root)
{
    if (path == root)
        return true;
    // The slash keeps out a sibling that shares the prefix: "/data/ab" is not within "/data/a".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

} // namespace

FileBrowser::FileBrowser(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar3"));
    m_pathBox = new QComboBox;
    m_pathBox->setObjectName(QStringLiteral("scbPath"));
    m_pathBox->setMinimumContentsLength(30);
    m_pathBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The path shows in a box of its own, read only, so that a double click
    // on it reaches us instead of opening the drop-down.
    m_pathBox->setEditable(true);
    m_pathBox->setInsertPolicy(QComboBox::NoInsert);
    m_pathBox->lineEdit()->setReadOnly(true);
    // Both the box and its line edit are watched, as the double click may reach either one.
    m_pathBox->installEventFilter(this);
    m_pathBox->lineEdit()->installEventFilter(this);
    auto* bar = new QWidget;
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(m_toolBar);
    barLayout->addWidget(m_pathBox, 1);
    layout->addWidget(bar);

    buildViews();
    layout->addWidget(m_splitter, 1);

    connect(m_pathBox, &QComboBox::activated, this, &FileBrowser::onPathBoxActivated);
}

void FileBrowser::buildViews()
{
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("Splitter3"));
    m_splitter->setChildrenCollapsible(false);

    m_tree = new QTreeView;
    m_tree->setObjectName(QStringLiteral("sTreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->installEventFilter(this);
    // The viewport receives the mouse events, so it is watched for the double click that reloads
    // the tree.
    m_tree->viewport()->installEventFilter(this);
    setFolderModel();

    m_items = new QStandardItemModel(0, ColumnCount, this);
    m_items->setHorizontalHeaderLabels({QStringLiteral("名前"), QStringLiteral("サイズ"),
                                        QStringLiteral("種類"), QStringLiteral("更新日時")});
    m_icons = new QListView;
    m_icons->setObjectName(QStringLiteral("sListView"));
    m_icons->setModel(m_items);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    m_icons->setWordWrap(true);
    m_details = new QTreeView;
    m_details->setObjectName(QStringLiteral("sListViewDetails"));
    m_details->setModel(m_items);
    m_details->setRootIsDecorated(false);
    // Both views share one selection model, so selectedPath and select work through m_icons
    // whichever view is shown.
    m_details->setSelectionModel(m_icons->selectionModel());
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setUniformRowHeights(true);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_icons), static_cast<QAbstractItemView*>(m_details)}) {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Only the edit key starts editing in place, which leaves double clicks for opening items.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::doubleClicked, this, &FileBrowser::onDoubleClicked);
    }
    connect(m_icons->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FileBrowser::listChanged);
    // A name edited in place renames the file; a refused rename puts the
    // old name back.
    connect(m_items, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        // Skipped while the list is being built and while this handler puts its own text back,
        // which emits itemChanged again.
        if (m_syncing || item->column() != NameColumn)
            return;
        const QString old = item->data(PathRole).toString();
        const QString renamed = QDir(m_current).filePath(item->text());
        m_syncing = true;
        // Example: renaming "a.txt" to "b.txt" moves the file in the current folder and stores the
        // new path; an unchanged name or a failed rename restores "a.txt".
        if (renamed != old && QFile::rename(old, renamed))
            item->setData(renamed, PathRole);
        else
            item->setText(QFileInfo(old).fileName());
        m_syncing = false;
    });

    m_views = new QStackedWidget;
    m_views->addWidget(m_icons);
    m_views->addWidget(m_details);
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_views);
    m_splitter->setStretchFactor(1, 1);
    setViewStyle(0);
}

QAbstractItemView* FileBrowser::listView() const
{
    return m_style == 3 ? static_cast<QAbstractItemView*>(m_details)
                        : static_cast<QAbstractItemView*>(m_icons);
}

bool FileBrowser::setRoot(const QString& folder)
{
    const QString path = clean(folder);
    // A blank or non-folder argument is refused and leaves the root and the current folder as they
    // were.
    if (folder.trimmed().isEmpty() || !QFileInfo(path).isDir())
        return false;
    m_root = path;
    m_current = path;
    // Moving the tree's root can change its current index; the guard keeps onTreeChanged from
    // acting on that.
    m_syncing = true;
    m_folders->setRootPath(path);
    m_tree->setRootIndex(m_folders->index(path));
    m_syncing = false;
    syncPathBox();
    emit folderChanged();
    return true;
}

bool FileBrowser::setCurrentFolder(const QString& folder)
{
    const QString path = clean(folder);
    // Only existing folders at or below the root are accepted; asking for the same folder again
    // succeeds without signals.
    if (!QFileInfo(path).isDir() || !isWithin(path, m_root))
        return false;
    if (path == m_current)
        return true;
    // Sent while m_current still names the old folder.
    emit folderAboutToChange();
    m_current = path;
    syncPathBox();
    syncTree();
    // The list shows the folder it was filled for; a filled list follows.
    if (isFilled())
        fill();
    emit folderChanged();
    return true;
}

int FileBrowser::pathIndex() const
{
    return m_pathBox->currentIndex();
}

void FileBrowser::syncPathBox()
{
    m_syncing = true;
    m_pathBox->clear();
    QStringList chain;
    // Stopping at "/" ends the walk, since the parent of "/" is "/" itself. Example: root "/data"
    // and current "/data/a/b" give items "/data", "a", "b", each holding its full path, with "b"
    // current.
    for (QString p = m_current; !p.isEmpty(); p = QFileInfo(p).absolutePath()) {
        chain.prepend(p);
        if (p == m_root || p == QLatin1String("/"))
            break;
    }
    for (const QString& p : chain)
        m_pathBox->addItem(p == m_root ? p : QFileInfo(p).fileName(), p);
    m_pathBox->setCurrentIndex(int(chain.size()) - 1);
    m_pathBox->setToolTip(m_current);
    m_syncing = false;
}

void FileBrowser::syncTree()
{
    m_syncing = true;
    const QModelIndex index = m_folders->index(m_current);
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
    m_syncing = false;
}

void FileBrowser::setFolderModel()
{
    QFileSystemModel* old = m_folders;
    QItemSelectionModel* oldSelection = m_tree->selectionModel();
    m_folders = new QFileSystemModel(this);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    m_syncing = true;
    // The tree makes a new selection model for the new model; the old one and the old model are
    // deleted below, and currentChanged is connected to the new one.
    m_tree->setModel(m_folders);
    // Only the name column stays visible.
    for (int c = 1; c < m_folders->columnCount(); ++c)
        m_tree->hideColumn(c);
    m_syncing = false;
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FileBrowser::onTreeChanged);
    delete oldSelection;
    delete old;
}

void FileBrowser::refreshTree()
{
    // A fresh model reads the folders again from the top; the current
    // folder stays selected.
    setFolderModel();
    m_syncing = true;
    m_folders->setRootPath(m_root);
    m_tree->setRootIndex(m_folders->index(m_root));
    m_syncing = false;
    syncTree();
}

void FileBrowser::onTreeChanged()
{
    if (m_syncing)
        return;
    // setCurrentFolder refuses anything outside the root.
    const QString path = m_folders->filePath(m_tree->currentIndex());
    if (!path.isEmpty())
        setCurrentFolder(path);
}

void FileBrowser::onPathBoxActivated(int index)
{
    if (m_syncing || index < 0)
        return;
    // The item's data holds the full path, while its text may be a bare name.
    setCurrentFolder(m_pathBox->itemData(index).toString());
}

void FileBrowser::onDoubleClicked(const QModelIndex& index)
{
    // Any column of the row is mapped to its name item, which holds the path and the folder flag.
    const QModelIndex name = index.sibling(index.row(), NameColumn);
    const QString path = name.data(PathRole).toString();
    if (name.data(FolderRole).toBool()) {
        // A folder opens; the list shows it at once.
        const bool filled = isFilled();
        setCurrentFolder(path);
        if (!filled)
            fill();
        return;
    }
    emit itemActivated(path);
}

void FileBrowser::fill()
{
    m_syncing = true;
    m_items->removeRows(0, m_items->rowCount());
    const QDir dir(m_current);
    // Folders and files are read separately, each sorted by name regardless of case, so folders
    // always come first.
    const QFileInfoList folders =
        dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::System, QDir::Name | QDir::IgnoreCase);
    QList<QFileInfo> shown;
    FileAssociationDetails types;
    for (const QFileInfo& f : files) {
        // Folders were listed above, so any that turn up here are skipped.
        if (f.isDir())
            continue;
        // The filter, when set, sees bare file names and applies to files only, never to folders.
        if (m_filter && !m_filter(f.fileName()))
            continue;
        shown.append(f);
        if (!f.suffix().trimmed().isEmpty())
            types.AddExtension(QLatin1Char('.') + f.suffix());
    }
    types.GetFileIconsAndDescriptions();
    const QLocale locale;
    auto addRow = [this, &locale](const QFileInfo& f, const QIcon& icon, const QString& type) {
        auto* name = new QStandardItem(icon, f.fileName());
        name->setData(f.absoluteFilePath(), PathRole);
        name->setData(f.isDir(), FolderRole);
        name->setToolTip(f.absoluteFilePath());
        // Folders show no size; files show a locale-formatted size.
        auto* size = new QStandardItem(f.isDir() ? QString() : locale.formattedDataSize(f.size()));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* kind = new QStandardItem(type);
        auto* date =
            new QStandardItem(f.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm")));
        // The name item stays editable, which is what makes renaming in place possible.
        for (QStandardItem* i : {size, kind, date})
            i->setEditable(false);
        m_items->appendRow({name, size, kind, date});
    };
    const QIcon folderIcon = QIcon::fromTheme(QStringLiteral("folder"));
    for (const QFileInfo& f : folders)
        addRow(f, folderIcon, QStringLiteral("フォルダー"));
    int i = 0;
    for (const QFileInfo& f : shown) {
        // Only names with an extension were registered with the type cache.
        const bool typed = !f.suffix().trimmed().isEmpty() && i < types.images().size();
        addRow(f, typed ? types.images().at(i) : QIcon::fromTheme(QStringLiteral("text-x-generic")),
               typed ? types.descriptions().at(i) : QStringLiteral("ファイル"));
        // The counter advances only on typed files, in step with the order they were registered;
        // past the end of the images, the generic icon and type are used.
        if (typed)
            ++i;
    }
    m_syncing = false;
    emit listChanged();
}

void FileBrowser::empty()
{
    // With no rows, isFilled is false, so later folder changes no longer refill the list.
    m_items->removeRows(0, m_items->rowCount());
    emit listChanged();
}

bool FileBrowser::isFilled() const
{
    // A filled folder that has no entries also counts as not filled.
    return m_items->rowCount() > 0;
}

int FileBrowser::itemCount() const
{
    return m_items->rowCount();
}

QStringList FileBrowser::names() const
{
    QStringList list;
    for (int r = 0; r < m_items->rowCount(); ++r)
        list.append(m_items->item(r, NameColumn)->text());
    return list;
}

QString FileBrowser::selectedPath() const
{
    // With whole rows selected, each selected cell is an index; the first one's row is used.
    const QModelIndexList rows = m_icons->selectionModel()->selectedIndexes();
    if (rows.isEmpty())
        return QString();
    return m_items->item(rows.first().row(), NameColumn)->data(PathRole).toString();
}

bool FileBrowser::select(const QString& name)
{
    for (int r = 0; r < m_items->rowCount(); ++r) {
        // The shown name must match exactly, case included; the first match is selected.
        if (m_items->item(r, NameColumn)->text() == name) {
            const QModelIndex index = m_items->index(r, NameColumn);
            m_icons->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

void FileBrowser::setViewStyle(int style)
{
    // Example: style 7 becomes 3, the details view; -1 becomes 0, large icons.
    m_style = qBound(0, style, 3);
    if (m_style == 3) {
        m_views->setCurrentWidget(m_details);
        return;
    }
    m_views->setCurrentWidget(m_icons);
    // Styles 0 and 1 use 48- and 16-pixel icons on fixed grids; style 2 lists 16-pixel items top
    // to bottom, wrapping into columns, with no grid.
    const int icon = m_style == 0 ? 48 : 16;
    m_icons->setIconSize(QSize(icon, icon));
    if (m_style == 2) {
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        m_icons->setGridSize(QSize());
    } else {
        m_icons->setViewMode(m_style == 0 ? QListView::IconMode : QListView::ListMode);
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        m_icons->setGridSize(m_style == 0 ? QSize(96, 80) : QSize(180, 22));
    }
}

QList<int> FileBrowser::columnWidths() const
{
    QList<int> widths;
    for (int c = 0; c < ColumnCount; ++c)
        widths.append(m_details->columnWidth(c));
    return widths;
}

void FileBrowser::setColumnWidths(const QList<int>& widths)
{
    // Extra widths are ignored; columns without a width keep their own.
    for (int c = 0; c < ColumnCount && c < widths.size(); ++c)
        m_details->setColumnWidth(c, widths[c]);
}

bool FileBrowser::isTreeShown() const
{
    // isHidden reflects setTreeShown even while the browser itself is off screen, where isVisible
    // would be false.
    return !m_tree->isHidden();
}

void FileBrowser::setTreeShown(bool shown)
{
    m_tree->setVisible(shown);
}

bool FileBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        // On the path box a double click is passed on as a signal; anywhere in the tree it reloads
        // the tree; in a list with nothing selected it signals an empty-list double click.
        if (watched == m_pathBox || (m_pathBox->lineEdit() && watched == m_pathBox->lineEdit()))
            emit pathBoxDoubleClicked();
        else if (watched == m_tree->viewport())
            refreshTree();
        else if ((watched == m_icons->viewport() || watched == m_details->viewport()) &&
                 selectedPath().isEmpty())
            emit emptyListDoubleClicked();
    }
    // Focus entering or leaving either list view is reported, true on entering.
    if ((watched == m_icons || watched == m_details) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit listFocusChanged(event->type() == QEvent::FocusIn);
    // Nothing is filtered out: the base class's filter returns false, so the watched widgets still
    // receive every event.
    return QWidget::eventFilter(watched, event);
}
