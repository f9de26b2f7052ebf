#include "iso/isobuilder.h"

#include "app/logging.h"
#include "app/newfile.h"
#include "app/paths.h"
#include "iso/fsimage/filesystemimage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QPair>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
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

// The walk keeps each path as the file system's bytes: a name that is not valid UTF-8
// would not survive decoding to text and encoding back, and its file would go missing.
// Only the name shown inside the image is text (invalid bytes become replacement marks).
using FileIds = QSet<QPair<quint64, quint64>>; // device and inode

struct Walk
{
    QList<LeftOut> *leftOut;
    bool includeHidden;
    FileIds leaveOut;
    QByteArray root; // the tree's real path: links that stay inside it are kept as links
};

static void note(const Walk &walk, const QByteArray &path, LeftOutReason why)
{
    if (walk.leftOut)
        walk.leftOut->append({QFile::decodeName(path), why});
}

// A relative link whose target lies inside the tree being imaged is kept as a link (Linux
// readers see the link, the target's data is in the image once).
static bool keptAsLink(FsiDirectoryItem *item, const QString &name, const QByteArray &native,
                       const QByteArray &path, int dirFd, const Walk &walk)
{
    char text[4096];
    const ssize_t length = readlinkat(dirFd, native.constData(), text, sizeof text - 1);
    if (length <= 0 || text[0] == '/')
        return false;
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return false;
    const QByteArray target(resolved);
    if (!target.startsWith(walk.root + '/'))
        return false;
    return !Result::failed(item->addSymlink(name, native, QByteArray(text, int(length))));
}

static void addNativeTree(FsiDirectoryItem *item, const QByteArray &folder, const Walk &walk)
{
    // Read with readdir: the entry types come with the names, so a tree of tens of
    // thousands of files costs no stat per entry beyond the one that sizes a file.
    DIR *dir = opendir(folder.constData());
    if (!dir) {
        const int why = errno; // the stream below may change it
        qCWarning(lcIso) << "cannot read the folder" << QFile::decodeName(folder) << strerror(why);
        note(walk, folder, LeftOutReason::Unreadable);
        return;
    }
    const int dirFd = dirfd(dir);
    struct stat self;
    if (fstat(dirFd, &self) == 0)
        item->setModified(QDateTime::fromSecsSinceEpoch(self.st_mtim.tv_sec, Qt::UTC));
    while (const dirent *entry = readdir(dir)) {
        const QByteArray native = QByteArray(entry->d_name);
        if (native == "." || native == "..")
            continue;
        const QByteArray path = folder + '/' + native;
        if (native.startsWith('.') && !walk.includeHidden) {
            note(walk, path, LeftOutReason::Hidden);
            continue;
        }
        unsigned char type = entry->d_type;
        bool link = type == DT_LNK;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                note(walk, path, LeftOutReason::Unreadable);
                continue;
            }
            link = S_ISLNK(st.st_mode);
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : link ? DT_LNK : DT_UNKNOWN;
        }
        if (link) {
            struct stat target;
            if (fstatat(dirFd, entry->d_name, &target, 0) != 0) {
                note(walk, path, LeftOutReason::DanglingLink);
                continue;
            }
            type = S_ISDIR(target.st_mode) ? DT_DIR : S_ISREG(target.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const QString name = QString::fromUtf8(native); // invalid bytes: U+FFFD
        if (link && keptAsLink(item, name, native, path, dirFd, walk))
            continue;
        if (type == DT_DIR) {
            if (link) {
                // A link to a folder can lead back up the tree; it is not entered.
                note(walk, path, LeftOutReason::FolderLink);
                continue;
            }
            const ResultCode code = item->addDirectory(name, native);
            if (Result::failed(code)) {
                qCWarning(lcIso) << "creating the directory" << name << "failed:" << resultText(code);
                note(walk, path, code == Result::NameTaken ? LeftOutReason::NameTaken : LeftOutReason::Unreadable);
                continue;
            }
            if (FsiDirectoryItem *sub = item->item(name, native))
                addNativeTree(sub, path, walk);
        } else if (type == DT_REG) {
            if (!walk.leaveOut.isEmpty()) {
                struct stat st;
                if (fstatat(dirFd, entry->d_name, &st, 0) == 0
                    && walk.leaveOut.contains(qMakePair(quint64(st.st_dev), quint64(st.st_ino))))
                    continue; // an image this job made, in a folder it is imaging
            }
            const ResultCode code = item->addFileNative(name, path);
            if (Result::failed(code)) {
                qCWarning(lcIso) << "adding" << QFile::decodeName(path) << "failed:" << resultText(code);
                note(walk, path, code == Result::NameTaken ? LeftOutReason::NameTaken : LeftOutReason::Unreadable);
            }
        } else {
            // Pipes, sockets and devices have no data to put on a disc.
            note(walk, path, LeftOutReason::SpecialFile);
        }
    }
    closedir(dir);
}

void addFolderTree(FsiDirectoryItem *item, const QString &folderPath, QList<LeftOut> *leftOut,
                   const TreeOptions &options)
{
    Walk walk{leftOut, options.includeHidden, {}, {}};
    for (const QString &file : options.leaveOut) {
        struct stat st;
        if (::stat(QFile::encodeName(file).constData(), &st) == 0)
            walk.leaveOut.insert(qMakePair(quint64(st.st_dev), quint64(st.st_ino)));
    }
    const QByteArray folder = QFile::encodeName(folderPath);
    char resolved[PATH_MAX];
    if (::realpath(folder.constData(), resolved))
        walk.root = QByteArray(resolved);
    addNativeTree(item, folder, walk);
}

// Hidden ".<name>.<pid>.part" files of image writers that no longer run (killed or
// crashed) are removed; a running writer's part is left alone.
int fileSystemsFor(DiscFileSystem choice)
{
    const int always = FileSystemImage::ISO9660 | FileSystemImage::Joliet;
    return choice == DiscFileSystem::Udf ? always | FileSystemImage::UDF : always;
}

bool buildIsoImage(const QString &dirPath, const QString &isoPath, const std::function<bool()> &cancelled,
                   IsoReport *report, const TreeOptions &options, DiscFileSystem fileSystem,
                   const IsoProgress &progress, const QString &volumeName)
{
    IsoReport scratch;
    IsoReport &out = report ? *report : scratch;
    out = IsoReport();
    ResultCode &reason = out.why;
    FileSystemImage image;
    image.setDefaultsForMedium(1);
    if (Result::failed(image.setFileSystemsToCreate(fileSystemsFor(fileSystem)))
        || Result::failed(image.setVolumeName(volumeName.isEmpty() ? QStringLiteral("MY_ISO_VOLUME") : volumeName)))
        return false;
    addFolderTree(image.root(), dirPath, &out.leftOut, options);

    ResultCode code = Result::Ok;
    std::unique_ptr<FileSystemImageResult> result = image.createResultImage(&code);
    if (!result) {
        qCWarning(lcIso) << "laying out the image failed:" << resultText(code);
        reason = code;
        return false;
    }
    out.renamed = result->renamedNames();
    out.renamedCount = result->renamedCount();
    // The image grows under a hidden name beside its final one and takes that name only
    // when complete: a cancel, a crash or a kill never leaves a cut image under it, and
    // a file that appeared under the name meanwhile is kept (the image takes the next).
    const QFileInfo target(isoPath);
    const QString folder = target.absolutePath();
    removeAbandonedParts(folder);
    NewFile file;
    if (!file.create(folder, target.fileName())) {
        reason = Result::fromOutputErrno(file.error());
        out.failedFile = folder;
        return false;
    }
    result->setCancelCheck(cancelled);
    result->setProgress(progress);
    code = result->writeTo(file.fd());
    if (Result::failed(code)) {
        reason = code;
        out.failedFile = code == Result::SourceChanged || code == Result::SourceReadFailed ? result->failedSource() : folder;
        qCWarning(lcIso) << "writing" << isoPath << "failed:" << resultText(reason);
        file.discard();
        return false;
    }
    out.imagePath = file.commit();
    if (out.imagePath.isEmpty()) {
        reason = Result::fromOutputErrno(file.error());
        out.failedFile = folder;
        qCWarning(lcIso) << "cannot finish the image" << isoPath << strerror(file.error());
        return false;
    }
    return true;
}

bool buildIsoItem(const IsoItem &item, const std::function<bool()> &cancelled, IsoReport *report,
                  const IsoProgress &progress)
{
    const QString &dirPath = item.dirPath;
    const QString &exportDirPath = item.exportDirPath;
    if (!QFileInfo::exists(exportDirPath))
        QDir(desktopPath).mkpath(productFolderName);
    if (!QFileInfo(dirPath).isDir()) {
        qCWarning(lcIso) << "not a folder:" << dirPath;
        if (report)
            report->why = Result::SourceMissing;
        return false;
    }
    const QString isoPath = makeIsoPath(dirPath, exportDirPath);
    return buildIsoImage(dirPath, isoPath, cancelled, report, item.tree, item.fileSystem, progress,
                         volumeLabelFor(item.volumeName, dirPath));
}

QString volumeLabelFor(const QString &wanted, const QString &dirPath)
{
    QString label = wanted.simplified();
    if (label.isEmpty())
        label = QFileInfo(QDir::cleanPath(dirPath)).fileName().simplified();
    // Cut between characters, never inside a surrogate pair.
    if (label.size() > 16)
        label.truncate(label.at(15).isHighSurrogate() ? 15 : 16);
    label = label.trimmed();
    return label.isEmpty() ? QStringLiteral("CDROM") : label;
}
