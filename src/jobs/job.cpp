#include "jobs/job.h"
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

} // namespace jobs
