#include "jobs/disccontents.h"

#include "app/logging.h"
#include "app/translate.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "iso/isoreader.h"
#include "jobs/capacity.h"
#include "jobs/sectorcopy.h"

#include <QPointer>
#include <QtEndian>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

namespace jobs {

DiscContents::Kind DiscContents::kind() const
{
    if (profile == 0)
        return Kind::None;
    if (blank || tracks.isEmpty())
        return Kind::Blank;
    const int audio = audioTracks();
    if (audio == tracks.size())
        return Kind::Audio;
    if (audio > 0)
        return Kind::Mixed;
    return videoDvd ? Kind::VideoDvd : Kind::Data;
}

int DiscContents::audioTracks() const
{
    return int(std::count_if(tracks.begin(), tracks.end(), [](const DiscTrack &t) { return t.audio; }));
}

bool DiscContents::mode2() const
{
    return std::any_of(tracks.begin(), tracks.end(), [](const DiscTrack &t) { return t.mode2; });
}

bool DiscContents::cdImage() const
{
    const int data = tracks.size() - audioTracks();
    return mmc::profile::isCd(profile) && data > 0 && (mode2() || audioTracks() > 0 || data > 1);
}

QString DiscContents::describe() const
{
    const QString medium = mmc::profile::name(profile);
    switch (kind()) {
    case Kind::None:
        return Velmora::tr("没有光盘");
    case Kind::Blank:
        return Velmora::tr("空白 %1").arg(medium);
    case Kind::Audio:
    case Kind::Mixed: {
        const qint64 seconds = (qint64(end) - (tracks.isEmpty() ? 0 : tracks.first().start)) / 75;
        QStringList parts;
        parts << (kind() == Kind::Audio ? Velmora::tr("音乐 CD") : Velmora::tr("混合模式 CD（数据 + 音乐）"))
              << Velmora::tr("%1 首").arg(audioTracks())
              << QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        const QString title = text.disc.title.isEmpty() ? label : text.disc.title;
        if (!title.isEmpty())
            parts << (text.disc.performer.isEmpty() ? title : text.disc.performer + QStringLiteral(" – ") + title);
        return parts.join(QStringLiteral(" · "));
    }
    case Kind::Data:
    case Kind::VideoDvd: {
        QStringList parts;
        parts << (kind() == Kind::VideoDvd ? Velmora::tr("视频 %1").arg(medium)
                  : videoCd              ? Velmora::tr("视频 CD（VCD）")
                  : superVideoCd         ? Velmora::tr("超级视频 CD（SVCD）")
                                         : Velmora::tr("数据 %1").arg(medium));
        if (cssProtected)
            parts << Velmora::tr("受 CSS 加密保护");
        // An XA disc's size is its whole sectors' (a video CD's film lies outside its
        // file system, in form 2 sectors of 2324 bytes and more): what its image takes.
        const qint64 sectors = fileSystemSectors > 0 && !mode2() ? fileSystemSectors : qint64(end);
        parts << capacity::bytesText(sectors * (mode2() ? 2352 : 2048));
        if (tracks.size() > 1)
            parts << Velmora::tr("%1 个轨道").arg(tracks.size());
        if (!label.isEmpty())
            parts << label;
        return parts.join(QStringLiteral(" · "));
    }
    }
    return QString();
}

namespace {
int fromBcd(char v)
{
    return (quint8(v) >> 4) * 10 + (quint8(v) & 0x0F);
}

// The track a sector's Q sub-channel names (0 when it cannot be read or says none).
// About one sector in a hundred carries the catalog number or an ISRC instead of its
// position: then the next sector's is taken.
int qTrack(Recorder &recorder, quint32 lba, int *index)
{
    for (quint32 at = lba; at < lba + 3; ++at) {
        ScsiResult r;
        if (Result::failed(recorder.runWaiting(mmc::readCdQ(at), {}, &r)) || r.data.size() < 16)
            return 0;
        if ((quint8(r.data.at(0)) & 0x0F) != 1)
            continue;
        *index = fromBcd(r.data.at(2));
        return fromBcd(r.data.at(1));
    }
    return 0;
}

// Where a track's pause (index 0) begins: the first sector after the track
// before whose Q already names this track. Found by halving, as the marks are in order.
quint32 pauseOf(Recorder &recorder, const DiscTrack &previous, const DiscTrack &track)
{
    int index = -1;
    if (track.start == 0 || qTrack(recorder, track.start - 1, &index) != track.number || index != 0)
        return 0;
    quint32 low = previous.start + 1, high = track.start - 1; // high is in the pause
    while (low < high) {
        const quint32 middle = low + (high - low) / 2;
        if (qTrack(recorder, middle, &index) == track.number)
            high = middle;
        else
            low = middle + 1;
    }
    return track.start - high;
}

// ASCII characters a READ SUB-CHANNEL reply holds from byte 9 when its valid bit is set.
QByteArray subChannelText(Recorder &recorder, int format, int track, int length)
{
    ScsiResult r;
    if (Result::failed(recorder.runWaiting(mmc::readSubChannel(format, track), {}, &r)) || r.data.size() < 9 + length
        || !(quint8(r.data.at(8)) & 0x80))
        return QByteArray();
    const QByteArray text = r.data.mid(9, length);
    for (char c : text)
        if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z'))
            return QByteArray();
    return text;
}
} // namespace

DiscContents readDiscContents(Recorder &recorder)
{
    DiscContents contents;
    contents.result = recorder.loadedProfile(&contents.profile, 30'000);
    if (Result::failed(contents.result) || contents.profile == 0)
        return contents;
    mmc::DiscInformation disc;
    contents.result = recorder.discInformation(&disc);
    if (Result::failed(contents.result))
        return contents;
    contents.blank = disc.discStatus == 0;
    if (contents.blank)
        return contents;
    for (int number = disc.firstTrack; number <= disc.lastTrackInLastSession && number > 0; ++number) {
        ScsiResult r;
        if (Result::failed(recorder.runWaiting(mmc::readTrackInformation(quint32(number)), {}, &r)))
            break;
        const mmc::TrackInformation info = mmc::decodeTrackInformation(r.data);
        if (!info.valid || info.blank)
            continue;
        DiscTrack track;
        track.number = number;
        track.session = info.session;
        track.start = info.start;
        track.sectors = info.size;
        track.audio = mmc::profile::isCd(contents.profile) && !(info.trackMode & 0x04);
        contents.tracks << track;
        contents.end = qMax(contents.end, info.start + info.size);
        // The sessions written: an appendable disc's empty last one is not counted.
        contents.sessions = qMax(contents.sessions, info.session);
    }
    if (mmc::profile::isCd(contents.profile)) {
        // A data sector's header says its mode (byte 15 of the whole sector). Where it
        // cannot be read (a scratch, a drive that refuses), the disc type in the lead-in
        // says XA for the whole disc.
        std::optional<bool> xaDisc;
        const auto discSaysXa = [&recorder, &xaDisc] {
            if (!xaDisc) {
                ScsiResult toc;
                xaDisc = false;
                if (!Result::failed(recorder.runWaiting(mmc::readToc(2, 1024), {}, &toc)))
                    for (int at = 4; at + 11 <= toc.data.size(); at += 11)
                        if (quint8(toc.data.at(at + 3)) == 0xA0) // point A0: its second byte is the disc type
                            xaDisc = quint8(toc.data.at(at + 9)) == 0x20;
            }
            return *xaDisc;
        };
        for (DiscTrack &t : contents.tracks) {
            if (t.audio)
                continue;
            ScsiResult r;
            if (!Result::failed(recorder.runWaiting(mmc::readCdRaw(t.start, 1), {}, &r)) && r.data.size() >= 2352)
                t.mode2 = r.data.at(15) == 2;
            else
                t.mode2 = discSaysXa();
        }
    }
    if (mmc::profile::isCd(contents.profile) && (contents.audioTracks() > 0 || contents.mode2())) {
        for (int k = 0; k < contents.tracks.size(); ++k) {
            DiscTrack &t = contents.tracks[k];
            if (k > 0)
                t.pause = pauseOf(recorder, contents.tracks.at(k - 1), t);
            if (!t.audio)
                continue;
            // After data a pause of two seconds at least lies before the music, whatever
            // the sub-channel let us find.
            if (k > 0 && !contents.tracks.at(k - 1).audio)
                t.pause = qMax<quint32>(t.pause, 150);
            t.isrc = subChannelText(recorder, 3, t.number, 12);
        }
        contents.catalog = subChannelText(recorder, 2, 0, 13);
        ScsiResult text;
        if (!Result::failed(recorder.runWaiting(mmc::readToc(5, 0xFFFF), {}, &text)) && text.data.size() > 4)
            contents.text = cdtext::parse(text.data.mid(4));
    }
    if (mmc::profile::isDvd(contents.profile)) {
        ScsiResult copyright;
        contents.cssProtected = !Result::failed(recorder.runWaiting(mmc::readDiscStructure(0x01, 8), {}, &copyright))
                                && copyright.data.size() >= 5 && copyright.data.at(4) != 0;
    }
    // The first data track's file system: its name, its length, and whether it is a
    // video DVD's.
    const auto data = std::find_if(contents.tracks.begin(), contents.tracks.end(), [](const DiscTrack &t) { return !t.audio; });
    if (data != contents.tracks.end()) {
        ScsiResult r;
        if (!Result::failed(recorder.runWaiting(mmc::read10(data->start + 16, 1), {}, &r)) && r.data.size() >= 2048
            && r.data.mid(1, 5) == "CD001" && quint8(r.data.at(0)) == 1) {
            contents.label = QString::fromLatin1(r.data.mid(40, 32)).trimmed();
            contents.fileSystemSectors = qFromLittleEndian<quint32>(r.data.constData() + 80);
        }
        const isoread::SectorReader read = dataSectorsOf(recorder);
        const auto holds = [&read](const QString &folder, const QString &name) {
            QList<isoread::Entry> entries;
            return isoread::listFolder(read, folder, &entries)
                   && std::any_of(entries.begin(), entries.end(), [&name](const isoread::Entry &e) {
                          return e.name.compare(name, Qt::CaseInsensitive) == 0;
                      });
        };
        contents.videoDvd = mmc::profile::isDvd(contents.profile)
                            && holds(QStringLiteral("VIDEO_TS"), QStringLiteral("VIDEO_TS.IFO"));
        contents.videoCd = data->mode2 && holds(QStringLiteral("VCD"), QStringLiteral("INFO.VCD"));
        contents.superVideoCd = data->mode2 && holds(QStringLiteral("SVCD"), QStringLiteral("INFO.SVD"));
    }
    return contents;
}

DiscContents askDiscContents(const DriveRef &drive)
{
    DiscContents contents;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &contents.result, RecorderAccess::Shared);
    if (!recorder)
        return contents;
    return readDiscContents(*recorder);
}

QThread *queryDiscContents(const DriveRef &drive, QObject *context, std::function<void(const DiscContents &)> done)
{
    auto answer = std::make_shared<DiscContents>();
    QThread *ask = QThread::create([drive, answer] { *answer = askDiscContents(drive); });
    QPointer<QObject> guard(context);
    QObject::connect(ask, &QThread::finished, context, [answer, guard, done] {
        if (guard)
            done(*answer);
    });
    QObject::connect(ask, &QThread::finished, ask, &QObject::deleteLater);
    ask->start();
    return ask;
}

} // namespace jobs
