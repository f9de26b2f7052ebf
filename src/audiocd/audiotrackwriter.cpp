#include "audiocd/audiotrackwriter.h"

#include "app/logging.h"
#include "drive/mmc/cdtext.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <QBuffer>
#include <QDebug>

#include <algorithm>
#include <cstring>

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

int audio::DiscLayout::trackAt(quint32 lba) const
{
    int k = 0;
    while (k + 1 < tracks.size() && tracks.at(k + 1).start <= lba)
        ++k;
    return k;
}

int audio::DiscLayout::dataTracks() const
{
    int k = 0;
    while (k < tracks.size() && tracks.at(k).data)
        ++k;
    return k;
}

quint32 audio::DiscLayout::dataEnd() const
{
    const int k = dataTracks();
    return k < tracks.size() ? tracks.at(k).start - tracks.at(k).pause : leadOut;
}

int audio::DiscLayout::dataSectorBytes() const
{
    return !tracks.isEmpty() && tracks.first().mode2 ? 2336 : 2048;
}

audio::DiscLayout audio::discAtOnceLayout(const QVector<qint64> &pcmBytes, int pauseSectors)
{
    DiscLayout layout;
    qint64 at = 0;
    const auto toSector = [&at](quint32 sector) { at = qMax(at, qint64(sector) * kSectorBytes); };
    for (int i = 0; i < pcmBytes.size(); ++i) {
        DiscLayout::Track t;
        if (i > 0 && pauseSectors > 0) {
            toSector(quint32((at + kSectorBytes - 1) / kSectorBytes) + quint32(pauseSectors));
            t.pause = quint32(pauseSectors);
        }
        t.at = at;
        t.bytes = pcmBytes.at(i);
        t.start = quint32(at / kSectorBytes);
        at += t.bytes;
        // Four seconds at least, from the track's start to the next one's.
        toSector(t.start + kMinimumSectors);
        layout.tracks << t;
    }
    layout.leadOut = quint32((at + kSectorBytes - 1) / kSectorBytes);
    return layout;
}

QVector<DiscStream::Piece> DiscStream::piecesOf(const audio::DiscLayout &layout, const QVector<Source> &sources)
{
    QVector<Piece> pieces;
    for (int k = 0; k < layout.tracks.size(); ++k) {
        const audio::DiscLayout::Track &t = layout.tracks.at(k);
        pieces.append({t.at, t.bytes, sources.value(k).path, sources.value(k).offset, false});
    }
    return pieces;
}

DiscStream::DiscStream(audio::DiscLayout layout, QVector<Source> sources)
    : DiscStream(layout, piecesOf(layout, sources))
{
}

DiscStream::DiscStream(audio::DiscLayout layout, QVector<Piece> pieces)
    : m_layout(std::move(layout)), m_pieces(std::move(pieces))
{
    QIODevice::open(QIODevice::ReadOnly);
}

qint64 DiscStream::size() const
{
    return qint64(m_layout.leadOut + audio::kFirstPregapSectors) * audio::kSectorBytes;
}

qint64 DiscStream::readData(char *data, qint64 maxSize)
{
    constexpr qint64 pregap = qint64(audio::kFirstPregapSectors) * audio::kSectorBytes;
    qint64 pos = this->pos();
    qint64 done = 0;
    const qint64 end = size();
    while (done < maxSize && pos < end) {
        const qint64 program = pos - pregap; // bytes from LBA 0
        // The piece whose samples are here, or the next one to begin.
        int k = 0;
        while (k < m_pieces.size() && m_pieces.at(k).at + m_pieces.at(k).bytes <= program)
            ++k;
        qint64 chunk;
        if (k < m_pieces.size() && program >= m_pieces.at(k).at) {
            const Piece &p = m_pieces.at(k);
            const qint64 from = p.offset + (program - p.at);
            chunk = qMin(maxSize - done, p.at + p.bytes - program);
            if (m_openPiece != k) {
                if (m_file.fileName() != p.path || !m_file.isOpen()) {
                    m_file.close();
                    m_file.setFileName(p.path);
                    if (!m_file.open(QIODevice::ReadOnly)) {
                        setErrorString(m_file.errorString());
                        return done > 0 ? done : -1;
                    }
                }
                m_openPiece = k;
            }
            if (!p.swapped) {
                if (!m_file.seek(from) || m_file.read(data + done, chunk) != chunk) {
                    setErrorString(QStringLiteral("cannot read %1").arg(m_file.fileName()));
                    return done > 0 ? done : -1;
                }
            } else {
                // Big-endian samples are turned whole: a read that starts or ends inside
                // a sample takes all of it.
                const qint64 lead = (program - p.at) % 2;
                const qint64 span = lead + chunk + ((lead + chunk) % 2);
                QByteArray raw(int(span), '\0');
                if (!m_file.seek(from - lead) || m_file.read(raw.data(), span) != span) {
                    setErrorString(QStringLiteral("cannot read %1").arg(m_file.fileName()));
                    return done > 0 ? done : -1;
                }
                for (qint64 i = 0; i + 1 < span; i += 2)
                    std::swap(raw.data()[i], raw.data()[i + 1]);
                memcpy(data + done, raw.constData() + lead, size_t(chunk));
            }
        } else {
            const qint64 silenceEnd = k < m_pieces.size() ? m_pieces.at(k).at + pregap : end;
            chunk = qMin(maxSize - done, silenceEnd - pos);
            memset(data + done, 0, size_t(chunk));
        }
        done += chunk;
        pos += chunk;
    }
    return done;
}

DataTrackStream::DataTrackStream(qint64 sectors, QVector<Piece> pieces, int sectorBytes)
    : m_sectors(sectors), m_sectorBytes(sectorBytes), m_pieces(std::move(pieces))
{
    QIODevice::open(QIODevice::ReadOnly);
}

qint64 DataTrackStream::readData(char *data, qint64 maxSize)
{
    const qint64 sector = m_sectorBytes;
    qint64 done = 0;
    qint64 pos = this->pos();
    while (done < maxSize && pos < size()) {
        const qint64 lba = pos / sector - audio::kFirstPregapSectors;
        const qint64 inside = pos % sector;
        const auto piece = std::find_if(m_pieces.begin(), m_pieces.end(), [lba](const Piece &p) {
            return lba >= p.lba && lba < p.lba + p.sectors;
        });
        // Sectors stored as they are sent lie one after another in their file: read as
        // a run. Raw ones are taken a sector at a time, their headers left out.
        const qint64 run = piece != m_pieces.end() && piece->fileSectorBytes == sector
                               ? (piece->lba + piece->sectors - lba) * sector - inside
                               : sector - inside;
        const qint64 chunk = qMin(maxSize - done, run);
        if (piece == m_pieces.end()) {
            memset(data + done, 0, size_t(chunk));
        } else {
            // A raw sector's own bytes lie after its 12 bytes of sync and 4 of header.
            const qint64 from = piece->offset + (lba - piece->lba) * piece->fileSectorBytes
                                + (piece->fileSectorBytes == 2352 ? 16 : 0) + inside;
            if (m_file.fileName() != piece->path || !m_file.isOpen()) {
                m_file.close();
                m_file.setFileName(piece->path);
                if (!m_file.open(QIODevice::ReadOnly)) {
                    setErrorString(m_file.errorString());
                    return done > 0 ? done : -1;
                }
            }
            if (!m_file.seek(from) || m_file.read(data + done, chunk) != chunk) {
                setErrorString(QStringLiteral("cannot read %1").arg(m_file.fileName()));
                return done > 0 ? done : -1;
            }
        }
        done += chunk;
        pos += chunk;
    }
    return done;
}

ResultCode AudioTrackWriter::currentProfile(quint16 *current)
{
    if (!m_recorder)
        return Result::RecorderNotFound;
    return m_recorder->loadedProfile(current, 30'000);
}

ResultCode AudioTrackWriter::isCurrentMediaSupported(bool *supported)
{
    quint16 current = profile::None;
    const ResultCode code = currentProfile(&current);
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

// Page 05h for audio in the given write type (1 track at once, 2 session at once), then
// the track the drive will write next. A disc with Mode 2 tracks is a CD-ROM XA disc
// (session format 20h), which its lead-in says and readers go by.
static ResultCode prepareAudioWrite(Recorder &recorder, int writeType, TrackInformation *next, bool xa = false,
                                    const TrackCodes &codes = {})
{
    WriteParameters params;
    params.writeType = writeType;
    params.trackMode = codes.control & 0x0B; // audio: its control nibble, no data bit
    params.isrc = codes.isrc;
    params.catalog = codes.catalog;
    params.dataBlockType = 0; // raw 2352-byte sectors
    params.multiSession = 0;
    params.sessionFormat = xa ? 0x20 : 0x00;
    const ResultCode code = recorder.setWriteParameters(params);
    if (Result::failed(code))
        return code;
    return recorder.nextWritableTrack(next);
}

ResultCode AudioTrackWriter::addAudioTrack(QIODevice &pcm, qint64 pcmBytes,
                                          const std::function<void(qint64 done)> &written, const TrackCodes &codes)
{
    TrackInformation next;
    ResultCode code = prepareAudioWrite(*m_recorder, 1, &next, false, codes);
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
    // The flush writes the run-out and ends the track. No CLOSE TRACK after it: cdrecord
    // never sends one in track at once, and some drives refuse it.
    code = m_recorder->synchronizeAndWait();
    if (Result::failed(code))
        return code;
    ++m_tracks;
    return Result::Ok;
}

ResultCode AudioTrackWriter::releaseMedia()
{
    return m_recorder->closeSession();
}

void AudioTrackWriter::discAtOnceSupport(bool *discAtOnce, bool *cdText)
{
    CdMasteringFeature feature;
    (void)m_recorder->cdMasteringFeature(&feature); // unanswered: no disc at once
    *discAtOnce = feature.current && feature.sessionAtOnce;
    *cdText = *discAtOnce && feature.subchannelRw;
}

namespace {
void putMsf(char *p, qint64 lba)
{
    // Addresses before the first pre-gap (the lead-in) count back from 100:00:00.
    const qint64 frames = lba >= -audio::kFirstPregapSectors ? lba + audio::kFirstPregapSectors : lba + 450'150;
    p[0] = char(frames / 75 / 60);
    p[1] = char(frames / 75 % 60);
    p[2] = char(frames % 75);
}

// One cue sheet entry: a time point (ADR 1) with the track's control nibble (0 for
// plain audio: no pre-emphasis, copying not flagged).
QByteArray cueEntry(quint8 track, quint8 index, quint8 form, qint64 lba, quint8 control = 0)
{
    QByteArray e(8, '\0');
    e[0] = char((control << 4) | 0x01);
    e[1] = char(track);
    e[2] = char(index);
    e[3] = char(form);
    putMsf(e.data() + 5, lba);
    return e;
}

// The media catalog number (ADR 2): its 13 digits in ASCII over two entries, first in
// the sheet.
QByteArray catalogEntries(const QByteArray &digits)
{
    QByteArray e(16, '\0');
    e[0] = e[8] = 0x02;
    for (int i = 0; i < 13; ++i)
        e[i < 7 ? 1 + i : 9 + (i - 7)] = digits.at(i);
    return e;
}

// A track's ISRC (ADR 3): twelve characters in ASCII over two entries, six each,
// before the track's index entries.
QByteArray isrcEntries(quint8 track, const QByteArray &isrc, quint8 control)
{
    QByteArray e(16, '\0');
    e[0] = e[8] = char((control << 4) | 0x03);
    e[1] = e[9] = char(track);
    for (int i = 0; i < 12; ++i)
        e[i < 6 ? 2 + i : 10 + (i - 6)] = isrc.at(i);
    return e;
}
} // namespace

ResultCode AudioTrackWriter::writeDiscAtOnce(DiscStream &stream, const audio::DiscLayout &layout,
                                             const QByteArray &cdTextPacks,
                                             const std::function<void(qint64 done)> &written, QIODevice *data)
{
    const bool dataFirst = layout.dataTracks() > 0;
    const bool xa = dataFirst && layout.tracks.first().mode2;
    if (dataFirst && !data)
        return Result::Unexpected;
    TrackInformation next;
    ResultCode code = prepareAudioWrite(*m_recorder, 2, &next, xa);
    if (Result::failed(code))
        return code;
    if (next.valid && next.freeBlocks && next.freeBlocks < layout.leadOut)
        return Result::NotEnoughSpace;

    // CD-TEXT goes into the lead-in, which the host fills from its start (the ATIP's).
    qint64 leadIn = 0;
    if (!cdTextPacks.isEmpty()) {
        ScsiResult atip;
        if (!Result::failed(m_recorder->runWaiting(readToc(4, 28), {}, &atip)))
            leadIn = decodeLeadInStart(atip.data);
        if (leadIn >= -audio::kFirstPregapSectors) {
            qCWarning(lcAudioCd) << "the disc does not say where its lead-in starts: no CD-TEXT";
            leadIn = 0;
        }
    }
    // Drives take the lead-in entry in one of two forms, both in use: at 00:00:00 (as
    // cdrecord and libburn send it) or, with CD-TEXT, at the ATIP's lead-in start (as
    // cdrdao tries first). The common one goes first, the other when it is refused.
    QVector<qint64> leadInAt{-audio::kFirstPregapSectors};
    if (leadIn)
        leadInAt << leadIn;
    for (int form = 0;; ++form) {
        // Data tracks: control 4, Mode 1 with 2048 bytes from the host (10h), or XA Mode 2
        // with the 2336 bytes after the header (20h, as cdrdao sends raw Mode 2); the
        // lead-in and lead-out generated in the mode of the track beside them (14h for
        // Mode 1 data, 24h for XA).
        const auto control = [](const audio::DiscLayout::Track &t) { return quint8(t.control | (t.data ? 4 : 0)); };
        const auto formOf = [](const audio::DiscLayout::Track &t) {
            return quint8(!t.data ? 0x00 : t.mode2 ? 0x20 : 0x10);
        };
        const quint8 dataEdge = xa ? 0x24 : 0x14;
        QByteArray cue = layout.catalog.size() == 13 ? catalogEntries(layout.catalog) : QByteArray();
        cue += cueEntry(0, 0, quint8((dataFirst ? dataEdge : 0x01) | (leadIn ? 0x40 : 0)), leadInAt.at(form),
                        dataFirst ? 4 : 0);
        for (int i = 0; i < layout.tracks.size(); ++i) {
            const audio::DiscLayout::Track &t = layout.tracks.at(i);
            const quint8 number = quint8(i + 1);
            if (t.isrc.size() == 12 && !t.data)
                cue += isrcEntries(number, t.isrc, control(t));
            if (i == 0)
                cue += cueEntry(1, 0, formOf(t), -audio::kFirstPregapSectors, control(t));
            else if (t.pause > 0)
                cue += cueEntry(number, 0, formOf(t), qint64(t.start) - t.pause, control(t));
            cue += cueEntry(number, 1, formOf(t), t.start, control(t));
            for (int x = 0; x < t.moreIndexes.size(); ++x)
                cue += cueEntry(number, quint8(2 + x), formOf(t), t.moreIndexes.at(x), control(t));
        }
        const bool dataLast = layout.tracks.last().data;
        cue += cueEntry(0xAA, 1, dataLast ? dataEdge : 0x01, layout.leadOut, dataLast ? 4 : 0);
        ScsiResult r;
        code = m_recorder->runWaiting(sendCueSheet(cue.size()), cue, &r, timeout::Immediate);
        if (!Result::failed(code))
            break;
        const bool refused = r.checkCondition() && r.sense.key == SenseKey::IllegalRequest;
        if (!refused)
            return code;
        if (form + 1 >= leadInAt.size()) {
            qCWarning(lcAudioCd) << "the recorder refuses every cue sheet form:" << resultText(code);
            return Result::CueSheetRefused;
        }
        qCWarning(lcAudioCd) << "the recorder refuses the cue sheet with its lead-in at 00:00:00;"
                                " sending it with the lead-in at the disc's lead-in start";
    }

    if (leadIn) {
        const int blocks = int(-audio::kFirstPregapSectors - leadIn);
        QBuffer text;
        text.setData(cdtext::leadInBlocks(cdTextPacks, blocks));
        text.open(QIODevice::ReadOnly);
        code = m_recorder->writeTrackData(text, text.size(), 96, quint32(qint32(leadIn)), {});
        if (Result::failed(code))
            return code;
    }
    if (dataFirst) {
        // The data tracks in their own sectors, then the audio from where its pause begins.
        const qint64 end = layout.dataEnd();
        const qint64 sectors = end + audio::kFirstPregapSectors;
        const int bytes = layout.dataSectorBytes();
        if (!data->seek(0))
            return Result::ImageUnreadable;
        code = m_recorder->writeTrackData(*data, sectors * bytes, bytes, quint32(qint32(-audio::kFirstPregapSectors)),
                                          [&written, bytes](qint64 done) {
                                              if (written)
                                                  written(done / bytes * audio::kSectorBytes);
                                          });
        if (Result::failed(code))
            return code;
        if (end < qint64(layout.leadOut)) {
            const qint64 from = sectors * audio::kSectorBytes;
            if (!stream.seek(from))
                return Result::ImageUnreadable;
            code = m_recorder->writeTrackData(stream, stream.size() - from, audio::kSectorBytes, quint32(end),
                                              [&written, from](qint64 done) {
                                                  if (written)
                                                      written(from + done);
                                              });
        }
    } else {
        code = m_recorder->writeTrackData(stream, stream.size(), audio::kSectorBytes,
                                          quint32(qint32(-audio::kFirstPregapSectors)), written);
    }
    if (Result::failed(code))
        return code;
    // The drive writes the lead-out and the table of contents when its cache is flushed.
    code = m_recorder->finishDiscAtOnce();
    if (Result::failed(code))
        return code;
    m_tracks = layout.tracks.size();
    return Result::Ok;
}
