#include "app/paths.h"

#include "app/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <atomic>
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

QString makeJobTempDir()
{
    return makeJobTempDirIn(appTempDir());
}

QString makeJobTempDirIn(const QString &tempDir)
{
    QDir dir(tempDir);
    const QString stamp = QStringLiteral("temp_")
                          + QDateTime::currentDateTime().toString(QStringLiteral("ddhhmmsszzz"));

    // mkdir (not mkpath) is the claim: it fails when another job made the folder first,
    // even in the same millisecond, so two jobs never share one folder.
    QString name = stamp;
    for (int n = 2; n < 10000; ++n) {
        if (!dir.exists(name) && dir.mkdir(name))
            break;
        if (!dir.exists(name)) { // creation failed for another reason than a clash
            qCDebug(lcJobs) << "路径创建失败！";
            break;
        }
        name = stamp + QLatin1Char('_') + QString::number(n);
    }
    const QString path = tempDir + QLatin1Char('/') + name;
    qCDebug(lcJobs) << "curFilePath is:" << path;
    return path;
}

QString userTempDir()
{
    return perUserTempDir();
}

namespace {
QMutex g_leaseMutex;
QSet<QString> g_leased;

QString leaseKey(const QString &folder)
{
    return QFileInfo(folder).absoluteFilePath();
}
} // namespace

JobFolderLease::JobFolderLease(const QString &folder) : m_folder(leaseKey(folder))
{
    QMutexLocker lock(&g_leaseMutex);
    g_leased.insert(m_folder);
}

JobFolderLease::~JobFolderLease()
{
    QMutexLocker lock(&g_leaseMutex);
    g_leased.remove(m_folder);
}

bool jobFolderInUse(const QString &folder)
{
    QMutexLocker lock(&g_leaseMutex);
    return g_leased.contains(leaseKey(folder));
}

void clearDirContents(const QString &path)
{
    qCDebug(lcJobs) << "clear temp ==================";
    // Never through a link, never in a folder that is not the user's own.
    if (!safeDir(path)) {
        qCWarning(lcJobs) << "not clearing" << path << "(a link, someone else's, or writable by others)";
        return;
    }
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Another page's job may be working in here right now.
        if (jobFolderInUse(entry.absoluteFilePath()))
            continue;
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath()); // a link goes, never what it points at
        else if (entry.ownerId() == ::geteuid())
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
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
