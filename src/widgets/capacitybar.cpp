/*
 * Shows how full a disc would be as a thin bar with a text label beside it. Both carry a "fits"
 * property that the style sheet colours by, and setMeasure is where the bar, label, state and
 * accessible description all change together.
 */
#include "widgets/capacitybar.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

CapacityBar::CapacityBar(QWidget *parent) : QWidget(parent), m_bar(new QProgressBar(this)), m_label(new QLabel(this))
{
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setAccessibleName(Velmora::tr("光盘空间"));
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
    // The bar counts per mille of room and is clamped: used 3.5 of room 4.7 gives 744, while any
    // excess, or a room of zero or below, shows a full bar.
    m_bar->setValue(room > 0 ? int(qMin(1.0, used / room) * 1000) : 1000);
    style::setState(m_bar, "fits", m_fits);
    m_label->setText(text);
    style::setState(m_label, "fits", m_fits);
    m_bar->setAccessibleDescription(text);
}

QString CapacityBar::text() const
{
    return m_label->text();
}
