#pragma once
#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// One running copy per user: a system semaphore serialises the check, a 1-byte
// shared-memory segment marks the running copy for as long as the guard lives.
class SingleInstanceGuard
{
public:
    SingleInstanceGuard(const QString &semaphoreKey, const QString &memoryKey);

    // True when this process now holds the segment. When false the semaphore is still
    // held, so a third copy waits until release() (after the user read the notice).
    bool tryAcquire();
    void release();

private:
    QSystemSemaphore m_semaphore;
    QSharedMemory m_memory;
    bool m_semaphoreHeld = false;
};

// The key as this user's: another user's running copy, or the objects it left behind,
// never stops this user from starting.
QString perUserKey(const QString &key);

// On Linux a System V segment outlives a crashed process. Attaching and detaching
// destroys it when nobody else is attached, and leaves a live copy's segment alone.
void clearStaleSharedMemory(const QString &memoryKey);
