/*
 * Gives a file-list panel a busy flag. While it is set, deleteItem and clearTable only show a wait
 * message through MyDialog. Otherwise they remove the sender's row or clear the list.
 */
#include "widgets/listpanel.h"

#include "widgets/filelistarea.h"
#include "widgets/mydialog.h"
#include "widgets/styledpaint.h"

#include <QPushButton>

ListPanel::ListPanel(QWidget *parent) : QWidget(parent) {}

bool ListPanel::refuseWhileBusy()
{
    if (m_busy)
        showMessage(QStringLiteral("请等待程序执行完成！"));
    // Callers return early when this is true.
    return m_busy;
}

void ListPanel::showMessage(const QString &text)
{
    (new MyDialog(text, this))->show();
}

void ListPanel::deleteItem()
{
    if (refuseWhileBusy())
        return;
    m_area->removeRowOf(qobject_cast<QPushButton *>(sender()));
}

void ListPanel::clearTable()
{
    if (refuseWhileBusy())
        return;
    m_area->clearList();
}

void ListPanel::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
