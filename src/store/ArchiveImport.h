#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class ParameterTable;

/**
 * @short Imports whole archives into the store.
 *
 * Message files (.eml, .msg), folders (recursively), Maildir folders and
 * mbox files are read with the window's readers and stored as "DB更新"
 * stores a message, many messages to a transaction. One thread reads,
 * several connections store at the same time, each message ID always on
 * the same connection. What was committed stays committed whatever happens
 * later; importing the same archive again overwrites what is there and
 * stores what is missing.
 *
 * On an embedded store whose forced writes are on, the import turns them
 * off for its own duration and flushes the store file after every commit
 * instead (a marker file beside the store remembers the switch until it is
 * turned back on).
 *
 * run() blocks until the import is over; the callbacks are called on the
 * import's own threads, one call at a time. The store must not be open in
 * the calling process's other connections for the forced-writes switch.
 */
class ArchiveImport
{
public:
    struct Options
    {
        QString host;
        /** The store. */
        QString path;
        /** Messages per transaction at most. */
        int batchSize = 2000;
        /** Connections storing at the same time. */
        int connections = 2;
        /** Keep forced writes as they are (every page waits for the disk). */
        bool syncWrites = false;
    };

    /** How far the import has come. */
    struct Progress
    {
        /** Bytes of the sources read and handled, of totalBytes. */
        qint64 doneBytes = 0;
        qint64 totalBytes = 0;
        /** Messages written so far (the last ones not yet committed). */
        int written = 0;
        /** The file (or mbox file and number) handled last. */
        QString current;
    };

    enum class Status
    {
        Done,           ///< every source was read (some messages may have failed)
        Cancelled,      ///< stopped by cancel(); what was committed stays
        StoreNotOpened, ///< the store could not be opened: nothing done
        StoreNotUsable, ///< the store opened but cannot take messages: nothing done
        StoreRefused,   ///< the store refused a commit on the way: the rest was not stored
    };

    /** What happened to the messages. */
    struct Summary
    {
        Status status = Status::Done;
        int stored = 0;
        int updated = 0;
        int skipped = 0;
        int failed = 0;
        /** Reason → number of messages. */
        QMap<QString, int> skipReasons;
        QMap<QString, int> failReasons;
        /** Files inside folders that are not messages, left alone. */
        int ignored = 0;
        /** Why the store could not be opened, used or written (see status). */
        QString error;
        double seconds = 0;
        qint64 totalBytes = 0;
    };

    explicit ArchiveImport(Options options);

    /** Progress after each message (and once at the end). */
    std::function<void(const Progress&)> onProgress;
    /** A path or message that could not be imported, and why. */
    std::function<void(const QString& where, const QString& reason)> onFailure;
    /**
     * Called on the calling thread once the store is open, before the
     * first message is read. The engine's client library sets handlers of
     * its own for SIGINT and SIGTERM (they shut every connection down) when
     * the first connection opens: a program that stops the import on those
     * signals sets its own handlers here, after the library's.
     */
    std::function<void()> onStarted;
    /** Something went wrong that leaves the messages stored. */
    std::function<void(const QString& text)> onWarning;

    /** Imports the messages found under @p paths. */
    Summary run(const QStringList& paths, ParameterTable& parameters);

    /**
     * Stops the import between messages; what is whole is committed. Safe
     * from any thread and from a signal handler.
     */
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

private:
    Options m_options;
    std::atomic<bool> m_cancelled{false};
};
