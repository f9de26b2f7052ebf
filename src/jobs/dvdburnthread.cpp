#include "jobs/dvdburnthread.h"

class DVDBurnThread::Reports : public jobs::JobObserver
{
public:
    explicit Reports(DVDBurnThread *worker) : m_worker(worker) {}
    void progress(int value) override { emit m_worker->setProgress(value); }
    void itemFailed(int item, const QString &reason) override { emit m_worker->fileFailed(item, reason); }
    void stageText(const QString &text) override { emit m_worker->stageChanged(text); }
    void resultAt(const QString &folder, const QStringList &files) override { emit m_worker->resultAt(folder, files); }

private:
    DVDBurnThread *m_worker;
};

DVDBurnThread::DVDBurnThread(int standard, int aspectCode, const QString &deviceName,
                             const QStringList &files, QObject *parent)
    : QThread(parent),
      m_job(std::make_unique<jobs::VideoDvdJob>(jobs::VideoDvdParams{standard, aspectCode, deviceName, files})),
      m_reports(std::make_unique<Reports>(this))
{
    m_job->setObserver(m_reports.get());
}

DVDBurnThread::~DVDBurnThread() = default;

void DVDBurnThread::run()
{
    const jobs::Outcome outcome = m_job->run(*m_reports);
    if (outcome.ok) {
        emit done(outcome.text);
        return;
    }
    const QString reason = outcome.reason();
    if (!reason.isEmpty())
        emit failureReason(reason);
    emit failed(outcome.step, outcome.text);
}
