#pragma once
#include <QPoint>

class QWidget;

// Moves a frameless window while the user drags it by a strip along its top: a press
// strictly inside x1 < x < x2, y1 < y < y2 hands the move to the compositor or window
// manager (the only way under Wayland, where a program cannot place its window); where
// none takes it (no window manager), moves follow the cursor and the release ends it.
class DragStrip
{
public:
    DragStrip(int x1, int x2, int y1, int y2) : m_x1(x1), m_x2(x2), m_y1(y1), m_y2(y2) {}

    bool contains(const QPoint &pos) const
    {
        return m_x1 < pos.x() && pos.x() < m_x2 && m_y1 < pos.y() && pos.y() < m_y2;
    }
    void press(QWidget *window, const QPoint &pos);
    void move(QWidget *window, const QPoint &globalPos) const;
    void release() { m_dragging = 0; }

private:
    int m_x1, m_x2, m_y1, m_y2;
    QPoint m_press;
    int m_dragging = 0;
};
