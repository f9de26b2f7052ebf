#pragma once
#include "drive/scsi.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// MMC command blocks and reply decoders as pure functions (no I/O). Multi-byte fields
// are big-endian on the wire; they are read and written with the byte helpers below.
namespace mmc {

quint16 be16(const QByteArray &b, int at);
quint32 be32(const QByteArray &b, int at);
void putBe16(QByteArray &b, int at, quint16 v);
void putBe32(QByteArray &b, int at, quint32 v);

namespace op {
constexpr quint8 TestUnitReady = 0x00, RequestSense = 0x03, Inquiry = 0x12, Read10 = 0x28,
                 Write10 = 0x2A, SynchronizeCache = 0x35, GetConfiguration = 0x46,
                 ReadDiscInformation = 0x51, ReadTrackInformation = 0x52, ModeSelect10 = 0x55,
                 ModeSense10 = 0x5A, CloseTrackSession = 0x5B, Blank = 0xA1, FormatUnit = 0x04,
                 PreventAllowRemoval = 0x1E, ReadFormatCapacities = 0x23, ReserveTrack = 0x53,
                 StartStopUnit = 0x1B, ReadCapacity = 0x25, ReadToc = 0x43,
                 GetEventStatus = 0x4A, SendOpcInformation = 0x54, ReadBufferCapacity = 0x5C,
                 SendCueSheet = 0x5D, GetPerformance = 0xAC, ReadDiscStructure = 0xAD, ReadSubChannel = 0x42,
                 SetStreaming = 0xB6, SetCdSpeed = 0xBB, MechanismStatus = 0xBD, ReadCd = 0xBE;
}

// Time-outs in milliseconds, one per kind of command.
namespace timeout {
constexpr int Quick = 10'000;           // TEST UNIT READY, INQUIRY, REQUEST SENSE
constexpr int Query = 30'000;           // configuration, disc/track information, mode pages
constexpr int Read = 60'000;
constexpr int Write = 120'000;          // one WRITE(10) may wait for a full buffer
constexpr int Synchronize = 1'200'000;  // flushing a drive buffer onto a slow disc
constexpr int Close = 1'200'000;        // closing a DVD-R session writes lead-out
// Commands that start long work: even with IMMED set some drives answer only after
// seconds of their own (libburn allows them 200 s: reserve, close, flush, blank, format).
constexpr int Immediate = 200'000;
constexpr int ImmediateBlank = Immediate;
constexpr int MinimalBlank = 300'000;   // quick erase without IMMED
constexpr int FullBlank = 7'200'000;    // full erase without IMMED
constexpr int Format = Immediate;       // FORMAT UNIT with IMMED
// The flush that ends a disc-at-once disc writes the lead-in, the lead-out and the
// table of contents; drives that ignore IMMED there answer when it is done (growisofs
// waits 15 minutes for it).
constexpr int DiscAtOnceFlush = 1'200'000;
}

// Sectors each CD track after the first costs in track-at-once: the 2-second pause the
// drive writes before it, plus the run-out, link and run-in blocks after the previous
// track (2 + 1 + 4).
constexpr quint32 kTaoTrackGapSectors = 150 + 7;
// Zero sectors after a track-at-once data track (and a DVD's or BD's session others may
// add to or read as the last, and a grown rewritable disc's new data):
// Linux and session readers read ahead past the end of a file system, and a track
// ending right there gives I/O errors.
constexpr quint32 kDataCdTailPadding = 150;

namespace profile {
constexpr quint16 None = 0x0000, CdRom = 0x0008, CdR = 0x0009, CdRw = 0x000A, DvdRom = 0x0010,
                  DvdRSeq = 0x0011, DvdRam = 0x0012, DvdRwRestricted = 0x0013,
                  DvdRwSeq = 0x0014, DvdRDlSeq = 0x0015, DvdPlusRw = 0x001A, DvdPlusR = 0x001B,
                  DvdPlusRDl = 0x002B, BdRom = 0x0040, BdRSrm = 0x0041, BdRe = 0x0043;
bool isCd(quint16 p);
bool isDvd(quint16 p);
// Media written in place at any address, never blanked (DVD+RW, DVD-RAM, BD-RE,
// DVD-RW in restricted overwrite).
bool isOverwritable(quint16 p);
// Media that accept BLANK (CD-RW, DVD-RW sequential).
bool isBlankable(quint16 p);
// Write-once or rewritable media a recorder can write sequentially.
bool isSequentialWritable(quint16 p);
bool isBd(quint16 p);
// Media whose next writable address comes from the last track of the last session
// (READ TRACK INFORMATION of track FFh is refused there).
bool nwaFromLastTrack(quint16 p);
// Media that take write parameters page 05h (CD, DVD-R/-RW sequential).
bool usesWriteParametersPage(quint16 p);
// Writes on this medium go in units of this many blocks at addresses that are a
// multiple of it (an ECC block or cluster); 1 where any whole sector will do.
int writeAlignmentBlocks(quint16 p);
QString name(quint16 p);
}

ScsiCommand testUnitReady();
ScsiCommand requestSense(int allocation = 18);
ScsiCommand inquiry(int allocation = 36);
ScsiCommand getConfigurationCurrent(int allocation = 8);
// RT = 10b: the one feature descriptor `feature`, current or not.
ScsiCommand getConfigurationFeature(quint16 feature, int allocation = 32);
ScsiCommand readDiscInformation(int allocation = 34);
// addressType 1: track number; 0: LBA. Track FFh is the invisible (next) track.
ScsiCommand readTrackInformation(quint32 address, int addressType = 1, int allocation = 36);
ScsiCommand modeSense10(quint8 page, int allocation = 60);
ScsiCommand modeSelect10(int parameterLength);
ScsiCommand write10(quint32 lba, quint16 blocks, int blockSize);
ScsiCommand read10(quint32 lba, quint16 blocks, int blockSize = 2048);
// READ CD of CD-DA sectors: the 2352 bytes of samples each, no headers, no subchannel.
ScsiCommand readCdAudio(quint32 lba, quint16 blocks);
// READ CD of whole data sectors, any kind: sync, headers, user data, error correction,
// 2352 bytes each (how Mode 2 discs are read back and saved).
ScsiCommand readCdRaw(quint32 lba, quint16 blocks);
// READ CD of one sector's formatted Q sub-channel only (16 bytes: control and ADR, track
// and index in BCD, the times), which says where pauses and index marks lie.
ScsiCommand readCdQ(quint32 lba);
// READ SUB-CHANNEL of the Q data in format 2 (the media catalog number) or 3 (a track's
// ISRC): their valid bit in byte 8, the characters from byte 9.
ScsiCommand readSubChannel(int format, int track, int allocation = 24);
// READ DISC STRUCTURE of a DVD in the given format (01h: copyright information, its
// protection system in byte 4).
ScsiCommand readDiscStructure(int format, int allocation);
// READ BUFFER CAPACITY in bytes: the reply's length of the buffer (bytes 4-7) and its
// free part (bytes 8-11).
ScsiCommand readBufferCapacity();
// READ CAPACITY(10): the last recorded (readable) block of the medium and the block size.
ScsiCommand readCapacity();
// READ TOC/PMA/ATIP in the given format (0 TOC, 2 full TOC, 4 ATIP, 5 CD-TEXT), LBA form.
ScsiCommand readToc(int format, int allocation);
// The start of the lead-in from an ATIP reply, as an LBA (negative); 0 when not there.
qint64 decodeLeadInStart(const QByteArray &atip);
// SEND CUE SHEET of `bytes` (8 bytes an entry) for disc-at-once writing.
ScsiCommand sendCueSheet(int bytes);
// timeoutMs: the command's own time-out where the default for its kind is too short.
ScsiCommand synchronizeCache(bool immediate = false, int timeoutMs = 0);
// function 1: close track (number = track), 2: close session / finalize.
ScsiCommand closeTrackSession(int function, quint16 number, bool immediate = false);
// type 0: whole disc, 1: minimal.
ScsiCommand blank(int type, bool immediate);
ScsiCommand preventAllowMediumRemoval(bool prevent);
// START STOP UNIT with LoEj: opens the tray (load false) or shuts it (load true).
ScsiCommand loadOrEject(bool load);
ScsiCommand readFormatCapacities(int allocation = 252);
// FORMAT UNIT with a parameter list (FmtData, format code 001b); send formatList().
ScsiCommand formatUnit();
// Format list header with IMMED and one format descriptor.
QByteArray formatList(quint32 blocks, quint8 formatType, quint32 parameter = 0);
// RESERVE TRACK for disc-at-once: `blocks` for the invisible track.
ScsiCommand reserveTrack(quint32 blocks);

struct Inquiry
{
    quint8 peripheralType = 0x1F;
    QString vendor, product, revision;
};
Inquiry decodeInquiry(const QByteArray &data);

quint16 decodeCurrentProfile(const QByteArray &data);

struct DiscInformation
{
    bool valid = false;
    int discStatus = 0;       // 0 blank, 1 appendable, 2 complete, 3 other
    int lastSessionState = 0; // 0 empty, 1 incomplete, 3 complete
    bool erasable = false;
    int firstTrack = 0;
    int sessions = 0;
    int firstTrackInLastSession = 0;
    int lastTrackInLastSession = 0;
    // DVD+RW background format (byte 7): 0 never formatted, 1 started and stopped,
    // 2 in progress, 3 complete.
    int backgroundFormat = 0;
};
DiscInformation decodeDiscInformation(const QByteArray &data);

struct TrackInformation
{
    bool valid = false;
    int track = 0;
    int session = 0;
    int trackMode = 0;
    int dataMode = 0;
    bool blank = false;
    bool nwaValid = false;
    quint32 start = 0;
    quint32 nextWritable = 0;
    quint32 freeBlocks = 0;
    quint32 size = 0;
};
TrackInformation decodeTrackInformation(const QByteArray &data);

// Feature 0021h (incremental streaming writable) from a GET CONFIGURATION reply.
struct IncrementalFeature
{
    bool present = false;
    bool current = false;
    QVector<quint8> linkSizes;
};
IncrementalFeature decodeIncrementalFeature(const QByteArray &data);

// Feature 002Eh (CD Mastering): disc at once on the loaded CD, and with it the raw R-W
// sub-channel CD-TEXT is written in.
struct CdMasteringFeature
{
    bool current = false;
    bool sessionAtOnce = false;
    bool subchannelRw = false;
};
CdMasteringFeature decodeCdMasteringFeature(const QByteArray &data);

// READ FORMAT CAPACITIES: the current/maximum descriptor and the formats offered.
struct FormatCapacities
{
    bool valid = false;
    int descriptorType = 0; // 1 unformatted, 2 formatted, 3 no medium
    quint32 blocks = 0;
    struct Format { quint32 blocks; quint8 type; quint32 parameter; };
    QVector<Format> formats;
};
FormatCapacities decodeFormatCapacities(const QByteArray &data);

// Write parameters mode page 05h.
struct WriteParameters
{
    int writeType = 1;      // 0 packet/incremental, 1 TAO, 2 SAO, 3 raw
    bool testWrite = false;
    bool bufferUnderrunFree = true;
    int multiSession = 0;   // 0: next session not allowed
    bool fixedPacket = false;
    int trackMode = 4;      // 0 audio, 4 data (uninterrupted)
    int dataBlockType = 8;  // 0 raw 2352, 8 mode 1 2048
    int sessionFormat = 0;  // 00h CD-DA/CD-ROM
    quint32 packetSize = 0;
    quint16 audioPause = 150;
    // Link size (DVD-R incremental): sent, with LS_V, only when valid.
    bool linkSizeValid = false;
    quint8 linkSize = 0;
    // Track at once: the disc's media catalog number (13 digits) and the coming
    // track's ISRC (12 characters), which the drive writes into the Q sub-channel;
    // empty for none (a page read back with an earlier track's is cleared).
    QByteArray catalog;
    QByteArray isrc;

    int blockSize() const;
};
// The page as sent in a MODE SELECT(10) parameter list: 8-byte header + page.
QByteArray encodeWriteParametersList(const WriteParameters &p);
// A MODE SENSE(10) reply of page 05h turned into a MODE SELECT(10) parameter list with
// the fields of p; every other byte of the drive's page is kept as the drive gave it.
// Returns an empty array when the reply holds no page 05h.
QByteArray patchWriteParametersList(const QByteArray &sensed, const WriteParameters &p);
// From a MODE SENSE(10) reply or a MODE SELECT(10) parameter list.
bool decodeWriteParameters(const QByteArray &list, WriteParameters *out);

QByteArray fixedSense(quint8 key, quint8 asc, quint8 ascq, std::optional<quint16> progress = {});

// Write speeds. MMC counts them in kB/s of 1000 bytes; a medium's 1x is 176.4 kB/s on CD
// (75 sectors of 2352 bytes), 1385 kB/s on DVD, 4495.5 kB/s on BD.
namespace speed {
double oneX(quint16 profile);
// The speed as the user knows it (16x), rounded to a tenth.
double times(quint16 profile, quint32 kBps);
}
// GET PERFORMANCE, type 03h: the write speeds the drive offers for the loaded disc.
ScsiCommand getWriteSpeeds(int maxDescriptors = 32);
// Its reply's write speeds, fastest first, each once; none of 0.
QVector<quint32> decodeWriteSpeeds(const QByteArray &data);
// The last sector the first write speed descriptor covers (the disc's end): where a
// SET STREAMING for the whole disc ends. 0 when the reply has none.
quint32 decodeWriteSpeedEnd(const QByteArray &data);
// GET PERFORMANCE, type 00h for writing: the drive's nominal write performance now.
ScsiCommand getWritePerformance();
// Its reply's performance at the end of the first descriptor, kB/s (0: none). Unlike
// page 2Ah's 16 bits, it holds BD speeds above 65535 kB/s.
quint32 decodeWritePerformance(const QByteArray &data);
// MODE SENSE(10) of page 2Ah: the write speed descriptors (MMC-3 on), fastest first,
// each once; and the write speed the drive has selected now (0: it does not say).
QVector<quint32> decodeCapabilityWriteSpeeds(const QByteArray &modeSense);
quint32 decodeCurrentWriteSpeed(const QByteArray &modeSense);
// SET CD SPEED: reads as fast as the drive can, writes at writeKBps (0xFFFF: fastest).
// SET CD SPEED for reading: a damaged disc read slower gives back sectors a fast read
// missed; writing left at the drive's fastest.
ScsiCommand setCdReadSpeed(quint16 readKBps);
ScsiCommand setCdSpeed(quint16 writeKBps);
// SET STREAMING with one performance descriptor: writes at writeKBps over the disc up
// to endLba (reads as fast as that too).
ScsiCommand setStreaming();
QByteArray streamingDescriptor(quint32 endLba, quint32 writeKBps);

} // namespace mmc
