/*
 * Computes the room a medium offers and what data, audio and video discs need of it, plus the DVD
 * bit rates and play times that fit, and sizes as text.
 */
#include "jobs/capacity.h"
#include "jobs/dvdmenu.h"

#include "audiocd/audiotrackwriter.h"
#include "drive/mmc/mmc.h"

namespace capacity {

Room roomFor(const MediumInfo &medium, Disc kind)
{
    const bool ofKind = kind == Disc::Any || (kind == Disc::Cd && mmc::profile::isCd(medium.profile))
                        || (kind == Disc::Dvd && mmc::profile::isDvd(medium.profile));
    // Only a blank disc of the wanted kind that reports free sectors gives its own room; otherwise
    // the room is an 80-minute CD's for Cd, and a DVD's for Dvd and Any.
    if (medium.blank && medium.freeSectors > 0 && ofKind)
        return Room{medium.freeSectors, false};
    return Room{kind == Disc::Cd ? discsize::kCd80Sectors : discsize::kDvdSectors, true};
}

qint64 dataBytesNeeded(qint64 listedBytes)
{
    // Adds 2% plus 2 MiB: 100,000,000 listed bytes need 104,097,152.
    return listedBytes + listedBytes / 50 + 2 * 1024 * 1024;
}

qint64 audioSectorsNeeded(const QVector<qint64> &pcmBytes, int pauseSectors)
{
    return qint64(audio::discAtOnceLayout(pcmBytes, pauseSectors).leadOut);
}

int fitVideoKbps(qint64 totalMs, qint64 roomBytes)
{
    if (totalMs <= 0)
        return kDvdVideoKbps;
    // What the disc takes besides the streams: the DVD-Video structures and file system,
    // and the program stream's own packing.
    const double usable = double(roomBytes) * 0.96;
    const double seconds = double(totalMs) / 1000.0;
    // Spreads 96% of the room in kilobits over the seconds, then takes off the 4% packing and a
    // further 192 kbps.
    const double kbps = usable * 8.0 / 1000.0 / seconds / 1.04 - 192.0;
    if (kbps >= kDvdVideoKbps)
        return kDvdVideoKbps;
    return kbps >= kDvdFloorKbps ? int(kbps) : 0;
}

qint64 fullRateMilliseconds(qint64 roomBytes)
{
    return qint64(double(roomBytes) * 0.96 * 8.0 / 1.04 / (kDvdVideoKbps + 192.0));
}

qint64 floorRateMilliseconds(qint64 roomBytes)
{
    const double usable = double(roomBytes) * 0.96;
    return qint64(usable * 8.0 / 1.04 / (kDvdFloorKbps + 192.0));
}

int excessMinutes(qint64 totalMs, qint64 roomBytes)
{
    const double over = double(totalMs - floorRateMilliseconds(roomBytes)) / 1000.0;
    // Rounds any excess up: 30.5 s beyond the floor rate's time gives 1 minute.
    return over <= 0 ? 0 : int(over / 60.0) + 1;
}

QString bytesText(qint64 bytes)
{
    if (bytes >= 1000000000)
        return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
    // A small image is not "0 MB".
    if (bytes < 10000000)
        return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    // Rounds to the nearest megabyte: 755,400,000 bytes reads "755 MB".
    return QString::number((bytes + 500000) / 1000000) + QStringLiteral(" MB");
}

qint64 dvdMenuBytes(int count, jobs::FrameAspect aspect)
{
    const int perPage = jobs::dvdmenu::videosPerPage(aspect);
    // At least one page, even for no videos.
    const int pages = qMax(1, (count + perPage - 1) / perPage);
    return qint64(pages) * 2 * 1024 * 1024;
}

} // namespace capacity
