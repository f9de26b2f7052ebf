#pragma once
#include "app/resultcode.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

namespace iso {
struct Layout;
}

// A folder of the image being composed. Items belong to their FileSystemImage.
class FsiDirectoryItem
{
public:
    // A new empty sub-folder; fails when the name is empty or taken. nativeName, when
    // given, is the name's own bytes (kept by Rock Ridge when they are not valid text).
    [[nodiscard]] ResultCode addDirectory(const QString &name, const QByteArray &nativeName = {});
    // The sub-folder of that name (and those bytes, for a name that is not valid text), or
    // null.
    FsiDirectoryItem *item(const QString &name, const QByteArray &nativeName = {});
    // The folder's time as the file systems record it (the burn's time when never set):
    // its source folder's, or an earlier session's on the disc.
    void setModified(const QDateTime &when) { m_modified = when; }
    // A file whose content is read from sourcePath when the image is produced. The
    // file must be readable now; its size now is the size it takes in the image.
    [[nodiscard]] ResultCode addFile(const QString &name, const QString &sourcePath);
    // The same with the source's path as the file system's own bytes, which need not be
    // valid text (names from old systems in Latin-1 or Shift-JIS).
    [[nodiscard]] ResultCode addFileNative(const QString &name, const QByteArray &nativeSourcePath);
    // A file of an earlier session of the disc: its data stays where it is (from lba,
    // contiguous), nothing of it is read; the new session's tree points there.
    [[nodiscard]] ResultCode addFileOnDisc(const QString &name, const QByteArray &nativeName, quint32 lba, qint64 size,
                                           qint64 modified, bool executable);
    // A symbolic link kept as a link (Rock Ridge); Joliet, which has no links, leaves
    // it out. target is the link's own text.
    [[nodiscard]] ResultCode addSymlink(const QString &name, const QByteArray &nativeName, const QByteArray &target);

    QString name() const { return m_name; }
    // Whether a folder or file here already has the name (its own bytes, when given).
    bool nameTaken(const QString &name, const QByteArray &nativeName = {}) const;

    struct File
    {
        QString name;
        QByteArray source;     // file-system encoding, ready for open()
        QByteArray nativeName; // the name's own bytes, only where they differ from name
        qint64 size = 0;
        qint64 modified = 0;   // seconds since the epoch
        bool executable = false;
        QByteArray linkTarget; // a symbolic link's text; the entry then has no data
        bool onDisc = false;   // an earlier session's: its data at lba, not read
        quint32 lba = 0;
    };

private:
    friend class FileSystemImage;
    friend struct iso::Layout;

    QString m_name;
    QByteArray m_nativeName; // only where it differs from m_name
    QDateTime m_modified;
    std::vector<std::unique_ptr<FsiDirectoryItem>> m_dirs;
    std::vector<File> m_files;
    QHash<QByteArray, FsiDirectoryItem *> m_index; // every name's own bytes here; null for files
};

class ImageStream;

// The source file that failed an image, and why.
struct SourceFailure
{
    QString source;
    ResultCode why = Result::Ok;
};

// The produced image: laid out once, then read as a stream or written to a file.
class FileSystemImageResult
{
public:
    ~FileSystemImageResult();
    qint64 size() const;
    // A readable, seekable view of the whole image; data is read from the sources
    // as it is asked for.
    std::unique_ptr<QIODevice> imageStream() const;
    // Writes the whole image to fd from its current position; file data moves with
    // copy_file_range where the kernel can. Returns the layer's result code.
    [[nodiscard]] ResultCode writeTo(int fd) const;
    // Asked between files while writing, and while a source on a share or a FUSE mount is
    // read (by writeTo and by streams made after it is set); true stops the write with
    // Result::Cancelled, or the stream's read with an error.
    void setCancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }
    // Told by writeTo how far it is, in bytes of the image written of size(): every few
    // megabytes (a thousandth of a big image), and once at the end.
    void setProgress(std::function<void(qint64 written, qint64 total)> progress) { m_progress = std::move(progress); }
    // After a failed writeTo, or a failed read of one of its streams: the source file
    // that failed it, when one did, and why: Result::SourceChanged (changed or gone since
    // it was added, or while it was read) or Result::SourceReadFailed (it could not be
    // read: a failed mount, a disk error).
    QString failedSource() const { return m_failure->source; }
    ResultCode failedSourceReason() const { return m_failure->why; }
    // Names Windows readers see shortened or changed ("path → shown"; the first couple
    // of hundred), and how many there are in all.
    QStringList renamedNames() const;
    // The source file whose data lies at offset in the image ("" for the file-system
    // structures and padding).
    QString sourceAt(qint64 offset) const;
    int renamedCount() const;

private:
    friend class FileSystemImage;
    friend class ImageStream;
    explicit FileSystemImageResult(std::shared_ptr<const iso::Layout> layout);
    std::shared_ptr<const iso::Layout> m_layout;
    std::function<bool()> m_cancelled;
    std::function<void(qint64, qint64)> m_progress;
    // Shared with the streams, which may be read after the result is gone.
    std::shared_ptr<SourceFailure> m_failure = std::make_shared<SourceFailure>();
};

// ISO 9660 + Joliet image composer.
class FileSystemImage
{
public:
    // Rock Ridge (POSIX names, modes, times) goes with ISO 9660 always: Linux readers
    // take it, Windows readers take Joliet.
    enum FileSystems { ISO9660 = 1, Joliet = 2, UDF = 4 };

    FileSystemImage();
    ~FileSystemImage();

    void setDefaultsForMedium(int mediaType);
    [[nodiscard]] ResultCode setFileSystemsToCreate(int fileSystems);
    [[nodiscard]] ResultCode setVolumeName(const QString &name);
    // Lays the image out to be written at sector start of the disc (a session after the
    // first): every address in it counts from the disc's start, and its volume
    // descriptors lie at start + 16. The image itself begins at start. Not with UDF,
    // whose bridge describes one session.
    [[nodiscard]] ResultCode setSessionStart(quint32 start);
    FsiDirectoryItem *root() { return m_root.get(); }
    // Lays the composed tree out as an image. The result (and every stream made from it)
    // takes the tree along and may outlive this composer; on success root() is a new,
    // empty folder.
    std::unique_ptr<FileSystemImageResult> createResultImage(ResultCode *result);

private:
    std::unique_ptr<FsiDirectoryItem> m_root;
    QString m_volumeName;
    int m_fileSystems = ISO9660 | Joliet;
    quint32 m_sessionStart = 0;
};
