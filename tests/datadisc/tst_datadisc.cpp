#include "drive/drivemodel.h"
#include "drive/recorder.h"
#include "iso/isobuilder.h"
#include "jobs/datadiscjob.h"
#include "jobs/jobrunner.h"
#include "jobs/readahead.h"
#include "jobs/writespeed.h"
#include "support/drivefixture.h"
#include "support/isoverify.h"
#include "support/testsupport.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <thread>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

namespace {
// A simulated drive whose answers are changed on their way back, as a real drive's
// would differ: tamper sees every command and its result.
using Tamper = std::function<void(const ScsiCommand &, ScsiResult &)>;
class Tampered : public ScsiTransport
{
public:
    Tampered(std::shared_ptr<SimulatedDrive> drive, Tamper tamper) : m_drive(std::move(drive)), m_tamper(std::move(tamper)) {}
    ScsiResult execute(const ScsiCommand &command, const QByteArray &payload) override
    {
        ScsiResult result = m_drive->execute(command, payload);
        if (result.ok())
            m_tamper(command, result);
        return result;
    }
    QString deviceNode() const override { return m_drive->deviceNode(); }

private:
    std::shared_ptr<SimulatedDrive> m_drive;
    Tamper m_tamper;
};

// Reads come back with one byte changed at sector, as a scratched or badly burnt disc
// would give them.
Tamper scratchedAt(quint32 sector)
{
    return [sector](const ScsiCommand &command, ScsiResult &result) {
        if (quint8(command.cdb[0]) != 0x28)
            return;
        const quint32 lba = qFromBigEndian<quint32>(command.cdb.constData() + 2);
        const quint16 count = qFromBigEndian<quint16>(command.cdb.constData() + 7);
        if (sector >= lba && sector < lba + count) {
            const int at = int(sector - lba) * 2048 + 100;
            result.data[at] = char(result.data.at(at) ^ 0x5A);
        }
    };
}

// The simulated drive writes at once, so its buffer is always empty; keptData makes it
// say its buffer still holds data, as a drive does while the source is ahead of it.
Tamper bufferReport(bool keptData)
{
    return [keptData](const ScsiCommand &command, ScsiResult &result) {
        if (keptData && quint8(command.cdb[0]) == 0x5C && result.data.size() >= 12)
            qToBigEndian<quint32>(1 << 20, result.data.data() + 8); // 1 MB of 4 free
    };
}

// One tampered drive at dev/sr0 of a fake sysfs tree, as the current drive model.
struct TamperedDriveModel
{
    explicit TamperedDriveModel(Tamper tamper)
    {
        QDir().mkpath(root.filePath(QStringLiteral("sys/class/block/sr0/device")));
        QFile type(root.filePath(QStringLiteral("sys/class/block/sr0/device/type")));
        if (type.open(QIODevice::WriteOnly))
            type.write("5\n");
        type.close();
        QDir().mkpath(root.filePath(QStringLiteral("dev")));
        node = root.filePath(QStringLiteral("dev/sr0"));
        drive = std::make_shared<SimulatedDrive>(node, SimulatedDrive::Medium::BlankDvdPlusR);
        DriveSeams seams;
        seams.sysfsRoot = root.filePath(QStringLiteral("sys"));
        seams.devRoot = root.filePath(QStringLiteral("dev"));
        seams.opener = [d = drive, tamper](const QString &, int *error, TransportAccess) -> std::unique_ptr<ScsiTransport> {
            *error = 0;
            return std::make_unique<Tampered>(d, tamper);
        };
        model = std::make_unique<DriveModel>(seams);
        DriveModel::setCurrent(model.get());
        Recorder::setPollInterval(1);
    }
    ~TamperedDriveModel() { DriveModel::setCurrent(nullptr); }
    QTemporaryDir root;
    QString node;
    std::shared_ptr<SimulatedDrive> drive;
    std::unique_ptr<DriveModel> model;
};

// An image that keeps the drive waiting from its second piece on.
class SlowImage : public QBuffer
{
public:
    SlowImage(const QByteArray &data, int delayMs) : m_delayMs(delayMs)
    {
        setData(data);
        open(QIODevice::ReadOnly);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (pos() > 0)
            QThread::msleep(quint32(m_delayMs));
        return QBuffer::readData(data, maxSize);
    }

private:
    int m_delayMs;
};

struct Log : jobs::JobObserver
{
    QStringList stages;
    QStringList results;
    QMap<int, jobs::ItemResult> items;
    void itemEnded(int item, const jobs::ItemResult &result) override { items.insert(item, result); }
    void resultAt(const QString &folder, const QStringList &files) override
    {
        for (const QString &f : files)
            results << folder + QLatin1Char('/') + f;
    }
    jobs::Progress lastProgress;
    bool backwards = false;
    void stageText(const QString &text) override { stages << text; }
    void progress(jobs::Progress value) override
    {
        backwards = backwards || value.done < lastProgress.done || value.done > value.total
                    || (lastProgress.known() && value.total != lastProgress.total);
        lastProgress = value;
    }
};

// A data disc job run as a page runs it, what it reports gathered on the test's thread.
struct Watched : QObject
{
    explicit Watched(const jobs::DataDiscParams &params) : runner(std::make_unique<jobs::DataDiscJob>(params))
    {
        connect(&runner, &jobs::JobRunner::stageChanged, this, [this](const QString &text) { stages << text; });
        connect(&runner, &jobs::JobRunner::progressChanged, this, [this](const jobs::Progress &p) {
            if (p.activity == jobs::Activity::Writing)
                writing << p;
        });
        connect(&runner, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &o) { outcome = o; });
        runner.start();
    }
    jobs::JobRunner runner;
    QStringList stages;
    QVector<jobs::Progress> writing;
    std::optional<jobs::Outcome> outcome;
};
} // namespace

// Data discs: folders and files burnt as they are read (no image on disk), or an image
// file as it is; every disc read back and compared.
class TestDataDisc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void foldersBurntAndChecked_data();
    void foldersBurntAndChecked();
    void everySourceOnTheDiscOrNamed();
    void sourceFailingMidBurnIsNamed_data();
    void sourceFailingMidBurnIsNamed();
    void hungSourceCanBeStopped();
    void chosenSpeedIsWritten_data();
    void chosenSpeedIsWritten();
    void pacedWriteMeasured();
    void threeCopiesEachChecked();
    void readAheadInOrderToItsEnd();
    void stoppedBetweenCopies();
    void imageFileBurnt();
    void notAnImageRefusedBeforeWriting_data();
    void notAnImageRefusedBeforeWriting();
    void checkAfterTheWrite_data();
    void checkAfterTheWrite();
    void unpluggedMidWrite();
    void noDriveIsNotADriveInUse();
    void scratchedDiscFailsTheCheck();
    void virtualRecorderImageChecked();
    void virtualRecorderFolderFaults_data();
    void virtualRecorderFolderFaults();
    void slowSourceNoticed_data();
    void slowSourceNoticed();
    void slowSourceSaidNotFailed_data();
    void slowSourceSaidNotFailed();

private:
    QString file(const QString &rel, const QByteArray &content);
    QTemporaryDir m_dir;
};

void TestDataDisc::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestDataDisc::file(const QString &rel, const QByteArray &content)
{
    const QString path = m_dir.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}

void TestDataDisc::foldersBurntAndChecked_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<int>("fileSystem"); // DiscFileSystem; 2 (UDF) adds the bridge
    QTest::newRow("CD-R") << Medium::BlankCdR << 1;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR << 0;
    QTest::newRow("new DVD+RW, UDF") << Medium::NewDvdPlusRw << 2;
    QTest::newRow("BD-R, UDF") << Medium::BlankBdR << 2;
}

void TestDataDisc::foldersBurntAndChecked()
{
    QFETCH(Medium, medium);
    QFETCH(int, fileSystem);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, medium);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(medium);
    IsoManifest want;
    want.dirs << QStringLiteral("/photos") << QStringLiteral("/photos/2026");
    QByteArray big(3 * 1024 * 1024 + 77, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 131 >> 5);
    want.files.insert(QStringLiteral("/photos/2026/big.bin"), file(QStringLiteral("src/photos/2026/big.bin"), big));
    want.files.insert(QStringLiteral("/photos/名单.txt"), file(QStringLiteral("src/photos/名单.txt"), "list"));
    want.files.insert(QStringLiteral("/notes.txt"), file(QStringLiteral("loose/notes.txt"), "a loose file"));

    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{m_dir.filePath(QStringLiteral("src/photos")), m_dir.filePath(QStringLiteral("loose/notes.txt"))};
    params.volumeLabel = QStringLiteral("20261212");
    params.fileSystem = DiscFileSystem(fileSystem);
    want.udf = fileSystem == 2;
    jobs::DataDiscJob job(params);
    Log log;
    const jobs::Outcome outcome = job.run(log);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text + QLatin1Char(' ') + outcome.reason()));
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
    QVERIFY(log.stages.contains(QStringLiteral("正在写入光盘")) && log.stages.contains(QStringLiteral("正在校验")));
    QVERIFY(!log.backwards);
    QVERIFY(log.lastProgress.known());
    QCOMPARE(log.lastProgress.done, log.lastProgress.total); // written and compared, every byte
    // The disc, as other readers see it.
    QVERIFY(!drive->tracks().isEmpty());
    const QString problems = verifyIsoImage(drive->tracks().first().file, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Two folders of one name, hidden entries, a pipe, a source that is gone: all on the
// disc (the second folder renamed) or named, row by row, never "校验通过" over the rest.
void TestDataDisc::everySourceOnTheDiscOrNamed()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdR);
    IsoManifest want;
    want.dirs << QStringLiteral("/photos") << QStringLiteral("/photos/.thumbs") << QStringLiteral("/photos (2)");
    want.files.insert(QStringLiteral("/photos/x.jpg"), file(QStringLiteral("a/photos/x.jpg"), "x"));
    want.files.insert(QStringLiteral("/photos/.thumbs/x.jpg"), file(QStringLiteral("a/photos/.thumbs/x.jpg"), "small x"));
    want.files.insert(QStringLiteral("/photos (2)/y.jpg"), file(QStringLiteral("b/photos/y.jpg"), "y"));
    want.files.insert(QStringLiteral("/notes.txt"), file(QStringLiteral("c/notes.txt"), "c"));
    want.files.insert(QStringLiteral("/notes (2).txt"), file(QStringLiteral("d/notes.txt"), "d"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("a/photos/pipe"))).constData(), 0644), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("fifo"))).constData(), 0644), 0);

    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{m_dir.filePath(QStringLiteral("a/photos")), m_dir.filePath(QStringLiteral("b/photos")),
                                 m_dir.filePath(QStringLiteral("gone.txt")), m_dir.filePath(QStringLiteral("fifo")),
                                 m_dir.filePath(QStringLiteral("c/notes.txt")), m_dir.filePath(QStringLiteral("d/notes.txt"))};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QCOMPARE(outcome.status, jobs::Status::SucceededWithNotes);
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！但有 3 个文件未刻录"));
    QCOMPARE(outcome.leftOut.size(), 3);
    QCOMPARE(log.items.keys(), (QList<int>{0, 1, 2, 3, 5}));
    QCOMPARE(log.items[5].text, QStringLiteral("刻录成功！已改名为 notes (2).txt")); // still a .txt
    QCOMPARE(log.items[0].text, QStringLiteral("刻录成功！但有 1 个文件未刻录"));
    QVERIFY2(log.items[0].detail.contains(QStringLiteral("pipe（特殊文件")), qPrintable(log.items[0].detail));
    QCOMPARE(log.items[1].text, QStringLiteral("刻录成功！已改名为 photos (2)"));
    QCOMPARE(log.items[1].detail, QStringLiteral("光盘上已有同名项目，改名为 photos (2)"));
    QVERIFY2(log.items[2].detail.contains(QStringLiteral("gone.txt（已不存在）")), qPrintable(log.items[2].detail));
    QVERIFY2(log.items[3].detail.contains(QStringLiteral("fifo（特殊文件")), qPrintable(log.items[3].detail));
    for (const jobs::ItemResult &row : qAsConst(log.items))
        QCOMPARE(row.status, jobs::Status::SucceededWithNotes);
    const QString problems = verifyIsoImage(drive->tracks().first().file, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// A file written while it is burnt (same size, same second), or whose mount fails
// half-way, fails the burn naming it, and says which of the two it was.
void TestDataDisc::sourceFailingMidBurnIsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("written while burnt") << QStringLiteral("written") << QStringLiteral("刻录失败：%1 在刻录时被修改");
    QTest::newRow("mount failed") << QStringLiteral("mount") << QStringLiteral("刻录失败：无法读取 %1");
}

void TestDataDisc::sourceFailingMidBurnIsNamed()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    std::unique_ptr<FaultyMount> mount;
    QString source;
    if (fault == QLatin1String("mount")) {
        mount = std::make_unique<FaultyMount>(QStringList{QStringLiteral("broken.bin")});
        if (!mount->mounted())
            QSKIP("FUSE cannot be mounted here");
        source = mount->path(QStringLiteral("broken.bin"));
    } else {
        // Longer than the burn reads ahead: it is still being read when the first
        // sectors are on the disc.
        source = file(QStringLiteral("written/film.bin"), QByteArray(48 << 20, 'w'));
    }
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{source};
    struct Writer : Log
    {
        QByteArray native;
        void progress(jobs::Progress value) override
        {
            Log::progress(value);
            struct stat st;
            if (native.isEmpty() || value.done == 0 || ::stat(native.constData(), &st) != 0)
                return;
            const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec, (st.st_mtim.tv_nsec + 1) % 1000000000}};
            ::utimensat(AT_FDCWD, native.constData(), times, 0);
        }
    } log;
    if (fault == QLatin1String("written"))
        log.native = QFile::encodeName(source);
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.text, expected.arg(source));
}

// A source on a mount that stopped answering keeps the drive waiting: the user's stop
// ends the burn within a moment, and the disc is closed as after any stop.
void TestDataDisc::hungSourceCanBeStopped()
{
    FaultyMount mount({QStringLiteral("hangs.bin")});
    if (!mount.mounted())
        QSKIP("FUSE cannot be mounted here");
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{mount.path(QStringLiteral("hangs.bin"))};
    jobs::DataDiscJob job(params);
    Log log;
    std::thread stopper([&job] {
        QThread::msleep(1500);
        job.cancel();
    });
    QElapsedTimer clock;
    clock.start();
    const jobs::Outcome outcome = job.run(log);
    stopper.join();
    QCOMPARE(outcome.status, jobs::Status::Cancelled);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

void TestDataDisc::chosenSpeedIsWritten_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<qint64>("chosen");
    QTest::addColumn<quint32>("written"); // what the drive took, kB/s
    QTest::addColumn<QString>("result");
    QTest::newRow("CD-R at 16x") << Medium::BlankCdR << qint64(2822) << quint32(2822) << "刻录成功！校验通过";
    QTest::newRow("DVD+R, the safe choice: its slowest") << Medium::BlankDvdPlusR << jobs::kSafestSpeed << quint32(5540)
                                                          << "刻录成功！校验通过";
    QTest::newRow("DVD-R, the fastest") << Medium::BlankDvdR << qint64(0) << quint32(22160) << "刻录成功！校验通过";
    // 6x is not offered for DVD-R: the drive writes at 4x, and the result says so.
    QTest::newRow("DVD-R at 6x, not offered") << Medium::BlankDvdR << qint64(8310) << quint32(5540)
                                              << "刻录成功！校验通过（刻录机不支持 6x（8.3 MB/秒），已按 4x（5.5 MB/秒）刻录）";
}

// The speed chosen is the one the drive is told before it writes.
void TestDataDisc::chosenSpeedIsWritten()
{
    QFETCH(Medium, medium);
    QFETCH(qint64, chosen);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, medium);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(medium);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{file(QStringLiteral("speed/notes.txt"), "at a chosen speed")};
    params.writeSpeed = chosen;
    jobs::DataDiscJob job(params);
    Log log;
    const jobs::Outcome outcome = job.run(log);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text + QLatin1Char(' ') + outcome.reason()));
    QTEST(drive->writeSpeedUsed(), "written");
    QTEST(outcome.text, "result");
}

// A disc written at the drive's pace: the page hears the bytes written rise, the speed,
// the drive's buffer and a time left that falls; the result says how fast it really went
// and what the drive says it wrote at.
void TestDataDisc::pacedWriteMeasured()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdR);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankCdR);
    // CD-R's slowest, 16x: 1200 sectors a second, as a real drive writes them; of data,
    // 2048 bytes each.
    drive->setPace(1);
    QByteArray data(16 * 1000 * 1000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 >> 9);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{file(QStringLiteral("paced/film.bin"), data)};
    params.writeSpeed = jobs::kSafestSpeed;
    Watched job(params);
    const QVector<jobs::Progress> &writing = job.writing;
    std::optional<jobs::Outcome> &outcome = job.outcome;
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
    QVERIFY2(outcome->ok(), qPrintable(outcome->text + QLatin1Char(' ') + outcome->reason()));
    QVERIFY(writing.size() > 10);
    QVector<qint64> left;
    QVector<double> rates;
    int fullest = -1;
    for (int i = 0; i < writing.size(); ++i) {
        const jobs::Progress &p = writing.at(i);
        QVERIFY(i == 0 || p.amount >= writing.at(i - 1).amount);
        QCOMPARE(p.profile, quint16(mmc::profile::CdR));
        fullest = qMax(fullest, p.driveBuffer);
        QVERIFY(p.readAhead >= 0 && p.readAhead <= 100);
        if (p.secondsLeft >= 0) {
            left << p.secondsLeft;
            rates << p.perSecond;
        }
    }
    QCOMPARE(writing.last().amount, writing.last().amountTotal);
    // The rate said, in the middle of its samples (a busy machine may stall a moment):
    // 16x of data is 2457.6 kB/s, and the words say it as 16x.
    QVERIFY(!rates.isEmpty());
    std::sort(rates.begin(), rates.end());
    const double middle = rates.at(rates.size() / 2);
    QVERIFY2(qAbs(middle - 2457.6e3) < 2457.6e3 / 5, qPrintable(QString::number(middle)));
    jobs::Progress steady = writing.at(writing.size() / 2);
    steady.perSecond = 2457.6e3;
    QCOMPARE(jobs::writingSpeedText(steady), QStringLiteral("16.0x（2.8 MB/秒）"));
    QVERIFY2(fullest >= 50, qPrintable(QString::number(fullest))); // the source is faster than the drive
    QVERIFY2(left.size() >= 3 && left.first() > left.last(), qPrintable(QString::number(left.size())));
    QVERIFY(outcome->writtenAt.has_value());
    QCOMPARE(outcome->writtenAt->driveKBps, quint32(2822));
    QVERIFY2(qAbs(qint64(outcome->writtenAt->measuredKBps) - 2822) < 2822 / 5,
             qPrintable(QString::number(outcome->writtenAt->measuredKBps)));
    QVERIFY(jobs::writtenAtText(*outcome).endsWith(QStringLiteral("刻录机报告 16x（2.8 MB/秒）")));
}

// Three copies: after each the disc comes out and the job asks for the next blank one;
// the written disc put back is not taken for it; each copy is written and checked from
// the one layout.
void TestDataDisc::threeCopiesEachChecked()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdR);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankCdR);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{file(QStringLiteral("copies/a.txt"), "one of three"),
                                 file(QStringLiteral("copies/b.bin"), QByteArray(300000, 'b'))};
    params.copies = 3;
    Watched job(params);
    const QStringList &stages = job.stages;
    std::optional<jobs::Outcome> &outcome = job.outcome;
    const auto trayOpen = [&drive] {
        const ScsiResult r = drive->execute(mmc::testUnitReady());
        return r.checkCondition() && r.sense.asc == 0x3A && r.sense.ascq == 0x02;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stages.contains(QStringLiteral("第 1 份已完成，请取出光盘，放入第 2 张空白光盘（共 3 份）")), 30000);
    QVERIFY(trayOpen());
    QVERIFY(drive->discComplete());
    // The written disc pushed back in: asked for a blank one again.
    QVERIFY(drive->execute(mmc::loadOrEject(true)).ok());
    QTRY_VERIFY_WITH_TIMEOUT(stages.contains(QStringLiteral("这张光盘不是空白光盘，请放入第 2 张空白光盘（共 3 份）")), 10000);
    QVERIFY(!outcome);
    drive->loadMedium(Medium::BlankCdR);
    QTRY_VERIFY_WITH_TIMEOUT(stages.contains(QStringLiteral("第 2 份已完成，请取出光盘，放入第 3 张空白光盘（共 3 份）")), 30000);
    QVERIFY(trayOpen());
    drive->loadMedium(Medium::BlankCdR);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);
    QCOMPARE(outcome->text, QStringLiteral("刻录成功！校验通过（3 份均已刻录并校验）"));
    QCOMPARE(outcome->status, jobs::Status::Succeeded);
    QCOMPARE(stages.count(QStringLiteral("正在校验")), 3);
    QVERIFY(drive->discComplete());
    IsoManifest want;
    want.files.insert(QStringLiteral("/a.txt"), params.sources.at(0));
    want.files.insert(QStringLiteral("/b.bin"), params.sources.at(1));
    const QString problems = verifyIsoImage(drive->tracks().first().file, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Stopped while it waits for the second disc: the first is a good disc, and the result
// says so beside what was not made.
void TestDataDisc::stoppedBetweenCopies()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{file(QStringLiteral("stopped/a.txt"), "the first of two")};
    params.copies = 2;
    Watched job(params);
    const QStringList &stages = job.stages;
    std::optional<jobs::Outcome> &outcome = job.outcome;
    QTRY_VERIFY_WITH_TIMEOUT(stages.contains(QStringLiteral("第 1 份已完成，请取出光盘，放入第 2 张空白光盘（共 2 份）")), 30000);
    QVERIFY(job.runner.cancel());
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10000);
    QCOMPARE(outcome->text, QStringLiteral("刻录成功！校验通过（已完成 1 份，其余 1 份已取消）"));
    QCOMPARE(outcome->status, jobs::Status::SucceededWithNotes);
}

// What the recorder gets through the read-ahead is the source, byte for byte, to its
// end; it fills while nobody takes; a source that ends early ends it at the same byte.
void TestDataDisc::readAheadInOrderToItsEnd()
{
    QByteArray data(5 * (1 << 20) + 123, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 >> 7);
    QBuffer source(&data);
    QVERIFY(source.open(QIODevice::ReadOnly));
    {
        jobs::ReadAhead ahead(source, 2 << 20);
        QCOMPARE(ahead.size(), qint64(data.size()));
        QTRY_COMPARE(ahead.fillPercent(), 100);
        QByteArray taken;
        for (QByteArray piece; !(piece = ahead.read(65536)).isEmpty();)
            taken += piece;
        QVERIFY(taken == data);
        QCOMPARE(ahead.read(2048), QByteArray());
    }
    // A source that says it is longer than what it gives.
    class Short : public QBuffer
    {
    public:
        using QBuffer::QBuffer;
        qint64 size() const override { return 3 << 20; }
    };
    QByteArray half = data.left(3 << 19);
    Short broken(&half);
    QVERIFY(broken.open(QIODevice::ReadOnly));
    jobs::ReadAhead ahead(broken, 8 << 20);
    QCOMPARE(ahead.read(3 << 20).size(), half.size());
}

void TestDataDisc::notAnImageRefusedBeforeWriting_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a CUE sheet") << "album.cue"
                                 << QByteArray("FILE \"album.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    QByteArray noise(1 << 20, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 2654435761u >> 13);
    QTest::newRow("a video named .img") << "holiday.img" << noise;
    QTest::newRow("shorter than a volume descriptor") << "tiny.iso" << QByteArray("CD001");
}

// A file holding no disc's file system is refused, named, before the drive is told
// anything: the disc stays blank for the image the user meant.
void TestDataDisc::notAnImageRefusedBeforeWriting()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    drive->clearCommandLog();
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.imageFile = file(QStringLiteral("not-images/") + name, content);
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.code, Result::NotADiscImage);
    QCOMPARE(outcome.text, QStringLiteral("刻录失败：%1 不是光盘映像").arg(name));
    QVERIFY(!outcome.reason().isEmpty());
    QVERIFY(drive->commandLog().isEmpty());
    QCOMPARE(drive->discStatus(), 0);
}

void TestDataDisc::imageFileBurnt()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdRw);
    file(QStringLiteral("for-image/a.txt"), "in an image");
    const QString image = m_dir.filePath(QStringLiteral("made.iso"));
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("for-image")), image));
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.imageFile = image;
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
    QFile burnt(drive->tracks().first().file), original(image);
    QVERIFY(burnt.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    QCOMPARE(burnt.read(original.size()), original.readAll());
}

// What the drive does once the disc is written and closed, before the check: the desktop
// mounts the new disc (the check reads on through the recorder that wrote), or the drive
// is gone (the check cannot run, which says nothing against the disc: burnt, unchecked,
// with the reason).
void TestDataDisc::checkAfterTheWrite_data()
{
    QTest::addColumn<QString>("happens");
    QTest::addColumn<QString>("expected");
    QTest::newRow("mounted by the desktop") << QStringLiteral("mounted") << QStringLiteral("刻录成功！校验通过");
    QTest::newRow("unplugged") << QStringLiteral("unplugged")
                               << QStringLiteral("刻录成功！（未能校验：%1）").arg(resultText(Result::DriveGone));
}

void TestDataDisc::checkAfterTheWrite()
{
    QFETCH(QString, happens);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    file(QStringLiteral("check/a.txt"), "read back, or not");
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{m_dir.filePath(QStringLiteral("check"))};
    struct AtTheCheck : Log
    {
        std::function<void()> happen;
        void stageText(const QString &text) override
        {
            Log::stageText(text);
            if (text == QStringLiteral("正在校验"))
                happen();
        }
    } log;
    log.happen = [&] {
        if (happens == QLatin1String("mounted"))
            fixture.setBusy(0, true);
        else
            drive->unplug();
    };
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text));
    QTEST(outcome.text, "expected");
    QVERIFY(drive->discComplete());
}

// The cable pulled while the disc is written: the command in flight is lost, every
// later one finds no device; the job ends at once and says the recorder is gone.
void TestDataDisc::unpluggedMidWrite()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    QByteArray big(4 * 1024 * 1024, 'u');
    file(QStringLiteral("unplug/big.bin"), big);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{m_dir.filePath(QStringLiteral("unplug"))};
    struct Unplugging : Log
    {
        SimulatedDrive *drive = nullptr;
        void progress(jobs::Progress value) override
        {
            Log::progress(value);
            if (value.done > 0)
                drive->unplug();
        }
    } log;
    log.drive = drive.get();
    QElapsedTimer clock;
    clock.start();
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.code, Result::DriveGone);
    QCOMPARE(resultText(outcome.code), QStringLiteral("刻录机已断开"));
    QVERIFY(clock.elapsed() < 20000);
}

// A list with no drive left in it (every recorder unplugged) says the recorder is not
// found, not that another job holds it.
void TestDataDisc::noDriveIsNotADriveInUse()
{
    file(QStringLiteral("nodrive/a.txt"), "a");
    jobs::DataDiscParams params;
    params.sources = QStringList{m_dir.filePath(QStringLiteral("nodrive"))};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.code, Result::RecorderNotFound);
}

// A disc that reads back differently is reported, never called a success.
void TestDataDisc::scratchedDiscFailsTheCheck()
{
    const TamperedDriveModel drives(scratchedAt(60));
    const QString &node = drives.node;
    file(QStringLiteral("scratch/data.bin"), QByteArray(400 * 1024, 'x'));
    jobs::DataDiscParams params;
    params.drive = driveAt(node);
    params.sources = QStringList{m_dir.filePath(QStringLiteral("scratch"))};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QVERIFY(!outcome.ok());
    // Sector 60 is inside the only file: the message names it.
    QCOMPARE(outcome.text, QStringLiteral("校验失败：%1 与写入的数据不同").arg(m_dir.filePath(QStringLiteral("scratch/data.bin"))));
}

// Only a wait for the source that left the drive's buffer empty counts as the drive
// having stopped for data.
void TestDataDisc::slowSourceNoticed_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("bufferKeptData");
    QTest::addColumn<bool>("noticed");
    QTest::newRow("source keeps up") << 0 << false << false;
    QTest::newRow("slow source, drive ran dry") << 80 << false << true;
    QTest::newRow("slow source, drive still had data") << 80 << true << false;
}

void TestDataDisc::slowSourceNoticed()
{
    QFETCH(int, delayMs);
    QFETCH(bool, bufferKeptData);
    QFETCH(bool, noticed);
    const auto drive = std::make_shared<SimulatedDrive>(QStringLiteral("/dev/sr9"), Medium::BlankDvdPlusR);
    Recorder recorder(std::make_unique<Tampered>(drive, bufferReport(bufferKeptData)));
    Recorder::setPollInterval(1);
    Recorder::setStallThreshold(50);
    SlowImage image(QByteArray(4 * 64 * 1024, 'v'), delayMs);
    const ResultCode code = recorder.writeDataImage(image, {});
    Recorder::setStallThreshold(500);
    QVERIFY(!Result::failed(code));
    QCOMPARE(recorder.starvedWrites() > 0, noticed);
    QCOMPARE(drive->readSectors(0, 128), QByteArray(4 * 64 * 1024, 'v'));
}

// A burn the drive had to wait for ends as a success with a note (amber), never as a
// failure. Every read counts as slow here; the drive's buffer decides.
void TestDataDisc::slowSourceSaidNotFailed_data()
{
    QTest::addColumn<bool>("bufferKeptData");
    QTest::newRow("drive ran dry") << false;
    QTest::newRow("drive kept up") << true;
}

void TestDataDisc::slowSourceSaidNotFailed()
{
    QFETCH(bool, bufferKeptData);
    const TamperedDriveModel drives(bufferReport(bufferKeptData));
    const QString &node = drives.node;
    Recorder::setStallThreshold(0);
    file(QStringLiteral("slow/data.bin"), QByteArray(300 * 1024, 's'));
    jobs::DataDiscParams params;
    params.drive = driveAt(node);
    params.sources = QStringList{m_dir.filePath(QStringLiteral("slow"))};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    Recorder::setStallThreshold(500);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text));
    if (bufferKeptData) {
        QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
    } else {
        QVERIFY2(outcome.text.startsWith(QStringLiteral("刻录成功！校验通过（但文件读取跟不上刻录速度")), qPrintable(outcome.text));
    }
}

// Without a burner the disc is an image file in the virtual recorder's folder, checked
// the same way.
void TestDataDisc::virtualRecorderImageChecked()
{
    DriveFixture fixture;
    const QString folder = m_dir.filePath(QStringLiteral("virtual"));
    qputenv("VELMORA_VIRTUAL_RECORDER", folder.toLocal8Bit());
    IsoManifest want;
    want.files.insert(QStringLiteral("/v.txt"), file(QStringLiteral("virtual-src/v.txt"), "virtually"));
    jobs::DataDiscParams params;
    params.drive = driveAt(kVirtualRecorderId);
    params.sources = QStringList{want.files.first()};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
    const QStringList images = QDir(folder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 1);
    QCOMPARE(log.results, QStringList{folder + QLatin1Char('/') + images.first()}); // said where it went
    const QString problems = verifyIsoImage(folder + QLatin1Char('/') + images.first(), want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The virtual recorder's folder cannot take the disc: the job fails saying why and where,
// and leaves neither an image under a final name, nor a part, nor its work track.
void TestDataDisc::virtualRecorderFolderFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a file where the folder is") << QStringLiteral("file") << QStringLiteral("刻录失败：无法写入文件夹 %1");
    QTest::newRow("read-only") << QStringLiteral("readonly") << QStringLiteral("刻录失败：无法写入文件夹 %1");
    QTest::newRow("disk full") << QStringLiteral("full") << QStringLiteral("刻录失败：%1 所在的磁盘空间不足");
}

void TestDataDisc::virtualRecorderFolderFaults()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    DriveFixture fixture;
    const QString folder = m_dir.filePath(QStringLiteral("faulty-virtual-") + fault);
    // A small file system of its own (needs the right to mount, as root has), read-only
    // or too small for the disc.
    std::unique_ptr<TmpfsMount> mount;
    if (fault == QLatin1String("file")) {
        file(QStringLiteral("faulty-virtual-file"), "not a folder");
    } else {
        mount = std::make_unique<TmpfsMount>(folder, fault == QLatin1String("readonly") ? QStringLiteral("ro,size=4m")
                                                                                         : QStringLiteral("size=1m"));
        if (!mount->mounted())
            QSKIP("no right to mount a file system here");
    }
    qputenv("VELMORA_VIRTUAL_RECORDER", folder.toLocal8Bit());
    jobs::DataDiscParams params;
    params.drive = driveAt(kVirtualRecorderId);
    params.sources = QStringList{file(QStringLiteral("faulty-src-") + fault + QStringLiteral("/big.bin"), QByteArray(3 << 20, 'b'))};
    Log log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.text, expected.arg(folder));
    if (fault != QLatin1String("file")) {
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        const QStringList work = QDir(folder + QStringLiteral("/.velmora-work")).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(work.isEmpty(), qPrintable(work.join(QLatin1Char(' '))));
    }
}

QTEST_GUILESS_MAIN(TestDataDisc)
#include "tst_datadisc.moc"
