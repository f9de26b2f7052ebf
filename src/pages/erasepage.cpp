#include "pages/erasepage.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "jobs/erasejob.h"
#include "jobs/jobrunner.h"
#include "jobs/jobcontrol.h"
#include "widgets/drivecombo.h"
#include "widgets/messagedialog.h"
#include "widgets/settingwidgets.h"
#include "widgets/progressdialog.h"
#include "widgets/styledpaint.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QApplication>
#include <QVBoxLayout>

EraseSettings::EraseSettings(QWidget *parent) : QWidget(parent)
{
    auto *gridWidget = new QWidget(this);
    auto *grid = new QGridLayout(gridWidget);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(settingsSpacingSize().height());
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 4);
    auto *driveLabel = new SettingLabel(gridWidget);
    driveLabel->setText(Velmora::tr("目标设备："));
    m_driveCombo = new DriveCombo(gridWidget);
    auto *typeLabel = new SettingLabel(gridWidget);
    typeLabel->setText(Velmora::tr("擦除类型："));
    m_eraseType = new SettingCombo(gridWidget);
    m_eraseType->addItem(Velmora::tr("快速擦除可读写磁盘"), QVariant());
    m_eraseType->addItem(Velmora::tr("擦除可读写磁盘"), QVariant());
    grid->addWidget(driveLabel, 0, 0, 1, 1);
    grid->addWidget(m_driveCombo->box(), 0, 1, 1, 3);
    grid->addWidget(typeLabel, 1, 0, 1, 1);
    grid->addWidget(m_eraseType, 1, 1, 1, 3);

    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("settingsFrame"));
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setSpacing(0);
    frameLayout->setContentsMargins(50, 50, 50, 0);
    frameLayout->addWidget(gridWidget);
    frameLayout->addStretch(1);

    m_submit = new StartButton(Velmora::tr("开始擦除"), this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(100, 100, 100, 100);
    layout->addWidget(frame);
    layout->addWidget(m_submit);

}

void EraseSettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

EraseArea::EraseArea(QWidget *parent)
    : QWidget(parent), m_settings(new EraseSettings(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_settings);
    layout->addStretch(1);
    layout->setContentsMargins(10, 5, 10, 0);
    layout->setSpacing(8);
}

ErasePage::ErasePage(QWidget *parent)
    : QWidget(parent), m_area(new EraseArea(this)), m_progress(new ProgressDialog(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_area);
    m_progress->hide();
    m_progress->setWindowTitle(Velmora::tr("擦除进度"));
    connect(m_area->settings()->submitButton(), &QPushButton::clicked, this,
            &ErasePage::erase);
}

void ErasePage::erase()
{
    EraseSettings *param = m_area->settings();
    const DriveEntry drive = param->driveCombo()->selectedDrive();
    if (!drive.valid()) {
        (new MessageDialog(Velmora::tr("请选择目标设备！"), this))->show();
        return;
    }
    if (m_busy) {
        (new MessageDialog(Velmora::tr("请等待程序执行完成！"), this))->show();
        return;
    }
    if (jobs::DriveReservation::isReserved(drive)) {
        (new MessageDialog(jobs::driveInUseText(), this))->show();
        return;
    }
    // Nothing is erased without a question that says which disc it is.
    m_busy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The drive asked about is the one erased, whatever the list shows by then.
    DriveModel::current()->queryMedium(drive, this, [this, drive](const MediumInfo &medium) {
        QApplication::restoreOverrideCursor();
        m_busy = false;
        if (MessageDialog::ask(eraseQuestion(medium), this))
            startErase(drive);
    }, VirtualTask::Erase);
}

QString ErasePage::eraseQuestion(const MediumInfo &medium)
{
    QString question = Velmora::tr("擦除将清除光盘上的全部数据，是否继续？");
    if (mediumName(medium).isEmpty())
        return question + Velmora::tr("\n（未能读取光盘信息）");
    question += Velmora::tr("\n光盘：") + mediumName(medium);
    if (medium.blank)
        question += Velmora::tr("，空白");
    else if (medium.usedSectors >= 0)
        question += Velmora::tr("，已用 %1 MB").arg((medium.usedSectors * 2048 + 500000) / 1000000);
    return question;
}

void ErasePage::startErase(const DriveRef &drive)
{
    EraseSettings *param = m_area->settings();
    m_progress->prepare();
    // The drive blanks at once and cannot be stopped: nothing to offer a cancel for.
    m_progress->setCancellable(false);
    m_busy = true;
    m_reason.clear();

    // The first choice blanks the disc's start (minimal), the second the whole disc.
    const EraseType type = param->eraseTypeCombo()->currentIndex() == 1 ? EraseType::Full : EraseType::Quick;
    auto *worker = new jobs::JobRunner(std::make_unique<jobs::EraseJob>(drive, type));
    connect(worker, &jobs::JobRunner::ended, this, [this](const jobs::Outcome &outcome) {
        m_busy = false;
        if (!outcome.ok())
            m_reason = outcome.reason();
        m_progress->setMessage(outcome.text);
        m_progress->setReason(m_reason);
        m_progress->finish(outcome.status);
        emit jobEnded(outcome);
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // A blank the drive has begun cannot be stopped; before that, nothing happened yet.
    m_progress->watchRunner(worker, false, Velmora::tr("擦除已经开始，无法中途停止，请等待完成。"));
    worker->start(QThread::InheritPriority);
    m_progress->exec();
}


void ErasePage::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
