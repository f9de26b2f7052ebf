#pragma once
#include "drive/drivemodel.h"
#include "iso/isobuilder.h"
#include "jobs/job.h"

#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class FileSystemImage;
class FileSystemImageResult;
class QIODevice;
class Recorder;

namespace jobs {

class SectorCopy;
struct AppendPoint;
class DiscSectorStream;

struct DataDiscParams
{
    DriveRef drive;       // a recorder, or the virtual recorder
    QStringList sources;  // folders (each becomes a folder on the disc) and files
    QString imageFile;    // instead of sources: an existing image, burnt as it is
    bool sectorsOfADisc = false; // imageFile was read from a disc (a copy): burnt whatever file system it has
    // Instead of sources or an image file: a data track of the disc in another drive,
    // read as the recorder takes it (a copy from drive to drive, no image in between);
    // its unreadable sectors zeros when skipUnreadable, else the end of the burn.
    DriveRef sourceDrive;
    quint32 sourceFirst = 0;
    quint32 sourceSectors = 0;
    bool skipUnreadable = false;
    QString volumeLabel;  // at most 16 characters
    DiscFileSystem fileSystem = DiscFileSystem::Joliet;
    bool includeHidden = true; // a backup wants ".git", ".config" and the like too
    bool verify = true;   // read the disc back and compare with what was written
    qint64 writeSpeed = 0; // 0 the drive's fastest, kSafestSpeed its slowest, else kB/s
    int copies = 1;       // discs written one after another, each checked
    // Adding the sources to a disc that holds files (a write-once disc left open, or a
    // rewritable one holding an ISO 9660 volume): its last session's files go into the
    // new tree where they lie on the disc, but those at hiddenOnDisc (paths on the disc,
    // and all below them) and the top-level names in replacedOnDisc, whose sources take
    // their place; a source whose name the disc has otherwise goes beside it under a free
    // name. One copy; never on the virtual recorder.
    bool append = false;
    QStringList hiddenOnDisc;
    QStringList replacedOnDisc;
    // Write-once media: closed once written ("完成后关闭光盘"); otherwise left open for more.
    bool closeDisc = true;
};

// A data disc: the image is made while it is written (read from the sources as the
// drive takes it, never stored on disk), or an image file is written as it is; then
// the disc is read back sector by sector and compared with what was sent. Ends
// "刻录成功！" (with "校验通过" when checked) or a failure that says what differs.
class DataDiscJob : public Job
{
public:
    explicit DataDiscJob(DataDiscParams params);
    ~DataDiscJob() override;
    Outcome run(JobObserver &observer) override;
    // A copy from another drive: the sectors of the original it could not read (saved
    // as zeros), after run.
    QVector<quint32> sourceUnreadable() const;

private:
    // What became of one source: the entries of it not on the disc, the name it went on
    // under when its own was taken.
    struct SourceResult
    {
        QList<LeftOut> leftOut;
        QString renamedTo;
    };
    void addSource(FileSystemImage &layout, int index);
    // One disc written from image and checked; made: the layout it streams from, for
    // naming a file that changed or differs (null for an image file).
    Outcome burnOnce(JobObserver &observer, QIODevice &image, FileSystemImageResult *made, bool toVirtual);

    // Reads the disc's last tree and where the new session begins; a failure as said
    // to the user.
    std::optional<Outcome> findAppendPoint(Recorder &recorder);
    // The disc's files into the new tree; the first one that cannot be kept as it is
    // (its path), or "".
    QString addFilesOnDisc(FileSystemImage &layout);
    // After an appended session is written: every file kept from the disc still where
    // the new tree says it was; the first one that is not, or "".
    QString movedOnDisc(Recorder &recorder);

    DataDiscParams m_params;
    std::unique_ptr<AppendPoint> m_append;
    // A copy from another drive: its recorder, the reading of its sectors, and the
    // stream of the copy being written.
    std::unique_ptr<Recorder> m_sourceRecorder;
    std::unique_ptr<SectorCopy> m_sourceReader;
    DiscSectorStream *m_sourceStream = nullptr;
    QVector<SourceResult> m_sources;
    QStringList m_exportedNames; // the virtual recorder's images, one per copy
};

} // namespace jobs
