/*
 * A modal, frameless sign-in dialog with two panels, QR code and phone, swapped by the two tabs. A
 * preLoginToken made once per dialog is used both to fetch the QR code and, every two seconds, to
 * poll whether someone signed in with it. The phone panel sends a verification code, starts a
 * 60-second countdown on the send button, and then signs in with phone and code. Either success
 * emits loginSuccess and closes; because of WA_DeleteOnClose the dialog is then deleted, and every
 * service callback uses this as its context, so none arrives afterwards.
 */
#include "service/signindialog.h"
#include "app/translate.h"

#include "widgets/styledpaint.h"
#include "ui/icons.h"
#include "ui/metrics.h"
#include "ui/qrimage.h"
#include "ui/style.h"
#include "service/serviceclient.h"
#include "widgets/contactdialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

// The QR label and the loading label get the same fixed size, so swapping one for the other does
// not move the layout.
QSize qrCodeAreaSize()
{
    return isSmallScreen ? QSize(350, 260) : QSize(380, 260);
}

QImage SignInDialog::qrPicture(const QString &payload)
{
    return makeQrImage(payload, 6, 0, 2, 0); // version 2, level L
}

// m_drag is built from m_width, so it relies on m_width being initialised first, which follows the
// members' declaration order.
SignInDialog::SignInDialog(QWidget *parent)
    : QDialog(parent), m_width(contactDialogSize().width()), m_height(contactDialogSize().height()),
      m_drag(0, m_width - 50, 0, 45)
{
    addDialogFrame(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setModal(true);
    // Closing destroys the dialog, so each sign-in attempt gets a new dialog with a new
    // preLoginToken.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *header = new QWidget(this);
    header->setFixedHeight(contactHeaderSize().height());
    header->setObjectName(QStringLiteral("dialogHeader"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 0, 2);
    auto *caption = new QPushButton(ui::icon(QStringLiteral("dialog_caption")),
                                    Velmora::tr("登录"), header);
    caption->setFlat(true);
    caption->setFont(textFont);
    caption->setProperty("look", QStringLiteral("caption"));
    caption->setFixedHeight(contactHeaderSize().height());
    auto *close = new DialogCloseButton(QStringLiteral("close_white"),
                               QStringLiteral("close_dialog"), header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(ui::icon(QStringLiteral("close_dialog")));
    close->setFixedSize(closeButtonSize());
    close->setCursor(Qt::PointingHandCursor);
    close->setProperty("look", QStringLiteral("windowButton"));
    connect(close, &QPushButton::clicked, this, &SignInDialog::onClose);
    headerLayout->addWidget(caption);
    headerLayout->addStretch(2);
    headerLayout->addWidget(close);

    auto *tabs = new QWidget(this);
    auto *tabLayout = new QHBoxLayout(tabs);
    m_wechatTab = new QPushButton(Velmora::tr("微信登录"), tabs);
    m_phoneTab = new QPushButton(Velmora::tr("手机号登录"), tabs);
    for (QPushButton *tab : {m_wechatTab, m_phoneTab}) {
        tab->setFont(textFont);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setProperty("look", QStringLiteral("signInTab"));
        connect(tab, &QPushButton::clicked, this, &SignInDialog::switchPanel);
        tabLayout->addWidget(tab);
    }
    // The "current" property marks the selected tab for the style sheet; switchPanel moves it from
    // one tab to the other.
    m_wechatTab->setProperty("current", true);

    // QR panel
    m_qrPanel = new QWidget(this);
    m_qrPanel->setObjectName(QStringLiteral("qrPanel"));
    auto *qrLayout = new QVBoxLayout(m_qrPanel);
    auto *title = new QLabel(QStringLiteral("Velmora"), m_qrPanel);
    title->setProperty("look", QStringLiteral("text"));
    title->setFont(largeTextFont);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, 30, 0, 10);
    m_qrLabel = new QLabel(m_qrPanel);
    m_qrLabel->setFixedSize(qrCodeAreaSize());
    m_qrLabel->setAlignment(Qt::AlignCenter);
    m_qrLabel->hide();
    m_loadingLabel = new QLabel(m_qrPanel);
    m_loadingLabel->setFixedSize(qrCodeAreaSize());
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    // The turning dots, a frame every 80 ms, each drawn for the label's screen.
    m_loading = new QTimer(this);
    // The frame number counts 0 to 11 and wraps, padded to two digits. Example: after frame 11
    // comes 0, and the picture loaded is "loading/frame00".
    connect(m_loading, &QTimer::timeout, this, [this] {
        static const int frames = 12;
        m_loadingFrame = (m_loadingFrame + 1) % frames;
        m_loadingLabel->setPixmap(ui::picture(QStringLiteral("loading/frame%1").arg(m_loadingFrame, 2, 10, QLatin1Char('0')),
                                              QSize(64, 64), m_loadingLabel->devicePixelRatioF()));
    });
    m_loading->start(80);
    auto *footer = new QWidget(m_qrPanel);
    footer->setObjectName(QStringLiteral("qrFooter"));
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 15, 0, 10);
    footerLayout->setAlignment(Qt::AlignCenter);
    auto *scan = new QLabel(Velmora::tr("微信扫一扫"), footer);
    scan->setProperty("look", QStringLiteral("text"));
    scan->setFont(textFont);
    auto *refresh = new QPushButton(Velmora::tr("无反应?点此刷新"), footer);
    refresh->setFlat(true);
    refresh->setFont(textFont);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setObjectName(QStringLiteral("refreshQr"));
    connect(refresh, &QPushButton::clicked, this, &SignInDialog::refreshQrCode);
    footerLayout->addWidget(scan);
    footerLayout->addWidget(refresh);
    qrLayout->addWidget(title);
    qrLayout->addWidget(m_qrLabel, 0, Qt::AlignCenter);
    qrLayout->addWidget(m_loadingLabel, 0, Qt::AlignCenter);
    qrLayout->addWidget(footer);

    // Phone panel
    m_phonePanel = new QWidget(this);
    m_phonePanel->setObjectName(QStringLiteral("phonePanel"));
    auto *grid = new QGridLayout(m_phonePanel);
    grid->setContentsMargins(10, 30, 10, 0);
    const auto caption2 = [this](const QString &text) {
        auto *label = new QLabel(text, m_phonePanel);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setProperty("look", QStringLiteral("text"));
        label->setFont(textFont);
        return label;
    };
    m_phone = new QLineEdit(m_phonePanel);
    m_phone->setFixedHeight(40);
    m_phone->setProperty("look", QStringLiteral("signInField"));
    m_phone->setPlaceholderText(Velmora::tr("请输入手机号"));
    m_phone->setFont(textFont);
    // Only digits can be typed; the length rule is checked separately in phoneNumberOk.
    m_phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), m_phone));
    m_code = new QLineEdit(m_phonePanel);
    m_code->setFixedHeight(40);
    m_code->setProperty("look", QStringLiteral("signInField"));
    m_code->setPlaceholderText(Velmora::tr("请输入验证码"));
    m_code->setFont(textFont);
    m_send = new QPushButton(Velmora::tr("发送验证码"), m_phonePanel);
    m_send->setFont(textFont);
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setObjectName(QStringLiteral("sendCode"));
    connect(m_send, &QPushButton::clicked, this, &SignInDialog::onSendVerifyCode);
    m_login = new QPushButton(Velmora::tr("登 录"), m_phonePanel);
    m_login->setFixedHeight(50);
    m_login->setFont(textFont);
    m_login->setCursor(Qt::PointingHandCursor);
    m_login->setObjectName(QStringLiteral("phoneSignIn"));
    connect(m_login, &QPushButton::clicked, this, &SignInDialog::onLogin);
    m_message = new QLabel(m_phonePanel);
    m_message->setObjectName(QStringLiteral("signInMessage"));
    m_message->setFont(textFont);
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(caption2(Velmora::tr("手机号：")), 0, 0);
    grid->addWidget(m_phone, 0, 1, 1, 2);
    grid->addWidget(caption2(Velmora::tr("验证码：")), 1, 0);
    grid->addWidget(m_code, 1, 1);
    grid->addWidget(m_send, 1, 2);
    grid->addWidget(m_login, 2, 0, 1, 3);
    grid->addWidget(m_message, 3, 0, 1, 3);
    m_phonePanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(header);
    layout->addWidget(tabs);
    layout->addWidget(m_qrPanel);
    layout->addWidget(m_phonePanel);
    layout->addStretch(1);

    m_countdownTimer = new QTimer(this);
    connect(m_countdownTimer, &QTimer::timeout, this, &SignInDialog::onTimeOut);
    // The same token goes with every QR fetch and every poll of this dialog, so the poll asks
    // about the very code that was shown.
    m_preLoginToken = QStringLiteral("10021_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &SignInDialog::pollQrSignIn);
    // Polling starts at once, even before any QR code is on screen.
    m_pollTimer->start(2000);
    // The fetch starts from the event loop just after construction rather than inside the
    // constructor.
    QTimer::singleShot(10, this, &SignInDialog::refreshQrCode);
}

void SignInDialog::refreshQrCode()
{
    m_qrLabel->hide();
    m_loadingLabel->show();
    // The answer comes later, and never to a dialog the user has closed meanwhile.
    service::fetchQrCode(m_preLoginToken, this, [this](const QString &payload) {
        // An empty payload means no service or no code, and yields a null image, which falls
        // through to the text below.
        const QImage picture = payload.isEmpty() ? QImage() : qrPicture(payload);
        if (!picture.isNull()) {
            m_qrLabel->setPixmap(QPixmap::fromImage(picture));
        } else {
            // No service answered: an empty square would look like a loading fault.
            m_qrLabel->setPixmap(QPixmap());
            m_qrLabel->setText(Velmora::tr("服务暂不可用"));
        }
        m_loadingLabel->hide();
        m_qrLabel->show();
    });
}

void SignInDialog::switchPanel()
{
    // sender() decides the panel: any tab other than m_phoneTab shows the QR panel.
    const bool phone = sender() == m_phoneTab;
    m_phonePanel->setVisible(phone);
    m_qrPanel->setVisible(!phone);
    style::setState(m_phoneTab, "current", phone);
    style::setState(m_wechatTab, "current", !phone);
}

bool SignInDialog::phoneNumberOk()
{
    const QString phone = m_phone->text();
    if (phone.isEmpty()) {
        m_message->setText(Velmora::tr("请输入手机号！"));
        return false;
    }
    // Only the length is checked here, and the validator keeps the text to digits. Example:
    // "1380013800" has 10 digits and is refused.
    if (phone.size() != 11) {
        m_message->setText(Velmora::tr("您输入的手机号格式有误！"));
        return false;
    }
    return true;
}

void SignInDialog::restoreSendButton()
{
    style::setState(m_send, "waiting", false);
    m_send->setEnabled(true);
    m_send->setText(Velmora::tr("发送验证码"));
    m_countdownTimer->stop();
}

void SignInDialog::onSendVerifyCode()
{
    if (!phoneNumberOk())
        return;
    m_message->clear();
    // The button goes into waiting before the service answers. A failure restores it early along
    // with the message, while success leaves the countdown running until it reaches zero.
    m_countdownTimer->start(1000);
    m_countdown = 60;
    m_send->setEnabled(false);
    m_send->setText(QString::number(m_countdown) + QLatin1Char('S'));
    style::setState(m_send, "waiting", true);
    service::sendVerifyCode(m_phone->text(), this, [this](const QString &result) {
        if (!result.isEmpty()) {
            m_message->setText(result);
            restoreSendButton();
        }
    });
}

void SignInDialog::onTimeOut()
{
    // Each one-second tick lowers the count by one, so 60 shows "59S" after the first tick, and
    // reaching 0 brings the button back.
    --m_countdown;
    m_send->setEnabled(false);
    m_send->setText(QString::number(m_countdown) + QLatin1Char('S'));
    if (m_countdown <= 0)
        restoreSendButton();
}

// Only the countdown and poll timers stop here; the loading timer is a child and goes when the
// dialog is deleted.
void SignInDialog::stopTimers()
{
    m_countdownTimer->stop();
    m_pollTimer->stop();
}

void SignInDialog::onLogin()
{
    if (!phoneNumberOk())
        return;
    const QString code = m_code->text();
    if (code.isEmpty()) {
        m_message->setText(Velmora::tr("请输入验证码！"));
        return;
    }
    // Example: "12345" is refused for its length; no other format check is made on the code.
    if (code.size() != 6) {
        m_message->setText(Velmora::tr("您输入的验证码有误！"));
        return;
    }
    m_message->clear();
    service::phoneSignIn(m_phone->text(), code, this, [this](const QString &result) {
        if (!result.isEmpty()) {
            // The dialog stays open with the reason; closing it would hide why it failed.
            m_message->setText(result);
            return;
        }
        // loginSuccess is emitted before accept, so listeners react while the dialog still exists.
        emit loginSuccess();
        accept();
        stopTimers();
        close();
    });
}

void SignInDialog::pollQrSignIn()
{
    // A slow service must not pile up polls: one at a time.
    if (m_polling)
        return;
    // The flag clears only in the callback. Each request ends with an answer or a failure once the
    // time-out has passed, so polling resumes after a slow or silent service.
    m_polling = true;
    service::pollQrSignIn(m_preLoginToken, this, [this](bool signedIn) {
        m_polling = false;
        if (!signedIn)
            return;
        emit loginSuccess();
        stopTimers();
        accept();
        close();
    });
}

void SignInDialog::onClose()
{
    // The timers stop before closing, so no poll starts while the dialog is on its way out.
    stopTimers();
    close();
}

void SignInDialog::mousePressEvent(QMouseEvent *event)
{
    // The press uses the position inside the dialog, while moves below use global positions.
    m_drag.press(this, event->pos());
}

void SignInDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event->globalPos());
}

void SignInDialog::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}
