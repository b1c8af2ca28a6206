/*
 * Builds a two-column panel: a pending list with Del, Clear and a context menu on the left, and a
 * processed list on the right. Del, Clear and both menu actions act only on the pending list.
 * Clear and the delete-all action always emit pendingEmptied; Del emits it only when the deletion
 * leaves the list empty; cut deletes without emitting. The name accessors read item texts in list
 * order through one shared helper, and setPendingNames replaces the pending content without
 * emitting anything.
 */
#include "workbench/ui/FileListsPanel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

FileListsPanel::FileListsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel15"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);

    auto* left = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("【処理前ファイル・リスト】")), 1);
    m_del = new QPushButton(QStringLiteral("Del"));
    m_del->setObjectName(QStringLiteral("Button13"));
    m_clear = new QPushButton(QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("Button12"));
    head->addWidget(m_del);
    head->addWidget(m_clear);
    left->addLayout(head);
    m_pending = new QListWidget;
    m_pending->setObjectName(QStringLiteral("ListBox1"));
    m_pending->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(m_pending, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("【処理後ファイル・リスト】")));
    m_processed = new QListWidget;
    m_processed->setObjectName(QStringLiteral("ListBox2"));
    right->addWidget(m_processed, 1);
    row->addLayout(left, 1);
    row->addLayout(right, 1);

    // Parented to the pending list, so the menu is destroyed with it.
    m_menu = new QMenu(m_pending);
    m_menu->setObjectName(QStringLiteral("PopupMenu3"));
    m_cut = m_menu->addAction(QStringLiteral("切り取り(&T)"));
    m_cut->setObjectName(QStringLiteral("Cut1"));
    m_cut->setShortcut(QKeySequence(QStringLiteral("Ctrl+X")));
    m_deleteAll = m_menu->addAction(QStringLiteral("すべてを削除(&A)"));
    m_deleteAll->setObjectName(QStringLiteral("DeleteAll1"));
    m_deleteAll->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    // The keys belong to the list while it has the focus; elsewhere the
    // window's own editing keys apply.
    for (QAction* a : {m_cut, m_deleteAll}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        // Adding each action to the list is what gives its widget-context shortcut a widget to
        // belong to.
        m_pending->addAction(a);
    }
    m_pending->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pending, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_pending->viewport()->mapToGlobal(at)); });

    connect(m_del, &QPushButton::clicked, this, [this] {
        deleteSelected();
        // The count is checked after the deletion, so Del on a partial selection leaves the signal
        // unsent.
        if (m_pending->count() == 0)
            emit pendingEmptied();
    });
    auto clearAll = [this] {
        m_pending->clear();
        emit pendingEmptied();
    };
    connect(m_clear, &QPushButton::clicked, this, clearAll);
    connect(m_deleteAll, &QAction::triggered, this, clearAll);
    // Cut reuses deleteSelected directly and never emits pendingEmptied, even when it removes the
    // last entry.
    connect(m_cut, &QAction::triggered, this, &FileListsPanel::deleteSelected);
}

namespace {

// An empty list gives an empty QStringList.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

} // namespace

QStringList FileListsPanel::pendingNames() const
{
    return itemTexts(m_pending);
}

QStringList FileListsPanel::processedNames() const
{
    return itemTexts(m_processed);
}

void FileListsPanel::setPendingNames(const QStringList& names)
{
    m_pending->clear();
    // Clearing first makes the new names replace the old ones; duplicate names become separate
    // items.
    m_pending->addItems(names);
}

void FileListsPanel::deleteSelected()
{
    // Deleting a QListWidgetItem takes it out of its list; the loop walks the list that
    // selectedItems returned, not the widget's rows.
    for (QListWidgetItem* item : m_pending->selectedItems())
        delete item;
}
