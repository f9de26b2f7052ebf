#pragma once
#include <QIODevice>
#include <QString>
#include <QStringList>

#include "audiocd/audiotrackwriter.h"
#include "audiocd/cuesheet.h"
#include "drive/mmc/cdtext.h"
#include "app/resultcode.h"
#include "drive/drivemodel.h"

#include <functional>

// The audio CD job's pieces; jobs::AudioCdJob puts them together.
namespace audiocd {

// ffmpeg's arguments for one file: CD-format WAV (44.1 kHz, stereo, 16-bit LE).
QStringList wavArguments(const QString &source, const QString &target);

// Where a WAV file's samples are: offset and length of its "data" chunk.
struct PcmSpan
{
    bool valid = false;
    qint64 offset = 0;
    qint64 bytes = 0;
};
PcmSpan findPcmData(QIODevice &wav);
// A WAV whose samples go to a CD as they are: PCM, two channels, 44.1 kHz, 16 bits.
bool isCdFormat(QIODevice &wav);
// The 44-byte header of such a WAV holding bytes of samples.
QByteArray wavHeader(qint64 bytes);

// How the disc is to be written: the pause between tracks (disc at once; track at once
// always has 2 s) and the CD-TEXT (only disc at once carries it; texts representable).
struct DiscOptions
{
    int pauseSectors = audio::kPauseSectors;
    cdtext::Album text;
    QStringList acceptShort; // damaged sources whose decodable part the user accepted
    // The write speed chosen (jobs::applyWriteSpeed: 0 the fastest, -1 the slowest the
    // drive offers, else kB/s), told to the recorder by the job before it writes.
    qint64 writeSpeed = 0;
    int copies = 1; // for the job: discs written one after another, each checked
};

// How a disc was written, for the check after it.
struct Written
{
    bool discAtOnce = false;
    bool withText = false;
    audio::DiscLayout layout; // disc at once
    QVector<DiscStream::Piece> pieces; // disc at once: where the samples came from
    QVector<DataTrackStream::Piece> data; // a first track of data: where its sectors came from
    int failedTrack = -1;     // track at once: the track (0-based) whose writing failed
};

enum class Room { Fits, TooLong, Unusable };
// Before any decoding: the sources' playing time against the room on the blank CD in
// the recorder, laid out as the recorder will write them (disc at once with the chosen
// pause, or track at once). Unusable when the recorder or its medium cannot take audio.
Room checkRoom(const QStringList &sources, const DriveRef &drive, ResultCode *why = nullptr,
               int pauseSectors = audio::kPauseSectors);

// Writes every WAV as one track and closes the disc after the last track that could
// be written. True only when every file became a track and the disc was closed.
// cancelled is asked before each track; why gets the reason of a failure.
// progress, when given, hears where the writing is: the track (0-based) being written,
// the bytes of all tracks written so far and in all, and closing once every track is on.
struct WriteProgress
{
    // The recorder readied, before anything is written (the write speed is told then).
    std::function<void(Recorder &)> ready;
    std::function<void(int track, qint64 done, qint64 total)> writing;
    std::function<void()> closing;
    // Every track written and the disc closed, before the recorder is let go.
    std::function<void(Recorder &)> finished;
};
// Disc at once where the recorder can (the whole disc in one pass: cancelled is asked as
// the samples are read, and a stop leaves the disc unusable), track at once otherwise,
// which the log says.
bool writeAudioTracks(const QStringList &wavPaths, const DriveRef &drive,
                      const std::function<bool()> &cancelled = {}, ResultCode *why = nullptr,
                      const WriteProgress &progress = {}, const DiscOptions &options = {},
                      Written *written = nullptr);

// A disc laid out by a CUE sheet, written disc at once (its pauses and indexes where the
// sheet puts them, CD-TEXT where the recorder writes it). A recorder that cannot writes
// it track at once where the sheet allows (trackAtOnceObstacle), its ISRCs and catalog
// number through the write parameters; otherwise it is refused with NoDiscAtOnce before
// anything is written. written gets how, for the check.
bool writeDiscImage(const cue::Disc &disc, const DriveRef &drive, const std::function<bool()> &cancelled,
                    ResultCode *why, const WriteProgress &progress, const cdtext::Album &text, Written *written);

// Why a sheet's disc cannot be written track at once, which puts a pause of two seconds'
// silence before every track and writes no lead-in of our own, in the interface's
// words; "" when it can: audio tracks only, none hidden before the first, a pause of
// exactly two seconds of silence before every other one, no index past 1, no CD-TEXT.
QString trackAtOnceObstacle(const cue::Disc &disc);

// Reads every track of the disc just written back with READ CD and compares it with its
// WAV's samples (and the silence that padded it). badTrack gets the first track (from 1)
// that differs or cannot be read; 0 when all are alike.
// A disc written disc at once (how) is read as one run from LBA 0 to the lead-out and
// compared with the stream that was sent.
// Drives read audio a constant number of samples early or late: the offset is found
// once (within ±3000 samples) and every track compared at it; offsetFound gets it.
[[nodiscard]] ResultCode verifyAudioTracks(const QStringList &wavPaths, const DriveRef &drive,
                             const std::function<bool()> &cancelled, const std::function<void(int track)> &progress,
                             int *badTrack, const Written &how = {}, int *offsetFound = nullptr);

// The virtual recorder's disc, handed out as one WAV per audio track (in order) and an
// .iso for a first track of data, among exportedFiles, read back and compared with what
// was sent, as a disc is: disc at once, the WAVs one after another are the disc from the
// first audio track to the lead-out; track at once, each WAV is its track's samples and
// the silence that padded them. badTrack as above.
[[nodiscard]] ResultCode verifyExportedTracks(const QStringList &wavPaths, const QStringList &exportedFiles,
                                              const std::function<bool()> &cancelled,
                                              const std::function<void(int track)> &progress, int *badTrack,
                                              const Written &how);

} // namespace audiocd
