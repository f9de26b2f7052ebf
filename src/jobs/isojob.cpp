#include "jobs/isojob.h"

namespace jobs {

Outcome IsoJob::run(JobObserver &observer)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (cancelRequested()) {
            observer.itemFailed(i, QStringLiteral("已取消"));
            continue;
        }
        observer.itemStarted(i);
        ResultCode why = Result::Ok;
        QStringList skipped;
        if (buildItem(m_items.at(i), &why, &skipped)) {
            // Made, but without what could not be read: say so, and which.
            if (skipped.isEmpty())
                observer.itemDone(i, QString());
            else
                observer.itemDone(i, QStringLiteral("完成，但有 %1 个文件未能读取").arg(skipped.size())
                                         + QLatin1Char('\n') + skipped.join(QLatin1Char('\n')));
        } else if (cancelRequested()) {
            observer.itemFailed(i, QStringLiteral("已取消"));
        } else {
            observer.itemFailed(i, why != Result::Ok ? plainReason(why) : QString());
        }
    }
    return Outcome::success(QString());
}

bool IsoJob::buildItem(const IsoItem &item, ResultCode *why, QStringList *skipped)
{
    return buildIsoItem(item, cancelCheck(), why, skipped);
}

} // namespace jobs
