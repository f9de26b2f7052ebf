/*
 * Drives a SimulatedDrive directly, with no recorder layer, by passing command descriptors and
 * optional payloads to execute() and checking the ScsiResult that comes back. Each test builds a
 * fresh drive on the same node path with one medium, so no state carries over between tests or
 * data rows. The checks cover the sense triple of refused commands, the current profile and disc
 * status per medium, stored tracks and their files, polled progress of an immediate blank,
 * transport failures, timing of long operations and the paced write buffer. On CD, page 05h is
 * selected with MODE SELECT before any WRITE, since the table shows a write without it refused as
 * out of sequence.
 */
#include "drive/mmc/mmc.h"
#include "drive/sim/simulateddrive.h"

#include <QtTest>

using namespace mmc;
using Medium = SimulatedDrive::Medium;

// Registering both types lets QTest::addColumn and QFETCH carry them in data rows.
Q_DECLARE_METATYPE(ScsiCommand)
Q_DECLARE_METATYPE(Medium)

// The simulated drive must refuse what a real drive refuses, or the layer above is
// tested against a drive that forgives too much.
class TestSimDrive : public QObject
{
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void profilesAndDiscStatus_data();
    void profilesAndDiscStatus();
    void hundredthTrackRefused();
    void keepsWrittenTracks();
    void immediateBlankReportsProgress();
    void removedDriveFailsInTransport();
    void longOperationsTakeTime();
    void pacedBufferFillsAndDrains();
};

// The drive's own page 05h with data track-at-once settings, as a recorder sends it.
static QByteArray dataParams(SimulatedDrive &drive)
{
    // Reads the drive's current page 05h with a 64-byte allocation and patches whatever a default
    // WriteParameters holds into it, so the list sent back keeps the drive's own header and page
    // length.
    WriteParameters p;
    return patchWriteParametersList(drive.execute(modeSense10(0x05, 64)).data, p);
}

void TestSimDrive::refusals_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<ScsiCommand>("command");
    QTest::addColumn<QByteArray>("payload");
    // key, asc and ascq form the expected sense triple, compared by column name with QTEST in
    // refusals().
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("asc");
    QTest::addColumn<int>("ascq");
    QTest::addColumn<bool>("withParams"); // data write parameters selected first
    // One sector of payload; rows that write n blocks send it repeated n times, except "payload
    // size wrong", which declares two blocks and sends one.
    const QByteArray sector(2048, 'x');
    // Sense key 2 with 3Ah/01h is the standard "not ready, medium not present" answer, which every
    // no-medium row expects.
    QTest::newRow("TUR, no medium") << Medium::None << testUnitReady() << QByteArray() << 2 << 0x3A << 1 << false;
    QTest::newRow("disc info, no medium") << Medium::None << readDiscInformation() << QByteArray() << 2 << 0x3A << 1 << false;
    QTest::newRow("write, no medium") << Medium::None << write10(0, 1, 2048) << sector << 2 << 0x3A << 1 << false;
    // Key 5 is ILLEGAL REQUEST; 30h marks a medium that cannot do what was asked.
    QTest::newRow("write pressed CD-ROM") << Medium::PressedCdRom << write10(0, 1, 2048) << sector << 5 << 0x30 << 0 << false;
    QTest::newRow("blank CD-R") << Medium::BlankCdR << blank(1, false) << QByteArray() << 5 << 0x30 << 0 << false;
    QTest::newRow("blank pressed CD-ROM") << Medium::PressedCdRom << blank(1, false) << QByteArray() << 5 << 0x30 << 0 << false;
    QTest::newRow("blank DVD-R") << Medium::BlankDvdR << blank(0, true) << QByteArray() << 5 << 0x30 << 0 << false;
    // 20h is an invalid opcode: the drive rejects BLANK outright on DVD+RW instead of calling the
    // medium incompatible.
    QTest::newRow("blank DVD+RW: not a command for it") << Medium::DvdPlusRwEmpty << blank(1, false) << QByteArray() << 5 << 0x20 << 0 << false;
    QTest::newRow("blank type 2 (track)") << Medium::FinalizedCdRw << blank(2, false) << QByteArray() << 5 << 0x24 << 0 << false;
    // withParams is set so that the address, not missing write parameters, is what gets refused.
    QTest::newRow("write away from NWA") << Medium::BlankCdR << write10(100, 1, 2048) << sector << 5 << 0x21 << 2 << true;
    QTest::newRow("write on finalized disc") << Medium::FinalizedCdRw << write10(300, 1, 2048) << sector << 5 << 0x21 << 2 << false;
    QTest::newRow("payload size wrong") << Medium::BlankCdR << write10(0, 2, 2048) << sector << 5 << 0x24 << 0 << true;
    // 21h/00h (beyond the end) here, against the 21h/02h of a sequential medium written away from
    // its next writable address.
    QTest::newRow("write past DVD+RW end") << Medium::DvdPlusRwEmpty << write10(2295104, 1, 2048) << sector << 5 << 0x21 << 0 << false;
    // A CDB with an opcode the drive does not implement, built field by field rather than by a
    // helper.
    QTest::newRow("unknown opcode") << Medium::BlankCdR << ScsiCommand{QByteArray::fromHex("E700000000000000000000"), DataDirection::None, 0, 1000} << QByteArray() << 5 << 0x20 << 0 << false;
    QTest::newRow("mode sense unknown page") << Medium::BlankCdR << modeSense10(0x2B) << QByteArray() << 5 << 0x24 << 0 << false;
    QTest::newRow("close session on blank disc") << Medium::BlankCdR << closeTrackSession(2, 0) << QByteArray() << 5 << 0x2C << 0 << false;
    // Without a preceding MODE SELECT of page 05h, a CD write is a command sequence error (2Ch).
    QTest::newRow("write without parameters on CD") << Medium::BlankCdR << write10(0, 1, 2048) << sector << 5 << 0x2C << 0 << false;
    // DVD-R and BD-R refuse track number FFh, while hundredthTrackRefused asks a CD-R for it and
    // gets an answer.
    QTest::newRow("track FFh on DVD-R") << Medium::BlankDvdR << readTrackInformation(0xFF) << QByteArray() << 5 << 0x24 << 0 << false;
    QTest::newRow("track FFh on BD-R") << Medium::BlankBdR << readTrackInformation(0xFF) << QByteArray() << 5 << 0x24 << 0 << false;
    // 30h/10h says the medium is not formatted, as opposed to the 30h/00h of a pressed or wrong
    // medium.
    QTest::newRow("write unformatted DVD+RW") << Medium::NewDvdPlusRw << write10(0, 1, 2048) << sector << 5 << 0x30 << 0x10 << false;
    // 32 blocks are written so that size cannot be the reason; only the missing format is refused.
    QTest::newRow("write unformatted BD-RE") << Medium::NewBdRe << write10(0, 32, 2048) << sector.repeated(32) << 5 << 0x30 << 0x10 << false;
    // Restricted overwrite takes whole 16-block ECC blocks, so 8 blocks fail with 24h.
    QTest::newRow("half an ECC block on restricted overwrite") << Medium::DvdRwRestricted << write10(0, 8, 2048) << sector.repeated(8) << 5 << 0x24 << 0 << false;
    QTest::newRow("DVD+RW format type on BD-RE") << Medium::NewBdRe << formatUnit() << formatList(16, 0x26) << 5 << 0x26 << 0 << false;
    QTest::newRow("close a track not written") << Medium::BlankCdR << closeTrackSession(1, 1) << QByteArray() << 5 << 0x2C << 0 << false;
    // Sent without a payload: refusals() replaces it with an incremental page built from the
    // drive's own.
    QTest::newRow("incremental on a quick-blanked DVD-RW") << Medium::QuickBlankedDvdRw << modeSelect10(64) << QByteArray() << 5 << 0x26 << 0 << false;
    // No RESERVE TRACK was issued, so the drive treats this write as out of sequence.
    QTest::newRow("disc-at-once without reservation") << Medium::QuickBlankedDvdRw << write10(0, 16, 2048) << sector.repeated(16) << 5 << 0x2C << 0 << false;
    QTest::newRow("read blank CD-R") << Medium::BlankCdR << read10(16, 1) << QByteArray() << 5 << 0x21 << 0 << false;
}

void TestSimDrive::refusals()
{
    QFETCH(Medium, medium);
    QFETCH(ScsiCommand, command);
    QFETCH(QByteArray, payload);
    QFETCH(bool, withParams);
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), medium);
    // The page is sensed twice, once for the MODE SELECT length and once for the data; both come
    // from the same unchanged drive state.
    if (withParams)
        QVERIFY(drive.execute(modeSelect10(dataParams(drive).size()), dataParams(drive)).ok());
    // A data-out command with an empty payload, like the quick-blanked DVD-RW MODE SELECT row,
    // stands for "send an incremental page".
    if (payload.isEmpty() && command.direction == DataDirection::Out) {
        // A page the drive would take in another state: its own, asking for incremental.
        WriteParameters p;
        p.writeType = 0; p.trackMode = 5; p.fixedPacket = true; p.packetSize = 16;
        p.linkSizeValid = true; p.linkSize = 16;
        payload = patchWriteParametersList(drive.execute(modeSense10(0x05, 64)).data, p);
        // Rebuilt so the MODE SELECT parameter length matches the patched list.
        command = modeSelect10(payload.size());
    }
    const ScsiResult r = drive.execute(command, payload);
    // A refusal must arrive as a CHECK CONDITION with sense, never as a transport failure.
    QCOMPARE(r.transportError, 0);
    QVERIFY2(r.checkCondition(), qPrintable(r.sense.toString()));
    QTEST(int(r.sense.key), "key");
    QTEST(int(r.sense.asc), "asc");
    QTEST(int(r.sense.ascq), "ascq");
}

void TestSimDrive::profilesAndDiscStatus_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<int>("profile");
    QTest::addColumn<int>("status"); // -1: READ DISC INFORMATION refused
    QTest::addColumn<bool>("erasable");
    // With no medium the profile reads 0 and READ DISC INFORMATION itself fails, so status -1.
    QTest::newRow("none") << Medium::None << 0 << -1 << false;
    QTest::newRow("blank CD-R") << Medium::BlankCdR << 0x09 << 0 << false;
    QTest::newRow("blank CD-RW") << Medium::BlankCdRw << 0x0A << 0 << true;
    QTest::newRow("finalized CD-RW") << Medium::FinalizedCdRw << 0x0A << 2 << true;
    QTest::newRow("pressed CD-ROM") << Medium::PressedCdRom << 0x08 << 2 << false;
    QTest::newRow("blank DVD-R") << Medium::BlankDvdR << 0x11 << 0 << false;
    QTest::newRow("DVD+RW") << Medium::DvdPlusRwEmpty << 0x1A << 2 << true;
    QTest::newRow("new DVD+RW") << Medium::NewDvdPlusRw << 0x1A << 0 << true;
    QTest::newRow("blank DVD+R") << Medium::BlankDvdPlusR << 0x1B << 0 << false;
    QTest::newRow("blank DVD-RW") << Medium::BlankDvdRw << 0x14 << 0 << true;
    QTest::newRow("quick-blanked DVD-RW") << Medium::QuickBlankedDvdRw << 0x14 << 0 << true;
    QTest::newRow("DVD-RW restricted overwrite") << Medium::DvdRwRestricted << 0x13 << 2 << true;
    QTest::newRow("blank BD-R") << Medium::BlankBdR << 0x41 << 0 << false;
    QTest::newRow("new BD-RE") << Medium::NewBdRe << 0x43 << 0 << true;
}

void TestSimDrive::profilesAndDiscStatus()
{
    QFETCH(Medium, medium);
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), medium);
    // An 8-byte allocation covers the feature header, which holds the current profile.
    const ScsiResult config = drive.execute(getConfigurationCurrent(8));
    QVERIFY(config.ok());
    QTEST(int(decodeCurrentProfile(config.data)), "profile");
    const ScsiResult disc = drive.execute(readDiscInformation());
    QFETCH(int, status);
    // Only the no-medium row takes this branch; the erasable flag is not checked there.
    if (status < 0) {
        QVERIFY(disc.checkCondition());
        return;
    }
    const DiscInformation info = decodeDiscInformation(disc.data);
    QVERIFY(info.valid);
    // Disc status 0 is empty and 2 is complete.
    QCOMPARE(info.discStatus, status);
    QTEST(info.erasable, "erasable");
    const Inquiry inq = decodeInquiry(drive.execute(inquiry()).data);
    // Peripheral device type 5 is the CD/DVD device class.
    QCOMPARE(int(inq.peripheralType), 5);
}

// A CD numbers its tracks 1 to 99: the write that would open a hundredth is refused.
void TestSimDrive::hundredthTrackRefused()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::BlankCdR);
    WriteParameters audio;
    // Track mode 0 with data block type 0 means raw 2352-byte audio sectors.
    audio.trackMode = 0;
    audio.dataBlockType = 0;
    const QByteArray list = patchWriteParametersList(drive.execute(modeSense10(0x05, 64)).data, audio);
    QVERIFY(drive.execute(modeSelect10(list.size()), list).ok());
    const QByteArray samples(2352, 'a');
    for (int track = 1; track <= 100; ++track) {
        // Track FFh yields the next writable address on the CD-R after the tracks closed so far.
        const TrackInformation next = decodeTrackInformation(drive.execute(readTrackInformation(0xFF)).data);
        const ScsiResult written = drive.execute(write10(next.nextWritable, 1, 2352), samples);
        // Only the ASC of the hundredth write is checked; the loop stops there.
        if (track == 100) {
            QCOMPARE(int(written.sense.asc), 0x72);
            break;
        }
        QVERIFY2(written.ok(), qPrintable(QString::number(track)));
        // Closing each track with its number (function 1) makes the next read see a new track.
        QVERIFY(drive.execute(closeTrackSession(1, quint16(track))).ok());
    }
    // The refused write left no track behind, so 99 remain.
    QCOMPARE(drive.tracks().size(), 99);
}

void TestSimDrive::keepsWrittenTracks()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::BlankCdRw);
    WriteParameters audio;
    audio.trackMode = 0;
    audio.dataBlockType = 0;
    // Kept so it can be patched a second time for the invalid page below.
    const QByteArray sensed = drive.execute(modeSense10(0x05, 64)).data;
    const QByteArray list = patchWriteParametersList(sensed, audio);
    QVERIFY(drive.execute(modeSelect10(list.size()), list).ok());

    // Track 1: two audio sectors; track 2 follows at the next writable address, after
    // the pause and link blocks of track at once.
    for (int track = 0; track < 2; ++track) {
        const TrackInformation next = decodeTrackInformation(drive.execute(readTrackInformation(0xFF)).data);
        QVERIFY(next.nwaValid);
        QCOMPARE(next.track, track + 1);
        // Track 1 holds 'a' and track 2 'b', so the stored file can be told apart.
        const QByteArray samples(2 * 2352, char('a' + track));
        QVERIFY(drive.execute(write10(next.nextWritable, 2, 2352), samples).ok());
        QVERIFY(drive.execute(closeTrackSession(1, quint16(track + 1))).ok());
    }
    // A data block type that does not fit audio is refused.
    WriteParameters wrong = audio;
    wrong.dataBlockType = 8;
    const QByteArray bad = patchWriteParametersList(sensed, wrong);
    // Data block type 8 is rejected with 26h alongside audio track mode 0.
    QCOMPARE(int(drive.execute(modeSelect10(bad.size()), bad).sense.asc), 0x26);

    // Closing the session (function 2) finalizes the disc, giving status 2 below.
    QVERIFY(drive.execute(closeTrackSession(2, 0)).ok());
    const QVector<SimulatedDrive::Track> tracks = drive.tracks();
    QCOMPARE(tracks.size(), 2);
    // Track 1 took blocks 0 and 1, so track 2 starts at 2 plus the track-at-once gap.
    QCOMPARE(tracks[1].start, 2u + kTaoTrackGapSectors);
    QCOMPARE(tracks[1].blocks, 2u);
    QCOMPARE(tracks[0].blockSize, 2352);
    QFile second(tracks[1].file);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), QByteArray(2 * 2352, 'b'));
    QCOMPARE(drive.discStatus(), 2);
}

void TestSimDrive::immediateBlankReportsProgress()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::FinalizedCdRw);
    // The blank completes after four not-ready answers, which the poll count checks below.
    drive.setBlankPolls(4);
    // Type 0 blanks the whole disc; the immediate bit makes the command return at once.
    QVERIFY(drive.execute(blank(0, true)).ok());
    // Other work is refused while blanking.
    QCOMPARE(int(drive.execute(readDiscInformation()).sense.ascq), 0x07);
    int last = -1;
    int polls = 0;
    for (;; ++polls) {
        const ScsiResult r = drive.execute(testUnitReady());
        if (r.ok())
            break;
        // 2/04h/07h is "not ready, operation in progress", carrying a progress value that must
        // grow on each poll.
        QVERIFY(r.sense.is(2, 0x04, 0x07));
        QVERIFY(r.sense.progress.has_value());
        QVERIFY(int(*r.sense.progress) > last);
        last = *r.sense.progress;
        // Stops the loop from running forever if the blank never ends.
        QVERIFY(polls < 10);
    }
    QCOMPARE(polls, 4);
    // A blanked disc reads as empty with no tracks.
    QCOMPARE(drive.discStatus(), 0);
    QVERIFY(drive.tracks().isEmpty());
}

void TestSimDrive::removedDriveFailsInTransport()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::BlankCdR);
    drive.setRemoved(true);
    const ScsiResult r = drive.execute(testUnitReady());
    // A removed drive fails in the transport, with no sense to read.
    QVERIFY(r.transportError != 0);
    QVERIFY(!r.ok());
}

// A long operation without IMMED holds the command for its whole time, and a command
// time-out shorter than that fails in the transport; with IMMED the drive answers at
// once and stays "in progress" until the time has passed.
void TestSimDrive::longOperationsTakeTime()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::FinalizedCdRw);
    SimulatedDrive::Quirks quirks;
    quirks.blankMs = 150;
    drive.setQuirks(quirks);
    drive.setBlankPolls(1);
    ScsiCommand impatient = blank(1, false);
    // 50 ms is shorter than the 150 ms blank, so the command times out.
    impatient.timeoutMs = 50;
    QElapsedTimer clock;
    clock.start();
    const ScsiResult timedOut = drive.execute(impatient);
    QCOMPARE(timedOut.transportError, ETIMEDOUT);
    QVERIFY(clock.elapsed() >= 50);
    // The timed-out blank left the disc still complete.
    QCOMPARE(drive.discStatus(), 2);

    clock.restart();
    // With IMMED the same blank returns well under its 150 ms.
    QVERIFY(drive.execute(blank(1, true)).ok());
    QVERIFY(clock.elapsed() < 100);
    int polls = 0;
    while (!drive.execute(testUnitReady()).ok()) {
        ++polls;
        // Sleeping 10 ms between polls gives more than three polls within 150 ms.
        QThread::msleep(10);
    }
    QVERIFY(clock.elapsed() >= 150);
    QVERIFY(polls > 3);
    QCOMPARE(drive.discStatus(), 0);
}

// Under pace the drive writes at the speed it took: its buffer fills faster than it
// drains, a full buffer holds the next WRITE back, a flush waits for it to empty, and a
// buffer that ran dry before more data came is an underrun. Without pace it is always
// empty, as before.
void TestSimDrive::pacedBufferFillsAndDrains()
{
    SimulatedDrive drive(QStringLiteral("/dev/sim0"), Medium::BlankDvdPlusR);
    // READ BUFFER CAPACITY returns the buffer length at bytes 4 to 7 and its free space at 8 to
    // 11, both big-endian; their difference is what the buffer holds.
    const auto level = [&drive] {
        const ScsiResult r = drive.execute(readBufferCapacity());
        const qint64 length = qFromBigEndian<quint32>(r.data.constData() + 4);
        const qint64 free = qFromBigEndian<quint32>(r.data.constData() + 8);
        return length - free;
    };
    const QByteArray mib(1 << 20, 'x');
    quint32 lba = 0;
    // Each mebibyte is 512 blocks of 2048 bytes, so lba moves by 512 per WRITE and the writes stay
    // contiguous.
    const auto write = [&](int mebibytes) {
        for (int i = 0; i < mebibytes; ++i, lba += 512)
            QVERIFY(drive.execute(write10(lba, 512, 2048), mib).ok());
    };
    write(1);
    // Without pace a write leaves the buffer empty.
    QCOMPARE(level(), qint64(0));

    drive.setPace(1);
    QVERIFY(drive.execute(setCdSpeed(5540)).ok()); // 4x: 5540 bytes a millisecond
    write(1);
    // Margins for a busy machine: a tenth of a second drains 554 kB.
    QVERIFY2(level() > 400'000 && level() <= mib.size(), qPrintable(QString::number(level())));
    QTest::qWait(400); // 2.2 MB drained
    QCOMPARE(level(), qint64(0));
    write(1);
    // The buffer emptied before this write arrived, which the drive counts as one underrun.
    QCOMPARE(drive.underruns(), 1);

    // Seven more: the buffer holds four, so the WRITEs wait for about three to go.
    QElapsedTimer clock;
    clock.start();
    write(7);
    // Three mebibytes at 5540 bytes a millisecond take about 189 ms each, roughly 568 ms, so 400
    // leaves margin.
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(level() > 2 * mib.size(), qPrintable(QString::number(level())));
    clock.restart();
    QVERIFY(drive.execute(synchronizeCache(false)).ok());
    // More than 2 MiB remain, which drain in over 378 ms at this speed; 250 ms is the margin
    // bound.
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(level(), qint64(0));
    // These writes reached a buffer that never ran dry, so no second underrun.
    QCOMPARE(drive.underruns(), 1);
}

// Supplies main() with a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSimDrive)
#include "tst_simdrive.moc"
