#pragma once
#include "app/newfile.h"
#include "app/resultcode.h"
#include "drive/discreader.h"
#include "iso/isoreader.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

class Recorder;

namespace jobs {

// Sectors of a disc read for keeping: in runs; a run that fails is read again sector by
// sector, each sector tried three times, then three more at the drive's slowest speed;
// one still unreadable ends the reading, or (skip) is given as zeros and noted.
class SectorCopy
{
public:
    // How sectors are read: their 2048 bytes of data, CD audio's 2352, or whole data
    // sectors (XA Mode 2) with their headers and error correction.
    enum class Kind { Data, Audio, Raw };
    static int sectorBytes(Kind kind) { return kind == Kind::Data ? 2048 : DiscReader::kAudioSectorBytes; }

    // progress hears the bytes read so far by copy().
    SectorCopy(Recorder &recorder, quint16 profile, bool skip, std::function<bool()> cancelled,
               std::function<void(qint64 bytes)> progress = {});
    ~SectorCopy();
    SectorCopy(const SectorCopy &) = delete;
    SectorCopy &operator=(const SectorCopy &) = delete;

    // sectors from lba into a file.
    [[nodiscard]] ResultCode copy(quint32 lba, quint32 sectors, Kind kind, NewFile &into);
    // count sectors from lba (at most one READ's worth) into out, retried as above.
    [[nodiscard]] ResultCode readRun(quint32 lba, int count, Kind kind, QByteArray *out);

    // Sectors a disc written track at once may not give (its run-out blocks), read once
    // and given as zeros without being listed when they do not come.
    void setMayBeUnreadable(std::function<bool(quint32 lba)> expected) { m_mayBeUnreadable = std::move(expected); }
    // Any thread: the reading under way gives up (Cancelled) at its next sector.
    void abort() { m_abort = true; }

    // The sectors that could not be read, in the order met.
    QVector<quint32> unreadable;

private:
    QByteArray read(quint32 lba, int count, Kind kind, ResultCode *why);
    void speedUp();
    void slowDown();

    Recorder &m_recorder;
    DiscReader m_disc;
    quint16 m_profile;
    bool m_skip;
    std::function<bool()> m_cancelled;
    std::function<void(qint64)> m_progress;
    std::function<bool(quint32)> m_mayBeUnreadable;
    std::atomic<bool> m_abort{false};
    qint64 m_done = 0;
    bool m_slowed = false;
};

// A data track's sectors as a stream, read as they are taken (a copy from one drive
// straight to another): the reading of SectorCopy, retries and all. A sector that
// cannot be read ends the stream there, unless skipped; why() says what ended it.
class DiscSectorStream : public QIODevice
{
public:
    DiscSectorStream(SectorCopy &reader, quint32 first, quint32 sectors);
    bool isSequential() const override { return true; }
    qint64 size() const override { return qint64(m_sectors) * 2048; }
    ResultCode why() const { return m_why; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    SectorCopy &m_reader;
    const quint32 m_first;
    const quint32 m_sectors;
    quint32 m_next = 0;  // the next sector to read, from m_first
    QByteArray m_held;   // read, not yet taken
    ResultCode m_why = Result::Ok;
};

// The disc's 2048-byte sectors through READ(10), empty where they do not read: what the
// ISO readers are given.
isoread::SectorReader dataSectorsOf(Recorder &recorder);

// The files of the disc's file system that hold these sectors, by the paths users see
// (Rock Ridge, else Joliet, else ISO 9660 names).
QStringList filesHolding(Recorder &recorder, const QVector<quint32> &sectors);

} // namespace jobs
