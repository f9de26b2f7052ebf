#pragma once
#include "drive/resultcode.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class FsiDirectoryItem;

// The image file for a source folder: "<export>/<name>.iso", or with "_hhmmss" (and a
// counter after it if need be) when that is taken; never the path of an existing file.
// A folder that is a file-system root is named after its volume label, or "root".
QString makeIsoPath(const QString &dirPath, const QString &exportDirPath);

// One ISO 9660 + Joliet image of dirPath's content at isoPath. True when the whole
// image was written; on failure no partial file is left behind.
// why, when given, gets the reason of a failure; skipped, the files and folders that
// could not be read and are not in the image.
bool buildIsoImage(const QString &dirPath, const QString &isoPath,
                   const std::function<bool()> &cancelled = {}, ResultCode *why = nullptr,
                   QStringList *skipped = nullptr);

// Removes image parts that writers killed part-way left in folder.
void removeAbandonedParts(const QString &folder);

// Adds folderPath's entries under item, recursively. Hidden entries and links to folders
// are left out; links to files are followed. Files and folders that cannot be read are
// left out too, and listed in skipped when given.
void addFolderTree(FsiDirectoryItem *item, const QString &folderPath, QStringList *skipped = nullptr);

// The ISO job's item ("dirPath", "exportDirPath"): output folder, name, image.
// cancelled, when given, is asked between files; a cancelled image is removed.
bool buildIsoImage(const QMap<QString, QString> &params,
                   const std::function<bool()> &cancelled = {}, ResultCode *why = nullptr,
                   QStringList *skipped = nullptr);
