#pragma once
#include "app/resultcode.h"

#include <QString>

namespace desktop {

// Asks the desktop's disk service (udisks2, on the system bus) to unmount what it has
// mounted of the disc in node, as file managers do before a disc is written or erased.
// Ok once nothing of the disc is mounted any more; DriveBusy when nothing was mounted
// through the service, the service is absent, or it refused (files open on the disc);
// the reason goes to the log.
ResultCode unmountDisc(const QString &node);

} // namespace desktop
