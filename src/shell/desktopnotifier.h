#pragma once
#include <QObject>
#include <QPointer>
#include <QSet>

class QDBusPendingCallWatcher;
class QWidget;

// Tells the desktop when a job ends while the window is not in front (a long burn left
// to run while the user does something else): a notification through the freedesktop
// notification service on the session bus, with the program's icon, the task and its
// result in a line. Clicking it brings the window forward. Without a notification
// service the log says so once, and nothing else happens.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QWidget *window);

    // A job of the task named ended with this result line; said only when the window is
    // not the active one.
    void jobEnded(const QString &task, const QString &result, bool failed);

private slots:
    void actionInvoked(uint id, const QString &action);
    void notificationClosed(uint id, uint reason);

private:
    void sent(QDBusPendingCallWatcher *call);
    void bringWindowForward();

    QPointer<QWidget> m_window;
    QSet<uint> m_shown; // ours, still on the desktop
    bool m_toldMissing = false;
};
