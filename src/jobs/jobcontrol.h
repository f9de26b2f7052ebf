#pragma once
#include "drive/drivemodel.h"
#include "app/resultcode.h"

#include <QString>

#include <atomic>
#include <functional>

class QThread;

// What every job shares, whatever its task: a stop request, the recorder it holds, the
// list of running jobs the window asks before closing, and the words a user reads when
// a job could not be done.
namespace jobs {

// Set from the interface thread, read by the worker between steps and while a tool runs.
class CancelFlag
{
public:
    void request() { m_requested = true; }
    bool requested() const { return m_requested; }
    void reset() { m_requested = false; }

private:
    std::atomic<bool> m_requested{false};
};

// One recorder, one job: a job reserves its drive before it starts and gives it back
// when it ends, so another tab is told the drive is in use instead of interleaving its
// commands with a burn. Keys are the drives' nodes (the virtual recorder's id for it), so
// a drive chosen by its id and one given by its node are the same drive.
class DriveReservation
{
public:
    DriveReservation() = default;
    // Reserves drive; valid() says whether it was free.
    explicit DriveReservation(const DriveRef &drive);
    ~DriveReservation();
    DriveReservation(DriveReservation &&other) noexcept;
    DriveReservation &operator=(DriveReservation &&other) noexcept;
    DriveReservation(const DriveReservation &) = delete;
    DriveReservation &operator=(const DriveReservation &) = delete;

    bool valid() const { return !m_key.isEmpty(); }
    void release();

    static bool isReserved(const DriveRef &drive);
    static QString keyFor(const DriveRef &drive);

private:
    QString m_key;
};

// A writing job's hold on its recorder for its whole run: the drive reserved, and the
// virtual recorder given the task's blank disc first and emptied at the end, whatever
// the end.
class RecorderHold
{
public:
    RecorderHold(const DriveRef &drive, VirtualTask task);
    ~RecorderHold();
    RecorderHold(const RecorderHold &) = delete;
    RecorderHold &operator=(const RecorderHold &) = delete;
    bool valid() const { return m_reservation.valid(); }

private:
    DriveReservation m_reservation;
    bool m_virtual = false;
};

// The message a tab shows when its recorder is held by another job.
QString driveInUseText();

// Running workers, so the window can ask before closing and stop them all.
void trackRunning(QThread *worker, std::function<void()> cancel);
int runningJobs();
void cancelAllJobs();
// Cancels every running job and waits up to ms for them to end (their tools stopped,
// their folders removed); false, with a log line, when some still run.
bool stopAllJobs(int ms);
// Waits (processing events) until no tracked job runs or ms pass; true when none runs.
bool waitForJobs(int ms);

// What a page says before a burn when the disc is not blank: "请插入空白光盘！", and why
// where the drive could not be asked (no permission, in use, gone); "" for a blank disc.
QString notBlankText(const MediumInfo &medium);

} // namespace jobs
