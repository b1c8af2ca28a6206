#pragma once

#include "store/DmLdb.h"
#include "store/SemaphoreFile.h"

#include <QObject>
#include <QPointer>

#include <memory>

#include "store/ui/DBListFrm.h"
class FrmPomkari;
class StoredMessageModel;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * @short The main window's store commands and the store's windows.
 *
 * Opens the store at start-up (caption, title file, semaphore file),
 * and handles DBUpdate, DBConnect, DBSelect, DispMsgDat, DelMsgDat,
 * ExprtMsgFile, SetListFontSize with its two list-menu items, DBFileSet and
 * the connection check on the "DB File処理" page. It connects itself to the
 * window's actions by name and owns the list window, whose page it docks
 * into the window's page control.
 */
class StoreCommands : public QObject
{
    Q_OBJECT
public:
    explicit StoreCommands(FrmPomkari& window, QObject* parent = nullptr);
    ~StoreCommands() override;

    DmLdb& store() { return m_store; }
    SemaphoreFile& semaphore() { return m_semaphore; }
    /** The list dataset: the rows of MAIL_VIEW behind the list window. */
    StoredMessageModel& dataset() { return *m_dataset; }
    DBListFrm* listWindow() const { return m_list; }
    QMenu* listMenu() const { return m_listMenu; }

    /** The services file the settings dialog checks; /etc/services unless set. */
    void setServicesPath(const QString& path) { m_servicesPath = path; }

    /** Title clicks so far; the parity decides the next sort direction. */
    quint32 srtcnum = 0;

    // Command handlers, also run by other commands.
    void DBUpdateExecute();
    void DBConnectExecute();
    void DBSelectExecute();
    void DispMsgDatExecute();
    void DelMsgDatExecute();
    void ExprtMsgFileExecute();
    void SetListFontSizeExecute();
    void S1Click(); ///< list font smaller
    void S2Click(); ///< list font larger
    void DBFileSetExecute();
    void Button19Click(); ///< "接続check"
    void Button20Click(); ///< "・・・" beside the store file box

    /** Title click on grid column @p column: the shared parity rule. */
    void DBGrid1TitleClick(int column);

    /** The smaller and larger list font sizes; never below 1. */
    static int smallerFontSize(int size);
    static int largerFontSize(int size);

    /** Writes the caption into the title file of the data folder. */
    bool SaveWindowTitle();

signals:
    /** The semaphore file of a folder was given up. */
    void semaphoreReleased(const QString& folder);
    /** The semaphore file of a folder was asked for; @p taken is Semafore_Flg. */
    void semaphoreAcquired(const QString& folder, bool taken);

private:
    void DataModuleCreate();
    void buildListMenu();
    void buildConnectionCheck();
    void connectActions();
    void saveSettings();

    void setCaption(const QString& caption);
    void setCommandsEnabled(bool enabled);
    /** DBSelect, DispMsgDat, DelMsgDat, ExprtMsgFile, SetListFontSize. */
    void setFiveEnabled(bool enabled);
    void applyListShortcuts();
    void endBackupAndSending();
    /** The main window stops staying on top (a dialog or the HTML page comes first). */
    void makeWindowNormal();
    bool acquireSemaphore(const QString& folder);
    void releaseSemaphore(const QString& folder);

    /** The automatic display on a row change or a cell click. */
    void autoView();
    /** The current row's key, or false when there is none. */
    bool currentKey(QString* id, QDateTime* date, QString* subject = nullptr,
                    QString* sender = nullptr);
    /** Reads the stored file into mail_dat; false after a reported failure. */
    bool RetrieveMessageFile(const QString& id, const QDateTime& date, QString* fileName,
                             QString* extension);
    bool isEmpty() const;
    QAction* action(const char* name) const;

    FrmPomkari& w;
    DmLdb m_store;
    SemaphoreFile m_semaphore;
    std::unique_ptr<StoredMessageModel> m_dataset;
    QPointer<DBListFrm> m_list;
    QMenu* m_listMenu = nullptr;
    QAction* m_smaller = nullptr;
    QAction* m_larger = nullptr;
    QLineEdit* m_edit9 = nullptr;
    QLineEdit* m_edit10 = nullptr;
    QPushButton* m_button19 = nullptr;
    QPushButton* m_button20 = nullptr;
    QString m_servicesPath = QStringLiteral("/etc/services");
    bool m_inAutoView = false;
};
