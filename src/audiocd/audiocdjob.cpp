/*
 * Turns a job's source files into CD-format WAVs with ffmpeg and writes them to a blank CD, one
 * audio track per file. runAudioCdJob first asks checkRoom whether the probed playing times fit
 * the disc's free sectors. It then decodes every source into the job folder and hands the WAVs to
 * writeAudioTracks. writeAudioTracks finds each file's samples with findPcmData, checks the room
 * again with the exact byte counts, writes the tracks in order under a tray lock, and closes the
 * disc once at least one track is on.
 */
#include "audiocd/audiocdjob.h"

#include "app/paths.h"
#include "audiocd/audiotrackwriter.h"
#include "drive/burnerthread.h"
#include "drive/recorder.h"
#include "dvd/toolrunner.h"
#include "media/mymediainfo.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <cstdio>
#include <optional>

namespace audiocd {

QStringList wavArguments(const QString &source, const QString &target)
{
    // -ar, -ac and -c:a force 44.1 kHz, two channels and signed 16-bit little-endian samples
    // whatever the source holds, so each output frame is 4 bytes.
    return {QStringLiteral("-i"), source, QStringLiteral("-ar"), QStringLiteral("44100"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            target};
}

PcmSpan findPcmData(QIODevice &wav)
{
    PcmSpan span;
    // On any failed seek or short read the span stays invalid, with offset and bytes 0, so callers
    // must test valid before using it.
    if (!wav.seek(0))
        return span;
    const QByteArray riff = wav.read(12);
    // The RIFF header is "RIFF", a 4-byte size that is not checked, then "WAVE".
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return span;
    // Chunks follow one another: "fmt ", perhaps "LIST" and others, then "data".
    qint64 at = 12;
    while (wav.seek(at)) {
        const QByteArray header = wav.read(8);
        if (header.size() != 8)
            return span;
        // Each chunk header is a 4-byte id followed by the 4-byte little-endian length of its
        // body.
        const quint32 length = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("data")) {
            span.valid = true;
            span.offset = at + 8;
            // ffmpeg writing to a pipe leaves the length unset; the file's end decides.
            const qint64 available = wav.size() - span.offset;
            // For example, a data chunk header at 36 puts the samples at 44. A stated length of 0,
            // 0xFFFFFFFF or one past the file's end is replaced by what the file holds from there.
            span.bytes = (length == 0 || length == 0xFFFFFFFFu || length > available) ? available : length;
            // For example, 1003 bytes become 1000.
            span.bytes -= span.bytes % 4; // whole stereo frames
            return span;
        }
        // Chunk bodies are padded to even length: a "fmt " chunk of 16 bytes at 12 moves on to 36,
        // and a 5-byte chunk skips 8+5+1 = 14. The loop ends when a seek fails or a header comes
        // back short.
        at += 8 + length + (length % 2);
    }
    return span;
}

Room checkRoom(const QStringList &sources, const QString &deviceId)
{
    ResultCode code = Result::Ok;
    // The recorder is opened, the medium readied and its free sectors read. A failure at any of
    // these steps gives Unusable, never TooLong.
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &code);
    if (!recorder) {
        qWarning() << "Failed to initialize recorder. Error:" << comErrorText(code);
        return Room::Unusable;
    }
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    code = writer.prepareMedia();
    quint32 free = 0;
    if (!Result::failed(code))
        code = writer.freeSectors(&free);
    if (Result::failed(code)) {
        qWarning() << "the disc cannot take audio tracks:" << comErrorText(code);
        return Room::Unusable;
    }
    QVector<qint64> tracks;
    for (const QString &source : sources) {
        MyMediaInfo probe;
        probe.probe(source);
        // The duration is taken as milliseconds and multiplied before dividing, so the integer
        // division loses little. For example, 180000 ms gives 7,938,000 frames, which is
        // 31,752,000 bytes.
        tracks << probe.audioDuration() * 44100 / 1000 * 4;
    }
    // discSectors turns the per-track byte counts into the sectors the whole disc layout needs.
    const quint64 needed = audio::discSectors(tracks);
    qDebug() << "audio CD needs" << needed << "sectors, the disc has" << free;
    return needed <= free ? Room::Fits : Room::TooLong;
}

bool writeAudioTracks(const QStringList &wavPaths, const QString &deviceId)
{
    qDebug() << "开始刻录======================";
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &code);
    if (!recorder) {
        qWarning().noquote() << QStringLiteral("Failed to initialize recorder. Error: 0x%1").arg(code, 0, 16);
        return false;
    }
    recorder->setClientName(QStringLiteral("ZezuvUZOrevar"));
    AudioTrackWriter writer;
    writer.setRecorder(recorder.get());
    quint16 media = 0;
    // If either query fails, the write ends before the medium is prepared.
    if (Result::failed(writer.currentPhysicalMediaType(&media))) {
        qWarning() << "FAILED audioWriter->get_CurrentPhysicalMediaType";
        return false;
    }
    bool supported = false;
    if (Result::failed(writer.isCurrentMediaSupported(&supported)))
        return false;
    // prepareMedia has to come before freeSectors and addAudioTrack, as it does in checkRoom.
    code = writer.prepareMedia();
    if (Result::failed(code)) {
        printf("Failed audioWriter->PrepareMedia()\n");
        qWarning() << comErrorText(code);
        return false;
    }

    // Every file's samples are found first, so a disc that cannot take them all is
    // refused before its first track is written.
    struct Track { QString path; PcmSpan span; };
    QVector<Track> tracks;
    bool everyFile = true;
    // A file that cannot be opened or holds no samples is skipped and sets everyFile false, so the
    // result is false even when the others are written.
    for (const QString &path : wavPaths) {
        QFile wav(path);
        if (!wav.open(QIODevice::ReadOnly)) {
            qWarning() << "Failed to open file:" << path << "Error:" << wav.errorString();
            everyFile = false;
            continue;
        }
        // Only the samples go to the disc; the header would be a click at the start.
        const PcmSpan span = findPcmData(wav);
        if (!span.valid) {
            qWarning() << "Failed to add track:" << path << "(no WAV samples found)";
            everyFile = false;
            continue;
        }
        tracks.append({path, span});
    }
    QVector<qint64> sizes;
    for (const Track &t : qAsConst(tracks))
        sizes << t.span.bytes;
    quint32 free = 0;
    code = writer.freeSectors(&free);
    // This applies the same room rule as checkRoom, but with the exact sample bytes, and it
    // refuses before anything has been written.
    if (Result::failed(code) || audio::discSectors(sizes) > free) {
        qWarning() << "the disc cannot take the tracks:" << audio::discSectors(sizes)
                   << "sectors needed," << free << "free";
        return false;
    }

    // The tray stays locked while tray lives, through the writes and the close.
    Recorder::TrayLock tray(*recorder);
    for (const Track &track : qAsConst(tracks)) {
        QFile wav(track.path);
        // Each file is reopened and positioned at its samples, so addAudioTrack is given only the
        // span.bytes counted there.
        if (!wav.open(QIODevice::ReadOnly) || !wav.seek(track.span.offset)) {
            qWarning() << "Failed to open file:" << track.path << "Error:" << wav.errorString();
            everyFile = false;
            continue;
        }
        code = writer.addAudioTrack(wav, track.span.bytes);
        if (Result::failed(code)) {
            qWarning().noquote() << QStringLiteral("Failed to add track: %1 Error: 0x%2 Message: %3")
                                        .arg(track.path).arg(code, 0, 16).arg(comErrorText(code));
            everyFile = false;
            // A drive that is gone or a disc that is full takes no further tracks.
            if (code == Result::DriveGone || code == Result::NotEnoughSpace || code == Result::NoMedium)
                break;
            continue;
        }
        qDebug() << "Added track:" << track.path;
    }

    qDebug() << "Starting burn process...";
    // When no track was written there is nothing to close, so releaseMedia is skipped.
    if (writer.tracksWritten() > 0) {
        // Closed even after a failed file, so the tracks that were written play.
        code = writer.releaseMedia();
        if (Result::failed(code)) {
            printf("FAILED audioWriter->ReleaseMedia()\n");
            qWarning() << comErrorText(code);
            return false;
        }
    }
    // True needs every file written as a track. A partial disc is still closed but reported as a
    // failure.
    if (!everyFile || writer.tracksWritten() == 0)
        return false;
    qDebug() << "Burn completed successfully!";
    return true;
}

} // namespace audiocd

void BurnerThread::runAudioCdJob()
{
    const QString jobFolder = makeJobTempDir();
    std::optional<JobFolderLease> lease;
    // The lease on the job folder is passed to clearTemporaryFolders on the paths that reach it.
    lease.emplace(jobFolder);
    delete m_process;
    m_process = new QProcess;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hhmmsszzz"));
    startTicker();

    QStringList sources;
    QString deviceId;
    // Each parameter set adds one source, and the device is taken from the last one.
    for (const JobParams &params : qAsConst(m_paramList)) {
        sources << params.value(QStringLiteral("oriFilePath"));
        deviceId = params.value(QStringLiteral("deviceId"));
    }

    // Hours of decoding are wasted when the disc then cannot take the tracks: ask first.
    const audiocd::Room room = audiocd::checkRoom(sources, deviceId);
    // TooLong and Unusable both end the job before any decoding, each with its own message.
    if (room != audiocd::Room::Fits) {
        emit totalFailed(room == audiocd::Room::TooLong ? QStringLiteral("光盘空间不足，无法刻录全部曲目！")
                                                        : QStringLiteral("刻录失败！"));
        stopTicker();
        clearTemporaryFolders(lease);
        return;
    }

    QStringList wavs;
    for (int i = 0; i < sources.size(); ++i) {
        // Names are built from the job's start time and the source index, for example
        // jobFolder/143005123_0.wav, so the WAVs keep the sources' order.
        const QString wav = jobFolder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(i)
                            + QStringLiteral(".wav");
        wavs << wav;
        // A failed decode ends the job at once, and none of the WAVs already decoded is written.
        if (!tools::run(m_process, QStringLiteral("ffmpeg"), audiocd::wavArguments(sources.at(i), wav),
                        "ffmpeg param:")) {
            emit totalFailed(QStringLiteral("音乐转码失败！"));
            stopTicker();
            return;
        }
        QThread::msleep(1000);
    }
    // Connections from m_process's signals to this object are dropped once every file is decoded.
    disconnect(m_process, nullptr, this, nullptr);

    // writeAudioTracks gets only the WAVs and the device, so it runs with no cancel check, no
    // progress callbacks and the default disc options.
    if (audiocd::writeAudioTracks(wavs, deviceId))
        emit totalDone(QStringLiteral("刻录成功！"));
    else
        emit totalFailed(QStringLiteral("刻录失败！"));
    stopTicker();
    clearTemporaryFolders(lease);
}
