#include "shell/desktopnotifier.h"

#include "app/logging.h"
#include "app/translate.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QApplication>
#include <QVariantMap>
#include <QWidget>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action most servers run when the notification itself is clicked.
const QString kDefaultAction = QStringLiteral("default");
} // namespace

DesktopNotifier::DesktopNotifier(QWidget *window) : QObject(window), m_window(window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifier::jobEnded(const QString &task, const QString &result, bool failed)
{
    // In front: the window, or one of its own (the progress dialog a burn runs under) is
    // the active one. A minimized window may still count as active; the user cannot see it.
    bool inFront = false;
    if (m_window && !m_window->isMinimized()) {
        for (QWidget *active = QApplication::activeWindow(); active && !inFront; active = active->parentWidget())
            inFront = active == m_window;
    }
    qCDebug(lcUi) << "job ended:" << task << result << (inFront ? "(window in front)" : "(told to the desktop)");
    if (!m_window || inFront)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (!m_toldMissing)
            qCWarning(lcUi) << "no session bus: the end of a job is not told to the desktop";
        m_toldMissing = true;
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velmora"));
    // Normal for a job done, critical for one that failed: a failed burn waits to be read.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(failed ? 2 : 1)));
    call << QStringLiteral("Velmora") << uint(0) << QStringLiteral("velmora") << task << result
         << QStringList{kDefaultAction, Velmora::tr("查看")} << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotifier::sent);
}

void DesktopNotifier::sent(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        if (!m_toldMissing)
            qCWarning(lcUi) << "no desktop notification service:" << reply.error().message();
        m_toldMissing = true;
        return;
    }
    m_shown.insert(reply.value());
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    // Other programs' notifications raise theirs, not ours.
    if (!m_shown.contains(id))
        return;
    Q_UNUSED(action) // any of ours ("查看" or the body) means: show me
    bringWindowForward();
}

void DesktopNotifier::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    m_shown.remove(id);
}

void DesktopNotifier::bringWindowForward()
{
    if (!m_window)
        return;
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
