#include "drive/drivediscovery.h"

#include "app/logging.h"
#include "drive/linux/sgtransport.h"
#include "drive/recorder.h"
#include "drive/sim/simulateddrive.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>

const QString kVirtualDriveText = QStringLiteral("虚拟刻录机（光盘映像）");
const QString kVirtualRecorderId = QStringLiteral("velmora:virtual-recorder");

namespace {
QString g_sysfsRoot = QStringLiteral("/sys");
QString g_devRoot = QStringLiteral("/dev");
TransportOpener g_opener;
QMutex g_mutex;
} // namespace

void setDriveRoots(const QString &sysfs, const QString &dev)
{
    QMutexLocker lock(&g_mutex);
    g_sysfsRoot = sysfs;
    g_devRoot = dev;
}

QString sysfsRoot() { QMutexLocker lock(&g_mutex); return g_sysfsRoot; }
QString devRoot() { QMutexLocker lock(&g_mutex); return g_devRoot; }

void setTransportOpener(TransportOpener opener)
{
    QMutexLocker lock(&g_mutex);
    g_opener = std::move(opener);
}

std::unique_ptr<ScsiTransport> openTransport(const QString &node, int *error)
{
    TransportOpener opener;
    {
        QMutexLocker lock(&g_mutex);
        opener = g_opener;
    }
    if (opener)
        return opener(node, error);
    return std::unique_ptr<ScsiTransport>(SgTransport::open(node, error));
}

QString virtualRecorderFolder()
{
    return qEnvironmentVariable("VELMORA_VIRTUAL_RECORDER");
}

bool isVirtualDrive(const QString &id)
{
    return !id.isEmpty() && (id == kVirtualDriveText || id == kVirtualRecorderId);
}

std::shared_ptr<ScsiTransport> virtualRecorderTransport()
{
    // One virtual drive for the whole process, so what it holds is the same for every
    // page that opens it; its discs go to the folder named by the environment.
    static std::shared_ptr<SimulatedDrive> drive;
    QMutexLocker lock(&g_mutex);
    const QString folder = qEnvironmentVariable("VELMORA_VIRTUAL_RECORDER");
    if (folder.isEmpty())
        return nullptr;
    if (!drive) {
        drive = std::make_shared<SimulatedDrive>(kVirtualDriveText,
                                                 SimulatedDrive::Medium::VirtualBlank,
                                                 folder + QStringLiteral("/.velmora-work"));
        drive->setExportFolder(folder);
    }
    return drive;
}

namespace {
struct DriveNode { int number; QString name; };

QList<DriveNode> opticalBlockDevices()
{
    static const QRegularExpression pattern(QStringLiteral("^sr(\\d+)$"));
    QList<DriveNode> found;
    const QString classDir = sysfsRoot() + QStringLiteral("/class/block");
    const QStringList names = QDir(classDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                       | QDir::System);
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
    std::sort(found.begin(), found.end(),
              [](const DriveNode &a, const DriveNode &b) { return a.number < b.number; });
    return found;
}
} // namespace

QStringList listOpticalDriveLetters()
{
    QStringList drives;
    const QString dev = devRoot();
    for (const DriveNode &node : opticalBlockDevices())
        drives << dev + QLatin1Char('/') + node.name;
    if (!virtualRecorderFolder().isEmpty())
        drives << kVirtualDriveText;
    return drives;
}

QString devicePathForDrive(const QString &driverId)
{
    if (isVirtualDrive(driverId))
        return kVirtualRecorderId;
    const QString name = QFileInfo(driverId).fileName();
    const QString link = sysfsRoot() + QStringLiteral("/class/block/") + name
                         + QStringLiteral("/device");
    const QString real = QFileInfo(link).canonicalFilePath();
    if (real.isEmpty()) {
        qCWarning(lcDrive) << "cannot read the device of" << driverId << "at" << link;
        return QString();
    }
    return real;
}

QString deviceNodeForId(const QString &idOrNode)
{
    if (idOrNode.isEmpty())
        return QString();
    const QString dev = devRoot();
    const QList<DriveNode> nodes = opticalBlockDevices();
    for (const DriveNode &node : nodes) {
        const QString path = dev + QLatin1Char('/') + node.name;
        if (idOrNode == path || devicePathForDrive(path) == idOrNode)
            return path;
    }
    return QString();
}

bool isMediaBlank(const QString &deviceId)
{
    qCDebug(lcDrive) << "==================deviceId:" << deviceId;
    ResultCode result = Result::Ok;
    std::unique_ptr<Recorder> recorder = Recorder::open(deviceId, &result);
    if (!recorder) {
        qCWarning(lcDrive) << "failed==============" << comErrorText(result);
        return false;
    }
    bool blank = false;
    result = recorder->isMediaHeuristicallyBlank(&blank);
    if (Result::failed(result)) {
        qCWarning(lcDrive) << "blank check failed on" << recorder->deviceNode() << comErrorText(result);
        return false;
    }
    return blank;
}
