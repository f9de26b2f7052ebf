/*
 * Turns write speeds into the words users read and applies a user's chosen speed to a recorder.
 * applyWriteSpeed reads the disc profile, turns the choice into kB/s, sets it and says something
 * only when the drive took a different speed. writtenAt collects the recorder's timing after a
 * write, and writtenAtText words it under a result.
 */
#include "jobs/writespeed.h"
#include "app/translate.h"

#include "app/logging.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

namespace jobs {

QString speedText(quint16 profile, quint32 kBps)
{
    return Velmora::tr("%1x（%2 MB/秒）")
        .arg(mmc::speed::times(profile, kBps))
        .arg(QString::number(double(kBps) / 1000.0, 'f', 1));
}

QString applyWriteSpeed(Recorder &recorder, qint64 choice)
{
    quint16 profile = mmc::profile::None;
    if (Result::failed(recorder.currentProfile(&profile)))
        return QString();
    quint32 asked = 0;
    // With no speed list, or a failed query, asked stays 0, the drive's fastest; otherwise the
    // list's last entry is asked.
    if (choice == kSafestSpeed) {
        QVector<quint32> speeds;
        if (!Result::failed(recorder.writeSpeeds(&speeds)) && !speeds.isEmpty())
            asked = speeds.last();
    } else if (choice > 0) {
        asked = quint32(choice);
    }
    quint32 used = 0;
    // A failed profile read or set ends here with "", so the user sees no note.
    if (Result::failed(recorder.setWriteSpeed(asked, &used)))
        return QString();
    qCInfo(lcJobs) << "write speed asked" << asked << "kB/s, the drive took" << used;
    // A drive that does not say, or took what was asked (within rounding), needs no word.
    if (asked == 0 || used == 0 || qAbs(qint64(used) - qint64(asked)) * 100 <= qint64(asked))
        return QString();
    return Velmora::tr("（刻录机不支持 %1，已按 %2刻录）").arg(speedText(profile, asked), speedText(profile, used));
}

QString measuredSpeedText(quint16 profile, double kBps)
{
    const QString perSecond = Velmora::tr("%1 MB/秒").arg(QString::number(kBps / 1000.0, 'f', 1));
    if (profile == mmc::profile::None)
        return perSecond;
    return Velmora::tr("%1x（%2）").arg(QString::number(kBps / mmc::speed::oneX(profile), 'f', 1), perSecond);
}

QString writingSpeedText(const Progress &progress)
{
    // A CD's speeds count whole 2352-byte sectors, of which data fills 2048.
    const double onDisc = mmc::profile::isCd(progress.profile) && progress.blockBytes > 0
                              ? 2352.0 / progress.blockBytes : 1.0;
    return measuredSpeedText(progress.profile, progress.perSecond * onDisc / 1000.0);
}

std::optional<Outcome::WrittenAt> writtenAt(Recorder &recorder)
{
    const Recorder::WriteTiming timing = recorder.writeTiming();
    // Nothing written or no time measured gives no result rather than a division by zero.
    if (timing.bytes == 0 || timing.us == 0)
        return std::nullopt;
    Outcome::WrittenAt at;
    (void)recorder.currentProfile(&at.profile);
    at.measuredKBps = timing.kBps(mmc::profile::isCd(at.profile));
    (void)recorder.currentWriteSpeed(&at.driveKBps); // a drive that does not say leaves 0
    qCInfo(lcJobs) << "wrote" << timing.bytes << "bytes in" << timing.us / 1000 << "ms;" << at.measuredKBps
                   << "kB/s, the drive says" << at.driveKBps;
    return at;
}

QString writtenAtText(const Outcome::WrittenAt &at)
{
    const QString measured = Velmora::tr("实际写入速度 %1").arg(measuredSpeedText(at.profile, at.measuredKBps));
    // A drive that reported no speed gets only the measured part.
    if (at.driveKBps == 0)
        return measured;
    return Velmora::tr("%1，刻录机报告 %2").arg(measured, speedText(at.profile, at.driveKBps));
}

QString writtenAtText(const Outcome &outcome)
{
    return outcome.writtenAt ? writtenAtText(*outcome.writtenAt) : QString();
}

} // namespace jobs
