#include "jobs/appendpoint.h"
#include "app/translate.h"

#include "app/logging.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "jobs/sectorcopy.h"
#include "iso/udfreader.h"

#include <QHash>

#include <algorithm>

#include <memory>

namespace jobs {

namespace {
// A UDF volume's recognition sequence after sector 16 of a session ("NSR02"/"NSR03").
bool holdsUdf(Recorder &recorder, quint32 sessionStart)
{
    const QByteArray area = dataSectorsOf(recorder)(sessionStart + 16, 16);
    for (int at = 0; at + 6 <= area.size(); at += 2048)
        if (area.mid(at + 1, 4) == "NSR0")
            return true;
    return false;
}
} // namespace

std::optional<Outcome> readAppendPoint(Recorder &recorder, AppendPoint *point, bool forWriting)
{
    const QString burnFailed = Velmora::tr("刻录失败！");
    AppendPoint at;
    quint16 current = mmc::profile::None;
    ResultCode code = recorder.loadedProfile(&current, 30'000);
    if (Result::failed(code))
        return Outcome::failure(burnFailed, code);
    at.overwritable = mmc::profile::isOverwritable(current);
    if (!at.overwritable) {
        mmc::DiscInformation disc;
        code = recorder.discInformation(&disc);
        if (Result::failed(code))
            return Outcome::failure(burnFailed, code);
        if (disc.valid && disc.discStatus == 0) {
            at.blank = true;
            *point = at;
            return std::nullopt;
        }
        if (!disc.valid || disc.discStatus != 1)
            return Outcome::failure(Velmora::tr("刻录失败：这张光盘已关闭，不能再添加文件"), Result::MediumNotBlank);
        // A session some burn left unfinished: the next track would join it, and readers
        // would mount its first track, not ours.
        if (disc.lastSessionState == 1)
            return Outcome::failure(Velmora::tr("刻录失败：光盘上有一个没有完成的区段，请先用原来的刻录程序完成它"),
                                    Result::MediumNotSupported);
        code = recorder.lastSessionStart(&at.treeAt);
        if (Result::failed(code))
            return Outcome::failure(burnFailed, code);
    }
    if (!isoread::readTree(dataSectorsOf(recorder), at.treeAt, &at.tree)) {
        // A sector that does not read says nothing of what the disc holds: never blank
        // for it (a rewritable one would be written over).
        if (dataSectorsOf(recorder)(at.treeAt + 16, 1).size() != 2048)
            return Outcome::failure(Velmora::tr("刻录失败：无法读取光盘上已有的文件"), Result::SourceReadFailed);
        const bool udfOnly = holdsUdf(recorder, at.treeAt);
        // A rewritable disc with no file system at all is as good as blank.
        if (at.overwritable && !udfOnly) {
            at.blank = true;
            *point = at;
            return std::nullopt;
        }
        if (udfOnly)
            return Outcome::failure(Velmora::tr("刻录失败：这张光盘只有 UDF 文件系统（如 Windows 的“实时文件系统”或摄像机的光盘），"
                                                "暂不支持向它添加文件"),
                                    Result::MediumNotSupported);
        return Outcome::failure(Velmora::tr("刻录失败：光盘上没有可以继续添加的文件系统"), Result::MediumNotSupported);
    }
    if (!at.tree.complete)
        return Outcome::failure(Velmora::tr("刻录失败：光盘上原有文件的目录无法完整读取，添加文件会让它们丢失"),
                                Result::SourceReadFailed);
    at.udf = holdsUdf(recorder, at.treeAt);
    at.descriptor = dataSectorsOf(recorder)(at.treeAt + 16, 1);
    if (at.overwritable) {
        // After the data already there, on a block of the largest medium's (BD's 32).
        at.start = (qMax<quint32>(at.tree.volumeSectors, 32) + 31) / 32 * 32;
        mmc::TrackInformation track;
        if (!Result::failed(recorder.nextWritableTrack(&track)) && track.valid && track.size > at.start)
            at.freeSectors = track.size - at.start;
    } else if (forWriting) {
        quint32 free = 0;
        code = recorder.nextSessionStart(&at.start, &free);
        if (code == Result::MediumNotSupported)
            return Outcome::failure(Velmora::tr("刻录失败：这张光盘不能再添加文件"), code);
        if (Result::failed(code))
            return Outcome::failure(burnFailed, code);
        at.freeSectors = free;
    } else {
        // The drive's next writable address without setting it up to write: the room as
        // the drive counts it (a CD's next lead-in and lead-out already taken off).
        mmc::TrackInformation track;
        code = recorder.nextWritableTrack(&track);
        if (Result::failed(code))
            return Outcome::failure(burnFailed, code);
        if (!track.valid || !track.nwaValid)
            return Outcome::failure(Velmora::tr("刻录失败：这张光盘不能再添加文件"), Result::MediumNotSupported);
        at.start = track.nextWritable;
        at.freeSectors = track.freeBlocks;
    }
    *point = at;
    return std::nullopt;
}

QVector<DiscEntry> topLevelEntries(const isoread::Tree &tree)
{
    QVector<DiscEntry> entries;
    QHash<QString, int> top;
    for (const isoread::Node &n : tree.nodes) {
        const int slash = n.path.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            top.insert(n.path, entries.size());
            entries.append(DiscEntry{n.name, n.folder, n.folder ? 0 : n.size, n.modified});
        } else if (!n.folder && n.linkTarget.isEmpty()) {
            const int i = top.value(n.path.left(slash), -1);
            if (i >= 0)
                entries[i].bytes += n.size;
        }
    }
    // As file managers list them: folders first, each by name.
    std::stable_sort(entries.begin(), entries.end(), [](const DiscEntry &a, const DiscEntry &b) {
        if (a.folder != b.folder)
            return a.folder;
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return entries;
}

DiscFiles readDiscFiles(const DriveRef &drive)
{
    DiscFiles files;
    files.driveId = drive.id;
    if (drive.isVirtual) {
        // Its disc is a new one for every task.
        files.state = DiscFiles::State::Blank;
        return files;
    }
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &files.result, RecorderAccess::Shared);
    if (!recorder)
        return files;
    AppendPoint point;
    if (const std::optional<Outcome> refused = readAppendPoint(*recorder, &point, false)) {
        files.result = refused->code;
        // No disc, or a drive that did not answer: nothing known of a disc.
        if (refused->code == Result::NoMedium || refused->code == Result::DriveGone
            || refused->code == Result::DriveNotResponding || refused->code == Result::PermissionDenied
            || refused->code == Result::DriveBusy) {
            return files;
        }
        files.state = DiscFiles::State::Refused;
        // A disc nothing can be added to (closed, or UDF only: Windows' live file system,
        // a camcorder's) is shown as it is, read-only: its last session's ISO 9660 tree,
        // else its UDF one.
        if (refused->code == Result::MediumNotSupported || refused->code == Result::MediumNotBlank) {
            quint32 start = 0, last = 0;
            quint16 profile = mmc::profile::None;
            (void)recorder->currentProfile(&profile);
            if (!mmc::profile::isOverwritable(profile))
                (void)recorder->lastSessionStart(&start);
            (void)recorder->lastRecordedSector(&last);
            isoread::Tree tree;
            if (isoread::readTree(dataSectorsOf(*recorder), start, &tree)
                || udfread::readTree(dataSectorsOf(*recorder), start, last, &tree)) {
                files.readOnly = true;
                files.volumeName = tree.volumeName;
                files.entries = topLevelEntries(tree);
            }
        }
        // The job's words are for a burn that failed; before one, the reason alone.
        const QString prefix = Velmora::tr("刻录失败：");
        files.refusal = refused->text.startsWith(prefix) ? refused->text.mid(prefix.size()) : refused->text;
        if (!files.refusal.isEmpty())
            files.refusal[0] = files.refusal.at(0).toUpper(); // a sentence of its own now
        return files;
    }
    files.overwritable = point.overwritable;
    if (point.blank) {
        files.state = DiscFiles::State::Blank;
        return files;
    }
    files.state = DiscFiles::State::Appendable;
    files.volumeName = point.tree.volumeName;
    files.entries = topLevelEntries(point.tree);
    files.usedSectors = point.start;
    files.freeSectors = point.freeSectors;
    files.udf = point.udf;
    return files;
}

} // namespace jobs
