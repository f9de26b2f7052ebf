#include "audiocd/cdburnermainwt.h"

#include "widgets/filelistarea.h"
#include "widgets/operbtnbar.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

#include <QVBoxLayout>

CDBurnerMainWT::CDBurnerMainWT(QWidget *parent) : QWidget(parent), m_bar(new OperBtnBar(this))
{
    setStyleSheet(QStringLiteral("CDBurnerMainWT{background-color:white;}"));
    auto *settings = new QWidget;
    m_submit = new SubmitBtn(QString(), QStringLiteral("开始刻录"), false, settings);
    SettingsColumnFrame frame(settings, m_submit);
    m_list = new FileListArea({QStringLiteral("编号"), QStringLiteral("文件名"), QStringLiteral("文件大小"), QStringLiteral("刻录结果"), QStringLiteral("操作")}, settings, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_list);
}

void CDBurnerMainWT::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
