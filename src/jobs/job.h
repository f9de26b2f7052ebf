#pragma once
#include "app/resultcode.h"
#include "iso/isobuilder.h"
#include "jobs/jobcontrol.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <optional>

// One job of any task, run start to end on one worker thread. Each task has its own
// class with its own typed parameters; pages start them through jobs::JobRunner, which
// turns what a job reports into signals on the page's thread.
namespace jobs {

// Where a job is; read from any thread (the page asks before cancelling a write).
enum class Stage {
    Preparing,   // checking, decoding, converting, authoring: stopping costs nothing
    WritingDisc, // data is going onto a real disc: stopping leaves it unusable
    Unstoppable, // the drive is doing a long operation (blanking) that cannot be stopped
};

// How a job, or one item of it, ended. Pages colour and word their rows by it; nothing
// reads a job's sentences back.
enum class Status {
    Succeeded,
    SucceededWithNotes, // done, with something the user should know (a note in the text)
    Failed,
    Cancelled,          // stopped because the user asked
};

// Done, with notes or without.
inline bool succeeded(Status status)
{
    return status == Status::Succeeded || status == Status::SucceededWithNotes;
}

// How far the job's current stage is, counted in what that stage handles: bytes written
// or compared, items (files decoded, tracks checked) done of all, hundredths of a second
// of video converted, or the drive's own count of a long operation (of 65536). total 0
// while nothing can be counted: the page then shows work going on without a number.
//
// Besides the bar, a stage that moves data says what it does in its own measure, for
// the words under the bar: bytes written to the disc or compared, milliseconds of video
// converted. The runner adds the rate and the time left from how that amount moved over
// the last seconds.
enum class Activity {
    None,
    Writing,    // bytes onto a disc
    Checking,   // bytes of a disc read back and compared
    Converting, // milliseconds of video converted
    Reading,    // bytes of a disc read into an image
};

struct Progress
{
    qint64 done = 0;
    qint64 total = 0;
    Activity activity = Activity::None;
    qint64 amount = 0;      // of amountTotal, in the activity's measure
    qint64 amountTotal = 0;
    quint16 profile = 0;    // writing: the disc (its 1x), so the speed is said as "16x"
    int blockBytes = 0;     // writing: the user bytes of each sector (a CD's 1x counts 2352)
    int driveBuffer = -1;   // writing: the drive's buffer, percent full; -1 not known
    int readAhead = -1;     // writing on the fly: our own read-ahead, percent full; -1 none
    // Filled in by the runner; 0 and -1 until a few seconds have been measured.
    double perSecond = 0;   // amount per second
    qint64 secondsLeft = -1;

    bool known() const { return total > 0; }
    bool measured() const { return activity != Activity::None && amountTotal > 0; }
};

// Adds the rate and the time left to an activity's progress, from how its amount moved
// over the last few seconds (a drive that slows near the disc's edge, a conversion of a
// harder scene, are followed within seconds), from the end of the activity's first
// second on. Starts again when the activity changes.
class RateMeter
{
public:
    void measure(Progress &progress, qint64 msNow);

private:
    struct Sample
    {
        qint64 ms;
        qint64 amount;
    };
    Activity m_activity = Activity::None;
    qint64 m_total = 0;
    qint64 m_startedAt = 0;
    QVector<Sample> m_samples;
};

// One item of a job (an image of a folder, a file to convert).
struct ItemResult
{
    Status status = Status::Succeeded;
    QString text;     // the row's words; "" for the task's own words for the status
    QString detail;   // what the row tells when the pointer rests on it
    int renamed = 0;  // names that Windows readers see shortened (images)
};

// What a job reports while it runs, called on the job's thread.
class JobObserver
{
public:
    virtual ~JobObserver() = default;
    virtual void itemStarted(int item) { Q_UNUSED(item) }
    virtual void itemEnded(int item, const ItemResult &result) { Q_UNUSED(item) Q_UNUSED(result) }
    // How far the current stage is (Progress{} when one begins that cannot be counted).
    virtual void progress(Progress progress) { Q_UNUSED(progress) }
    // What the job is doing now, in words for the progress dialog ("正在转码 2/5：a.mkv").
    virtual void stageText(const QString &text) { Q_UNUSED(text) }
    // Where the result went when it is files (the virtual recorder's images, WAVs + CUE).
    virtual void resultAt(const QString &folder, const QStringList &files) { Q_UNUSED(folder) Q_UNUSED(files) }
};

// How a job ended. text is what the rows show (the task's own words: "刻录成功！",
// "擦除失败！", "已取消"); status says which of those it is; code says why it failed, and
// reason() puts that in plain words.
struct Outcome
{
    Status status = Status::Failed;
    QString text;
    ResultCode code = Result::Ok;
    // What the job has to tell besides its words.
    QList<LeftOut> leftOut;           // sources' entries that are not on the disc
    int underrunPauses = 0;           // times the drive waited for data (the disc is fine)
    std::optional<int> offsetSamples; // the recorder's audio offset the check allowed for
    // Sources that decoded only in part (a damaged file ffmpeg read to where it broke):
    // the job failed on them; run again with them accepted, their part is used.
    QStringList cutShort;
    // A disc written: how fast it really went (bytes over the time from the first write
    // until the drive had them on the disc) and the speed the drive said it wrote at
    // (kB/s; 0 where unknown), with the disc's profile for its 1x.
    struct WrittenAt
    {
        quint16 profile = 0;
        quint32 measuredKBps = 0;
        quint32 driveKBps = 0;
    };
    std::optional<WrittenAt> writtenAt;

    // Why it failed in words of its own, where no ResultCode says it (what the writing
    // program said last); reason() gives it first.
    QString because;

    // Succeeded, with notes or without.
    bool ok() const { return succeeded(status); }
    QString reason() const;
    static Outcome success(const QString &text) { return ended(Status::Succeeded, text, Result::Ok); }
    // Done, with something the user should know said beside it in text (a drive that had
    // to wait for its data).
    static Outcome successWithNotes(const QString &text) { return ended(Status::SucceededWithNotes, text, Result::Ok); }
    static Outcome failure(const QString &text, ResultCode code = Result::Ok)
    {
        return ended(code == Result::Cancelled ? Status::Cancelled : Status::Failed, text, code);
    }

private:
    static Outcome ended(Status status, const QString &text, ResultCode code)
    {
        Outcome outcome;
        outcome.status = status;
        outcome.text = text;
        outcome.code = code;
        return outcome;
    }
};

class Job
{
public:
    virtual ~Job() = default;
    Job() = default;
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;

    // The whole job, on the calling thread. Everything it started (processes, work
    // folders, partial output) is gone when it returns.
    virtual Outcome run(JobObserver &observer) = 0;

    // Asks the job to stop at its next chance; false once it can no longer stop. A job
    // that runs others passes it on to the one running.
    virtual bool cancel();
    bool cancelRequested() const { return m_cancel.requested(); }
    // A job that runs others says the stage of the one running.
    virtual Stage stage() const { return m_stage; }

protected:
    void setStage(Stage stage) { m_stage = stage; }
    // For the tool runner and the engines, which poll it.
    std::function<bool()> cancelCheck() const
    {
        return [this] { return m_cancel.requested(); };
    }
    // A failure's row text, or "已取消" when the user asked for it.
    Outcome failed(const QString &text, ResultCode code = Result::Ok) const;
    // A write to the virtual recorder that failed for its folder (full, not writable)
    // says so and names the folder; otherwise failed(text, code).
    Outcome failedOnVirtual(const QString &text, ResultCode code) const;
    // A source converted to convertedMs of its playingMs: more than a second short is a
    // damaged file, unless the user accepted its part (accepted). Its row says so.
    static bool cutShort(qint64 convertedMs, qint64 playingMs);
    // accepted: burnt as far as it went, the user having taken the part.
    static ItemResult cutShortRow(const QString &source, qint64 convertedMs, qint64 playingMs,
                                  bool accepted = false);

private:
    CancelFlag m_cancel;
    std::atomic<Stage> m_stage{Stage::Preparing};
};

} // namespace jobs
