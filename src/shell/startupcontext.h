#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QThread;
class QWidget;

// The one application context: runs the start-up routine before any widget exists
// (widgets copy the fonts and metrics when they are built) and knows the main window.
class StartupContext : public QObject
{
    Q_OBJECT
public:
    explicit StartupContext(QObject *parent = nullptr);
    ~StartupContext() override;

    // Metrics, fonts, formats and housekeeping at once; the service handshake, the log
    // line and the stored sign-in follow in that order without holding up the window,
    // then startupFinished().
    void init();
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const;

signals:
    // The service part of the start-up is over: the user may be signed in now, and
    // loginErrorCode says whether a stored sign-in has expired.
    void startupFinished();

private:
    void startHousekeeping();
    QPointer<QWidget> m_mainWindow;
    QPointer<QThread> m_housekeeping;
};

