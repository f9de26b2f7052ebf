/*
 * Declares the title bar, whose child widgets are created in its constructor and handed out
 * through the getters; its slots switch the sign-in button's wiring between signed-in and
 * signed-out and drive the window buttons.
 */
#pragma once
#include <QWidget>

class SignInButton;
class AccountPopup;
class PictureLabel;
class QLabel;
class QPushButton;

class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(QWidget *parent);

    SignInButton *loginButton() const { return m_login; }
    QPushButton *contactButton() const { return m_contact; }
    QPushButton *minimizeButton() const { return m_minimize; }
    QPushButton *closeButton() const { return m_close; }

    AccountPopup *accountPopup() const { return m_account; }

public slots:
    /* Shared by the minimize and close buttons. */
    void onClicked();
    void showContactDialog();
    void showLoginDialog();
    void refreshContent();
    void signOut();
    void showAccountPopup();
    void hideAccountPopup();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PictureLabel *m_icon;
    QLabel *m_title;
    SignInButton *m_login;
    QPushButton *m_contact;
    QPushButton *m_minimize;
    QPushButton *m_close;
    AccountPopup *m_account;
};
