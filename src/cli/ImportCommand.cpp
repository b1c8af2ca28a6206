// pomkari-cli import PATH...: whole archives into the store, through
// ArchiveImport, with a progress line on a terminal and a summary.

#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"

#include "shell/ParameterTable.h"
#include "store/ArchiveImport.h"
#include "store/StoreSettings.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>

#include <csignal>
#include <mutex>

#include <unistd.h>

namespace {

// The exit codes listed here are the values of ExitCode, and the defaults must match those given
// to add() below.
const char* const kUsage =
    "使い方 / usage: pomkari-cli import [--store PATH] [--host HOST] [--batch N]\n"
    "                                   [--connections N] [--progress | --no-progress]\n"
    "                                   [--sync-writes] [--] PATH...\n"
    "  PATH: .eml / .msg ファイル, フォルダ (再帰), Maildir, mbox ファイル\n"
    "        message files (.eml, .msg), folders (recursively), Maildir folders, mbox files\n"
    "  --batch N   1 トランザクションあたりの最大件数 / messages per transaction (default 2000)\n"
    "  --connections N  書き込む接続の数 / connections writing at the same time (default 2)\n"
    "  --sync-writes  ページ毎にディスクへ同期 (遅い) / keep forced writes on during the import\n"
    "               (default: off while importing, the store file flushed after each commit)\n"
    "終了コード / exit codes: 0 all stored (messages without Message-ID skipped),\n"
    "  1 some messages failed, 2 usage, 3 store not usable, 130 interrupted\n";

// The values runImport returns; ExitUsage matches what the option parsing returns for bad options.
enum ExitCode
{
    ExitOk = 0,
    ExitSomeFailed = 1,
    ExitUsage = 2,
    ExitStore = 3,
    ExitInterrupted = 130,
};

// The import the signal handler cancels. It is set only while run() is going and null otherwise,
// so a signal then does nothing here.
ArchiveImport* g_import = nullptr;

// Has C linkage for std::signal. It only asks the running import to stop, so the process goes on
// to commit and print the summary.
extern "C" void onInterrupt(int)
{
    if (g_import)
        g_import->cancel();
}

/**
 * A progress line on a terminal: bytes done of all, messages, rate.
 * Messages about single files go through it so that they do not land in
 * the middle of the line.
 */
class ProgressBar
{
public:
    // The rate counts from construction, and m_last stays invalid so the first update always
    // draws.
    explicit ProgressBar(bool enabled) : m_enabled(enabled) { m_timer.start(); }

    /** Shows the line again, at most ten times a second, and always once everything is done. */
    void update(qint64 doneBytes, qint64 totalBytes, int written)
    {
        // A disabled bar never draws, so m_shown stays false and clear() and printError() only
        // print.
        if (!m_enabled)
            return;
        // The mutex keeps update, printError and clear from interleaving their state or their
        // terminal output.
        std::lock_guard lock(m_mutex);
        // The bytes shown only grow. Example: reports of 500 then 400 keep the bar at 500.
        m_doneBytes = qMax(m_doneBytes, doneBytes);
        m_total = totalBytes;
        m_written = written;
        // Skips a redraw less than 100 ms after the last one, unless this report reaches the
        // total. The state above is already stored, so the next drawn line is current.
        if (doneBytes < totalBytes && m_last.isValid() && m_last.elapsed() < 100)
            return;
        m_last.start();
        // No total counts as done. Example: 750 of 1000 bytes gives 0.75, capped at 1.
        const double part = m_total > 0 ? qMin(1.0, double(m_doneBytes) / m_total) : 1.0;
        // The 1 ms floor keeps the rate finite. Example: 3000 written after 1.5 s shows 2000
        // msgs/s.
        const double seconds = qMax(0.001, m_timer.elapsed() / 1000.0);
        cli::drawProgressLine(QStringLiteral("取込中 / importing"), part,
                              QString::number(m_written), qRound(m_written / seconds));
        m_shown = true;
    }

    /** Writes @p line to standard error, taking the progress line away first. */
    void printError(const QString& line)
    {
        std::lock_guard lock(m_mutex);
        // The line is erased so the message starts at the line's beginning; the next update draws
        // the bar again below it.
        clearLocked();
        QTextStream(stderr) << line << "\n";
    }

    /** Removes the progress line before other output goes to the terminal. */
    void clear()
    {
        std::lock_guard lock(m_mutex);
        clearLocked();
    }

private:
    // The caller must hold m_mutex; it erases only when a line was drawn since the last erase.
    void clearLocked()
    {
        if (!m_shown)
            return;
        cli::clearProgressLine();
        m_shown = false;
    }

    bool m_enabled;
    // The last total reported.
    qint64 m_total = 0;
    std::mutex m_mutex;
    qint64 m_doneBytes = 0;
    // Messages written, as last reported.
    int m_written = 0;
    QElapsedTimer m_timer;
    // Time of the last draw, invalid until the first one.
    QElapsedTimer m_last;
    bool m_shown = false;
};

// QMap walks its keys in sorted order, so reasons print sorted, each as its count and its text; an
// empty map prints nothing.
void printReasons(QTextStream& out, const QMap<QString, int>& reasons)
{
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        out << "  " << it.value() << "  " << it.key() << "\n";
}

} // namespace

int cli::runImport(const QStringList& arguments)
{
    cli::CommandOptions commandOptions(QStringLiteral("import"), QString::fromUtf8(kUsage));
    commandOptions.add({QStringLiteral("host"), QStringLiteral("server"), QStringLiteral("HOST")});
    commandOptions.add({QStringLiteral("batch"), QStringLiteral("messages per transaction"),
                        QStringLiteral("N"), QStringLiteral("2000")});
    commandOptions.add({QStringLiteral("connections"), QStringLiteral("connections writing"),
                        QStringLiteral("N"), QStringLiteral("2")});
    commandOptions.add({QStringLiteral("progress"), QStringLiteral("show progress")});
    commandOptions.add({QStringLiteral("no-progress"), QStringLiteral("no progress")});
    commandOptions.add({QStringLiteral("sync-writes"), QStringLiteral("keep forced writes")});
    // A status of zero or more means parsing already ended the command, with help or a usage
    // error.
    if (const int status = commandOptions.parse(arguments); status >= 0)
        return status;
    const QString storeOption = commandOptions.store();
    const bool hostGiven = commandOptions.isSet(QStringLiteral("host"));
    const QString hostOption = commandOptions.value(QStringLiteral("host"));
    bool ok = false;
    // "abc" fails the conversion and "0" fails the range; both are usage errors.
    const int batchSize = commandOptions.value(QStringLiteral("batch")).toInt(&ok);
    if (!ok || batchSize < 1)
        return commandOptions.usageError(QStringLiteral("--batch needs a positive number"));
    const int connections = commandOptions.value(QStringLiteral("connections")).toInt(&ok);
    if (!ok || connections < 1 || connections > 16)
        return commandOptions.usageError(
            QStringLiteral("--connections needs a number from 1 to 16"));
    // -1: when standard error is a terminal
    const int progressMode = commandOptions.isSet(QStringLiteral("progress"))      ? 1
                             : commandOptions.isSet(QStringLiteral("no-progress")) ? 0
                                                                                   : -1;
    const bool syncWrites = commandOptions.isSet(QStringLiteral("sync-writes"));
    const QStringList paths = commandOptions.positional();
    if (paths.isEmpty())
        return commandOptions.usageError(QStringLiteral("PATH がありません / no PATH given"));

    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    // The settings' host is replaced whenever --host was given, whatever its value.
    if (hostGiven)
        settings.host = hostOption;
    ParameterTable parameters;
    settings.readParameters(parameters);

    ArchiveImport::Options options;
    options.host = settings.host;
    options.path = settings.path;
    options.batchSize = batchSize;
    options.connections = connections;
    options.syncWrites = syncWrites;
    ArchiveImport archiveImport(options);
    // --progress wins when both flags are given; with neither, the bar shows only when standard
    // error is a terminal.
    const bool showProgress = progressMode == 1 || (progressMode == -1 && isatty(STDERR_FILENO));
    ProgressBar progress(showProgress);
    // The callbacks capture locals by reference, which run() outlives, since it returns only when
    // the import is done.
    archiveImport.onProgress = [&](const ArchiveImport::Progress& p) {
        progress.update(p.doneBytes, p.totalBytes, p.written);
    };
    // Failures and warnings go through the bar, so they are not written into the middle of the
    // progress line.
    archiveImport.onFailure = [&](const QString& where, const QString& reason) {
        progress.printError(QStringLiteral("pomkari-cli import: ") + where + QStringLiteral(": ") +
                            reason);
    };
    archiveImport.onWarning = [&](const QString& text) {
        progress.printError(QStringLiteral("pomkari-cli import: ") + text);
    };

    // An interruption finishes the messages at hand and commits what is
    // whole. The handlers replace those the engine's client library sets
    // when the store opens, which would shut the connections down.
    g_import = &archiveImport;
    // The previous handlers are kept and put back only when onStarted ran; otherwise the handlers
    // are left as they were.
    void (*previousInt)(int) = SIG_DFL;
    void (*previousTerm)(int) = SIG_DFL;
    bool handling = false;
    // Installing here, once the store is open, puts these handlers after those the client library
    // sets, so they are the ones in force.
    archiveImport.onStarted = [&] {
        previousInt = std::signal(SIGINT, onInterrupt);
        previousTerm = std::signal(SIGTERM, onInterrupt);
        handling = true;
    };
    const ArchiveImport::Summary t = archiveImport.run(paths, parameters);
    if (handling) {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
    // The handlers are restored before g_import is cleared.
    g_import = nullptr;
    // The bar is erased before the summary goes to standard output.
    progress.clear();

    // The store could not be opened or used, so no summary is printed and the status is 3.
    if (t.status == ArchiveImport::Status::StoreNotOpened ||
        t.status == ArchiveImport::Status::StoreNotUsable) {
        QTextStream(stderr) << "pomkari-cli: "
                            << (t.status == ArchiveImport::Status::StoreNotOpened
                                    ? "DB を開けません / cannot open the store "
                                    : "DB を使えません / cannot use the store ")
                            << settings.path << ": " << t.error << "\n";
        return ExitStore;
    }

    // The rate counts stored and updated messages. Example: 1200 stored and 300 updated in 2.5 s
    // gives 600 msgs/s.
    const double seconds = qMax(0.001, t.seconds);
    QTextStream out(stdout);
    out << "stored  (新規保存): " << t.stored << "\n";
    out << "updated (上書き):   " << t.updated << "\n";
    out << "skipped (スキップ): " << t.skipped << "\n";
    printReasons(out, t.skipReasons);
    out << "failed  (失敗):     " << t.failed << "\n";
    printReasons(out, t.failReasons);
    if (t.ignored > 0)
        out << "(" << t.ignored << " files in folders are no messages and were left alone)\n";
    out << QString::asprintf("%.1f s, %.0f msgs/s\n", seconds, (t.stored + t.updated) / seconds);
    out.flush();

    // The summary is printed before the store's refusal, which also gives status 3.
    if (t.status == ArchiveImport::Status::StoreRefused) {
        QTextStream(stderr) << "pomkari-cli import: DB に書き込めません / the store refused the "
                               "work: "
                            << t.error << "\n";
        return ExitStore;
    }
    // After the summary, an interruption gives 130.
    if (t.status == ArchiveImport::Status::Cancelled) {
        QTextStream(stderr) << "pomkari-cli import: 中断しました / interrupted; run the same "
                               "import again to complete it\n";
        return ExitInterrupted;
    }
    // Skipped messages do not count; any failed one gives 1 even when others were stored.
    return t.failed > 0 ? ExitSomeFailed : ExitOk;
}
