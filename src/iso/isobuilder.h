#pragma once
#include "app/resultcode.h"

#include <QString>
#include <QStringList>

#include <functional>

class FsiDirectoryItem;

// The image file for a source folder: "<export>/<name>.iso", or with "_hhmmss" (and a
// counter after it if need be) when that is taken; never the path of an existing file.
// A folder that is a file-system root is named after its volume label, or "root".
QString makeIsoPath(const QString &dirPath, const QString &exportDirPath);

// Why an entry of a source is not in the image: every one is named to the user.
enum class LeftOutReason {
    Unreadable,   // a file or folder that cannot be read (or a name too long to reach)
    Hidden,       // a hidden entry, when hidden entries are not wanted
    SpecialFile,  // a pipe, socket or device: no data to put on a disc
    DanglingLink, // a link to nothing
    FolderLink,   // a link to a folder outside the tree, which could lead back up it
    NameTaken,    // another entry of the folder already has the name as the image shows it
    Vanished,     // a source that no longer exists
};

struct LeftOut
{
    QString path;
    LeftOutReason why = LeftOutReason::Unreadable;
};

// What building an image has to tell besides success.
struct IsoReport
{
    ResultCode why = Result::Ok; // the reason of a failure
    QList<LeftOut> leftOut;      // what is not in the image, and why
    QString failedFile;          // the source that failed the image (changed, vanished)
    QStringList renamed;         // names Windows readers see changed ("path → shown")
    int renamedCount = 0;        // all of them (the list stops at a couple of hundred)
    QString imagePath;           // where the image was put, once it is whole
};

// How a source folder is walked.
struct TreeOptions
{
    bool includeHidden = false; // hidden entries (".git", ".bashrc") go in too
    QStringList leaveOut;       // files never put in (images this job made)
};

// The pages' file-system choice ("ISO9660", "Joliet", "UDF").
enum class DiscFileSystem { Iso9660, Joliet, Udf };

// The file systems of an image for that choice: ISO 9660 with Rock Ridge and Joliet
// always (Linux and Windows readers), and a UDF bridge over the same data for "UDF".
// FileSystemImage flags.
int fileSystemsFor(DiscFileSystem choice);

// One image of dirPath's content at isoPath, with the file systems of the page's choice.
// True when the whole image was written; on failure no partial file is left behind.
// progress, when given, hears the image's bytes written of its size as it is written.
using IsoProgress = std::function<void(qint64 written, qint64 total)>;
bool buildIsoImage(const QString &dirPath, const QString &isoPath,
                   const std::function<bool()> &cancelled = {}, IsoReport *report = nullptr,
                   const TreeOptions &options = {}, DiscFileSystem fileSystem = DiscFileSystem::Iso9660,
                   const IsoProgress &progress = {}, const QString &volumeName = QString());
// A volume label as the image can hold it: at most 16 characters (what Joliet keeps), the
// folder's name when none is given, "CDROM" when that leaves nothing.
QString volumeLabelFor(const QString &wanted, const QString &dirPath);

// Adds folderPath's entries under item, recursively. Relative links inside the tree stay links,
// links to files are followed, links to folders outside it are not entered. Whatever is
// not added (see LeftOutReason) is listed in leftOut when given.
void addFolderTree(FsiDirectoryItem *item, const QString &folderPath, QList<LeftOut> *leftOut = nullptr,
                   const TreeOptions &options = {});

// One image of the ISO job: a folder, where its image goes, and the file-system choice
// of the page.
struct IsoItem
{
    QString dirPath;
    QString exportDirPath;
    DiscFileSystem fileSystem = DiscFileSystem::Iso9660;
    TreeOptions tree; // with the images this job made, when the output folder lies inside the source
    QString volumeName; // the label the user gave; "" for the folder's name
};

// Makes the output folder if need be, names the image and builds it.
// cancelled, when given, is asked between files; a cancelled image is removed.
bool buildIsoItem(const IsoItem &item, const std::function<bool()> &cancelled = {},
                  IsoReport *report = nullptr, const IsoProgress &progress = {});
