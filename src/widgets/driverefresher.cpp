#include "widgets/driverefresher.h"

#include "app/logging.h"
#include "drive/drivediscovery.h"

#include <QComboBox>
#include <QDebug>
#include <QTimer>
#include <QWidget>

DriveListRefresher::DriveListRefresher(QWidget *column, QComboBox *combo, Variant variant)
    : QObject(column), m_combo(combo), m_variant(variant), m_timer(new QTimer(column))
{
    refreshDrivers();
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &DriveListRefresher::refreshDrivers);
}

void DriveListRefresher::handleShow()
{
    if (!m_timer->isActive()) {
        m_timer->start();
        refreshDrivers();
    }
}

void DriveListRefresher::handleHide()
{
    if (m_timer->isActive())
        m_timer->stop();
}

void DriveListRefresher::refreshDrivers()
{
    const QStringList drives = listOpticalDriveLetters();
    const int count = m_combo->count();
    if (count == drives.size() + 1) {
        bool same = true;
        for (int k = 0; k < drives.size() && same; ++k)
            same = drives.at(k) == m_combo->itemText(k + 1);
        if (same) {
            qCDebug(lcDrive) << "not need refresh===============";
            return;
        }
        qCDebug(lcDrive) << "========needrefresh:true";
    } else {
        qCDebug(lcDrive) << "========needrefresh:true,count:" << count - 1;
    }

    m_combo->clear();
    m_combo->addItem(QStringLiteral("请选择目标设备"), QVariant());
    if (m_variant == Variant::DevicePath) {
        for (const QString &drive : drives)
            m_combo->addItem(drive, devicePathForDrive(drive));
    } else {
        // Each entry carries its own drive's id, never one paired by position from a
        // second list (where a drive without a readable id would shift every later id
        // onto the wrong label); without an id the node itself names the drive.
        for (const QString &drive : drives) {
            QString id = devicePathForDrive(drive);
            if (id.isEmpty())
                id = drive;
            qCDebug(lcDrive) << "driverId:" << drive << ",deviceId:" << id;
            m_combo->addItem(drive, id);
        }
    }
    if (m_combo->count() > 1)
        m_combo->setCurrentIndex(1);
}
