#include "iso/fsimage/udfformat.h"

#include "iso/fsimage/isoformat.h"

#include <QHash>

#include <cstring>

namespace iso::udf {

namespace {

constexpr int kSector = iso::kSector;
// Descriptor version 3: the structures of ECMA-167's 3rd edition (NSR03), which UDF
// 2.00 and later are written in.
constexpr quint16 kDescriptorVersion = 3;
constexpr quint16 kUdfRevision = 0x0201;
// Implementation identifier suffix: OS class UNIX, OS identifier Linux.
constexpr quint8 kOsClass = 4, kOsIdentifier = 5;
constexpr char kImplementation[] = "*Velmora";

enum Tag : quint16 {
    PrimaryVolume = 1, AnchorPointer = 2, ImplementationUseVolume = 4, Partition = 5,
    LogicalVolume = 6, UnallocatedSpace = 7, Terminating = 8, LogicalVolumeIntegrity = 9,
    FileSet = 256, FileIdentifier = 257, FileEntry = 261,
};

void putLe64(char *p, quint64 v)
{
    putLe32(p, quint32(v));
    putLe32(p + 4, quint32(v >> 32));
}

void putCharspec(char *p)
{
    // CS0 as UDF restricts it: "OSTA Compressed Unicode".
    memset(p, 0, 64);
    memcpy(p + 1, "OSTA Compressed Unicode", 23);
}

enum class Suffix { Domain, Udf, Implementation, None };

void putRegid(char *p, const char *identifier, Suffix suffix)
{
    memset(p, 0, 32);
    memcpy(p + 1, identifier, strlen(identifier));
    char *s = p + 24;
    switch (suffix) {
    case Suffix::Domain:
        putLe16(s, kUdfRevision); // domain flags (s[2]) 0: not write-protected by flag
        break;
    case Suffix::Udf:
        putLe16(s, kUdfRevision);
        s[2] = char(kOsClass);
        s[3] = char(kOsIdentifier);
        break;
    case Suffix::Implementation:
        s[0] = char(kOsClass);
        s[1] = char(kOsIdentifier);
        break;
    case Suffix::None:
        break;
    }
}

void putDomain(char *p)
{
    putRegid(p, "*OSTA UDF Compliant", Suffix::Domain);
}

void putImplementation(char *p)
{
    putRegid(p, kImplementation, Suffix::Implementation);
}

// Recorded in UTC (type 1, offset 0), like the ISO 9660 records of the same image.
void putTimestamp(char *p, const QDateTime &when)
{
    const QDateTime t = (when.isValid() ? when : QDateTime::currentDateTimeUtc()).toUTC();
    // Each call of date() works the calendar out again: once per stamp is enough.
    const QDate d = t.date();
    const QTime c = t.time();
    putLe16(p, quint16(1u << 12));
    putLe16(p + 2, quint16(d.year()));
    p[4] = char(d.month());
    p[5] = char(d.day());
    p[6] = char(c.hour());
    p[7] = char(c.minute());
    p[8] = char(c.second());
    p[9] = char(c.msec() / 10);
    p[10] = char((c.msec() % 10) * 10);
    p[11] = 0;
}

void putExtent(char *p, quint32 length, quint32 location)
{
    putLe32(p, length);
    putLe32(p + 4, location);
}

// A long allocation descriptor in partition 0; impl carries the UDF unique id in FIDs.
void putLongAd(char *p, quint32 length, quint32 block, quint32 uniqueId = 0)
{
    memset(p, 0, 16);
    putLe32(p, length);
    putLe32(p + 4, block);
    putLe32(p + 12, uniqueId); // after the two flag bytes of the implementation use
}

// The volume set identifier begins with 16 characters unique to this volume, the first
// 8 of them a time in hex (UDF's rule, so that two discs are never taken for one set).
QString volumeSetIdentifier(const Volume &volume)
{
    const quint32 time = quint32(volume.recorded.toSecsSinceEpoch());
    const quint32 mix = quint32(qHash(volume.name) ^ (volume.partitionLength * 2654435761u));
    return QStringLiteral("%1%2").arg(time, 8, 16, QLatin1Char('0')).arg(mix, 8, 16, QLatin1Char('0')).toUpper()
           + QLatin1Char(' ') + volume.name;
}

void writePrimaryVolume(char *p, quint32 location, const Volume &v)
{
    memset(p, 0, kSector);
    putLe32(p + 16, 1); // volume descriptor sequence number
    putLe32(p + 20, 0);
    putDstring(p + 24, 32, v.name);
    putLe16(p + 56, 1);  // volume sequence number
    putLe16(p + 58, 1);  // of one volume
    putLe16(p + 60, 2);  // interchange level of a single volume
    putLe16(p + 62, 3);
    putLe32(p + 64, 1);  // character set list: CS0
    putLe32(p + 68, 1);
    putDstring(p + 72, 128, volumeSetIdentifier(v));
    putCharspec(p + 200);
    putCharspec(p + 264);
    putTimestamp(p + 376, v.recorded);
    putImplementation(p + 388);
    finishTag(p, PrimaryVolume, location, 512 - 16);
}

void writeImplementationUse(char *p, quint32 location, const Volume &v)
{
    memset(p, 0, kSector);
    putLe32(p + 16, 2);
    putRegid(p + 20, "*UDF LV Info", Suffix::Udf);
    putCharspec(p + 52);
    putDstring(p + 116, 128, v.name);
    putImplementation(p + 352);
    finishTag(p, ImplementationUseVolume, location, 512 - 16);
}

void writePartition(char *p, quint32 location, const Volume &v)
{
    memset(p, 0, kSector);
    putLe32(p + 16, 3);
    putLe16(p + 20, 1); // allocated
    putLe16(p + 22, 0); // partition number
    putRegid(p + 24, "+NSR03", Suffix::None);
    putLe32(p + 184, 1); // read only
    putLe32(p + 188, v.partitionStart);
    putLe32(p + 192, v.partitionLength);
    putImplementation(p + 196);
    finishTag(p, Partition, location, 512 - 16);
}

void writeLogicalVolume(char *p, quint32 location, const Volume &v)
{
    memset(p, 0, kSector);
    putLe32(p + 16, 4);
    putCharspec(p + 20);
    putDstring(p + 84, 128, v.name);
    putLe32(p + 212, kSector);
    putDomain(p + 216);
    putLongAd(p + 248, 2 * kSector, v.fileSetBlock);
    putLe32(p + 264, 6); // map table length
    putLe32(p + 268, 1); // one map
    putImplementation(p + 272);
    putExtent(p + 432, 2 * kSector, kIntegritySequence);
    // Type 1 map: the partition of this volume, as it is.
    p[440] = 1;
    p[441] = 6;
    putLe16(p + 442, 1);
    putLe16(p + 444, 0);
    finishTag(p, LogicalVolume, location, 446 - 16);
}

void writeUnallocatedSpace(char *p, quint32 location)
{
    memset(p, 0, kSector);
    putLe32(p + 16, 5);
    putLe32(p + 20, 0); // a closed disc: no free space
    finishTag(p, UnallocatedSpace, location, 24 - 16);
}

void writeTerminating(char *p, quint32 location)
{
    memset(p, 0, kSector);
    finishTag(p, Terminating, location, 512 - 16);
}

void writeIntegrity(char *p, quint32 location, const Volume &v)
{
    memset(p, 0, kSector);
    putTimestamp(p + 16, v.recorded);
    putLe32(p + 28, 1); // closed
    putLe64(p + 40, v.nextUniqueId);
    putLe32(p + 72, 1);  // partitions
    putLe32(p + 76, 46); // implementation use length
    putLe32(p + 80, 0);  // free blocks
    putLe32(p + 84, v.partitionLength);
    char *use = p + 88;
    putImplementation(use);
    putLe32(use + 32, v.files);
    putLe32(use + 36, v.directories);
    putLe16(use + 40, kUdfRevision); // the oldest revision that reads it,
    putLe16(use + 42, kUdfRevision); // that may write to it,
    putLe16(use + 44, kUdfRevision); // and the newest that did
    finishTag(p, LogicalVolumeIntegrity, location, 88 + 46 - 16);
}

void writeSequence(char *image, quint32 first, const Volume &v)
{
    char *p = image + qint64(first) * kSector;
    writePrimaryVolume(p, first, v);
    writeImplementationUse(p + kSector, first + 1, v);
    writePartition(p + 2 * kSector, first + 2, v);
    writeLogicalVolume(p + 3 * kSector, first + 3, v);
    writeUnallocatedSpace(p + 4 * kSector, first + 4);
    writeTerminating(p + 5 * kSector, first + 5);
}

} // namespace

namespace {
// A byte at a time: every file entry and identifier carries a CRC, tens of thousands.
struct CrcTable
{
    quint16 entries[256];
    CrcTable()
    {
        for (int byte = 0; byte < 256; ++byte) {
            quint16 crc = quint16(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            entries[byte] = crc;
        }
    }
};
} // namespace

quint16 crc16(const char *p, int length)
{
    static const CrcTable table;
    quint16 crc = 0;
    for (int i = 0; i < length; ++i)
        crc = quint16((crc << 8) ^ table.entries[((crc >> 8) ^ quint8(p[i])) & 0xFF]);
    return crc;
}

void finishTag(char *p, quint16 identifier, quint32 location, int bodyLength)
{
    putLe16(p, identifier);
    putLe16(p + 2, kDescriptorVersion);
    p[4] = 0;
    p[5] = 0;
    putLe16(p + 6, 1); // tag serial number, the same throughout the volume
    putLe16(p + 8, crc16(p + 16, bodyLength));
    putLe16(p + 10, quint16(bodyLength));
    putLe32(p + 12, location);
    quint8 sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = quint8(sum + quint8(p[i]));
    p[4] = char(sum);
}

QByteArray compressed(const QString &text)
{
    bool narrow = true;
    for (const QChar c : text)
        narrow = narrow && c.unicode() < 0x100;
    QByteArray out;
    out.reserve(1 + text.size() * (narrow ? 1 : 2));
    out += char(narrow ? 8 : 16);
    for (const QChar c : text) {
        if (!narrow)
            out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xFF);
    }
    return out;
}

void putDstring(char *p, int fieldLength, const QString &text)
{
    memset(p, 0, size_t(fieldLength));
    if (text.isEmpty())
        return;
    QString fitted = text;
    QByteArray bytes = compressed(fitted);
    while (bytes.size() > fieldLength - 1) {
        fitted.chop(1);
        bytes = compressed(fitted);
    }
    memcpy(p, bytes.constData(), size_t(bytes.size()));
    p[fieldLength - 1] = char(bytes.size());
}

static int compressedLength(const QString &name)
{
    for (const QChar c : name)
        if (c.unicode() >= 0x100)
            return 1 + 2 * name.size();
    return 1 + name.size();
}

// Cuts name to fit 255 compressed bytes, keeping a short extension.
static QString fitted(const QString &name)
{
    if (compressedLength(name) <= 255)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString base = name.left(name.size() - ext.size());
    while (!base.isEmpty() && compressedLength(base + ext) > 255)
        base.chop(1);
    return base + ext;
}

QString fileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += QLatin1Char('_');
            ++i;
        } else if (c.isSurrogate() || c.unicode() == 0 || c.unicode() == '/') {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
    out = fitted(out);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString uniqueFileName(const QString &wanted, TakenNames<QString> &taken)
{
    return uniqueWithCounter(wanted, taken, [](const QString &name) { return compressedLength(name) <= 255; });
}

void writeRecognitionSequence(char *p)
{
    memset(p, 0, size_t(kRecognitionSectors) * kSector);
    const char *ids[] = {"BEA01", "NSR03", "TEA01"};
    for (int k = 0; k < kRecognitionSectors; ++k) {
        char *d = p + k * kSector;
        d[0] = 0;
        memcpy(d + 1, ids[k], 5);
        d[6] = 1;
    }
}

void writeVolumeSequences(char *image, const Volume &volume)
{
    writeSequence(image, kMainSequence, volume);
    writeSequence(image, kReserveSequence, volume);
    char *p = image + qint64(kIntegritySequence) * kSector;
    writeIntegrity(p, kIntegritySequence, volume);
    writeTerminating(p + kSector, kIntegritySequence + 1);
    writeAnchor(image + qint64(kAnchorSector) * kSector, kAnchorSector);
}

void writeAnchor(char *p, quint32 location)
{
    memset(p, 0, kSector);
    putExtent(p + 16, kSequenceSectors * kSector, kMainSequence);
    putExtent(p + 24, kSequenceSectors * kSector, kReserveSequence);
    finishTag(p, AnchorPointer, location, 512 - 16);
}

void writeFileSet(char *p, quint32 block, const Volume &v)
{
    memset(p, 0, 2 * kSector);
    putTimestamp(p + 16, v.recorded);
    putLe16(p + 28, 3); // interchange level
    putLe16(p + 30, 3);
    putLe32(p + 32, 1);
    putLe32(p + 36, 1);
    putLe32(p + 40, 0); // file set number
    putLe32(p + 44, 0);
    putCharspec(p + 48);
    putDstring(p + 112, 128, v.name);
    putCharspec(p + 240);
    putDstring(p + 304, 32, v.name);
    putLongAd(p + 400, kSector, v.rootBlock);
    putDomain(p + 416);
    finishTag(p, FileSet, block, 512 - 16);
    writeTerminating(p + kSector, block + 1);
}

int putFileIdentifier(char *p, quint32 block, quint8 characteristics, const QByteArray &name,
                      quint32 entryBlock, quint32 uniqueId)
{
    const int length = (38 + name.size() + 3) / 4 * 4;
    if (!p)
        return length;
    memset(p, 0, size_t(length));
    putLe16(p + 16, 1); // file version
    p[18] = char(characteristics);
    p[19] = char(name.size());
    putLongAd(p + 20, kSector, entryBlock, uniqueId);
    putLe16(p + 36, 0); // no implementation use
    memcpy(p + 38, name.constData(), size_t(name.size()));
    finishTag(p, FileIdentifier, block, length - 16);
    return length;
}

void writeFileEntry(char *p, quint32 block, const Entry &e)
{
    memset(p, 0, kSector);
    // ICB tag: strategy 4 (one entry), the file type, short allocation descriptors.
    putLe16(p + 16 + 4, 4);
    putLe16(p + 16 + 8, 1);
    p[16 + 11] = char(e.type);
    putLe16(p + 16 + 18, 0);
    putLe32(p + 36, 0); // owner and group 0, as the Rock Ridge entries say
    putLe32(p + 40, 0);
    // Read (and for folders and programs run) for everyone; a disc is not written again.
    const quint32 readAll = 0x04 | (0x04 << 5) | (0x04 << 10);
    const quint32 runAll = 0x01 | (0x01 << 5) | (0x01 << 10);
    putLe32(p + 44, readAll | (e.type == Entry::Directory || e.executable ? runAll : 0));
    putLe16(p + 48, e.links);
    putLe64(p + 56, e.length);
    putLe64(p + 64, (e.length + kSector - 1) / kSector);
    putTimestamp(p + 72, e.modified); // access, modification and attribute times alike
    memcpy(p + 84, p + 72, 12);
    memcpy(p + 96, p + 72, 12);
    putLe32(p + 108, 1); // checkpoint
    putImplementation(p + 128);
    putLe64(p + 160, e.uniqueId);
    putLe32(p + 168, 0); // no extended attributes
    int descriptors = 0;
    char *ad = p + 176;
    quint64 left = e.length;
    quint32 at = e.dataBlock;
    while (left > 0) {
        const quint32 piece = quint32(qMin<quint64>(left, kMaxExtent));
        putLe32(ad + descriptors, piece);
        putLe32(ad + descriptors + 4, at);
        descriptors += 8;
        at += kMaxExtent / kSector;
        left -= piece;
    }
    putLe32(p + 172, quint32(descriptors));
    finishTag(p, FileEntry, block, 176 + descriptors - 16);
}

} // namespace iso::udf
