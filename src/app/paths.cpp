#include "app/paths.h"

#include "app/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

QString desktopPath;
QString productFolderName = QStringLiteral("Velmora");
QString defaultOutputDir;

void initPaths()
{
    desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    defaultOutputDir = desktopPath + QLatin1Char('/') + productFolderName;
}

// A folder we may put work in and clear: a real directory (not a link to one), ours,
// and not writable by anyone else, who could otherwise swap its content under us.
static bool safeDir(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// The per-user folder, named after the application and made for the user alone.
static QString perUserTempDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/Velmora");
    const QString path = base + QStringLiteral("/temp");
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        qCDebug(lcJobs) << "路径创建失败！" << path;
    for (const QString &folder : {base, path})
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!safeDir(path))
        qCWarning(lcJobs) << "the per-user work folder is not the user's own:" << path;
    return path;
}

bool nearlyFull(const QString &folder)
{
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return false;
    // Less than 1 MiB left for this user: no tool gets a file written there.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize) < 1024 * 1024;
}

QString appTempDir()
{
    // Installed, the program's folder is a system one (/usr/bin): the user's own folder.
    if (runsInstalled())
        return QDir::toNativeSeparators(perUserTempDir());
    return appTempDirFor(QCoreApplication::applicationDirPath());
}

bool runsInstalled()
{
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmora")).isDir();
}

QString toolWorkingDir()
{
    return runsInstalled() ? appTempDir() : QCoreApplication::applicationDirPath();
}

QString appTempDirFor(const QString &appDir)
{
    const QString inAppDir = QDir::toNativeSeparators(appDir + QLatin1String("/temp"));
    if (QFileInfo(inAppDir).exists() || QFileInfo(inAppDir).isSymLink()) {
        if (safeDir(inAppDir))
            return inAppDir;
        qCWarning(lcJobs) << "not using" << inAppDir << "(a link, someone else's, or writable by others)";
    } else if (QFileInfo(appDir).isWritable() && QDir().mkdir(inAppDir)) {
        QFile::setPermissions(inAppDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (safeDir(inAppDir))
            return inAppDir;
    }
    return QDir::toNativeSeparators(perUserTempDir());
}

namespace {
bool ownedSafely(const struct stat &st)
{
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}
} // namespace

bool trustedBesideProgram(const QString &path)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A link is judged by what it leads to: it must still lie in the application folder.
    if (canonical.isEmpty() || !canonical.startsWith(QFileInfo(appDir).canonicalFilePath() + QLatin1Char('/')))
        return false;
    QString folder = QFileInfo(appDir).canonicalFilePath();
    QStringList steps = canonical.mid(folder.size() + 1).split(QLatin1Char('/'));
    QString at = folder;
    bool safe = true;
    for (int i = -1; i < steps.size() && safe; ++i) {
        if (i >= 0)
            at += QLatin1Char('/') + steps.at(i);
        struct stat st;
        safe = ::lstat(QFile::encodeName(at).constData(), &st) == 0 && ownedSafely(st);
    }
    if (!safe)
        qCWarning(lcJobs) << "not using" << path << "beside the program (someone else's, or writable by others):"
                          << at << "- the system's copy instead";
    return safe;
}

QString makeJobTempDir(std::optional<JobFolderLease> *lease)
{
    return makeJobTempDirIn(appTempDir(), lease);
}

namespace {

// A folder held open: the descriptor every step below goes through, so the folder cannot
// be swapped for a link between a check and a use.
struct FolderFd
{
    int fd = -1;
    explicit FolderFd(int dirFd, const char *name = nullptr)
        : fd(name ? ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                  : dirFd)
    {
    }
    ~FolderFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FolderFd(const FolderFd &) = delete;
    FolderFd &operator=(const FolderFd &) = delete;
};

int openFolderNoLink(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Ours and closed to everyone else: what we may work in and clear.
bool ownedPrivately(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Holds the temp folder's lock while job folders are made or cleared in it, across every
// copy of the program the user runs.
struct ParentLock
{
    int fd;
    explicit ParentLock(int dirFd) : fd(dirFd) { ::flock(fd, LOCK_EX); }
    ~ParentLock() { ::flock(fd, LOCK_UN); }
};

} // namespace

QString makeJobTempDirIn(const QString &tempDir, std::optional<JobFolderLease> *lease)
{
    const FolderFd parent(openFolderNoLink(tempDir));
    if (parent.fd < 0 || !ownedPrivately(parent.fd)) {
        qCWarning(lcJobs) << "not making a job folder in" << tempDir << "(a link, someone else's, or writable by others)";
        return QString();
    }
    const ParentLock locked(parent.fd);
    const QString stamp = QStringLiteral("temp_")
                          + QDateTime::currentDateTime().toString(QStringLiteral("ddhhmmsszzz"));
    // mkdir is the claim: it fails when another job made the folder first, even in the
    // same millisecond, so two jobs never share one folder. The folder is made here, by
    // us, for us alone; a name planted first is passed over.
    QString name = stamp;
    for (int n = 2; n < 10000; ++n) {
        if (::mkdirat(parent.fd, QFile::encodeName(name).constData(), 0700) == 0)
            break;
        if (errno != EEXIST) {
            const int why = errno; // the stream below may change it
            qCWarning(lcJobs) << "cannot make a job folder in" << tempDir << strerror(why);
            return QString();
        }
        name = stamp + QLatin1Char('_') + QString::number(n);
    }
    const QString path = tempDir + QLatin1Char('/') + name;
    const FolderFd made(parent.fd, QFile::encodeName(name).constData());
    if (made.fd < 0 || !ownedPrivately(made.fd)) {
        qCWarning(lcJobs) << "the new job folder is not ours:" << path;
        return QString();
    }
    // Leased before the temp folder's lock is let go: no clearing can come between.
    if (lease)
        lease->emplace(path);
    qCDebug(lcJobs) << "curFilePath is:" << path;
    return path;
}

QString userTempDir()
{
    return perUserTempDir();
}

// A lease is a shared lock on the job folder itself: clearing takes an exclusive one
// before it empties a folder, so a folder any copy of the program works in is passed
// over, whichever copy clears.
JobFolderLease::JobFolderLease(const QString &folder) : m_fd(openFolderNoLink(folder))
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_SH);
}

JobFolderLease::~JobFolderLease()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool jobFolderInUse(const QString &folder)
{
    const FolderFd fd(openFolderNoLink(folder));
    if (fd.fd < 0)
        return false;
    if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd.fd, LOCK_UN);
    return false;
}

namespace {

// The names in the folder open at fd (read through a copy of the descriptor, which the
// listing closes).
QList<QByteArray> namesIn(int fd)
{
    QList<QByteArray> names;
    const int listFd = ::dup(fd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

// Removes everything inside the folder open at fd, without following links, through
// descriptors only. depth bounds how deep it goes (and how many descriptors it holds).
void removeInside(int fd, int depth)
{
    QList<QByteArray> folders;
    for (const QByteArray &name : namesIn(fd)) {
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders << name;
        else
            ::unlinkat(fd, name.constData(), 0); // a link goes, never what it points at
    }
    for (const QByteArray &name : qAsConst(folders)) {
        if (depth > 0) {
            const FolderFd sub(fd, name.constData());
            if (sub.fd >= 0)
                removeInside(sub.fd, depth - 1);
        }
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
}

constexpr int kMaxClearDepth = 256;

} // namespace

void clearDirContents(const QString &path)
{
    qCDebug(lcJobs) << "clear temp ==================";
    // Never through a link, never in a folder that is not the user's own: checked on the
    // descriptor everything below goes through.
    const FolderFd folder(openFolderNoLink(path));
    if (folder.fd < 0 || !ownedPrivately(folder.fd)) {
        qCWarning(lcJobs) << "not clearing" << path << "(a link, someone else's, or writable by others)";
        return;
    }
    const ParentLock locked(folder.fd);
    for (const QByteArray &name : namesIn(folder.fd)) {
        struct stat st;
        if (::fstatat(folder.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(folder.fd, name.constData(), 0);
            continue;
        }
        if (st.st_uid != ::geteuid())
            continue;
        const FolderFd sub(folder.fd, name.constData());
        // A job of any copy of the program may be working in here right now.
        if (sub.fd < 0 || ::flock(sub.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        removeInside(sub.fd, kMaxClearDepth);
        ::unlinkat(folder.fd, name.constData(), AT_REMOVEDIR);
    }
}

void removeJobFolder(const QString &path)
{
    const FolderFd folder(openFolderNoLink(path));
    if (folder.fd < 0 || !ownedPrivately(folder.fd))
        return;
    removeInside(folder.fd, kMaxClearDepth);
    ::rmdir(QFile::encodeName(path).constData());
}

static std::atomic<bool> g_keepFailed{false};

void setKeepFailedJobFolders(bool keep)
{
    g_keepFailed = keep;
}

bool keepFailedJobFolders()
{
    return g_keepFailed;
}

void clearTemporaryFolders(std::optional<JobFolderLease> &ownLease)
{
    clearDirContents(userTempDir());
    ownLease.reset();
    clearDirContents(appTempDir());
}
