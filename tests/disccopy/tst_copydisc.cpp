#include "app/paths.h"
#include "drive/drivemodel.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "jobs/cdimagejob.h"
#include "jobs/copydiscjob.h"
#include "jobs/jobrunner.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <QtTest>

#include <optional>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

namespace {
// A copy job run on its runner, its stage texts and its end kept as they come.
struct Watched : QObject
{
    explicit Watched(const jobs::CopyDiscParams &params) : runner(std::make_unique<jobs::CopyDiscJob>(params))
    {
        connect(&runner, &jobs::JobRunner::stageChanged, this, [this](const QString &text) { stages << text; });
        connect(&runner, &jobs::JobRunner::resultAt, this, [this](const QString &, const QStringList &files) { kept = files; });
        connect(&runner, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &o) { outcome = o; });
        runner.start();
    }
    ~Watched() override { runner.wait(); }
    jobs::JobRunner runner;
    QStringList stages;
    QStringList kept;
    std::optional<jobs::Outcome> outcome;
};

QVector<QByteArray> stored(const SimulatedDrive &drive)
{
    QVector<QByteArray> tracks;
    for (const SimulatedDrive::Track &t : drive.tracks()) {
        QFile file(t.file);
        tracks << (file.open(QIODevice::ReadOnly) ? file.read(qint64(t.blocks) * t.blockSize) : QByteArray());
    }
    return tracks;
}
} // namespace

// Discs copied with one drive (the original out, a blank disc in) and with two, and a
// film's DVD refused.
class TestCopyDisc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void audioCdWithOneDrive();
    void dataDiscWithTwoDrivesImageKept();
    void videoCdWithTwoDrives();
    void dataTracksCopiedToACd();
    void dataDiscStraightFromDriveToDrive_data();
    void dataDiscStraightFromDriveToDrive();
    void filmDvdRefused();

private:
    QString put(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestCopyDisc::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    clearDirContents(appTempDir());
    Recorder::setPollInterval(1);
}

QString TestCopyDisc::put(const QString &name, const QByteArray &bytes)
{
    return media::putFile(m_dir.filePath(name), bytes);
}

// One drive: the CD is read, its tray opens, a DVD put in is refused for a CD's copy, a
// blank CD-R is taken; the copy has the original's tracks, pause, samples and texts.
void TestCopyDisc::audioCdWithOneDrive()
{
    const QByteArray samples = media::sweepSamples(12);
    put(QStringLiteral("cd/album.bin"), samples);
    const QString sheet = put(QStringLiteral("cd/album.cue"),
                              "TITLE \"Mix\"\nFILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"A\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"B\"\n    ISRC USRC17607839\n    INDEX 00 00:05:00\n    INDEX 01 00:07:00\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    const QVector<SimulatedDrive::Track> original = drive->tracks();
    const QVector<QByteArray> originalData = stored(*drive);
    const QByteArray originalText = drive->execute(mmc::readToc(5, 0xFFFF)).data;

    jobs::CopyDiscParams params;
    params.source = params.target = driveAt(fixture.node(0));
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.stages.contains(QStringLiteral("原盘已读取完毕，请取出原盘，放入一张空白光盘")), 30000);
    drive->loadMedium(Medium::BlankDvdPlusR);
    QTRY_VERIFY_WITH_TIMEOUT(job.stages.contains(QStringLiteral("CD 只能复制到 CD-R 或 CD-RW，请放入一张空白 CD")), 10000);
    QVERIFY(!job.outcome);
    drive->loadMedium(Medium::BlankCdR);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
    QCOMPARE(job.outcome->text, QStringLiteral("刻录成功！校验通过"));
    const QVector<SimulatedDrive::Track> copied = drive->tracks();
    QCOMPARE(copied.size(), original.size());
    for (int i = 0; i < original.size(); ++i) {
        QCOMPARE(copied[i].start, original[i].start);
        QCOMPARE(copied[i].pregap, original[i].pregap);
        QCOMPARE(copied[i].isrc, original[i].isrc);
    }
    QVERIFY(stored(*drive) == originalData);
    QCOMPARE(drive->execute(mmc::readToc(5, 0xFFFF)).data, originalText);
    QVERIFY(QDir(appTempDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()); // the image went with the job
}

// Two drives: the blank disc is already in the other one, so nothing is asked; the copy
// holds the original's sectors, and the image is kept under the disc's name.
void TestCopyDisc::dataDiscWithTwoDrivesImageKept()
{
    put(QStringLiteral("tree/photos/one.jpg"), QByteArray(700 * 1024, 'p'));
    const QString iso = m_dir.filePath(QStringLiteral("original.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-V"), QStringLiteral("PHOTOS"),
                                                   QStringLiteral("-J"), QStringLiteral("-o"), iso, m_dir.filePath(QStringLiteral("tree"))});
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto source = fixture.simulate(0, Medium::BlankDvdPlusR);
    auto target = fixture.simulate(1, Medium::BlankDvdPlusR);
    QCOMPARE(writeImageToDrive(iso, driveAt(fixture.node(0))), Result::Ok);

    const QString keep = m_dir.filePath(QStringLiteral("kept"));
    QDir().mkpath(keep);
    jobs::CopyDiscParams params;
    params.source = driveAt(fixture.node(0));
    params.target = driveAt(fixture.node(1));
    params.keepImageIn = keep;
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
    QCOMPARE(job.outcome->text, QStringLiteral("刻录成功！校验通过"));
    QVERIFY(!job.stages.contains(QStringLiteral("请在刻录机中放入一张空白光盘")));
    QFile original(iso), copy(target->tracks().value(0).file);
    QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.read(original.size()) == original.readAll());
    QCOMPARE(job.kept, QStringList{QStringLiteral("PHOTOS.iso")});
    QCOMPARE(QFileInfo(keep + QStringLiteral("/PHOTOS.iso")).size(), QFileInfo(iso).size());
    QVERIFY(source->discComplete());
}

// A CD of two data tracks is a CD image: its copy goes onto a CD (a DVD put in is
// refused) and holds both tracks where they were.
void TestCopyDisc::dataTracksCopiedToACd()
{
    put(QStringLiteral("tracks/one.iso"), QByteArray(400 * 2048, 'a'));
    put(QStringLiteral("tracks/two.iso"), QByteArray(500 * 2048, 'b'));
    const QString sheet = put(QStringLiteral("tracks/two.cue"),
                              "FILE \"one.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                              "FILE \"two.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n");
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto source = fixture.simulate(0, Medium::BlankCdR);
    auto target = fixture.simulate(1, Medium::BlankDvdPlusR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));
    QCOMPARE(source->tracks().size(), 2);

    jobs::CopyDiscParams params;
    params.source = driveAt(fixture.node(0));
    params.target = driveAt(fixture.node(1));
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.stages.contains(QStringLiteral("CD 只能复制到 CD-R 或 CD-RW，请放入一张空白 CD")), 30000);
    target->loadMedium(Medium::BlankCdR);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
    QCOMPARE(job.outcome->text, QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*source, *target);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QVERIFY(stored(*target) == stored(*source));
}

// Two drives and a data disc: an original that reads faster than the copy is written
// goes straight from one drive to the other (nothing read into an image first), where
// a sector it cannot give costs no disc: the copy goes onto a rewritable one, or the
// user chose to skip such sectors (then zeros, said beside the result). Otherwise, and
// for an original that reads slower, it goes through an image. A scratch met on the way
// ends a straight copy, naming the file it is in.
void TestCopyDisc::dataDiscStraightFromDriveToDrive_data()
{
    QTest::addColumn<int>("readRate");  // kB/s the original reads at; 0 at once
    QTest::addColumn<bool>("scratch");
    QTest::addColumn<bool>("skip");
    QTest::addColumn<Medium>("blank");
    QTest::addColumn<bool>("straight");
    QTest::addColumn<QString>("said");
    QTest::addColumn<int>("writeSpeed");
    const QString done = QStringLiteral("刻录成功！校验通过");
    // Where the copy should go straight, it is written at 4x: the original's unpaced
    // reading must outrun it by a fifth however busy the machine is (a sanitizer build
    // under load reads the simulated drive at some 23 MB/s, short of 16x's 22 MB/s by a
    // fifth).
    const int fourX = 5540;
    QTest::newRow("write-once, nothing skipped") << 0 << false << false << Medium::BlankDvdPlusR << false << done << 0;
    QTest::newRow("write-once, skipping") << 0 << false << true << Medium::BlankDvdPlusR << true << done << fourX;
    QTest::newRow("rewritable") << 0 << false << false << Medium::DvdPlusRwEmpty << true << done << fourX;
    QTest::newRow("slow original") << 11080 << false << true << Medium::BlankDvdPlusR << false << done << 0;
    QTest::newRow("scratch skipped") << 0 << true << true << Medium::BlankDvdPlusR << true
                                     << QStringLiteral("刻录成功！校验通过（原盘有 1 个无法读取的扇区，已用 0 填充）") << fourX;
    QTest::newRow("scratch stops it") << 0 << true << false << Medium::DvdPlusRwEmpty << true
                                      << QStringLiteral("刻录失败：原盘上 /movie.bin 无法读取，光盘未能写完") << fourX;
}

void TestCopyDisc::dataDiscStraightFromDriveToDrive()
{
    QFETCH(int, readRate);
    QFETCH(bool, scratch);
    QFETCH(bool, skip);
    QFETCH(Medium, blank);
    QFETCH(bool, straight);
    QFETCH(QString, said);
    QFETCH(int, writeSpeed);
    // Larger than what the original's speed is measured on (16 MiB), the scratch past it.
    const QString iso = m_dir.filePath(QStringLiteral("straight.iso"));
    if (!QFileInfo::exists(iso)) {
        QByteArray movie(20 << 20, '\0');
        for (int i = 0; i < movie.size(); i += 4)
            qToBigEndian<quint32>(quint32(i * 2654435761u), movie.data() + i);
        put(QStringLiteral("straight/movie.bin"), movie);
        media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-V"), QStringLiteral("FILM"),
                                                       QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-o"), iso, m_dir.filePath(QStringLiteral("straight"))});
    }
    QFile original(iso);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    QVERIFY(bytes.size() > (18 << 20));
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto source = fixture.simulate(0, Medium::BlankDvdPlusR);
    auto target = fixture.simulate(1, blank);
    QCOMPARE(writeImageToDrive(iso, driveAt(fixture.node(0))), Result::Ok);
    const qint64 scratched = bytes.size() / 2048 - 1000;
    if (scratch)
        source->setUnreadable(scratched);
    source->setReadRate(readRate);

    jobs::CopyDiscParams params;
    params.source = driveAt(fixture.node(0));
    params.target = driveAt(fixture.node(1));
    params.skipUnreadable = skip;
    params.writeSpeed = writeSpeed;
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 60000);
    QCOMPARE(job.outcome->text, said);
    QCOMPARE(!job.stages.contains(QStringLiteral("正在读取光盘")), straight);
    QVERIFY(QDir(appTempDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    if (!job.outcome->ok())
        return;
    QByteArray expected = bytes;
    if (scratch)
        expected.replace(int(scratched * 2048), 2048, QByteArray(2048, '\0'));
    QFile copy(target->tracks().value(0).file);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QVERIFY(copy.read(expected.size()) == expected);
}

// A video CD is copied as a CD image, to a CD: every track in whole sectors, its pause
// where it was, nothing kept afterwards.
void TestCopyDisc::videoCdWithTwoDrives()
{
    const QString sheet = media::videoCdImage(m_dir.filePath(QStringLiteral("vcd")));
    QVERIFY(!sheet.isEmpty());
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    auto source = fixture.simulate(0, Medium::BlankCdR);
    auto target = fixture.simulate(1, Medium::BlankDvdPlusR);
    QCOMPARE(burnCueSheet(sheet, driveAt(fixture.node(0))).text, QStringLiteral("刻录成功！校验通过"));

    jobs::CopyDiscParams params;
    params.source = driveAt(fixture.node(0));
    params.target = driveAt(fixture.node(1));
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.stages.contains(QStringLiteral("CD 只能复制到 CD-R 或 CD-RW，请放入一张空白 CD")), 30000);
    target->loadMedium(Medium::BlankCdR);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
    QCOMPARE(job.outcome->text, QStringLiteral("刻录成功！校验通过"));
    const QString differs = tracksDiffer(*source, *target);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));
    QVERIFY(stored(*target) == stored(*source));
    QVERIFY(QDir(appTempDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// A film's DVD (CSS) is refused before its sectors are read: only its file system's
// descriptors, which CSS leaves readable, are looked at.
void TestCopyDisc::filmDvdRefused()
{
    const QString image = makeNumberedImage(m_dir.filePath(QStringLiteral("film.img")), 400 * 2048);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    drive->setCssProtected(true);
    drive->clearCommandLog();
    jobs::CopyDiscParams params;
    params.source = driveAt(fixture.node(0));
    params.target = driveAt(fixture.node(0));
    Watched job(params);
    QTRY_VERIFY_WITH_TIMEOUT(job.outcome.has_value(), 30000);
    QCOMPARE(job.outcome->text, QStringLiteral("复制失败：这张影片 DVD 受 CSS 加密保护，不能复制"));
    int reads = 0;
    for (const QByteArray &cdb : drive->commandLog())
        reads += quint8(cdb[0]) == 0x28 ? 1 : 0;
    QVERIFY2(reads <= 2, qPrintable(QString::number(reads)));
}

QTEST_GUILESS_MAIN(TestCopyDisc)
#include "tst_copydisc.moc"
