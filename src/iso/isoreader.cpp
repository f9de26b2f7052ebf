/*
 * Reads ISO 9660 volumes through the caller's sector reader. listFolder follows a path down from
 * the primary descriptor's root by plain ISO 9660 names. readTree walks a whole session
 * breadth-first, naming entries by Rock Ridge when the root's first record carries SUSP's SP
 * entry, else by Joliet when a supplementary descriptor has it, else by ISO 9660. Both rest on
 * readRecords, which turns a folder's extent into directory records; readTree also runs
 * parseEntries over each record's system-use area. Caps on folder bytes, depth, node count and
 * continuation chains, plus a set of folders already queued, keep each walk bounded, and filesAt
 * maps sectors back to paths through the tree's extents.
 */
#include "iso/isoreader.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace isoread {

namespace {
// Every LBA and byte count here is turned into sectors by this size.
constexpr int kSector = 2048;
// A folder of a million names takes some 64 MiB: a disc claiming more is damaged or
// hostile, and is not read sector by sector into memory.
constexpr quint32 kMaxFolderBytes = 64u << 20;

// A directory record as it lies in its folder.
struct Record
{
    // The identifier's raw bytes, with any ";1" version and trailing dot still in; isoName or
    // jolietName decode it.
    QByteArray id;
    quint32 lba = 0;
    quint32 size = 0;
    quint8 flags = 0;
    // The system-use area is where Rock Ridge keeps its SUSP entries.
    QByteArray systemUse; // after the name and its padding byte
    // Flag bit 1 marks a folder and bit 7 a file whose data goes on in the next record; self()
    // matches the "." (0) and ".." (1) records that open every folder.
    bool folder() const { return flags & 0x02; }
    bool moreExtents() const { return flags & 0x80; }
    bool self() const { return id.size() == 1 && (id[0] == 0 || id[0] == 1); }
};

// Reads a folder extent and parses its records in order. It returns false on a short read, on a
// record running past the data or shorter than the 34-byte minimum (33 fixed bytes plus a name
// byte), or on a name longer than its record.
bool readRecords(const SectorReader &read, quint32 lba, quint32 size, QVector<Record> *records)
{
    if (size > kMaxFolderBytes)
        return false;
    // The extent is rounded up to whole sectors: a size of 5000 reads (5000 + 2047) / 2048 = 3
    // sectors, 6144 bytes.
    const int sectors = int((qint64(size) + kSector - 1) / kSector);
    const QByteArray data = read(lba, sectors);
    if (data.size() != sectors * kSector)
        return false;
    for (int at = 0; at < int(size);) {
        const int length = quint8(data[at]);
        if (length == 0) { // the rest of this sector is padding
            // Records never cross a sector, so a zero length byte means padding: at 1900 jumps to
            // 2048.
            at = (at / kSector + 1) * kSector;
            continue;
        }
        if (at + length > data.size() || length < 34)
            return false;
        const char *r = data.constData() + at;
        const int idLength = quint8(r[32]);
        if (33 + idLength > length)
            return false;
        Record rec;
        rec.id = QByteArray(r + 33, idLength);
        // Offsets 2 and 10 are the little-endian halves of the both-endian extent location and
        // data length, 25 the flags, 32 the name length and 33 the name.
        rec.lba = qFromLittleEndian<quint32>(r + 2);
        rec.size = qFromLittleEndian<quint32>(r + 10);
        rec.flags = quint8(r[25]);
        // An even-length name is followed by a pad byte, so both idLength 5 (33+5) and idLength 4
        // (33+4+1) put the system-use area at 38.
        const int use = 33 + idLength + ((idLength % 2) == 0 ? 1 : 0);
        if (use < length)
            rec.systemUse = QByteArray(r + use, length - use);
        records->append(rec);
        at += length;
    }
    return true;
}

// Cuts the ";version" and then one trailing dot: "README.;1" becomes "README", and "A.TXT;1"
// becomes "A.TXT".
QString isoName(QByteArray id)
{
    const int version = id.indexOf(';');
    if (version >= 0)
        id.truncate(version);
    if (id.endsWith('.'))
        id.chop(1);
    return QString::fromLatin1(id);
}

// Each record other than "." and ".." becomes one Entry with its plain ISO 9660 name.
bool readFolder(const SectorReader &read, quint32 lba, quint32 size, QList<Entry> *entries)
{
    QVector<Record> records;
    if (!readRecords(read, lba, size, &records))
        return false;
    for (const Record &rec : qAsConst(records)) {
        if (rec.self())
            continue;
        Entry e;
        e.lba = rec.lba;
        e.size = rec.size;
        e.folder = rec.folder();
        e.name = isoName(rec.id);
        entries->append(e);
    }
    return true;
}
} // namespace

// Starts at the root record stored at offset 156 of the descriptor in sector 16 and, for each path
// part, descends into the first folder entry whose name matches ignoring case. entries is cleared
// first and stays empty when false is returned.
bool listFolder(const SectorReader &read, const QString &path, QList<Entry> *entries)
{
    entries->clear();
    const QByteArray pvd = read(16, 1);
    // Only a type 1 descriptor with "CD001" is accepted; listFolder always reads sector 16, so it
    // sees the first session only.
    if (pvd.size() != kSector || quint8(pvd[0]) != 1 || pvd.mid(1, 5) != "CD001")
        return false;
    quint32 lba = qFromLittleEndian<quint32>(pvd.constData() + 156 + 2);
    quint32 size = qFromLittleEndian<quint32>(pvd.constData() + 156 + 10);
    // SkipEmptyParts makes "" and "/" mean the root and "A//B" mean "A/B".
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QList<Entry> here;
        if (!readFolder(read, lba, size, &here))
            return false;
        const auto found = std::find_if(here.begin(), here.end(), [&part](const Entry &e) {
            return e.folder && e.name.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (found == here.end())
            return false;
        lba = found->lba;
        size = quint32(found->size);
    }
    return readFolder(read, lba, size, entries);
}

namespace {
// Limits that keep a damaged or hostile disc from taking the reader's time or memory.
constexpr int kMaxNodes = 2'000'000;
constexpr int kMaxDepth = 255;
constexpr int kMaxContinuations = 64; // Rock Ridge continuation areas a record may chain

// What a record's Rock Ridge entries say, its continuation areas followed.
struct RockRidge
{
    QString name;
    // The NM bytes as stored, kept because name decodes them as UTF-8 and they need not be.
    QByteArray rawName;
    bool hasName = false;
    quint32 mode = 0;
    QByteArray link;
    qint64 modified = 0;
    bool relocated = false;  // RE: the real place of a folder moved for depth
    // Zero means no CL entry, since readTree tests it as a truth value.
    quint32 childAt = 0;     // CL: the folder this placeholder stands for
};

// A time as Rock Ridge's TF gives it: the long form as digits ("YYYYMMDDHHMMSShh"), the
// short one as bytes from 1900; both local to the offset in their last byte (quarters
// of an hour east of UTC).
qint64 recordTime(const char *t, bool longForm)
{
    QDateTime at;
    int offset = 0;
    if (longForm) {
        at = QDateTime::fromString(QString::fromLatin1(t, 14), QStringLiteral("yyyyMMddHHmmss"));
        at.setTimeSpec(Qt::UTC);
        // The long form has 14 digits, then hundredths at 14 and 15, then the offset at 16.
        offset = qint8(t[16]);
    } else {
        const QDate date{1900 + quint8(t[0]), quint8(t[1]), quint8(t[2])};
        const QTime time{quint8(t[3]), quint8(t[4]), quint8(t[5])};
        at = QDateTime(date, time, Qt::UTC);
        offset = qint8(t[6]);
    }
    // Fields are read as UTC and the offset taken off: offset 4 (one hour east) makes 12:00 local
    // 11:00 UTC, 3600 seconds less. A date that does not parse gives 0, the "unknown" value.
    return at.isValid() ? at.toSecsSinceEpoch() - qint64(offset) * 15 * 60 : 0;
}

// Walks SUSP entries, each a 2-byte signature with its length at byte 2, then up to
// kMaxContinuations areas named by CE entries. NM pieces and SL components build up across areas,
// so a name or link split over continuations comes out joined.
void parseEntries(const SectorReader &read, QByteArray area, RockRidge *rr)
{
    QByteArray name;
    QByteArray link;
    bool linkOpen = false;
    for (int continued = 0; continued <= kMaxContinuations;) {
        QByteArray next;
        for (int at = 0; at + 4 <= area.size();) {
            const int length = quint8(area[at + 2]);
            // A bad length ends only this area's walk; a CE already seen in it still leads on.
            if (length < 4 || at + length > area.size())
                break;
            const QByteArray sig = area.mid(at, 2);
            const char *e = area.constData() + at;
            if (sig == "NM" && length >= 5) {
                const quint8 flags = quint8(e[4]);
                // Flag bits 1 and 2 mark "." and ".."; other pieces are appended whether or not
                // the continue bit is set, so consecutive NM entries make one name.
                if (!(flags & 0x06)) { // not "." or ".."
                    name += QByteArray(e + 5, length - 5);
                    rr->hasName = true;
                }
            } else if (sig == "PX" && length >= 12) {
                rr->mode = qFromLittleEndian<quint32>(e + 4);
            } else if (sig == "SL" && length >= 5) {
                for (int c = 5; c + 2 <= length;) {
                    const quint8 flags = quint8(e[c]);
                    const int clen = quint8(e[c + 1]);
                    if (c + 2 + clen > length)
                        break;
                    // A separator goes in unless the last component continues or ends in "/":
                    // root, "usr", "lib" give "/usr/lib".
                    if (!link.isEmpty() && !linkOpen && !link.endsWith('/'))
                        link += '/';
                    // Flag 0x02 is the current folder, 0x04 the parent and 0x08 the root;
                    // otherwise the component's bytes are used.
                    if (flags & 0x02)
                        link += '.';
                    else if (flags & 0x04)
                        link += "..";
                    else if (flags & 0x08)
                        link += '/';
                    else
                        link += QByteArray(e + c + 2, clen);
                    linkOpen = flags & 0x01; // the component goes on in the next one
                    c += 2 + clen;
                }
                // Holds the link built so far, so a later SL entry, here or in a continuation,
                // extends it.
                rr->link = link;
            } else if (sig == "TF" && length >= 5) {
                const quint8 flags = quint8(e[4]);
                const bool longForm = flags & 0x80;
                // A stamp is 17 bytes long-form or 7 short-form; a flagged creation time comes
                // first and is stepped over to reach the modification time.
                const int size = longForm ? 17 : 7;
                int at2 = 5;
                if (flags & 0x01)
                    at2 += size; // creation
                if ((flags & 0x02) && at2 + size <= length)
                    rr->modified = recordTime(e + at2, longForm);
            } else if (sig == "RE") {
                rr->relocated = true;
            } else if (sig == "CL" && length >= 12) {
                rr->childAt = qFromLittleEndian<quint32>(e + 4);
            } else if (sig == "CE" && length >= 28) {
                const quint32 lba = qFromLittleEndian<quint32>(e + 4);
                const quint32 offset = qFromLittleEndian<quint32>(e + 12);
                const quint32 bytes = qFromLittleEndian<quint32>(e + 20);
                // A continuation must fit in one sector: offset 2000 with 100 bytes is refused,
                // since 2100 > 2048. When an area has several CE entries, the last one read is
                // followed.
                if (offset < quint32(kSector) && bytes <= quint32(kSector) - offset) {
                    const QByteArray sector = read(lba, 1);
                    if (sector.size() == kSector)
                        next = sector.mid(int(offset), int(bytes));
                }
            } else if (sig == "ST") {
                break;
            }
            at += length;
        }
        // An area without a readable CE ends the walk.
        if (next.isEmpty())
            break;
        area = next;
        ++continued;
    }
    if (rr->hasName) {
        rr->name = QString::fromUtf8(name);
        rr->rawName = name;
    }
}


// Joliet names are big-endian UCS-2, two bytes a character, with any odd last byte dropped: 00 41
// 00 3B 00 31 reads "A;1" and is cut to "A".
QString jolietName(const QByteArray &id)
{
    QString name;
    for (int i = 0; i + 1 < id.size(); i += 2)
        name += QChar(ushort((quint8(id[i]) << 8) | quint8(id[i + 1])));
    const int version = name.indexOf(QLatin1Char(';'));
    if (version >= 0)
        name.truncate(version);
    return name;
}
} // namespace

// Resets tree, then reads descriptors from sessionStart + 16 for up to 32 sectors, stopping at
// type 255 or a sector without "CD001". It keeps the first primary and the first Joliet descriptor
// and walks folders breadth-first from the chosen root, so each folder's node comes before its
// contents.
bool readTree(const SectorReader &read, quint32 sessionStart, Tree *tree)
{
    *tree = Tree();
    QByteArray primary, joliet;
    // The descriptors from sector 16 of the session to the terminator (a few at most).
    for (quint32 at = sessionStart + 16; at < sessionStart + 16 + 32; ++at) {
        const QByteArray d = read(at, 1);
        if (d.size() != kSector || d.mid(1, 5) != "CD001")
            break;
        const quint8 type = quint8(d[0]);
        if (type == 255)
            break;
        if (type == 1 && primary.isEmpty())
            primary = d;
        // Joliet: a supplementary descriptor with one of UCS-2's three escape sequences.
        if (type == 2 && joliet.isEmpty() && d[88] == '%' && d[89] == '/' && (d[90] == '@' || d[90] == 'C' || d[90] == 'E'))
            joliet = d;
    }
    if (primary.isEmpty())
        return false;
    // Bytes 40 to 71 hold the space-padded label, and offset 80 the volume's sector count.
    tree->volumeName = QString::fromLatin1(primary.mid(40, 32)).trimmed();
    tree->volumeSectors = qFromLittleEndian<quint32>(primary.constData() + 80);
    const auto rootOf = [](const QByteArray &d) {
        return std::make_pair(qFromLittleEndian<quint32>(d.constData() + 156 + 2),
                              qFromLittleEndian<quint32>(d.constData() + 156 + 10));
    };

    // Rock Ridge where the root's "." record carries SUSP's SP entry.
    auto [rootLba, rootSize] = rootOf(primary);
    QVector<Record> rootRecords;
    bool rockRidge = false;
    int skip = 0;
    if (readRecords(read, rootLba, rootSize, &rootRecords) && !rootRecords.isEmpty()) {
        const QByteArray &use = rootRecords.first().systemUse;
        // The SP entry's last byte says how many bytes to skip at the start of each other record's
        // system-use area.
        if (use.size() >= 7 && use.startsWith("SP") && quint8(use[4]) == 0xBE && quint8(use[5]) == 0xEF) {
            rockRidge = true;
            skip = quint8(use[6]);
        }
    }
    // Rock Ridge keeps the primary root; Joliet switches to its own root and label; with neither,
    // the primary tree is read with ISO 9660 names.
    if (rockRidge) {
        tree->names = Names::RockRidge;
    } else if (!joliet.isEmpty()) {
        tree->names = Names::Joliet;
        std::tie(rootLba, rootSize) = rootOf(joliet);
        tree->volumeName = jolietName(joliet.mid(40, 32)).trimmed();
    }

    struct Pending { quint32 lba, size; QString path; int depth; };
    QVector<Pending> folders{{rootLba, rootSize, QString(), 0}};
    // Holds the extent LBA of every queued folder, so a folder reached twice is not walked again
    // and the tree is marked incomplete.
    QSet<quint32> seen{rootLba};
    while (!folders.isEmpty()) {
        const Pending folder = folders.takeFirst();
        QVector<Record> records;
        // An unreadable folder is dropped but the walk goes on with the others.
        if (!readRecords(read, folder.lba, folder.size, &records)) {
            tree->complete = false;
            continue;
        }
        for (int i = 0; i < records.size(); ++i) {
            const Record &rec = records.at(i);
            if (rec.self())
                continue;
            Node node;
            node.folder = rec.folder();
            RockRidge rr;
            if (rockRidge)
                parseEntries(read, rec.systemUse.mid(skip), &rr);
            if (rr.relocated)
                continue; // shown where its placeholder (CL) stands
            node.name = rockRidge && rr.hasName ? rr.name
                        : tree->names == Names::Joliet ? jolietName(rec.id) : isoName(rec.id);
            // An empty name or one holding "/" cannot be a path part, so the entry and anything
            // under it are dropped.
            if (node.name.isEmpty() || node.name.contains(QLatin1Char('/')))
                continue;
            node.path = folder.path.isEmpty() ? node.name : folder.path + QLatin1Char('/') + node.name;
            node.rawName = rr.rawName;
            node.mode = rr.mode;
            node.linkTarget = rr.link;
            node.modified = rr.modified;
            quint32 lba = rec.lba, size = rec.size;
            // The placeholder's extent is replaced by the moved folder's own; that folder's first
            // record (".") gives its real size, read from the one sector at childAt.
            if (rr.childAt) { // a folder moved for depth, shown here
                node.folder = true;
                QVector<Record> moved;
                if (!readRecords(read, rr.childAt, kSector, &moved) || moved.isEmpty())
                    continue;
                lba = rr.childAt;
                size = moved.first().size;
            }
            if (node.folder) {
                // The folder genisoimage moves deep folders into is not the user's.
                if (rockRidge && folder.path.isEmpty()
                    && (node.name == QLatin1String("rr_moved") || node.name == QLatin1String(".rr_moved")))
                    continue;
                // A folder past kMaxDepth, or one already queued, is left out of the tree.
                if (folder.depth + 1 > kMaxDepth || seen.contains(lba)) {
                    tree->complete = false;
                    continue;
                }
                seen.insert(lba);
                folders.append({lba, size, node.path, folder.depth + 1});
            } else {
                node.extents.append({rec.lba, rec.size});
                node.size = rec.size;
                // A file over 4 GiB: records of one name, all but the last flagged.
                bool more = rec.moreExtents();
                while (more && i + 1 < records.size()) {
                    const Record &part = records.at(++i);
                    node.extents.append({part.lba, part.size});
                    node.size += part.size;
                    more = part.moreExtents();
                }
            }
            // On reaching kMaxNodes, the read stops and keeps what it has.
            if (tree->nodes.size() >= kMaxNodes) {
                tree->complete = false;
                return true;
            }
            tree->nodes.append(node);
        }
    }
    return true;
}

// A file holds a sector when one of its extents covers it, each extent spanning ceil(bytes / 2048)
// sectors from its lba: 5000 bytes at 100 cover 100 to 102. Folders are skipped, and each path
// gets a leading "/".
QStringList filesAt(const Tree &tree, const QVector<quint32> &sectors)
{
    QStringList found;
    for (const Node &n : tree.nodes) {
        if (n.folder)
            continue;
        const bool holds = std::any_of(n.extents.begin(), n.extents.end(), [&sectors](const Extent &e) {
            const quint32 end = e.lba + quint32((qint64(e.bytes) + kSector - 1) / kSector);
            return std::any_of(sectors.begin(), sectors.end(), [&](quint32 s) { return s >= e.lba && s < end; });
        });
        if (holds)
            found << QLatin1Char('/') + n.path;
    }
    return found;
}

} // namespace isoread
