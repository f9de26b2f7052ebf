#pragma once
#include <QStringList>
#include <QThread>

#include "jobs/jobcontrol.h"

#include <atomic>
#include <functional>

class QProcess;

// One video DVD job: transcode every file to DVD MPEG-2 (progress 0..200), author a
// DVD-Video folder, write it to the disc (200..300), then clear the temporary folders.
// Ends with exactly one of failed(step, reason) or done("刻录成功！").
class DVDBurnThread : public QThread
{
    Q_OBJECT
public:
    DVDBurnThread(int standard, int aspectCode, const QString &deviceName,
                  const QStringList &files, QObject *parent = nullptr);
    ~DVDBurnThread() override;

    QStringList buildNtscArguments(const QString &input, const QString &jobFolder,
                                   const QString &fileName) const;
    QStringList buildPalArguments(const QString &input, const QString &jobFolder,
                                  const QString &fileName) const;
    // The dvdauthor project: one title holding every file, in order.
    void writeAuthoringProject(const QString &projectPath, const QStringList &mpgFiles) const;

    // The stage parsers; they emit setProgress.
    void parseTranscodeProgress(const QString &text);
    void parseWriteProgress(const QString &text);
    // Parser state, set by the stages between tool runs (tests set it directly).
    void setTranscodeState(qint64 durationHundredths, int filesDone);
    void setStep(int step) { m_step = step; }
    // 1 converting, 2 authoring, 3 writing the disc; read from any thread.
    int step() const { return m_step; }
    // Stops the job at the next chance: the running tool is ended, the work folder
    // removed, and failed(step, "已取消") is the job's last word.
    void cancel() { m_cancel.request(); }

signals:
    void setProgress(int progress);
    void failed(int step, const QString &reason);
    void done(const QString &reason);
    // Before failed: what went wrong and what to do, in plain words.
    void failureReason(const QString &text);

public slots:
    void readMainProcessOutput();
    void readMainProcessErrorOutput();

protected:
    void run() override;

private:
    bool transcode(const QString &jobFolder, QStringList *outputs);
    QString runAuthoring(const QString &jobFolder, const QStringList &mpgFiles, bool *ok);
    bool runWriter(const QString &deviceName, const QString &dvdFolder);
    void dispatch(const QByteArray &bytes);

    int m_standard;
    int m_aspect;
    QStringList m_files;
    QString m_deviceName;
    QProcess *m_process = nullptr;
    qint64 m_duration = 0;
    int m_filesDone = 0;
    int m_fileCount;
    double m_lastProgress = 0.0;
    const double m_transcodeSpan = 200.0;
    const double m_progressMaximum = 300.0;
    std::atomic<int> m_step{1};
    jobs::CancelFlag m_cancel;
    std::function<bool()> cancelCheck() const;
};
