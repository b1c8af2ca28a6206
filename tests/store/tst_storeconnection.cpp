#include "StoreTestSupport.h"

#include "store/DmLdb.h"
#include "store/SemaphoreFile.h"
#include "store/StoreCreator.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

/** The connection: location rule, start-up, title file, structure check, gfix, semaphore. */
class TestStoreConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void storeTarget_data();
    void storeTarget();

    void createdStoreHasTheSchema();
    void createStoreNeverReplacesAFile();

    void startOpensTheStoreAndWritesTheTitle();
    void startOnABadStore_data();
    void startOnABadStore();
    void readsTheRealStructureVersion();

    void upgradeRunsOnlyForStructure13_0_data();
    void upgradeRunsOnlyForStructure13_0();
    void gfixComesFromPathWithoutTheProgramFolderCopy();
    void gfixThatCannotStartEndsTheWait();

    void connectionCheck();
    void connectsOnDemandAfterTheCheck();

    void semaphoreHeldAndReleased();
    void semaphoreHeldByAnotherProcess();

private:
    /** A program folder whose FB5(x64)/gfix records its arguments, one per line. */
    QString makeStandInGfix(const QString& folderName);

    StoreTestFolder m_folder;
    QString m_store;
};

void TestStoreConnection::initTestCase()
{
    m_store = m_folder.createStore(QStringLiteral("Pomkari.fdb"));
    QVERIFY(QFileInfo::exists(m_store));
}

void TestStoreConnection::storeTarget_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty host is embedded") << ""
                                            << ""
                                            << "Pomkari -- Mail.fdb";
    QTest::newRow("LOCALHOST in capitals is embedded") << "LOCALHOST"
                                                       << ""
                                                       << "Pomkari -- Mail.fdb";
    QTest::newRow("host containing localhost is embedded") << "db.localhost.example"
                                                           << ""
                                                           << "Pomkari -- Mail.fdb";
    QTest::newRow("a real host") << "fbserver"
                                 << "fbserver"
                                 << "Pomkari -- fbserver:Mail.fdb";
    QTest::newRow("host with a port") << "10.0.0.5/3051"
                                      << "10.0.0.5/3051"
                                      << "Pomkari -- 10.0.0.5/3051:Mail.fdb";
}

void TestStoreConnection::storeTarget()
{
    QFETCH(QString, host);
    QFETCH(QString, server);
    QFETCH(QString, caption);
    const DmLdb::StoreTarget target =
        DmLdb::storeTarget(host, QStringLiteral("/srv/my db/Mail.fdb"));
    QCOMPARE(target.Database, QStringLiteral("/srv/my db/Mail.fdb"));
    QCOMPARE(target.Server, server);
    QCOMPARE(target.caption, caption);
}

void TestStoreConnection::createdStoreHasTheSchema()
{
    DmLdb dm;
    dm.setStoreLocation(QString(), m_store);
    dm.ApplyStoreLocation();
    QVERIFY2(dm.open(), qPrintable(dm.lastError()));
    const QSqlRecord view = dm.database().record(QStringLiteral("MAIL_VIEW"));
    QStringList columns;
    for (int i = 0; i < view.count(); ++i)
        columns << view.fieldName(i);
    QCOMPARE(columns, (QStringList{"MESSAGE_ID", "MESSAGE_DATE", "ACCOUNT_KEY", "SENDER_NAME",
                                   "SENDER_ADDRESS", "RECIEVE_NAME", "RECIEVE_ADDRESS",
                                   "MESSAGE_SUBJECT", "MESSAGE_FILENAME", "MAILBODY"}));
    QCOMPARE(dm.database().record(QStringLiteral("MESSAGE_DATTBL")).count(), 5);
    // The eleven columns of the index row and the search index's message number.
    QCOMPARE(dm.database().record(QStringLiteral("MESSAGE_IDXTBL")).count(), 12);
    QCOMPARE(dm.database().record(QStringLiteral("MAIL_SEARCH_VIEW")).count(), 11);

    // The pair is the key: a second row with the same pair is refused.
    QSqlQuery q(dm.database());
    QVERIFY(q.exec("insert into Message_DatTBL (Message_ID, Message_Date) values ('k', "
                   "'2024-01-01 10:00:00')"));
    QVERIFY(!q.exec("insert into Message_DatTBL (Message_ID, Message_Date) values ('k', "
                    "'2024-01-01 10:00:00')"));
    QVERIFY(q.exec("delete from Message_DatTBL"));
}

void TestStoreConnection::createStoreNeverReplacesAFile()
{
    QString error;
    QVERIFY(!StoreCreator::createStore(m_store, &error));
    QVERIFY(error.contains(QLatin1String("exists")));
    QVERIFY(!StoreCreator::createStore(QString(), &error));
    QVERIFY(!StoreCreator::createStore(m_folder.filePath("no/such/folder/x.fdb"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder.filePath("no/such/folder/x.fdb")));
}

void TestStoreConnection::startOpensTheStoreAndWritesTheTitle()
{
    DmLdb dm;
    dm.setDataFolder(m_folder.path());
    dm.setStoreLocation(QStringLiteral("localhost"), m_store);
    QSignalSpy enabled(&dm, &DmLdb::commandsEnabledChanged);
    QVERIFY(dm.DataModuleCreate());
    QVERIFY(dm.isOpen());
    QVERIFY(dm.commandsEnabled());
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari -- Pomkari.fdb"));
    QCOMPARE(dm.serverParameter(), QString());

    QFile title(m_folder.filePath(QStringLiteral("$FormTitle.txt")));
    QVERIFY(title.open(QIODevice::ReadOnly));
    QCOMPARE(title.readAll(), QByteArray("\xEF\xBB\xBFPomkari -- Pomkari.fdb\r\n"));
}

void TestStoreConnection::startOnABadStore_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("no store configured") << QString() << QByteArray();
    QTest::newRow("store file missing") << m_folder.filePath("missing.fdb") << QByteArray();
    QTest::newRow("not a Firebird database")
        << m_folder.filePath("text.fdb") << QByteArray("This is not a database\n");
}

void TestStoreConnection::startOnABadStore()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.repeated(1000));
    }
    DmLdb dm;
    dm.setDataFolder(m_folder.path());
    dm.setStoreLocation(QString(), path);
    QVERIFY(!dm.DataModuleCreate());
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari"));
    QVERIFY(!dm.commandsEnabled());
    QVERIFY(!dm.isOpen());
    QFile title(m_folder.filePath(QStringLiteral("$FormTitle.txt")));
    QVERIFY(title.open(QIODevice::ReadOnly));
    QCOMPARE(title.readAll(), QByteArray("\xEF\xBB\xBFPomkari\r\n"));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content.repeated(1000)); // left untouched
    }
}

void TestStoreConnection::readsTheRealStructureVersion()
{
    DmLdb dm;
    dm.setStoreLocation(QString(), m_store);
    dm.ApplyStoreLocation();
    const std::optional<DmLdb::StoreFormat> format = dm.storeFormat();
    QVERIFY(format.has_value());
    QCOMPARE(format->major, 12); // Firebird 3 writes structure 12.0
    QCOMPARE(format->minor, 0);
    QVERIFY(!DmLdb::needsUpgrade(*format));
}

QString TestStoreConnection::makeStandInGfix(const QString& folderName)
{
    const QString program = m_folder.filePath(folderName);
    QDir(program).mkpath(QStringLiteral("FB5(x64)"));
    QFile script(program + QStringLiteral("/FB5(x64)/gfix"));
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname "
                 "\"$0\")/arguments.txt\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

void TestStoreConnection::upgradeRunsOnlyForStructure13_0_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("13.0 is upgraded") << 13 << 0 << true;
    QTest::newRow("13.1 is left") << 13 << 1 << false;
    QTest::newRow("12.0 is left") << 12 << 0 << false;
}

void TestStoreConnection::upgradeRunsOnlyForStructure13_0()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, upgraded);

    // A store path with blanks reaches gfix as one argument.
    const QString store =
        m_folder.filePath(QStringLiteral("with blank %1.%2.fdb").arg(major).arg(minor));
    QVERIFY(QFile::copy(m_store, store));
    const QString program = makeStandInGfix(QStringLiteral("program %1.%2").arg(major).arg(minor));

    DmLdb dm;
    dm.setProgramFolder(program);
    dm.setDataFolder(m_folder.path());
    dm.setStoreLocation(QString(), store);
    dm.setStoreFormatOverride(DmLdb::StoreFormat{major, minor});
    QSignalSpy enabled(&dm, &DmLdb::commandsEnabledChanged);
    QVERIFY(dm.DataModuleCreate());
    QVERIFY(dm.isOpen()); // reconnected after the upgrade
    QVERIFY(dm.commandsEnabled());

    QFile arguments(program + QStringLiteral("/FB5(x64)/arguments.txt"));
    QCOMPARE(arguments.exists(), upgraded);
    if (upgraded) {
        QVERIFY(arguments.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(arguments.readAll()),
                 QStringLiteral("-upgrade\n%1\n-user\nsysdba\n-pass\nvintorpel\n").arg(store));
        // enabled on connect, disabled for the tool, enabled after it
        QCOMPARE(enabled.count(), 3);
    }
}

void TestStoreConnection::gfixComesFromPathWithoutTheProgramFolderCopy()
{
    DmLdb dm;
    dm.setProgramFolder(m_folder.filePath(QStringLiteral("empty program folder")));
    QCOMPARE(dm.gfixProgram(), QStringLiteral("gfix"));
    const QString program = makeStandInGfix(QStringLiteral("with gfix"));
    dm.setProgramFolder(program);
    QCOMPARE(dm.gfixProgram(), program + QStringLiteral("/FB5(x64)/gfix"));
}

void TestStoreConnection::gfixThatCannotStartEndsTheWait()
{
    const QString program = m_folder.filePath(QStringLiteral("broken gfix"));
    QDir(program).mkpath(QStringLiteral("FB5(x64)"));
    QFile script(program + QStringLiteral("/FB5(x64)/gfix"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/no/such/interpreter\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    DmLdb dm;
    dm.setProgramFolder(program);
    dm.setStoreLocation(QString(), m_store);
    dm.ApplyStoreLocation();
    QElapsedTimer timer;
    timer.start();
    dm.UpgradeStoreFormat();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(dm.isOpen());
    QVERIFY(dm.commandsEnabled());
}

void TestStoreConnection::connectionCheck()
{
    DmLdb dm;
    dm.setDataFolder(m_folder.path());
    QVERIFY(dm.checkConnection(QString(), m_store));
    QVERIFY(!dm.isOpen()); // left disconnected either way
    QCOMPARE(dm.path(), m_store);
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari -- Pomkari.fdb"));

    QVERIFY(!dm.checkConnection(QString(), QString()));
    QCOMPARE(dm.path(), QString());
    QVERIFY(!dm.checkConnection(QString(), m_folder.filePath("missing.fdb")));
    QVERIFY(!dm.isOpen());
}

void TestStoreConnection::connectsOnDemandAfterTheCheck()
{
    DmLdb dm;
    QVERIFY(dm.checkConnection(QStringLiteral("LocalHost"), m_store));
    QVERIFY(!dm.isOpen());
    QSqlQuery q(dm.database());
    QVERIFY(q.exec(QStringLiteral("select count(*) from MAIL_VIEW")));
    QVERIFY(dm.isOpen());
}

void TestStoreConnection::semaphoreHeldAndReleased()
{
    const QString folder = m_folder.filePath(QStringLiteral("semaphore"));
    QDir().mkpath(folder);
    SemaphoreFile first;
    QVERIFY(first.AcquireSemaphoreFile(folder));
    QVERIFY(first.Semafore_Flg());
    QVERIFY(QFileInfo::exists(SemaphoreFile::fileIn(folder)));

    SemaphoreFile second; // another open of the same file is refused
    QVERIFY(!second.AcquireSemaphoreFile(folder));
    QVERIFY(!second.Semafore_Flg());
    second.ReleaseSemaphoreFile(folder); // holds nothing, deletes nothing
    QVERIFY(QFileInfo::exists(SemaphoreFile::fileIn(folder)));

    first.ReleaseSemaphoreFile(folder);
    QVERIFY(!first.Semafore_Flg());
    QVERIFY(!QFileInfo::exists(SemaphoreFile::fileIn(folder)));
    QVERIFY(second.AcquireSemaphoreFile(folder));

    SemaphoreFile missingFolder;
    QVERIFY(!missingFolder.AcquireSemaphoreFile(m_folder.filePath("no/such/folder")));
}

void TestStoreConnection::semaphoreHeldByAnotherProcess()
{
    const QString storeFolder = QFileInfo(m_store).absolutePath();
    const QString semaphore = SemaphoreFile::fileIn(storeFolder);
    QProcess holder;
    // The shell takes the lock on descriptor 9 and becomes the sleep that
    // holds it, so ending that one process frees the lock.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9>>\"$0\" && flock 9 && exec sleep 30"), semaphore});
    QVERIFY(holder.waitForStarted());

    // Wait until the other process has the lock (a probe that gets it
    // gives it back on destruction without deleting the file).
    QDeadlineTimer deadline(10000);
    bool held = true;
    while (held && !deadline.hasExpired()) {
        SemaphoreFile probe;
        held = probe.AcquireSemaphoreFile(storeFolder);
        if (held)
            QTest::qWait(20);
    }
    QVERIFY(!held);
    SemaphoreFile semaphoreFile;
    QVERIFY(!semaphoreFile.AcquireSemaphoreFile(storeFolder));
    QVERIFY(!semaphoreFile.Semafore_Flg());

    DmLdb dm; // the store is opened all the same
    dm.setStoreLocation(QString(), m_store);
    QVERIFY(dm.DataModuleCreate());

    holder.kill();
    holder.waitForFinished();
    QVERIFY(semaphoreFile.AcquireSemaphoreFile(storeFolder));
    semaphoreFile.ReleaseSemaphoreFile(storeFolder);
}

QTEST_GUILESS_MAIN(TestStoreConnection)
#include "tst_storeconnection.moc"
