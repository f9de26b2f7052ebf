#include "drive/recorder.h"

#include "drive/senseresult.h"

#include "app/logging.h"

#include <QDebug>
#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <cerrno>

using namespace mmc;

namespace {
std::atomic<int> g_pollMs{500};
std::atomic<int> g_stallMs{500};

// How long a drive may keep saying "not ready, cause not reportable" before we take it
// as ready: some drives answer so for a while after loading and never say more.
constexpr int kNotReportableMs = 4'000;
// A drive that keeps raising unit attention has a real problem, not a pending event.
constexpr int kMaxAttentions = 8;
// Waiting for a write while the drive's buffer is full or it recalibrates.
constexpr int kWriteBusyMs = timeout::Write;

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

enum class Wait { None, Attention, Busy, NotReportable };

// The states a drive leaves by itself. 02/04/02 (needs an initializing command) and
// 02/04/03 (needs manual intervention) never pass on their own, so they are failures.
Wait waitState(const ScsiResult &r)
{
    if (!r.checkCondition() || !r.sense.valid)
        return Wait::None;
    if (r.sense.key == SenseKey::UnitAttention && (r.sense.asc == 0x28 || r.sense.asc == 0x29))
        return Wait::Attention;
    if (r.sense.key == SenseKey::NotReady && r.sense.asc == 0x04) {
        if (r.sense.ascq == 0x02 || r.sense.ascq == 0x03)
            return Wait::None;
        return r.sense.ascq == 0x00 ? Wait::NotReportable : Wait::Busy;
    }
    return Wait::None;
}

bool hasImmediate(const ScsiCommand &c)
{
    const quint8 opcode = quint8(c.cdb[0]);
    if (opcode == op::Blank)
        return quint8(c.cdb[1]) & 0x10;
    if (opcode == op::SynchronizeCache)
        return quint8(c.cdb[1]) & 0x02;
    if (opcode == op::CloseTrackSession)
        return quint8(c.cdb[1]) & 0x01;
    return false;
}
} // namespace

void Recorder::setPollInterval(int ms)
{
    g_pollMs = ms;
}

int Recorder::pollInterval()
{
    return g_pollMs;
}

void Recorder::setStallThreshold(int ms)
{
    g_stallMs = ms;
}

Recorder::Recorder(std::unique_ptr<ScsiTransport> transport) : m_transport(std::move(transport)) {}

Recorder::~Recorder() = default;

ResultCode Recorder::run(const ScsiCommand &command, const QByteArray &payload, ScsiResult *out)
{
    // A reserved track or a cue sheet the drive took opens the disc as a write does.
    const quint8 opcode = command.cdb.isEmpty() ? 0 : quint8(command.cdb[0]);
    const bool opens = opcode == op::ReserveTrack || opcode == op::SendCueSheet;
    ScsiResult r = m_transport->execute(command, payload);
    const ResultCode code = Result::fromScsi(r);
    if (opens && !Result::failed(code))
        m_wroteAny = true;
    if (Result::failed(code) && waitState(r) == Wait::None)
        qCWarning(lcDrive).noquote() << deviceNode() << "command" << hex(command.cdb) << "failed:"
                             << (r.transportError ? QStringLiteral("transport error %1").arg(r.transportError)
                                                  : r.sense.toString());
    if (out)
        *out = std::move(r);
    return code;
}

ResultCode Recorder::runWaiting(const ScsiCommand &command, const QByteArray &payload,
                                ScsiResult *out, int maxMs)
{
    QElapsedTimer clock;
    clock.start();
    int attentions = 0;
    for (;;) {
        ScsiResult r;
        const ResultCode code = run(command, payload, &r);
        const Wait state = waitState(r);
        const bool giveUp = state == Wait::None
                            || (state == Wait::Attention && ++attentions > kMaxAttentions)
                            || (state == Wait::NotReportable && clock.elapsed() > kNotReportableMs)
                            || clock.elapsed() > maxMs;
        if (giveUp) {
            if (state != Wait::None)
                qCWarning(lcDrive).noquote() << deviceNode() << "command" << hex(command.cdb)
                                     << "still answered" << r.sense.toString() << "after"
                                     << clock.elapsed() << "ms";
            if (out)
                *out = std::move(r);
            return code;
        }
        // An attention is reported once and gone: ask again at once.
        if (state != Wait::Attention)
            QThread::msleep(g_pollMs);
    }
}

ResultCode Recorder::waitUntilReady(int maxMs, const DriveProgress &progress)
{
    QElapsedTimer clock; // since the start, or since the drive's progress last moved
    clock.start();
    int attentions = 0;
    qint64 notReportableSince = -1;
    std::optional<quint16> lastDone;
    for (;;) {
        ScsiResult r;
        const ResultCode code = run(testUnitReady(), {}, &r);
        const Wait state = waitState(r);
        if (state == Wait::None)
            return code;
        if (state == Wait::Attention) {
            if (++attentions > kMaxAttentions)
                return code;
            continue;
        }
        if (state == Wait::NotReportable) {
            if (notReportableSince < 0)
                notReportableSince = clock.elapsed();
            if (clock.elapsed() - notReportableSince > kNotReportableMs)
                return Result::Ok;
        } else {
            notReportableSince = -1;
            // Some drives put the progress only into REQUEST SENSE, not the TUR's sense.
            std::optional<quint16> done = r.sense.progress;
            if (!done) {
                ScsiResult sense;
                (void)run(requestSense(), {}, &sense);
                if (sense.ok())
                    done = SenseData::decode(sense.data).progress;
            }
            if (done && progress)
                progress(*done);
            if (done && lastDone && *done > *lastDone)
                clock.restart();
            if (done)
                lastDone = done;
        }
        if (clock.elapsed() > maxMs)
            return Result::DriveNotResponding;
        QThread::msleep(g_pollMs);
    }
}

ResultCode Recorder::runLong(const ScsiCommand &immediate, const ScsiCommand &plain, int maxMs,
                             const DriveProgress &progress)
{
    ScsiResult r;
    ResultCode code = runWaiting(immediate, {}, &r, maxMs);
    // A few old drives refuse IMMED on some commands; they then finish before answering.
    if (Result::failed(code) && r.checkCondition() && r.sense.key == SenseKey::IllegalRequest
        && r.sense.asc == 0x24 && hasImmediate(immediate)) {
        qCDebug(lcDrive) << deviceNode() << "refuses IMMED; sending" << hex(plain.cdb) << "and waiting";
        code = runWaiting(plain, {}, nullptr, maxMs);
    }
    if (Result::failed(code))
        return code;
    return waitUntilReady(maxMs, progress);
}

ResultCode Recorder::currentProfile(quint16 *current)
{
    ScsiResult r;
    const ResultCode code = runWaiting(getConfigurationCurrent(8), {}, &r);
    *current = Result::failed(code) ? profile::None : decodeCurrentProfile(r.data);
    return code;
}

ResultCode Recorder::writeSpeeds(QVector<quint32> *speeds)
{
    speeds->clear();
    ScsiResult r;
    if (!Result::failed(runWaiting(getWriteSpeeds(), {}, &r)))
        *speeds = decodeWriteSpeeds(r.data);
    if (!speeds->isEmpty())
        return Result::Ok;
    // Drives before MMC-3's GET PERFORMANCE list them in the capabilities page.
    const ResultCode code = runWaiting(modeSense10(0x2A, 252), {}, &r);
    if (Result::failed(code))
        return code;
    *speeds = decodeCapabilityWriteSpeeds(r.data);
    return Result::Ok;
}

ResultCode Recorder::setWriteSpeed(quint32 kBps, quint32 *used)
{
    *used = 0;
    quint16 current = profile::None;
    ResultCode code = currentProfile(&current);
    if (Result::failed(code))
        return code;
    bool taken = false;
    ScsiResult r;
    if (!profile::isCd(current)) {
        // Over the whole disc: up to the end the drive gives with its speeds (drives that
        // check the range refuse one past it); where it gives none, as far as can be said.
        quint32 end = 0;
        if (!Result::failed(runWaiting(getWriteSpeeds(1), {}, &r)))
            end = decodeWriteSpeedEnd(r.data);
        const quint32 speed = kBps ? kBps : 0xFFFFFFFFu / 1000; // "fastest": more than any drive
        taken = !Result::failed(runWaiting(setStreaming(), streamingDescriptor(end ? end : 0xFFFFFFFFu, speed)));
    }
    if (!taken) {
        const quint16 speed = kBps == 0 || kBps >= 0xFFFF ? 0xFFFF : quint16(kBps);
        taken = !Result::failed(runWaiting(setCdSpeed(speed)));
    }
    if (!taken)
        qCWarning(lcDrive) << deviceNode() << "takes no write speed; it writes at its own";
    (void)currentWriteSpeed(used); // a drive that does not say leaves 0
    qCDebug(lcDrive) << deviceNode() << "asked to write at" << kBps << "kB/s; the drive says" << *used;
    return Result::Ok;
}

ResultCode Recorder::currentWriteSpeed(quint32 *kBps)
{
    *kBps = 0;
    quint16 current = profile::None;
    const ResultCode code = currentProfile(&current);
    if (Result::failed(code))
        return code;
    // DVD and BD drives say it in GET PERFORMANCE (32 bits: BD speeds pass 65535 kB/s),
    // CD drives in page 2Ah.
    ScsiResult r;
    if (!profile::isCd(current) && !Result::failed(runWaiting(getWritePerformance(), {}, &r)))
        *kBps = decodeWritePerformance(r.data);
    if (*kBps == 0 && !Result::failed(runWaiting(modeSense10(0x2A, 252), {}, &r)))
        *kBps = decodeCurrentWriteSpeed(r.data);
    return Result::Ok;
}

ResultCode Recorder::loadedProfile(quint16 *current, int waitMs)
{
    *current = profile::None;
    ResultCode code = waitUntilReady(waitMs);
    if (Result::failed(code))
        return code;
    code = currentProfile(current);
    if (Result::failed(code))
        return code;
    return *current == profile::None ? Result::NoMedium : Result::Ok;
}

ResultCode Recorder::discInformation(DiscInformation *info)
{
    ScsiResult r;
    const ResultCode code = runWaiting(readDiscInformation(), {}, &r);
    if (!Result::failed(code))
        *info = decodeDiscInformation(r.data);
    return code;
}

ResultCode Recorder::formatCapacities(FormatCapacities *caps)
{
    ScsiResult r;
    const ResultCode code = runWaiting(readFormatCapacities(), {}, &r);
    if (!Result::failed(code))
        *caps = decodeFormatCapacities(r.data);
    return code;
}

ResultCode Recorder::incrementalFeature(IncrementalFeature *feature)
{
    ScsiResult r;
    const ResultCode code = runWaiting(getConfigurationFeature(0x0021), {}, &r);
    *feature = Result::failed(code) ? IncrementalFeature() : decodeIncrementalFeature(r.data);
    return code;
}

ResultCode Recorder::cdMasteringFeature(CdMasteringFeature *feature)
{
    ScsiResult r;
    const ResultCode code = runWaiting(getConfigurationFeature(0x002E), {}, &r);
    *feature = Result::failed(code) ? CdMasteringFeature() : decodeCdMasteringFeature(r.data);
    return code;
}

ResultCode Recorder::usedSectors(qint64 *used)
{
    *used = -1;
    quint16 current = profile::None;
    ResultCode code = currentProfile(&current);
    if (Result::failed(code) || profile::isOverwritable(current))
        return code;
    DiscInformation disc;
    code = discInformation(&disc);
    if (Result::failed(code) || !disc.valid)
        return code;
    qint64 total = 0;
    for (int track = disc.firstTrack; disc.discStatus != 0 && track <= disc.lastTrackInLastSession; ++track) {
        ScsiResult r;
        code = runWaiting(readTrackInformation(quint32(track)), {}, &r);
        if (Result::failed(code))
            return code;
        const TrackInformation info = decodeTrackInformation(r.data);
        if (info.valid && !info.blank)
            total += info.size;
    }
    *used = total;
    return Result::Ok;
}

ResultCode Recorder::nextWritableTrack(TrackInformation *info)
{
    quint16 current = profile::None;
    ResultCode code = currentProfile(&current);
    if (Result::failed(code))
        return code;
    quint32 track = 0xFF;
    if (profile::isOverwritable(current)) {
        track = 1;
    } else if (profile::nwaFromLastTrack(current)) {
        DiscInformation disc;
        code = discInformation(&disc);
        if (Result::failed(code))
            return code;
        if (!disc.valid || disc.lastTrackInLastSession < 1)
            return Result::Unexpected;
        track = quint32(disc.lastTrackInLastSession);
    }
    ScsiResult r;
    code = runWaiting(readTrackInformation(track), {}, &r);
    if (Result::failed(code))
        return code;
    *info = decodeTrackInformation(r.data);
    // Some CD recorders give -150 (the pre-gap of track 1) as the next writable address
    // of a blank disc; the first user block is 0.
    if (profile::isCd(current) && info->nwaValid && qint32(info->nextWritable) < 0) {
        qCDebug(lcDrive) << deviceNode() << "reports next writable address"
                 << qint32(info->nextWritable) << "- writing from 0";
        info->nextWritable = 0;
    }
    return code;
}

ResultCode Recorder::setWriteParameters(const WriteParameters &params)
{
    quint16 current = profile::None;
    ResultCode code = currentProfile(&current);
    if (Result::failed(code))
        return code;
    if (!profile::usesWriteParametersPage(current))
        return Result::Ok;
    // Underrun protection only where the drive says it has it (page 2Ah, BUF): others
    // refuse the page with it set, or leave the bit undefined.
    WriteParameters wanted = params;
    ScsiResult capabilities;
    if (!Result::failed(runWaiting(modeSense10(0x2A, 64), {}, &capabilities)) && capabilities.data.size() > 12) {
        const int at = 8 + be16(capabilities.data, 6);
        if (capabilities.data.size() > at + 4 && (quint8(capabilities.data[at]) & 0x3F) == 0x2A)
            wanted.bufferUnderrunFree = params.bufferUnderrunFree && (quint8(capabilities.data[at + 4]) & 0x80);
    }
    // Start from the drive's own page so the fields we do not set keep its values. The
    // page is 32h or 36h bytes depending on the drive: read the header first, then the
    // whole of it, and send back exactly what the drive has.
    QByteArray list;
    ScsiResult header;
    if (!Result::failed(runWaiting(modeSense10(0x05, 8), {}, &header)) && header.data.size() >= 2) {
        const int length = qMin(0xFFF0, be16(header.data, 0) + 2);
        ScsiResult sensed;
        if (!Result::failed(runWaiting(modeSense10(0x05, length), {}, &sensed)))
            list = patchWriteParametersList(sensed.data, wanted);
    }
    if (list.isEmpty())
        list = encodeWriteParametersList(wanted);
    return runWaiting(modeSelect10(list.size()), list);
}

ResultCode Recorder::isMediaHeuristicallyBlank(bool *blank)
{
    *blank = false;
    quint16 current = profile::None;
    ResultCode code = loadedProfile(&current, 10'000);
    if (Result::failed(code))
        return code;

    if (profile::isOverwritable(current)) {
        if (neverFormatted()) {
            *blank = true;
            return Result::Ok;
        }
        ScsiResult r;
        code = runWaiting(read10(16, 1), {}, &r);
        if (r.checkCondition() && r.sense.key == SenseKey::IllegalRequest && r.sense.asc == 0x21) {
            *blank = true; // never written up to sector 16
            return Result::Ok;
        }
        if (Result::failed(code))
            return code;
        // An ISO 9660 volume, or the volume recognition sequence of a UDF-only one
        // (BEA01, then NSR02/NSR03, TEA01; "BOOT2" may stand first): a used disc.
        const QByteArray id = r.data.mid(1, 5);
        *blank = id != "CD001" && id != "BEA01" && id != "BOOT2" && !id.startsWith("NSR0");
        return Result::Ok;
    }
    DiscInformation info;
    code = discInformation(&info);
    if (Result::failed(code))
        return code;
    *blank = info.valid && info.discStatus == 0;
    return Result::Ok;
}

ResultCode Recorder::writeTrackData(QIODevice &source, qint64 bytes, int blockSize,
                                    quint32 startLba,
                                    const std::function<void(qint64 done)> &written,
                                    quint32 totalBlocks)
{
    // 32 blocks of 2048 are whole ECC blocks (DVD) and clusters (BD); audio goes in
    // about 62 KiB. Zeros follow the source up to totalBlocks in the same chunks, so
    // every write but the last is a whole number of packets.
    const int chunkBlocks = blockSize == 2048 ? 32 : 27;
    const quint32 sourceBlocks = quint32((bytes + blockSize - 1) / blockSize);
    const quint32 total = qMax(totalBlocks, sourceBlocks);
    quint32 lba = startLba;
    qint64 done = 0;
    m_starved = 0;
    QElapsedTimer reading;
    for (quint32 block = 0; block < total;) {
        const quint32 blocks = qMin<quint32>(quint32(chunkBlocks), total - block);
        QByteArray chunk;
        const qint64 want = qBound<qint64>(0, bytes - done, qint64(blocks) * blockSize);
        if (want > 0) {
            reading.start();
            chunk = source.read(want);
            if (chunk.size() != want) {
                qCWarning(lcDrive) << "short read from the source at" << done << "of" << bytes;
                return Result::ImageUnreadable;
            }
            // A source that kept the drive waiting (a slow disk, a busy network share):
            // once writing is under way, an empty buffer means the drive stopped and
            // started again.
            if (block > 0 && reading.elapsed() >= g_stallMs && bufferRanEmpty()) {
                ++m_starved;
                qCDebug(lcDrive) << deviceNode() << "the drive ran out of data at block" << block
                                 << "after waiting" << reading.elapsed() << "ms for the source";
            }
        }
        chunk.append(QByteArray(int(blocks) * blockSize - chunk.size(), '\0'));

        QElapsedTimer busy;
        busy.start();
        int attentions = 0;
        for (;;) {
            ScsiResult r;
            if (!m_writeClock.isValid())
                m_writeClock.start();
            const ResultCode code = run(write10(lba, quint16(blocks), blockSize), chunk, &r);
            if (!Result::failed(code)) {
                m_wroteAny = true;
                m_timing.bytes += chunk.size();
                m_timing.blocks += blocks;
                wroteUntilNow();
                sampleBuffer();
                break;
            }
            // The drive's buffer is full or it is still calibrating: ask again shortly,
            // at the same address.
            const Wait state = waitState(r);
            if (state == Wait::Attention && ++attentions <= kMaxAttentions)
                continue;
            if ((state == Wait::Busy || state == Wait::NotReportable) && busy.elapsed() < kWriteBusyMs) {
                QThread::msleep(qMax(1, int(g_pollMs) / 5));
                continue;
            }
            return code;
        }
        lba += blocks;
        block += blocks;
        done += want;
        if (written && want > 0)
            written(done);
    }
    return Result::Ok;
}

void Recorder::wroteUntilNow()
{
    if (m_writeClock.isValid())
        m_timing.us = m_writeClock.nsecsElapsed() / 1000;
}

void Recorder::sampleBuffer()
{
    // A few times a second is enough to watch it and costs the drive nothing.
    if (m_bufferAsked.isValid() && m_bufferAsked.elapsed() < 250)
        return;
    m_bufferAsked.start();
    ScsiResult r;
    if (Result::failed(run(mmc::readBufferCapacity(), {}, &r)) || r.data.size() < 12)
        return;
    const quint32 length = qFromBigEndian<quint32>(r.data.constData() + 4);
    const quint32 free = qFromBigEndian<quint32>(r.data.constData() + 8);
    if (length > 0 && free <= length)
        m_bufferFill = int(qint64(length - free) * 100 / length);
}

bool Recorder::bufferRanEmpty()
{
    ScsiResult r;
    // A drive that cannot say is taken to have run dry: at full speed a wait this long
    // empties any drive's buffer.
    if (Result::failed(run(mmc::readBufferCapacity(), {}, &r)) || r.data.size() < 12)
        return true;
    const quint32 length = qFromBigEndian<quint32>(r.data.constData() + 4);
    const quint32 free = qFromBigEndian<quint32>(r.data.constData() + 8);
    return length == 0 || free >= length;
}

ResultCode Recorder::synchronizeAndWait()
{
    const ResultCode code = runLong(synchronizeCache(true), synchronizeCache(false), timeout::Synchronize);
    wroteUntilNow();
    return code;
}

ResultCode Recorder::finishDiscAtOnce()
{
    // Some drives take IMMED here and still answer only when the lead-out is written.
    const ResultCode code = runLong(synchronizeCache(true, timeout::DiscAtOnceFlush),
                                    synchronizeCache(false, timeout::DiscAtOnceFlush), timeout::DiscAtOnceFlush);
    wroteUntilNow();
    return code;
}

ResultCode Recorder::closeFunction(int function, quint16 number)
{
    return runLong(closeTrackSession(function, number, true),
                   closeTrackSession(function, number, false), timeout::Close);
}

ResultCode Recorder::closeTrack(int track)
{
    return closeFunction(1, quint16(track));
}

ResultCode Recorder::closeSession(int function)
{
    return closeFunction(function, 0);
}

ResultCode Recorder::blankMedium(int type, int maxMs, const DriveProgress &progress)
{
    return runLong(blank(type, true), blank(type, false), maxMs, progress);
}

ResultCode Recorder::prepareOverwrite(quint16 current, bool *needsClosing, const DriveProgress &formatting,
                                      quint32 blocks)
{
    *needsClosing = false;
    if (current == profile::DvdRwRestricted) {
        FormatCapacities caps;
        ResultCode code = formatCapacities(&caps);
        if (Result::failed(code) || !caps.valid)
            return code;
        // Capacity "unknown": quick-formatted, growing as it is written, until closed.
        if (caps.descriptorType == 3) {
            *needsClosing = true;
            return Result::Ok;
        }
        if (blocks <= caps.blocks)
            return Result::Ok;
        // Formatted only part-way: grown first (in ECC blocks of 16), then closed.
        for (const FormatCapacities::Format &f : qAsConst(caps.formats)) {
            if (f.type != 0x13 || f.blocks == 0)
                continue;
            qCDebug(lcDrive) << deviceNode() << "growing the DVD-RW's formatted area from" << caps.blocks << "blocks";
            code = runWaiting(formatUnit(), formatList(0, 0x13, 16), nullptr, timeout::Format);
            if (Result::failed(code))
                return code;
            code = waitUntilReady(timeout::Format, formatting);
            if (!Result::failed(code))
                *needsClosing = true;
            return code;
        }
        return Result::NotEnoughSpace;
    }
    if (current == profile::DvdPlusRw) {
        DiscInformation disc;
        ResultCode code = discInformation(&disc);
        if (Result::failed(code))
            return code;
        // Never formatted: start the background format (type 26h); stopped half-way:
        // restart it. Either way the drive finishes it when we close the session.
        if (disc.backgroundFormat == 0 || disc.backgroundFormat == 1) {
            qCDebug(lcDrive) << deviceNode() << "formatting the DVD+RW (background format"
                     << disc.backgroundFormat << ")";
            const quint32 restart = disc.backgroundFormat == 1 ? 1 : 0;
            const QByteArray list = formatList(0xFFFFFFFF, 0x26, restart);
            ScsiCommand format = formatUnit();
            code = runWaiting(format, list, nullptr, timeout::Format);
            if (Result::failed(code))
                return code;
            code = waitUntilReady(timeout::Format);
            if (Result::failed(code))
                return code;
        }
        *needsClosing = disc.backgroundFormat != 3;
        return Result::Ok;
    }
    if (current == profile::BdRe) {
        FormatCapacities caps;
        ResultCode code = formatCapacities(&caps);
        if (Result::failed(code))
            return code;
        if (!caps.valid || caps.descriptorType != 1)
            return Result::Ok;
        // Full format of the whole disc with the default spare areas, as offered.
        quint32 blocks = caps.blocks;
        quint8 type = 0x00;
        quint32 parameter = 0;
        for (const FormatCapacities::Format &f : qAsConst(caps.formats)) {
            if (f.type == 0x00 || f.type == 0x30) {
                blocks = f.blocks;
                type = f.type;
                parameter = f.parameter;
                break;
            }
        }
        qCDebug(lcDrive) << deviceNode() << "formatting the BD-RE: type" << type << blocks << "blocks";
        code = runWaiting(formatUnit(), formatList(blocks, type, parameter), nullptr, timeout::Format);
        if (Result::failed(code))
            return code;
        return waitUntilReady(timeout::FullBlank, formatting);
    }
    return Result::Ok;
}

ResultCode Recorder::finishOverwrite(quint16 current, bool needsClosing)
{
    ResultCode code = synchronizeAndWait();
    if (Result::failed(code) || !needsClosing)
        return code;
    // DVD+RW: closing completes the background format, so DVD-ROM drives and players
    // read the disc. DVD-RW restricted overwrite: closing writes the lead-out again.
    qCDebug(lcDrive) << deviceNode() << "closing the" << profile::name(current);
    return closeSession(2);
}

ResultCode Recorder::finishInterruptedWrite(Writer writer, bool keepOpen)
{
    // A disc this recorder never wrote to is somebody else's: an open session there
    // was left by another program or an earlier burn, and closing it is not ours to do.
    if (writer == Writer::ThisRecorder && !m_wroteAny)
        return Result::Ok;
    quint16 current = profile::None;
    ResultCode code = loadedProfile(&current, 30'000);
    if (Result::failed(code))
        return code;
    code = synchronizeAndWait();
    if (Result::failed(code))
        return code;
    if (!profile::isSequentialWritable(current))
        return Result::Ok;
    DiscInformation disc;
    code = discInformation(&disc);
    if (Result::failed(code))
        return code;
    // Status 1 with the last session incomplete: something was written and left open.
    if (!disc.valid || disc.discStatus != 1 || disc.lastSessionState != 1)
        return Result::Ok;
    TrackInformation track;
    ScsiResult r;
    // On CD the flush above has ended a track-at-once track already.
    if (!profile::isCd(current)
        && !Result::failed(runWaiting(readTrackInformation(quint32(disc.lastTrackInLastSession)), {}, &r))) {
        track = decodeTrackInformation(r.data);
        // An open (partly written) track is closed; an empty invisible one is not.
        if (track.valid && !track.blank && track.nwaValid && track.size > 0) {
            code = closeTrack(track.track);
            if (Result::failed(code))
                return code;
        }
    }
    qCDebug(lcDrive) << deviceNode() << "closing the" << profile::name(current) << "left open by an interrupted burn";
    return keepOpen ? closeSession(2) : finalizeDisc(current);
}

ResultCode Recorder::finalizeDisc(quint16 current)
{
    // DVD+R and BD-R stay appendable after a plain session close; players need them
    // finalized (function 5, and 6 for BD-R). CD and DVD-R close their session.
    if (current == profile::DvdPlusR || current == profile::DvdPlusRDl)
        return closeSession(5);
    if (current == profile::BdRSrm)
        return closeSession(6);
    return closeSession(2);
}

bool Recorder::neverFormatted()
{
    FormatCapacities caps;
    return !Result::failed(formatCapacities(&caps)) && caps.valid && caps.descriptorType == 1;
}

ResultCode Recorder::eject()
{
    (void)runWaiting(preventAllowMediumRemoval(false)); // a drive without a lock says so
    return runWaiting(loadOrEject(false));
}

Recorder::TrayLock::TrayLock(Recorder &recorder) : m_recorder(recorder)
{
    // Nested locks (a job that keeps the tray shut until a failed disc is closed, around
    // the write that locks it too) share the drive's one lock.
    if (m_recorder.m_trayLocks++ > 0)
        return;
    m_recorder.m_trayLocked = !Result::failed(m_recorder.runWaiting(preventAllowMediumRemoval(true)));
    if (!m_recorder.m_trayLocked)
        qCWarning(lcDrive) << m_recorder.deviceNode() << "cannot lock the tray; burning anyway";
}

Recorder::TrayLock::~TrayLock()
{
    if (--m_recorder.m_trayLocks > 0 || !m_recorder.m_trayLocked)
        return;
    if (Result::failed(m_recorder.runWaiting(preventAllowMediumRemoval(false))))
        qCWarning(lcDrive) << m_recorder.deviceNode() << "cannot unlock the tray; the eject button may stay locked";
    m_recorder.m_trayLocked = false;
}

// Page 05h for a data track, as the loaded medium takes it; *discAtOnce where it only
// takes disc at once (a quick-erased DVD-RW), which leaves no room for another session.
static mmc::WriteParameters dataTrackParameters(Recorder &recorder, quint16 current, bool leaveOpen, bool *discAtOnce)
{
    WriteParameters params;
    params.multiSession = leaveOpen ? 3 : 0; // 11b: the next session allowed
    params.dataBlockType = 8;
    *discAtOnce = false;
    if (profile::isCd(current)) {
        params.writeType = 1; // track at once
        params.trackMode = 4; // data, uninterrupted
    } else if (profile::usesWriteParametersPage(current)) {
        IncrementalFeature incremental;
        (void)recorder.incrementalFeature(&incremental); // unanswered: not current, as on drives without it
        params.trackMode = 5;
        if (incremental.current) {
            params.writeType = 0; // incremental, fixed packets of one ECC block
            params.fixedPacket = true;
            params.packetSize = 16;
            params.linkSizeValid = true;
            params.linkSize = incremental.linkSizes.isEmpty() ? 16 : incremental.linkSizes.first();
        } else {
            qCDebug(lcDrive) << recorder.deviceNode() << profile::name(current)
                     << "has no current incremental feature: writing disc-at-once";
            *discAtOnce = true;
            params.writeType = 2;
        }
    }
    return params;
}

ResultCode Recorder::nextSessionStart(quint32 *start, quint32 *free)
{
    quint16 current = profile::None;
    ResultCode code = loadedProfile(&current, 30'000);
    if (Result::failed(code))
        return code;
    if (!profile::isSequentialWritable(current))
        return Result::MediumNotSupported;
    DiscInformation disc;
    code = discInformation(&disc);
    if (Result::failed(code))
        return code;
    if (!disc.valid || disc.discStatus > 1)
        return Result::MediumNotSupported;
    bool discAtOnce = false;
    code = setWriteParameters(dataTrackParameters(*this, current, true, &discAtOnce));
    if (Result::failed(code))
        return code;
    if (discAtOnce)
        return Result::MediumNotSupported;
    TrackInformation track;
    code = nextWritableTrack(&track);
    if (Result::failed(code))
        return code;
    if (!track.valid || !track.nwaValid)
        return Result::MediumNotSupported;
    *start = track.nextWritable;
    *free = track.freeBlocks;
    return Result::Ok;
}

ResultCode Recorder::lastRecordedSector(quint32 *last)
{
    ScsiResult r;
    const ResultCode code = runWaiting(readCapacity(), {}, &r);
    if (Result::failed(code))
        return code;
    if (r.data.size() < 8)
        return Result::Unexpected;
    *last = be32(r.data, 0);
    return Result::Ok;
}

ResultCode Recorder::lastSessionStart(quint32 *start)
{
    // READ TOC format 1: the first track of the last complete session, and its start.
    ScsiResult r;
    const ResultCode code = runWaiting(readToc(1, 12), {}, &r);
    if (Result::failed(code))
        return code;
    if (r.data.size() < 12)
        return Result::Unexpected;
    *start = be32(r.data, 8);
    return Result::Ok;
}

ResultCode Recorder::writeDataImage(QIODevice &image, const Progress &progress, const DriveProgress &formatting,
                                    const DataSession &session)
{
    quint16 current = profile::None;
    ResultCode code = loadedProfile(&current, 30'000);
    if (Result::failed(code))
        return code;
    const bool overwritable = profile::isOverwritable(current);
    if (!overwritable && !profile::isSequentialWritable(current))
        return Result::MediumNotSupported;

    const qint64 bytes = image.size() - image.pos();
    if (bytes <= 0)
        return Result::ImageUnreadable;
    const quint32 sectors = quint32((bytes + 2047) / 2048);
    const quint32 align = quint32(profile::writeAlignmentBlocks(current));
    quint32 total = (sectors + align - 1) / align * align;

    TrayLock tray(*this);
    // Said every thousandth of the image, not at every write.
    qint64 lastSaid = -1;
    const auto report = [&](qint64 done) {
        const qint64 step = done * 1000 / bytes;
        if (step != lastSaid && progress) {
            lastSaid = step;
            progress(qMin(done, bytes), bytes);
        }
    };

    if (overwritable) {
        if (session.append && (session.start % align != 0 || session.start < 32 || session.descriptors.isEmpty()
                               || session.descriptors.size() % 2048 != 0))
            return Result::Unexpected;
        if (session.append)
            total = (sectors + kDataCdTailPadding + align - 1) / align * align; // session readers read ahead
        bool needsClosing = false;
        code = prepareOverwrite(current, &needsClosing, formatting, session.start + total);
        if (Result::failed(code))
            return code;
        TrackInformation track;
        if (!Result::failed(nextWritableTrack(&track)) && track.valid && track.freeBlocks
            && track.freeBlocks < session.start + total)
            return Result::NotEnoughSpace;
        report(0);
        code = writeTrackData(image, bytes, 2048, session.start, report, total);
        if (Result::failed(code))
            return code;
        if (session.append) {
            // Only now does the disc's tree become the new one: an interruption before
            // leaves the earlier tree where readers look.
            code = synchronizeAndWait();
            if (Result::failed(code))
                return code;
            // Written in whole blocks of the medium (16 sectors on DVD, 32 on BD): the
            // rest of the block as it is on the disc, which may hold the first files.
            // Sectors 16 to 31 at least, where a UDF bridge's recognition sequence lies.
            const quint32 count = quint32(session.descriptors.size() / 2048);
            const quint32 first = 16 / align * align;
            const quint32 blocks = qMax<quint32>(32, (16 + count + align - 1) / align * align) - first;
            ScsiResult around;
            code = runWaiting(read10(first, quint16(blocks)), {}, &around);
            if (Result::failed(code))
                return code;
            if (around.data.size() < qint64(blocks) * 2048)
                return Result::Unexpected;
            // At sector 16 the volume is counted from the disc's start, as growisofs
            // leaves a grown disc: where the next session goes is read from there.
            QByteArray descriptorsHere = session.descriptors;
            for (int at = 0; at + 2048 <= descriptorsHere.size(); at += 2048) {
                const quint8 type = quint8(descriptorsHere.at(at));
                if ((type != 1 && type != 2) || descriptorsHere.mid(at + 1, 5) != "CD001")
                    continue;
                qToLittleEndian<quint32>(session.start + sectors, descriptorsHere.data() + at + 80);
                qToBigEndian<quint32>(session.start + sectors, descriptorsHere.data() + at + 84);
            }
            QByteArray block = around.data.left(int(blocks) * 2048);
            block.replace(int(16 - first) * 2048, descriptorsHere.size(), descriptorsHere);
            // A UDF bridge's recognition sequence after them would point readers that
            // prefer UDF (Windows) at the earlier tree: it goes; the rest of the block
            // (an earlier session's first files, often) stays as it is.
            for (int at = int(16 - first) * 2048 + descriptorsHere.size(); at + 2048 <= block.size(); at += 2048) {
                const QByteArray id = block.mid(at + 1, 5);
                if (id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01")
                    block.replace(at, 2048, QByteArray(2048, '\0'));
            }
            QBuffer descriptors(&block);
            descriptors.open(QIODevice::ReadOnly);
            code = writeTrackData(descriptors, block.size(), 2048, first, {}, blocks);
            if (Result::failed(code))
                return code;
        }
        return finishOverwrite(current, needsClosing);
    }

    DiscInformation disc;
    code = discInformation(&disc);
    if (Result::failed(code))
        return code;
    if (!disc.valid || (disc.discStatus != 0 && !(session.append && disc.discStatus == 1)))
        return Result::MediumNotBlank;

    // A DVD-RW quick-erased takes no incremental writing, only disc-at-once.
    bool discAtOnce = false;
    bool leaveOpen = session.leaveOpen;
    WriteParameters params = dataTrackParameters(*this, current, leaveOpen, &discAtOnce);
    m_closedInstead = false;
    if (discAtOnce && leaveOpen && disc.discStatus == 0 && !session.append) {
        // Disc at once closes the disc: a blank one that only takes that is written
        // whole and closed, which the caller tells its user, rather than refused.
        leaveOpen = false;
        m_closedInstead = true;
        params = dataTrackParameters(*this, current, leaveOpen, &discAtOnce);
    }
    if (profile::isCd(current))
        total = sectors + kDataCdTailPadding;
    else if (leaveOpen || session.append)
        // A session others may add to or read as the disc's last: readers of a session
        // read ahead from its descriptors (xorriso 32 sectors) past a small tree's end.
        total = (sectors + kDataCdTailPadding + align - 1) / align * align;
    if (discAtOnce && (leaveOpen || disc.discStatus != 0))
        return Result::MediumNotSupported; // disc at once closes the disc
    code = setWriteParameters(params);
    if (Result::failed(code))
        return code;
    TrackInformation track;
    code = nextWritableTrack(&track);
    if (Result::failed(code))
        return code;
    if (!track.valid || !track.nwaValid)
        return Result::MediumNotBlank;
    // The image's addresses were counted from where the session was to begin.
    if (session.append && track.nextWritable != session.start)
        return Result::Unexpected;
    if (track.freeBlocks < total)
        return Result::NotEnoughSpace;
    if (discAtOnce) {
        code = runWaiting(reserveTrack(total));
        if (Result::failed(code))
            return code;
    }

    report(0);
    code = writeTrackData(image, bytes, 2048, track.nextWritable, report, total);
    if (Result::failed(code))
        return code;
    code = synchronizeAndWait();
    if (Result::failed(code) || discAtOnce) // disc-at-once closes itself
        return code;
    // A CD's track-at-once track ended with the flush: cdrecord never sends CLOSE TRACK
    // there, and some drives refuse it. DVD-R's incremental track is closed.
    if (!profile::isCd(current)) {
        code = closeTrack(track.track);
        if (Result::failed(code))
            return code;
    }
    // Left open: the session is closed (CD and DVD-R, whose page 05h allowed the next
    // one), a DVD+R's and BD-R's without finalizing.
    if (leaveOpen)
        return closeSession(2);
    return finalizeDisc(current);
}
