#include "drive/drivemodel.h"
#include "drive/linux/desktopmount.h"
#include "drive/linux/udevwatch.h"
#include "app/translate.h"

#include "app/logging.h"
#include "app/paths.h"
#include "drive/linux/sgtransport.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "drive/sim/simpages.h"
#include "drive/sim/simulateddrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>

const QString kVirtualRecorderId = QStringLiteral("velmora:virtual-recorder");

QString virtualRecorderFolder()
{
    // Always offered: most machines have no recorder, and an image to burn elsewhere or
    // play directly is what their users want.
    const QString chosen = qEnvironmentVariable("VELMORA_VIRTUAL_RECORDER");
    if (chosen == QLatin1String("off"))
        return QString();
    if (!chosen.isEmpty())
        return chosen;
    QString desktop = desktopPath;
    if (desktop.isEmpty())
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Named in the interface's language ("Disc images" in English); a folder made by an
    // earlier run under the Chinese name stays in use, so nothing made there is lost sight of.
    const QString base = desktop + QLatin1Char('/') + productFolderName + QLatin1Char('/');
    const QString chinese = base + QStringLiteral("光盘映像");
    if (QFileInfo::exists(chinese))
        return chinese;
    return base + Velmora::tr("光盘映像");
}

QString virtualDriveLabel()
{
    return Velmora::tr("虚拟刻录机（光盘映像）");
}

namespace {
QMutex g_currentMutex;
DriveModel *g_current = nullptr;

struct DriveNode
{
    int number;
    QString name;
};

QList<DriveNode> opticalBlockDevices(const QString &sysfsRoot)
{
    static const QRegularExpression pattern(QStringLiteral("^sr(\\d+)$"));
    QList<DriveNode> found;
    const QString classDir = sysfsRoot + QStringLiteral("/class/block");
    const QStringList names = QDir(classDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        const auto match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        QFile type(classDir + QLatin1Char('/') + name + QStringLiteral("/device/type"));
        if (!type.open(QIODevice::ReadOnly)) {
            // The device link can be unreadable while the block device is there;
            // an sr node is an optical drive by the kernel's naming.
            found << DriveNode{match.captured(1).toInt(), name};
            continue;
        }
        if (type.readAll().trimmed() == "5")
            found << DriveNode{match.captured(1).toInt(), name};
    }
    std::sort(found.begin(), found.end(), [](const DriveNode &a, const DriveNode &b) { return a.number < b.number; });
    return found;
}
} // namespace

DriveModel::DriveModel(Seams seams, QObject *parent) : QObject(parent), m_seams(std::move(seams))
{
    qRegisterMetaType<DriveEntry>();
    qRegisterMetaType<QList<DriveEntry>>();
    // The machine's own drives: a recorder plugged in shows at once, not at the next look.
    // Its notifier needs the interface thread's events.
    const bool eventThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (m_seams.sysfsRoot == QLatin1String("/sys") && !m_seams.opener && eventThread) {
        m_udev = new UdevWatch(this);
        connect(m_udev, &UdevWatch::drivesChanged, this, &DriveModel::refresh);
        connect(m_udev, &UdevWatch::mediumChanged, this, &DriveModel::mediumChanged);
    }
}

DriveModel::~DriveModel()
{
    // A question still out may be using this model's opener and drives.
    waitForQueries();
    QMutexLocker lock(&g_currentMutex);
    if (g_current == this)
        g_current = nullptr;
}

DriveModel *DriveModel::current()
{
    QMutexLocker lock(&g_currentMutex);
    if (!g_current) {
        // The real machine's model lives as long as the program.
        static DriveModel *machine = new DriveModel;
        g_current = machine;
    }
    return g_current;
}

void DriveModel::setCurrent(DriveModel *model)
{
    QMutexLocker lock(&g_currentMutex);
    g_current = model;
}

std::unique_ptr<ScsiTransport> DriveModel::openTransport(const QString &node, int *error,
                                                        TransportAccess access) const
{
    if (m_seams.opener)
        return m_seams.opener(node, error, access);
    return std::unique_ptr<ScsiTransport>(SgTransport::open(node, error, access, m_seams.sysfsRoot, m_seams.devRoot));
}

std::shared_ptr<ScsiTransport> DriveModel::virtualRecorder()
{
    const QString folder = virtualRecorderFolder();
    if (folder.isEmpty())
        return nullptr;
    // One virtual drive per model, so what it holds is the same for every page.
    QMutexLocker lock(&m_mutex);
    if (!m_virtual) {
        m_virtual = std::make_shared<SimulatedDrive>(kVirtualRecorderId, SimulatedDrive::Medium::VirtualBlank,
                                                     folder + QStringLiteral("/.velmora-work"));
        m_virtual->setExportFolder(folder);
        m_virtual->setPace(qMax(0, qEnvironmentVariableIntValue("VELMORA_VIRTUAL_PACE")));
    }
    return m_virtual;
}

bool DriveModel::virtualRecorderPaced()
{
    return qEnvironmentVariableIntValue("VELMORA_VIRTUAL_PACE") > 0;
}

namespace {
SimulatedDrive::Medium virtualMedium(VirtualTask task)
{
    const QString chosen = qEnvironmentVariable("VELMORA_VIRTUAL_MEDIUM");
    if (!chosen.isEmpty()) {
        if (const std::optional<SimulatedDrive::Medium> named = SimulatedDrive::mediumNamed(chosen))
            return *named;
        qCWarning(lcDrive) << "VELMORA_VIRTUAL_MEDIUM: no medium" << chosen << "; known:"
                           << SimulatedDrive::mediumNames();
    }
    switch (task) {
    case VirtualTask::AudioCd: return SimulatedDrive::Medium::BlankCdR;
    case VirtualTask::VideoDvd: return SimulatedDrive::Medium::BlankDvdR;
    case VirtualTask::Erase: return SimulatedDrive::Medium::FinalizedCdRw;
    case VirtualTask::Data: break;
    }
    return SimulatedDrive::Medium::VirtualBlank;
}
} // namespace

void DriveModel::prepareVirtualRecorder(VirtualTask task)
{
    if (!virtualRecorder())
        return;
    QMutexLocker lock(&m_mutex);
    m_virtual->loadMedium(virtualMedium(task));
}

void DriveModel::emptyVirtualRecorder()
{
    QMutexLocker lock(&m_mutex);
    if (m_virtual)
        m_virtual->loadMedium(SimulatedDrive::Medium::VirtualBlank);
}

QStringList DriveModel::virtualRecorderExports()
{
    QMutexLocker lock(&m_mutex);
    return m_virtual ? m_virtual->exportedFiles() : QStringList();
}

ResultCode DriveModel::virtualRecorderStoreError()
{
    QMutexLocker lock(&m_mutex);
    const int error = m_virtual ? m_virtual->storeError() : 0;
    return error == 0 ? Result::Ok : Result::fromOutputErrno(error);
}

MediumInfo DriveModel::virtualMediumFor(VirtualTask task)
{
    const SimulatedDrive::Medium medium = virtualMedium(task);
    MediumInfo info;
    info.blank = medium != SimulatedDrive::Medium::FinalizedCdRw && medium != SimulatedDrive::Medium::PressedCdRom
                 && medium != SimulatedDrive::Medium::DvdPlusRwWithIso && medium != SimulatedDrive::Medium::None;
    info.profile = SimulatedDrive::profileOf(medium);
    info.freeSectors = info.blank ? qint64(SimulatedDrive::capacityOf(medium)) : 0;
    info.usedSectors = info.blank ? 0 : -1;
    if (medium == SimulatedDrive::Medium::None)
        info.result = Result::NoMedium;
    // Paced, it writes at a speed like a drive; the video DVD's image is made by a tool
    // of its own, which takes none.
    if (virtualRecorderPaced() && info.blank && task != VirtualTask::VideoDvd)
        info.writeSpeeds = simpages::writeSpeedsFor(info.profile);
    return info;
}

QString DriveModel::idForNode(const QString &node) const
{
    const QString link = m_seams.sysfsRoot + QStringLiteral("/class/block/") + QFileInfo(node).fileName()
                         + QStringLiteral("/device");
    return QFileInfo(link).canonicalFilePath();
}

QString mediumName(const MediumInfo &medium)
{
    return medium.profile == mmc::profile::None ? QString() : mmc::profile::name(medium.profile);
}

QList<DriveEntry> DriveModel::scan() const
{
    QList<DriveEntry> entries;
    for (const DriveNode &found : opticalBlockDevices(m_seams.sysfsRoot)) {
        const QString node = m_seams.devRoot + QLatin1Char('/') + found.name;
        QString id = idForNode(node);
        if (id.isEmpty()) {
            // Without a readable id the node itself names the drive: the entry still
            // burns to the drive it shows.
            qCWarning(lcDrive) << "cannot read the device of" << node;
            id = node;
        }
        entries << DriveEntry({node, id, false}, node);
    }
    // A drive node the kernel does not list: the simulated drive that
    // libvelmora-simdrive.so puts behind a node, for trying the program on it (the tools it
    // starts inherit the library and reach the same drive).
    const QString extra = qEnvironmentVariable("VELMORA_EXTRA_DRIVE");
    if (!extra.isEmpty() && QFileInfo::exists(extra)
        && std::none_of(entries.cbegin(), entries.cend(), [&extra](const DriveEntry &e) { return e.node == extra; }))
        entries.prepend(DriveEntry({extra, extra, false}, extra));
    if (!virtualRecorderFolder().isEmpty())
        entries << DriveEntry({kVirtualRecorderId, kVirtualRecorderId, true}, virtualDriveLabel());
    return entries;
}

QList<DriveEntry> DriveModel::drives() const
{
    QMutexLocker lock(&m_mutex);
    return m_published;
}

void DriveModel::refresh()
{
    const QList<DriveEntry> now = scan();
    {
        QMutexLocker lock(&m_mutex);
        if (now == m_published)
            return;
        m_published = now;
    }
    emit drivesChanged(now);
}

DriveEntry DriveModel::find(const QString &key) const
{
    if (key.isEmpty())
        return DriveEntry();
    for (const DriveEntry &entry : scan()) {
        if (entry.node == key || entry.id == key)
            return entry;
    }
    return DriveEntry();
}

std::unique_ptr<Recorder> DriveModel::openRecorder(const DriveRef &drive, ResultCode *result, RecorderAccess access)
{
    DriveModel *model = current();
    if (drive.isVirtual) {
        if (std::shared_ptr<ScsiTransport> shared = model->virtualRecorder()) {
            *result = Result::Ok;
            return std::make_unique<Recorder>(std::make_unique<SharedTransport>(shared));
        }
        *result = Result::RecorderNotFound;
        return nullptr;
    }
    const QString node = model->find(drive.id).node;
    if (node.isEmpty()) {
        qCWarning(lcDrive) << "no recorder has the id" << drive.id;
        *result = Result::RecorderNotFound;
        return nullptr;
    }
    const TransportAccess how = access == RecorderAccess::Shared ? TransportAccess::Shared : TransportAccess::Exclusive;
    // EBUSY may be a desktop's automounter or a media player that lets go in a moment;
    // a mounted disc stays busy and is reported as such.
    constexpr int kOpenAttempts = 5;
    int error = 0;
    std::unique_ptr<ScsiTransport> transport;
    const auto open = [&] {
        for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
            transport = model->openTransport(node, &error, how);
            if (transport || error != EBUSY || how == TransportAccess::Shared)
                break;
            if (attempt < kOpenAttempts)
                QThread::msleep(2 * Recorder::pollInterval());
        }
    };
    open();
    if (!transport && error == EBUSY && access == RecorderAccess::Unmounting
        && desktop::unmountDisc(node) == Result::Ok)
        open();
    if (!transport) {
        *result = Result::fromErrno(error);
        return nullptr;
    }
    *result = Result::Ok;
    return std::make_unique<Recorder>(std::move(transport));
}

MediumInfo DriveModel::askMedium(const DriveRef &drive, VirtualTask task)
{
    if (drive.isVirtual)
        return virtualMediumFor(task);
    MediumInfo info;
    std::unique_ptr<Recorder> recorder = openRecorder(drive, &info.result);
    // A disc the desktop has mounted is still told as it is (the erase question names it,
    // the data tab lists its files); the job that writes it unmounts it first.
    if (!recorder && info.result == Result::DriveBusy)
        recorder = openRecorder(drive, &info.result, RecorderAccess::Shared);
    if (!recorder) {
        qCWarning(lcDrive) << "cannot open" << drive.node << resultText(info.result);
        return info;
    }
    info.result = recorder->isMediaHeuristicallyBlank(&info.blank);
    if (Result::failed(info.result)) {
        qCWarning(lcDrive) << "blank check failed on" << recorder->deviceNode() << resultText(info.result);
        info.blank = false;
        return info;
    }
    (void)recorder->currentProfile(&info.profile); // unanswered: none known
    // The room a burn may fill: the free blocks of the next writable track.
    mmc::TrackInformation next;
    if (info.blank && !Result::failed(recorder->nextWritableTrack(&next)) && next.valid)
        info.freeSectors = next.freeBlocks;
    (void)recorder->usedSectors(&info.usedSectors); // unanswered: not known (-1)
    (void)recorder->writeSpeeds(&info.writeSpeeds); // unanswered: none offered
    return info;
}

void DriveModel::waitForQueries()
{
    while (*m_queries > 0)
        QThread::msleep(10);
}

void DriveModel::queryMedium(const DriveRef &drive, QObject *context, std::function<void(const MediumInfo &)> done,
                             VirtualTask task)
{
    if (drive.isVirtual) {
        // Nothing to wait for; the answer still comes later, as a drive's would.
        QTimer::singleShot(0, context, [done, task] { done(virtualMediumFor(task)); });
        return;
    }
    auto answer = std::make_shared<MediumInfo>();
    ask([drive, answer] { *answer = askMedium(drive); }, context, [answer, done] { done(*answer); });
}

void DriveModel::ask(std::function<void()> work, QObject *context, std::function<void()> done)
{
    const std::shared_ptr<std::atomic<int>> queries = m_queries;
    ++*queries;
    QThread *thread = QThread::create([work, queries] {
        work();
        --*queries;
    });
    QPointer<QObject> guard(context);
    connect(thread, &QThread::finished, context, [thread, guard, done] {
        thread->deleteLater();
        if (guard)
            done();
    });
    // A context that goes first must not leave the thread behind.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
