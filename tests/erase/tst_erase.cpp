/*
 * Tests erasing discs through simulated drives from DriveFixture, checking both the command each
 * drive receives and whether DriveModel sees the medium as blank afterward. blankCommandOf
 * searches a drive's command log, so each case clears the log or starts from a fresh fixture
 * before erasing. Direct eraseMedium calls cover media types, erase types and progress reporting.
 * jobs::JobRunner wrapping an EraseJob covers the reported outcome text, cancellation timing and a
 * drive held by a DriveReservation, all observed through the runner's ended signal.
 */
#include "jobs/erasejob.h"
#include "jobs/jobrunner.h"
#include "jobs/jobcontrol.h"
#include "drive/drivemodel.h"
#include "erase/erasedisc.h"
#include "support/drivefixture.h"

#include <QtTest>

using Medium = SimulatedDrive::Medium;
// These declarations let Medium and EraseType serve as test-data columns that QFETCH can read
// back.
Q_DECLARE_METATYPE(Medium)
Q_DECLARE_METATYPE(EraseType)

static QByteArray blankCommandOf(const SimulatedDrive &drive)
{
    // Returns the first logged command whose first byte is 0xA1, or an empty array if none was
    // sent. The byte is cast to quint8 because a signed char would never equal 0xA1.
    for (const QByteArray &cdb : drive.commandLog())
        if (quint8(cdb[0]) == 0xA1)
            return cdb;
    return QByteArray();
}

// Erasing against simulated drives: what the drive is sent, and what the disc holds after.
class TestErase : public QObject
{
    Q_OBJECT
private slots:
    void rewritableBecomesBlank_data();
    void rewritableBecomesBlank();
    void fullEraseFollowsDriveProgress();
    void refusedMedia_data();
    void refusedMedia();
    void workerReportsOutcome();
    void cancelAndDriveInUse();
};

void TestErase::rewritableBecomesBlank_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<EraseType>("type");
    QTest::addColumn<QByteArray>("blank"); // expected BLANK command, empty: none sent
    QTest::newRow("quick, finalized CD-RW") << Medium::FinalizedCdRw << EraseType::Quick
                                            << QByteArray::fromHex("A11100000000000000000000");
    QTest::newRow("full, finalized CD-RW") << Medium::FinalizedCdRw << EraseType::Full
                                           << QByteArray::fromHex("A11000000000000000000000");
    // The DVD+RW rows expect no 0xA1 command at all, yet the erase must still succeed and leave
    // the medium blank.
    QTest::newRow("quick, DVD+RW with an image") << Medium::DvdPlusRwWithIso << EraseType::Quick << QByteArray();
    QTest::newRow("full, DVD+RW with an image") << Medium::DvdPlusRwWithIso << EraseType::Full << QByteArray();
}

void TestErase::rewritableBecomesBlank()
{
    QFETCH(Medium, medium);
    QFETCH(EraseType, type);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, medium);
    const DriveRef id = driveAt(fixture.node(0));
    // The disc must start out not blank, or the final blank check would prove nothing. Clearing
    // the log afterward leaves only the erase's own commands for blankCommandOf.
    QVERIFY(!DriveModel::askMedium(id).blank);
    drive->clearCommandLog();

    QVERIFY(eraseMedium(driveAt(fixture.node(0)), type));
    // QTEST compares against the "blank" column of the current row, where an empty value means no
    // such command was sent.
    QTEST(blankCommandOf(*drive), "blank");
    QVERIFY(DriveModel::askMedium(id).blank);
}

void TestErase::fullEraseFollowsDriveProgress()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::FinalizedCdRw);
    // With the drive set to six polls, the callback must run at least three times, and each value
    // must be strictly higher than the one before.
    drive->setBlankPolls(6);
    QList<int> seen;
    QVERIFY(eraseMedium(driveAt(fixture.node(0)), EraseType::Full, [&seen](quint16 p) { seen << p; }));
    QVERIFY(seen.size() >= 3);
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY(seen[i] > seen[i - 1]);

    // A drive that keeps its progress to itself still gets waited for.
    drive->loadMedium(Medium::FinalizedCdRw);
    drive->setReportsProgress(false);
    seen.clear();
    QVERIFY(eraseMedium(driveAt(fixture.node(0)), EraseType::Full, [&seen](quint16 p) { seen << p; }));
    // No progress values arrive, but eraseMedium still returns true and the disc ends blank.
    QVERIFY(seen.isEmpty());
    QVERIFY(DriveModel::askMedium(driveAt(fixture.node(0))).blank);
}

void TestErase::refusedMedia_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<bool>("removed");
    QTest::newRow("CD-R") << Medium::BlankCdR << false;
    QTest::newRow("pressed CD-ROM") << Medium::PressedCdRom << false;
    QTest::newRow("DVD-R") << Medium::BlankDvdR << false;
    QTest::newRow("no medium") << Medium::None << false;
    // This drive holds a CD-RW but is marked removed, so the refusal must come from the removal
    // and not from the medium.
    QTest::newRow("drive removed") << Medium::BlankCdRw << true;
}

void TestErase::refusedMedia()
{
    QFETCH(Medium, medium);
    QFETCH(bool, removed);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, medium);
    drive->setRemoved(removed);
    // Every refused case must fail for both Quick and Full.
    for (EraseType type : {EraseType::Quick, EraseType::Full})
        QVERIFY(!eraseMedium(driveAt(fixture.node(0)), type));
    // A node nobody can open, and a drive id that names nothing.
    QVERIFY(!eraseMedium(driveAt(fixture.root() + QStringLiteral("/dev/sr9")), EraseType::Quick));
}

void TestErase::workerReportsOutcome()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.addDrive(1);
    // Drive 0 gets a rewritable disc and drive 1 a CD-R, so the loop expects success only when n
    // is 0.
    fixture.simulate(0, Medium::FinalizedCdRw);
    fixture.simulate(1, Medium::BlankCdR);
    for (int n : {0, 1}) {
        jobs::JobRunner worker(std::make_unique<jobs::EraseJob>(driveAt(fixture.node(n)), EraseType::Quick));
        // The spy is attached before start so it cannot miss the ended emission.
        QSignalSpy ended(&worker, &jobs::JobRunner::ended);
        worker.start();
        QVERIFY(worker.wait(10000));
        // QTRY_COMPARE processes events until the count settles instead of requiring the signal to
        // be recorded by the time wait returns.
        QTRY_COMPARE(ended.count(), 1);
        // The first argument of ended carries the jobs::Outcome.
        const auto outcome = ended.at(0).at(0).value<jobs::Outcome>();
        QCOMPARE(outcome.ok(), n == 0);
        QCOMPARE(outcome.text, n == 0 ? QStringLiteral("擦除完成") : QStringLiteral("擦除失败！"));
    }
}

// Stopped before the drive was asked, nothing happens; once the drive blanks, the job
// cannot be stopped; a drive another job holds is refused with the reason.
void TestErase::cancelAndDriveInUse()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::FinalizedCdRw);
    // Each block gets a fresh Full-erase job for the same drive.
    const auto eraseJob = [&fixture] { return std::make_unique<jobs::EraseJob>(driveAt(fixture.node(0)), EraseType::Full); };
    const auto outcomeOf = [](const QSignalSpy &ended) { return ended.at(0).at(0).value<jobs::Outcome>(); };
    {
        jobs::JobRunner worker(eraseJob());
        QSignalSpy ended(&worker, &jobs::JobRunner::ended);
        // Cancelling before start is accepted. The job then ends with the cancellation text and
        // never sends a 0xA1 command.
        QVERIFY(worker.cancel());
        worker.start();
        QVERIFY(worker.wait(10000));
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(outcomeOf(ended).text, QStringLiteral("已取消"));
        QVERIFY(blankCommandOf(*drive).isEmpty());
    }
    {
        // While this reservation holds the drive, the job must fail, give driveInUseText as its
        // reason, and leave the drive untouched.
        jobs::DriveReservation held(driveAt(fixture.node(0)));
        jobs::JobRunner worker(eraseJob());
        QSignalSpy ended(&worker, &jobs::JobRunner::ended);
        worker.start();
        QVERIFY(worker.wait(10000));
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(outcomeOf(ended).text, QStringLiteral("擦除失败！"));
        QCOMPARE(outcomeOf(ended).reason(), jobs::driveInUseText());
        QVERIFY(blankCommandOf(*drive).isEmpty());
    }
    SimulatedDrive::Quirks slow;
    // A 1500 ms blank leaves time to try cancelling while the drive is working.
    slow.blankMs = 1500;
    drive->setQuirks(slow);
    jobs::JobRunner worker(eraseJob());
    QSignalSpy ended(&worker, &jobs::JobRunner::ended);
    // These are atomics because the direct connections run the lambdas in the worker's thread
    // while the test thread reads the flags.
    std::atomic<bool> finished{false}, progressAfterEnd{false};
    connect(&worker, &jobs::JobRunner::ended, this, [&] { finished = true; }, Qt::DirectConnection);
    connect(&worker, &jobs::JobRunner::progressChanged, this, [&] { if (finished) progressAfterEnd = true; },
            Qt::DirectConnection);
    worker.start();
    // The test waits until the blank command has been logged; from then on cancel must be refused
    // and the erase must succeed.
    QTRY_VERIFY(!blankCommandOf(*drive).isEmpty());
    QVERIFY(!worker.cancel());
    QVERIFY(worker.wait(20000));
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(outcomeOf(ended).ok());
    QVERIFY(!progressAfterEnd); // no progress after the job's last word
    QVERIFY(DriveModel::askMedium(driveAt(fixture.node(0))).blank);
}

QTEST_GUILESS_MAIN(TestErase)
#include "tst_erase.moc"
