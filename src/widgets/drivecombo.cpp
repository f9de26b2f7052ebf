/*
 * Builds a box holding the drive combo and a hint label, and fills the combo from DriveModel with
 * a whole DriveEntry as each item's data. An invalid entry marks the placeholder at index 0. Both
 * refreshDrives and the model's drivesChanged end in fill, which rebuilds only a changed list and
 * then restores the selection.
 */
#include "widgets/drivecombo.h"
#include "app/translate.h"

#include "app/logging.h"
#include "ui/metrics.h"
#include "ui/appstate.h"

#include <QSettings>

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// The base gets no parent because m_box, a member, does not exist yet while the base is built; the
// combo is reparented into the box below.
DriveCombo::DriveCombo(QWidget *parent, DriveModel *model)
    : SettingCombo(nullptr), m_box(new QWidget(parent)), m_hint(nullptr),
      m_model(model ? model : DriveModel::current()), m_timer(new QTimer(this))
{
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    setParent(m_box);
    layout->addWidget(this);
    // The hint must exist before refreshDrives below, since fill sets its visibility.
    m_hint = new QLabel(Velmora::tr("未检测到刻录机，将生成光盘映像文件"), m_box);
    m_hint->setObjectName(QStringLiteral("driveHint"));
    m_hint->setFont(textFont);
    m_hint->setWordWrap(true);
    m_hint->hide();
    layout->addWidget(m_hint);

    // activated fires only on a user's choice and not on setCurrentIndex, so selections made in
    // code are neither saved nor marked as the user's here.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        m_userChose = true;
        // The recorder chosen is the one every tab starts with next time.
        if (selectedDrive().valid())
            appSettings()->setValue(QStringLiteral("choices/drive"), selectedDrive().id);
    });
    connect(m_model, &DriveModel::drivesChanged, this, &DriveCombo::fill);
    refreshDrives();
    // The timer is not started here; showEvent starts it.
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &DriveCombo::refreshDrives);
}

DriveEntry DriveCombo::selectedDrive() const
{
    return currentData().value<DriveEntry>();
}

bool DriveCombo::selectWhere(const std::function<bool(const DriveEntry &)> &wanted)
{
    // Index 0 is the placeholder, so the search starts at 1 and the first match wins.
    for (int i = 1; i < count(); ++i) {
        if (wanted(itemData(i).value<DriveEntry>())) {
            setCurrentIndex(i);
            m_userChose = true;
            return true;
        }
    }
    return false;
}

bool DriveCombo::selectDrive(const DriveRef &drive)
{
    return selectWhere([&drive](const DriveEntry &entry) { return entry.id == drive.id; });
}

bool DriveCombo::selectVirtualRecorder()
{
    return selectWhere([](const DriveEntry &entry) { return entry.isVirtual; });
}

void DriveCombo::showEvent(QShowEvent *event)
{
    SettingCombo::showEvent(event);
    // Refreshes at once on show rather than waiting up to 5 s for the first timeout; the guard
    // keeps repeated show events from restarting the count.
    if (!m_timer->isActive()) {
        m_timer->start();
        refreshDrives();
    }
}

void DriveCombo::hideEvent(QHideEvent *event)
{
    SettingCombo::hideEvent(event);
    m_timer->stop();
}

void DriveCombo::refreshDrives()
{
    // Reading sysfs asks no drive, so this never waits on a spinning disc.
    m_model->refresh();
    fill(m_model->drives());
}

void DriveCombo::setNoRecorderHint(bool shown)
{
    m_hintWanted = shown;
    m_hint->setVisible(m_onlyVirtual && shown);
}

void DriveCombo::fill(const QList<DriveEntry> &drives)
{
    // onlyVirtual holds only for a non-empty list whose entries are all virtual, so an empty list
    // hides the hint.
    bool onlyVirtual = !drives.isEmpty();
    for (const DriveEntry &drive : drives)
        onlyVirtual = onlyVirtual && drive.isVirtual;
    m_onlyVirtual = onlyVirtual;
    m_hint->setVisible(onlyVirtual && m_hintWanted);
    // When the combo holds the placeholder plus one equal item per drive in the same order,
    // nothing is rebuilt and the current choice stays.
    if (count() == drives.size() + 1) {
        bool same = true;
        for (int k = 0; k < drives.size() && same; ++k)
            same = itemData(k + 1).value<DriveEntry>() == drives.at(k);
        if (same)
            return;
    }
    qCDebug(lcDrive) << "drive list changed:" << drives.size() << "drives";
    // A drive the user chose stays chosen while it is listed; otherwise the first drive
    // (a real recorder before the virtual one).
    const DriveEntry chosen = m_userChose ? selectedDrive() : DriveEntry();
    clear();
    addItem(Velmora::tr("请选择目标设备"), QVariant::fromValue(DriveEntry()));
    for (const DriveEntry &drive : drives)
        addItem(drive.label, QVariant::fromValue(drive));
    m_userChose = chosen.valid() && selectDrive(chosen);
    if (m_userChose)
        return;
    // The one chosen in an earlier run while it is here, else the first.
    const QString kept = appSettings()->value(QStringLiteral("choices/drive")).toString();
    for (int i = 1; i < count() && !kept.isEmpty(); ++i) {
        if (itemData(i).value<DriveEntry>().id == kept) {
            setCurrentIndex(i);
            return;
        }
    }
    // With an empty list only the placeholder remains, and selectedDrive is invalid.
    if (count() > 1)
        setCurrentIndex(1);
}
