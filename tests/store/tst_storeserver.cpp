/*
 * Starts a Firebird server through FirebirdTestServer for the whole class, and skips every test
 * when it cannot start. One test stores a message twice over a server connection, checks that the
 * attachment uses TCPv4, and reads the row back through a second attachment. The other test points
 * at a loopback port where no server answers and expects the connection to fail, leaving a bare
 * caption and disabled commands.
 */
#include "FirebirdTestServer.h"

#include "shell/Prompts.h"
#include "store/DmLdb.h"
#include "store/MessageStorer.h"

#include <QSqlQuery>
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
    StoreTestFolder m_folder;
    // m_folder is declared before m_server, so it is constructed first and is ready when the
    // server is given it.
    FirebirdTestServer m_server{m_folder};
    QString m_store;
};

void TestStoreServer::initTestCase()
{
    // The store is created before the server starts. The space in its name shows up unchanged in
    // the caption.
    m_store = m_folder.createStore(QStringLiteral("Server Store.fdb"));
    QVERIFY(QFileInfo::exists(m_store));
    QString why;
    if (!m_server.start(&why))
        QSKIP(qPrintable(QStringLiteral("no Firebird server for this test: ") + why));
}

void TestStoreServer::cleanupTestCase()
{
    m_server.stop();
}

void TestStoreServer::storesAndReadsBackThroughTheServer()
{
    const QString host = m_server.host();
    DmLdb dm;
    dm.setDataFolder(m_folder.path());
    dm.setStoreLocation(host, m_store);
    QVERIFY2(dm.DataModuleCreate(), qPrintable(dm.lastError()));
    QCOMPARE(dm.serverParameter(), host);
    // The caption joins the host and the store's file name with a colon, for example "Pomkari --
    // host:Server Store.fdb".
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari -- %1:Server Store.fdb").arg(host));

    QSqlQuery remote(dm.database());
    // Checks through the monitoring tables that this attachment came over the network and not
    // embedded.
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
    // Storing the same input again also reports Stored and shows no prompt. The check at the end
    // confirms the view still holds a single row.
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
    // Exactly one row: the repeated store did not add a second one.
    QVERIFY(!q.next());
}

void TestStoreServer::serverThatDoesNotAnswer()
{
    DmLdb dm;
    // A port from freeLoopbackPort on loopback, where no server is expected to listen.
    dm.setStoreLocation(QStringLiteral("127.0.0.1/%1").arg(FirebirdTestServer::freeLoopbackPort()),
                        m_store);
    QVERIFY(!dm.DataModuleCreate());
    // After a failed connect, the caption is the bare program name and the commands stay disabled.
    QCOMPARE(dm.caption(), QStringLiteral("Pomkari"));
    QVERIFY(!dm.commandsEnabled());
}

QTEST_GUILESS_MAIN(TestStoreServer)
#include "tst_storeserver.moc"
