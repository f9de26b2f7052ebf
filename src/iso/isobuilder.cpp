#include "iso/isobuilder.h"

#include "app/paths.h"
#include "iso/fsimage/filesystemimage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

QString makeIsoPath(const QString &dirPath, const QString &exportDirPath)
{
    QString name = QFileInfo(dirPath).fileName();
    if (name.isEmpty()) { // "/" or a mount point given as "/media/x/"
        const QString cleaned = QDir::cleanPath(dirPath);
        name = QFileInfo(cleaned).fileName();
        if (name.isEmpty()) {
            const QStorageInfo volume(cleaned);
            name = volume.name().isEmpty() ? QStringLiteral("root") : volume.name();
        }
    }
    const QString first = exportDirPath + QLatin1Char('/') + name + QStringLiteral(".iso");
    if (!QFileInfo::exists(first) && !QFileInfo(first).isSymLink())
        return first;
    const QString stamped = exportDirPath + QLatin1Char('/') + name + QLatin1Char('_')
                            + QTime::currentTime().toString(QStringLiteral("hhmmss"));
    QString candidate = stamped + QStringLiteral(".iso");
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = stamped + QLatin1Char('_') + QString::number(n) + QStringLiteral(".iso");
    return candidate;
}

void addFolderTree(FsiDirectoryItem *item, const QString &folderPath)
{
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()) {
            if (entry.isSymLink()) {
                // A link to a folder can lead back up the tree; it is not entered.
                qDebug() << "not following folder link" << entry.filePath();
                continue;
            }
            const ResultCode code = item->addDirectory(entry.fileName());
            if (Result::failed(code)) {
                qWarning() << "creating the directory" << entry.fileName() << "failed:" << comErrorText(code);
                continue;
            }
            if (FsiDirectoryItem *sub = item->item(entry.fileName()))
                addFolderTree(sub, entry.filePath());
        } else {
            const ResultCode code = item->addFile(entry.fileName(), QDir::toNativeSeparators(entry.filePath()));
            // A file that cannot be opened is left out quietly, as the user cannot
            // read it either; anything else is worth a line in the log.
            if (Result::failed(code) && code != Result::PermissionDenied && code != Result::DriveGone)
                qCritical() << "adding" << entry.fileName() << "failed:" << comErrorText(code);
        }
    }
}

bool buildIsoImage(const QString &dirPath, const QString &isoPath)
{
    FileSystemImage image;
    image.chooseImageDefaultsForMediaType(1);
    if (Result::failed(image.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::Joliet))
        || Result::failed(image.setVolumeName(QStringLiteral("MY_ISO_VOLUME"))))
        return false;
    addFolderTree(image.root(), dirPath);

    ResultCode code = Result::Ok;
    std::unique_ptr<FileSystemImageResult> result = image.createResultImage(&code);
    if (!result) {
        qWarning() << "laying out the image failed:" << comErrorText(code);
        return false;
    }
    // O_EXCL: a file that appeared since the name was chosen is never overwritten.
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(isoPath));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        qWarning() << "cannot create" << isoPath << strerror(errno);
        return false;
    }
    code = result->writeTo(fd);
    const bool closed = ::close(fd) == 0;
    if (Result::failed(code) || !closed) {
        qWarning() << "writing" << isoPath << "failed:" << comErrorText(code);
        ::unlink(path.constData());
        return false;
    }
    return true;
}

bool buildIsoImage(const JobParams &params)
{
    const QString dirPath = params.value(QStringLiteral("dirPath"));
    const QString exportDirPath = params.value(QStringLiteral("exportDirPath"));
    if (!QFileInfo::exists(exportDirPath))
        QDir(desktopPath).mkpath(productFolderName);
    if (!QFileInfo(dirPath).isDir()) {
        qWarning() << "not a folder:" << dirPath;
        return false;
    }
    return buildIsoImage(dirPath, makeIsoPath(dirPath, exportDirPath));
}
