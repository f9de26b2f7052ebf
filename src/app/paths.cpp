#include "app/paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
        qDebug() << "路径创建失败！" << perUser;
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
            qDebug() << "路径创建失败！";
            break;
        }
        name = stamp + QLatin1Char('_') + QString::number(n);
    }
    const QString path = tempDir + QLatin1Char('/') + name;
    qDebug() << "curFilePath is:" << path;
    return path;
}
