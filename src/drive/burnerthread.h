#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QThread>

#include <atomic>

class QProcess;

// One item of a job: "dirPath", "fsIndexStr", "exportDirPath" (ISO), "driverId" and
// "eraseType" (erase), "oriFilePath" and "deviceId" (audio CD). A missing key reads "".
using JobParams = QMap<QString, QString>;

// Runs ISO (mode 4), erase (mode 5) and audio CD (mode 6) jobs off the interface thread.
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

signals:
    void setProgress(int i, int progress);
    void failed(int i, const QString &reason);
    void done(int i, const QString &reason);
    void totalDone(const QString &reason);
    void setTotalProgress(int percentage);
    void totalFailed(const QString &reason);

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

    QList<JobParams> m_paramList;
    int m_mode;
    std::atomic<int> m_counter{0};
    QProcess *m_process = nullptr;

private:
    void runIsoJob();

    QThread *m_ticker = nullptr;
    std::atomic<int> m_driveProgress{-1};
};
