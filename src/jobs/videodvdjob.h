#pragma once
#include "jobs/job.h"

#include <QStringList>

#include <atomic>

class QProcess;

namespace jobs {

struct VideoDvdParams
{
    int standard = 0;   // 0 NTSC, 1 PAL
    int aspectCode = 1; // 1 4:3, 2 16:9
    QString device;     // device node, or the virtual recorder
    QStringList files;
};

// One video DVD: every file converted to DVD MPEG-2 (progress 0..200), one DVD-Video
// folder authored from them, written to the disc (200..300). Fails with the step that
// failed (1 converting, 2 authoring, 3 writing); succeeds with "刻录成功！".
class VideoDvdJob : public Job
{
public:
    explicit VideoDvdJob(VideoDvdParams params);
    ~VideoDvdJob() override;

    Outcome run(JobObserver &observer) override;

    // 1 converting, 2 authoring, 3 writing the disc; read from any thread.
    int step() const { return m_step; }

    QStringList buildNtscArguments(const QString &input, const QString &jobFolder, const QString &fileName) const;
    QStringList buildPalArguments(const QString &input, const QString &jobFolder, const QString &fileName) const;
    // The dvdauthor project: one title holding every file, in order.
    void writeAuthoringProject(const QString &projectPath, const QStringList &mpgFiles) const;

    // The stage parsers; they report progress to the observer.
    void setObserver(JobObserver *observer) { m_observer = observer; }
    void parseTranscodeProgress(const QString &text);
    void parseWriteProgress(const QString &text);
    // Parser state, set by the stages between tool runs (tests set it directly).
    void setTranscodeState(qint64 durationHundredths, int filesDone);
    void setStep(int step) { m_step = step; }

private:
    bool transcode(const QString &jobFolder, QStringList *outputs);
    QString runAuthoring(const QString &jobFolder, const QStringList &mpgFiles, bool *ok);
    bool runWriter(const QString &dvdFolder);
    void dispatch(const QByteArray &bytes);
    void report(int value);

    VideoDvdParams m_params;
    JobObserver *m_observer = nullptr;
    QProcess *m_process = nullptr;
    qint64 m_duration = 0;
    int m_filesDone = 0;
    int m_fileCount;
    double m_lastProgress = 0.0;
    const double m_transcodeSpan = 200.0;
    const double m_progressMaximum = 300.0;
    std::atomic<int> m_step{1};
    QByteArray m_lastOutput; // the running tool's last words
};

} // namespace jobs
