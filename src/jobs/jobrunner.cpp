#include "jobs/jobrunner.h"

namespace jobs {

class JobRunner::Reports : public JobObserver
{
public:
    explicit Reports(JobRunner *runner) : m_runner(runner) {}
    void itemStarted(int item) override { emit m_runner->itemStarted(item); }
    void itemEnded(int item, const ItemResult &result) override { emit m_runner->itemEnded(item, result); }
    void progress(Progress progress) override { emit m_runner->progressChanged(progress); }
    void stageText(const QString &text) override { emit m_runner->stageChanged(text); }
    void resultAt(const QString &folder, const QStringList &files) override { emit m_runner->resultAt(folder, files); }

private:
    JobRunner *m_runner;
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
