#pragma once
#include "jobs/job.h"

#include <QStringList>

namespace jobs {

// Decodes every file to a CD-format WAV in its own work folder, then writes them as
// tracks of one audio CD, in order. Ends "刻录成功！", "音乐转码失败！",
// "光盘空间不足，无法刻录全部曲目！", "刻录失败！" or "已取消"; the WAVs go with
// the job unless it succeeded (then the temporary folders are cleared as usual).
class AudioCdJob : public Job
{
public:
    AudioCdJob(QStringList sources, QString device) : m_sources(std::move(sources)), m_device(std::move(device)) {}
    Outcome run(JobObserver &observer) override;

private:
    QStringList m_sources;
    QString m_device;
};

} // namespace jobs
