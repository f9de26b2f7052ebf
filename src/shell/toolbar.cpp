#include "shell/toolbar.h"

#include "app/metrics.h"
#include "widgets/styledpaint.h"

#include <QPainter>

#include <QHBoxLayout>
#include <QCoreApplication>

static const char *const kNormalStyle =
    "QToolButton{border:0px;padding-top:5;background-color:#EBEFF8;color:#484848;}";
static const char *const kLitStyle =
    "QToolButton{border:0px;padding-top:5;background-color:white;color:#484848;}";

ToolBtn::ToolBtn(const QString &pressedIcon, const QString &normalIcon, const QString &text,
                 QWidget *parent)
    : QToolButton(parent), m_normalIcon(normalIcon), m_pressedIcon(pressedIcon)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(tabIconSize());
    setFixedSize(tabButtonSize());
    setText(text);
    setFont(textFont);
    applyNormalLook();
    connect(this, &QToolButton::pressed, this, &ToolBtn::slot_pressed);
}

void ToolBtn::applyNormalLook()
{
    setIcon(QIcon(m_normalIcon));
    setStyleSheet(QLatin1String(kNormalStyle));
}

void ToolBtn::slot_pressed()
{
    if (m_selected) {
        if (m_marked)
            emit reopenRequested();
        return;
    }
    m_selected = true;
    setIcon(QIcon(m_pressedIcon));
    setStyleSheet(QLatin1String(kLitStyle));
    emit signal_parent(this);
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
    if (!m_selected)
        applyNormalLook();
    QToolButton::leaveEvent(event);
}

ToolBar::ToolBar(QWidget *parent) : QWidget(parent)
{
    struct Tab { const char *text; const char *icon; };
    const Tab tabs[] = {{QT_TRANSLATE_NOOP("Velmora", "影视刻录"), "video"},
                        {QT_TRANSLATE_NOOP("Velmora", "音频刻录"), "a_chfmt"},
                        {QT_TRANSLATE_NOOP("Velmora", "数据刻录"), "a_exact"},
                        {QT_TRANSLATE_NOOP("Velmora", "ISO制作"), "a_concat"},
                        {QT_TRANSLATE_NOOP("Velmora", "光盘擦除"), "a_speed"}};
    for (const Tab &tab : tabs) {
        const QString base = QStringLiteral(":/icons/icons/") + QLatin1String(tab.icon);
        auto *button = new ToolBtn(base + QStringLiteral("_p.png"), base + QStringLiteral(".png"),
                                   QCoreApplication::translate("Velmora", tab.text), nullptr);
        connect(button, &ToolBtn::signal_parent, this, &ToolBar::slot_set);
        m_buttons << button;
    }
    // "数据刻录" comes last in the bar, after the four tasks it joined.
    m_selectable = {m_buttons[0], m_buttons[1], m_buttons[3], m_buttons[4], m_buttons[2]};

    m_buttons[0]->slot_pressed();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (ToolBtn *button : qAsConst(m_selectable))
        layout->addWidget(button);
    layout->addStretch(1);
    setStyleSheet(QStringLiteral("ToolBar{background-color:#EBEFF8;}"));
}

void ToolBar::slot_set(ToolBtn *button)
{
    for (ToolBtn *other : qAsConst(m_selectable)) {
        if (other != button) {
            other->setSelected(false);
            other->applyNormalLook();
        }
    }
    emit siginalParent(button);
}

void ToolBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
