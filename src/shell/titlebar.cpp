/*
 * Builds the window's title bar: icon, title, sign-in button, contact button, minimize and close,
 * plus a hidden account popup. refreshContent rewires the sign-in button from the global
 * currentUser. When a user is signed in, the button shows the name and avatar and opens or closes
 * the popup on its account signals. When no one is signed in, a click opens a SignInDialog, whose
 * loginSuccess calls refreshContent again. signOut undoes the signed-in state through the popup's
 * signOutWanted, and minimize and close share onClicked, which tells them apart by sender.
 */
#include "shell/titlebar.h"
#include "ui/icons.h"
#include "widgets/picturelabel.h"
#include "app/translate.h"

#include "widgets/openplace.h"
#include "app/logging.h"
#include "jobs/jobcontrol.h"
#include "widgets/messagedialog.h"

#include "ui/metrics.h"
#include "ui/appstate.h"
#include "ui/style.h"
#include "shell/startupcontext.h"
#include "service/signindialog.h"
#include "service/signinbutton.h"
#include "service/accountpopup.h"
#include "service/serviceclient.h"
#include "service/user.h"
#include "widgets/contactdialog.h"
#include "widgets/styledpaint.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVariant>

#include <cstdlib>

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent), m_icon(new PictureLabel(QStringLiteral("title_icon"), this)), m_title(new QLabel(this)),
      m_login(new SignInButton(this)), m_contact(new QPushButton(this)),
      m_minimize(new QPushButton(this)), m_close(new QPushButton(this)),
      m_account(new AccountPopup(this))
{
    m_account->hide();
    connect(m_account, &AccountPopup::signOutWanted, this, &TitleBar::signOut);
    setObjectName(QStringLiteral("titleBar"));
    // The bar is as tall as one window button, so those buttons fill its height.
    setFixedHeight(titleBarButtonSize().height());

    m_icon->setFixedSize(iconButtonSize());
    m_icon->setObjectName(QStringLiteral("titleIcon"));

    m_title->setText(QStringLiteral("Velmora"));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setFont(textFont);
    m_title->setObjectName(QStringLiteral("windowTitle"));

    m_contact->setFlat(true);
    m_contact->setText(Velmora::tr("联系客服"));
    m_contact->setFixedHeight(titleBarTextButtonSize().height());
    m_contact->setIcon(ui::icon(QStringLiteral("contact")));
    m_contact->setIconSize(QSize(25, 25));
    m_contact->setFont(textFont);
    m_contact->setCursor(Qt::PointingHandCursor);
    m_contact->setObjectName(QStringLiteral("contactButton"));

    m_minimize->setFixedSize(titleBarButtonSize());
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_minimize->setIcon(ui::icon(QStringLiteral("min_white")));
    m_minimize->setCursor(Qt::PointingHandCursor);
    m_minimize->setProperty("look", QStringLiteral("windowButton"));
    m_minimize->setToolTip(Velmora::tr("最小化"));
    m_minimize->setAccessibleName(m_minimize->toolTip());

    m_close->setFixedSize(titleBarButtonSize());
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(ui::icon(QStringLiteral("close_white")));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setProperty("look", QStringLiteral("windowButton"));
    m_close->setToolTip(Velmora::tr("关闭"));
    m_close->setAccessibleName(m_close->toolTip());

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_login);
    layout->addWidget(m_contact);
    layout->addWidget(m_minimize);
    layout->addWidget(m_close);
    layout->setContentsMargins(5, 0, 0, 0);
    layout->setSpacing(5);

    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, style::colour(QStringLiteral("title-bar")));
    setPalette(pal);
    setAutoFillBackground(true);
    setProperty("titleBar", QVariant(true));

    connect(m_minimize, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_close, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_contact, &QPushButton::clicked, this, &TitleBar::showContactDialog);
    refreshContent();
}

void TitleBar::showLoginDialog()
{
    // Each call makes a new dialog, and its loginSuccess refreshes the bar.
    auto *dialog = new SignInDialog(this);
    connect(dialog, &SignInDialog::loginSuccess, this, &TitleBar::refreshContent);
    dialog->show();
}

void TitleBar::refreshContent()
{
    // Drops every connection from the button's signals, so repeated refreshes never stack handlers
    // and the signed-in and signed-out wiring are never both live.
    m_login->disconnect();
    if (currentUser) {
        m_login->setText(currentUser->nickName);
        m_login->setIcon(QIcon(roundUserPicture(currentUser->headImgBase64, 60,
                                                QStringLiteral("default_avatar_small"))));
        m_login->setIconSize(QSize(30, 30));
        connect(m_login, &SignInButton::accountWanted, this, &TitleBar::showAccountPopup);
        connect(m_login, &SignInButton::accountNotWanted, this, &TitleBar::hideAccountPopup);
    } else {
        m_login->showSignedOut();
        connect(m_login, &QPushButton::clicked, this, &TitleBar::showLoginDialog);
    }
}

void TitleBar::signOut()
{
    m_login->showSignedOut();
    m_account->hide();
    service::signOut();
    m_login->disconnect();
    // Rewires the button to the sign-in dialog directly instead of going through refreshContent,
    // so currentUser is not read here.
    connect(m_login, &QPushButton::clicked, this, &TitleBar::showLoginDialog);
}

void TitleBar::showAccountPopup()
{
    qCDebug(lcService) << "showing the account panel";
    m_account->refresh();
    const QPoint below = m_login->mapToGlobal(QPoint(0, m_login->height()));
    // Centres the popup under the button: with a popup 300 px wide and a button 120 px wide this
    // gives 90, so the popup starts 90 px left of the button. On a small screen it touches the
    // button; otherwise it sits 5 px lower.
    const int distance = (m_account->width() - m_login->width()) / 2;
    m_account->move(below.x() - distance, below.y() + (isSmallScreen ? 0 : 5));
    // Passes the button height plus 50 plus the popup's height: with 40 and 200 that is 290.
    m_login->setPassageDepth(m_login->height() + 50 + m_account->height());
    qCDebug(lcService) << "distance:" << distance << ", panel width:" << m_account->width();
    m_account->show();
}

void TitleBar::hideAccountPopup()
{
    qCDebug(lcService) << "hiding the account panel";
    m_account->close();
}

void TitleBar::onClicked()
{
    // sender() is null when the slot is called directly, and the cast yields null for anything but
    // a QPushButton. Neither case matches a button below, so nothing happens; when the close
    // button is matched, a window that refuses close() keeps the event loop running.
    auto *button = qobject_cast<QPushButton *>(sender());
    QWidget *window = this->window();
    if (!window->isWindow())
        return;
    if (button == m_minimize) {
        window->showMinimized();
    } else if (button == m_close) {
        // The window asks about running jobs as it closes; closing is the ordinary way out,
        // so the program ends as a successful one (0), as the window manager's close does.
        if (window->close())
            QCoreApplication::exit(0);
    }
}

void TitleBar::showContactDialog()
{
    // contactMode "1" or "2" opens supportChatUrl, writing the help page first when it is a local
    // file, which is the fallback StartupContext::init sets. Mode "3" opens a contact dialog with
    // no parent, as its own window, and any other value does nothing.
    if (contactMode == QLatin1String("1") || contactMode == QLatin1String("2")) {
        const QUrl url(supportChatUrl);
        if (url.isLocalFile())
            writeHelpPage();
        openOrShow(window(), url);
    } else if (contactMode == QLatin1String("3")) {
        auto *dialog = new ContactDialog(nullptr);
        dialog->show();
    }
}

void TitleBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
