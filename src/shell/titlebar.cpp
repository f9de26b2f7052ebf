#include "shell/titlebar.h"

#include "widgets/openplace.h"
#include "app/logging.h"
#include "jobs/jobcontrol.h"
#include "widgets/messagedialog.h"

#include "ui/metrics.h"
#include "ui/appstate.h"
#include "shell/startupcontext.h"
#include "service/signindialog.h"
#include "service/signinbutton.h"
#include "service/accountpopup.h"
#include "service/serviceclient.h"
#include "service/user.h"
#include "widgets/contactus.h"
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

static const char *const kWindowButtonStyle =
    "QPushButton{border:0px;border-radius: none; background-color:none;}"
    "QPushButton:hover{background-color:%1;}";

TitleBar::TitleBar(QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new QLabel(this)),
      m_login(new SignInButton(this)), m_contact(new QPushButton(this)),
      m_minimize(new QPushButton(this)), m_close(new QPushButton(this)),
      m_account(new AccountPopup(this))
{
    m_account->hide();
    connect(m_account, &AccountPopup::parentLoginOut, this, &TitleBar::loginOut);
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(titleBarButtonSize().height());

    m_icon->setFixedSize(iconButtonSize());
    m_icon->setScaledContents(true);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/title_icon.png")));
    m_icon->setStyleSheet(QStringLiteral("QLabel{ border-radius:8px;}"));

    m_title->setText(QStringLiteral("Velmora"));
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_title->setFont(textFont);
    m_title->setStyleSheet(QStringLiteral("QLabel{color:white;}"));

    m_contact->setFlat(true);
    m_contact->setText(QCoreApplication::translate("Velmora", "联系客服"));
    m_contact->setFixedHeight(titleBarTextButtonSize().height());
    m_contact->setIcon(QIcon(QStringLiteral(":/icons/icons/concatus.png")));
    m_contact->setIconSize(QSize(25, 25));
    m_contact->setFont(textFont);
    m_contact->setCursor(Qt::PointingHandCursor);
    m_contact->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:none;color:white;border:0px;border-bottom:2px solid #027DF0;"
        "padding-left:10px;padding-right:10px;}QPushButton:hover{border-bottom:2px solid white;}"));

    m_minimize->setFixedSize(titleBarButtonSize());
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_minimize->setIcon(QIcon(QStringLiteral(":/icons/icons/min_white.png")));
    m_minimize->setCursor(Qt::PointingHandCursor);
    m_minimize->setStyleSheet(QString::fromLatin1(kWindowButtonStyle).arg(QLatin1String("#3797F1")));

    m_close->setFixedSize(titleBarButtonSize());
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setIcon(QIcon(QStringLiteral(":/icons/icons/close_white.png")));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QString::fromLatin1(kWindowButtonStyle).arg(QLatin1String("#CB3B3B")));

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
    pal.setBrush(QPalette::All, QPalette::Window, QColor(60, 110, 255));
    setPalette(pal);
    setAutoFillBackground(true);
    setProperty("titleBar", QVariant(true));

    connect(m_minimize, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_close, &QPushButton::clicked, this, &TitleBar::onClicked);
    connect(m_contact, &QPushButton::clicked, this, &TitleBar::showConcatUsDialog);
    refreshContent();
}

void TitleBar::showLoginDialog()
{
    auto *dialog = new SignInDialog(this);
    connect(dialog, &SignInDialog::loginSuccess, this, &TitleBar::refreshContent);
    dialog->show();
}

void TitleBar::refreshContent()
{
    m_login->disconnect();
    if (currentUser) {
        m_login->setText(currentUser->nickName);
        m_login->setIcon(QIcon(roundUserPicture(currentUser->headImgBase64, 60,
                                                QStringLiteral(":/icons/icons/defalut_title_head_img.png"))));
        m_login->setIconSize(QSize(30, 30));
        connect(m_login, &SignInButton::accountWanted, this, &TitleBar::showAccountPopup);
        connect(m_login, &SignInButton::accountNotWanted, this, &TitleBar::hideAccountPopup);
    } else {
        m_login->showSignedOut();
        connect(m_login, &QPushButton::clicked, this, &TitleBar::showLoginDialog);
    }
}

void TitleBar::loginOut()
{
    m_login->showSignedOut();
    m_account->hide();
    service::signOut();
    m_login->disconnect();
    connect(m_login, &QPushButton::clicked, this, &TitleBar::showLoginDialog);
}

void TitleBar::showAccountPopup()
{
    qCDebug(lcService) << "showing the account panel";
    m_account->refresh();
    const QPoint below = m_login->mapToGlobal(QPoint(0, m_login->height()));
    const int distance = (m_account->width() - m_login->width()) / 2;
    m_account->move(below.x() - distance, below.y() + (isSmallScreen ? 0 : 5));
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
    auto *button = qobject_cast<QPushButton *>(sender());
    QWidget *window = this->window();
    if (!window->isWindow())
        return;
    if (button == m_minimize) {
        window->showMinimized();
    } else if (button == m_close) {
        // The window asks about running jobs as it closes; the program then ends with the
        // close button's exit code.
        if (window->close())
            QCoreApplication::exit(1);
    }
}

void TitleBar::showConcatUsDialog()
{
    if (contactMode == QLatin1String("1") || contactMode == QLatin1String("2")) {
        const QUrl url(supportChatUrl);
        if (url.isLocalFile())
            writeHelpPage();
        openOrShow(window(), url);
    } else if (contactMode == QLatin1String("3")) {
        auto *dialog = new ContactUS(nullptr);
        dialog->show();
    }
}

void TitleBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
