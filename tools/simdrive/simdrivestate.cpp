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

const QList<QPair<QString, SimulatedDrive::Medium>> &media()
{
    using M = SimulatedDrive::Medium;
    static const QList<QPair<QString, M>> list{
        {QStringLiteral("none"), M::None},
        {QStringLiteral("cd-r"), M::BlankCdR},
        {QStringLiteral("cd-rw"), M::BlankCdRw},
        {QStringLiteral("cd-rw-iso"), M::FinalizedCdRw},
        {QStringLiteral("cd-rom"), M::PressedCdRom},
        {QStringLiteral("dvd-r"), M::BlankDvdR},
        {QStringLiteral("dvd+r"), M::BlankDvdPlusR},
        {QStringLiteral("dvd-rw"), M::BlankDvdRw},
        {QStringLiteral("dvd-rw-quick"), M::QuickBlankedDvdRw},
        {QStringLiteral("dvd-rw-ro"), M::DvdRwRestricted},
        {QStringLiteral("dvd+rw"), M::NewDvdPlusRw},
        {QStringLiteral("dvd+rw-formatted"), M::DvdPlusRwEmpty},
        {QStringLiteral("bd-r"), M::BlankBdR},
        {QStringLiteral("bd-re"), M::NewBdRe},
    };
    return list;
}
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
    for (const auto &m : media())
        if (m.first == name)
            return m.second;
    return std::nullopt;
}

QStringList mediumNames()
{
    QStringList names;
    for (const auto &m : media())
        names << m.first;
    return names;
}

} // namespace simdrive
