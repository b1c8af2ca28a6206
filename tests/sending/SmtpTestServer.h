#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

/**
 * @short A real SMTP server (python3-aiosmtpd) on loopback for one test.
 *
 * Every message it accepts is kept as a file; inspect() reads one back
 * with Python's email package.
 */
class SmtpTestServer
{
public:
    static QString python()
    {
        // The system's interpreter is the one with the Debian packages.
        return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                   ? QStringLiteral("/usr/bin/python3")
                   : QStringLiteral("python3");
    }

    static QString script() { return QStringLiteral(POMKARI_TEST_DATA "/sending/smtp_server.py"); }

    /** Starts the server with the script's options; false when it did not come up. */
    bool start(const QStringList& options = {})
    {
        m_process.setProgram(python());
        m_process.setArguments(QStringList{script(), QStringLiteral("serve"), m_dir.path()} +
                               options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(15000))
                return false;
        }
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }

    ~SmtpTestServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int port() const { return m_port; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    /** The message files received so far, in order. */
    QStringList messages() const
    {
        QStringList out;
        for (const QString& name :
             QDir(m_dir.path()).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
            out << m_dir.filePath(name);
        return out;
    }

    /** The envelope of a received message: from, to, tls. */
    static QJsonObject envelope(const QString& eml)
    {
        QFile f(QString(eml).replace(QStringLiteral(".eml"), QStringLiteral(".json")));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                           : QJsonObject();
    }

    /** What Python's email package reads in a message file. */
    static QJsonObject inspect(const QString& eml)
    {
        QProcess p;
        p.start(python(), {script(), QStringLiteral("inspect"), eml});
        p.waitForFinished(30000);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
