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
[[nodiscard]] ResultCode waitForNextBlank(const DriveRef &drive, int done, int copies, qint64 neededSectors,
                                          JobObserver &observer, const std::function<bool()> &cancelled,
                                          int pollMs = 1000);

// What the result says of a run of several copies ("（3 份均已刻录并校验）"); "" for one.
QString copiesNote(int copies, bool checked);

// A later copy that failed: its words before the failure's, and how many were done.
QString copyFailedNote(int copy, int copies);

} // namespace jobs
