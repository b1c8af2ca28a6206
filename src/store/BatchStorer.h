#pragma once

#include "reading/BibliographicRecord.h"
#include "store/GramIndex.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class DmLdb;

/**
 * @short Stores many messages the way "DB更新" stores one, sharing a transaction.
 *
 * Each message is written with the very statements of MessageStorer
 * (insert the index row, update it when the key exists; the same for the
 * data row) and its rules (received date format, type codes, body with
 * CR LF line ends). Several messages share one transaction, and each is
 * wrapped in a savepoint: a message whose rows cannot both be written is
 * rolled back to that savepoint, so after commit() every message is either
 * stored whole or not at all. Messages not yet committed are rolled back
 * when the storer goes away (or the process dies), which leaves the store
 * as it was after the last commit; storing the same messages again then
 * completes the work.
 *
 * Text values longer than their column are refused before anything is
 * written; the widths are read from the store's own schema.
 *
 * In a store with the search's candidate index, each message is also given
 * a number and its grams are added to the postings the commit writes, in
 * the same transaction as the messages.
 */
class BatchStorer
{
public:
    /** One message to store: the record as the reader filled it and the file. */
    struct Message
    {
        BibliographicRecord record;
        /** The stored file's name with its extension, without folder. */
        QString fileName;
        /** The stored file's bytes, unchanged. */
        QByteArray bytes;
        /** The body text as stored and the message's grams, when worked
         *  out beforehand (see prepare()). */
        std::optional<QString> storedBody;
        std::optional<std::vector<GramIndex::Gram>> grams;
    };

    /** The grams the candidate index keeps for @p message (safe on any thread). */
    static std::vector<GramIndex::Gram> grams(const Message& message);

    /**
     * Works out @p message's stored body text and, for an indexed store
     * (@p withGrams), its grams, so that store() need not: for a thread
     * that reads messages while another stores them.
     */
    static void prepare(Message& message, bool withGrams);

    enum class Result
    {
        Stored,         ///< new key: both rows inserted
        Updated,        ///< key already stored: both rows overwritten
        Refused,        ///< blank message ID: nothing written
        BadDate,        ///< received date not convertible: nothing written
        IndexRowFailed, ///< index row refused: nothing written
        DataRowFailed,  ///< data row refused: nothing written
        /** Another transaction holds the rows (a deadlock or lock conflict
         *  the engine broke up): nothing written; commit or roll back to
         *  let the other transaction go on, then store the message again. */
        Busy,
    };

    struct Outcome
    {
        Result result = Result::Refused;
        /** Why the message was not stored, in the program's words. */
        QString reason;
        bool written() const { return result == Result::Stored || result == Result::Updated; }
    };

    explicit BatchStorer(DmLdb& store);
    ~BatchStorer();
    BatchStorer(const BatchStorer&) = delete;
    BatchStorer& operator=(const BatchStorer&) = delete;

    /** Opens the store, reads the column widths and prepares the statements. */
    bool start(QString* error);

    /** Writes @p message inside the current transaction (begun on demand). */
    Outcome store(const Message& message);

    /** Messages written since the last commit. */
    int pending() const { return m_pending; }
    /** Bytes of the files written since the last commit. */
    qint64 pendingBytes() const { return m_pendingBytes; }

    /**
     * Commits the messages written since the last commit. On failure
     * everything since the last commit is rolled back and @p error says why.
     */
    bool commit(QString* error);

    /** Drops the messages written since the last commit. */
    void rollback();

    /**
     * After every commit, flush @p file (the store file) to the disk; for a
     * store whose forced writes are off while many messages are stored.
     * The flush runs on a thread of its own while the next messages are
     * written; flushed() waits for it. Empty: no flush.
     */
    void setFlushAfterCommit(const QString& file);

    /**
     * Waits until everything committed so far is on the disk. False with
     * @p error when a flush failed.
     */
    bool flushed(QString* error);

private:
    struct Statement;

    bool beginTransaction(QString* error);
    bool run(Statement& statement, const QHash<QString, QVariant>& values);
    bool savepoint(Statement& statement);
    std::array<Statement*, 7> statements() const;
    /** The next message number, reserved in blocks; -1 when none could be had. */
    qint64 takeNumber();
    /** Gives an overwritten row @p number. */
    bool numberRow(qint64 number, const Message& message, const QDateTime& date);
    QString overlongValue(const QHash<QString, QVariant>& values, const QString& table) const;

    class Flusher;

    DmLdb& m_store;
    std::unique_ptr<Flusher> m_flusher;
    QSqlDatabase m_db;
    bool m_inTransaction = false;
    int m_pending = 0;
    qint64 m_pendingBytes = 0;
    /** Upper-case table name → upper-case column name → characters. */
    QHash<QString, QHash<QString, int>> m_widths;
    std::unique_ptr<Statement> m_insertIdx;
    std::unique_ptr<Statement> m_updateIdx;
    std::unique_ptr<Statement> m_insertDat;
    std::unique_ptr<Statement> m_updateDat;
    std::unique_ptr<Statement> m_savepoint;
    std::unique_ptr<Statement> m_rollbackToSavepoint;
    std::unique_ptr<Statement> m_releaseSavepoint;

    // The candidate index, when the store has one.
    bool m_indexed = false;
    std::optional<QSqlQuery> m_numberMessage;
    qint64 m_nextNumber = 0;
    qint64 m_endNumber = 0; // one past the last reserved number
    GramIndex::SegmentBuilder m_segment;
};
