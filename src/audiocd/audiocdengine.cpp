#include "audiocd/audiocdengine.h"

#include "app/logging.h"
#include "app/paths.h"
#include "audiocd/audiotrackwriter.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "tools/toolrunner.h"
#include "media/mymediainfo.h"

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

PcmSpan findPcmData(QIODevice &wav)
{
    PcmSpan span;
    if (!wav.seek(0))
        return span;
    const QByteArray riff = wav.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return span;
    // Chunks follow one another: "fmt ", perhaps "LIST" and others, then "data".
    qint64 at = 12;
    while (wav.seek(at)) {
        const QByteArray header = wav.read(8);
        if (header.size() != 8)
            return span;
        const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("data")) {
            span.valid = true;
            span.offset = at + 8;
            // ffmpeg writing to a pipe leaves the length unset; the file's end decides.
            const qint64 available = wav.size() - span.offset;
            span.bytes = (length == 0 || length == 0xFFFFFFFFu || length > available) ? available : length;
            span.bytes -= span.bytes % 4; // whole stereo frames
            return span;
        }
        at += 8 + length + (length % 2);
    }
    return span;
}

Room checkRoom(const QStringList &sources, const QString &deviceId, ResultCode *why, int pauseSectors)
{
    ResultCode scratch = Result::Ok;
    ResultCode &reason = why ? *why : scratch;
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &code);
    reason = code;
    if (!recorder) {
        qCWarning(lcAudioCd) << "Failed to initialize recorder. Error:" << comErrorText(code);
        return Room::Unusable;
    }
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    code = writer.prepareMedia();
    quint32 free = 0;
    if (!Result::failed(code))
        code = writer.freeSectors(&free);
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "the disc cannot take audio tracks:" << comErrorText(code);
        reason = code;
        return Room::Unusable;
    }
    QVector<qint64> tracks;
    for (const QString &source : sources) {
        MyMediaInfo probe;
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

// The whole disc in one pass; cancelled is asked as the samples are read.
static bool writeDiscAtOnce(AudioTrackWriter &writer, Recorder &recorder, const QVector<DiscStream::Source> &sources,
                            const QVector<qint64> &sizes, const std::function<bool()> &cancelled, ResultCode &reason,
                            const WriteProgress &progress, const DiscOptions &options, bool withText, Written &how)
{
    how.discAtOnce = true;
    how.layout = audio::discAtOnceLayout(sizes, options.pauseSectors);
    quint32 free = 0;
    ResultCode code = writer.freeSectors(&free);
    if (Result::failed(code) || how.layout.leadOut > free) {
        qCWarning(lcAudioCd) << "the disc cannot take the tracks:" << how.layout.leadOut << "sectors needed," << free << "free";
        reason = Result::failed(code) ? code : Result::NotEnoughSpace;
        return false;
    }
    const QByteArray wanted = cdtext::packs(options.text);
    const QByteArray packs = withText ? wanted : QByteArray();
    how.withText = !packs.isEmpty();
    if (!withText && !wanted.isEmpty())
        qCWarning(lcAudioCd) << "the recorder writes no CD-TEXT: the disc goes without it";

    // Cancel is asked as the stream is read: the drive then stops part-way.
    class Cancellable : public DiscStream
    {
    public:
        Cancellable(audio::DiscLayout layout, QVector<Source> sources, std::function<bool()> cancelled)
            : DiscStream(std::move(layout), std::move(sources)), m_cancelled(std::move(cancelled)) {}
        bool stopped = false;
    protected:
        qint64 readData(char *data, qint64 maxSize) override
        {
            if (m_cancelled && m_cancelled()) {
                stopped = true;
                return -1;
            }
            return DiscStream::readData(data, maxSize);
        }
    private:
        std::function<bool()> m_cancelled;
    } stream(how.layout, sources, cancelled);
    const qint64 pregap = qint64(audio::kFirstPregapSectors) * audio::kSectorBytes;
    const qint64 total = stream.size() - pregap;
    Recorder::TrayLock tray(recorder);
    code = writer.writeDiscAtOnce(stream, how.layout, packs, [&](qint64 done) {
        if (progress.writing && done > pregap)
            progress.writing(how.layout.trackAt(quint32((done - pregap) / audio::kSectorBytes)), done - pregap, total);
    });
    if (Result::failed(code)) {
        reason = stream.stopped ? Result::Cancelled : code;
        qCWarning(lcAudioCd) << "writing the disc at once failed:" << comErrorText(code);
        // The drive is told the session is over, so it gives the disc back.
        recorder.finishInterruptedWrite();
        return false;
    }
    return true;
}

bool writeAudioTracks(const QStringList &wavPaths, const QString &deviceId,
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
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &code);
    if (!recorder) {
        qCWarning(lcAudioCd).noquote() << QStringLiteral("Failed to initialize recorder. Error: 0x%1").arg(code, 0, 16);
        reason = code;
        return false;
    }
    recorder->setClientName(QStringLiteral("ZezuvUZOrevar"));
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    quint16 media = 0;
    code = writer.currentPhysicalMediaType(&media);
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "FAILED audioWriter->get_CurrentPhysicalMediaType";
        reason = code;
        return false;
    }
    bool supported = false;
    if (Result::failed(writer.isCurrentMediaSupported(&supported)))
        return false;
    code = writer.prepareMedia();
    if (Result::failed(code)) {
        qCWarning(lcAudioCd) << "Failed audioWriter->PrepareMedia()";
        qCWarning(lcAudioCd) << comErrorText(code);
        reason = code;
        return false;
    }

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
        return writeDiscAtOnce(writer, *recorder, sources, sizes, cancelled, reason, progress, options, withText, how);
    }
    qCWarning(lcAudioCd) << "the recorder cannot write this CD disc at once: track at once, with a 2-second"
                            " pause before every track and no CD-TEXT";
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
                                        .arg(track.path).arg(code, 0, 16).arg(comErrorText(code));
            everyFile = false;
            reason = code;
            // A drive that is gone or a disc that is full takes no further tracks.
            if (code == Result::DriveGone || code == Result::NotEnoughSpace || code == Result::NoMedium)
                break;
            continue;
        }
        qCDebug(lcAudioCd) << "Added track:" << track.path;
    }

    qCDebug(lcAudioCd) << "Starting burn process...";
    if (writer.tracksWritten() > 0) {
        // Closed even after a failed file, so the tracks that were written play.
        if (progress.closing)
            progress.closing();
        code = writer.releaseMedia();
        if (Result::failed(code)) {
            qCWarning(lcAudioCd) << "FAILED audioWriter->ReleaseMedia()";
            qCWarning(lcAudioCd) << comErrorText(code);
            reason = code;
            return false;
        }
    }
    if (!everyFile || writer.tracksWritten() == 0)
        return false;
    qCDebug(lcAudioCd) << "Burn completed successfully!";
    return true;
}

// The disc-at-once disc from LBA 0 to its lead-out against the stream that was sent.
static ResultCode verifyDiscAtOnce(Recorder &recorder, const QStringList &wavPaths, const Written &how,
                                   const std::function<bool()> &cancelled,
                                   const std::function<void(int track)> &progress, int *badTrack)
{
    QVector<DiscStream::Source> sources;
    for (const QString &path : wavPaths) {
        QFile wav(path);
        const PcmSpan span = wav.open(QIODevice::ReadOnly) ? findPcmData(wav) : PcmSpan();
        sources.append({path, span.offset});
    }
    DiscStream sent(how.layout, sources);
    sent.seek(qint64(audio::kFirstPregapSectors) * audio::kSectorBytes);
    constexpr quint16 kChunk = 27;
    int reported = -1;
    for (quint32 at = 0; at < how.layout.leadOut; at += kChunk) {
        if (cancelled && cancelled())
            return Result::Cancelled;
        const int track = how.layout.trackAt(at);
        if (track != reported && progress)
            progress(reported = track);
        const quint16 count = quint16(qMin<quint32>(kChunk, how.layout.leadOut - at));
        ScsiResult r;
        const ResultCode code = recorder.runWaiting(mmc::readCdAudio(at, count), {}, &r);
        const QByteArray expected = sent.read(qint64(count) * audio::kSectorBytes);
        if (Result::failed(code) || r.data != expected) {
            // The first sector that differs names its track.
            int first = 0;
            while (first < count && r.data.mid(first * audio::kSectorBytes, audio::kSectorBytes)
                                        == expected.mid(first * audio::kSectorBytes, audio::kSectorBytes))
                ++first;
            *badTrack = how.layout.trackAt(at + quint32(first)) + 1;
            return code;
        }
    }
    return Result::Ok;
}

ResultCode verifyAudioTracks(const QStringList &wavPaths, const QString &deviceId,
                             const std::function<bool()> &cancelled, const std::function<void(int track)> &progress,
                             int *badTrack, const Written &how)
{
    *badTrack = 0;
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &code);
    if (!recorder)
        return code;
    if (how.discAtOnce)
        return verifyDiscAtOnce(*recorder, wavPaths, how, cancelled, progress, badTrack);
    for (int i = 0; i < wavPaths.size(); ++i) {
        if (cancelled && cancelled())
            return Result::Cancelled;
        if (progress)
            progress(i);
        QFile wav(wavPaths.at(i));
        const PcmSpan span = wav.open(QIODevice::ReadOnly) ? findPcmData(wav) : PcmSpan();
        ScsiResult info;
        code = recorder->runWaiting(mmc::readTrackInformation(quint32(i + 1)), {}, &info);
        const mmc::TrackInformation track = mmc::decodeTrackInformation(info.data);
        if (!span.valid || Result::failed(code) || !track.valid || track.size < audio::trackSectors(span.bytes)) {
            *badTrack = i + 1;
            return Result::failed(code) ? code : Result::Ok;
        }
        wav.seek(span.offset);
        // The track holds the samples, then silence to its end.
        constexpr quint16 kChunk = 27; // 63,504 bytes a read
        const quint32 sectors = audio::trackSectors(span.bytes);
        qint64 compared = 0;
        for (quint32 at = 0; at < sectors; at += kChunk) {
            const quint16 count = quint16(qMin<quint32>(kChunk, sectors - at));
            ScsiResult r;
            code = recorder->runWaiting(mmc::readCdAudio(track.start + at, count), {}, &r);
            if (Result::failed(code) || r.data.size() != count * audio::kSectorBytes) {
                *badTrack = i + 1;
                return code;
            }
            const qint64 samples = qBound<qint64>(0, span.bytes - compared, r.data.size());
            const QByteArray expected = wav.read(samples) + QByteArray(int(r.data.size() - samples), '\0');
            compared += r.data.size();
            if (r.data != expected) {
                *badTrack = i + 1;
                return Result::Ok;
            }
        }
    }
    return Result::Ok;
}

} // namespace audiocd
