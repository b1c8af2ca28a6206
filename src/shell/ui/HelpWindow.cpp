/*
 * Presents a manual in a window with a contents tree and a filtered keyword list beside a browser
 * page. Each list entry stores its page reference under kRefRole, and every selection goes through
 * openPage. openPage resolves that reference against the manual's folder. Closing only hides the
 * window, so showContents and showKeywords can reuse it: each picks a tab, loads a page if needed
 * and brings the window forward.
 */
#include "shell/ui/HelpWindow.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kRefRole = Qt::UserRole;

// Mirrors the section tree recursively. A null parent puts items at the top level of tree,
// otherwise under parent, and each item keeps its ref for openPage.
void addSections(QTreeWidgetItem* parent, QTreeWidget* tree,
                 const QList<HelpManual::Section>& sections)
{
    for (const HelpManual::Section& s : sections) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, s.title);
        item->setData(0, kRefRole, s.ref);
        addSections(item, tree, s.children);
    }
}

} // namespace

HelpWindow::HelpWindow(const QString& manualFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_manual(manualFolder)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(m_manual.title().isEmpty() ? QStringLiteral("Pomkari ヘルプ")
                                              : m_manual.title());
    // Closing hides the window instead of deleting it, so the same window and its browsing state
    // serve the next help command.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(900, 640);

    m_contents = new QTreeWidget;
    m_contents->setObjectName(QStringLiteral("Contents"));
    m_contents->setHeaderHidden(true);

    auto* keywordPage = new QWidget;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("KeywordSearch"));
    m_search->setPlaceholderText(QStringLiteral("キーワードを入力"));
    m_search->setClearButtonEnabled(true);
    m_keywords = new QListWidget;
    m_keywords->setObjectName(QStringLiteral("KeywordList"));
    auto* keywordLayout = new QVBoxLayout(keywordPage);
    keywordLayout->setContentsMargins(4, 4, 4, 4);
    keywordLayout->addWidget(m_search);
    keywordLayout->addWidget(m_keywords, 1);

    m_navigation = new QTabWidget;
    m_navigation->setObjectName(QStringLiteral("HelpNavigation"));
    m_navigation->addTab(m_contents, QStringLiteral("目次"));
    m_navigation->addTab(keywordPage, QStringLiteral("キーワード"));

    m_page = new QTextBrowser;
    m_page->setObjectName(QStringLiteral("HelpPage"));
    m_page->setOpenLinks(true);
    m_page->setOpenExternalLinks(true);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_navigation);
    splitter->addWidget(m_page);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 660});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    fillContents();
    fillKeywords(QString());

    // Activation and a plain click are both connected, so a single click opens the section's page.
    connect(m_contents, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { openPage(item->data(0, kRefRole).toString()); });
    connect(m_contents, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { openPage(item->data(0, kRefRole).toString()); });
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::fillKeywords);
    connect(m_search, &QLineEdit::returnPressed, this, &HelpWindow::openChosenKeyword);
    connect(m_keywords, &QListWidget::itemActivated, this, [this] { openChosenKeyword(); });
    connect(m_keywords, &QListWidget::itemClicked, this, [this] { openChosenKeyword(); });

    // When the manual reports an error, its message is shown in the page area instead of a blank
    // view.
    if (m_manual.hasError())
        m_page->setPlainText(m_manual.errorString());
}

void HelpWindow::fillContents()
{
    m_contents->clear();
    addSections(nullptr, m_contents, m_manual.sections());
    m_contents->expandAll();
}

void HelpWindow::fillKeywords(const QString& text)
{
    m_keywords->clear();
    for (const HelpManual::Keyword& k : m_manual.findKeywords(text)) {
        auto* item = new QListWidgetItem(k.name, m_keywords);
        item->setData(kRefRole, k.ref);
    }
    // Preselecting the first match lets Return in the search field open it without touching the
    // list.
    if (m_keywords->count() > 0)
        m_keywords->setCurrentRow(0);
}

void HelpWindow::openChosenKeyword()
{
    QListWidgetItem* item = m_keywords->currentItem();
    if (!item && m_keywords->count() > 0)
        item = m_keywords->item(0);
    if (item)
        openPage(item->data(kRefRole).toString());
}

void HelpWindow::openPage(const QString& ref)
{
    // Entries with no reference open nothing and leave the current page as it is.
    if (ref.isEmpty())
        return;
    const QString folder = m_manual.folder();
    // A folder starting with ':' is a Qt resource path. For example, ':/manual' gives the base
    // 'qrc:/manual/', and ref 'intro.html' resolves to 'qrc:/manual/intro.html'. Other folders
    // become file URLs; the trailing slash makes a ref resolve inside the folder rather than
    // beside it.
    const QUrl base = folder.startsWith(QLatin1Char(':'))
                          ? QUrl(QStringLiteral("qrc") + folder + QLatin1Char('/'))
                          : QUrl::fromLocalFile(folder + QLatin1Char('/'));
    m_page->setSource(base.resolved(QUrl(ref)));
}

void HelpWindow::bringToFront()
{
    // A minimized window is restored first, since show alone would leave it minimized.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HelpWindow::showContents()
{
    m_navigation->setCurrentIndex(0);
    if (QTreeWidgetItem* first = m_contents->topLevelItem(0))
        m_contents->setCurrentItem(first);
    // The contents command always returns to the manual's start page.
    openPage(m_manual.startPage());
    bringToFront();
}

void HelpWindow::showKeywords()
{
    m_navigation->setCurrentIndex(1);
    // The keyword command keeps the open page and loads the start page only when nothing has been
    // shown yet.
    if (m_page->source().isEmpty())
        openPage(m_manual.startPage());
    bringToFront();
    // Selecting the search text means that typing replaces the previous filter.
    m_search->setFocus();
    m_search->selectAll();
}
