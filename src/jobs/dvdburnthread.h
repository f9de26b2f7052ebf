#pragma once
#include "jobs/videodvdjob.h"

#include <QStringList>
#include <QThread>

#include <memory>

// The video DVD page's worker: runs one jobs::VideoDvdJob on its own thread and turns
// its reports into signals. Ends with exactly one of failed(step, text) or done(text);
// failureReason(plain words) comes before failed when there is a reason to tell.
class DVDBurnThread : public QThread
{
    Q_OBJECT
public:
    DVDBurnThread(int standard, int aspectCode, const QString &deviceName,
                  const QStringList &files, QObject *parent = nullptr);
    ~DVDBurnThread() override;

    // 1 converting, 2 authoring, 3 writing the disc; read from any thread.
    int step() const { return m_job->step(); }
    // Stops the job at the next chance: the running tool is ended, the work folder
    // removed, and failed(step, "已取消") is the job's last word.
    void cancel() { m_job->cancel(); }
    jobs::Stage stage() const { return m_job->stage(); }

signals:
    void setProgress(int progress);
    void failed(int step, const QString &reason);
    void done(const QString &reason);
    void failureReason(const QString &text);
    // One file failed by itself: index in the job's list, "text\ndetail".
    void fileFailed(int index, const QString &reason);
    // What the job is doing now, for the progress dialog.
    void stageChanged(const QString &text);
    // The result is files: where they are (before the final signal).
    void resultAt(const QString &folder, const QStringList &files);

protected:
    void run() override;

private:
    class Reports;
    std::unique_ptr<jobs::VideoDvdJob> m_job;
    std::unique_ptr<Reports> m_reports;
};
