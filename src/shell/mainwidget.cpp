#include "shell/mainwidget.h"

#include "app/formats.h"
#include "app/logging.h"
#include "app/metrics.h"
#include "app/appstate.h"
#include "jobs/jobcontrol.h"
#include "shell/startupcontext.h"
#include "widgets/messagedialog.h"
#include "pages/audiocdpage.h"
#include "pages/videodvdpage.h"
#include "pages/erasepage.h"
#include "pages/isopage.h"
#include "pages/datadiscpage.h"
#include "shell/titlebar.h"
#include "shell/toolbar.h"
#include "widgets/progressdialog.h"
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
#include <QCoreApplication>

MainWidget::MainWidget(QWidget *parent)
    : QFrame(parent), m_width(mainWindowSize().width()), m_height(mainWindowSize().height()),
      m_drag(0, m_width - 100, 0, 60)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainWidget"));
    resize(426, 305);
    setWindowTitle(QCoreApplication::translate("Velmora", "Quennet音频格式转换器"));

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setFixedSize(m_width, m_height);
    setFont(QFont(QStringLiteral("Microsoft YaHei")));

    m_titleBar = new TitleBar(this);
    m_dvd = new VideoDvdPage(nullptr);
    m_audio = new AudioCdPage(nullptr);
    m_iso = new IsoPage(nullptr);
    m_erase = new ErasePage(nullptr);
    m_data = new DataDiscPage(nullptr);

    auto *footer = new QWidget(this);
    footer->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    const QString labelStyle = QStringLiteral("QLabel{border:0px;color:#484848;}");
    auto *version = new QLabel(QCoreApplication::translate("Velmora", "当前版本号：") + appVersion, footer);
    version->setStyleSheet(labelStyle);
    version->setFont(textFont);
    auto *slogan = new QLabel(QCoreApplication::translate("Velmora", "用心做好每一款软件！"), footer);
    slogan->setStyleSheet(labelStyle);
    slogan->setFont(textFont);
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setAlignment(Qt::AlignVCenter);
    footerLayout->addWidget(slogan);
    footerLayout->addStretch(1);
    footerLayout->addWidget(version);
    footerLayout->setContentsMargins(15, 5, footerMarginSize().width(), 5);

    m_toolBar = new ToolBar(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *item : {static_cast<QWidget *>(m_titleBar), static_cast<QWidget *>(m_toolBar),
                          static_cast<QWidget *>(m_dvd), static_cast<QWidget *>(m_audio),
                          static_cast<QWidget *>(m_iso), static_cast<QWidget *>(m_erase),
                          static_cast<QWidget *>(m_data), footer})
        layout->addWidget(item);
    setStyleSheet(QStringLiteral(
        "MainWidget{background:transparent;border:1px solid #027DF0;color:#484848;}"));

    connect(m_toolBar, &ToolBar::siginalParent, this, &MainWidget::switchTab);
    // A progress dialog sent away with Esc leaves a mark on its tab, which brings it back.
    const std::pair<ProgressDialog *, ToolBtn *> dialogs[] = {
        {m_dvd->progressDialog(), m_toolBar->button(1)},
        {m_audio->progressDialog(), m_toolBar->button(2)},
        {m_erase->progressDialog(), m_toolBar->button(5)},
        {m_data->progressDialog(), m_toolBar->button(3)}};
    for (const auto &[dialog, tab] : dialogs) {
        connect(dialog, &ProgressDialog::backgroundChanged, tab, &ToolBtn::setRunningMark);
        connect(tab, &ToolBtn::reopenRequested, dialog, &QWidget::show);
    }

    m_current = m_dvd;
    for (QWidget *panel : {static_cast<QWidget *>(m_dvd), static_cast<QWidget *>(m_audio),
                           static_cast<QWidget *>(m_iso), static_cast<QWidget *>(m_erase),
                           static_cast<QWidget *>(m_data)})
        panel->hide();
    m_dvd->show();

    // The available area's origin is left out on purpose: the window is centred as if
    // the work area started at the screen corner.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move((available.width() - m_width) / 2, (available.height() - m_height) / 2);
    }
}

void MainWidget::switchTab(ToolBtn *btn)
{
    if (!btn)
        return;
    QWidget *panels[] = {m_dvd, m_audio, m_iso, m_erase, m_data};
    for (QWidget *panel : panels)
        panel->hide();

    QWidget *chosen = nullptr;
    if (btn == m_toolBar->button(1))
        chosen = m_dvd;
    else if (btn == m_toolBar->button(3))
        chosen = m_data;
    else if (btn == m_toolBar->button(2))
        chosen = m_audio;
    else if (btn == m_toolBar->button(4))
        chosen = m_iso;
    else if (btn == m_toolBar->button(5))
        chosen = m_erase;
    if (chosen && m_current) {
        chosen->show();
        m_current = chosen;
    }
}

void MainWidget::openPaths(const QStringList &paths)
{
    QList<QUrl> video, audio, folders, other;
    int first = 0;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const QString suffix = info.suffix().toLower();
        QList<QUrl> *to = &other;
        int tab = 3;
        if (info.isDir()) {
            to = &folders;
            tab = 4;
        } else if (videoBurnFormats.contains(suffix)) {
            to = &video;
            tab = 1;
        } else if (audioBurnFormats.contains(suffix)) {
            to = &audio;
            tab = 2;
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
        m_toolBar->button(first)->slot_pressed();
    showNormal();
    raise();
    activateWindow();
}

bool MainWidget::inDragStrip(const QPoint &pos) const
{
    return m_drag.contains(pos);
}

void MainWidget::mousePressEvent(QMouseEvent *event)
{
    m_drag.press(event->pos());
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
    if (!MessageDialog::ask(QCoreApplication::translate("Velmora", "有任务正在进行，退出将取消这些任务。确定要退出吗？"), this))
        return false;
    (void)jobs::stopAllJobs(10'000);
    return true;
}

void MainWidget::closeEvent(QCloseEvent *event)
{
    if (mayQuit())
        event->accept();
    else
        event->ignore();
}
