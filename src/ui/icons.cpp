#include "ui/icons.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSharedPointer>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace ui {
namespace {

// Draws an SVG at the pixel size asked for. One renderer per picture is shared by the
// icon's copies; rendered pixmaps are kept in Qt's pixmap cache.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString &path)
        : m_path(path), m_renderer(QSharedPointer<QSvgRenderer>::create(path))
    {
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QSize natural = m_renderer->defaultSize();
        if (!m_renderer->isValid() || natural.isEmpty())
            return QSize();
        return natural.scaled(size, Qt::KeepAspectRatio);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize pixels = actualSize(size, mode, state);
        if (pixels.isEmpty())
            return QPixmap();
        const QString key = QStringLiteral("velmora-svg:%1:%2x%3:%4")
                                .arg(m_path).arg(pixels.width()).arg(pixels.height()).arg(int(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached))
            return cached;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            m_renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        }
        QPixmap drawn = QPixmap::fromImage(image);
        if (mode != QIcon::Normal && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            const QPixmap styled = QApplication::style()->generatedIconPixmap(mode, drawn, &option);
            if (!styled.isNull())
                drawn = styled;
        }
        QPixmapCache::insert(key, drawn);
        return drawn;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        if (drawn.isNull())
            return;
        drawn.setDevicePixelRatio(ratio);
        const QSize shown = drawn.size() / ratio;
        const QPoint at = rect.topLeft() + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2);
        painter->drawPixmap(at, drawn);
    }

    QIconEngine *clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("velmora-svg"); }

private:
    QString m_path;
    QSharedPointer<QSvgRenderer> m_renderer;
};

} // namespace

QString iconPath(const QString &name)
{
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QIcon icon(const QString &name)
{
    // One engine per picture: buttons that change their icon on hover ask again and again.
    static QHash<QString, QIcon> made;
    auto known = made.constFind(name);
    if (known == made.constEnd())
        known = made.insert(name, QIcon(new SvgIconEngine(iconPath(name))));
    return known.value();
}

QPixmap picture(const QString &name, const QSize &size, qreal ratio)
{
    // The engine itself: QIcon::pixmap() would scale once more by the application's ratio.
    SvgIconEngine engine(iconPath(name));
    QPixmap drawn = engine.pixmap(size * ratio, QIcon::Normal, QIcon::Off);
    drawn.setDevicePixelRatio(ratio);
    return drawn;
}

void enableHighDpi()
{
    // The scale is the one the desktop gives Qt (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS
    // as Plasma sets them, a Wayland output's scale), not one worked out from the DPI an
    // X server reports: that turns a 1920x1080 laptop at 150 % into a screen of 1280x720
    // the window does not fit, and a 100 dpi monitor into a blurred 1.04.
    QGuiApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

} // namespace ui
