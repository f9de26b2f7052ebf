#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>

#include "jobs/job.h"

#include <atomic>
#include <memory>

// One item of a job: "dirPath", "fsIndexStr", "exportDirPath" (ISO), "driverId" and
// "eraseType" (erase), "oriFilePath" and "deviceId" (audio CD). A missing key reads "".
using JobParams = QMap<QString, QString>;

// The worker of the ISO (mode 4), erase (mode 5) and audio CD (mode 6) pages: turns the
// pages' parameter maps into the task's job, runs it on its own thread and its reports
// into the signals below. Modes 5 and 6 block in device calls, so a ticker thread raises
// an estimated progress every second; it is stopped before the job's last signal, so no
// tick follows totalDone / totalFailed.
class BurnerThread : public QThread
{
    Q_OBJECT
public:
    BurnerThread(const QList<JobParams> &paramList, int mode, QObject *parent = nullptr);
    ~BurnerThread() override;

    int progressCounter() const { return m_counter; }

    using Stage = jobs::Stage;
    Stage stage() const { return m_job->stage(); }
    // Asks the job to stop at its next chance; false when it can no longer stop (a
    // blank the drive is already doing). A stopped job ends with "已取消".
    bool cancel() { return m_job->cancel(); }

    // The job a mode and its maps stand for.
    static std::unique_ptr<jobs::Job> makeJob(const QList<JobParams> &paramList, int mode);

signals:
    void setProgress(int i, int progress);
    void failed(int i, const QString &reason);
    void done(int i, const QString &reason);
    void totalDone(const QString &reason);
    void setTotalProgress(int percentage);
    void totalFailed(const QString &reason);
    // Before totalFailed: what went wrong and what to do, in plain words.
    void failureReason(const QString &text);
    // What the job is doing now, for the progress dialog.
    void stageChanged(const QString &text);
    // The result is files: where they are (before the final signal).
    void resultAt(const QString &folder, const QStringList &files);

public slots:
    void updateProgress();

protected:
    // Tests give a job of their own to watch the protocol around it.
    BurnerThread(std::unique_ptr<jobs::Job> job, int mode, QObject *parent = nullptr);
    void run() override;

    std::atomic<int> m_counter{0};

private:
    class Reports;
    void startTicker();
    void stopTicker();

    std::unique_ptr<jobs::Job> m_job;
    int m_mode;
    std::unique_ptr<Reports> m_reports;
    QThread *m_ticker = nullptr;
    std::atomic<int> m_driveProgress{-1};
};
