#include "jobs/isojob.h"
#include "app/translate.h"

#include "jobs/leftout.h"

#include <algorithm>

namespace jobs {

Outcome IsoJob::run(JobObserver &observer)
{
    // Images this job made are never put into the next one, should the output folder
    // lie inside a folder still to be imaged.
    m_observer = &observer;
    struct Forget { JobObserver *&observer; ~Forget() { observer = nullptr; } } forget{m_observer};
    QStringList made;
    int failed = 0;
    int stopped = 0;
    bool notes = false;
    for (int i = 0; i < m_items.size(); ++i) {
        if (cancelRequested()) {
            observer.itemEnded(i, ItemResult{Status::Cancelled, {}, {}, 0});
            ++stopped;
            continue;
        }
        observer.itemStarted(i);
        IsoReport report;
        IsoItem item = m_items.at(i);
        item.tree.leaveOut += made;
        if (buildItem(item, &report)) {
            made << report.imagePath;
            const ItemResult done = doneResult(report);
            notes = notes || done.status == Status::SucceededWithNotes;
            observer.itemEnded(i, done);
        } else if (cancelRequested()) {
            observer.itemEnded(i, ItemResult{Status::Cancelled, {}, {}, 0});
            ++stopped;
        } else {
            ++failed;
            // The file that failed the image is named, so the user knows which one.
            QString reason = report.why == Result::Ok ? QString() : resultAdvice(report.why);
            if (!reason.isEmpty() && !report.failedFile.isEmpty())
                reason += QLatin1Char('\n') + report.failedFile;
            observer.itemEnded(i, ItemResult{Status::Failed, {}, reason, 0});
        }
    }
    // The whole run in a line (what the desktop is told when it ends behind the window):
    // a folder that failed fails the run, as a row in red does.
    if (failed > 0) {
        return Outcome::failure(made.isEmpty() ? Velmora::tr("ISO制作失败！")
                                               : Velmora::tr("已制作 %1 个 ISO 映像，%2 个失败").arg(made.size()).arg(failed));
    }
    if (stopped > 0)
        return Outcome::failure(Velmora::tr("已取消"), Result::Cancelled);
    if (made.isEmpty())
        return Outcome::success(QString());
    const QString text = made.size() == 1 ? Velmora::tr("ISO制作完成！") : Velmora::tr("已制作 %1 个 ISO 映像").arg(made.size());
    return notes ? Outcome::successWithNotes(text) : Outcome::success(text);
}

ItemResult IsoJob::doneResult(const IsoReport &report)
{
    // Made, but without some entries (what could not be read; hidden entries, special
    // files and links it leaves out), or with names Windows shows changed: the first
    // line says so, the lines after it say which.
    QStringList first;
    QStringList details;
    const int unreadable = int(std::count_if(report.leftOut.begin(), report.leftOut.end(), [](const LeftOut &entry) {
        return entry.why == LeftOutReason::Unreadable;
    }));
    if (unreadable > 0)
        first << Velmora::tr("完成，但有 %1 个文件未能读取").arg(unreadable);
    // Hidden entries the user left out are named below, but make no note.
    const int missing = missingOf(report.leftOut).size();
    if (missing > unreadable) {
        const int others = missing - unreadable;
        first << (first.isEmpty() ? Velmora::tr("完成，%1 个项目未放入映像") : Velmora::tr("%1 个项目未放入映像"))
                     .arg(others);
    }
    if (!report.leftOut.isEmpty())
        details << Velmora::tr("未放入映像：") << leftOutLines(report.leftOut);
    if (report.renamedCount > 0) {
        first << (first.isEmpty() ? Velmora::tr("完成，%1 个文件名已缩短") : Velmora::tr("%1 个文件名已缩短"))
                     .arg(report.renamedCount);
        details << Velmora::tr("在 Windows 中显示为：") << report.renamed;
        if (report.renamedCount > report.renamed.size())
            details << Velmora::tr("……（共 %1 个）").arg(report.renamedCount);
    }
    if (first.isEmpty())
        return ItemResult{Status::Succeeded, {}, details.join(QLatin1Char('\n')), 0};
    return ItemResult{Status::SucceededWithNotes, first.join(Velmora::tr("；")),
                      details.join(QLatin1Char('\n')), report.renamedCount};
}

bool IsoJob::buildItem(const IsoItem &item, IsoReport *report)
{
    return buildIsoItem(item, cancelCheck(), report, [this](qint64 written, qint64 total) {
        if (m_observer)
            m_observer->progress(Progress{written, total});
    });
}

} // namespace jobs
