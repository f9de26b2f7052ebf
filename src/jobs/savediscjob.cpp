#include "jobs/savediscjob.h"

#include "app/logging.h"
#include "app/newfile.h"
#include "app/translate.h"
#include "audiocd/audiocdengine.h"
#include "drive/discreader.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "iso/isoreader.h"
#include "jobs/disccontents.h"
#include "jobs/jobcontrol.h"
#include "jobs/sectorcopy.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QtEndian>

#include <memory>

namespace jobs {

namespace {

constexpr int kAudioSector = 2352;

QString msf(qint64 frames)
{
    return QStringLiteral("%1:%2:%3")
        .arg(frames / 75 / 60, 2, 10, QLatin1Char('0'))
        .arg(frames / 75 % 60, 2, 10, QLatin1Char('0'))
        .arg(frames % 75, 2, 10, QLatin1Char('0'));
}

QString quoted(QString text)
{
    return QLatin1Char('"') + text.replace(QLatin1Char('"'), QLatin1Char('\'')) + QLatin1Char('"');
}

// A name for files from a disc's own name: no folder separators or control characters.
QString fileNameFrom(QString name)
{
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    name = name.trimmed().left(100);
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name;
}

} // namespace

Outcome SaveDiscJob::run(JobObserver &observer)
{
    const QString saveFailed = Velmora::tr("保存映像失败！");
    if (!m_params.drive.valid() || m_params.drive.isVirtual)
        return failed(saveFailed, Result::RecorderNotFound);
    // No other job of ours writes or erases the disc while it is read.
    DriveReservation held(m_params.drive);
    if (!held.valid())
        return failed(saveFailed, Result::DriveInUse);
    observer.stageText(Velmora::tr("正在读取光盘目录"));
    ResultCode code = Result::Ok;
    // Shared: the desktop mounts a data disc as soon as it is in.
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(m_params.drive, &code, RecorderAccess::Shared);
    if (!recorder)
        return failed(saveFailed, code);
    const DiscContents disc = readDiscContents(*recorder);
    if (Result::failed(disc.result))
        return failed(saveFailed, disc.result);
    const DiscContents::Kind kind = disc.kind();
    if (kind == DiscContents::Kind::None)
        return failed(Velmora::tr("保存映像失败：刻录机中没有光盘"), Result::NoMedium);
    if (kind == DiscContents::Kind::Blank)
        return failed(Velmora::tr("保存映像失败：光盘是空白的"), Result::MediumNotSupported);
    // A film's disc reads as scrambled sectors, or not at all without the player's keys.
    if (disc.cssProtected)
        return Outcome::failure(Velmora::tr("保存映像失败：这张影片 DVD 受 CSS 加密保护，不能保存或复制"),
                                Result::MediumNotSupported);
    // A CD's data is saved in whole sectors, in one BIN with its music and a sheet, where
    // an ISO image alone would not hold the disc: XA Mode 2 data (a video CD's tracks, a
    // game's), data before music, several data tracks. A data disc alone is an ISO image
    // of its file system.
    const bool xa = disc.mode2();
    const int dataTracks = disc.tracks.size() - disc.audioTracks();
    const bool raw = disc.cdImage();
    if (disc.sessions > 1 || (dataTracks > 1 && !raw) || (kind == DiscContents::Kind::Mixed && disc.tracks.first().audio)
        || std::any_of(disc.tracks.begin(), disc.tracks.end(), [xa](const DiscTrack &t) { return !t.audio && t.mode2 != xa; }))
        return failed(Velmora::tr("保存映像失败：暂不能保存有多个区段或多个数据轨道的光盘"), Result::MediumNotSupported);

    // One name for all of the image's files, none of which may be taken.
    QString base = fileNameFrom(m_params.name);
    if (base.isEmpty())
        base = fileNameFrom(disc.text.disc.title.isEmpty() ? disc.label : disc.text.disc.title);
    if (base.isEmpty())
        base = QStringLiteral("disc-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const bool audio = kind == DiscContents::Kind::Audio || kind == DiscContents::Kind::Mixed;
    const bool wavs = audio && m_params.audio == AudioImage::WavCue;
    const bool sheetWanted = audio || raw;
    const auto namesFor = [&](const QString &stem) {
        QStringList names;
        if (kind != DiscContents::Kind::Audio)
            names << stem + (raw ? QStringLiteral(".bin") : QStringLiteral(".iso"));
        if (audio) {
            if (wavs) {
                for (const DiscTrack &t : disc.tracks)
                    if (t.audio)
                        names << stem + QStringLiteral("-%1.wav").arg(t.number, 2, 10, QLatin1Char('0'));
            } else if (!raw) {
                names << stem + QStringLiteral(".bin");
            }
        }
        if (sheetWanted)
            names << stem + QStringLiteral(".cue");
        return names;
    };
    QString stem;
    for (int n = 1; stem.isEmpty(); ++n) {
        const QString candidate = numberedName(base, n);
        const QStringList names = namesFor(candidate);
        if (std::none_of(names.begin(), names.end(), [this](const QString &name) {
                return QFileInfo::exists(m_params.folder + QLatin1Char('/') + name);
            }))
            stem = candidate;
    }

    // What is read: a data disc's track to its file system's end, a CD image's data
    // tracks whole to where the music's pause begins, the audio to the disc's end.
    QVector<const DiscTrack *> music, datas;
    for (const DiscTrack &t : disc.tracks)
        (t.audio ? music : datas) << &t;
    const DiscTrack *data = datas.isEmpty() ? nullptr : datas.first();
    const quint32 audioFrom = music.isEmpty() ? 0 : music.first()->start - (music.first() == &disc.tracks.first() ? 0 : music.first()->pause);
    const quint32 audioSectors = music.isEmpty() ? 0 : disc.end - audioFrom;
    quint32 dataSectors = 0;
    if (data && raw) {
        dataSectors = (music.isEmpty() ? disc.end : audioFrom) - data->start;
    } else if (data) {
        dataSectors = data->sectors;
        if (disc.fileSystemSectors > 0 && disc.fileSystemSectors <= qint64(data->sectors))
            dataSectors = quint32(disc.fileSystemSectors);
    }
    const qint64 total = qint64(dataSectors) * (raw ? kAudioSector : 2048) + qint64(audioSectors) * kAudioSector;

    setStage(Stage::Preparing);
    observer.stageText(Velmora::tr("正在读取光盘"));
    qint64 before = 0; // bytes of the files done
    // The disc's file system, read once when first needed: it names the files sectors
    // belong to.
    bool treeAsked = false, treeRead = false;
    isoread::Tree tree;
    const auto withTree = [&] {
        if (!treeAsked && data)
            treeRead = isoread::readTree(dataSectorsOf(*recorder), data->start, &tree);
        treeAsked = true;
        return treeRead;
    };
    const auto filesAt = [&](quint32 sector) {
        return data && sector < data->start + dataSectors && withTree() ? isoread::filesAt(tree, {sector}) : QStringList();
    };
    SectorCopy reader(*recorder, disc.profile, m_params.skipUnreadable, cancelCheck(), [&](qint64 done) {
        Progress progress{before + done, total};
        progress.activity = Activity::Reading;
        progress.amount = before + done;
        progress.amountTotal = total;
        progress.profile = disc.profile;
        progress.blockBytes = audio || raw ? kAudioSector : 2048;
        observer.progress(progress);
    });
    std::vector<std::unique_ptr<NewFile>> made;
    QStringList names;
    const auto fail = [&](ResultCode why) -> Outcome {
        if (why == Result::Cancelled || cancelRequested())
            return failed(saveFailed);
        // Only a sector that stopped the save is blamed; sectors skipped before a later
        // failure (a full folder, the drive gone) are not why.
        if (!m_params.skipUnreadable && !reader.unreadable.isEmpty()) {
            const quint32 sector = reader.unreadable.last();
            const QStringList files = filesAt(sector);
            const QString where = files.isEmpty() ? Velmora::tr("第 %1 扇区").arg(sector) : files.join(Velmora::tr("、"));
            return Outcome::failure(Velmora::tr("保存映像失败：光盘上 %1 无法读取").arg(where), why);
        }
        return failed(saveFailed, why);
    };
    const auto open = [&](const QString &name) -> NewFile * {
        auto file = std::make_unique<NewFile>();
        if (!file->create(m_params.folder, name)) {
            code = Result::fromOutputErrno(file->error());
            return nullptr;
        }
        names << name;
        made.push_back(std::move(file));
        return made.back().get();
    };

    NewFile *image = nullptr; // the data's image: a CD image's goes on with the music
    if (data && raw) {
        // A data track written track at once ends in run-out blocks no drive reads: the
        // last few sectors before each track's end that no file holds may be missing.
        QVector<quint32> ends;
        for (int k = 0; k < datas.size(); ++k) {
            const DiscTrack *next = k + 1 < datas.size() ? datas.at(k + 1) : nullptr;
            ends << (next ? next->start - next->pause : data->start + dataSectors);
        }
        reader.setMayBeUnreadable([ends, &withTree, &filesAt](quint32 lba) {
            const bool nearEnd = std::any_of(ends.begin(), ends.end(), [lba](quint32 end) { return lba < end && lba + 7 >= end; });
            return nearEnd && (!withTree() || filesAt(lba).isEmpty());
        });
    }
    if (data) {
        image = open(stem + (raw ? QStringLiteral(".bin") : QStringLiteral(".iso")));
        if (!image)
            return failed(saveFailed, code);
        code = reader.copy(data->start, dataSectors, raw ? SectorCopy::Kind::Raw : SectorCopy::Kind::Data, *image);
        if (code != Result::Ok)
            return fail(code);
        before += qint64(dataSectors) * (raw ? kAudioSector : 2048);
    }
    QString cue;
    if (sheetWanted) {
        if (!disc.catalog.isEmpty())
            cue += QStringLiteral("CATALOG %1\n").arg(QString::fromLatin1(disc.catalog));
        if (!disc.text.disc.performer.isEmpty())
            cue += QStringLiteral("PERFORMER %1\n").arg(quoted(disc.text.disc.performer));
        if (!disc.text.disc.title.isEmpty())
            cue += QStringLiteral("TITLE %1\n").arg(quoted(disc.text.disc.title));
        if (data) {
            // Every data track where it lies in the image, its pause held there too.
            cue += QStringLiteral("FILE %1 BINARY\n").arg(quoted(stem + QStringLiteral(".bin")));
            for (const DiscTrack *t : qAsConst(datas)) {
                cue += QStringLiteral("  TRACK %1 %2\n").arg(t->number, 2, 10, QLatin1Char('0'))
                           .arg(t->mode2 ? QStringLiteral("MODE2/2352") : QStringLiteral("MODE1/2352"));
                if (t->pause > 0 && t != data)
                    cue += QStringLiteral("    INDEX 00 %1\n").arg(msf(t->start - t->pause - data->start));
                cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(t->start - data->start));
            }
        }
        const auto trackLines = [&](const DiscTrack &t) {
            QString lines = QStringLiteral("  TRACK %1 AUDIO\n").arg(t.number, 2, 10, QLatin1Char('0'));
            const cdtext::Entry text = disc.text.tracks.value(t.number - 1);
            if (!text.title.isEmpty())
                lines += QStringLiteral("    TITLE %1\n").arg(quoted(text.title));
            if (!text.performer.isEmpty())
                lines += QStringLiteral("    PERFORMER %1\n").arg(quoted(text.performer));
            if (!t.isrc.isEmpty())
                lines += QStringLiteral("    ISRC %1\n").arg(QString::fromLatin1(t.isrc));
            return lines;
        };
        if (!audio) {
            // An XA data disc: its image and sheet are all.
        } else if (!wavs) {
            // The whole disc's music in one file (after an XA disc's data, in its image):
            // every index where it lies in it.
            const qint64 fileStart = raw && data ? qint64(audioFrom) - dataSectors : qint64(audioFrom);
            NewFile *bin = raw && data ? image : open(stem + QStringLiteral(".bin"));
            if (!bin)
                return failed(saveFailed, code);
            if (!(raw && data))
                cue += QStringLiteral("FILE %1 BINARY\n").arg(quoted(stem + QStringLiteral(".bin")));
            for (const DiscTrack *t : qAsConst(music)) {
                cue += trackLines(*t);
                if (t->pause > 0)
                    cue += QStringLiteral("    INDEX 00 %1\n").arg(msf(t->start - t->pause - fileStart));
                cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(t->start - fileStart));
            }
            code = reader.copy(audioFrom, audioSectors, SectorCopy::Kind::Audio, *bin);
            if (code != Result::Ok)
                return fail(code);
        } else {
            // A WAV per track, each from its own pause to the next one's: the form every
            // reader of sheets takes (a pause at the end of the file before is not).
            for (int k = 0; k < music.size(); ++k) {
                const DiscTrack &t = *music.at(k);
                const quint32 from = k == 0 ? audioFrom : t.start - t.pause;
                const quint32 to = k + 1 < music.size() ? music.at(k + 1)->start - music.at(k + 1)->pause : disc.end;
                const QString name = stem + QStringLiteral("-%1.wav").arg(t.number, 2, 10, QLatin1Char('0'));
                NewFile *wav = open(name);
                if (!wav)
                    return failed(saveFailed, code);
                if (!wav->write(audiocd::wavHeader(qint64(to - from) * kAudioSector)))
                    return failed(saveFailed, Result::fromOutputErrno(wav->error()));
                cue += QStringLiteral("FILE %1 WAVE\n").arg(quoted(name)) + trackLines(t);
                if (t.start > from)
                    cue += QStringLiteral("    INDEX 00 00:00:00\n");
                cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(t.start - from));
                code = reader.copy(from, to - from, SectorCopy::Kind::Audio, *wav);
                if (code != Result::Ok)
                    return fail(code);
                before += qint64(to - from) * kAudioSector;
            }
        }
        NewFile *sheet = open(stem + QStringLiteral(".cue"));
        if (!sheet)
            return failed(saveFailed, code);
        if (!sheet->write(cue.toUtf8()))
            return failed(saveFailed, Result::fromOutputErrno(sheet->error()));
    }

    // Sectors saved as zeros are listed beside the image, with the files they are in.
    QString listName;
    if (!reader.unreadable.isEmpty()) {
        listName = stem + QStringLiteral("-unreadable.txt");
        NewFile *list = open(listName);
        if (!list)
            return failed(saveFailed, code);
        QString text = Velmora::tr("以下扇区无法读取，映像中已用 0 填充：") + QLatin1Char('\n');
        for (quint32 s : qAsConst(reader.unreadable)) {
            const QStringList files = filesAt(s);
            text += QString::number(s) + (files.isEmpty() ? QString() : QStringLiteral("  ") + files.join(QStringLiteral(", ")))
                    + QLatin1Char('\n');
        }
        if (!list->write(text.toUtf8()))
            return failed(saveFailed, Result::fromOutputErrno(list->error()));
    }
    // Named only when every file is whole, in order, the sheet after its files: a sheet
    // is never there without them.
    QStringList paths;
    for (size_t i = 0; i < made.size(); ++i) {
        const QString path = made[i]->commit(NewFile::Naming::Exact);
        if (path.isEmpty()) {
            const ResultCode why = Result::fromOutputErrno(made[i]->error());
            for (const QString &done : qAsConst(paths))
                QFile::remove(done);
            return failed(saveFailed, why);
        }
        paths << path;
    }
    observer.resultAt(m_params.folder, names);
    if (!reader.unreadable.isEmpty())
        return Outcome::successWithNotes(Velmora::tr("映像已保存，但有 %1 个扇区无法读取，已用 0 填充（见 %2）")
                                             .arg(reader.unreadable.size())
                                             .arg(listName));
    return Outcome::success(Velmora::tr("映像已保存！"));
}

} // namespace jobs
