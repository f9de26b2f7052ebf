/*
 * Reads a device ahead of its consumer on a thread of its own. The filler thread keeps up to
 * capacity bytes queued as pieces of 1 MiB. readData hands those bytes out under the same mutex,
 * and one wait condition wakes either side. stop(), which the destructor also calls, ends the
 * filler and releases any waiting reader.
 */
#include "jobs/readahead.h"

#include <cstring>

namespace jobs {

namespace {
constexpr qint64 kPiece = 1 << 20;
}

ReadAhead::ReadAhead(QIODevice &source, qint64 capacity)
    : m_source(source), m_capacity(qMax(kPiece, capacity)), m_size(source.size() - source.pos())
{
    // Unbuffered: readData receives each caller's request size directly, which the whole-request
    // rule below depends on.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_reader = std::thread([this] { fill(); });
}

ReadAhead::~ReadAhead()
{
    stop();
}

void ReadAhead::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_changed.wakeAll();
    }
    if (m_reader.joinable())
        m_reader.join();
}

int ReadAhead::fillPercent() const
{
    QMutexLocker lock(&m_mutex);
    // Near the end less can be ahead than the capacity: full is all that is left.
    const qint64 room = qMin(m_capacity, m_size - (m_read - m_buffered));
    return room > 0 ? int(m_buffered * 100 / room) : 100;
}

void ReadAhead::fill()
{
    for (;;) {
        qint64 want = 0;
        {
            QMutexLocker lock(&m_mutex);
            // With a 4 MiB capacity, the filler stops once more than 3 MiB is queued, so at most 4
            // MiB is ever ahead.
            while (!m_stopping && m_buffered + kPiece > m_capacity)
                m_changed.wait(&m_mutex);
            if (m_stopping)
                return;
            want = qMin(kPiece, m_size - m_read);
        }
        // Read outside the lock: the recorder goes on taking what is there meanwhile.
        QByteArray piece = want > 0 ? m_source.read(want) : QByteArray();
        const qint64 got = piece.size();
        QMutexLocker lock(&m_mutex);
        if (got > 0) {
            m_read += got;
            m_buffered += got;
            m_pieces.push_back(std::move(piece));
        }
        // A short read is taken as the end of the source, just like reaching m_size; readers
        // waiting on an empty queue are woken to see it.
        if (got < want || m_read >= m_size) {
            m_ended = true;
            m_changed.wakeAll();
            return;
        }
        m_changed.wakeAll();
    }
}

qint64 ReadAhead::readData(char *data, qint64 maxSize)
{
    QMutexLocker lock(&m_mutex);
    qint64 got = 0;
    // Whole requests: the recorder writes whole sectors and takes a short read as the end.
    while (got < maxSize) {
        if (m_pieces.empty()) {
            if (m_ended || m_stopping)
                break;
            m_changed.wait(&m_mutex);
            continue;
        }
        QByteArray &front = m_pieces.front();
        const qint64 take = qMin(maxSize - got, qint64(front.size()) - m_taken);
        std::memcpy(data + got, front.constData() + m_taken, size_t(take));
        got += take;
        m_taken += take;
        m_buffered -= take;
        if (m_taken == front.size()) {
            m_pieces.pop_front();
            m_taken = 0;
        }
        m_changed.wakeAll();
    }
    // -1 marks the end to QIODevice once nothing more is left to hand out.
    return got > 0 ? got : -1;
}

} // namespace jobs
