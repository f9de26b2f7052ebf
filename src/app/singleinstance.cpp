#include "app/singleinstance.h"

#include "app/logging.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool isPrivateFolder(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString privateRuntimeDir()
{
    // The runtime folder the session made for this user, if it is what it should be;
    // else the temp folder, where anyone may have made the name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool ownRuntime = !runtime.isEmpty() && isPrivateFolder(runtime);
    const QString dir = ownRuntime ? runtime + QStringLiteral("/velmora")
                                   : QDir::tempPath() + QStringLiteral("/velmora-%1").arg(::getuid());
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        const int why = errno; // the stream below may change it
        qCWarning(lcUi) << "cannot make the private folder" << dir << strerror(why);
        return QString();
    }
    if (!isPrivateFolder(dir)) {
        qCWarning(lcUi) << "refusing" << dir << ": a link, someone else's, or open to others";
        return QString();
    }
    return dir;
}

QString instanceLockPath()
{
    const QString dir = privateRuntimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/instance.lock");
}

SingleInstanceGuard::SingleInstanceGuard(const QString &lockPath) : m_path(lockPath) {}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

bool SingleInstanceGuard::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty()) {
        qCWarning(lcUi) << "no private folder: starting without the one-copy guard";
        return true;
    }
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        const int why = errno; // the stream below may change it
        qCWarning(lcUi) << "cannot open the lock" << m_path << strerror(why) << ": starting without the one-copy guard";
        return true;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

void SingleInstanceGuard::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
