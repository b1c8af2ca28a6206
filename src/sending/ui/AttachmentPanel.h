#pragma once

#include "sending/AttachmentsToSend.h"

#include <QWidget>

class Prompts;
class QAction;
class QListWidget;
class QPushButton;

/**
 * @short The attachments-to-send panel "【添付リスト】" of the workbench.
 *
 * Files come by the open dialog (添付読込) or by a drop while the
 * workbench is open; each shown item has the file's icon, name, MIME type
 * and, as its second detail, the path the senders read. The header
 * `Panel13` hides 添付読込 and Del when it is too narrow for them.
 */
class AttachmentPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AttachmentPanel(Prompts& prompts, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* delButton() const { return m_del; }
    const AttachmentsToSend& attachments() const { return m_attachments; }

    /** Paths the senders attach, in list order. */
    QStringList pathsToSend() const;

    /** Drops are taken only while the workbench is open. */
    void setDropsAccepted(bool accepted);

    /** Adds files as a drop does, in the order given. */
    void addFiles(const QStringList& paths);

    void AddClick();
    void DelClick();
    void Panel13Resize();

    /** The print command that is disabled while the list has the focus. */
    QAction* printAction = nullptr;

    /** Role of an item's path (its second detail). */
    static constexpr int PathRole = Qt::UserRole + 1;
    /** Role of an item's MIME type (its first detail). */
    static constexpr int MimeRole = Qt::UserRole + 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();

    Prompts& m_prompts;
    AttachmentsToSend m_attachments;
    QWidget* m_header = nullptr;
    QListWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_del = nullptr;
    bool m_dropsAccepted = false;
    bool m_printWasEnabled = true;
};
