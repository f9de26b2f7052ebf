#include "app/paths.h"
#include "audiocd/audiocdengine.h"
#include "audiocd/cuesheet.h"
#include "drive/drivemodel.h"
#include "drive/mmc/cdsector.h"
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
    void trackAtOnceWhereTheSheetAllows_data();
    void trackAtOnceWhereTheSheetAllows();
    void notReadBackWhenAskedNot();
    void burntFromEveryKindOfFile_data();
    void burntFromEveryKindOfFile();
    void virtualRecorderSheetMakesTheSameDisc();
    void mixedModeDisc_data();
    void mixedModeDisc();
    void videoCd();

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
    QTest::newRow("not Mode 2 sectors") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n")
                                        << QStringLiteral("第 2 行：轨道 1 的数据不是 MODE2/2352 扇区");
    QTest::newRow("CD+G") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n")
                          << QStringLiteral("第 2 行：轨道 1 的类型 CDG 无法刻录，只能刻录音频、MODE1 和 MODE2 数据轨道");
    QTest::newRow("data after audio")
        << QStringLiteral("FILE \"a.bin\" BINARY\n") + track
               + QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n")
        << QStringLiteral("第 5 行：轨道 2 是数据轨道：数据轨道只能在音频轨道之前");
    QTest::newRow("data of two modes")
        << QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                          "FILE \"x.bin\" BINARY\n  TRACK 02 MODE2/2336\n    INDEX 01 00:00:00\n")
        << QStringLiteral("第 5 行：轨道 2 的类型 MODE2/2336 与第 1 轨不同：一张光盘的数据轨道只能是同一种模式");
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
    QVERIFY(!put(QStringLiteral("lines/x.bin"), QByteArray(10 * 75 * 2336, '\4')).isEmpty());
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

// A recorder without disc at once: a sheet whose pauses are the two seconds of silence
// track at once makes is written track by track, its ISRCs and catalog number with it;
// any other is refused before the drive writes anything, saying what stands in the way.
void TestCdImage::trackAtOnceWhereTheSheetAllows_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("said");
    const QString one = QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // The first track's ISRC is not the second's: the page is cleared between them.
    QTest::newRow("album with codes")
        << QStringLiteral("CATALOG 0724384960650\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    ISRC USRC17607839\n"
                          "    INDEX 01 00:00:00\n"
                          "FILE \"silence.bin\" BINARY\n  TRACK 02 AUDIO\n    FLAGS DCP\n    INDEX 00 00:00:00\n"
                          "FILE \"b.bin\" BINARY\n    INDEX 01 00:00:00\n")
        << QString();
    QTest::newRow("PREGAP") << one + QStringLiteral("FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                                   "    INDEX 01 00:00:00\n")
                            << QString();
    QTest::newRow("CD-TEXT") << QStringLiteral("TITLE \"Live\"\n") + one
                             << QStringLiteral("CUE 表带有 CD-TEXT（TITLE、PERFORMER）");
    QTest::newRow("gapless") << one + QStringLiteral("FILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n")
                             << QStringLiteral("第 2 轨之前的间隔不是 2 秒的静音");
    QTest::newRow("sound in the pause")
        << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n")
        << QStringLiteral("第 2 轨之前的间隔不是 2 秒的静音");
    QTest::newRow("index 2") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                              "    INDEX 02 00:05:00\n")
                             << QStringLiteral("第 1 轨有 INDEX 02 或之后的索引");
    QTest::newRow("hidden track") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                                   "    INDEX 01 00:04:00\n")
                                  << QStringLiteral("第 1 轨之前有隐藏的音轨");
    QTest::newRow("sound before track 1") << QStringLiteral("FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                                           "    INDEX 01 00:02:00\n")
                                          << QStringLiteral("第 1 轨之前有隐藏的音轨");
    QTest::newRow("data") << QStringLiteral("FILE \"d.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n")
                          << QStringLiteral("第 1 轨是数据轨道");
}

void TestCdImage::trackAtOnceWhereTheSheetAllows()
{
    QFETCH(QString, sheet);
    QFETCH(QString, said);
    const QString folder = QStringLiteral("tao/%1/").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    const QByteArray a = media::sweepSamples(10);
    const QByteArray b = media::sweepSamples(6).mid(4000); // not a whole sector
    put(folder + QStringLiteral("a.bin"), a);
    put(folder + QStringLiteral("b.bin"), b);
    put(folder + QStringLiteral("silence.bin"), QByteArray(150 * 2352, '\0'));
    put(folder + QStringLiteral("d.iso"), QByteArray(400 * 2048, 'd'));
    const QString path = put(folder + QStringLiteral("image.cue"), sheet.toUtf8());
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    SimulatedDrive::Quirks quirks = SimulatedDrive::strictQuirks();
    quirks.noSessionAtOnce = true;
    drive->setQuirks(quirks);
    drive->loadMedium(Medium::BlankCdR);
    const jobs::Outcome outcome = burnCueSheet(path, driveAt(fixture.node(0)));
    for (const QByteArray &cdb : drive->commandLog())
        QVERIFY(quint8(cdb[0]) != 0x5D); // no cue sheet: the drive has no disc at once
    if (!said.isEmpty()) {
        QCOMPARE(outcome.text, QStringLiteral("刻录失败：刻录机不能一次写入整张光盘，这张 CUE 表也无法逐轨刻录：") + said);
        QCOMPARE(outcome.code, Result::NoDiscAtOnce);
        for (const QByteArray &cdb : drive->commandLog())
            QVERIFY(quint8(cdb[0]) != 0x2A);
        QVERIFY(drive->tracks().isEmpty());
        return;
    }
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
    const QVector<SimulatedDrive::Track> tracks = drive->tracks();
    QCOMPARE(tracks.size(), 2);
    QFile first(tracks[0].file), second(tracks[1].file);
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QVERIFY(first.read(a.size()) == a);
    QVERIFY(second.read(b.size()) == b);
    QVERIFY(tracks[1].start >= tracks[0].start + tracks[0].blocks + 150); // the drive's own pause
    if (sheet.contains(QLatin1String("ISRC"))) {
        QCOMPARE(tracks[0].isrc, QByteArray("USRC17607839"));
        QCOMPARE(tracks[1].isrc, QByteArray());
        const QByteArray mcn = drive->execute(mmc::readSubChannel(2, 0)).data;
        QCOMPARE(mcn.mid(9, 13), QByteArray("0724384960650"));
    }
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
    QTest::addColumn<int>("mode");
    QTest::newRow("ISO and WAV") << false << 1;
    QTest::newRow("one raw BIN") << true << 1;
    QTest::newRow("XA Mode 2 BIN") << true << 2; // as game consoles' discs are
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
    QFETCH(int, mode);
    const QString folder = QStringLiteral("mixed-%1-%2/").arg(oneRawFile ? QStringLiteral("bin") : QStringLiteral("iso")).arg(mode);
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
        // Raw sectors: sync, the address in BCD minutes, seconds and frames, the mode,
        // for Mode 2 a form 1 sub-header (data), the data, and error correction (left
        // empty for Mode 1, whose codes the drive makes again; Mode 2's are sent as
        // they are, so the image carries them).
        QByteArray bin;
        const auto bcd = [](int n) { return char((n / 10) << 4 | (n % 10)); };
        for (int i = 0; i < dataSectors; ++i) {
            if (mode == 2) {
                bin += cdsector::mode2(i, QByteArray::fromHex("0000080000000800") + data.mid(i * 2048, 2048));
                continue;
            }
            const int at = i + 150;
            bin += QByteArray::fromHex("00ffffffffffffffffffff00");
            bin += bcd(at / 75 / 60);
            bin += bcd(at / 75 % 60);
            bin += bcd(at % 75);
            bin += char(mode);
            bin += data.mid(i * 2048, 2048);
            bin += QByteArray(288, '\0');
        }
        bin += QByteArray(150 * 2352, '\0') + music;
        put(folder + QStringLiteral("game.bin"), bin);
        const auto msf = [](int f) {
            return QStringLiteral("%1:%2:%3").arg(f / 75 / 60, 2, 10, QLatin1Char('0')).arg(f / 75 % 60, 2, 10, QLatin1Char('0'))
                .arg(f % 75, 2, 10, QLatin1Char('0'));
        };
        sheet = QStringLiteral("FILE \"game.bin\" BINARY\n  TRACK 01 MODE%1/2352\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    INDEX 00 %2\n    INDEX 01 %3\n")
                    .arg(mode).arg(msf(dataSectors), msf(dataSectors + 150));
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
    QCOMPARE(tracks[0].blockSize, mode == 2 ? 2336 : 2048);
    QCOMPARE(tracks[0].trackMode, 4);
    QCOMPARE(tracks[0].start, 0u);
    QCOMPARE(int(tracks[0].blocks), dataSectors);
    QCOMPARE(int(tracks[1].start), dataSectors + 150);
    QCOMPARE(tracks[1].pregap, 150u);
    QFile second(tracks[1].file);
    QVERIFY(second.open(QIODevice::ReadOnly));
    QVERIFY(direct->readSectors(0, dataSectors) == data);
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

// A video CD as vcdimager makes it: one BIN of raw CD-ROM XA Mode 2 sectors, the ISO
// 9660 track in form 1 sectors, the MPEG track in form 2 ones after a pause the file
// holds. Burnt, every sector reads back as the image has it (sync and header made by
// the drive, sub-headers and error correction the image's), the disc says it is XA,
// and its file system reads through READ(10). Through the virtual recorder it comes out
// as the same BIN and a sheet that libcdio reads as a video CD and that burns to the
// same disc again.
void TestCdImage::videoCd()
{
    const QString folder = m_dir.filePath(QStringLiteral("vcd"));
    const QString sheet = media::videoCdImage(folder);
    QVERIFY(!sheet.isEmpty());
    QFile binFile(folder + QStringLiteral("/video.bin"));
    QVERIFY(binFile.open(QIODevice::ReadOnly));
    const QByteArray bin = binFile.readAll();
    const int sectors = bin.size() / 2352;
    QVERIFY(sectors > 450 && bin.size() % 2352 == 0);
    // Our error correction codes are vcdimager's for every form 1 sector (the same codes
    // a drive gives a Mode 1 sector, over another range).
    for (int i = 0; i < sectors; ++i) {
        const QByteArray sector = bin.mid(i * 2352, 2352);
        QVERIFY2(cdsector::mode2(i, sector.mid(16)) == sector, qPrintable(QStringLiteral("sector %1").arg(i)));
    }

    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto direct = fixture.simulate(0, Medium::BlankCdR);
    auto again = fixture.simulate(1, Medium::BlankCdR);
    direct->setQuirks(SimulatedDrive::strictQuirks());
    direct->loadMedium(Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    const QVector<SimulatedDrive::Track> tracks = direct->tracks();
    QCOMPARE(tracks.size(), 2);
    QCOMPARE(tracks[0].blockSize, 2336);
    QCOMPARE(tracks[1].blockSize, 2336);
    QCOMPARE(tracks[1].pregap, 150u);
    QCOMPARE(int(tracks[1].start + tracks[1].blocks), sectors);
    // Disc type XA in the lead-in (point A0's second).
    const QByteArray toc = direct->execute(mmc::readToc(2, 1024)).data;
    QVERIFY(toc.size() >= 15 && quint8(toc.at(7)) == 0xA0);
    QCOMPARE(int(quint8(toc.at(13))), 0x20);
    QByteArray raw;
    for (int at = 0; at < sectors; at += 27)
        raw += direct->execute(mmc::readCdRaw(quint32(at), quint16(qMin(27, sectors - at)))).data;
    QVERIFY2(raw == bin, "the disc does not read back as the image");
    const QByteArray pvd = direct->execute(mmc::read10(16, 1)).data;
    QCOMPARE(pvd.mid(1, 5), QByteArray("CD001"));
    QCOMPARE(pvd.mid(40, 7), QByteArray("VIDEOCD"));

    const QString recorder = m_dir.filePath(QStringLiteral("vcd/virtual"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    QCOMPARE(burnCueSheet(sheet, driveAt(kVirtualRecorderId)).text, QStringLiteral("刻录成功！校验通过"));
    const QStringList made = QDir(recorder).entryList(QDir::Files);
    QCOMPARE(made.size(), 2);
    const QString exportedSheet = recorder + QLatin1Char('/') + QDir(recorder).entryList({QStringLiteral("*.cue")}).value(0);
    QFile exported(recorder + QLatin1Char('/') + QDir(recorder).entryList({QStringLiteral("*.bin")}).value(0));
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QVERIFY2(exported.readAll() == bin, "the virtual recorder's image differs from the one burnt");
    const QString info = QString::fromUtf8(media::runTool(QStringLiteral("cd-info"),
                                                          {QStringLiteral("--no-device-info"), QStringLiteral("--cue-file"),
                                                           exportedSheet}));
    QVERIFY2(info.contains(QLatin1String("Video CD")), qPrintable(info));
    QVERIFY2(info.contains(QLatin1String("2: 00:08:00  000450 XA")), qPrintable(info));
    QCOMPARE(burnCueSheet(exportedSheet, driveAt(fixture.node(1))).text, QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*direct, *again);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

QTEST_GUILESS_MAIN(TestCdImage)
#include "tst_cdimage.moc"
