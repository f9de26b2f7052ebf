/*
 * Shares one mutex-guarded state across threads: the set of reserved drive keys and the table of
 * running worker threads with their cancel calls. DriveReservation holds a key in that set for as
 * long as it lives, and RecorderHold builds on it to prepare and later empty the virtual recorder.
 * trackRunning fills the table, and a thread's finished signal removes it again. The cancel, stop
 * and wait functions read that table to end every job before the window closes.
 */
#include "jobs/jobcontrol.h"
#include "app/translate.h"

#include "app/logging.h"


#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QThread>

namespace jobs {

namespace {
// Guards both g_reserved and g_running; it is not recursive, so no code may call back into these
// functions while holding it.
QMutex g_mutex;
QSet<QString> g_reserved;
QHash<QThread *, std::function<void()>> g_running;
} // namespace

QString DriveReservation::keyFor(const DriveRef &drive)
{
    // A drive's node names it while it is plugged in, whatever id it was chosen by.
    return drive.isVirtual ? drive.id : drive.node;
}

DriveReservation::DriveReservation(const DriveRef &drive)
{
    const QString key = keyFor(drive);
    // An empty key reserves nothing, and valid() stays false.
    if (key.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    // A second reservation of the same key keeps m_key empty, so its owner sees valid() false and
    // its destructor releases nothing.
    if (g_reserved.contains(key))
        return;
    g_reserved.insert(key);
    m_key = key;
}

DriveReservation::~DriveReservation()
{
    release();
}

DriveReservation::DriveReservation(DriveReservation &&other) noexcept : m_key(std::move(other.m_key))
{
    // The moved-from side is emptied so that its destructor does not free the key now owned here.
    other.m_key.clear();
}

DriveReservation &DriveReservation::operator=(DriveReservation &&other) noexcept
{
    if (this != &other) {
        // The key held before is given back first, or it would stay reserved with no owner.
        release();
        m_key = std::move(other.m_key);
        other.m_key.clear();
    }
    return *this;
}

void DriveReservation::release()
{
    if (m_key.isEmpty())
        return;
    QMutexLocker lock(&g_mutex);
    g_reserved.remove(m_key);
    m_key.clear();
}

bool DriveReservation::isReserved(const DriveRef &drive)
{
    const QString key = keyFor(drive);
    QMutexLocker lock(&g_mutex);
    return g_reserved.contains(key);
}

RecorderHold::RecorderHold(const DriveRef &drive, VirtualTask task) : m_reservation(drive)
{
    // The virtual recorder is prepared only when this hold won the reservation, so a job refused
    // as "in use" never resets a recorder that another job is writing to.
    m_virtual = m_reservation.valid() && drive.isVirtual;
    if (m_virtual)
        DriveModel::current()->prepareVirtualRecorder(task);
}

RecorderHold::~RecorderHold()
{
    if (m_virtual)
        DriveModel::current()->emptyVirtualRecorder();
}

QString driveInUseText()
{
    return resultAdvice(Result::DriveInUse);
}

void trackRunning(QThread *worker, std::function<void()> cancel)
{
    {
        QMutexLocker lock(&g_mutex);
        g_running.insert(worker, std::move(cancel));
    }
    // A direct connection runs the removal on the worker thread as it finishes, without waiting
    // for this thread's event loop; waitForJobs relies on that.
    QObject::connect(worker, &QThread::finished, worker, [worker] {
        QMutexLocker lock(&g_mutex);
        g_running.remove(worker);
    }, Qt::DirectConnection);
}

int runningJobs()
{
    QMutexLocker lock(&g_mutex);
    return g_running.size();
}

void cancelAllJobs()
{
    QList<std::function<void()>> cancels;
    {
        QMutexLocker lock(&g_mutex);
        // The calls are copied and made after the lock is released, so a cancel that reaches these
        // functions does not block on the non-recursive mutex.
        cancels = g_running.values();
    }
    for (const std::function<void()> &cancel : cancels)
        cancel();
}

bool stopAllJobs(int ms)
{
    cancelAllJobs();
    if (waitForJobs(ms))
        return true;
    qCWarning(lcJobs) << "jobs still running at exit:" << runningJobs();
    return false;
}

bool waitForJobs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (runningJobs() > 0 && clock.elapsed() < ms) {
        // Events are processed while waiting, so the ended signals queued from workers reach their
        // pages. Each pass takes up to about 70 ms, so the wait can run that much past ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return runningJobs() == 0;
}

QString notBlankText(const MediumInfo &medium)
{
    if (medium.blank)
        return QString();
    // For these results, the drive answered normally and the disc simply is not blank. Any other
    // result also gets its advice on a second line.
    const bool plain = medium.result == Result::Ok || medium.result == Result::MediumNotBlank
                       || medium.result == Result::NoMedium;
    return plain ? Velmora::tr("请插入空白光盘！")
                 : Velmora::tr("请插入空白光盘！") + QLatin1Char('\n') + resultAdvice(medium.result);
}


} // namespace jobs
