/*
 * A horizontal bar of fixed-size icon buttons. The constructor adds the three standard buttons,
 * and addButton inserts extra ones before the trailing stretch, so every button stays flush left.
 * paintEvent draws the background through paintStyledBackground.
 */
#include "widgets/listactionbar.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QHBoxLayout>

ListActionButton::ListActionButton(const QString &iconName, const QString &text, QWidget *parent)
    : QPushButton(ui::icon(iconName), text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(operationButtonSize());
    setFont(textFont);
}

ListActionBar::ListActionBar(QWidget *parent)
    : QWidget(parent),
      m_addFile(new ListActionButton(QStringLiteral("addfile"),
                            Velmora::tr("添加文件"), this)),
      m_addDir(new ListActionButton(QStringLiteral("adddir"),
                           Velmora::tr("添加文件夹"), this)),
      m_clear(new ListActionButton(QStringLiteral("clear"),
                          Velmora::tr("清空列表"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_addFile);
    layout->addWidget(m_addDir);
    layout->addWidget(m_clear);
    layout->setSpacing(10);
    // The stretch must remain the last layout item, because addButton inserts at count() - 1.
    layout->addStretch(1);
}

ListActionButton *ListActionBar::addButton(const QString &iconName, const QString &text)
{
    auto *button = new ListActionButton(iconName, text, this);
    // Its words may be longer than the three's.
    const int wanted = button->fontMetrics().horizontalAdvance(text) + button->iconSize().width() + 40;
    button->setFixedWidth(qMax(button->width(), wanted));
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->insertWidget(row->count() - 1, button); // before the stretch
    return button;
}

void ListActionBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
