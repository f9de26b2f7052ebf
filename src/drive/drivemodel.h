#pragma once
#include "app/resultcode.h"
#include "drive/scsi.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class Recorder;
class SimulatedDrive;

// The virtual recorder: always there, its discs in "光盘映像" in the product folder on the
// desktop; VELMORA_VIRTUAL_RECORDER names another folder, or "off" removes it.
extern const QString kVirtualRecorderId;
// Its folder; empty while it is off.
QString virtualRecorderFolder();
// Its name in the drive lists, in the interface's language.
QString virtualDriveLabel();

// How a recorder is held. Exclusive (O_EXCL) for anything that writes: a mounted disc or
// another burner then shows as busy. Shared for reading only, so a disc the desktop
// mounted after the burn can still be read back; never write through it.
// Unmounting: exclusive, for writing or erasing a disc the user chose, so a disc the
// desktop has mounted is unmounted first (through udisks2, as file managers do).
enum class RecorderAccess { Exclusive, Shared, Unmounting };

// How a device node becomes a transport. The default opens the node with SG_IO.
using TransportOpener = std::function<std::unique_ptr<ScsiTransport>(const QString &node, int *error,
                                                                     TransportAccess access)>;

// A drive as a value: what a job is given and a recorder is opened with. The id is
// what names it (the real path of its sysfs device, the node itself when that cannot be
// read, or the virtual recorder's id); never a label, whose words follow the language.
struct DriveRef
{
    QString node;  // /dev/srN, or for the virtual recorder its id
    QString id;
    bool isVirtual = false;

    // False for "no drive chosen" and for a name no drive answers to.
    bool valid() const { return !id.isEmpty(); }
    bool operator==(const DriveRef &other) const
    {
        return node == other.node && id == other.id && isVirtual == other.isVirtual;
    }
    bool operator!=(const DriveRef &other) const { return !(*this == other); }
};

// One recorder as every page shows it: the drive and the label the drive combo shows
// travel together, so no list is ever paired with another by position.
struct DriveEntry : DriveRef
{
    QString label;

    DriveEntry() = default;
    DriveEntry(DriveRef drive, QString text) : DriveRef(std::move(drive)), label(std::move(text)) {}
    bool operator==(const DriveEntry &other) const
    {
        return DriveRef::operator==(other) && label == other.label;
    }
    bool operator!=(const DriveEntry &other) const { return !(*this == other); }
};

// What a recorder holds, as far as a page needs to know before starting a job.
struct MediumInfo
{
    ResultCode result = Result::Ok; // why the drive or its medium could not be asked
    bool blank = false;
    quint16 profile = 0;            // the MMC profile of the loaded medium (0: none)
    qint64 freeSectors = -1;        // room on a blank medium; -1 when not known
    qint64 usedSectors = -1;        // what the written tracks take; -1 when not known
    QVector<quint32> writeSpeeds;   // kB/s the drive offers for it, fastest first; empty: not said
};

// The kind of disc a medium is, as users call it ("CD-RW", "DVD+R"); "" when none is known.
QString mediumName(const MediumInfo &medium);

// What the virtual recorder holds for each task: a disc of the kind a user would put in.
enum class VirtualTask {
    AudioCd,  // an 80-minute CD-R
    VideoDvd, // a 4.7 GB DVD-R
    Erase,    // a CD-RW with data on it
    Data,     // a rewritable disc with a DVD's room
};

// Where a drive model looks: the real machine's by default, fake trees in tests.
struct DriveSeams
{
    QString sysfsRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    TransportOpener opener; // empty: SG_IO
};

// The machine's recorders: discovery (sysfs and /dev roots, the transport opener, the
// virtual recorder), the published list the drive combos bind to, and medium questions
// answered off the interface thread. The program has one current model; tests make
// their own, with fake roots and simulated drives, and make it current.
class DriveModel : public QObject
{
    Q_OBJECT
public:
    using Seams = DriveSeams;

    explicit DriveModel(Seams seams = Seams(), QObject *parent = nullptr);
    ~DriveModel() override;

    // The model the program asks; the first call makes one on the real machine.
    static DriveModel *current();
    // Makes model current (null: back to the real machine's); the caller keeps it alive
    // until it is replaced.
    static void setCurrent(DriveModel *model);

    QString sysfsRoot() const { return m_seams.sysfsRoot; }
    QString devRoot() const { return m_seams.devRoot; }
    std::unique_ptr<ScsiTransport> openTransport(const QString &node, int *error,
                                                 TransportAccess access = TransportAccess::Exclusive) const;
    // The virtual recorder's drive, one per model, while VELMORA_VIRTUAL_RECORDER names
    // a folder; null otherwise.
    std::shared_ptr<ScsiTransport> virtualRecorder();

    // The recorders now, read from sysfs (no drive is asked); any thread.
    QList<DriveEntry> scan() const;
    // Puts the task's blank disc into the virtual recorder (or the medium named by
    // VELMORA_VIRTUAL_MEDIUM, "cd-r", "dvd+rw", ..., for trying other media); only by a
    // job that holds the virtual recorder.
    void prepareVirtualRecorder(VirtualTask task);
    // After a job on the virtual recorder, whatever its end: the disc it wrote is taken
    // out, so no half-written work track is left in its folder.
    void emptyVirtualRecorder();
    // What the virtual recorder holds for the task, without touching it.
    static MediumInfo virtualMediumFor(VirtualTask task);
    // VELMORA_VIRTUAL_PACE=n: the virtual recorder writes as a drive does, at n times the
    // speed chosen (1: as slowly as a real one), offering its disc's speeds and showing
    // its buffer, for trying the speed choice and the progress without a recorder. Its
    // images are the same. Unset or 0: it writes at once and offers no speeds.
    static bool virtualRecorderPaced();
    // Every file the virtual recorder has written out so far, oldest first.
    QStringList virtualRecorderExports();
    // Why the virtual recorder's last write failed, when its folder was the cause (the
    // disk full: Result::DiskFull; not writable: Result::FolderNotWritable); Result::Ok
    // when nothing of its own failed since the task began.
    ResultCode virtualRecorderStoreError();

    // The list last published by refresh().
    QList<DriveEntry> drives() const;
    // Scans and publishes; drivesChanged() only when the list differs.
    void refresh();
    // The drive a node or id names now; an invalid entry when none does.
    DriveEntry find(const QString &nodeOrId) const;

    // Opens the drive's recorder on the current model. A real drive is looked up by its
    // id, so a recorder plugged in again under another node is still the one chosen; a
    // drive that stays busy gives DriveBusy. Null with *result set on failure.
    static std::unique_ptr<Recorder> openRecorder(const DriveRef &drive, ResultCode *result,
                                                  RecorderAccess access = RecorderAccess::Exclusive);

    // Whether the recorder holds a blank disc, asked on a thread of its own (a drive
    // that spins up can take seconds); done runs on context's thread, and not at all
    // when context is gone by then. The virtual recorder answers with the disc it will
    // hold for task.
    void queryMedium(const DriveRef &drive, QObject *context, std::function<void(const MediumInfo &)> done,
                     VirtualTask task = VirtualTask::Data);
    // Any other question for the drives (work), on a thread of its own and counted with
    // the model's; done runs on context's thread once work returned, and not at all when
    // context is gone by then.
    void ask(std::function<void()> work, QObject *context, std::function<void()> done);
    // The same question, blocking; any thread but the interface's.
    static MediumInfo askMedium(const DriveRef &drive, VirtualTask task = VirtualTask::Data);
    // Returns once no question of this model is out (the model's destructor waits too).
    void waitForQueries();

signals:
    void drivesChanged(const QList<DriveEntry> &drives);
    // The disc in the drive at this node went in or out (udev's word; the real machine's
    // model only).
    void mediumChanged(const QString &node);

private:
    QString idForNode(const QString &node) const;

    const Seams m_seams;
    mutable QMutex m_mutex;
    QList<DriveEntry> m_published;
    std::shared_ptr<SimulatedDrive> m_virtual;
    std::shared_ptr<std::atomic<int>> m_queries = std::make_shared<std::atomic<int>>(0);
    class UdevWatch *m_udev = nullptr;
};

Q_DECLARE_METATYPE(DriveEntry)
