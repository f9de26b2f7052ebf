#pragma once
#include "drive/mmc/mmc.h"
#include "app/resultcode.h"
#include "drive/scsi.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// Where a data session goes on a disc that may already hold some.
struct DataSession
{
    // Write-once media: the disc may be appendable, and the image was laid out for
    // the next writable address (start), which must still be it. Overwritable media:
    // the image goes at start, after the data already there, and descriptors (the
    // image's volume descriptors, their volume then counted from the disc's start) are
    // written at sector 16 last, so an interrupted write leaves the earlier tree readable.
    bool append = false;
    quint32 start = 0;
    QByteArray descriptors;
    // Write-once media: the disc takes further sessions afterwards (not closed).
    bool leaveOpen = false;
};

// An opened recorder: the layer every disc operation goes through (blank check, data
// image writing, erasing, and the audio track writer). Blocking; use it from a worker
// thread or for short questions on the interface thread.
//
// Real drives answer "wait" in many ways (unit attention after a disc change or reset,
// "becoming ready", "operation in progress" right after a close); every command that
// may meet such a state goes through runWaiting(), and the long ones (BLANK, FORMAT,
// SYNCHRONIZE CACHE, CLOSE) are sent with IMMED and polled.
class Recorder
{
public:
    // Bytes of the image written so far, of all of them.
    using Progress = std::function<void(qint64 done, qint64 total)>;
    using DriveProgress = std::function<void(quint16 of65536)>;

    // Recorders are opened by the drive model (DriveModel::openRecorder) from a drive.
    explicit Recorder(std::unique_ptr<ScsiTransport> transport);
    ~Recorder();

    QString deviceNode() const { return m_transport->deviceNode(); }

    // One command; failures other than waiting states are logged with the sense.
    [[nodiscard]] ResultCode run(const ScsiCommand &command, const QByteArray &payload = {},
                   ScsiResult *out = nullptr);
    // The command again while the drive answers a waiting state, for at most maxMs.
    [[nodiscard]] ResultCode runWaiting(const ScsiCommand &command, const QByteArray &payload = {},
                          ScsiResult *out = nullptr, int maxMs = kDefaultWaitMs);
    // Polls TEST UNIT READY until the drive is ready; progress gets the drive's own
    // indication when it sends one. "Cause not reportable" counts as ready after a
    // few seconds, as drives that say it forever are otherwise fine. maxMs counts from
    // the last time the drive's progress moved: a drive that says it is working (a
    // BD-RE format can take an hour) is waited for as long as it says so.
    [[nodiscard]] ResultCode waitUntilReady(int maxMs, const DriveProgress &progress = {});

    [[nodiscard]] ResultCode currentProfile(quint16 *profile);
    // Waits up to waitMs for the drive, then the loaded medium's profile; NoMedium when
    // the tray is empty.
    [[nodiscard]] ResultCode loadedProfile(quint16 *profile, int waitMs);
    [[nodiscard]] ResultCode discInformation(mmc::DiscInformation *info);
    [[nodiscard]] ResultCode formatCapacities(mmc::FormatCapacities *caps);
    [[nodiscard]] ResultCode incrementalFeature(mmc::IncrementalFeature *feature);
    [[nodiscard]] ResultCode cdMasteringFeature(mmc::CdMasteringFeature *feature);
    // The track the next write goes to, asked the way the loaded medium allows: the
    // invisible track FFh on CD and DVD+R, the last track of the last session on
    // DVD-R/-RW and BD-R, track 1 on overwritable media.
    [[nodiscard]] ResultCode nextWritableTrack(mmc::TrackInformation *info);
    // Sectors the written tracks take (0 on a blank disc); -1 where the medium does not
    // say (overwritable media have no tracks to count).
    [[nodiscard]] ResultCode usedSectors(qint64 *used);
    // The write speeds the drive offers for the loaded disc, fastest first, in kB/s: its
    // GET PERFORMANCE write speed descriptors, else page 2Ah's (older drives). Empty when
    // it says neither.
    [[nodiscard]] ResultCode writeSpeeds(QVector<quint32> *speeds);
    // Asks the drive to write the loaded disc at kBps (0: its fastest): SET STREAMING on
    // DVD and BD, SET CD SPEED on CD (and where a DVD drive refuses SET STREAMING).
    // *used: the speed the drive says it selected (page 2Ah), which is the nearest it
    // offers when it cannot do the one asked; 0 when it does not say. A drive that takes
    // no speed at all is no failure: it writes at its own.
    [[nodiscard]] ResultCode setWriteSpeed(quint32 kBps, quint32 *used);
    // The speed the drive says it writes the loaded disc at (kB/s): GET PERFORMANCE's
    // on DVD and BD, else page 2Ah's current write speed; 0 when it does not say.
    [[nodiscard]] ResultCode currentWriteSpeed(quint32 *kBps);
    // Page 05h, on the media that have it (CD, DVD-R/-RW sequential); a no-op elsewhere.
    [[nodiscard]] ResultCode setWriteParameters(const mmc::WriteParameters &params);

    // Blank media: sequential media with disc status blank; overwritable media never
    // formatted, or whose sector 16 holds no ISO 9660 volume descriptor.
    [[nodiscard]] ResultCode isMediaHeuristicallyBlank(bool *blank);

    // Write-once media: where the next session's image begins and the room from there
    // (the write parameters set as writeDataImage sets them); MediumNotSupported where
    // the disc takes no further session (closed, or written disc at once only).
    [[nodiscard]] ResultCode nextSessionStart(quint32 *start, quint32 *free);
    // Where the last session of a written disc begins (its first track's start): its
    // volume descriptors lie at that + 16.
    [[nodiscard]] ResultCode lastSessionStart(quint32 *start);
    // The last block written on the disc (READ CAPACITY), where a write-once UDF disc
    // keeps its allocation table.
    [[nodiscard]] ResultCode lastRecordedSector(quint32 *last);

    // Writes the whole image as one data track and leaves the disc readable everywhere:
    // formatted first where needed, closed or finalized the way the medium wants (or,
    // with session.leaveOpen, open for another session). formatting hears the drive's own
    // progress while a new BD-RE is formatted first.
    [[nodiscard]] ResultCode writeDataImage(QIODevice &image, const Progress &progress, const DriveProgress &formatting = {},
                                            const DataSession &session = {});
    // After writeDataImage: the disc was to stay open but only takes disc-at-once writing
    // (a quick-erased DVD-RW), so it was closed.
    bool closedInsteadOfOpen() const { return m_closedInstead; }

    // Sequential track writer shared by data and audio: WRITE(10) in whole sectors from
    // startLba, asking again while the drive is busy. After `bytes` of source, zeros up
    // to totalBlocks (0: just the last sector's fill); `written` counts source bytes.
    [[nodiscard]] ResultCode writeTrackData(QIODevice &source, qint64 bytes, int blockSize, quint32 startLba,
                              const std::function<void(qint64 done)> &written,
                              quint32 totalBlocks = 0);
    // Overwritable media: makes a never-formatted disc writable (FORMAT UNIT, waited
    // for) and says whether finishOverwrite() must close it afterwards.
    // blocks: how much will be written from LBA 0. A restricted-overwrite DVD-RW is
    // closed afterwards only when it is in the intermediate state (quick-formatted) or
    // had to be grown here (quick grow, format 13h) to take the blocks; one formatted
    // whole is written and left as it is.
    [[nodiscard]] ResultCode prepareOverwrite(quint16 profile, bool *needsClosing, const DriveProgress &formatting = {},
                                quint32 blocks = 0);
    [[nodiscard]] ResultCode finishOverwrite(quint16 profile, bool needsClosing);
    [[nodiscard]] ResultCode synchronizeAndWait();
    // The flush that ends a disc-at-once CD, with the time its lead-out takes.
    [[nodiscard]] ResultCode finishDiscAtOnce();
    [[nodiscard]] ResultCode closeTrack(int track);
    // function 2 closes the session; 5 finalizes a DVD+R, 6 a BD-R.
    [[nodiscard]] ResultCode closeSession(int function = 2);
    // After a burn that was stopped part-way (by the user, or a writer that died): the
    // cache flushed and an open track and session on a write-once or sequential disc
    // closed, so the drive is not left with an unfinished disc it cannot eject or
    // others cannot read. Nothing to do on a blank, closed or overwritable disc.
    // ThisRecorder: only when this recorder's own writes opened it; AnotherProgram: the
    // caller started a writer (growisofs) on a disc it had found blank.
    enum class Writer { ThisRecorder, AnotherProgram };
    // keepOpen: a disc meant to take more sessions has only its session closed, not the
    // disc finalized.
    [[nodiscard]] ResultCode finishInterruptedWrite(Writer writer = Writer::ThisRecorder, bool keepOpen = false);
    // Gives the disc back: the tray unlocked (a program's lock of its own is no longer
    // held) and opened.
    [[nodiscard]] ResultCode eject();
    // Closes the last session so players read the disc, with the function the medium wants.
    [[nodiscard]] ResultCode finalizeDisc(quint16 profile);
    // An overwritable disc (DVD+RW, BD-RE) that was never formatted.
    bool neverFormatted();
    // BLANK with IMMED, retried while the drive is busy, then waited for.
    [[nodiscard]] ResultCode blankMedium(int type, int maxMs, const DriveProgress &progress);

    // Locks the tray for the lifetime of the guard, on every way out.
    class TrayLock
    {
    public:
        explicit TrayLock(Recorder &recorder);
        ~TrayLock();
        TrayLock(const TrayLock &) = delete;
        TrayLock &operator=(const TrayLock &) = delete;

    private:
        Recorder &m_recorder;
    };

    // Times during the last write that the source kept the drive waiting so long that
    // its buffer ran empty: the drive's underrun protection (always asked for) then
    // paused the write and went on, which costs time but not the disc.
    int starvedWrites() const { return m_starved; }
    // How full the drive's buffer was when last asked during a write (asked at most four
    // times a second), in percent; -1 before the first answer or where the drive does
    // not say.
    int driveBufferFill() const { return m_bufferFill; }
    // What this recorder wrote: bytes sent by WRITE and the microseconds from the first
    // of them until the drive said they were on the disc (its last flush, or the last
    // WRITE before it). Their ratio is the speed the disc was really written at.
    // Their ratio is in the drive's own measure: a CD's speeds count 2352-byte sectors,
    // whatever share of them a data sector's 2048 bytes are.
    struct WriteTiming
    {
        qint64 bytes = 0;
        qint64 blocks = 0;
        qint64 us = 0;
        quint32 kBps(bool cd) const
        {
            const qint64 onDisc = cd ? blocks * 2352 : bytes;
            return us > 0 ? quint32(qMin<qint64>(onDisc * 1000 / us, 0xFFFFFFFF)) : 0;
        }
    };
    WriteTiming writeTiming() const { return m_timing; }

    // Milliseconds between polls of a busy drive. Tests shorten it.
    static void setPollInterval(int ms);
    static int pollInterval();
    // How long a wait for the source must be before the drive's buffer is asked whether
    // it ran empty (a drive writing 16x DVD empties its few MB in about 200 ms). Tests
    // shorten it.
    static void setStallThreshold(int ms);
    static constexpr int kDefaultWaitMs = 60'000;

private:
    [[nodiscard]] ResultCode runLong(const ScsiCommand &immediate, const ScsiCommand &plain, int maxMs,
                       const DriveProgress &progress = {});
    [[nodiscard]] ResultCode closeFunction(int function, quint16 number);

    bool bufferRanEmpty();
    void sampleBuffer();
    void wroteUntilNow();

    std::unique_ptr<ScsiTransport> m_transport;
    int m_starved = 0;
    int m_bufferFill = -1;
    QElapsedTimer m_bufferAsked;
    QElapsedTimer m_writeClock; // from the first WRITE
    WriteTiming m_timing;
    bool m_wroteAny = false; // a WRITE, RESERVE TRACK or cue sheet of ours was taken
    int m_trayLocks = 0;
    bool m_trayLocked = false;
    bool m_closedInstead = false;
};
