/*
 * A tab row built like TabBar but with five buttons, styled by inline sheets and resource icon
 * paths. ToolBar keeps the buttons both in creation order and in display order, selects the video
 * tab at construction, and on a button's chosen resets every other button before re-emitting it as
 * tabChosen. A ToolBtn lights up on hover while unselected and stays lit while selected.
 */
#include "shell/toolbar.h"

#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QPainter>

#include <QHBoxLayout>
#include <QCoreApplication>

// The normal and lit sheets differ only in background; the lit one marks the selected button and
// any unselected one under the mouse.
static const char *const kNormalStyle =
    "QToolButton{border:0px;padding-top:5;background-color:#EBEFF8;color:#484848;}";
static const char *const kLitStyle =
    "QToolButton{border:0px;padding-top:5;background-color:white;color:#484848;}";

ToolBtn::ToolBtn(Tab tab, const QString &pressedIcon, const QString &normalIcon, const QString &text,
                 QWidget *parent)
    : QToolButton(parent), m_tab(tab), m_normalIcon(normalIcon), m_pressedIcon(pressedIcon)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(tabIconSize());
    setFixedSize(tabButtonSize());
    setText(text);
    setFont(textFont);
    applyNormalLook();
    connect(this, &QToolButton::pressed, this, &ToolBtn::press);
}

void ToolBtn::applyNormalLook()
{
    setIcon(QIcon(m_normalIcon));
    setStyleSheet(QLatin1String(kNormalStyle));
}

void ToolBtn::press()
{
    // A press on the selected button only asks to reopen its job's dialog, and only when the
    // button is marked.
    if (m_selected) {
        if (m_marked)
            emit reopenRequested();
        return;
    }
    m_selected = true;
    setIcon(QIcon(m_pressedIcon));
    setStyleSheet(QLatin1String(kLitStyle));
    emit chosen(this);
}

void ToolBtn::setRunningMark(bool on)
{
    m_marked = on;
    setToolTip(on ? QCoreApplication::translate("Velmora", "任务进行中，点击查看进度") : QString());
    update();
}

void ToolBtn::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_marked)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0x9F, 0x0A));
    // The diameter is an eighth of the height but at least 8 px: a height of 64 gives 8.
    const int d = qMax(8, height() / 8);
    painter.drawEllipse(QRect(width() - d - 8, 6, d, d));
}

void ToolBtn::enterEvent(QEvent *event)
{
    if (!m_selected)
        setStyleSheet(QLatin1String(kLitStyle));
    QToolButton::enterEvent(event);
}

void ToolBtn::leaveEvent(QEvent *event)
{
    // Restores the normal look only when the button is not selected, so a button pressed while
    // hovered keeps the lit sheet after the mouse leaves.
    if (!m_selected)
        applyNormalLook();
    QToolButton::leaveEvent(event);
}

ToolBar::ToolBar(QWidget *parent) : QWidget(parent)
{
    struct TabLook { Tab tab; const char *text; const char *icon; };
    const TabLook tabs[] = {{Tab::VideoDvd, QT_TRANSLATE_NOOP("Velmora", "影视刻录"), "video"},
                            {Tab::AudioCd, QT_TRANSLATE_NOOP("Velmora", "音频刻录"), "a_chfmt"},
                            {Tab::DataDisc, QT_TRANSLATE_NOOP("Velmora", "数据刻录"), "a_exact"},
                            {Tab::Iso, QT_TRANSLATE_NOOP("Velmora", "ISO制作"), "a_concat"},
                            {Tab::Erase, QT_TRANSLATE_NOOP("Velmora", "光盘擦除"), "a_speed"}};
    for (const TabLook &look : tabs) {
        // Icon "video" gives :/icons/icons/video_p.png for pressed and :/icons/icons/video.png for
        // normal.
        const QString base = QStringLiteral(":/icons/icons/") + QLatin1String(look.icon);
        auto *button = new ToolBtn(look.tab, base + QStringLiteral("_p.png"), base + QStringLiteral(".png"),
                                   QCoreApplication::translate("Velmora", look.text), nullptr);
        connect(button, &ToolBtn::chosen, this, &ToolBar::select);
        m_buttons << button;
    }
    // "数据刻录" comes last in the bar, after the four tasks it joined.
    m_selectable = {button(Tab::VideoDvd), button(Tab::AudioCd), button(Tab::Iso), button(Tab::Erase),
                    button(Tab::DataDisc)};

    // Emits tabChosen during construction, before any outside receiver can be connected.
    button(Tab::VideoDvd)->press();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (ToolBtn *button : qAsConst(m_selectable))
        layout->addWidget(button);
    layout->addStretch(1);
    // Gives the bar the same background as an unselected button.
    setStyleSheet(QStringLiteral("ToolBar{background-color:#EBEFF8;}"));
}

void ToolBar::select(ToolBtn *button)
{
    for (ToolBtn *other : qAsConst(m_selectable)) {
        if (other != button) {
            // The chosen button is left as press set it; only the others are reset.
            other->setSelected(false);
            other->applyNormalLook();
        }
    }
    emit tabChosen(button);
}

void ToolBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
