// The stored-message list and the search on a big store: time from "DB接続"
// to the first screen of rows, scrolling to the end, a title-click sort,
// the search example and body-keyword searches (Japanese and ASCII).
//
//   big_store [COUNT] [STORE]    (default 100000 generated messages; an
//                                 existing STORE file is reused as it is)
//
// The store is filled with the storing statements in transactions of 1000
// messages (forced writes off) to make it quickly; each data row holds the
// message's text-only file, since the list never reads the files.

#include "MessageGenerator.h"

#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/SearchFilter.h"
#include "store/StoreCreator.h"
#include "store/StoredMessageModel.h"
#include "store/TransactionGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Shared by fill and measure so all output goes to one stdout stream; main flushes it before the
// slow fill so the corpus line appears first.
QTextStream out(stdout);

// Milliseconds with a fractional part, taken from nanoseconds: 2,500,000 ns gives 2.5.
double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

bool fill(const QString& path, int count)
{
    QString error;
    if (!StoreCreator::createStore(path, &error)) {
        out << "cannot create the store: " << error << "\n";
        return false;
    }
    // The exit status of gfix is not checked; the fill goes ahead whatever gfix did to the file.
    QProcess::execute(QStringLiteral("gfix"),
                      {QStringLiteral("-write"), QStringLiteral("async"), QStringLiteral("-user"),
                       QLatin1String(DmLdb::kUserName), QStringLiteral("-password"),
                       QLatin1String(DmLdb::kPassword), path});
    // This connection is opened only after gfix has run on the file.
    DmLdb store;
    store.setStoreLocation(QString(), path);
    if (!store.DataModuleCreate())
        return false;
    MessageGenerator generator;
    QElapsedTimer timer;
    timer.start();
    qint64 bodyBytes = 0;
    // Batches of 1000 messages; qMin trims the last one, so for count 2500 the batches are 0..999,
    // 1000..1999 and 2000..2499.
    for (int start = 0; start < count; start += 1000) {
        // One transaction per batch; commit is reached only after every row of the batch went in,
        // and an early return leaves the batch uncommitted.
        TransactionGuard transaction(store.database());
        // Both statements are prepared once per batch and only rebound for each message.
        QSqlQuery idx(store.database());
        QSqlQuery dat(store.database());
        idx.prepare(QString::fromLatin1(MessageStorer::kInsertIdx));
        dat.prepare(QString::fromLatin1(MessageStorer::kInsertDat));
        for (int i = start; i < qMin(count, start + 1000); ++i) {
            const MessageGenerator::Message m = generator.next(i, false);
            const BibliographicRecord& r = m.record;
            // The same converted date goes into both rows, so the index row and the data row share
            // Message_ID and Message_Date.
            const QDateTime date = *MessageStorer::convertDate(r.Edit2);
            idx.bindValue(":Message_ID", r.Edit1);
            idx.bindValue(":Message_Date", date);
            idx.bindValue(":Account_Key", r.Edit3);
            idx.bindValue(":Sender_Name", r.Edit4);
            idx.bindValue(":Sender_Address", r.Edit5);
            idx.bindValue(":Recieve_Name", r.Edit6);
            idx.bindValue(":Recieve_Address", r.Edit7);
            idx.bindValue(":Message_Subject", r.Edit8);
            // The two type columns hold the fixed value "1" in every row.
            idx.bindValue(":Message_dtype", QStringLiteral("1"));
            idx.bindValue(":Message_ftype", QStringLiteral("1"));
            idx.bindValue(":MailBody", r.body);
            dat.bindValue(":Message_ID", r.Edit1);
            dat.bindValue(":Message_Date", date);
            // The file name uses the plain index with no padding, e.g. "7.eml".
            dat.bindValue(":Message_FileName", QStringLiteral("%1.eml").arg(i));
            dat.bindValue(":Message_FileExt", QStringLiteral(".eml"));
            dat.bindValue(":MailDat", m.file);
            // The data insert runs only if the index insert succeeded; the report joins both error
            // texts.
            if (!idx.exec() || !dat.exec()) {
                out << "insert failed: " << idx.lastError().text() << dat.lastError().text()
                    << "\n";
                return false;
            }
            // Counts UTF-8 bytes, not characters, so Japanese body text weighs more per character
            // than ASCII.
            bodyBytes += r.body.toUtf8().size();
        }
        transaction.commit();
    }
    // Seconds come from ms / 1000 with one decimal; body bytes are shown in MB with none.
    out << QStringLiteral("filled %1 messages in %2 s (body text %3 MB)\n")
               .arg(count)
               .arg(ms(timer) / 1000, 0, 'f', 1)
               .arg(bodyBytes / 1e6, 0, 'f', 0);
    return true;
}

/** Opens a list as "DB接続" does and reports the first screen and the end. */
void measure(const QString& label, DmLdb& store, const SearchFilter::Where& where,
             const QList<int>& clicks = {})
{
    // A new model for each measurement, so every one starts from a fresh open; the second DB接続 run
    // differs only in what the engine has cached.
    StoredMessageModel list(&store);
    QElapsedTimer timer;
    timer.start();
    list.setFilter(where);
    // srtcnum starts at 0 in each measurement and is handed to every click of that measurement.
    quint32 srtcnum = 0;
    bool ok = list.open();
    // With clicks, the timer restarts before each one, so "first" covers only the last click;
    // without clicks it covers setFilter and open.
    for (int column : clicks) {
        timer.restart(); // the click itself is what is measured
        list.titleClick(column, srtcnum);
    }
    // The run counts as failed if open returned false or the list is not open after the clicks.
    ok = ok && list.isOpen();
    const double first = ms(timer);
    // rowCount before fetchAll is what the first screen holds.
    const int firstRows = list.rowCount();
    list.fetchAll();
    // Measured from the same start as "first", so "all" includes the first screen.
    const double all = ms(timer);
    out << QStringLiteral("%1: first screen (%2 rows) %3 ms; all %4 rows %5 ms%6\n")
               .arg(label)
               .arg(firstRows)
               .arg(first, 0, 'f', 0)
               .arg(list.rowCount())
               .arg(all, 0, 'f', 0)
               .arg(ok ? QString() : QStringLiteral(" FAILED: ") + list.lastError());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A non-numeric COUNT becomes 0 through toInt, and a new store is then created with no rows.
    const int count = args.value(0, QStringLiteral("100000")).toInt();
    // The temporary directory is removed at exit together with the default store; a STORE given as
    // argument lies outside it and survives for reuse.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("lock"));
    // The lock directory is set before any store is opened or created, so the engine's lock files
    // stay inside the temporary directory.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("lock"))));
    const QString path = args.size() > 1 ? QFileInfo(args.at(1)).absoluteFilePath()
                                         : dir.filePath(QStringLiteral("big.fdb"));
    out << "corpus: " << count << " generated messages (MessageGenerator, seed 20240101, "
        << "text-only files), store " << path << "\n";
    out.flush();
    // Filling happens only when the file is missing; an existing store is used with whatever it
    // holds, and COUNT then only changes the corpus line.
    if (!QFileInfo::exists(path) && !fill(path, count))
        return 1;
    out << QStringLiteral("store file %1 MB\n").arg(QFileInfo(path).size() / 1e6, 0, 'f', 0);

    DmLdb store;
    store.setStoreLocation(QString(), path);
    // The connect time covers DataModuleCreate alone.
    QElapsedTimer connectTimer;
    connectTimer.start();
    if (!store.DataModuleCreate()) {
        out << "cannot open the store: " << store.lastError() << "\n";
        return 1;
    }
    out << QStringLiteral("connect: %1 ms\n").arg(ms(connectTimer), 0, 'f', 0);

    // An empty Where means no filter: the whole store is listed.
    measure(QStringLiteral("DB接続 (newest first)"), store, {});
    measure(QStringLiteral("DB接続 again (warm cache)"), store, {});
    // Column 1 is clicked twice and only the second click is timed.
    measure(QStringLiteral("title click 受信日時 twice (oldest first)"), store, {}, {1, 1});
    measure(QStringLiteral("title click 送信名 (descending)"), store, {}, {3});
    measure(QStringLiteral("title click 題目 (descending)"), store, {}, {7});

    SearchFilter::Criteria example;
    example.fromDate = QDate(2024, 1, 1);
    example.toDate = QDate(2024, 3, 31);
    example.subject = QStringLiteral("*報告*");
    example.bodyLines = QStringList{QStringLiteral("請求"), QStringLiteral("見積")};
    measure(QStringLiteral("search example (2024/01/01-2024/03/31, *報告*, 請求 or 見積)"), store,
            SearchFilter::where(example));

    // A wide date range so that the body keyword does the narrowing.
    SearchFilter::Criteria all;
    all.fromDate = QDate(2000, 1, 1);
    all.toDate = QDate(2030, 1, 1);
    all.bodyLines = QStringList{QStringLiteral("打ち合わせ 資料")};
    measure(QStringLiteral("body keyword, all dates, Japanese 打ち合わせ 資料"), store,
            SearchFilter::where(all));
    // Only bodyLines changes here; the date range from above stays.
    all.bodyLines = QStringList{QStringLiteral("deadline budget")};
    measure(QStringLiteral("body keyword, all dates, ASCII \"deadline budget\""), store,
            SearchFilter::where(all));
    all.bodyLines = QStringList{QStringLiteral("no such keyword anywhere")};
    measure(QStringLiteral("body keyword, all dates, no match"), store, SearchFilter::where(all));
    // bodyLines is emptied so the last search narrows by subject alone.
    all.bodyLines.clear();
    all.subject = QStringLiteral("*会議*");
    measure(QStringLiteral("subject *会議*, all dates"), store, SearchFilter::where(all));
    return 0;
}
