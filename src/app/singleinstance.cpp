#include "app/singleinstance.h"

#include <QSystemSemaphore>

#include <unistd.h>

QString perUserKey(const QString &key)
{
    return key + QLatin1Char('-') + QString::number(::getuid());
}

void clearStaleSharedMemory(const QString &memoryKey)
{
    QSharedMemory probe(memoryKey);
    if (probe.attach())
        probe.detach();
}

SingleInstanceGuard::SingleInstanceGuard(const QString &semaphoreKey, const QString &memoryKey)
    : m_semaphore(semaphoreKey, 1, QSystemSemaphore::Open), m_memory(memoryKey)
{
}

bool SingleInstanceGuard::tryAcquire()
{
    m_semaphoreHeld = m_semaphore.acquire();
    clearStaleSharedMemory(m_memory.key());
    if (m_memory.create(1, QSharedMemory::ReadWrite)) {
        release();
        return true;
    }
    return false;
}

void SingleInstanceGuard::release()
{
    if (m_semaphoreHeld) {
        m_semaphore.release();
        m_semaphoreHeld = false;
    }
}
