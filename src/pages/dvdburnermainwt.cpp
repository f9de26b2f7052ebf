#include "pages/dvdburnermainwt.h"

#include "drive/drivediscovery.h"

#include "app/formats.h"
#include "widgets/driverefresher.h"
#include "jobs/dvdburnthread.h"
#include "widgets/mytable.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

DVDBurnerParamWT::DVDBurnerParamWT(QWidget *parent) : QWidget(parent)
{
    m_submit = new SubmitBtn(QStringLiteral(":/icons/icons/sub_chformat_white.png"),
                             QStringLiteral("开始刻录"), false, this);
    SettingsColumnFrame frame(this, m_submit);
    m_standard = new MyComboBox(this);
    m_standard->addItem(QStringLiteral("NTSC"), 0);
    m_standard->addItem(QStringLiteral("PAL"), 1);
    m_device = new MyComboBox(this);
    m_aspect = new MyComboBox(this);
    m_aspect->addItem(QStringLiteral("4:3"), 3);
    m_aspect->addItem(QStringLiteral("16:9"), 2);
    frame.addRow(0, QStringLiteral("视频类型："), m_standard);
    frame.addRow(1, QStringLiteral("目标设备："), m_device);
    frame.addRow(2, QStringLiteral("宽高比："), m_aspect);
    m_refresher = new DriveListRefresher(this, m_device);
}

void DVDBurnerParamWT::refreshDrivers()
{
    m_refresher->refreshDrivers();
}

void DVDBurnerParamWT::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void DVDBurnerParamWT::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresher->handleShow();
}

void DVDBurnerParamWT::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresher->handleHide();
}

DVDBurnerCenterWT::DVDBurnerCenterWT(QWidget *parent)
    : FileListArea({QStringLiteral("编号"), QStringLiteral("文件名"), QStringLiteral("文件大小"),
                    QStringLiteral("刻录结果"), QStringLiteral("操作")},
                   new DVDBurnerParamWT(nullptr), parent)
{
    m_param = static_cast<DVDBurnerParamWT *>(settingsColumn());
}

DVDBurnerMainWT::DVDBurnerMainWT(QWidget *parent)
    : MediaBurnPanel(&videoBurnFormats, MediaNeed::Video, parent), m_center(new DVDBurnerCenterWT(this))
{
    setStyleSheet(QStringLiteral("DVDBurnerMainWT{background-color:white;}"));
    setUp(m_center);
    connect(m_center->paramWidget()->submitButton(), &QPushButton::clicked, this, &DVDBurnerMainWT::burn);
}

MyComboBox *DVDBurnerMainWT::targetDrives() const
{
    return m_center->paramWidget()->deviceCombo();
}

void DVDBurnerMainWT::startJob()
{
    DVDBurnerParamWT *param = m_center->paramWidget();
    beginJob();
    const int standard = param->standardCombo()->currentData().toInt();
    const int aspect = param->aspectCombo()->currentData().toInt();
    auto *worker = new DVDBurnThread(standard, aspect, param->deviceCombo()->currentText(),
                                     jobFiles(), nullptr);
    connect(worker, &DVDBurnThread::setProgress, this, &DVDBurnerMainWT::onSetProgress);
    connect(worker, &DVDBurnThread::done, this, &DVDBurnerMainWT::onDone);
    connect(worker, &DVDBurnThread::failed, this, [this](int, const QString &reason) { onFailed(reason); });
    connect(worker, &DVDBurnThread::failureReason, this, &DVDBurnerMainWT::onFailureReason);
    connect(worker, &DVDBurnThread::fileFailed, this, &DVDBurnerMainWT::onItemFailed);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const bool realRecorder = !isVirtualDrive(param->deviceCombo()->currentText());
    watchJob(worker, [worker] { worker->cancel(); return true; },
             [worker, realRecorder] { return realRecorder && worker->step() == 3; });
    worker->start(QThread::InheritPriority);
    runProgressDialog();
}
