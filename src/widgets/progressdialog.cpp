#include "widgets/progressdialog.h"
#include "app/translate.h"

#include "ui/metrics.h"
#include "ui/style.h"
#include "jobs/jobcontrol.h"
#include "jobs/jobrunner.h"
#include "jobs/writespeed.h"
#include "widgets/filelistarea.h"
#include "widgets/messagedialog.h"
#include "widgets/styledpaint.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QProgressBar>
#include <QPushButton>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// The bar's own resolution; a job's measure is scaled to it.
constexpr int kBarSteps = 300;
} // namespace

ProgressDialog::ProgressDialog(QWidget *parent)
    : QDialog(parent), m_message(new QLabel(this)), m_bar(new QProgressBar(this)), m_detail(new QLabel(this)),
      m_close(new QPushButton(Velmora::tr("关闭"), this)),
      m_cancel(new QPushButton(Velmora::tr("取消"), this))
{
    addDialogFrame(this);
    setWindowTitle(Velmora::tr("刻录进度"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    m_message->setText(Velmora::tr("操作进行中..."));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMinimumHeight(45);
    m_message->setWordWrap(true);
    m_message->setFont(textFont);
    m_bar->setRange(0, kBarSteps);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);
    m_close->setFont(textFont);
    m_close->setEnabled(false);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);
    m_cancel->setFont(textFont);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::cancelRequested);
    m_detail->setObjectName(QStringLiteral("progressDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setFont(textFont);
    m_detail->setWordWrap(true);
    m_detail->hide();
    // A long result (every file of a hundred left out) scrolls rather than being cut.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("messageScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_message);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_message->setAutoFillBackground(false);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_bar);
    layout->addWidget(m_detail);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);

    setFixedSize(progressDialogSize());
}

void ProgressDialog::prepare()
{
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    style::setState(m_bar, "tone", QString());
    m_hasReason = false;
    m_message->setText(Velmora::tr("操作进行中..."));
    style::setState(m_message, "tone", QString());
    fitMessage();
    m_close->setEnabled(false);
    m_cancel->setVisible(true);
    m_cancel->setEnabled(true);
    m_detail->clear();
    m_detail->hide();
}

void ProgressDialog::setCancellable(bool cancellable)
{
    m_cancel->setVisible(cancellable);
}

void ProgressDialog::setReason(const QString &reason)
{
    if (!reason.isEmpty() && reason != m_message->text()) {
        m_message->setText(m_message->text() + QLatin1Char('\n') + reason);
        m_hasReason = true;
    }
    fitMessage();
}

void ProgressDialog::setMessage(const QString &text)
{
    m_message->setText(text);
    style::setState(m_message, "tone", QString());
    fitMessage();
}

void ProgressDialog::fitMessage()
{
    // A result with a list under it (files left out, where images went) is shown whole:
    // the dialog grows to it, up to three times its usual height.
    // Past that it scrolls.
    const QSize usual = progressDialogSize();
    const QMargins margins = layout()->contentsMargins();
    const int width = usual.width() - margins.left() - margins.right();
    int wanted = usual.height() + qMax(0, m_message->heightForWidth(width) - m_message->minimumHeight());
    if (!m_detail->isHidden())
        wanted += m_detail->heightForWidth(width) + layout()->spacing();
    int most = 3 * usual.height();
    if (const QScreen *place = screen())
        most = qMin(most, place->availableGeometry().height() - 40);
    setFixedSize(usual.width(), qBound(usual.height(), wanted, qMax(usual.height(), most)));
    // Grown with a long result: back over the window's middle and inside the screen.
    if (isVisible())
        keepOnScreen(this);
}

void ProgressDialog::setStage(const QString &text)
{
    // Not over "正在取消...", nor over the outcome.
    if (isRunning() && m_cancel->isEnabled())
        m_message->setText(text);
}

void ProgressDialog::watchJob(QThread *worker, std::function<bool()> cancel, std::function<bool()> writingDisc,
                              const QString &cannotStop)
{
    QPointer<QThread> guard(worker);
    jobs::trackRunning(worker, [guard, cancel] {
        if (guard)
            cancel();
    });
    disconnect(this, &ProgressDialog::cancelRequested, nullptr, nullptr);
    connect(this, &ProgressDialog::cancelRequested, this, [this, guard, cancel, writingDisc, cannotStop] {
        if (!guard)
            return;
        // Stopping while data goes to a real disc leaves a disc that will not play.
        if (writingDisc && writingDisc()
            && !MessageDialog::ask(Velmora::tr("正在写入光盘，取消后这张光盘可能无法使用。确定要取消吗？"), this))
            return;
        // The job may have ended while the question was open: then there is nothing to stop.
        if (!guard || !isRunning())
            return;
        if (!cancel()) {
            (new MessageDialog(cannotStop, this))->show();
            return;
        }
        m_cancel->setEnabled(false);
        m_message->setText(Velmora::tr("正在取消..."));
    });
}

void ProgressDialog::watchRunner(jobs::JobRunner *runner, bool realRecorder, const QString &cannotStop)
{
    connect(runner, &jobs::JobRunner::progressChanged, this, &ProgressDialog::setProgress);
    connect(runner, &jobs::JobRunner::stageChanged, this, &ProgressDialog::setStage);
    const QPointer<jobs::JobRunner> guard(runner);
    watchJob(runner, [guard] { return guard && guard->cancel(); }, [guard, realRecorder] {
        return realRecorder && guard && guard->stage() == jobs::Stage::WritingDisc;
    }, cannotStop);
}

bool ProgressDialog::isRunning() const
{
    return !m_close->isEnabled();
}

void ProgressDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (isRunning() && !m_inBackground) {
        m_inBackground = true;
        emit backgroundChanged(true);
    }
}

void ProgressDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setProperty("endedAway", false);
    // Always at the same place: over the middle of the window, wherever it was dragged to
    // last time; never past the screen's edge.
    keepOnScreen(this);
    if (m_inBackground) {
        m_inBackground = false;
        emit backgroundChanged(false);
    }
}

void ProgressDialog::setProgress(const jobs::Progress &progress)
{
    // Not after the end: the line then holds the result's own words.
    if (isRunning()) {
        const QString words = progressWords(progress);
        const bool wasShown = m_detail->isVisibleTo(this);
        m_detail->setText(words);
        m_detail->setVisible(!words.isEmpty());
        if (wasShown != !words.isEmpty())
            fitMessage();
    }
    if (!progress.known()) {
        m_bar->setRange(0, 0);
        return;
    }
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(int(qBound<qint64>(0, progress.done * kBarSteps / progress.total, kBarSteps)));
}

QString ProgressDialog::durationText(qint64 seconds)
{
    if (seconds < 60)
        return Velmora::tr("%1 秒").arg(seconds);
    if (seconds < 3600)
        return Velmora::tr("%1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return Velmora::tr("%1 小时 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString ProgressDialog::progressWords(const jobs::Progress &progress)
{
    using jobs::Activity;
    if (!progress.measured())
        return QString();
    QStringList parts;
    const auto clock = [](qint64 ms) {
        const qint64 s = ms / 1000;
        return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                         : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    switch (progress.activity) {
    case Activity::Writing:
        // All sent: the drive still empties its buffer and closes the disc, which no
        // count shows.
        if (progress.amount >= progress.amountTotal)
            return Velmora::tr("已写入 %1，刻录机正在完成写入").arg(FileListArea::bytesText(progress.amountTotal));
        parts << Velmora::tr("已写入 %1 / %2").arg(FileListArea::bytesText(progress.amount),
                                                   FileListArea::bytesText(progress.amountTotal));
        if (progress.perSecond > 0)
            parts << jobs::writingSpeedText(progress);
        if (progress.driveBuffer >= 0)
            parts << Velmora::tr("刻录机缓冲 %1%").arg(progress.driveBuffer);
        if (progress.readAhead >= 0)
            parts << Velmora::tr("预读缓冲 %1%").arg(progress.readAhead);
        break;
    case Activity::Checking:
        parts << Velmora::tr("已校验 %1 / %2").arg(FileListArea::bytesText(progress.amount),
                                                   FileListArea::bytesText(progress.amountTotal));
        if (progress.perSecond > 0)
            parts << jobs::measuredSpeedText(0, progress.perSecond / 1000.0);
        break;
    case Activity::Reading:
        parts << Velmora::tr("已读取 %1 / %2").arg(FileListArea::bytesText(progress.amount),
                                                   FileListArea::bytesText(progress.amountTotal));
        if (progress.perSecond > 0)
            parts << jobs::writingSpeedText(progress);
        break;
    case Activity::Converting:
        parts << Velmora::tr("已转换 %1 / %2").arg(clock(progress.amount), clock(progress.amountTotal));
        if (progress.perSecond > 0)
            parts << Velmora::tr("%1 倍实时速度").arg(QString::number(progress.perSecond / 1000.0, 'f', 1));
        break;
    case Activity::None:
        break;
    }
    if (progress.secondsLeft >= 0)
        parts << Velmora::tr("剩余 %1").arg(durationText(progress.secondsLeft));
    return parts.join(QStringLiteral("  ·  "));
}

void ProgressDialog::finish(jobs::Status status, const QString &detail)
{
    const bool succeeded = jobs::succeeded(status);
    m_close->setEnabled(true);
    // Enter closes the ended dialog, as the button does.
    m_close->setDefault(true);
    m_close->setFocus(Qt::OtherFocusReason);
    m_cancel->setVisible(false);
    m_bar->setRange(0, kBarSteps);
    if (succeeded)
        m_bar->setValue(kBarSteps);
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
    // A failure never ends with its headline alone: where the job could not say why,
    // this says what the user can still do.
    // A headline with its own "：" names the cause ("校验失败：…").
    const QString headline = m_message->text();
    if (status == jobs::Status::Failed && !m_hasReason && !headline.contains(QChar(0xFF1A)) && !headline.contains(QLatin1Char(':')))
        setReason(Velmora::tr("程序没有得到失败的具体原因。请检查光盘和刻录机后重试；从终端运行 velmora 可以看到详细记录。"));
    fitMessage();
    // Coloured as the rows are: green done, amber done with something to know, red
    // failed, grey stopped by the user; the bar too.
    const QString tone = FileListArea::toneName(FileListArea::toneFor(status));
    style::setState(m_message, "tone", tone);
    style::setState(m_bar, "tone", tone);
    // A job sent to the background comes back with its result; while the window is
    // minimized, with the window.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (m_inBackground && owner && owner->isMinimized())
        setProperty("endedAway", true); // the window shows it when it comes back
    else if (m_inBackground)
        show();
}

void ProgressDialog::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

void ProgressDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        event->accept();
    }
}

void ProgressDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
    }
}
