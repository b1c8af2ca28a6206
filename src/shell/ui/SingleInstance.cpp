#include "shell/ui/SingleInstance.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QVariant>

#include <unistd.h>

namespace {

// One request per line: "open PATH" for each file to show (the path
// percent-encoded, so no line break can end it early), then "activate".
const QByteArray kActivate = "activate";
const QByteArray kOpen = "open ";
constexpr int kConnectTimeoutMs = 1000;
// Bound on what one request may send, so a stray client cannot make the
// running copy buffer without end.
constexpr qsizetype kMaxRequest = 1 << 20;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::serverName(const QString& executableFileName)
{
    return QStringLiteral("Pomkari-%1-%2").arg(getuid()).arg(executableFileName);
}

SingleInstance::Outcome SingleInstance::start(const QString& executableFileName,
                                              const QStringList& files)
{
    const QString name = serverName(executableFileName);

    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        for (const QString& file : files)
            probe.write(kOpen + QFileInfo(file).absoluteFilePath().toUtf8().toPercentEncoding() +
                        '\n');
        probe.write(kActivate + '\n');
        probe.waitForBytesWritten(kConnectTimeoutMs);
        // Wait for the first copy to acknowledge by closing, so the request
        // is not lost when this process ends at once.
        probe.waitForReadyRead(kConnectTimeoutMs);
        probe.disconnectFromServer();
        return Outcome::OtherActivated;
    }

    // Nobody answered: whatever is left under the name belongs to a copy
    // that ended without cleaning up.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        delete m_server;
        m_server = nullptr;
        return Outcome::Failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QStringList files;
                bool activate = false;
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    if (line.startsWith(kOpen))
                        files.append(QString::fromUtf8(
                            QByteArray::fromPercentEncoding(line.mid(kOpen.size()))));
                    else if (line == kActivate)
                        activate = true;
                }
                if (!files.isEmpty()) {
                    // Kept until the request is complete, as it may come in parts.
                    QStringList pending = socket->property("files").toStringList() + files;
                    socket->setProperty("files", pending);
                }
                if (!activate && socket->bytesAvailable() < kMaxRequest)
                    return;
                const QStringList pending = socket->property("files").toStringList();
                socket->setProperty("files", QVariant());
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
                if (!activate)
                    return;
                // Reading a file may ask questions; the caller has had its
                // answer and this handler has returned before that starts.
                QMetaObject::invokeMethod(
                    this,
                    [this, pending] {
                        emit activationRequested();
                        if (!pending.isEmpty())
                            emit openRequested(pending);
                    },
                    Qt::QueuedConnection);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return Outcome::First;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}
