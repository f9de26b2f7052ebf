#include "app/metrics.h"
#include "app/paths.h"
#include "drive/drivediscovery.h"
#include "widgets/driverefresher.h"
#include "support/drivefixture.h"
#include "widgets/paramwidgets.h"

#include <QLabel>
#include <QTimer>

#include <optional>
#include <QtTest>

// The drive combo box upkeep shared by the settings columns.
class TestDriveRefresher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { applyLayout(ScreenLayout::NormalLow); }
    void fillsKeepsChoiceAndRebuilds();
    void pollsOnlyWhileShown();
    void recorderIdsFollowTheirDrive();
    void mediumAskedWithoutWaiting();
    void virtualRecorderAlwaysOffered();
    void mediumFacts_data();
    void mediumFacts();
};

static QStringList texts(const QComboBox &combo)
{
    QStringList list;
    for (int i = 0; i < combo.count(); ++i)
        list << combo.itemText(i);
    return list;
}

void TestDriveRefresher::fillsKeepsChoiceAndRebuilds()
{
    DriveFixture fixture;
    QWidget column;
    auto *combo = new MyComboBox(&column);
    DriveListRefresher refresher(&column, combo);
    QCOMPARE(texts(*combo), QStringList{QStringLiteral("请选择目标设备")});
    QVERIFY(!combo->itemData(0).isValid());
    QCOMPARE(combo->currentIndex(), 0);

    fixture.addDrive(0);
    fixture.addDrive(1);
    refresher.refreshDrivers();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0), fixture.node(1)}));
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->itemData(2).toString(), devicePathForDrive(fixture.node(1)));

    combo->setCurrentIndex(2); // the user's choice survives unchanged ticks
    fixture.addDisk(QStringLiteral("sdb")); // a USB stick changes nothing
    refresher.refreshDrivers();
    QCOMPARE(combo->currentIndex(), 2);

    fixture.addDrive(2);
    refresher.refreshDrivers();
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->currentIndex(), 1);

    fixture.removeDrive(0);
    fixture.removeDrive(1);
    fixture.removeDrive(2);
    refresher.refreshDrivers();
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentIndex(), 0);
}

void TestDriveRefresher::pollsOnlyWhileShown()
{
    DriveFixture fixture;
    QWidget column;
    auto *combo = new MyComboBox(&column);
    DriveListRefresher refresher(&column, combo);
    QCOMPARE(refresher.timer()->interval(), 5000);
    QVERIFY(!refresher.timer()->isActive());

    fixture.addDrive(0);
    QCOMPARE(combo->count(), 1); // hidden: nothing looks at the drives
    refresher.handleShow();
    QVERIFY(refresher.timer()->isActive());
    QCOMPARE(combo->count(), 2); // showing refreshes at once
    refresher.handleHide();
    QVERIFY(!refresher.timer()->isActive());
}

// sr0 without a readable id before a good sr1: every entry keeps its own drive, so a
// burn goes to the drive the user sees.
void TestDriveRefresher::recorderIdsFollowTheirDrive()
{
    DriveFixture fixture;
    fixture.addBrokenDrive(0); // listed, but no recorder id
    fixture.addDrive(1);
    QWidget column;
    auto *combo = new MyComboBox(&column);
    DriveListRefresher refresher(&column, combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(1), fixture.node(0));
    QCOMPARE(combo->itemData(1).toString(), fixture.node(0));
    QCOMPARE(combo->itemText(2), fixture.node(1));
    QCOMPARE(combo->itemData(2).toString(), devicePathForDrive(fixture.node(1)));
    QCOMPARE(deviceNodeForId(combo->itemData(2).toString()), fixture.node(1));
}

// The model answers on the asking page's thread, and not at all once the page is gone.
// (How the window keeps answering meanwhile is the pages' test.)
void TestDriveRefresher::mediumAskedWithoutWaiting()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, SimulatedDrive::Medium::BlankCdR);
    QObject context;
    std::optional<MediumInfo> answer;
    fixture.model()->queryMedium(fixture.node(0), &context, [&answer, &context](const MediumInfo &info) {
        QCOMPARE(QThread::currentThread(), context.thread());
        answer = info;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
    QVERIFY(answer->blank);
    QCOMPARE(answer->result, Result::Ok);

    bool called = false;
    auto *gone = new QObject;
    fixture.model()->queryMedium(fixture.node(0), gone, [&called](const MediumInfo &) { called = true; });
    delete gone;
    QTest::qWait(300);
    QVERIFY(!called);
}

// Without any setting the virtual recorder is offered, last; with no real recorder it is
// chosen and the line under the combo says what will happen.
void TestDriveRefresher::virtualRecorderAlwaysOffered()
{
    DriveFixture fixture;
    QTemporaryDir home;
    const QString savedDesktop = desktopPath;
    desktopPath = home.filePath(QStringLiteral("Desktop"));
    qunsetenv("VELMORA_VIRTUAL_RECORDER");
    struct Restore {
        QString desktop;
        ~Restore()
        {
            desktopPath = desktop;
            qputenv("VELMORA_VIRTUAL_RECORDER", "off");
        }
    } restore{savedDesktop};
    QCOMPARE(virtualRecorderFolder(), desktopPath + QStringLiteral("/Velmora/光盘映像"));

    QWidget column;
    auto *combo = new MyComboBox(&column);
    QWidget *box = withDriveHint(combo, &column);
    auto *hint = box->findChild<QLabel *>(QStringLiteral("driveHint"));
    DriveListRefresher refresher(&column, combo);
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), kVirtualDriveText}));
    QCOMPARE(combo->currentIndex(), 1);
    QVERIFY(!hint->isHidden());

    fixture.addDrive(0);
    refresher.refreshDrivers();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0), kVirtualDriveText}));
    QCOMPARE(combo->currentIndex(), 1); // the real recorder, never the virtual one
    QVERIFY(hint->isHidden());

    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    refresher.refreshDrivers();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0)}));
}

void TestDriveRefresher::mediumFacts_data()
{
    QTest::addColumn<int>("medium");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<bool>("roomKnown");
    QTest::addColumn<int>("used"); // 1: some, 0: none, -1: not said
    QTest::newRow("blank CD-R") << int(SimulatedDrive::Medium::BlankCdR) << true << true << 0;
    QTest::newRow("CD-RW with data") << int(SimulatedDrive::Medium::FinalizedCdRw) << false << false << 1;
    QTest::newRow("blank DVD-R") << int(SimulatedDrive::Medium::BlankDvdR) << true << true << 0;
    QTest::newRow("DVD+RW with data") << int(SimulatedDrive::Medium::DvdPlusRwWithIso) << false << false << -1;
}

// What the pages show before a job: blank or not, the room, what is on the disc.
void TestDriveRefresher::mediumFacts()
{
    QFETCH(int, medium);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, SimulatedDrive::Medium(medium));
    const MediumInfo info = DriveModel::askMedium(fixture.node(0));
    QTEST(info.blank, "blank");
    QCOMPARE(info.profile, SimulatedDrive::profileOf(SimulatedDrive::Medium(medium)));
    QFETCH(bool, roomKnown);
    QCOMPARE(info.freeSectors, roomKnown ? qint64(SimulatedDrive::capacityOf(SimulatedDrive::Medium(medium))) : qint64(-1));
    QFETCH(int, used);
    if (used == 1)
        QVERIFY2(info.usedSectors > 0, qPrintable(QString::number(info.usedSectors)));
    else
        QCOMPARE(info.usedSectors, qint64(used));
}

QTEST_MAIN(TestDriveRefresher)
#include "tst_driverefresher.moc"
