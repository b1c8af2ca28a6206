/*
 * Searches the store and lists the hits on standard output. The criteria come from the options
 * through readSearchOptions, with missing dates taken from the saved parameters. The filter from
 * SearchFilter::where is applied to a StoredMessageModel over a DmLdb store. Rows go out as
 * tab-separated lines, batch by batch as the model reads them, or as one indented JSON array after
 * every row is read. An open or read failure exits with 1.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"
#include "cli/SearchOptions.h"

#include "shell/ParameterTable.h"
#include "store/DmLdb.h"
#include "store/SearchFilter.h"
#include "store/StoreSettings.h"
#include "store/StoredMessageModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

const char* const kUsage =
    "使い方 / usage: pomkari-cli search [--store PATH] [--from yyyy/mm/dd] [--to yyyy/mm/dd]\n"
    "                  [--subject PATTERN] [--sender PATTERN] [--body KEYWORD]... [--and] "
    "[--json]\n"
    "                  [--no-index]\n"
    "  Dates left out are taken as the search dialog takes them: the last search's\n"
    "  FromDate/ToDate of the settings file, else one month ago and today.\n"
    "  Patterns: * any run of characters, ? one character. Keywords: blanks match any run.\n"
    "  --no-index reads every message of the range instead of asking the store's\n"
    "  candidate index first: the same rows, more slowly.\n";

} // namespace

int cli::runSearch(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("search"), QString::fromUtf8(kUsage));
    addSearchOptions(options);
    options.add({QStringLiteral("json"), QStringLiteral("JSON lines")});
    options.add({QStringLiteral("no-index"), QStringLiteral("without the candidate index")});
    if (const int status = options.parseWithoutArguments(arguments); status >= 0)
        return status;
    const QString storeOption = options.store();
    QTextStream err(stderr);

    SearchFilter::Criteria criteria;
    const bool json = options.isSet(QStringLiteral("json"));
    const bool useIndex = !options.isSet(QStringLiteral("no-index"));

    // The parameters are read before the criteria because dates left out are taken from them.
    StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    ParameterTable parameters;
    settings.readParameters(parameters);
    if (const int status = readSearchOptions(options, parameters, &criteria); status >= 0)
        return status;

    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    StoredMessageModel list(&store);
    QList<StoredMessageModel::Column> columns = list.columns();
    for (StoredMessageModel::Column& c : columns)
        c.visible = false; // the key, date, subject and sender are read anyway
    list.setColumns(columns);
    // Without the index the model reads every message of the range, with the same rows as a
    // result.
    list.setUseIndex(useIndex);
    store.DataModuleCreate();
    list.setFilter(SearchFilter::where(criteria));
    if (!list.open()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << list.lastError() << "\n";
        return 1;
    }
    const QString dateFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");
    // Reports how many rows were read before the failure and gives the exit status 1.
    auto readFailed = [&] {
        err << "pomkari-cli: DB を読めません。一覧は途中までです / cannot read the store; "
               "the rows listed are incomplete ("
            << list.rowCount() << " rows read): " << list.readError() << "\n";
        return 1;
    };
    if (json) {
        // Every row is read before any JSON is built, so a read error is caught before output
        // starts.
        list.fetchAll();
        // No partial array that would pass for the whole answer.
        if (list.hasReadError())
            return readFailed();
        QJsonArray rows;
        for (int r = 0; r < list.rowCount(); ++r) {
            const StoredMessageModel::Row row = list.row(r);
            QJsonObject o;
            o.insert(QStringLiteral("MESSAGE_ID"), row.MESSAGE_ID);
            o.insert(QStringLiteral("MESSAGE_DATE"), row.MESSAGE_DATE.toString(dateFormat));
            o.insert(QStringLiteral("SENDER_NAME"), row.SENDER_NAME);
            o.insert(QStringLiteral("MESSAGE_SUBJECT"), row.MESSAGE_SUBJECT);
            rows.append(o);
        }
        // One indented array of objects with the key, the formatted date, the sender name and the
        // subject.
        const QByteArray bytes = QJsonDocument(rows).toJson(QJsonDocument::Indented);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    } else {
        // Lines go out batch by batch as the list reads them: the newest
        // hits show at once while older ones are still being read.
        QTextStream out(stdout);
        int printed = 0;
        for (;;) {
            // printed carries over between batches, so each row is printed once, and a flush after
            // each batch shows it at once.
            for (; printed < list.rowCount(); ++printed) {
                const StoredMessageModel::Row row = list.row(printed);
                out << row.MESSAGE_DATE.toString(dateFormat) << '\t' << row.SENDER_NAME << '\t'
                    << row.MESSAGE_SUBJECT << '\t' << row.MESSAGE_ID << '\n';
            }
            out.flush();
            if (!list.canFetchMore())
                break;
            list.fetchMore();
        }
    }
    // In the line mode, rows already printed stay on standard output, and the error follows on
    // standard error.
    return list.hasReadError() ? readFailed() : 0;
}
