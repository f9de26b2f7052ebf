#include "drive/recorder.h"

#include "drive/drivediscovery.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using namespace mmc;

namespace {
std::atomic<int> g_pollMs{500};

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

// "Not ready" states a drive leaves by itself: becoming ready, operation or long
// write in progress, format or blank in progress.
bool transientlyBusy(const ScsiResult &r)
{
    return r.checkCondition() && r.sense.key == SenseKey::NotReady && r.sense.asc == 0x04
           && (r.sense.ascq == 0x01 || r.sense.ascq == 0x04 || r.sense.ascq == 0x07
               || r.sense.ascq == 0x08);
}
} // namespace

void Recorder::setPollInterval(int ms)
{
    g_pollMs = ms;
}

std::unique_ptr<Recorder> Recorder::open(const QString &idOrNode, ResultCode *result)
{
    if (isVirtualDrive(idOrNode)) {
        if (std::shared_ptr<ScsiTransport> shared = virtualRecorderTransport()) {
            *result = Result::Ok;
            return std::make_unique<Recorder>(std::make_unique<SharedTransport>(shared));
        }
        *result = Result::RecorderNotFound;
        return nullptr;
    }
    const QString node = deviceNodeForId(idOrNode);
    if (node.isEmpty()) {
        qWarning() << "no recorder has the id" << idOrNode;
        *result = Result::RecorderNotFound;
        return nullptr;
    }
    int error = 0;
    std::unique_ptr<ScsiTransport> transport = openTransport(node, &error);
    if (!transport) {
        *result = Result::fromErrno(error);
        return nullptr;
    }
    *result = Result::Ok;
    return std::make_unique<Recorder>(std::move(transport));
}

Recorder::Recorder(std::unique_ptr<ScsiTransport> transport) : m_transport(std::move(transport)) {}

ResultCode Recorder::run(const ScsiCommand &command, const QByteArray &payload, ScsiResult *out)
{
    ScsiResult r = m_transport->execute(command, payload);
    const ResultCode code = Result::fromScsi(r);
    if (Result::failed(code) && !transientlyBusy(r))
        qWarning().noquote() << deviceNode() << "command" << hex(command.cdb) << "failed:"
                             << (r.transportError ? QStringLiteral("transport error %1").arg(r.transportError)
                                                  : r.sense.toString());
    if (out)
        *out = std::move(r);
    return code;
}

ResultCode Recorder::waitUntilReady(int maxMs, const std::function<void(quint16)> &progress)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        ScsiResult r;
        const ResultCode code = run(testUnitReady(), {}, &r);
        if (!transientlyBusy(r))
            return code;
        // Some drives put the progress only into REQUEST SENSE, not the TUR's sense.
        std::optional<quint16> done = r.sense.progress;
        if (!done) {
            ScsiResult sense;
            run(requestSense(), {}, &sense);
            if (sense.ok())
                done = SenseData::decode(sense.data).progress;
        }
        if (done && progress)
            progress(*done);
        if (clock.elapsed() > maxMs)
            return Result::DriveNotResponding;
        QThread::msleep(g_pollMs);
    }
}

ResultCode Recorder::currentProfile(quint16 *current)
{
    ScsiResult r;
    const ResultCode code = run(getConfigurationCurrent(8), {}, &r);
    *current = Result::failed(code) ? profile::None : decodeCurrentProfile(r.data);
    return code;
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
    const ResultCode code = run(readDiscInformation(), {}, &r);
    if (!Result::failed(code))
        *info = decodeDiscInformation(r.data);
    return code;
}

ResultCode Recorder::nextWritableTrack(TrackInformation *info)
{
    ScsiResult r;
    const ResultCode code = run(readTrackInformation(0xFF), {}, &r);
    if (!Result::failed(code))
        *info = decodeTrackInformation(r.data);
    return code;
}

ResultCode Recorder::setWriteParameters(const WriteParameters &params)
{
    // Start from the drive's own page so the fields we do not set keep its values.
    ScsiResult sensed;
    QByteArray list;
    if (!Result::failed(run(modeSense10(0x05), {}, &sensed)))
        list = patchWriteParametersList(sensed.data, params);
    if (list.isEmpty())
        list = encodeWriteParametersList(params);
    return run(modeSelect10(list.size()), list);
}

ResultCode Recorder::isMediaHeuristicallyBlank(bool *blank)
{
    *blank = false;
    quint16 current = profile::None;
    ResultCode code = loadedProfile(&current, 10'000);
    if (Result::failed(code))
        return code;

    if (profile::isOverwritable(current)) {
        ScsiResult r;
        code = run(read10(16, 1), {}, &r);
        if (r.checkCondition() && r.sense.key == SenseKey::IllegalRequest && r.sense.asc == 0x21) {
            *blank = true; // never written up to sector 16
            return Result::Ok;
        }
        if (Result::failed(code))
            return code;
        *blank = r.data.mid(1, 5) != "CD001";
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
                                    const std::function<void(qint64 done)> &written)
{
    const int chunkBlocks = blockSize == 2048 ? 32 : 27; // 64 KiB or about 62 KiB
    quint32 lba = startLba;
    qint64 done = 0;
    while (done < bytes) {
        const qint64 want = qMin<qint64>(bytes - done, qint64(chunkBlocks) * blockSize);
        QByteArray chunk = source.read(want);
        if (chunk.size() != want) {
            qWarning() << "short read from the source at" << done << "of" << bytes;
            return Result::ImageUnreadable;
        }
        const int blocks = int((chunk.size() + blockSize - 1) / blockSize);
        chunk.append(QByteArray(blocks * blockSize - chunk.size(), '\0'));

        QElapsedTimer busy;
        busy.start();
        for (;;) {
            ScsiResult r;
            const ResultCode code = run(write10(lba, quint16(blocks), blockSize), chunk, &r);
            if (!Result::failed(code))
                break;
            // The drive's buffer is full or it is still calibrating: ask again shortly.
            if (transientlyBusy(r) && busy.elapsed() < timeout::Write) {
                QThread::msleep(qMax(1, int(g_pollMs) / 5));
                continue;
            }
            return code;
        }
        lba += quint32(blocks);
        done += want;
        if (written)
            written(done);
    }
    return Result::Ok;
}

ResultCode Recorder::synchronizeAndWait()
{
    const ResultCode code = run(synchronizeCache(false));
    if (Result::failed(code))
        return code;
    return waitUntilReady(timeout::Synchronize);
}

ResultCode Recorder::closeTrack(int track)
{
    const ResultCode code = run(closeTrackSession(1, quint16(track)));
    return Result::failed(code) ? code : waitUntilReady(timeout::Close);
}

ResultCode Recorder::closeSession()
{
    const ResultCode code = run(closeTrackSession(2, 0));
    return Result::failed(code) ? code : waitUntilReady(timeout::Close);
}

ResultCode Recorder::writeDataImage(QIODevice &image, const Progress &progress)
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

    quint32 start = 0;
    int trackNumber = 1;
    if (!overwritable) {
        DiscInformation disc;
        code = discInformation(&disc);
        if (Result::failed(code))
            return code;
        if (!disc.valid || disc.discStatus != 0)
            return Result::MediumNotBlank;
        WriteParameters params;
        params.multiSession = 0;
        params.dataBlockType = 8;
        if (profile::isCd(current)) {
            params.writeType = 1;  // track at once
            params.trackMode = 4;  // data, uninterrupted
        } else {
            params.writeType = 0;  // incremental: DVD-R has no track-at-once
            params.trackMode = 5;
        }
        code = setWriteParameters(params);
        if (Result::failed(code))
            return code;
        TrackInformation track;
        code = nextWritableTrack(&track);
        if (Result::failed(code))
            return code;
        if (!track.valid || !track.nwaValid)
            return Result::MediumNotBlank;
        if (track.freeBlocks < sectors)
            return Result::NotEnoughSpace;
        start = track.nextWritable;
        trackNumber = track.track;
    } else {
        TrackInformation track;
        if (!Result::failed(nextWritableTrack(&track)) && track.valid && track.freeBlocks
            && track.freeBlocks < sectors)
            return Result::NotEnoughSpace;
    }

    int lastPercent = -1;
    const auto report = [&](qint64 done) {
        const int percent = int(done * 100 / bytes);
        if (percent != lastPercent && progress) {
            lastPercent = percent;
            progress(percent);
        }
    };
    report(0);
    code = writeTrackData(image, bytes, 2048, start, report);
    if (Result::failed(code))
        return code;
    code = synchronizeAndWait();
    if (Result::failed(code))
        return code;
    if (!overwritable) {
        code = closeTrack(trackNumber);
        if (Result::failed(code))
            return code;
        code = closeSession();
        if (Result::failed(code))
            return code;
    }
    return Result::Ok;
}
