#pragma once
#include <QObject>
#include <QString>

struct udev;
struct udev_monitor;
class QSocketNotifier;

// The kernel's word, through udev, that an optical drive came or went (a USB recorder
// plugged in or pulled out) or that a disc went in or out: heard within moments, where
// asking sysfs every few seconds would lag. Where udev sends nothing (a container), the
// callers' polling is all there is.
class UdevWatch : public QObject
{
    Q_OBJECT
public:
    explicit UdevWatch(QObject *parent = nullptr);
    ~UdevWatch() override;
    // Whether the monitor is open (libudev answered).
    bool listening() const { return m_monitor != nullptr; }

signals:
    // An optical drive was added or removed.
    void drivesChanged();
    // The disc in the drive at this node changed (put in, taken out, written).
    void mediumChanged(const QString &node);

private:
    void readEvents();

    struct udev *m_udev = nullptr;
    struct udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};
