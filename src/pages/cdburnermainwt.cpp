#include "pages/cdburnermainwt.h"

#include "app/logging.h"
#include "app/formats.h"
#include "jobs/burnerthread.h"
#include "drive/drivediscovery.h"
#include "widgets/driverefresher.h"
#include "widgets/capacitybar.h"
#include "widgets/progressdialog.h"
#include "audiocd/audiotrackwriter.h"
#include "drive/mmc/mmc.h"
#include "widgets/paramwidgets.h"
#include "widgets/styledpaint.h"

#include <QDebug>

CDBurnerParamWT::CDBurnerParamWT(QWidget *parent) : QWidget(parent)
{
    m_submit = new SubmitBtn(QStringLiteral(":/icons/icons/sub_chformat_white.png"),
                             QStringLiteral("开始刻录"), false, this);
    SettingsColumnFrame frame(this, m_submit);
    m_device = new MyComboBox(this);
    frame.addRow(0, QStringLiteral("目标设备："), withDriveHint(m_device, this));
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
    connect(worker, &BurnerThread::stageChanged, progressDialog(), &ProgressDialog::setStage);
    connect(worker, &BurnerThread::resultAt, this, &CDBurnerMainWT::onResultAt);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    const bool realRecorder = !isVirtualDrive(deviceId);
    progressDialog()->watchJob(worker, [worker] { return worker->cancel(); }, [worker, realRecorder] {
        return realRecorder && worker->stage() == BurnerThread::Stage::WritingDisc;
    });
    worker->start(QThread::InheritPriority);
    runProgressDialog();
}

namespace {
constexpr qint64 kUsualCdSectors = 359847; // an 80-minute CD-R
constexpr int kSectorsPerSecond = 75;

struct AudioRoom
{
    qint64 needed = 0; // sectors, with the pauses between tracks
    qint64 room = 0;
    bool usual = false; // no blank CD known: measured against the usual 80 minutes
};

AudioRoom measure(const FileListArea *list, const MediumInfo &medium)
{
    QVector<qint64> tracks;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (list->isRowExcluded(row))
            continue;
        tracks << qMax<qint64>(0, list->rowDuration(row)) * 44100 / 1000 * 4;
    }
    AudioRoom room;
    room.needed = qint64(audio::discSectors(tracks));
    const bool cd = medium.blank && medium.freeSectors > 0 && mmc::profile::isCd(medium.profile);
    room.room = cd ? medium.freeSectors : kUsualCdSectors;
    room.usual = !cd;
    return room;
}

QString minutes(qint64 sectors)
{
    const qint64 seconds = (sectors + kSectorsPerSecond - 1) / kSectorsPerSecond;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

qint64 excessMinutes(const AudioRoom &room)
{
    const qint64 over = room.needed - room.room;
    return (over + kSectorsPerSecond * 60 - 1) / (kSectorsPerSecond * 60);
}
} // namespace

void CDBurnerMainWT::showRoom(CapacityBar *bar, const MediumInfo &medium)
{
    const AudioRoom room = measure(m_center, medium);
    QString text = QStringLiteral("总时长 %1 / %2").arg(minutes(room.needed), minutes(room.room));
    if (room.needed > room.room)
        text += QStringLiteral("，超出 %1 分钟").arg(excessMinutes(room));
    if (room.usual)
        text += QStringLiteral("（按 80 分钟光盘计算）");
    bar->setMeasure(double(room.needed), double(room.room), text);
}

QString CDBurnerMainWT::roomProblem(const MediumInfo &medium)
{
    const AudioRoom room = measure(m_center, medium);
    if (room.needed <= room.room)
        return QString();
    return QStringLiteral("光盘空间不足，超出 %1 分钟。请减少曲目后再刻录。").arg(excessMinutes(room));
}
