#pragma once
#include "widgets/settingwidgets.h"

#include <QVector>

// "刻录速度": the speeds the drive offers for the disc in it, between "最快" (the default)
// and "稳妥（最低速度）". The choice is remembered per kind of disc (CD, DVD, BD): a user
// who burns CDs slowly for a car radio gets that again with the next CD.
class SpeedCombo : public SettingCombo
{
    Q_OBJECT
public:
    explicit SpeedCombo(QWidget *parent);

    // The disc in the chosen drive: its profile and the speeds offered (fastest first,
    // kB/s). None (no disc, the virtual recorder, a drive that does not say): "最快" only.
    void showSpeedsFor(quint16 profile, const QVector<quint32> &speeds);
    // For the job: 0 the fastest, jobs::kSafestSpeed the slowest, else kB/s.
    qint64 choice() const;

private:
    void remember();
    QString m_kind; // "cd", "dvd", "bd"; "" while no disc is known
};
