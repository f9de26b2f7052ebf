#include "jobs/datadiscjob.h"
#include "jobs/erasejob.h"
#include "drive/recorder.h"
#include "support/drivefixture.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QtTest>

using Medium = SimulatedDrive::Medium;

// The machine kept awake while a disc is written or erased: a logind inhibitor held
// from the first write until the disc is closed and let go on every way out. logind is
// python3-dbusmock's template on a private bus that stands in for the system bus.
class TestKeepAwake : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void heldWhileADataDiscIsWritten_data();
    void heldWhileADataDiscIsWritten();
    void heldWhileADiscIsErased();
    void withoutLogindTheBurnGoesOn();

private:
    // Velmora's inhibitors logind holds now: what, who, why, mode of each.
    QStringList inhibitors();
    QString folderWithAFile();
    QTemporaryDir m_dir;
    QProcess m_bus, m_logind;
};

void TestKeepAwake::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    Recorder::setPollInterval(1);
    // A bus of our own, named the system bus for this process and the mock alike.
    QVERIFY2(startPrivateBus(m_bus, "DBUS_SYSTEM_BUS_ADDRESS"), "dbus-daemon (package dbus-daemon) is needed");
    // Debian's interpreter: dbusmock comes from python3-dbusmock.
    m_logind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_logind.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                        QStringLiteral("--template"), QStringLiteral("logind"),
                                                        QStringLiteral("--system")});
    QVERIFY(m_logind.waitForStarted(10000));
    QDBusConnection bus = QDBusConnection::systemBus();
    QVERIFY(bus.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")), 20000);
}

void TestKeepAwake::cleanupTestCase()
{
    m_logind.kill();
    m_logind.waitForFinished(5000);
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

QStringList TestKeepAwake::inhibitors()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("ListInhibitors"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    QStringList held;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {QStringLiteral("no answer")};
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        if (who == QLatin1String("Velmora"))
            held << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
    }
    list.endArray();
    return held;
}

QString TestKeepAwake::folderWithAFile()
{
    const QString folder = m_dir.filePath(QStringLiteral("src"));
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/data.bin"));
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(2 * 1024 * 1024, 'd'));
    return folder;
}

namespace {
// Asks logind while the job writes what it holds, once; can stop the job there.
struct Watch : jobs::JobObserver
{
    std::function<void()> duringWrite;
    bool asked = false;
    void progress(jobs::Progress value) override
    {
        if (value.done > 0 && !asked && duringWrite) {
            asked = true;
            duringWrite();
        }
    }
};
} // namespace

void TestKeepAwake::heldWhileADataDiscIsWritten_data()
{
    QTest::addColumn<int>("ending"); // 0 success, 1 write error, 2 cancelled
    QTest::newRow("success") << 0;
    QTest::newRow("write error") << 1;
    QTest::newRow("cancelled") << 2;
}

void TestKeepAwake::heldWhileADataDiscIsWritten()
{
    QFETCH(int, ending);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    drive->setQuirks(SimulatedDrive::strictQuirks());
    drive->loadMedium(Medium::BlankDvdPlusR);
    if (ending == 1)
        drive->setWriteFault(8);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{folderWithAFile()};
    jobs::DataDiscJob job(params);
    Watch watch;
    QStringList during;
    watch.duringWrite = [&] {
        during = inhibitors();
        if (ending == 2)
            job.cancel();
    };
    const jobs::Outcome outcome = job.run(watch);
    QCOMPARE(during, QStringList{QStringLiteral("sleep:idle|Velmora|正在刻录光盘|block")});
    QCOMPARE(outcome.ok(), ending == 0);
    // Let go once the disc is closed, whichever way the job ended.
    QTRY_COMPARE(inhibitors(), QStringList());
    QVERIFY(!drive->trayLocked());
}

void TestKeepAwake::heldWhileADiscIsErased()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdRw);
    drive->setBlankPolls(5);
    drive->setReportsProgress(true);
    jobs::EraseJob job(driveAt(fixture.node(0)), EraseType::Full);
    Watch watch;
    QStringList during;
    watch.duringWrite = [&] { during = inhibitors(); };
    const jobs::Outcome outcome = job.run(watch);
    QVERIFY2(outcome.ok(), qPrintable(outcome.text + QLatin1Char(' ') + outcome.reason()));
    QCOMPARE(during, QStringList{QStringLiteral("sleep:idle|Velmora|正在擦除光盘|block")});
    QTRY_COMPARE(inhibitors(), QStringList());
}

// No logind (a container, another init): the log says so and the disc is burnt anyway.
void TestKeepAwake::withoutLogindTheBurnGoesOn()
{
    m_logind.kill();
    m_logind.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")), 10000);
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.sources = QStringList{folderWithAFile()};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the machine may sleep during the burn")));
    Watch watch;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(watch);
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过"));
}

QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keepawake.moc"
