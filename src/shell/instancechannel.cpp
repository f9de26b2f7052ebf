/*
 * A second start encodes its paths into one message and sends it over the local socket; the
 * running copy's Channel accepts each connection, checks the peer's user, gathers bytes until
 * parseMessage finds a whole message, answers "ok" and emits the paths. handOver waits for that
 * answer, so Taken means the running copy parsed every path. A timer checks every five seconds
 * that the socket file still exists and listens again when it does not.
 */
#include "shell/instancechannel.h"

#include "app/logging.h"
#include "app/singleinstance.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace instance {

namespace {
// The message: this magic, the number of paths, then each path as its length and its
// bytes (the file system's own), all counts big-endian 32-bit. The answer is one line.
constexpr char kMagic[] = "VELMORA1";
// The literal's terminating NUL is not part of the magic, so this is 8.
constexpr int kMagicSize = sizeof kMagic - 1;
// 16 MiB: a connection that buffers more than this without a whole message is aborted.
constexpr qint64 kMaxMessageBytes = 16 << 20;
constexpr char kTaken[] = "ok\n";

// The user at the other end of a connected local socket, as the kernel knows it.
bool peerIsMe(qintptr descriptor)
{
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the uid of the process at the other end; a failed query counts as another
    // user.
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

std::optional<QStringList> parseMessage(const QByteArray &buffer, bool *error)
{
    *error = false;
    // Too short for the magic and the count: still coming, not an error.
    if (buffer.size() < kMagicSize + 4)
        return std::nullopt;
    if (!buffer.startsWith(kMagic)) {
        *error = true;
        return std::nullopt;
    }
    // QDataStream reads big-endian by default, matching the writer in handOver.
    QDataStream in(buffer.mid(kMagicSize));
    quint32 count = 0;
    in >> count;
    // The count is checked before anything is read or allocated for the paths.
    if (count > quint32(kMaxPaths)) {
        *error = true;
        return std::nullopt;
    }
    QStringList paths;
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        in >> length;
        // The stream ran out before this length: the rest of the message has not arrived yet.
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        // Each path is limited to 65536 bytes.
        if (length > 65536) {
            *error = true;
            return std::nullopt;
        }
        QByteArray bytes(int(length), '\0');
        // Fewer bytes than the length means the path is still arriving.
        if (in.readRawData(bytes.data(), int(length)) != int(length))
            return std::nullopt;
        paths << QFile::decodeName(bytes);
    }
    // Bytes after the last path are ignored.
    return paths;
}
QString channelPath()
{
    const QString dir = privateRuntimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/open.socket");
}

HandOver handOver(const QStringList &paths, int timeoutMs, const QString &path)
{
    // Checked before connecting, so nothing is sent.
    if (paths.size() > kMaxPaths)
        return HandOver::TooMany;
    if (path.isEmpty())
        return HandOver::NoCopy;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return HandOver::NoCopy;
    // Files go only to this user's own copy.
    if (!peerIsMe(socket.socketDescriptor())) {
        qCWarning(lcUi) << "the channel at" << path << "belongs to someone else; not handing files over";
        return HandOver::NoCopy;
    }
    // The same layout parseMessage reads: one path "/a" gives the 8 magic bytes, count 1, length 2
    // and "/a", 18 bytes in all.
    QByteArray message(kMagic, kMagicSize);
    QDataStream out(&message, QIODevice::Append);
    out << quint32(paths.size());
    for (const QString &p : paths) {
        const QByteArray bytes = QFile::encodeName(p);
        out << quint32(bytes.size());
        out.writeRawData(bytes.constData(), bytes.size());
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return HandOver::NoCopy;
    QByteArray answer;
    // Reads until a newline arrives or a wait times out; any answer other than exactly "ok\n"
    // counts as NoCopy.
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer == kTaken ? HandOver::Taken : HandOver::NoCopy;
}

Channel::Channel(QObject *parent) : QObject(parent), m_server(new QLocalServer(this)), m_watch(new QTimer(this))
{
    // Only this user may reach the socket; each peer is checked besides.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // One signal may stand for several connections, so all pending ones are taken.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    m_watch->setInterval(5000);
    connect(m_watch, &QTimer::timeout, this, &Channel::keepListening);
}

void Channel::accept(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A burst of connections is bounded: past a few at once, the rest are closed.
    if (m_open >= kMaxConnections || !peerIsMe(socket->socketDescriptor())) {
        qCWarning(lcUi) << "refusing a connection to the channel (another user, or too many at once)";
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_open;
    // The slot is freed when the socket is destroyed, whether it finished, was aborted as idle or
    // disconnected.
    connect(socket, &QObject::destroyed, this, [this] { --m_open; });
    // One that says nothing is not waited for.
    QTimer::singleShot(m_idleMs, socket, [socket] { socket->abort(); });
    // Shared by the readyRead handler across calls and freed with the socket's connection.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        bool error = false;
        const std::optional<QStringList> paths = parseMessage(*buffer, &error);
        // The size limit is applied to incomplete messages too, so a peer that keeps sending
        // without finishing is cut off.
        if (error || buffer->size() > kMaxMessageBytes) {
            socket->abort();
            return;
        }
        if (!paths)
            return;
        buffer->clear();
        socket->write(kTaken);
        socket->flush();
        // The disconnect leads to deleteLater through the connection made at the start of accept.
        socket->disconnectFromServer();
        qCDebug(lcUi) << "files handed over by a second start:" << *paths;
        emit pathsArrived(*paths);
    });
}

bool Channel::listen(const QString &path)
{
    m_path = path;
    if (path.isEmpty()) {
        qCWarning(lcUi) << "no private folder: later starts cannot hand files over";
        return false;
    }
    // A copy that crashed leaves its socket file behind; the guard says none runs now.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        qCWarning(lcUi) << "cannot take files from later starts:" << m_server->errorString();
        return false;
    }
    // The watch timer starts only once listening succeeded.
    m_watch->start();
    qCDebug(lcUi) << "taking files from later starts at" << m_server->fullServerName();
    return true;
}

void Channel::keepListening()
{
    // Nothing to do without a path or while the socket file is still there.
    if (m_path.isEmpty() || QFileInfo::exists(m_path))
        return;
    qCWarning(lcUi) << "the channel's socket is gone; listening again";
    m_server->close();
    listen(m_path);
}

} // namespace instance
