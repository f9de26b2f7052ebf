/*
 * An application-wide event filter draws a rounded outline around whichever widget got focus from
 * the keyboard, in any window. install creates the single filter on qApp. eventFilter records
 * whether the last input was a key press or a mouse press. A keyboard-caused FocusIn calls
 * showAround, which reuses or rebuilds a Ring child of the target's window and sets it kMargin
 * pixels outside the target. Moves and resizes of the target or its ancestors reposition the ring,
 * and FocusOut, Hide or a click hide it.
 */
#include "widgets/focusring.h"

#include "ui/style.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QWidget>

namespace {
// The outline widget ignores the mouse and never takes focus, so it cannot steal clicks or focus
// from the control it surrounds.
class Ring : public QWidget
{
public:
    explicit Ring(QWidget *window) : QWidget(window)
    {
        // eventFilter checks this name so the ring is never drawn around itself.
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(style::colour(QStringLiteral("focus-ring")), 2));
        // The 1-pixel inset keeps the 2-pixel pen, which is centred on the path, fully inside the
        // widget, so no part of the stroke is clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};
// The ring's outset on each side. For example, a 100x30 target at (10,10) gets a ring of 106x36 at
// (7,7).
constexpr int kMargin = 3;
} // namespace

void FocusRing::install()
{
    // The static pointer makes later install calls do nothing. qApp owns the filter.
    static FocusRing *ring = nullptr;
    if (!ring) {
        ring = new FocusRing(qApp);
        qApp->installEventFilter(ring);
    }
}

void FocusRing::showAround(QWidget *target)
{
    QWidget *window = target->window();
    // The ring is a child of the target's window, so focus moving into another window deletes the
    // old ring and builds a new one there. Because m_ring is a QPointer, it reads null if its
    // window has been destroyed.
    if (!m_ring || m_ring->parentWidget() != window) {
        delete m_ring;
        m_ring = new Ring(window);
    }
    m_target = target;
    const QPoint at = target->mapTo(window, QPoint(0, 0));
    m_ring->setGeometry(QRect(at, target->size()).adjusted(-kMargin, -kMargin, kMargin, kMargin));
    // raise puts the ring above siblings added after it, so it stays visible over the target.
    m_ring->raise();
    m_ring->show();
}

void FocusRing::hide()
{
    if (m_ring)
        m_ring->hide();
    m_target = nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_keyboard = true;
        break;
    case QEvent::FocusIn: {
        auto *widget = qobject_cast<QWidget *>(watched);
        const Qt::FocusReason why = static_cast<QFocusEvent *>(event)->reason();
        // Back from a combo's list or another window by keyboard: the ring comes back too.
        const bool byKeys = why == Qt::TabFocusReason || why == Qt::BacktabFocusReason || why == Qt::ShortcutFocusReason
                            || why == Qt::PopupFocusReason || why == Qt::ActiveWindowFocusReason;
        // Three conditions must hold: a key was the last input, the reason is keyboard-like, and
        // the widget is not the ring itself.
        if (widget && m_keyboard && byKeys && widget->objectName() != QLatin1String("focusRing"))
            showAround(widget);
        break;
    }
    case QEvent::FocusOut:
        if (watched == m_target)
            hide();
        break;
    // A click clears the keyboard flag, so later focus changes show no ring until a key is pressed
    // again.
    case QEvent::MouseButtonPress:
        m_keyboard = false;
        hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // It, or a box it lies in, moved: the ring follows.
        if (m_target && m_ring && m_ring->isVisible() && watched->isWidgetType()
            && (watched == m_target || static_cast<QWidget *>(watched)->isAncestorOf(m_target)))
            showAround(m_target);
        break;
    case QEvent::Hide:
        if (watched == m_target)
            hide();
        break;
    default:
        break;
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}
