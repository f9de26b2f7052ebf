// umockdev's headers are C and GLib's, which name a field "signals": before Qt's macro.
#include <umockdev.h>

#include "drive/drivemodel.h"
#include "shell/startup.h"
#include "support/testsupport.h"
#include "widgets/drivecombo.h"

#include <QSignalSpy>
#include <QtTest>

// A USB recorder plugged in and pulled out while the window runs, in umockdev's emulated
// sysfs and udev (the test runs under umockdev-wrapper): the drive list has it within a
// second, without waiting for its look every few seconds; a disc put in is told at once;
// pulled out, it is gone as soon.
class TestHotplug : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plugDiscAndPull();

private:
    QTemporaryDir m_dir;
};

void TestHotplug::initTestCase()
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QLatin1String("umockdev")))
        QSKIP("needs umockdev-wrapper (package umockdev), as CTest runs it");
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    initVelmoraResources();
}

static bool listed(const QList<DriveEntry> &drives, const QString &node)
{
    return std::any_of(drives.cbegin(), drives.cend(), [&node](const DriveEntry &d) { return d.node == node; });
}

void TestHotplug::plugDiscAndPull()
{
    UMockdevTestbed *bed = umockdev_testbed_new();
    // The machine's model, whose /sys is the testbed's.
    DriveModel *model = DriveModel::current();
    model->refresh();
    QVERIFY(!listed(model->drives(), QStringLiteral("/dev/sr1")));
    DriveCombo combo(nullptr);
    combo.box()->show();

    gchar *scsi = umockdev_testbed_add_device(bed, "scsi", "2:0:0:0", nullptr, "type", "5", "model", "USB BURNER",
                                              nullptr, "DEVTYPE", "scsi_device", nullptr);
    gchar *block = umockdev_testbed_add_device(bed, "block", "sr1", scsi, "dev", "11:1", nullptr, "DEVNAME", "/dev/sr1",
                                               "DEVTYPE", "disk", "ID_CDROM", "1", nullptr);
    QVERIFY(block);
    umockdev_testbed_uevent(bed, block, "add");
    QTRY_VERIFY_WITH_TIMEOUT(listed(model->drives(), QStringLiteral("/dev/sr1")), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(combo.findText(QStringLiteral("/dev/sr1"), Qt::MatchStartsWith) >= 0, 1000);

    QSignalSpy medium(model, &DriveModel::mediumChanged);
    umockdev_testbed_uevent(bed, block, "change");
    QTRY_COMPARE_WITH_TIMEOUT(medium.count(), 1, 1000);
    QCOMPARE(medium.first().first().toString(), QStringLiteral("/dev/sr1"));

    umockdev_testbed_uevent(bed, block, "remove");
    umockdev_testbed_remove_device(bed, block);
    QTRY_VERIFY_WITH_TIMEOUT(!listed(model->drives(), QStringLiteral("/dev/sr1")), 1000);
    QTRY_VERIFY_WITH_TIMEOUT(combo.findText(QStringLiteral("/dev/sr1"), Qt::MatchStartsWith) < 0, 1000);
    g_free(block);
    g_free(scsi);
    g_object_unref(bed);
}

QTEST_MAIN(TestHotplug)
#include "tst_hotplug.moc"
