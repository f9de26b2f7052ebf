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

QString desktopPath;
QString productFolderName = QStringLiteral("Velmora");
QString defaultOutputDir;

void initPaths()
{
    desktopPath = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    defaultOutputDir = desktopPath + QLatin1Char('/') + productFolderName;
}

static bool ensureDir(const QString &path)
{
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

static bool writableDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

QString appTempDir()
{
    return appTempDirFor(QCoreApplication::applicationDirPath());
}

QString appTempDirFor(const QString &appDir)
{
    const QString inAppDir = QDir::toNativeSeparators(appDir + QLatin1String("/temp"));
    if (writableDir(inAppDir) || (QFileInfo(appDir).isWritable() && ensureDir(inAppDir)))
        return inAppDir;

    const QString perUser = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                            + QLatin1String("/temp");
    if (!ensureDir(perUser))
        qCDebug(lcJobs) << "路径创建失败！" << perUser;
    return QDir::toNativeSeparators(perUser);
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
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                         + QDir::separator() + QStringLiteral("temp");
    if (!ensureDir(path))
        qCDebug(lcJobs) << "路径创建失败！";
    return path;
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
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Another page's job may be working in here right now.
        if (jobFolderInUse(entry.absoluteFilePath()))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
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
