#pragma once
#include "drive/burnerthread.h"

#include <QString>

// Builds one ISO image for a job item ("dirPath", "fsIndexStr", "exportDirPath").
// True when the image was written completely; a failed write leaves no file behind.
bool buildIsoImage(const JobParams &params);
