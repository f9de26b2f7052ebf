#include "jobs/copies.h"
#include "app/translate.h"

#include "app/logging.h"
#include "drive/recorder.h"

#include <QElapsedTimer>
#include <QThread>

namespace jobs {

ResultCode waitForNextBlank(const DriveRef &drive, int done, int copies, qint64 neededSectors,
                            JobObserver &observer, const std::function<bool()> &cancelled, int pollMs)
{
    observer.progress({});
    if (drive.isVirtual)
        return Result::Ok; // an image recorder has a fresh disc after every one
    {
        ResultCode code = Result::Ok;
        std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
        if (!recorder)
            return code;
        if (Result::failed(recorder->eject()))
            qCWarning(lcJobs) << drive.node << "did not open its tray: the user takes the disc out";
    }
    const QString insert = Velmora::tr("第 %1 份已完成，请取出光盘，放入第 %2 张空白光盘（共 %3 份）")
                               .arg(done).arg(done + 1).arg(copies);
    QString said;
    const auto say = [&](const QString &text) {
        if (text != said)
            observer.stageText(said = text);
    };
    say(insert);
    // Until the user has changed discs the drive holds the written one, no blank: waited
    // for like an empty tray.
    for (;;) {
        QElapsedTimer slept;
        slept.start();
        while (slept.elapsed() < pollMs) {
            if (cancelled && cancelled())
                return Result::Cancelled;
            QThread::msleep(quint32(qMin(50, pollMs)));
        }
        const MediumInfo medium = DriveModel::askMedium(drive);
        if (medium.result == Result::RecorderNotFound || medium.result == Result::DriveGone)
            return medium.result;
        if (Result::failed(medium.result)) {
            say(insert); // no disc yet, the tray open, the drive spinning up
            continue;
        }
        if (!medium.blank) {
            say(Velmora::tr("这张光盘不是空白光盘，请放入第 %1 张空白光盘（共 %2 份）").arg(done + 1).arg(copies));
            continue;
        }
        if (neededSectors > 0 && medium.freeSectors >= 0 && medium.freeSectors < neededSectors) {
            say(Velmora::tr("这张光盘空间不足，请放入第 %1 张空白光盘（共 %2 份）").arg(done + 1).arg(copies));
            continue;
        }
        qCInfo(lcJobs) << "a blank disc for copy" << done + 1 << "of" << copies;
        return Result::Ok;
    }
}

QString copiesNote(int copies, bool checked)
{
    if (copies <= 1)
        return QString();
    return checked ? Velmora::tr("（%1 份均已刻录并校验）").arg(copies) : Velmora::tr("（共刻录 %1 份）").arg(copies);
}

QString copyFailedNote(int copy, int copies)
{
    return Velmora::tr("第 %1 份（共 %2 份）：").arg(copy).arg(copies);
}

} // namespace jobs
