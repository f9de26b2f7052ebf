/*
 * Serializes work on a drive's folder: a recursive mutex holds off other threads and an exclusive
 * flock on its lock file holds off other processes. Each lockFolder needs a matching unlockFolder.
 */
#include "simdrivestate.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace simdrive {

namespace {
std::recursive_mutex g_threads;

} // namespace

QString backingFile(const QString &dir)
{
    return dir + QStringLiteral("/node");
}

int lockFolder(const QString &dir)
{
    g_threads.lock();
    QDir().mkpath(dir);
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    return fd;
}

void unlockFolder(int fd)
{
    if (fd >= 0)
        ::close(fd); // releases the lock
    g_threads.unlock();
}

std::optional<SimulatedDrive::Medium> mediumByName(const QString &name)
{
    return SimulatedDrive::mediumNamed(name);
}

QStringList mediumNames()
{
    return SimulatedDrive::mediumNames();
}

} // namespace simdrive
