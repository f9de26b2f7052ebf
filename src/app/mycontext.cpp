#include "app/mycontext.h"

#include "app/logging.h"
#include "app/formats.h"
#include "app/initthread.h"
#include "app/metrics.h"
#include "app/paths.h"
#include "service/serviceclient.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

QString appVersion = QStringLiteral("6.0.0.2");
QString loginErrorCode = QStringLiteral("-1");
QString contactMode = QStringLiteral("1");
QString supportChatUrl;

QSettings *appSettings()
{
    static QSettings settings(QStringLiteral("Halvenor"), QStringLiteral("10021"));
    return &settings;
}

static QString helpPagePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QLatin1String("/help/index.html");
}

QString writeHelpPage()
{
    const QString target = helpPagePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Rewritten every time so an updated program never shows an old page.
    QFile::remove(target);
    if (QFile::copy(QStringLiteral(":/help/index.html"), target))
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther);
    return QUrl::fromLocalFile(target).toString();
}

void substituteChineseFont()
{
    const QStringList wanted{QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Noto Sans SC"),
                             QStringLiteral("WenQuanYi Zen Hei"),
                             QStringLiteral("Droid Sans Fallback")};
    const QStringList installed = QFontDatabase().families();
    QStringList found;
    for (const QString &family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            found << family;
    }
    if (found.isEmpty())
        qCDebug(lcService) << "no CJK font family found; Chinese texts may not render";
    else
        QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), found);
}

MyContext::MyContext(QObject *parent) : QObject(parent) {}

void MyContext::init()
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

    QThreadPool::globalInstance()->setMaxThreadCount(10);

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

MyContext::~MyContext()
{
    // The housekeeping thread is a child: it must have ended before it is deleted.
    if (m_housekeeping)
        m_housekeeping->wait();
}

void MyContext::startHousekeeping()
{
    auto *thread = new InitThread(this);
    m_housekeeping = thread;
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}

void MyContext::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

QWidget *MyContext::mainWindow() const
{
    return m_mainWindow;
}
