/*
 * Checks the pure side of the drive layer with Qt's data-driven tests: each `_data` slot builds a
 * table with `QTest::addColumn` and `QTest::newRow`, and QtTest then runs the slot of the same
 * name once per row, pulling columns by name with `QFETCH` or `QTEST`. The command builders are
 * compared byte for byte, together with their direction, length and timeout. Reply decoders
 * (sense, disc and track information, write speeds, feature lists) get hand-built byte arrays,
 * including truncated and lying ones. Mode page 05 encoding, CD-TEXT packs and the result-code
 * texts are checked by round trips and exact strings. The `bytes()` helper is the one thing the
 * tests share; each test builds its own input and keeps no state between rows.
 */
#include "drive/mmc/cdtext.h"
#include "drive/mmc/mmc.h"
#include "app/resultcode.h"
#include "drive/senseresult.h"

#include <QtTest>

using namespace mmc;

// Registers `ScsiCommand` with the meta-type system so that `addColumn<ScsiCommand>` and
// `QFETCH(ScsiCommand, ...)` accept it as a column type.
Q_DECLARE_METATYPE(ScsiCommand)

static QByteArray bytes(const char *hexText)
{
    // Strips the spaces first, so expected bytes can be grouped by byte or by word: "2A 00" and
    // "2A00" both give the two bytes 0x2A, 0x00.
    return QByteArray::fromHex(QByteArray(hexText).replace(' ', ""));
}

// Command blocks byte for byte, the reply decoders, sense decoding and error texts:
// the pure half of the drive layer, checked against values read off the MMC tables.
class TestMmc : public QObject
{
    Q_OBJECT
private slots:
    // Each `_data` slot is paired with the slot of the same name without the suffix, and QtTest
    // calls it first to fill the rows.
    void commandBlocks_data();
    void commandBlocks();
    void senseDecoding_data();
    void senseDecoding();
    void discInformation();
    void trackInformation();
    void writeParametersRoundTrip();
    void patchKeepsDriveFields();
    void errorTexts_data();
    void errorTexts();
    void cdTextPacks_data();
    void cdTextPacks();
    void cdTextAlbum();
    void cdTextFallback_data();
    void cdTextFallback();
    void writeSpeedReplies_data();
    void writeSpeedReplies();
    void writePerformanceReplies();
    void hostileReplies_data();
    void hostileReplies();
};

// Rows hold the builder's result, the expected CDB, the direction as an int (so `QTEST` compares
// plain ints), the transfer length in bytes and the timeout in milliseconds.
void TestMmc::commandBlocks_data()
{
    QTest::addColumn<ScsiCommand>("command");
    QTest::addColumn<QByteArray>("cdb");
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("timeoutMs");
    const int none = int(DataDirection::None), in = int(DataDirection::In), out = int(DataDirection::Out);
    QTest::newRow("TEST UNIT READY") << testUnitReady() << bytes("00 00 00 00 00 00") << none << 0 << 10000;
    // The allocation length 18 is 0x12 in byte 4 of the 6-byte CDB and is also the expected
    // transfer length.
    QTest::newRow("REQUEST SENSE") << requestSense(18) << bytes("03 00 00 00 12 00") << in << 18 << 10000;
    QTest::newRow("INQUIRY") << inquiry(36) << bytes("12 00 00 00 24 00") << in << 36 << 10000;
    QTest::newRow("GET CONFIGURATION") << getConfigurationCurrent(8) << bytes("46 01 00 00 00 00 00 00 08 00") << in << 8 << 30000;
    QTest::newRow("READ DISC INFORMATION") << readDiscInformation(34) << bytes("51 00 00 00 00 00 00 00 22 00") << in << 34 << 30000;
    // With only a track number, the builder sets address type 01 (track) in byte 1, puts 0xFF in
    // the low byte of the address, and uses a default allocation length of 0x24 = 36.
    QTest::newRow("READ TRACK INFORMATION invisible") << readTrackInformation(0xFF) << bytes("52 01 00 00 00 FF 00 00 24 00") << in << 36 << 30000;
    // An LBA of 0x12345 goes big-endian into bytes 2..5 as 00 01 23 45 with address type 0; the
    // length 40 is 0x28 in bytes 7..8.
    QTest::newRow("READ TRACK INFORMATION by LBA") << readTrackInformation(0x12345, 0, 40) << bytes("52 00 00 01 23 45 00 00 28 00") << in << 40 << 30000;
    // Byte 1 is 0x08, the DBD bit, so the drive is asked for no block descriptor; 60 = 0x3C.
    QTest::newRow("MODE SENSE(10) page 05") << modeSense10(0x05, 60) << bytes("5A 08 05 00 00 00 00 00 3C 00") << in << 60 << 30000;
    // Byte 1 is 0x10, the PF bit, marking the parameter list as page-formatted.
    QTest::newRow("MODE SELECT(10)") << modeSelect10(60) << bytes("55 10 00 00 00 00 00 00 3C 00") << out << 60 << 30000;
    // The CDB carries the block count, 0x0020 = 32, while the expected transfer length is blocks
    // times block size: 32 × 2048 = 65536.
    QTest::newRow("WRITE(10) data") << write10(0x00010203, 32, 2048) << bytes("2A 00 00 01 02 03 00 00 20 00") << out << 65536 << 120000;
    // Audio blocks are 2352 bytes, so 27 blocks give 27 × 2352 = 63504 bytes out.
    QTest::newRow("WRITE(10) audio") << write10(0, 27, 2352) << bytes("2A 00 00 00 00 00 00 00 1B 00") << out << 63504 << 120000;
    QTest::newRow("READ(10)") << read10(16, 1) << bytes("28 00 00 00 00 10 00 00 01 00") << in << 2048 << 60000;
    QTest::newRow("SYNCHRONIZE CACHE") << synchronizeCache() << bytes("35 00 00 00 00 00 00 00 00 00") << none << 0 << 1200000;
    QTest::newRow("CLOSE TRACK 3") << closeTrackSession(1, 3) << bytes("5B 00 01 00 00 03 00 00 00 00") << none << 0 << 1200000;
    QTest::newRow("CLOSE SESSION") << closeTrackSession(2, 0) << bytes("5B 00 02 00 00 00 00 00 00 00") << none << 0 << 1200000;
    // Blanking type 1 without IMMED waits for the whole job, hence the 300000 ms timeout.
    QTest::newRow("BLANK minimal, no IMMED") << blank(1, false) << bytes("A1 01 00 00 00 00 00 00 00 00 00 00") << none << 0 << 300000;
    // Byte 1 is 0x10, the IMMED bit, with type 0 in the low bits; the drive returns at once, so
    // the timeout is 200000 ms rather than 300000.
    QTest::newRow("BLANK full, IMMED") << blank(0, true) << bytes("A1 10 00 00 00 00 00 00 00 00 00 00") << none << 0 << 200000;
    QTest::newRow("READ TOC CD-TEXT") << readToc(5, 4) << bytes("43 00 05 00 00 00 00 00 04 00") << in << 4 << 30000;
    QTest::newRow("SEND CUE SHEET") << sendCueSheet(40) << bytes("5D 00 00 00 00 00 00 00 28 00") << out << 40 << 200000;
    // Commands that start long work get what libburn allows even with IMMED: 200 s.
    QTest::newRow("SYNCHRONIZE CACHE IMMED") << synchronizeCache(true) << bytes("35 02 00 00 00 00 00 00 00 00") << none << 0 << 200000;
    // The CDB is identical to the row above; only the timeout argument raises the limit to 1200000
    // ms, so the timeout is a separate input and cannot be read from the CDB.
    QTest::newRow("SYNCHRONIZE CACHE ending a disc at once") << synchronizeCache(true, timeout::DiscAtOnceFlush) << bytes("35 02 00 00 00 00 00 00 00 00") << none << 0 << 1200000;
    // IMMED is bit 0 of byte 1, giving 0x01 next to close function 2 in byte 2.
    QTest::newRow("CLOSE SESSION IMMED") << closeTrackSession(2, 0, true) << bytes("5B 01 02 00 00 00 00 00 00 00") << none << 0 << 200000;
    // The reservation size 0x100 goes big-endian into bytes 5..8 as 00 00 01 00.
    QTest::newRow("RESERVE TRACK") << reserveTrack(0x100) << bytes("53 00 00 00 00 00 00 01 00 00") << none << 0 << 200000;
    // Byte 1 is 0x11, FmtData plus format code 1; the 12 bytes sent out are a 4-byte list header
    // and one 8-byte format descriptor.
    QTest::newRow("FORMAT UNIT") << formatUnit() << bytes("04 11 00 00 00 00") << out << 12 << 200000;
    // Bytes 8..9 hold the descriptor count 4, and byte 10 holds type 03 (write speed); 72 = 8-byte
    // header + 4 × 16-byte descriptors.
    QTest::newRow("GET PERFORMANCE write speeds") << getWriteSpeeds(4) << bytes("AC 00 00 00 00 00 00 00 00 04 03 00") << in << 72 << 10000;
    // The read speed is left at 0xFFFF (drive's choice) and the write speed 2822 = 0x0B06 is
    // written big-endian.
    QTest::newRow("SET CD SPEED 16x") << setCdSpeed(2822) << bytes("BB 00 FF FF 0B 06 00 00 00 00 00 00") << none << 0 << 10000;
    // The 28-byte performance descriptor size is 0x1C in bytes 9..10.
    QTest::newRow("SET STREAMING") << setStreaming() << bytes("B6 00 00 00 00 00 00 00 00 00 1C 00") << out << 28 << 10000;
}

// Every field of the built command is compared, so a builder that got the CDB right but the
// direction, length or timeout wrong still fails.
void TestMmc::commandBlocks()
{
    QFETCH(ScsiCommand, command);
    QTEST(command.cdb, "cdb");
    QTEST(int(command.direction), "direction");
    QTEST(command.dataLength, "length");
    QTEST(command.timeoutMs, "timeoutMs");
}

void TestMmc::senseDecoding_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("asc");
    QTest::addColumn<int>("ascq");
    QTest::addColumn<int>("progress"); // -1: none
    // Fixed format (70h): the key is the low nibble of byte 2, ASC is byte 12 and ASCQ is byte 13.
    QTest::newRow("no medium, fixed")
        << bytes("70 00 02 00 00 00 00 0A 00 00 00 00 3A 00 00 00 00 00") << true << 2 << 0x3A << 0 << -1;
    // Response code 71h (deferred) is decoded with the same fixed layout as 70h.
    QTest::newRow("deferred error 71h")
        << bytes("71 00 03 00 00 00 00 0A 00 00 00 00 0C 00 00 00 00 00") << true << 3 << 0x0C << 0 << -1;
    // Byte 15 has SKSV (0x80) set and bytes 16..17 hold 0x8000, half of 65536, so progress is 50%.
    QTest::newRow("blank in progress, SKSV 50%")
        << bytes("70 00 02 00 00 00 00 0A 00 00 00 00 04 07 00 80 80 00") << true << 2 << 4 << 7 << 0x8000;
    // Bytes 16..17 still hold 0x8000, but with SKSV clear they are not read as progress.
    QTest::newRow("SKSV clear: no progress")
        << bytes("70 00 02 00 00 00 00 0A 00 00 00 00 04 07 00 00 80 00") << true << 2 << 4 << 7 << -1;
    // SKSV is set (0xC0), but with key 5 the sense-key-specific bytes are not decoded as progress.
    QTest::newRow("illegal request field pointer is not progress")
        << bytes("70 00 05 00 00 00 00 0A 00 00 00 00 24 00 00 C0 00 02") << true << 5 << 0x24 << 0 << -1;
    // Only 8 bytes, additional length 0: the key is still read from byte 2, while ASC and ASCQ
    // stay 0 because bytes 12..13 are missing.
    QTest::newRow("short fixed sense, no ASC")
        << bytes("70 00 06 00 00 00 00 00") << true << 6 << 0 << 0 << -1;
    // Descriptor format (72h) puts key, ASC and ASCQ in bytes 1..3; the descriptor at byte 8 is
    // type 02, length 06, with SKSV in its byte 4 and progress 0x4000 (25%) in bytes 5..6.
    QTest::newRow("descriptor format with progress")
        << bytes("72 02 04 07 00 00 00 08 02 06 00 00 80 40 00 00") << true << 2 << 4 << 7 << 0x4000;
    // A response code of 00 is none of the sense formats, so the data is marked invalid and all
    // fields stay zero.
    QTest::newRow("not sense data") << bytes("00 00 00") << false << 0 << 0 << 0 << -1;
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << -1;
}

void TestMmc::senseDecoding()
{
    QFETCH(QByteArray, raw);
    const SenseData s = SenseData::decode(raw);
    QTEST(s.valid, "valid");
    QTEST(int(s.key), "key");
    QTEST(int(s.asc), "asc");
    QTEST(int(s.ascq), "ascq");
    // `progress` is optional; an absent value is mapped to -1 so it can be compared with the
    // column.
    QTEST(s.progress ? int(*s.progress) : -1, "progress");
}

void TestMmc::discInformation()
{
    // Appendable CD-RW, erasable, last session incomplete, 2 sessions, tracks 1..3.
    QByteArray reply(34, '\0');
    // The data length excludes its own two bytes: 34 − 2 = 32.
    putBe16(reply, 0, 32);
    // Byte 2 = 0x15: 0x10 is the erasable bit, bits 3..2 = 1 give last session state incomplete,
    // and bits 1..0 = 1 give disc status incomplete.
    reply[2] = char(0x10 | (1 << 2) | 1);
    reply[3] = 1;
    // Bytes 4..6 are the low bytes of sessions (2), first track in last session (2) and last track
    // in last session (3).
    reply[4] = 2;
    reply[5] = 2;
    reply[6] = 3;
    const DiscInformation info = decodeDiscInformation(reply);
    QVERIFY(info.valid);
    QCOMPARE(info.discStatus, 1);
    QCOMPARE(info.lastSessionState, 1);
    QVERIFY(info.erasable);
    QCOMPARE(info.sessions, 2);
    QCOMPARE(info.firstTrackInLastSession, 2);
    QCOMPARE(info.lastTrackInLastSession, 3);
    // Six bytes stop short of the fields read at 4..6 and after, so the decoder must report
    // invalid instead of reading past the end.
    QVERIFY(!decodeDiscInformation(reply.left(6)).valid);
}

void TestMmc::trackInformation()
{
    QByteArray reply(36, '\0');
    putBe16(reply, 0, 34);
    // Bytes 2 and 3 are the low bytes of the track and session numbers.
    reply[2] = 2;
    reply[3] = 1;
    // The track mode is the low nibble of byte 5; 4 is a data track.
    reply[5] = 4;
    // Byte 6: 0x40 is the Blank bit and the low nibble is data mode 1.
    reply[6] = char(0x40 | 0x01);
    // Byte 7 bit 0 is NWA_V, which makes the next writable address at bytes 12..15 valid.
    reply[7] = 1;
    putBe32(reply, 8, 0x00001234);
    putBe32(reply, 12, 0x00001234);
    // Free blocks at 16 and track size at 24, each big-endian 32-bit; they are given different
    // values so that swapped offsets would show.
    putBe32(reply, 16, 2295104 - 0x1234);
    putBe32(reply, 24, 0x00ABCDEF);
    const TrackInformation t = decodeTrackInformation(reply);
    QVERIFY(t.valid && t.blank && t.nwaValid);
    QCOMPARE(t.track, 2);
    QCOMPARE(t.trackMode, 4);
    QCOMPARE(t.dataMode, 1);
    QCOMPARE(t.start, 0x1234u);
    QCOMPARE(t.nextWritable, 0x1234u);
    QCOMPARE(t.freeBlocks, 2295104u - 0x1234u);
    QCOMPARE(t.size, 0xABCDEFu);
}

void TestMmc::writeParametersRoundTrip()
{
    WriteParameters audio;
    audio.writeType = 1;
    audio.trackMode = 0;
    audio.dataBlockType = 0;
    audio.multiSession = 0;
    const QByteArray list = encodeWriteParametersList(audio);
    // 8-byte mode parameter header, 2-byte page header, 0x32 page bytes: 60 in total, the length
    // that `modeSelect10(60)` sends.
    QCOMPARE(list.size(), 8 + 2 + 0x32);
    // The header is all zero, so MODE SELECT gets a zero mode data length and no block descriptor.
    QCOMPARE(list.left(8), QByteArray(8, '\0'));
    QCOMPARE(quint8(list[8]), quint8(0x05));
    QCOMPARE(quint8(list[9]), quint8(0x32));
    QCOMPARE(quint8(list[10]), quint8(0x41)); // BUFE + TAO
    QCOMPARE(quint8(list[11]), quint8(0x00)); // audio track mode
    QCOMPARE(quint8(list[12]), quint8(0x00)); // raw 2352
    // 150 sectors is two seconds at 75 sectors per second.
    QCOMPARE(be16(list, 22), quint16(150));   // audio pause
    WriteParameters back;
    QVERIFY(decodeWriteParameters(list, &back));
    QCOMPARE(back.writeType, 1);
    QCOMPARE(back.trackMode, 0);
    // Track mode 0 with data block type 0 decodes back to raw 2352-byte blocks.
    QCOMPARE(back.blockSize(), 2352);
    WriteParameters data;
    // A default-constructed `WriteParameters` means 2048-byte data blocks.
    QCOMPARE(data.blockSize(), 2048);
}

void TestMmc::patchKeepsDriveFields()
{
    // A sensed page with a block descriptor and drive-specific bytes (link size at 5,
    // host application code at 7), and a catalog number someone set before (at 16..).
    QByteArray sensed(8 + 8 + 0x34, '\0');
    // The mode data length excludes its own two bytes.
    putBe16(sensed, 0, quint16(sensed.size() - 2));
    // A block descriptor length of 8 puts the page at offset 16 of the sensed reply.
    putBe16(sensed, 6, 8);
    sensed[16] = char(0x80 | 0x05); // PS set
    sensed[17] = 0x32;
    // Page byte 5 (offset 16 + 5) is the link size and page byte 7 is the host application code;
    // both must survive the patch.
    sensed[21] = 7;
    sensed[23] = 0x2A;
    // Page byte 16 is where the catalog number starts; 'X' stands for whatever an earlier writer
    // left there.
    sensed[32] = 'X';
    WriteParameters p;
    p.writeType = 1;
    p.trackMode = 4;
    p.dataBlockType = 8;
    const QByteArray list = patchWriteParametersList(sensed, p);
    // The 8-byte block descriptor is dropped, so the 0x34-byte page (0x32 plus its 2-byte header)
    // now follows the header at offset 8.
    QCOMPARE(list.size(), 8 + 0x34);
    // Mode data length and block descriptor length are both zeroed for MODE SELECT.
    QCOMPARE(be16(list, 0), quint16(0));
    QCOMPARE(be16(list, 6), quint16(0));
    // The sensed 0x85 becomes 0x05: the PS bit is cleared and the page code kept.
    QCOMPARE(quint8(list[8]), quint8(0x05));
    QCOMPARE(quint8(list[10]) & 0x0F, 1);
    QCOMPARE(quint8(list[11]) & 0x0F, 4);
    QCOMPARE(quint8(list[12]), quint8(8));
    QCOMPARE(quint8(list[13]), quint8(7));     // link size kept
    QCOMPARE(quint8(list[15]), quint8(0x2A));  // host application code kept
    // The catalog number and ISRC are the host's, per track: an earlier program's (or
    // track's) are not written into this one.
    QCOMPARE(list[24], '\0');
    p.catalog = "0724384960650";
    p.isrc = "USRC17607839";
    const QByteArray coded = patchWriteParametersList(sensed, p);
    // Page byte 16 (list offset 24) has MCVAL 0x80, followed by the 13 catalog digits at 25..37.
    QCOMPARE(quint8(coded[24]), quint8(0x80));
    QCOMPARE(coded.mid(25, 13), p.catalog);
    // Page byte 32 (list offset 40) has TCVAL 0x80, followed by the 12 ISRC characters at 41..52.
    QCOMPARE(quint8(coded[40]), quint8(0x80));
    QCOMPARE(coded.mid(41, 12), p.isrc);
    WriteParameters back;
    QVERIFY(decodeWriteParameters(coded, &back));
    QCOMPARE(back.catalog, p.catalog);
    QCOMPARE(back.isrc, p.isrc);
    // 20 bytes cannot hold an 8-byte header plus a 0x34-byte page, so the patch yields an empty
    // array.
    QVERIFY(patchWriteParametersList(QByteArray(20, '\0'), p).isEmpty());
}

void TestMmc::errorTexts_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("text");
    // Codes above 0x80040200 are numbered from it: 0x80040201 − 0x80040200 = 1.
    QTest::newRow("IDispatch #1") << 0x80040201u << "IDispatch error #1";
    // 0x8004FFFF − 0x80040200 = 0xFDFF = 65023, the last numbered code.
    QTest::newRow("IDispatch last") << 0x8004FFFFu << "IDispatch error #65023";
    // 0x80040200 itself is not "#0"; it falls back to the generic hex text.
    QTest::newRow("range start itself") << 0x80040200u << "Unknown error 0x80040200";
    QTest::newRow("E_FAIL-like") << 0x80004005u << "Unknown error 0x80004005";
    QTest::newRow("small code") << 0x1u << "Unknown error 0x1";
    QTest::newRow("no medium") << Result::NoMedium << "光驱中没有光盘";
    QTest::newRow("not blank") << Result::MediumNotBlank << "光盘不是空白盘";
    QTest::newRow("permission") << Result::PermissionDenied << "没有使用刻录机的权限，请将当前用户加入 cdrom 组";
    // A sense code with its own text is shown with key/ASC/ASCQ appended in hex.
    QTest::newRow("sense incompatible medium") << Result::fromSense(SenseData::decode(fixedSense(5, 0x30, 0))) << "光盘类型不受支持或不可写入 (SCSI 05/30/00)";
    // Key 2, ASC 3A maps to `NoMedium` whatever the ASCQ, here 01, so it gets the no-medium text
    // without SCSI numbers.
    QTest::newRow("sense no medium maps to own code") << Result::fromSense(SenseData::decode(fixedSense(2, 0x3A, 1))) << "光驱中没有光盘";
    // A raw code whose low three bytes 09, 5A, 01 appear in the text as key/ASC/ASCQ, with the
    // generic drive-error wording.
    QTest::newRow("sense without own text") << 0xC1095A01u << "刻录机报告错误 (SCSI 09/5A/01)";
    // errno 5 has no own text here and takes libc's description.
    QTest::newRow("errno EIO") << Result::fromErrno(5) << "Input/output error";
    QTest::newRow("errno ENOSPC: the disk is full") << Result::fromErrno(ENOSPC) << "磁盘空间不足";
    // Read as an errno of 0xFFF, which libc has no text for, so the generic hex form is used.
    QTest::newRow("errno unknown to libc") << 0x80070FFFu << "Unknown error 0x80070FFF";
}

void TestMmc::errorTexts()
{
    QFETCH(quint32, code);
    QTEST(resultText(code), "text");
}

// Packs published with the format's description (their CRC, and the six-bit form the
// lead-in carries them in).
void TestMmc::cdTextPacks_data()
{
    // A pack is 18 bytes: 4 header bytes, 12 text bytes and a 2-byte CRC.
    QTest::addColumn<QByteArray>("pack");
    QTest::addColumn<QByteArray>("subchannel");
    // 18 bytes are 144 bits, which split into 24 six-bit symbols, the 24 subchannel bytes
    // expected.
    QTest::newRow("size information")
        << bytes("8f 00 2a 00 01 01 03 00 06 05 04 05 07 06 01 02 48 65")
        << bytes("23 30 00 2A 00 00 04 01 00 30 00 06 01 10 10 05 01 30 18 01 00 24 21 25");
    // An empty subchannel column skips the six-bit comparison, leaving only the CRC and the round
    // trip.
    QTest::newRow("table of contents") << bytes("88 00 23 00 01 0e 00 3f 02 12 00 00 00 00 00 00 12 00") << QByteArray();
    QTest::newRow("table of contents, last") << bytes("88 0d 27 00 35 18 19 39 03 19 00 00 00 00 00 00 ea af") << QByteArray();
}

void TestMmc::cdTextPacks()
{
    QFETCH(QByteArray, pack);
    QFETCH(QByteArray, subchannel);
    // The CRC is stored big-endian in bytes 16..17, so the computed value must equal them.
    QCOMPARE(cdtext::packCrc(pack.constData()), quint16((quint8(pack[16]) << 8) | quint8(pack[17])));
    // One lead-in block is 96 bytes, four 24-byte pack slots, so a single pack is written four
    // times.
    const QByteArray block = cdtext::leadInBlocks(pack, 1);
    QCOMPARE(block.size(), 96);
    if (!subchannel.isEmpty())
        QCOMPARE(block.left(24), subchannel);
    QCOMPARE(cdtext::packFromSubchannel(block.constData() + 24), pack); // the list repeats
}

void TestMmc::cdTextFallback_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("accents kept, Chinese left out with its dash")
        << QStringLiteral("Voyage d'été — 夏日旅程") << QStringLiteral("Voyage d'été");
    QTest::newRow("Chinese between words") << QStringLiteral("Chopin 夜曲 No. 2") << QStringLiteral("Chopin No. 2");
    QTest::newRow("typographic quotes and an ellipsis")
        << QStringLiteral("\u201CDon\u2019t Stop\u201D\u2026 夜") << QStringLiteral("\"Don't Stop\"...");
    QTest::newRow("full-width forms") << QStringLiteral("Ｌｏｖｅ（Live）") << QStringLiteral("Love(Live)");
    QTest::newRow("German and Spanish kept") << QStringLiteral("Für Elise · Señor ♪") << QStringLiteral("Für Elise · Señor");
    QTest::newRow("numbers alone say nothing") << QStringLiteral("02 夜曲") << QString();
    QTest::newRow("nothing left") << QStringLiteral("夜曲") << QString();
}

// The empty expected rows also show that an empty string counts as representable.
void TestMmc::cdTextFallback()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QVERIFY(!cdtext::representable(text));
    QCOMPARE(cdtext::latin1Fallback(text), stored);
    QVERIFY(cdtext::representable(stored));
}

// An album's texts as packs and back: accents kept, a repeated performer stored once,
// long texts cut so the block holds them all, the size information right.
void TestMmc::cdTextAlbum()
{
    cdtext::Album album;
    album.disc = {QStringLiteral("Café del Mar - Volumen Uno"), QStringLiteral("Varios Artistas")};
    // 99 tracks is the most a CD holds; the long titles push the packs past what one block can
    // carry.
    for (int i = 1; i <= 99; ++i)
        album.tracks.append({QStringLiteral("Canción número %1 con un título bastante largo").arg(i), QStringLiteral("Señor X")});
    QVERIFY(cdtext::representable(album.tracks.first().title));
    QVERIFY(!cdtext::representable(QStringLiteral("夜曲")));
    const QByteArray packs = cdtext::packs(album);
    QVERIFY(packs.size() % 18 == 0);
    const int count = packs.size() / 18;
    // The sequence number is one byte, so a block holds at most 256 packs.
    QVERIFY(count <= 256);
    for (int k = 0; k < count; ++k) {
        const char *pack = packs.constData() + 18 * k;
        // Byte 2 is the sequence number, running from 0 across every pack in order.
        QCOMPARE(int(quint8(pack[2])), k); // sequence numbers
        QCOMPARE(cdtext::packCrc(pack), quint16((quint8(pack[16]) << 8) | quint8(pack[17])));
    }
    // The last three are the size information: 99 tracks, the last sequence number.
    const char *info = packs.constData() + 18 * (count - 3);
    // 0x8F is the size information pack type.
    QCOMPARE(int(quint8(info[0])), 0x8F);
    // Text byte 2 of the first size pack is the last track number.
    QCOMPARE(int(quint8(info[4 + 2])), 99);
    // Text byte 8 of the second size pack is the last sequence number, one less than the pack
    // count.
    QCOMPARE(int(quint8(packs.at(18 * (count - 2) + 4 + 8))), count - 1);
    const cdtext::Album back = cdtext::parse(packs);
    QCOMPARE(back.tracks.size(), 99);
    QCOMPARE(back.disc.performer, album.disc.performer);
    // The performer was stored once for all tracks, yet the last track still parses back to it.
    QCOMPARE(back.tracks.at(98).performer, QStringLiteral("Señor X"));
    // 99 long titles do not fit whole: each is the start of its own.
    for (int i = 0; i < 99; ++i) {
        QVERIFY(!back.tracks.at(i).title.isEmpty());
        QVERIFY2(album.tracks.at(i).title.startsWith(back.tracks.at(i).title), qPrintable(back.tracks.at(i).title));
    }
    cdtext::Album few;
    few.disc.title = QStringLiteral("Live");
    few.tracks = {{QStringLiteral("Intro"), QString()}, {QStringLiteral("Encore"), QString()}};
    // Empty performers and a short album must still round-trip their titles.
    const cdtext::Album fewBack = cdtext::parse(cdtext::packs(few));
    QCOMPARE(fewBack.disc.title, QStringLiteral("Live"));
    QCOMPARE(fewBack.tracks.at(1).title, QStringLiteral("Encore"));
    // An album with no texts produces no packs at all.
    QVERIFY(cdtext::packs(cdtext::Album()).isEmpty());
}

// Replies a faulty drive or a bridge pretending to be one could send (found by the fuzz
// targets): decoded without reading past them or overflowing.
// Write speeds as drives list them: GET PERFORMANCE's descriptors and page 2Ah's, fastest
// first, each once, a reply that claims more than it holds read only as far as it goes.
void TestMmc::writeSpeedReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("capabilitiesPage");
    QTest::addColumn<QVector<quint32>>("speeds");
    QTest::addColumn<quint32>("current");
    // Header, then 16-byte descriptors: write speed in the last four bytes.
    QTest::newRow("performance, slowest first")
        << bytes("00000034 00000000"
                 "02000000 0023053F 00001644 00001644"
                 "02000000 0023053F 00002B48 00002B48"
                 "02000000 0023053F 00005690 00005690")
        << false << QVector<quint32>{22160, 11080, 5700} << quint32(0);
    // 0x2B48 = 11080 appears twice and 0 once: duplicates collapse to one entry and the zero speed
    // is dropped.
    QTest::newRow("performance, twice the same and a zero")
        << bytes("00000034 00000000"
                 "02000000 0023053F 00002B48 00002B48"
                 "02000000 0023053F 00002B48 00002B48"
                 "02000000 0023053F 00000000 00000000")
        << false << QVector<quint32>{11080} << quint32(0);
    // The header claims 0x400 bytes but holds one descriptor, whose speed 0x1644 = 5700 is the
    // only one read.
    QTest::newRow("performance claiming more than it holds")
        << bytes("00000400 00000000 02000000 0023053F 00001644 00001644") << false << QVector<quint32>{5700}
        << quint32(0);
    // The header promises 0x14 bytes, but the descriptor is cut after 10 bytes, before its speed,
    // so nothing is returned.
    QTest::newRow("performance, a cut descriptor") << bytes("00000014 00000000 02000000 0023053F 0000")
                                                    << false << QVector<quint32>{} << quint32(0);
    // MODE SENSE(10) header, then page 2Ah: current at 28, count at 30, descriptors at 32.
    QTest::newRow("capabilities page")
        << bytes("0036 0000 0000 0000"
                 "2A2A 3F37 F103 2902 1B90 0100 0800 1B90 0000 2113 2113 0000 0000 0000 1086 0002"
                 "0000 2113 0000 1086")
        << true << QVector<quint32>{8467, 4230} << quint32(4230);
    // The count 0x00FF at page byte 30 claims 255 descriptors while one fits; only 0x2113 = 8467
    // is read, and the current speed 0x1086 = 4230 still comes from byte 28.
    QTest::newRow("capabilities page with more descriptors than bytes")
        << bytes("0036 0000 0000 0000"
                 "2A2A 3F37 F103 2902 1B90 0100 0800 1B90 0000 2113 2113 0000 0000 0000 1086 00FF"
                 "0000 2113")
        << true << QVector<quint32>{8467} << quint32(4230);
    // A page length of 0x12 stops before byte 28, so there is no current speed and no descriptor.
    QTest::newRow("an older drive's short page") << bytes("0018 0000 0000 0000 2A12 3F37 F103 2902 1B90 0100 0800 1B90 0000 2113")
                                                 << true << QVector<quint32>{} << quint32(0);
}

// The disc's end from the first write speed descriptor, and the nominal write
// performance (32 bits: a BD's 16x passes 65535 kB/s); nothing from a reply too short.
void TestMmc::writePerformanceReplies()
{
    // The end LBA is the first descriptor's second field, 0x0023053F.
    QCOMPARE(decodeWriteSpeedEnd(bytes("00000014 00000000 02000000 0023053F 00005690 00005690")), quint32(0x0023053F));
    // The result is the descriptor's last field, 0x11878 = 71800, not the 0x118F8 = 71928 before
    // it; both exceed 65535.
    QCOMPARE(decodeWritePerformance(bytes("00000014 02000000 00000000 000118F8 00BA0000 00011878")), quint32(71800));
    // The first reply is cut inside the descriptor; the second holds a whole descriptor, but its
    // header claims only 4 bytes, so neither decoder reads it.
    for (const char *cut : {"00000014 00000000 02000000 0023", "00000004 00000000 02000000 0023053F 00005690 00005690"}) {
        QCOMPARE(decodeWriteSpeedEnd(bytes(cut)), quint32(0));
        QCOMPARE(decodeWritePerformance(bytes(cut)), quint32(0));
    }
}

void TestMmc::writeSpeedReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, capabilitiesPage);
    // The current-speed column is only checked for page 2Ah rows; the performance rows leave it at
    // 0 and unused.
    if (capabilitiesPage) {
        QTEST(decodeCapabilityWriteSpeeds(reply), "speeds");
        QTEST(decodeCurrentWriteSpeed(reply), "current");
    } else {
        QTEST(decodeWriteSpeeds(reply), "speeds");
    }
}

void TestMmc::hostileReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Header length 0x7FFFFFFF, then feature 0x0021 with additional length 4: adding offsets to
    // the claimed length must not overflow.
    QTest::newRow("feature list claiming 2 GiB") << bytes("7fffffff 00000000 0021 0104 00000000 ffffffff");
    // 0xFFFFFFFF is the largest 32-bit length; feature 0x002E is read by the mastering decoder.
    QTest::newRow("feature list claiming 4 GiB") << bytes("ffffffff 00000000 002e 0104 00000000");
    // Additional length 0xFF runs far past the 16-byte reply.
    QTest::newRow("descriptor longer than the reply") << bytes("00000010 00000000 0021 01ff 0000");
}

void TestMmc::hostileReplies()
{
    QFETCH(QByteArray, reply);
    const IncrementalFeature incremental = decodeIncrementalFeature(reply);
    const CdMasteringFeature mastering = decodeCdMasteringFeature(reply);
    // Under the sanitizer build an overflow or a read past the reply fails here.
    QVERIFY(incremental.linkSizes.size() <= reply.size());
    QVERIFY(!mastering.sessionAtOnce || reply.size() >= 12);
}

// Supplies `main()` with a `QCoreApplication`, since no widget is needed.
QTEST_GUILESS_MAIN(TestMmc)
#include "tst_mmc.moc"
