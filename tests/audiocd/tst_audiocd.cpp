#include "app/paths.h"
#include "audiocd/audiocdengine.h"
#include "audiocd/audiotrackwriter.h"
#include "jobs/burnerthread.h"
#include "jobs/jobcontrol.h"
#include "drive/drivediscovery.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

// Audio CD jobs against the simulated recorder, with the real ffmpeg.
class TestAudioCd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void wavArguments();
    void pcmSpan();
    void trackSectors_data();
    void trackSectors();
    void fiveFormatsFiveTracks();
    void undecodableThirdFile();
    void unusableMedia_data();
    void unusableMedia();
    void tooLongForTheDisc();
    void cancelledWhileDecoding();
    void recorderInUseByAnotherJob();
    void checkFindsTheTrackThatDiffers();
    void fullDiskSaysSo();

private:
    struct Outcome { QString done, failed; };
    Outcome runJob(const QStringList &files, const QString &deviceId);
    QTemporaryDir m_dir;
};

void TestAudioCd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    clearDirContents(appTempDir());
}

TestAudioCd::Outcome TestAudioCd::runJob(const QStringList &files, const QString &deviceId)
{
    QList<JobParams> params;
    for (const QString &f : files)
        params << JobParams{{QStringLiteral("oriFilePath"), f}, {QStringLiteral("deviceId"), deviceId}};
    BurnerThread worker(params, 6);
    Outcome outcome;
    connect(&worker, &BurnerThread::totalDone, this, [&](const QString &t) { outcome.done = t; }, Qt::DirectConnection);
    connect(&worker, &BurnerThread::totalFailed, this, [&](const QString &t) { outcome.failed = t; }, Qt::DirectConnection);
    worker.start();
    worker.wait();
    return outcome;
}

void TestAudioCd::wavArguments()
{
    QCOMPARE(audiocd::wavArguments(QStringLiteral("/a b/歌.flac"), QStringLiteral("/job/1_0.wav")),
             (QStringList{"-i", "/a b/歌.flac", "-ar", "44100", "-ac", "2", "-c:a", "pcm_s16le", "/job/1_0.wav"}));
}

void TestAudioCd::pcmSpan()
{
    // A header with an extra chunk before "data", as ffmpeg writes with metadata.
    QByteArray wav = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " + QByteArray("\x10\0\0\0", 4)
                     + QByteArray(16, '\1')
                     + "LIST" + QByteArray("\x05\0\0\0", 4) + "abcde" + QByteArray(1, '\0')
                     + "data" + QByteArray("\x08\0\0\0", 4) + "12345678" + "trailing";
    QBuffer buffer(&wav);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const audiocd::PcmSpan span = audiocd::findPcmData(buffer);
    QVERIFY(span.valid);
    QCOMPARE(wav.mid(int(span.offset), int(span.bytes)), QByteArray("12345678"));
    QByteArray notWav("ID3 this is an mp3");
    QBuffer other(&notWav);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QVERIFY(!audiocd::findPcmData(other).valid);
}

void TestAudioCd::trackSectors_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("sectors");
    QTest::newRow("10,000,000 bytes: padded, not cut") << qint64(10000000) << 4252;
    QTest::newRow("exactly 4252 sectors") << qint64(4252 * 2352) << 4252;
    QTest::newRow("under one sector: four seconds") << qint64(1000) << 300;
    QTest::newRow("empty") << qint64(0) << 300;
}

void TestAudioCd::trackSectors()
{
    QFETCH(qint64, bytes);
    QTEST(int(audio::trackSectors(bytes)), "sectors");
}

static QByteArray decoded(const QString &source)
{
    return media::runTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source,
                           QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                           QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
}

// Opcodes that shape a track-at-once burn, runs of WRITE(10) folded into one "W".
static QString burnSequence(const SimulatedDrive &drive)
{
    QString sequence;
    for (const QByteArray &cdb : drive.commandLog()) {
        switch (quint8(cdb[0])) {
        case 0x55: sequence += QLatin1Char('M'); break;
        case 0x52: sequence += QLatin1Char('R'); break;
        case 0x2A: if (!sequence.endsWith(QLatin1Char('W'))) sequence += QLatin1Char('W'); break;
        case 0x35: sequence += QLatin1Char('Y'); break;
        case 0x5B: sequence += QStringLiteral("C%1").arg(int(cdb[2])); break;
        default: break;
        }
    }
    return sequence;
}

void TestAudioCd::fiveFormatsFiveTracks()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    struct Source { const char *name; QStringList codec; double seconds; };
    const Source sources[] = {{"one.mp3", {"-c:a", "libmp3lame"}, 1.3},
                              {"two.flac", {}, 5.1},
                              {"three.ogg", {"-c:a", "libvorbis"}, 2.0},
                              {"four.m4a", {"-c:a", "aac"}, 1.0},
                              {"five 五.wav", {}, 4.5}};
    QStringList files;
    for (const Source &s : sources) {
        const QString path = m_dir.filePath(QLatin1String(s.name));
        QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QStringLiteral("sine=frequency=330:sample_rate=48000"),
                         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-t"), QString::number(s.seconds)};
        args << s.codec << path;
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        files << path;
    }
    const Outcome outcome = runJob(files, devicePathForDrive(fixture.node(0)));
    QCOMPARE(outcome.failed, QString());
    // Written, then read back track by track and found alike.
    QCOMPARE(outcome.done, QStringLiteral("刻录成功！校验通过"));

    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(tracks[i].blockSize, 2352);
        QCOMPARE(tracks[i].trackMode, 0);
        const QByteArray pcm = decoded(files[i]);
        QVERIFY(!pcm.isEmpty());
        QFile stored(tracks[i].file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray onDisc = stored.readAll();
        QCOMPARE(int(tracks[i].blocks), int(audio::trackSectors(pcm.size())));
        QCOMPARE(onDisc.size(), int(tracks[i].blocks) * 2352);
        QVERIFY2(onDisc.left(pcm.size()) == pcm, qPrintable(files[i]));
        QCOMPARE(onDisc.mid(pcm.size()), QByteArray(onDisc.size() - pcm.size(), '\0'));
    }
    // The room is asked before decoding and again before the first track is written;
    // after closing, each track's place is asked for the check.
    QCOMPARE(burnSequence(*drive),
             QStringLiteral("RR") + QStringLiteral("MRWYC1").repeated(5) + QStringLiteral("C2") + QStringLiteral("R").repeated(5));
    QCOMPARE(drive->discStatus(), 2);
    QVERIFY(QDir(appTempDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

void TestAudioCd::undecodableThirdFile()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << media::makeTone(m_dir.filePath(QStringLiteral("t%1.flac").arg(i)), 0.5);
    QFile junk(m_dir.filePath(QStringLiteral("junk.mp3")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8000, '\x5a'));
    junk.close();
    files[2] = junk.fileName();
    drive->clearCommandLog();

    // A failed job removes its folder; this test keeps it to look inside.
    setKeepFailedJobFolders(true);
    const Outcome outcome = runJob(files, devicePathForDrive(fixture.node(0)));
    setKeepFailedJobFolders(false);
    QCOMPARE(outcome.failed, QStringLiteral("音乐转码失败！"));
    QVERIFY(drive->tracks().isEmpty());
    QVERIFY(!burnSequence(*drive).contains(QLatin1Char('W')));
    QCOMPARE(drive->discStatus(), 0);
    // Files 1 and 2 were converted; nothing after the failure.
    const QStringList jobs = QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs);
    QCOMPARE(jobs.size(), 1);
    QStringList wavs = QDir(appTempDir() + QLatin1Char('/') + jobs.first()).entryList({QStringLiteral("*.wav")});
    QCOMPARE(wavs.size(), 2);
    QVERIFY(wavs[0].endsWith(QLatin1String("_0.wav")) && wavs[1].endsWith(QLatin1String("_1.wav")));
    clearDirContents(appTempDir());

    // By default nothing of a failed job stays behind.
    QCOMPARE(runJob(files, devicePathForDrive(fixture.node(0))).failed, QStringLiteral("音乐转码失败！"));
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
}

void TestAudioCd::unusableMedia_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<int>("removeAfterWrites"); // -1: stays
    QTest::newRow("finalized CD-RW") << Medium::FinalizedCdRw << -1;
    QTest::newRow("DVD in the drive") << Medium::BlankDvdR << -1;
    QTest::newRow("no medium") << Medium::None << -1;
    QTest::newRow("removed while burning") << Medium::BlankCdR << 5;
}

void TestAudioCd::unusableMedia()
{
    QFETCH(Medium, medium);
    QFETCH(int, removeAfterWrites);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, medium);
    drive->setRemovedAfterWrites(removeAfterWrites);
    const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("tone.wav")), 3.0);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = runJob({tone, tone}, devicePathForDrive(fixture.node(0)));
    QCOMPARE(outcome.failed, QStringLiteral("刻录失败！"));
    QVERIFY(clock.elapsed() < 60000);
}

void TestAudioCd::tooLongForTheDisc()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR); // 80-minute CD-R
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("long%1.mp3").arg(i));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                QStringLiteral("-i"), QStringLiteral("anullsrc=r=8000:cl=mono"),
                                                QStringLiteral("-t"), QStringLiteral("1620"), QStringLiteral("-c:a"),
                                                QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("8k"), path});
        QVERIFY(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
        files << path; // 3 x 27 minutes = 81 minutes
    }
    const Outcome outcome = runJob(files, devicePathForDrive(fixture.node(0)));
    QCOMPARE(outcome.failed, QStringLiteral("光盘空间不足，无法刻录全部曲目！"));
    QVERIFY(drive->tracks().isEmpty());
    QVERIFY(!burnSequence(*drive).contains(QLatin1Char('W')));
    // Nothing was decoded.
    QDirIterator it(appTempDir(), {QStringLiteral("*.wav")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    // The same files without the last one fit.
    QVERIFY(audiocd::checkRoom(files.mid(0, 2), devicePathForDrive(fixture.node(0))) == audiocd::Room::Fits);
}


// A slow decoder stands in for ffmpeg; stopping the job ends it at once, removes the
// job's folder and gives the drive back.
void TestAudioCd::cancelledWhileDecoding()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const QString deviceId = devicePathForDrive(fixture.node(0));
    SlowToolStandIn slowDecoder(QStringLiteral("ffmpeg"), QStringLiteral("velmora-test-slow-decoder"));
    QVERIFY(slowDecoder.installed());
    const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("slow.wav")), 1.0);
    BurnerThread worker({JobParams{{QStringLiteral("oriFilePath"), tone}, {QStringLiteral("deviceId"), deviceId}}}, 6);
    QString failed;
    connect(&worker, &BurnerThread::totalFailed, this, [&](const QString &t) { failed = t; }, Qt::DirectConnection);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(slowDecoder.running(), 10000);
    QVERIFY(jobs::DriveReservation::isReserved(deviceId));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(worker.cancel());
    QVERIFY(worker.wait(10000));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(failed, QStringLiteral("已取消"));
    QVERIFY(!slowDecoder.running());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
    QVERIFY(!jobs::DriveReservation::isReserved(deviceId));
    QVERIFY(drive->tracks().isEmpty());
}

// One recorder, one job: a second job on a drive another job holds is refused with
// the reason, before it touches the drive.
void TestAudioCd::recorderInUseByAnotherJob()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const QString deviceId = devicePathForDrive(fixture.node(0));
    jobs::DriveReservation held(fixture.node(0)); // as an erase on the node would hold it
    QVERIFY(held.valid());
    QVERIFY(!jobs::DriveReservation(deviceId).valid()); // the id names the same drive

    BurnerThread worker({JobParams{{QStringLiteral("oriFilePath"), m_dir.filePath(QStringLiteral("x.wav"))},
                         {QStringLiteral("deviceId"), deviceId}}}, 6);
    QString failed, reason;
    connect(&worker, &BurnerThread::totalFailed, this, [&](const QString &t) { failed = t; }, Qt::DirectConnection);
    connect(&worker, &BurnerThread::failureReason, this, [&](const QString &t) { reason = t; }, Qt::DirectConnection);
    drive->clearCommandLog();
    worker.start();
    QVERIFY(worker.wait(10000));
    QCOMPARE(failed, QStringLiteral("刻录失败！"));
    QCOMPARE(reason, jobs::driveInUseText());
    QVERIFY(drive->commandLog().isEmpty());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
    held.release();
    QVERIFY(jobs::DriveReservation(deviceId).valid());
}

// The work folder's disk fills up while decoding: the user reads that the disk is full,
// and the half-written WAVs are gone.
void TestAudioCd::fullDiskSaysSo()
{
    if (geteuid() != 0)
        QSKIP("needs root to mount a small file system over the work folder");
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("long.flac")), 20.0); // 3.5 MB as WAV
    const QByteArray temp = QFile::encodeName(appTempDir());
    QCOMPARE(::mount("velmora-test", temp.constData(), "tmpfs", 0, "size=1m,mode=0700"), 0);
    struct Unmount {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{temp};

    QList<JobParams> params{JobParams{{QStringLiteral("oriFilePath"), tone},
                                      {QStringLiteral("deviceId"), devicePathForDrive(fixture.node(0))}}};
    BurnerThread worker(params, 6);
    QString failed, reason;
    connect(&worker, &BurnerThread::totalFailed, this, [&](const QString &t) { failed = t; }, Qt::DirectConnection);
    connect(&worker, &BurnerThread::failureReason, this, [&](const QString &t) { reason = t; }, Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(60000));
    QCOMPARE(failed, QStringLiteral("音乐转码失败！"));
    QCOMPARE(reason, jobs::plainReason(Result::DiskFull));
    QVERIFY(QDir(appTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(drive->tracks().isEmpty());
}

// A track that reads back other than it was written is named by its number.
void TestAudioCd::checkFindsTheTrackThatDiffers()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdR);
    QStringList wavs;
    for (int i = 0; i < 3; ++i) {
        const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("check%1.flac").arg(i)), 1.0 + i);
        const QString wav = m_dir.filePath(QStringLiteral("check%1.wav").arg(i));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-y")} + audiocd::wavArguments(tone, wav));
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        wavs << wav;
    }
    const QString device = devicePathForDrive(fixture.node(0));
    QVERIFY(audiocd::writeAudioTracks(wavs, device));
    int bad = -1;
    QCOMPARE(audiocd::verifyAudioTracks(wavs, device, {}, {}, &bad), Result::Ok);
    QCOMPARE(bad, 0);

    // One sample of the second track changed on the disc.
    QFile track(drive->tracks().at(1).file);
    QVERIFY(track.open(QIODevice::ReadWrite));
    QVERIFY(track.seek(44100));
    const char flipped = char(~track.peek(1).at(0));
    QVERIFY(track.write(&flipped, 1) == 1);
    track.close();
    QCOMPARE(audiocd::verifyAudioTracks(wavs, device, {}, {}, &bad), Result::Ok);
    QCOMPARE(bad, 2);
}

QTEST_GUILESS_MAIN(TestAudioCd)
#include "tst_audiocd.moc"
