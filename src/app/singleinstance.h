#pragma once
#include <QString>

// The user's private folder of ours for what only this user's copies may touch (the
// single-instance lock, the channel later starts hand files over by): $XDG_RUNTIME_DIR/
// velmora, or velmora-<uid> in the temp folder where there is no runtime folder. Made
// with mode 0700 when missing, and checked on every call: a folder that is a link,
// belongs to someone else or is open to others (another user made it first) is refused,
// and the result is empty, with a log line.
QString privateRuntimeDir();

// A folder that is a real folder (not a link), belongs to this user and is closed to
// everyone else.
bool isPrivateFolder(const QString &path);

// One running copy per user: an exclusive lock (flock) on a file in the private folder,
// held for as long as the guard lives. The kernel lets go of it when the process ends,
// however it ends, so a crashed copy never blocks the next start.
class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const QString &lockPath);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // True when this process now holds the lock. Also true, with a log line, when no lock
    // can be had at all (no private folder): a planted folder must not stop the user.
    bool tryAcquire();
    void release();

private:
    QString m_path;
    int m_fd = -1;
};

// Where the running copy's lock lives; empty without a private folder.
QString instanceLockPath();
