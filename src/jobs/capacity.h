#pragma once
#include "jobs/dvdformat.h"
#include "app/discsizes.h"
#include "drive/drivemodel.h"

#include <QVector>

// How much room a task needs and a disc has: the rules the pages show before a job and
// the jobs check before they write, in one place.
namespace capacity {

enum class Disc { Cd, Dvd, Any };

struct Room
{
    qint64 sectors = 0;
    bool usual = false; // no blank disc of the kind known: the usual disc's room
};

// The room on the blank disc a drive holds when it is of the kind (as the drive says
// it: a dual-layer DVD's too); otherwise the usual disc's (an 80-minute CD, a DVD).
Room roomFor(const MediumInfo &medium, Disc kind);

// A data disc: the listed bytes, plus the file system's own share.
qint64 dataBytesNeeded(qint64 listedBytes);

// A size as pages and results say it: "4.38 GB", "755 MB", "0.1 MB".
QString bytesText(qint64 bytes);

// An audio CD written disc at once: the sectors of its tracks (their PCM bytes) with
// pauseSectors of silence before each one after the first, lead-out included.
qint64 audioSectorsNeeded(const QVector<qint64> &pcmBytes, int pauseSectors);
constexpr int kAudioPauseSectors = discsize::kCdPauseSectors;

// A video DVD: the conversion's video bit rate, and the lowest it may go to make a list
// fit; the rate that fills roomBytes with totalMs of pictures (at most the usual one, 0
// when even the floor would not fit), and how many minutes too long a list is.
constexpr int kDvdVideoKbps = 6000;
constexpr int kDvdFloorKbps = 2000;
int fitVideoKbps(qint64 totalMs, qint64 roomBytes);
// What a video DVD's title menu takes on the disc for count videos, counted generously:
// a page's still with its buttons comes to well under a megabyte.
qint64 dvdMenuBytes(int count, jobs::FrameAspect aspect);
int excessMinutes(qint64 totalMs, qint64 roomBytes);
// How many milliseconds of pictures fit in roomBytes at the usual rate, and at the floor.
qint64 fullRateMilliseconds(qint64 roomBytes);
qint64 floorRateMilliseconds(qint64 roomBytes);

} // namespace capacity
