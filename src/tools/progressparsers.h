#pragma once
#include <QString>

#include <optional>

// Readers of the tools' progress output. Pure: they only look at one chunk of output.
namespace progress {

// ffmpeg's status report ("frame=... fps=... time=00:01:02.50 ..." or "size=...
// time=... bitrate=..."): the time of the last report in the chunk, in hundredths
// of a second.
std::optional<qint64> transcodeTime(const QString &chunk);

// So much done of a total.
struct Count
{
    qint64 done = 0;
    qint64 total = 0;
    // growisofs's buffers, percent full (-1 where the line has none): its own ring
    // buffer of what it read ahead (RBU), and the drive's (UBU).
    int readAhead = -1;
    int driveBuffer = -1;
};
// The bytes growisofs has written of all, from its last progress line in the chunk
// (" 1998848/4590313472 ( 0.0%) @0.0x, remaining 2:13 RBU 100.0% UBU  98.2%").
std::optional<Count> writtenBytes(const QString &chunk);

// The first "<number>%" in a chunk of growisofs (or genisoimage "% done") output.
std::optional<double> writePercent(const QString &chunk);

} // namespace progress
