// pomkari-cli import PATH...: whole archives into the store.
//
// Message files (.eml, .msg), folders (recursively), Maildir folders and
// mbox files are read with the window's readers and stored as "DB更新"
// stores a message, many messages to a transaction (BatchStorer). What was
// committed stays committed whatever happens later; running the same import
// again overwrites what is there and stores what is missing.

// GMime first: its GLib headers use the word "signals", which Qt defines.
#include <gmime/gmime.h>

#include "cli/Commands.h"

#include "reading/InternetMessageReader.h"
#include "reading/ReadOutlookItem.h"
#include "reading/msg/NativeOutlookSession.h"
#include "shell/ParameterTable.h"
#include "store/BatchStorer.h"
#include "store/DmLdb.h"
#include "store/ForcedWrites.h"
#include "store/StoreSettings.h"
#include "store/TextPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kUsage =
    "使い方 / usage: pomkari-cli import [--store PATH] [--host HOST] [--batch N]\n"
    "                                   [--progress | --no-progress] [--sync-writes] PATH...\n"
    "  PATH: .eml / .msg ファイル, フォルダ (再帰), Maildir, mbox ファイル\n"
    "        message files (.eml, .msg), folders (recursively), Maildir folders, mbox files\n"
    "  --batch N   1 トランザクションあたりの最大件数 / messages per transaction (default 500)\n"
    "  --sync-writes  ページ毎にディスクへ同期 (遅い) / keep forced writes on during the import\n"
    "               (default: off while importing, the store file flushed after each commit)\n"
    "終了コード / exit codes: 0 all stored (messages without Message-ID skipped),\n"
    "  1 some messages failed, 2 usage, 3 store not usable, 130 interrupted\n";

enum ExitCode
{
    ExitOk = 0,
    ExitSomeFailed = 1,
    ExitUsage = 2,
    ExitStore = 3,
    ExitInterrupted = 130,
};

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void onInterrupt(int)
{
    g_interrupted = 1;
}

/** One thing to import, found from the paths given. */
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
        else if (info.exists())
            addFile(info, true);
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
struct Tally
{
    int stored = 0;
    int updated = 0;
    int skipped = 0;
    int failed = 0;
    QMap<QString, int> skipReasons;
    QMap<QString, int> failReasons;
};

/** A progress line on a terminal: bytes done of all, messages, rate. */
class ProgressBar
{
public:
    ProgressBar(bool enabled, qint64 totalBytes) : m_enabled(enabled), m_total(totalBytes)
    {
        m_timer.start();
    }

    void update(qint64 doneBytes, int messages, bool force = false)
    {
        if (!m_enabled || (!force && m_last.isValid() && m_last.elapsed() < 100))
            return;
        m_last.start();
        const int width = 30;
        const double part = m_total > 0 ? qMin(1.0, double(doneBytes) / m_total) : 1.0;
        const int filled = int(part * width);
        const double seconds = qMax(0.001, m_timer.elapsed() / 1000.0);
        const QString line =
            QStringLiteral("\r取込中 / importing [%1%2] %3% %4 msgs %5 msgs/s ")
                .arg(QString(filled, QLatin1Char('#')), QString(width - filled, QLatin1Char('.')))
                .arg(int(part * 100), 3)
                .arg(messages)
                .arg(qRound(messages / seconds));
        fputs(line.toLocal8Bit().constData(), stderr);
        fflush(stderr);
        m_shown = true;
    }

    /** Removes the progress line before other output goes to the terminal. */
    void clear()
    {
        if (!m_shown)
            return;
        fputs("\r\033[K", stderr);
        fflush(stderr);
        m_shown = false;
    }

private:
    bool m_enabled;
    qint64 m_total;
    QElapsedTimer m_timer;
    QElapsedTimer m_last;
    bool m_shown = false;
};

/** One message read, or one thing that could not be read. */
struct ReadItem
{
    /** Names the message in messages: its file, or the mbox file and number. */
    QString where;
    /** Why it could not be read; empty for a message read. */
    QString failure;
    BibliographicRecord record;
    QString storedName;
    QByteArray bytes;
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
                 std::function<bool(ReadItem&&)> sink)
        : m_internetReader(workFolder, parameters),
          m_outlookReader(&m_outlook, workFolder, parameters, &m_prompts), m_workFolder(workFolder),
          m_emit(std::move(sink))
    {
        m_internetReader.setIconDpi(0);
        m_outlookReader.setIconDpi(0);
        m_outlookReader.setDelay([](int) {});
    }

    /** Reads every source in order; false when the import stopped on the way. */
    bool readAll(const QList<Source>& sources)
    {
        for (const Source& source : sources) {
            if (!m_running || g_interrupted)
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
        return m_running && !g_interrupted;
    }

private:
    void emitItem(ReadItem&& item)
    {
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
        file.close();
        readAndEmit(path, path, storedName, bytes, m_doneBytes + bytes.size());
    }

    void readAndEmit(const QString& where, const QString& readPath, const QString& storedName,
                     const QByteArray& bytes, qint64 done)
    {
        const MessageDisplay& shown = m_internetReader.ReadInternetMessage(readPath);
        if (m_internetReader.message().headerCount() == 0) {
            fail(where, QStringLiteral("メールファイルではありません / not a mail file"), done);
            return;
        }
        ReadItem item;
        item.where = where;
        item.record = shown.record;
        item.storedName = storedName;
        item.bytes = bytes;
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
        item.record = shown.record;
        item.storedName = QFileInfo(path).fileName();
        item.bytes = bytes;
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
        const QString workFile = QDir(m_workFolder).filePath(QStringLiteral("mbox-message.eml"));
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
            ++number;
            const QString where = QStringLiteral("%1 #%2").arg(path).arg(number);
            // The reader takes a file: the message's bytes go to a working file.
            QFile work(workFile);
            if (!work.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                work.write(bytes) != bytes.size()) {
                fail(where,
                     QStringLiteral("作業ファイルを書けません / cannot write the working file: ") +
                         work.errorString(),
                     m_doneBytes + end);
                return;
            }
            work.close();
            readAndEmit(where, workFile, QStringLiteral("%1_%2.eml").arg(base).arg(number), bytes,
                        m_doneBytes + end);
        };

        while (!g_mime_parser_eos(parser.get()) && m_running && !g_interrupted) {
            GMimeMessage* message = g_mime_parser_construct_message(parser.get(), nullptr);
            if (!message)
                break;
            const qint64 marker = g_mime_parser_get_mbox_marker_offset(parser.get());
            finish(marker);
            begin = g_mime_parser_get_headers_begin(parser.get());
            g_object_unref(message);
        }
        if (m_running && !g_interrupted) {
            finish(size);
            if (number == 0)
                fail(path, QStringLiteral("mbox ファイルではありません / not an mbox file"),
                     m_doneBytes + size);
        }
        QFile::remove(workFile);
    }

    NativeOutlookSession m_outlook;
    TextPrompts m_prompts;
    InternetMessageReader m_internetReader;
    OutlookItemReader m_outlookReader;
    QString m_workFolder;
    std::function<bool(ReadItem&&)> m_emit;
    bool m_running = true;
    qint64 m_doneBytes = 0;
};

/** A bounded hand-over from the reading thread to the storing one. */
class ItemQueue
{
public:
    static constexpr int Capacity = 64;

    /** Blocks while full; false once the consumer has stopped. */
    bool push(ReadItem&& item)
    {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_items.size() < Capacity || m_stopped; });
        if (m_stopped)
            return false;
        m_items.push_back(std::move(item));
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
        m_notFull.notify_all();
    }

    /** Blocks while empty; false when closed and drained. */
    bool pop(ReadItem& item)
    {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return !m_items.empty() || m_closed; });
        if (m_items.empty())
            return false;
        item = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<ReadItem> m_items;
    bool m_closed = false;
    bool m_stopped = false;
};

/** Stores what the reader hands on, counts it, and commits in batches. */
class Importer
{
public:
    Importer(BatchStorer& storer, int batchSize, ProgressBar& progress)
        : m_storer(storer), m_batchSize(batchSize), m_progress(progress)
    {
        m_sinceCommit.start();
    }

    Tally tally;
    /** Set when the store refused a commit: nothing more can be stored. */
    QString storeError;

    bool stopped() const { return g_interrupted || !storeError.isEmpty(); }

    void handle(const ReadItem& item)
    {
        if (stopped())
            return;
        if (!item.failure.isEmpty())
            fail(item.where, item.failure);
        else
            storeMessage(item);
        m_progress.update(item.doneBytes, tally.stored + tally.updated + m_storer.pending());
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
            storeError = error;
            const QString reason = QStringLiteral("DB に書き込めません / commit failed: ") + error;
            tally.failed += stored + updated;
            tally.failReasons[reason] += stored + updated;
            return false;
        }
        tally.stored += stored;
        tally.updated += updated;
        m_sinceCommit.restart();
        return true;
    }

    void fail(const QString& where, const QString& reason)
    {
        ++tally.failed;
        ++tally.failReasons[reason];
        m_progress.clear();
        QTextStream(stderr) << "pomkari-cli import: " << where << ": " << reason << "\n";
    }

private:
    void storeMessage(const ReadItem& item)
    {
        const BatchStorer::Message message{item.record, item.storedName, item.bytes};
        const BatchStorer::Outcome outcome = m_storer.store(message);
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
        // Commit often enough that an interruption loses little work, and
        // seldom enough that commits do not dominate.
        if (m_storer.pending() >= m_batchSize || m_storer.pendingBytes() >= (64 << 20) ||
            m_sinceCommit.elapsed() >= 2000)
            commit();
    }

    BatchStorer& m_storer;
    int m_batchSize;
    ProgressBar& m_progress;
    QElapsedTimer m_sinceCommit;
    int m_pendingStored = 0;
    int m_pendingUpdated = 0;
};

/**
 * Forced writes off while importing into an embedded store, back on at the
 * end. Instead of waiting for the disk after every page, the import flushes
 * the store file once after each commit, so what is committed is on the disk
 * all the same. A marker file beside the store remembers that the switch
 * was turned off by an import: an import that was killed before it could
 * turn it back on leaves the marker, and the next import puts it right.
 */
class BulkWrites
{
public:
    explicit BulkWrites(const QString& path)
        : m_path(path), m_marker(path + QStringLiteral(".pomkari-import"))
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
        const bool leftOver = QFileInfo::exists(m_marker);
        if (!on || (!*on && !leftOver))
            return QString(); // unknown, or turned off by the owner: left alone
        if (*on) {
            QFile marker(m_marker);
            if (!marker.open(QIODevice::WriteOnly) || !ForcedWrites::set(m_path, false)) {
                QFile::remove(m_marker);
                return QString();
            }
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
            QFile::remove(m_marker);
        } else {
            QTextStream(stderr) << "pomkari-cli import: forced writes could not be turned "
                                   "back on (the next import will try again): "
                                << error << "\n";
        }
    }

private:
    QString m_path;
    QString m_marker;
    bool m_restore = false;
};

void printReasons(QTextStream& out, const QMap<QString, int>& reasons)
{
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        out << "  " << it.value() << "  " << it.key() << "\n";
}

} // namespace

int cli::runImport(const QStringList& arguments)
{
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        QTextStream(stdout) << kUsage;
        return ExitOk;
    }
    QStringList args = arguments;
    QString optionError;
    const QString storeOption = takeStoreOption(args, &optionError);
    QString hostOption;
    bool hostGiven = false;
    int batchSize = 500;
    int progressMode = -1; // -1: when standard error is a terminal
    bool syncWrites = false;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--host") && i + 1 < args.size()) {
            hostOption = args.at(++i);
            hostGiven = true;
        } else if (a == QLatin1String("--batch") && i + 1 < args.size()) {
            bool ok = false;
            batchSize = args.at(++i).toInt(&ok);
            if (!ok || batchSize < 1)
                optionError = QStringLiteral("--batch needs a positive number");
        } else if (a == QLatin1String("--progress")) {
            progressMode = 1;
        } else if (a == QLatin1String("--no-progress")) {
            progressMode = 0;
        } else if (a == QLatin1String("--sync-writes")) {
            syncWrites = true;
        } else if (a == QLatin1String("--")) {
            paths << args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1String("--"))) {
            optionError = QStringLiteral("unknown option ") + a;
        } else {
            paths << a;
        }
    }
    if (!optionError.isEmpty() || paths.isEmpty()) {
        if (!optionError.isEmpty())
            QTextStream(stderr) << "pomkari-cli import: " << optionError << "\n";
        QTextStream(stderr) << kUsage;
        return ExitUsage;
    }

    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    if (hostGiven)
        settings.host = hostOption;
    ParameterTable parameters;
    settings.readParameters(parameters);

    // Remote stores and --sync-writes keep the store's own write mode.
    std::optional<BulkWrites> bulk;
    QString flushFile;
    if (!syncWrites && DmLdb::storeTarget(settings.host, settings.path).Server.isEmpty() &&
        QFileInfo(settings.path).isFile()) {
        bulk.emplace(settings.path);
        flushFile = bulk->begin();
    }

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    if (!store.DataModuleCreate()) {
        QTextStream(stderr) << "pomkari-cli: DB を開けません / cannot open the store "
                            << settings.path << ": " << store.lastError() << "\n";
        return ExitStore;
    }
    BatchStorer storer(store);
    storer.setFlushAfterCommit(flushFile);
    QString error;
    if (!storer.start(&error)) {
        QTextStream(stderr) << "pomkari-cli: DB を使えません / cannot use the store "
                            << settings.path << ": " << error << "\n";
        return ExitStore;
    }

    SourceFinder finder;
    for (const QString& path : paths)
        finder.addPath(path);
    qint64 totalBytes = 0;
    for (const Source& s : finder.sources)
        totalBytes += s.size;

    QTemporaryDir work;
    const bool showProgress = progressMode == 1 || (progressMode == -1 && isatty(STDERR_FILENO));
    ProgressBar progress(showProgress, totalBytes);
    Importer importer(storer, batchSize, progress);
    for (const auto& [path, reason] : finder.missing)
        importer.fail(path, reason);

    // An interruption finishes the message at hand and commits what is whole.
    g_interrupted = 0;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    QElapsedTimer timer;
    timer.start();
    ItemQueue queue;
    std::thread reading([&] {
        SourceReader reader(&parameters, work.path(),
                            [&](ReadItem&& item) { return queue.push(std::move(item)); });
        reader.readAll(finder.sources);
        queue.close();
    });
    ReadItem item;
    while (!importer.stopped() && queue.pop(item))
        importer.handle(item);
    queue.stop();
    reading.join();
    if (importer.storeError.isEmpty())
        importer.commit();
    // Nothing is reported as stored before it is on the disk.
    if (importer.storeError.isEmpty() && !storer.flushed(&error))
        importer.storeError = error;
    storer.rollback();
    store.close();
    if (bulk)
        bulk->end();
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    progress.update(totalBytes, importer.tally.stored + importer.tally.updated, true);
    progress.clear();

    const Tally& t = importer.tally;
    const double seconds = qMax(0.001, timer.elapsed() / 1000.0);
    QTextStream out(stdout);
    out << "stored  (新規保存): " << t.stored << "\n";
    out << "updated (上書き):   " << t.updated << "\n";
    out << "skipped (スキップ): " << t.skipped << "\n";
    printReasons(out, t.skipReasons);
    out << "failed  (失敗):     " << t.failed << "\n";
    printReasons(out, t.failReasons);
    if (finder.ignored > 0)
        out << "(" << finder.ignored << " files in folders are no messages and were left alone)\n";
    out << QString::asprintf("%.1f s, %.0f msgs/s\n", seconds, (t.stored + t.updated) / seconds);
    out.flush();

    if (!importer.storeError.isEmpty()) {
        QTextStream(stderr) << "pomkari-cli import: DB に書き込めません / the store refused the "
                               "work: "
                            << importer.storeError << "\n";
        return ExitStore;
    }
    if (g_interrupted) {
        QTextStream(stderr) << "pomkari-cli import: 中断しました / interrupted; run the same "
                               "import again to complete it\n";
        return ExitInterrupted;
    }
    return t.failed > 0 ? ExitSomeFailed : ExitOk;
}
