#pragma once
#include "drive/drivemodel.h"
#include "jobs/job.h"

#include <QString>

namespace jobs {

struct CdImageParams
{
    DriveRef drive;        // a recorder, or the virtual recorder
    QString cueSheet;      // the .cue file; its tracks' files beside it
    qint64 writeSpeed = 0; // 0 the drive's fastest, kSafestSpeed its slowest, else kB/s
    int copies = 1;        // discs written one after another, each checked
    bool verify = true;    // read each disc back and compare it with what was sent
};

// A CD image described by a CUE sheet — tracks from BIN files (either byte order) or
// from audio files (WAV as it is, others decoded by ffmpeg), with their pauses,
// indexes, CD-TEXT, catalog number and ISRCs — written disc at once and read back.
// Everything that would make the disc differ from the sheet (a file missing, a track
// of the wrong size, a kind of track we do not write, a recorder without disc at once)
// is refused before the drive is told to write, naming the sheet's line.
class CdImageJob : public Job
{
public:
    explicit CdImageJob(CdImageParams params) : m_params(std::move(params)) {}
    Outcome run(JobObserver &observer) override;

private:
    CdImageParams m_params;
};

} // namespace jobs
