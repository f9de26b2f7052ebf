#pragma once
#include "audiocd/audiocdengine.h"
#include "drive/drivemodel.h"
#include "jobs/job.h"

#include <QStringList>

#include <optional>

namespace jobs {

// CD-TEXT as players show it (ISO 8859-1): whether text can be shown, and text where it
// can, else the ASCII stand-in of fallback.
bool showsOnPlayers(const QString &text);
QString playerText(const QString &text, const QString &fallback);

// What the audio CD jobs share while a disc is written and checked: the engine's
// progress hooks (the speed told, the drive's buffer watched, how fast it went asked
// before the recorder is let go, the track being written said), the check's progress,
// and the check's result in words.
class AudioDiscRun
{
public:
    // tracks: all of the disc's, the first dataTracks of them data (a mixed-mode CD's),
    // which are not counted among the songs.
    AudioDiscRun(JobObserver &observer, int tracks, qint64 writeSpeed, bool likeADrive, int dataTracks = 0);
    AudioDiscRun(const AudioDiscRun &) = delete;
    AudioDiscRun &operator=(const AudioDiscRun &) = delete;
    audiocd::WriteProgress progress;
    std::function<void(int track)> checking;
    QString speedNote;                       // the drive took another speed than the one chosen
    std::optional<Outcome::WrittenAt> written;
    static Outcome checkOutcome(ResultCode checked, int badTrack, int offset, int dataTracks = 0);
    // The virtual recorder's disc: the files it made since exportedBefore named in the
    // result (after those of earlier copies, in exportedNames) and returned.
    static QStringList virtualDisc(JobObserver &observer, int exportedBefore, QStringList *exportedNames);

private:
    Recorder *m_writer = nullptr;
    int m_said = -1, m_shown = -1;
};

// The most tracks a CD can number.
constexpr int kMaxCdTracks = 99;

// Decodes every file to a CD-format WAV in its own work folder, then writes them as
// tracks of one audio CD, in order. Ends "刻录成功！", "音乐转码失败！",
// "光盘空间不足，无法刻录全部曲目！", "刻录失败！", "已取消", or, for more than kMaxCdTracks files, a
// failure that says how many to remove before anything is decoded; the WAVs go with
// the job unless it succeeded (then the temporary folders are cleared as usual).
// Disc at once with the chosen pause and CD-TEXT where the recorder can, track at once
// otherwise (options: the pause, and texts that are representable).
class AudioCdJob : public Job
{
public:
    AudioCdJob(QStringList sources, DriveRef drive, audiocd::DiscOptions options = {})
        : m_sources(std::move(sources)), m_drive(std::move(drive)), m_options(std::move(options))
    {
    }
    Outcome run(JobObserver &observer) override;

private:
    QStringList m_sources;
    DriveRef m_drive;
    audiocd::DiscOptions m_options;
};

} // namespace jobs
