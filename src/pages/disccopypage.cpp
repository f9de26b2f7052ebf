/*
 * Builds the disc copy column and runs it. A source drive's disc is described as soon as the drive
 * is chosen, and the target drive is asked for its write speeds. Two jobs can start from here:
 * saving the source disc as an image, or copying it onto the target. Both drive questions run
 * beside the window and answer through callbacks, and an answer for a drive no longer chosen is
 * dropped or asked again. A job runs on a JobRunner thread under a modal ProgressDialog, with
 * m_busy set until it ends, and its end refreshes both drives.
 */
#include "pages/disccopypage.h"

#include "app/paths.h"
#include "app/translate.h"
#include "jobs/copydiscjob.h"
#include "jobs/jobcontrol.h"
#include "jobs/jobrunner.h"
#include "jobs/savediscjob.h"
#include "jobs/writespeed.h"
#include "ui/metrics.h"
#include "widgets/drivecombo.h"
#include "widgets/messagedialog.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/progressdialog.h"
#include "widgets/settingwidgets.h"
#include "widgets/speedcombo.h"
#include "widgets/styledpaint.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DiscCopySettings::DiscCopySettings(QWidget *parent) : QWidget(parent)
{
    m_copy = new StartButton(Velmora::tr("开始复制"), this);
    SettingsColumnFrame frame(this, m_copy);
    m_source = new DriveCombo(this);
    m_source->setNoRecorderHint(false); // the line under it says what the chosen drive holds
    frame.addRow(0, Velmora::tr("光盘所在光驱："), m_source->box());
    // What the disc holds, said as soon as a drive is chosen.
    m_disc = new QLabel(this);
    m_disc->setObjectName(QStringLiteral("discDescription"));
    m_disc->setWordWrap(true);
    m_disc->setFont(m_source->font());
    // The description spans grid columns 1 to 3 of row 1 with no caption; the check boxes and the
    // save button sit in the grid the same way.
    frame.grid()->addWidget(m_disc, 1, 1, 1, 3);
    m_target = new DriveCombo(this);
    frame.addRow(2, Velmora::tr("复制到："), m_target->box());
    m_copies = new CopiesCombo(this);
    frame.addRow(3, Velmora::tr("份数："), m_copies);
    m_speed = new SpeedCombo(this);
    frame.addRow(4, Velmora::tr("刻录速度："), m_speed);
    m_audioFormat = new SettingCombo(this);
    // The item data is the jobs::AudioImage value, read back with currentData().toInt() when a
    // job's parameters are filled in.
    m_audioFormat->addItem(Velmora::tr("BIN + CUE（整张光盘一个文件）"), int(jobs::AudioImage::BinCue));
    m_audioFormat->addItem(Velmora::tr("WAV + CUE（每首一个文件）"), int(jobs::AudioImage::WavCue));
    frame.addRow(5, Velmora::tr("音乐光盘映像："), m_audioFormat);
    m_skip = new QCheckBox(Velmora::tr("跳过无法读取的扇区（以 0 填充并列出清单）"), this);
    m_skip->setFont(m_source->font());
    frame.grid()->addWidget(m_skip, 6, 1, 1, 3);
    m_keep = new QCheckBox(Velmora::tr("复制后在下方文件夹保留映像"), this);
    m_keep->setFont(m_source->font());
    frame.grid()->addWidget(m_keep, 7, 1, 1, 3);
    m_save = new QPushButton(Velmora::tr("仅保存为映像"), this);
    m_save->setFont(m_source->font());
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setFixedHeight(comboBoxSize().height());
    m_save->setObjectName(QStringLiteral("imageButton"));
    // The folder in the grid, not a strip of its own: the column holds more rows than
    // the others and must fit a small screen.
    m_folder = new OutputFolderPicker(this);
    m_folder->setPath(defaultOutputDir);
    frame.addRow(8, Velmora::tr("映像保存到："), m_folder);
    frame.grid()->addWidget(m_save, 9, 1, 1, 3);
}

void DiscCopySettings::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

DiscCopyPage::DiscCopyPage(QWidget *parent)
    : QWidget(parent), m_settings(new DiscCopySettings(this)), m_progress(new ProgressDialog(this))
{
    // Stretches of 1, 3 and 1 keep the settings column centred at three fifths of the page's
    // width.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 0);
    layout->addStretch(1);
    layout->addWidget(m_settings, 3);
    layout->addStretch(1);
    m_progress->hide();
    connect(m_settings->saveButton(), &QPushButton::clicked, this, &DiscCopyPage::saveImage);
    connect(m_settings->copyButton(), &QPushButton::clicked, this, &DiscCopyPage::copyDisc);
    connect(m_settings->sourceCombo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DiscCopyPage::describeDisc);
    // A new source also asks the target's speeds again, because a target equal to the source gets
    // no question.
    connect(m_settings->sourceCombo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DiscCopyPage::askTargetSpeeds);
    connect(m_settings->targetCombo(), QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DiscCopyPage::askTargetSpeeds);
    // The original put in (or the blank one): told as it arrives.
    connect(DriveModel::current(), &DriveModel::mediumChanged, this, [this](const QString &node) {
        if (m_settings->sourceCombo()->selectedDrive().node == node)
            describeDisc();
        if (m_settings->targetCombo()->selectedDrive().node == node)
            askTargetSpeeds();
    });
}

void DiscCopyPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // While a job runs the drives are left alone; the job's end refreshes both.
    if (!m_busy) {
        describeDisc();
        askTargetSpeeds();
    }
}

void DiscCopyPage::askTargetSpeeds()
{
    const DriveRef drive = m_settings->targetCombo()->selectedDrive();
    // m_targetId marks the newest question. The callback below shows speeds only while its id
    // still matches, so a late answer for an earlier target is dropped.
    m_targetId = drive.id;
    // With one drive the blank disc is not in yet (the original is, and is being asked
    // what it holds): the fastest until it is.
    m_settings->speedCombo()->showSpeedsFor(0, {});
    // No question when no drive is chosen, a job runs, another job holds the drive, or the target
    // is the source drive itself.
    if (!drive.valid() || m_busy || jobs::DriveReservation::isReserved(drive)
        || drive.id == m_settings->sourceCombo()->selectedDrive().id)
        return;
    DriveModel::current()->queryMedium(drive, this, [this, id = drive.id](const MediumInfo &medium) {
        if (id == m_targetId)
            m_settings->speedCombo()->showSpeedsFor(medium.profile, medium.writeSpeeds);
    });
}

DiscCopyPage::~DiscCopyPage()
{
    // A drive spinning up can keep the question out for seconds: it ends before the page.
    if (m_query)
        m_query->wait();
}

void DiscCopyPage::describeDisc()
{
    const DriveEntry drive = m_settings->sourceCombo()->selectedDrive();
    QLabel *label = m_settings->discLabel();
    // Only one question is out at a time. A further request just sets m_askAgain, and the callback
    // then reads again with whatever drive is chosen by then.
    if (m_query) {
        m_askAgain = true; // asked once the answer in the air has come
        return;
    }
    // Cleared before any early return, so contents read from an earlier drive never stay behind
    // after a change.
    m_contents = jobs::DiscContents();
    if (!drive.valid()) {
        label->setText(QString());
        return;
    }
    if (drive.isVirtual) {
        label->setText(Velmora::tr("虚拟刻录机中没有可读取的光盘，请选择光驱"));
        return;
    }
    // A drive another job writes to is not disturbed with questions.
    if (jobs::DriveReservation::isReserved(drive)) {
        label->setText(jobs::driveInUseText());
        return;
    }
    label->setText(Velmora::tr("正在读取光盘…"));
    m_query = jobs::queryDiscContents(drive, this, [this, drive](const jobs::DiscContents &contents) {
        m_query = nullptr;
        // The flag is cleared before the new call, which finds m_query null and so really asks.
        if (m_askAgain || m_settings->sourceCombo()->selectedDrive() != drive) {
            m_askAgain = false;
            describeDisc();
            return;
        }
        m_contents = contents;
        QLabel *label = m_settings->discLabel();
        // A failure with no medium profile means nothing was read, so only the error is shown.
        // With a profile, the contents describe themselves even when the result reports a failure.
        if (Result::failed(contents.result) && contents.profile == 0)
            label->setText(resultText(contents.result));
        else
            label->setText(contents.describe());
        // An audio CD's form matters only for one.
        const jobs::DiscContents::Kind kind = contents.kind();
        // The image form combo matters only when the disc has audio tracks, so it is enabled for
        // audio or mixed discs alone.
        m_settings->audioFormatCombo()->setEnabled(kind == jobs::DiscContents::Kind::Audio
                                                   || kind == jobs::DiscContents::Kind::Mixed);
    });
}

bool DiscCopyPage::refuseToStart(const DriveEntry &source, const DriveEntry &target)
{
    QString why;
    // The reasons are checked in this order and only the first found is shown. The target is
    // checked for another job only when it is valid, so a call with just the source skips it.
    if (m_busy)
        why = Velmora::tr("请等待程序执行完成！");
    else if (!source.valid() || source.isVirtual)
        why = Velmora::tr("请选择放有光盘的光驱！");
    else if (jobs::DriveReservation::isReserved(source) || (target.valid() && jobs::DriveReservation::isReserved(target)))
        why = jobs::driveInUseText();
    if (!why.isEmpty())
        (new MessageDialog(why, this))->show();
    return !why.isEmpty();
}

void DiscCopyPage::saveImage()
{
    const DriveEntry drive = m_settings->sourceCombo()->selectedDrive();
    if (refuseToStart(drive))
        return;
    jobs::SaveDiscParams params;
    params.drive = drive;
    params.folder = m_settings->folderPicker()->text();
    params.audio = jobs::AudioImage(m_settings->audioFormatCombo()->currentData().toInt());
    params.skipUnreadable = m_settings->skipBox()->isChecked();
    // The folder is checked only after refuseToStart, so a busy page or a missing disc is reported
    // first.
    if (params.folder.isEmpty()) {
        (new MessageDialog(Velmora::tr("请选择映像保存的文件夹！"), this))->show();
        return;
    }

    runJob(std::make_unique<jobs::SaveDiscJob>(params), false);
}

void DiscCopyPage::copyDisc()
{
    const DriveEntry source = m_settings->sourceCombo()->selectedDrive();
    const DriveEntry target = m_settings->targetCombo()->selectedDrive();
    if (refuseToStart(source, target))
        return;
    // A missing target is checked here and not in refuseToStart, which saveImage also uses without
    // a target.
    if (!target.valid()) {
        (new MessageDialog(Velmora::tr("请选择目标设备！"), this))->show();
        return;
    }
    jobs::CopyDiscParams params;
    params.source = source;
    params.target = target;
    params.copies = m_settings->copiesCombo()->copies();
    params.writeSpeed = m_settings->speedCombo()->choice();
    params.skipUnreadable = m_settings->skipBox()->isChecked();
    params.audio = jobs::AudioImage(m_settings->audioFormatCombo()->currentData().toInt());
    // A folder is required only when the image is to be kept after copying.
    if (m_settings->keepBox()->isChecked()) {
        params.keepImageIn = m_settings->folderPicker()->text();
        if (params.keepImageIn.isEmpty()) {
            (new MessageDialog(Velmora::tr("请选择映像保存的文件夹！"), this))->show();
            return;
        }
    }
    // A virtual target is not a real recorder; this flag goes to the progress dialog's watch on
    // the runner.
    runJob(std::make_unique<jobs::CopyDiscJob>(params), !target.isVirtual);
}

void DiscCopyPage::runJob(std::unique_ptr<jobs::Job> job, bool realRecorder)
{
    m_progress->prepare();
    m_busy = true;
    // Shared by both handlers and outliving this call. resultAt fills it with where the image
    // went, and a failed outcome then overwrites that with the failure reason.
    auto reason = std::make_shared<QString>();
    auto *worker = new jobs::JobRunner(std::move(job));
    connect(worker, &jobs::JobRunner::resultAt, this, [reason](const QString &folder, const QStringList &files) {
        *reason = Velmora::tr("映像已保存到 %1：\n%2").arg(folder, files.join(QLatin1Char('\n')));
    });
    connect(worker, &jobs::JobRunner::ended, this, [this, reason](const jobs::Outcome &outcome) {
        m_busy = false;
        if (!outcome.ok())
            *reason = outcome.reason();
        m_progress->setMessage(outcome.text);
        m_progress->setReason(*reason);
        m_progress->finish(outcome.status, jobs::writtenAtText(outcome));
        emit jobEnded(outcome);
        // Refreshing here lets the page pick up a disc that was swapped while the job ran.
        describeDisc(); // the drive may hold another disc now
        askTargetSpeeds();
    });
    // The runner deletes itself once its thread finishes; the page keeps no pointer to it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    m_progress->watchRunner(worker, realRecorder);
    worker->start(QThread::InheritPriority);
    // exec() runs the dialog's own event loop, so the runner's signals are handled while this call
    // is still waiting.
    m_progress->exec();
}

void DiscCopyPage::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
