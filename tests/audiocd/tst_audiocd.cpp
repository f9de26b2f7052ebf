#include "app/paths.h"
#include "audiocd/audiocdengine.h"
#include "audiocd/audiotrackwriter.h"
#include "jobs/audiocdjob.h"
#include "jobs/jobrunner.h"
#include "jobs/jobcontrol.h"
#include "drive/drivemodel.h"
#include "drive/mmc/cdtext.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QBuffer>
#include "jobs/writespeed.h"

#include <atomic>
#include <optional>
#include <thread>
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
    void discAtOnce_data();
    void discAtOnce();
    void undecodableThirdFile();
    void damagedFileCutShort_data();
    void damagedFileCutShort();
    void unusableMedia_data();
    void unusableMedia();
    void tooLongForTheDisc();
    void hundredTracksRefusedFirst();
    void cancelledWhileDecoding();
    void recorderInUseByAnotherJob();
    void checkFindsTheTrackThatDiffers();
    void fullDiskSaysSo();
    void readBackAtTheDrivesOffset_data();
    void readBackAtTheDrivesOffset();
    void offsetSaidInTheResult();
    void cueSheetForms_data();
    void cueSheetForms();
    void writeErrorStopsTheBurn();
    void chosenSpeedIsWritten_data();
    void chosenSpeedIsWritten();
    void twoCopiesFromOneDecoding();

private:
    struct Outcome
    {
        QString done, failed;
        std::optional<jobs::Outcome::WrittenAt> writtenAt;
        QVector<jobs::Progress> converting;
    };
    Outcome runJob(const QStringList &files, const DriveRef &drive, const audiocd::DiscOptions &options = {});
    // Three tracks of a sweep (no two stretches alike) as CD-format WAVs, made once.
    QStringList sweepWavs();
    QStringList m_sweep;
    // Two tracks of another kind: "late sound" (three seconds of silence, then a
    // sweep) or "tone" (a steady 441 Hz, which repeats every 100 samples).
    QStringList otherWavs(const QString &kind);
    QTemporaryDir m_dir;
};

void TestAudioCd::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    clearDirContents(appTempDir());
}

TestAudioCd::Outcome TestAudioCd::runJob(const QStringList &files, const DriveRef &drive,
                                         const audiocd::DiscOptions &options)
{
    jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(files, drive, options));
    Outcome outcome;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) {
        (o.ok() ? outcome.done : outcome.failed) = o.text;
        outcome.writtenAt = o.writtenAt;
    }, Qt::DirectConnection);
    connect(&worker, &jobs::JobRunner::progressChanged, this, [&](const jobs::Progress &p) {
        if (p.activity == jobs::Activity::Converting)
            outcome.converting << p;
    }, Qt::DirectConnection);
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

// A recorder that cannot write disc at once: every file a track written track at once
// (with its 2 s pause), and the log says why.
void TestAudioCd::fiveFormatsFiveTracks()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    SimulatedDrive::Quirks trackAtOnceOnly;
    trackAtOnceOnly.noSessionAtOnce = true;
    drive->setQuirks(trackAtOnceOnly);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write this CD disc at once")));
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
    const Outcome outcome = runJob(files, driveAt(fixture.node(0)));
    QCOMPARE(outcome.failed, QString());
    // Written, then read back track by track and found alike.
    QCOMPARE(outcome.done, QStringLiteral("刻录成功！校验通过"));
    // Decoding counted in the files' playing time, 13.9 s in all, forwards to its end.
    QVERIFY(outcome.converting.size() >= 5);
    for (int i = 1; i < outcome.converting.size(); ++i)
        QVERIFY(outcome.converting.at(i).amount >= outcome.converting.at(i - 1).amount);
    QVERIFY2(qAbs(outcome.converting.last().amountTotal - 13900) < 300,
             qPrintable(QString::number(outcome.converting.last().amountTotal)));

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
    // each track ends with its flush (no CLOSE TRACK, as cdrecord); after closing, each
    // track's place is asked for the check.
    QCOMPARE(burnSequence(*drive),
             QStringLiteral("RR") + QStringLiteral("MRWY").repeated(5) + QStringLiteral("C2") + QStringLiteral("R").repeated(5));
    QCOMPARE(drive->discStatus(), 2);
    QVERIFY(QDir(appTempDir()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// A continuous mix cut into tracks at samples that are not sector boundaries, burnt
// disc at once with CD-TEXT: without a pause the disc plays the mix sample for sample
// across every track boundary; with 2 s each track starts on its own sector after 2 s
// of silence. The lead-in's text and the tracks' places are what players read.
void TestAudioCd::discAtOnce_data()
{
    QTest::addColumn<int>("pauseSectors");
    QTest::newRow("no pause") << 0;
    QTest::newRow("2 s pause") << 150;
}

void TestAudioCd::discAtOnce()
{
    QFETCH(int, pauseSectors);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankCdR);
    // One sweep, so that any sample lost, doubled or moved at a cut shows.
    const QString mix = m_dir.filePath(QStringLiteral("mix.wav"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("aevalsrc=sin(200*t*t)|cos(150*t*t):s=44100:d=14"),
                                            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), mix});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    const QList<qint64> cuts{0, 200017, 401113, 14 * 44100}; // samples; none a multiple of 588
    QStringList files;
    QByteArray whole;
    for (int i = 0; i + 1 < cuts.size(); ++i) {
        const QString part = m_dir.filePath(QStringLiteral("mix-%1.flac").arg(i + 1));
        QProcess cut;
        cut.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                             QStringLiteral("-i"), mix, QStringLiteral("-af"),
                                             QStringLiteral("atrim=start_sample=%1:end_sample=%2").arg(cuts[i]).arg(cuts[i + 1]),
                                             part});
        QVERIFY(cut.waitForFinished(60000) && cut.exitCode() == 0);
        files << part;
        whole += decoded(part);
    }
    QCOMPARE(whole, decoded(mix)); // the cut files hold the mix, nothing more

    audiocd::DiscOptions options;
    options.pauseSectors = pauseSectors;
    options.text.disc = {QStringLiteral("Live à Paris"), QStringLiteral("Orchestre")};
    const QStringList titles{QStringLiteral("Intro"), QStringLiteral("Déjà vu"), QStringLiteral("Finale")};
    for (const QString &title : titles)
        options.text.tracks.append({title, QStringLiteral("Orchestre")});
    jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(files, driveAt(fixture.node(0)), options));
    QString done, failed;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { (o.ok() ? done : failed) = o.text; }, Qt::DirectConnection);
    Recorder::setPollInterval(1);
    worker.start();
    worker.wait();
    QCOMPARE(failed, QString());
    QCOMPARE(done, QStringLiteral("刻录成功！校验通过"));

    // Sent as one session: a cue sheet, the lead-in, the program, no track closed.
    const QString sequence = burnSequence(*drive);
    QVERIFY2(!sequence.contains(QLatin1Char('C')), qPrintable(sequence));
    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 3);
    QByteArray disc;
    for (const SimulatedDrive::Track &t : tracks) {
        QFile stored(t.file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        disc += stored.readAll();
    }
    QCOMPARE(tracks[0].start, 0u);
    if (pauseSectors == 0) {
        for (int i = 1; i < 3; ++i)
            QCOMPARE(qint64(tracks[i].start), cuts[i] * 4 / 2352); // the sector the track's first sample is in
        QVERIFY(disc.size() >= whole.size());
        QVERIFY(disc.left(whole.size()) == whole);
        QCOMPARE(disc.mid(whole.size()).count('\0'), disc.size() - whole.size());
    } else {
        qint64 at = 0;
        for (int i = 0; i < 3; ++i) {
            const QByteArray pcm = decoded(files[i]);
            QCOMPARE(qint64(tracks[i].start), at);
            QVERIFY(disc.mid(int(at) * 2352, pcm.size()) == pcm);
            const qint64 end = at + (pcm.size() + 2351) / 2352;
            if (i < 2) {
                QCOMPARE(tracks[i + 1].pregap, 150u);
                QCOMPARE(disc.mid(pcm.size() + int(at) * 2352, int(end + 150 - at) * 2352 - pcm.size()).count('\0'),
                         int(end + 150 - at) * 2352 - pcm.size());
            }
            at = end + 150;
        }
    }
    // The lead-in's CD-TEXT, as a player reads it (READ TOC format 5).
    const ScsiResult text = drive->execute(mmc::readToc(5, 0xFFFF));
    QVERIFY(text.ok());
    const cdtext::Album album = cdtext::parse(text.data.mid(4));
    QCOMPARE(album.disc.title, QStringLiteral("Live à Paris"));
    QCOMPARE(album.disc.performer, QStringLiteral("Orchestre"));
    QCOMPARE(album.tracks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(album.tracks[i].title, titles[i]);
        QCOMPARE(album.tracks[i].performer, QStringLiteral("Orchestre"));
    }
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
    const Outcome outcome = runJob(files, driveAt(fixture.node(0)));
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
    QCOMPARE(runJob(files, driveAt(fixture.node(0))).failed, QStringLiteral("音乐转码失败！"));
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
}

// A file that breaks part-way decodes "well" to where it breaks: the job measures what it
// got against the file's playing time and fails that row saying how much there is,
// unless the user accepted the part.
void TestAudioCd::damagedFileCutShort_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("not accepted") << false;
    QTest::newRow("its part accepted") << true;
}

void TestAudioCd::damagedFileCutShort()
{
    QFETCH(bool, accepted);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const QString good = media::makeTone(m_dir.filePath(QStringLiteral("whole.flac")), 1.0);
    const QString damaged = media::makeTone(m_dir.filePath(QStringLiteral("damaged-%1.flac").arg(accepted)), 12.0);
    QFile cut(damaged);
    QVERIFY(cut.open(QIODevice::ReadWrite));
    QVERIFY(cut.resize(cut.size() * 4 / 10)); // about the first five seconds left
    cut.close();
    audiocd::DiscOptions options;
    if (accepted)
        options.acceptShort << damaged;
    struct Rows : jobs::JobObserver
    {
        QMap<int, jobs::ItemResult> rows;
        void itemEnded(int item, const jobs::ItemResult &result) override { rows.insert(item, result); }
    } rows;
    const jobs::Outcome outcome = jobs::AudioCdJob({good, damaged}, driveAt(fixture.node(0)), options).run(rows);
    if (accepted) {
        QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
        QCOMPARE(drive->tracks().size(), 2);
        return;
    }
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.cutShort, QStringList{damaged});
    QVERIFY(drive->tracks().isEmpty());
    QCOMPARE(rows.rows.keys(), QList<int>{1});
    QVERIFY2(rows.rows[1].text.startsWith(QStringLiteral("文件已损坏，只能转换前 ")), qPrintable(rows.rows[1].text));
    QVERIFY2(rows.rows[1].detail.contains(QStringLiteral("应有 12 秒")), qPrintable(rows.rows[1].detail));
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
    const Outcome outcome = runJob({tone, tone}, driveAt(fixture.node(0)));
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
    const Outcome outcome = runJob(files, driveAt(fixture.node(0)));
    QCOMPARE(outcome.failed, QStringLiteral("光盘空间不足，无法刻录全部曲目！"));
    QVERIFY(drive->tracks().isEmpty());
    QVERIFY(!burnSequence(*drive).contains(QLatin1Char('W')));
    // Nothing was decoded.
    QDirIterator it(appTempDir(), {QStringLiteral("*.wav")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    // The same files without the last one fit.
    QVERIFY(audiocd::checkRoom(files.mid(0, 2), driveAt(fixture.node(0))) == audiocd::Room::Fits);
}


// A slow decoder stands in for ffmpeg; stopping the job ends it at once, removes the
// job's folder and gives the drive back.
// A hundred files are refused before anything is decoded or the drive is asked.
void TestAudioCd::hundredTracksRefusedFirst()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    QStringList files;
    for (int i = 0; i < 100; ++i)
        files << m_dir.filePath(QStringLiteral("never-decoded-%1.flac").arg(i));
    drive->clearCommandLog();
    const Outcome outcome = runJob(files, driveAt(fixture.node(0)));
    QCOMPARE(outcome.failed, QStringLiteral("音乐CD最多只能有 99 首曲目，请删掉 1 首后再刻录"));
    QVERIFY(drive->commandLog().isEmpty());
}

void TestAudioCd::cancelledWhileDecoding()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const DriveRef drive0 = driveAt(fixture.node(0));
    SlowToolStandIn slowDecoder(QStringLiteral("ffmpeg"), QStringLiteral("velmora-test-slow-decoder"));
    QVERIFY(slowDecoder.installed());
    const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("slow.wav")), 1.0);
    jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(QStringList{tone}, drive0));
    QString failed;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { failed = o.ok() ? QString() : o.text; }, Qt::DirectConnection);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(slowDecoder.running(), 10000);
    QVERIFY(jobs::DriveReservation::isReserved(drive0));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(worker.cancel());
    QVERIFY(worker.wait(10000));
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(failed, QStringLiteral("已取消"));
    QVERIFY(!slowDecoder.running());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
    QVERIFY(!jobs::DriveReservation::isReserved(drive0));
    QVERIFY(drive->tracks().isEmpty());
}

// One recorder, one job: a second job on a drive another job holds is refused with
// the reason, before it touches the drive.
void TestAudioCd::recorderInUseByAnotherJob()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const DriveRef drive0 = driveAt(fixture.node(0));
    jobs::DriveReservation held(driveAt(fixture.node(0))); // as an erase on the node would hold it
    QVERIFY(held.valid());
    QVERIFY(!jobs::DriveReservation(drive0).valid()); // the id names the same drive

    jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(QStringList{m_dir.filePath(QStringLiteral("x.wav"))}, drive0));
    QString failed, reason;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) {
        failed = o.ok() ? QString() : o.text;
        reason = o.reason();
    }, Qt::DirectConnection);
    drive->clearCommandLog();
    worker.start();
    QVERIFY(worker.wait(10000));
    QCOMPARE(failed, QStringLiteral("刻录失败！"));
    QCOMPARE(reason, jobs::driveInUseText());
    QVERIFY(drive->commandLog().isEmpty());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
    held.release();
    QVERIFY(jobs::DriveReservation(drive0).valid());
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

    jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(QStringList{tone}, driveAt(fixture.node(0))));
    QString failed, reason;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) {
        failed = o.ok() ? QString() : o.text;
        reason = o.reason();
    }, Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(60000));
    QCOMPARE(failed, QStringLiteral("音乐转码失败！"));
    QCOMPARE(reason, resultAdvice(Result::DiskFull));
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
    const DriveRef device = driveAt(fixture.node(0));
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

// A CD-R in a drive that makes programs wait as real ones do, with the switches a test
// turns on besides.
static std::shared_ptr<SimulatedDrive> strictCdR(DriveFixture &fixture,
                                                 const std::function<void(SimulatedDrive::Quirks &)> &tweak)
{
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    tweak(quirks);
    drive->setQuirks(quirks);
    drive->loadMedium(Medium::BlankCdR);
    Recorder::setPollInterval(1);
    return drive;
}

QStringList TestAudioCd::otherWavs(const QString &kind)
{
    QStringList wavs;
    for (int i = 0; i < 2; ++i) {
        const QString wav = m_dir.filePath(QStringLiteral("%1-%2.wav").arg(QString(kind).replace(QLatin1Char(' '), QLatin1Char('-'))).arg(i));
        const QString source = kind == QLatin1String("tone")
                                   ? QStringLiteral("sine=frequency=441:sample_rate=44100:duration=5")
                                   : QStringLiteral("aevalsrc=if(lt(t\\,3)\\,0\\,sin(%1*t*t)):s=44100:d=6").arg(150 + 50 * i);
        if (!QFileInfo::exists(wav)) {
            QProcess ffmpeg;
            ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                                                    QStringLiteral("-ac"), QStringLiteral("2"),
                                                    QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav});
            if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
                return {};
        }
        wavs << wav;
    }
    return wavs;
}

QStringList TestAudioCd::sweepWavs()
{
    if (!m_sweep.isEmpty())
        return m_sweep;
    for (int i = 0; i < 3; ++i) {
        const QString wav = m_dir.filePath(QStringLiteral("sweep%1.wav").arg(i));
        QProcess ffmpeg;
        // Lengths that are no multiple of a sector, so the offset crosses every kind of edge.
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                QStringLiteral("aevalsrc=sin(%1*t*t)|cos(90*t*t):s=44100:d=%2").arg(120 + 40 * i).arg(4.3 + i),
                                                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), wav});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return {};
        m_sweep << wav;
    }
    return m_sweep;
}

// Real drives read audio a constant number of samples early or late (their read and
// write offsets): a good disc passes at any of them, found within ±3000 samples, and a
// sector the drive concealed (C2 errors interpolated) names its track.
void TestAudioCd::readBackAtTheDrivesOffset_data()
{
    QTest::addColumn<QString>("kind"); // the sweep, or otherWavs()'s
    QTest::addColumn<int>("writeOffset");
    QTest::addColumn<int>("readOffset");
    QTest::addColumn<bool>("discAtOnce");
    QTest::addColumn<int>("badTrack"); // 0: a good disc
    const QString sweep = QStringLiteral("sweep");
    for (const bool dao : {true, false}) {
        const char *how = dao ? "disc at once" : "track at once";
        QTest::addRow("0, %s", how) << sweep << 0 << 0 << dao << 0;
        QTest::addRow("+6, %s", how) << sweep << 0 << 6 << dao << 0;
        QTest::addRow("-667, %s", how) << sweep << 0 << -667 << dao << 0;
        QTest::addRow("+1200 (write +30, read +1230), %s", how) << sweep << 30 << 1230 << dao << 0;
        QTest::addRow("+3000, %s", how) << sweep << 0 << 3000 << dao << 0;
        QTest::addRow("-3000, %s", how) << sweep << 0 << -3000 << dao << 0;
        QTest::addRow("+1200, a concealed sector in track 2, %s", how) << sweep << 0 << 1200 << dao << 2;
        // Silence where the search starts: it must look further on.
        QTest::addRow("-1500, sound after 3 s of silence, %s", how) << QStringLiteral("late sound") << 0 << -1500 << dao << 0;
    }
    // A steady tone matches at every 100 samples; where it meets the pause it does not.
    QTest::addRow("+667, a steady tone, disc at once") << QStringLiteral("tone") << 0 << 667 << true << 0;
    // Past the search: the disc cannot be shown alike, and says so.
    QTest::addRow("+3001, beyond the search, disc at once") << sweep << 0 << 3001 << true << 1;
}

void TestAudioCd::readBackAtTheDrivesOffset()
{
    QFETCH(QString, kind);
    QFETCH(int, writeOffset);
    QFETCH(int, readOffset);
    QFETCH(bool, discAtOnce);
    QFETCH(int, badTrack);
    const bool concealed = QByteArray(QTest::currentDataTag()).contains("concealed");
    const QStringList wavs = kind == QLatin1String("sweep") ? sweepWavs() : otherWavs(kind);
    QVERIFY(wavs.size() >= 2);
    DriveFixture fixture;
    SimulatedDrive::Quirks quirks;
    auto drive = strictCdR(fixture, [&](SimulatedDrive::Quirks &q) {
        q.noSessionAtOnce = !discAtOnce;
        q.writeOffsetSamples = writeOffset;
        q.readOffsetSamples = readOffset;
        quirks = q;
    });
    if (!discAtOnce)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write this CD disc at once")));
    const DriveRef device = driveAt(fixture.node(0));
    audiocd::Written how;
    QVERIFY(audiocd::writeAudioTracks(wavs, device, {}, nullptr, {}, {}, &how));
    QCOMPARE(how.discAtOnce, discAtOnce);
    if (concealed) {
        const SimulatedDrive::Track track = drive->tracks().at(badTrack - 1);
        quirks.concealedLba = track.start + 100;
        drive->setQuirks(quirks);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("differs near sector")));
    } else if (badTrack > 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("read back matches what was sent")));
    }
    int bad = -1, offset = 0;
    QCOMPARE(audiocd::verifyAudioTracks(wavs, device, {}, {}, &bad, how, &offset), Result::Ok);
    QCOMPARE(bad, badTrack);
    if (badTrack == 0)
        QCOMPARE(offset, readOffset - writeOffset);
}

// The offset the check allowed for is said beside the success.
void TestAudioCd::offsetSaidInTheResult()
{
    DriveFixture fixture;
    strictCdR(fixture, [](SimulatedDrive::Quirks &q) { q.readOffsetSamples = -667; });
    const Outcome outcome = runJob(sweepWavs().mid(0, 2), driveAt(fixture.node(0)));
    QCOMPARE(outcome.failed, QString());
    QCOMPARE(outcome.done, QStringLiteral("刻录成功！校验通过（刻录机读写偏移 -667 个采样）"));
}

// Drives take the cue sheet's lead-in at 00:00:00 or only at the ATIP's lead-in start:
// with CD-TEXT the second form is sent when the first is refused; without a form the
// drive takes, the disc is written track at once, and the log says so.
void TestAudioCd::cueSheetForms_data()
{
    QTest::addColumn<bool>("atipOnly");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<bool>("discAtOnce");
    QTest::newRow("lead-in at 00:00:00, CD-TEXT") << false << true << true;
    QTest::newRow("lead-in at the ATIP start, CD-TEXT") << true << true << true;
    QTest::newRow("lead-in at the ATIP start, no CD-TEXT") << true << false << false;
}

void TestAudioCd::cueSheetForms()
{
    QFETCH(bool, atipOnly);
    QFETCH(bool, withText);
    QFETCH(bool, discAtOnce);
    DriveFixture fixture;
    auto drive = strictCdR(fixture, [&](SimulatedDrive::Quirks &q) { q.leadInAtAtipOnly = atipOnly; });
    audiocd::DiscOptions options;
    if (withText) {
        options.text.disc = {QStringLiteral("Forms"), QStringLiteral("Velmora")};
        options.text.tracks = {{QStringLiteral("A"), QStringLiteral("Velmora")}, {QStringLiteral("B"), QStringLiteral("Velmora")}};
    }
    if (atipOnly && withText)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("lead-in at the disc's lead-in start")));
    if (!discAtOnce) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refuses every cue sheet form")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused the disc-at-once cue sheet")));
    }
    const DriveRef device = driveAt(fixture.node(0));
    const QStringList wavs = sweepWavs().mid(0, 2);
    audiocd::Written how;
    ResultCode why = Result::Ok;
    QVERIFY(audiocd::writeAudioTracks(wavs, device, {}, &why, {}, options, &how));
    QCOMPARE(how.discAtOnce, discAtOnce);
    QCOMPARE(how.withText, discAtOnce && withText);
    QCOMPARE(drive->tracks().size(), 2);
    QVERIFY(drive->discComplete());
    int bad = -1;
    QCOMPARE(audiocd::verifyAudioTracks(wavs, device, {}, {}, &bad, how), Result::Ok);
    QCOMPARE(bad, 0);
}

// A write error in track 2 ends the burn there: no track 3 is written after it, the
// tracks written are closed so they play, and the result names the track.
void TestAudioCd::writeErrorStopsTheBurn()
{
    DriveFixture fixture;
    auto drive = strictCdR(fixture, [](SimulatedDrive::Quirks &q) { q.noSessionAtOnce = true; });
    // Track 1 (4.3 s, 323 sectors) takes 12 WRITEs of 27 sectors: the 16th is in track 2.
    drive->setWriteFault(16);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot write this CD disc at once")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Failed to add track")));
    const Outcome outcome = runJob(sweepWavs(), driveAt(fixture.node(0)));
    QCOMPARE(outcome.done, QString());
    QCOMPARE(outcome.failed, QStringLiteral("刻录失败：第 2 首写入时出错"));
    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(drive->discStatus(), 2);
    QVERIFY(!drive->trayLocked());
}

void TestAudioCd::chosenSpeedIsWritten_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<qint64>("chosen");
    QTest::addColumn<quint32>("written"); // what the drive took, kB/s
    QTest::addColumn<QString>("result");
    QTest::newRow("CD-R at 32x") << Medium::BlankCdR << qint64(5645) << quint32(5645) << "刻录成功！校验通过";
    QTest::newRow("CD-RW, the safe choice: its slowest") << Medium::BlankCdRw << jobs::kSafestSpeed << quint32(1764)
                                                         << "刻录成功！校验通过";
    // 20x is not offered: the drive takes 16x, and the result says so.
    QTest::newRow("CD-R at 20x, not offered") << Medium::BlankCdR << qint64(3528) << quint32(2822)
                                              << "刻录成功！校验通过（刻录机不支持 20x（3.5 MB/秒），已按 16x（2.8 MB/秒）刻录）";
}

// The speed chosen on the audio tab is the one the drive is told before the cue sheet,
// and the result carries how fast the disc was written.
void TestAudioCd::chosenSpeedIsWritten()
{
    QFETCH(Medium, medium);
    QFETCH(qint64, chosen);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, medium);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(medium);
    audiocd::DiscOptions options;
    options.writeSpeed = chosen;
    const Outcome outcome = runJob(sweepWavs(), driveAt(fixture.node(0)), options);
    QCOMPARE(outcome.failed, QString());
    QTEST(outcome.done, "result");
    QTEST(drive->writeSpeedUsed(), "written");
    QCOMPARE(drive->lastSpeedCommand(), QStringLiteral("SET CD SPEED"));
    QVERIFY(outcome.writtenAt.has_value());
    QTEST(outcome.writtenAt->driveKBps, "written");
    QVERIFY(outcome.writtenAt->measuredKBps > 0);
}

// Two copies: the WAVs decoded once, each disc written and read back; between them the
// tray opens and a blank disc put in starts the second.
void TestAudioCd::twoCopiesFromOneDecoding()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdRw);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankCdRw);
    // The user: a new blank disc whenever the tray opens.
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread user([&] {
        while (!done) {
            const ScsiResult r = drive->execute(mmc::testUnitReady());
            if (r.checkCondition() && r.sense.asc == 0x3A && r.sense.ascq == 0x02) {
                drive->loadMedium(Medium::BlankCdRw);
                ++changed;
            }
            QThread::msleep(50);
        }
    });
    audiocd::DiscOptions options;
    options.copies = 2;
    const Outcome outcome = runJob(sweepWavs(), driveAt(fixture.node(0)), options);
    done = true;
    user.join();
    QCOMPARE(outcome.failed, QString());
    QCOMPARE(outcome.done, QStringLiteral("刻录成功！校验通过（2 份均已刻录并校验）"));
    QCOMPARE(changed.load(), 1);
    QCOMPARE(drive->tracks().size(), 3);
}

QTEST_GUILESS_MAIN(TestAudioCd)
#include "tst_audiocd.moc"
