#pragma once

#include "workbench/FileCopier.h"
#include "workbench/IdentificationHistory.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class BackupPanel;
class FileBrowser;
class FileListsPanel;
class FrmPomkari;
class QAction;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QToolButton;

/**
 * @short The file workbench and the database file backup in the main
 * window: the page "DB File処理", the file lists above it and the
 * commands DBBackup, FileSetA, FileSetS and ListOnOff.
 *
 * It finds its actions in the window by name, builds its page into
 * TabSheet7 and its lists into the upper panel, restores its settings and
 * side files ($MSK_List.Txt, $RNK_Name.Txt) and writes them back when the
 * window closes.
 */
class WorkbenchCommands : public QObject
{
    Q_OBJECT
public:
    explicit WorkbenchCommands(FrmPomkari& window, QObject* parent = nullptr);
    ~WorkbenchCommands() override;

    /** The databases the program has open, asked for at each copy run. */
    void setLiveDatabases(std::function<QList<FileCopier::LiveDatabase>()> provider)
    {
        m_liveDatabases = std::move(provider);
    }
    /** The nbackup program that fixes up copied databases. */
    void setNbackupProgram(const QString& program) { m_nbackup = program; }

    FileBrowser* browser() const { return m_browser; }
    BackupPanel* panel() const { return m_panel; }
    FileListsPanel* lists() const { return m_lists; }
    QLineEdit* backupFolderBox() const { return m_edit11; }
    QPushButton* backupFolderButton() const { return m_button2; }
    /** The browser's tool buttons by name (btnBrowse, ToolButton22, …). */
    QToolButton* toolButton(const QString& name) const;

    bool backupMode() const { return m_mode; }
    const IdentificationHistory& history() const { return m_history; }

    // Command handlers.
    void DBBackupExecute();
    void FileSetAExecute();
    void FileSetSExecute();
    void ListOnOffExecute();
    /** A double click on the path box: opens or closes the list. */
    void scbPathDblClick();
    void Button16Click(); ///< "バックアップ実行"
    void Button7Click();  ///< "完了"
    void Button2Click();  ///< "・・・" of the backup folder

    /** Remembered widths of the detail columns and how many are kept. */
    QList<int> sColumnWidth;
    int sColumnNum = 16;
    QString Home_HolderPath;
    bool Home_ShowFlg = true;
    QString Backup_HolderPath;
    QString Dlmt_Str;
    int RNK_StrNum = -1;
    bool FirstSearchOver = false;
    bool SerachingFLg = false;

private:
    void buildPage();
    void restore();
    void save();
    void switchBackupMode(bool turnOn);
    void setMode(bool on);
    void closeSendingWorkbench();
    void setSelectionEnabled(bool enabled);
    void setBackupEnabled(bool enabled);
    void showListState();
    void sListViewChange();
    void sListViewDblClick(const QString& path);
    void folderChanged();
    void btnBackClick();
    void btnBrowseClick();
    void ToolButton14Click();
    void ToolButton22Click();
    void viewStyleClick(int style);
    void recordColumnWidths();
    void putBackColumnWidths();
    void headerChanged();
    void footerChanged();
    void delimiterClicked(int index);
    void identificationEnter();
    /** Fills the identification box with the history and shows @p text. */
    void showHistory(const QString& text);
    void masksChanged();
    FileCopier::Result copyResponsively(const FileCopier& copier, const QString& source,
                                        const QString& target, bool overwrite);
    QAction* action(const char* name) const;

    FrmPomkari& w;
    FileBrowser* m_browser = nullptr;
    BackupPanel* m_panel = nullptr;
    FileListsPanel* m_lists = nullptr;
    QLineEdit* m_edit11 = nullptr;
    QPushButton* m_button2 = nullptr;
    QList<QToolButton*> m_toolButtons;
    /** The view style buttons, each with its style as id. */
    QButtonGroup* m_styles = nullptr;
    IdentificationHistory m_history;
    std::function<QList<FileCopier::LiveDatabase>()> m_liveDatabases;
    QString m_nbackup = QStringLiteral("nbackup");
    bool m_mode = false;
    bool m_running = false;
    bool m_fillingHistory = false;
};
