#pragma once
#include <QPushButton>

// The title bar's sign-in button: "登录" while nobody is signed in, the user's round
// picture and nickname afterwards. Resting the pointer on it asks for the user panel.
class SignInButton : public QPushButton
{
    Q_OBJECT
public:
    explicit SignInButton(QWidget *parent);

    void showSignedOut();
    // How far below the button the pointer may go (into the user panel) without the
    // panel closing.
    void setPassageDepth(int pixels) { m_passageDepth = pixels; }

signals:
    void accountWanted();
    void accountNotWanted();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int m_passageDepth = 0;
};
