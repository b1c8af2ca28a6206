/*
 * Exports stored messages for `pomkari-cli export`, in one of two modes chosen by the options.
 * With `--maildir` or `--mbox`, the search criteria (or `--all`) select rows of
 * `StoredMessageModel`, oldest first. `StoredMessageExport::run` writes them through a
 * `MailboxWriter`, with an optional progress line on stderr. Without those options, one message is
 * found by ID and date in `MAIL_VIEW` and retrieved into a temporary folder. It is then copied
 * into `--out` under a name built from the `ExpFileName` template. Results go to stdout and errors
 * to stderr. The exit statuses are 0, 1 and 2.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "cli/SearchOptions.h"

#include "reading/AttachmentFiles.h"
#include "shell/ParameterTable.h"
#include "store/DmLdb.h"
#include "store/MailboxExport.h"
#include "store/MessageStorer.h"
#include "store/SearchFilter.h"
#include "store/StoreSettings.h"
#include "store/StoredMessageFiles.h"
#include "store/StoredMessageModel.h"
#include "store/TextPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

const char* const kUsage =
    "使い方 / usage: pomkari-cli export [--store PATH] --id MESSAGE-ID "
    "--date \"yyyy/mm/dd hh:nn:ss\" [--out DIR]\n"
    "  The file is named by the ExpFileName template of the settings file "
    "(default [Subject]_[DateTime]).\n"
    "       pomkari-cli export [--store PATH] (--maildir DIR | --mbox FILE)\n"
    "                  (--all | [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--subject PATTERN]\n"
    "                   [--sender PATTERN] [--body KEYWORD]... [--and])\n"
    "                  [--progress | --no-progress]\n"
    "  Writes every stored message the search selects (or every one with --all), as\n"
    "  stored, into a Maildir folder (made when missing; messages go into cur) or a\n"
    "  new mbox file (mboxrd: From lines quoted with '>'). Outlook items (.msg) are\n"
    "  skipped. Criteria as for pomkari-cli search. A progress line is shown on a\n"
    "  terminal.\n";

/** A progress line on a terminal: messages done of all, rate. */
class ExportProgress
{
public:
    // `m_timer` runs from construction and gives the rate. `m_last` only throttles redraws.
    explicit ExportProgress(bool enabled) : m_enabled(enabled) { m_timer.start(); }

    // Redraws at most every 100 ms unless `force` is set. The fraction is clamped to 1, and a
    // total of 0 shows a full bar. Seconds are at least 0.001, so the rate never divides by zero.
    // For example, 250 messages after 2.5 s show 250/2.5 = 100 per second.
    void update(int done, int total, bool force = false)
    {
        if (!m_enabled || (!force && m_last.isValid() && m_last.elapsed() < 100))
            return;
        m_last.start();
        const double part = total > 0 ? qMin(1.0, double(done) / total) : 1.0;
        const double seconds = qMax(0.001, m_timer.elapsed() / 1000.0);
        cli::drawProgressLine(QStringLiteral("書出中 / exporting"), part,
                              QStringLiteral("%1/%2").arg(done).arg(total), qRound(done / seconds));
        m_shown = true;
    }

    // Erases only a line that was drawn, so a disabled progress leaves stderr untouched.
    void clear()
    {
        if (!m_shown)
            return;
        cli::clearProgressLine();
        m_shown = false;
    }

private:
    bool m_enabled;
    bool m_shown = false;
    QElapsedTimer m_timer;
    QElapsedTimer m_last;
};

/** Every stored message the search selects (or every one), into a mailbox. */
int exportMailbox(cli::CommandOptions& options)
{
    using namespace cli;
    // `runExport` calls this only when `--maildir` or `--mbox` is set.
    QTextStream err(stderr);
    const bool all = options.isSet(QStringLiteral("all"));
    const bool toMaildir = options.isSet(QStringLiteral("maildir"));
    // Equality is true when both flags are set or both are absent, so exactly one target is
    // accepted.
    if (toMaildir == options.isSet(QStringLiteral("mbox")))
        return options.usageError(QStringLiteral("--maildir か --mbox のどちらか 1 つ / give "
                                                 "either --maildir or --mbox"));
    // `--all` and search criteria are mutually exclusive, and the single-message options have no
    // meaning in this mode.
    if (all && hasSearchOptions(options))
        return options.usageError(
            QStringLiteral("--all は検索条件と併用不可 / --all takes no search criteria"));
    for (const char* name : {"id", "date", "out"})
        if (options.isSet(QLatin1String(name)))
            return options.usageError(QStringLiteral("--%1 is not used with --maildir or --mbox")
                                          .arg(QLatin1String(name)));
    const QString target =
        options.value(toMaildir ? QStringLiteral("maildir") : QStringLiteral("mbox"));
    if (target.isEmpty())
        return options.usageError(QStringLiteral("the target needs a path"));

    // The settings come from `--store` or the settings file. Their parameters are read before the
    // search options because `readSearchOptions` takes them.
    StoreSettings settings = StoreSettings::forCommandLine(options.store());
    ParameterTable parameters;
    settings.readParameters(parameters);
    SearchFilter::Criteria criteria;
    if (!all) {
        if (const int status = readSearchOptions(options, parameters, &criteria); status >= 0)
            return status;
    }

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    StoredMessageModel list(&store);
    QList<StoredMessageModel::Column> columns = list.columns();
    for (StoredMessageModel::Column& c : columns)
        c.visible = false; // the key is read anyway
    list.setColumns(columns);
    // The store must be open before the model is ordered, filtered and opened.
    if (!store.DataModuleCreate()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << store.lastError() << "\n";
        return ExitFailure;
    }
    // Oldest first: the mailbox keeps the order the mail came in.
    list.setOrder(QStringLiteral("MESSAGE_DATE"), Qt::AscendingOrder);
    // Without `--all`, the criteria become the model's filter. With it, every row is read.
    if (!all)
        list.setFilter(SearchFilter::where(criteria));
    if (!list.open()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << list.lastError() << "\n";
        return ExitFailure;
    }
    // All rows are fetched before anything is written. A read error during the fetch fails the
    // command before a mailbox is created.
    list.fetchAll();
    if (list.hasReadError()) {
        err << "pomkari-cli: DB を読めません / cannot read the store: " << list.readError() << "\n";
        return ExitFailure;
    }
    // The rows are copied out and the list closed, so the export works from this copy and not from
    // the open model.
    QList<StoredMessageModel::Row> rows;
    rows.reserve(list.rowCount());
    for (int r = 0; r < list.rowCount(); ++r)
        rows.append(list.row(r));
    list.close();

    std::unique_ptr<MailboxWriter> writer;
    if (toMaildir)
        writer = std::make_unique<MaildirWriter>();
    else
        writer = std::make_unique<MboxWriter>();
    // Opening the writer checks the target before any message is written. A failure exits 1 with
    // the writer's error.
    if (!writer->open(target)) {
        err << "pomkari-cli export: " << writer->error() << "\n";
        return ExitFailure;
    }
    // `--progress` forces the line and `--no-progress` suppresses it. Otherwise it appears only
    // when stderr is a terminal. If both flags are given, `--progress` wins.
    const bool showProgress =
        options.isSet(QStringLiteral("progress")) ||
        (!options.isSet(QStringLiteral("no-progress")) && isatty(STDERR_FILENO));
    ExportProgress progress(showProgress);
    // The callback only updates the progress and always returns true.
    const StoredMessageExport::Summary summary =
        StoredMessageExport::run(store, rows, *writer, [&](int done, int total) {
            progress.update(done, total);
            return true;
        });
    // The forced final update shows the full count even if the last regular update was throttled
    // away.
    progress.update(int(rows.size()), int(rows.size()), true);
    progress.clear();
    // On an error, both the error and the summary go to stderr with exit 1. On success,
    // tab-separated `written` and `skipped` counts go to stdout, each skip reason indented below
    // them.
    if (!summary.error.isEmpty()) {
        err << "pomkari-cli export: " << summary.error << "\n";
        err << "pomkari-cli export: " << StoredMessageExport::summaryText(summary) << "\n";
        return ExitFailure;
    }
    QTextStream out(stdout);
    out << "written\t" << summary.written << "\n";
    out << "skipped\t" << summary.skipped << "\n";
    for (auto it = summary.skipReasons.cbegin(); it != summary.skipReasons.cend(); ++it)
        out << "  " << it.key() << "\t" << it.value() << "\n";
    return ExitSuccess;
}

} // namespace

int cli::runExport(const QStringList& arguments)
{
    // `takesStore` keeps its default, so this command accepts `--store`.
    CommandOptions options(QStringLiteral("export"), QString::fromUtf8(kUsage));
    options.add({QStringLiteral("id"), QStringLiteral("message ID"), QStringLiteral("MESSAGE-ID")});
    options.add({QStringLiteral("date"), QStringLiteral("received date"), QStringLiteral("DATE")});
    // `--out` has the current folder as its default value.
    options.add({QStringLiteral("out"), QStringLiteral("folder"), QStringLiteral("DIR"),
                 QDir::currentPath()});
    options.add(
        {QStringLiteral("maildir"), QStringLiteral("Maildir folder"), QStringLiteral("DIR")});
    options.add({QStringLiteral("mbox"), QStringLiteral("mbox file"), QStringLiteral("FILE")});
    options.add({QStringLiteral("all"), QStringLiteral("every stored message")});
    addSearchOptions(options);
    options.add({QStringLiteral("progress"), QStringLiteral("show progress")});
    options.add({QStringLiteral("no-progress"), QStringLiteral("no progress")});
    // Positional arguments are rejected. Any leftover argument is a usage error with exit 2.
    if (const int status = options.parseWithoutArguments(arguments); status >= 0)
        return status;
    if (options.isSet(QStringLiteral("maildir")) || options.isSet(QStringLiteral("mbox")))
        return exportMailbox(options);
    // In single-message mode, `--all`, every search option and the progress flags are usage
    // errors, since they only apply to a mailbox export.
    const QStringList mailboxOnly =
        QStringList{QStringLiteral("all")} + searchOptionNames() +
        QStringList{QStringLiteral("progress"), QStringLiteral("no-progress")};
    for (const QString& name : mailboxOnly)
        if (options.isSet(name))
            return options.usageError(QStringLiteral("--%1 needs --maildir or --mbox").arg(name));
    if (!options.isSet(QStringLiteral("id")))
        return options.usageError(QStringLiteral("--id is needed"));
    const QString storeOption = options.store();
    const QString id = options.value(QStringLiteral("id"));
    const QString dateText = options.value(QStringLiteral("date"));
    const QString outDir = options.value(QStringLiteral("out"));
    // A date that `convertDate` cannot read is a usage error (exit 2), not a failure.
    const std::optional<QDateTime> date = MessageStorer::convertDate(dateText);
    if (!date)
        return options.usageError(QStringLiteral("not a date: ") + dateText);
    QTextStream err(stderr);
    // The output folder must already exist. It is never created here.
    if (!QFileInfo(outDir).isDir()) {
        err << "pomkari-cli: フォルダがありません / no such folder: " << outDir << "\n";
        return 1;
    }

    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    ParameterTable parameters;
    settings.readParameters(parameters);
    QString nameTemplate = parameters.value(QStringLiteral("ExpFileName"));
    // An empty template or the text `Dummy Data` falls back to the default template.
    if (nameTemplate.isEmpty() || nameTemplate == QLatin1String("Dummy Data"))
        nameTemplate = StoredMessageFiles::defaultTemplate();

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    if (!store.DataModuleCreate()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << store.lastError() << "\n";
        return 1;
    }
    // The message is identified by both ID and date. The subject read here feeds the file name.
    QSqlQuery row(store.database());
    row.prepare(QStringLiteral(
        "select MESSAGE_SUBJECT from MAIL_VIEW where MESSAGE_ID = ? and MESSAGE_DATE = ?"));
    row.addBindValue(id);
    row.addBindValue(*date);
    if (!row.exec() || !row.next()) {
        // A read error is not an answer: it is said as what it is.
        if (row.lastError().isValid())
            err << "pomkari-cli: DB を読めません / cannot read the store: "
                << row.lastError().text() << "\n";
        else
            err << "pomkari-cli: メッセージがありません / no stored message " << id << " "
                << dateText << "\n";
        return 1;
    }
    const QString subject = row.value(0).toString();
    // `finish` releases the query before the store is used again for retrieval.
    row.finish();

    // The temporary folder is removed when the function returns.
    QTemporaryDir work;
    TextPrompts prompts;
    const auto retrieved =
        StoredMessageFiles::RetrieveMessageFile(store, id, *date, work.path(), prompts);
    // A failed retrieval returns 1 without a message written here.
    if (!retrieved)
        return 1;
    // The subject comes from a message: the name is reduced to a plain file
    // name so that it cannot lead out of the chosen folder.
    const QString name = AttachmentFiles::plainFileName(
        StoredMessageFiles::exportFileName(nameTemplate, subject, *date, retrieved->fileName));
    const QString target = QDir(outDir).filePath(name);
    // An existing file of the same name is removed first, because `QFile::copy` does not
    // overwrite.
    QFile::remove(target);
    QFile source(retrieved->awk_MessageFile);
    if (!source.copy(target)) {
        err << "Error executing copyFile " << source.errorString() << "\n";
        return 1;
    }
    // The retrieved file is deleted after a successful copy. After a failed one it is left for the
    // temporary folder's cleanup.
    source.remove();
    // The completion notice goes to stderr, so stdout carries only the written path.
    err << "保存完了\n";
    QTextStream(stdout) << target << "\n";
    return 0;
}
