#pragma once
#include "app/resultcode.h"
#include "drive/drivemodel.h"

#include <QString>

#include <functional>

enum class EraseType {
    Quick, // "快速擦除可读写磁盘": minimal blank
    Full,  // "擦除可读写磁盘": whole disc
};

// Erases the disc in drive. Rewritable
// sequential media are blanked; overwritable media (DVD+RW, DVD-RAM, BD-RE, DVD-RW in
// restricted overwrite) cannot be blanked and get their first 64 KiB zeroed, so they
// read as blank. Everything else fails; the cause is logged. driveProgress receives the
// drive's own progress (0..65535) during a full erase, when the drive reports it.
// why, when given, gets the reason of a failure.
bool eraseMedium(const DriveRef &drive, EraseType type,
                 const std::function<void(quint16)> &driveProgress = {}, ResultCode *why = nullptr);
