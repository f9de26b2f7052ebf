#include "app/logging.h"

Q_LOGGING_CATEGORY(lcDrive, "velmora.drive", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJobs, "velmora.jobs", QtInfoMsg)
Q_LOGGING_CATEGORY(lcIso, "velmora.iso", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDvd, "velmora.dvd", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAudioCd, "velmora.audiocd", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMedia, "velmora.media", QtInfoMsg)
Q_LOGGING_CATEGORY(lcService, "velmora.service", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "velmora.ui", QtInfoMsg)
