#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

class QThread;
class QWidget;

extern QString appVersion;
extern QString loginErrorCode;
extern QString contactMode;
extern QString supportChatUrl;

// The one application context: runs the start-up routine before any widget exists
// (widgets copy the fonts and metrics when they are built) and knows the main window.
class MyContext : public QObject
{
    Q_OBJECT
public:
    explicit MyContext(QObject *parent = nullptr);
    ~MyContext() override;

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

// The settings store of the whole program (organisation "Halvenor", application "10021").
class QSettings;
QSettings *appSettings();

// Maps "Microsoft YaHei" onto an installed CJK family so the Chinese texts render.
void substituteChineseFont();

// The help page shipped with the program, written out to the per-user data folder so
// the desktop's browser can open it; returns its file URL.
QString writeHelpPage();
