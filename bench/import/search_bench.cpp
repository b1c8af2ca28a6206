// Search times on a big store, with the search's own filter (SearchFilter):
// each kind of the search dialog answered by the same select the list and
// `pomkari-cli search` run over MAIL_VIEW, newest first, every matching row
// fetched. Prints the time of the first run (cold) and the best of three.
//
//   search_bench --store PATH [--from yyyy/mm/dd] [--to yyyy/mm/dd]
//
// The date range of the date-range row defaults to one month of 2020.

#include "store/DmLdb.h"
#include "store/SearchFilter.h"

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
    double firstMs = 0;
    double bestMs = 1e300;
    QString error;
};

Timing run(QSqlDatabase db, const SearchFilter::Criteria& criteria)
{
    const SearchFilter::Where where = SearchFilter::where(criteria);
    const QString sql =
        QStringLiteral("select MESSAGE_ID, MESSAGE_DATE, SENDER_NAME, MESSAGE_SUBJECT from "
                       "MAIL_VIEW where %1 order by MESSAGE_DATE desc")
            .arg(where.clause);
    Timing t;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            t.error = query.lastError().text();
            return t;
        }
        for (int i = 0; i < where.values.size(); ++i)
            query.bindValue(i, where.values.at(i));
        if (!query.exec()) {
            t.error = query.lastError().text();
            return t;
        }
        int rows = 0;
        while (query.next())
            ++rows;
        const double ms = timer.nsecsElapsed() / 1e6;
        t.rows = rows;
        if (round == 0)
            t.firstMs = ms;
        t.bestMs = std::min(t.bestMs, ms);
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
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--store") && i + 1 < args.size())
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
    QSqlDatabase db = dm.database();
    {
        QSqlQuery count(db);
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
    SearchFilter::Criteria dates;
    dates.fromDate = from;
    dates.toDate = to;

    const Kind kinds[] = {
        {"body, Japanese, rare", body(QStringLiteral("来週納品契約書担当者"))},
        {"body, Japanese, absent (稟議)", body(QStringLiteral("稟議"))},
        {"body, Japanese, common (会議)", body(QStringLiteral("会議"))},
        {"body, ASCII (invoice)", body(QStringLiteral("invoice"))},
        {"body, ASCII, 4 words in order", body(QStringLiteral("deadline budget release customer"))},
        {"subject pattern (*見積*)", subject},
        {"date range (one month)", dates},
    };
    out << QString::asprintf("| %-32s | %7s | %10s | %10s |\n", "search", "rows", "first ms",
                             "best ms");
    out << "|----------------------------------|---------|------------|------------|\n";
    for (const Kind& k : kinds) {
        const Timing t = run(db, k.criteria);
        if (!t.error.isEmpty()) {
            out << k.name << ": " << t.error << "\n";
            continue;
        }
        out << QString::asprintf("| %-32s | %7d | %10.1f | %10.1f |\n", k.name, t.rows, t.firstMs,
                                 t.bestMs);
        out.flush();
    }
    return 0;
}
