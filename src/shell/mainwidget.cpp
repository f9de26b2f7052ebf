#include "shell/mainwidget.h"
#include "shell/desktopnotifier.h"
#include "app/translate.h"

#include "app/formats.h"
#include "app/logging.h"
#include "ui/metrics.h"
#include "ui/appstate.h"
#include "jobs/jobcontrol.h"
#include "shell/startupcontext.h"
#include "widgets/messagedialog.h"
#include "pages/audiocdpage.h"
#include "pages/videodvdpage.h"
#include "pages/disccopypage.h"
#include "pages/erasepage.h"
#include "pages/isopage.h"
#include "pages/datadiscpage.h"
#include "shell/titlebar.h"
#include "shell/tabbar.h"
#include "widgets/progressdialog.h"

#include <QApplication>
#include "widgets/styledpaint.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFileInfo>
#include <QUrl>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <optional>
#include <QStackedWidget>

MainWidget::MainWidget(QWidget *parent)
    : QFrame(parent), m_width(mainWindowSize().width()), m_height(mainWindowSize().height()),
      m_drag(0, m_width - 100, 0, 60)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWidget"));
    resize(426, 305);
    // The product's name, as the menu entry and the task bar say it.
    setWindowTitle(Velmora::tr("Velmora 光盘刻录"));

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setFixedSize(m_width, m_height);
    setFont(QFont(QStringLiteral("Microsoft YaHei")));

    m_titleBar = new TitleBar(this);
    // One page on show at a time, the one of the tab chosen. The pages are made inside it:
    // under an application style sheet, a widget made parentless and placed later loses
    // the fonts set on its children (the file tables' headers fell back to the default).
    m_pages = new QStackedWidget(this);
    m_dvd = new VideoDvdPage(m_pages);
    m_audio = new AudioCdPage(m_pages);
    m_iso = new IsoPage(m_pages);
    m_erase = new ErasePage(m_pages);
    m_copy = new DiscCopyPage(m_pages);
    m_data = new DataDiscPage(m_pages);

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto *version = new QLabel(Velmora::tr("当前版本号：") + appVersion, footer);
    version->setProperty("look", QStringLiteral("text"));
    version->setFont(textFont);
    auto *slogan = new QLabel(Velmora::tr("用心做好每一款软件！"), footer);
    slogan->setProperty("look", QStringLiteral("text"));
    slogan->setFont(textFont);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setAlignment(Qt::AlignVCenter);
    footerLayout->addWidget(slogan);
    footerLayout->addStretch(1);
    footerLayout->addWidget(version);
    footerLayout->setContentsMargins(15, 5, footerMarginSize().width(), 5);

    m_tabBar = new TabBar(this);

    for (Tab tab : {Tab::VideoDvd, Tab::AudioCd, Tab::DataDisc, Tab::Iso, Tab::Erase, Tab::DiscCopy})
        m_pages->addWidget(page(tab));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *item : {static_cast<QWidget *>(m_titleBar), static_cast<QWidget *>(m_tabBar),
                          static_cast<QWidget *>(m_pages), footer})
        layout->addWidget(item);

    connect(m_tabBar, &TabBar::tabChosen, this, &MainWidget::switchTab);
    // A progress dialog sent away with Esc leaves a mark on its tab, which brings it back.
    const std::pair<ProgressDialog *, TabButton *> dialogs[] = {
        {m_dvd->progressDialog(), m_tabBar->button(Tab::VideoDvd)},
        {m_audio->progressDialog(), m_tabBar->button(Tab::AudioCd)},
        {m_erase->progressDialog(), m_tabBar->button(Tab::Erase)},
        {m_data->progressDialog(), m_tabBar->button(Tab::DataDisc)},
        {m_copy->progressDialog(), m_tabBar->button(Tab::DiscCopy)}};
    for (const auto &[dialog, tab] : dialogs) {
        connect(dialog, &ProgressDialog::backgroundChanged, tab, &TabButton::setRunningMark);
        connect(tab, &TabButton::reopenRequested, dialog, &QWidget::show);
    }

    // A job that ends while the window is in the background is told to the desktop, under
    // its tab's name.
    auto *notifier = new DesktopNotifier(this);
    const auto tellEnd = [this, notifier](Tab tab) {
        return [this, notifier, tab](const jobs::Outcome &outcome) {
            notifier->jobEnded(m_tabBar->button(tab)->text(), outcome.text, !outcome.ok() && outcome.status != jobs::Status::Cancelled);
            // The taskbar entry asks to be looked at until the window is.
            if (isMinimized() || !isActiveWindow())
                QApplication::alert(this);
        };
    };
    connect(m_dvd, &ListPage::jobEnded, this, tellEnd(Tab::VideoDvd));
    connect(m_audio, &ListPage::jobEnded, this, tellEnd(Tab::AudioCd));
    connect(m_data, &ListPage::jobEnded, this, tellEnd(Tab::DataDisc));
    connect(m_iso, &ListPage::jobEnded, this, tellEnd(Tab::Iso));
    connect(m_erase, &ErasePage::jobEnded, this, tellEnd(Tab::Erase));
    connect(m_copy, &DiscCopyPage::jobEnded, this, tellEnd(Tab::DiscCopy));

    m_pages->setCurrentWidget(m_dvd);

    // The available area's origin is left out on purpose: the window is centred as if
    // the work area started at the screen corner.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move((available.width() - m_width) / 2, (available.height() - m_height) / 2);
    }
}

QWidget *MainWidget::page(Tab tab) const
{
    switch (tab) {
    case Tab::VideoDvd: return m_dvd;
    case Tab::AudioCd: return m_audio;
    case Tab::DataDisc: return m_data;
    case Tab::Iso: return m_iso;
    case Tab::Erase: return m_erase;
    case Tab::DiscCopy: return m_copy;
    }
    return nullptr;
}

QWidget *MainWidget::currentPage() const
{
    return m_pages->currentWidget();
}

void MainWidget::switchTab(TabButton *btn)
{
    if (btn)
        m_pages->setCurrentWidget(page(btn->tab()));
}

void MainWidget::openPaths(const QStringList &paths)
{
    QList<QUrl> video, audio, folders, other;
    std::optional<Tab> first;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString suffix = info.suffix().toLower();
        QList<QUrl> *to = &other;
        Tab tab = Tab::DataDisc;
        if (info.isDir()) {
            to = &folders;
            tab = Tab::Iso;
        } else if (videoBurnFormats.contains(suffix)) {
            to = &video;
            tab = Tab::VideoDvd;
        } else if (audioBurnFormats.contains(suffix)) {
            to = &audio;
            tab = Tab::AudioCd;
        }
        to->append(QUrl::fromLocalFile(info.absoluteFilePath()));
        if (!first)
            first = tab;
    }
    if (!video.isEmpty())
        m_dvd->onDragAndDrop(video);
    if (!audio.isEmpty())
        m_audio->onDragAndDrop(audio);
    if (!folders.isEmpty())
        m_iso->onDragAndDrop(folders);
    if (!other.isEmpty())
        m_data->onDragAndDrop(other);
    if (first)
        m_tabBar->button(*first)->press();
    bringForward();
}

void MainWidget::bringForward()
{
    // Un-minimized, kept maximized where it was; in front, with a job's dialog in front of it.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    for (QWidget *dialog : findChildren<ProgressDialog *>()) {
        if (dialog->isVisible()) {
            dialog->raise();
            dialog->activateWindow();
        }
    }
}

bool MainWidget::inDragStrip(const QPoint &pos) const
{
    return m_drag.contains(pos);
}

void MainWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_drag.press(this, event->pos());
}

void MainWidget::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event->globalPos());
}

void MainWidget::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

void MainWidget::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}

bool MainWidget::mayQuit()
{
    if (jobs::runningJobs() == 0)
        return true;
    if (!MessageDialog::ask(Velmora::tr("有任务正在进行，退出将取消这些任务。确定要退出吗？"), this))
        return false;
    (void)jobs::stopAllJobs(10'000);
    return true;
}

void MainWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A job's dialog goes away with the minimized window and comes back with it (with its
    // result, if the job ended meanwhile).
    if (isMinimized()) {
        for (ProgressDialog *dialog : findChildren<ProgressDialog *>()) {
            if (dialog->isVisible()) {
                m_awayWithWindow << dialog;
                dialog->hide();
            }
        }
    } else {
        for (const QPointer<ProgressDialog> &dialog : qAsConst(m_awayWithWindow)) {
            if (dialog && !dialog->isVisible())
                dialog->show();
        }
        m_awayWithWindow.clear();
        for (ProgressDialog *dialog : findChildren<ProgressDialog *>()) {
            if (!dialog->isVisible() && !dialog->isRunning() && dialog->property("endedAway").toBool())
                dialog->show();
        }
    }
}

void MainWidget::closeEvent(QCloseEvent *event)
{
    if (mayQuit())
        event->accept();
    else
        event->ignore();
}
