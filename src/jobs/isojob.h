#pragma once
#include "iso/isobuilder.h"
#include "jobs/job.h"

#include <QList>

namespace jobs {

// One ISO image per folder, in order. Every item ends done (with a note when files
// had to be left out) or failed (with the reason); the outcome sums them up, failed when
// one failed. While an image is written, progress is its bytes written of its size.
class IsoJob : public Job
{
public:
    explicit IsoJob(QList<IsoItem> items) : m_items(std::move(items)) {}
    Outcome run(JobObserver &observer) override;
    // A finished item's note: "" when there is nothing to tell.
    static ItemResult doneResult(const IsoReport &report);

protected:
    // One image; tests replace it to watch the protocol around it.
    virtual bool buildItem(const IsoItem &item, IsoReport *report);

private:
    QList<IsoItem> m_items;
    JobObserver *m_observer = nullptr; // while run() runs
};

} // namespace jobs
