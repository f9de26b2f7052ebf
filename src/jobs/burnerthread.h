#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QThread>

#include "drive/resultcode.h"
#include "jobs/jobcontrol.h"

#include <atomic>

class QProcess;

// One item of a job: "dirPath", "fsIndexStr", "exportDirPath" (ISO), "driverId" and
// "eraseType" (erase), "oriFilePath" and "deviceId" (audio CD). A missing key reads "".
using JobParams = QMap<QString, QString>;

// Runs ISO (mode 4), erase (mode 5) and audio CD (mode 6) jobs off the interface thread;
// the pages' adapter over the job bodies here and in iso/, erase/ and audiocd/.
// Modes 5 and 6 block in device calls, so a ticker thread raises an estimated progress
// every second; the ticker is stopped before run() returns, so no tick arrives after
// finished().
class BurnerThread : public QThread
{
    Q_OBJECT
public:
    BurnerThread(const QList<JobParams> &paramList, int mode, QObject *parent = nullptr);
    ~BurnerThread() override;

    int progressCounter() const { return m_counter; }

    // Where the job is, read from any thread: the page asks before cancelling a write.
    enum class Stage { Preparing, WritingDisc, Unstoppable };
    Stage stage() const { return m_stage; }
    // Asks the job to stop at its next chance; false when it can no longer stop (a
    // blank the drive is already doing). A stopped job ends with "已取消".
    bool cancel();

signals:
    void setProgress(int i, int progress);
    void failed(int i, const QString &reason);
    void done(int i, const QString &reason);
    void totalDone(const QString &reason);
    void setTotalProgress(int percentage);
    void totalFailed(const QString &reason);
    // Before totalFailed: what went wrong and what to do, in plain words.
    void failureReason(const QString &text);

public slots:
    void updateProgress();

protected:
    void run() override;

    // Job bodies; tests replace them to check the protocol around them.
    virtual bool buildIsoItem(const JobParams &params);
    // Emits exactly one of totalDone("擦除完成") / totalFailed("擦除失败！").
    virtual bool eraseDisc(const QString &driverId);
    // Decodes every file to CD-format WAV and writes them as tracks; one end signal.
    virtual void runAudioCdJob();

    void startTicker();
    void stopTicker();
    // The drive's own progress (0..65535) replaces the estimate while it is known.
    void setDriveProgress(int progress) { m_driveProgress = progress; }
    bool cancelRequested() const { return m_cancel.requested(); }
    void setStage(Stage stage) { m_stage = stage; }
    // totalFailed(text) after failureReason(plainReason(why)) when there is a reason.
    void fail(const QString &text, ResultCode why);

    QList<JobParams> m_paramList;
    int m_mode;
    std::atomic<int> m_counter{0};
    QProcess *m_process = nullptr;

private:
    void runIsoJob();

    QThread *m_ticker = nullptr;
    std::atomic<int> m_driveProgress{-1};
    jobs::CancelFlag m_cancel;
    ResultCode m_itemReason = Result::Ok; // why the current ISO item failed
    QStringList m_itemSkipped;            // what it had to leave out
    std::atomic<Stage> m_stage{Stage::Preparing};
};
