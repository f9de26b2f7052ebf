/*
 * The title bar's sign-in button: entering it emits accountWanted, and leaving emits
 * accountNotWanted unless the pointer is still inside a strip as wide as the button reaching
 * m_passageDepth pixels below its top, so it can pass into a panel underneath.
 */
#include "service/signinbutton.h"
#include "ui/icons.h"
#include "app/translate.h"

#include "app/logging.h"
#include "ui/metrics.h"

#include <QCursor>
#include <QDebug>

SignInButton::SignInButton(QWidget *parent) : QPushButton(parent)
{
    setIconSize(QSize(25, 25));
    setFont(textFont);
    setFixedHeight(titleBarTextButtonSize().height());
    setCursor(Qt::PointingHandCursor);
    showSignedOut();
}

void SignInButton::showSignedOut()
{
    setText(Velmora::tr("登录"));
    setIcon(ui::icon(QStringLiteral("login_white")));
    setIconSize(QSize(25, 25));
}

void SignInButton::enterEvent(QEvent *event)
{
    qCDebug(lcService) << "into login btn enterEvent";
    emit accountWanted();
    QPushButton::enterEvent(event);
}

void SignInButton::leaveEvent(QEvent *event)
{
    qCDebug(lcService) << "into login btn leave";
    const QPoint at = mapFromGlobal(QCursor::pos());
    // Without a set depth, the strip is the button's height plus 50; for a 40-pixel button that
    // gives 90.
    const int depth = m_passageDepth > 0 ? m_passageDepth : height() + 50;
    qCDebug(lcService) << "x2:" << width() << ",y2:" << depth << ",point x:" << at.x() << ",point y:" << at.y();
    if (!(0 < at.x() && at.x() < width() && 0 < at.y() && at.y() < depth))
        emit accountNotWanted();
    QPushButton::leaveEvent(event);
}
