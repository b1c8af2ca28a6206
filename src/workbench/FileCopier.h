#pragma once

#include <QList>
#include <QString>

#include <functional>

/**
 * @short Copies one file into the backup folder so that the target name
 * only ever holds a complete copy.
 *
 * The bytes go to a temporary name in the target folder, which is renamed
 * to the target when the copy is complete (and, for a database, checked).
 * An interrupted or failed copy leaves the target as it was.
 *
 * A Firebird database is copied as a database: the engine is attached to
 * it and put into its physical-backup mode (ALTER DATABASE BEGIN BACKUP),
 * so the file does not change while it is read; after the copy the mode is
 * ended (END BACKUP) and the copy is fixed up with nbackup -F, then opened
 * once to prove it is a usable database. The store the program has open is
 * attached through its own connection string (its server, if it has one);
 * any other database file directly, in this process.
 */
class FileCopier
{
public:
    /** A database the program has open: its file and how to attach to it. */
    struct LiveDatabase
    {
        QString filePath;
        /** "server:path" or the path itself for the embedded engine. */
        QString connection;
    };

    struct Result
    {
        bool ok = false;
        /** Why the copy failed, for the status text. */
        QString error;
        /** The source was copied as a Firebird database and the copy opened. */
        bool verifiedDatabase = false;
    };

    /** Bytes copied and the total, called now and then from the copying thread. */
    using Progress = std::function<void(qint64 done, qint64 total)>;

    void setLiveDatabases(const QList<LiveDatabase>& databases) { m_live = databases; }
    /** The nbackup program (default "nbackup", found on PATH). */
    void setNbackupProgram(const QString& program) { m_nbackup = program; }
    void setUser(const QString& user, const QString& password)
    {
        m_user = user;
        m_password = password;
    }

    /**
     * Copies @p source to @p target. Without @p overwrite an existing
     * target is left alone and the copy fails. Safe to call from a worker
     * thread; @p progress is called from the calling thread.
     */
    Result copy(const QString& source, const QString& target, bool overwrite,
                const Progress& progress = {}) const;

    /** Whether @p path begins with a Firebird database header page. */
    static bool isFirebirdDatabase(const QString& path);

    /** Opens the database @p connection and reads its list of tables in a
     *  read-only transaction; false and @p error when that fails. */
    bool canOpenDatabase(const QString& connection, QString* error) const;

private:
    QString connectionFor(const QString& source) const;

    QList<LiveDatabase> m_live;
    QString m_nbackup = QStringLiteral("nbackup");
    QString m_user;
    QString m_password;
};
