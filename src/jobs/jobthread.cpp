/*
 * Relays a Job's reports as JobThread signals. Stage text and result folders pass through
 * unchanged, and each run ends with one final signal: done, or failed, with failureReason sent
 * just before failed when there are words for it.
 */
#include "jobs/jobthread.h"

class JobThread::Reports : public jobs::JobObserver
{
public:
    explicit Reports(JobThread *worker) : m_worker(worker) {}
    void driveProgress(int value) override { emit m_worker->progress(int(qint64(value) * 300 / 65535)); }
    void stageText(const QString &text) override { emit m_worker->stageChanged(text); }
    void resultAt(const QString &folder, const QStringList &files) override { emit m_worker->resultAt(folder, files); }

private:
    JobThread *m_worker;
};

JobThread::JobThread(std::unique_ptr<jobs::Job> job, QObject *parent)
    : QThread(parent), m_job(std::move(job)), m_reports(std::make_unique<Reports>(this))
{
}

JobThread::~JobThread() = default;

void JobThread::run()
{
    const jobs::Outcome outcome = m_job->run(*m_reports);
    if (outcome.ok) {
        emit done(outcome.text);
        return;
    }
    // reason() is empty for a cancel, so a cancelled job sends only failed with its "已取消" text.
    const QString reason = outcome.reason();
    if (!reason.isEmpty())
        emit failureReason(reason);
    emit failed(outcome.text);
}
