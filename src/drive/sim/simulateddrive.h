#pragma once
#include "drive/mmc/mmc.h"
#include "drive/scsi.h"
#include "drive/sim/simpages.h"

#include <QMutex>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>
#include <optional>

// An MMC recorder in software: answers the commands a real drive answers, refuses what
// a drive refuses (CHECK CONDITION with the usual sense), and keeps what was written,
// per track, in files. Tests load the medium they need; the virtual recorder is one of
// these whose finished discs are exported to a folder.
class SimulatedDrive : public ScsiTransport
{
public:
    enum class Medium {
        None,
        BlankCdR,
        BlankCdRw,
        FinalizedCdRw,   // one closed data track holding an ISO 9660 volume
        PressedCdRom,
        BlankDvdR,
        DvdPlusRwEmpty,
        DvdPlusRwWithIso,
        VirtualBlank,    // CD-RW behaviour with the room of a single-layer DVD
        BlankDvdPlusR,
        BlankDvdRw,      // sequential, incremental writing allowed (fully blanked)
        QuickBlankedDvdRw, // sequential, only disc-at-once (minimally blanked)
        DvdRwRestricted, // restricted overwrite, formatted, empty
        NewDvdPlusRw,    // never formatted
        BlankBdR,
        NewBdRe,         // never formatted
    };

    // The ways real drives make a program wait or guess; each one a switch. A medium's
    // own rules (which commands it takes, write sizes, formatting) are always kept.
    struct Quirks
    {
        bool attentionOnLoad = false;  // 06/28/00 once after every medium change
        int becomingReadyMs = 0;       // 02/04/01 for this long after a medium change
        int notReportableCommands = 0; // then 02/04/00 for this many commands
        int busyCloses = 0;            // every CLOSE answered 02/04/07 this often first
        bool negativeCdNwa = false;    // a blank CD's next writable address is -150
        // Long operations take this long; with IMMED the drive answers at once and
        // reports "in progress", without it the command returns when done (or the
        // command's time-out passes first).
        int blankMs = 0, closeMs = 0, syncMs = 0, formatMs = 0;
        // A recorder that writes CDs track at once only (no disc at once, no CD-TEXT).
        // A capability rather than a way of answering: strictQuirks() leaves it off.
        bool noSessionAtOnce = false;
        // A recorder without buffer-underrun-free recording (page 2Ah BUF clear): page
        // 05h with BUFE set is refused. A capability too.
        bool noUnderrunProtection = false;
        // CLOSE TRACK on a CD track the flush has ended already: 05/2C/00 (an LG GH22LS30
        // does; cdrecord never sends it).
        bool refuseCloseAfterFlush = false;
        // Audio comes back this many samples (4 bytes each) later than it was sent: the
        // drive's write offset puts it that far on the disc, its read offset reads from
        // there. Past the disc's ends the drive gives silence.
        int writeOffsetSamples = 0, readOffsetSamples = 0;
        // An audio sector the drive cannot read cleanly and conceals without an error
        // (C2 errors interpolated): its samples come back altered. -1: none.
        qint64 concealedLba = -1;
        // The cue sheet's lead-in entry only at the ATIP's lead-in start, not at 00:00:00:
        // the form cdrdao sends first with CD-TEXT.
        bool leadInAtAtipOnly = false;
        // SET STREAMING over sectors past the disc's end: 05/26/00, as drives that check
        // the range answer.
        bool streamingRangeChecked = false;
    };
    // Every switch on, with times short enough for tests.
    static Quirks strictQuirks();

    // The media by the short names people type ("cd-r", "dvd+rw", ...).
    static std::optional<Medium> mediumNamed(const QString &name);
    static QStringList mediumNames();
    // Sectors a blank medium of this kind holds.
    static quint32 capacityOf(Medium medium);
    static quint16 profileOf(Medium medium);

    struct Track
    {
        int number = 0;
        int session = 1;
        quint32 start = 0;
        quint32 blocks = 0;   // written so far
        int blockSize = 2048; // 2048 Mode 1 data, 2336 XA Mode 2 (after the header), 2352 audio
        int trackMode = 4;    // 0 audio, 4 data
        bool closed = false;
        QString file;
        quint32 pregap = 0;   // disc at once: the pause before it (index 0), at the end
                              // of the track before
        QByteArray isrc;      // disc at once: its ISRC from the cue sheet (12 characters)
    };

    // storageDir: where track files live; empty uses a private temporary folder.
    explicit SimulatedDrive(const QString &node, Medium medium = Medium::None,
                            const QString &storageDir = QString());
    ~SimulatedDrive() override;

    ScsiResult execute(const ScsiCommand &command, const QByteArray &payload = {}) override;
    QString deviceNode() const override { return m_node; }

    void loadMedium(Medium medium);
    // A drive unplugged after it was listed: every command fails in the transport.
    void setRemoved(bool removed);
    // Full/IMMED blanking takes this many polls (TEST UNIT READY / REQUEST SENSE).
    void setBlankPolls(int polls);
    // Whether the drive reports its own progress while blanking.
    void setReportsProgress(bool reports);
    // The next n WRITE(10) commands are answered "long write in progress".
    void setBusyWrites(int n);
    // The nth WRITE(10) from now fails with this sense (03/0C/00: a write error on a
    // bad spot of the disc), as a real disc can at any point of a burn. 0: none.
    void setWriteFault(int nth, quint8 key = 0x03, quint8 asc = 0x0C, quint8 ascq = 0x00);
    // Sectors a scratch makes unreadable: READ(10) and READ CD over one fail with a medium
    // error (03/11/00, unrecovered read error); one that reads after `tries` failed
    // attempts (-1: never) is a sector that a slower, repeated read gets back.
    void setUnreadable(qint64 lba, int tries = -1);
    // The disc is a film's, its sectors scrambled with CSS (READ DISC STRUCTURE 01h says so).
    void setCssProtected(bool css) { m_css = css; }
    // After SYNCHRONIZE CACHE the drive stays "not ready" for n polls.
    void setBusyAfterSync(int n);
    // The drive disappears after n more WRITE(10) commands (unplugged while burning).
    void setRemovedAfterWrites(int n);
    // Unplugged (a USB cable pulled): the next command ends as lost in the transport
    // (host status DID_NO_CONNECT), every later one finds no device. Kept in the state.
    void unplug();
    void plugIn();
    bool unplugged() const;
    // The desktop has mounted the disc: exclusive opens of the node fail (EBUSY), plain
    // ones and reads go on, as the kernel does. Kept in the state; loading a disc ends it.
    void setMounted(bool mounted);
    bool mounted() const;
    // What the kernel does when a program opens the node: its TEST UNIT READY takes a
    // pending unit attention (a program then never sees the load's 06/28); and when no
    // program holds the node any more, the door is unlocked (cdrom_release).
    void openedByHost();
    void lastHostClosed();
    void setQuirks(const Quirks &quirks);
    // A drive kept in its storage folder between processes: state.json there holds
    // the medium and its tracks; loadState() before a command, saveState() after.
    // Persistent drives leave their track files behind when destroyed.
    void setPersistent(bool persistent);
    bool loadState();
    bool saveState() const;
    QByteArray stateJson() const;
    QString storageDir() const { return m_storage; }
    // The loaded medium holds only this many blocks (a nearly full disc, cheaply).
    void setCapacity(quint32 blocks);
    // Unit attention 06/29/00 for the next command, as after a bus reset.
    void reset();
    // Finished sessions are exported to folder (data tracks as .iso files) and a new
    // blank medium is loaded, as an image recorder does.
    void setExportFolder(const QString &folder);

    quint16 profile() const;
    int discStatus() const;
    // Finished the way players need: sequential media closed (finalized), overwritable
    // media formatted with nothing left to close.
    bool discComplete() const;
    // The write speed asked for last and the one taken (kB/s; both 0 until a speed
    // command since the disc was loaded: the drive writes at its fastest).
    quint32 writeSpeedAsked() const;
    quint32 writeSpeedUsed() const;
    // "SET CD SPEED" or "SET STREAMING": the command that asked last; "" none.
    QString lastSpeedCommand() const;
    // Writes take time: divisor 0 (the default) writes at once; N drains the drive's
    // buffer at N times the speed in use, so a paced test burn of a few megabytes lasts
    // seconds while its buffer fills, empties and is reported as a real drive's is.
    // Kept in the state.
    void setPace(int divisor);
    int pace() const;
    // Reads take time: READ(10) and READ CD answer at kBps (kilobytes of their reply a
    // second), as a worn disc or a slow drive does; 0 (the default) at once. Kept in
    // the state.
    void setReadRate(int kBps);
    // Bytes in the drive's buffer now (0 without pace), and of kBufferBytes.
    qint64 bufferLevel() const;
    static constexpr qint64 kBufferBytes = 4 << 20;
    // Times the buffer ran empty while a track was being written (the drive's underrun
    // protection paused it); counted from the disc's loading.
    int underruns() const;
    bool trayLocked() const;
    QVector<Track> tracks() const;
    QStringList exportedFiles() const;
    // The errno of the last write to the files behind the disc, or of its export, that
    // failed (a full disk, a read-only folder); 0 when none did since the disc went in.
    int storeError() const;
    QVector<QByteArray> commandLog() const;
    void clearCommandLog();
    // The bytes of 2048-byte sectors as stored (zeros where nothing was written).
    QByteArray readSectors(quint32 lba, int count) const;

private:
    struct MediumInfo
    {
        quint16 profile = mmc::profile::None;
        quint32 capacity = 0;
        bool erasable = false;
        bool formatted = true;    // overwritable media
        bool incremental = true;  // feature 21h current (CD, DVD-R/-RW sequential)
    };
    // A long operation the drive runs on its own after IMMED.
    struct Busy
    {
        quint8 ascq = 0;
        int polls = 0;        // status polls still answered "busy"
        int totalPolls = 0;
        qint64 until = 0;     // and busy until this time (now())
        qint64 started = 0;
        bool blanking = false;
        int blankType = 0;
        bool active() const { return polls > 0 || until > 0; }
    };
    static MediumInfo infoFor(Medium medium);
    static qint64 now();
    QString statePath() const;

    ScsiResult good(const QByteArray &data = {}) const;
    ScsiResult check(quint8 key, quint8 asc, quint8 ascq) const;
    ScsiResult replyTruncated(const QByteArray &data, int allocation) const;
    bool sequential() const;
    bool overwritable() const;
    Track *openTrack();
    quint32 nextWritable() const;
    void clearTracks();
    // False (with storeError() set) when the file behind the disc could not take it.
    [[nodiscard]] bool writeBlocks(Track &track, quint32 offsetBlocks, const QByteArray &data);
    [[nodiscard]] bool createTrackFile(const QString &path);
    // What a drive says when it cannot write: the job asks storeError() for the cause.
    ScsiResult storeFailed(int error);
    QByteArray readStored(const Track &track, quint32 offsetBlocks, int count) const;
    // A whole XA sector as READ CD gives it: sync and header (its address, mode 2)
    // before the 2336 bytes stored.
    static QByteArray rawMode2Sector(qint64 lba, const QByteArray &stored);
    // Whether an XA sector's EDC and parity are those of its data (form 2: always).
    static bool xaCodesHold(qint64 lba, const QByteArray &stored);
    // One 2352-byte audio sector as it lies on the disc (silence outside the tracks).
    QByteArray audioSectorOnDisc(qint64 lba) const;
    void addClosedTrack(const QString &fileName);
    void preloadIso(quint32 sectors);
    [[nodiscard]] bool closeSession();
    [[nodiscard]] bool exportAudio(const QString &stamp);
    QString copyInto(const QString &from, const QString &name, int *error);
    void advanceBusy();
    std::optional<quint16> busyProgress() const;
    bool startLong(const ScsiCommand &c, bool immediate, quint8 ascq, int ms, int polls,
                   ScsiResult *timedOut);
    void finishBlank(int type);
    ScsiResult loadState(quint8 opcode);
    simpages::MediumState mediumState() const;
    bool fixedPacketMedium() const;

    ScsiResult inquiry(const ScsiCommand &c);
    ScsiResult requestSense(const ScsiCommand &c);
    ScsiResult getConfiguration(const ScsiCommand &c);
    ScsiResult readDiscInformation(const ScsiCommand &c);
    ScsiResult readTrackInformation(const ScsiCommand &c);
    ScsiResult modeSense(const ScsiCommand &c);
    ScsiResult modeSelect(const ScsiCommand &c, const QByteArray &payload);
    ScsiResult write(const ScsiCommand &c, const QByteArray &payload);
    ScsiResult read(const ScsiCommand &c);
    ScsiResult closeTrackSession(const ScsiCommand &c);
    ScsiResult blank(const ScsiCommand &c);
    ScsiResult formatUnit(const ScsiCommand &c, const QByteArray &payload);
    ScsiResult readFormatCapacities(const ScsiCommand &c);
    ScsiResult reserveTrack(const ScsiCommand &c);
    ScsiResult synchronizeCache(const ScsiCommand &c);
    ScsiResult readCapacity(const ScsiCommand &c);
    ScsiResult readToc(const ScsiCommand &c);
    ScsiResult readCd(const ScsiCommand &c);
    // Playing is where the head goes (nothing sounds): READ SUB-CHANNEL then reports
    // the Q channel there, the way rippers find pre-gaps and index marks.
    ScsiResult playAudio(const ScsiCommand &c);
    // The Q sub-channel's position at a sector: track, index, time within the track.
    struct QPosition { int track = 1; int index = 1; qint64 relative = 0; bool audio = true; };
    QPosition qAt(qint64 lba) const;
    // The 16 bytes of formatted Q that READ CD gives with sub-channel selection 2.
    QByteArray formattedQ(qint64 lba) const;
    // The same sector's raw P-W sub-channel, 96 bytes, as READ CD gives with selection 1.
    QByteArray rawPw(qint64 lba) const;
    ScsiResult readSubChannel(const ScsiCommand &c);
    qint64 m_playAt = 0;
    ScsiResult readBufferCapacity(const ScsiCommand &c);
    ScsiResult getPerformance(const ScsiCommand &c);
    ScsiResult setSpeed(const ScsiCommand &c, const QByteArray &payload);
    QVector<quint32> offeredSpeeds() const;
    ScsiResult mechanismStatus(const ScsiCommand &c);
    ScsiResult eventStatus(const ScsiCommand &c);
    ScsiResult startStopUnit(const ScsiCommand &c);
    ScsiResult readDiscStructure(const ScsiCommand &c);
    ScsiResult sendCueSheet(const ScsiCommand &c, const QByteArray &payload);

    mutable QMutex m_mutex;
    QString m_node;
    std::unique_ptr<QTemporaryDir> m_ownStorage;
    QString m_storage;
    Medium m_medium = Medium::None;
    MediumInfo m_info;
    int m_discStatus = 0;
    int m_sessions = 0;
    QVector<Track> m_tracks;
    mmc::WriteParameters m_params;
    bool m_removed = false;
    int m_blankPolls = 5;
    bool m_reportsProgress = true;
    Busy m_busy;
    int m_busyWrites = 0;
    int m_faultWriteIn = 0;          // the WRITE that fails, counted down
    quint32 m_faultSense = 0x030C00; // its key, ASC and ASCQ
    int m_busyAfterSync = 0;
    int m_writesUntilRemoved = -1;
    int m_unplug = 0;      // 0 plugged, 1 pulled with a command to lose, 2 gone
    bool m_mounted = false;
    bool m_recentClose = false; // the last work the drive took was a CLOSE
    Quirks m_quirks;
    bool m_persistent = false;
    qint64 m_readyAt = 0;            // becoming ready until then
    int m_notReportableLeft = 0;
    std::optional<std::pair<quint8, quint8>> m_attention;
    int m_closeBusyLeft = -1;        // -1: the next CLOSE starts a new count
    bool m_paramsSet = false;
    int m_backgroundFormat = 3;      // DVD+RW: 0 never, 1 stopped, 2 running, 3 complete
    // Restricted overwrite: 0 formatted whole (format 10h); 1 the intermediate state
    // (quick format 15h or quick grow 13h) that grows by writing in order from LBA 0
    // until CLOSE SESSION; 2 formatted up to m_roEnd, the rest needing a quick grow.
    int m_roState = 0;
    quint32 m_roEnd = 0; // state 1: the end written so far; state 2: the formatted size
    quint32 m_reserved = 0;          // disc-at-once: blocks of the reserved track
    bool m_trayLocked = false;
    bool m_trayOpen = false;
    // The write speed asked for last (kB/s; 0 none since the disc was loaded) and the one
    // the drive took: the nearest it offers at or below it, its slowest below them all.
    quint32 m_speedAsked = 0, m_speedUsed = 0;
    QString m_speedCommand;
    // The drive's buffer under pace: its level at m_bufferAt (ms since the epoch, so it
    // carries over between programs sharing the persisted drive).
    int m_pace = 0;
    int m_readRate = 0;          // kB/s READ(10) and READ CD answer at; 0 at once
    qint64 m_bufferLevel = 0;
    qint64 m_bufferAt = 0;
    int m_underruns = 0;
    bool m_bufferDry = false; // emptied since the last write, no flush between
    quint32 speedInUse() const;
    qint64 drainBuffer();
    void bufferTake(qint64 bytes);
    int bufferFlush(); // empties the buffer; the milliseconds the drive takes to write it
    // Session at once (CD): the next address the host must write, from the first
    // pre-gap (usually -150) to the lead-out; 0/0 when no cue sheet is pending.
    qint64 m_saoNext = 0;
    qint64 m_saoEnd = 0;
    bool m_saoText = false;      // the cue sheet's lead-in carries CD-TEXT
    QByteArray m_cdText;         // the CD-TEXT packs written into the lead-in, one cycle
    QByteArray m_catalog;        // the media catalog number from the cue sheet (13 digits)
    int m_discType = 0;          // the lead-in's disc type: page 05h's session format (20h XA)
    QMap<qint64, int> m_unreadable; // sector: failed reads left before it reads (-1: never)
    bool m_css = false;
    // A medium error for a read over an unreadable sector (counting down its tries).
    bool readFails(qint64 lba, qint64 count);
    bool m_cdTextComplete = false;
    ScsiResult writeSessionAtOnce(quint32 lba, quint16 blocks, const QByteArray &payload);
    QString m_exportFolder;
    QStringList m_exported;
    int m_storeError = 0;
    QVector<QByteArray> m_log;
};
