#include "StoreTestSupport.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

/**
 * Storing through a Firebird server: Debian's server binary runs on a
 * loopback port with a configuration of its own (a root folder whose
 * firebird.conf names a fresh security database holding the program's user).
 */
class TestStoreServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void storesAndReadsBackThroughTheServer();
    void serverThatDoesNotAnswer();

private:
    bool startServer(QString* why);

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

bool TestStoreServer::startServer(QString* why)
{
    if (!QFileInfo(QLatin1String(kServerBinary)).isExecutable()) {
        *why = QStringLiteral("%1 is missing: install Debian's firebird3.0-server package")
                   .arg(QLatin1String(kServerBinary));
        return false;
    }
    // The server's root folder: the installed plugins and messages, our own
    // firebird.conf and security database.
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

    // The security database with the program's user, made embedded.
    QProcess isql;
    isql.setProcessEnvironment(env);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
    isql.write(QStringLiteral("create database '%1' user 'SYSDBA';\n"
                              "create user %2 password '%3' using plugin Srp;\ncommit;\n")
                   .arg(security, QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword))
                   .toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
        *why = QStringLiteral("cannot make the security database: ") +
               QString::fromLocal8Bit(isql.readAllStandardError());
        return false;
    }

    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QLatin1String(kServerBinary), {});
    if (!m_server.waitForStarted()) {
        *why = QStringLiteral("the server did not start: ") + m_server.errorString();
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
    *why =
        QStringLiteral("the server does not listen: ") + QString::fromLocal8Bit(m_server.readAll());
    return false;
}

void TestStoreServer::initTestCase()
{
    m_store = m_folder.createStore(QStringLiteral("Server Store.fdb"));
    QVERIFY(QFileInfo::exists(m_store));
    QString why;
    if (!startServer(&why))
        QSKIP(qPrintable(QStringLiteral("no Firebird server for this test: ") + why));
}

void TestStoreServer::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
}

void TestStoreServer::storesAndReadsBackThroughTheServer()
{
    const QString host = QStringLiteral("127.0.0.1/%1").arg(m_port);
    DmLdb dm;
    dm.setDataFolder(m_folder.path());
    dm.setStoreLocation(host, m_store);
    QVERIFY2(dm.DataModuleCreate(), qPrintable(dm.lastError()));
    QCOMPARE(dm.serverParameter(), host);
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari -- %1:Server Store.fdb").arg(host));

    QSqlQuery remote(dm.database());
    QVERIFY(remote.exec(QStringLiteral("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS where "
                                       "MON$ATTACHMENT_ID = current_connection")));
    QVERIFY(remote.next());
    QCOMPARE(remote.value(0).toString().trimmed(), QStringLiteral("TCPv4"));

    QFile file(m_folder.filePath(QStringLiteral("served.eml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Subject: through the server\r\n\r\n本文\r\n");
    file.close();
    MessageStorer::Input in;
    in.record.Edit1 = QStringLiteral("<server@x>");
    in.record.Edit2 = QStringLiteral("2024/03/31 10:00:00");
    in.record.Edit4 = QStringLiteral("差出人");
    in.record.Edit8 = QStringLiteral("サーバー経由");
    in.record.body = QStringLiteral("本文");
    in.record.MDatType = 1;
    in.MessageFile = file.fileName();
    FakePrompts prompts;
    QCOMPARE(MessageStorer::DBUpdate(dm, in, prompts).result, MessageStorer::Result::Stored);
    QCOMPARE(MessageStorer::DBUpdate(dm, in, prompts).result, MessageStorer::Result::Stored);
    QVERIFY(prompts.shown().isEmpty());

    DmLdb reader; // a second attachment through the server sees the committed rows
    reader.setStoreLocation(host, m_store);
    QVERIFY(reader.DataModuleCreate());
    QSqlQuery q(reader.database());
    QVERIFY(q.exec(QStringLiteral("select MESSAGE_SUBJECT, SENDER_NAME, MESSAGE_FILENAME, "
                                  "MAILBODY from MAIL_VIEW")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("サーバー経由"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("差出人"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("served.eml"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("本文"));
    QVERIFY(!q.next());
}

void TestStoreServer::serverThatDoesNotAnswer()
{
    DmLdb dm;
    dm.setStoreLocation(QStringLiteral("127.0.0.1/%1").arg(freeLoopbackPort()), m_store);
    QVERIFY(!dm.DataModuleCreate());
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari"));
    QVERIFY(!dm.commandsEnabled());
}

QTEST_GUILESS_MAIN(TestStoreServer)
#include "tst_storeserver.moc"
