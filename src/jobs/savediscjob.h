#pragma once
#include "drive/drivemodel.h"
#include "jobs/job.h"

#include <QString>

namespace jobs {

// How an audio CD is kept: one raw file of the whole disc, or a WAV per track; either
// with a CUE sheet that burns the same disc again.
enum class AudioImage { BinCue, WavCue };

struct SaveDiscParams
{
    DriveRef drive;          // the drive holding the disc
    QString folder;          // where the image goes
    QString name;            // the image's name without its extension; "" the disc's own
    AudioImage audio = AudioImage::BinCue;
    bool skipUnreadable = false; // zeros for sectors that stay unreadable, listed beside the image
};

// A disc saved as an image: a data disc or video DVD as an .iso of exactly its file
// system's length (its data track's where it has none), an audio CD as .bin + .cue or
// WAVs + .cue (with its CD-TEXT, pauses, ISRCs and catalog number), a mixed-mode CD as
// its data track's .iso, its music's .bin and a .cue of both. A sector that does not
// read is tried again, slower; one that stays unreadable fails the job naming the files
// it belongs to, or, when the user chose so, is saved as zeros and listed in a text file
// beside the image. Nothing is left under a final name unless it is whole.
class SaveDiscJob : public Job
{
public:
    explicit SaveDiscJob(SaveDiscParams params) : m_params(std::move(params)) {}
    Outcome run(JobObserver &observer) override;

private:
    SaveDiscParams m_params;
};

} // namespace jobs
