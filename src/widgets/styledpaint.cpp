/*
 * Paints a widget's style-sheet background through its style, adds an outline-and-shade frame
 * child to dialogs, and moves a window over its parent's window and then inside the screen's free
 * area. The frame is a child widget made once per dialog. It watches the dialog through an event
 * filter so that it keeps the dialog's size and stays raised above the dialog's content.
 */
#include "widgets/styledpaint.h"

#include <QGuiApplication>
#include <QScreen>

#include "ui/style.h"

#include <QPainter>
#include <QEvent>
#include <QStyleOption>
#include <QWidget>

void paintStyledBackground(QWidget *widget)
{
    QStyleOption option;
    option.initFrom(widget);
    QPainter painter(widget);
    widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

namespace {
class DialogFrame : public QWidget
{
public:
    explicit DialogFrame(QWidget *dialog) : QWidget(dialog)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("dialogFrame"));
        // The filter keeps the frame in step with the dialog: Resize and Show reset its geometry,
        // and ChildAdded raises it again so that children added later stay beneath it.
        dialog->installEventFilter(this);
        setGeometry(dialog->rect());
        raise();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            setGeometry(parentWidget()->rect());
            raise();
        } else if (watched == parent() && event->type() == QEvent::ChildAdded) {
            raise();
        }
        // Returning false lets the dialog still receive every event.
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect();
        // The shade: a few lines darkest at the edge, fading inwards.
        QColor shade = style::colour(QStringLiteral("dialog-shadow"));
        for (int i = 1; i <= 4; ++i) {
            // Alpha falls from 22 at i=1 to 4 at i=4, so the outer ring is darkest and the inner
            // rings fade.
            shade.setAlpha(28 - i * 6);
            painter.setPen(shade);
            // Each ring is inset by i pixels; the extra -1 on the right and bottom keeps the pen's
            // line inside the widget, as the outline below does.
            painter.drawRect(r.adjusted(i, i, -i - 1, -i - 1));
        }
        painter.setPen(style::colour(QStringLiteral("dialog-outline")));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
};
} // namespace

void addDialogFrame(QWidget *dialog)
{
    // Looking for a direct child with this object name means repeated calls never add a second
    // frame.
    if (!dialog->findChild<QWidget *>(QStringLiteral("dialogFrame"), Qt::FindDirectChildrenOnly))
        new DialogFrame(dialog);
}

void keepOnScreen(QWidget *window)
{
    QRect frame = window->frameGeometry();
    // The window is centred on its owner first and then clamped. Right and bottom are checked
    // before left and top, so a window larger than the free area ends with its top-left corner
    // visible.
    if (const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        frame.moveCenter(owner->frameGeometry().center());
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, only the centring applies.
    if (screen) {
        const QRect room = screen->availableGeometry();
        if (frame.right() > room.right())
            frame.moveRight(room.right());
        if (frame.bottom() > room.bottom())
            frame.moveBottom(room.bottom());
        if (frame.left() < room.left())
            frame.moveLeft(room.left());
        if (frame.top() < room.top())
            frame.moveTop(room.top());
    }
    window->move(frame.topLeft());
}
