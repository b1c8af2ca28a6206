#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * @short The store's data module: the single Firebird connection.
 *
 * Holds the connection to one store file, embedded in this process or
 * through a Firebird server, and everything about choosing it: the store
 * location rule (ApplyStoreLocation), the main window's caption and title
 * file, the on-disk structure check with its gfix upgrade, and connecting
 * on demand. Statements run on database(), which opens the connection with
 * the parameters last applied when it is closed.
 *
 * The connection uses Qt's QIBASE driver as the program's user; its
 * character set is UTF8 (UNICODE_FSS would turn characters outside the Basic
 * Multilingual Plane, such as emoji, into garbage on their way to the
 * columns).
 */
class DmLdb : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kUserName = "orvintel";
    static constexpr const char* kPassword = "quembolt";
    static constexpr const char* kConnectOptions = "ISC_DPB_LC_CTYPE=UTF8";

    /** What ApplyStoreLocation makes of a host and a store path. */
    struct StoreTarget
    {
        QString Database;
        QString Server;
        QString caption;
    };

    /** An on-disk structure version, as MON$Database reports it. */
    struct StoreFormat
    {
        int major = 0;
        int minor = 0;
    };

    explicit DmLdb(QObject* parent = nullptr);
    ~DmLdb() override;

    /** The location rule: embedded for an empty host or one containing
     *  "localhost" (any letter case), else host + ":" + file name. */
    static StoreTarget storeTarget(const QString& host, const QString& path);

    /** The configured host (Ldb_Host1) and store file (Ldb_Path1). */
    void setStoreLocation(const QString& host, const QString& path);
    QString host() const { return m_host; }
    QString path() const { return m_path; }

    /** The data folder, where the title file is written. */
    void setDataFolder(const QString& folder) { m_dataFolder = folder; }
    QString dataFolder() const { return m_dataFolder; }

    /** The program folder, where FB5(x64)/gfix is looked for. */
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }

    /** Sets Database, Server and the caption from the configured location. */
    void ApplyStoreLocation();
    /** The connection's database and server as last applied. */
    QString databaseParameter() const { return m_target.Database; }
    QString serverParameter() const { return m_target.Server; }
    /** The main window's caption: "Pomkari -- …", or "Pomkari" after a failed start. */
    QString caption() const { return m_caption; }

    /** Writes the caption and a line break to the data folder's "$FormTitle.txt",
     *  UTF-8 with a byte-order mark. */
    bool SaveWindowTitle();

    /**
     * The start-up steps: close, apply the location, open, check the
     * on-disk structure (upgrading 13.0 without asking), save the title.
     * A failure makes the caption "Pomkari" and reports nothing.
     * Returns whether the store is open.
     */
    bool DataModuleCreate();

    /** Opens the connection with the parameters last applied. */
    bool open();
    void close();
    bool isOpen() const;
    /** The last connection error's text. */
    QString lastError() const { return m_lastError; }
    /** Whether the last open was refused because another program has the store open. */
    bool heldElsewhere() const { return m_heldElsewhere; }

    /**
     * Whether the embedded store file @p path is refused because another
     * program (another copy of the window, an import) has it open: the
     * engine of one process keeps the file to itself.
     */
    static bool heldByAnotherProgram(const QString& path);
    /** What the user is told when another program has the store @p path open. */
    static QString heldByAnotherProgramMessage(const QString& path);

    /** The connection, opened on demand (check isOpen() afterwards). */
    QSqlDatabase database();

    /**
     * Connection check of the database file page: takes @p host and
     * @p path as the configured location, applies it, saves the title,
     * then opens and closes the connection. Leaves the store disconnected.
     * Returns whether the store could be opened.
     */
    bool checkConnection(const QString& host, const QString& path);

    /** Whether DBConnect and DBSelect are enabled. */
    bool commandsEnabled() const { return m_commandsEnabled; }

    /** The open store's on-disk structure, from MON$Database (or the
     *  injected value); nothing when it cannot be read. */
    std::optional<StoreFormat> storeFormat();
    /** Tests inject the structure version that storeFormat() reports. */
    void setStoreFormatOverride(std::optional<StoreFormat> format) { m_formatOverride = format; }

    /** True for the structure the upgrade is for: exactly 13.0. */
    static bool needsUpgrade(const StoreFormat& format)
    {
        return format.major == 13 && format.minor == 0;
    }

    /** The gfix to run: programFolder()/FB5(x64)/gfix when it exists, else "gfix". */
    QString gfixProgram() const;
    /** "-upgrade", the store path unchanged, "-user", "sysdba", "-pass", "vintorpel". */
    QStringList gfixArguments() const;

    /**
     * Closes the store, runs gfix on the store file and waits for it while
     * the event loop runs, then reconnects. The tool's output and exit code
     * are not examined; a tool that cannot be started ends the wait.
     */
    void UpgradeStoreFormat();

signals:
    void captionChanged(const QString& caption);
    /** DBConnect and DBSelect become enabled or disabled. */
    void commandsEnabledChanged(bool enabled);

private:
    void setCommandsEnabled(bool enabled);
    void setCaption(const QString& caption);

    QString m_connectionName;
    QString m_host;
    QString m_path;
    QString m_dataFolder;
    QString m_programFolder;
    StoreTarget m_target;
    QString m_caption = QStringLiteral("Pomkari");
    QString m_lastError;
    bool m_heldElsewhere = false;
    bool m_commandsEnabled = false;
    std::optional<StoreFormat> m_formatOverride;
};
