#include "erase/cderasemainwt.h"

#include "app/metrics.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

CDEraseMainWT::CDEraseMainWT(QWidget *parent) : QWidget(parent)
{
    setStyleSheet(QStringLiteral("CDEraseMainWT{background-color:white;}"));

    auto *column = new QWidget(this);
    auto *gridWidget = new QWidget(column);
    gridWidget->setObjectName(QStringLiteral("gridWidget"));
    auto *grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(settingsSpacingSize().height());
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 4);
    auto *driveLabel = new ParamLabel(gridWidget);
    driveLabel->setText(QStringLiteral("目标设备："));
    m_drives = new MyComboBox(gridWidget);
    m_drives->addItem(QStringLiteral("请选择目标设备"));
    auto *typeLabel = new ParamLabel(gridWidget);
    typeLabel->setText(QStringLiteral("擦除类型："));
    m_eraseType = new MyComboBox(gridWidget);
    m_eraseType->addItem(QStringLiteral("快速擦除可读写磁盘"), QVariant());
    m_eraseType->addItem(QStringLiteral("擦除可读写磁盘"), QVariant());
    grid->addWidget(driveLabel, 0, 0, 1, 1);
    grid->addWidget(m_drives, 0, 1, 1, 3);
    grid->addWidget(typeLabel, 1, 0, 1, 1);
    grid->addWidget(m_eraseType, 1, 1, 1, 3);

    auto *frame = new QWidget(column);
    frame->setObjectName(QStringLiteral("parHeaderWidget"));
    frame->setStyleSheet(
        QStringLiteral("QWidget#parHeaderWidget{border:2px solid #E2E2E2;border-radius:8px;}"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(50, 50, 50, 0);
    frameLayout->addWidget(gridWidget);
    frameLayout->addStretch(1);

    m_submit = new SubmitBtn(QString(), QStringLiteral("开始擦除"), false, column);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setSpacing(10);
    columnLayout->setContentsMargins(100, 100, 100, 100);
    columnLayout->addWidget(frame);
    columnLayout->addWidget(m_submit);

    auto *center = new QWidget(this);
    auto *centerLayout = new QHBoxLayout(center);
    centerLayout->setContentsMargins(10, 5, 10, 0);
    centerLayout->setSpacing(8);
    centerLayout->addStretch(1);
    centerLayout->addWidget(column);
    centerLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(center);
}

void CDEraseMainWT::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
