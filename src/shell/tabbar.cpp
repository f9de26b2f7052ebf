/*
 * A row of tab buttons with one selected at a time. TabBar builds the six TabButtons in Tab order
 * into m_buttons, so button() indexes by the enum, and lays them out from m_selectable, a second
 * list in display order. A press on an unselected button marks it selected, swaps in the pressed
 * icon and the "chosen" style state, and emits chosen. TabBar::select then resets every other
 * button and re-emits the press as tabChosen.
 */
#include "shell/tabbar.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "widgets/styledpaint.h"

#include <QPainter>

#include <QHBoxLayout>

TabButton::TabButton(Tab tab, const QString &pressedIcon, const QString &normalIcon, const QString &text,
                 QWidget *parent)
    : QToolButton(parent), m_tab(tab), m_normalIcon(normalIcon), m_pressedIcon(pressedIcon)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(tabIconSize());
    setFixedSize(tabButtonSize());
    setText(text);
    setFont(textFont);
    applyNormalLook();
    connect(this, &QToolButton::pressed, this, &TabButton::press);
}

void TabButton::applyNormalLook()
{
    setIcon(ui::icon(m_normalIcon));
    style::setState(this, "chosen", false);
}

void TabButton::press()
{
    // Pressing the tab that is already selected never re-emits chosen; only a running mark turns
    // the press into a request to reopen the job's dialog.
    if (m_selected) {
        if (m_marked)
            emit reopenRequested();
        return;
    }
    m_selected = true;
    setIcon(ui::icon(m_pressedIcon));
    style::setState(this, "chosen", true);
    emit chosen(this);
}

void TabButton::setRunningMark(bool on)
{
    m_marked = on;
    setToolTip(on ? Velmora::tr("任务进行中，点击查看进度") : QString());
    update();
}

void TabButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_marked)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::colour(QStringLiteral("running-mark")));
    // The dot's diameter is an eighth of the height but at least 8 px: a height of 96 gives 12,
    // drawn 8 px from the right edge and 6 px from the top.
    const int d = qMax(8, height() / 8);
    painter.drawEllipse(QRect(width() - d - 8, 6, d, d));
}

TabBar::TabBar(QWidget *parent) : QWidget(parent)
{
    struct TabLook { Tab tab; const char *text; const char *icon; };
    const TabLook tabs[] = {{Tab::VideoDvd, QT_TRANSLATE_NOOP("Velmora", "影视刻录"), "tab_video"},
                            {Tab::AudioCd, QT_TRANSLATE_NOOP("Velmora", "音频刻录"), "tab_audio"},
                            {Tab::DataDisc, QT_TRANSLATE_NOOP("Velmora", "数据刻录"), "tab_data"},
                            {Tab::Iso, QT_TRANSLATE_NOOP("Velmora", "ISO制作"), "tab_iso"},
                            {Tab::Erase, QT_TRANSLATE_NOOP("Velmora", "光盘擦除"), "tab_erase"},
                            {Tab::DiscCopy, QT_TRANSLATE_NOOP("Velmora", "光盘复制"), "tab_copy"}};
    for (const TabLook &look : tabs) {
        const QString base = QLatin1String(look.icon);
        // The pressed icon's name is the base plus "_p", e.g. tab_video_p; the buttons start
        // without a parent, and the layout below reparents them to the bar.
        auto *button = new TabButton(look.tab, base + QStringLiteral("_p"), base,
                                   Velmora::tr(look.text), nullptr);
        connect(button, &TabButton::chosen, this, &TabBar::select);
        m_buttons << button;
    }
    // "数据刻录" comes after the four tasks it joined, "光盘复制" after it.
    m_selectable = {button(Tab::VideoDvd), button(Tab::AudioCd), button(Tab::Iso), button(Tab::Erase),
                    button(Tab::DataDisc), button(Tab::DiscCopy)};

    // This press runs select during construction, so tabChosen fires before any outside receiver
    // can be connected; the video tab starts selected.
    button(Tab::VideoDvd)->press();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (TabButton *button : qAsConst(m_selectable))
        layout->addWidget(button);
    layout->addStretch(1);
}

void TabBar::select(TabButton *button)
{
    for (TabButton *other : qAsConst(m_selectable)) {
        if (other != button) {
            other->setSelected(false);
            other->applyNormalLook();
        }
    }
    emit tabChosen(button);
}

void TabBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
