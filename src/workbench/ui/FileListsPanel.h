#pragma once

#include <QStringList>
#include <QWidget>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;

/**
 * @short The pending and the processed file lists shown above the
 * workbench in backup mode (`Panel15`).
 *
 * The pending list "【処理前ファイル・リスト】" has "Del" and "Clear" and a
 * context menu with "切り取り(&T)" and "すべてを削除(&A)"; the processed
 * list "【処理後ファイル・リスト】" is filled by the copy run. Entries are
 * bare file names.
 */
class FileListsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit FileListsPanel(QWidget* parent = nullptr);

    QListWidget* pending() const { return m_pending; }
    QListWidget* processed() const { return m_processed; }
    QPushButton* delButton() const { return m_del; }
    QPushButton* clearButton() const { return m_clear; }
    QMenu* menu() const { return m_menu; }
    QAction* cutItem() const { return m_cut; }
    QAction* deleteAllItem() const { return m_deleteAll; }

    QStringList pendingNames() const;
    QStringList processedNames() const;
    void setPendingNames(const QStringList& names);

    /** Deletes the selected pending entries. */
    void deleteSelected();

signals:
    /** The pending list became empty through Del, Clear or the menu. */
    void pendingEmptied();

private:
    QListWidget* m_pending = nullptr;
    QListWidget* m_processed = nullptr;
    QPushButton* m_del = nullptr;
    QPushButton* m_clear = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_cut = nullptr;
    QAction* m_deleteAll = nullptr;
};
