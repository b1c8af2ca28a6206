#include "store/ui/DBListFrm.h"

#include "shell/ui/FrmPomkari.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

/** Shows the grid's own column titles over the model's field names. */
class TitleProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QHash<int, QString> titles;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && titles.contains(section))
            return titles.value(section);
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    /** The model's own name of a column: the field name. */
    QString field(int section) const
    {
        if (!sourceModel())
            return QString();
        return sourceModel()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    int columnOf(const QString& field) const
    {
        if (!sourceModel())
            return -1;
        for (int c = 0; c < sourceModel()->columnCount(); ++c) {
            if (this->field(c).compare(field, Qt::CaseInsensitive) == 0)
                return c;
        }
        return -1;
    }
};

TitleProxy* proxyOf(QIdentityProxyModel* m)
{
    return static_cast<TitleProxy*>(m);
}

} // namespace

DBListFrm::DBListFrm(FrmPomkari& window) : QDockWidget(nullptr), m_window(window)
{
    setObjectName(QStringLiteral("DBListFrm"));
    setWindowTitle(QStringLiteral("DBList View"));
    // Floated out with the title bar's button (or a double click on it);
    // dragging belongs to the dock areas of a main window, which the list
    // page is not.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetFloatable);

    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setShowGrid(true);
    m_grid->setTabKeyNavigation(true);
    m_grid->setSortingEnabled(false);
    m_grid->setWordWrap(false);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setVisible(true);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_titles = new TitleProxy(this);
    m_grid->setModel(m_titles);
    setWidget(m_grid);

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("DBListPage"));
    auto* layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(this);
    hide();

    for (int i = 0; i < AppSettings::GridColumnCount; ++i) {
        m_columns[i].fieldName = AppSettings::defaultGridField(i);
        m_columns[i].title = AppSettings::defaultGridTitle(i);
    }

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { emit titleClicked(proxyOf(m_titles)->field(logical)); });
    connect(m_grid, &QTableView::clicked, this, [this] { emit cellClicked(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (m_listMenu)
            m_listMenu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    connect(this, &QDockWidget::topLevelChanged, this, &DBListFrm::onTopLevelChanged);
}

DBListFrm::~DBListFrm()
{
    // The page owns the window; it is not in the page control while the
    // list is closed.
    if (m_page && !m_page->parent()) {
        setParent(nullptr);
        delete m_page;
    }
}

void DBListFrm::setModel(QAbstractItemModel* model)
{
    if (m_titles->sourceModel())
        disconnect(m_titles->sourceModel(), nullptr, this, nullptr);
    m_titles->setSourceModel(model);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DBListFrm::rowChanged, Qt::UniqueConnection);
    // A model that resets (open, close, new filter or order) keeps the
    // column layout.
    if (model)
        connect(model, &QAbstractItemModel::modelReset, this, &DBListFrm::reapplyColumns);
    applyColumns(m_columns);
}

void DBListFrm::reapplyColumns()
{
    applyColumns(m_columns);
}

void DBListFrm::applyColumns(
    const std::array<AppSettings::GridColumn, AppSettings::GridColumnCount>& columns)
{
    m_columns = columns;
    auto* proxy = proxyOf(m_titles);
    QHeaderView* header = m_grid->horizontalHeader();
    const int count = m_titles->columnCount();
    QList<bool> used(count, false);
    proxy->titles.clear();
    int visual = 0;
    for (const AppSettings::GridColumn& column : columns) {
        const int logical = proxy->columnOf(column.fieldName);
        if (logical < 0 || used[logical])
            continue;
        used[logical] = true;
        proxy->titles.insert(logical, column.title);
        header->moveSection(header->visualIndex(logical), visual++);
        header->setSectionHidden(logical, !column.visible);
        if (column.width > 0)
            header->resizeSection(logical, column.width);
    }
    for (int c = 0; c < count; ++c) {
        if (!used[c])
            header->setSectionHidden(c, true);
    }
    emit m_titles->headerDataChanged(Qt::Horizontal, 0, qMax(0, count - 1));
}

std::array<AppSettings::GridColumn, AppSettings::GridColumnCount> DBListFrm::columns() const
{
    auto out = m_columns;
    auto* proxy = proxyOf(m_titles);
    const QHeaderView* header = m_grid->horizontalHeader();
    for (AppSettings::GridColumn& column : out) {
        const int logical = proxy->columnOf(column.fieldName);
        if (logical < 0)
            continue;
        column.visible = !header->isSectionHidden(logical);
        if (column.visible)
            column.width = header->sectionSize(logical);
    }
    return out;
}

QString DBListFrm::fieldOfColumn(int visualColumn) const
{
    return proxyOf(m_titles)->field(m_grid->horizontalHeader()->logicalIndex(visualColumn));
}

void DBListFrm::setFontSize(int points)
{
    QFont font(QStringLiteral("Meiryo UI"));
    font.setPointSize(qMax(1, points));
    m_grid->setFont(font);
    m_grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
}

int DBListFrm::fontSize() const
{
    return m_grid->font().pointSize();
}

void DBListFrm::ShowList()
{
    QTabWidget* pages = m_window.pageControl();
    if (pages->indexOf(m_page) < 0)
        pages->addTab(m_page, PageCaption);
    redock();
    setWindowTitle(PageCaption);
    show();
}

void DBListFrm::closeList()
{
    hide();
    redock();
    QTabWidget* pages = m_window.pageControl();
    const int index = pages->indexOf(m_page);
    if (index >= 0)
        pages->removeTab(index);
    m_page->setParent(nullptr);
}

bool DBListFrm::isListShown() const
{
    return isFloating() ? isVisible() : m_window.pageControl()->indexOf(m_page) >= 0;
}

int DBListFrm::currentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DBListFrm::setCurrentRow(int row)
{
    if (row < 0 || row >= m_titles->rowCount()) {
        m_grid->setCurrentIndex(QModelIndex());
        return;
    }
    const int column = m_grid->horizontalHeader()->logicalIndexAt(0);
    m_grid->setCurrentIndex(m_titles->index(row, qMax(0, column)));
}

void DBListFrm::onTopLevelChanged(bool floating)
{
    if (!floating)
        return;
    if (m_window.pageControl()->currentWidget() == m_page) {
        if (m_window.st.pmode & 16)
            m_window.st.pmode |= 256;
        else
            m_window.st.pmode &= ~256;
    }
    ++StartDocNum;
    if (LstWidth > 0 && LstHeight > 0)
        resize(LstWidth, LstHeight);
}

void DBListFrm::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    if (isFloating() && StartDocNum != 0) {
        LstWidth = width();
        LstHeight = height();
    }
}

void DBListFrm::redock()
{
    // QDockWidget::setFloating(false) only docks into a main window's dock
    // area; the list goes back into its own page.
    if (!isWindow())
        return;
    setWindowFlags(Qt::Widget);
    if (m_page->layout()->indexOf(this) < 0)
        m_page->layout()->addWidget(this);
    ++StartDocNum;
}

void DBListFrm::dockBack()
{
    ShowList();
    m_window.pageControl()->setCurrentWidget(m_page);
}

void DBListFrm::closeEvent(QCloseEvent* event)
{
    if (m_window.st.pmode & 256) {
        event->ignore();
        m_window.st.pmode &= ~256;
        dockBack();
        return;
    }
    event->accept();
    // Closed while docked or floating without a list to return to: the
    // page goes with it.
    QMetaObject::invokeMethod(this, &DBListFrm::closeList, Qt::QueuedConnection);
}
