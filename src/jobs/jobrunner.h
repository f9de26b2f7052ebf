#pragma once
#include "jobs/job.h"

#include <QMetaType>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

namespace jobs {

// Runs one job of any task on a thread of its own and turns what it reports into
// signals, delivered on the thread that made the runner: how far it is, what it is doing,
// each item's result, where its files went, and last of all its Outcome; nothing follows
// ended(). A page owns the runner it starts (or watches it with a QPointer): it is
// deleted once its thread has finished.
class JobRunner : public QThread
{
    Q_OBJECT
public:
    explicit JobRunner(std::unique_ptr<Job> job, QObject *parent = nullptr);
    ~JobRunner() override;

    // Asks the job to stop at its next chance; false when it can no longer stop (a blank
    // the drive has begun), and false without doing anything once the job has ended.
    bool cancel();
    Stage stage() const { return m_job->stage(); }
    bool hasEnded() const { return m_ended; }
    // The job itself, for what only its own task knows; while it runs, only what it
    // keeps atomic (its stage, whether a stop was asked) may be read from another thread.
    template <class T>
    const T *job() const
    {
        return dynamic_cast<const T *>(m_job.get());
    }

signals:
    void progressChanged(jobs::Progress progress);
    void stageChanged(const QString &text);
    void itemStarted(int item);
    void itemEnded(int item, const jobs::ItemResult &result);
    void resultAt(const QString &folder, const QStringList &files);
    void ended(const jobs::Outcome &outcome);

protected:
    void run() override;

private:
    class Reports;
    std::unique_ptr<Job> m_job;
    std::unique_ptr<Reports> m_reports;
    std::atomic<bool> m_ended{false};
};

} // namespace jobs

Q_DECLARE_METATYPE(jobs::Progress)
Q_DECLARE_METATYPE(jobs::Outcome)
Q_DECLARE_METATYPE(jobs::ItemResult)
