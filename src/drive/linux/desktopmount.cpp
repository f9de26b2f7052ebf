#include "drive/linux/desktopmount.h"

#include "app/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <QVariantMap>

namespace desktop {

namespace {
const QString kService = QStringLiteral("org.freedesktop.UDisks2");
const QString kFilesystem = QStringLiteral("org.freedesktop.UDisks2.Filesystem");
constexpr int kAnswerMs = 5000;
// Unmounting waits for the disc's cached writes and for programs to let go.
constexpr int kUnmountMs = 30000;

// The service's objects for the node's block device.
QList<QDBusObjectPath> blockObjects(QDBusConnection &bus, const QString &node)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
                                                       QStringLiteral("org.freedesktop.UDisks2.Manager"),
                                                       QStringLiteral("ResolveDevice"));
    call << QVariantMap{{QStringLiteral("path"), node}} << QVariantMap();
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first());
    // Services before 2.7 have no ResolveDevice: their objects are named by the kernel's name.
    const QString kernelName = QFileInfo(QFileInfo(node).canonicalFilePath()).fileName();
    qCDebug(lcDrive) << "udisks2 did not resolve" << node << reply.errorMessage() << "- trying" << kernelName;
    return {QDBusObjectPath(QStringLiteral("/org/freedesktop/UDisks2/block_devices/") + kernelName)};
}

// Where the object's file system is mounted; empty when it has none or is not mounted.
QStringList mountPoints(QDBusConnection &bus, const QDBusObjectPath &object)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, object.path(),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kFilesystem << QStringLiteral("MountPoints");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
    QStringList points;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return points;
    const QDBusArgument array = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QByteArray point;
        array >> point;
        // Each is a path ending in a NUL, in the file system's bytes.
        points << QString::fromLocal8Bit(point.left(point.indexOf('\0') < 0 ? point.size() : point.indexOf('\0')));
    }
    array.endArray();
    return points;
}
} // namespace

ResultCode unmountDisc(const QString &node)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qCInfo(lcDrive) << "no system bus: cannot ask for" << node << "to be unmounted";
        return Result::DriveBusy;
    }
    bool unmounted = false;
    for (const QDBusObjectPath &object : blockObjects(bus, node)) {
        const QStringList points = mountPoints(bus, object);
        if (points.isEmpty())
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, object.path(), kFilesystem, QStringLiteral("Unmount"));
        call << QVariantMap();
        const QDBusMessage reply = bus.call(call, QDBus::Block, kUnmountMs);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qCWarning(lcDrive) << "udisks2 did not unmount" << node << "from" << points << ":" << reply.errorName()
                               << reply.errorMessage();
            return Result::DriveBusy;
        }
        qCInfo(lcDrive) << "unmounted" << node << "from" << points << "to write it";
        unmounted = true;
    }
    return unmounted ? Result::Ok : Result::DriveBusy;
}

} // namespace desktop
