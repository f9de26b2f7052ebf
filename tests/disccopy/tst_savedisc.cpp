#include "app/paths.h"
#include "drive/drivemodel.h"
#include "drive/mmc/cdtext.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "jobs/cdimagejob.h"
#include "jobs/disccontents.h"
#include "jobs/jobrunner.h"
#include "jobs/savediscjob.h"
#include "drive/mmc/cdsector.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QtTest>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)
Q_DECLARE_METATYPE(jobs::AudioImage)

// Discs saved as images from the simulated drive: data discs as their file system's
// bytes, audio and mixed-mode CDs as files and a sheet that burn the same disc again,
// scratched discs read again slower or saved with their holes listed.
class TestSaveDisc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dataDiscSavedAsItsImage_data();
    void dataDiscSavedAsItsImage();
    void scratchedDisc_data();
    void scratchedDisc();
    void audioCdSavedBurnsTheSameDisc_data();
    void audioCdSavedBurnsTheSameDisc();
    void mixedModeCdSavedBurnsTheSameDisc();
    void videoCdSavedAsItsImage();
    void xaGameDiscSavedAsItsBin();

private:
    QString put(const QString &name, const QByteArray &bytes);
    // A small ISO 9660 image of a few files, one of them large ("BIG.BIN").
    QString isoImage(const QString &name);
    jobs::Outcome save(const DriveRef &drive, const QString &folder, jobs::AudioImage audio = jobs::AudioImage::BinCue,
                       bool skip = false, QStringList *named = nullptr);
    QTemporaryDir m_dir;
};

void TestSaveDisc::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    clearDirContents(appTempDir());
    Recorder::setPollInterval(1);
}

QString TestSaveDisc::put(const QString &name, const QByteArray &bytes)
{
    return media::putFile(m_dir.filePath(name), bytes);
}

QString TestSaveDisc::isoImage(const QString &name)
{
    QByteArray big(900 * 1024 + 123, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 / 7);
    put(name + QStringLiteral("-tree/big.bin"), big);
    put(name + QStringLiteral("-tree/docs/readme.txt"), "read me\n");
    const QString iso = m_dir.filePath(name + QStringLiteral(".iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-V"), QStringLiteral("HOLIDAY"),
                                                   QStringLiteral("-o"), iso, m_dir.filePath(name + QStringLiteral("-tree"))});
    return iso;
}

jobs::Outcome TestSaveDisc::save(const DriveRef &drive, const QString &folder, jobs::AudioImage audio, bool skip,
                                 QStringList *named)
{
    QDir().mkpath(folder);
    jobs::SaveDiscParams params;
    params.drive = drive;
    params.folder = folder;
    params.audio = audio;
    params.skipUnreadable = skip;
    jobs::JobRunner worker(std::make_unique<jobs::SaveDiscJob>(params));
    jobs::Outcome outcome;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { outcome = o; }, Qt::DirectConnection);
    connect(&worker, &jobs::JobRunner::resultAt, this, [&](const QString &, const QStringList &files) {
        if (named)
            *named = files;
    }, Qt::DirectConnection);
    worker.start();
    worker.wait();
    return outcome;
}

static QByteArray sha(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

void TestSaveDisc::dataDiscSavedAsItsImage_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::newRow("CD-R") << Medium::BlankCdR;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR;
    QTest::newRow("BD-R") << Medium::BlankBdR;
}

// A downloaded image burnt and saved again is the same file, to the byte: the drive's
// padding after the file system is not part of it, so its checksum matches.
void TestSaveDisc::dataDiscSavedAsItsImage()
{
    QFETCH(Medium, medium);
    const QString iso = isoImage(QStringLiteral("data-%1").arg(QTest::currentDataTag()));
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, medium);
    QCOMPARE(writeImageToDrive(iso, driveAt(fixture.node(0))), Result::Ok);

    const jobs::DiscContents contents = jobs::askDiscContents(driveAt(fixture.node(0)));
    QCOMPARE(contents.kind(), jobs::DiscContents::Kind::Data);
    QCOMPARE(contents.label, QStringLiteral("HOLIDAY"));
    QCOMPARE(contents.fileSystemSectors, QFileInfo(iso).size() / 2048);

    const QString folder = m_dir.filePath(QStringLiteral("saved-%1").arg(QTest::currentDataTag()));
    QStringList named;
    const jobs::Outcome outcome = save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, false, &named);
    QCOMPARE(outcome.text, QStringLiteral("映像已保存！"));
    QCOMPARE(named, QStringList{QStringLiteral("HOLIDAY.iso")});
    QCOMPARE(QFileInfo(folder + QStringLiteral("/HOLIDAY.iso")).size(), QFileInfo(iso).size());
    QCOMPARE(sha(folder + QStringLiteral("/HOLIDAY.iso")), sha(iso));
    // A second save keeps the first: the next free name.
    QCOMPARE(save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, false, &named).text, QStringLiteral("映像已保存！"));
    QCOMPARE(named, QStringList{QStringLiteral("HOLIDAY (2).iso")});
}

void TestSaveDisc::scratchedDisc_data()
{
    QTest::addColumn<int>("tries");   // failed reads before the sector reads (-1: never)
    QTest::addColumn<bool>("skip");
    QTest::addColumn<QString>("said");
    QTest::newRow("read again") << 4 << false << QStringLiteral("映像已保存！");
    QTest::newRow("unreadable") << -1 << false << QStringLiteral("保存映像失败：光盘上 /BIG.BIN 无法读取");
    QTest::newRow("skipped") << -1 << true
                             << QStringLiteral("映像已保存，但有 1 个扇区无法读取，已用 0 填充（见 HOLIDAY-unreadable.txt）");
}

// A scratch in a file: a sector a slower, repeated read gets back is saved whole; one that
// stays unreadable fails the save naming the file, leaving no image behind, or (when
// chosen) is saved as zeros and listed with its file beside the image.
void TestSaveDisc::scratchedDisc()
{
    QFETCH(int, tries);
    QFETCH(bool, skip);
    QFETCH(QString, said);
    const QString iso = isoImage(QStringLiteral("scratch-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    QCOMPARE(writeImageToDrive(iso, driveAt(fixture.node(0))), Result::Ok);
    // A sector in the middle of BIG.BIN.
    QFile image(iso);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray all = image.readAll();
    const QByteArray marker = QByteArray(1, char(2000 * 31 / 7)) + char(2001 * 31 / 7) + char(2002 * 31 / 7);
    qint64 bigAt = -1;
    for (qint64 at = 0; at < all.size(); at += 2048)
        if (all.mid(int(at) + 2000, 3) == marker) {
            bigAt = at / 2048;
            break;
        }
    QVERIFY(bigAt > 0);
    const qint64 scratch = bigAt + 100;
    drive->setUnreadable(scratch, tries);
    drive->clearCommandLog();

    const QString folder = m_dir.filePath(QStringLiteral("scratched-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    const jobs::Outcome outcome = save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, skip);
    QCOMPARE(outcome.text, said);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    if (!skip && tries < 0) {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        return;
    }
    QByteArray expected = all;
    if (skip)
        expected.replace(int(scratch) * 2048, 2048, QByteArray(2048, '\0'));
    QFile saved(folder + QStringLiteral("/HOLIDAY.iso"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == expected);
    // The slower reads: the drive was asked for its slowest speed before the last tries,
    // and for its fastest again past the damaged sector.
    QList<quint16> readSpeeds;
    for (const QByteArray &cdb : drive->commandLog())
        if (quint8(cdb[0]) == 0xBB)
            readSpeeds << mmc::be16(cdb, 2);
    QVERIFY(readSpeeds.size() >= 2);
    QVERIFY(readSpeeds.first() != 0xFFFF);
    QCOMPARE(readSpeeds.last(), quint16(0xFFFF));
    if (skip) {
        QFile list(folder + QStringLiteral("/HOLIDAY-unreadable.txt"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(list.readAll());
        QVERIFY2(text.contains(QStringLiteral("%1  /BIG.BIN").arg(scratch)), qPrintable(text));
    }
}

void TestSaveDisc::audioCdSavedBurnsTheSameDisc_data()
{
    QTest::addColumn<jobs::AudioImage>("form");
    QTest::newRow("BIN + CUE") << jobs::AudioImage::BinCue;
    QTest::newRow("WAV + CUE") << jobs::AudioImage::WavCue;
}

// An audio CD with CD-TEXT, a pause, a catalog number and ISRCs, saved in either form,
// burns to a disc like it in every track, pause, sample and text.
void TestSaveDisc::audioCdSavedBurnsTheSameDisc()
{
    QFETCH(jobs::AudioImage, form);
    const QString tag = form == jobs::AudioImage::BinCue ? QStringLiteral("bin") : QStringLiteral("wav");
    const QByteArray samples = media::sweepSamples(15);
    put(QStringLiteral("audio-%1/album.bin").arg(tag), samples);
    const QString sheet = put(QStringLiteral("audio-%1/album.cue").arg(tag),
                              "CATALOG 4006381333931\nPERFORMER \"Quartett\"\nTITLE \"Sommer\"\nFILE \"album.bin\" BINARY\n"
                              "  TRACK 01 AUDIO\n    TITLE \"Eins\"\n    ISRC DEA620900001\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"Zwei\"\n    ISRC DEA620900002\n    INDEX 00 00:05:00\n    INDEX 01 00:07:00\n"
                              "  TRACK 03 AUDIO\n    TITLE \"Drei\"\n    INDEX 01 00:11:00\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto original = fixture.simulate(0, Medium::BlankCdR);
    auto again = fixture.simulate(1, Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));

    const jobs::DiscContents contents = jobs::askDiscContents(driveAt(fixture.node(0)));
    QCOMPARE(contents.kind(), jobs::DiscContents::Kind::Audio);
    QCOMPARE(contents.tracks.size(), 3);
    QCOMPARE(contents.tracks[1].pause, 150u);
    QCOMPARE(contents.tracks[2].pause, 0u);
    QCOMPARE(contents.catalog, QByteArray("4006381333931"));
    QCOMPARE(contents.tracks[1].isrc, QByteArray("DEA620900002"));
    QCOMPARE(contents.describe(), QStringLiteral("音乐 CD · 3 首 · 0:15 · Quartett – Sommer"));

    const QString folder = m_dir.filePath(QStringLiteral("audio-saved-%1").arg(tag));
    QStringList named;
    QCOMPARE(save(driveAt(fixture.node(0)), folder, form, false, &named).text, QStringLiteral("映像已保存！"));
    QCOMPARE(named.last(), QStringLiteral("Sommer.cue"));
    QCOMPARE(named.size(), form == jobs::AudioImage::BinCue ? 2 : 4);
    // Another program reads the sheet as the disc was: cdrdao's own CUE reader.
    const QString toc = media::cdrdaoReading(folder + QStringLiteral("/Sommer.cue"));
    for (const QString &line : {QStringLiteral("CATALOG NUMBER: 4006381333931"), QStringLiteral("ISRC DE A62 09 00002"),
                                QStringLiteral("PREGAP 00:02:00(   150)"), QStringLiteral("START  00:07:00(   525)")})
        QVERIFY2(toc.contains(line), qPrintable(line + QStringLiteral(" not in:\n") + toc));
    QCOMPARE(burnCueSheet(folder + QStringLiteral("/Sommer.cue"), driveAt(fixture.node(1))).text,
             QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*original, *again);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    const auto text = [](SimulatedDrive &drive) { return drive.execute(mmc::readToc(5, 0xFFFF)).data; };
    QCOMPARE(text(*again), text(*original));
    QCOMPARE(jobs::askDiscContents(driveAt(fixture.node(1))).catalog, QByteArray("4006381333931"));
}

// A mixed-mode CD saves as one BIN of whole sectors, its data track's (sync, header,
// data and the codes the drive read) then the music's, and a sheet of both, which burns
// the same disc again.
void TestSaveDisc::mixedModeCdSavedBurnsTheSameDisc()
{
    const QString iso = isoImage(QStringLiteral("mixed"));
    const QByteArray music = media::sweepSamples(6);
    put(QStringLiteral("mixed-src/music.bin"), music);
    QFile::copy(iso, m_dir.filePath(QStringLiteral("mixed-src/game.iso")));
    const QString sheet = put(QStringLiteral("mixed-src/game.cue"),
                              "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                              "FILE \"music.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto original = fixture.simulate(0, Medium::BlankCdR);
    auto again = fixture.simulate(1, Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    QCOMPARE(jobs::askDiscContents(driveAt(fixture.node(0))).kind(), jobs::DiscContents::Kind::Mixed);
    // The data track's last two sectors do not read, as the run-out of a track written
    // at once does not: no file is there, so the image has zeros and nothing is said.
    QFile isoFile(iso);
    const int isoSectors = int(isoFile.size() / 2048);
    original->setUnreadable(isoSectors - 1);
    original->setUnreadable(isoSectors - 2);

    const QString folder = m_dir.filePath(QStringLiteral("mixed-saved"));
    QStringList named;
    QCOMPARE(save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, false, &named).text, QStringLiteral("映像已保存！"));
    QCOMPARE(named, (QStringList{QStringLiteral("HOLIDAY.bin"), QStringLiteral("HOLIDAY.cue")}));
    QFile bin(folder + QStringLiteral("/HOLIDAY.bin")), source(iso);
    QVERIFY(bin.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    const QByteArray data = source.readAll();
    const QByteArray saved = bin.readAll();
    const int sectors = data.size() / 2048;
    QCOMPARE(saved.size(), (sectors + 150) * 2352 + music.size());
    for (int i = 0; i < sectors; ++i)
        QVERIFY(saved.mid(i * 2352, 2352)
                == (i >= sectors - 2 ? QByteArray(2352, '\0') : cdsector::mode1(i, data.mid(i * 2048, 2048))));
    QVERIFY(saved.right(music.size()) == music);
    QCOMPARE(burnCueSheet(folder + QStringLiteral("/HOLIDAY.cue"), driveAt(fixture.node(1))).text,
             QStringLiteral("刻录成功！校验通过"));
    QCOMPARE(again->tracks().size(), 2);
    const QString differs = tracksDiffer(*original, *again);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// A video CD (XA Mode 2, its MPEG in form 2 sectors that READ(10) cannot give) is
// described as one and saved in whole sectors: the very BIN it was burnt from, with a
// sheet that burns the same disc again.
void TestSaveDisc::videoCdSavedAsItsImage()
{
    const QString sheet = media::videoCdImage(m_dir.filePath(QStringLiteral("vcd-src")));
    QVERIFY(!sheet.isEmpty());
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto original = fixture.simulate(0, Medium::BlankCdR);
    auto again = fixture.simulate(1, Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    const jobs::DiscContents contents = jobs::askDiscContents(driveAt(fixture.node(0)));
    QCOMPARE(contents.kind(), jobs::DiscContents::Kind::Data);
    QVERIFY(contents.mode2() && contents.videoCd);
    QVERIFY2(contents.describe().startsWith(QStringLiteral("视频 CD（VCD） · ")), qPrintable(contents.describe()));
    QCOMPARE(contents.tracks.value(1).pause, 150u);

    const QString folder = m_dir.filePath(QStringLiteral("vcd-saved"));
    QStringList named;
    QCOMPARE(save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, false, &named).text, QStringLiteral("映像已保存！"));
    QCOMPARE(named, (QStringList{QStringLiteral("VIDEOCD.bin"), QStringLiteral("VIDEOCD.cue")}));
    QCOMPARE(sha(folder + QStringLiteral("/VIDEOCD.bin")), sha(m_dir.filePath(QStringLiteral("vcd-src/video.bin"))));
    QCOMPARE(burnCueSheet(folder + QStringLiteral("/VIDEOCD.cue"), driveAt(fixture.node(1))).text,
             QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*original, *again);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
}

// A game disc: XA Mode 2 data, then music after its pause, burnt from one BIN. Saved,
// it is that BIN to the byte (the data's whole sectors, the pause's silence, the music)
// with a sheet cdrdao reads as the same tracks.
void TestSaveDisc::xaGameDiscSavedAsItsBin()
{
    QByteArray bin;
    for (int i = 0; i < 400; ++i) {
        QByteArray data(2048, char(i));
        bin += cdsector::mode2(i, QByteArray::fromHex("0000080000000800") + data);
    }
    const QByteArray music = media::sweepSamples(5);
    bin += QByteArray(150 * 2352, '\0') + music;
    put(QStringLiteral("game-src/game.bin"), bin);
    const QString sheet = put(QStringLiteral("game-src/game.cue"),
                              "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    INDEX 00 00:05:25\n    INDEX 01 00:07:25\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    const jobs::DiscContents contents = jobs::askDiscContents(driveAt(fixture.node(0)));
    QCOMPARE(contents.kind(), jobs::DiscContents::Kind::Mixed);
    QVERIFY(contents.mode2() && contents.cdImage());

    const QString folder = m_dir.filePath(QStringLiteral("game-saved"));
    QStringList named;
    QCOMPARE(save(driveAt(fixture.node(0)), folder, jobs::AudioImage::BinCue, false, &named).text, QStringLiteral("映像已保存！"));
    QCOMPARE(named.size(), 2);
    QFile saved(folder + QLatin1Char('/') + named.first());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY2(saved.readAll() == bin, "the saved image is not the one burnt");
    const QString toc = media::cdrdaoReading(folder + QLatin1Char('/') + named.last());
    QVERIFY2(toc.contains(QStringLiteral("MODE2_RAW")) && toc.contains(QStringLiteral("Mode AUDIO"))
                 && toc.contains(QStringLiteral("PREGAP 00:02:00(   150)")),
             qPrintable(toc));
}

QTEST_GUILESS_MAIN(TestSaveDisc)
#include "tst_savedisc.moc"
