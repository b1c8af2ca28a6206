/*
 * Opens the store, gives it the search's candidate index when it lacks one, rewrites NULL text
 * fields as '', then numbers and indexes the messages that have no Message_No. The NULL rewrite
 * runs first, in its own transaction, so the indexing that follows reads the rewritten rows.
 * Indexing runs chunk by chunk through indexChunk, each chunk committed on its own, until a chunk
 * indexes nothing. The segments the chunks wrote are then merged, and the count of rows still
 * without a number is reported.
 */
#include "cli/CommandOptions.h"
#include "cli/Commands.h"

#include "store/DmLdb.h"
#include "store/GramSearch.h"
#include "store/MessageStorer.h"
#include "store/StoreCreator.h"
#include "store/StoreSettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <unistd.h>

namespace {

// The command takes only --store; the parse rejects everything else.
const char* const kUsage =
    "使い方 / usage: pomkari-cli index [--store PATH]\n"
    "  検索の候補索引を DB に加え、まだ索引にないメッセージをすべて索引に入れます。\n"
    "  Gives the store the search's candidate index when it has none, then indexes\n"
    "  every message the index does not describe yet (a store made by an older\n"
    "  program, or messages an older program stored; this program indexes as it\n"
    "  stores).\n"
    "  空の項目が NULL で保存されたメッセージは '' に直します。\n"
    "  Empty fields that an older pomkari-cli store or import wrote as NULL are\n"
    "  rewritten as '' first, as the window stores them (a NULL field matches no\n"
    "  search pattern); those messages are then indexed again.\n";

// Rows per select and per transaction in indexChunk. Example: 1234 unindexed messages go as 500,
// 500 and 234, and a fourth chunk returns 0, which ends the loop.
constexpr int kChunk = 500;

// Prefers the database's own message and falls back to Qt's text when the driver gave none.
QString errorText(const QSqlError& error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

/**
 * Indexes up to kChunk messages without a number in one transaction. The
 * number of messages indexed, or -1 with @p error set.
 */
int indexChunk(QSqlDatabase& db, QString* error)
{
    // Reading, numbering and writing the segment share one transaction, so every failure path
    // rolls back and leaves nothing half done.
    if (!db.transaction()) {
        *error = errorText(db.lastError());
        return -1;
    }
    // Holds what each row needs, with its grams worked out from body, subject and sender name
    // while the rows are read.
    struct Pending
    {
        QVariant id;
        QVariant date;
        std::vector<GramIndex::Gram> grams;
    };
    std::vector<Pending> pending;
    {
        // The select lives in its own block, so it is gone before the updates run on the same
        // connection.
        QSqlQuery select(db);
        select.setForwardOnly(true);
        if (!select.exec(QStringLiteral("select first %1 Message_ID, Message_Date, "
                                        "MailBody, Message_Subject, Sender_Name "
                                        "from Message_IdxTbl where Message_No is null")
                             .arg(kChunk))) {
            *error = errorText(select.lastError());
            db.rollback();
            return -1;
        }
        while (select.next())
            pending.push_back(Pending{select.value(0), select.value(1),
                                      GramIndex::messageGrams(select.value(2).toString(),
                                                              select.value(3).toString(),
                                                              select.value(4).toString())});
    }
    // No unnumbered rows: nothing was written, so the rollback only ends the transaction, and 0
    // stops the loop in runIndex.
    if (pending.empty()) {
        db.rollback();
        return 0;
    }
    // Returns the first of a run of pending.size() numbers, or a negative value with error set.
    // Example: 500 rows and a first number of 10001 use 10001 to 10500.
    qint64 number = GramSearch::reserveNumbers(db, int(pending.size()), error);
    if (number < 0) {
        db.rollback();
        return -1;
    }
    QSqlQuery update(db);
    // The statement is bound with the number, the Message_ID and the date, in that order.
    if (!update.prepare(QString::fromLatin1(GramSearch::kNumberMessage))) {
        *error = errorText(update.lastError());
        db.rollback();
        return -1;
    }
    // Collects grams only for the rows whose update took effect, under the number each one got.
    GramIndex::SegmentBuilder segment;
    int indexed = 0;
    for (const Pending& p : pending) {
        update.bindValue(0, number);
        update.bindValue(1, p.id);
        update.bindValue(2, p.date);
        // A row another program changes meanwhile is left for a later run.
        if (update.exec() && update.numRowsAffected() == 1) {
            segment.add(number, p.grams);
            ++indexed;
        }
        // The number moves on even for a skipped row, so each row keeps its own number within the
        // reserved run.
        ++number;
    }
    // The error from db.lastError() is used only when writeSegment left none.
    if (!GramSearch::writeSegment(db, segment, error) || !db.commit()) {
        if (error->isEmpty())
            *error = errorText(db.lastError());
        db.rollback();
        return -1;
    }
    return indexed;
}

/**
 * Rewrites the text fields of index and data rows that hold NULL as '', in
 * one transaction. The number of rows changed, or -1 with @p error set.
 * A changed index row loses its number, so the indexing after this
 * describes it again.
 */
int emptyNullFields(QSqlDatabase& db, QString* error)
{
    // Each where clause limits the update to rows that hold at least one NULL, so rows already
    // right are not counted.
    static const char* const statements[] = {
        "update Message_IdxTbl set Account_Key = coalesce(Account_Key, ''), "
        "Sender_Name = coalesce(Sender_Name, ''), Sender_Address = coalesce(Sender_Address, ''), "
        "Recieve_Name = coalesce(Recieve_Name, ''), "
        "Recieve_Address = coalesce(Recieve_Address, ''), "
        "Message_Subject = coalesce(Message_Subject, ''), MailBody = coalesce(MailBody, '') "
        "where Account_Key is null or Sender_Name is null or Sender_Address is null or "
        "Recieve_Name is null or Recieve_Address is null or Message_Subject is null or "
        "MailBody is null",
        "update Message_DatTBL set Message_FileName = coalesce(Message_FileName, ''), "
        "Message_FileExt = coalesce(Message_FileExt, '') "
        "where Message_FileName is null or Message_FileExt is null",
    };
    // Both updates share one transaction: either both take effect or neither does.
    if (!db.transaction()) {
        *error = errorText(db.lastError());
        return -1;
    }
    int changed = 0;
    for (const char* sql : statements) {
        QSqlQuery update(db);
        if (!update.exec(QString::fromLatin1(sql))) {
            *error = errorText(update.lastError());
            db.rollback();
            return -1;
        }
        // numRowsAffected() can be -1 when the driver cannot tell, and qMax keeps that from
        // lowering the count.
        changed += qMax(0, update.numRowsAffected());
    }
    if (!db.commit()) {
        *error = errorText(db.lastError());
        db.rollback();
        return -1;
    }
    return changed;
}

} // namespace

int cli::runIndex(const QStringList& arguments)
{
    CommandOptions options(QStringLiteral("index"), QString::fromUtf8(kUsage));
    // A status of zero or more ends the command with that code.
    if (const int status = options.parseWithoutArguments(arguments); status >= 0)
        return status;
    const QString storeOption = options.store();
    QTextStream err(stderr);

    const StoreSettings settings = StoreSettings::forCommandLine(storeOption);
    DmLdb store;
    store.setStoreLocation(settings.host, settings.path);
    // A store that cannot be opened ends the command with status 1 and the store's own error.
    if (!store.DataModuleCreate()) {
        err << "pomkari-cli: DB を開けません / cannot open the store " << settings.path << ": "
            << store.lastError() << "\n";
        return 1;
    }
    QSqlDatabase db = store.database();
    QString error;
    // addSearchIndex runs only when the index is absent.
    if (!GramSearch::present(db) && !StoreCreator::addSearchIndex(db, &error)) {
        err << "pomkari-cli: 索引を作成できません / cannot add the index: " << error << "\n";
        return 1;
    }

    const int emptied = emptyNullFields(db, &error);
    if (emptied < 0) {
        err << "pomkari-cli: 空の項目を直せません / cannot rewrite NULL fields as '': " << error
            << "\n";
        return 1;
    }
    if (emptied > 0)
        QTextStream(stdout) << "rewrote NULL fields as '' in " << emptied << " rows\n";

    // The running count is redrawn in place with a carriage return only when standard error is a
    // terminal.
    const bool tty = isatty(STDERR_FILENO);
    int total = 0;
    // Each chunk is committed, so a failure later on keeps the messages already indexed, and the
    // count printed says how many.
    for (;;) {
        const int indexed = indexChunk(db, &error);
        if (indexed < 0) {
            err << "pomkari-cli: 索引を書けません / cannot write the index: " << error << "\n";
            err << "indexed " << total << " messages before the failure\n";
            return 1;
        }
        if (indexed == 0)
            break; // none left, or only rows another program holds
        total += indexed;
        if (tty)
            err << "\rindexed " << total << Qt::flush;
    }
    if (tty)
        err << "\r";
    // The segments written one per chunk are merged once every chunk is done.
    if (!GramSearch::mergeSegments(db, GramSearch::MostSegments, &error)) {
        err << "pomkari-cli: 索引をまとめられません / cannot merge the index: " << error << "\n";
        return 1;
    }
    // Rows that stay unnumbered are counted for the report; a failing count is taken as 0.
    QSqlQuery left(db);
    const int remaining =
        left.exec(QStringLiteral("select count(*) from Message_IdxTbl where Message_No is null")) &&
                left.next()
            ? left.value(0).toInt()
            : 0;
    left.finish();
    QTextStream(stdout) << "indexed " << total << " messages"
                        << (remaining ? QStringLiteral(", %1 left for a later run").arg(remaining)
                                      : QString())
                        << "\n";
    return 0;
}
