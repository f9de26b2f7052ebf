#pragma once
#include "drive/drivemodel.h"
#include "drive/recorder.h"
#include "drive/sim/simulateddrive.h"
#include "jobs/job.h"

#include <QMap>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>

#include <memory>

// An image file of bytes whose every 32-bit word differs (its offset, mixed with salt),
// so a misplaced or missing sector shows; path returned, empty on failure.
QString makeNumberedImage(const QString &path, qint64 bytes, quint32 salt = 0);

// The drive an id or node names as the drive combo would give it; a name no drive
// answers to as a drive of that name (so a job meets what the drive layer makes of it).
DriveRef driveAt(const QString &name);

// Writes an image file to drive, as the data tab's job does
// without its read-back (the virtual recorder gets its blank disc first); progress gets
// the bytes written of all.
ResultCode writeImageToDrive(const QString &image, const DriveRef &drive,
                             const Recorder::Progress &progress = {});

// What the disc in drive holds, as its last session's tree says (write-once media) or
// the tree at its start (rewritables): "path" -> bytes, folders as "path/" -> "".
QMap<QString, QByteArray> filesOnDisc(const DriveRef &drive);

// A CUE sheet burnt to drive as the data tab burns it (the job run on this thread).
jobs::Outcome burnCueSheet(const QString &sheet, const DriveRef &drive);

// The tracks of two simulated discs alike: where they start, how long they are, their
// sectors, pauses and ISRCs, and every byte stored; the first difference, or "".
QString tracksDiffer(const SimulatedDrive &want, const SimulatedDrive &got);

// A fake /sys and /dev for the drive discovery, and simulated drives behind chosen
// nodes, as the current drive model; the real machine's model is current again when
// the fixture is destroyed.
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
    // Opening the node fails with error (0: opens again): EBUSY as while its disc is
    // mounted, EACCES for a user outside the cdrom group.
    void setOpenError(int number, int error);
    void setBusy(int number, bool busy) { setOpenError(number, busy ? EBUSY : 0); }
    // The disc in drive number is mounted while the file marker exists (a stand-in for
    // the desktop's disk service, which removes it when asked to unmount): exclusive
    // opens fail with EBUSY meanwhile, as the kernel's do.
    void setMountedWhile(int number, const QString &marker);
    QString root() const { return m_dir.path(); }
    DriveModel *model() const { return m_model.get(); }

private:
    QTemporaryDir m_dir;
    QMap<QString, std::shared_ptr<SimulatedDrive>> m_drives;
    // Set by the test's thread, read by the drive model's question threads.
    mutable QMutex m_mapsMutex;
    QMap<QString, int> m_openErrors;
    QMap<QString, QString> m_mountMarkers;
    std::unique_ptr<DriveModel> m_model;
};
