#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class DmLdb;
class HistoryBox;
class Prompts;
class QLabel;
class QLineEdit;
class QPushButton;
struct MainState;

/**
 * @short The database settings dialog "DB設定": host, store file with its
 * history, reconnection, structure upgrade, semaphore move, and the
 * "gds_db" entry of the services file.
 */
class DBSetFrm : public QDialog
{
    Q_OBJECT
public:
    /** What the dialog asks of the window that opened it. */
    struct Hooks
    {
        /** Sets the main window's caption (the title file is written later). */
        std::function<void(const QString&)> setCaption;
        /** Enables or disables DBConnect and DBSelect. */
        std::function<void(bool)> setCommandsEnabled;
        /** Takes the semaphore file of a folder; returns Semafore_Flg. */
        std::function<bool(const QString&)> acquireSemaphore;
        /** Gives up the semaphore file of a folder. */
        std::function<void(const QString&)> releaseSemaphore;
    };

    static inline const QString HistoryFileName = QStringLiteral("$DBFilePath.Txt");
    static inline const QString ServiceEntry = QStringLiteral(
        "gds_db           3050/tcp                           #Borland InterBase Server");

    /** Creation: keeps the old host and store file, loads the history. */
    DBSetFrm(DmLdb& store, MainState& st, Prompts& prompts, const Hooks& hooks,
             QWidget* parent = nullptr);
    ~DBSetFrm() override;

    /** The services file checked and extended; /etc/services unless set. */
    void setServicesPath(const QString& path) { m_servicesPath = path; }
    QString servicesPath() const { return m_servicesPath; }

    QLineEdit* hostBox() const { return m_host; }
    HistoryBox* fileBox() const { return m_file; }
    QLabel* serviceLabel() const { return m_serviceLabel; }
    QPushButton* registerButton() const { return m_register; }
    QPushButton* okButton() const { return m_ok; }

    /** The services-file check run when the dialog is shown. */
    void checkServices();

    void Button1Click();      ///< "登録"
    void SpeedButton1Click(); ///< "…"
    void BitBtn3Click();      ///< OK
    void BitBtn2Click();      ///< Cancel
    void BitBtn1Click();      ///< Close

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    /** Whether a line of the services file names the service. */
    bool servicesHasEntry(bool* readable = nullptr) const;
    void reconnect();
    void moveSemaphore();
    static QString folderOf(const QString& path);

    DmLdb& m_store;
    MainState& st;
    Prompts& m_prompts;
    Hooks m_hooks;
    QString m_oldHost;
    QString m_oldPath;
    QString m_servicesPath = QStringLiteral("/etc/services");
    bool m_closedOnce = false;

    QLabel* m_serviceLabel = nullptr;
    QPushButton* m_register = nullptr;
    QLineEdit* m_host = nullptr;
    HistoryBox* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};
