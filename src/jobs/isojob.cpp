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
        IsoReport report;
        const QStringList &skipped = report.skipped;
        if (buildItem(m_items.at(i), &report)) {
            // Made, but without what could not be read: say so, and which.
            if (skipped.isEmpty())
                observer.itemDone(i, QString());
            else
                observer.itemDone(i, QStringLiteral("完成，但有 %1 个文件未能读取").arg(skipped.size())
                                         + QLatin1Char('\n') + skipped.join(QLatin1Char('\n')));
        } else if (cancelRequested()) {
            observer.itemFailed(i, QStringLiteral("已取消"));
        } else if (report.why == Result::Ok) {
            observer.itemFailed(i, QString());
        } else {
            // The file that failed the image is named, so the user knows which one.
            QString reason = plainReason(report.why);
            if (!report.failedFile.isEmpty())
                reason += QLatin1Char('\n') + report.failedFile;
            observer.itemFailed(i, reason);
        }
    }
    return Outcome::success(QString());
}

bool IsoJob::buildItem(const IsoItem &item, IsoReport *report)
{
    return buildIsoItem(item, cancelCheck(), report);
}

} // namespace jobs
