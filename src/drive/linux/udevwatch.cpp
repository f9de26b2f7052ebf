#include "drive/linux/udevwatch.h"

#include "app/logging.h"

#include <QSocketNotifier>

#include <libudev.h>

UdevWatch::UdevWatch(QObject *parent) : QObject(parent)
{
    m_udev = udev_new();
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "block", "disk") < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        qCInfo(lcDrive) << "no udev monitor: drives and discs are looked for every few seconds";
        if (m_monitor)
            udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevWatch::readEvents);
}

UdevWatch::~UdevWatch()
{
    delete m_notifier;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

void UdevWatch::readEvents()
{
    // Every event waiting: a plug brings several at once.
    while (struct udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const QString name = QString::fromLocal8Bit(udev_device_get_sysname(device));
        const char *cdrom = udev_device_get_property_value(device, "ID_CDROM");
        const QString action = QString::fromLatin1(udev_device_get_action(device));
        const char *node = udev_device_get_devnode(device);
        const bool optical = name.startsWith(QLatin1String("sr")) || (cdrom && qstrcmp(cdrom, "1") == 0);
        if (optical) {
            qCDebug(lcDrive) << "udev:" << action << name;
            if (action == QLatin1String("add") || action == QLatin1String("remove"))
                emit drivesChanged();
            else if (action == QLatin1String("change") && node)
                emit mediumChanged(QString::fromLocal8Bit(node));
        }
        udev_device_unref(device);
    }
}
