#pragma once

#include "shell/AppSettings.h"

#include <QDockWidget>
#include <QPointer>

#include <array>

class FrmPomkari;
class StoredMessageModel;
#include <QMenu>
class QLabel;
class QTableView;

/**
 * @short The stored-message list window "DBList View".
 *
 * A read-only grid over the list model, one row per stored message. It is
 * normally docked as the last page "DB リストビュー" of the main window's
 * page control; it can be floated out as a window of its own, and closing
 * it then docks it back. The window shows what the model holds; opening,
 * filtering and sorting the rows is the store commands' business, which
 * hear of title clicks, row changes, clicks and double clicks through the
 * signals below.
 */
class DBListFrm : public QDockWidget
{
    Q_OBJECT
public:
    static inline const QString PageCaption = QStringLiteral("DB リストビュー");

    /** Created hidden, so the column settings can be applied before the first show. */
    explicit DBListFrm(FrmPomkari& window);
    ~DBListFrm() override;

    /** The list model; its ten columns are the grid's. */
    void setModel(StoredMessageModel* model);
    QTableView* grid() const { return m_grid; }
    /** The page of the main window's page control that hosts the window. */
    QWidget* page() const { return m_page; }

    /** The list menu shown on the grid. */
    void setListMenu(QMenu* menu) { m_listMenu = menu; }

    /** Applies the column settings: field, title, width and visibility of the ten columns. */
    void
    applyColumns(const std::array<AppSettings::GridColumn, AppSettings::GridColumnCount>& columns);
    /** The columns as they are now (widths and visibility as the user left them). */
    std::array<AppSettings::GridColumn, AppSettings::GridColumnCount> columns() const;

    /** Grid font size in points. */
    void setFontSize(int points);
    int fontSize() const;

    /** Docks the window into the page control as its last page, filling it, and shows it. */
    void ShowList();
    /** Closes the list: hides it and takes its page out of the page control. */
    void closeList();
    /** Whether the list page is in the page control or the window floats. */
    bool isListShown() const;

    /**
     * Shows above the grid that the rows may be incomplete because reading
     * them failed with @p error; an empty @p error takes the notice away.
     * Opening the list again takes it away too.
     */
    void setReadErrorNotice(const QString& error);
    /** The notice above the grid (hidden while the rows read as they should). */
    QLabel* readErrorNotice() const { return m_notice; }

    /**
     * Reads the rest of the rows a batch at a time, the event loop running
     * between batches, then shows the last row; with @p makeCurrent it
     * also becomes the current row. Ctrl+End, and the scroll bar dragged to
     * its end, do this.
     */
    void fetchToEnd(bool makeCurrent);
    /** Whether rows are being read by fetchToEnd(). */
    bool isFetchingToEnd() const { return m_fetching; }

    /** The current row of the grid, -1 when there is none. */
    int currentRow() const;
    void setCurrentRow(int row);

    int StartDocNum = 0;
    int LstWidth = 0;
    int LstHeight = 0;

signals:
    /** The title of grid column @p column was clicked. */
    void titleClicked(int column);
    /** The current row changed. */
    void rowChanged();
    void cellClicked();
    void doubleClicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /** Puts the model's widths and visibility on the grid's sections. */
    void reapplyColumns();
    void onTopLevelChanged(bool floating);
    void redock();
    void dockBack();
    void fetchStep();

    FrmPomkari& m_window;
    QWidget* m_page = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_notice = nullptr;
    StoredMessageModel* m_model = nullptr;
    QPointer<QMenu> m_listMenu;
    bool m_fetching = false;
    bool m_fetchMakesCurrent = false;
};
