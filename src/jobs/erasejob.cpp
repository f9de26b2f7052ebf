#include "jobs/erasejob.h"
#include "app/translate.h"

#include "app/sleepinhibitor.h"

#include <optional>

namespace jobs {

Outcome EraseJob::run(JobObserver &observer)
{
    const QString failedText = Velmora::tr("擦除失败！");
    if (!m_drive.valid())
        return failed(failedText, Result::RecorderNotFound);
    DriveReservation drive(m_drive);
    if (!drive.valid())
        return failed(failedText, Result::DriveInUse);
    if (cancelRequested())
        return failed(failedText, Result::Cancelled);
    if (m_drive.isVirtual)
        DriveModel::current()->prepareVirtualRecorder(VirtualTask::Erase);
    // Once the drive is blanking, stopping would leave a disc nobody can use.
    setStage(Stage::Unstoppable);
    observer.stageText(m_type == EraseType::Full ? Velmora::tr("正在擦除整张光盘，可能需要较长时间")
                                                 : Velmora::tr("正在擦除光盘"));
    ResultCode why = Result::Ok;
    std::optional<SleepInhibitor> awake; // a blank stopped by sleep leaves a disc nobody can use
    if (!m_drive.isVirtual)
        awake.emplace(Velmora::tr("正在擦除光盘"));
    const bool ok = eraseMedium(m_drive, m_type, [&observer](quint16 progress) { observer.progress({progress, 65536}); },
                                &why);
    awake.reset();
    if (!ok)
        return failed(failedText, why);
    return Outcome::success(Velmora::tr("擦除完成"));
}

} // namespace jobs
