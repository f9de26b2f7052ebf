#include "jobs/jobrunner.h"

#include <QElapsedTimer>

namespace jobs {

class JobRunner::Reports : public JobObserver
{
public:
    explicit Reports(JobRunner *runner) : m_runner(runner) { m_clock.start(); }
    void itemStarted(int item) override { emit m_runner->itemStarted(item); }
    void itemEnded(int item, const ItemResult &result) override { emit m_runner->itemEnded(item, result); }
    void progress(Progress progress) override
    {
        const qint64 now = m_clock.elapsed();
        m_meter.measure(progress, now);
        // A fast stage reports thousands of steps a second; the page needs a few. A new
        // stage, its start and its end (of the bar, and of the activity) always go through.
        const bool changed = progress.total != m_last.total || progress.activity != m_last.activity
                             || progress.done < m_last.done || progress.done >= progress.total
                             || (progress.measured() && progress.amount >= progress.amountTotal);
        if (!changed && m_sentAt >= 0 && now - m_sentAt < 50)
            return;
        m_sentAt = now;
        m_last = progress;
        emit m_runner->progressChanged(progress);
    }
    void stageText(const QString &text) override { emit m_runner->stageChanged(text); }
    void resultAt(const QString &folder, const QStringList &files) override { emit m_runner->resultAt(folder, files); }

private:
    JobRunner *m_runner;
    QElapsedTimer m_clock;
    RateMeter m_meter;
    Progress m_last;
    qint64 m_sentAt = -1;
};

JobRunner::JobRunner(std::unique_ptr<Job> job, QObject *parent)
    : QThread(parent), m_job(std::move(job)), m_reports(std::make_unique<Reports>(this))
{
    qRegisterMetaType<Progress>();
    qRegisterMetaType<Outcome>();
    qRegisterMetaType<ItemResult>();
}

JobRunner::~JobRunner()
{
    wait();
}

bool JobRunner::cancel()
{
    if (m_ended)
        return false;
    return m_job->cancel();
}

void JobRunner::run()
{
    // Until the job measures something, it is only known to be working.
    emit progressChanged(Progress{});
    const Outcome outcome = m_job->run(*m_reports);
    m_ended = true;
    emit ended(outcome);
}

} // namespace jobs
