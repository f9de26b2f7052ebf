/*
 * Paints the named icon scaled to fill the label's contents area, in place of the label's usual
 * drawing.
 */
#include "widgets/picturelabel.h"
#include "ui/icons.h"

#include <QPainter>

PictureLabel::PictureLabel(const QString &name, QWidget *parent) : QLabel(parent), m_icon(ui::icon(name))
{
}

void PictureLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_icon.paint(&painter, contentsRect());
}
