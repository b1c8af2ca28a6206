/*
 * Tests FileCopier on Firebird database files in four cases. A store is copied while another
 * thread commits rows into it. A store is held open by a separate isql process. Plain files must
 * not be taken for databases. A cut-off database must be copied byte for byte. The live test
 * copies through BackupRun with a copy hook that builds a FileCopier from copier() and registers
 * the store as live; gfix and queries over a separate connection then check the copy. Each
 * connection lives inside its own block, so its QSqlDatabase handle is gone before removeDatabase
 * is called for its name.
 */
#include "../store/StoreTestSupport.h"
#include "GfixValidation.h"

#include "workbench/BackupRun.h"
#include "workbench/FileCopier.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>

/**
 * Backing up a Firebird store that is being written: the copy is made in
 * the engine's backup mode, opens as a database, passes gfix's full
 * validation and holds every row committed before the copy began.
 */
class TestLiveBackup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void storeWrittenDuringTheCopy();
    void databaseHeldByAnotherProgramIsReported();
    void plainFilesAreNotTakenForDatabases();
    void damagedDatabaseIsCopiedAsItIs();

private:
    StoreTestFolder m_folder;
};

namespace {

// Adds a named QIBASE connection with the program's credentials and connect options, and tries to
// open it. A failed open is returned as it is, so callers must check isOpen.
QSqlDatabase openStore(const QString& name, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    db.setDatabaseName(path);
    db.setUserName(QLatin1String(DmLdb::kUserName));
    db.setPassword(QLatin1String(DmLdb::kPassword));
    db.setConnectOptions(QLatin1String(DmLdb::kConnectOptions));
    db.open();
    return db;
}

/** Inserts numbered rows, one transaction each, until told to stop. */
class Writer : public QThread
{
public:
    Writer(QString path) : m_path(std::move(path)) {}
    // The last row number committed. The test thread reads it while the writer runs, hence the
    // atomic.
    std::atomic<int> committed{0};
    // Set by the test thread; the loop ends after the current insert.
    std::atomic<bool> stop{false};
    // Holds the driver's error text when the open or an insert fails; the thread then returns.
    QString error;

protected:
    void run() override
    {
        {
            // The inner block destroys db and q before removeDatabase, which needs the connection
            // to be unused.
            QSqlDatabase db = openStore(QStringLiteral("writer"), m_path);
            if (!db.isOpen()) {
                error = db.lastError().text();
                return;
            }
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into BACKUP_PROBE (N, PAYLOAD) values (?, ?)"));
            // Starts from the count already committed, which is zero for a new Writer, so row
            // numbers run from 1 without a gap.
            int n = committed;
            while (!stop) {
                // Each insert commits on its own.
                q.addBindValue(n + 1);
                // 900 copies of one letter, cycling from a to z by row number. The copy check
                // counts any row whose payload is not exactly 900 characters.
                q.addBindValue(QString(900, QLatin1Char('a' + (n % 26))));
                if (!q.exec()) {
                    error = q.lastError().text();
                    return;
                }
                // Updated only after exec succeeds, so committed never exceeds the rows actually
                // stored.
                committed = ++n;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

private:
    QString m_path;
};

FileCopier copier()
{
    FileCopier c;
    // The copier gets the store's user name and password for any database work it does on a live
    // store.
    c.setUser(QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword));
    return c;
}

} // namespace

void TestLiveBackup::initTestCase()
{
    // All tests in this class share this backup folder.
    QDir().mkpath(m_folder.filePath(QStringLiteral("backup")));
}

void TestLiveBackup::storeWrittenDuringTheCopy()
{
    const QString store = m_folder.createStore(QStringLiteral("live.fdb"));
    QVERIFY(FileCopier::isFirebirdDatabase(store));
    {
        // The program's own connection stays open throughout, as the
        // window's does.
        QSqlDatabase own = openStore(QStringLiteral("own"), store);
        QVERIFY2(own.isOpen(), qPrintable(own.lastError().text()));
        // The table is created on the program's own connection before the writer attaches.
        QSqlQuery(own).exec(QStringLiteral(
            "create table BACKUP_PROBE (N integer not null primary key, PAYLOAD varchar(1000))"));

        Writer writer(store);
        writer.start();
        // Waits until more than 3000 rows are committed, or the writer fails. The row check on the
        // copy relies on those rows existing before the copy starts.
        QTRY_VERIFY_WITH_TIMEOUT(writer.committed > 3000 || !writer.error.isEmpty(), 60000);
        QVERIFY2(writer.error.isEmpty(), qPrintable(writer.error));

        // The copy is slowed down so that the writer commits while it runs.
        int before = -1;
        int during = 0;
        FileCopier::Result result;
        BackupNaming naming;
        naming.header = true;
        naming.identification = QStringLiteral("【完了】");
        naming.delimiter = QStringLiteral("_");
        BackupRun run({QStringLiteral("live.fdb")}, m_folder.path(),
                      m_folder.filePath(QStringLiteral("backup")), naming);
        BackupRun::Hooks hooks;
        // The hook replaces the run's own copy step. setLiveDatabases maps the file path to the
        // name the database is opened by; here that is the same path, because the engine is
        // embedded.
        hooks.copy = [&](const QString& from, const QString& to, bool overwrite) {
            FileCopier c = copier();
            c.setLiveDatabases({{store, store}});
            result = c.copy(from, to, overwrite, [&](qint64, qint64) {
                // before records the commit count at the first progress call, and during records
                // it after the latest call. The 30 ms pause per call gives the writer time to
                // commit between them.
                if (before < 0)
                    before = writer.committed;
                QThread::msleep(30);
                during = writer.committed;
            });
            return result;
        };
        run.run(hooks);
        // Stops and joins the writer before its error and count are checked.
        writer.stop = true;
        QVERIFY(writer.wait(30000));
        QVERIFY2(writer.error.isEmpty(), qPrintable(writer.error));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.verifiedDatabase);
        // Shows that rows were committed after the first chunk had been copied.
        QVERIFY2(during > before, "no row was written while the file was copied");
        QCOMPARE(run.processed(), QStringList{QStringLiteral("【完了】_live.fdb")});

        // The store itself is back in normal mode with every row.
        QSqlQuery count(own);
        QVERIFY(count.exec(QStringLiteral("select count(*), max(N) from BACKUP_PROBE")));
        QVERIFY(count.next());
        // Every committed row is still in the store after the copy.
        QCOMPARE(count.value(0).toInt(), int(writer.committed));
        // No delta file remains, so the engine has left backup mode and merged the changes made
        // during the copy.
        QVERIFY(!QFileInfo::exists(store + QStringLiteral(".delta")));
    }
    // own went out of scope with its block, so its name can now be removed.
    QSqlDatabase::removeDatabase(QStringLiteral("own"));

    const QString copy = m_folder.filePath(QStringLiteral("backup/【完了】_live.fdb"));
    QString gfixOutput;
    // The copy must pass gfix's full validation; on failure, gfix's output is shown.
    QVERIFY2(passesGfixValidation(copy, &gfixOutput), qPrintable(gfixOutput));

    {
        QSqlDatabase db = openStore(QStringLiteral("copy"), copy);
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The last column counts rows whose payload is not 900 characters long, that is, partial
        // rows.
        QVERIFY(q.exec(QStringLiteral("select count(*), min(N), max(N), "
                                      "sum(case when char_length(PAYLOAD) = 900 then 0 else 1 "
                                      "end) from BACKUP_PROBE")));
        QVERIFY(q.next());
        const int rows = q.value(0).toInt();
        // Every row committed before the copy began is there, numbered
        // without a gap, and each row is whole.
        QVERIFY2(rows >= 3000, qPrintable(QString::number(rows)));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), rows);
        QCOMPARE(q.value(3).toInt(), 0);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));
}

void TestLiveBackup::databaseHeldByAnotherProgramIsReported()
{
    const QString store = m_folder.createStore(QStringLiteral("held.fdb"));
    // Another process holds the store open with its own embedded engine.
    QProcess isql;
    // isql-fb opens the store by its file path, so it attaches with its own embedded engine
    // instead of sharing this process's.
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), store});
    QVERIFY(isql.waitForStarted());
    // isql has attached once it runs the line after its start.
    const QString marker = m_folder.filePath(QStringLiteral("isql-attached"));
    isql.write(QStringLiteral("shell touch '%1';\n").arg(marker).toUtf8());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker) || isql.state() == QProcess::NotRunning,
                             20000);
    // If isql failed to attach, it exits, and the poll also accepts that; this check tells the two
    // outcomes apart.
    QVERIFY(isql.state() == QProcess::Running);

    BackupNaming naming;
    BackupRun run({QStringLiteral("held.fdb")}, m_folder.path(),
                  m_folder.filePath(QStringLiteral("backup")), naming);
    QStringList statuses;
    BackupRun::Hooks hooks;
    // The copier here has credentials but no live-database entry for held.fdb.
    hooks.copy = [](const QString& from, const QString& to, bool overwrite) {
        return copier().copy(from, to, overwrite);
    };
    hooks.stepDone = [&](const QString& s) { statuses << s; };
    run.run(hooks);
    // Closing isql's input lets it end and detach from the store.
    isql.closeWriteChannel();
    QVERIFY(isql.waitForFinished(20000));

    // The held store stays pending, one status reports it as in use by another program, and no
    // copy is left in the backup folder.
    QCOMPARE(run.pending(), QStringList{QStringLiteral("held.fdb")});
    QVERIFY(run.processed().isEmpty());
    QCOMPARE(statuses.size(), 1);
    QVERIFY2(statuses[0].contains(QStringLiteral("データベースが他のプログラムで使用中です")),
             qPrintable(statuses[0]));
    QVERIFY(!QFileInfo::exists(m_folder.filePath(QStringLiteral("backup/held.fdb"))));
}

void TestLiveBackup::plainFilesAreNotTakenForDatabases()
{
    QFile f(m_folder.filePath(QStringLiteral("plain.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, '\1'));
    f.close();
    // A file of 4096 identical bytes is not recognised as a database, and neither is a path that
    // does not exist.
    QVERIFY(!FileCopier::isFirebirdDatabase(f.fileName()));
    QVERIFY(!FileCopier::isFirebirdDatabase(m_folder.filePath(QStringLiteral("none"))));
}

void TestLiveBackup::damagedDatabaseIsCopiedAsItIs()
{
    // A database cut off after its first pages: the engine refuses it, and
    // the copy is all the user may still have of it.
    const QString store = m_folder.createStore(QStringLiteral("whole.fdb"));
    QFile whole(store);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Only the first three 8192-byte blocks are kept. isFirebirdDatabase still accepts the cut
    // file, so only its start decides recognition.
    const QByteArray head = whole.read(3 * 8192);
    whole.close();
    const QString damaged = m_folder.filePath(QStringLiteral("damaged.fdb"));
    QFile out(damaged);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(head);
    out.close();
    QVERIFY(FileCopier::isFirebirdDatabase(damaged));

    const QString target = m_folder.filePath(QStringLiteral("backup/damaged.fdb"));
    // The copy succeeds but reports no verified database, and its bytes equal the cut file
    // exactly.
    const FileCopier::Result r = copier().copy(damaged, target, false);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(!r.verifiedDatabase);
    QFile copy(target);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), head);
}

QTEST_GUILESS_MAIN(TestLiveBackup)
#include "tst_livebackup.moc"
