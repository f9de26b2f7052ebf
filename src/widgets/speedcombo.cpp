/*
 * Fills a speed combo with "最快", the drive's offered speeds and a lowest-speed entry. It keeps the
 * user's pick for each kind of disc (cd, dvd, bd) in the program's settings. showSpeedsFor
 * rebuilds the list and restores the pick, and remember stores it when the user activates an
 * entry.
 */
#include "widgets/speedcombo.h"
#include "app/translate.h"

#include "drive/drivemodel.h"
#include "jobs/writespeed.h"
#include "ui/appstate.h"

#include <QSettings>

// Sorts a profile by the start of its medium name: anything not BD or DVD counts as cd, and
// profile 0 gives an empty kind.
static QString kindOf(quint16 profile)
{
    if (profile == 0)
        return QString();
    const QString name = mediumName(MediumInfo{Result::Ok, false, profile, -1, -1, {}});
    if (name.startsWith(QLatin1String("BD")))
        return QStringLiteral("bd");
    if (name.startsWith(QLatin1String("DVD")))
        return QStringLiteral("dvd");
    return QStringLiteral("cd");
}

SpeedCombo::SpeedCombo(QWidget *parent) : SettingCombo(parent)
{
    showSpeedsFor(0, {});
    connect(this, qOverload<int>(&QComboBox::activated), this, &SpeedCombo::remember);
}

void SpeedCombo::showSpeedsFor(quint16 profile, const QVector<quint32> &speeds)
{
    // No speeds means no kind, so nothing is restored here and remember stores nothing.
    m_kind = speeds.isEmpty() ? QString() : kindOf(profile);
    clear();
    addItem(Velmora::tr("最快"), qint64(0));
    for (quint32 speed : speeds)
        addItem(jobs::speedText(profile, speed), qint64(speed));
    if (!speeds.isEmpty())
        addItem(Velmora::tr("稳妥（最低速度）"), jobs::kSafestSpeed);
    setEnabled(!speeds.isEmpty());
    if (m_kind.isEmpty())
        return;
    // What was chosen for this kind of disc before, where this drive offers it.
    const qint64 remembered = appSettings()->value(QStringLiteral("writeSpeed/") + m_kind, 0).toLongLong();
    const int at = findData(remembered);
    // A remembered speed this drive does not offer falls back to "最快" at index 0.
    setCurrentIndex(at >= 0 ? at : 0);
}

qint64 SpeedCombo::choice() const
{
    return currentData().toLongLong();
}

void SpeedCombo::remember()
{
    if (!m_kind.isEmpty())
        appSettings()->setValue(QStringLiteral("writeSpeed/") + m_kind, choice());
}
