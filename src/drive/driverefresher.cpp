#include "drive/driverefresher.h"

#include "drive/burner.h"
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
            qDebug() << "not need refresh===============";
            return;
        }
        qDebug() << "========needrefresh:true";
    } else {
        qDebug() << "========needrefresh:true,count:" << count - 1;
    }

    m_combo->clear();
    m_combo->addItem(QStringLiteral("请选择目标设备"), QVariant());
    if (m_variant == Variant::DevicePath) {
        for (const QString &drive : drives)
            m_combo->addItem(drive, devicePathForDrive(drive));
    } else {
        Burner burner;
        const QStringList ids = burner.getAvailableDrives();
        for (int b = 0; b < drives.size(); ++b) {
            // Paired by position; a drive past the end of the recorder list gets an
            // empty id, which fails the blank check instead of naming another drive.
            const QString id = b < ids.size() ? ids.at(b) : QString();
            qDebug() << "driverId:" << drives.at(b) << ",deviceId:" << id;
            m_combo->addItem(drives.at(b), id);
        }
    }
    if (m_combo->count() > 1)
        m_combo->setCurrentIndex(1);
}
