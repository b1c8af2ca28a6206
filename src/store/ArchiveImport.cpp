// Whole archives into the store.
//
// Message files (.eml, .msg), folders (recursively), Maildir folders and
// mbox files are read with the window's readers and stored as "DB更新"
// stores a message, many messages to a transaction (BatchStorer). What was
// committed stays committed whatever happens later; running the same import
// again overwrites what is there and stores what is missing.

// GMime first: its GLib headers use the word "signals", which Qt defines.
#include <gmime/gmime.h>

#include "store/ArchiveImport.h"

#include "reading/InternetMessageReader.h"
#include "reading/ReadOutlookItem.h"
#include "reading/msg/NativeOutlookSession.h"
#include "shell/ParameterTable.h"
#include "store/BatchStorer.h"
#include "store/DmLdb.h"
#include "store/ForcedWrites.h"
#include "store/GramSearch.h"
#include "store/TextPrompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <ibase.h>
#include <unistd.h>

namespace {

using Tally = ArchiveImport::Summary;
struct Source
{
    enum class Kind
    {
        Internet, ///< one Internet message file
        Outlook,  ///< one Outlook item file (.msg)
        Mbox,     ///< many Internet messages, split with GMime's mbox parser
    };
    Kind kind = Kind::Internet;
    QString path;
    /** The stored file's name (Internet messages only). */
    QString storedName;
    qint64 size = 0;
};

bool hasSuffix(const QString& name, const char* suffix)
{
    return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
}

/**
 * Takes the mbox quoting off a message's lines: a line that starts with
 * one or more '>' and then "From " loses one '>' (the mboxrd rule, which
 * also puts back the ">From " lines older writers made of "From ").
 */
QByteArray unquoteMboxLines(QByteArray bytes)
{
    qsizetype lineStart = 0;
    qsizetype out = 0;
    char* data = bytes.data();
    const qsizetype size = bytes.size();
    bool changed = false;
    while (lineStart < size) {
        qsizetype lineEnd = bytes.indexOf('\n', lineStart);
        lineEnd = lineEnd < 0 ? size : lineEnd + 1;
        qsizetype skip = 0;
        if (data[lineStart] == '>') {
            qsizetype p = lineStart;
            while (p < lineEnd && data[p] == '>')
                ++p;
            if (lineEnd - p >= 5 && std::memcmp(data + p, "From ", 5) == 0)
                skip = 1;
        }
        if (skip || changed) {
            changed = true;
            std::memmove(data + out, data + lineStart + skip, lineEnd - lineStart - skip);
        }
        out += lineEnd - lineStart - skip;
        lineStart = lineEnd;
    }
    bytes.truncate(out);
    return bytes;
}

bool startsAsMbox(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "From ";
}

/**
 * A Maildir message is stored as an Internet message: its name without the
 * ":2,FLAGS" part, with ".eml" added when it has another extension (the
 * stored extension sets the file type code and must fit its column).
 */
QString maildirStoredName(const QString& fileName)
{
    QString name = fileName.section(QLatin1Char(':'), 0, 0);
    if (!hasSuffix(name, ".eml"))
        name += QLatin1String(".eml");
    return name;
}

bool isMaildir(const QDir& dir)
{
    return QFileInfo(dir.filePath(QStringLiteral("cur"))).isDir() ||
           QFileInfo(dir.filePath(QStringLiteral("new"))).isDir();
}

/** Finds what to import under the paths given, in a stable order. */
class SourceFinder
{
public:
    QList<Source> sources;
    /** Paths that could not be taken, with the reason. */
    QList<QPair<QString, QString>> missing;
    /** Files inside folders that are not messages. */
    int ignored = 0;

    void addPath(const QString& path)
    {
        const QFileInfo info(path);
        if (info.isDir())
            addFolder(info.absoluteFilePath(), 0);
        else if (info.isFile())
            addFile(info, true);
        else if (info.exists())
            // A pipe or a device would be read for ever.
            missing << qMakePair(path, QStringLiteral("通常のファイルではありません / not a "
                                                      "regular file"));
        else
            missing << qMakePair(path, QStringLiteral("ファイルがありません / no such file"));
    }

private:
    static constexpr int MaxDepth = 64;

    void addFile(const QFileInfo& info, bool given)
    {
        Source s;
        s.path = info.absoluteFilePath();
        s.size = info.size();
        const QString name = info.fileName();
        if (hasSuffix(name, ".msg")) {
            s.kind = Source::Kind::Outlook;
        } else if (hasSuffix(name, ".eml")) {
            s.storedName = name;
        } else if (hasSuffix(name, ".mbox") || hasSuffix(name, ".mbx") ||
                   ((given || info.suffix().isEmpty()) && startsAsMbox(s.path))) {
            s.kind = Source::Kind::Mbox;
        } else if (given) {
            s.storedName = name; // a file named on the command line is a message
        } else {
            ++ignored;
            return;
        }
        sources << s;
    }

    void addMaildirFiles(const QDir& dir)
    {
        for (const char* sub : {"cur", "new"}) {
            const QDir messages(dir.filePath(QLatin1String(sub)));
            const QFileInfoList files =
                messages.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
            for (const QFileInfo& info : files) {
                Source s;
                s.path = info.absoluteFilePath();
                s.size = info.size();
                s.storedName = maildirStoredName(info.fileName());
                sources << s;
            }
        }
    }

    void addFolder(const QString& path, int depth)
    {
        if (depth > MaxDepth)
            return;
        const QDir dir(path);
        const bool maildir = isMaildir(dir);
        if (maildir)
            addMaildirFiles(dir);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // Symbolic links to folders could lead in circles.
                if (entry.isSymLink())
                    continue;
                if (maildir && (entry.fileName() == QLatin1String("cur") ||
                                entry.fileName() == QLatin1String("new") ||
                                entry.fileName() == QLatin1String("tmp")))
                    continue;
                addFolder(entry.absoluteFilePath(), depth + 1);
            } else if (!maildir || !entry.fileName().startsWith(QLatin1String("."))) {
                addFile(entry, false);
            }
        }
    }
};

/** What happened to the messages, for the summary. */
/**
 * Hands what the import's threads have to say to the owner's callbacks,
 * one call at a time, and counts the messages written.
 */
class Reporter
{
public:
    Reporter(const ArchiveImport& owner, qint64 totalBytes) : m_owner(owner)
    {
        m_progress.totalBytes = totalBytes;
    }

    /** One more message written (committed or not yet). */
    void addWritten() { ++m_written; }
    /** Written messages taken back (their commit failed). */
    void removeWritten(int count) { m_written -= count; }

    /** One item handled: the sources are done up to @p doneBytes. */
    void handled(qint64 doneBytes, const QString& where)
    {
        if (!m_owner.onProgress)
            return;
        std::lock_guard lock(m_mutex);
        m_progress.doneBytes = qMax(m_progress.doneBytes, doneBytes);
        m_progress.written = m_written;
        if (!where.isEmpty())
            m_progress.current = where;
        m_owner.onProgress(m_progress);
    }

    void failure(const QString& where, const QString& reason)
    {
        if (!m_owner.onFailure)
            return;
        std::lock_guard lock(m_mutex);
        m_owner.onFailure(where, reason);
    }

    void warning(const QString& text)
    {
        if (!m_owner.onWarning)
            return;
        std::lock_guard lock(m_mutex);
        m_owner.onWarning(text);
    }

private:
    const ArchiveImport& m_owner;
    std::mutex m_mutex;
    std::atomic<int> m_written{0};
    ArchiveImport::Progress m_progress;
};

/** What the import's threads share: whether to stop, and why. */
struct Shared
{
    const std::atomic<bool>& cancelled;
    Reporter& reporter;
    /** Set by the first storing connection the store refuses: every other one stops too. */
    std::atomic<bool> storeFailed{false};
};

struct ReadItem
{
    /** Names the message in messages: its file, or the mbox file and number. */
    QString where;
    /** Why it could not be read; empty for a message read. */
    QString failure;
    /** The message as it is to be stored. */
    BatchStorer::Message message;
    /** Bytes of the sources done once this item is handled, for the progress bar. */
    qint64 doneBytes = 0;
};

/**
 * Reads the sources with the window's readers and hands every message on.
 * Runs on a thread of its own, so that reading the next messages and
 * storing the last ones go on at the same time; the store connection stays
 * on the thread that opened it.
 */
class SourceReader
{
public:
    /** @p sink takes each item; it returns false when the import stops. */
    SourceReader(ParameterTable* parameters, const QString& workFolder,
                 const std::atomic<bool>& cancelled, std::function<bool(ReadItem&&)> sink)
        : m_cancelled(cancelled), m_internetReader(workFolder, parameters),
          m_outlookReader(&m_outlook, workFolder, parameters, &m_prompts), m_emit(std::move(sink))
    {
        m_internetReader.setIconDpi(0);
        m_outlookReader.setIconDpi(0);
        m_outlookReader.setDelay([](int) {});
    }

    /** Work out the grams of every message for the search's index. */
    void setGrams(bool on) { m_grams = on; }

    /** Reads every source in order; false when the import stopped on the way. */
    bool readAll(const QList<Source>& sources)
    {
        for (const Source& source : sources) {
            if (!m_running || m_cancelled)
                return false;
            switch (source.kind) {
            case Source::Kind::Internet:
                readInternetFile(source.path, source.storedName);
                break;
            case Source::Kind::Outlook:
                readOutlookFile(source.path);
                break;
            case Source::Kind::Mbox:
                readMbox(source.path);
                break;
            }
            m_doneBytes += source.size;
        }
        return m_running && !m_cancelled;
    }

private:
    void emitItem(ReadItem&& item)
    {
        // The body text as stored and the grams of the search's index are
        // worked out here, so that the storing threads only write them.
        if (item.failure.isEmpty())
            BatchStorer::prepare(item.message, m_grams);
        if (m_running && !m_emit(std::move(item)))
            m_running = false;
    }

    void fail(const QString& where, const QString& reason, qint64 done)
    {
        ReadItem item;
        item.where = where;
        item.failure = reason;
        item.doneBytes = done;
        emitItem(std::move(item));
    }

    static QString cannotRead(const QFile& file)
    {
        return QStringLiteral("ファイルを読めません / cannot read the file: ") + file.errorString();
    }

    void readInternetFile(const QString& path, const QString& storedName)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(path, cannotRead(file), m_doneBytes + file.size());
            return;
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            fail(path, cannotRead(file), m_doneBytes + file.size());
            return;
        }
        file.close();
        readAndEmit(path, storedName, bytes, m_doneBytes + bytes.size());
    }

    /**
     * Reads the record of the Internet message @p bytes: only what is
     * stored, exactly as the window's read fills it, without the texts
     * only the window shows.
     */
    void readAndEmit(const QString& where, const QString& storedName, const QByteArray& bytes,
                     qint64 done)
    {
        const MessageDisplay& shown = m_internetReader.ReadRecord(bytes);
        if (m_internetReader.message().headerCount() == 0) {
            fail(where, QStringLiteral("メールファイルではありません / not a mail file"), done);
            return;
        }
        ReadItem item;
        item.where = where;
        item.message.record = shown.record;
        item.message.fileName = storedName;
        item.message.bytes = bytes;
        item.doneBytes = done;
        emitItem(std::move(item));
    }

    void readOutlookFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(path, cannotRead(file), m_doneBytes + file.size());
            return;
        }
        const QByteArray bytes = file.readAll();
        file.close();
        const qint64 done = m_doneBytes + bytes.size();
        const MessageDisplay& shown = m_outlookReader.ReadOutlookItem(path);
        if (!shown.dbUpdateEnabled) {
            QString reason = shown.messages.join(QLatin1Char(' '));
            if (reason.isEmpty())
                reason = QStringLiteral("Outlook アイテムを読めません / cannot read the item");
            fail(path, reason, done);
            return;
        }
        ReadItem item;
        item.where = path;
        item.message.record = shown.record;
        item.message.fileName = QFileInfo(path).fileName();
        item.message.bytes = bytes;
        item.doneBytes = done;
        emitItem(std::move(item));
    }

    void readMbox(const QString& path)
    {
        QFile file(path);
        const qint64 size = file.size();
        if (!file.open(QIODevice::ReadOnly)) {
            fail(path, cannotRead(file), m_doneBytes + size);
            return;
        }
        const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
        if (size > 0 && !mapped) {
            fail(path, cannotRead(file), m_doneBytes + size);
            return;
        }

        g_mime_init();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fail(path, QStringLiteral("ファイルを読めません / cannot read the file"),
                 m_doneBytes + size);
            return;
        }
        // The stream owns the descriptor and closes it.
        std::unique_ptr<GMimeStream, decltype(&g_object_unref)> stream(g_mime_stream_fs_new(fd),
                                                                       &g_object_unref);
        std::unique_ptr<GMimeParser, decltype(&g_object_unref)> parser(
            g_mime_parser_new_with_stream(stream.get()), &g_object_unref);
        g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MBOX);

        const QString base = QFileInfo(path).fileName();
        int number = 0;
        qint64 begin = -1;
        // A message ends where the next one's From line starts.
        auto finish = [&](qint64 end) {
            if (begin < 0 || end <= begin)
                return;
            QByteArray bytes(reinterpret_cast<const char*>(mapped) + begin, end - begin);
            // The empty line before the next From line separates; it is not the message's.
            if (bytes.endsWith("\r\n\r\n"))
                bytes.chop(2);
            else if (bytes.endsWith("\n\n"))
                bytes.chop(1);
            bytes = unquoteMboxLines(std::move(bytes));
            ++number;
            const QString where = QStringLiteral("%1 #%2").arg(path).arg(number);
            readAndEmit(where, QStringLiteral("%1_%2.eml").arg(base).arg(number), bytes,
                        m_doneBytes + end);
        };

        while (!g_mime_parser_eos(parser.get()) && m_running && !m_cancelled) {
            GMimeMessage* message = g_mime_parser_construct_message(parser.get(), nullptr);
            if (!message)
                break;
            const qint64 marker = g_mime_parser_get_mbox_marker_offset(parser.get());
            finish(marker);
            begin = g_mime_parser_get_headers_begin(parser.get());
            g_object_unref(message);
        }
        if (m_running && !m_cancelled) {
            finish(size);
            if (number == 0)
                fail(path, QStringLiteral("mbox ファイルではありません / not an mbox file"),
                     m_doneBytes + size);
        }
    }

    const std::atomic<bool>& m_cancelled;
    NativeOutlookSession m_outlook;
    TextPrompts m_prompts;
    InternetMessageReader m_internetReader;
    OutlookItemReader m_outlookReader;
    std::function<bool(ReadItem&&)> m_emit;
    bool m_running = true;
    bool m_grams = false;
    qint64 m_doneBytes = 0;
};

/**
 * A bounded hand-over from the reading thread to a storing one. Deep
 * enough that neither side waits for the other when one of them is held up
 * for a moment (a commit, the disk), small enough to keep the memory low.
 *
 * Either side waits only for something the other side is sure to do: the
 * reader waits for room only after waking the storing thread, whatever
 * the number or the size of the messages waiting, and both sides look at
 * an interruption at least every tenth of a second.
 */
class ItemQueue
{
public:
    static constexpr size_t Capacity = 256;
    static constexpr qint64 CapacityBytes = 32 << 20;
    static constexpr size_t WakeBatch = 8;

    explicit ItemQueue(const std::atomic<bool>& cancelled) : m_cancelled(cancelled) {}

    /** Blocks while full; false once the consumer has stopped or the import was interrupted. */
    bool push(ReadItem&& item)
    {
        std::unique_lock lock(m_mutex);
        if (!m_stopped && full()) {
            // Once full, the reader waits until half is taken: one wake-up
            // for many messages instead of one for each. The storing thread
            // may be waiting for a batch of messages that a few large ones
            // never make up: it is woken now.
            m_notEmpty.notify_one();
            m_producerWaiting = true;
            while (!m_stopped && !halfEmpty() && !m_cancelled)
                m_notFull.wait_for(lock, PollInterval);
            m_producerWaiting = false;
        }
        if (m_stopped || m_cancelled)
            return false;
        m_bytes += item.message.bytes.size();
        m_items.push_back(std::move(item));
        // A storing thread that ran dry is woken for a few messages at
        // once, or as soon as the queue is full.
        if (m_consumerWaiting && (m_items.size() >= WakeBatch || full()))
            m_notEmpty.notify_one();
        return true;
    }

    /** The producer is done. */
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_notEmpty.notify_one();
    }

    /** The consumer takes no more: a blocked producer returns. */
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_items.clear();
        m_bytes = 0;
        m_notFull.notify_all();
        m_notEmpty.notify_all();
    }

    enum class Taken
    {
        Item, ///< @p item holds the next message
        Idle, ///< nothing came within the time given
        End,  ///< closed and drained, stopped, or interrupted
    };

    /**
     * Takes the next item, waiting for one at most @p idle (then Idle) or,
     * with no limit given, until one comes or the queue ends.
     */
    Taken pop(ReadItem& item, std::optional<std::chrono::milliseconds> idle)
    {
        std::unique_lock lock(m_mutex);
        if (m_items.empty() && !m_closed && !m_stopped && !m_cancelled) {
            const auto until =
                std::chrono::steady_clock::now() + idle.value_or(std::chrono::milliseconds::zero());
            m_consumerWaiting = true;
            // Woken for a few messages at once; what came within one
            // interval is taken in any case.
            bool waited = false;
            while (!m_closed && !m_stopped && !m_cancelled) {
                if (!m_items.empty() && (waited || m_items.size() >= WakeBatch || full()))
                    break;
                const auto now = std::chrono::steady_clock::now();
                if (idle && now >= until)
                    break;
                std::chrono::steady_clock::duration slice = PollInterval;
                if (idle)
                    slice = std::min(slice, until - now);
                m_notEmpty.wait_for(lock, slice);
                waited = true;
            }
            m_consumerWaiting = false;
        }
        if (m_stopped || m_cancelled)
            return Taken::End;
        if (m_items.empty())
            return m_closed ? Taken::End : Taken::Idle;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_bytes -= item.message.bytes.size();
        if (m_producerWaiting && halfEmpty())
            m_notFull.notify_one();
        return Taken::Item;
    }

private:
    static constexpr std::chrono::milliseconds PollInterval{100};

    bool full() const
    {
        return !m_items.empty() && (m_items.size() >= Capacity || m_bytes >= CapacityBytes);
    }
    bool halfEmpty() const
    {
        return m_items.size() <= Capacity / 2 && m_bytes <= CapacityBytes / 2;
    }

    const std::atomic<bool>& m_cancelled;
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<ReadItem> m_items;
    qint64 m_bytes = 0;
    bool m_producerWaiting = false;
    bool m_consumerWaiting = false;
    bool m_closed = false;
    bool m_stopped = false;
};

/** Set by the first storing connection the store refuses: every other one stops too. */
/**
 * Knows whether a storing connection is inside the engine storing a
 * message, and since when, so that an interrupted import can cancel a
 * statement that waits in the engine and would otherwise never return.
 * Only the storing of a message is ever cancelled, never a commit: the
 * connection's own thread turns cancelling off again before it commits.
 */
class EngineWatch
{
public:
    explicit EngineWatch(isc_db_handle handle) : m_handle(handle) {}

    void enter()
    {
        std::lock_guard lock(m_mutex);
        setCancel(fb_cancel_enable);
        m_inside = true;
        m_since.start();
    }

    void leave()
    {
        std::lock_guard lock(m_mutex);
        m_inside = false;
        // Drops a cancel that came too late to matter.
        setCancel(fb_cancel_disable);
    }

    /** Cancels the statement when it has been running for @p ms or more. */
    bool cancelIfStuck(qint64 ms)
    {
        std::lock_guard lock(m_mutex);
        if (!m_inside || m_since.elapsed() < ms)
            return false;
        setCancel(fb_cancel_raise);
        return true;
    }

private:
    void setCancel(ISC_USHORT option)
    {
        ISC_STATUS_ARRAY status;
        fb_cancel_operation(status, &m_handle, option);
    }

    isc_db_handle m_handle;
    std::mutex m_mutex;
    bool m_inside = false;
    QElapsedTimer m_since;
};

/** Stores what the reader hands on, counts it, and commits in batches. */
class Importer
{
public:
    static constexpr qint64 MaxBatchBytes = 128 << 20;
    static constexpr qint64 MaxBatchMilliseconds = 5000;

    Importer(BatchStorer& storer, int batchSize, Shared& shared, EngineWatch* watch = nullptr)
        : m_storer(storer), m_batchSize(batchSize), m_shared(shared), m_progress(shared.reporter),
          m_watch(watch)
    {
        m_sinceCommit.start();
    }

    Tally tally;
    /** Set when the store refused a commit: nothing more can be stored. */
    QString storeError;

    bool stopped() const
    {
        return m_shared.cancelled || !storeError.isEmpty() || m_shared.storeFailed;
    }

    void handle(ReadItem& item)
    {
        if (stopped())
            return;
        if (!item.failure.isEmpty())
            fail(item.where, item.failure);
        else
            storeMessage(item);
        m_progress.handled(item.doneBytes, item.where);
    }

    /** Commits what is pending; false when the store refused it. */
    bool commit()
    {
        if (m_storer.pending() == 0)
            return true;
        const int stored = m_pendingStored;
        const int updated = m_pendingUpdated;
        m_pendingStored = m_pendingUpdated = 0;
        QString error;
        if (!m_storer.commit(&error)) {
            refused(error);
            const QString reason = QStringLiteral("DB に書き込めません / commit failed: ") + error;
            tally.failed += stored + updated;
            tally.failReasons[reason] += stored + updated;
            m_progress.removeWritten(stored + updated);
            return false;
        }
        tally.stored += stored;
        tally.updated += updated;
        m_sinceCommit.restart();
        return true;
    }

    /** The store refused the work: this connection and every other one stop. */
    void refused(const QString& error)
    {
        storeError = error;
        m_shared.storeFailed = true;
    }

    void fail(const QString& where, const QString& reason)
    {
        ++tally.failed;
        ++tally.failReasons[reason];
        m_progress.failure(where, reason);
    }

private:
    void storeMessage(const ReadItem& item)
    {
        BatchStorer::Outcome outcome = storeOnce(item);
        // Another connection's transaction stood in the way of this one:
        // this connection commits, so that nothing of its own holds the
        // other one up, gives it a moment to commit too (it does once its
        // queue runs dry) and tries again.
        QElapsedTimer waiting;
        waiting.start();
        for (int attempt = 0; outcome.result == BatchStorer::Result::Busy && !stopped() &&
                              waiting.elapsed() < MaxBusyMilliseconds;
             ++attempt) {
            if (!commit())
                return;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(qMin(50 << qMin(attempt, 6), 2000)));
            outcome = storeOnce(item);
        }
        switch (outcome.result) {
        case BatchStorer::Result::Stored:
            ++m_pendingStored;
            break;
        case BatchStorer::Result::Updated:
            ++m_pendingUpdated;
            break;
        case BatchStorer::Result::Refused:
            ++tally.skipped;
            ++tally.skipReasons[QStringLiteral("Message-ID がありません / no Message-ID")];
            return;
        default:
            fail(item.where, outcome.reason);
            return;
        }
        m_progress.addWritten();
        // Commit often enough that a crash loses little work (an
        // interruption commits what is pending), and seldom enough that
        // commits do not dominate: every commit writes the index pages it
        // changed, and with 500 messages to a commit a third of the store's
        // writes were such pages written again.
        if (m_storer.pending() >= m_batchSize || m_storer.pendingBytes() >= MaxBatchBytes ||
            m_sinceCommit.elapsed() >= MaxBatchMilliseconds)
            commit();
    }

    /** How long a message waits for other transactions before it counts as failed. */
    static constexpr qint64 MaxBusyMilliseconds = 60000;

    BatchStorer::Outcome storeOnce(const ReadItem& item)
    {
        if (m_watch)
            m_watch->enter();
        BatchStorer::Outcome outcome = m_storer.store(item.message);
        if (m_watch)
            m_watch->leave();
        return outcome;
    }

    BatchStorer& m_storer;
    int m_batchSize;
    Shared& m_shared;
    Reporter& m_progress;
    EngineWatch* m_watch = nullptr;
    QElapsedTimer m_sinceCommit;
    int m_pendingStored = 0;
    int m_pendingUpdated = 0;
};

/**
 * One connection to the store on a thread of its own, storing what its
 * queue hands it. The connection is made, used and closed on that thread
 * (the driver ties a connection to the thread that made it).
 *
 * Several of them share the work of writing: the reader sends every
 * message with the same message ID to the same connection, so messages
 * with one key are written in the order they were read, and no two
 * transactions ever write the same key.
 */
class StoringConnection
{
public:
    struct Setup
    {
        QString host;
        QString path;
        QString flushFile;
        int batchSize = 2000;
    };

    StoringConnection(const Setup& setup, Shared& shared)
        : queue(shared.cancelled), m_setup(setup), m_shared(shared)
    {
    }
    ~StoringConnection()
    {
        if (m_thread.joinable()) {
            queue.stop();
            m_thread.join();
        }
    }

    /**
     * Starts the thread and waits until the store is open and ready (true)
     * or could not be used (false; see openError and openFailedOnOpen).
     */
    bool start()
    {
        std::promise<bool> ready;
        std::future<bool> opened = ready.get_future();
        m_thread = std::thread([this, &ready] { run(ready); });
        return opened.get();
    }

    /**
     * Waits until everything handed over is committed and on the disk (or
     * refused). After an interruption, a message that has waited in the
     * engine for a few seconds is cancelled, so that the import ends.
     */
    void finish()
    {
        queue.close();
        if (!m_thread.joinable())
            return;
        while (m_shared.cancelled && !m_done) {
            {
                std::lock_guard lock(m_watchMutex);
                if (m_watch)
                    m_watch->cancelIfStuck(StuckMilliseconds);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_thread.join();
    }

    ItemQueue queue;
    Tally tally;
    QString storeError;
    /** Why the store could not be used; set when start() gives false. */
    QString openError;
    /** start() failed while opening the store (else: while preparing it for storing). */
    bool openFailedOnOpen = false;
    /** The store keeps the search's candidate index (known once start() succeeded). */
    bool indexed = false;

private:
    void run(std::promise<bool>& ready)
    {
        // Set last, whichever way this ends.
        struct Done
        {
            std::atomic<bool>& done;
            ~Done() { done = true; }
        } done{m_done};
        DmLdb store;
        store.setStoreLocation(m_setup.host, m_setup.path);
        if (!store.DataModuleCreate()) {
            openError = store.lastError();
            openFailedOnOpen = true;
            ready.set_value(false);
            return;
        }
        BatchStorer storer(store);
        storer.setFlushAfterCommit(m_setup.flushFile);
        if (!storer.start(&openError)) {
            ready.set_value(false);
            return;
        }
        indexed = GramSearch::present(store.database());
        const QVariant handle = store.database().driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "isc_db_handle") == 0) {
            std::lock_guard lock(m_watchMutex);
            m_watch.emplace(*static_cast<const isc_db_handle*>(handle.constData()));
        }
        ready.set_value(true);

        Importer importer(storer, m_setup.batchSize, m_shared, m_watch ? &*m_watch : nullptr);
        ReadItem item;
        while (!importer.stopped()) {
            // While messages are pending, wait for the next one only a
            // moment: a transaction is never held open while this thread
            // waits for the reader, since another connection may be
            // waiting in the engine for this transaction, and the reader
            // for that connection.
            const std::optional<std::chrono::milliseconds> idle =
                storer.pending() > 0 ? std::optional(IdleCommit) : std::nullopt;
            const ItemQueue::Taken taken = queue.pop(item, idle);
            if (taken == ItemQueue::Taken::End)
                break;
            if (taken == ItemQueue::Taken::Idle)
                importer.commit();
            else
                importer.handle(item);
        }
        // The reader learns that nothing more is taken.
        queue.stop();
        if (importer.storeError.isEmpty())
            importer.commit();
        // Nothing is reported as stored before it is on the disk.
        QString error;
        if (importer.storeError.isEmpty() && !storer.flushed(&error))
            importer.refused(error);
        storer.rollback();
        {
            std::lock_guard lock(m_watchMutex);
            m_watch.reset();
        }
        store.close();
        tally = importer.tally;
        storeError = importer.storeError;
    }

    /** How long a message may wait in the engine after an interruption before it is cancelled. */
    static constexpr qint64 StuckMilliseconds = 3000;
    /** How long a connection with messages pending waits for more before it commits them. */
    static constexpr std::chrono::milliseconds IdleCommit{200};

    Setup m_setup;
    Shared& m_shared;
    std::mutex m_watchMutex;
    std::optional<EngineWatch> m_watch;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

/**
 * Forced writes off while importing into an embedded store, back on at the
 * end. Instead of waiting for the disk after every page, the import flushes
 * the store file once after each commit, so what is committed is on the disk
 * all the same. A marker file beside the store remembers that the switch
 * was turned off by an import, and the import holds it while it runs: an
 * import that was killed before it could turn the switch back on leaves a
 * marker nobody holds, and whatever opens the store next puts it right.
 */
class BulkWrites
{
public:
    BulkWrites(const QString& path, Reporter& reporter)
        : m_path(path), m_marker(path), m_reporter(reporter)
    {
    }
    ~BulkWrites() { end(); }

    /**
     * Call while the store is closed. Returns the file to flush after each
     * commit (empty: none).
     */
    QString begin()
    {
        const std::optional<bool> on = ForcedWrites::isOn(m_path);
        const bool leftOver = QFileInfo::exists(ForcedWrites::importMarker(m_path));
        if (!on || (!*on && !leftOver))
            return QString(); // unknown, or turned off by the owner: left alone
        if (!m_marker.hold())
            return QString(); // another import on this store holds it
        if (*on && !ForcedWrites::set(m_path, false)) {
            m_marker.remove();
            return QString();
        }
        m_restore = true;
        return m_path;
    }

    /** Call after the store is closed. */
    void end()
    {
        if (!m_restore)
            return;
        m_restore = false;
        QString error;
        if (ForcedWrites::set(m_path, true, &error)) {
            ForcedWrites::flushFile(m_path);
            m_marker.remove();
        } else {
            m_reporter.warning(QStringLiteral("forced writes could not be turned back on (the "
                                              "next import will try again): ") +
                               error);
        }
    }

private:
    QString m_path;
    ForcedWrites::ImportMarker m_marker;
    Reporter& m_reporter;
    bool m_restore = false;
};

/**
 * Which of @p count storing connections writes the messages with ID @p id.
 * The store compares keys without their trailing blanks, so two IDs that
 * differ only there are one key and go to one connection.
 */
size_t connectionOf(const QString& id, size_t count)
{
    qsizetype length = id.size();
    while (length > 0 && id.at(length - 1) == QLatin1Char(' '))
        --length;
    return qHash(QStringView(id).left(length)) % count;
}

/** Merges the segments of the search's postings when there are too many; warns on failure. */
void mergeIndexSegments(const QString& host, const QString& path, Reporter& reporter)
{
    DmLdb store;
    store.setStoreLocation(host, path);
    QString error;
    bool merged = false;
    if (!store.DataModuleCreate()) {
        error = store.lastError();
    } else {
        QSqlDatabase db = store.database();
        merged = GramSearch::mergeSegments(db, GramSearch::MostSegments, &error);
        store.close();
    }
    if (!merged)
        reporter.warning(QStringLiteral("索引をまとめられません / cannot merge the search index "
                                        "(the messages are stored; pomkari-cli index merges it "
                                        "later): ") +
                         error);
}

} // namespace

ArchiveImport::ArchiveImport(Options options) : m_options(std::move(options)) {}

ArchiveImport::Summary ArchiveImport::run(const QStringList& paths, ParameterTable& parameters)
{
    Summary t;
    QElapsedTimer timer;
    timer.start();
    SourceFinder finder;
    for (const QString& path : paths)
        finder.addPath(path);
    for (const Source& s : finder.sources)
        t.totalBytes += s.size;
    t.ignored = finder.ignored;
    Reporter reporter(*this, t.totalBytes);
    Shared shared{m_cancelled, reporter};

    // Remote stores and the store's own write mode kept on purpose keep it.
    std::optional<BulkWrites> bulk;
    QString flushFile;
    if (!m_options.syncWrites &&
        DmLdb::storeTarget(m_options.host, m_options.path).Server.isEmpty() &&
        QFileInfo(m_options.path).isFile()) {
        bulk.emplace(m_options.path, reporter);
        flushFile = bulk->begin();
    }

    // The storing connections, opened one after the other (the first one
    // also upgrades an old store's format).
    StoringConnection::Setup setup;
    setup.host = m_options.host;
    setup.path = m_options.path;
    setup.flushFile = flushFile;
    setup.batchSize = m_options.batchSize;
    std::vector<std::unique_ptr<StoringConnection>> writers;
    for (int i = 0; i < qMax(1, m_options.connections); ++i) {
        writers.push_back(std::make_unique<StoringConnection>(setup, shared));
        if (!writers.back()->start()) {
            const StoringConnection& failed = *writers.back();
            t.status = failed.openFailedOnOpen ? Status::StoreNotOpened : Status::StoreNotUsable;
            t.error = failed.openError;
            writers.clear();
            t.seconds = timer.elapsed() / 1000.0;
            return t;
        }
    }

    QTemporaryDir work;
    for (const auto& [path, reason] : finder.missing) {
        ++t.failed;
        ++t.failReasons[reason];
        reporter.failure(path, reason);
    }

    if (onStarted)
        onStarted();
    // The rate counts from here: the store is open.
    timer.restart();
    {
        SourceReader reader(&parameters, work.path(), m_cancelled, [&](ReadItem&& item) {
            // One message ID, one connection; what could not be read goes anywhere.
            const size_t lane = item.failure.isEmpty()
                                    ? connectionOf(item.message.record.Edit1, writers.size())
                                    : 0;
            return writers[lane]->queue.push(std::move(item));
        });
        reader.setGrams(writers.front()->indexed);
        reader.readAll(finder.sources);
    }
    QString storeError;
    for (const auto& writer : writers) {
        writer->finish();
        t.stored += writer->tally.stored;
        t.updated += writer->tally.updated;
        t.skipped += writer->tally.skipped;
        t.failed += writer->tally.failed;
        for (auto it = writer->tally.skipReasons.cbegin(); it != writer->tally.skipReasons.cend();
             ++it)
            t.skipReasons[it.key()] += it.value();
        for (auto it = writer->tally.failReasons.cbegin(); it != writer->tally.failReasons.cend();
             ++it)
            t.failReasons[it.key()] += it.value();
        if (storeError.isEmpty())
            storeError = writer->storeError;
    }
    const bool indexed = writers.front()->indexed;
    writers.clear();
    // Every commit added a segment to the search's postings; once a store
    // holds too many they are merged into one. The messages are stored
    // whatever happens here.
    if (indexed && storeError.isEmpty() && !m_cancelled)
        mergeIndexSegments(m_options.host, m_options.path, reporter);
    if (bulk)
        bulk->end();
    bulk.reset();
    reporter.handled(t.totalBytes, QString());
    t.seconds = timer.elapsed() / 1000.0;
    if (!storeError.isEmpty()) {
        t.status = Status::StoreRefused;
        t.error = storeError;
    } else if (m_cancelled) {
        t.status = Status::Cancelled;
    }
    return t;
}
