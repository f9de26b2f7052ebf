#include "widgets/dragstrip.h"

#include "app/logging.h"

#include <QDebug>
#include <QWidget>

void DragStrip::press(const QPoint &pos)
{
    m_press = pos;
    qCDebug(lcUi) << "X:" << pos.x() << ",Y:" << pos.y();
    if (contains(pos))
        m_dragging = 1;
}

void DragStrip::move(QWidget *window, const QPoint &globalPos) const
{
    if (m_dragging == 1)
        window->move(globalPos - m_press);
}
