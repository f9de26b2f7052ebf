/*
 * Reads a UDF file system into the same isoread::Tree the ISO 9660 reader fills, through the
 * caller's sector reader. Volume::open finds an anchor and reads the volume descriptor sequence
 * for partition starts and the logical volume. From these it builds one Partition per map
 * (physical, virtual with its allocation table, or metadata with its file's runs) and finds the
 * root through the file set descriptor. sector() maps a (partition, block) pair to a disc sector,
 * block() reads through it under one shared read budget, and data() gathers a file entry's bytes.
 * readTree then walks folders breadth-first from the root, with caps on depth, nodes, folder bytes
 * and reads.
 */
#include "iso/udfreader.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <optional>
#include <tuple>

namespace udfread {

namespace {
constexpr int kSector = 2048;
constexpr int kMaxNodes = 2'000'000;
constexpr int kMaxDepth = 255;
// 16 << 20 is 16 MiB, the most data() reads for one folder's identifiers.
constexpr qint64 kMaxFolderBytes = 16 << 20; // a folder of some 200,000 entries
constexpr int kMaxDescriptors = 64;  // a volume descriptor sequence is a handful
constexpr int kMaxSectorsRead = 1 << 20; // a tree's folders and tables: 2 GiB of reading at most
constexpr int kMaxExtents = 4096;    // allocation descriptors followed for one entry
// data() yields zero bytes for a run with this block instead of reading it.
constexpr quint32 kZeros = 0xFFFFFFFFu; // an extent with nothing recorded

// Tag identifiers (ECMA-167 3/7.2.1, 4/7.2.1).
enum : quint16 {
    AnchorTag = 2, PartitionTag = 5, LogicalVolumeTag = 6, TerminatingTag = 8,
    FileSetTag = 256, FileIdentifierTag = 257, FileEntryTag = 261, ExtendedFileEntryTag = 266,
};

quint16 le16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint64 le64(const QByteArray &b, int at) { return qFromLittleEndian<quint64>(b.constData() + at); }

// A descriptor tag of that kind, whose checksum holds, at the start of b (at least 16 bytes).
bool tagged(const QByteArray &b, int at, quint16 id)
{
    // The checksum is the byte sum, mod 256, of the tag's 16 bytes other than byte 4, which holds
    // it; at lets a tag be checked inside a folder's identifier stream.
    if (b.size() < at + 16 || le16(b, at) != id)
        return false;
    quint8 sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = quint8(sum + quint8(b.at(at + i)));
    return sum == quint8(b.at(at + 4));
}

// A name in the OSTA compressed form: 8 one byte a character, 16 two (big-endian).
QString dstring(const QByteArray &b)
{
    // An empty input, or a compression ID other than 8 or 16, gives an empty string, and readTree
    // skips an entry with an empty name.
    if (b.isEmpty())
        return QString();
    if (quint8(b.at(0)) == 8)
        return QString::fromLatin1(b.mid(1));
    if (quint8(b.at(0)) == 16) {
        QString s;
        // In the 16-bit form, an odd trailing byte is dropped.
        for (int i = 1; i + 1 < b.size(); i += 2)
            s += QChar(quint16((quint8(b.at(i)) << 8) | quint8(b.at(i + 1))));
        return s;
    }
    return QString();
}

// Seconds since the epoch for the 12-byte timestamp at at, or 0 when its date or time is not
// valid.
qint64 timestamp(const QByteArray &b, int at)
{
    // 1/7.3: type and time zone, year, month, day, hour, minute, second.
    const quint16 typeZone = le16(b, at);
    const QDate date(qint16(le16(b, at + 2)), quint8(b.at(at + 4)), quint8(b.at(at + 5)));
    const QTime time(quint8(b.at(at + 6)), quint8(b.at(at + 7)), quint8(b.at(at + 8)));
    if (!date.isValid() || !time.isValid())
        return 0;
    // The low 12 bits are a signed offset in minutes: 0xF88 is 3976 - 4096 = -120, so 10:00 at
    // -120 minutes becomes 12:00 UTC.
    int zone = typeZone & 0x0FFF;
    if (zone & 0x0800)
        zone -= 0x1000; // minutes from UTC, signed 12 bits
    if (zone == -2047)
        zone = 0; // not specified
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - qint64(zone) * 60;
}

// One partition map: number ties it to a partition descriptor's start, and table or runs say how
// its logical blocks reach that partition's blocks.
struct Partition
{
    enum class Kind { Physical, Virtual, Metadata } kind = Kind::Physical;
    quint16 number = 0;        // the partition descriptor it lies in
    QVector<quint32> table;    // virtual: logical block -> block of the physical partition
    QVector<QPair<quint32, quint32>> runs; // metadata: the metadata file's runs (block, blocks)
};

// Holds what open() finds. sector(), block() and data() need a successful open to map anything,
// and only a successful open sets rootPartition and rootBlock.
class Volume
{
public:
    Volume(const isoread::SectorReader &read) : m_read(read) {}
    bool open(quint32 sessionStart, quint32 lastSector, QString *name);
    // The logical block's sector, or nothing for one that maps nowhere.
    std::optional<quint32> sector(quint16 partition, quint32 block) const;
    QByteArray block(quint16 partition, quint32 block, int count = 1) const;
    // A file entry's data (a folder's identifiers), at most limit bytes; size its length.
    bool data(quint16 partition, quint32 icb, qint64 limit, QByteArray *bytes, isoread::Node *about) const;
    quint16 rootPartition = 0;
    quint32 rootBlock = 0;

private:
    // Gives 0xFFFFFFFF for a descriptor number open() did not see, which sector() treats as
    // unmapped.
    quint32 physical(quint16 number) const { return m_starts.value(number, 0xFFFFFFFFu); }
    bool loadVirtual(Partition &p, quint16 physicalRef, quint32 lastSector);
    bool loadMetadata(Partition &p, quint16 physicalRef, quint32 fileBlock);
    // The runs of a file entry's data: (partition, block, bytes), or the embedded bytes.
    bool extents(const QByteArray &entry, quint16 partition, QVector<std::tuple<quint16, quint32, quint32>> *runs,
                 QByteArray *embedded, qint64 *length, isoread::Node *about) const;

    isoread::SectorReader m_read;
    QHash<quint16, quint32> m_starts; // partition descriptor number -> its first sector
    QVector<Partition> m_maps;        // by partition reference
    int m_blockSize = kSector;
    // Counts every sector block() reads, over all calls on this Volume, against kMaxSectorsRead;
    // it is mutable so the const readers can count.
    mutable int m_sectorsRead = 0;
};

// A physical map adds the partition start, and a virtual one looks the block up in its table. A
// metadata map takes each run's length off until the block falls inside one: with runs (500, 10)
// and (900, 10), block 12 gives start + 900 + 2.
std::optional<quint32> Volume::sector(quint16 partition, quint32 block) const
{
    if (partition >= m_maps.size())
        return std::nullopt;
    const Partition &p = m_maps.at(partition);
    const quint32 start = physical(p.number);
    if (start == 0xFFFFFFFFu)
        return std::nullopt;
    switch (p.kind) {
    case Partition::Kind::Physical:
        return start + block;
    case Partition::Kind::Virtual:
        if (block >= quint32(p.table.size()) || p.table.at(int(block)) == 0xFFFFFFFFu)
            return std::nullopt;
        return start + p.table.at(int(block));
    case Partition::Kind::Metadata:
        for (const auto &run : p.runs) {
            if (block < run.second)
                return start + run.first + block;
            block -= run.second;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads one sector per logical block, since consecutive blocks of a virtual or metadata partition
// need not be consecutive sectors. An unmapped or short sector, or an exhausted budget, gives an
// empty array rather than part of the data.
QByteArray Volume::block(quint16 partition, quint32 blockNumber, int count) const
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        if (++m_sectorsRead > kMaxSectorsRead)
            return QByteArray();
        const std::optional<quint32> at = sector(partition, blockNumber + quint32(i));
        const QByteArray one = at ? m_read(*at, 1) : QByteArray();
        if (one.size() != kSector)
            return QByteArray();
        out += one;
    }
    return out;
}

// Parses a file entry or extended file entry: the length at 56, the extended-attribute and
// descriptor lengths at 168/172 (208/212 extended), and the descriptors after the attributes. It
// fills about when given, then returns either embedded data (type 3) or runs of short (8-byte) or
// long (16-byte) descriptors.
bool Volume::extents(const QByteArray &entry, quint16 partition, QVector<std::tuple<quint16, quint32, quint32>> *runs,
                     QByteArray *embedded, qint64 *length, isoread::Node *about) const
{
    const bool extended = tagged(entry, 0, ExtendedFileEntryTag);
    if (!extended && !tagged(entry, 0, FileEntryTag))
        return false;
    // The ICB tag starts at 16: its byte 11 is the file type (4 a folder, 12 a symbolic link), and
    // the low 3 bits of its flags at 18 give the descriptor type.
    const int fileType = quint8(entry.at(16 + 11));
    const int adType = le16(entry, 16 + 18) & 7;
    *length = qint64(le64(entry, 56));
    const qint64 eaLength = le32(entry, extended ? 208 : 168);
    const qint64 adLength = le32(entry, extended ? 212 : 172);
    const qint64 adStart = (extended ? 216 : 176) + eaLength;
    // The 64-bit length is taken as signed, so one of 2^63 or more is refused, as are descriptors
    // running past the block.
    if (*length < 0 || adStart + adLength > entry.size())
        return false;
    if (about) {
        about->folder = fileType == 4;
        about->size = about->folder ? 0 : *length;
        about->modified = timestamp(entry, extended ? 92 : 84);
        if (fileType == 12)
            about->linkTarget = "?"; // a link: listed, never followed
    }
    if (adType == 3) {
        *embedded = entry.mid(int(adStart), int(adLength));
        return true;
    }
    const int step = adType == 0 ? 8 : adType == 1 ? 16 : 0;
    if (step == 0)
        return false;
    QByteArray ads = entry.mid(int(adStart), int(adLength));
    int continued = 0;
    for (int at = 0; at + step <= ads.size() && runs->size() < kMaxExtents;) {
        const quint32 raw = le32(ads, at);
        // The top two bits are the extent's kind and the low 30 its bytes: 0x40001000 is kind 1,
        // 4096 bytes, read as zeros.
        const quint32 bytes = raw & 0x3FFFFFFF;
        const int kind = int(raw >> 30);
        if (bytes == 0)
            break;
        const quint32 where = le32(ads, at + 4);
        // Short descriptors stay in the entry's own partition; long ones carry a partition
        // reference at byte 8.
        const quint16 ref = adType == 1 ? le16(ads, at + 8) : partition;
        if (kind == 3) {
            // The descriptors go on in an allocation extent descriptor (tag 258), after
            // its 24 bytes.
            const QByteArray next = block(ref, where);
            // Kind 3 continues the list elsewhere; at most kMaxExtents such hops are followed, and
            // a bad tag fails the entry.
            if (!tagged(next, 0, 258) || ++continued > kMaxExtents)
                return false;
            // The next list's length, from byte 20, is capped at what remains of its sector after
            // the 24-byte header.
            ads = next.mid(24, int(qMin<quint32>(le32(next, 20), quint32(kSector - 24))));
            at = 0;
            continue;
        }
        // Recorded; an extent not recorded (1, 2) reads as zeros.
        runs->append({ref, kind == 0 ? where : kZeros, bytes});
        at += step;
    }
    return true;
}

// With bytes null, only the entry is read, to fill about. Otherwise it refuses a length over
// limit, returns embedded data as is, or reads each run rounded up to whole blocks and keeps only
// the bytes still wanted: a 5000-byte folder in a 1 GiB run reads 3 blocks and keeps 5000 bytes.
bool Volume::data(quint16 partition, quint32 icb, qint64 limit, QByteArray *bytes, isoread::Node *about) const
{
    const QByteArray entry = block(partition, icb);
    QVector<std::tuple<quint16, quint32, quint32>> runs;
    QByteArray embedded;
    qint64 length = 0;
    if (entry.isEmpty() || !extents(entry, partition, &runs, &embedded, &length, about))
        return false;
    if (!bytes)
        return true;
    if (length > limit)
        return false;
    // Only in-entry data sets embedded; a default-built one stays null.
    if (!embedded.isNull() && runs.isEmpty()) {
        *bytes = embedded.left(int(length));
        return true;
    }
    bytes->clear();
    for (const auto &run : runs) {
        if (bytes->size() >= length)
            break;
        // No more than the entry's length still wants: a run may claim a gigabyte.
        const qint64 wanted = qMin<qint64>(std::get<2>(run), length - bytes->size());
        const int blocks = int((wanted + kSector - 1) / kSector);
        const QByteArray got = std::get<1>(run) == kZeros ? QByteArray(blocks * kSector, '\0')
                                                           : block(std::get<0>(run), std::get<1>(run), blocks);
        if (got.isEmpty())
            return false;
        *bytes += got.left(int(wanted));
    }
    // Trims to the entry's length when the runs add up to more.
    bytes->truncate(int(qMin<qint64>(length, bytes->size())));
    return true;
}

// Searches back up to 32 blocks from lastSector for a file entry of type 248, reads it up to 16
// MiB, and takes the table from after its header. A 152-byte header in a 160-byte file gives two
// mapped blocks. Block numbers are relative to the physical partition's start.
bool Volume::loadVirtual(Partition &p, quint16 physicalRef, quint32 lastSector)
{
    // UDF 2.00+: the allocation table is a file whose entry is the last sector written.
    const quint32 start = physical(m_maps.at(physicalRef).number);
    // A lastSector of 0 means the end is not known, so there is nowhere to look.
    if (lastSector == 0 || start == 0xFFFFFFFFu || lastSector < start)
        return false;
    for (quint32 back = 0; back < 32 && lastSector >= start + back; ++back) {
        const quint32 at = lastSector - back - start;
        QByteArray table;
        isoread::Node about;
        const QByteArray entry = block(physicalRef, at);
        if (entry.isEmpty() || (!tagged(entry, 0, FileEntryTag) && !tagged(entry, 0, ExtendedFileEntryTag))
            || quint8(entry.at(16 + 11)) != 248)
            continue;
        // Once the table's entry is found, a failure to read it ends the search.
        if (!data(physicalRef, at, 16 << 20, &table, &about) || table.size() < 152)
            return false;
        const int header = le16(table, 0);
        if (header < 152 || header > table.size())
            return false;
        for (int i = header; i + 4 <= table.size(); i += 4)
            p.table.append(le32(table, i));
        return true;
    }
    return false;
}

// Reads the metadata file's entry at fileBlock of the physical partition and turns each run into
// (block, blocks), rounding up: 5000 bytes make 3 blocks. An unrecorded run, or an entry with no
// runs, fails.
bool Volume::loadMetadata(Partition &p, quint16 physicalRef, quint32 fileBlock)
{
    const QByteArray entry = block(physicalRef, fileBlock);
    QVector<std::tuple<quint16, quint32, quint32>> runs;
    QByteArray embedded;
    qint64 length = 0;
    if (entry.isEmpty() || !extents(entry, physicalRef, &runs, &embedded, &length, nullptr) || runs.isEmpty())
        return false;
    for (const auto &run : runs) {
        if (std::get<1>(run) == kZeros)
            return false;
        p.runs.append({std::get<1>(run), (std::get<2>(run) + quint32(m_blockSize) - 1) / quint32(m_blockSize)});
    }
    return true;
}

// Looks for the anchor at sessionStart + 256, then at lastSector - 256 and lastSector. It reads up
// to kMaxDescriptors of the main sequence, keeping partition starts by number and the last logical
// volume descriptor seen. It then builds and loads the maps and reads the file set descriptor for
// the root.
bool Volume::open(quint32 sessionStart, quint32 lastSector, QString *name)
{
    QByteArray anchor = m_read(sessionStart + 256, 1);
    // lastSector > 256 keeps lastSector - 256 from wrapping.
    if (!tagged(anchor, 0, AnchorTag) && lastSector > 256) {
        for (const quint32 at : {lastSector - 256, lastSector}) {
            anchor = m_read(at, 1);
            if (tagged(anchor, 0, AnchorTag))
                break;
        }
    }
    if (!tagged(anchor, 0, AnchorTag))
        return false;
    // The anchor gives the main sequence's byte length at 16 and its first sector at 20.
    const quint32 sequence = le32(anchor, 20);
    const int count = int(qMin<quint32>(le32(anchor, 16) / kSector, kMaxDescriptors));
    QByteArray logical;
    for (int i = 0; i < count; ++i) {
        const QByteArray d = m_read(sequence + quint32(i), 1);
        if (d.size() != kSector || tagged(d, 0, TerminatingTag))
            break;
        if (tagged(d, 0, PartitionTag))
            m_starts.insert(le16(d, 22), le32(d, 188));
        else if (tagged(d, 0, LogicalVolumeTag))
            logical = d;
    }
    if (logical.isEmpty() || m_starts.isEmpty())
        return false;
    // The block size is at 212; only 2048 is read, so blocks and sectors stay one to one.
    m_blockSize = int(le32(logical, 212));
    if (m_blockSize != kSector)
        return false; // discs have 2048-byte blocks
    *name = dstring(logical.mid(84, qMin(127, int(quint8(logical.at(84 + 127))))));
    // The partition maps (3/10.7): type 1 a partition as it is; type 2 named by its
    // identifier.
    const int maps = int(qMin<quint32>(le32(logical, 268), 16));
    // The maps start at 440 of the logical volume descriptor; their count, from 268, is capped at
    // 16.
    int at = 440;
    QVector<std::pair<int, quint32>> later; // (map, its metadata file's block)
    for (int i = 0; i < maps && at + 2 <= logical.size(); ++i) {
        const int type = quint8(logical.at(at));
        const int length = quint8(logical.at(at + 1));
        if (length < 6 || at + length > logical.size())
            return false;
        Partition p;
        if (type == 1) {
            // A type 1 map holds its partition number at byte 4. A type 2 map holds its identifier
            // at 5, its number at 38 and, for metadata, the metadata file's block at 40.
            p.number = le16(logical, at + 4);
        } else if (type == 2 && length >= 64) {
            const QByteArray id = logical.mid(at + 5, 23);
            p.number = le16(logical, at + 38);
            if (id.startsWith("*UDF Virtual Partition"))
                p.kind = Partition::Kind::Virtual;
            else if (id.startsWith("*UDF Metadata Partition"))
                p.kind = Partition::Kind::Metadata, later.append({i, le32(logical, at + 40)});
            // A sparable partition reads as a physical one where nothing was moved.
        } else {
            // Any other map, or a type 2 shorter than 64 bytes, fails the whole volume.
            return false;
        }
        m_maps.append(p);
        at += length;
    }
    // The virtual and metadata maps lie over the physical one of the same partition.
    for (int i = 0; i < m_maps.size(); ++i) {
        Partition &p = m_maps[i];
        if (p.kind == Partition::Kind::Physical)
            continue;
        // Where several physical maps share the number, the last one found is used.
        int under = -1;
        for (int j = 0; j < m_maps.size(); ++j)
            if (m_maps.at(j).kind == Partition::Kind::Physical && m_maps.at(j).number == p.number)
                under = j;
        if (under < 0)
            return false;
        bool loaded = false;
        if (p.kind == Partition::Kind::Virtual) {
            loaded = loadVirtual(p, quint16(under), lastSector);
        } else {
            for (const auto &m : later)
                if (m.first == i)
                    loaded = loadMetadata(p, quint16(under), m.second);
        }
        if (!loaded)
            return false;
    }
    // The file set descriptor (long_ad in the logical volume's contents use), then its root.
    const quint16 fsdPartition = le16(logical, 248 + 8);
    // The logical volume's long_ad at 248 gives the file set descriptor's block (+4) and partition
    // reference (+8); the root's long_ad sits at 400 of the file set descriptor.
    const QByteArray fileSet = block(fsdPartition, le32(logical, 248 + 4));
    if (!tagged(fileSet, 0, FileSetTag))
        return false;
    rootBlock = le32(fileSet, 400 + 4);
    rootPartition = le16(fileSet, 400 + 8);
    return true;
}
} // namespace

// Opens the volume, putting its name into tree, then walks folders breadth-first by index, so each
// folder's node comes before its contents. Only an unreadable root fails the read; other failures
// clear complete.
bool readTree(const isoread::SectorReader &read, quint32 sessionStart, quint32 lastSector, isoread::Tree *tree)
{
    *tree = isoread::Tree();
    Volume volume(read);
    if (!volume.open(sessionStart, lastSector, &tree->volumeName))
        return false;
    struct Folder
    {
        QString path;
        quint16 partition;
        quint32 block;
        int depth;
    };
    QVector<Folder> queue{{QString(), volume.rootPartition, volume.rootBlock, 0}};
    // The partition goes in the high 32 bits and the block in the low: partition 1, block 5 gives
    // 0x100000005.
    QSet<quint64> seen{(quint64(volume.rootPartition) << 32) | volume.rootBlock};
    for (int next = 0; next < queue.size(); ++next) {
        const Folder folder = queue.at(next);
        QByteArray ids;
        if (!volume.data(folder.partition, folder.block, kMaxFolderBytes, &ids, nullptr)) {
            if (next == 0)
                return false;
            tree->complete = false;
            continue;
        }
        // Each file identifier has 38 fixed bytes, its name length at 19, its ICB long_ad at 20
        // and its use length at 36, and is padded to a multiple of 4: use 0 and name 11 take 52
        // bytes.
        for (int at = 0; at + 38 <= ids.size();) {
            // A bad tag ends this folder's list, since the next identifier's place cannot be
            // known.
            if (!tagged(ids, at, FileIdentifierTag)) {
                tree->complete = false;
                break;
            }
            const int characteristics = quint8(ids.at(at + 18));
            const int nameLength = quint8(ids.at(at + 19));
            const quint32 icb = le32(ids, at + 20 + 4);
            const quint16 icbPartition = le16(ids, at + 20 + 8);
            const int useLength = le16(ids, at + 36);
            const int total = (38 + useLength + nameLength + 3) / 4 * 4;
            if (at + 38 + useLength + nameLength > ids.size())
                break;
            const QByteArray rawName = ids.mid(at + 38 + useLength, nameLength);
            at += total;
            if (characteristics & (0x04 | 0x08)) // deleted, or the parent
                continue;
            isoread::Node node;
            node.name = dstring(rawName);
            if (node.name.isEmpty() || node.name.contains(QLatin1Char('/')))
                continue;
            node.path = folder.path.isEmpty() ? node.name : folder.path + QLatin1Char('/') + node.name;
            // A limit of 0 and null bytes read only the entry, giving folder, size, modification
            // time and the link marker.
            if (!volume.data(icbPartition, icb, 0, nullptr, &node)) {
                tree->complete = false;
                continue;
            }
            // It is a folder by either the entry's file type or the identifier's directory bit
            // (0x02).
            node.folder = node.folder || (characteristics & 0x02);
            if (node.folder) {
                const quint64 key = (quint64(icbPartition) << 32) | icb;
                if (folder.depth + 1 > kMaxDepth || seen.contains(key)) {
                    tree->complete = false;
                    continue;
                }
                seen.insert(key);
                queue.append({node.path, icbPartition, icb, folder.depth + 1});
            }
            tree->nodes.append(node);
            // The check follows the append, so the tree holds at most kMaxNodes nodes.
            if (tree->nodes.size() >= kMaxNodes) {
                tree->complete = false;
                return true;
            }
        }
    }
    return true;
}

} // namespace udfread
