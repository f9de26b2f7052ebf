#include "shell/startupcontext.h"

#include "ui/appstate.h"
#include "app/formats.h"
#include "app/initthread.h"
#include "app/logging.h"
#include "ui/metrics.h"
#include "app/paths.h"
#include "service/serviceclient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <QWidget>

StartupContext::StartupContext(QObject *parent) : QObject(parent) {}

void StartupContext::init()
{
    substituteChineseFont();
    initPaths();
    if (supportChatUrl.isEmpty())
        supportChatUrl = QUrl::fromLocalFile(helpPagePath()).toString();

    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1920, 1080);
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    qCDebug(lcService) << "dpi is:" << dpi;
    applyLayout(chooseLayout(available, dpi));
    qCDebug(lcService) << available.width() << available.height() << ",is small:" << isSmallScreen;

    fillFormatLists();

    // Work folders left by a run that crashed or was killed: no job of this run exists
    // yet (one instance at a time), and running jobs' folders are leased anyway.
    clearDirContents(appTempDir());
    clearDirContents(userTempDir());

    // A slow or silent service never freezes the window: each answer starts the next.
    service::appHandshake(this, [this] {
        service::postStartupLog(this, [this] {
            QSettings *settings = appSettings();
            const QString userSystemId = settings->value(QStringLiteral("userSystemId")).toString();
            const QString tokenId = settings->value(QStringLiteral("tokenId")).toString();
            qCDebug(lcService) << "stored sign-in:" << userSystemId << !tokenId.isEmpty();
            if (tokenId.isEmpty()) {
                startHousekeeping();
                emit startupFinished();
                return;
            }
            // A stored sign-in that cannot be confirmed (no network, expired, refused)
            // skips the housekeeping for this run.
            service::tokenSignIn(this, [this](bool signedIn) {
                if (signedIn)
                    startHousekeeping();
                emit startupFinished();
            });
        });
    });
}

StartupContext::~StartupContext()
{
    // The housekeeping thread is a child: it must have ended before it is deleted.
    if (m_housekeeping)
        m_housekeeping->wait();
}

void StartupContext::startHousekeeping()
{
    auto *thread = new InitThread(this);
    m_housekeeping = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void StartupContext::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QWidget *StartupContext::mainWindow() const
{
    return m_mainWindow;
}
