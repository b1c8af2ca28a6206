#include "../store/StoreTestSupport.h"

#include "workbench/FileCopier.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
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
    bool startServer(QString* why);
    int countThroughServer();

    StoreTestFolder m_folder;
    QProcess m_server;
    int m_port = 0;
    QString m_store;
};

namespace {

const char* const kServerBinary = "/usr/sbin/firebird";
const char* const kFirebirdRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

bool TestServerBackup::startServer(QString* why)
{
    if (!QFileInfo(QLatin1String(kServerBinary)).isExecutable()) {
        *why = QStringLiteral("%1 is missing").arg(QLatin1String(kServerBinary));
        return false;
    }
    // A server of our own: the installed plugins and messages, our own
    // configuration and a security database holding the program's user.
    const QString root = m_folder.filePath(QStringLiteral("server-root"));
    QDir().mkpath(root);
    for (const char* entry : {"plugins", "intl", "lib", "firebird.msg", "plugins.conf"})
        QFile::link(QLatin1String(kFirebirdRoot) + QLatin1Char('/') + QLatin1String(entry),
                    root + QLatin1Char('/') + QLatin1String(entry));
    const QString security = m_folder.filePath(QStringLiteral("security3.fdb"));
    m_port = freeLoopbackPort();
    QFile conf(root + QStringLiteral("/firebird.conf"));
    if (!conf.open(QIODevice::WriteOnly) || m_port == 0) {
        *why = QStringLiteral("cannot write the server configuration or find a free port");
        return false;
    }
    conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                              "SecurityDatabase = %2\nAuthServer = Srp\nUserManager = Srp\n"
                              "ServerMode = Super\n")
                   .arg(m_port)
                   .arg(security)
                   .toUtf8());
    conf.close();
    QFile(root + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), m_folder.filePath(QStringLiteral("server-lock")));
    QDir().mkpath(m_folder.filePath(QStringLiteral("server-lock")));
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    isql.write(QStringLiteral("create database '%1' user 'SYSDBA';\n"
                              "create user %2 password '%3' using plugin Srp;\ncommit;\n")
                   .arg(security, QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword))
                   .toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
        *why = QStringLiteral("cannot make the security database");
        return false;
    }
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QLatin1String(kServerBinary), {});
    if (!m_server.waitForStarted()) {
        *why = m_server.errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        if (m_server.state() == QProcess::NotRunning)
            break;
        QTest::qWait(50);
    }
    *why = QStringLiteral("the server does not listen");
    return false;
}

void TestServerBackup::initTestCase()
{
    m_store = m_folder.createStore(QStringLiteral("served.fdb"));
    QVERIFY(QFileInfo::exists(m_store));
    QString why;
    if (!startServer(&why))
        QSKIP(qPrintable(QStringLiteral("no Firebird server for this test: ") + why));
}

void TestServerBackup::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

int TestServerBackup::countThroughServer()
{
    int rows = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("count"));
        db.setHostName(QStringLiteral("127.0.0.1/%1").arg(m_port));
        db.setDatabaseName(m_store);
        db.setUserName(QLatin1String(DmLdb::kUserName));
        db.setPassword(QLatin1String(DmLdb::kPassword));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from MESSAGE_IDXTBL")) && q.next())
                rows = q.value(0).toInt();
        }
    }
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
        const QByteArray body = QByteArray("本文の行です。 line of text\n").repeated(60);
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
    const QString host = QStringLiteral("127.0.0.1/%1").arg(m_port);
    QProcess import;
    import.setProcessEnvironment(isolatedCliEnvironment(m_folder));
    import.setProcessChannelMode(QProcess::MergedChannels);
    import.start(QStringLiteral(POMKARI_BIN_DIR "/pomkari-cli"),
                 {QStringLiteral("import"), QStringLiteral("--host"), host,
                  QStringLiteral("--store"), m_store, QStringLiteral("--batch"),
                  QStringLiteral("100"), QStringLiteral("--no-progress"), mbox});
    QVERIFY(import.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(countThroughServer() > 0 || import.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(import.state() == QProcess::Running, "the import ended before the copy began");

    FileCopier copier;
    copier.setUser(QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword));
    copier.setLiveDatabases({{m_store, host + QLatin1Char(':') + m_store}});
    const QString copy = m_folder.filePath(QStringLiteral("backup-of-served.fdb"));
    const int before = countThroughServer();
    bool importRanDuringCopy = false;
    const FileCopier::Result result = copier.copy(m_store, copy, false, [&](qint64, qint64) {
        QThread::msleep(40);
        importRanDuringCopy = importRanDuringCopy || import.state() == QProcess::Running;
    });
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.verifiedDatabase);
    QVERIFY(importRanDuringCopy);
    QVERIFY(import.waitForFinished(120000));
    QVERIFY2(import.exitCode() == 0, qPrintable(QString::fromUtf8(import.readAll())));
    QCOMPARE(countThroughServer(), 4000);

    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"),
               {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-n"),
                QStringLiteral("-user"), QLatin1String(DmLdb::kUserName),
                QStringLiteral("-password"), QLatin1String(DmLdb::kPassword), copy});
    QVERIFY(gfix.waitForFinished(120000));
    const QString gfixOutput = QString::fromLocal8Bit(gfix.readAll());
    QVERIFY2(gfix.exitCode() == 0 && gfixOutput.trimmed().isEmpty(), qPrintable(gfixOutput));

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
