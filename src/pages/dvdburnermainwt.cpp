#include "pages/dvdburnermainwt.h"

#include "drive/drivediscovery.h"

#include "app/formats.h"
#include "widgets/driverefresher.h"
#include "widgets/capacitybar.h"
#include "widgets/progressdialog.h"
#include "drive/mmc/mmc.h"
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
    frame.addRow(1, QStringLiteral("目标设备："), withDriveHint(m_device, this));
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
    connect(worker, &DVDBurnThread::stageChanged, progressDialog(), &ProgressDialog::setStage);
    connect(worker, &DVDBurnThread::resultAt, this, &DVDBurnerMainWT::onResultAt);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const bool realRecorder = !isVirtualDrive(param->deviceCombo()->currentText());
    watchJob(worker, [worker] { worker->cancel(); return true; },
             [worker, realRecorder] { return realRecorder && worker->step() == 3; });
    worker->start(QThread::InheritPriority);
    runProgressDialog();
}

namespace {
constexpr qint64 kUsualDvdBytes = qint64(2295104) * 2048; // a single-layer DVD±R
// The conversion's rates: video 6000k, AC-3 192k, and what the program stream and the
// DVD-Video structures add on top.
constexpr double kBytesPerSecond = (6000.0 + 192.0) * 1000.0 / 8.0 * 1.04;

struct VideoRoom
{
    qint64 needed = 0; // bytes
    qint64 room = 0;
    bool usual = false;
};

VideoRoom measure(const FileListArea *list, const MediumInfo &medium)
{
    qint64 milliseconds = 0;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (!list->isRowExcluded(row))
            milliseconds += qMax<qint64>(0, list->rowDuration(row));
    }
    VideoRoom room;
    room.needed = qint64(double(milliseconds) / 1000.0 * kBytesPerSecond);
    const bool dvd = medium.blank && medium.freeSectors > 0 && mmc::profile::isDvd(medium.profile);
    room.room = dvd ? medium.freeSectors * 2048 : kUsualDvdBytes;
    room.usual = !dvd;
    return room;
}

QString gigabytes(qint64 bytes)
{
    if (bytes < 1000000000)
        return QString::number(qMax<qint64>(1, (bytes + 500000) / 1000000)) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1e9, 'f', 2) + QStringLiteral(" GB");
}

qint64 excessMegabytes(const VideoRoom &room)
{
    return (room.needed - room.room + 999999) / 1000000;
}
} // namespace

void DVDBurnerMainWT::showRoom(CapacityBar *bar, const MediumInfo &medium)
{
    const VideoRoom room = measure(m_center, medium);
    QString text = QStringLiteral("预计 %1 / %2").arg(gigabytes(room.needed), gigabytes(room.room));
    if (room.needed > room.room)
        text += QStringLiteral("，超出 %1 MB").arg(excessMegabytes(room));
    if (room.usual)
        text += QStringLiteral("（按 4.7 GB 光盘计算）");
    bar->setMeasure(double(room.needed), double(room.room), text);
}

QString DVDBurnerMainWT::roomProblem(const MediumInfo &medium)
{
    const VideoRoom room = measure(m_center, medium);
    if (room.needed <= room.room)
        return QString();
    return QStringLiteral("光盘空间不足，超出 %1 MB。请减少视频后再刻录。").arg(excessMegabytes(room));
}
