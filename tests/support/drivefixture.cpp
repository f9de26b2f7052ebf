/*
 * Builds a throwaway sysfs and /dev tree in a temporary folder, plus a drive model that discovers
 * drives there and opens nodes through a hook. The hook can fail an open on demand, hand back a
 * simulated drive, or fall through to the real SG_IO transport. Tests add drive entries first,
 * then simulated drives, open errors or mount markers; the error and marker maps are set under a
 * mutex that the hook also holds, since the model's query threads call it. The free functions use
 * the current model end to end: they make numbered images, burn data images and CUE sheets, read
 * files back from a disc's ISO tree and compare simulated discs track by track.
 */
#include "support/drivefixture.h"
#include "jobs/cdimagejob.h"

#include "drive/drivemodel.h"
#include "drive/linux/sgtransport.h"
#include "drive/recorder.h"
#include "drive/mmc/mmc.h"
#include "iso/isoreader.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cerrno>

DriveFixture::DriveFixture()
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("sys/class/block")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("dev")));
    // A 1 ms poll keeps tests that wait on drive state fast; the destructor puts the interval back
    // to 500.
    Recorder::setPollInterval(1);
    // A fake machine has the drives its test adds; the virtual recorder only when the
    // test names a folder for it.
    if (!qEnvironmentVariableIsSet("VELMORA_VIRTUAL_RECORDER"))
        qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    // The seams point discovery at the fake roots, so only drives added through this fixture are
    // found.
    DriveModel::Seams seams;
    seams.sysfsRoot = m_dir.filePath(QStringLiteral("sys"));
    seams.devRoot = m_dir.filePath(QStringLiteral("dev"));
    // The checks run in order: mount marker, then configured open error, then simulated drive, and
    // only then the real transport.
    seams.opener = [this](const QString &node, int *error, TransportAccess access) -> std::unique_ptr<ScsiTransport> {
        // As the kernel: a mounted disc refuses only exclusive opens.
        QMutexLocker locked(&m_mapsMutex);
        const QString marker = m_mountMarkers.value(node);
        // A marker counts only while its file exists, so deleting the file acts as an unmount;
        // shared opens are never refused here.
        if (!marker.isEmpty() && QFile::exists(marker) && access == TransportAccess::Exclusive) {
            *error = EBUSY;
            return nullptr;
        }
        // An EBUSY set through setOpenError behaves like a mount: a shared open goes on to the
        // drive lookup, while any other error fails every open. For example, after setBusy(0,
        // true) an exclusive open of sr0 fails with EBUSY, and a shared one reaches the simulated
        // drive.
        const bool mountedOnly = m_openErrors.value(node) == EBUSY && access == TransportAccess::Shared;
        if (m_openErrors.contains(node) && !mountedOnly) {
            *error = m_openErrors.value(node);
            return nullptr;
        }
        const auto it = m_drives.constFind(node);
        if (it == m_drives.constEnd()) // a plain node: the real SG_IO transport
            return std::unique_ptr<ScsiTransport>(SgTransport::open(node, error, access));
        *error = 0;
        // Each open gets its own SharedTransport over the same SimulatedDrive, so every opener
        // sees one disc.
        return std::make_unique<SharedTransport>(it.value());
    };
    m_model = std::make_unique<DriveModel>(seams);
    // From here on DriveModel::current() returns this model, which driveAt and writeImageToDrive
    // rely on.
    DriveModel::setCurrent(m_model.get());
}

DriveFixture::~DriveFixture()
{
    // Questions still out use this fixture's drives: they finish first.
    m_model->waitForQueries();
    DriveModel::setCurrent(nullptr);
    // Restores the poll interval changed in the constructor.
    Recorder::setPollInterval(500);
}

QString DriveFixture::node(int number) const
{
    return m_dir.filePath(QStringLiteral("dev/sr%1").arg(number));
}

QString DriveFixture::addDrive(int number, int type)
{
    // Each part of the device path repeats the number; number 1 gives
    // .../ata1/host1/target1:0:0/1:0:0:0, and block/sr1/device links to it.
    const QString device = m_dir.filePath(QStringLiteral("sys/devices/pci0000:00/ata%1/host%1/target%1:0:0/%1:0:0:0").arg(number));
    QDir().mkpath(device);
    QFile typeFile(device + QStringLiteral("/type"));
    typeFile.open(QIODevice::WriteOnly);
    // The type is written as a decimal line, e.g. "5\n" for the default.
    typeFile.write(QByteArray::number(type) + '\n');
    typeFile.close();
    const QString block = m_dir.filePath(QStringLiteral("sys/class/block/sr%1").arg(number));
    QDir().mkpath(block);
    QFile::link(device, block + QStringLiteral("/device"));
    // An empty file is enough for the node to exist; opens go through the hook, not this file.
    QFile nodeFile(node(number));
    nodeFile.open(QIODevice::WriteOnly);
    return node(number);
}

QString DriveFixture::addBrokenDrive(int number)
{
    const QString block = m_dir.filePath(QStringLiteral("sys/class/block/sr%1").arg(number));
    QDir().mkpath(block);
    // The link target is never created, so the device link dangles.
    QFile::link(m_dir.filePath(QStringLiteral("sys/devices/gone")), block + QStringLiteral("/device"));
    QFile nodeFile(node(number));
    nodeFile.open(QIODevice::WriteOnly);
    return node(number);
}

void DriveFixture::addDisk(const QString &name)
{
    // A block entry with type 0 and no /dev node.
    const QString device = m_dir.filePath(QStringLiteral("sys/devices/disk-") + name);
    QDir().mkpath(device);
    QFile typeFile(device + QStringLiteral("/type"));
    typeFile.open(QIODevice::WriteOnly);
    typeFile.write("0\n");
    const QString block = m_dir.filePath(QStringLiteral("sys/class/block/") + name);
    QDir().mkpath(block);
    QFile::link(device, block + QStringLiteral("/device"));
}

void DriveFixture::removeDrive(int number)
{
    // The block entry, the node file and any simulated drive go; the device folder under
    // sys/devices stays.
    QDir(m_dir.filePath(QStringLiteral("sys/class/block/sr%1").arg(number))).removeRecursively();
    QFile::remove(node(number));
    m_drives.remove(node(number));
}

void DriveFixture::setMountedWhile(int number, const QString &marker)
{
    QMutexLocker locked(&m_mapsMutex);
    m_mountMarkers.insert(node(number), marker);
}

void DriveFixture::setOpenError(int number, int error)
{
    QMutexLocker locked(&m_mapsMutex);
    // Zero drops the entry, so opens succeed again.
    if (error)
        m_openErrors.insert(node(number), error);
    else
        m_openErrors.remove(node(number));
}

std::shared_ptr<SimulatedDrive> DriveFixture::simulate(int number, SimulatedDrive::Medium medium)
{
    // Replaces any drive simulated earlier for that node; the returned pointer lets the test
    // inspect the disc afterwards.
    auto drive = std::make_shared<SimulatedDrive>(node(number), medium);
    m_drives.insert(node(number), drive);
    return drive;
}

QString makeNumberedImage(const QString &path, qint64 bytes, quint32 salt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // One 4096-byte block is refilled on each pass.
    QByteArray block(4096, '\0');
    for (qint64 at = 0; at < bytes; at += block.size()) {
        for (int i = 0; i < block.size(); i += 4)
            qToBigEndian<quint32>(quint32(at + i) ^ salt, block.data() + i);
        // The last pass is trimmed to what is left: 5000 bytes are written as 4096 then 904.
        file.write(block.constData(), qMin<qint64>(block.size(), bytes - at));
    }
    return path;
}

ResultCode writeImageToDrive(const QString &image, const DriveRef &drive, const Recorder::Progress &progress)
{
    // The virtual recorder is given a blank data disc before it is opened.
    if (drive.isVirtual)
        DriveModel::current()->prepareVirtualRecorder(VirtualTask::Data);
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code);
    // The open's failure code is passed through unchanged.
    if (!recorder)
        return code;
    QFile file(image);
    if (!file.open(QIODevice::ReadOnly))
        return Result::ImageUnreadable;
    return recorder->writeDataImage(file, progress);
}

DriveRef driveAt(const QString &name)
{
    const DriveEntry entry = DriveModel::current()->find(name);
    if (entry.valid())
        return entry;
    // An unknown name is used as both id and node, and is marked virtual only when it equals
    // kVirtualRecorderId.
    return DriveRef{name, name, name == kVirtualRecorderId};
}

jobs::Outcome burnCueSheet(const QString &sheet, const DriveRef &drive)
{
    jobs::CdImageParams params;
    params.drive = drive;
    params.cueSheet = sheet;
    // The observer ignores progress, and the job runs to its end on the calling thread.
    jobs::JobObserver quiet;
    return jobs::CdImageJob(params).run(quiet);
}

QString tracksDiffer(const SimulatedDrive &want, const SimulatedDrive &got)
{
    const QVector<SimulatedDrive::Track> a = want.tracks(), b = got.tracks();
    if (a.size() != b.size())
        return QStringLiteral("%1 tracks, not %2").arg(b.size()).arg(a.size());
    for (int i = 0; i < a.size(); ++i) {
        const SimulatedDrive::Track &x = a.at(i), &y = b.at(i);
        if (x.start != y.start || x.blocks != y.blocks || x.blockSize != y.blockSize || x.pregap != y.pregap || x.isrc != y.isrc)
            return QStringLiteral("track %1: start %2/%3, blocks %4/%5, sector %6/%7, pause %8/%9, ISRC %10/%11")
                .arg(i + 1).arg(y.start).arg(x.start).arg(y.blocks).arg(x.blocks).arg(y.blockSize).arg(x.blockSize)
                .arg(y.pregap).arg(x.pregap).arg(QString::fromLatin1(y.isrc), QString::fromLatin1(x.isrc));
        // Only the first blocks × blockSize bytes of each track's file are compared; a file that
        // fails to open counts as a difference.
        QFile f(x.file), g(y.file);
        if (!f.open(QIODevice::ReadOnly) || !g.open(QIODevice::ReadOnly)
            || f.read(qint64(x.blocks) * x.blockSize) != g.read(qint64(y.blocks) * y.blockSize))
            return QStringLiteral("track %1: other bytes").arg(i + 1);
    }
    return QString();
}

QMap<QString, QByteArray> filesOnDisc(const DriveRef &drive)
{
    QMap<QString, QByteArray> files;
    ResultCode code = Result::Ok;
    // Shared access lets the disc be read while it is mounted.
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(drive, &code, RecorderAccess::Shared);
    quint16 profile = 0;
    if (!recorder || Result::failed(recorder->loadedProfile(&profile, 1000)))
        return files;
    quint32 last = 0;
    // Rewritable profiles keep last at 0, so their tree is read from the start of the disc.
    if (!mmc::profile::isOverwritable(profile) && Result::failed(recorder->lastSessionStart(&last)))
        return files;
    // A failed READ(10) yields an empty array, which readTree and the file reads see as no data.
    const isoread::SectorReader read = [&recorder](quint32 lba, int count) {
        ScsiResult r;
        return Result::failed(recorder->runWaiting(mmc::read10(lba, quint16(count)), {}, &r)) ? QByteArray() : r.data;
    };
    isoread::Tree tree;
    if (!isoread::readTree(read, last, &tree))
        return files;
    // Folders get a trailing "/" and empty bytes. A file is read from its first extent only,
    // rounded up to whole 2048-byte sectors and then trimmed: 3000 bytes reads 2 sectors (4096
    // bytes) and keeps 3000. A file with no extent maps to empty bytes.
    for (const isoread::Node &n : tree.nodes)
        files.insert(n.path + (n.folder ? QStringLiteral("/") : QString()),
                     n.folder || n.extents.isEmpty() ? QByteArray()
                                                     : read(n.extents.first().lba, int((n.size + 2047) / 2048)).left(int(n.size)));
    return files;
}
