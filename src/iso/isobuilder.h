#pragma once
#include "drive/burnerthread.h"

#include <QString>

class FsiDirectoryItem;

// The image file for a source folder: "<export>/<name>.iso", or with "_hhmmss" (and a
// counter after it if need be) when that is taken; never the path of an existing file.
// A folder that is a file-system root is named after its volume label, or "root".
QString makeIsoPath(const QString &dirPath, const QString &exportDirPath);

// One ISO 9660 + Joliet image of dirPath's content at isoPath. True when the whole
// image was written; on failure no partial file is left behind.
bool buildIsoImage(const QString &dirPath, const QString &isoPath);

// Adds folderPath's entries under item, recursively. Hidden entries, unreadable files
// and links to folders are left out; links to files are followed.
void addFolderTree(FsiDirectoryItem *item, const QString &folderPath);

// The mode 4 job item: output folder, name, image.
bool buildIsoImage(const JobParams &params);
