#include "jobs/job.h"

#include <cmath>
#include "app/translate.h"

#include "drive/drivemodel.h"


namespace jobs {

QString Outcome::reason() const
{
    if (code == Result::Cancelled)
        return QString();
    if (!because.isEmpty())
        return because;
    if (code == Result::Ok)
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
        return Outcome::failure(Velmora::tr("已取消"), Result::Cancelled);
    return Outcome::failure(text, code);
}

bool Job::cutShort(qint64 convertedMs, qint64 playingMs)
{
    return playingMs > 0 && convertedMs + 1000 < playingMs;
}

ItemResult Job::cutShortRow(const QString &source, qint64 convertedMs, qint64 playingMs, bool accepted)
{
    const qint64 seconds = convertedMs / 1000;
    return ItemResult{accepted ? Status::SucceededWithNotes : Status::Failed,
                      accepted ? Velmora::tr("已刻录前 %1 秒（文件损坏）").arg(seconds)
                               : Velmora::tr("文件已损坏，只能转换前 %1 秒").arg(seconds),
                      Velmora::tr("%1\n应有 %2 秒，只转换出 %3 秒")
                          .arg(source).arg(playingMs / 1000).arg(seconds),
                      0};
}

Outcome Job::failedOnVirtual(const QString &text, ResultCode code) const
{
    const ResultCode own = DriveModel::current() ? DriveModel::current()->virtualRecorderStoreError() : Result::Ok;
    if (m_cancel.requested() || own == Result::Ok)
        return failed(text, code);
    const QString folder = virtualRecorderFolder();
    if (own == Result::DiskFull)
        return Outcome::failure(Velmora::tr("刻录失败：%1 所在的磁盘空间不足").arg(folder), own);
    if (own == Result::FolderNotWritable)
        return Outcome::failure(Velmora::tr("刻录失败：无法写入文件夹 %1").arg(folder), own);
    return Outcome::failure(text, own);
}

} // namespace jobs

namespace jobs {

void RateMeter::measure(Progress &progress, qint64 msNow)
{
    if (!progress.measured()) {
        m_activity = Activity::None;
        m_samples.clear();
        return;
    }
    // A new activity, another total, or an amount that went back: a new measure.
    if (progress.activity != m_activity || progress.amountTotal != m_total
        || (!m_samples.isEmpty() && progress.amount < m_samples.last().amount)) {
        m_activity = progress.activity;
        m_total = progress.amountTotal;
        m_samples.clear();
        m_startedAt = msNow;
    }
    // The first second is left out: a drive's buffer takes its first megabytes at once,
    // and a tool starts before its work does. Its last sample is where the measure starts.
    constexpr qint64 kWarmUpMs = 1000;
    if (msNow - m_startedAt < kWarmUpMs)
        m_samples.clear();
    // A fast stage reports thousands of times a second: one sample a tenth is enough.
    if (m_samples.isEmpty() || msNow - m_samples.last().ms >= 100)
        m_samples.append({msNow, progress.amount});
    // The last five seconds, from the newest sample back.
    constexpr qint64 kWindowMs = 5000;
    int first = 0;
    while (first + 1 < m_samples.size() && msNow - m_samples.at(first + 1).ms >= kWindowMs)
        ++first;
    m_samples.remove(0, first);
    const Sample &oldest = m_samples.first();
    const qint64 span = msNow - oldest.ms;
    // Under a second tells nothing yet (the first writes only fill the drive's buffer).
    if (span < 1000 || progress.amount <= oldest.amount)
        return;
    progress.perSecond = double(progress.amount - oldest.amount) * 1000.0 / double(span);
    progress.secondsLeft = qint64(std::ceil(double(progress.amountTotal - progress.amount) / progress.perSecond));
}

} // namespace jobs
