#include "audiocd/audiocdengine.h"

#include <cstring>

#include "app/logging.h"
#include "app/paths.h"
#include "app/translate.h"
#include "audiocd/audiotrackwriter.h"
#include "drive/discreader.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "tools/toolrunner.h"
#include "media/mediainforeader.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <optional>

namespace audiocd {

QStringList wavArguments(const QString &source, const QString &target)
{
    return {QStringLiteral("-i"), source, QStringLiteral("-ar"), QStringLiteral("44100"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            target};
}

// Where a RIFF WAVE file's chunk of this id begins (its data, past the 8-byte header), and
// its length as the header says; -1 when the file is no WAV or has no such chunk.
static qint64 findChunk(QIODevice &wav, const char *id, quint32 *length)
{
    if (!wav.seek(0))
        return -1;
    const QByteArray riff = wav.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return -1;
    // Chunks follow one another: "fmt ", perhaps "LIST" and others, then "data".
    qint64 at = 12;
    while (wav.seek(at)) {
        const QByteArray header = wav.read(8);
        if (header.size() != 8)
            return -1;
        *length = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith(id))
            return at + 8;
        at += 8 + *length + (*length % 2);
    }
    return -1;
}

PcmSpan findPcmData(QIODevice &wav)
{
    PcmSpan span;
    quint32 length = 0;
    const qint64 at = findChunk(wav, "data", &length);
    if (at < 0)
        return span;
    span.valid = true;
    span.offset = at;
    // ffmpeg writing to a pipe leaves the length unset; the file's end decides.
    const qint64 available = wav.size() - span.offset;
    span.bytes = (length == 0 || length == 0xFFFFFFFFu || length > available) ? available : length;
    span.bytes -= span.bytes % 4; // whole stereo frames
    return span;
}

Room checkRoom(const QStringList &sources, const DriveRef &drive, ResultCode *why, int pauseSectors)
{
    ResultCode scratch = Result::Ok;
    ResultCode &reason = why ? *why : scratch;
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
    reason = code;
    if (!recorder) {
        qCWarning(lcAudioCd) << "Failed to initialize recorder. Error:" << resultText(code);
        return Room::Unusable;
    }
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    code = writer.prepareMedia();
    quint32 free = 0;
    if (!Result::failed(code))
        code = writer.freeSectors(&free);
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "the disc cannot take audio tracks:" << resultText(code);
        reason = code;
        return Room::Unusable;
    }
    QVector<qint64> tracks;
    for (const QString &source : sources) {
        MediaInfoReader probe;
        probe.probe(source);
        tracks << probe.audioDuration() * 44100 / 1000 * 4;
    }
    bool discAtOnce = false, text = false;
    writer.discAtOnceSupport(&discAtOnce, &text);
    const quint64 needed = discAtOnce ? audio::discAtOnceLayout(tracks, pauseSectors).leadOut
                                      : audio::discSectors(tracks);
    qCDebug(lcAudioCd) << "audio CD needs" << needed << "sectors, the disc has" << free;
    reason = needed <= free ? Result::Ok : Result::NotEnoughSpace;
    return needed <= free ? Room::Fits : Room::TooLong;
}

namespace {
// A stream that ends when the job is stopped, saying so.
template <class Stream>
class Cancellable : public Stream
{
public:
    template <class... Args>
    Cancellable(std::function<bool()> cancelled, bool *stopped, Args &&...args)
        : Stream(std::forward<Args>(args)...), m_cancelled(std::move(cancelled)), m_stopped(stopped)
    {
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled && m_cancelled()) {
            *m_stopped = true;
            return -1;
        }
        return Stream::readData(data, maxSize);
    }

private:
    std::function<bool()> m_cancelled;
    bool *m_stopped;
};
} // namespace

// The whole disc in one pass, laid out in how (its layout and the runs of samples);
// cancelled is asked as the samples are read.
static bool writeLaidOut(AudioTrackWriter &writer, Recorder &recorder, const std::function<bool()> &cancelled,
                         ResultCode &reason, const WriteProgress &progress, const cdtext::Album &text, bool withText,
                         Written &how)
{
    how.discAtOnce = true;
    quint32 free = 0;
    ResultCode code = writer.freeSectors(&free);
    if (Result::failed(code) || how.layout.leadOut > free) {
        qCWarning(lcAudioCd) << "the disc cannot take the tracks:" << how.layout.leadOut << "sectors needed," << free << "free";
        reason = Result::failed(code) ? code : Result::NotEnoughSpace;
        return false;
    }
    const QByteArray wanted = cdtext::packs(text);
    const QByteArray packs = withText ? wanted : QByteArray();
    how.withText = !packs.isEmpty();
    if (!withText && !wanted.isEmpty())
        qCWarning(lcAudioCd) << "the recorder writes no CD-TEXT: the disc goes without it";

    // Cancel is asked as the streams are read: the drive then stops part-way.
    bool stopped = false;
    Cancellable<DiscStream> stream(cancelled, &stopped, how.layout, how.pieces);
    const bool dataFirst = how.layout.dataTracks() > 0;
    Cancellable<DataTrackStream> data(cancelled, &stopped,
                                      dataFirst ? qint64(how.layout.dataEnd()) + audio::kFirstPregapSectors : 0, how.data,
                                      how.layout.dataSectorBytes());
    const qint64 pregap = qint64(audio::kFirstPregapSectors) * audio::kSectorBytes;
    const qint64 total = stream.size() - pregap;
    Recorder::TrayLock tray(recorder);
    code = writer.writeDiscAtOnce(stream, how.layout, packs, [&](qint64 done) {
        if (progress.writing && done > pregap)
            progress.writing(how.layout.trackAt(quint32((done - pregap) / audio::kSectorBytes)), done - pregap, total);
    }, dataFirst ? &data : nullptr);
    if (code == Result::CueSheetRefused) {
        reason = code; // nothing was written: the caller goes on track at once
        return false;
    }
    if (Result::failed(code)) {
        reason = stopped ? Result::Cancelled : code;
        qCWarning(lcAudioCd) << "writing the disc at once failed:" << resultText(code);
        // The drive is told the session is over, so it gives the disc back (as far as it
        // still answers: the burn has failed either way).
        (void)recorder.finishInterruptedWrite();
        return false;
    }
    return true;
}

// The WAVs one after another, with the chosen pause.
static bool writeDiscAtOnce(AudioTrackWriter &writer, Recorder &recorder, const QVector<DiscStream::Source> &sources,
                            const QVector<qint64> &sizes, const std::function<bool()> &cancelled, ResultCode &reason,
                            const WriteProgress &progress, const DiscOptions &options, bool withText, Written &how)
{
    how.layout = audio::discAtOnceLayout(sizes, options.pauseSectors);
    how.pieces = DiscStream::piecesOf(how.layout, sources);
    return writeLaidOut(writer, recorder, cancelled, reason, progress, options.text, withText, how);
}

// The end of a disc written track at once, after its last track or a failure: a broken
// last track is ended by a flush, and the session is closed so the tracks written play
// (with none written, the session the failed one opened is closed so the drive gives
// the disc back in a state others read). A drive that is gone or has no disc any more
// is told nothing. False, with reason, when closing failed.
static bool closeTrackAtOnce(AudioTrackWriter &writer, Recorder &recorder, const Written &how, ResultCode &reason,
                             const WriteProgress &progress)
{
    const bool reachable = reason != Result::DriveGone && reason != Result::NoMedium;
    if (how.failedTrack >= 0 && reachable)
        (void)recorder.synchronizeAndWait(); // what it says is already said by the failure
    if (how.failedTrack >= 0 && reachable && writer.tracksWritten() == 0)
        (void)recorder.finishInterruptedWrite();
    if (writer.tracksWritten() > 0 && reachable) {
        if (progress.closing)
            progress.closing();
        const ResultCode code = writer.releaseMedia();
        if (Result::failed(code)) {
            qCWarning(lcAudioCd) << "closing the audio disc failed:" << resultText(code);
            reason = code;
            return false;
        }
    }
    return true;
}

bool writeAudioTracks(const QStringList &wavPaths, const DriveRef &drive,
                      const std::function<bool()> &cancelled, ResultCode *why, const WriteProgress &progress,
                      const DiscOptions &options, Written *written)
{
    Written scratchHow;
    Written &how = written ? *written : scratchHow;
    how = Written();
    ResultCode scratch = Result::Ok;
    ResultCode &reason = why ? *why : scratch;
    reason = Result::Ok;
    qCDebug(lcAudioCd) << "开始刻录======================";
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
    if (!recorder) {
        qCWarning(lcAudioCd).noquote() << QStringLiteral("Failed to initialize recorder. Error: 0x%1").arg(code, 0, 16);
        reason = code;
        return false;
    }
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    quint16 media = 0;
    code = writer.currentProfile(&media);
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "the recorder cannot say which disc it holds (GET CONFIGURATION)";
        reason = code;
        return false;
    }
    bool supported = false;
    if (Result::failed(writer.isCurrentMediaSupported(&supported)))
        return false;
    code = writer.prepareMedia();
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "the recorder cannot be readied for audio (tray lock, write parameters)";
        qCWarning(lcAudioCd) << resultText(code);
        reason = code;
        return false;
    }
    if (progress.ready)
        progress.ready(*recorder);

    // Every file's samples are found first, so a disc that cannot take them all is
    // refused before its first track is written.
    struct Track { QString path; PcmSpan span; };
    QVector<Track> tracks;
    bool everyFile = true;
    for (const QString &path : wavPaths) {
        QFile wav(path);
        if (!wav.open(QIODevice::ReadOnly)) {
            qCWarning(lcAudioCd) << "Failed to open file:" << path << "Error:" << wav.errorString();
            everyFile = false;
            continue;
        }
        // Only the samples go to the disc; the header would be a click at the start.
        const PcmSpan span = findPcmData(wav);
        if (!span.valid) {
            qCWarning(lcAudioCd) << "Failed to add track:" << path << "(no WAV samples found)";
            everyFile = false;
            continue;
        }
        tracks.append({path, span});
    }
    QVector<qint64> sizes;
    for (const Track &t : qAsConst(tracks))
        sizes << t.span.bytes;
    bool discAtOnce = false, withText = false;
    writer.discAtOnceSupport(&discAtOnce, &withText);
    if (discAtOnce) {
        // Every file must be there: the disc is one pass and cannot leave one out.
        if (!everyFile) {
            reason = Result::ImageUnreadable;
            return false;
        }
        QVector<DiscStream::Source> sources;
        for (const Track &t : qAsConst(tracks))
            sources.append({t.path, t.span.offset});
        if (writeDiscAtOnce(writer, *recorder, sources, sizes, cancelled, reason, progress, options, withText, how)) {
            if (progress.finished)
                progress.finished(*recorder);
            return true;
        }
        if (reason != Result::CueSheetRefused)
            return false;
        how = Written();
        reason = Result::Ok;
        qCWarning(lcAudioCd) << "the recorder refused the disc-at-once cue sheet: writing track at once, with a"
                                " 2-second pause before every track and no CD-TEXT";
    } else {
        qCWarning(lcAudioCd) << "the recorder cannot write this CD disc at once: track at once, with a 2-second"
                                " pause before every track and no CD-TEXT";
    }
    quint32 free = 0;
    code = writer.freeSectors(&free);
    if (Result::failed(code) || audio::discSectors(sizes) > free) {
        qCWarning(lcAudioCd) << "the disc cannot take the tracks:" << audio::discSectors(sizes)
                   << "sectors needed," << free << "free";
        reason = Result::failed(code) ? code : Result::NotEnoughSpace;
        return false;
    }

    qint64 allBytes = 0;
    for (const Track &t : qAsConst(tracks))
        allBytes += t.span.bytes;
    qint64 before = 0; // bytes of the tracks already written
    int index = 0;
    Recorder::TrayLock tray(*recorder);
    for (const Track &track : qAsConst(tracks)) {
        const int number = index++;
        // Stopped between tracks: what was written is closed below and plays.
        if (cancelled && cancelled()) {
            reason = Result::Cancelled;
            everyFile = false;
            break;
        }
        QFile wav(track.path);
        if (!wav.open(QIODevice::ReadOnly) || !wav.seek(track.span.offset)) {
            qCWarning(lcAudioCd) << "Failed to open file:" << track.path << "Error:" << wav.errorString();
            everyFile = false;
            continue;
        }
        const auto written = [&](qint64 done) {
            if (progress.writing)
                progress.writing(number, before + done, allBytes);
        };
        written(0);
        code = writer.addAudioTrack(wav, track.span.bytes, written);
        before += track.span.bytes;
        if (Result::failed(code)) {
            qCWarning(lcAudioCd).noquote() << QStringLiteral("Failed to add track: %1 Error: 0x%2 Message: %3")
                                        .arg(track.path).arg(code, 0, 16).arg(resultText(code));
            everyFile = false;
            reason = code;
            how.failedTrack = number;
            // A failed write ends the burn: nothing more goes into a track the drive
            // may still hold open (libburn and growisofs stop there too).
            break;
        }
        qCDebug(lcAudioCd) << "Added track:" << track.path;
    }

    qCDebug(lcAudioCd) << "Starting burn process...";
    if (!closeTrackAtOnce(writer, *recorder, how, reason, progress))
        return false;
    if (!everyFile || writer.tracksWritten() == 0)
        return false;
    qCDebug(lcAudioCd) << "Burn completed successfully!";
    if (progress.finished)
        progress.finished(*recorder);
    return true;
}

namespace {
constexpr quint16 kReadChunk = 27; // 63,504 bytes a READ CD
constexpr qint64 kSampleBytes = 4;

// Part of the disc read back as one track: sectors [first, end). sent gives the bytes
// sent for any disc bytes (from LBA 0) within [sentBegin, sentEnd): the whole disc for
// disc at once, where the stream runs on across tracks; the track for track at once.
struct Region
{
    int track = 0;
    quint32 first = 0;
    quint32 end = 0;
    qint64 sentBegin = 0, sentEnd = 0;
    std::function<QByteArray(qint64 from, qint64 length)> sent;
    qint64 begin() const { return qint64(first) * audio::kSectorBytes; }
    qint64 bytes() const { return qint64(end - first) * audio::kSectorBytes; }
};

// What was sent for disc bytes [from, from + length), zeros outside the region, and in
// *lo/*hi the part of it that lies inside.
QByteArray sentAt(const Region &region, qint64 from, qint64 length, qint64 *lo, qint64 *hi)
{
    const qint64 a = qMax(from, region.sentBegin);
    const qint64 b = qMin(from + length, region.sentEnd);
    *lo = qMax<qint64>(0, a - from);
    *hi = qMax(*lo, b - from);
    QByteArray out(int(length), '\0');
    if (b > a) {
        const QByteArray got = region.sent(a, b - a);
        out.replace(int(*lo), got.size(), got);
    }
    return out;
}

class AudioCheck
{
public:
    AudioCheck(DiscReader &disc, QVector<Region> regions, std::function<bool()> cancelled,
               std::function<void(int)> progress)
        : m_disc(disc), m_regions(std::move(regions)), m_cancelled(std::move(cancelled)),
          m_progress(std::move(progress)) {}

    // Drives read (and write) audio a constant number of samples early or late, often
    // by hundreds: the offset is found once on a stretch of sound, as ripping tools do,
    // and the whole disc compared at it. Periodic sound matches at more than one
    // offset, so the few nearest candidates are tried in turn.
    ResultCode run(int *badTrack, int *offset)
    {
        *badTrack = 0;
        *offset = 0;
        if (m_regions.isEmpty())
            return Result::Ok; // a disc of data tracks alone: nothing to find an offset on
        QVector<int> candidates;
        int probeTrack = 0;
        ResultCode code = findOffsets(&candidates, &probeTrack);
        if (code == Result::Cancelled)
            return code;
        if (Result::failed(code)) {
            // A sector the disc cannot give back is the disc's fault; a drive that
            // stopped answering says nothing about the disc.
            if (mediumError(code))
                *badTrack = probeTrack + 1;
            return code;
        }
        if (candidates.isEmpty()) {
            // Nothing on the disc matches what was sent near where it should be.
            qCWarning(lcAudioCd) << "no stretch of track" << probeTrack + 1 << "read back matches what was sent";
            *badTrack = probeTrack + 1;
            return Result::Ok;
        }
        int firstBad = -2; // -2: no candidate tried yet; -1: tried, no track to name
        ResultCode firstCode = Result::Ok;
        for (const int k : qAsConst(candidates)) {
            int bad = -1;
            code = compareAll(k, &bad);
            if (code == Result::Cancelled)
                return code;
            if (bad < 0 && !Result::failed(code)) {
                *offset = k;
                qCInfo(lcAudioCd) << "audio read back alike at an offset of" << k << "samples";
                return Result::Ok;
            }
            if (firstBad == -2) {
                firstBad = bad;
                firstCode = code;
            }
        }
        *badTrack = firstBad + 1;
        return firstCode;
    }

    static constexpr int kSearch = 3000; // samples either way

private:
    static bool mediumError(ResultCode code) { return Result::isMediumError(code); }

    bool readBack(quint32 lba, quint16 count, QByteArray *data, ResultCode *code)
    {
        *data = m_disc.readAudioSectors(lba, count, code);
        return !Result::failed(*code) && data->size() == count * audio::kSectorBytes;
    }

    // Windows of sound across the disc, each searched for the offsets where the read-
    // back matches what was sent. One window that matches at a single offset settles
    // it; sound that repeats (a steady tone) matches at several, which are kept to be
    // tried in turn. No match anywhere: the disc differs where the first such window
    // lies. A window (nearly) silent on either side says nothing and is passed over; a
    // disc of silence reads alike at any offset.
    ResultCode findOffsets(QVector<int> *candidates, int *probeTrack)
    {
        constexpr quint16 kWindow = 8;      // 4,704 samples
        constexpr int kMaxWindows = 48;      // searched at most, spread over the disc
        constexpr int kMaxMatches = 8;       // more in one window: a repeating sound
        const qint64 margin = kSearch * kSampleBytes;
        const qint64 window = qint64(kWindow) * audio::kSectorBytes;
        // A little sound in a window fixes where it lies; silence alone matches anywhere.
        const auto nearSilent = [](const QByteArray &bytes) { return bytes.count('\0') > bytes.size() * 15 / 16; };
        qint64 sectors = 0;
        for (const Region &region : qAsConst(m_regions))
            sectors += region.end - region.first;
        const qint64 stride = qMax<qint64>(kWindow, sectors / kMaxWindows) * audio::kSectorBytes;
        QVector<int> ambiguous;
        int mismatchTrack = -1;
        // Where one track meets the next, sound usually changes (a tone ends, a pause
        // begins): windows there come first, as they rarely repeat.
        QVector<std::pair<const Region *, qint64>> windows;
        for (int i = 1; i < m_regions.size(); ++i)
            windows.append({&m_regions.at(i), (qint64(m_regions.at(i).first) - kWindow / 2) * audio::kSectorBytes});
        for (const Region &region : qAsConst(m_regions)) {
            const qint64 first = (region.begin() + audio::kSectorBytes - 1) / audio::kSectorBytes * audio::kSectorBytes;
            for (qint64 at = first; at < region.begin() + region.bytes(); at += stride)
                windows.append({&region, at});
        }
        for (const auto &[regionAt, at] : qAsConst(windows)) {
            const Region &region = *regionAt;
            // Far enough inside what was sent for the whole search.
            if (at < region.sentBegin + margin || at + window > region.sentEnd - margin)
                continue;
            {
                if (m_cancelled && m_cancelled())
                    return Result::Cancelled;
                qint64 lo = 0, hi = 0;
                const QByteArray sent = sentAt(region, at - margin, window + 2 * margin, &lo, &hi);
                if (nearSilent(sent.mid(int(margin), int(window))))
                    continue;
                QByteArray back;
                ResultCode code = Result::Ok;
                if (!readBack(quint32(at / audio::kSectorBytes), kWindow, &back, &code)) {
                    *probeTrack = region.track;
                    return code;
                }
                if (nearSilent(back))
                    continue;
                QVector<int> matches;
                for (int step = 0; step <= 2 * kSearch && matches.size() <= kMaxMatches; ++step) {
                    const int k = step % 2 ? (step + 1) / 2 : -step / 2;
                    if (memcmp(back.constData(), sent.constData() + margin + k * kSampleBytes, size_t(window)) == 0)
                        matches.append(k);
                }
                if (matches.size() == 1) {
                    *candidates = matches;
                    return Result::Ok;
                }
                if (matches.isEmpty() && mismatchTrack < 0)
                    mismatchTrack = region.track;
                for (const int k : qAsConst(matches))
                    if (!ambiguous.contains(k) && ambiguous.size() < kMaxMatches)
                        ambiguous.append(k);
            }
        }
        if (!ambiguous.isEmpty()) {
            *candidates = ambiguous;
            return Result::Ok;
        }
        if (mismatchTrack >= 0) {
            *probeTrack = mismatchTrack;
            return Result::Ok; // nothing matched: no candidate
        }
        candidates->append(0);
        return Result::Ok;
    }

    // Every region read back and compared at offset k: what is read at a byte was sent
    // k samples further on. Samples the offset pushes past a region's ends are not
    // compared (the drive gives what lies beyond, which nobody sent).
    ResultCode compareAll(int k, int *badTrack)
    {
        *badTrack = -1;
        int reported = -1;
        for (const Region &region : qAsConst(m_regions)) {
            if (region.track != reported && m_progress)
                m_progress(reported = region.track);
            for (quint32 at = region.first; at < region.end; at += kReadChunk) {
                if (m_cancelled && m_cancelled())
                    return Result::Cancelled;
                const quint16 count = quint16(qMin<quint32>(kReadChunk, region.end - at));
                QByteArray back;
                ResultCode code = Result::Ok;
                if (!readBack(at, count, &back, &code)) {
                    if (mediumError(code) || !Result::failed(code))
                        *badTrack = region.track;
                    return code;
                }
                qint64 lo = 0, hi = 0;
                const QByteArray sent = sentAt(region, qint64(at) * audio::kSectorBytes + k * kSampleBytes,
                                               back.size(), &lo, &hi);
                if (hi > lo && memcmp(back.constData() + lo, sent.constData() + lo, size_t(hi - lo)) != 0) {
                    qCWarning(lcAudioCd) << "track" << region.track + 1 << "differs near sector" << at
                                         << "at an offset of" << k << "samples";
                    *badTrack = region.track;
                    return Result::Ok;
                }
            }
        }
        return Result::Ok;
    }

    DiscReader &m_disc;
    QVector<Region> m_regions;
    std::function<bool()> m_cancelled;
    std::function<void(int)> m_progress;
};
} // namespace

QByteArray wavHeader(qint64 bytes)
{
    QByteArray h(44, '\0');
    memcpy(h.data(), "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + bytes), h.data() + 4);
    memcpy(h.data() + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h.data() + 16);
    qToLittleEndian<quint16>(1, h.data() + 20);  // PCM
    qToLittleEndian<quint16>(2, h.data() + 22);  // stereo
    qToLittleEndian<quint32>(44100, h.data() + 24);
    qToLittleEndian<quint32>(44100 * 4, h.data() + 28);
    qToLittleEndian<quint16>(4, h.data() + 32);
    qToLittleEndian<quint16>(16, h.data() + 34);
    memcpy(h.data() + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(bytes), h.data() + 40);
    return h;
}

bool isCdFormat(QIODevice &wav)
{
    quint32 length = 0;
    const qint64 at = findChunk(wav, "fmt ", &length);
    if (at < 0 || !wav.seek(at))
        return false;
    const QByteArray f = wav.read(16);
    return f.size() == 16 && qFromLittleEndian<quint16>(f.constData()) == 1
           && qFromLittleEndian<quint16>(f.constData() + 2) == 2 && qFromLittleEndian<quint32>(f.constData() + 4) == 44100
           && qFromLittleEndian<quint16>(f.constData() + 14) == 16;
}

QString trackAtOnceObstacle(const cue::Disc &disc)
{
    const audio::DiscLayout &layout = disc.layout;
    if (layout.dataTracks() > 0)
        return Velmora::tr("第 1 轨是数据轨道");
    if (disc.hasText())
        return Velmora::tr("CUE 表带有 CD-TEXT（TITLE、PERFORMER）");
    DiscStream stream(layout, disc.pieces);
    stream.open(QIODevice::ReadOnly);
    for (int k = 0; k < layout.tracks.size(); ++k) {
        const audio::DiscLayout::Track &t = layout.tracks.at(k);
        if (!t.moreIndexes.isEmpty())
            return Velmora::tr("第 %1 轨有 INDEX 02 或之后的索引").arg(k + 1);
        // The pause before it as the sheet has it: two seconds of silence, as the drive
        // makes it itself (before track 1, from LBA -150), or nothing else; sound there
        // before the first track is a hidden track.
        const qint64 pause = k == 0 ? qint64(t.start) + audio::kFirstPregapSectors : t.pause;
        bool silent = pause == audio::kPauseSectors;
        if (silent) {
            const qint64 from = (qint64(audio::kFirstPregapSectors) + t.start - pause) * audio::kSectorBytes;
            const QByteArray heard = stream.seek(from) ? stream.read(pause * audio::kSectorBytes) : QByteArray();
            silent = heard.size() == pause * audio::kSectorBytes
                     && std::all_of(heard.begin(), heard.end(), [](char c) { return c == 0; });
        }
        if (!silent && k == 0)
            return Velmora::tr("第 1 轨之前有隐藏的音轨");
        if (!silent)
            return Velmora::tr("第 %1 轨之前的间隔不是 2 秒的静音").arg(k + 1);
    }
    return QString();
}

// A sheet's audio tracks one at a time, each from its index 1 to where the next one's
// pause begins, with its control nibble, its ISRC and the disc's catalog number; the
// pauses are the drive's own.
static bool writeSheetTrackAtOnce(AudioTrackWriter &writer, Recorder &recorder, const std::function<bool()> &cancelled,
                                  ResultCode &reason, const WriteProgress &progress, Written &how)
{
    how.discAtOnce = false;
    const audio::DiscLayout &layout = how.layout;
    QVector<qint64> sizes;
    qint64 all = 0;
    for (const audio::DiscLayout::Track &t : layout.tracks) {
        sizes << t.bytes;
        all += t.bytes;
    }
    quint32 free = 0;
    ResultCode code = writer.freeSectors(&free);
    if (Result::failed(code) || audio::discSectors(sizes) > free) {
        reason = Result::failed(code) ? code : Result::NotEnoughSpace;
        return false;
    }
    bool stopped = false;
    Cancellable<DiscStream> stream(cancelled, &stopped, layout, how.pieces);
    qint64 before = 0;
    Recorder::TrayLock tray(recorder);
    for (int k = 0; k < layout.tracks.size(); ++k) {
        const audio::DiscLayout::Track &t = layout.tracks.at(k);
        if (cancelled && cancelled()) {
            reason = Result::Cancelled;
            break;
        }
        if (!stream.seek((qint64(audio::kFirstPregapSectors) + t.start) * audio::kSectorBytes)) {
            reason = Result::ImageUnreadable;
            how.failedTrack = k;
            break;
        }
        const auto written = [&](qint64 done) {
            if (progress.writing)
                progress.writing(k, before + done, all);
        };
        written(0);
        code = writer.addAudioTrack(stream, t.bytes, written, {t.control, t.isrc, layout.catalog});
        before += t.bytes;
        if (Result::failed(code)) {
            reason = stopped ? Result::Cancelled : code;
            how.failedTrack = k;
            qCWarning(lcAudioCd) << "writing track" << k + 1 << "failed:" << resultText(code);
            break;
        }
    }
    if (!closeTrackAtOnce(writer, recorder, how, reason, progress))
        return false;
    return reason == Result::Ok && writer.tracksWritten() == layout.tracks.size();
}

bool writeDiscImage(const cue::Disc &disc, const DriveRef &drive, const std::function<bool()> &cancelled,
                    ResultCode *why, const WriteProgress &progress, const cdtext::Album &text, Written *written)
{
    Written scratchHow;
    Written &how = written ? *written : scratchHow;
    how = Written();
    ResultCode scratch = Result::Ok;
    ResultCode &reason = why ? *why : scratch;
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
    reason = code;
    if (!recorder)
        return false;
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    code = writer.prepareMedia();
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "the disc cannot take the image:" << resultText(code);
        reason = code;
        return false;
    }
    bool discAtOnce = false, withText = false;
    writer.discAtOnceSupport(&discAtOnce, &withText);
    // A sheet says where every pause and index lies, which disc at once writes as it
    // says; track at once only where its pauses are the ones track at once makes.
    if (!discAtOnce && !trackAtOnceObstacle(disc).isEmpty()) {
        reason = Result::NoDiscAtOnce;
        return false;
    }
    if (progress.ready)
        progress.ready(*recorder);
    how.layout = disc.layout;
    how.pieces = disc.pieces;
    how.data = disc.data;
    if (!discAtOnce) {
        qCWarning(lcAudioCd) << "the recorder cannot write this CD disc at once: the sheet's tracks go track at once";
        if (!writeSheetTrackAtOnce(writer, *recorder, cancelled, reason, progress, how))
            return false;
    } else if (!writeLaidOut(writer, *recorder, cancelled, reason, progress, text, withText, how)) {
        return false;
    }
    if (progress.finished)
        progress.finished(*recorder);
    return true;
}

// The data tracks read back (from LBA 0 to their end: 2048-byte sectors for Mode 1,
// whole sectors for Mode 2, whose sub-headers and error correction were the image's)
// and compared with what was sent; badTrack the first data track where they differ.
static ResultCode compareDataTrack(DiscReader &disc, const Written &how, const std::function<bool()> &cancelled,
                                   int *badTrack)
{
    const qint64 sectors = how.layout.dataEnd();
    const int bytes = how.layout.dataSectorBytes();
    const bool raw = bytes != 2048;
    DataTrackStream sent(sectors + audio::kFirstPregapSectors, how.data, bytes);
    // 32 sectors a READ: what every host adapter takes (a USB drive's limit is small);
    // 27 whole sectors keep a raw read under 64 KiB.
    const qint64 piece = raw ? 27 : 32;
    for (qint64 at = 0; at < sectors; at += piece) {
        if (cancelled && cancelled())
            return Result::Cancelled;
        const int n = int(qMin(piece, sectors - at));
        ResultCode why = Result::Ok;
        QByteArray got = raw ? disc.readRawSectors(quint32(at), n, &why) : disc.readSectors(quint32(at), n, &why);
        if (got.isEmpty() && Result::failed(why) && !Result::isMediumError(why))
            return why; // the drive does not answer: the disc is not judged
        if (raw && got.size() == n * DiscReader::kAudioSectorBytes) {
            // The drive writes sync and header itself: only what follows them was sent.
            QByteArray own;
            own.reserve(n * bytes);
            for (int i = 0; i < n; ++i)
                own.append(got.constData() + i * DiscReader::kAudioSectorBytes + 16, bytes);
            got = own;
        }
        sent.seek((audio::kFirstPregapSectors + at) * bytes);
        const QByteArray expected = sent.read(n * bytes);
        if (got != expected) {
            // Named by the track of the first sector that differs.
            int i = 0;
            while (i + 1 < n && got.mid(i * bytes, bytes) == expected.mid(i * bytes, bytes))
                ++i;
            *badTrack = how.layout.trackAt(quint32(at + i)) + 1;
            return Result::Ok;
        }
    }
    return Result::Ok;
}

ResultCode verifyAudioTracks(const QStringList &wavPaths, const DriveRef &drive,
                             const std::function<bool()> &cancelled, const std::function<void(int track)> &progress,
                             int *badTrack, const Written &how, int *offsetFound)
{
    *badTrack = 0;
    int scratchOffset = 0;
    int &offset = offsetFound ? *offsetFound : scratchOffset;
    offset = 0;
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
    if (!recorder)
        return code;
    QVector<Region> regions;
    const bool dataFirst = how.discAtOnce && how.layout.dataTracks() > 0;
    if (dataFirst) {
        DiscReader disc(*recorder);
        code = compareDataTrack(disc, how, cancelled, badTrack);
        if (code != Result::Ok || *badTrack)
            return code;
    }
    if (how.discAtOnce) {
        // One stream from LBA 0 to the lead-out, cut into its tracks for naming them.
        auto stream = std::make_shared<DiscStream>(how.layout, how.pieces);
        stream->open(QIODevice::ReadOnly);
        const qint64 pregap = qint64(audio::kFirstPregapSectors) * audio::kSectorBytes;
        for (int i = 0; i < how.layout.tracks.size(); ++i) {
            Region region;
            region.track = i;
            region.first = i == 0 ? 0 : how.layout.tracks.at(i).start - how.layout.tracks.at(i).pause;
            region.end = i + 1 < how.layout.tracks.size()
                             ? how.layout.tracks.at(i + 1).start - how.layout.tracks.at(i + 1).pause
                             : how.layout.leadOut;
            if (how.layout.tracks.at(i).data)
                continue; // compared as data, above
            // Samples shifted by the drive's offset are never taken from a data track.
            region.sentBegin = dataFirst ? qint64(how.layout.dataEnd()) * audio::kSectorBytes : 0;
            region.sentEnd = qint64(how.layout.leadOut) * audio::kSectorBytes;
            region.sent = [stream, pregap](qint64 from, qint64 length) {
                stream->seek(pregap + from);
                return stream->read(length);
            };
            regions.append(region);
        }
    } else {
        // Track at once: each track's samples and the silence that padded them, where
        // the disc's table of contents puts the track; from its WAV, or from a sheet's
        // layout (how) where no WAVs are given.
        std::shared_ptr<DiscStream> sheet;
        if (wavPaths.isEmpty()) {
            sheet = std::make_shared<DiscStream>(how.layout, how.pieces);
            sheet->open(QIODevice::ReadOnly);
        }
        const int count = sheet ? how.layout.tracks.size() : wavPaths.size();
        for (int i = 0; i < count; ++i) {
            auto wav = std::make_shared<QFile>(sheet ? QString() : wavPaths.at(i));
            PcmSpan span;
            if (sheet) {
                span.valid = true;
                span.offset = (qint64(audio::kFirstPregapSectors) + how.layout.tracks.at(i).start) * audio::kSectorBytes;
                span.bytes = how.layout.tracks.at(i).bytes;
            } else if (wav->open(QIODevice::ReadOnly)) {
                span = findPcmData(*wav);
            }
            QIODevice *source = sheet ? static_cast<QIODevice *>(sheet.get()) : wav.get();
            ScsiResult info;
            code = recorder->runWaiting(mmc::readTrackInformation(quint32(i + 1)), {}, &info);
            const mmc::TrackInformation track = mmc::decodeTrackInformation(info.data);
            if (!span.valid || Result::failed(code) || !track.valid || track.size < audio::trackSectors(span.bytes)) {
                *badTrack = i + 1;
                return Result::failed(code) ? code : Result::Ok;
            }
            Region region;
            region.track = i;
            region.first = track.start;
            region.end = track.start + audio::trackSectors(span.bytes);
            region.sentBegin = region.begin();
            region.sentEnd = region.begin() + region.bytes();
            const qint64 base = region.begin();
            region.sent = [wav, sheet, source, span, base](qint64 at, qint64 length) {
                const qint64 from = at - base;
                QByteArray out(int(length), '\0');
                const qint64 samples = qBound<qint64>(0, span.bytes - from, length);
                if (samples > 0 && source->seek(span.offset + from)) {
                    const QByteArray got = source->read(samples);
                    out.replace(0, got.size(), got);
                }
                return out;
            };
            regions.append(region);
        }
    }
    DiscReader disc(*recorder);
    AudioCheck check(disc, regions, cancelled, progress);
    return check.run(badTrack, &offset);
}

ResultCode verifyExportedTracks(const QStringList &wavPaths, const QStringList &exportedFiles,
                                const std::function<bool()> &cancelled,
                                const std::function<void(int track)> &progress, int *badTrack, const Written &how)
{
    *badTrack = 0;
    // The data tracks come out as one image of their own (Mode 1 as an .iso, Mode 2 in
    // raw sectors as a .bin), the audio as WAVs.
    const bool dataFirst = how.discAtOnce && how.layout.dataTracks() > 0;
    QStringList exportedWavs;
    QString exportedData;
    for (const QString &file : exportedFiles) {
        if (file.endsWith(QLatin1String(".wav")))
            exportedWavs << file;
        else if (file.endsWith(QLatin1String(".iso")) || file.endsWith(QLatin1String(".bin")))
            exportedData = file;
    }
    const int first = dataFirst ? how.layout.dataTracks() : 0;
    if (dataFirst) {
        if (exportedData.isEmpty()) {
            *badTrack = 1; // the data track did not come out at all
            return Result::Ok;
        }
        DiscReader disc(exportedData);
        const ResultCode code = compareDataTrack(disc, how, cancelled, badTrack);
        if (code != Result::Ok || *badTrack)
            return code;
    }
    const int count = how.discAtOnce ? how.layout.tracks.size() - first : wavPaths.size();
    if (exportedWavs.size() != count) {
        *badTrack = qMin(exportedWavs.size(), count) + 1 + first;
        return Result::Ok;
    }
    // What was sent, as one stream (disc at once) or track by track, with the padding.
    QVector<PcmSpan> sourceSpans;
    QVector<DiscStream::Source> sources;
    for (const QString &path : wavPaths) {
        QFile wav(path);
        const PcmSpan span = wav.open(QIODevice::ReadOnly) ? findPcmData(wav) : PcmSpan();
        sourceSpans.append(span);
        sources.append({path, span.offset});
    }
    DiscStream disc(how.layout, how.discAtOnce ? how.pieces : DiscStream::piecesOf(how.layout, sources));
    disc.open(QIODevice::ReadOnly);
    constexpr qint64 kPiece = 1 << 20;
    qint64 discAt = qint64(audio::kFirstPregapSectors) * audio::kSectorBytes
                    + (how.discAtOnce && count > 0 ? qint64(how.layout.tracks.at(first).start) * audio::kSectorBytes : 0);
    for (int i = 0; i < count; ++i) {
        if (cancelled && cancelled())
            return Result::Cancelled;
        if (progress)
            progress(i + first);
        QFile exported(exportedWavs.at(i));
        const PcmSpan got = exported.open(QIODevice::ReadOnly) ? findPcmData(exported) : PcmSpan();
        if (!got.valid || got.bytes % audio::kSectorBytes != 0) {
            *badTrack = i + 1 + first;
            return Result::Ok;
        }
        QFile source(wavPaths.value(i));
        const PcmSpan sent = sourceSpans.value(i);
        if (!how.discAtOnce && (!sent.valid || !source.open(QIODevice::ReadOnly) || !source.seek(sent.offset)
                                || got.bytes != qint64(audio::trackSectors(sent.bytes)) * audio::kSectorBytes)) {
            *badTrack = i + 1 + first;
            return Result::Ok;
        }
        exported.seek(got.offset);
        for (qint64 done = 0; done < got.bytes;) {
            if (cancelled && cancelled())
                return Result::Cancelled;
            const qint64 n = qMin(kPiece, got.bytes - done);
            const QByteArray read = exported.read(n);
            QByteArray expected;
            if (how.discAtOnce) {
                disc.seek(discAt + done);
                expected = disc.read(n);
            } else {
                // The track's samples, then the silence that filled its last sector.
                expected = done < sent.bytes ? source.read(qMin(n, sent.bytes - done)) : QByteArray();
                expected.append(QByteArray(int(n - expected.size()), '\0'));
            }
            if (read.size() != n || read != expected) {
                *badTrack = i + 1 + first;
                return Result::Ok;
            }
            done += n;
        }
        discAt += got.bytes;
    }
    return Result::Ok;
}

} // namespace audiocd
