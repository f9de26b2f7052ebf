#pragma once
#include "iso/isobuilder.h"

#include <QString>
#include <QStringList>

namespace jobs {

// Hidden entries left out because the user chose so: named, but not missing.
inline bool leftOutByChoice(const LeftOut &entry)
{
    return entry.why == LeftOutReason::Hidden;
}

// The entries that are missing against what the user asked for.
QList<LeftOut> missingOf(const QList<LeftOut> &leftOut);

// Why an entry is not on the disc or in the image, in the user's words.
QString leftOutReasonText(LeftOutReason why);

// The entries left out, one line each ("path（why）"); past limit of them, a last line
// says how many there are in all.
QStringList leftOutLines(const QList<LeftOut> &leftOut, int limit = 200);

} // namespace jobs
