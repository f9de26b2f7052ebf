#pragma once
#include "app/resultcode.h"
#include "drive/drivemodel.h"
#include "jobs/job.h"

#include <functional>

// Several copies of one disc: written and checked one after another from what the job
// made once (no converting or image making again).
namespace jobs {

// Between two copies: the disc just written given back (the tray opened) and the job
// waiting, in words on the progress dialog, until a blank disc with room for
// neededSectors (0: any) is in the drive; the virtual recorder has one at once. Asks the
// drive every pollMs. Ok when the next copy can start; Cancelled, or the drive's reason
// when it is gone.
// What the wait says: the request, and why a disc put in is not taken.
struct BlankWanted
{
    QString insert;    // "请放入…"
    QString notBlank;
    QString tooSmall;
    QString notCd;     // for a CD's copy: a DVD or BD was put in
    bool cdOnly = false;
    bool ejectFirst = true; // the tray opened first: the drive holds the disc just done
};
// The drive's tray opened (when asked) and the job waiting, saying so, until a blank
// disc of the kind wanted with room for neededSectors (0: any) is in; the virtual
// recorder has one at once.
[[nodiscard]] ResultCode waitForBlank(const DriveRef &drive, qint64 neededSectors, const BlankWanted &wanted,
                                      JobObserver &observer, const std::function<bool()> &cancelled, int pollMs = 1000);

[[nodiscard]] ResultCode waitForNextBlank(const DriveRef &drive, int done, int copies, qint64 neededSectors,
                                          JobObserver &observer, const std::function<bool()> &cancelled,
                                          int pollMs = 1000);

// The copies of a job: burnOnce writes and checks one disc; between two, the next blank
// disc is waited for (waiting() first tells the job it can be stopped freely). The result:
// - every copy alike: its words and how many ("（3 份均已刻录并校验）" where each said
//   checkedText, else "（共 3 份）"); copies that ended differently are each named;
// - a copy that failed: its failure, named "第 2 份（共 3 份）：", after those done;
// - stopped between copies or during a check: the copies done, and that the rest were not.
Outcome runCopies(int copies, const DriveRef &drive, qint64 neededSectors, JobObserver &observer,
                  const std::function<bool()> &cancelled, const std::function<void()> &waiting,
                  const std::function<Outcome()> &burnOnce, const QString &checkedText, const QString &failedText);

} // namespace jobs
