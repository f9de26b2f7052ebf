#pragma once
#include <QPushButton>

// The title bar's sign-in button. Until the online service is wired it keeps its
// signed-out look ("登录").
class MyLoginBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit MyLoginBtn(QWidget *parent);

    void showSignedOut();

signals:
    void showPer();
    void hidePer();
};
