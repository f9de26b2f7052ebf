#include "jobs/audiocdjob.h"
#include "app/translate.h"

#include "drive/mmc/cdtext.h"

#include "app/paths.h"
#include "app/sleepinhibitor.h"
#include "audiocd/audiocdengine.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "jobs/copies.h"
#include "jobs/writespeed.h"
#include "media/mediainforeader.h"
#include "tools/progressparsers.h"
#include "tools/toolrunner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <memory>
#include <optional>

namespace jobs {

bool showsOnPlayers(const QString &text)
{
    return cdtext::representable(text);
}

QString playerText(const QString &text, const QString &fallback)
{
    return cdtext::representable(text) ? text : cdtext::latin1Fallback(fallback);
}

AudioDiscRun::AudioDiscRun(JobObserver &observer, int tracks, qint64 writeSpeed, bool likeADrive, int dataTracks)
{
    const int songs = tracks - dataTracks;
    // The speed chosen is told once the recorder is ready; its buffer is watched while
    // it writes, and how fast it really went is asked before it is let go.
    progress.ready = [this, writeSpeed, likeADrive](Recorder &recorder) {
        if (!likeADrive)
            return;
        m_writer = &recorder;
        speedNote = applyWriteSpeed(recorder, writeSpeed);
    };
    progress.finished = [this, likeADrive](Recorder &recorder) {
        if (likeADrive)
            written = writtenAt(recorder);
        m_writer = nullptr;
    };
    progress.writing = [this, &observer, songs, dataTracks](int track, qint64 done, qint64 total) {
        if (track != m_said)
            observer.stageText((m_said = track) < dataTracks
                                   ? Velmora::tr("正在写入光盘：数据轨道")
                                   : Velmora::tr("正在写入光盘：第 %1/%2 首").arg(track - dataTracks + 1).arg(songs));
        Progress progress{done, total};
        progress.activity = Activity::Writing;
        progress.amount = done;
        progress.amountTotal = total;
        if (m_writer) {
            progress.profile = mmc::profile::CdR; // every CD's 1x is the same
            progress.blockBytes = 2352;
            progress.driveBuffer = m_writer->driveBufferFill();
        }
        observer.progress(progress);
    };
    progress.closing = [&observer] {
        observer.stageText(Velmora::tr("正在关闭光盘"));
        observer.progress({}); // the drive's closing cannot be counted
    };
    // The check may go over the tracks again at another offset: said only forwards.
    checking = [this, &observer, tracks, songs, dataTracks](int track) {
        if (track <= m_shown)
            return;
        m_shown = track;
        observer.progress({track, tracks});
        observer.stageText(track < dataTracks ? Velmora::tr("正在校验：数据轨道")
                                              : Velmora::tr("正在校验：第 %1/%2 首").arg(track - dataTracks + 1).arg(songs));
    };
}

QStringList AudioDiscRun::virtualDisc(JobObserver &observer, int exportedBefore, QStringList *exportedNames)
{
    const QStringList made = DriveModel::current()->virtualRecorderExports().mid(exportedBefore);
    for (const QString &file : made)
        *exportedNames << QFileInfo(file).fileName();
    // Every copy's files are named, the earlier ones too.
    observer.resultAt(virtualRecorderFolder(), *exportedNames);
    return made;
}

Outcome AudioDiscRun::checkOutcome(ResultCode checked, int badTrack, int offset, int dataTracks)
{
    if (badTrack > 0 && badTrack <= dataTracks)
        return Outcome::failure(Velmora::tr("校验失败：数据轨道与写入的不同"), checked);
    badTrack = badTrack > 0 ? badTrack - dataTracks : badTrack;
    if (checked == Result::Cancelled)
        return Outcome::success(Velmora::tr("刻录成功！（校验已取消）"));
    // A disc that could not be read at all is not a bad disc: the burn went through.
    if (badTrack == 0 && Result::failed(checked))
        return Outcome::success(Velmora::tr("刻录成功！（未能校验：%1）").arg(resultText(checked)));
    if (badTrack > 0 || Result::failed(checked))
        return Outcome::failure(Velmora::tr("校验失败：第 %1 首与写入的不同").arg(qMax(1, badTrack)), checked);
    // The recorder's sample offset, where it has one, is what the check allowed for.
    Outcome checkedOk = Outcome::success(offset == 0 ? Velmora::tr("刻录成功！校验通过")
                                                     : Velmora::tr("刻录成功！校验通过（刻录机读写偏移 %1 个采样）")
                                                           .arg(offset > 0 ? QStringLiteral("+%1").arg(offset) : QString::number(offset)));
    checkedOk.offsetSamples = offset;
    return checkedOk;
}

Outcome AudioCdJob::run(JobObserver &observer)
{
    const QString burnFailed = Velmora::tr("刻录失败！");
    // A CD holds tracks 1 to 99: a longer list is said before anything is decoded.
    if (m_sources.size() > kMaxCdTracks)
        return Outcome::failure(Velmora::tr("音乐CD最多只能有 %1 首曲目，请删掉 %2 首后再刻录")
                                    .arg(kMaxCdTracks)
                                    .arg(m_sources.size() - kMaxCdTracks),
                                Result::NotEnoughSpace);
    // The recorder first: a job that cannot have it makes nothing at all.
    if (!m_drive.valid())
        return failed(burnFailed, Result::RecorderNotFound);
    const RecorderHold drive(m_drive, VirtualTask::AudioCd);
    if (!drive.valid())
        return failed(burnFailed, Result::DriveInUse);

    std::optional<JobFolderLease> lease;
    const QString jobFolder = makeJobTempDir(&lease);
    // No work folder of our own can be made (the program's and the user's folders not
    // writable, or not ours alone): nothing is started.
    if (jobFolder.isEmpty())
        return failed(burnFailed, Result::FolderNotWritable);
    // Created and deleted on this thread, with the job.
    const auto process = std::make_unique<tools::ToolProcess>();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hhmmsszzz"));
    // Damaged files: those that failed the job, and those the user took as they are.
    struct Short
    {
        int index;
        qint64 convertedMs;
        qint64 playingMs;
    };
    QList<Short> shortFiles;
    QList<Short> acceptedShort;
    // Set once the disc is written: the speed the drive took when it was not the one
    // chosen, and how fast it really wrote.
    QString speedNote;
    std::optional<Outcome::WrittenAt> written;
    // A job that ends without a disc, cancelled or failed, takes its converted WAVs with it.
    const auto end = [&](Outcome outcome, bool clearTemporary = true) {
        // A damaged track burnt as far as it went says so in its row.
        if (outcome.ok()) {
            outcome.writtenAt = written;
            if (!speedNote.isEmpty()) {
                outcome.status = Status::SucceededWithNotes;
                outcome.text += speedNote;
            }
            for (const Short &cut : qAsConst(acceptedShort))
                observer.itemEnded(cut.index, cutShortRow(m_sources.at(cut.index), cut.convertedMs, cut.playingMs, true));
        }
        if (cancelRequested() || (!outcome.ok() && !keepFailedJobFolders())) {
            lease.reset();
            removeJobFolder(jobFolder);
        }
        if (clearTemporary)
            clearTemporaryFolders(lease);
        return outcome;
    };

    // Hours of decoding are wasted when the disc then cannot take the tracks: ask first.
    ResultCode why = Result::Ok;
    const audiocd::Room room = audiocd::checkRoom(m_sources, m_drive, &why, m_options.pauseSectors);
    if (room == audiocd::Room::TooLong)
        return end(failed(Velmora::tr("光盘空间不足，无法刻录全部曲目！"), why));
    if (room != audiocd::Room::Fits)
        return end(failed(burnFailed, why));

    // Counted in playing time decoded (in files where a file's length is not known), then
    // bytes written, then tracks checked.
    const int count = m_sources.size();
    QVector<qint64> playingMs;
    qint64 allMs = 0;
    for (const QString &source : qAsConst(m_sources)) {
        MediaInfoReader probe;
        probe.probe(source);
        playingMs << probe.audioDuration();
        allMs = playingMs.last() > 0 && allMs >= 0 ? allMs + playingMs.last() : -1;
    }
    qint64 decodedBefore = 0;
    int decoding = 0;
    QByteArray said; // what ffmpeg says of the file it decodes, its last words kept
    const auto decoded = [&](qint64 ms) {
        if (allMs <= 0) {
            observer.progress({decoding, count});
            return;
        }
        Progress progress{decodedBefore + qBound<qint64>(0, ms, playingMs.at(decoding)), allMs};
        progress.activity = Activity::Converting;
        progress.amount = progress.done;
        progress.amountTotal = allMs;
        observer.progress(progress);
    };
    QObject::connect(process.get(), &QProcess::readyReadStandardError, process.get(), [&] {
        const QByteArray bytes = process->readAllStandardError();
        said.append(bytes);
        said = said.right(4096);
        if (const std::optional<qint64> at = progress::transcodeTime(QString::fromLatin1(bytes)))
            decoded(*at * 10);
    });
    QStringList wavs;
    for (int i = 0; i < m_sources.size(); ++i) {
        observer.stageText(Velmora::tr("正在转码 %1/%2：%3").arg(i + 1).arg(count).arg(QFileInfo(m_sources.at(i)).fileName()));
        decoding = i;
        said.clear();
        decoded(0);
        const QString wav = jobFolder + QLatin1Char('/') + stamp + QLatin1Char('_') + QString::number(i)
                            + QStringLiteral(".wav");
        wavs << wav;
        const bool ran = tools::run(process.get(), QStringLiteral("ffmpeg"), audiocd::wavArguments(m_sources.at(i), wav),
                                    "ffmpeg param:", cancelCheck());
        said += process->readAllStandardError(); // what came after the last report
        if (!ran) {
            // The file that could not be decoded is named in its own row.
            const QString lastWords = tools::lastMeaningfulLine(said);
            if (!cancelRequested())
                observer.itemEnded(i, ItemResult{Status::Failed, Velmora::tr("无法转码此文件"), lastWords, 0});
            const ResultCode cause = tools::programPath(QStringLiteral("ffmpeg")).isEmpty() ? Result::ToolMissing
                                     : nearlyFull(jobFolder)                                 ? Result::DiskFull
                                                                                             : Result::Ok;
            // The temporary folders are cleared after a disc was attempted, not here.
            Outcome failure = failed(Velmora::tr("音乐转码失败！"), cause);
            if (cause == Result::Ok)
                failure.because = lastWords.isEmpty()
                                  ? Velmora::tr("无法转码“%1”").arg(QFileInfo(m_sources.at(i)).fileName())
                                  : Velmora::tr("无法转码“%1”：%2").arg(QFileInfo(m_sources.at(i)).fileName(), lastWords);
            return end(failure, false);
        }
        decodedBefore += qMax<qint64>(0, playingMs.at(i));
        // ffmpeg reads a damaged file to where it breaks and still ends well: the
        // samples it made are measured against the file's playing time.
        QFile made(wav);
        const audiocd::PcmSpan span = made.open(QIODevice::ReadOnly) ? audiocd::findPcmData(made) : audiocd::PcmSpan();
        const qint64 convertedMs = span.bytes * 1000 / (44100 * 4);
        if (cutShort(convertedMs, playingMs.at(i)))
            (m_options.acceptShort.contains(m_sources.at(i)) ? acceptedShort : shortFiles).append({i, convertedMs, playingMs.at(i)});
    }
    QObject::disconnect(process.get(), nullptr, nullptr, nullptr);
    if (!shortFiles.isEmpty()) {
        Outcome outcome = failed(Velmora::tr("转码失败：有文件已损坏"));
        for (const Short &cut : qAsConst(shortFiles)) {
            observer.itemEnded(cut.index, cutShortRow(m_sources.at(cut.index), cut.convertedMs, cut.playingMs));
            outcome.cutShort << m_sources.at(cut.index);
        }
        return end(outcome, false);
    }

    // One disc written from the WAVs and read back; a copy after the first starts from the
    // same WAVs.
    QStringList exportedNames;
    const auto burnOnce = [&]() -> Outcome {
        setStage(Stage::WritingDisc);
        const bool toVirtual = m_drive.isVirtual;
        const int exportedBefore = toVirtual ? DriveModel::current()->virtualRecorderExports().size() : 0;
        AudioDiscRun run(observer, count, m_options.writeSpeed, !toVirtual || DriveModel::virtualRecorderPaced());
        audiocd::Written how;
        std::optional<SleepInhibitor> awake; // from the first write until the disc is closed
        if (!toVirtual)
            awake.emplace(Velmora::tr("正在刻录光盘"));
        const bool wrote = audiocd::writeAudioTracks(wavs, m_drive, cancelCheck(), &why, run.progress, m_options, &how);
        awake.reset();
        speedNote = run.speedNote;
        written = run.written;
        if (!wrote) {
            // The virtual recorder's folder full or not writable: said with the folder.
            if (toVirtual && DriveModel::current()->virtualRecorderStoreError() != Result::Ok)
                return (failedOnVirtual(burnFailed, why));
            // The track the drive failed on is named, in its row and in the result.
            if (how.failedTrack >= 0 && !cancelRequested()) {
                observer.itemEnded(how.failedTrack, ItemResult{Status::Failed, Velmora::tr("写入此曲目时出错"), {}, 0});
                return (failed(Velmora::tr("刻录失败：第 %1 首写入时出错").arg(how.failedTrack + 1), why));
            }
            return (failed(burnFailed, why));
        }
        // The disc read back track by track and compared with what was sent: the virtual
        // recorder's disc from the WAVs it handed out.
        setStage(Stage::Preparing);
        int badTrack = 0;
        int offset = 0;
        ResultCode checked = Result::Ok;
        if (toVirtual) {
            checked = audiocd::verifyExportedTracks(wavs, AudioDiscRun::virtualDisc(observer, exportedBefore, &exportedNames),
                                                    cancelCheck(), run.checking, &badTrack, how);
        } else {
            checked = audiocd::verifyAudioTracks(wavs, m_drive, cancelCheck(), run.checking, &badTrack, how, &offset);
        }
        return AudioDiscRun::checkOutcome(checked, badTrack, offset);
    };
    // A next blank disc is waited for only when it can take the tracks (at least their
    // samples; the engine checks the pauses and lead-out as it writes).
    qint64 samples = 0;
    for (const QString &wav : qAsConst(wavs)) {
        QFile file(wav);
        if (file.open(QIODevice::ReadOnly))
            samples += audiocd::findPcmData(file).bytes;
    }
    return end(runCopies(m_options.copies, m_drive, samples / 2352, observer, cancelCheck(),
                         [this] { setStage(Stage::Preparing); }, burnOnce,
                         Velmora::tr("刻录成功！校验通过"), burnFailed));
}

} // namespace jobs
