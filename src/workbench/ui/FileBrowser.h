#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QFileSystemModel;
class QListView;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QToolBar;
class QToolButton;
class QTreeView;
class QAbstractItemView;

/**
 * @short The workbench's folder browser: a folder tree, a file list and a
 * path box that always show the same folder.
 *
 * The path box `scbPath` holds the root and the folders from the root down
 * to the current one (its first entry is the root). The tree `sTreeView`
 * shows the folders below the root. The list `sListView` is filled on
 * request from the current folder, folders first and then files, each
 * sorted by name; it does not follow later changes of the file system. A
 * filter decides which files it shows (folders are always shown).
 *
 * The list has four view styles: 0 large icons, 1 small icons, 2 list,
 * 3 details (name, size, type, date modified).
 */
class FileBrowser : public QWidget
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn,
        SizeColumn,
        TypeColumn,
        DateColumn,
        ColumnCount
    };

    explicit FileBrowser(QWidget* parent = nullptr);

    /** The tool bar, where the browser's buttons and commands go. */
    QToolBar* toolBar() const { return m_toolBar; }
    QComboBox* pathBox() const { return m_pathBox; }
    QTreeView* tree() const { return m_tree; }
    QSplitter* splitter() const { return m_splitter; }
    /** The view of the current style. */
    QAbstractItemView* listView() const;
    QTreeView* detailsView() const { return m_details; }

    QString root() const { return m_root; }
    /** Makes @p folder the root and the current folder; false when it is no folder. */
    bool setRoot(const QString& folder);
    QString currentFolder() const { return m_current; }
    /** Goes to @p folder (below the root, or the root itself). */
    bool setCurrentFolder(const QString& folder);
    /** The path box's current entry: 0 for the root. */
    int pathIndex() const;

    /** Files the list shows; folders are always shown. */
    void setFileFilter(std::function<bool(const QString& name)> filter)
    {
        m_filter = std::move(filter);
    }

    /** Fills the list from the current folder. */
    void fill();
    /** Empties the list. */
    void empty();
    bool isFilled() const;
    int itemCount() const;
    /** The names in the list, in list order. */
    QStringList names() const;
    /** Full path of the selected item; empty when none is selected. */
    QString selectedPath() const;
    /** Selects the item named @p name. */
    bool select(const QString& name);

    int viewStyle() const { return m_style; }
    void setViewStyle(int style);

    /** Widths of the detail columns. */
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

    bool isTreeShown() const;
    void setTreeShown(bool shown);
    /** Reads the folder tree again from its top item. */
    void refreshTree();

signals:
    /** The list's content or selection changed. */
    void listChanged();
    /** The current folder is about to change. */
    void folderAboutToChange();
    /** The current folder changed (tree, path box, list or the up button). */
    void folderChanged();
    /** An item of the list was double-clicked; @p path is its full path. */
    void itemActivated(const QString& path);
    /** The list got or lost the keyboard focus. */
    void listFocusChanged(bool hasFocus);
    /** The path box was double-clicked. */
    void pathBoxDoubleClicked();
    /** The list was double-clicked with nothing selected. */
    void emptyListDoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void setFolderModel();
    void syncPathBox();
    void syncTree();
    void onTreeChanged();
    void onPathBoxActivated(int index);
    void onDoubleClicked(const QModelIndex& index);

    QToolBar* m_toolBar = nullptr;
    QComboBox* m_pathBox = nullptr;
    QSplitter* m_splitter = nullptr;
    QTreeView* m_tree = nullptr;
    QFileSystemModel* m_folders = nullptr;
    QStackedWidget* m_views = nullptr;
    QListView* m_icons = nullptr;
    QTreeView* m_details = nullptr;
    QStandardItemModel* m_items = nullptr;
    std::function<bool(const QString&)> m_filter;
    QString m_root;
    QString m_current;
    int m_style = 0;
    bool m_syncing = false;
};
