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
    if (choice == kSafestSpeed) {
        QVector<quint32> speeds;
        if (!Result::failed(recorder.writeSpeeds(&speeds)) && !speeds.isEmpty())
            asked = speeds.last();
    } else if (choice > 0) {
        asked = quint32(choice);
    }
    quint32 used = 0;
    if (Result::failed(recorder.setWriteSpeed(asked, &used)))
        return QString();
    qCInfo(lcJobs) << "write speed asked" << asked << "kB/s, the drive took" << used;
    // A drive that does not say, or took what was asked (within rounding), needs no word.
    if (asked == 0 || used == 0 || qAbs(qint64(used) - qint64(asked)) * 100 <= qint64(asked))
        return QString();
    return Velmora::tr("（刻录机不支持 %1，已按 %2刻录）").arg(speedText(profile, asked), speedText(profile, used));
}

} // namespace jobs
