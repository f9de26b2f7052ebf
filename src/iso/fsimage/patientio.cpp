/*
 * Runs one blocking I/O task at a time on a worker thread while the caller waits and checks a
 * cancel callback every 200 ms. If the caller cancels, it returns at once and the object counts as
 * abandoned: later runs refuse, and the destructor detaches the thread instead of joining it. The
 * worker holds shared ownership of the state, so a task stuck in the kernel can finish later
 * without touching freed memory. closeSource and mayHang use the file system type to decide when
 * even close() should be kept off the caller's thread.
 */
#include "iso/fsimage/patientio.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/vfs.h>
#include <unistd.h>

struct PatientIo::State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> task;
    bool done = true;
    bool quit = false;
    std::thread thread;
};

PatientIo::PatientIo() : m_state(std::make_shared<State>())
{
    // The thread holds the state too: walked away from, it outlives this object.
    m_state->thread = std::thread([state = m_state] {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            // The wait wakes on quit or on a new task; a task handed over before quit still runs,
            // and only a wake with no task ends the thread.
            state->wake.wait(lock, [&state] { return state->quit || state->task; });
            if (!state->task)
                return;
            std::function<void()> task = std::move(state->task);
            state->task = nullptr;
            lock.unlock();
            task();
            lock.lock();
            // done is set under the lock before waking run, so run cannot miss the end of the
            // task.
            state->done = true;
            state->wake.notify_all();
        }
    });
}

PatientIo::~PatientIo()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->wake.notify_all();
    if (m_abandoned)
        m_state->thread.detach();
    else
        m_state->thread.join();
}

bool PatientIo::run(std::function<void()> task, const std::function<bool()> &cancelled)
{
    if (m_abandoned)
        return false;
    std::unique_lock<std::mutex> lock(m_state->mutex);
    m_state->task = std::move(task);
    m_state->done = false;
    m_state->wake.notify_all();
    while (!m_state->done) {
        // The timeout sets how often the cancel check is asked; cancel is checked only while the
        // task is still unfinished.
        m_state->wake.wait_for(lock, std::chrono::milliseconds(200));
        if (!m_state->done && cancelled && cancelled()) {
            // The task keeps running on the worker; this object takes no more tasks after this.
            m_abandoned = true;
            return false;
        }
    }
    return true;
}

void closeSource(int fd, bool mayHang)
{
    if (fd < 0)
        return;
    // Closing a file on a share or a FUSE mount may block, so it is done on a detached thread.
    if (mayHang)
        std::thread([fd] { ::close(fd); }).detach();
    else
        ::close(fd);
}

bool mayHang(int fd)
{
    struct statfs fs;
    // When the file system cannot be queried, the source is treated as one that does not hang.
    if (::fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x01021997:  // 9P
    case 0x00C36400:  // Ceph
    case 0x5346414F:  // AFS
    case 0x6B414653:  // kAFS
    case 0x564C:      // NCP
        return true;
    default:
        return false;
    }
}
