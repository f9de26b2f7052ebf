/*
 * Each test burns or prepares a simulated disc, marks it mounted by creating a marker file that
 * the fixture ties to drive 0, and only then starts the udisks2 mock with that drive's node, the
 * marker and whether unmounting should fail. Whether the marker still exists after the job shows
 * whether the disc was unmounted. The private bus lives for the whole run, but the mock is started
 * inside each test and killed after it, so every test gets its own parameters. Jobs run
 * synchronously with a plain observer, and their outcome text, code or the disc's tracks are
 * checked afterwards.
 */
#include "jobs/datadiscjob.h"
#include "jobs/erasejob.h"
#include "drive/recorder.h"
#include "drive/mmc/mmc.h"
#include "support/drivefixture.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using Medium = SimulatedDrive::Medium;

// A disc the desktop has mounted (as it does every disc with files) is unmounted through
// udisks2 before it is added to or erased, as file managers do; when udisks2 cannot
// (files open on the disc), nothing is written and the user is told the disc is in use.
// udisks2 is a python3-dbusmock template on a private bus standing in for the system bus.
class TestMounted : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void addedToOnceUnmounted();
    void erasedOnceUnmounted();
    void filesOpenOnTheDiscStopIt();

private:
    // The mock takes its settings as one compact JSON object after -p: the device node, its file
    // name as the kernel name, the marker path and the busy flag. Call it only after the marker
    // exists. It returns once the UDisks2 name appears on the bus, or fails after 20 seconds.
    void startUdisks(const QString &node, const QString &marker, bool busy);
    // A CD-R with a first session left open, mounted while the returned file exists.
    QString openDiscMounted(DriveFixture &fixture, const QString &tag, std::shared_ptr<SimulatedDrive> *drive = nullptr);
    QTemporaryDir m_dir;
    QProcess m_bus, m_udisks;
};

void TestMounted::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    Recorder::setPollInterval(1);
    QVERIFY2(startPrivateBus(m_bus, "DBUS_SYSTEM_BUS_ADDRESS"), "dbus-daemon (package dbus-daemon) is needed");
    QVERIFY(QDBusConnection::systemBus().isConnected());
}

void TestMounted::startUdisks(const QString &node, const QString &marker, bool busy)
{
    const QJsonObject parameters{{QStringLiteral("node"), node},
                                 {QStringLiteral("kernel"), QFileInfo(node).fileName()},
                                 {QStringLiteral("mounted"), marker},
                                 {QStringLiteral("busy"), busy}};
    m_udisks.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_udisks.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                    QStringLiteral(VELMORA_TESTS_DIR "/support/udisks2_mock.py"), QStringLiteral("-p"),
                    QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))});
    QVERIFY(m_udisks.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")),
                             20000);
}

// Runs after every test function. Waiting for the name to leave the bus keeps the next startUdisks
// from passing on the old instance's registration.
void TestMounted::cleanup()
{
    m_udisks.kill();
    m_udisks.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UDisks2")),
                             10000);
}

// The bus is killed only here because all tests share it.
void TestMounted::cleanupTestCase()
{
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

// closeDisc is false so the first session stays open for appending. An empty string means the
// first burn failed, and callers check for it. The mount is set up only after that burn, so the
// first write never meets a mounted disc.
QString TestMounted::openDiscMounted(DriveFixture &fixture, const QString &tag, std::shared_ptr<SimulatedDrive> *drive)
{
    fixture.addDrive(0);
    const std::shared_ptr<SimulatedDrive> simulated = fixture.simulate(0, Medium::BlankCdR);
    if (drive)
        *drive = simulated;
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.closeDisc = false;
    params.sources = QStringList{media::putFile(m_dir.filePath(tag + QStringLiteral("/first.txt")), "first\n")};
    jobs::JobObserver quiet;
    if (!jobs::DataDiscJob(params).run(quiet).ok())
        return QString();
    const QString marker = m_dir.filePath(tag + QStringLiteral("-mounted"));
    media::putFile(marker, "/media/user/PHOTOS");
    fixture.setMountedWhile(0, marker);
    return marker;
}

void TestMounted::addedToOnceUnmounted()
{
    DriveFixture fixture;
    const QString marker = openDiscMounted(fixture, QStringLiteral("add"));
    QVERIFY(!marker.isEmpty());
    startUdisks(fixture.node(0), marker, false);
    // Still told as it is while mounted: nothing is unmounted for a question.
    const MediumInfo seen = DriveModel::askMedium(driveAt(fixture.node(0)));
    QCOMPARE(seen.result, Result::Ok);
    QVERIFY(!seen.blank);
    QCOMPARE(seen.profile, quint16(mmc::profile::CdR));
    QVERIFY(QFile::exists(marker));
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.append = true;
    params.closeDisc = false;
    params.sources = QStringList{media::putFile(m_dir.filePath(QStringLiteral("add/second.txt")), "second\n")};
    jobs::JobObserver quiet;
    QCOMPARE(jobs::DataDiscJob(params).run(quiet).text, QStringLiteral("刻录成功！校验通过"));
    // The marker is gone, so the job unmounted the disc before writing.
    QVERIFY(!QFile::exists(marker));
    const QMap<QString, QByteArray> want{{QStringLiteral("first.txt"), "first\n"}, {QStringLiteral("second.txt"), "second\n"}};
    // Both files read back: the appended session kept the first session's file alongside the new
    // one.
    QCOMPARE(filesOnDisc(params.drive), want);
}

void TestMounted::erasedOnceUnmounted()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::FinalizedCdRw);
    const QString marker = media::putFile(m_dir.filePath(QStringLiteral("erase-mounted")), "/media/user/OLD");
    fixture.setMountedWhile(0, marker);
    // A finalized CD-RW is erased here, so this covers the erase job's path to unmounting, not
    // only the data-disc job's.
    startUdisks(fixture.node(0), marker, false);
    jobs::JobObserver quiet;
    const jobs::Outcome outcome = jobs::EraseJob(driveAt(fixture.node(0)), EraseType::Quick).run(quiet);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text + QLatin1Char(' ') + outcome.reason()));
    QVERIFY(!QFile::exists(marker));
}

void TestMounted::filesOpenOnTheDiscStopIt()
{
    DriveFixture fixture;
    std::shared_ptr<SimulatedDrive> drive;
    const QString marker = openDiscMounted(fixture, QStringLiteral("busy"), &drive);
    QVERIFY(!marker.isEmpty());
    startUdisks(fixture.node(0), marker, true);
    // Counting tracks before the job lets the count afterwards show that no track was added.
    const int tracks = drive->tracks().size();
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.append = true;
    params.sources = QStringList{media::putFile(m_dir.filePath(QStringLiteral("busy/second.txt")), "second\n")};
    jobs::JobObserver quiet;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(quiet);
    // The busy mock refuses to unmount, so the job must stop with DriveBusy instead of writing,
    // and its reason must mention the mount.
    QCOMPARE(outcome.code, Result::DriveBusy);
    QVERIFY2(outcome.reason().contains(QStringLiteral("挂载")), qPrintable(outcome.reason()));
    // The marker survives, so the disc is still mounted after the refused job.
    QVERIFY(QFile::exists(marker));
    QCOMPARE(drive->tracks().size(), tracks);
}

QTEST_GUILESS_MAIN(TestMounted)
#include "tst_mounted.moc"
