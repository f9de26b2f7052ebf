/*
 * Fills a plain QComboBox from DriveModel for a settings column. Each item's data is the drive's
 * id string, and the placeholder's data is an empty QVariant. refreshDrivers and the model's
 * drivesChanged both lead to fill, which leaves an identical list alone and otherwise rebuilds it
 * and selects the first drive. The column must call handleShow and handleHide to run the 5 s
 * timer.
 */
#include "widgets/driverefresher.h"

#include "app/logging.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QCoreApplication>

DriveListRefresher::DriveListRefresher(QWidget *column, QComboBox *combo, DriveModel *model)
    : QObject(column), m_combo(combo), m_model(model ? model : DriveModel::current()), m_timer(new QTimer(column))
{
    connect(m_model, &DriveModel::drivesChanged, this, &DriveListRefresher::fill);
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
    // Reading sysfs asks no drive, so this never waits on a spinning disc.
    m_model->refresh();
    fill(m_model->drives());
}

void DriveListRefresher::fill(const QList<DriveEntry> &drives)
{
    // Only the virtual recorder: the line under the combo says what will happen.
    bool onlyVirtual = !drives.isEmpty();
    for (const DriveEntry &drive : drives)
        onlyVirtual = onlyVirtual && drive.isVirtual;
    // The hint is looked up as a direct child named driveHint of the combo's parent widget; when
    // there is none, nothing is shown or hidden.
    if (QWidget *box = m_combo->parentWidget())
        if (auto *hint = box->findChild<QLabel *>(QStringLiteral("driveHint"), Qt::FindDirectChildrenOnly))
            hint->setVisible(onlyVirtual);
    // An item counts as unchanged only when both its text and its id string equal the entry's
    // label and id.
    if (m_combo->count() == drives.size() + 1) {
        bool same = true;
        for (int k = 0; k < drives.size() && same; ++k)
            same = drives.at(k).label == m_combo->itemText(k + 1)
                   && drives.at(k).id == m_combo->itemData(k + 1).toString();
        if (same)
            return;
    }
    qCDebug(lcDrive) << "drive list changed:" << drives.size() << "drives";
    m_combo->clear();
    m_combo->addItem(QCoreApplication::translate("Velmora", "请选择目标设备"), QVariant());
    for (const DriveEntry &drive : drives)
        m_combo->addItem(drive.label, drive.id);
    if (m_combo->count() > 1)
        m_combo->setCurrentIndex(1);
}
