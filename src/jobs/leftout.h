#pragma once
#include "iso/isobuilder.h"

#include <QString>
#include <QStringList>

namespace jobs {

// Why an entry is not on the disc or in the image, in the user's words.
QString leftOutReasonText(LeftOutReason why);

// The entries left out, one line each ("path（why）"); past limit of them, a last line
// says how many there are in all.
QStringList leftOutLines(const QList<LeftOut> &leftOut, int limit = 200);

} // namespace jobs
