#pragma once
#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Files handed from a second start of the program to the one already running, over a
// local socket in the user's private folder. Only a peer of the same user is heard (the
// kernel says who is at the other end), and each path travels as its length and its
// bytes, so a newline in a name is part of the name.
namespace instance {

// The user's channel; empty without a private folder.
QString channelPath();

// How many paths one hand-over may carry; a larger selection is refused before sending.
constexpr int kMaxPaths = 10000;

enum class HandOver {
    Taken,    // the running copy has them
    NoCopy,   // nobody listens (none runs, an older copy, or it did not answer in time)
    TooMany,  // more than kMaxPaths: the user is told, nothing is sent
};

// A whole message in buffer: the paths; nothing while it is still coming; error set when
// it can never be one (another program's bytes, a count or a length past the limits).
std::optional<QStringList> parseMessage(const QByteArray &buffer, bool *error);

// The second start: gives paths (absolute) to the running copy.
HandOver handOver(const QStringList &paths, int timeoutMs = 3000, const QString &path = channelPath());

// The running copy: listens for paths handed over and says when some arrive.
class Channel : public QObject
{
    Q_OBJECT
public:
    explicit Channel(QObject *parent = nullptr);
    bool listen(const QString &path = channelPath());
    // A connection that has not finished its message by then is dropped (tests shorten it).
    void setIdleTimeout(int ms) { m_idleMs = ms; }
    // Listens again when the socket file is gone (a temp cleaner, another copy's exit);
    // a timer asks every few seconds.
    void keepListening();

    static constexpr int kMaxConnections = 8;

signals:
    void pathsArrived(const QStringList &paths);

private:
    void accept(QLocalSocket *socket);

    QLocalServer *m_server;
    QTimer *m_watch;
    QString m_path;
    int m_idleMs = 5000;
    int m_open = 0;
};

} // namespace instance
