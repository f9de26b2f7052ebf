#pragma once
#include "widgets/dragstrip.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The sign-in dialog: a WeChat QR code (polled every 2 s) or a phone number with a
// six-digit verification code.
class SignInDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SignInDialog(QWidget *parent);

    QString preLoginToken() const { return m_preLoginToken; }
    QLabel *qrLabel() const { return m_qrLabel; }
    QLabel *messageLabel() const { return m_message; }
    QLineEdit *phoneEdit() const { return m_phone; }
    QLineEdit *codeEdit() const { return m_code; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *loginButton() const { return m_login; }
    QPushButton *wechatTab() const { return m_wechatTab; }
    QPushButton *phoneTab() const { return m_phoneTab; }
    QWidget *qrPanel() const { return m_qrPanel; }
    QWidget *phonePanel() const { return m_phonePanel; }
    QTimer *pollTimer() const { return m_pollTimer; }
    QTimer *countdownTimer() const { return m_countdownTimer; }

    // The QR payload drawn as the dialog shows it: 6 x 6 pixels per module, no margin.
    static QImage qrPicture(const QString &payload);

signals:
    void loginSuccess();

public slots:
    void refreshQrCode();
    void switchPanel();
    void onTimeOut();
    void onSendVerifyCode();
    void onLogin();
    void pollQrSignIn();
    void onClose();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool phoneNumberOk();
    void restoreSendButton();
    void stopTimers();

    int m_width, m_height;
    DragStrip m_drag;
    QLabel *m_qrLabel = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QTimer *m_loading = nullptr;
    int m_loadingFrame = 0;
    QPushButton *m_phoneTab = nullptr;
    QPushButton *m_wechatTab = nullptr;
    QWidget *m_qrPanel = nullptr;
    QWidget *m_phonePanel = nullptr;
    QString m_preLoginToken;
    QTimer *m_countdownTimer = nullptr;
    QTimer *m_pollTimer = nullptr;
    int m_countdown = 60;
    bool m_polling = false; // a poll waits for its reply: the next tick skips
    QPushButton *m_send = nullptr;
    QPushButton *m_login = nullptr;
    QLabel *m_message = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_phone = nullptr;
};

// Fixed size of the QR and loading labels.
QSize qrCodeAreaSize();
