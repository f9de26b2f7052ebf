#pragma once
#include <QObject>
#include <QStringList>

class QLocalServer;

// Files handed from a second start of the program to the one already running, over a
// local socket of the user's own (one per user, like the single-instance guard).
namespace instance {

// The user's channel: one name per user.
QString channelName();

// The second start: gives paths (absolute) to the running copy. True once it took them;
// false when no copy listens (an older one, or none) or it did not answer in time.
bool handOver(const QStringList &paths, int timeoutMs = 3000, const QString &name = channelName());

// The running copy: listens for paths handed over and says when some arrive.
class Channel : public QObject
{
    Q_OBJECT
public:
    explicit Channel(QObject *parent = nullptr);
    bool listen(const QString &name = channelName());

signals:
    void pathsArrived(const QStringList &paths);

private:
    QLocalServer *m_server;
};

} // namespace instance
