#include "jobs/isojob.h"
#include "jobs/jobrunner.h"

#include <QMutex>

#include <optional>
#include <QtTest>

// Jobs whose bodies are fakes, so the protocol around them can be watched.
class FakeIsoJob : public jobs::IsoJob
{
public:
    using jobs::IsoJob::IsoJob;

protected:
    bool buildItem(const IsoItem &item, IsoReport *) override
    {
        return item.dirPath != QLatin1String("bad");
    }
};

// Measures itself as a drive does, then works until it is done or told to stop.
class FakeDriveJob : public jobs::Job
{
public:
    explicit FakeDriveJob(int ms) : m_ms(ms) {}
    jobs::Outcome run(jobs::JobObserver &observer) override
    {
        observer.stageText(QStringLiteral("working"));
        observer.progress({32768, 65536});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < m_ms) {
            if (cancelRequested())
                return failed(QStringLiteral("failed"));
            QThread::msleep(5);
        }
        return jobs::Outcome::success(QStringLiteral("done"));
    }

private:
    int m_ms;
};

// Every signal of a runner in the order it was emitted, from any thread.
class SignalLog : public QObject
{
public:
    explicit SignalLog(jobs::JobRunner *r)
    {
        const auto add = [this](const QString &line) {
            QMutexLocker lock(&mutex);
            lines << line;
        };
        connect(r, &jobs::JobRunner::progressChanged, this, [add](jobs::Progress p) { add(QStringLiteral("progress %1/%2").arg(p.done).arg(p.total)); }, Qt::DirectConnection);
        connect(r, &jobs::JobRunner::stageChanged, this, [add](const QString &t) { add(QStringLiteral("stage %1").arg(t)); }, Qt::DirectConnection);
        connect(r, &jobs::JobRunner::itemStarted, this, [add](int i) { add(QStringLiteral("started %1").arg(i)); }, Qt::DirectConnection);
        connect(r, &jobs::JobRunner::itemEnded, this, [add](int i, const jobs::ItemResult &result) {
            const char *const words[] = {"done", "done with notes", "failed", "cancelled"};
            add(QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(words[int(result.status)])).arg(i).arg(result.detail));
        }, Qt::DirectConnection);
        connect(r, &jobs::JobRunner::ended, this, [add](const jobs::Outcome &o) { add(QStringLiteral("ended %1 \"%2\"").arg(o.ok() ? "ok" : "failed", o.text)); }, Qt::DirectConnection);
        connect(r, &QThread::finished, this, [add] { add(QStringLiteral("finished")); }, Qt::DirectConnection);
    }
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return lines;
    }
    QMutex mutex;
    QStringList lines;
};

static QList<IsoItem> folders(const QStringList &paths)
{
    QList<IsoItem> items;
    for (const QString &p : paths)
        items << IsoItem{p, QString(), DiscFileSystem::Iso9660, {}};
    return items;
}

// The one way a job runs for a page: its reports in order, the outcome last, a measure
// only where the job has one, and a cancel after the end that does nothing.
class TestJobRunner : public QObject
{
    Q_OBJECT
private slots:
    void itemsInOrderOutcomeLast_data();
    void itemsInOrderOutcomeLast();
    void progressOnlyWhereMeasured();
    void cancelStopsAndAfterTheEndDoesNothing();
    void reportsReachTheStartingThread();
    void rateAndTimeLeft_data();
    void rateAndTimeLeft();
};

void TestJobRunner::itemsInOrderOutcomeLast_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three, the second fails")
        << QStringList{"a", "bad", "c"}
        << QStringList{"progress 0/0", "started 0", "done 0 \"\"", "started 1", "failed 1 \"\"", "started 2",
                       "done 2 \"\"", "ended failed \"已制作 2 个 ISO 映像，1 个失败\"", "finished"};
    QTest::newRow("one") << QStringList{"a"}
                         << QStringList{"progress 0/0", "started 0", "done 0 \"\"", "ended ok \"ISO制作完成！\"", "finished"};
    QTest::newRow("none") << QStringList() << QStringList{"progress 0/0", "ended ok \"\"", "finished"};
}

void TestJobRunner::itemsInOrderOutcomeLast()
{
    QFETCH(QStringList, items);
    jobs::JobRunner runner(std::make_unique<FakeIsoJob>(folders(items)));
    SignalLog log(&runner);
    runner.start();
    QVERIFY(runner.wait(5000));
    QTEST(log.snapshot(), "expected");
    QVERIFY(runner.hasEnded());
}

// No invented progress: unknown until the job measures, then the job's own measure, and
// nothing after the outcome.
void TestJobRunner::progressOnlyWhereMeasured()
{
    jobs::JobRunner runner(std::make_unique<FakeDriveJob>(1300));
    SignalLog log(&runner);
    runner.start();
    QVERIFY(runner.wait(10000));
    const QStringList before = log.snapshot();
    QTest::qWait(1200); // anything stray would land here
    QCOMPARE(log.snapshot(), before);
    QCOMPARE(before, (QStringList{"progress 0/0", "stage working", "progress 32768/65536", "ended ok \"done\"", "finished"}));
}

void TestJobRunner::cancelStopsAndAfterTheEndDoesNothing()
{
    auto job = std::make_unique<FakeDriveJob>(60000);
    jobs::JobRunner runner(std::move(job));
    SignalLog log(&runner);
    runner.start();
    QTRY_VERIFY(log.snapshot().contains(QStringLiteral("stage working")));
    QCOMPARE(runner.stage(), jobs::Stage::Preparing);
    QVERIFY(runner.cancel());
    QVERIFY(runner.wait(5000));
    QCOMPARE(log.snapshot().at(log.snapshot().size() - 2),
             QStringLiteral("ended failed \"%1\"").arg(QCoreApplication::translate("Velmora", "已取消")));

    jobs::JobRunner quick(std::make_unique<FakeIsoJob>(folders({"a"})));
    quick.start();
    QVERIFY(quick.wait(5000));
    QVERIFY(!quick.cancel());
    QVERIFY(!quick.job<FakeIsoJob>()->cancelRequested());
}

// As a page receives them: queued to the thread that made the runner, typed values whole.
void TestJobRunner::reportsReachTheStartingThread()
{
    jobs::JobRunner runner(std::make_unique<FakeIsoJob>(folders({"a", "bad"})));
    QList<jobs::ItemResult> items;
    std::optional<jobs::Outcome> outcome;
    QThread *endedOn = nullptr;
    connect(&runner, &jobs::JobRunner::itemEnded, this, [&](int, const jobs::ItemResult &r) { items << r; });
    connect(&runner, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) {
        outcome = o;
        endedOn = QThread::currentThread();
    });
    runner.start();
    QTRY_VERIFY(outcome.has_value());
    QCOMPARE(endedOn, QThread::currentThread());
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).status, jobs::Status::Succeeded);
    QCOMPARE(items.at(1).status, jobs::Status::Failed);
    QCOMPARE(outcome->status, jobs::Status::Failed); // one folder failed: so did the run
    QVERIFY(runner.wait(5000));
}

using Samples = QVector<QPair<qint64, qint64>>; // ms, amount

void TestJobRunner::rateAndTimeLeft_data()
{
    QTest::addColumn<int>("activity");
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<double>("perSecond"); // after the last sample; 0 none yet
    QTest::addColumn<qint64>("secondsLeft");
    const int writing = int(jobs::Activity::Writing);
    // Of 100 MB.
    QTest::newRow("under a second: nothing said yet") << writing << Samples{{0, 0}, {500, 1'000'000}} << 0.0 << qint64(-1);
    // The first second's burst (a drive's buffer taking 4 MB at once) is not the speed.
    QTest::newRow("the buffer's first fill left out")
        << writing << Samples{{0, 0}, {100, 4'000'000}, {900, 5'600'000}, {1900, 7'600'000}, {2900, 9'600'000}}
        << 2e6 << qint64(46);
    QTest::newRow("steady 2 MB/s") << writing << Samples{{0, 0}, {1000, 2'000'000}, {2000, 4'000'000}} << 2e6 << qint64(48);
    // Only the last five seconds count: a drive that slowed is followed.
    QTest::newRow("slowed down") << writing
                                 << Samples{{0, 0}, {5000, 50'000'000}, {10000, 55'000'000}, {11000, 56'000'000}}
                                 << 1e6 << qint64(44);
    QTest::newRow("went back: a new measure") << writing << Samples{{0, 0}, {3000, 9'000'000}, {4000, 1'000'000}}
                                              << 0.0 << qint64(-1);
    QTest::newRow("nothing measured") << int(jobs::Activity::None) << Samples{{0, 0}, {2000, 4'000'000}} << 0.0
                                      << qint64(-1);
}

// The rate over the last seconds and the time left the page shows come from how the
// amount moved, never from a guess.
void TestJobRunner::rateAndTimeLeft()
{
    QFETCH(int, activity);
    QFETCH(Samples, samples);
    jobs::RateMeter meter;
    jobs::Progress progress;
    for (const auto &sample : samples) {
        progress = jobs::Progress{sample.second, 100'000'000};
        progress.activity = jobs::Activity(activity);
        progress.amount = sample.second;
        progress.amountTotal = 100'000'000;
        meter.measure(progress, sample.first);
    }
    QTEST(progress.perSecond, "perSecond");
    QTEST(progress.secondsLeft, "secondsLeft");
}

QTEST_GUILESS_MAIN(TestJobRunner)
#include "tst_jobrunner.moc"
