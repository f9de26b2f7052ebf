#include "drive/drivemodel.h"
#include "drive/linux/sgtransport.h"
#include "drive/discreader.h"
#include "drive/recorder.h"
#include "support/drivefixture.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

// Drive discovery over fake sysfs trees, the recorder layer against simulated drives,
// and writing an image file to a recorder.
// The drive list's texts as the drive combo shows them.
static QStringList labels()
{
    QStringList texts;
    for (const DriveEntry &entry : DriveModel::current()->scan())
        texts << entry.label;
    return texts;
}

class TestRecorder : public QObject
{
    Q_OBJECT
private slots:
    void discovery_data();
    void discovery();
    void idsResolveBothWays();
    void extraDriveListedFirstAndOnce();
    void blankCheck_data();
    void blankCheck();
    void blankCheckFailsCleanly();
    void burnImageToDvdR();
    void writeSpeeds_data();
    void writeSpeeds();
    void discReadBackFromImageOrDrive();
    void burnWaitsForBusyDrive();
    void burnFailures_data();
    void burnFailures();
    void virtualRecorder();
    void permissionFailureIsReported();
    void genericSiblingHeldToo();

private:
    QString makeImage(qint64 bytes);
    QTemporaryDir m_dir;
};

QString TestRecorder::makeImage(qint64 bytes)
{
    return makeNumberedImage(m_dir.filePath(QStringLiteral("image-%1.iso").arg(bytes)), bytes);
}

void TestRecorder::discovery_data()
{
    QTest::addColumn<QList<int>>("drives");   // type-5 srN
    QTest::addColumn<QList<int>>("broken");   // srN with an unreadable device link
    QTest::addColumn<QStringList>("expected"); // node names, in order
    QTest::newRow("no drive") << QList<int>{} << QList<int>{} << QStringList{};
    QTest::newRow("sr0 and sr1") << QList<int>{1, 0} << QList<int>{} << QStringList{"sr0", "sr1"};
    QTest::newRow("natural order") << QList<int>{10, 2} << QList<int>{} << QStringList{"sr2", "sr10"};
    QTest::newRow("unreadable link listed") << QList<int>{0} << QList<int>{3} << QStringList{"sr0", "sr3"};
}

void TestRecorder::discovery()
{
    QFETCH(QList<int>, drives);
    QFETCH(QList<int>, broken);
    QFETCH(QStringList, expected);
    DriveFixture fixture;
    fixture.addDisk(QStringLiteral("sda"));
    fixture.addDrive(7, 0); // an sr node whose device is not an optical drive
    for (int n : drives)
        fixture.addDrive(n);
    for (int n : broken)
        fixture.addBrokenDrive(n);

    QStringList nodes;
    for (const QString &n : expected)
        nodes << fixture.root() + QStringLiteral("/dev/") + n;
    QCOMPARE(labels(), nodes);

    QStringList ids;
    for (const DriveEntry &entry : DriveModel::current()->scan())
        if (entry.id != entry.node)
            ids << entry.id;
    QCOMPARE(ids.size(), drives.size()); // a drive without readable id is no recorder
    for (const QString &node : nodes) {
        const int number = node.mid(node.lastIndexOf(QLatin1String("sr")) + 2).toInt();
        const QString id = driveAt(node).id;
        if (broken.contains(number)) {
            QCOMPARE(id, node);
        } else {
            QVERIFY2(id.endsWith(QStringLiteral("/%1:0:0:0").arg(number)), qPrintable(id));
            QVERIFY(ids.contains(id));
        }
    }
}

// A node the kernel does not list (the simulated drive behind the preload library) is
// offered first when it is there, once, and not at all when it is not.
void TestRecorder::extraDriveListedFirstAndOnce()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const QString listed = fixture.root() + QStringLiteral("/dev/sr0");
    const QString extra = fixture.root() + QStringLiteral("/dev/sr9");
    QFile node(extra);
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    struct Unset { ~Unset() { qunsetenv("VELMORA_EXTRA_DRIVE"); } } unset;
    qputenv("VELMORA_EXTRA_DRIVE", extra.toLocal8Bit());
    QCOMPARE(labels(), (QStringList{extra, listed}));
    QCOMPARE(driveAt(extra).node, extra);
    qputenv("VELMORA_EXTRA_DRIVE", listed.toLocal8Bit());
    QCOMPARE(labels(), QStringList{listed});
    qputenv("VELMORA_EXTRA_DRIVE", (fixture.root() + QStringLiteral("/dev/sr5")).toLocal8Bit());
    QCOMPARE(labels(), QStringList{listed});
}

void TestRecorder::idsResolveBothWays()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    const QString id1 = driveAt(fixture.node(1)).id;
    QCOMPARE(DriveModel::current()->find(id1).node, fixture.node(1));
    QCOMPARE(DriveModel::current()->find(fixture.node(0)).node, fixture.node(0));
    QVERIFY(!DriveModel::current()->find(QStringLiteral("/sys/devices/nothing/9:0:0:0")).valid());
    ResultCode code = Result::Ok;
    QVERIFY(!DriveModel::openRecorder(driveAt(QStringLiteral("no-such-recorder")), &code));
    QCOMPARE(code, Result::RecorderNotFound);
}

void TestRecorder::blankCheck_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<QByteArray>("sector16"); // a volume descriptor's id written there first
    QTest::addColumn<bool>("blank");
    QTest::newRow("no medium") << Medium::None << QByteArray() << false;
    QTest::newRow("blank CD-R") << Medium::BlankCdR << QByteArray() << true;
    QTest::newRow("blank CD-RW") << Medium::BlankCdRw << QByteArray() << true;
    QTest::newRow("finalized CD-RW") << Medium::FinalizedCdRw << QByteArray() << false;
    QTest::newRow("pressed CD-ROM") << Medium::PressedCdRom << QByteArray() << false;
    QTest::newRow("blank DVD-R") << Medium::BlankDvdR << QByteArray() << true;
    QTest::newRow("empty DVD+RW") << Medium::DvdPlusRwEmpty << QByteArray() << true;
    QTest::newRow("DVD+RW holding an ISO") << Medium::DvdPlusRwWithIso << QByteArray() << false;
    // A rewritable formatted UDF-only (a camcorder's, Windows' "like a USB flash drive").
    QTest::newRow("DVD+RW holding only UDF") << Medium::DvdPlusRwEmpty << QByteArray("BEA01") << false;
    QTest::newRow("DVD+RW with zeros at 16") << Medium::DvdPlusRwEmpty << QByteArray(5, '\0') << true;
}

void TestRecorder::blankCheck()
{
    QFETCH(Medium, medium);
    QFETCH(QByteArray, sector16);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, medium);
    if (!sector16.isEmpty()) {
        QByteArray sector(2048, '\0');
        sector.replace(1, sector16.size(), sector16);
        sector[6] = 0x01;
        QVERIFY(drive->execute(mmc::write10(16, 1, 2048), sector).ok());
    }
    QTEST(DriveModel::askMedium(driveAt(fixture.node(0))).blank, "blank");
}

void TestRecorder::blankCheckFailsCleanly()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    const DriveRef id0 = driveAt(fixture.node(0));
    const DriveRef id1 = driveAt(fixture.node(1));
    auto drive = fixture.simulate(0, Medium::BlankCdR);

    // Unplugged between listing and use: the node and its sysfs entry are gone.
    fixture.removeDrive(0);
    QVERIFY(!DriveModel::askMedium(id0).blank);
    // Still listed but the drive stopped answering.
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankCdR)->setRemoved(true);
    QVERIFY(!DriveModel::askMedium(id0).blank);
    // A node that is no SCSI device: the real SG_IO transport refuses it.
    QVERIFY(!DriveModel::askMedium(id1).blank);
    QVERIFY(!DriveModel::askMedium(DriveRef()).blank);
}

void TestRecorder::writeSpeeds_data()
{
    QTest::addColumn<int>("medium");
    QTest::addColumn<quint32>("asked");   // kB/s, 0: the fastest
    QTest::addColumn<quint32>("used");    // what the drive says it took
    QTest::addColumn<QString>("command"); // the speed command the drive heard
    QTest::addColumn<QVector<quint32>>("offered");
    const QVector<quint32> dvd{22160, 11080, 5540}, cd{8467, 5645, 4234, 2822},
        bd{71928, 53946, 26973, 17982, 8991};
    QTest::newRow("CD-R, the slowest") << int(Medium::BlankCdR) << quint32(2822) << quint32(2822) << "SET CD SPEED" << cd;
    QTest::newRow("CD-R, between two: the lower") << int(Medium::BlankCdR) << quint32(5000) << quint32(4234) << "SET CD SPEED" << cd;
    QTest::newRow("CD-R, the fastest") << int(Medium::BlankCdR) << quint32(0) << quint32(8467) << "SET CD SPEED" << cd;
    QTest::newRow("DVD+R, 4x") << int(Medium::BlankDvdPlusR) << quint32(5540) << quint32(5540) << "SET STREAMING" << dvd;
    QTest::newRow("DVD-R, below them all: the slowest") << int(Medium::BlankDvdR) << quint32(1385) << quint32(5540) << "SET STREAMING" << dvd;
    QTest::newRow("DVD-R, the fastest") << int(Medium::BlankDvdR) << quint32(0) << quint32(22160) << "SET STREAMING" << dvd;
    // 16x on BD is more than page 2Ah's 16 bits hold: what the drive took is read where it fits.
    QTest::newRow("BD-R, the fastest") << int(Medium::BlankBdR) << quint32(0) << quint32(71928) << "SET STREAMING" << bd;
    QTest::newRow("BD-R, 6x") << int(Medium::BlankBdR) << quint32(26973) << quint32(26973) << "SET STREAMING" << bd;
}

// The speeds a drive offers for the disc are read, and the one chosen is the one it is
// told: SET CD SPEED on CD, SET STREAMING on DVD; what it took is read back.
void TestRecorder::writeSpeeds()
{
    QFETCH(int, medium);
    QFETCH(quint32, asked);
    QFETCH(QString, command);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium(medium));
    // As drives that check SET STREAMING's range answer, after a unit attention.
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium(medium));
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    QVector<quint32> speeds;
    QCOMPARE(recorder->writeSpeeds(&speeds), Result::Ok);
    QTEST(speeds, "offered");
    quint32 used = 0;
    QCOMPARE(recorder->setWriteSpeed(asked, &used), Result::Ok);
    QTEST(used, "used");
    QTEST(drive->writeSpeedUsed(), "used");
    QCOMPARE(drive->lastSpeedCommand(), command);
}

void TestRecorder::burnImageToDvdR()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankDvdR);
    const QString image = makeImage(5 * 1024 * 1024 + 100); // not a whole number of sectors

    QList<qint64> progress;
    const qint64 bytes = QFileInfo(image).size();
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0)), [&progress, bytes](qint64 done, qint64 total) {
                 QCOMPARE(total, bytes);
                 progress << done;
             }),
             Result::Ok);
    QVERIFY(progress.count() > 10);
    qint64 last = -1;
    for (qint64 p : qAsConst(progress)) {
        QVERIFY(p > last);
        last = p;
    }
    QCOMPARE(last, bytes);

    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    const int sectors = (original.size() + 2047) / 2048;
    QByteArray onDisc = drive->readSectors(0, sectors);
    QCOMPARE(onDisc.left(original.size()), original);
    QCOMPARE(onDisc.mid(original.size()), QByteArray(onDisc.size() - original.size(), '\0'));
    QCOMPARE(drive->discStatus(), 2); // closed: plays in any reader
    QCOMPARE(drive->tracks().size(), 1);

    // The same disc again: it is no longer blank.
    const ResultCode again = writeImageToDrive(image, driveAt(fixture.node(0)));
    QCOMPARE(resultText(again), QStringLiteral("光盘不是空白盘"));
}

// The check's one read-back path: the same bytes from the virtual recorder's file and from
// the drive that wrote them; past what was written, nothing, with the reason.
void TestRecorder::discReadBackFromImageOrDrive()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    const QString image = makeImage(64 * 2048);
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);

    DiscReader fromImage(image), fromDrive(*recorder);
    for (DiscReader *disc : {&fromImage, &fromDrive}) {
        ResultCode why = Result::Ok;
        QCOMPARE(disc->readBytes(3000, 5000, &why), original.mid(3000, 5000)); // across sectors
        QCOMPARE(why, Result::Ok);
        QCOMPARE(disc->readSectors(10, 2, &why), original.mid(10 * 2048, 2 * 2048));
    }
    ResultCode why = Result::Ok;
    QVERIFY(fromImage.readSectors(64, 1, &why).isEmpty());
    QVERIFY(Result::failed(why));
    QCOMPARE(DiscReader(m_dir.filePath(QStringLiteral("none.iso"))).openError(), Result::ImageUnreadable);
}

void TestRecorder::burnWaitsForBusyDrive()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    drive->setBusyWrites(3);
    drive->setBusyAfterSync(2);
    QCOMPARE(writeImageToDrive(makeImage(300 * 1024), driveAt(fixture.node(0))), Result::Ok);
    QCOMPARE(drive->tracks().size(), 1);
    // 150 sectors of image, then the tail padding Linux read-ahead needs.
    QCOMPARE(drive->tracks().at(0).blocks, 150u + mmc::kDataCdTailPadding);
    // The data went out as a closed CD data track of 2048-byte sectors.
    QCOMPARE(drive->tracks().at(0).trackMode, 4);
    QCOMPARE(drive->tracks().at(0).blockSize, 2048);
    QCOMPARE(drive->discStatus(), 2);
}

void TestRecorder::burnFailures_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<QString>("error");
    QTest::newRow("pressed CD-ROM") << Medium::PressedCdRom << QStringLiteral("光盘类型不受支持");
    QTest::newRow("no medium") << Medium::None << QStringLiteral("光驱中没有光盘");
    QTest::newRow("image larger than a CD") << Medium::BlankCdR << QStringLiteral("光盘空间不足");
}

void TestRecorder::burnFailures()
{
    QFETCH(Medium, medium);
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, medium);
    // A sparse 800 MB file: too big for a CD, cheap to make.
    const QString big = m_dir.filePath(QStringLiteral("big.iso"));
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(800LL * 1024 * 1024));
    file.close();

    QTEST(resultText(writeImageToDrive(big, driveAt(fixture.node(0)))), "error");

    // A missing image file and an unknown recorder fail the same way.
    QCOMPARE(resultText(writeImageToDrive(m_dir.filePath(QStringLiteral("missing.iso")), driveAt(fixture.node(0)))),
             QStringLiteral("无法读取镜像文件"));
    QCOMPARE(resultText(writeImageToDrive(big, driveAt(QStringLiteral("no-such-recorder")))), QStringLiteral("找不到刻录机"));
}

void TestRecorder::virtualRecorder()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const QString folder = m_dir.filePath(QStringLiteral("virtual"));
    qputenv("VELMORA_VIRTUAL_RECORDER", folder.toLocal8Bit());
    const QStringList drives = labels();
    QCOMPARE(drives.size(), 2);
    QCOMPARE(drives.last(), QStringLiteral("虚拟刻录机（光盘映像）"));
    const DriveRef id = DriveModel::current()->scan().last();
    QVERIFY(id.isVirtual);
    QCOMPARE(id, driveAt(kVirtualRecorderId));
    QVERIFY(DriveModel::askMedium(id).blank);

    const QString image = makeImage(1024 * 1024);
    QCOMPARE(writeImageToDrive(image, id), Result::Ok);
    const QStringList isos = QDir(folder).entryList({QStringLiteral("*.iso")}, QDir::Files);
    QCOMPARE(isos.size(), 1);
    QFile original(image), burnt(folder + QLatin1Char('/') + isos.first());
    QVERIFY(original.open(QIODevice::ReadOnly) && burnt.open(QIODevice::ReadOnly));
    const QByteArray source = original.readAll(), written = burnt.readAll();
    // The image, then the zero sectors a track-at-once data track ends with.
    QCOMPARE(written.left(source.size()), source);
    QCOMPARE(written.mid(source.size()), QByteArray(written.size() - source.size(), '\0'));
    // A fresh blank disc is in the virtual drive for the next job.
    QVERIFY(DriveModel::askMedium(id).blank);
    QCOMPARE(writeImageToDrive(image, id), Result::Ok);
    QCOMPARE(QDir(folder).entryList({QStringLiteral("*.iso")}, QDir::Files).size(), 2);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    QCOMPARE(labels().size(), 1);
}

void TestRecorder::permissionFailureIsReported()
{
    // A user outside the cdrom group: the node opens for root only. The child drops
    // to "nobody" (root can open anything) and tries the real SG_IO transport.
    const QString node = m_dir.filePath(QStringLiteral("sr-root-only"));
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QFile::setPermissions(node, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther));
    if (getuid() != 0)
        QSKIP("needs root to drop to another user");
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        int error = 0;
        std::unique_ptr<SgTransport> transport(SgTransport::open(node, &error));
        _exit(!transport && Result::fromErrno(error) == Result::PermissionDenied ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QCOMPARE(resultText(Result::PermissionDenied), QStringLiteral("没有使用刻录机的权限，请将当前用户加入 cdrom 组"));
}

// An exclusive open holds the drive's sg sibling as well: another program holding it
// (cdrecord through /dev/sgN) makes the drive busy; a sibling we cannot open is left.
// A loop block device stands in for the sibling, since it takes O_EXCL as sg does.
void TestRecorder::genericSiblingHeldToo()
{
    QString loop;
    for (int i = 0; i < 8 && loop.isEmpty(); ++i)
        if (QFileInfo(QStringLiteral("/dev/loop%1").arg(i)).exists())
            loop = QStringLiteral("/dev/loop%1").arg(i);
    if (loop.isEmpty() || getuid() != 0)
        QSKIP("needs a loop block device and root to stand in for /dev/sgN");
    const QString sys = m_dir.filePath(QStringLiteral("sg-sys"));
    const QString dev = m_dir.filePath(QStringLiteral("sg-dev"));
    QVERIFY(QDir().mkpath(sys + QStringLiteral("/class/block/sr4/device/scsi_generic/sg9")));
    QVERIFY(QDir().mkpath(dev));
    QFile node(dev + QStringLiteral("/sr4"));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    QCOMPARE(SgTransport::genericSibling(node.fileName(), sys, dev), dev + QStringLiteral("/sg9"));
    int error = 0;
    // No such sibling node: the drive is opened all the same.
    std::unique_ptr<SgTransport> transport(SgTransport::open(node.fileName(), &error, TransportAccess::Exclusive, sys, dev));
    QVERIFY(transport);
    transport.reset();
    QVERIFY(QFile::link(loop, dev + QStringLiteral("/sg9")));
    const int other = ::open(loop.toLocal8Bit().constData(), O_RDONLY | O_EXCL);
    QVERIFY(other >= 0);
    transport.reset(SgTransport::open(node.fileName(), &error, TransportAccess::Exclusive, sys, dev));
    QVERIFY(!transport);
    QCOMPARE(error, EBUSY);
    // Reading needs no hold of either.
    transport.reset(SgTransport::open(node.fileName(), &error, TransportAccess::Shared, sys, dev));
    QVERIFY(transport);
    transport.reset();
    ::close(other);
    transport.reset(SgTransport::open(node.fileName(), &error, TransportAccess::Exclusive, sys, dev));
    QVERIFY(transport);
    // Held now: a second exclusive opener of the sibling is refused.
    QCOMPARE(::open(loop.toLocal8Bit().constData(), O_RDONLY | O_EXCL), -1);
    QCOMPARE(errno, EBUSY);
}

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
