#pragma once
#include "drive/sim/simulateddrive.h"

#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

// An image file of bytes whose every 32-bit word differs (its offset, mixed with salt),
// so a misplaced or missing sector shows; path returned, empty on failure.
QString makeNumberedImage(const QString &path, qint64 bytes, quint32 salt = 0);

// A fake /sys and /dev for the drive discovery, and simulated drives behind chosen
// nodes. Restores the real roots and the SG_IO opener when destroyed.
class DriveFixture
{
public:
    DriveFixture();
    ~DriveFixture();

    // /dev/srN with a sysfs device of SCSI type `type` (5: CD/DVD).
    QString addDrive(int number, int type = 5);
    // srN whose sysfs device link points nowhere.
    QString addBrokenDrive(int number);
    void addDisk(const QString &name);
    void removeDrive(int number);
    // A simulated drive answering for /dev/srN (the node must have been added).
    std::shared_ptr<SimulatedDrive> simulate(int number, SimulatedDrive::Medium medium);
    QString node(int number) const;
    // The node refuses exclusive opens (EBUSY), as while its disc is mounted.
    void setBusy(int number, bool busy);
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QMap<QString, std::shared_ptr<SimulatedDrive>> m_drives;
    QSet<QString> m_busy;
};
