/*
 * A widget with a header row holding add and delete buttons above a list of files to attach. Files
 * from the open dialog or a drop go into m_attachments, and rebuild fills the list from its shown
 * items, each row storing the path and MIME type; pathsToSend reads the paths back from the rows.
 * An event filter on the header hides buttons as it narrows, and one on the list disables
 * printAction while the list has focus and restores it afterwards.
 */
#include "sending/ui/AttachmentPanel.h"

#include "shell/Prompts.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

AttachmentPanel::AttachmentPanel(Prompts& prompts, QWidget* parent)
    : QWidget(parent), m_prompts(prompts)
{
    setObjectName(QStringLiteral("AttachmentPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("Panel13"));
    // The Ignored horizontal policy and SetNoConstraint let the header shrink below its buttons'
    // width; Panel13Resize handles that by hiding them.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSizeConstraint(QLayout::SetNoConstraint);
    row->addWidget(new QLabel(QStringLiteral("【添付リスト】")));
    m_add = new QPushButton(QStringLiteral("添付読込"));
    m_add->setObjectName(QStringLiteral("AttachmentAdd"));
    m_del = new QPushButton(QStringLiteral("Del"));
    m_del->setObjectName(QStringLiteral("AttachmentDel"));
    for (QPushButton* b : {m_add, m_del}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(0);
        row->addWidget(b);
    }
    row->addStretch(1);
    connect(m_add, &QPushButton::clicked, this, &AttachmentPanel::AddClick);
    connect(m_del, &QPushButton::clicked, this, &AttachmentPanel::DelClick);
    // Delivers the header's resize events to eventFilter.
    m_header->installEventFilter(this);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ListView3"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Delivers the list's focus events to eventFilter.
    m_list->installEventFilter(this);
    layout->addWidget(m_header);
    layout->addWidget(m_list, 1);
}

// Paths come from the list rows in display order, so deletions made in DelClick are reflected.
QStringList AttachmentPanel::pathsToSend() const
{
    QStringList paths;
    for (int i = 0; i < m_list->count(); ++i)
        paths << m_list->item(i)->data(PathRole).toString();
    return paths;
}

void AttachmentPanel::setDropsAccepted(bool accepted)
{
    m_dropsAccepted = accepted;
    setAcceptDrops(accepted);
}

// Every path is passed to m_attachments first and the list is rebuilt once at the end.
void AttachmentPanel::addFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        m_attachments.add(path);
    rebuild();
}

void AttachmentPanel::rebuild()
{
    // Matching by extension avoids reading file contents; when the theme lacks the specific icon
    // the generic one is tried, and if both are missing the item has a null icon.
    static const QMimeDatabase mimes;
    m_list->clear();
    for (const AttachmentsToSend::Item& a : m_attachments.shown()) {
        const QMimeType type = mimes.mimeTypeForFile(a.path, QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        auto* item = new QListWidgetItem(icon, a.name, m_list);
        item->setData(MimeRole, type.name());
        item->setData(PathRole, a.path);
        item->setToolTip(type.name() + QLatin1Char('\n') + a.path);
    }
}

void AttachmentPanel::AddClick()
{
    Prompts::FileDialog dialog;
    dialog.filter = QStringLiteral(
        "pdfファイル (*.pdf)|*.pdf|Excelファイル (*.xlsx)|*.xlsx|Wordファイル (*.docx)|*.docx|"
        "テキストファイル(*.txt)|*.txt|全てのファイル(*.*)|*.*");
    const QStringList files = m_prompts.openFileNames(dialog);
    if (files.isEmpty())
        return;
    // Only the first chosen file is added, even if the dialog returned several.
    addFiles({files.first()});
}

// Row indices are collected in ascending order and passed together to removeShown, then items are
// taken from the highest index down so earlier removals do not shift later ones; rows 1 and 3 are
// removed as 3, then 1.
void AttachmentPanel::DelClick()
{
    m_del->setEnabled(false);
    QList<int> rows;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->isSelected())
            rows << i;
    }
    m_attachments.removeShown(rows);
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        delete m_list->takeItem(*it);
    m_del->setEnabled(true);
}

// Thresholds scale with DPI: at 96 dpi the add button shows from 190 px and delete from 140 px; at
// 192 dpi these become 380 and 280.
void AttachmentPanel::Panel13Resize()
{
    const int dpi = m_header->logicalDpiX();
    m_add->setVisible(m_header->width() >= 190 * dpi / 96);
    m_del->setVisible(m_header->width() >= 140 * dpi / 96);
}

bool AttachmentPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        Panel13Resize();
    // Saving the state on focus in and restoring it on focus out returns printAction to whatever
    // it was before the list took focus.
    if (watched == m_list && printAction) {
        if (event->type() == QEvent::FocusIn) {
            m_printWasEnabled = printAction->isEnabled();
            printAction->setEnabled(false);
        } else if (event->type() == QEvent::FocusOut) {
            printAction->setEnabled(m_printWasEnabled);
        }
    }
    // Events are never consumed, so the header and list still handle them.
    return QWidget::eventFilter(watched, event);
}

namespace {

// Only local URLs naming existing regular files count; directories and remote URLs are dropped.
QStringList localFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
                files << url.toLocalFile();
        }
    }
    return files;
}

} // namespace

// Entering uses the same test as moving, so acceptance shows from the first moment.
void AttachmentPanel::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void AttachmentPanel::dragMoveEvent(QDragMoveEvent* event)
{
    // Copy is preferred when offered, otherwise Link; a drag offering only Move is refused.
    const Qt::DropActions offered = event->possibleActions();
    if (!m_dropsAccepted || localFiles(event->mimeData()).isEmpty() ||
        !(offered & (Qt::CopyAction | Qt::LinkAction))) {
        event->ignore();
        return;
    }
    event->setDropAction(offered & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event->accept();
}

void AttachmentPanel::dropEvent(QDropEvent* event)
{
    const QStringList files = localFiles(event->mimeData());
    if (!m_dropsAccepted || files.isEmpty()) {
        event->ignore();
        return;
    }
    // The drop is accepted before addFiles runs, with the same Copy-over-Link choice as
    // dragMoveEvent.
    event->setDropAction(event->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                                                   : Qt::LinkAction);
    event->accept();
    addFiles(files);
}
