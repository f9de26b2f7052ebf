#include "ui/metrics.h"
#include "app/paths.h"
#include "drive/drivemodel.h"
#include "shell/startup.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "widgets/drivecombo.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <QtTest>

// The drive choice shared by the settings columns, and the drive as a value it gives.
class TestDriveCombo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initVelmoraResources();
        applyLayout(ScreenLayout::NormalLow);
    }
    void fillsKeepsChoiceAndRebuilds();
    void pollsOnlyWhileShown();
    void chosenDriveInEitherLanguage_data();
    void chosenDriveInEitherLanguage();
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

void TestDriveCombo::fillsKeepsChoiceAndRebuilds()
{
    DriveFixture fixture;
    QWidget column;
    auto *combo = new DriveCombo(&column);
    QCOMPARE(texts(*combo), QStringList{QStringLiteral("请选择目标设备")});
    QVERIFY(!combo->selectedDrive().valid());

    fixture.addDrive(0);
    fixture.addDrive(1);
    combo->refreshDrives();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0), fixture.node(1)}));
    QCOMPARE(combo->selectedDrive().node, fixture.node(0));

    QVERIFY(combo->selectDrive(DriveModel::current()->find(fixture.node(1))));
    QCOMPARE(combo->selectedDrive().id, driveAt(fixture.node(1)).id);
    fixture.addDisk(QStringLiteral("sdb")); // a USB stick changes nothing
    combo->refreshDrives();
    QCOMPARE(combo->selectedDrive().node, fixture.node(1)); // the user's choice survives unchanged ticks

    fixture.addDrive(2); // a drive plugged in: the choice stays
    combo->refreshDrives();
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->selectedDrive().node, fixture.node(1));

    fixture.removeDrive(1); // the chosen one unplugged: the first drive
    combo->refreshDrives();
    QCOMPARE(combo->selectedDrive().node, fixture.node(0));

    fixture.removeDrive(0);
    fixture.removeDrive(2);
    combo->refreshDrives();
    QCOMPARE(combo->count(), 1);
    QVERIFY(!combo->selectedDrive().valid());
}

// The list is read every 5 s while the combo is on screen, at once when it shows, and
// not at all while it is hidden.
void TestDriveCombo::pollsOnlyWhileShown()
{
    DriveFixture fixture;
    QWidget column;
    auto *combo = new DriveCombo(&column);
    QCOMPARE(combo->timer()->interval(), 5000);
    QVERIFY(!combo->timer()->isActive());

    fixture.addDrive(0);
    QCOMPARE(combo->count(), 1); // hidden: nothing looks at the drives
    column.show();
    QVERIFY(combo->timer()->isActive());
    QCOMPARE(combo->count(), 2); // showing refreshes at once
    column.hide();
    QVERIFY(!combo->timer()->isActive());
}

void TestDriveCombo::chosenDriveInEitherLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("which"); // "node", "no id", "virtual"
    for (const char *language : {"zh_CN", "en"}) {
        for (const char *which : {"node", "no id", "virtual"})
            QTest::addRow("%s, %s", which, language) << QString::fromLatin1(language) << QString::fromLatin1(which);
    }
}

// Whatever the interface's language, the chosen entry gives the drive itself: a real
// recorder by its sysfs id, one whose id cannot be read by its node (sr0 before a good
// sr1 keeps its own drive), and the virtual recorder by its id, never by its label.
void TestDriveCombo::chosenDriveInEitherLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, which);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    QTemporaryDir home;
    qputenv("VELMORA_VIRTUAL_RECORDER", home.path().toUtf8());
    struct Restore {
        ~Restore() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); }
    } restore;
    fixture.addBrokenDrive(0); // listed, but no recorder id
    fixture.addDrive(1);
    QWidget column;
    auto *combo = new DriveCombo(&column);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(0), QCoreApplication::translate("Velmora", "请选择目标设备"));
    QCOMPARE(combo->itemText(3), virtualDriveLabel());
    QCOMPARE(combo->itemText(3) == QStringLiteral("虚拟刻录机（光盘映像）"), language == QLatin1String("zh_CN"));

    DriveRef expected;
    if (which == QLatin1String("node")) {
        expected = {fixture.node(1), QFileInfo(fixture.root() + QStringLiteral("/sys/class/block/sr1/device")).canonicalFilePath(), false};
        combo->setCurrentIndex(2);
    } else if (which == QLatin1String("no id")) {
        expected = {fixture.node(0), fixture.node(0), false};
        combo->setCurrentIndex(1);
    } else {
        expected = {kVirtualRecorderId, kVirtualRecorderId, true};
        QVERIFY(combo->selectVirtualRecorder());
    }
    const DriveRef chosen = combo->selectedDrive();
    QCOMPARE(chosen, expected);
    QVERIFY(chosen.valid());
    QCOMPARE(DriveModel::current()->find(chosen.id).node, chosen.node);
}

// The model answers on the asking page's thread, and not at all once the page is gone.
// (How the window keeps answering meanwhile is the pages' test.)
void TestDriveCombo::mediumAskedWithoutWaiting()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, SimulatedDrive::Medium::BlankCdR);
    QObject context;
    std::optional<MediumInfo> answer;
    fixture.model()->queryMedium(driveAt(fixture.node(0)), &context, [&answer, &context](const MediumInfo &info) {
        QCOMPARE(QThread::currentThread(), context.thread());
        answer = info;
    });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
    QVERIFY(answer->blank);
    QCOMPARE(answer->result, Result::Ok);

    bool called = false;
    auto *gone = new QObject;
    fixture.model()->queryMedium(driveAt(fixture.node(0)), gone, [&called](const MediumInfo &) { called = true; });
    delete gone;
    QTest::qWait(300);
    QVERIFY(!called);
}

// Without any setting the virtual recorder is offered, last; with no real recorder it is
// chosen and the line under the combo says what will happen.
void TestDriveCombo::virtualRecorderAlwaysOffered()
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
    auto *combo = new DriveCombo(&column);
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), virtualDriveLabel()}));
    QVERIFY(combo->selectedDrive().isVirtual);
    QVERIFY(!combo->hint()->isHidden());

    fixture.addDrive(0);
    combo->refreshDrives();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0), virtualDriveLabel()}));
    QCOMPARE(combo->selectedDrive().node, fixture.node(0)); // the real recorder, never the virtual one
    QVERIFY(combo->hint()->isHidden());

    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    combo->refreshDrives();
    QCOMPARE(texts(*combo), (QStringList{QStringLiteral("请选择目标设备"), fixture.node(0)}));
}

void TestDriveCombo::mediumFacts_data()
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
void TestDriveCombo::mediumFacts()
{
    QFETCH(int, medium);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, SimulatedDrive::Medium(medium));
    const MediumInfo info = DriveModel::askMedium(driveAt(fixture.node(0)));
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

QTEST_MAIN(TestDriveCombo)
#include "tst_drivecombo.moc"
