#pragma once
#include "drive/drivemodel.h"
#include "jobs/job.h"
#include "jobs/savediscjob.h"

#include <QString>

#include <mutex>

namespace jobs {

struct CopyDiscParams
{
    DriveRef source;       // the drive holding the disc to copy
    DriveRef target;       // the recorder the copy is written in: the same drive, another, or the virtual recorder
    AudioImage audio = AudioImage::BinCue; // how an audio CD's image is kept
    QString keepImageIn;   // a folder the image is kept in afterwards; "" removes it
    bool skipUnreadable = false;
    qint64 writeSpeed = 0; // 0 the drive's fastest, kSafestSpeed its slowest, else kB/s
    int copies = 1;
};

// A disc copied: read into an image in the work folder (as "保存为映像" reads it), then,
// with one drive, the tray opened and a blank disc of a kind that holds it waited for;
// then written as "刻录映像文件…" writes an image (an audio, mixed-mode or XA CD disc at
// once with its pauses, CD-TEXT and ISRCs, a data disc or video DVD sector for sector)
// and read back against the image. With two drives a data disc or video DVD whose
// original reads faster than the copy is written goes straight from one to the other,
// with no image. A film's CSS-protected DVD is refused before anything is read. The
// image goes with the job unless it is to be kept.
class CopyDiscJob : public Job
{
public:
    explicit CopyDiscJob(CopyDiscParams params) : m_params(std::move(params)) {}
    Outcome run(JobObserver &observer) override;
    bool cancel() override;
    Stage stage() const override;

private:
    // Runs one part (the reading, the writing), a stop passed on to it.
    Outcome runPart(Job &part, JobObserver &observer);

    CopyDiscParams m_params;
    mutable std::mutex m_lock;
    Job *m_part = nullptr;
};

} // namespace jobs
