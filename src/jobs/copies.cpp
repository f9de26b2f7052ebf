#include "jobs/copies.h"
#include "app/translate.h"

#include "app/logging.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <QElapsedTimer>
#include <QThread>

namespace jobs {

ResultCode waitForBlank(const DriveRef &drive, qint64 neededSectors, const BlankWanted &wanted, JobObserver &observer,
                        const std::function<bool()> &cancelled, int pollMs)
{
    observer.progress({});
    if (cancelled && cancelled())
        return Result::Cancelled;
    if (drive.isVirtual)
        return Result::Ok; // an image recorder has a fresh disc after every one
    if (wanted.ejectFirst) {
        // The desktop mounts a new disc at once, and an exclusive open is then refused:
        // the tray is opened through a shared one. A drive that will not open it leaves
        // the user to press its button; the wait is the same.
        ResultCode code = Result::Ok;
        std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
        if (!recorder && code == Result::DriveBusy)
            recorder = DriveModel::openRecorder(drive, &code, RecorderAccess::Shared);
        if (!recorder && (code == Result::RecorderNotFound || code == Result::DriveGone))
            return code;
        if (!recorder || Result::failed(recorder->eject()))
            qCWarning(lcJobs) << drive.node << "did not open its tray: the user takes the disc out";
    }
    QString said;
    const auto say = [&](const QString &text) {
        if (text != said)
            observer.stageText(said = text);
    };
    // A drive that may already hold the blank disc is asked before anything is said.
    if (wanted.ejectFirst)
        say(wanted.insert);
    // Until the user has changed discs the drive holds the one just done, no blank:
    // waited for like an empty tray.
    for (bool first = !wanted.ejectFirst;; first = false) {
        if (!first) {
            QElapsedTimer slept;
            slept.start();
            while (slept.elapsed() < pollMs) {
                if (cancelled && cancelled())
                    return Result::Cancelled;
                QThread::msleep(quint32(qMin(50, pollMs)));
            }
        }
        const MediumInfo medium = DriveModel::askMedium(drive);
        if (medium.result == Result::RecorderNotFound || medium.result == Result::DriveGone)
            return medium.result;
        if (Result::failed(medium.result)) {
            say(wanted.insert); // no disc yet, the tray open, the drive spinning up
            continue;
        }
        if (!medium.blank) {
            say(wanted.notBlank);
            continue;
        }
        if (wanted.cdOnly && !mmc::profile::isCd(medium.profile)) {
            say(wanted.notCd);
            continue;
        }
        if (neededSectors > 0 && medium.freeSectors >= 0 && medium.freeSectors < neededSectors) {
            say(wanted.tooSmall);
            continue;
        }
        return Result::Ok;
    }
}

ResultCode waitForNextBlank(const DriveRef &drive, int done, int copies, qint64 neededSectors,
                            JobObserver &observer, const std::function<bool()> &cancelled, int pollMs)
{
    BlankWanted wanted;
    wanted.insert = Velmora::tr("第 %1 份已完成，请取出光盘，放入第 %2 张空白光盘（共 %3 份）").arg(done).arg(done + 1).arg(copies);
    wanted.notBlank = Velmora::tr("这张光盘不是空白光盘，请放入第 %1 张空白光盘（共 %2 份）").arg(done + 1).arg(copies);
    wanted.tooSmall = Velmora::tr("这张光盘空间不足，请放入第 %1 张空白光盘（共 %2 份）").arg(done + 1).arg(copies);
    const ResultCode code = waitForBlank(drive, neededSectors, wanted, observer, cancelled, pollMs);
    if (code == Result::Ok)
        qCInfo(lcJobs) << "a blank disc for copy" << done + 1 << "of" << copies;
    return code;
}

namespace {
QString copyNamed(int copy, int copies)
{
    return Velmora::tr("第 %1 份（共 %2 份）：").arg(copy).arg(copies);
}

// The copies made, as one result.
Outcome together(const QList<Outcome> &made, int copies, const QString &checkedText)
{
    Outcome result = made.last();
    bool alike = true;
    for (const Outcome &one : made) {
        alike = alike && one.text == result.text && one.status == result.status;
        result.underrunPauses = qMax(result.underrunPauses, one.underrunPauses);
    }
    if (made.size() == 1)
        return result;
    if (alike) {
        result.text += result.text == checkedText ? Velmora::tr("（%1 份均已刻录并校验）").arg(made.size())
                                                  : Velmora::tr("（共 %1 份）").arg(made.size());
        return result;
    }
    QStringList each;
    for (int i = 0; i < made.size(); ++i)
        each << copyNamed(i + 1, copies) + made.at(i).text;
    result.text = each.join(Velmora::tr("；"));
    result.status = Status::SucceededWithNotes;
    return result;
}
} // namespace

Outcome runCopies(int copies, const DriveRef &drive, qint64 neededSectors, JobObserver &observer,
                  const std::function<bool()> &cancelled, const std::function<void()> &waiting,
                  const std::function<Outcome()> &burnOnce, const QString &checkedText, const QString &failedText)
{
    copies = qMax(1, copies);
    QList<Outcome> made;
    // The copies done are good discs: a stop after them says so rather than "cancelled".
    const auto stoppedAfter = [&] {
        Outcome result = together(made, copies, checkedText);
        result.text += Velmora::tr("（已完成 %1 份，其余 %2 份已取消）").arg(made.size()).arg(copies - made.size());
        result.status = Status::SucceededWithNotes;
        return result;
    };
    for (int copy = 1; copy <= copies; ++copy) {
        if (copy > 1) {
            if (cancelled())
                return stoppedAfter();
            if (waiting)
                waiting();
            const ResultCode waited = waitForNextBlank(drive, copy - 1, copies, neededSectors, observer, cancelled);
            if (waited == Result::Cancelled)
                return stoppedAfter();
            if (Result::failed(waited)) {
                Outcome failure = Outcome::failure(copyNamed(copy, copies) + failedText, waited);
                return failure;
            }
        }
        Outcome one = burnOnce();
        if (!one.ok()) {
            if (copies > 1)
                one.text = copyNamed(copy, copies) + one.text;
            return one;
        }
        made << one;
    }
    return together(made, copies, checkedText);
}

} // namespace jobs
