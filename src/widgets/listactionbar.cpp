#include "widgets/listactionbar.h"

#include "ui/metrics.h"
#include "widgets/styledpaint.h"

#include <QHBoxLayout>
#include <QCoreApplication>

ListActionButton::ListActionButton(const QString &iconPath, const QString &text, QWidget *parent)
    : QPushButton(QIcon(iconPath), text, parent)
{
    setStyleSheet(QStringLiteral(
        "QPushButton{background-color:#3C6EFF;color:white;border:0px;border:2px solid #3C6EFF;"
        "border-radius:6px;}QPushButton:hover{background-color:#507BFB;}"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(operationButtonSize());
    setFont(textFont);
}

ListActionBar::ListActionBar(QWidget *parent)
    : QWidget(parent),
      m_addFile(new ListActionButton(QStringLiteral(":/icons/icons/addfile.png"),
                            QCoreApplication::translate("Velmora", "添加文件"), this)),
      m_addDir(new ListActionButton(QStringLiteral(":/icons/icons/adddir.png"),
                           QCoreApplication::translate("Velmora", "添加文件夹"), this)),
      m_clear(new ListActionButton(QStringLiteral(":/icons/icons/clear.png"),
                          QCoreApplication::translate("Velmora", "清空列表"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_addFile);
    layout->addWidget(m_addDir);
    layout->addWidget(m_clear);
    layout->setSpacing(10);
    layout->addStretch(1);
}

void ListActionBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
