#include "audiocd/audiocdengine.h"
#include "audiocd/audiotrackwriter.h"
#include "drive/drivemodel.h"
#include "drive/linux/sgtransport.h"
#include "drive/recorder.h"
#include "erase/erasedisc.h"
#include "support/drivefixture.h"

#include <QBuffer>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cerrno>

using namespace mmc;
using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

// Every medium burned on a simulated drive that behaves like the fussy real ones:
// attention after loading, "becoming ready", closes answered "in progress", page 05h
// only where it exists, formatting, finalizing, write sizes, disc-at-once.
class TestStrictDrive : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void dataDiscOnEveryMedium_data();
    void dataDiscOnEveryMedium();
    void audioCdOnEveryCd_data();
    void audioCdOnEveryCd();
    void fullCdRefusedBeforeWriting_data();
    void fullCdRefusedBeforeWriting();
    void driveThatWaits_data();
    void driveThatWaits();
    void mountedDiscIsReported();
    void quickErasedDvdRwIsWrittenDiscAtOnce();
    void pageReadWithItsRealLength();
    void interruptedBurnIsClosed_data();
    void interruptedBurnIsClosed();
    void transportCompletion_data();
    void transportCompletion();
    void longWorkWaitedForWhileItMoves();
    void restrictedOverwriteClosedOnlyWhenGrowing();
    void underrunProtectionOnlyWhereOffered_data();
    void underrunProtectionOnlyWhereOffered();

private:
    QString makeImage(qint64 bytes);
    QString makeWav(const QString &name, int sectors, int extraBytes, char seed);
    std::shared_ptr<SimulatedDrive> strictDrive(DriveFixture &fixture, Medium medium, bool trackAtOnceOnly = false);
    QTemporaryDir m_dir;
};

void TestStrictDrive::init()
{
    Recorder::setPollInterval(1);
}

QString TestStrictDrive::makeImage(qint64 bytes)
{
    return makeNumberedImage(m_dir.filePath(QStringLiteral("image-%1.iso").arg(bytes)), bytes, 0x5A5A5A5Au);
}

// A CD-format WAV whose samples are a counter seeded per file, so tracks cannot be
// mistaken for one another.
QString TestStrictDrive::makeWav(const QString &name, int sectors, int extraBytes, char seed)
{
    const QString path = m_dir.filePath(name);
    QByteArray pcm(sectors * audio::kSectorBytes + extraBytes, '\0');
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char(seed + i * 7 + (i >> 11));
    QByteArray header(44, '\0');
    memcpy(header.data(), "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + pcm.size()), header.data() + 4);
    memcpy(header.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, header.data() + 16);
    qToLittleEndian<quint16>(1, header.data() + 20);
    qToLittleEndian<quint16>(2, header.data() + 22);
    qToLittleEndian<quint32>(44100, header.data() + 24);
    qToLittleEndian<quint32>(44100 * 4, header.data() + 28);
    qToLittleEndian<quint16>(4, header.data() + 32);
    qToLittleEndian<quint16>(16, header.data() + 34);
    memcpy(header.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(pcm.size()), header.data() + 40);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header + pcm) != header.size() + pcm.size())
        return QString();
    return path;
}

std::shared_ptr<SimulatedDrive> TestStrictDrive::strictDrive(DriveFixture &fixture, Medium medium, bool trackAtOnceOnly)
{
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::None);
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    quirks.noSessionAtOnce = trackAtOnceOnly;
    drive->setQuirks(quirks);
    drive->loadMedium(medium); // raises the attention and the not-ready spell
    return drive;
}

// DVD-R incremental writing as our layer sets it: fixed packets of one ECC block.
// The recorder of the fixture's first drive, opened and ready; null when it is not.
static std::unique_ptr<Recorder> readyRecorder(DriveFixture &fixture)
{
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    if (recorder && Result::failed(recorder->waitUntilReady(5000)))
        recorder.reset();
    return recorder;
}

static WriteParameters dvdIncremental(quint8 linkSize)
{
    WriteParameters p;
    p.writeType = 0;
    p.trackMode = 5;
    p.fixedPacket = true;
    p.packetSize = 16;
    p.linkSizeValid = true;
    p.linkSize = linkSize;
    return p;
}

static int countOf(const SimulatedDrive &drive, quint8 opcode)
{
    int n = 0;
    for (const QByteArray &cdb : drive.commandLog())
        n += quint8(cdb[0]) == opcode;
    return n;
}

static QList<int> closeFunctions(const SimulatedDrive &drive)
{
    QList<int> functions;
    for (const QByteArray &cdb : drive.commandLog())
        if (quint8(cdb[0]) == op::CloseTrackSession && !functions.contains(quint8(cdb[2]) & 7))
            functions << (quint8(cdb[2]) & 7);
    return functions;
}

// The tray was locked before the first write and unlocked after the last command.
static void checkTrayLockedAroundWrites(const SimulatedDrive &drive)
{
    const QVector<QByteArray> log = drive.commandLog();
    int lock = -1, unlock = -1, firstWrite = -1;
    for (int i = 0; i < log.size(); ++i) {
        const quint8 opcode = quint8(log[i][0]);
        if (opcode == op::PreventAllowRemoval)
            (quint8(log[i][4]) & 1 ? lock : unlock) = i;
        if (opcode == op::Write10 && firstWrite < 0)
            firstWrite = i;
    }
    QVERIFY(lock >= 0 && unlock > lock);
    if (firstWrite >= 0)
        QVERIFY(lock < firstWrite);
    QVERIFY(!drive.trayLocked());
}

void TestStrictDrive::dataDiscOnEveryMedium_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<QList<int>>("closes");     // CLOSE functions the medium needs
    QTest::addColumn<bool>("formats");          // FORMAT UNIT before writing
    // A CD's track-at-once track ends with the flush: no CLOSE TRACK (the strict drive
    // refuses it, as some real ones do).
    QTest::newRow("CD-R") << Medium::BlankCdR << QList<int>{2} << false;
    QTest::newRow("CD-RW") << Medium::BlankCdRw << QList<int>{2} << false;
    QTest::newRow("DVD-R") << Medium::BlankDvdR << QList<int>{1, 2} << false;
    QTest::newRow("DVD-RW sequential") << Medium::BlankDvdRw << QList<int>{1, 2} << false;
    // Formatted whole: written and left as it is (only the intermediate state is closed).
    QTest::newRow("DVD-RW restricted overwrite") << Medium::DvdRwRestricted << QList<int>{} << false;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR << QList<int>{1, 5} << false;
    QTest::newRow("DVD+RW new") << Medium::NewDvdPlusRw << QList<int>{2} << true;
    QTest::newRow("DVD+RW formatted") << Medium::DvdPlusRwEmpty << QList<int>{} << false;
    QTest::newRow("BD-R") << Medium::BlankBdR << QList<int>{1, 6} << false;
    QTest::newRow("BD-RE new") << Medium::NewBdRe << QList<int>{} << true;
}

void TestStrictDrive::dataDiscOnEveryMedium()
{
    QFETCH(Medium, medium);
    DriveFixture fixture;
    auto drive = strictDrive(fixture, medium);
    // Neither whole ECC blocks nor whole sectors: every padding rule is exercised.
    const QString image = makeImage(1024 * 1024 + 4096 * 3 + 100);

    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);

    QVERIFY(drive->discComplete());
    QTEST(closeFunctions(*drive), "closes");
    QTEST(countOf(*drive, op::FormatUnit) > 0, "formats");
    // Page 05h only where it means something; drives differ on the others.
    if (!profile::usesWriteParametersPage(drive->profile()))
        QCOMPARE(countOf(*drive, op::ModeSense10) + countOf(*drive, op::ModeSelect10), 0);
    checkTrayLockedAroundWrites(*drive);

    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const int sectors = (original.size() + 2047) / 2048;
    const QByteArray onDisc = drive->readSectors(0, sectors + 16);
    QCOMPARE(onDisc.left(original.size()), original);
    QCOMPARE(onDisc.mid(original.size()), QByteArray(onDisc.size() - original.size(), '\0'));
    if (profile::isSequentialWritable(drive->profile())) {
        QCOMPARE(drive->tracks().size(), 1);
        const quint32 blocks = drive->tracks().first().blocks;
        QVERIFY(blocks >= quint32(sectors));
        QCOMPARE(blocks % quint32(profile::writeAlignmentBlocks(drive->profile())), 0u);
        if (profile::isCd(drive->profile()))
            QCOMPARE(blocks, quint32(sectors) + kDataCdTailPadding);
    }
}

// Track at once (a recorder without disc at once); disc at once is read back in the
// audio CD tests.
void TestStrictDrive::audioCdOnEveryCd_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::newRow("CD-R") << Medium::BlankCdR;
    QTest::newRow("CD-RW") << Medium::BlankCdRw;
}

void TestStrictDrive::audioCdOnEveryCd()
{
    QFETCH(Medium, medium);
    DriveFixture fixture;
    auto drive = strictDrive(fixture, medium, true);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write this CD disc at once")));
    // A short track (padded to 4 s), one of whole sectors, one with a partial sector.
    const QStringList wavs{makeWav(QStringLiteral("a.wav"), 40, 1000, 'a'),
                           makeWav(QStringLiteral("b.wav"), 400, 0, 'b'),
                           makeWav(QStringLiteral("c.wav"), 350, 2000, 'c')};
    QVERIFY(audiocd::writeAudioTracks(wavs, driveAt(fixture.node(0))));

    QVERIFY(drive->discComplete());
    checkTrayLockedAroundWrites(*drive);
    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QFile wav(wavs[i]);
        QVERIFY(wav.open(QIODevice::ReadOnly));
        const QByteArray pcm = wav.readAll().mid(44);
        QFile stored(tracks[i].file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray onDisc = stored.readAll();
        QCOMPARE(tracks[i].blocks, audio::trackSectors(pcm.size()));
        QCOMPARE(onDisc.left(pcm.size()), pcm);
        QCOMPARE(onDisc.mid(pcm.size()), QByteArray(onDisc.size() - pcm.size(), '\0'));
        if (i > 0)
            QCOMPARE(tracks[i].start, tracks[i - 1].start + tracks[i - 1].blocks + kTaoTrackGapSectors);
    }
}

void TestStrictDrive::fullCdRefusedBeforeWriting_data()
{
    QTest::addColumn<bool>("trackAtOnce");
    QTest::newRow("disc at once") << false;
    QTest::newRow("track at once") << true;
}

// A CD one sector too small takes nothing; one just big enough takes it all.
void TestStrictDrive::fullCdRefusedBeforeWriting()
{
    QFETCH(bool, trackAtOnce);
    const QStringList wavs{makeWav(QStringLiteral("x.wav"), 500, 0, 'x'),
                           makeWav(QStringLiteral("y.wav"), 600, 10, 'y')};
    const quint32 needed = trackAtOnce ? audio::trackSectors(500 * 2352) + audio::trackSectors(600 * 2352 + 10)
                                             + kTaoTrackGapSectors
                                       : audio::discAtOnceLayout({500 * 2352, 600 * 2352 + 10}, audio::kPauseSectors).leadOut;
    if (trackAtOnce)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write this CD disc at once")));
    for (const quint32 capacity : {needed - 1, needed}) {
        DriveFixture fixture;
        auto drive = strictDrive(fixture, Medium::BlankCdR, trackAtOnce);
        drive->setCapacity(capacity);
        drive->clearCommandLog();
        const bool ok = audiocd::writeAudioTracks(wavs, driveAt(fixture.node(0)));
        QCOMPARE(ok, capacity == needed);
        QCOMPARE(countOf(*drive, op::Write10) > 0, ok);
        QCOMPARE(drive->discStatus(), ok ? 2 : 0);
    }
    // A data image that fits only without its tail padding is refused as well.
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankCdR);
    drive->setCapacity(600);
    QCOMPARE(writeImageToDrive(makeImage(500 * 2048), driveAt(fixture.node(0))), Result::NotEnoughSpace);
    QCOMPARE(countOf(*drive, op::Write10), 0);
    QVERIFY(!drive->trayLocked());
}

void TestStrictDrive::driveThatWaits_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("medium changed while idle") << QStringLiteral("change");
    QTest::newRow("bus reset") << QStringLiteral("reset");
    QTest::newRow("becoming ready for 3 s") << QStringLiteral("spin-up");
    QTest::newRow("close busy three times") << QStringLiteral("busy-close");
}

void TestStrictDrive::driveThatWaits()
{
    QFETCH(QString, event);
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankDvdR);
    const DriveRef id = driveAt(fixture.node(0));
    QVERIFY(DriveModel::askMedium(id).blank); // the drive's first answers are consumed here
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    if (event == QLatin1String("change")) {
        drive->loadMedium(Medium::BlankDvdR);
    } else if (event == QLatin1String("reset")) {
        drive->reset();
    } else if (event == QLatin1String("spin-up")) {
        quirks.becomingReadyMs = 3000;
        drive->setQuirks(quirks);
        drive->loadMedium(Medium::BlankDvdR);
    } else {
        quirks.busyCloses = 3;
        drive->setQuirks(quirks);
    }
    QCOMPARE(writeImageToDrive(makeImage(200 * 1024), id), Result::Ok);
    QVERIFY(drive->discComplete());
}

void TestStrictDrive::mountedDiscIsReported()
{
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankDvdPlusR);
    fixture.setBusy(0, true);
    drive->clearCommandLog();
    QCOMPARE(writeImageToDrive(makeImage(64 * 1024), driveAt(fixture.node(0))), Result::DriveBusy);
    QVERIFY(resultText(Result::DriveBusy).contains(QStringLiteral("其他程序")));
    QVERIFY(drive->commandLog().isEmpty());
    QVERIFY(!eraseMedium(driveAt(fixture.node(0)), EraseType::Quick));
    // Reading needs no exclusive hold: a mounted disc is read back (the check after
    // growisofs, which the desktop mounts at once).
    ResultCode code = Result::Ok;
    QVERIFY(!DriveModel::openRecorder(driveAt(fixture.node(0)), &code));
    QCOMPARE(code, Result::DriveBusy);
    auto reader = DriveModel::openRecorder(driveAt(fixture.node(0)), &code, RecorderAccess::Shared);
    QVERIFY(reader);
    quint16 profile = 0;
    QCOMPARE(reader->currentProfile(&profile), Result::Ok);
    QCOMPARE(profile, quint16(profile::DvdPlusR));
    fixture.setBusy(0, false);
    QCOMPARE(writeImageToDrive(makeImage(64 * 1024), driveAt(fixture.node(0))), Result::Ok);
}

// Erased quickly, a DVD-RW no longer takes incremental writing; the burn goes
// disc-at-once (page 05h write type 2, RESERVE TRACK) and the disc closes itself.
void TestStrictDrive::quickErasedDvdRwIsWrittenDiscAtOnce()
{
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankDvdRw);
    const DriveRef id = driveAt(fixture.node(0));
    QCOMPARE(writeImageToDrive(makeImage(300 * 1024), id), Result::Ok);
    QVERIFY(drive->discComplete());

    QList<int> progress;
    QVERIFY(eraseMedium(driveAt(fixture.node(0)), EraseType::Quick, [&](quint16 p) { progress << p; }));
    QVERIFY(!progress.isEmpty()); // the quick erase was polled too
    QVERIFY(!drive->trayLocked());
    QVERIFY(DriveModel::askMedium(id).blank);

    drive->clearCommandLog();
    const QString image = makeImage(700 * 1024 + 5);
    QCOMPARE(writeImageToDrive(image, id), Result::Ok);
    QVERIFY(drive->discComplete());
    QCOMPARE(countOf(*drive, op::ReserveTrack), 1);
    QCOMPARE(countOf(*drive, op::CloseTrackSession), 0);
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QCOMPARE(drive->readSectors(0, (original.size() + 2047) / 2048).left(original.size()), original);

    // Fully erased, incremental writing is back.
    QVERIFY(eraseMedium(driveAt(fixture.node(0)), EraseType::Full));
    drive->clearCommandLog();
    QCOMPARE(writeImageToDrive(image, id), Result::Ok);
    QCOMPARE(countOf(*drive, op::ReserveTrack), 0);
    QVERIFY(drive->discComplete());
}

// The drive's page is longer than the 32h bytes of the standard's minimum; a recorder
// that reads a fixed length sends back a cut page, which the drive refuses.
void TestStrictDrive::pageReadWithItsRealLength()
{
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankDvdR);
    auto recorder = readyRecorder(fixture);
    QVERIFY(recorder);
    IncrementalFeature feature;
    QVERIFY(!Result::failed(recorder->incrementalFeature(&feature)));
    QVERIFY(feature.present && feature.current && !feature.linkSizes.isEmpty());
    const WriteParameters params = dvdIncremental(feature.linkSizes.first());
    QVERIFY(!Result::failed(recorder->setWriteParameters(params)));
    ScsiResult sensed;
    QVERIFY(!Result::failed(recorder->run(modeSense10(0x05, 255), {}, &sensed)));
    WriteParameters back;
    QVERIFY(decodeWriteParameters(sensed.data, &back));
    QCOMPARE(back.packetSize, 16u);
    QVERIFY(back.fixedPacket && back.linkSizeValid);
    QCOMPARE(back.linkSize, feature.linkSizes.first());

    // A cut page (the old fixed 60-byte read) is refused by the drive.
    ScsiResult cut;
    (void)recorder->run(modeSense10(0x05, 60), {}, &cut);
    const QByteArray list = patchWriteParametersList(cut.data, params);
    QVERIFY(Result::failed(recorder->run(modeSelect10(list.size()), list)));
}

void TestStrictDrive::interruptedBurnIsClosed_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::newRow("CD-R") << Medium::BlankCdR;
    QTest::newRow("DVD-R") << Medium::BlankDvdR;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR;
    QTest::newRow("BD-R") << Medium::BlankBdR;
}

// A writer stopped half-way (killed, or cancelled by the user) leaves an open track;
// the next opener closes the disc instead of leaving the drive with it.
void TestStrictDrive::interruptedBurnIsClosed()
{
    QFETCH(Medium, medium);
    DriveFixture fixture;
    auto drive = strictDrive(fixture, medium);
    {
        auto recorder = readyRecorder(fixture);
        QVERIFY(recorder);
        WriteParameters params;
        if (profile::isCd(drive->profile())) {
            params.writeType = 1;
            params.trackMode = 4;
        } else {
            params = dvdIncremental(16);
        }
        QVERIFY(!Result::failed(recorder->setWriteParameters(params)));
        TrackInformation track;
        QVERIFY(!Result::failed(recorder->nextWritableTrack(&track)));
        QByteArray half(64 * 2048, 'h');
        QBuffer source(&half);
        source.open(QIODevice::ReadOnly);
        QVERIFY(!Result::failed(recorder->writeTrackData(source, half.size(), 2048, track.nextWritable, {})));
    } // the writer is gone
    QVERIFY(!drive->discComplete());
    ResultCode code = Result::Ok;
    auto recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    // A recorder that wrote nothing leaves a session somebody else opened alone...
    QVERIFY(!Result::failed(recorder->finishInterruptedWrite()));
    QVERIFY(!drive->discComplete());
    // ...unless the caller ran the writer that opened it (growisofs).
    QVERIFY(!Result::failed(recorder->finishInterruptedWrite(Recorder::Writer::AnotherProgram)));
    QVERIFY(drive->discComplete());
    QCOMPARE(drive->readSectors(0, 1), QByteArray(2048, 'h'));
    // A blank or finished disc is left as it is.
    QVERIFY(!Result::failed(recorder->finishInterruptedWrite(Recorder::Writer::AnotherProgram)));
    drive->loadMedium(medium);
    QVERIFY(!Result::failed(recorder->finishInterruptedWrite(Recorder::Writer::AnotherProgram)));
    QCOMPARE(drive->discStatus(), 0);
}

void TestStrictDrive::transportCompletion_data()
{
    QTest::addColumn<int>("host");
    QTest::addColumn<int>("driver");
    QTest::addColumn<int>("completion"); // 0 delivered, 1 retry, 2 failed
    QTest::addColumn<int>("error");
    QTest::newRow("clean") << 0 << 0 << 0 << 0;
    QTest::newRow("sense with the status") << 0 << 0x08 << 0 << 0;
    QTest::newRow("soft error") << 0x0B << 0 << 1 << 0;
    QTest::newRow("host time-out") << 0x03 << 0 << 2 << ETIMEDOUT;
    // An unplugged recorder: gone (ENODEV, "刻录机已断开"), not an I/O error on the disc.
    QTest::newRow("no connect") << 0x01 << 0 << 2 << ENODEV;
    QTest::newRow("bad target") << 0x04 << 0 << 2 << ENODEV;
    QTest::newRow("transport failfast") << 0x0F << 0 << 2 << ENODEV;
    QTest::newRow("host error") << 0x07 << 0 << 2 << EIO;
    QTest::newRow("driver error") << 0 << 0x04 << 2 << EIO;
    QTest::newRow("driver time-out") << 0 << 0x06 << 2 << ETIMEDOUT;
    QTest::newRow("driver error with sense") << 0 << 0x0C << 2 << EIO;
}

// A quick-formatted restricted-overwrite DVD-RW grows as it is written and is closed
// after (then formatted as far as written); a larger image later needs a quick grow
// (format 13h) first, and a close again.
void TestStrictDrive::restrictedOverwriteClosedOnlyWhenGrowing()
{
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::DvdRwRestricted);
    auto recorder = readyRecorder(fixture);
    QVERIFY(recorder);
    QVERIFY(!Result::failed(recorder->runWaiting(formatUnit(), formatList(0, 0x15, 16))));
    QVERIFY(!Result::failed(recorder->waitUntilReady(5000)));
    QVERIFY(!drive->discComplete()); // the intermediate state
    recorder.reset();

    const auto burn = [&](qint64 bytes) {
        drive->clearCommandLog();

        const QString image = makeImage(bytes);
        const bool started = writeImageToDrive(image, driveAt(fixture.node(0))) == Result::Ok;
        QFile file(image);
        file.open(QIODevice::ReadOnly);
        return started && drive->readSectors(0, int(bytes / 2048)) == file.readAll();
    };
    QVERIFY(burn(256 * 1024));
    QCOMPARE(closeFunctions(*drive), QList<int>{2});
    QVERIFY(drive->discComplete());
    QCOMPARE(countOf(*drive, op::FormatUnit), 0);
    // Formatted 128 blocks now: a 1 MiB image is grown for first.
    QVERIFY(burn(1024 * 1024));
    QCOMPARE(countOf(*drive, op::FormatUnit), 1);
    QCOMPARE(closeFunctions(*drive), QList<int>{2});
    QVERIFY(drive->discComplete());
    // Within the formatted area: written, nothing more.
    QVERIFY(burn(512 * 1024));
    QCOMPARE(countOf(*drive, op::FormatUnit), 0);
    QCOMPARE(closeFunctions(*drive), QList<int>());
}

// A drive that says it is working (its progress moves) is waited for past the time a
// silent one gets; a new BD-RE's format says how far it is.
void TestStrictDrive::longWorkWaitedForWhileItMoves()
{
    DriveFixture fixture;
    auto drive = strictDrive(fixture, Medium::BlankCdRw);
    drive->setReportsProgress(true);
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    quirks.blankMs = 3000;
    quirks.formatMs = 600;
    drive->setQuirks(quirks);
    drive->loadMedium(Medium::BlankCdRw);
    auto recorder = readyRecorder(fixture);
    QVERIFY(recorder);
    QList<quint16> seen;
    // One second of patience, a blank of three seconds that reports its progress.
    QCOMPARE(recorder->blankMedium(0, 1000, [&seen](quint16 done) { seen << done; }), Result::Ok);
    QVERIFY(seen.size() > 2);
    // A drive that says nothing gets no more than it was given.
    drive->setReportsProgress(false);
    QCOMPARE(recorder->blankMedium(0, 1000, {}), Result::DriveNotResponding);
    QVERIFY(!Result::failed(recorder->waitUntilReady(5000)));

    drive->setReportsProgress(true);
    drive->loadMedium(Medium::NewBdRe);
    QVERIFY(!Result::failed(recorder->waitUntilReady(5000)));
    QByteArray image(64 * 1024, 'b');
    QBuffer source(&image);
    source.open(QIODevice::ReadOnly);
    QList<quint16> formatting;
    QCOMPARE(recorder->writeDataImage(source, {}, [&formatting](quint16 done) { formatting << done; }), Result::Ok);
    QVERIFY(formatting.size() > 2);
    QVERIFY(std::is_sorted(formatting.cbegin(), formatting.cend()));
    QCOMPARE(drive->readSectors(0, 32), image);
}

// Page 05h asks for buffer-underrun-free recording only where page 2Ah offers it: a
// recorder without it refuses the page with BUFE set.
void TestStrictDrive::underrunProtectionOnlyWhereOffered_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<bool>("offered");
    QTest::newRow("CD-R, offered") << Medium::BlankCdR << true;
    QTest::newRow("CD-R, not offered") << Medium::BlankCdR << false;
    QTest::newRow("DVD-R, not offered") << Medium::BlankDvdR << false;
}

void TestStrictDrive::underrunProtectionOnlyWhereOffered()
{
    QFETCH(Medium, medium);
    QFETCH(bool, offered);
    DriveFixture fixture;
    auto drive = strictDrive(fixture, medium);
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    quirks.noUnderrunProtection = !offered;
    drive->setQuirks(quirks);
    drive->loadMedium(medium);
    QCOMPARE(writeImageToDrive(makeImage(256 * 1024), driveAt(fixture.node(0))), Result::Ok);
    QVERIFY(drive->discComplete());
}

void TestStrictDrive::transportCompletion()
{
    QFETCH(int, host);
    QFETCH(int, driver);
    int error = -1;
    const SgTransport::Completion c = SgTransport::classify(host, driver, &error);
    QTEST(int(c), "completion");
    QTEST(error, "error");
}

QTEST_GUILESS_MAIN(TestStrictDrive)
#include "tst_strictdrive.moc"
