/*
 * Stores batches of read messages into the store's index and data tables, many messages sharing
 * one transaction. start() must come first: it takes the connection, reads the column widths and
 * builds the statements. Each store() call then begins a transaction if none is open and wraps the
 * message in a savepoint, so a failing message is undone alone. commit() writes the collected gram
 * postings, commits, and hands the file to the Flusher thread. flushed() later waits for those
 * flushes, and a failed flush makes every later commit roll back.
 */
#include "store/BatchStorer.h"

#include "store/DmLdb.h"
#include "store/ForcedWrites.h"
#include "store/GramSearch.h"
#include "store/MessageStorer.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>

/** A prepared statement and the parameter names it uses, in order of first use. */
struct BatchStorer::Statement
{
    // Collects each distinct named parameter once, in order of first use. Text that names
    // :Message_ID twice yields one entry, which run() binds by name.
    explicit Statement(const char* sql) : text(QString::fromLatin1(sql))
    {
        static const QRegularExpression named(QStringLiteral(":(\\w+)"));
        for (auto it = named.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (!names.contains(name))
                names << name;
        }
    }

    QString text;
    QStringList names;
    // Empty outside a transaction: beginTransaction() prepares it anew for each transaction, and
    // commit() and rollback() reset it.
    std::optional<QSqlQuery> query;
};

/** Flushes a file on a thread of its own each time it is asked to. */
class BatchStorer::Flusher
{
public:
    // The worker thread starts at construction and idles until request() is called.
    explicit Flusher(const QString& file) : m_file(file), m_thread([this] { run(); }) {}

    // Waits for any requested flushes to finish before the thread is joined, because run() returns
    // only once m_done catches up with m_requested.
    ~Flusher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    /** What is written so far is to be flushed; asks made during a flush are served by one more. */
    void request()
    {
        std::lock_guard lock(m_mutex);
        // Requests are counted, not queued. If requests 2 and 3 arrive while flush 1 runs, run()
        // serves both with one flush and then sets m_done to 3.
        ++m_requested;
        m_changed.notify_all();
    }

    /** Waits for the flushes asked for so far; false with @p error if one failed. */
    bool wait(QString* error)
    {
        std::unique_lock lock(m_mutex);
        // Waits until every request made before this call, and any made meanwhile, is marked done.
        m_changed.wait(lock, [&] { return m_done == m_requested; });
        return failed(error);
    }

    /** Whether a flush has failed, with @p error saying why. */
    bool failed(QString* error)
    {
        if (m_error.isEmpty())
            return true;
        if (error)
            *error = m_error;
        return false;
    }

    // Public so that commit() can lock it around failed().
    std::mutex m_mutex;

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // Wakes on a new request or on quit. Quitting while requests are outstanding still
            // flushes them first.
            m_changed.wait(lock, [&] { return m_quit || m_done != m_requested; });
            if (m_done == m_requested)
                return; // quitting with nothing left to flush
            // Taken before unlocking, so requests that arrive during the flush are left for the
            // next round.
            const quint64 target = m_requested;
            // The flush runs without the lock, so request() and failed() do not wait for the disk.
            lock.unlock();
            QString error;
            const bool ok = ForcedWrites::flushFile(m_file, &error);
            lock.lock();
            // Only the first failure is kept, and it is never cleared.
            if (!ok && m_error.isEmpty())
                m_error = error;
            m_done = target;
            m_changed.notify_all();
        }
    }

    QString m_file;
    std::condition_variable m_changed;
    quint64 m_requested = 0;
    quint64 m_done = 0;
    bool m_quit = false;
    QString m_error;
    std::thread m_thread; // last: starts once everything above is set up
};

namespace {

const char* const kSavepoint = "SAVEPOINT POMKARI_MESSAGE";
const char* const kRollbackToSavepoint = "ROLLBACK TO SAVEPOINT POMKARI_MESSAGE";
const char* const kReleaseSavepoint = "RELEASE SAVEPOINT POMKARI_MESSAGE ONLY";

const QString kIndexTable = QStringLiteral("MESSAGE_IDXTBL");
const QString kDataTable = QStringLiteral("MESSAGE_DATTBL");

// Prefers the engine's own message and falls back to Qt's general text.
QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

/**
 * Whether @p error says another transaction stood in the way (the engine
 * broke up a deadlock, or a wait for a lock ended) rather than that the
 * row itself was refused.
 */
bool isConflict(const QSqlError& error)
{
    if (!error.isValid())
        return false;
    const QString text = error.databaseText();
    return error.nativeErrorCode() == QLatin1String("-913") ||
           text.contains(QLatin1String("deadlock"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive);
}

} // namespace

BatchStorer::BatchStorer(DmLdb& store) : m_store(store) {}

BatchStorer::~BatchStorer()
{
    rollback();
}

bool BatchStorer::start(QString* error)
{
    m_db = m_store.database();
    if (!m_db.isOpen()) {
        if (error)
            *error = m_store.lastError();
        return false;
    }
    // The widths as this store declares them, in characters.
    QSqlQuery widths(m_db);
    widths.setForwardOnly(true);
    if (!widths.exec(QStringLiteral(
            "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), f.rdb$character_length "
            "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = "
            "rf.rdb$field_source where rf.rdb$relation_name in ('MESSAGE_IDXTBL', "
            "'MESSAGE_DATTBL') and f.rdb$character_length is not null"))) {
        if (error)
            *error = errorText(widths.lastError());
        return false;
    }
    m_widths.clear();
    // Maps table name to column name to character length. Only text columns have a length, so
    // other columns never get a width.
    while (widths.next())
        m_widths[widths.value(0).toString()][widths.value(1).toString()] = widths.value(2).toInt();
    widths.finish();
    // A store missing either table fails start() before any statement is prepared.
    if (!m_widths.contains(kIndexTable) || !m_widths.contains(kDataTable)) {
        if (error)
            *error = QStringLiteral("the store has no tables Message_IdxTbl and Message_DatTBL");
        return false;
    }
    m_indexed = GramSearch::present(m_db);
    // In an indexed store a new message gets its number with its row: the
    // same insert, the number added.
    QByteArray insertIdx(MessageStorer::kInsertIdx);
    if (m_indexed)
        insertIdx.replace(",MailBody)", ",MailBody,Message_No)")
            .replace(":MailBody)", ":MailBody,:Message_No)");
    m_insertIdx = std::make_unique<Statement>(insertIdx.constData());
    m_savepoint = std::make_unique<Statement>(kSavepoint);
    m_rollbackToSavepoint = std::make_unique<Statement>(kRollbackToSavepoint);
    m_releaseSavepoint = std::make_unique<Statement>(kReleaseSavepoint);
    m_updateIdx = std::make_unique<Statement>(MessageStorer::kUpdateIdx);
    m_insertDat = std::make_unique<Statement>(MessageStorer::kInsertDat);
    m_updateDat = std::make_unique<Statement>(MessageStorer::kUpdateDat);
    return true;
}

// Uses the body that prepare() stored when there is one; otherwise it derives the body again from
// the record.
std::vector<GramIndex::Gram> BatchStorer::grams(const Message& message)
{
    const QString body =
        message.storedBody ? *message.storedBody : MessageStorer::bodyText(message.record.body);
    return GramIndex::messageGrams(body, message.record.Edit8, message.record.Edit4);
}

void BatchStorer::prepare(Message& message, bool withGrams)
{
    // The body is always computed; the grams only when @p withGrams is set, so grams stays empty
    // for a store without the index.
    message.storedBody = MessageStorer::bodyText(message.record.body);
    if (withGrams)
        message.grams = grams(message);
}

bool BatchStorer::beginTransaction(QString* error)
{
    // Repeated calls within one batch reuse the open transaction and its prepared statements.
    if (m_inTransaction)
        return true;
    if (!m_db.transaction()) {
        if (error)
            *error = errorText(m_db.lastError());
        return false;
    }
    m_inTransaction = true;
    // The driver ties a prepared statement to the transaction it was
    // prepared in, so every transaction prepares its own.
    for (Statement* s : statements()) {
        s->query.emplace(m_db);
        if (!s->query->prepare(s->text)) {
            if (error)
                *error = errorText(s->query->lastError());
            // rollback() clears every statement prepared so far and ends the transaction, so the
            // next store() starts clean.
            rollback();
            return false;
        }
    }
    if (m_indexed) {
        m_numberMessage.emplace(m_db);
        if (!m_numberMessage->prepare(QString::fromLatin1(GramSearch::kNumberMessage))) {
            if (error)
                *error = errorText(m_numberMessage->lastError());
            rollback();
            return false;
        }
    }
    return true;
}

qint64 BatchStorer::takeNumber()
{
    // Numbers are reserved 500 at a time. If the first reservation returns 1000, numbers 1000 to
    // 1499 come from memory, and a new block is reserved when 1500 is reached.
    constexpr int kReserve = 500;
    if (m_nextNumber >= m_endNumber) {
        const qint64 first = GramSearch::reserveNumbers(m_db, kReserve, nullptr);
        if (first < 0)
            return -1;
        m_nextNumber = first;
        m_endNumber = first + kReserve;
    }
    return m_nextNumber++;
}

bool BatchStorer::numberRow(qint64 number, const Message& message, const QDateTime& date)
{
    QSqlQuery& query = *m_numberMessage;
    query.bindValue(0, number);
    query.bindValue(1, message.record.Edit1);
    query.bindValue(2, date);
    // Succeeds only when exactly one row takes the number.
    return query.exec() && query.numRowsAffected() == 1;
}

bool BatchStorer::run(Statement& statement, const QHash<QString, QVariant>& values)
{
    QSqlQuery& query = *statement.query;
    for (const QString& name : statement.names)
        query.bindValue(QLatin1Char(':') + name, values.value(name));
    return query.exec();
}

bool BatchStorer::savepoint(Statement& statement)
{
    return statement.query->exec();
}

std::array<BatchStorer::Statement*, 7> BatchStorer::statements() const
{
    return {m_insertIdx.get(),       m_updateIdx.get(), m_insertDat.get(),
            m_updateDat.get(),       m_savepoint.get(), m_rollbackToSavepoint.get(),
            m_releaseSavepoint.get()};
}

QString BatchStorer::overlongValue(const QHash<QString, QVariant>& values,
                                   const QString& table) const
{
    // Keys of @p values are matched upper-case against the upper-case column names read by
    // start(). Columns with no width and values that are not text are skipped.
    const QHash<QString, int> widths = m_widths.value(table);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto width = widths.constFind(it.key().toUpper());
        if (width == widths.cend() || it.value().typeId() != QMetaType::QString)
            continue;
        // Characters are never more than UTF-16 units: only a long text
        // needs counting.
        const QString text = it.value().toString();
        if (text.size() <= *width)
            continue;
        qsizetype length = text.size();
        // Each surrogate pair counts as one character. Ten UTF-16 units holding two pairs count as
        // 8, so they fit a column of width 8.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
                --length;
                ++i;
            }
        }
        // Reports the first overlong value met. Hash order decides which one when several are too
        // long.
        if (length > *width)
            return QStringLiteral("string right truncation: %1 holds at most %2 characters, "
                                  "the value has %3")
                .arg(it.key())
                .arg(*width)
                .arg(length);
    }
    return QString();
}

BatchStorer::Outcome BatchStorer::store(const Message& message)
{
    // Left at its default result Refused when the message ID is blank.
    Outcome outcome;
    const BibliographicRecord& r = message.record;
    if (r.Edit1.trimmed().isEmpty()) {
        outcome.reason = QStringLiteral("このメールデータはDB更新できません");
        return outcome;
    }
    const std::optional<QDateTime> date = MessageStorer::convertDate(r.Edit2);
    if (!date) {
        outcome.result = Result::BadDate;
        outcome.reason = QStringLiteral("'%1' is not a valid date and time").arg(r.Edit2);
        return outcome;
    }

    const QString extension = MessageStorer::fileExtension(message.fileName).trimmed();
    QHash<QString, QVariant> values;
    values[QStringLiteral("Message_ID")] = r.Edit1;
    values[QStringLiteral("Message_Date")] = *date;
    values[QStringLiteral("Account_Key")] = MessageStorer::storedText(r.Edit3);
    values[QStringLiteral("Sender_Name")] = MessageStorer::storedText(r.Edit4);
    values[QStringLiteral("Sender_Address")] = MessageStorer::storedText(r.Edit5);
    values[QStringLiteral("Recieve_Name")] = MessageStorer::storedText(r.Edit6);
    values[QStringLiteral("Recieve_Address")] = MessageStorer::storedText(r.Edit7);
    values[QStringLiteral("Message_Subject")] = MessageStorer::storedText(r.Edit8);
    values[QStringLiteral("Message_dtype")] = MessageStorer::dataTypeCode(r.MDatType);
    values[QStringLiteral("Message_ftype")] = MessageStorer::fileTypeCode(extension);
    values[QStringLiteral("MailBody")] = MessageStorer::storedText(
        message.storedBody ? *message.storedBody : MessageStorer::bodyText(r.body));
    // The update statements find the existing row by these old_ keys, which equal the new ones, so
    // an update overwrites in place.
    values[QStringLiteral("old_Message_ID")] = r.Edit1;
    values[QStringLiteral("old_Message_Date")] = *date;

    QHash<QString, QVariant> dataValues;
    dataValues[QStringLiteral("Message_ID")] = r.Edit1;
    dataValues[QStringLiteral("Message_Date")] = *date;
    dataValues[QStringLiteral("Message_FileName")] =
        MessageStorer::storedText(message.fileName.trimmed());
    dataValues[QStringLiteral("Message_FileExt")] = MessageStorer::storedText(extension);
    dataValues[QStringLiteral("MailDat")] = message.bytes;
    dataValues[QStringLiteral("old_Message_ID")] = r.Edit1;
    dataValues[QStringLiteral("old_Message_Date")] = *date;

    const QString indexPrefix = QStringLiteral("更新できませんでした(Message_IdxTbl)");
    const QString dataMessage = QStringLiteral("UPdate できませんでした(Message_DatTBL)");
    // Both width checks run before any transaction or savepoint, so a refused message writes
    // nothing.
    const QString overlongIndex = overlongValue(values, kIndexTable);
    if (!overlongIndex.isEmpty()) {
        outcome.result = Result::IndexRowFailed;
        outcome.reason = indexPrefix + overlongIndex;
        return outcome;
    }
    const QString overlongData = overlongValue(dataValues, kDataTable);
    if (!overlongData.isEmpty()) {
        outcome.result = Result::DataRowFailed;
        outcome.reason = dataMessage + QStringLiteral(": ") + overlongData;
        return outcome;
    }

    QString error;
    // Each message sets a fresh savepoint under the same name. The rollback and release statements
    // below act on it.
    if (!beginTransaction(&error) || !savepoint(*m_savepoint)) {
        outcome.result = Result::IndexRowFailed;
        outcome.reason = indexPrefix + (error.isEmpty() ? errorText(m_db.lastError()) : error);
        return outcome;
    }

    // A number is taken even if the rows later fail. That number is then unused, since only the
    // savepoint is rolled back.
    const qint64 number = m_indexed ? takeNumber() : -1;
    if (m_indexed)
        values[QStringLiteral("Message_No")] = number >= 0 ? QVariant(number) : QVariant();

    // An existing key refuses the insert; the rows are then overwritten.
    // An update that finds no row means the insert failed for another
    // reason; that message is not stored.
    bool updated = false;
    auto busy = [&](const QString& prefix, const QSqlError& error) {
        outcome.result = Result::Busy;
        outcome.reason = prefix + errorText(error);
        // Undoes this message's rows only. Earlier messages of the batch stay pending.
        savepoint(*m_rollbackToSavepoint);
        return outcome;
    };
    // Insert, or overwrite when the key is taken. A key that the insert
    // finds taken but the update cannot find is held by a transaction not
    // yet committed, or named by an index entry that a killed program left
    // behind and that now leads to another transaction's row: the message
    // waits for that transaction (Busy).
    struct Written
    {
        bool ok = false;
        bool updated = false;
        bool busy = false;
        QSqlError error;
    };
    auto write = [&](Statement& insert, Statement& update,
                     const QHash<QString, QVariant>& rowValues) {
        Written w;
        if (run(insert, rowValues)) {
            w.ok = true;
            return w;
        }
        const QSqlError inserted = insert.query->lastError();
        // Set as soon as the insert fails, so a key that was already present reports Updated even
        // when the data row was new.
        w.updated = true;
        if (isConflict(inserted)) {
            w.busy = true;
            w.error = inserted;
            return w;
        }
        // An update that runs without error but touches no row is a failure too.
        if (run(update, rowValues) && update.query->numRowsAffected() >= 1) {
            w.ok = true;
            return w;
        }
        const QSqlError updateError = update.query->lastError();
        w.error = updateError.isValid() ? updateError : inserted;
        // A silent zero-row update after this particular insert error counts as Busy rather than
        // as a refused row.
        w.busy = isConflict(updateError) ||
                 (!updateError.isValid() && inserted.nativeErrorCode() == QLatin1String("-803"));
        return w;
    };
    const Written index = write(*m_insertIdx, *m_updateIdx, values);
    if (!index.ok) {
        if (index.busy)
            return busy(indexPrefix, index.error);
        outcome.result = Result::IndexRowFailed;
        outcome.reason = indexPrefix + errorText(index.error);
        savepoint(*m_rollbackToSavepoint);
        return outcome;
    }
    // Only the index row decides between Stored and Updated.
    updated = index.updated;
    const Written data = write(*m_insertDat, *m_updateDat, dataValues);
    if (!data.ok) {
        // Never an index row without its data row.
        if (data.busy)
            return busy(dataMessage + QStringLiteral(": "), data.error);
        outcome.result = Result::DataRowFailed;
        outcome.reason = dataMessage + QStringLiteral(": ") + errorText(data.error);
        savepoint(*m_rollbackToSavepoint);
        return outcome;
    }
    // A message the index cannot describe stays without a number, and every
    // search reads it. A row overwritten lost its number to the store's
    // trigger and gets it now.
    if (number >= 0 && (!updated || numberRow(number, message, *date)))
        m_segment.add(number, message.grams ? *message.grams : grams(message));
    // Reached only when both rows were written, so pending() and pendingBytes() count whole
    // messages only.
    savepoint(*m_releaseSavepoint);
    ++m_pending;
    m_pendingBytes += message.bytes.size();
    outcome.result = updated ? Result::Updated : Result::Stored;
    return outcome;
}

void BatchStorer::setFlushAfterCommit(const QString& file)
{
    // Destroying the old Flusher first waits for its outstanding flushes and joins its thread.
    m_flusher.reset();
    if (!file.isEmpty())
        m_flusher = std::make_unique<Flusher>(file);
}

bool BatchStorer::flushed(QString* error)
{
    // With no flusher there is nothing to wait for, so the result is true.
    return !m_flusher || m_flusher->wait(error);
}

bool BatchStorer::commit(QString* error)
{
    if (!m_inTransaction)
        return true;
    QString segmentError;
    // The postings go in the same transaction as the messages, so a failed segment write rolls
    // back the whole batch.
    const bool segmentWritten = GramSearch::writeSegment(m_db, m_segment, &segmentError);
    // All per-transaction state is cleared before the outcome is known. The next store() then
    // starts a new transaction with freshly prepared statements.
    m_segment.clear();
    m_numberMessage.reset();
    for (Statement* s : statements())
        s->query.reset();
    m_inTransaction = false;
    m_pending = 0;
    m_pendingBytes = 0;
    if (!segmentWritten) {
        if (error)
            *error = segmentError;
        m_db.rollback();
        return false;
    }
    if (m_flusher) {
        // The disk refused an earlier flush: claim nothing more.
        std::lock_guard lock(m_flusher->m_mutex);
        // A true result here means no flush has failed.
        if (!m_flusher->failed(error)) {
            m_db.rollback();
            return false;
        }
    }
    if (m_db.commit()) {
        if (m_flusher)
            m_flusher->request();
        return true;
    }
    if (error)
        *error = errorText(m_db.lastError());
    m_db.rollback();
    return false;
}

void BatchStorer::rollback()
{
    if (!m_inTransaction)
        return;
    for (Statement* s : statements()) {
        // The pointers are null until start() has created the statements.
        if (s)
            s->query.reset();
    }
    m_segment.clear();
    m_numberMessage.reset();
    m_inTransaction = false;
    m_pending = 0;
    m_pendingBytes = 0;
    m_db.rollback();
}
