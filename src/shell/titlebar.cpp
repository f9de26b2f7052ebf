#include "shell/titlebar.h"

#include "app/metrics.h"
#include "app/mycontext.h"
#include "service/myloginbtn.h"
#include "shell/contactus.h"
#include "widgets/styledpaint.h"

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
      m_login(new MyLoginBtn(this)), m_contact(new QPushButton(this)),
      m_minimize(new QPushButton(this)), m_close(new QPushButton(this))
{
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
    m_contact->setText(QStringLiteral("联系客服"));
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
        window->close();
        // The close button ends the whole program at once, whatever else is open.
        std::exit(1);
    }
}

void TitleBar::showConcatUsDialog()
{
    if (contactMode == QLatin1String("1") || contactMode == QLatin1String("2")) {
        const QUrl url(supportChatUrl);
        if (url.isLocalFile())
            writeHelpPage();
        QDesktopServices::openUrl(url);
    } else if (contactMode == QLatin1String("3")) {
        auto *dialog = new ContactUS(nullptr);
        dialog->show();
    }
}

void TitleBar::paintEvent(QPaintEvent *)
{
    paintStyledBackground(this);
}
