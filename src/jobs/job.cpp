#include "jobs/job.h"

#include "drive/drivemodel.h"

#include <QCoreApplication>

namespace jobs {

QString Outcome::reason() const
{
    if (code == Result::Ok || code == Result::Cancelled)
        return QString();
    return resultAdvice(code);
}

bool Job::cancel()
{
    if (m_stage == Stage::Unstoppable)
        return false;
    m_cancel.request();
    return true;
}

Outcome Job::failed(const QString &text, ResultCode code) const
{
    if (m_cancel.requested())
        return Outcome::failure(QCoreApplication::translate("Velmora", "已取消"), Result::Cancelled);
    return Outcome::failure(text, code);
}

Outcome Job::failedOnVirtual(const QString &text, ResultCode code) const
{
    const ResultCode own = DriveModel::current() ? DriveModel::current()->virtualRecorderStoreError() : Result::Ok;
    if (m_cancel.requested() || own == Result::Ok)
        return failed(text, code);
    const QString folder = virtualRecorderFolder();
    if (own == Result::DiskFull)
        return Outcome::failure(QCoreApplication::translate("Velmora", "刻录失败：%1 所在的磁盘空间不足").arg(folder), own);
    if (own == Result::FolderNotWritable)
        return Outcome::failure(QCoreApplication::translate("Velmora", "刻录失败：无法写入文件夹 %1").arg(folder), own);
    return Outcome::failure(text, own);
}

} // namespace jobs
