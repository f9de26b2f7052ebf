#include "audiocd/audiotrackwriter.h"

#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <QDebug>

using namespace mmc;

quint32 audio::trackSectors(qint64 pcmBytes)
{
    const quint32 whole = quint32((pcmBytes + kSectorBytes - 1) / kSectorBytes);
    return qMax<quint32>(whole, kMinimumSectors);
}

quint64 audio::discSectors(const QVector<qint64> &pcmBytes)
{
    quint64 sectors = 0;
    for (int i = 0; i < pcmBytes.size(); ++i)
        sectors += trackSectors(pcmBytes.at(i)) + (i > 0 ? kTaoTrackGapSectors : 0);
    return sectors;
}

ResultCode AudioTrackWriter::currentPhysicalMediaType(quint16 *current)
{
    if (!m_recorder)
        return Result::RecorderNotFound;
    return m_recorder->loadedProfile(current, 30'000);
}

ResultCode AudioTrackWriter::isCurrentMediaSupported(bool *supported)
{
    quint16 current = profile::None;
    const ResultCode code = currentPhysicalMediaType(&current);
    *supported = current == profile::CdR || current == profile::CdRw;
    return code;
}

ResultCode AudioTrackWriter::prepareMedia()
{
    bool supported = false;
    ResultCode code = isCurrentMediaSupported(&supported);
    if (Result::failed(code))
        return code;
    if (!supported)
        return Result::MediumNotSupported;
    DiscInformation disc;
    code = m_recorder->discInformation(&disc);
    if (Result::failed(code))
        return code;
    if (!disc.valid || disc.discStatus != 0)
        return Result::MediumNotBlank;
    m_tracks = 0;
    return Result::Ok;
}

ResultCode AudioTrackWriter::freeSectors(quint32 *sectors)
{
    TrackInformation next;
    const ResultCode code = m_recorder->nextWritableTrack(&next);
    *sectors = next.valid ? next.freeBlocks : 0;
    return code;
}

ResultCode AudioTrackWriter::addAudioTrack(QIODevice &pcm, qint64 pcmBytes,
                                          const std::function<void(qint64 done)> &written)
{
    WriteParameters params;
    params.writeType = 1;     // track at once
    params.trackMode = 0;     // two-channel audio, no pre-emphasis
    params.dataBlockType = 0; // raw 2352-byte sectors
    params.multiSession = 0;
    ResultCode code = m_recorder->setWriteParameters(params);
    if (Result::failed(code))
        return code;
    TrackInformation next;
    code = m_recorder->nextWritableTrack(&next);
    if (Result::failed(code))
        return code;
    if (!next.valid || !next.nwaValid)
        return Result::MediumNotBlank;
    const quint32 sectors = audio::trackSectors(pcmBytes);
    if (next.freeBlocks < sectors)
        return Result::NotEnoughSpace;

    // The last sector is filled with silence, and short tracks brought to 4 s.
    code = m_recorder->writeTrackData(pcm, pcmBytes, audio::kSectorBytes, next.nextWritable, written,
                                      sectors);
    if (Result::failed(code))
        return code;
    code = m_recorder->synchronizeAndWait();
    if (Result::failed(code))
        return code;
    code = m_recorder->closeTrack(next.track);
    if (Result::failed(code))
        return code;
    ++m_tracks;
    return Result::Ok;
}

ResultCode AudioTrackWriter::releaseMedia()
{
    return m_recorder->closeSession();
}
