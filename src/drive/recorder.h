#pragma once
#include "drive/mmc/mmc.h"
#include "drive/resultcode.h"
#include "drive/scsi.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// An opened recorder: the layer every disc operation goes through (blank check, data
// image writing, erasing, and the audio track writer). Blocking; use it from a worker
// thread or for short questions on the interface thread.
class Recorder
{
public:
    using Progress = std::function<void(int percent)>;

    // idOrNode: a recorder id from the drive discovery, a device node, or the virtual
    // recorder's id. Null with *result set when nothing can be opened.
    static std::unique_ptr<Recorder> open(const QString &idOrNode, ResultCode *result);

    explicit Recorder(std::unique_ptr<ScsiTransport> transport);

    QString deviceNode() const { return m_transport->deviceNode(); }
    void setClientName(const QString &name) { m_clientName = name; }
    QString clientName() const { return m_clientName; }

    // One command; failures are logged with the command and the sense.
    ResultCode run(const ScsiCommand &command, const QByteArray &payload = {},
                   ScsiResult *out = nullptr);
    // Polls TEST UNIT READY while the drive says "not ready, in progress"; progress
    // gets the drive's own indication when it sends one.
    ResultCode waitUntilReady(int maxMs,
                              const std::function<void(quint16)> &progress = {});

    ResultCode currentProfile(quint16 *profile);
    // Waits up to waitMs for the drive, then the loaded medium's profile; NoMedium when
    // the tray is empty.
    ResultCode loadedProfile(quint16 *profile, int waitMs);
    ResultCode discInformation(mmc::DiscInformation *info);
    ResultCode nextWritableTrack(mmc::TrackInformation *info);
    ResultCode setWriteParameters(const mmc::WriteParameters &params);

    // Blank media: sequential media with disc status blank; overwritable media whose
    // sector 16 holds no ISO 9660 volume descriptor.
    ResultCode isMediaHeuristicallyBlank(bool *blank);

    // Writes the whole image as one data track and closes the disc; progress 0..100.
    ResultCode writeDataImage(QIODevice &image, const Progress &progress);

    // Sequential track writer shared by data and audio: WRITE(10) in whole sectors from
    // the next writable address, asking again while the drive is busy.
    ResultCode writeTrackData(QIODevice &source, qint64 bytes, int blockSize, quint32 startLba,
                              const std::function<void(qint64 done)> &written);
    ResultCode synchronizeAndWait();
    ResultCode closeTrack(int track);
    ResultCode closeSession();

    // Milliseconds between polls of a busy drive. Tests shorten it.
    static void setPollInterval(int ms);

private:
    std::unique_ptr<ScsiTransport> m_transport;
    QString m_clientName;
};
