#include "pages/cdburnermainwt.h"

#include "app/logging.h"
#include "app/formats.h"
#include "jobs/burnerthread.h"
#include "drive/drivediscovery.h"
#include "widgets/driverefresher.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

#include <QDebug>

CDBurnerParamWT::CDBurnerParamWT(QWidget *parent) : QWidget(parent)
{
    m_submit = new SubmitBtn(QStringLiteral(":/icons/icons/sub_chformat_white.png"),
                             QStringLiteral("开始刻录"), false, this);
    SettingsColumnFrame frame(this, m_submit);
    m_device = new MyComboBox(this);
    frame.addRow(0, QStringLiteral("目标设备："), m_device);
    m_refresher = new DriveListRefresher(this, m_device);
}

void CDBurnerParamWT::refreshDrivers()
{
    m_refresher->refreshDrivers();
}

void CDBurnerParamWT::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void CDBurnerParamWT::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_refresher->handleShow();
}

void CDBurnerParamWT::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresher->handleHide();
}

CDBurnerCenterWT::CDBurnerCenterWT(QWidget *parent)
    : FileListArea({QStringLiteral("编号"), QStringLiteral("文件名"), QStringLiteral("文件大小"),
                    QStringLiteral("刻录结果"), QStringLiteral("操作")},
                   new CDBurnerParamWT(nullptr), parent)
{
    m_param = static_cast<CDBurnerParamWT *>(settingsColumn());
}

CDBurnerMainWT::CDBurnerMainWT(QWidget *parent)
    : MediaBurnPanel(&audioBurnFormats, MediaNeed::Audio, parent), m_center(new CDBurnerCenterWT(this))
{
    setStyleSheet(QStringLiteral("CDBurnerMainWT{background-color:white;}"));
    setUp(m_center);
    connect(m_center->paramWidget()->submitButton(), &QPushButton::clicked, this, &CDBurnerMainWT::burn);
}

MyComboBox *CDBurnerMainWT::targetDrives() const
{
    return m_center->paramWidget()->deviceCombo();
}

void CDBurnerMainWT::startJob()
{
    MyComboBox *devices = targetDrives();
    beginJob();
    const QString deviceId = devices->currentData().toString();
    QList<JobParams> params;
    for (const QString &path : jobFiles()) {
        params << JobParams{{QStringLiteral("oriFilePath"), path}, {QStringLiteral("deviceId"), deviceId}};
        qCDebug(lcAudioCd) << "paramList Size================:" << params.size();
    }
    auto *worker = new BurnerThread(params, 6, nullptr);
    connect(worker, &BurnerThread::setTotalProgress, this, &CDBurnerMainWT::onSetProgress);
    connect(worker, &BurnerThread::totalDone, this, &CDBurnerMainWT::onDone);
    connect(worker, &BurnerThread::totalFailed, this, &CDBurnerMainWT::onFailed);
    connect(worker, &BurnerThread::failureReason, this, &CDBurnerMainWT::onFailureReason);
    connect(worker, &BurnerThread::failed, this, &CDBurnerMainWT::onItemFailed);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const bool realRecorder = !isVirtualDrive(deviceId);
    watchJob(worker, [worker] { return worker->cancel(); }, [worker, realRecorder] {
        return realRecorder && worker->stage() == BurnerThread::Stage::WritingDisc;
    });
    worker->start(QThread::InheritPriority);
    runProgressDialog();
}
