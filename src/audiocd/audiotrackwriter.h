#pragma once
#include <functional>
#include "drive/resultcode.h"

#include <QIODevice>
#include <QString>
#include <QVector>

class Recorder;

namespace audio {
constexpr int kSectorBytes = 2352;  // 1/75 s of 44.1 kHz 16-bit stereo
constexpr int kMinimumSectors = 300; // the shortest track a CD may hold: 4 seconds

// Sectors a track of pcmBytes takes: whole sectors, at least the minimum.
quint32 trackSectors(qint64 pcmBytes);
// Sectors a whole disc of these tracks takes in track-at-once: every track after the
// first also costs its pause and the link blocks.
quint64 discSectors(const QVector<qint64> &pcmBytes);
} // namespace audio

// Track-at-once audio writing on a recorder: blank CD in, one track per added stream
// of 16-bit little-endian stereo samples, closed disc out.
class AudioTrackWriter
{
public:
    void setRecorder(Recorder *recorder) { m_recorder = recorder; }

    ResultCode currentPhysicalMediaType(quint16 *profile);
    // *supported: a CD-R or CD-RW is in the drive.
    ResultCode isCurrentMediaSupported(bool *supported);
    // Checks that the medium is a blank CD the recorder can write audio to.
    ResultCode prepareMedia();
    // Sectors still free for tracks (after prepareMedia).
    ResultCode freeSectors(quint32 *sectors);
    // Writes pcmBytes of samples from pcm as the next track, padded with silence to
    // whole sectors and to at least four seconds.
    ResultCode addAudioTrack(QIODevice &pcm, qint64 pcmBytes,
                             const std::function<void(qint64 done)> &written = {});
    // Closes the session: the disc plays in CD players.
    ResultCode releaseMedia();

    int tracksWritten() const { return m_tracks; }

private:
    Recorder *m_recorder = nullptr;
    int m_tracks = 0;
};
