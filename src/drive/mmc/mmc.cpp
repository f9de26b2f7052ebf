/*
 * Builds SCSI MMC command descriptor blocks and decodes drive replies as pure byte work, with no
 * I/O. Every builder starts from make(), which creates a zeroed CDB with the opcode, data
 * direction, transfer length and time-out set; the builder then writes its own fields with the
 * big-endian put helpers. Decoders read replies with be16 and be32, which return 0 past the end.
 * Their walks are bounded by both the length the drive claims and the bytes that actually came.
 * The write-parameter functions encode, patch and decode mode page 05h, sharing putCodes for the
 * catalog and ISRC fields, while the speed helpers turn kB/s into the multiples users know.
 */
#include "drive/mmc/mmc.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace mmc {

// A read that would pass the end yields 0 instead of touching memory, so a short reply decodes to
// zero fields rather than failing.
quint16 be16(const QByteArray &b, int at)
{
    if (at + 2 > b.size())
        return 0;
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

// As be16, but for four bytes; it gives 0 when fewer than four bytes remain at at.
quint32 be32(const QByteArray &b, int at)
{
    if (at + 4 > b.size())
        return 0;
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16)
           | (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
}

// No bounds check here: the caller sizes b to hold at + 2 bytes, and every caller in this
// namespace writes into a zeroed buffer made long enough beforehand.
void putBe16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

// Same precondition as putBe16, for at + 4 bytes.
void putBe32(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

namespace profile {
bool isCd(quint16 p) { return p >= CdRom && p <= CdRw; }
// Any profile from 0010h up to 002Fh counts as DVD, so DVD+R DL (002Bh) is included, and so are
// numbers in that range with no named constant.
bool isDvd(quint16 p) { return (p >= DvdRom && p <= 0x002F); }
bool isOverwritable(quint16 p)
{
    return p == DvdPlusRw || p == DvdRam || p == BdRe || p == DvdRwRestricted;
}
bool isBlankable(quint16 p) { return p == CdRw || p == DvdRwSeq; }
bool isSequentialWritable(quint16 p)
{
    return p == CdR || p == CdRw || p == DvdRSeq || p == DvdRwSeq || p == DvdRDlSeq
           || p == DvdPlusR || p == DvdPlusRDl || p == BdRSrm;
}
// BD-ROM (0040h) up to 004Fh, which takes in BD-R and BD-RE.
bool isBd(quint16 p) { return p >= BdRom && p <= 0x004F; }
bool nwaFromLastTrack(quint16 p)
{
    return p == DvdRSeq || p == DvdRwSeq || p == DvdRDlSeq || p == BdRSrm;
}
bool usesWriteParametersPage(quint16 p)
{
    return p == CdR || p == CdRw || p == DvdRSeq || p == DvdRwSeq || p == DvdRDlSeq;
}
// Example: DVD-R sequential gives 16, so writes of 2048-byte sectors go in 32 KiB units at
// multiples of 16; BD gives 32 (64 KiB); CD, DVD+RW and DVD-RAM give 1.
int writeAlignmentBlocks(quint16 p)
{
    if (p == DvdRwRestricted || p == DvdRSeq || p == DvdRwSeq || p == DvdRDlSeq)
        return 16; // one ECC block
    if (isBd(p))
        return 32; // one cluster
    return 1;
}
QString name(quint16 p)
{
    switch (p) {
    case None: return QStringLiteral("no medium");
    case CdRom: return QStringLiteral("CD-ROM");
    case CdR: return QStringLiteral("CD-R");
    case CdRw: return QStringLiteral("CD-RW");
    case DvdRom: return QStringLiteral("DVD-ROM");
    case DvdRSeq: return QStringLiteral("DVD-R");
    case DvdRam: return QStringLiteral("DVD-RAM");
    case DvdRwRestricted: return QStringLiteral("DVD-RW (restricted overwrite)");
    case DvdRwSeq: return QStringLiteral("DVD-RW");
    case DvdRDlSeq: return QStringLiteral("DVD-R DL");
    case DvdPlusRw: return QStringLiteral("DVD+RW");
    case DvdPlusR: return QStringLiteral("DVD+R");
    case DvdPlusRDl: return QStringLiteral("DVD+R DL");
    case BdRom: return QStringLiteral("BD-ROM");
    case BdRSrm: return QStringLiteral("BD-R");
    case BdRe: return QStringLiteral("BD-RE");
    // Unknown profiles fall back to a four-digit hex form, so 0050h prints as "profile 0x0050".
    default: return QStringLiteral("profile 0x%1").arg(p, 4, 16, QLatin1Char('0'));
    }
}
} // namespace profile

// The shared base of every builder: a zeroed CDB of length bytes with only the opcode set. data is
// the byte count the transport moves, kept apart from any allocation field the builder later
// writes into the CDB.
static ScsiCommand make(int length, quint8 opcode, DataDirection dir, int data, int timeoutMs)
{
    ScsiCommand c;
    c.cdb = QByteArray(length, '\0');
    c.cdb[0] = char(opcode);
    c.direction = dir;
    c.dataLength = data;
    c.timeoutMs = timeoutMs;
    return c;
}

ScsiCommand testUnitReady()
{
    return make(6, op::TestUnitReady, DataDirection::None, 0, timeout::Quick);
}

ScsiCommand requestSense(int allocation)
{
    ScsiCommand c = make(6, op::RequestSense, DataDirection::In, allocation, timeout::Quick);
    // REQUEST SENSE's allocation length is one byte, so a value above 255 keeps only its low byte
    // in the CDB, while dataLength keeps the full value.
    c.cdb[4] = char(allocation);
    return c;
}

ScsiCommand inquiry(int allocation)
{
    ScsiCommand c = make(6, op::Inquiry, DataDirection::In, allocation, timeout::Quick);
    // INQUIRY's allocation length occupies bytes 3-4.
    putBe16(c.cdb, 3, quint16(allocation));
    return c;
}

ScsiCommand getConfigurationCurrent(int allocation)
{
    // RT = 01b: the current features only; starting feature 0 (profile list).
    ScsiCommand c = make(10, op::GetConfiguration, DataDirection::In, allocation, timeout::Query);
    c.cdb[1] = 0x01;
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand getConfigurationFeature(quint16 feature, int allocation)
{
    ScsiCommand c = make(10, op::GetConfiguration, DataDirection::In, allocation, timeout::Query);
    c.cdb[1] = 0x02;
    // The starting feature number goes in bytes 2-3; with RT = 10b only that feature comes back.
    putBe16(c.cdb, 2, feature);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand readDiscInformation(int allocation)
{
    ScsiCommand c = make(10, op::ReadDiscInformation, DataDirection::In, allocation, timeout::Query);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand readTrackInformation(quint32 address, int addressType, int allocation)
{
    ScsiCommand c = make(10, op::ReadTrackInformation, DataDirection::In, allocation, timeout::Query);
    // Only the two low bits of addressType reach the CDB; address, a track number or an LBA by
    // that type, fills bytes 2-5.
    c.cdb[1] = char(addressType & 0x03);
    putBe32(c.cdb, 2, address);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand modeSense10(quint8 page, int allocation)
{
    // DBD set: no block descriptors, so the page follows the 8-byte header directly.
    ScsiCommand c = make(10, op::ModeSense10, DataDirection::In, allocation, timeout::Query);
    c.cdb[1] = 0x08;
    // The page code takes six bits; the page-control bits above it stay 00b, asking for current
    // values.
    c.cdb[2] = char(page & 0x3F);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand modeSelect10(int parameterLength)
{
    // PF set: the parameter list holds pages in the MMC page format.
    ScsiCommand c = make(10, op::ModeSelect10, DataDirection::Out, parameterLength, timeout::Query);
    c.cdb[1] = 0x10;
    putBe16(c.cdb, 7, quint16(parameterLength));
    return c;
}

ScsiCommand write10(quint32 lba, quint16 blocks, int blockSize)
{
    // The transfer is blocks times blockSize: 16 blocks of 2048 bytes move 32768 bytes. blocks is
    // 16 bits, so one command carries at most 65535 blocks.
    ScsiCommand c = make(10, op::Write10, DataDirection::Out, blocks * blockSize, timeout::Write);
    putBe32(c.cdb, 2, lba);
    putBe16(c.cdb, 7, blocks);
    return c;
}

ScsiCommand readCapacity()
{
    return make(10, op::ReadCapacity, DataDirection::In, 8, timeout::Read);
}

ScsiCommand read10(quint32 lba, quint16 blocks, int blockSize)
{
    ScsiCommand c = make(10, op::Read10, DataDirection::In, blocks * blockSize, timeout::Read);
    putBe32(c.cdb, 2, lba);
    putBe16(c.cdb, 7, blocks);
    return c;
}

ScsiCommand readCdAudio(quint32 lba, quint16 blocks)
{
    // Each sector read this way is 2352 bytes. The 24-bit transfer length in bytes 6-8 takes its
    // top byte from blocks >> 16, which is 0 for a quint16.
    ScsiCommand c = make(12, op::ReadCd, DataDirection::In, blocks * 2352, timeout::Read);
    c.cdb[1] = char(1 << 2); // expected sector type: CD-DA
    putBe32(c.cdb, 2, lba);
    c.cdb[6] = char(blocks >> 16);
    c.cdb[7] = char(blocks >> 8);
    c.cdb[8] = char(blocks);
    c.cdb[9] = char(0x10); // user data only
    return c;
}

ScsiCommand readCdRaw(quint32 lba, quint16 blocks)
{
    ScsiCommand c = make(12, op::ReadCd, DataDirection::In, blocks * 2352, timeout::Read);
    putBe32(c.cdb, 2, lba); // expected sector type 0: whatever the sector is
    c.cdb[6] = char(blocks >> 16);
    c.cdb[7] = char(blocks >> 8);
    c.cdb[8] = char(blocks);
    c.cdb[9] = char(0xF8); // sync, all headers, user data, EDC and ECC
    return c;
}

ScsiCommand readCdQ(quint32 lba)
{
    ScsiCommand c = make(12, op::ReadCd, DataDirection::In, 16, timeout::Read);
    putBe32(c.cdb, 2, lba);
    // A transfer length of one block. Byte 9 stays 0, so no main-channel bytes come, and byte 10
    // selects the 16-byte formatted Q.
    c.cdb[8] = 1;
    c.cdb[10] = 2; // formatted Q, no main channel
    return c;
}

ScsiCommand readSubChannel(int format, int track, int allocation)
{
    ScsiCommand c = make(10, op::ReadSubChannel, DataDirection::In, allocation, timeout::Quick);
    c.cdb[2] = 0x40; // Q data
    c.cdb[3] = char(format);
    // The track number is used by format 3 (a track's ISRC).
    c.cdb[6] = char(track);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand readDiscStructure(int format, int allocation)
{
    ScsiCommand c = make(12, op::ReadDiscStructure, DataDirection::In, allocation, timeout::Quick);
    // The format code is in byte 7 and the allocation length in bytes 8-9.
    c.cdb[7] = char(format);
    putBe16(c.cdb, 8, quint16(allocation));
    return c;
}

ScsiCommand readBufferCapacity()
{
    ScsiCommand c = make(10, op::ReadBufferCapacity, DataDirection::In, 12, timeout::Quick);
    // Allocation fixed at 12 bytes: the 4-byte header plus the buffer length and free-byte fields.
    putBe16(c.cdb, 7, 12);
    return c;
}

namespace speed {
// Examples: on CD 7056 kB/s is 7056 / 176.4 = 40x; on DVD 11080 kB/s is 8x; a BD at 4495.5 kB/s is
// 1x.
double oneX(quint16 profile)
{
    if (profile::isBd(profile))
        return 4495.5;
    if (profile::isDvd(profile))
        return 1385.0;
    return 176.4;
}

double times(quint16 profile, quint32 kBps)
{
    // Rounds to one decimal: 2822 kB/s on CD is 15.997..., times 10 is 159.98, rounded to 160,
    // giving 16.0.
    return std::round(double(kBps) / oneX(profile) * 10.0) / 10.0;
}
} // namespace speed

// Drops zeros, sorts in descending order, then removes adjacent repeats; sorting first is what
// lets std::unique remove every duplicate. Example: {0, 4234, 11080, 4234} becomes {11080, 4234}.
static QVector<quint32> fastestFirst(QVector<quint32> speeds)
{
    speeds.removeAll(0);
    std::sort(speeds.begin(), speeds.end(), std::greater<quint32>());
    speeds.erase(std::unique(speeds.begin(), speeds.end()), speeds.end());
    return speeds;
}

ScsiCommand getWriteSpeeds(int maxDescriptors)
{
    // Room for the 8-byte header plus 16 bytes per descriptor: 32 descriptors ask for 520 bytes.
    // The descriptor count goes in bytes 8-9.
    ScsiCommand c = make(12, op::GetPerformance, DataDirection::In, 8 + 16 * maxDescriptors, timeout::Quick);
    putBe16(c.cdb, 8, quint16(maxDescriptors));
    c.cdb[10] = 0x03; // write speed descriptors
    return c;
}

QVector<quint32> decodeWriteSpeeds(const QByteArray &data)
{
    QVector<quint32> speeds;
    if (data.size() < 8)
        return speeds;
    // The length counts what follows it; a drive may claim more than it sent.
    const qint64 end = qMin<qint64>(data.size(), qint64(be32(data, 0)) + 4);
    // Each 16-byte write speed descriptor has its write speed in its last four bytes (offset 12);
    // a partial descriptor at the end is ignored.
    for (qint64 at = 8; at + 16 <= end; at += 16)
        speeds << be32(data, int(at) + 12);
    return fastestFirst(speeds);
}

quint32 decodeWriteSpeedEnd(const QByteArray &data)
{
    // Needs the header and one whole descriptor (24 bytes), both received and claimed; the first
    // descriptor's end LBA is its bytes 4-7, offset 12 of the reply.
    if (data.size() < 24 || qint64(be32(data, 0)) + 4 < 24)
        return 0;
    return be32(data, 12);
}

ScsiCommand getWritePerformance()
{
    ScsiCommand c = make(12, op::GetPerformance, DataDirection::In, 24, timeout::Quick);
    c.cdb[1] = 0x04; // write performance, nominal
    putBe16(c.cdb, 8, 1);
    c.cdb[10] = 0x00; // performance
    return c;
}

quint32 decodeWritePerformance(const QByteArray &data)
{
    if (data.size() < 24 || qint64(be32(data, 0)) + 4 < 24)
        return 0;
    // A performance descriptor holds start LBA, start performance, end LBA and end performance;
    // offset 20 is the first descriptor's end performance.
    return be32(data, 20);
}

// Page 2Ah in a MODE SENSE(10) reply: where it starts and how long it says it is.
static int capabilitiesPage(const QByteArray &modeSense, int *length)
{
    if (modeSense.size() < 8)
        return -1;
    const int at = 8 + be16(modeSense, 6); // after the block descriptors
    // The low six bits must be 2Ah and the PS bit above them is ignored; at + 2 bounds the code
    // and length bytes read here.
    if (at + 2 > modeSense.size() || (quint8(modeSense[at]) & 0x3F) != 0x2A)
        return -1;
    *length = qMin(int(quint8(modeSense[at + 1])) + 2, int(modeSense.size()) - at);
    return at;
}

QVector<quint32> decodeCapabilityWriteSpeeds(const QByteArray &modeSense)
{
    QVector<quint32> speeds;
    int length = 0;
    const int at = capabilitiesPage(modeSense, &length);
    // The descriptor count is at offset 30 and the descriptors start at 32, so a page shorter than
    // 32 bytes gives none.
    if (at < 0 || length < 32)
        return speeds;
    const int count = be16(modeSense, at + 30);
    // Each 4-byte descriptor holds its speed in its last two bytes; the loop stops at the count or
    // the page's end, whichever comes first. Example: count 3 on a 40-byte page reads descriptors
    // 0 and 1 only.
    for (int i = 0; i < count && 32 + 4 * i + 4 <= length; ++i)
        speeds << be16(modeSense, at + 32 + 4 * i + 2);
    return fastestFirst(speeds);
}

quint32 decodeCurrentWriteSpeed(const QByteArray &modeSense)
{
    int length = 0;
    const int at = capabilitiesPage(modeSense, &length);
    // MMC-3's "current write speed selected"; the older field at 20 is obsolete.
    return at >= 0 && length >= 30 ? be16(modeSense, at + 28) : 0;
}

ScsiCommand setCdSpeed(quint16 writeKBps)
{
    ScsiCommand c = make(12, op::SetCdSpeed, DataDirection::None, 0, timeout::Quick);
    putBe16(c.cdb, 2, 0xFFFF); // read: as fast as it can
    putBe16(c.cdb, 4, writeKBps);
    return c;
}

ScsiCommand setCdReadSpeed(quint16 readKBps)
{
    ScsiCommand c = make(12, op::SetCdSpeed, DataDirection::None, 0, timeout::Quick);
    putBe16(c.cdb, 2, readKBps);
    // Write speed left at 0xFFFF, the drive's fastest.
    putBe16(c.cdb, 4, 0xFFFF);
    return c;
}

ScsiCommand setStreaming()
{
    ScsiCommand c = make(12, op::SetStreaming, DataDirection::Out, 28, timeout::Quick);
    c.cdb[8] = 0x00; // performance descriptor
    // The parameter list is one 28-byte descriptor, and its length goes in bytes 9-10.
    putBe16(c.cdb, 9, 28);
    return c;
}

QByteArray streamingDescriptor(quint32 endLba, quint32 writeKBps)
{
    QByteArray d(28, '\0');
    // Bytes 4-7, the start LBA, stay 0; bytes 8-11 hold the end LBA.
    putBe32(d, 8, endLba);
    // So many kB in 1000 ms: the speed itself. Reading stays as fast as the drive can: the
    // check after a slow burn need not be slow too.
    putBe32(d, 12, 0xFFFFFFFFu / 1000);
    putBe32(d, 16, 1000);
    // Write size over a 1000 ms write time: writeKBps of 7056 asks for 40x on CD.
    putBe32(d, 20, writeKBps);
    putBe32(d, 24, 1000);
    return d;
}

ScsiCommand readToc(int format, int allocation)
{
    ScsiCommand c = make(10, op::ReadToc, DataDirection::In, allocation, timeout::Query);
    // The format takes the low four bits of byte 2. The MSF bit in byte 1 stays clear, so
    // addresses come back as LBAs.
    c.cdb[2] = char(format & 0x0F);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

qint64 decodeLeadInStart(const QByteArray &atip)
{
    if (atip.size() < 11)
        return 0;
    // ATIP bytes 8-10 hold the lead-in start as minutes, seconds and frames.
    const int m = quint8(atip[8]), s = quint8(atip[9]), f = quint8(atip[10]);
    // Minutes of 90 and more lie before LBA 0: they count back from 100 minutes.
    return m >= 90 ? qint64(m * 60 + s) * 75 + f - 450150 : 0;
}

ScsiCommand sendCueSheet(int bytes)
{
    ScsiCommand c = make(10, op::SendCueSheet, DataDirection::Out, bytes, timeout::Immediate);
    // The cue sheet length is 24 bits in bytes 6-8.
    c.cdb[6] = char(bytes >> 16);
    c.cdb[7] = char(bytes >> 8);
    c.cdb[8] = char(bytes);
    return c;
}

ScsiCommand synchronizeCache(bool immediate, int timeoutMs)
{
    // An explicit timeoutMs wins; otherwise IMMED gets the shorter Immediate wait and a blocking
    // flush gets the long Synchronize one.
    ScsiCommand c = make(10, op::SynchronizeCache, DataDirection::None, 0,
                         timeoutMs > 0 ? timeoutMs : immediate ? timeout::Immediate : timeout::Synchronize);
    // IMMED is bit 1 of byte 1 for this command.
    c.cdb[1] = immediate ? 0x02 : 0x00;
    return c;
}

ScsiCommand closeTrackSession(int function, quint16 number, bool immediate)
{
    ScsiCommand c = make(10, op::CloseTrackSession, DataDirection::None, 0,
                         immediate ? timeout::Immediate : timeout::Close);
    // Here IMMED is bit 0 of byte 1; the function's three low bits go in byte 2 and the track or
    // session number in bytes 4-5.
    c.cdb[1] = immediate ? 0x01 : 0x00;
    c.cdb[2] = char(function & 0x07);
    putBe16(c.cdb, 4, number);
    return c;
}

ScsiCommand blank(int type, bool immediate)
{
    // Without IMMED the drive answers only when erasing ends, so minimal blanking waits up to 5
    // minutes and any other type up to 2 hours.
    const int wait = immediate ? timeout::ImmediateBlank
                               : (type == 1 ? timeout::MinimalBlank : timeout::FullBlank);
    ScsiCommand c = make(12, op::Blank, DataDirection::None, 0, wait);
    // The blanking type is in the three low bits and IMMED in bit 4 of byte 1: minimal with IMMED
    // gives 11h.
    c.cdb[1] = char((type & 0x07) | (immediate ? 0x10 : 0x00));
    return c;
}

ScsiCommand preventAllowMediumRemoval(bool prevent)
{
    ScsiCommand c = make(6, op::PreventAllowRemoval, DataDirection::None, 0, timeout::Quick);
    c.cdb[4] = prevent ? 0x01 : 0x00;
    return c;
}

ScsiCommand loadOrEject(bool load)
{
    // A tray takes seconds to move: the drive answers when it has.
    ScsiCommand c = make(6, op::StartStopUnit, DataDirection::None, 0, timeout::Query);
    // LoEj (bit 1) with Start (bit 0): 03h loads the tray, 02h ejects it.
    c.cdb[4] = char(0x02 | (load ? 0x01 : 0x00));
    return c;
}

ScsiCommand readFormatCapacities(int allocation)
{
    ScsiCommand c = make(10, op::ReadFormatCapacities, DataDirection::In, allocation, timeout::Query);
    putBe16(c.cdb, 7, quint16(allocation));
    return c;
}

ScsiCommand formatUnit()
{
    // The parameter list is always 12 bytes: a 4-byte header and one 8-byte descriptor, as
    // formatList builds it.
    ScsiCommand c = make(6, op::FormatUnit, DataDirection::Out, 12, timeout::Format);
    c.cdb[1] = 0x11; // FmtData, format code 001b
    return c;
}

QByteArray formatList(quint32 blocks, quint8 formatType, quint32 parameter)
{
    QByteArray list(12, '\0');
    list[1] = 0x02; // IMMED: the drive formats on its own, we poll
    // The format descriptor length: one 8-byte descriptor follows.
    putBe16(list, 2, 8);
    putBe32(list, 4, blocks);
    // The format type takes the upper six bits of byte 8: type 26h becomes 98h.
    list[8] = char(formatType << 2);
    // The type-dependent parameter is 24 bits; higher bits are dropped.
    list[9] = char(parameter >> 16);
    list[10] = char(parameter >> 8);
    list[11] = char(parameter);
    return list;
}

ScsiCommand reserveTrack(quint32 blocks)
{
    ScsiCommand c = make(10, op::ReserveTrack, DataDirection::None, 0, timeout::Immediate);
    // The reservation size goes in bytes 5-8.
    putBe32(c.cdb, 5, blocks);
    return c;
}

static QString asciiField(const QByteArray &data, int at, int length)
{
    // Fixed-width INQUIRY text is space-padded, hence the trim; a reply shorter than the field
    // gives a shorter or empty string.
    return QString::fromLatin1(data.mid(at, length)).trimmed();
}

Inquiry decodeInquiry(const QByteArray &data)
{
    Inquiry inq;
    // An empty reply leaves peripheralType at 1Fh and the strings empty.
    if (data.isEmpty())
        return inq;
    inq.peripheralType = quint8(data[0]) & 0x1F;
    inq.vendor = asciiField(data, 8, 8);
    inq.product = asciiField(data, 16, 16);
    inq.revision = asciiField(data, 32, 4);
    return inq;
}

quint16 decodeCurrentProfile(const QByteArray &data)
{
    // The current profile is in bytes 6-7 of the feature header; a reply under 8 bytes counts as
    // no medium.
    return data.size() >= 8 ? be16(data, 6) : profile::None;
}

DiscInformation decodeDiscInformation(const QByteArray &data)
{
    DiscInformation info;
    // The length in bytes 0-1 must cover at least bytes 2-11, so a reply claiming less than 10
    // stays not valid.
    if (data.size() < 12 || be16(data, 0) < 10)
        return info;
    info.valid = true;
    const quint8 b2 = quint8(data[2]);
    info.discStatus = b2 & 0x03;
    info.lastSessionState = (b2 >> 2) & 0x03;
    info.erasable = b2 & 0x10;
    info.firstTrack = quint8(data[3]);
    // Counts join a low byte early in the reply with a high byte at 9, 10 or 11: byte 4 = 2 with
    // byte 9 = 1 gives 258 sessions.
    info.sessions = quint8(data[4]) | (data.size() > 9 ? quint8(data[9]) << 8 : 0);
    info.firstTrackInLastSession = quint8(data[5]) | (data.size() > 10 ? quint8(data[10]) << 8 : 0);
    info.lastTrackInLastSession = quint8(data[6]) | (data.size() > 11 ? quint8(data[11]) << 8 : 0);
    info.backgroundFormat = quint8(data[7]) & 0x03;
    return info;
}

TrackInformation decodeTrackInformation(const QByteArray &data)
{
    TrackInformation t;
    if (data.size() < 28)
        return t;
    t.valid = true;
    // Track and session numbers join a low byte at 2 or 3 with a high byte at 32 or 33, used only
    // when the reply reaches that far.
    t.track = quint8(data[2]) | (data.size() > 32 ? quint8(data[32]) << 8 : 0);
    t.session = quint8(data[3]) | (data.size() > 33 ? quint8(data[33]) << 8 : 0);
    t.trackMode = quint8(data[5]) & 0x0F;
    t.blank = quint8(data[6]) & 0x40;
    t.dataMode = quint8(data[6]) & 0x0F;
    // NWA_V: nextWritable means something only when this bit is set.
    t.nwaValid = quint8(data[7]) & 0x01;
    t.start = be32(data, 8);
    t.nextWritable = be32(data, 12);
    t.freeBlocks = be32(data, 16);
    // Bytes 20-23 are skipped; bytes 24-27 hold the track size.
    t.size = be32(data, 24);
    return t;
}

IncrementalFeature decodeIncrementalFeature(const QByteArray &data)
{
    IncrementalFeature f;
    // Walk the descriptors after the 8-byte header; RT=10b may still return others.
    // The drive's length, whatever it claims, never past the bytes that came.
    const int end = int(qMin<qint64>(data.size(), qint64(be32(data, 0)) + 4));
    // Each descriptor is a 4-byte header (code in 0-1, flags in 2, additional length in 3) plus
    // that many bytes, so stepping by 4 + length reaches the next one.
    for (int at = 8; at + 4 <= end;) {
        const int length = quint8(data[at + 3]);
        if (be16(data, at) == 0x0021) {
            f.present = true;
            f.current = quint8(data[at + 2]) & 0x01;
            // Byte 7 counts the link sizes listed from byte 8; the loop stops at that count, the
            // descriptor's own end or the reply's end.
            const int count = at + 7 < end ? quint8(data[at + 7]) : 0;
            for (int i = 0; i < count && at + 8 + i < qMin(end, at + 4 + length); ++i)
                f.linkSizes << quint8(data[at + 8 + i]);
            break;
        }
        at += 4 + length;
    }
    return f;
}

CdMasteringFeature decodeCdMasteringFeature(const QByteArray &data)
{
    CdMasteringFeature f;
    // The drive's length, whatever it claims, never past the bytes that came.
    const int end = int(qMin<qint64>(data.size(), qint64(be32(data, 0)) + 4));
    for (int at = 8; at + 4 <= end;) {
        const int length = quint8(data[at + 3]);
        // Byte 4 must have arrived: it holds SAO in bit 5 and R-W sub-channel in bit 0.
        if (be16(data, at) == 0x002E && at + 4 < end) {
            f.current = quint8(data[at + 2]) & 0x01;
            f.sessionAtOnce = quint8(data[at + 4]) & 0x20;
            f.subchannelRw = quint8(data[at + 4]) & 0x01;
            break;
        }
        at += 4 + length;
    }
    return f;
}

FormatCapacities decodeFormatCapacities(const QByteArray &data)
{
    FormatCapacities c;
    if (data.size() < 12)
        return c;
    // Byte 3 counts the list bytes after the 4-byte header; descriptors are read up to that or the
    // received size, whichever is smaller.
    const int end = qMin(data.size(), 4 + quint8(data[3]));
    c.valid = true;
    // Bytes 4-11 are the current/maximum descriptor: blocks in 4-7, descriptor type in the low two
    // bits of byte 8.
    c.blocks = be32(data, 4);
    c.descriptorType = quint8(data[8]) & 0x03;
    // Each further 8-byte descriptor has blocks in bytes 0-3, the format type in the top six bits
    // of byte 4 and a 24-bit parameter in 5-7.
    for (int at = 12; at + 8 <= end; at += 8)
        c.formats.append({be32(data, at), quint8(quint8(data[at + 4]) >> 2),
                          (quint32(quint8(data[at + 5])) << 16) | (quint32(quint8(data[at + 6])) << 8)
                              | quint8(data[at + 7])});
    return c;
}

int WriteParameters::blockSize() const
{
    // Bytes per block for each data block type: type 8 (mode 1) is 2048 and type 0 (raw) 2352.
    // Types without a case count as 2048.
    switch (dataBlockType) {
    case 0: return 2352;
    case 1: return 2368;
    case 2: return 2448;
    case 3: return 2448;
    case 8: return 2048;
    case 9: return 2336;
    case 10: return 2048;
    case 11: return 2056;
    case 12: return 2324;
    case 13: return 2332;
    default: return 2048;
    }
}

// The catalog number (MCVAL, bytes 17-29 of the page) and ISRC (TCVAL, bytes 33-44),
// or neither, for a page beginning at page in list.
static void putCodes(QByteArray &list, int page, const WriteParameters &p)
{
    // Needs the whole 48-byte span of the page; a shorter list is left as it is.
    if (list.size() < page + 48)
        return;
    // Bytes 16-47 are zeroed first, so a code not given clears one left from an earlier track.
    std::fill(list.begin() + page + 16, list.begin() + page + 48, '\0');
    // Only a catalog of exactly 13 bytes is written, with MCVAL in bit 7 of byte 16; any other
    // length leaves the field clear.
    if (p.catalog.size() == 13) {
        list[page + 16] = char(0x80);
        list.replace(page + 17, 13, p.catalog);
    }
    // Likewise the ISRC needs exactly 12 bytes, with TCVAL in bit 7 of byte 32.
    if (p.isrc.size() == 12) {
        list[page + 32] = char(0x80);
        list.replace(page + 33, 12, p.isrc);
    }
}

QByteArray encodeWriteParametersList(const WriteParameters &p)
{
    // 8-byte mode parameter header (all zero for MODE SELECT: no block descriptors),
    // then the page: code 05h, length 32h.
    const int pageLength = 0x32;
    // 60 bytes in all: an 8-byte header, 2 bytes of page code and length, and a 50-byte page body.
    QByteArray list(8 + 2 + pageLength, '\0');
    const int at = 8;
    list[at] = 0x05;
    list[at + 1] = char(pageLength);
    // Byte 2: BUFE in bit 6, LS_V in bit 5, test write in bit 4, write type in the low nibble;
    // BUFE with SAO gives 42h.
    list[at + 2] = char((p.bufferUnderrunFree ? 0x40 : 0) | (p.linkSizeValid ? 0x20 : 0)
                        | (p.testWrite ? 0x10 : 0) | (p.writeType & 0x0F));
    // Byte 3: multi-session in bits 6-7, FP in bit 5, track mode in the low nibble; the default
    // data track-at-once settings give 04h.
    list[at + 3] = char(((p.multiSession & 0x03) << 6) | (p.fixedPacket ? 0x20 : 0)
                        | (p.trackMode & 0x0F));
    list[at + 4] = char(p.dataBlockType & 0x0F);
    list[at + 5] = char(p.linkSizeValid ? p.linkSize : 0);
    list[at + 8] = char(p.sessionFormat);
    putBe32(list, at + 10, p.packetSize);
    // Bytes 10-13 hold the packet size and 14-15 the audio pause; the default of 150 sectors is
    // two seconds at 75 sectors a second.
    putBe16(list, at + 14, p.audioPause);
    putCodes(list, at, p);
    return list;
}

QByteArray patchWriteParametersList(const QByteArray &sensed, const WriteParameters &p)
{
    if (sensed.size() < 8)
        return QByteArray();
    // The page starts after the drive's block descriptors; 16 page bytes are needed to patch
    // through the audio pause field.
    const int at = 8 + be16(sensed, 6);
    if (sensed.size() < at + 16 || (quint8(sensed[at]) & 0x3F) != 0x05)
        return QByteArray();
    // The page end comes from its length byte, capped at the reply; the page is then moved right
    // after the 8-byte header, which drops any block descriptors.
    const int pageEnd = qMin(sensed.size(), at + 2 + quint8(sensed[at + 1]));
    QByteArray list = sensed.left(8) + sensed.mid(at, pageEnd - at);
    list[0] = 0; // mode data length is reserved in MODE SELECT
    list[1] = 0;
    list[6] = 0; // no block descriptors sent back
    list[7] = 0;
    list[8] = char(quint8(list[8]) & 0x3F); // PS bit is reserved in MODE SELECT
    // Bit 7 of page byte 2 is kept as sensed; the other bits come from p.
    list[10] = char((quint8(list[10]) & 0x80) | (p.bufferUnderrunFree ? 0x40 : 0)
                    | (p.linkSizeValid ? 0x20 : 0) | (p.testWrite ? 0x10 : 0)
                    | (p.writeType & 0x0F));
    list[11] = char(((p.multiSession & 0x03) << 6) | (p.fixedPacket ? 0x20 : 0)
                    | (quint8(list[11]) & 0x10) | (p.trackMode & 0x0F));
    // The upper nibble of page byte 4 is kept.
    list[12] = char((quint8(list[12]) & 0xF0) | (p.dataBlockType & 0x0F));
    // Without LS_V the link size byte stays as the drive sent it.
    if (p.linkSizeValid)
        list[13] = char(p.linkSize);
    list[16] = char(p.sessionFormat);
    putBe32(list, 18, p.packetSize);
    putBe16(list, 22, p.audioPause);
    // putCodes needs 48 page bytes; a shorter sensed page keeps its codes as they were.
    putCodes(list, 8, p);
    return list;
}

bool decodeWriteParameters(const QByteArray &list, WriteParameters *out)
{
    if (list.size() < 8)
        return false;
    // Block descriptors are skipped by the length in bytes 6-7, so both sensed replies and select
    // lists (where it is 0) decode.
    const int blockDescriptors = be16(list, 6);
    const int at = 8 + blockDescriptors;
    if (list.size() < at + 16 || (quint8(list[at]) & 0x3F) != 0x05)
        return false;
    // page is indexed from the page code; the 16-byte check covers every field read up to offset
    // 15.
    const QByteArray page = list.mid(at);
    out->bufferUnderrunFree = quint8(page[2]) & 0x40;
    out->testWrite = quint8(page[2]) & 0x10;
    out->writeType = quint8(page[2]) & 0x0F;
    out->multiSession = (quint8(page[3]) >> 6) & 0x03;
    out->fixedPacket = quint8(page[3]) & 0x20;
    out->trackMode = quint8(page[3]) & 0x0F;
    out->dataBlockType = quint8(page[4]) & 0x0F;
    out->linkSizeValid = quint8(page[2]) & 0x20;
    out->linkSize = quint8(page[5]);
    out->sessionFormat = quint8(page[8]);
    out->packetSize = be32(page, 10);
    out->audioPause = be16(page, 14);
    // A code comes back only when its valid bit is set and its bytes fit; otherwise it is empty,
    // which putCodes treats as none.
    out->catalog = page.size() >= 30 && (quint8(page[16]) & 0x80) ? page.mid(17, 13) : QByteArray();
    out->isrc = page.size() >= 45 && (quint8(page[32]) & 0x80) ? page.mid(33, 12) : QByteArray();
    return true;
}

QByteArray fixedSense(quint8 key, quint8 asc, quint8 ascq, std::optional<quint16> progress)
{
    // Fixed-format sense data: response code 70h, sense key in the low nibble of byte 2,
    // additional length 10 (18 bytes in all), ASC and ASCQ in bytes 12-13.
    QByteArray s(18, '\0');
    s[0] = char(0x70);
    s[2] = char(key & 0x0F);
    s[7] = 10;
    s[12] = char(asc);
    s[13] = char(ascq);
    // With progress, SKSV (bit 7 of byte 15) marks bytes 16-17 as a progress indication out of
    // 65536, so 8000h is halfway.
    if (progress) {
        s[15] = char(0x80);
        putBe16(s, 16, *progress);
    }
    return s;
}

} // namespace mmc
