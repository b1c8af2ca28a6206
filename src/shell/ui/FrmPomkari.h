#pragma once

#include "shell/AppSettings.h"
#include "shell/ui/MainState.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class MessageViewer;
class QAbstractItemModel;
class ParameterTable;
class Prompts;
class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolBar;

/**
 * @short The main window: regions, pages, commands, status bar.
 *
 * It builds the command actions from the command table, lays out the
 * regions and pages, and keeps the state the command handlers share. The
 * handlers of each subsystem live in their own classes and reach the window
 * through the accessors below.
 */
class FrmPomkari : public QMainWindow
{
    Q_OBJECT
public:
    /** Page indexes of PageControl1, in tab order. */
    enum Page
    {
        TabSheet4 = 0, ///< "HTML"
        TabSheet2,     ///< "添付ファイルⅠ"
        TabSheet5,     ///< "添付ファイルⅡ"
        TabSheet1,     ///< "書誌情報"
        TabSheet3,     ///< "パラメータ設定"
        TabSheet6,     ///< "Data"
        TabSheet7,     ///< "DB File処理"
        TabSheet8,     ///< "Mail 送信"
    };

    struct Options
    {
        /** Program folder with a trailing separator. */
        QString programPath;
        /** Data folder chosen at start-up, without a trailing separator. */
        QString dataPath;
        /** Settings file path. */
        QString iniFilePath;
        /** Theme chosen on the command line, or -1. */
        int commandLineTheme = -1;
    };

    FrmPomkari(const Options& options, Prompts& prompts, QWidget* parent = nullptr);
    ~FrmPomkari() override;

    MainState st;

    /** The reader that fills the views; set when the handlers are wired. */
    MessageViewer* messageViewer() const { return m_viewer; }
    void setMessageViewer(MessageViewer* viewer) { m_viewer = viewer; }

    QAction* action(const QString& name) const { return m_actions.value(name); }
    const QHash<QString, QAction*>& actions() const { return m_actions; }
    ParameterTable& parameters() const { return *m_params; }
    /** Settings as restored at creation; written back at close. */
    AppSettings& settings() { return m_settings; }
    Prompts& prompts() const { return m_prompts; }

    QTabWidget* pageControl() const { return m_pageControl; }
    QTextEdit* editor() const { return m_editor; }
    /**
     * The sending workbench's template editor takes part in the editing
     * features (font bar, caret position, printing) while the workbench is
     * open; the message text view does otherwise.
     */
    void setTemplateEditor(QTextEdit* editor);
    /** The template editor while MLSender is checked, else the message text view. */
    QTextEdit* editorInUse() const;
    QLineEdit* edit(int number) const { return m_edits.value(number - 1); }
    QListWidget* listView1() const { return m_listView1; }
    QListWidget* listView2() const { return m_listView2; }
    QPlainTextEdit* memo1() const { return m_memo1; }
    QPlainTextEdit* memo2() const { return m_memo2; }
    QWidget* htmlPage() const;
    QTableWidget* valueListEditor() const { return m_valueList; }
    QMenu* contextMenu() const { return m_contextMenu; }
    QToolBar* buttonBar() const { return m_buttonBar; }
    QToolBar* fontBar() const { return m_fontBar; }

    /** Shows or hides a page's tab; a hidden page can still be selected. */
    void setPageVisible(Page page, bool visible);
    bool isPageVisible(Page page) const;

    /** Status bar panel 0..2. */
    void setStatusText(int panel, const QString& text);
    QString statusText(int panel = 2) const;

    /** Empties the record, the views and the attachment lists. */
    void ClearMessageView();

    /** True once the window has gone through its close. */
    bool isClosed() const { return m_closed; }

    /** True after a theme change or scope switch asked for a new process. */
    bool restartRequested() const { return m_restartRequested; }

    /** Closes the window and asks for a new process to be started. */
    void Restart();

    /** Removes a folder with everything below it; warns when it stays. */
    bool DeleteFolder(const QString& path);

signals:
    /** The close query begins: outside references are to be released. */
    void closing();
    /** The window is closing with settings to be written. */
    void aboutToSave();

    /** Emitted once the window has closed when a restart was asked for. */
    void restartNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void buildRegions();
    void buildPages();
    void buildMenus();
    void buildBars();
    void buildStatusBar();
    void connectCommands();
    void registerShortcuts();
    /** Connects an editor's text and caret changes to the status and font bars. */
    void followEditor(QTextEdit* editor);
    /** The font name, size and colour boxes of the font bar. */
    QList<QComboBox*> fontBarBoxes() const;
    void applyScaling();
    void refreshValueList();

    void FormCloseQuery();
    void FormClose();
    void restoreSettings(bool themeFromCommandLine);
    void collectSettings();

    void ApplyTheme(int number);
    void ThemeExecute(int number);
    void DispTAB1Execute();
    void DispTAB3Execute();
    void PageControl1Change(int index);
    void PramExpExecute();
    void PramInpExecute();
    void ValueListEditor1Exit();
    void FontBarShowExecute();
    void ButtonBarShowExecute();
    void EditorPrintExecute();
    void EditorSelectionChange();
    void ShowCaretPosition();
    void applyFontFromBar();
    void TitleDoubleClick();
    void FormActivate();
    void FormDeactivate();
    void removeExecuteFile(const QAbstractItemModel* list, int first, int last);

    Prompts& m_prompts;
    MessageViewer* m_viewer = nullptr;
    ParameterTable* m_params;
    QHash<QString, QAction*> m_actions;
    AppSettings m_settings;
    bool m_themeFromCommandLine = false;
    bool m_restartRequested = false;
    bool m_closed = false;
    bool m_updatingValueList = false;

    QWidget* m_panel1 = nullptr;
    QTextEdit* m_editor = nullptr;
    QPointer<QTextEdit> m_templateEditor;
    QLabel* m_dropHint = nullptr;
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_pageControl = nullptr;
    QList<QWidget*> m_pages;
    QList<QLineEdit*> m_edits;
    QListWidget* m_listView1 = nullptr;
    QListWidget* m_listView2 = nullptr;
    QPlainTextEdit* m_memo1 = nullptr;
    QPlainTextEdit* m_memo2 = nullptr;
    QTableWidget* m_valueList = nullptr;
    QList<QLabel*> m_statusPanels;
    QToolBar* m_buttonBar = nullptr;
    QToolBar* m_fontBar = nullptr;
    QFontComboBox* m_fontName = nullptr;
    QComboBox* m_fontSize = nullptr;
    QComboBox* m_colorBox = nullptr;
    QAction* m_colorBoxAction = nullptr;
    QMenu* m_contextMenu = nullptr;
};
