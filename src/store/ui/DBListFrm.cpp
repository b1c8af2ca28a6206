/*
 * Hosts the stored-message grid as a dock widget placed inside a page widget of its own, which is
 * added to and removed from the main window's page control as the list is shown and closed. When
 * floated, the widget becomes a window; redock puts it back into its page's layout, and closeEvent
 * either docks it back or closes the list depending on bit 256 of the window's pmode. The grid
 * reads the model's rows in batches, and reaching the end, by keyboard or scroll bar, starts a
 * chain of zero-delay timer steps that fetches one batch per step. Column widths and visibility
 * come from the model's columns and are put back on the header after every model reset.
 */
#include "store/ui/DBListFrm.h"

#include "shell/ui/FrmPomkari.h"
#include "store/StoredMessageModel.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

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
    // The row height follows the font's height plus 6 pixels, as setFontSize does.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("ReadErrorNotice"));
    m_notice->setWordWrap(true);
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: #a00000; padding: 3px; }"));
    m_notice->hide();
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_notice);
    contentLayout->addWidget(m_grid);
    setWidget(content);

    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("DBListPage"));
    auto* layout = new QVBoxLayout(m_page);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the widget to the page's layout makes the page its parent, so the page and the widget
    // are kept and deleted together.
    layout->addWidget(this);
    hide();

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &DBListFrm::titleClicked);
    connect(m_grid, &QTableView::clicked, this, [this] { emit cellClicked(); });
    connect(m_grid, &QTableView::doubleClicked, this, [this] { emit doubleClicked(); });
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu is held through a QPointer, so once it has been deleted a right click does
        // nothing.
        if (m_listMenu)
            m_listMenu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
    connect(this, &QDockWidget::topLevelChanged, this, &DBListFrm::onTopLevelChanged);

    // The grid reads rows a batch at a time as it scrolls; the end of the
    // list (Ctrl+End, the scroll bar dragged or scrolled to its end) is the
    // oldest message, so reaching it reads the rest.
    m_grid->installEventFilter(this);
    QScrollBar* bar = m_grid->verticalScrollBar();
    auto atEnd = [this, bar] {
        // The maximum > 0 test keeps a list that fits without scrolling from fetching everything;
        // fetchToEnd(false) reads the rest without moving the current row.
        if (bar->value() == bar->maximum() && bar->maximum() > 0 && m_model &&
            m_model->canFetchMore())
            fetchToEnd(false);
    };
    connect(bar, &QScrollBar::sliderReleased, this, atEnd);
    connect(bar, &QScrollBar::valueChanged, this, atEnd);
}

bool DBListFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+End is taken over only while rows are left to read; otherwise the grid handles it
        // as usual.
        if (key->matches(QKeySequence::MoveToEndOfDocument) && m_model && m_model->canFetchMore()) {
            fetchToEnd(true);
            return true;
        }
    }
    return QDockWidget::eventFilter(watched, event);
}

void DBListFrm::fetchToEnd(bool makeCurrent)
{
    // The request to make the last row current is kept across calls, so Ctrl+End pressed during a
    // fetch started by the scroll bar still moves the current row, and no second chain of steps is
    // started.
    m_fetchMakesCurrent = m_fetchMakesCurrent || makeCurrent;
    if (m_fetching)
        return;
    m_fetching = true;
    QTimer::singleShot(0, this, &DBListFrm::fetchStep);
}

void DBListFrm::fetchStep()
{
    // A model reset clears m_fetching, which ends a chain of steps that is still pending.
    if (!m_fetching)
        return; // the list was opened again or closed meanwhile
    if (m_model && m_model->canFetchMore()) {
        m_model->fetchMore();
        // One batch at a time: the window answers between them.
        QTimer::singleShot(0, this, &DBListFrm::fetchStep);
        return;
    }
    m_fetching = false;
    const bool makeCurrent = m_fetchMakesCurrent;
    m_fetchMakesCurrent = false;
    if (!m_model || m_model->rowCount() == 0)
        return;
    if (makeCurrent) {
        // The current column is kept when moving to the last row; with no current cell,
        // setCurrentRow picks the leftmost visible column.
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid())
            m_grid->setCurrentIndex(m_model->index(m_model->rowCount() - 1, current.column()));
        else
            setCurrentRow(m_model->rowCount() - 1);
    }
    m_grid->scrollToBottom();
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

void DBListFrm::setModel(StoredMessageModel* model)
{
    // The old model's connections to this window are dropped so that its resets no longer reapply
    // columns or clear the notice.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_grid->setModel(model);
    // Each setModel gives the grid a new selection model, so the row-change connection is made
    // again every time.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DBListFrm::rowChanged);
    // The header forgets its sections' sizes when the model resets (open,
    // close, new filter or order); the grid keeps its layout.
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &DBListFrm::reapplyColumns);
        // After a reset, the notice for the old rows goes away and any pending fetch chain stops.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            setReadErrorNotice(QString());
            m_fetching = false;
            m_fetchMakesCurrent = false;
        });
    }
    reapplyColumns();
}

void DBListFrm::setReadErrorNotice(const QString& error)
{
    m_notice->setText(error.isEmpty()
                          ? QString()
                          : QStringLiteral("DB の読み込み中にエラーが発生しました。"
                                           "一覧の行はすべてではない可能性があります。\n") +
                                error);
    m_notice->setVisible(!error.isEmpty());
}

void DBListFrm::reapplyColumns()
{
    if (!m_model)
        return;
    QHeaderView* header = m_grid->horizontalHeader();
    const auto& columns = m_model->columns();
    // Bounded by both the model's column list and the header's section count; a width of zero or
    // less falls back to 100.
    for (int i = 0; i < columns.size() && i < header->count(); ++i) {
        header->setSectionHidden(i, !columns[i].visible);
        header->resizeSection(i, columns[i].width > 0 ? columns[i].width : 100);
    }
}

void DBListFrm::applyColumns(
    const std::array<AppSettings::GridColumn, AppSettings::GridColumnCount>& columns)
{
    if (!m_model)
        return;
    QList<StoredMessageModel::Column> list;
    for (const AppSettings::GridColumn& c : columns)
        list << StoredMessageModel::Column{c.fieldName, c.title, c.width, c.visible};
    m_model->setColumns(list);
    reapplyColumns();
}

std::array<AppSettings::GridColumn, AppSettings::GridColumnCount> DBListFrm::columns() const
{
    // Value-initialized, so without a model every entry is left at its default.
    std::array<AppSettings::GridColumn, AppSettings::GridColumnCount> out{};
    if (!m_model)
        return out;
    const QHeaderView* header = m_grid->horizontalHeader();
    const auto& columns = m_model->columns();
    for (int i = 0; i < AppSettings::GridColumnCount && i < columns.size(); ++i) {
        out[i].fieldName = columns[i].field;
        out[i].title = columns[i].title;
        out[i].visible = columns[i].visible;
        out[i].width = columns[i].width;
        // Widths the user dragged are kept; a hidden column keeps its own.
        if (i < header->count() && !header->isSectionHidden(i) && header->sectionSize(i) > 0)
            out[i].width = header->sectionSize(i);
    }
    return out;
}

void DBListFrm::setFontSize(int points)
{
    QFont font(QStringLiteral("Meiryo UI"));
    // Sizes below 1 point are raised to 1, and the row height is recomputed for the new font.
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
    // The page is added only once; showing the list again while it is already in the page control
    // just redocks and shows it.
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
    // A parentless page tells the destructor it must delete the page itself.
    m_page->setParent(nullptr);
}

bool DBListFrm::isListShown() const
{
    // A floating list counts as shown while its window is visible; a docked one counts as shown
    // while its page is in the page control.
    return isFloating() ? isVisible() : m_window.pageControl()->indexOf(m_page) >= 0;
}

int DBListFrm::currentRow() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void DBListFrm::setCurrentRow(int row)
{
    // A missing model or an out-of-range row clears the current index, so currentRow() then
    // returns -1.
    if (!m_model || row < 0 || row >= m_model->rowCount()) {
        m_grid->setCurrentIndex(QModelIndex());
        return;
    }
    // The logical column at x = 0 is the leftmost section on screen; when there is none, column 0
    // is used.
    const int column = m_grid->horizontalHeader()->logicalIndexAt(0);
    m_grid->setCurrentIndex(m_model->index(row, qMax(0, column)));
}

void DBListFrm::onTopLevelChanged(bool floating)
{
    if (!floating)
        return;
    // When the list page was the current page as it floated, bit 256 of pmode is set to match bit
    // 16; closeEvent reads bit 256 to decide between docking back and closing.
    if (m_window.pageControl()->currentWidget() == m_page) {
        if (m_window.st.pmode & 16)
            m_window.st.pmode |= 256;
        else
            m_window.st.pmode &= ~256;
    }
    ++StartDocNum;
    // The size saved by resizeEvent is restored only when both dimensions were saved.
    if (LstWidth > 0 && LstHeight > 0)
        resize(LstWidth, LstHeight);
}

void DBListFrm::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // Sizes are saved only while floating and only once StartDocNum is nonzero, which
    // onTopLevelChanged and redock make it.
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
    // Turning the window back into a plain child widget takes it out of its own top-level window;
    // it is then put back into its page's layout if it is not there.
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
    // With bit 256 set, closing the floating window is refused and the list returns to its page,
    // which becomes the current page; the bit is cleared so that the next close really closes.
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
