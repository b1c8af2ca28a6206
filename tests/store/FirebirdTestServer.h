/*
 * Runs a Firebird server process of its own for a test, on a free loopback port. start builds a
 * root folder inside the test folder, links the installed plugins, character sets, libraries and
 * messages into it, and writes a configuration. It then creates a security database holding the
 * program's user through an embedded isql-fb, starts the server and waits until the port accepts
 * connections. port and host have meaning only after a successful start. stop, also called by the
 * destructor, ends the process, and the folder passed in must outlive the object.
 */
#pragma once

#include "StoreTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

/**
 * A Firebird server of the test's own on a free loopback port: the
 * installed plugins and messages, its own configuration and a security
 * database holding the program's user, all in the test's folder. It is
 * stopped when the object goes.
 */
class FirebirdTestServer
{
public:
    explicit FirebirdTestServer(const StoreTestFolder& folder) : m_folder(folder) {}
    ~FirebirdTestServer() { stop(); }

    /** Starts the server; on failure @p why says what is missing. */
    bool start(QString* why)
    {
        // Checked first, so that a machine without the server gets a readable reason rather than a
        // failed process start later on.
        if (!QFileInfo(QLatin1String(kServerBinary)).isExecutable()) {
            *why = QStringLiteral("%1 is missing: install Debian's firebird3.0-server package")
                       .arg(QLatin1String(kServerBinary));
            return false;
        }
        const QString root = m_folder.filePath(QStringLiteral("server-root"));
        // The FIREBIRD variable set below makes this folder the server's root, so the shared
        // pieces must be reachable from here; links avoid copying them.
        QDir().mkpath(root);
        for (const char* entry : {"plugins", "intl", "lib", "firebird.msg", "plugins.conf"})
            QFile::link(QLatin1String(kFirebirdRoot) + QLatin1Char('/') + QLatin1String(entry),
                        root + QLatin1Char('/') + QLatin1String(entry));
        const QString security = m_folder.filePath(QStringLiteral("security3.fdb"));
        // A port of 0 means no port could be found, and it fails together with the configuration
        // file.
        m_port = freeLoopbackPort();
        QFile conf(root + QStringLiteral("/firebird.conf"));
        if (!conf.open(QIODevice::WriteOnly) || m_port == 0) {
            *why = QStringLiteral("cannot write the server configuration or find a free port");
            return false;
        }
        // SecurityDatabase names the file created below by isql-fb, so the server checks the
        // program's user and password against that database through Srp.
        conf.write(QStringLiteral("RemoteServicePort = %1\nRemoteBindAddress = 127.0.0.1\n"
                                  "SecurityDatabase = %2\nAuthServer = Srp\nUserManager = Srp\n"
                                  "ServerMode = Super\n")
                       .arg(m_port)
                       .arg(security)
                       .toUtf8());
        conf.close();
        // Leaves an empty databases.conf in this root, so no alias file is read from the installed
        // configuration.
        QFile(root + QStringLiteral("/databases.conf")).open(QIODevice::WriteOnly);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), root);
        const QString lock = m_folder.filePath(QStringLiteral("server-lock"));
        // Overrides the FIREBIRD_LOCK that StoreTestFolder put into this process's environment, so
        // the server and its isql-fb keep lock files apart from the test's embedded connections.
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
        QDir().mkpath(lock);

        // The security database with the program's user, made embedded.
        QProcess isql;
        isql.setProcessEnvironment(env);
        // With no database argument, isql-fb takes the SQL from standard input. Under
        // FIREBIRD=root it uses the configuration written above and creates the security database
        // it names.
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q")});
        isql.write(
            QStringLiteral("create database '%1' user 'SYSDBA';\n"
                           "create user %2 password '%3' using plugin Srp;\ncommit;\n")
                .arg(security, QLatin1String(DmLdb::kUserName), QLatin1String(DmLdb::kPassword))
                .toUtf8());
        isql.closeWriteChannel();
        // The run gets 30 seconds. A nonzero exit code means the SQL failed, and its standard
        // error becomes the reason.
        if (!isql.waitForFinished(30000) || isql.exitCode() != 0) {
            *why = QStringLiteral("cannot make the security database: ") +
                   QString::fromLocal8Bit(isql.readAllStandardError());
            return false;
        }

        m_server.setProcessEnvironment(env);
        // Merged channels let the failure message below carry whatever the server printed on
        // either stream.
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(QLatin1String(kServerBinary), {});
        if (!m_server.waitForStarted()) {
            *why = QStringLiteral("the server did not start: ") + m_server.errorString();
            return false;
        }
        // Polls for up to 15 seconds: each try waits up to 200 ms for a connection, then 50 ms
        // while events are processed. A server that has already exited ends the loop early.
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
        *why = QStringLiteral("the server does not listen: ") +
               QString::fromLocal8Bit(m_server.readAll());
        return false;
    }

    void stop()
    {
        // Also makes the destructor harmless when start failed before the server was launched.
        if (m_server.state() == QProcess::NotRunning)
            return;
        // terminate asks the process to end; after 5 seconds without exit it is killed and then
        // waited for.
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    int port() const { return m_port; }
    /** The host as the program names it: "127.0.0.1/port". */
    QString host() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }

    /** A loopback port nothing listens on at the moment, or 0. */
    static int freeLoopbackPort()
    {
        // Listening on port 0 lets the system choose a port. The probe closes when it goes out of
        // scope, so the port is free again when the number is returned.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        return probe.serverPort();
    }

private:
    static constexpr const char* kServerBinary = "/usr/sbin/firebird";
    static constexpr const char* kFirebirdRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";

    // Held by reference: the StoreTestFolder must live at least as long as this object.
    const StoreTestFolder& m_folder;
    QProcess m_server;
    int m_port = 0;
};
