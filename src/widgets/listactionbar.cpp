#include "widgets/listactionbar.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QHBoxLayout>

ListActionButton::ListActionButton(const QString &iconPath, const QString &text, QWidget *parent)
    : QPushButton(QIcon(iconPath), text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(operationButtonSize());
    setFont(textFont);
}

ListActionBar::ListActionBar(QWidget *parent)
    : QWidget(parent),
      m_addFile(new ListActionButton(QStringLiteral(":/icons/icons/addfile.png"),
                            Velmora::tr("添加文件"), this)),
      m_addDir(new ListActionButton(QStringLiteral(":/icons/icons/adddir.png"),
                           Velmora::tr("添加文件夹"), this)),
      m_clear(new ListActionButton(QStringLiteral(":/icons/icons/clear.png"),
                          Velmora::tr("清空列表"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_addFile);
    layout->addWidget(m_addDir);
    layout->addWidget(m_clear);
    layout->setSpacing(10);
    layout->addStretch(1);
}

ListActionButton *ListActionBar::addButton(const QString &iconPath, const QString &text)
{
    auto *button = new ListActionButton(iconPath, text, this);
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
