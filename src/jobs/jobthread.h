#pragma once
#include "jobs/job.h"

#include <QThread>

#include <memory>

// Runs one job of any task on its own thread for a page that needs no mode numbers:
// progress on the progress dialog's 0..300 scale, the stage in words, one final signal.
class JobThread : public QThread
{
    Q_OBJECT
public:
    explicit JobThread(std::unique_ptr<jobs::Job> job, QObject *parent = nullptr);
    ~JobThread() override;

    bool cancel() { return m_job->cancel(); }
    jobs::Stage stage() const { return m_job->stage(); }

signals:
    void progress(int value);
    void stageChanged(const QString &text);
    // The result is files: where they are (before the final signal).
    void resultAt(const QString &folder, const QStringList &files);
    void done(const QString &text);
    // failureReason (plain words) comes first when there is one.
    void failureReason(const QString &text);
    void failed(const QString &text);

protected:
    void run() override;

private:
    class Reports;
    std::unique_ptr<jobs::Job> m_job;
    std::unique_ptr<Reports> m_reports;
};
