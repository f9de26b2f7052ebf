#include "app/newfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder the user chose may well be a link they made (a desktop kept on another
// disk): it is followed once, here, and everything after goes through the descriptor.
int openFolder(const QString &folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Renames from (in fromDir) to to (in toDir) only when to does not exist. File systems
// without the kernel's no-replace rename (NFS, FUSE ones such as ntfs-3g) get a hard link
// and an unlink, which never replace either; those without links (FAT) a look first.
int renameNoReplace(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(fromDir, from, toDir, to, 0) == 0)
        return ::unlinkat(fromDir, from, 0) == 0 || errno == ENOENT ? 0 : -1;
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS))
        return -1;
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(fromDir, from, toDir, to);
}

// Renames name (in fromDir) to the first free numbered form of finalName in toDir.
QString renameToFree(int fromDir, const QByteArray &name, int toDir, const QString &folder,
                     const QString &finalName, int *error)
{
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = numberedName(finalName, n);
        if (renameNoReplace(fromDir, name.constData(), toDir, QFile::encodeName(candidate).constData()) == 0)
            return folder + QLatin1Char('/') + candidate;
        if (errno != EEXIST) {
            *error = errno;
            return QString();
        }
    }
    *error = EEXIST;
    return QString();
}

} // namespace

QString numberedName(const QString &finalName, int n)
{
    if (n <= 1)
        return finalName;
    // "disc.iso" → "disc (2).iso"; a name with no extension, or only a leading dot, gets
    // the number at its end.
    const int dot = finalName.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return finalName + number;
    return finalName.left(dot) + number + finalName.mid(dot);
}

NewFile::~NewFile()
{
    discard();
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool NewFile::create(const QString &folder, const QString &finalName)
{
    m_folder = folder;
    m_finalName = finalName;
    m_dirFd = openFolder(folder);
    if (m_dirFd < 0) {
        m_error = errno;
        qWarning() << "cannot open the folder" << folder << strerror(m_error);
        return false;
    }
    const QByteArray base = "." + QFile::encodeName(finalName) + "." + QByteArray::number(::getpid());
    for (int n = 1; n < 1000; ++n) {
        m_temporary = n == 1 ? QByteArray(base + ".part") : QByteArray(base + "-" + QByteArray::number(n) + ".part");
        m_fd = ::openat(m_dirFd, m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    m_error = errno;
    m_temporary.clear();
    qWarning() << "cannot create a file in" << folder << strerror(m_error);
    return false;
}

QString NewFile::temporaryPath() const
{
    return m_folder + QLatin1Char('/') + QFile::decodeName(m_temporary);
}

bool NewFile::write(const char *data, qint64 size)
{
    if (m_fd < 0) {
        if (m_error == 0)
            m_error = EBADF;
        return false;
    }
    while (size > 0) {
        const ssize_t put = ::write(m_fd, data, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            m_error = put < 0 ? errno : ENOSPC;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

QString NewFile::commit(Naming naming)
{
    if (m_fd < 0 || m_error != 0) {
        discard();
        return QString();
    }
    // A full disk can still show at close (delayed allocation, network file systems).
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = errno;
        discard();
        return QString();
    }
    QString path;
    if (naming == Naming::Numbered) {
        path = renameToFree(m_dirFd, m_temporary, m_dirFd, m_folder, m_finalName, &m_error);
    } else if (renameNoReplace(m_dirFd, m_temporary.constData(), m_dirFd, QFile::encodeName(m_finalName).constData()) == 0) {
        path = m_folder + QLatin1Char('/') + m_finalName;
    } else {
        m_error = errno;
    }
    if (path.isEmpty()) {
        qWarning() << "cannot name" << m_finalName << "in" << m_folder << strerror(m_error);
        discard();
        return QString();
    }
    m_temporary.clear();
    return path;
}

void NewFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_dirFd >= 0 && !m_temporary.isEmpty())
        ::unlinkat(m_dirFd, m_temporary.constData(), 0);
    m_temporary.clear();
}

QString nameInto(const QString &from, const QString &folder, const QString &finalName, int *error)
{
    const int dir = openFolder(folder);
    if (dir < 0) {
        *error = errno;
        return QString();
    }
    const QString path = renameToFree(AT_FDCWD, QFile::encodeName(from), dir, folder, finalName, error);
    ::close(dir);
    return path;
}

void removeAbandonedParts(const QString &folder)
{
    static const QRegularExpression part(QStringLiteral("^\\..+\\.(\\d+)(?:-\\d+)?\\.part$"));
    const int dir = openFolder(folder);
    if (dir < 0)
        return;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.part")},
                                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = part.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            ::unlinkat(dir, QFile::encodeName(name).constData(), 0);
    }
    ::close(dir);
}
