#include "iso/fsimage/filesystemimage.h"

#include "app/logging.h"
#include "iso/fsimage/isoformat.h"
#include "iso/fsimage/patientio.h"
#include "iso/fsimage/udfformat.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------------
// Composition

// Names are looked up in a hash of the folder's entries (value: the sub-folder, or null
// for a file), so a folder of N names costs O(N) to fill, not O(N^2). The key is the
// name's own bytes: two names that differ only in bytes that are not valid text (old
// Latin-1 names) read alike when decoded, yet are two entries.
static QByteArray indexKey(const QString &name, const QByteArray &nativeName)
{
    return nativeName.isEmpty() ? name.toUtf8() : nativeName;
}

bool FsiDirectoryItem::nameTaken(const QString &name, const QByteArray &nativeName) const
{
    return m_index.contains(indexKey(name, nativeName));
}

ResultCode FsiDirectoryItem::addDirectory(const QString &name, const QByteArray &nativeName)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return Result::Unexpected;
    if (nameTaken(name, nativeName))
        return Result::NameTaken;
    auto dir = std::make_unique<FsiDirectoryItem>();
    dir->m_name = name;
    if (!nativeName.isEmpty() && nativeName != name.toUtf8())
        dir->m_nativeName = nativeName;
    m_index.insert(indexKey(name, nativeName), dir.get());
    m_dirs.push_back(std::move(dir));
    return Result::Ok;
}

FsiDirectoryItem *FsiDirectoryItem::item(const QString &name, const QByteArray &nativeName)
{
    return m_index.value(indexKey(name, nativeName), nullptr);
}

ResultCode FsiDirectoryItem::addFile(const QString &name, const QString &sourcePath)
{
    return addFileNative(name, QFile::encodeName(sourcePath));
}

ResultCode FsiDirectoryItem::addFileNative(const QString &name, const QByteArray &nativeSourcePath)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return Result::Unexpected;
    // The link's own name, not its target's: that is the name in the folder. Its bytes
    // are kept where they are not valid text; a name the caller chose instead (a source
    // renamed because its own was taken) is the name everywhere.
    const QByteArray ownName = nativeSourcePath.mid(nativeSourcePath.lastIndexOf('/') + 1);
    const QByteArray nativeName = ownName != name.toUtf8() && QString::fromUtf8(ownName) == name ? ownName : QByteArray();
    if (nameTaken(name, nativeName))
        return Result::NameTaken;
    QByteArray encoded = nativeSourcePath;
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0)
        return Result::fromErrno(errno);
    // A link to a file is followed now, once: the content is later read from the target
    // itself, opened without following links, so nothing can be swapped in between.
    // (Plain files, nearly all of them, cost one look-up less this way.)
    if (S_ISLNK(st.st_mode)) {
        if (::stat(encoded.constData(), &st) != 0)
            return Result::fromErrno(errno);
        char resolved[PATH_MAX];
        if (!::realpath(encoded.constData(), resolved))
            return Result::fromErrno(errno);
        encoded = QByteArray(resolved);
    }
    if (!S_ISREG(st.st_mode))
        return Result::ImageUnreadable;
    // The content is read when the image is produced; it must be readable then.
    if (faccessat(AT_FDCWD, encoded.constData(), R_OK, AT_EACCESS) != 0)
        return Result::fromErrno(errno);
    File file;
    file.name = name;
    file.nativeName = nativeName;
    file.executable = st.st_mode & 0111;
    file.source = encoded;
    file.source.squeeze(); // the encoder reserves room for the worst case; tens of thousands add up
    file.size = st.st_size;
    file.modified = st.st_mtim.tv_sec;
    m_index.insert(indexKey(name, nativeName), nullptr);
    m_files.push_back(std::move(file));
    return Result::Ok;
}

ResultCode FsiDirectoryItem::addFileOnDisc(const QString &name, const QByteArray &nativeName, quint32 lba, qint64 size,
                                          qint64 modified, bool executable)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || size < 0)
        return Result::Unexpected;
    const QByteArray ownBytes = nativeName != name.toUtf8() ? nativeName : QByteArray();
    if (nameTaken(name, ownBytes))
        return Result::NameTaken;
    File file;
    file.name = name;
    file.nativeName = ownBytes;
    file.executable = executable;
    file.size = size;
    file.modified = modified;
    file.onDisc = true;
    file.lba = lba;
    m_index.insert(indexKey(name, ownBytes), nullptr);
    m_files.push_back(std::move(file));
    return Result::Ok;
}

ResultCode FsiDirectoryItem::addSymlink(const QString &name, const QByteArray &nativeName, const QByteArray &target)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || target.isEmpty())
        return Result::Unexpected;
    if (nameTaken(name, nativeName != name.toUtf8() ? nativeName : QByteArray()))
        return Result::NameTaken;
    // One SL entry holds the whole text, or the link is not kept as a link.
    int entryLength = 5;
    for (const QByteArray &part : target.split('/'))
        entryLength += 2 + (part == "." || part == ".." ? 0 : part.size());
    if (entryLength > 250)
        return Result::Unexpected;
    File file;
    file.name = name;
    if (nativeName != name.toUtf8())
        file.nativeName = nativeName;
    file.linkTarget = target;
    file.modified = QDateTime::currentSecsSinceEpoch();
    m_index.insert(indexKey(name, file.nativeName), nullptr);
    m_files.push_back(std::move(file));
    return Result::Ok;
}

FileSystemImage::FileSystemImage() : m_root(std::make_unique<FsiDirectoryItem>())
{
    m_root->m_modified = QDateTime::currentDateTimeUtc();
}

FileSystemImage::~FileSystemImage() = default;

void FileSystemImage::setDefaultsForMedium(int)
{
    // Every medium gets the same settings: ISO 9660 level 3 names-of-30 plus Joliet.
    m_fileSystems = ISO9660 | Joliet;
}

ResultCode FileSystemImage::setFileSystemsToCreate(int fileSystems)
{
    if (!(fileSystems & ISO9660))
        return Result::Unexpected; // Joliet and UDF alone are not written
    if ((fileSystems & UDF) && m_sessionStart > 0)
        return Result::Unexpected;
    m_fileSystems = fileSystems & (ISO9660 | Joliet | UDF);
    return Result::Ok;
}

ResultCode FileSystemImage::setSessionStart(quint32 start)
{
    if ((m_fileSystems & UDF) && start > 0)
        return Result::Unexpected;
    m_sessionStart = start;
    return Result::Ok;
}

ResultCode FileSystemImage::setVolumeName(const QString &name)
{
    if (name.size() > 16) // the Joliet descriptor holds 16 UCS-2 characters
        return Result::Unexpected;
    m_volumeName = name;
    return Result::Ok;
}

// ---------------------------------------------------------------------------------
// Layout

namespace iso {

struct FileNode
{
    // The added file: its own name, mode bits and link text for Rock Ridge (read from
    // there, not copied: tens of thousands of small copies add up).
    const FsiDirectoryItem::File *origin = nullptr;
    quint32 serial = 0;  // Rock Ridge file serial number
    quint32 ceLba = 0;   // where its Rock Ridge entries continue, when they do
    quint16 ceOffset = 0;
    QByteArray isoId;
    QByteArray jolietId; // UCS-2 big-endian
    QByteArray source; // shares the added file's path, no copy
    qint64 size = 0;
    QDateTime modified;
    quint32 lba = 0;      // from the disc's start
    bool onDisc = false;  // an earlier session's data: nothing of it is in this image
    quint32 udfIndex = 0; // its UDF file entry, counted from the first; a link's: its target's
};

constexpr quint32 kNotInUdf = 0xFFFFFFFFu;

struct DirNode;

// One entry of a directory as it is written: a sub-folder or a file.
struct Entry
{
    DirNode *dir = nullptr;
    FileNode *file = nullptr;
};

struct DirNode
{
    DirNode *parent = nullptr;
    QString path;        // inside the image, "" for the root, "a/b" below
    QByteArray rrName;
    quint32 serial = 0;
    quint32 ceLba = 0;   // its record's Rock Ridge continuation (the root's "." holds ER)
    quint16 ceOffset = 0;
    QByteArray isoId;    // empty for the root
    QByteArray jolietId; // UCS-2 big-endian
    QDateTime modified;
    std::vector<DirNode *> dirs;
    std::vector<FileNode *> files;
    std::vector<Entry> isoSorted, jolietSorted; // the order each tree lists them in
    int isoNumber = 0, jolietNumber = 0;
    quint32 isoLba = 0, isoSize = 0, jolietLba = 0, jolietSize = 0;
    quint32 udfIndex = 0, udfLba = 0, udfSize = 0; // its file entry; its identifiers' stream
};

static bool jolietBytesLess(const QByteArray &a, const QByteArray &b)
{
    // Big-endian UCS-2 bytes order like their code values.
    const int c = memcmp(a.constData(), b.constData(), size_t(qMin(a.size(), b.size())));
    return c != 0 ? c < 0 : a.size() < b.size();
}

struct Layout
{
    // The composed tree the nodes below point into (a file's name, mode and link text are
    // read from it while the image is read): owned here, so it lives as long as any
    // result or stream made from it, whatever happens to the composer.
    std::shared_ptr<const FsiDirectoryItem> tree;
    std::vector<std::unique_ptr<DirNode>> dirStore;
    std::vector<std::unique_ptr<FileNode>> fileStore;
    std::vector<DirNode *> isoOrder, jolietOrder; // path table orders
    std::vector<FileNode *> dataOrder;            // files with data, by position
    std::vector<qint64> dataStarts;               // byte offset of each in dataOrder
    QByteArray meta;                              // every sector before the file data
    quint32 totalSectors = 0; // the image's, from origin
    quint32 origin = 0;       // the disc sector the image begins at (a later session's start)
    QString volumeName;
    bool joliet = true;
    bool tooManyDirectories = false;
    // The UDF bridge: a partition from partitionStart to the end of the file data; one
    // file entry per folder, file and link (udfNodes, in that order from feStart on),
    // made when they are read rather than kept (tens of thousands take tens of MB); an
    // anchor again in the last sector (tail).
    bool udf = false;
    quint32 partitionStart = 0, feStart = 0, tailLba = 0;
    std::vector<Entry> udfNodes;
    QHash<quint32, int> udfLinkedTwice; // entries that links name too: how many do
    QByteArray tail;
    qint64 dataEnd() const { return udf ? qint64(tailLba) * kSector : size(); }
    qint64 feBegin() const { return qint64(feStart) * kSector; }
    qint64 feEnd() const { return qint64(feStart + quint32(udfNodes.size())) * kSector; }
    quint32 block(quint32 lba) const { return lba - partitionStart; }
    quint32 entryBlock(quint32 index) const { return block(feStart + index); }
    static quint32 uniqueId(quint32 index) { return index == 0 ? 0 : 15 + index; } // 1-15 are reserved
    void fileEntry(quint32 index, char *sector) const;
    // Names Windows readers (Joliet) see differently: "path: name → shown", the first
    // kMaxRenamesListed of them, and how many in all.
    QStringList renamed;
    int renamedCount = 0;
    void noteName(const QString &folder, const QString &name, const QString &shown);
    quint32 serials = 0;                   // Rock Ridge serial numbers handed out

    qint64 size() const { return qint64(totalSectors) * kSector; }
    DirNode *build(const FsiDirectoryItem &item, DirNode *parent, const QString &path);
};

constexpr qint64 kPageAlignFrom = 256 * 1024;
// Bigger files start on a 64 KiB boundary: the kernel's copy moves data in 64 KiB pieces,
// and into a destination that is only page-aligned it takes about half as long again
// (measured on ext4: 0.40 s against 0.26 s for 1 GiB).
constexpr qint64 kChunkAlignFrom = 4 * 1024 * 1024;
constexpr quint32 kChunkSectors = 64 * 1024 / kSector;

static quint32 sectorsFor(qint64 bytes)
{
    return quint32((bytes + kSector - 1) / kSector);
}

static int extentsOf(qint64 size)
{
    return size <= qint64(kMaxExtent) ? 1 : int((size + qint64(kMaxExtent) - 1) / qint64(kMaxExtent));
}

static int recordLength(int idLength)
{
    return 33 + idLength + (idLength % 2 == 0 ? 1 : 0);
}

constexpr int kMaxRenamesListed = 200;

void Layout::noteName(const QString &folder, const QString &name, const QString &shown)
{
    if (name == shown)
        return;
    ++renamedCount;
    if (renamed.size() < kMaxRenamesListed)
        renamed << (folder.isEmpty() ? name : folder + QLatin1Char('/') + name) + QStringLiteral(" → ") + shown;
}

DirNode *Layout::build(const FsiDirectoryItem &item, DirNode *parent, const QString &path)
{
    dirStore.push_back(std::make_unique<DirNode>());
    DirNode *node = dirStore.back().get();
    node->parent = parent;
    node->path = path;
    node->serial = ++serials;
    node->modified = (item.m_modified.isValid() ? item.m_modified : QDateTime::currentDateTimeUtc()).toUTC();

    // Names are mapped in a fixed order so that the counters a clash needs do not
    // depend on the order the file system listed the entries in.
    std::vector<const FsiDirectoryItem *> dirs;
    for (const auto &d : item.m_dirs)
        dirs.push_back(d.get());
    std::vector<const FsiDirectoryItem::File *> files;
    for (const auto &f : item.m_files)
        files.push_back(&f);
    std::sort(dirs.begin(), dirs.end(), [](auto a, auto b) { return a->m_name < b->m_name; });
    std::sort(files.begin(), files.end(), [](auto a, auto b) { return a->name < b->name; });

    TakenNames<QByteArray> isoTaken;
    TakenNames<QString> jolietTaken;
    for (const FsiDirectoryItem *d : dirs) {
        const QString joliet = uniqueJolietName(jolietName(d->m_name), jolietTaken);
        jolietTaken.insert(joliet);
        if (!udf) // Windows reads UDF where there is one: its names are noted instead
            noteName(node->path, d->m_name, joliet);
        DirNode *child = build(*d, node, node->path.isEmpty() ? d->m_name : node->path + QLatin1Char('/') + d->m_name);
        child->isoId = uniqueIsoIdentifier(isoDirIdentifier(d->m_name), false, isoTaken);
        isoTaken.insert(child->isoId);
        child->jolietId = ucs2(joliet);
        child->rrName = d->m_nativeName.isEmpty() ? d->m_name.toUtf8() : d->m_nativeName;
        node->dirs.push_back(child);
    }
    for (const FsiDirectoryItem::File *f : files) {
        fileStore.push_back(std::make_unique<FileNode>());
        FileNode *file = fileStore.back().get();
        file->isoId = uniqueIsoIdentifier(isoFileIdentifier(f->name), true, isoTaken);
        isoTaken.insert(file->isoId);
        file->origin = f;
        if (f->linkTarget.isEmpty()) {
            const QString joliet = uniqueJolietName(jolietName(f->name), jolietTaken);
            jolietTaken.insert(joliet);
            if (!udf)
                noteName(node->path, f->name, joliet);
            file->jolietId = ucs2(joliet);
        }
        file->source = f->source;
        file->serial = ++serials;
        file->size = f->size;
        file->onDisc = f->onDisc;
        file->lba = f->onDisc ? f->lba : 0;
        // Recorded in UTC (offset 0): local time would consult the time zone for every
        // record, which costs more than the rest of the layout together.
        file->modified = QDateTime::fromSecsSinceEpoch(f->modified, Qt::UTC);
        node->files.push_back(file);
    }

    // Each tree's order is worked out once; sizes, records and data all follow it.
    for (DirNode *c : node->dirs)
        node->isoSorted.push_back({c, nullptr});
    for (FileNode *f : node->files)
        node->isoSorted.push_back({nullptr, f});
    // Joliet has no links: they are only in the ISO 9660 tree, with Rock Ridge.
    for (const Entry &e : node->isoSorted)
        if (e.dir || e.file->origin->linkTarget.isEmpty())
            node->jolietSorted.push_back(e);
    std::sort(node->isoSorted.begin(), node->isoSorted.end(), [](const Entry &a, const Entry &b) {
        return isoIdentifierLess(a.dir ? a.dir->isoId : a.file->isoId, b.dir ? b.dir->isoId : b.file->isoId);
    });
    std::sort(node->jolietSorted.begin(), node->jolietSorted.end(), [](const Entry &a, const Entry &b) {
        return jolietBytesLess(a.dir ? a.dir->jolietId : a.file->jolietId,
                               b.dir ? b.dir->jolietId : b.file->jolietId);
    });
    return node;
}

static const std::vector<Entry> &sortedEntries(const DirNode *d, bool joliet)
{
    return joliet ? d->jolietSorted : d->isoSorted;
}

static const QByteArray &identifierOf(const Entry &e, bool joliet)
{
    if (joliet)
        return e.dir ? e.dir->jolietId : e.file->jolietId;
    return e.dir ? e.dir->isoId : e.file->isoId;
}

// Rock Ridge (RRIP 1.12 over SUSP 1.12) in the ISO 9660 tree's directory records.
namespace rr {
constexpr int kCeLength = 28;
const char kExtId[] = "IEEE_P1282";
const char kExtDescriptor[] = "THE IEEE P1282 PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
// Where the protocol is described; free text that readers show but do not check.
const char kExtSource[] = "SEE IEEE P1282 (ROCK RIDGE INTERCHANGE PROTOCOL) FROM THE IEEE STANDARDS ASSOCIATION";

QByteArray header(const char *signature, int length)
{
    QByteArray e(length, '\0');
    e[0] = signature[0];
    e[1] = signature[1];
    e[2] = char(length);
    e[3] = 1;
    return e;
}

QByteArray sp()
{
    QByteArray e = header("SP", 7);
    e[4] = char(0xBE);
    e[5] = char(0xEF);
    return e;
}

QByteArray er()
{
    const int id = int(sizeof(kExtId)) - 1, des = int(sizeof(kExtDescriptor)) - 1, src = int(sizeof(kExtSource)) - 1;
    QByteArray e = header("ER", 8 + id + des + src);
    e[4] = char(id);
    e[5] = char(des);
    e[6] = char(src);
    e[7] = 1;
    memcpy(e.data() + 8, kExtId, size_t(id));
    memcpy(e.data() + 8 + id, kExtDescriptor, size_t(des));
    memcpy(e.data() + 8 + id + des, kExtSource, size_t(src));
    return e;
}

// Mode, links, owner and group 0 (as mkisofs -r gives them), and the serial number.
QByteArray px(quint32 mode, quint32 links, quint32 serial)
{
    QByteArray e = header("PX", 44);
    putBoth32(e.data() + 4, mode);
    putBoth32(e.data() + 12, links);
    putBoth32(e.data() + 20, 0);
    putBoth32(e.data() + 28, 0);
    putBoth32(e.data() + 36, serial);
    return e;
}

// Modification, access and attribute-change times, all the file's modification time.
QByteArray tf(const QDateTime &when)
{
    QByteArray e = header("TF", 5 + 3 * 7);
    e[4] = char(0x0E);
    putRecordDate(e.data() + 5, when); // worked out once: the calendar is not cheap
    memcpy(e.data() + 12, e.constData() + 5, 7);
    memcpy(e.data() + 19, e.constData() + 5, 7);
    return e;
}

// The name in pieces an entry can hold; all but the last flagged "continues".
std::vector<QByteArray> nm(const QByteArray &name)
{
    std::vector<QByteArray> pieces;
    constexpr int kPiece = 200;
    for (int at = 0; at < name.size(); at += kPiece) {
        const QByteArray part = name.mid(at, kPiece);
        QByteArray e = header("NM", 5 + part.size());
        e[4] = char(at + kPiece < name.size() ? 0x01 : 0x00);
        memcpy(e.data() + 5, part.constData(), size_t(part.size()));
        pieces.push_back(e);
    }
    return pieces;
}

// A symbolic link's text as SL component records ("." and ".." flagged, names as bytes).
QByteArray sl(const QByteArray &target)
{
    QByteArray components;
    const QList<QByteArray> parts = target.split('/');
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        if (part.isEmpty()) {
            if (i == 0)
                components += QByteArray("\x08\x00", 2); // the root
            continue;
        }
        if (part == ".") {
            components += QByteArray("\x02\x00", 2);
        } else if (part == "..") {
            components += QByteArray("\x04\x00", 2);
        } else {
            components += char(0);
            components += char(part.size());
            components += part;
        }
    }
    QByteArray e = header("SL", 5 + components.size());
    e[4] = 0;
    memcpy(e.data() + 5, components.constData(), size_t(components.size()));
    return e;
}

// A record's System Use bytes: what fits in the record (room bytes at most), and, when
// not all does, a CE entry there and the rest in a continuation area.
struct Area
{
    QByteArray inRecord;
    QByteArray continuation;
    int ceAt = -1; // offset of the CE entry in inRecord
};

Area pack(const std::vector<QByteArray> &entries, int room)
{
    Area area;
    int total = 0;
    for (const QByteArray &e : entries)
        total += e.size();
    size_t k = 0;
    if (total <= room) {
        for (const QByteArray &e : entries)
            area.inRecord += e;
        return area;
    }
    for (; k < entries.size() && area.inRecord.size() + entries[k].size() + kCeLength <= room; ++k)
        area.inRecord += entries[k];
    area.ceAt = area.inRecord.size();
    area.inRecord += header("CE", kCeLength);
    for (; k < entries.size(); ++k)
        area.continuation += entries[k];
    return area;
}

// Records keep an even length; a reader stops at fewer than four bytes left.
Area even(Area area)
{
    if (area.inRecord.size() % 2)
        area.inRecord += '\0';
    return area;
}

constexpr quint32 kDirMode = 040555, kFileMode = 0100444, kLinkMode = 0120777;
} // namespace rr

static int recordRoom(int idLength)
{
    return 255 - recordLength(idLength);
}

// The Rock Ridge area of a record: "." (self) and ".." (parent) of directory d, or one
// of its entries.
static rr::Area dotArea(const DirNode *d, bool self)
{
    const DirNode *target = self ? d : (d->parent ? d->parent : d);
    std::vector<QByteArray> entries;
    const bool rootDot = self && !d->parent;
    if (rootDot)
        entries.push_back(rr::sp());
    entries.push_back(rr::px(rr::kDirMode, quint32(2 + target->dirs.size()), target->serial));
    entries.push_back(rr::tf(target->modified));
    if (rootDot) {
        // The extension's name and description: too long for the record, so they go to
        // the root's continuation area, as every writer does.
        rr::Area area;
        area.inRecord = rr::sp();
        area.ceAt = area.inRecord.size();
        area.inRecord += rr::header("CE", rr::kCeLength);
        area.inRecord += rr::px(rr::kDirMode, quint32(2 + target->dirs.size()), target->serial);
        area.inRecord += rr::tf(target->modified);
        area.continuation = rr::er();
        return rr::even(area);
    }
    return rr::even(rr::pack(entries, recordRoom(1)));
}

static rr::Area entryArea(const Entry &e)
{
    std::vector<QByteArray> entries;
    if (e.dir) {
        entries.push_back(rr::px(rr::kDirMode, quint32(2 + e.dir->dirs.size()), e.dir->serial));
        entries.push_back(rr::tf(e.dir->modified));
        for (const QByteArray &piece : rr::nm(e.dir->rrName))
            entries.push_back(piece);
        return rr::even(rr::pack(entries, recordRoom(e.dir->isoId.size())));
    }
    const FileNode *f = e.file;
    const FsiDirectoryItem::File &origin = *f->origin;
    const bool link = !origin.linkTarget.isEmpty();
    entries.push_back(rr::px(link ? rr::kLinkMode : rr::kFileMode | (origin.executable ? 0111 : 0), 1, f->serial));
    entries.push_back(rr::tf(f->modified));
    for (const QByteArray &piece : rr::nm(origin.nativeName.isEmpty() ? origin.name.toUtf8() : origin.nativeName))
        entries.push_back(piece);
    if (link)
        entries.push_back(rr::sl(origin.linkTarget));
    return rr::even(rr::pack(entries, recordRoom(f->isoId.size())));
}

// Bytes of a directory's records, packed so that no record crosses a sector.
static quint32 directorySize(const DirNode *d, bool joliet)
{
    qint64 used = 0;
    const auto add = [&used](int length) {
        if (used % kSector + length > kSector)
            used += kSector - used % kSector;
        used += length;
    };
    const bool rockRidge = !joliet;
    add(34 + (rockRidge ? dotArea(d, true).inRecord.size() : 0));
    add(34 + (rockRidge ? dotArea(d, false).inRecord.size() : 0));
    for (const Entry &e : sortedEntries(d, joliet)) {
        const int length = recordLength(identifierOf(e, joliet).size())
                           + (rockRidge ? entryArea(e).inRecord.size() : 0);
        for (int k = e.file ? extentsOf(e.file->size) : 1; k > 0; --k)
            add(length);
    }
    return sectorsFor(used) * kSector;
}

// Path table order: by level, then by the parent's number, then by identifier.
static std::vector<DirNode *> pathTableOrder(DirNode *root, bool joliet)
{
    std::vector<DirNode *> order{root};
    root->isoNumber = root->jolietNumber = 1;
    for (size_t at = 0; at < order.size(); ++at) {
        std::vector<DirNode *> children = order[at]->dirs;
        std::sort(children.begin(), children.end(), [joliet](DirNode *a, DirNode *b) {
            return joliet ? jolietBytesLess(a->jolietId, b->jolietId) : isoIdentifierLess(a->isoId, b->isoId);
        });
        for (DirNode *c : children) {
            order.push_back(c);
            (joliet ? c->jolietNumber : c->isoNumber) = int(order.size());
        }
    }
    return order;
}

static int pathTableSize(const std::vector<DirNode *> &order, bool joliet)
{
    int size = 0;
    for (const DirNode *d : order) {
        const int length = d->parent ? (joliet ? d->jolietId.size() : d->isoId.size()) : 1;
        size += 8 + length + (length % 2);
    }
    return size;
}

static void writePathTable(char *p, const std::vector<DirNode *> &order, bool joliet, bool bigEndian)
{
    for (const DirNode *d : order) {
        const QByteArray id = d->parent ? (joliet ? d->jolietId : d->isoId) : QByteArray(1, '\0');
        const quint32 lba = joliet ? d->jolietLba : d->isoLba;
        const int parent = d->parent ? (joliet ? d->parent->jolietNumber : d->parent->isoNumber) : 1;
        p[0] = char(id.size());
        p[1] = 0;
        if (bigEndian) {
            putBe32(p + 2, lba);
            putBe16(p + 6, quint16(parent));
        } else {
            putLe32(p + 2, lba);
            putLe16(p + 6, quint16(parent));
        }
        memcpy(p + 8, id.constData(), size_t(id.size()));
        p += 8 + id.size() + (id.size() % 2);
    }
}

static void writeRecord(char *p, quint32 lba, quint32 length, const QDateTime &when, quint8 flags,
                        const QByteArray &id, const QByteArray &systemUse = QByteArray())
{
    const int total = recordLength(id.size()) + systemUse.size();
    memset(p, 0, size_t(total));
    if (!systemUse.isEmpty())
        memcpy(p + recordLength(id.size()), systemUse.constData(), size_t(systemUse.size()));
    p[0] = char(total);
    putBoth32(p + 2, lba);
    putBoth32(p + 10, length);
    putRecordDate(p + 18, when);
    p[25] = char(flags);
    putBoth16(p + 28, 1);
    p[32] = char(id.size());
    memcpy(p + 33, id.constData(), size_t(id.size()));
}

// Fills in a CE entry with where its continuation lies, and writes the continuation.
// meta: the image's first sector, at disc sector origin.
static QByteArray placedArea(rr::Area area, quint32 ceLba, quint16 ceOffset, char *meta, quint32 origin)
{
    if (area.ceAt < 0)
        return area.inRecord;
    char *ce = area.inRecord.data() + area.ceAt;
    putBoth32(ce + 4, ceLba);
    putBoth32(ce + 12, ceOffset);
    putBoth32(ce + 20, quint32(area.continuation.size()));
    memcpy(meta + qint64(ceLba - origin) * kSector + ceOffset, area.continuation.constData(),
           size_t(area.continuation.size()));
    return area.inRecord;
}

static void writeDirectory(char *meta, quint32 origin, const DirNode *d, bool joliet)
{
    char *base = meta + qint64((joliet ? d->jolietLba : d->isoLba) - origin) * kSector;
    const bool rockRidge = !joliet;
    const quint32 ownLba = joliet ? d->jolietLba : d->isoLba;
    const quint32 ownSize = joliet ? d->jolietSize : d->isoSize;
    const DirNode *parent = d->parent ? d->parent : d;
    qint64 used = 0;
    const auto place = [&used, base](int length) -> char * {
        if (used % kSector + length > kSector)
            used += kSector - used % kSector;
        char *at = base + used;
        used += length;
        return at;
    };
    const QByteArray self = rockRidge ? placedArea(dotArea(d, true), d->ceLba, d->ceOffset, meta, origin) : QByteArray();
    writeRecord(place(34 + self.size()), ownLba, ownSize, d->modified, 0x02, QByteArray(1, '\0'), self);
    const QByteArray up = rockRidge ? dotArea(d, false).inRecord : QByteArray();
    writeRecord(place(34 + up.size()), joliet ? parent->jolietLba : parent->isoLba,
                joliet ? parent->jolietSize : parent->isoSize, parent->modified, 0x02,
                QByteArray(1, '\1'), up);
    for (const Entry &e : sortedEntries(d, joliet)) {
        const QByteArray &id = identifierOf(e, joliet);
        if (e.dir) {
            const QByteArray system =
                rockRidge ? placedArea(entryArea(e), e.dir->ceLba, e.dir->ceOffset, meta, origin) : QByteArray();
            writeRecord(place(recordLength(id.size()) + system.size()), joliet ? e.dir->jolietLba : e.dir->isoLba,
                        joliet ? e.dir->jolietSize : e.dir->isoSize, e.dir->modified, 0x02, id, system);
            continue;
        }
        const FileNode *f = e.file;
        const QByteArray system = rockRidge ? placedArea(entryArea(e), f->ceLba, f->ceOffset, meta, origin) : QByteArray();
        const int extents = extentsOf(f->size);
        for (int k = 0; k < extents; ++k) {
            const qint64 offset = qint64(k) * qint64(kMaxExtent);
            const quint32 length = quint32(qMin<qint64>(qint64(kMaxExtent), f->size - offset));
            const quint32 lba = f->size ? f->lba + quint32(offset / kSector) : 0;
            writeRecord(place(recordLength(id.size()) + system.size()), lba, length, f->modified,
                        k + 1 < extents ? 0x80 : 0x00, id, system);
        }
    }
}

// Places every continuation area of the ISO 9660 tree from sector first on, none across
// a sector; returns the sectors they take.
static quint32 placeContinuations(const std::vector<DirNode *> &order, quint32 first)
{
    quint32 lba = first;
    quint32 offset = 0;
    bool any = false;
    const auto place = [&](int length, quint32 *ceLba, quint16 *ceOffset) {
        if (offset + quint32(length) > quint32(kSector)) {
            ++lba;
            offset = 0;
        }
        *ceLba = lba;
        *ceOffset = quint16(offset);
        offset += quint32(length);
        any = true;
    };
    for (DirNode *d : order) {
        const rr::Area self = dotArea(d, true);
        if (self.ceAt >= 0)
            place(self.continuation.size(), &d->ceLba, &d->ceOffset);
        for (const Entry &e : d->isoSorted) {
            const rr::Area area = entryArea(e);
            if (area.ceAt < 0)
                continue;
            if (e.dir)
                place(area.continuation.size(), &e.dir->ceLba, &e.dir->ceOffset);
            else
                place(area.continuation.size(), &e.file->ceLba, &e.file->ceOffset);
        }
    }
    return any ? lba - first + 1 : 0;
}

static QString isoVolumeId(const QString &name)
{
    QString id;
    for (const QChar c : name.toUpper()) {
        const bool d = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        id += d ? c : QLatin1Char('_');
    }
    return id.left(32);
}

static void writeVolumeDescriptor(char *p, bool joliet, const Layout &layout, const DirNode *root,
                                  quint32 pathTableSize, quint32 lLba, quint32 mLba)
{
    const QDateTime now = QDateTime::currentDateTime();
    p[0] = char(joliet ? 2 : 1);
    memcpy(p + 1, "CD001", 5);
    p[6] = 1;
    const auto text = [&](int at, int length, const QString &value) {
        if (joliet)
            putUcs2Padded(p + at, length, value);
        else
            putPadded(p + at, length, value.toLatin1());
    };
    text(8, 32, QString());
    // ISO 9660 itself holds d-characters only (A-Z, 0-9, _): "Photos 2026" is
    // "PHOTOS_2026" there, and stays as typed in Joliet and UDF.
    text(40, 32, joliet ? layout.volumeName : isoVolumeId(layout.volumeName));
    // A later session's volume is its own sectors from where it begins, as mkisofs -C
    // writes it and session readers (xorriso) check against its track.
    putBoth32(p + 80, layout.totalSectors);
    if (joliet) {
        p[88] = '%'; // UCS-2 level 3
        p[89] = '/';
        p[90] = 'E';
    }
    putBoth16(p + 120, 1);
    putBoth16(p + 124, 1);
    putBoth16(p + 128, kSector);
    putBoth32(p + 132, pathTableSize);
    putLe32(p + 140, lLba);
    putBe32(p + 148, mLba);
    writeRecord(p + 156, joliet ? root->jolietLba : root->isoLba,
                joliet ? root->jolietSize : root->isoSize, root->modified, 0x02, QByteArray(1, '\0'));
    text(190, 128, QString());
    text(318, 128, QString());
    text(446, 128, QString());
    text(574, 128, QStringLiteral("VELMORA"));
    text(702, 37, QString());
    text(739, 37, QString());
    text(776, 37, QString());
    putVolumeDate(p + 813, now);
    putVolumeDate(p + 830, now);
    putVolumeDate(p + 847, QDateTime());
    putVolumeDate(p + 864, QDateTime());
    p[881] = 1;
}

// ---- UDF bridge: the same folders and file data as the ISO 9660 tree, described again

static QString folderName(const DirNode *d)
{
    return d->path.mid(d->path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The UDF names of a folder's entries, in the order of its ISO 9660 records: the full
// names where UDF can hold them. Names it had to change are noted when noteTo is given.
static std::vector<QByteArray> udfNames(const DirNode *d, Layout *noteTo)
{
    std::vector<QByteArray> names;
    names.reserve(d->isoSorted.size());
    TakenNames<QString> taken;
    for (const Entry &e : d->isoSorted) {
        if (e.file && e.file->udfIndex == kNotInUdf)
            continue;
        const QString own = e.dir ? folderName(e.dir) : e.file->origin->name;
        const QString shown = udf::uniqueFileName(udf::fileName(own), taken);
        taken.insert(shown);
        if (noteTo)
            noteTo->noteName(d->path, own, shown);
        names.push_back(udf::compressed(shown));
    }
    return names;
}

static quint32 udfStreamSize(const DirNode *d)
{
    int size = udf::putFileIdentifier(nullptr, 0, 0, QByteArray(), 0, 0);
    for (const QByteArray &name : udfNames(d, nullptr))
        size += udf::putFileIdentifier(nullptr, 0, 0, name, 0, 0);
    return quint32(size);
}

static void writeUdfStream(char *meta, const DirNode *d, Layout &layout)
{
    char *base = meta + qint64(d->udfLba) * kSector;
    quint32 used = 0;
    const auto blockAt = [&]() { return layout.block(d->udfLba + used / kSector); };
    const DirNode *parent = d->parent ? d->parent : d;
    used += quint32(udf::putFileIdentifier(base, blockAt(), udf::kDirectory | udf::kParent, QByteArray(),
                                           layout.entryBlock(parent->udfIndex), Layout::uniqueId(parent->udfIndex)));
    const std::vector<QByteArray> names = udfNames(d, &layout);
    size_t k = 0;
    for (const Entry &e : d->isoSorted) {
        const quint32 index = e.dir ? e.dir->udfIndex : e.file->udfIndex;
        if (index == kNotInUdf)
            continue;
        used += quint32(udf::putFileIdentifier(base + used, blockAt(), e.dir ? udf::kDirectory : 0, names[k++],
                                               layout.entryBlock(index), Layout::uniqueId(index)));
    }
}

void Layout::fileEntry(quint32 index, char *sector) const
{
    const Entry &e = udfNodes[index];
    udf::Entry entry;
    entry.uniqueId = uniqueId(index);
    if (e.dir) {
        entry.type = udf::Entry::Directory;
        entry.links = quint16(qMin<size_t>(1 + e.dir->dirs.size(), 0xFFFF));
        entry.length = e.dir->udfSize;
        entry.dataBlock = block(e.dir->udfLba);
        entry.modified = e.dir->modified;
    } else {
        const FileNode *f = e.file;
        entry.modified = f->modified;
        entry.links = quint16(1 + udfLinkedTwice.value(index));
        entry.executable = f->origin->executable;
        entry.length = quint64(f->size);
        entry.dataBlock = f->size ? block(f->lba) : 0;
    }
    udf::writeFileEntry(sector, entryBlock(index), entry);
}

static QByteArray ownName(const Entry &e)
{
    if (e.dir)
        return e.dir->rrName;
    const FsiDirectoryItem::File &origin = *e.file->origin;
    return origin.nativeName.isEmpty() ? origin.name.toUtf8() : origin.nativeName;
}

// The file a link kept as a link leads to inside the image, through further links (a
// few), or null: a folder, or nothing there.
static const FileNode *linkedFile(const DirNode *from, const QByteArray &text, int depth = 0)
{
    if (depth > 8)
        return nullptr;
    const DirNode *at = from;
    const QList<QByteArray> parts = text.split('/');
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        const bool last = i + 1 == parts.size();
        if (part.isEmpty() || part == "." || part == "..") {
            if (last || (part == ".." && !at->parent))
                return nullptr;
            if (part == "..")
                at = at->parent;
            continue;
        }
        const auto found = std::find_if(at->isoSorted.begin(), at->isoSorted.end(),
                                        [&part](const Entry &e) { return ownName(e) == part; });
        if (found == at->isoSorted.end())
            return nullptr;
        if (found->dir) {
            if (last)
                return nullptr;
            at = found->dir;
            continue;
        }
        if (!last)
            return nullptr;
        const FileNode *f = found->file;
        return f->origin->linkTarget.isEmpty() ? f : linkedFile(at, f->origin->linkTarget, depth + 1);
    }
    return nullptr;
}

// Numbers every folder and file for its UDF file entry, the root first. UDF has links,
// but Windows and 7-Zip refuse them (7-Zip the whole volume): a link to a file is a
// second name of the file's entry instead, which every UDF reader takes, and a link to
// a folder is left out of UDF, as Joliet leaves it out.
static void numberUdfNodes(Layout &layout)
{
    std::vector<Entry> &nodes = layout.udfNodes;
    nodes.push_back(Entry{layout.isoOrder.front(), nullptr}); // the root, whose index is 0
    std::vector<std::pair<const DirNode *, FileNode *>> links;
    for (DirNode *d : layout.isoOrder) {
        for (const Entry &e : d->isoSorted) {
            if (e.dir) {
                e.dir->udfIndex = quint32(nodes.size());
            } else if (!e.file->origin->linkTarget.isEmpty()) {
                links.emplace_back(d, e.file);
                continue;
            } else {
                e.file->udfIndex = quint32(nodes.size());
            }
            nodes.push_back(e);
        }
    }
    for (const auto &[folder, link] : links) {
        const FileNode *target = linkedFile(folder, link->origin->linkTarget);
        link->udfIndex = target ? target->udfIndex : kNotInUdf;
        if (target)
            ++layout.udfLinkedTwice[target->udfIndex];
    }
}

static void collectData(DirNode *d, std::vector<FileNode *> &out)
{
    for (const Entry &e : sortedEntries(d, false)) {
        if (e.dir)
            collectData(e.dir, out);
        else if (e.file->size > 0 && !e.file->onDisc)
            out.push_back(e.file);
    }
}

static std::shared_ptr<Layout> layOut(const FsiDirectoryItem &rootItem, const QString &volumeName,
                                      bool withJoliet, bool withUdf, quint32 origin)
{
    auto layout = std::make_shared<Layout>();
    layout->origin = origin;
    layout->volumeName = volumeName;
    layout->joliet = withJoliet;
    layout->udf = withUdf;
    DirNode *root = layout->build(rootItem, nullptr, QString());
    layout->isoOrder = pathTableOrder(root, false);
    // The path tables number directories in 16 bits: past 65,535 the parent numbers
    // would wrap and readers would file folders under the wrong parents.
    if (layout->isoOrder.size() > 0xFFFF) {
        layout->tooManyDirectories = true;
        return layout;
    }
    layout->jolietOrder = pathTableOrder(root, true);

    const int isoTable = pathTableSize(layout->isoOrder, false);
    const int jolietTable = withJoliet ? pathTableSize(layout->jolietOrder, true) : 0;
    // Sectors from the disc's start: a later session's image begins at origin.
    quint32 next = origin + 16 + (withJoliet ? 3 : 2);
    const quint32 recognition = next;
    quint32 fileSet = 0;
    if (withUdf) {
        // The UDF descriptors sit between the ISO 9660 ones and the anchor at 256; the
        // partition starts after the anchor and holds everything else, ISO 9660's
        // directories included, so that both trees point at the same file data. Its
        // first blocks are the file set descriptor and its terminator, where some
        // readers look for them without asking the logical volume.
        next = udf::kAnchorSector + 1;
        layout->partitionStart = next;
        fileSet = next;
        next += 2;
    }
    const quint32 isoL = next; next += sectorsFor(isoTable);
    const quint32 isoM = next; next += sectorsFor(isoTable);
    quint32 jolietL = 0, jolietM = 0;
    if (withJoliet) {
        jolietL = next; next += sectorsFor(jolietTable);
        jolietM = next; next += sectorsFor(jolietTable);
    }
    for (DirNode *d : layout->isoOrder) {
        d->isoSize = directorySize(d, false);
        d->isoLba = next;
        next += d->isoSize / kSector;
    }
    next += placeContinuations(layout->isoOrder, next);
    if (withJoliet) {
        for (DirNode *d : layout->jolietOrder) {
            d->jolietSize = directorySize(d, true);
            d->jolietLba = next;
            next += d->jolietSize / kSector;
        }
    }
    if (withUdf) {
        numberUdfNodes(*layout);
        for (DirNode *d : layout->isoOrder) {
            d->udfSize = udfStreamSize(d);
            d->udfLba = next;
            next += sectorsFor(d->udfSize);
        }
    }
    const quint32 metaSectors = next - origin;
    if (withUdf) {
        layout->feStart = next;
        next += quint32(layout->udfNodes.size());
    }
    collectData(root, layout->dataOrder);
    for (FileNode *f : layout->dataOrder) {
        // Big files start on a page (the kernel then copies whole pages), the biggest on
        // a 64 KiB boundary.
        // Within the image (a later session's begins at origin).
        if (f->size >= kChunkAlignFrom)
            next = origin + (next - origin + kChunkSectors - 1) / kChunkSectors * kChunkSectors;
        else if (f->size >= kPageAlignFrom && (next - origin) % 2)
            ++next;
        f->lba = next;
        layout->dataStarts.push_back(qint64(next - origin) * kSector);
        next += sectorsFor(f->size);
    }
    if (withUdf) {
        // The last anchor must be in the disc's last sector: recorders fill DVDs and
        // BDs up to their 16- or 32-sector blocks, so the image ends on such a block.
        next = (next / 32 + 1) * 32 - 1;
        layout->tailLba = next++;
    }
    layout->totalSectors = next - origin;

    QByteArray &meta = layout->meta;
    meta = QByteArray(int(metaSectors) * kSector, '\0');
    static const char kTerminator[7] = {char(255), 'C', 'D', '0', '0', '1', 1};
    meta.replace((withJoliet ? 18 : 17) * kSector, 7, kTerminator, 7);
    char *m = meta.data();
    writeVolumeDescriptor(m + 16 * kSector, false, *layout, root, quint32(isoTable), isoL, isoM);
    if (withJoliet)
        writeVolumeDescriptor(m + 17 * kSector, true, *layout, root, quint32(jolietTable), jolietL, jolietM);
    writePathTable(m + qint64(isoL - origin) * kSector, layout->isoOrder, false, false);
    writePathTable(m + qint64(isoM - origin) * kSector, layout->isoOrder, false, true);
    if (withJoliet) {
        writePathTable(m + qint64(jolietL - origin) * kSector, layout->jolietOrder, true, false);
        writePathTable(m + qint64(jolietM - origin) * kSector, layout->jolietOrder, true, true);
    }
    for (const DirNode *d : layout->isoOrder)
        writeDirectory(m, origin, d, false);
    if (withJoliet)
        for (const DirNode *d : layout->jolietOrder)
            writeDirectory(m, origin, d, true);
    if (withUdf) {
        udf::Volume volume;
        volume.name = volumeName.isEmpty() ? QStringLiteral("CDROM") : volumeName;
        volume.recorded = QDateTime::currentDateTimeUtc();
        volume.partitionStart = layout->partitionStart;
        volume.partitionLength = layout->tailLba - layout->partitionStart;
        volume.fileSetBlock = layout->block(fileSet);
        volume.rootBlock = layout->entryBlock(0);
        volume.directories = quint32(layout->isoOrder.size());
        volume.files = quint32(layout->udfNodes.size()) - volume.directories;
        volume.nextUniqueId = Layout::uniqueId(quint32(layout->udfNodes.size()));
        udf::writeRecognitionSequence(m + qint64(recognition) * kSector);
        udf::writeVolumeSequences(m, volume);
        udf::writeFileSet(m + qint64(fileSet) * kSector, volume.fileSetBlock, volume);
        for (const DirNode *d : layout->isoOrder)
            writeUdfStream(m, d, *layout);
        layout->tail = QByteArray(kSector, '\0');
        udf::writeAnchor(layout->tail.data(), layout->tailLba);
    }
    return layout;
}

} // namespace iso

std::unique_ptr<FileSystemImageResult> FileSystemImage::createResultImage(ResultCode *result)
{
    auto layout = iso::layOut(*m_root, m_volumeName, m_fileSystems & Joliet, m_fileSystems & UDF, m_sessionStart);
    if (layout->tooManyDirectories) {
        *result = Result::TooManyFolders;
        return nullptr;
    }
    // The volume space size is a 32-bit count of sectors, from the disc's start.
    if (qint64(layout->origin) + layout->totalSectors >= 0xFFFFFFF0LL) {
        *result = Result::NotEnoughSpace;
        return nullptr;
    }
    // The tree goes with its layout; this composer starts again with an empty root, so
    // nothing added later can move the entries the layout points to.
    layout->tree = std::move(m_root);
    m_root = std::make_unique<FsiDirectoryItem>();
    m_root->m_modified = QDateTime::currentDateTimeUtc();
    *result = Result::Ok;
    return std::unique_ptr<FileSystemImageResult>(new FileSystemImageResult(std::move(layout)));
}

// ---------------------------------------------------------------------------------
// Production

QStringList FileSystemImageResult::renamedNames() const
{
    return m_layout->renamed;
}

QString FileSystemImageResult::sourceAt(qint64 offset) const
{
    const iso::Layout &layout = *m_layout;
    const auto next = std::upper_bound(layout.dataStarts.begin(), layout.dataStarts.end(), offset);
    if (next == layout.dataStarts.begin())
        return QString();
    const size_t index = size_t(next - layout.dataStarts.begin()) - 1;
    const iso::FileNode *f = layout.dataOrder[index];
    if (offset >= layout.dataStarts[index] + f->size)
        return QString();
    return QFile::decodeName(f->source);
}

int FileSystemImageResult::renamedCount() const
{
    return m_layout->renamedCount;
}

FileSystemImageResult::FileSystemImageResult(std::shared_ptr<const iso::Layout> layout)
    : m_layout(std::move(layout))
{
}

FileSystemImageResult::~FileSystemImageResult() = default;

qint64 FileSystemImageResult::size() const
{
    return m_layout->size();
}

namespace {

// Reads all of count bytes at offset, or fails (a source that shrank since it was
// added would otherwise leave zeros where its data belongs: errno ESTALE then).
bool readFully(int fd, char *buffer, qint64 count, qint64 offset)
{
    while (count > 0) {
        const ssize_t got = pread(fd, buffer, size_t(count), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            errno = ESTALE;
        if (got <= 0)
            return false;
        buffer += got;
        count -= got;
        offset += got;
    }
    return true;
}

bool writeFully(int fd, const char *buffer, qint64 count, qint64 offset)
{
    while (count > 0) {
        const ssize_t put = pwrite(fd, buffer, size_t(count), offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        buffer += put;
        count -= put;
        offset += put;
    }
    return true;
}

// The file of an image entry, opened as it was when it was added: without following a
// link, without blocking on a FIFO swapped in, and only when it is still a regular file
// of the same size and modification time (a file that grew would otherwise be cut to its
// old size without a word). -1 with errno set otherwise (ESTALE: it changed). *opened is
// what it was when opened, for unchangedSince().
int openSource(const iso::FileNode &f, struct stat *opened)
{
    const int fd = ::open(f.source.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat &st = *opened;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != f.size
        || st.st_mtim.tv_sec != f.modified.toSecsSinceEpoch()) {
        const bool regular = S_ISREG(st.st_mode);
        ::close(fd);
        errno = regular ? ESTALE : EINVAL;
        return -1;
    }
    return fd;
}

// A file written while its data was copied can keep its size: its times say so. The
// copy is only sound when the file looks afterwards as it did when it was opened.
bool unchangedSince(int fd, const struct stat &opened)
{
    struct stat now;
    if (fstat(fd, &now) != 0)
        return false;
    return now.st_size == opened.st_size && now.st_mtim.tv_sec == opened.st_mtim.tv_sec
           && now.st_mtim.tv_nsec == opened.st_mtim.tv_nsec && now.st_ctim.tv_sec == opened.st_ctim.tv_sec
           && now.st_ctim.tv_nsec == opened.st_ctim.tv_nsec;
}

// A read of a source that may hang, on the patient worker and into a buffer of the
// task's own, copied out once it returned. False with errno set when it failed;
// *abandoned when the user stopped first (the read is left to end by itself).
bool patientRead(PatientIo &io, int fd, char *into, qint64 count, qint64 offset,
                 const std::function<bool()> &cancelled, bool *abandoned)
{
    struct Read
    {
        std::vector<char> data;
        bool ok = false;
        int error = 0;
    };
    auto read = std::make_shared<Read>();
    read->data.resize(size_t(count));
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0); // closed by the task, whenever it ends
    if (own < 0)
        return false;
    const bool finished = io.run([read, own, count, offset] {
        read->ok = readFully(own, read->data.data(), count, offset);
        read->error = errno;
        ::close(own);
    }, cancelled);
    if (!finished) {
        *abandoned = true;
        errno = ECANCELED;
        return false;
    }
    if (!read->ok) {
        errno = read->error;
        return false;
    }
    memcpy(into, read->data.data(), size_t(count));
    return true;
}

// Why a source failed an image, from the error of opening or reading it: changed (grew,
// shrank, was rewritten, replaced or removed) or not readable (a mount that failed, a
// disk error, no permission).
ResultCode sourceFailure(int error)
{
    switch (error) {
    case ESTALE:  // ours: changed since it was added or opened
    case ENOENT:
    case ENOTDIR:
    case ELOOP:   // a link planted where the file was
    case EINVAL:  // no longer a regular file
        return Result::SourceChanged;
    default:
        return Result::SourceReadFailed;
    }
}

} // namespace

ResultCode FileSystemImageResult::writeTo(int out) const
{
    const iso::Layout &layout = *m_layout;
    *m_failure = {};
    const off_t base = lseek(out, 0, SEEK_CUR);
    if (base < 0)
        return Result::fromErrno(errno);
    // Where the write stands is where the data of the file being copied has got to: the
    // image is written in order, but for the file system's tail.
    const qint64 total = layout.size();
    const qint64 step = qMax<qint64>(total / 1000, 4 * 1024 * 1024);
    qint64 told = -1;
    const auto tell = [&](qint64 written, bool last = false) {
        if (m_progress && (last || told < 0 || written - told >= step)) {
            told = written;
            m_progress(written, total);
        }
    };
    tell(0);
    if (!writeFully(out, layout.meta.constData(), layout.meta.size(), base))
        return Result::fromErrno(errno);
    if (layout.udf) {
        // The file entries are made a batch at a time, never all at once.
        constexpr quint32 kEntriesPerBatch = 256;
        std::vector<char> entries(size_t(kEntriesPerBatch) * iso::kSector);
        const quint32 count = quint32(layout.udfNodes.size());
        for (quint32 first = 0; first < count; first += kEntriesPerBatch) {
            const quint32 n = qMin(kEntriesPerBatch, count - first);
            for (quint32 k = 0; k < n; ++k)
                layout.fileEntry(first + k, entries.data() + qint64(k) * iso::kSector);
            if (!writeFully(out, entries.data(), qint64(n) * iso::kSector,
                            base + layout.feBegin() + qint64(first) * iso::kSector))
                return Result::fromErrno(errno);
        }
    }

    // Small files are gathered into one buffer and written with one call; big ones are
    // moved by the kernel. Padding between files is left as holes, which read as zeros.
    constexpr qint64 kSmall = 256 * 1024;
    constexpr qint64 kBatch = 1024 * 1024;
    QByteArray batch;
    batch.reserve(int(kBatch + kSmall + iso::kSector));
    qint64 batchStart = 0;
    const auto flush = [&]() -> bool {
        if (batch.isEmpty())
            return true;
        const bool ok = writeFully(out, batch.constData(), batch.size(), base + batchStart);
        batch.clear();
        return ok;
    };
    std::vector<char> copyBuffer;
    std::unique_ptr<PatientIo> patient;

    for (size_t i = 0; i < layout.dataOrder.size(); ++i) {
        if (m_cancelled && m_cancelled())
            return Result::Cancelled;
        const iso::FileNode *f = layout.dataOrder[i];
        const qint64 at = layout.dataStarts[i];
        struct stat opened;
        const int src = openSource(*f, &opened);
        if (src < 0) {
            const int error = errno;
            m_failure->source = QFile::decodeName(f->source);
            m_failure->why = sourceFailure(error);
            qCWarning(lcIso) << "image source changed or unreadable since it was added:" << f->source
                             << strerror(error);
            return m_failure->why;
        }
        bool ok = true;
        bool readFailed = true; // which side failed, when one did
        bool cancelled = false;
        // A source on a share or a FUSE mount is read where the job can walk away from it.
        const bool risky = mayHang(src);
        if (risky && !patient)
            patient = std::make_unique<PatientIo>();
        const auto readSource = [&](char *into, qint64 count, qint64 offset) {
            return risky ? patientRead(*patient, src, into, count, offset, m_cancelled, &cancelled)
                         : readFully(src, into, count, offset);
        };
        if (f->size < kSmall) {
            if (!batch.isEmpty() && batchStart + batch.size() != at) {
                // Sector padding of the previous file: keep the batch contiguous.
                batch.append(QByteArray(int(at - batchStart - batch.size()), '\0'));
            }
            if (batch.isEmpty())
                batchStart = at;
            const int offset = batch.size();
            batch.resize(offset + int(f->size));
            ok = readSource(batch.data() + offset, f->size, 0);
            if (ok && batch.size() >= kBatch) {
                readFailed = false;
                ok = flush();
            }
        } else {
            readFailed = false;
            ok = flush();
            loff_t inOff = 0;
            loff_t outOff = base + at;
            qint64 left = f->size;
            // In pieces, so a stop asked during a film of several gigabytes is heard
            // within a second, not when the film is copied, and the progress moves
            // while it is.
            constexpr qint64 kPiece = 8 * 1024 * 1024;
            while (ok && left > 0) {
                if (m_cancelled && m_cancelled()) {
                    cancelled = true;
                    break;
                }
                // The kernel's copy cannot be walked away from: a risky source goes
                // through user space.
                ssize_t moved = -1;
                if (risky)
                    errno = EXDEV; // as if the kernel could not copy between these files
                else
                    moved = copy_file_range(src, &inOff, out, &outOff, size_t(qMin(left, kPiece)), 0);
                if (moved > 0) {
                    left -= moved;
                    tell(at + inOff);
                    continue;
                }
                if (moved == 0) { // the source ended early
                    errno = ESTALE;
                    ok = false;
                    readFailed = true;
                    break;
                }
                if (errno == EINTR)
                    continue;
                if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP
                    && errno != EBADF) {
                    // The kernel copy does not say which side failed; a full output is
                    // the output's, anything else is taken as the source's.
                    readFailed = errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
                    ok = false;
                    break;
                }
                // No kernel copy between these files: copy through user space.
                copyBuffer.resize(1 << 20);
                while (ok && left > 0) {
                    if (m_cancelled && m_cancelled()) {
                        cancelled = true;
                        break;
                    }
                    const qint64 n = qMin<qint64>(left, qint64(copyBuffer.size()));
                    readFailed = !readSource(copyBuffer.data(), n, inOff);
                    if (cancelled)
                        break;
                    ok = !readFailed && writeFully(out, copyBuffer.data(), n, outOff);
                    inOff += n;
                    outOff += n;
                    left -= n;
                    tell(at + inOff);
                }
            }
        }
        int error = errno;
        // Written while it was copied: what went into the image is no longer the file.
        if (ok && !cancelled && !unchangedSince(src, opened)) {
            ok = false;
            readFailed = true;
            error = ESTALE;
        }
        closeSource(src, risky);
        if (cancelled)
            return Result::Cancelled;
        if (!ok) {
            qCWarning(lcIso) << "copying" << f->source << "into the image failed:" << strerror(error);
            if (!readFailed)
                return Result::fromErrno(error);
            m_failure->source = QFile::decodeName(f->source);
            m_failure->why = sourceFailure(error);
            return m_failure->why;
        }
        tell(at + f->size);
    }
    if (!flush())
        return Result::fromErrno(errno);
    if (!layout.tail.isEmpty()
        && !writeFully(out, layout.tail.constData(), layout.tail.size(), base + layout.dataEnd()))
        return Result::fromErrno(errno);
    if (ftruncate(out, base + layout.size()) != 0 || lseek(out, base + layout.size(), SEEK_SET) < 0)
        return Result::fromErrno(errno);
    tell(total, true);
    return Result::Ok;
}

// A read-only, seekable view of the image; file data is read from the sources on demand.
class ImageStream : public QIODevice
{
public:
    ImageStream(std::shared_ptr<const iso::Layout> layout, std::shared_ptr<SourceFailure> failure,
                std::function<bool()> cancelled)
        : m_layout(std::move(layout)), m_failure(std::move(failure)), m_cancelled(std::move(cancelled))
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~ImageStream() override { closeSource(m_fd, m_risky); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_layout->size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const iso::Layout &layout = *m_layout;
        qint64 pos = this->pos();
        qint64 done = 0;
        while (done < maxSize && pos < layout.size()) {
            qint64 chunk = 0;
            if (pos < layout.meta.size()) {
                chunk = qMin(maxSize - done, layout.meta.size() - pos);
                memcpy(data + done, layout.meta.constData() + pos, size_t(chunk));
            } else if (layout.udf && pos < layout.feEnd()) {
                const qint64 within = (pos - layout.feBegin()) % iso::kSector;
                char sector[iso::kSector];
                layout.fileEntry(quint32((pos - layout.feBegin()) / iso::kSector), sector);
                chunk = qMin(maxSize - done, iso::kSector - within);
                memcpy(data + done, sector + within, size_t(chunk));
            } else if (pos >= layout.dataEnd()) {
                chunk = qMin(maxSize - done, layout.size() - pos);
                memcpy(data + done, layout.tail.constData() + (pos - layout.dataEnd()), size_t(chunk));
            } else if (layout.dataStarts.empty() || pos < layout.dataStarts.front()) {
                chunk = qMin(maxSize - done, (layout.dataStarts.empty() ? layout.dataEnd()
                                                                         : layout.dataStarts.front()) - pos);
                memset(data + done, 0, size_t(chunk));
            } else {
                const auto next = std::upper_bound(layout.dataStarts.begin(), layout.dataStarts.end(), pos);
                const size_t index = size_t(next - layout.dataStarts.begin()) - 1;
                const iso::FileNode *f = layout.dataOrder[index];
                const qint64 start = layout.dataStarts[index];
                // Zeros run from the file's end to the next file (padding and alignment).
                const qint64 end = index + 1 < layout.dataStarts.size() ? layout.dataStarts[index + 1]
                                                                        : layout.dataEnd();
                const qint64 inFile = pos - start;
                if (inFile < f->size) {
                    chunk = qMin(maxSize - done, f->size - inFile);
                    // The file's last bytes are sent only when it still is as it was
                    // opened: a file written while it was read is not burnt half old,
                    // half new.
                    bool abandoned = false;
                    bool ok = openFor(index)
                              && (m_risky ? patientRead(patient(), m_fd, data + done, chunk, inFile, m_cancelled, &abandoned)
                                          : readFully(m_fd, data + done, chunk, inFile));
                    if (abandoned) {
                        // Stopped while a hung source was read: nobody waits for it.
                        setErrorString(QStringLiteral("cancelled"));
                        return -1;
                    }
                    if (ok && inFile + chunk == f->size && !unchangedSince(m_fd, m_opened)) {
                        ok = false;
                        errno = ESTALE;
                    }
                    if (!ok) {
                        m_failure->source = QFile::decodeName(f->source);
                        m_failure->why = sourceFailure(errno);
                        setErrorString(QStringLiteral("cannot read %1").arg(m_failure->source));
                        return done > 0 ? done : -1;
                    }
                } else {
                    chunk = qMin(maxSize - done, end - pos);
                    memset(data + done, 0, size_t(chunk));
                }
            }
            done += chunk;
            pos += chunk;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool openFor(size_t index)
    {
        if (m_fdIndex == index && m_fd >= 0)
            return true;
        closeSource(m_fd, m_risky);
        m_fd = openSource(*m_layout->dataOrder[index], &m_opened);
        m_fdIndex = index;
        m_risky = m_fd >= 0 && mayHang(m_fd);
        return m_fd >= 0;
    }

    std::shared_ptr<const iso::Layout> m_layout;
    PatientIo &patient()
    {
        // A stream walked away from a hung read is not read again: a fresh worker.
        if (!m_patient || m_patient->abandoned())
            m_patient = std::make_unique<PatientIo>();
        return *m_patient;
    }

    std::shared_ptr<SourceFailure> m_failure;
    std::function<bool()> m_cancelled;
    std::unique_ptr<PatientIo> m_patient;
    bool m_risky = false;
    int m_fd = -1;
    struct stat m_opened {};
    size_t m_fdIndex = size_t(-1);
};

std::unique_ptr<QIODevice> FileSystemImageResult::imageStream() const
{
    return std::make_unique<ImageStream>(m_layout, m_failure, m_cancelled);
}
