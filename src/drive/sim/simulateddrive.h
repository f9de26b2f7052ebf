#pragma once
#include "drive/mmc/mmc.h"
#include "drive/scsi.h"

#include <QMutex>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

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
    };

    struct Track
    {
        int number = 0;
        int session = 1;
        quint32 start = 0;
        quint32 blocks = 0;   // written so far
        int blockSize = 2048;
        int trackMode = 4;    // 0 audio, 4 data
        bool closed = false;
        QString file;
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
    // After SYNCHRONIZE CACHE the drive stays "not ready" for n polls.
    void setBusyAfterSync(int n);
    // The drive disappears after n more WRITE(10) commands (unplugged while burning).
    void setRemovedAfterWrites(int n);
    // Finished sessions are exported to folder (data tracks as .iso files) and a new
    // blank medium is loaded, as an image recorder does.
    void setExportFolder(const QString &folder);

    quint16 profile() const;
    int discStatus() const;
    QVector<Track> tracks() const;
    QStringList exportedFiles() const;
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
    };
    static MediumInfo infoFor(Medium medium);

    ScsiResult good(const QByteArray &data = {}) const;
    ScsiResult check(quint8 key, quint8 asc, quint8 ascq) const;
    ScsiResult replyTruncated(const QByteArray &data, int allocation) const;
    bool sequential() const;
    bool overwritable() const;
    Track *openTrack();
    quint32 nextWritable() const;
    void clearTracks();
    void writeBlocks(Track &track, quint32 offsetBlocks, const QByteArray &data);
    QByteArray readStored(const Track &track, quint32 offsetBlocks, int count) const;
    void addClosedTrack(const QString &fileName);
    void preloadIso(quint32 sectors);
    void closeSession();
    void exportAudio(const QString &stamp);
    void advanceBlank();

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
    int m_blankRemaining = -1; // >= 0 while an immediate blank runs
    int m_blankTotal = 0;
    int m_busyWrites = 0;
    int m_busyAfterSync = 0;
    int m_writesUntilRemoved = -1;
    int m_busyPolls = 0;
    QString m_exportFolder;
    QStringList m_exported;
    QVector<QByteArray> m_log;
};
