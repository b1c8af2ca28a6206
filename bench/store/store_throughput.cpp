// Storing rate of the program's own storing code (index row + file blob,
// one transaction per message) into an embedded store, beside the bare
// engine doing the same inserts through isql-fb with one commit per message.
//
//   store_throughput [--async] [COUNT]     (default 20000 generated messages)
//
// A new store has forced writes on: every commit waits for the disk, which
// on many machines is most of the time per message. --async turns forced
// writes off on both stores (gfix -write async) to show the engine's own
// cost.

#include "MessageGenerator.h"

#include "store/DmLdb.h"
#include "store/MessageStorer.h"
#include "store/StoreCreator.h"
#include "store/TextPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Makes an SQL string literal by doubling single quotes and wrapping the text: O'Neil becomes
// 'O''Neil'.
QString quoted(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

/** The bare engine's version of one stored message; blobs go in as hex
 *  literals, in pieces of 24 KB because a statement is limited to 64 KB. */
QByteArray isqlStatements(const MessageGenerator::Message& m, const QString& fileName)
{
    const BibliographicRecord& r = m.record;
    // The date goes in as literal text; the same literal keys the updates below.
    const QString date =
        quoted(MessageStorer::convertDate(r.Edit2)->toString("yyyy-MM-dd HH:mm:ss"));
    QString sql = QStringLiteral(
                      "insert into Message_IdxTbl (Message_ID,Message_Date,Account_Key,Sender_Name,"
                      "Sender_Address,Recieve_Name,Recieve_Address,Message_Subject,Message_dtype,"
                      "Message_ftype,MailBody) values (%1,%2,%3,%4,%5,%6,%7,%8,'1','1',%9);\n")
                      .arg(quoted(r.Edit1), date, quoted(r.Edit3), quoted(r.Edit4), quoted(r.Edit5),
                           quoted(r.Edit6), quoted(r.Edit7), quoted(r.Edit8), quoted(r.body));
    // A 24 KB piece becomes 48 KB of hex text, which leaves room for the rest of the statement
    // under 64 KB.
    constexpr qsizetype piece = 24 * 1024;
    QByteArray out = sql.toUtf8();
    // The first piece goes into the insert; a file of at most 24 KB fits wholly there, and an
    // empty file gives x''.
    out += "insert into Message_DatTBL (Message_ID,Message_Date,Message_FileName,Message_FileExt,"
           "MailDat) values (" +
           quoted(r.Edit1).toUtf8() + "," + date.toUtf8() + "," + quoted(fileName).toUtf8() +
           ",'.eml',x'" + m.file.left(piece).toHex() + "');\n";
    // Later pieces are appended by concatenation, keyed by ID and date: a 60 KB file gets the
    // insert with bytes 0–24 KB, then updates at 24 KB and at 48 KB carrying the last 12 KB.
    for (qsizetype at = piece; at < m.file.size(); at += piece)
        out += "update Message_DatTBL set MailDat = MailDat || x'" + m.file.mid(at, piece).toHex() +
               "' where Message_ID = " + quoted(r.Edit1).toUtf8() +
               " and Message_Date = " + date.toUtf8() + ";\n";
    // A commit after each message, so every message is its own transaction, as on the program
    // side.
    out += "commit;\n";
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    // removeAll lets --async stand anywhere; whatever remains first is taken as COUNT.
    const bool async = args.removeAll(QStringLiteral("--async")) > 0;
    // A non-numeric COUNT becomes 0 and ends in the usage line.
    const int count = args.isEmpty() ? 20000 : args.first().toInt();
    if (count <= 0) {
        out << "usage: store_throughput [--async] [COUNT]\n";
        return 2;
    }
    // Does nothing without --async; the gfix exit status is not checked.
    auto prepare = [&](const QString& store) {
        if (async)
            QProcess::execute(QStringLiteral("gfix"),
                              {QStringLiteral("-write"), QStringLiteral("async"),
                               QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                               QStringLiteral("-password"), QLatin1String(DmLdb::kPassword),
                               store});
    };

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("lock"));
    QDir(dir.path()).mkpath(QStringLiteral("messages"));
    // Set before either store is created, so both use the lock directory inside the temporary
    // directory.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir.filePath(QStringLiteral("lock"))));

    // Messages as files on disk, and the bare engine's script (not timed).
    out << "corpus: " << count
        << " generated messages (MessageGenerator, seed 20240101); forced writes "
        << (async ? "off" : "on") << "\n";
    out.flush();
    MessageGenerator generator;
    // Each input holds the record and the path of the file written just before it, so the program
    // side is given a file on disk.
    QList<MessageStorer::Input> inputs;
    qint64 fileBytes = 0;
    qint64 bodyBytes = 0;
    int pieced = 0;
    QFile script(dir.filePath(QStringLiteral("bare.sql")));
    // The whole bare script is written here, before any timing, with one block of statements per
    // message.
    script.open(QIODevice::WriteOnly);
    script.write("set names UTF8;\n");
    for (int i = 0; i < count; ++i) {
        const MessageGenerator::Message m = generator.next(i);
        // Zero-padded to six digits: 7 gives 000007.eml.
        const QString name = QStringLiteral("%1.eml").arg(i, 6, 10, QLatin1Char('0'));
        const QString path = dir.filePath(QStringLiteral("messages/") + name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(m.file);
        MessageStorer::Input in;
        in.record = m.record;
        in.MessageFile = path;
        inputs << in;
        fileBytes += m.file.size();
        bodyBytes += m.record.body.toUtf8().size();
        // Uses the same 24 KB threshold as isqlStatements: a file of exactly 24576 bytes needs no
        // update and is not counted.
        pieced += m.file.size() > 24 * 1024 ? 1 : 0;
        script.write(isqlStatements(m, name));
    }
    script.close();
    // fileMB is the divisor for MB/s and for the size ratio on both sides, so both are rated
    // against the same message bytes.
    const double fileMB = fileBytes / 1e6;
    out << QStringLiteral("message files: %1 MB (mean %2 KB), body text %3 MB; %4 files over "
                          "24 KB (bare engine: blob in pieces)\n")
               .arg(fileMB, 0, 'f', 1)
               .arg(fileBytes / 1024.0 / count, 0, 'f', 1)
               .arg(bodyBytes / 1e6, 0, 'f', 1)
               .arg(pieced);

    // The program's storing code.
    const QString programStore = dir.filePath(QStringLiteral("program.fdb"));
    QString error;
    if (!StoreCreator::createStore(programStore, &error)) {
        out << "cannot create the store: " << error << "\n";
        return 1;
    }
    // The write mode is changed before the program's connection opens.
    prepare(programStore);
    double programSeconds = 0;
    int stored = 0;
    {
        DmLdb store;
        store.setStoreLocation(QString(), programStore);
        if (!store.DataModuleCreate()) {
            out << "cannot open the store: " << store.lastError() << "\n";
            return 1;
        }
        TextPrompts prompts;
        QElapsedTimer timer;
        timer.start();
        // Only Stored results count; the bool adds 0 or 1. The rates below still divide count, not
        // stored.
        for (const MessageStorer::Input& in : inputs)
            stored +=
                MessageStorer::DBUpdate(store, in, prompts).result == MessageStorer::Result::Stored;
        // The time excludes opening the connection and covers only the DBUpdate calls.
        programSeconds = timer.nsecsElapsed() / 1e9;
    }
    const double programSize = QFileInfo(programStore).size() / 1e6;

    // The bare engine through isql-fb, same inserts, one commit per message.
    const QString bareStore = dir.filePath(QStringLiteral("bare.fdb"));
    // The result of creating the bare store is not checked; a failure shows later as a nonzero
    // isql exit.
    StoreCreator::createStore(bareStore, &error);
    prepare(bareStore);
    QProcess isql;
    // Merged channels let readAll below collect error output as well.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    // The bare timing includes starting isql-fb and reading the script.
    timer.start();
    // -bail stops at the first failing statement; the script comes in with -i and the store is the
    // last argument.
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-ch"),
                QStringLiteral("UTF8"), QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), QStringLiteral("-i"),
                script.fileName(), bareStore});
    // -1 waits without a time limit.
    isql.waitForFinished(-1);
    const double bareSeconds = timer.nsecsElapsed() / 1e9;
    const QByteArray isqlOutput = isql.readAll();
    const double bareSize = QFileInfo(bareStore).size() / 1e6;

    out << QStringLiteral("program (DBUpdate, one transaction per message): %1 of %2 stored in "
                          "%3 s: %4 msgs/s, %5 MB/s; store %6 MB = %7 MB per stored MB\n")
               .arg(stored)
               .arg(count)
               .arg(programSeconds, 0, 'f', 2)
               .arg(count / programSeconds, 0, 'f', 0)
               .arg(fileMB / programSeconds, 0, 'f', 1)
               .arg(programSize, 0, 'f', 1)
               .arg(programSize / fileMB, 0, 'f', 2);
    out << QStringLiteral("bare engine (isql-fb, one commit per message): %1 s: %2 msgs/s, %3 "
                          "MB/s; store %4 MB = %5 MB per stored MB; exit %6\n")
               .arg(bareSeconds, 0, 'f', 2)
               .arg(count / bareSeconds, 0, 'f', 0)
               .arg(fileMB / bareSeconds, 0, 'f', 1)
               .arg(bareSize, 0, 'f', 1)
               .arg(bareSize / fileMB, 0, 'f', 2)
               .arg(isql.exitCode());
    // Only the first 2000 bytes of isql output are shown, and only on a nonzero exit.
    if (isql.exitCode() != 0)
        out << isqlOutput.left(2000) << "\n";
    // The ratio of rates reduces to bareSeconds / programSeconds; above 1 means the program stored
    // faster.
    out << QStringLiteral("ratio program/bare (messages per second): %1\n")
               .arg((count / programSeconds) / (count / bareSeconds), 0, 'f', 2);
    return 0;
}
