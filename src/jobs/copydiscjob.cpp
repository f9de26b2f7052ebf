#include "jobs/copydiscjob.h"

#include "app/logging.h"
#include "app/paths.h"
#include "app/translate.h"
#include "jobs/capacity.h"
#include "jobs/cdimagejob.h"
#include "jobs/copies.h"
#include "jobs/datadiscjob.h"
#include "jobs/disccontents.h"
#include "jobs/jobcontrol.h"
#include "jobs/savediscjob.h"
#include "jobs/writespeed.h"
#include "drive/discreader.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>

namespace jobs {

namespace {
// What the reading part says goes to the dialog, except where its files went: those are
// the copy's own business.
class ReadingObserver : public JobObserver
{
public:
    explicit ReadingObserver(JobObserver &to) : m_to(to) {}
    void progress(Progress progress) override { m_to.progress(progress); }
    void stageText(const QString &text) override { m_to.stageText(text); }
    void resultAt(const QString &, const QStringList &files) override { made = files; }
    QStringList made;

private:
    JobObserver &m_to;
};

// How fast the original gives its data, in kB/s: its first sectors read for two
// seconds or 16 MiB at most (the slowest part of a disc a drive spins at a constant
// rate); 0 when it cannot be read.
double readingRate(const DriveRef &drive, quint32 first, quint32 sectors)
{
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code, RecorderAccess::Shared);
    if (!recorder)
        return 0;
    DiscReader disc(*recorder);
    QElapsedTimer clock;
    qint64 bytes = 0;
    for (quint32 at = first; at < first + sectors && bytes < (16 << 20) && (!clock.isValid() || clock.elapsed() < 2000);) {
        const int n = int(qMin<quint32>(32, first + sectors - at));
        const QByteArray got = disc.readSectors(at, n, &code);
        if (got.size() != n * 2048)
            return 0; // a sector that needs reading again: the copy goes through an image
        at += quint32(n);
        // The first read waits for the disc to spin up: timed from after it.
        if (!clock.isValid())
            clock.start();
        else
            bytes += got.size();
    }
    const qint64 ms = qMax<qint64>(1, clock.elapsed());
    return double(bytes) / double(ms); // bytes per ms: kB/s
}

// How fast the recorder will write the blank disc in it, in kB/s, as the user chose it;
// 0 when it does not say.
double writingRate(const MediumInfo &medium, qint64 choice)
{
    const QVector<quint32> &speeds = medium.writeSpeeds;
    if (speeds.isEmpty())
        return 0;
    if (choice == kSafestSpeed)
        return speeds.last();
    return choice > 0 ? qMin<double>(choice, speeds.first()) : speeds.first();
}
} // namespace

bool CopyDiscJob::cancel()
{
    const bool stoppable = Job::cancel();
    std::lock_guard<std::mutex> hold(m_lock);
    return m_part ? m_part->cancel() : stoppable;
}

Stage CopyDiscJob::stage() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_part ? m_part->stage() : Job::stage();
}

Outcome CopyDiscJob::runPart(Job &part, JobObserver &observer)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_part = &part;
        if (cancelRequested())
            part.cancel();
    }
    Outcome outcome = part.run(observer);
    std::lock_guard<std::mutex> hold(m_lock);
    m_part = nullptr;
    return outcome;
}

Outcome CopyDiscJob::run(JobObserver &observer)
{
    const QString copyFailed = Velmora::tr("复制失败！");
    if (!m_params.source.valid() || m_params.source.isVirtual || !m_params.target.valid())
        return failed(copyFailed, Result::RecorderNotFound);
    observer.stageText(Velmora::tr("正在读取光盘目录"));
    const DiscContents disc = askDiscContents(m_params.source);
    if (disc.cssProtected)
        return Outcome::failure(Velmora::tr("复制失败：这张影片 DVD 受 CSS 加密保护，不能复制"), Result::MediumNotSupported);
    const DiscContents::Kind kind = disc.kind();
    // Audio and XA discs are CD images, written to CDs as their sheet says.
    const bool cd = kind == DiscContents::Kind::Audio || disc.cdImage();

    // One drive: the original out, a blank disc in. Two: the blank disc in the other
    // one, asked for there when it is not in yet.
    const bool oneDrive = m_params.source.id == m_params.target.id && !m_params.target.isVirtual;
    const auto blankWanted = [&](qint64 needed) {
        BlankWanted wanted;
        wanted.insert = oneDrive ? Velmora::tr("原盘已读取完毕，请取出原盘，放入一张空白光盘")
                                 : Velmora::tr("请在刻录机中放入一张空白光盘");
        wanted.notBlank = Velmora::tr("这张光盘不是空白光盘，请放入一张空白光盘");
        // CDs are sold by their minutes, DVDs and BDs by their gigabytes.
        wanted.tooSmall = cd ? Velmora::tr("这张光盘空间不足，请放入一张至少 %1 分钟的空白 CD").arg((needed + 75 * 60 - 1) / (75 * 60))
                             : Velmora::tr("这张光盘空间不足，请放入一张至少 %1 的空白光盘").arg(capacity::bytesText(needed * 2048));
        wanted.notCd = Velmora::tr("CD 只能复制到 CD-R 或 CD-RW，请放入一张空白 CD");
        wanted.cdOnly = cd;
        wanted.ejectFirst = oneDrive;
        return wanted;
    };
    const auto waitForTarget = [&](qint64 needed) {
        setStage(Stage::Preparing);
        // The recorder is the copy's while it waits, until the writing takes it.
        DriveReservation held(m_params.target);
        if (!held.valid())
            return Result::DriveInUse;
        return waitForBlank(m_params.target, needed, blankWanted(needed), observer, cancelCheck());
    };

    // A data disc or video DVD with two drives goes straight from one to the other
    // where the original reads faster than the copy is written: nothing is stored, and
    // it takes the time of one pass. Otherwise (one drive, an image to keep, several
    // copies, a disc that reads slowly or not at once) it goes through an image.
    const DiscTrack *track = disc.tracks.size() == 1 ? &disc.tracks.first() : nullptr;
    if (!oneDrive && m_params.keepImageIn.isEmpty() && m_params.copies == 1 && track && !track->audio && !track->mode2
        && disc.sessions <= 1 && !cd) {
        const quint32 sectors = disc.fileSystemSectors > 0 && disc.fileSystemSectors <= qint64(track->sectors)
                                    ? quint32(disc.fileSystemSectors) : track->sectors;
        const ResultCode blank = waitForTarget(sectors);
        if (blank != Result::Ok)
            return failed(copyFailed, blank);
        DriveReservation original(m_params.source);
        if (!original.valid())
            return failed(copyFailed, Result::DriveInUse);
        // A sector the original cannot give ends a copy under way: only where that costs
        // no disc (a rewritable one, image files) or the user chose to go on over such
        // sectors does the copy go without an image.
        const MediumInfo medium = m_params.target.isVirtual ? MediumInfo() : DriveModel::askMedium(m_params.target);
        const bool nothingLost = m_params.target.isVirtual || m_params.skipUnreadable
                                 || mmc::profile::isBlankable(medium.profile) || mmc::profile::isOverwritable(medium.profile);
        double reads = 0;
        if (nothingLost) {
            observer.stageText(Velmora::tr("正在测量原盘的读取速度"));
            reads = readingRate(m_params.source, track->start, sectors);
        }
        const double writes = m_params.target.isVirtual ? 0 : writingRate(medium, m_params.writeSpeed);
        // A fifth to spare: a drive reads slower where the disc is worn.
        const bool straight = reads > 0 && (m_params.target.isVirtual || (writes > 0 && reads >= 1.2 * writes));
        qCInfo(lcJobs) << "the original reads at" << qRound(reads) << "kB/s, the copy is written at" << qRound(writes)
                       << (straight ? "kB/s: straight from drive to drive" : "kB/s: through an image");
        if (straight) {
            DataDiscParams params;
            params.drive = m_params.target;
            params.sourceDrive = m_params.source;
            params.sourceFirst = track->start;
            params.sourceSectors = sectors;
            params.skipUnreadable = m_params.skipUnreadable;
            params.writeSpeed = m_params.writeSpeed;
            DataDiscJob writing(params);
            Outcome outcome = runPart(writing, observer);
            if (outcome.ok() && !writing.sourceUnreadable().isEmpty()) {
                outcome.status = Status::SucceededWithNotes;
                outcome.text += Velmora::tr("（原盘有 %1 个无法读取的扇区，已用 0 填充）").arg(writing.sourceUnreadable().size());
            }
            return outcome;
        }
    }

    std::optional<JobFolderLease> lease;
    const QString work = makeJobTempDir(&lease);
    if (work.isEmpty())
        return failed(copyFailed, Result::FolderNotWritable);
    struct Clear {
        std::optional<JobFolderLease> &lease;
        QString folder;
        ~Clear()
        {
            lease.reset();
            removeJobFolder(folder);
        }
    } clear{lease, work};

    // The original read, as "保存为映像" saves it: into the folder it is to be kept in
    // (under the disc's own name, free there), else into the work folder.
    const QString folder = m_params.keepImageIn.isEmpty() ? work : m_params.keepImageIn;
    SaveDiscParams reading;
    reading.drive = m_params.source;
    reading.folder = folder;
    if (m_params.keepImageIn.isEmpty())
        reading.name = QStringLiteral("disc");
    reading.skipUnreadable = m_params.skipUnreadable;
    reading.audio = m_params.audio;
    ReadingObserver readingObserver(observer);
    SaveDiscJob save(reading);
    const Outcome read = runPart(save, readingObserver);
    if (!read.ok()) {
        if (read.status == Status::Cancelled || cancelRequested())
            return failed(copyFailed);
        // The reading's own words, without the image the user did not ask for.
        const QString prefix = Velmora::tr("保存映像失败：");
        return read.text.startsWith(prefix) ? Outcome::failure(Velmora::tr("复制失败：%1").arg(read.text.mid(prefix.size())), read.code)
                                            : Outcome::failure(copyFailed, read.code);
    }
    const auto named = [&](const QString &suffix) -> QString {
        for (const QString &name : qAsConst(readingObserver.made))
            if (name.endsWith(suffix))
                return folder + QLatin1Char('/') + name;
        return QString();
    };
    const QString sheet = named(QStringLiteral(".cue"));
    const QString image = named(QStringLiteral(".iso"));
    qint64 needed = 0;
    for (const QString &name : qAsConst(readingObserver.made))
        needed += QFileInfo(folder + QLatin1Char('/') + name).size();
    needed = cd ? qint64(disc.end) : (needed + 2047) / 2048;

    const ResultCode blank = waitForTarget(needed);
    if (blank != Result::Ok)
        return failed(copyFailed, blank);

    // The copy written and read back against the image.
    std::unique_ptr<Job> writing;
    if (!sheet.isEmpty()) {
        CdImageParams params;
        params.drive = m_params.target;
        params.cueSheet = sheet;
        params.writeSpeed = m_params.writeSpeed;
        params.copies = m_params.copies;
        writing = std::make_unique<CdImageJob>(params);
    } else {
        DataDiscParams params;
        params.drive = m_params.target;
        params.imageFile = image;
        params.sectorsOfADisc = true;
        params.writeSpeed = m_params.writeSpeed;
        params.copies = m_params.copies;
        writing = std::make_unique<DataDiscJob>(params);
    }
    Outcome outcome = runPart(*writing, observer);

    // The image kept is said with the copy's result.
    if (!m_params.keepImageIn.isEmpty())
        observer.resultAt(m_params.keepImageIn, readingObserver.made);
    if (outcome.ok() && read.status == Status::SucceededWithNotes) {
        outcome.status = Status::SucceededWithNotes;
        outcome.text += Velmora::tr("（原盘有无法读取的扇区，已用 0 填充）");
    }
    return outcome;
}

} // namespace jobs
