/*
 * Runs BurnerThread with fake job bodies and checks the signals it emits and their order.
 * FakeWorker picks a FakeEraseJob for mode 5, or otherwise a FakeIsoJob built from each map's
 * dirPath, and hands it to BurnerThread. SignalLog records every signal in the thread that emits
 * it. Most tests start the worker, wait for it to finish, then compare the log with the expected
 * lines. counterRule instead calls updateProgress directly, without starting the thread.
 */
#include "jobs/burnerthread.h"
#include "jobs/erasejob.h"
#include "jobs/isojob.h"

#include <QMutex>
#include <QtTest>

// Jobs whose bodies are fakes, so the protocol around them can be watched.
class FakeIsoJob : public jobs::IsoJob
{
public:
    using jobs::IsoJob::IsoJob;

protected:
    bool buildItem(const IsoItem &item, IsoReport *) override
    {
        // A folder named "bad" fails and every other one succeeds, so isoModeOrder expects item 1
        // to fail.
        return item.dirPath != QLatin1String("bad");
    }
};

class FakeEraseJob : public jobs::Job
{
public:
    explicit FakeEraseJob(int ms) : m_ms(ms) {}
    jobs::Outcome run(jobs::JobObserver &) override
    {
        // The sleep decides whether progress ticks appear. The tests use 300 ms to expect none and
        // 3300 ms to expect two to four.
        QThread::msleep(ulong(m_ms));
        return jobs::Outcome::success(QStringLiteral("擦除完成"));
    }

private:
    int m_ms;
};

class FakeWorker : public BurnerThread
{
public:
    // eraseMs is read only when mode is 5.
    FakeWorker(const QList<JobParams> &params, int mode, int eraseMs = 0)
        : BurnerThread(fakeJob(params, mode, eraseMs), mode) {}

    // Lets counterRule put the progress counter at a chosen value before each updateProgress call.
    void setCounter(int value) { m_counter = value; }

private:
    static std::unique_ptr<jobs::Job> fakeJob(const QList<JobParams> &params, int mode, int eraseMs)
    {
        if (mode == 5)
            return std::make_unique<FakeEraseJob>(eraseMs);
        QList<IsoItem> items;
        for (const JobParams &p : params)
            items << IsoItem{p.value(QStringLiteral("dirPath")), QString(), 0, {}};
        return std::make_unique<FakeIsoJob>(items);
    }
};

// Records every signal of a worker in the order it was emitted, from any thread.
class SignalLog : public QObject
{
public:
    explicit SignalLog(BurnerThread *w)
    {
        // Signals connected directly run this lambda in the worker thread while the test thread
        // may be calling snapshot, hence the mutex.
        const auto add = [this](const QString &line) {
            QMutexLocker lock(&mutex);
            lines << line;
        };
        // A queued connection would need the test thread's event loop, which is blocked inside
        // wait(), so every connection here is direct.
        connect(w, &BurnerThread::setProgress, this, [add](int i, int p) { add(QStringLiteral("setProgress(%1,%2)").arg(i).arg(p)); }, Qt::DirectConnection);
        connect(w, &BurnerThread::done, this, [add](int i, const QString &r) { add(QStringLiteral("done(%1,\"%2\")").arg(i).arg(r)); }, Qt::DirectConnection);
        connect(w, &BurnerThread::failed, this, [add](int i, const QString &r) { add(QStringLiteral("failed(%1,\"%2\")").arg(i).arg(r)); }, Qt::DirectConnection);
        connect(w, &BurnerThread::totalDone, this, [add](const QString &r) { add(QStringLiteral("totalDone(\"%1\")").arg(r)); }, Qt::DirectConnection);
        connect(w, &BurnerThread::totalFailed, this, [add](const QString &r) { add(QStringLiteral("totalFailed(\"%1\")").arg(r)); }, Qt::DirectConnection);
        connect(w, &BurnerThread::setTotalProgress, this, [add](int p) { add(QStringLiteral("tick %1").arg(p)); }, Qt::DirectConnection);
        connect(w, &QThread::finished, this, [add] { add(QStringLiteral("finished")); }, Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so the caller can compare it while the worker still
    // appends.
    QStringList snapshot()
    {
        QMutexLocker lock(&mutex);
        return lines;
    }
    QMutex mutex;
    QStringList lines;
};

static JobParams dir(const QString &path)
{
    return JobParams{{QStringLiteral("dirPath"), path}};
}

class TestBurnerThread : public QObject
{
    Q_OBJECT
private slots:
    void isoModeOrder();
    void isoModeEmptyList();
    void eraseUsesFirstMapOnly();
    void counterRule_data();
    void counterRule();
    void shortJobHasNoTicks();
    void ticksStopBeforeFinished();
};

void TestBurnerThread::isoModeOrder()
{
    FakeWorker worker({dir("a"), dir("bad"), dir("c")}, 4);
    SignalLog log(&worker);
    worker.start();
    QVERIFY(worker.wait(5000));
    // Each item gets setProgress(i,0) and then done or failed, both with empty text. totalDone is
    // still expected after item 1 fails.
    QCOMPARE(log.snapshot(), (QStringList{"setProgress(0,0)", "done(0,\"\")", "setProgress(1,0)",
                                          "failed(1,\"\")", "setProgress(2,0)", "done(2,\"\")",
                                          "totalDone(\"\")", "finished"}));
}

void TestBurnerThread::isoModeEmptyList()
{
    FakeWorker worker({}, 4);
    SignalLog log(&worker);
    worker.start();
    QVERIFY(worker.wait(5000));
    // With no items there are no per-item signals, only totalDone and finished.
    QCOMPARE(log.snapshot(), (QStringList{"totalDone(\"\")", "finished"}));
}

void TestBurnerThread::eraseUsesFirstMapOnly()
{
    JobParams first{{QStringLiteral("driverId"), QStringLiteral("/dev/sr0")}};
    JobParams second{{QStringLiteral("driverId"), QStringLiteral("/dev/sr1")}};
    first.insert(QStringLiteral("eraseType"), QStringLiteral("1"));
    // Mode 5 reads only the first map: drive /dev/sr0, and eraseType "1" gives EraseType::Full.
    // The /dev/sr1 map is ignored.
    const std::unique_ptr<jobs::Job> job = BurnerThread::makeJob({first, second}, 5);
    const auto *erase = dynamic_cast<const jobs::EraseJob *>(job.get());
    QVERIFY(erase);
    QCOMPARE(erase->drive(), QStringLiteral("/dev/sr0"));
    QCOMPARE(erase->type(), EraseType::Full);
}

void TestBurnerThread::counterRule_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // Below 290 the counter climbs by 0 to 2, and 290 may reach 292. Values above 290, such as 291
    // or 292, fall back to exactly 290.
    QTest::newRow("start") << 0 << 0 << 2;
    QTest::newRow("289") << 289 << 289 << 291;
    QTest::newRow("290 may climb to 292") << 290 << 290 << 292;
    QTest::newRow("291 falls back") << 291 << 290 << 290;
    QTest::newRow("292 falls back") << 292 << 290 << 290;
}

void TestBurnerThread::counterRule()
{
    QFETCH(int, before);
    QFETCH(int, low);
    QFETCH(int, high);
    FakeWorker worker({}, 5);
    QSignalSpy spy(&worker, &BurnerThread::setTotalProgress);
    // The step can vary between calls, so 20 rounds check that each result stays in range and that
    // setTotalProgress carries the new value.
    for (int round = 0; round < 20; ++round) {
        worker.setCounter(before);
        worker.updateProgress();
        const int after = worker.progressCounter();
        QVERIFY2(after >= low && after <= high, qPrintable(QString::number(after)));
        QCOMPARE(spy.last().at(0).toInt(), after);
    }
}

void TestBurnerThread::shortJobHasNoTicks()
{
    FakeWorker worker({JobParams{{QStringLiteral("driverId"), QStringLiteral("x")}}}, 5, 300);
    SignalLog log(&worker);
    worker.start();
    QVERIFY(worker.wait(5000));
    QCOMPARE(log.snapshot(), (QStringList{"totalDone(\"擦除完成\")", "finished"}));
}

void TestBurnerThread::ticksStopBeforeFinished()
{
    FakeWorker worker({JobParams{{QStringLiteral("driverId"), QStringLiteral("x")}}}, 5, 3300);
    SignalLog log(&worker);
    worker.start();
    QVERIFY(worker.wait(10000));
    const QStringList before = log.snapshot();
    // Waiting after finished catches any tick emitted late. The comparison with before fails if
    // the log grew.
    QTest::qWait(1500); // a stray tick would land here
    const QStringList lines = log.snapshot();
    QCOMPARE(lines, before);
    QCOMPARE(lines.last(), QStringLiteral("finished"));
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("totalDone(\"擦除完成\")"));
    const QStringList ticks = lines.filter(QStringLiteral("tick"));
    QVERIFY2(ticks.size() >= 2 && ticks.size() <= 4, qPrintable(lines.join(',')));
    int last = 0;
    for (const QString &t : ticks) {
        // "tick " is five characters, so mid(5) gives the number, e.g. "tick 2" gives 2. Each tick
        // must rise by 0 to 2 over the last, starting from 0.
        const int value = t.mid(5).toInt();
        QVERIFY(value - last >= 0 && value - last <= 2);
        last = value;
    }
}

QTEST_GUILESS_MAIN(TestBurnerThread)
#include "tst_burnerthread.moc"
