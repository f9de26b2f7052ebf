#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures come from their SVG sources (:/icons/<name>.svg) and are drawn
// at the size and screen scale they are shown at: a bitmap made for one scale is blurred
// on a HiDPI screen (scale 1.5 or 2) and its edges cut when scaled down.
namespace ui {

// The resource path of a picture: "remove_row" gives ":/icons/remove_row.svg".
QString iconPath(const QString &name);

// An icon drawn from the SVG at every size asked for; disabled and selected forms as the
// style makes them from it.
QIcon icon(const QString &name);

// The picture at logical size for a screen of ratio device pixels to a logical pixel:
// size * ratio pixels, carrying the ratio, so a label shows it without scaling.
QPixmap picture(const QString &name, const QSize &size, qreal ratio);

// Qt's high-DPI behaviour for the desktop: the scale the desktop gives (fractional ones,
// 1.25 or 1.5, kept as they are), icons asked for at device pixels. Call before the
// QApplication is made.
void enableHighDpi();

} // namespace ui
