/*
 * Runs a Firebird server, feeds a generated mbox to the command-line importer through it, and
 * copies the store file with FileCopier while the import commits batches. countThroughServer
 * counts index rows over a server connection and is used three times. It is polled until the
 * import has started, read again as the lower bound for the copy, and checked once the import is
 * done. The copy must pass gfix's full validation. Opened directly, it must hold between that
 * lower bound and all 4000 messages, each with a matching data row.
 */
#include "../store/FirebirdTestServer.h"
#include "GfixValidation.h"

#include "workbench/FileCopier.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

/**
 * Backing up a store that a Firebird server holds while pomkari-cli
 * imports into it: the copy is made in the server's backup mode and passes
 * gfix's full validation with every message that was committed before the
 * copy began, each with its data row.
 */
class TestServerBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storeImportedIntoDuringTheCopy();

private:
    // Returns the index row count read through the server, or -1 when the connection or the query
    // fails.
    int countThroughServer();

    StoreTestFolder m_folder;
    // Built from m_folder, which is declared before it and so is constructed first.
    FirebirdTestServer m_server{m_folder};
    QString m_store;
};

void TestServerBackup::initTestCase()
{
    m_store = m_folder.createStore(QStringLiteral("served.fdb"));
    QVERIFY(QFileInfo::exists(m_store));
    QString why;
    // Without a server, every test here is skipped rather than failed.
    if (!m_server.start(&why))
        QSKIP(qPrintable(QStringLiteral("no Firebird server for this test: ") + why));
}

void TestServerBackup::cleanupTestCase()
{
    m_server.stop();
}

int TestServerBackup::countThroughServer()
{
    int rows = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("count"));
        db.setHostName(m_server.host());
        db.setDatabaseName(m_store);
        db.setUserName(QLatin1String(DmLdb::kUserName));
        db.setPassword(QLatin1String(DmLdb::kPassword));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from MESSAGE_IDXTBL")) && q.next())
                rows = q.value(0).toInt();
        }
    }
    // The block ends first, so the connection is unused when its name is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return rows;
}

void TestServerBackup::storeImportedIntoDuringTheCopy()
{
    // An mbox of a few thousand messages, imported in small batches.
    const QString mbox = m_folder.filePath(QStringLiteral("many.mbox"));
    {
        QFile f(mbox);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Every message gets the same 60-line body.
        const QByteArray body = QByteArray("本文の行です。 line of text\n").repeated(60);
        // Each of the 4000 messages has its own number in the sender, subject and Message-ID, and
        // a time taken from that number. For i = 125 this gives minute 02 and second 05.
        for (int i = 0; i < 4000; ++i) {
            f.write("From sender@example.org Mon Jan 15 10:00:00 2024\n");
            f.write(QStringLiteral("From: Sender %1 <sender@example.org>\nTo: rcpt@example.org\n"
                                   "Subject: message %1\nMessage-ID: <m%1@example.org>\n"
                                   "Date: Mon, 15 Jan 2024 10:%2:%3 +0900\n"
                                   "Content-Type: text/plain; charset=UTF-8\n\n")
                        .arg(i)
                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 60, 2, 10, QLatin1Char('0'))
                        .toUtf8());
            f.write(body);
            f.write("\n");
        }
    }
    const QString host = m_server.host();
    QProcess import;
    import.setProcessEnvironment(isolatedCliEnvironment(m_folder));
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"),
                 {QStringLiteral("import"), QStringLiteral("--host"), host,
                  QStringLiteral("--store"), m_store, QStringLiteral("--batch"),
                  QStringLiteral("100"), QStringLiteral("--no-progress"), mbox});
    // Batches of 100 let the import commit many times while the copy runs.
    QVERIFY(import.waitForStarted());
    // Polls until the first batch is visible through the server, or the importer has ended. The
    // Running check after it rules out an import that was already over.
    QTRY_VERIFY_WITH_TIMEOUT(countThroughServer() > 0 || import.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(import.state() == QProcess::Running, "the import ended before the copy began");

    FileCopier copier;
    copier.setUser(QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword));
    // The store is registered as live under the server's host:path name, so its backup mode is set
    // through the server that holds it.
    copier.setLiveDatabases({{m_store, host + QLatin1Char(':') + m_store}});
    const QString copy = m_folder.filePath(QStringLiteral("backup-of-served.fdb"));
    // Read just before the copy: the copy must hold at least this many messages.
    const int before = countThroughServer();
    bool importRanDuringCopy = false;
    const FileCopier::Result result = copier.copy(m_store, copy, false, [&](qint64, qint64) {
        // The 40 ms pause per progress call stretches the copy so that import batches land during
        // it. The flag shows the importer was still running at some call.
        QThread::msleep(40);
        importRanDuringCopy = importRanDuringCopy || import.state() == QProcess::Running;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.verifiedDatabase);
    QVERIFY(importRanDuringCopy);
    QVERIFY(import.waitForFinished(120000));
    QVERIFY2(import.exitCode() == 0, qPrintable(QString::fromUtf8(import.readAll())));
    // After the import, all 4000 messages are in the served store.
    QCOMPARE(countThroughServer(), 4000);

    QString gfixOutput;
    QVERIFY2(passesGfixValidation(copy, &gfixOutput), qPrintable(gfixOutput));

    // The copy: every message committed before it began, none half stored.
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("copy"));
        db.setDatabaseName(copy);
        db.setUserName(QLatin1String(DmLdb::kUserName));
        db.setPassword(QLatin1String(DmLdb::kPassword));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("select count(*) from MESSAGE_IDXTBL")));
        QVERIFY(q.next());
        const int rows = q.value(0).toInt();
        QVERIFY2(rows >= before && rows <= 4000, qPrintable(QString::number(rows)));
        // Each index row must have a data row with the same MESSAGE_ID and MESSAGE_DATE, so no
        // message in the copy is stored only in part.
        QVERIFY(q.exec(QStringLiteral("select count(*) from MESSAGE_IDXTBL i where not exists "
                                      "(select 1 from MESSAGE_DATTBL d where d.MESSAGE_ID = "
                                      "i.MESSAGE_ID and d.MESSAGE_DATE = i.MESSAGE_DATE)")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

QTEST_GUILESS_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
