/*
 * Writes a CD described by a CUE sheet disc at once. The sheet is read, each audio file is reduced
 * to its PCM span, with ffmpeg first decoding audio that is not in CD format into a leased work
 * folder, and the disc is laid out. Its CD-TEXT is made showable on players, and runCopies then
 * burns each copy, reads it back if asked, and sums the copies up. Once the work folder exists,
 * returns go through end, which removes it.
 */
#include "jobs/cdimagejob.h"

#include "app/logging.h"
#include "app/paths.h"
#include "app/sleepinhibitor.h"
#include "app/translate.h"
#include "audiocd/audiocdengine.h"
#include "audiocd/cuesheet.h"
#include "jobs/audiocdjob.h"
#include "jobs/copies.h"
#include "tools/toolrunner.h"

#include <QFileInfo>

#include <memory>
#include <optional>

namespace jobs {

Outcome CdImageJob::run(JobObserver &observer)
{
    const QString burnFailed = Velmora::tr("刻录失败！");
    if (!m_params.drive.valid())
        return failed(burnFailed, Result::RecorderNotFound);
    // The hold lasts the whole run, so a drive already in use fails before the sheet is even read.
    const RecorderHold drive(m_params.drive, VirtualTask::AudioCd);
    const bool toVirtual = m_params.drive.isVirtual;
    if (!drive.valid())
        return failed(burnFailed, Result::DriveInUse);

    observer.stageText(Velmora::tr("正在读取 CUE 表"));
    const auto refused = [](const cue::Problem &problem) {
        return Outcome::failure(Velmora::tr("刻录失败：%1").arg(problem.text()), Result::CueSheetUnusable);
    };
    cue::Sheet sheet;
    cue::Problem problem;
    // An unreadable sheet is refused with its own problem text, before any folder is made or file
    // decoded.
    if (!cue::read(m_params.cueSheet, &sheet, &problem))
        return refused(problem);

    // Where each file's samples are. Raw files are taken whole; a CD-format WAV's data
    // chunk as it is; any other audio file is decoded into the work folder first.
    std::optional<JobFolderLease> lease;
    QString jobFolder;
    // The lease is dropped before the folder is removed. An empty jobFolder means nothing was
    // decoded, so nothing is removed.
    const auto end = [&](Outcome outcome) {
        if (!jobFolder.isEmpty()) {
            lease.reset();
            removeJobFolder(jobFolder);
        }
        return outcome;
    };
    QVector<cue::Samples> samples;
    // This first pass only counts the files to decode, so the stage text can read "2/3". A file
    // that cannot be opened is counted too; the second pass refuses it.
    int toDecode = 0;
    for (const cue::File &file : qAsConst(sheet.files)) {
        QFile wav(file.path);
        if (file.type == cue::FileType::Audio && !(wav.open(QIODevice::ReadOnly) && audiocd::isCdFormat(wav)))
            ++toDecode;
    }
    const auto process = std::make_unique<tools::ToolProcess>();
    int decoded = 0;
    for (const cue::File &file : qAsConst(sheet.files)) {
        // A non-audio file, such as a BIN, is taken whole: offset 0, length the file's size.
        cue::Samples s{file.path, 0, QFileInfo(file.path).size()};
        if (file.type == cue::FileType::Audio) {
            QFile wav(file.path);
            if (!wav.open(QIODevice::ReadOnly))
                return end(refused({file.line, Velmora::tr("无法读取文件 %1").arg(file.name)}));
            if (!audiocd::isCdFormat(wav)) {
                // The work folder is made lazily, on the first file that needs decoding.
                if (jobFolder.isEmpty()) {
                    jobFolder = makeJobTempDir(&lease);
                    if (jobFolder.isEmpty())
                        return failed(burnFailed, Result::FolderNotWritable);
                }
                observer.stageText(Velmora::tr("正在转码 %1/%2：%3").arg(decoded + 1).arg(toDecode).arg(file.name));
                observer.progress({decoded, toDecode});
                // Named by the file's place in the sheet: with a BIN first, the first decoded
                // audio file becomes "1.wav".
                s.path = jobFolder + QStringLiteral("/%1.wav").arg(samples.size());
                if (!tools::run(process.get(), QStringLiteral("ffmpeg"), audiocd::wavArguments(file.path, s.path),
                                "ffmpeg param:", cancelCheck())) {
                    // A failed decode is told apart: a cancel ends with the plain burn-failed
                    // text, a missing ffmpeg as a transcoding failure, and anything else names the
                    // sheet's line.
                    if (cancelRequested())
                        return end(failed(burnFailed));
                    if (tools::programPath(QStringLiteral("ffmpeg")).isEmpty())
                        return end(failed(Velmora::tr("音乐转码失败！"), Result::ToolMissing));
                    return end(refused({file.line, Velmora::tr("无法转码文件 %1").arg(file.name)}));
                }
                ++decoded;
                // The source is closed and the decoded WAV opened in its place, so findPcmData
                // reads the output.
                wav.close();
                wav.setFileName(s.path);
                if (!wav.open(QIODevice::ReadOnly))
                    return end(failed(burnFailed, Result::ImageUnreadable));
            }
            // CD-format and decoded WAVs alike are reduced to their data chunk's offset and
            // length.
            const audiocd::PcmSpan span = audiocd::findPcmData(wav);
            if (!span.valid)
                return end(refused({file.line, Velmora::tr("文件 %1 里没有音频").arg(file.name)}));
            s.offset = span.offset;
            s.bytes = span.bytes;
        }
        samples << s;
    }
    cue::Disc disc;
    if (!cue::layOut(sheet, samples, &disc, &problem))
        return end(refused(problem));
    // CD-TEXT as players show it: ISO 8859-1, an ASCII stand-in otherwise.
    cdtext::Album text;
    text.disc = {playerText(disc.text.disc.title, disc.text.disc.title),
                 playerText(disc.text.disc.performer, disc.text.disc.performer)};
    for (const cdtext::Entry &e : qAsConst(disc.text.tracks))
        text.tracks << cdtext::Entry{playerText(e.title, e.title), playerText(e.performer, e.performer)};

    const int count = disc.layout.tracks.size();
    QStringList exportedNames;
    const auto burnOnce = [&]() -> Outcome {
        setStage(Stage::WritingDisc);
        // Counted before writing so that virtualDisc picks out only this copy's files.
        const int exportedBefore = toVirtual ? DriveModel::current()->virtualRecorderExports().size() : 0;
        const int dataTracks = disc.layout.dataTracks();
        // Progress is paced like a real drive unless the virtual recorder runs unpaced. Data
        // tracks are kept out of the song count.
        AudioDiscRun run(observer, count, m_params.writeSpeed, !toVirtual || DriveModel::virtualRecorderPaced(), dataTracks);
        audiocd::Written how;
        ResultCode why = Result::Ok;
        std::optional<SleepInhibitor> awake; // from the first write until the disc is closed
        if (!toVirtual)
            awake.emplace(Velmora::tr("正在刻录光盘"));
        // Sleep is held off only for a real drive, and is released as soon as the write returns,
        // before the read-back.
        const bool wrote = audiocd::writeDiscImage(disc, m_params.drive, cancelCheck(), &why, run.progress, text, &how);
        awake.reset();
        // A recorder without disc at once gets a reason that names what keeps this sheet from
        // being written track at once.
        if (!wrote && why == Result::NoDiscAtOnce)
            return Outcome::failure(Velmora::tr("刻录失败：刻录机不能一次写入整张光盘，这张 CUE 表也无法逐轨刻录：%1")
                                        .arg(audiocd::trackAtOnceObstacle(disc)),
                                    why);
        if (!wrote) {
            return toVirtual ? failedOnVirtual(burnFailed, why) : failed(burnFailed, why);
        }
        setStage(Stage::Preparing);
        int badTrack = 0;
        int offset = 0;
        // On the virtual recorder the check reads the exported files; on a real drive it reads the
        // disc back, which also reports an offset.
        const QStringList exported = toVirtual ? AudioDiscRun::virtualDisc(observer, exportedBefore, &exportedNames)
                                               : QStringList();
        // Read back unless the user said not to ("刻录后校验").
        ResultCode checked = Result::Ok;
        if (m_params.verify)
            checked = toVirtual ? audiocd::verifyExportedTracks({}, exported, cancelCheck(), run.checking, &badTrack, how)
                                : audiocd::verifyAudioTracks({}, m_params.drive, cancelCheck(), run.checking, &badTrack, how,
                                                             &offset);
        // Without verify, a copy succeeds on the write alone.
        Outcome outcome = m_params.verify ? AudioDiscRun::checkOutcome(checked, badTrack, offset, dataTracks)
                                          : Outcome::success(Velmora::tr("刻录成功！"));
        if (outcome.ok()) {
            outcome.writtenAt = run.written;
            // A speed the drive chose itself turns the success into one with notes, and the note
            // is appended.
            if (!run.speedNote.isEmpty()) {
                outcome.status = Status::SucceededWithNotes;
                outcome.text += run.speedNote;
            }
        }
        return outcome;
    };
    // runCopies waits for each next blank with room for leadOut sectors. end removes the work
    // folder only after all copies, since every copy writes from the same WAVs.
    return end(runCopies(m_params.copies, m_params.drive, disc.layout.leadOut, observer, cancelCheck(),
                         [this] { setStage(Stage::Preparing); }, burnOnce,
                         m_params.verify ? Velmora::tr("刻录成功！校验通过") : Velmora::tr("刻录成功！"), burnFailed));
}

} // namespace jobs
