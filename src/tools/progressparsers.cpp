/*
 * Three separate parsers each turn one chunk of tool output into a progress figure: ffmpeg's
 * status time, growisofs's byte counts with its buffer fill, and a plain percentage. Each returns
 * nothing when the chunk holds no usable report. None keeps state between calls apart from regular
 * expressions compiled once on first use, so callers may feed chunks in any order.
 */
#include "tools/progressparsers.h"

#include "app/logging.h"

#include <QDebug>
#include <QRegularExpression>

namespace progress {

std::optional<qint64> transcodeTime(const QString &chunk)
{
    // A report needs time= together with either frame= and fps=, or size= and bitrate=; any other
    // line that mentions time= is ignored.
    const bool report = (chunk.contains(QLatin1String("frame=")) && chunk.contains(QLatin1String("fps="))
                         && chunk.contains(QLatin1String("time=")))
                        || (chunk.contains(QLatin1String("size=")) && chunk.contains(QLatin1String("bitrate="))
                            && chunk.contains(QLatin1String("time=")));
    if (!report)
        return std::nullopt;
    // Takes everything after the last time=, so a chunk holding several reports gives the newest;
    // the check above ensures time= is present.
    const QString time = chunk.mid(chunk.lastIndexOf(QLatin1String("time=")) + 5);
    if (time.isEmpty())
        return std::nullopt;
    qCDebug(lcDvd) << "timeStr is:" << time;
    // Eleven characters cover HH:MM:SS.cc, read as four two-digit fields at 0, 3, 6 and 9:
    // "00:01:02.50" gives ((0*60+1)*60+2)*100+50 = 6250 hundredths.
    if (time.size() < 11)
        return std::nullopt;
    const auto field = [&time](int at) { return time.mid(at, 2).toInt(); }; // not a number: 0
    return ((qint64(field(0)) * 60 + field(3)) * 60 + field(6)) * 100 + field(9);
}

std::optional<Count> writtenBytes(const QString &chunk)
{
    static const QRegularExpression line(QStringLiteral("(\\d+)/(\\d+)\\s*\\(\\s*\\d+\\.?\\d*%\\)([^\\n\\r]*)"));
    static const QRegularExpression rbu(QStringLiteral("RBU\\s*(\\d+\\.?\\d*)%"));
    static const QRegularExpression ubu(QStringLiteral("UBU\\s*(\\d+\\.?\\d*)%"));
    QRegularExpressionMatch match;
    QRegularExpressionMatchIterator it = line.globalMatch(chunk);
    // Walks every match and keeps the last one, which is the newest progress line in the chunk.
    while (it.hasNext())
        match = it.next();
    if (!match.hasMatch())
        return std::nullopt;
    Count count{match.captured(1).toLongLong(), match.captured(2).toLongLong()};
    // A line with a zero total gives no usable fraction, so it counts as no report.
    if (count.total <= 0)
        return std::nullopt;
    // Capture 3 is only the rest of the same line, so RBU and UBU figures from another line are
    // never mixed in; each is rounded and clamped to 0..100, so 98.2 gives 98.
    const QString rest = match.captured(3);
    const QRegularExpressionMatch ring = rbu.match(rest);
    if (ring.hasMatch())
        count.readAhead = qBound(0, qRound(ring.captured(1).toDouble()), 100);
    const QRegularExpressionMatch unit = ubu.match(rest);
    if (unit.hasMatch())
        count.driveBuffer = qBound(0, qRound(unit.captured(1).toDouble()), 100);
    return count;
}

std::optional<double> writePercent(const QString &chunk)
{
    // Only the first percent sign counts, whereas the two parsers above take the last report in
    // the chunk.
    static const QRegularExpression percent(QStringLiteral("(\\d+\\.?\\d*)\\s*%"));
    const QRegularExpressionMatch match = percent.match(chunk);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace progress
