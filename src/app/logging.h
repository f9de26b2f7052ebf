#pragma once
#include <QLoggingCategory>

// Log lines by area. Warnings and errors show by default; the step-by-step debug lines
// only when asked, e.g. QT_LOGGING_RULES="velmora.drive.debug=true" (or velmora.*).
Q_DECLARE_LOGGING_CATEGORY(lcDrive)
Q_DECLARE_LOGGING_CATEGORY(lcJobs)
Q_DECLARE_LOGGING_CATEGORY(lcIso)
Q_DECLARE_LOGGING_CATEGORY(lcDvd)
Q_DECLARE_LOGGING_CATEGORY(lcAudioCd)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
