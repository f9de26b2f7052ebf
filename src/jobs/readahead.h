#pragma once
#include <QIODevice>
#include <QMutex>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <thread>

namespace jobs {

// Reads a stream ahead of the recorder on a thread of its own, up to capacity bytes: a
// moment when the disk is slow (another program, a folder of small files, a share) is
// taken from what was read before, instead of emptying the drive's few megabytes of
// buffer and making it stop. Sequential; size() is the source's. A source that ends
// early (it could not be read) ends this stream at the same byte.
class ReadAhead : public QIODevice
{
public:
    ReadAhead(QIODevice &source, qint64 capacity);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_size; }
    // How full it is, in percent of its capacity (or of what is left to read, near the end).
    int fillPercent() const;
    // Stops reading and waits for the reading thread: the source may then be asked
    // why it ended. Also done on destruction.
    void stop();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void fill();

    QIODevice &m_source;
    const qint64 m_capacity;
    const qint64 m_size;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<QByteArray> m_pieces; // read, not yet taken; the front one from m_taken on
    qint64 m_taken = 0;
    qint64 m_buffered = 0;
    qint64 m_read = 0; // from the source so far
    bool m_ended = false; // the source has nothing more (its end, or a failure)
    bool m_stopping = false;
    std::thread m_reader;
};

} // namespace jobs
