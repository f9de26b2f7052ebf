#include "app/paths.h"
#include "audiocd/audiocdengine.h"
#include "audiocd/cuesheet.h"
#include "drive/drivemodel.h"
#include "drive/mmc/cdtext.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "jobs/audiocdjob.h"
#include "jobs/cdimagejob.h"
#include "jobs/jobrunner.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <QtTest>

using Medium = SimulatedDrive::Medium;

// CUE sheets read, laid out and burnt: the sheets other programs write, and the ones the
// virtual recorder hands out, against the simulated recorder, with the real ffmpeg.
class TestCdImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusedNamingTheLine_data();
    void refusedNamingTheLine();
    void laidOutAsTheSheetSays_data();
    void laidOutAsTheSheetSays();
    void refusedBeforeTheDriveWrites();
    void notReadBackWhenAskedNot();
    void burntFromEveryKindOfFile_data();
    void burntFromEveryKindOfFile();
    void virtualRecorderSheetMakesTheSameDisc();
    void mixedModeDisc_data();
    void mixedModeDisc();

private:
    // A file of bytes in the test's folder.
    QString put(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestCdImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    clearDirContents(appTempDir());
    Recorder::setPollInterval(1);
}

QString TestCdImage::put(const QString &name, const QByteArray &bytes)
{
    return media::putFile(m_dir.filePath(name), bytes);
}

// Every sheet that cannot make the disc it describes says which line and why; files
// are "a.bin" (ten seconds of samples), "odd.bin" (not whole samples) and "b.wav".
void TestCdImage::refusedNamingTheLine_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("said");
    const QString track = QStringLiteral("  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    QTest::newRow("missing file") << QStringLiteral("TITLE \"x\"\nFILE \"gone.bin\" BINARY\n") + track
                                  << QStringLiteral("第 2 行：找不到文件 gone.bin");
    QTest::newRow("file type") << QStringLiteral("FILE \"a.bin\" OGGVORBIS\n") + track
                               << QStringLiteral("第 1 行：不认识的文件类型 OGGVORBIS");
    QTest::newRow("track before file") << track << QStringLiteral("第 1 行：TRACK 之前没有 FILE");
    QTest::newRow("numbers skip") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n")
                                  << QStringLiteral("第 2 行：轨道编号 02 不连续");
    QTest::newRow("no index 01") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n")
                                 << QStringLiteral("第 2 行：轨道 1 没有 INDEX 01");
    QTest::newRow("bad time") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:61:00\n")
                              << QStringLiteral("第 3 行：INDEX 的格式不对");
    QTest::newRow("catalog") << QStringLiteral("CATALOG 12345\nFILE \"a.bin\" BINARY\n") + track
                             << QStringLiteral("第 1 行：CATALOG 应为 13 位数字");
    QTest::newRow("isrc") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    ISRC XX-123\n    INDEX 01 00:00:00\n")
                          << QStringLiteral("第 3 行：ISRC 应为 12 个字母和数字");
    QTest::newRow("index past the file")
        << QStringLiteral("FILE \"a.bin\" BINARY\n") + track
               + QStringLiteral("  TRACK 02 AUDIO\n    INDEX 01 00:12:00\n")
        << QStringLiteral("第 5 行：INDEX 的位置超出了文件 a.bin 的长度");
    QTest::newRow("indexes backwards")
        << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:05:00\n")
               + QStringLiteral("  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n")
        << QStringLiteral("第 5 行：INDEX 的位置早于前一个");
    QTest::newRow("shorter than 4 s")
        << QStringLiteral("FILE \"a.bin\" BINARY\n") + track
               + QStringLiteral("  TRACK 02 AUDIO\n    INDEX 01 00:07:00\n")
        << QStringLiteral("第 4 行：轨道 2 短于 4 秒");
    QTest::newRow("not whole samples") << QStringLiteral("FILE \"odd.bin\" BINARY\n") + track
                                       << QStringLiteral("第 1 行：文件 odd.bin 的长度不是完整的音频采样");
    QTest::newRow("not Mode 1 sectors") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n")
                                        << QStringLiteral("第 2 行：轨道 1 的数据不是 MODE1/2352 扇区");
    QTest::newRow("Mode 2") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n")
                            << QStringLiteral("第 2 行：轨道 1 的类型 MODE2/2352 无法刻录，只能刻录音频和 MODE1 数据轨道");
    QTest::newRow("data after audio")
        << QStringLiteral("FILE \"a.bin\" BINARY\n") + track
               + QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n")
        << QStringLiteral("第 5 行：轨道 2 是数据轨道：只有第 1 轨可以是数据轨道");
    QTest::newRow("audio right after data")
        << QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                          "FILE \"a.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n")
        << QStringLiteral("第 5 行：数据轨道之后的轨道 2 需要至少 2 秒的间隔（PREGAP 00:02:00 或 INDEX 00）");
    QTest::newRow("data in a WAVE file") << QStringLiteral("FILE \"b.wav\" WAVE\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n")
                                         << QStringLiteral("第 1 行：数据轨道的文件 b.wav 应为 BINARY 类型");
    QTest::newRow("data and audio in one file")
        << QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n")
        << QStringLiteral("第 5 行：文件 d.iso 中的轨道扇区大小不同");
}

void TestCdImage::refusedNamingTheLine()
{
    QFETCH(QString, sheet);
    QFETCH(QString, said);
    QVERIFY(!put(QStringLiteral("lines/a.bin"), QByteArray(10 * 75 * 2352, '\1')).isEmpty());
    QVERIFY(!put(QStringLiteral("lines/odd.bin"), QByteArray(10 * 75 * 2352 + 2, '\1')).isEmpty());
    QVERIFY(!put(QStringLiteral("lines/d.iso"), QByteArray(10 * 75 * 2048, '\2')).isEmpty());
    QVERIFY(!put(QStringLiteral("lines/b.wav"), QByteArray(10 * 75 * 2352, '\3')).isEmpty());
    const QString path = put(QStringLiteral("lines/image.cue"), sheet.toUtf8());
    cue::Sheet parsed;
    cue::Problem problem;
    if (cue::read(path, &parsed, &problem)) {
        QVector<cue::Samples> samples;
        for (const cue::File &f : parsed.files)
            samples.append({f.path, 0, QFileInfo(f.path).size()});
        cue::Disc disc;
        QVERIFY2(!cue::layOut(parsed, samples, &disc, &problem), "the sheet was taken");
    }
    QCOMPARE(problem.text(), said);
}

// Where the tracks and their indexes go, in sectors: the single-file rip with its
// pauses inside (as rippers write it), one file per track with each pause at the end of
// the file before (as the virtual recorder writes it), pauses the sheet does not hold
// (PREGAP, POSTGAP: the one a part of the track before), and a first track whose own
// pre-gap is in the file.
void TestCdImage::laidOutAsTheSheetSays_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QList<int>>("fileSectors");
    QTest::addColumn<QList<int>>("starts");  // index 1 of each track
    QTest::addColumn<QList<int>>("pauses");  // sectors of index 0 before it (from track 2)
    QTest::addColumn<int>("leadOut");
    QTest::addColumn<QList<int>>("pieceAt"); // where each run of the files' samples goes

    QTest::newRow("one file, pauses inside")
        << QStringLiteral("FILE \"f0.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n"
                          "  TRACK 03 AUDIO\n    INDEX 00 00:20:00\n    INDEX 01 00:20:30\n    INDEX 02 00:25:00\n")
        << QList<int>{30 * 75} << QList<int>{0, 900, 1530} << QList<int>{0, 150, 30} << 30 * 75
        << QList<int>{0, 750, 1500};
    QTest::newRow("a file per track, pause at the end of the one before")
        << QStringLiteral("FILE \"f0.wav\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:08:00\nFILE \"f1.wav\" BINARY\n    INDEX 01 00:00:00\n")
        << QList<int>{750, 600} << QList<int>{0, 750} << QList<int>{0, 150} << 1350 << QList<int>{0, 600, 750};
    QTest::newRow("generated gaps")
        << QStringLiteral("FILE \"f0.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n    POSTGAP 00:01:00\n"
                          "FILE \"f1.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n")
        << QList<int>{600, 600} << QList<int>{0, 600 + 75 + 150} << QList<int>{0, 150} << 1425 << QList<int>{0, 825};
    QTest::newRow("first pre-gap in the file")
        << QStringLiteral("FILE \"f0.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n")
        << QList<int>{750} << QList<int>{0} << QList<int>{0} << 600 << QList<int>{-150};
}

void TestCdImage::laidOutAsTheSheetSays()
{
    QFETCH(QString, sheet);
    QFETCH(QList<int>, fileSectors);
    QFETCH(QList<int>, starts);
    QFETCH(QList<int>, pauses);
    QFETCH(int, leadOut);
    QFETCH(QList<int>, pieceAt);
    const QString folder = m_dir.filePath(QStringLiteral("layout-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QDir().mkpath(folder);
    QVector<cue::Samples> samples;
    for (int i = 0; i < fileSectors.size(); ++i)
        samples.append({QStringLiteral("f%1").arg(i), 0, qint64(fileSectors.at(i)) * 2352});
    for (const QString &name : {QStringLiteral("f0.bin"), QStringLiteral("f1.bin"), QStringLiteral("f0.wav"), QStringLiteral("f1.wav")}) {
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    cue::Sheet parsed;
    cue::Problem problem;
    QVERIFY2(cue::parse(sheet.toUtf8(), folder, &parsed, &problem), qPrintable(problem.text()));
    cue::Disc disc;
    QVERIFY2(cue::layOut(parsed, samples, &disc, &problem), qPrintable(problem.text()));
    QCOMPARE(disc.layout.tracks.size(), starts.size());
    for (int i = 0; i < starts.size(); ++i) {
        QCOMPARE(int(disc.layout.tracks.at(i).start), starts.at(i));
        if (i > 0)
            QCOMPARE(int(disc.layout.tracks.at(i).pause), pauses.at(i));
    }
    QCOMPARE(int(disc.layout.leadOut), leadOut);
    QList<int> at;
    for (const DiscStream::Piece &p : disc.pieces)
        at << int(p.at / 2352);
    QCOMPARE(at, pieceAt);
    if (QByteArray(QTest::currentDataTag()) == "one file, pauses inside")
        QCOMPARE(disc.layout.tracks.at(2).moreIndexes, QVector<quint32>{1875});
}

// A sheet that names a file that is not there reaches the drive not at all: no cue
// sheet, no WRITE, the disc still blank.
void TestCdImage::refusedBeforeTheDriveWrites()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    const QString sheet = put(QStringLiteral("refused/image.cue"),
                              "FILE \"image.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    const jobs::Outcome outcome = burnCueSheet(sheet, driveAt(fixture.node(0)));
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.text, QStringLiteral("刻录失败：第 1 行：找不到文件 image.bin"));
    QCOMPARE(outcome.code, Result::CueSheetUnusable);
    for (const QByteArray &cdb : drive->commandLog())
        QVERIFY(quint8(cdb[0]) != 0x2A && quint8(cdb[0]) != 0x5D);
    QVERIFY(drive->tracks().isEmpty());
}

// "刻录后校验" unticked: the disc is written and not read back, and the result does not
// claim a check.
void TestCdImage::notReadBackWhenAskedNot()
{
    put(QStringLiteral("unchecked/a.bin"), media::sweepSamples(5));
    const QString sheet = put(QStringLiteral("unchecked/a.cue"), "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    jobs::CdImageParams params;
    params.drive = driveAt(fixture.node(0));
    params.cueSheet = sheet;
    params.verify = false;
    jobs::JobObserver quiet;
    QCOMPARE(jobs::CdImageJob(params).run(quiet).text, QStringLiteral("刻录成功！"));
    QCOMPARE(drive->tracks().size(), 1);
    for (const QByteArray &cdb : drive->commandLog())
        QVERIFY(quint8(cdb[0]) != 0xBE); // no READ CD
}

// A single-file rip (its pauses inside, catalog number, ISRCs, texts with accents)
// burnt from each kind of file a sheet may name: raw little-endian, raw big-endian
// (MOTOROLA), and FLAC files, one per track, that ffmpeg decodes first. The disc holds
// the samples where the sheet puts them, its lead-in the texts, its sub-channel the
// catalog number and ISRCs.
void TestCdImage::burntFromEveryKindOfFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("BINARY") << QStringLiteral("BINARY");
    QTest::newRow("MOTOROLA") << QStringLiteral("MOTOROLA");
    QTest::newRow("FLAC") << QStringLiteral("FLAC");
}

void TestCdImage::burntFromEveryKindOfFile()
{
    QFETCH(QString, kind);
    const QByteArray samples = media::sweepSamples(14);
    QCOMPARE(samples.size(), 14 * 44100 * 4);
    // Track 2 begins at 6 s after a 2 s pause from 4 s: its index 0 at sector 300.
    const QString folder = QStringLiteral("kinds-%1/").arg(kind);
    QString files;
    if (kind == QLatin1String("FLAC")) {
        const QByteArray first = samples.left(4 * 75 * 2352), second = samples.mid(4 * 75 * 2352);
        for (int i = 0; i < 2; ++i) {
            const QString raw = put(folder + QStringLiteral("t%1.raw").arg(i + 1), i == 0 ? first : second);
            media::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                      QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                                                      QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                                                      QStringLiteral("-i"), raw, m_dir.filePath(folder + QStringLiteral("t%1.flac").arg(i + 1))});
        }
        files = QStringLiteral("FILE \"t1.flac\" WAVE\n");
    } else {
        QByteArray stored = samples;
        if (kind == QLatin1String("MOTOROLA"))
            for (int i = 0; i + 1 < stored.size(); i += 2)
                std::swap(stored.data()[i], stored.data()[i + 1]);
        put(folder + QStringLiteral("album.bin"), stored);
        files = QStringLiteral("FILE \"ALBUM.BIN\" %1\n").arg(kind); // named as Windows programs do
    }
    QString sheet = QStringLiteral("REM GENRE Classical\nCATALOG 0123456789012\nPERFORMER \"Orchestre\"\n"
                                   "TITLE \"Voyage d'été\"\n") + files
                    + QStringLiteral("  TRACK 01 AUDIO\n    TITLE \"Départ\"\n    ISRC FRZ039800212\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    TITLE \"Arrivée\"\n    ISRC FRZ039800213\n");
    sheet += kind == QLatin1String("FLAC")
                 ? QStringLiteral("    INDEX 00 00:04:00\nFILE \"t2.flac\" WAVE\n    INDEX 01 00:02:00\n")
                 : QStringLiteral("    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
    const QString path = put(folder + QStringLiteral("album.cue"), sheet.toUtf8());

    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankCdR);
    const jobs::Outcome outcome = burnCueSheet(path, driveAt(fixture.node(0)));
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));

    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].start, 0u);
    QCOMPARE(tracks[1].start, 450u);
    QCOMPARE(tracks[1].pregap, 150u);
    QByteArray disc;
    for (const SimulatedDrive::Track &t : tracks) {
        QFile stored(t.file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        disc += stored.readAll();
    }
    QCOMPARE(disc.size(), samples.size());
    QVERIFY(disc == samples);

    const cdtext::Album album = cdtext::parse(drive->execute(mmc::readToc(5, 0xFFFF)).data.mid(4));
    QCOMPARE(album.disc.title, QStringLiteral("Voyage d'été"));
    QCOMPARE(album.disc.performer, QStringLiteral("Orchestre"));
    QCOMPARE(album.tracks.value(1).title, QStringLiteral("Arrivée"));
    // READ SUB-CHANNEL: the catalog number (format 2) and track 2's ISRC (format 3).
    ScsiCommand subchannel;
    subchannel.cdb = QByteArray::fromHex("42004002000000001800");
    subchannel.direction = DataDirection::In;
    subchannel.dataLength = 24;
    const ScsiResult catalog = drive->execute(subchannel);
    QVERIFY(catalog.ok());
    QVERIFY(quint8(catalog.data.at(8)) & 0x80);
    QCOMPARE(catalog.data.mid(9, 13), QByteArray("0123456789012"));
    subchannel.cdb[3] = 3;
    subchannel.cdb[6] = 2;
    const ScsiResult isrc = drive->execute(subchannel);
    QVERIFY(quint8(isrc.data.at(8)) & 0x80);
    QCOMPARE(isrc.data.mid(9, 12), QByteArray("FRZ039800213"));
}

// What the audio tab makes on the virtual recorder (WAVs and their sheet, with
// CD-TEXT and 2-second pauses) burns to the disc the audio tab makes on the recorder
// itself: the same tracks, pauses, samples and texts.
void TestCdImage::virtualRecorderSheetMakesTheSameDisc()
{
    const QByteArray samples = media::sweepSamples(17);
    const QStringList cuts{put(QStringLiteral("same/a.raw"), samples.left(44100 * 4 * 5 + 1000)),
                           put(QStringLiteral("same/b.raw"), samples.mid(44100 * 4 * 5 + 1000, 44100 * 4 * 7)),
                           put(QStringLiteral("same/c.raw"), samples.mid(44100 * 4 * 12 + 1000))};
    QStringList flacs;
    for (const QString &raw : cuts) {
        flacs << QString(raw).replace(QLatin1String(".raw"), QLatin1String(".flac"));
        media::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                                  QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                                                  QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"),
                                                  QStringLiteral("-i"), raw, flacs.last()});
    }
    audiocd::DiscOptions options;
    options.text.disc = {QStringLiteral("Été"), QStringLiteral("Trio")};
    for (const QString &title : {QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")})
        options.text.tracks.append({title, QStringLiteral("Trio")});

    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto direct = fixture.simulate(0, Medium::BlankCdR);
    auto fromSheet = fixture.simulate(1, Medium::BlankCdR);
    const QString folder = m_dir.filePath(QStringLiteral("virtual"));
    qputenv("VELMORA_VIRTUAL_RECORDER", folder.toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    for (const DriveRef &to : {driveAt(kVirtualRecorderId), driveAt(fixture.node(0))}) {
        jobs::JobRunner worker(std::make_unique<jobs::AudioCdJob>(flacs, to, options));
        QString done;
        connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { done = o.text; }, Qt::DirectConnection);
        worker.start();
        worker.wait();
        QCOMPARE(done, QStringLiteral("刻录成功！校验通过"));
    }
    const QStringList sheets = QDir(folder).entryList({QStringLiteral("*.cue")});
    QCOMPARE(sheets.size(), 1);
    // Another program reads the sheet as the disc was: cdrdao's own CUE reader.
    const QString toc = media::cdrdaoReading(folder + QLatin1Char('/') + sheets.first());
    QVERIFY2(toc.count(QStringLiteral("PREGAP 00:02:00(   150)")) == 2, qPrintable(toc));
    const jobs::Outcome outcome = burnCueSheet(folder + QLatin1Char('/') + sheets.first(), driveAt(fixture.node(1)));
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));

    const QString differs = tracksDiffer(*direct, *fromSheet);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    const auto text = [](SimulatedDrive &drive) { return drive.execute(mmc::readToc(5, 0xFFFF)).data; };
    QCOMPARE(text(*fromSheet), text(*direct));
}

void TestCdImage::mixedModeDisc_data()
{
    QTest::addColumn<bool>("oneRawFile");
    QTest::newRow("ISO and WAV") << false;
    QTest::newRow("one raw BIN") << true;
}

// A game or multimedia CD: a Mode 1 data track, then music after a 2-second pause, from
// an ISO image and a WAV, or from one BIN of raw sectors (data sectors with their sync
// and header, then the pause and the music). On the disc: the data track readable as
// data (control 4, 2048-byte sectors holding the image), the audio after its pause.
// Through the virtual recorder the disc comes out as an image, a WAV and a sheet, which
// burns to the same disc again.
void TestCdImage::mixedModeDisc()
{
    QFETCH(bool, oneRawFile);
    const QString folder = QStringLiteral("mixed-%1/").arg(oneRawFile ? QStringLiteral("bin") : QStringLiteral("iso"));
    put(folder + QStringLiteral("tree/readme.txt"), QByteArray(700 * 1024, 'r')); // over four seconds of sectors
    const QString iso = m_dir.filePath(folder + QStringLiteral("game.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-o"), iso,
                                                   m_dir.filePath(folder + QStringLiteral("tree"))});
    QFile image(iso);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray data = image.readAll();
    QVERIFY(data.size() > 300 * 2048 && data.size() % 2048 == 0);
    const int dataSectors = data.size() / 2048;
    const QByteArray music = media::sweepSamples(6);
    QString sheet;
    if (oneRawFile) {
        // Raw Mode 1 sectors: sync, the address in BCD minutes, seconds and frames, mode 1,
        // the data, and error correction that the drive makes again (left empty here).
        QByteArray bin;
        const auto bcd = [](int n) { return char((n / 10) << 4 | (n % 10)); };
        for (int i = 0; i < dataSectors; ++i) {
            const int at = i + 150;
            bin += QByteArray::fromHex("00ffffffffffffffffffff00");
            bin += bcd(at / 75 / 60);
            bin += bcd(at / 75 % 60);
            bin += bcd(at % 75);
            bin += char(1);
            bin += data.mid(i * 2048, 2048);
            bin += QByteArray(288, '\0');
        }
        bin += QByteArray(150 * 2352, '\0') + music;
        put(folder + QStringLiteral("game.bin"), bin);
        const auto msf = [](int f) {
            return QStringLiteral("%1:%2:%3").arg(f / 75 / 60, 2, 10, QLatin1Char('0')).arg(f / 75 % 60, 2, 10, QLatin1Char('0'))
                .arg(f % 75, 2, 10, QLatin1Char('0'));
        };
        sheet = QStringLiteral("FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 00 %1\n    INDEX 01 %2\n")
                    .arg(msf(dataSectors), msf(dataSectors + 150));
    } else {
        put(folder + QStringLiteral("music.wav"), audiocd::wavHeader(music.size()) + music);
        sheet = QStringLiteral("FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                               "FILE \"music.wav\" WAVE\n  TRACK 02 AUDIO\n    TITLE \"Theme\"\n    PREGAP 00:02:00\n"
                               "    INDEX 01 00:00:00\n");
    }
    const QString path = put(folder + QStringLiteral("game.cue"), sheet.toUtf8());

    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto direct = fixture.simulate(0, Medium::BlankCdR);
    auto again = fixture.simulate(1, Medium::BlankCdR);
    direct->setQuirks(SimulatedDrive::strictQuirks());
    direct->loadMedium(Medium::BlankCdR);
    QCOMPARE(burnCueSheet(path, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    const QVector<SimulatedDrive::Track> tracks = direct->tracks();
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].blockSize, 2048);
    QCOMPARE(tracks[0].trackMode, 4);
    QCOMPARE(tracks[0].start, 0u);
    QCOMPARE(int(tracks[0].blocks), dataSectors);
    QCOMPARE(int(tracks[1].start), dataSectors + 150);
    QCOMPARE(tracks[1].pregap, 150u);
    QFile first(tracks[0].file), second(tracks[1].file);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.read(data.size()) == data);
    QVERIFY(second.readAll() == music);

    const QString recorder = m_dir.filePath(folder + QStringLiteral("virtual"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    QCOMPARE(burnCueSheet(path, driveAt(kVirtualRecorderId)).text, QStringLiteral("刻录成功！校验通过"));
    const QStringList made = QDir(recorder).entryList(QDir::Files);
    QCOMPARE(made.size(), 3); // the data track's image, the music's WAV, their sheet
    const QString exported = recorder + QLatin1Char('/') + QDir(recorder).entryList({QStringLiteral("*.cue")}).value(0);
    QCOMPARE(burnCueSheet(exported, driveAt(fixture.node(1))).text, QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*direct, *again);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_GUILESS_MAIN(TestCdImage)
#include "tst_cdimage.moc"
