#include "shell/instancechannel.h"

#include "app/logging.h"
#include "app/singleinstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <memory>

namespace instance {

QString channelName()
{
    return perUserKey(QStringLiteral("velmora-open"));
}

namespace {
// One path a line, UTF-8, an empty line at the end; the running copy answers "ok".
constexpr char kTaken[] = "ok\n";
} // namespace

bool handOver(const QStringList &paths, int timeoutMs, const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString &path : paths)
        message += path.toUtf8() + '\n';
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer == kTaken;
}

Channel::Channel(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // Only this user may hand files over.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                // Up to the empty line that ends the list; a list that runs past any
                // sane size is dropped with its connection.
                *buffer += socket->readAll();
                if (buffer->size() > 1 << 20) {
                    socket->abort();
                    return;
                }
                if (!buffer->endsWith("\n\n") && *buffer != "\n")
                    return;
                QStringList paths;
                for (const QByteArray &line : buffer->split('\n'))
                    if (!line.isEmpty())
                        paths << QString::fromUtf8(line);
                buffer->clear();
                socket->write(kTaken);
                socket->flush();
                qCDebug(lcUi) << "files handed over by a second start:" << paths;
                emit pathsArrived(paths);
            });
        }
    });
}

bool Channel::listen(const QString &name)
{
    // A copy that crashed leaves its socket file behind; the guard says none runs now.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qCWarning(lcUi) << "cannot take files from later starts:" << m_server->errorString();
        return false;
    }
    qCDebug(lcUi) << "taking files from later starts at" << m_server->fullServerName();
    return true;
}

} // namespace instance
