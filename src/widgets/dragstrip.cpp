/*
 * Starts and follows a window drag: press decides whether the strip was hit and who moves the
 * window, and move follows the cursor only when the program does the moving.
 */
#include "widgets/dragstrip.h"

#include "app/logging.h"

#include <QDebug>
#include <QWidget>
#include <QWindow>

void DragStrip::press(QWidget *window, const QPoint &pos)
{
    m_press = pos;
    qCDebug(lcUi) << "X:" << pos.x() << ",Y:" << pos.y();
    if (!contains(pos))
        return;
    QWindow *handle = window->windowHandle();
    if (handle && handle->startSystemMove())
        return; // the compositor moves it, snapping and all
    m_dragging = 1;
}

void DragStrip::move(QWidget *window, const QPoint &globalPos) const
{
    if (m_dragging == 1)
        window->move(globalPos - m_press);
}
