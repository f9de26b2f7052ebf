#include "widgets/capacitybar.h"

#include "ui/metrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace {
QString barStyle(const char *colour)
{
    return QStringLiteral("QProgressBar{border:none; border-radius:4px; background:#E8E8E8;}"
                          "QProgressBar::chunk{border-radius:4px; background:%1;}")
        .arg(QLatin1String(colour));
}
} // namespace

CapacityBar::CapacityBar(QWidget *parent) : QWidget(parent), m_bar(new QProgressBar(this)), m_label(new QLabel(this))
{
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_label->setFont(textFont);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    layout->addWidget(m_bar, 1);
    layout->addWidget(m_label);
    setMeasure(0, 1, QString());
}

void CapacityBar::setMeasure(double used, double room, const QString &text)
{
    m_fits = used <= room;
    m_bar->setValue(room > 0 ? int(qMin(1.0, used / room) * 1000) : 1000);
    m_bar->setStyleSheet(barStyle(m_fits ? "#14A33C" : "#E02020"));
    m_label->setText(text);
    m_label->setStyleSheet(m_fits ? QStringLiteral("QLabel{color:#555555;}") : QStringLiteral("QLabel{color:#E02020;}"));
}

QString CapacityBar::text() const
{
    return m_label->text();
}
