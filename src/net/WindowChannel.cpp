#include "net/WindowChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const QByteArray RaiseRequest = "raise\n";

// The same folder reached through another path (a link, "..") is the same channel.
QString channelName(const QString &workingFolder)
{
    const QFileInfo info(workingFolder);
    const QString canonical = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray id = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // Qt makes the runtime folder 0700 for the user when it is missing or too open.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("quorvane-updater-%1").arg(QString::fromLatin1(id)));
}

} // namespace

WindowChannel::WindowChannel(const QString &workingFolder, QObject *parent)
    : QObject(parent), m_name(channelName(workingFolder))
{ }

WindowChannel::~WindowChannel() = default;

bool WindowChannel::listen()
{
    if (m_server)
        return true;
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_name);
    if (!server->listen(m_name)) {
        m_error = server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one request is understood; anything else is dropped.
                if (peer->readAll().startsWith(RaiseRequest))
                    Q_EMIT raiseRequested();
                peer->disconnectFromServer();
            });
        }
    });
    m_server = server;
    return true;
}

bool WindowChannel::askToRaise(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(RaiseRequest);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    // The window closes its end once it has read the request: that is its answer.
    const bool answered =
        sent && (socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(timeoutMs));
    return answered;
}
