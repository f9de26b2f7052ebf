/*
 * Styles the title bar's sign-in button as flat white text with a blue underline that turns white
 * on hover, and puts it in its signed-out look on construction.
 */
#include "service/myloginbtn.h"

#include "app/metrics.h"

MyLoginBtn::MyLoginBtn(QWidget *parent) : QPushButton(parent)
{
    setStyleSheet(QStringLiteral(
        "MyLoginBtn{background-color:none;color:white;border:0px;border-bottom:2px solid #027DF0;"
        "padding-left:10px;padding-right:10px;}MyLoginBtn:hover{border-bottom:2px solid white;}"));
    setIconSize(QSize(25, 25));
    setFont(textFont);
    setFixedHeight(titleBarTextButtonSize().height());
    setCursor(Qt::PointingHandCursor);
    showSignedOut();
}

void MyLoginBtn::showSignedOut()
{
    // Calling this again restores the plain "登录" text and icon.
    setText(QStringLiteral("登录"));
    setIcon(QIcon(QStringLiteral(":/icons/icons/login_white.png")));
}
