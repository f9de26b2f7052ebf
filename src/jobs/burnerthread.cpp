#include "jobs/burnerthread.h"

#include "app/logging.h"
#include "jobs/audiocdjob.h"
#include "jobs/erasejob.h"
#include "jobs/isojob.h"

#include <QTime>
#include <QTimer>

class BurnerThread::Reports : public jobs::JobObserver
{
public:
    explicit Reports(BurnerThread *worker) : m_worker(worker) {}
    void itemStarted(int item) override { emit m_worker->setProgress(item, 0); }
    void itemDone(int item, const QString &note) override { emit m_worker->done(item, note); }
    void itemFailed(int item, const QString &reason) override { emit m_worker->failed(item, reason); }
    void driveProgress(int value) override { m_worker->m_driveProgress = value; }
    void stageText(const QString &text) override { emit m_worker->stageChanged(text); }
    void resultAt(const QString &folder, const QStringList &files) override { emit m_worker->resultAt(folder, files); }

private:
    BurnerThread *m_worker;
};

std::unique_ptr<jobs::Job> BurnerThread::makeJob(const QList<JobParams> &paramList, int mode)
{
    switch (mode) {
    case 4: {
        QList<IsoItem> items;
        for (const JobParams &params : paramList)
            items << IsoItem{params.value(QStringLiteral("dirPath")), params.value(QStringLiteral("exportDirPath")),
                             params.value(QStringLiteral("fsIndexStr")).toInt(), {}};
        return std::make_unique<jobs::IsoJob>(items);
    }
    case 5: {
        // The first map names the drive; an empty list erases nothing and fails.
        const JobParams first = paramList.value(0);
        const EraseType type = first.value(QStringLiteral("eraseType")) == QLatin1String("1") ? EraseType::Full
                                                                                               : EraseType::Quick;
        return std::make_unique<jobs::EraseJob>(first.value(QStringLiteral("driverId")), type);
    }
    case 6: {
        // One map a track; the disc's settings ride on every map (the first one counts).
        QStringList sources;
        QString device;
        audiocd::DiscOptions options;
        const JobParams first = paramList.value(0);
        if (first.contains(QStringLiteral("pauseSectors")))
            options.pauseSectors = first.value(QStringLiteral("pauseSectors")).toInt();
        options.text.disc = {first.value(QStringLiteral("discTitle")), first.value(QStringLiteral("discPerformer"))};
        for (const JobParams &params : paramList) {
            sources << params.value(QStringLiteral("oriFilePath"));
            device = params.value(QStringLiteral("deviceId"));
            options.text.tracks.append({params.value(QStringLiteral("title")), params.value(QStringLiteral("performer"))});
        }
        return std::make_unique<jobs::AudioCdJob>(sources, device, options);
    }
    default:
        return nullptr;
    }
}

BurnerThread::BurnerThread(const QList<JobParams> &paramList, int mode, QObject *parent)
    : BurnerThread(makeJob(paramList, mode), mode, parent)
{
}

BurnerThread::BurnerThread(std::unique_ptr<jobs::Job> job, int mode, QObject *parent)
    : QThread(parent), m_job(std::move(job)), m_mode(mode), m_reports(std::make_unique<Reports>(this))
{
    // An unknown mode does nothing, as it always did, rather than crash.
    if (!m_job) {
        struct NoJob : jobs::Job {
            jobs::Outcome run(jobs::JobObserver &) override { return jobs::Outcome::success(QString()); }
        };
        m_job = std::make_unique<NoJob>();
        m_mode = 0;
    }
}

BurnerThread::~BurnerThread()
{
    stopTicker();
}

void BurnerThread::run()
{
    const bool ticking = m_mode == 5 || m_mode == 6;
    if (ticking)
        startTicker();
    const jobs::Outcome outcome = m_job->run(*m_reports);
    // The ticker stops first: no progress may follow the job's last word.
    stopTicker();
    if (m_mode == 0)
        return;
    if (outcome.ok) {
        emit totalDone(outcome.text);
        return;
    }
    const QString reason = outcome.reason();
    if (!reason.isEmpty())
        emit failureReason(reason);
    emit totalFailed(outcome.text);
}

void BurnerThread::startTicker()
{
    m_counter = 0;
    m_driveProgress = -1;
    m_ticker = new QThread;
    auto *timer = new QTimer;
    timer->setInterval(1000);
    // Direct: the tick runs in the ticker thread, since this worker has no event loop.
    connect(timer, &QTimer::timeout, this, &BurnerThread::updateProgress, Qt::DirectConnection);
    connect(m_ticker, &QThread::finished, timer, &QObject::deleteLater, Qt::DirectConnection);
    timer->moveToThread(m_ticker);
    // Started from inside the ticker thread: a timer may only start in its own thread.
    connect(m_ticker, &QThread::started, timer, qOverload<>(&QTimer::start), Qt::DirectConnection);
    m_ticker->start(QThread::InheritPriority);
}

void BurnerThread::stopTicker()
{
    if (!m_ticker)
        return;
    m_ticker->quit();
    m_ticker->wait();
    delete m_ticker;
    m_ticker = nullptr;
}

void BurnerThread::updateProgress()
{
    qCDebug(lcJobs) << "set total progress:" << m_counter;
    const int drive = m_driveProgress;
    if (drive >= 0) {
        // The drive knows how far it is; stop short of 300, which means "finished".
        m_counter = drive * 290 / 65535;
    } else if (m_counter <= 290) {
        // Seeded from the clock on every tick, as the estimate always was.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        qsrand(uint(QTime::currentTime().msec()));
        m_counter += qrand() % 3;
        QT_WARNING_POP
    } else {
        m_counter = 290;
    }
    emit setTotalProgress(m_counter);
}
