/*
 * Reads disc sectors for keeping. copy() walks a span in runs, each taken through readRun(), which
 * rereads a run that came back short one sector at a time, lowering the drive's speed for the
 * later attempts. DiscSectorStream takes the same runs lazily, as a stream is read.
 * dataSectorsOf() and filesHolding() give plain READ(10) access for the ISO tree reader. The
 * unreadable list grows across every call on one SectorCopy, and a drive left slowed is set back
 * to full speed on destruction.
 */
#include "jobs/sectorcopy.h"

#include "app/logging.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"

#include <algorithm>
#include <cstring>

namespace jobs {

SectorCopy::SectorCopy(Recorder &recorder, quint16 profile, bool skip, std::function<bool()> cancelled,
                       std::function<void(qint64 bytes)> progress)
    : m_recorder(recorder), m_disc(recorder), m_profile(profile), m_skip(skip), m_cancelled(std::move(cancelled)),
      m_progress(std::move(progress))
{
}

SectorCopy::~SectorCopy()
{
    // A run that failed and returned while the drive was slowed left it slow; this restores full
    // speed.
    speedUp();
}

ResultCode SectorCopy::readRun(quint32 lba, int count, Kind kind, QByteArray *out)
{
    const int size = sectorBytes(kind);
    ResultCode why = Result::Ok;
    *out = read(lba, count, kind, &why);
    // The common case is a whole run read at once; only a short run falls through to reading
    // sector by sector.
    if (out->size() == count * size)
        return Result::Ok;
    if (Result::failed(why) && !Result::isMediumError(why))
        return why; // the drive, not the disc: nothing more can be read
    out->clear();
    for (quint32 s = lba; s < lba + quint32(count); ++s) {
        QByteArray one;
        // Expected run-out sectors get a single try and never slow the drive.
        const bool mayFail = m_mayBeUnreadable && m_mayBeUnreadable(s);
        // Up to six tries: attempts 0 to 2 at normal speed, then slowDown() before attempt 3, so
        // the last three run slow.
        for (int attempt = 0; attempt < (mayFail ? 1 : 6) && one.size() != size; ++attempt) {
            if (m_abort || (m_cancelled && m_cancelled()))
                return Result::Cancelled;
            if (attempt == 3)
                slowDown();
            one = read(s, 1, kind, &why);
            if (Result::failed(why) && !Result::isMediumError(why))
                return why;
        }
        // An expected sector that never comes becomes zeros without being added to unreadable.
        if (one.size() != size && mayFail) {
            one = QByteArray(size, '\0');
        } else if (one.size() != size) {
            unreadable << s;
            // When read() came back short without reporting an error, why is still Ok, so
            // SourceReadFailed is returned instead.
            if (!m_skip)
                return why != Result::Ok ? why : Result::SourceReadFailed;
            one = QByteArray(size, '\0');
        }
        out->append(one);
    }
    // Reached only through the per-sector path; the next run starts at full speed again.
    speedUp();
    return Result::Ok;
}

ResultCode SectorCopy::copy(quint32 lba, quint32 sectors, Kind kind, NewFile &into)
{
    const int size = sectorBytes(kind);
    const quint32 end = lba + sectors;
    for (quint32 at = lba; at < end;) {
        if (m_abort || (m_cancelled && m_cancelled()))
            return Result::Cancelled;
        // Example: 100 audio sectors are read as runs of 27, 27, 27 and 19.
        const int n = int(qMin<quint32>(kind == Kind::Data ? 32 : 27, end - at));
        QByteArray run;
        const ResultCode code = readRun(at, n, kind, &run);
        if (code != Result::Ok)
            return code;
        if (!into.write(run))
            return Result::fromOutputErrno(into.error());
        at += quint32(n);
        // m_done adds up across every copy() on this object, so progress keeps growing from one
        // call to the next.
        m_done += qint64(n) * size;
        if (m_progress)
            m_progress(m_done);
    }
    return Result::Ok;
}

QByteArray SectorCopy::read(quint32 lba, int count, Kind kind, ResultCode *why)
{
    switch (kind) {
    case Kind::Audio:
        return m_disc.readAudioSectors(lba, count, why);
    case Kind::Raw:
        return m_disc.readRawSectors(lba, count, why);
    case Kind::Data:
        break;
    }
    return m_disc.readSectors(lba, count, why);
}

// Past the damaged stretch the drive reads as fast as it can again.
void SectorCopy::speedUp()
{
    if (!m_slowed)
        return;
    m_slowed = false;
    ScsiResult r;
    (void)m_recorder.runWaiting(mmc::setCdReadSpeed(0xFFFF), {}, &r);
}

void SectorCopy::slowDown()
{
    if (m_slowed)
        return;
    m_slowed = true;
    // 1x of the disc's kind: drives take the nearest they offer.
    const quint16 slowest = mmc::profile::isCd(m_profile) ? 176 : mmc::profile::isBd(m_profile) ? 4495 : 1385;
    ScsiResult r;
    (void)m_recorder.runWaiting(mmc::setCdReadSpeed(slowest), {}, &r);
    qCInfo(lcJobs) << "reading a damaged stretch again at the drive's slowest speed";
}

DiscSectorStream::DiscSectorStream(SectorCopy &reader, quint32 first, quint32 sectors)
    : m_reader(reader), m_first(first), m_sectors(sectors)
{
    QIODevice::open(QIODevice::ReadOnly);
}

qint64 DiscSectorStream::readData(char *data, qint64 maxSize)
{
    qint64 done = 0;
    while (done < maxSize) {
        if (m_held.isEmpty()) {
            // Stops at the track's end, and for good after a failure, since m_why keeps the
            // failure.
            if (m_next >= m_sectors || m_why != Result::Ok)
                break;
            const int n = int(qMin<quint32>(32, m_sectors - m_next));
            m_why = m_reader.readRun(m_first + m_next, n, SectorCopy::Kind::Data, &m_held);
            if (m_why != Result::Ok) {
                m_held.clear();
                setErrorString(resultText(m_why));
                break;
            }
            m_next += quint32(n);
        }
        // Example: maxSize 1000 with 65536 bytes held copies 1000 and leaves 64536 for the next
        // call.
        const qint64 take = qMin<qint64>(maxSize - done, m_held.size());
        memcpy(data + done, m_held.constData(), size_t(take));
        m_held.remove(0, int(take));
        done += take;
    }
    // Bytes taken before a failure are still returned; -1 comes only when the failure leaves
    // nothing to give.
    return done > 0 || m_why == Result::Ok ? done : -1;
}

isoread::SectorReader dataSectorsOf(Recorder &recorder)
{
    return [&recorder](quint32 lba, int count) {
        ScsiResult r;
        // A failed command gives an empty array, which the ISO reader sees as an unreadable
        // sector.
        return Result::failed(recorder.runWaiting(mmc::read10(lba, quint16(count)), {}, &r)) ? QByteArray() : r.data;
    };
}

QStringList filesHolding(Recorder &recorder, const QVector<quint32> &sectors)
{
    isoread::Tree tree;
    // The tree is read from sector 0; if it cannot be read, no files are named.
    return isoread::readTree(dataSectorsOf(recorder), 0, &tree) ? isoread::filesAt(tree, sectors) : QStringList();
}

} // namespace jobs
