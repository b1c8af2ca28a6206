// Search times on a big store, through the list the search dialog and
// `pomkari-cli search` use (StoredMessageModel with the search's filter,
// newest first). For each kind of the dialog's searches it times the first
// screen (the list's first batch of rows, what the window shows) and every
// row (what `pomkari-cli search` prints), with the store's candidate index
// and without it, and checks that both give the very same rows. Times are
// the first run (cold) and the best of three.
//
//   search_bench --store PATH [--from yyyy/mm/dd] [--to yyyy/mm/dd] [--no-plain]
//
// --no-plain leaves out the runs without the index (their columns then
// repeat those with it).
//
// The date range of the date-range row defaults to one month of 2020.

#include "store/DmLdb.h"
#include "store/GramSearch.h"
#include "store/SearchFilter.h"
#include "store/StoredMessageModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>

namespace {

struct Kind
{
    const char* name;
    SearchFilter::Criteria criteria;
};

struct Timing
{
    int rows = 0;
    double firstScreenMs = 1e300;
    double allFirstMs = 0;
    double allBestMs = 1e300;
    QStringList ids;
    QString error;
};

Timing run(DmLdb& dm, const SearchFilter::Criteria& criteria, bool useIndex)
{
    Timing t;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        StoredMessageModel list(&dm);
        QList<StoredMessageModel::Column> columns = list.columns();
        for (StoredMessageModel::Column& c : columns)
            c.visible = c.field != QLatin1String("MESSAGE_ID") &&
                        c.field != QLatin1String("MAILBODY") &&
                        c.field != QLatin1String("ACCOUNT_KEY");
        list.setColumns(columns);
        list.setUseIndex(useIndex);
        list.setFilter(SearchFilter::where(criteria));
        if (!list.open()) {
            t.error = list.lastError();
            return t;
        }
        const double screen = timer.nsecsElapsed() / 1e6;
        list.fetchAll();
        const double all = timer.nsecsElapsed() / 1e6;
        t.firstScreenMs = std::min(t.firstScreenMs, screen);
        if (round == 0) {
            t.allFirstMs = all;
            for (int r = 0; r < list.rowCount(); ++r)
                t.ids << list.row(r).MESSAGE_ID + list.row(r).MESSAGE_DATE.toString(Qt::ISODate);
        }
        t.allBestMs = std::min(t.allBestMs, all);
        t.rows = list.rowCount();
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString store;
    QDate from(2020, 3, 1);
    QDate to(2020, 4, 1);
    bool plain = true;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--no-plain"))
            plain = false;
        else if (args[i] == QLatin1String("--store") && i + 1 < args.size())
            store = QFileInfo(args[++i]).absoluteFilePath();
        else if (args[i] == QLatin1String("--from") && i + 1 < args.size())
            from = QDate::fromString(args[++i], QStringLiteral("yyyy/MM/dd"));
        else if (args[i] == QLatin1String("--to") && i + 1 < args.size())
            to = QDate::fromString(args[++i], QStringLiteral("yyyy/MM/dd"));
    }
    if (store.isEmpty()) {
        out << "usage: search_bench --store PATH [--from yyyy/mm/dd] [--to yyyy/mm/dd]\n";
        return 2;
    }

    DmLdb dm;
    dm.setStoreLocation(QString(), store);
    if (!dm.DataModuleCreate()) {
        out << "cannot open " << store << ": " << dm.lastError() << "\n";
        return 1;
    }
    {
        QSqlQuery count(dm.database());
        count.exec(QStringLiteral("select count(*) from Message_IdxTbl"));
        count.next();
        out << "store: " << store << ", " << count.value(0).toInt() << " messages\n";
    }

    // Whole archive for the keyword and subject kinds, as a user searching
    // all years would set the dates.
    const QDate all0(1990, 1, 1);
    const QDate all1(2100, 1, 1);
    auto body = [&](const QString& keyword) {
        SearchFilter::Criteria c;
        c.fromDate = all0;
        c.toDate = all1;
        c.bodyLines = {keyword};
        return c;
    };
    SearchFilter::Criteria subject;
    subject.fromDate = all0;
    subject.toDate = all1;
    subject.subject = QStringLiteral("*見積*");
    SearchFilter::Criteria subjectRare = subject;
    subjectRare.subject = QStringLiteral("*#4242*");
    SearchFilter::Criteria sender = subject;
    sender.subject.clear();
    sender.senderName = QStringLiteral("鈴木*");
    SearchFilter::Criteria dates;
    dates.fromDate = from;
    dates.toDate = to;

    const Kind kinds[] = {
        {"body, Japanese, rare name", body(QStringLiteral("長谷川綾香"))},
        {"body, Japanese, rare number", body(QStringLiteral("注文番号: 4242"))},
        {"body, ASCII, rare name", body(QStringLiteral("Imogen Radcliffe"))},
        {"body, Japanese, rare phrase", body(QStringLiteral("来週納品契約書担当者"))},
        {"body, Japanese, absent (稟議)", body(QStringLiteral("稟議"))},
        {"body, Japanese, common (会議)", body(QStringLiteral("会議"))},
        {"body, ASCII (invoice)", body(QStringLiteral("invoice"))},
        {"body, ASCII, 4 words in order", body(QStringLiteral("deadline budget release customer"))},
        {"body, Japanese, two words", body(QStringLiteral("来週納品"))},
        {"subject pattern (*見積*)", subject},
        {"subject pattern, rare (*#4242*)", subjectRare},
        {"sender pattern (鈴木*)", sender},
        {"date range (one month)", dates},
    };
    out << QString::asprintf("| %-32s | %7s | %10s | %9s | %9s | %9s | %9s | %9s | %s |\n",
                             "search", "rows", "candidates", "screen ms", "all ms", "all best",
                             "plain scr", "plain all", "same rows");
    out << "|----------------------------------|---------|------------|-----------|-----------|"
           "-----------|-----------|-----------|-----------|\n";
    for (const Kind& k : kinds) {
        const Timing t = run(dm, k.criteria, true);
        const Timing p = plain ? run(dm, k.criteria, false) : t;
        if (!t.error.isEmpty() || !p.error.isEmpty()) {
            out << k.name << ": " << t.error << p.error << "\n";
            continue;
        }
        const auto candidates = GramSearch::candidates(dm.database(), k.criteria);
        const QString listed =
            candidates ? QString::number(candidates->size()) : QStringLiteral("-");
        out << QString::asprintf(
            "| %-32s | %7d | %10s | %9.1f | %9.1f | %9.1f | %9.1f | %9.1f | %s |\n", k.name, t.rows,
            qPrintable(listed), t.firstScreenMs, t.allFirstMs, t.allBestMs, p.firstScreenMs,
            p.allBestMs, t.ids == p.ids ? "yes" : "NO");
        out.flush();
    }
    return 0;
}
