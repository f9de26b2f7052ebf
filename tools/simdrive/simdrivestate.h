#pragma once
#include "drive/sim/simulateddrive.h"

#include <QString>

#include <optional>

// A simulated drive kept in a folder: state.json, the track files, a lock file, and
// "node", the file that stands behind the device node's descriptors.
namespace simdrive {

QString backingFile(const QString &dir);
// Runs f on the drive of dir with the folder locked against other processes (and
// other threads), then writes the state back if it changed.
template <typename F>
auto withDrive(const QString &dir, F f) -> decltype(f(std::declval<SimulatedDrive &>()));

// The names the tool takes for media.
std::optional<SimulatedDrive::Medium> mediumByName(const QString &name);
QStringList mediumNames();

// Internal: lock and unlock the folder.
int lockFolder(const QString &dir);
void unlockFolder(int fd);

template <typename F>
auto withDrive(const QString &dir, F f) -> decltype(f(std::declval<SimulatedDrive &>()))
{
    const int lock = lockFolder(dir);
    SimulatedDrive drive(QStringLiteral("simdrive"), SimulatedDrive::Medium::None, dir);
    drive.setPersistent(true);
    drive.loadState();
    const QByteArray before = drive.stateJson();
    struct Unlock
    {
        SimulatedDrive &drive;
        const QByteArray &before;
        int fd;
        ~Unlock()
        {
            if (drive.stateJson() != before)
                drive.saveState();
            unlockFolder(fd);
        }
    } unlock{drive, before, lock};
    return f(drive);
}

} // namespace simdrive
