/*
 * Drives the sign-in dialog, the title bar's sign-in button, the account popup and avatar drawing
 * against a FakeService on loopback. initTestCase isolates the user folders, loads resources,
 * applies the NormalLow layout and exports the fake's address; init clears the fake and signs out
 * before each test. A new SignInDialog starts polling at once, so most tests stop its poll timer
 * right away and call its slots directly rather than waiting for timers. The crc32 helper lets
 * avatarPictureKeptInBounds build a PNG header that claims a huge size.
 */
#include "ui/metrics.h"
#include "ui/icons.h"
#include "ui/appstate.h"
#include "shell/startupcontext.h"
#include "shell/startup.h"
#include "service/signindialog.h"
#include "service/signinbutton.h"
#include "service/accountpopup.h"
#include "service/serviceclient.h"
#include "service/user.h"
#include "shell/titlebar.h"
#include "support/fakeservice.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

// The sign-in dialog and the title bar's sign-in button against a fake service.
class TestSignIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void phoneChecks_data();
    void phoneChecks();
    void digitsOnly();
    void countdown();
    void refusedCodeRestoresButton();
    void qrCodeIsDrawn();
    void pollingStopsWithTheDialog();
    void qrSignInShowsUserThenSignOut();
    void avatarPictureKeptInBounds();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeService> m_service;
    QNetworkAccessManager m_manager;
};

void TestSignIn::initTestCase()
{
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    // The layout is applied once, before any widget is built.
    applyLayout(ScreenLayout::NormalLow);
    m_service = std::make_unique<FakeService>();
    qputenv("VELMORA_USER_HOST", m_service->baseUrl().toLatin1());
    service::setNetworkAccessManager(&m_manager);
}

void TestSignIn::init()
{
    m_service->clear();
    service::signOut();
}

// Each row breaks exactly one rule and gives the message shown: "no phone" has a valid code and
// "no code" a valid phone.
void TestSignIn::phoneChecks_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no phone") << "" << "123456" << "请输入手机号！";
    QTest::newRow("10 digits") << "1380013800" << "123456" << "您输入的手机号格式有误！";
    QTest::newRow("no code") << "13800138000" << "" << "请输入验证码！";
    QTest::newRow("5-digit code") << "13800138000" << "12345" << "您输入的验证码有误！";
}

void TestSignIn::phoneChecks()
{
    QFETCH(QString, phone);
    QFETCH(QString, code);
    // Allocated on the heap because onClose ends the dialog's life, as pollingStopsWithTheDialog
    // shows.
    auto *dialog = new SignInDialog(nullptr);
    dialog->pollTimer()->stop();
    QTest::mouseClick(dialog->phoneTab(), Qt::LeftButton);
    QVERIFY(dialog->phonePanel()->isVisibleTo(dialog) && !dialog->qrPanel()->isVisibleTo(dialog));
    dialog->phoneEdit()->setText(phone);
    dialog->codeEdit()->setText(code);
    // Clearing after construction means the check below sees only what onLogin sent.
    m_service->clear();
    dialog->onLogin();
    QTEST(dialog->messageLabel()->text(), "message");
    // A failed local check must not send the phone sign-in request.
    QVERIFY(m_service->requestsTo(QStringLiteral("/user/user/phonelogin.html")).isEmpty());
    dialog->onClose();
}

void TestSignIn::digitsOnly()
{
    SignInDialog dialog(nullptr);
    dialog.pollTimer()->stop();
    dialog.show();
    QTest::keyClicks(dialog.phoneEdit(), QStringLiteral("13a8-0"));
    // Typing "13a8-0" keeps only the digits, so 'a' and '-' are dropped and "1380" remains.
    QCOMPARE(dialog.phoneEdit()->text(), QStringLiteral("1380"));
}

void TestSignIn::countdown()
{
    m_service->answerJson(QStringLiteral("/user/user/sendverifycode.html"), {{QStringLiteral("errorCode"), QStringLiteral("0001")}});
    SignInDialog dialog(nullptr);
    dialog.pollTimer()->stop();
    dialog.phoneEdit()->setText(QStringLiteral("13800138000"));
    // A successful send starts a 60-step countdown at 1000 ms; onTimeOut is called by hand, so one
    // call shows "59S" and 59 more reach zero, which restores the label, re-enables the button and
    // stops the timer.
    dialog.onSendVerifyCode();
    QCOMPARE(dialog.sendButton()->text(), QStringLiteral("60S"));
    QVERIFY(!dialog.sendButton()->isEnabled());
    QVERIFY(dialog.countdownTimer()->isActive());
    QCOMPARE(dialog.countdownTimer()->interval(), 1000);
    dialog.onTimeOut();
    QCOMPARE(dialog.sendButton()->text(), QStringLiteral("59S"));
    for (int i = 0; i < 59; ++i)
        dialog.onTimeOut();
    QCOMPARE(dialog.sendButton()->text(), QStringLiteral("发送验证码"));
    QVERIFY(dialog.sendButton()->isEnabled());
    QVERIFY(!dialog.countdownTimer()->isActive());
}

void TestSignIn::refusedCodeRestoresButton()
{
    // A refused send shows the reply's errorDesc and puts the button back at once, with no
    // countdown.
    m_service->answerJson(QStringLiteral("/user/user/sendverifycode.html"),
                          {{QStringLiteral("errorCode"), QStringLiteral("0009")}, {QStringLiteral("errorDesc"), QStringLiteral("发送太频繁")}});
    SignInDialog dialog(nullptr);
    dialog.pollTimer()->stop();
    dialog.phoneEdit()->setText(QStringLiteral("13800138000"));
    dialog.onSendVerifyCode();
    // The answer arrives while the dialog keeps running.
    QTRY_COMPARE(dialog.messageLabel()->text(), QStringLiteral("发送太频繁"));
    QCOMPARE(dialog.sendButton()->text(), QStringLiteral("发送验证码"));
    QVERIFY(dialog.sendButton()->isEnabled());
}

void TestSignIn::qrCodeIsDrawn()
{
    const QString payload = QStringLiteral("https://mp.example.invalid/q/abc");
    m_service->answerJson(QStringLiteral("/user/user/getgongzhongqrcode.html"),
                          {{QStringLiteral("data"), QJsonObject{{QStringLiteral("qrCode"), payload}}}});
    SignInDialog dialog(nullptr);
    dialog.pollTimer()->stop();
    dialog.refreshQrCode();
    QTRY_VERIFY(!dialog.qrLabel()->pixmap(Qt::ReturnByValue).isNull());
    const QPixmap shown = dialog.qrLabel()->pixmap(Qt::ReturnByValue);
    // Version 2 is 25 modules wide: 150 x 150 pixels, every module a 6 x 6 square.
    QCOMPARE(shown.size(), QSize(150, 150));
    const QImage image = shown.toImage();
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black)); // finder pattern corner, no margin
    // 6 * 7 + 2 = 44 is a pixel in module 7 (pixels 42 to 47), the column just right of the
    // 7-module finder pattern; y = 2 lies in module row 0.
    QCOMPARE(image.pixelColor(6 * 7 + 2, 2), QColor(Qt::white)); // separator column
    const QJsonObject body = m_service->requests().first().json();
    QCOMPARE(body.value(QStringLiteral("preLoginToken")).toString(), dialog.preLoginToken());
    // The token sent must equal the dialog's own, begin with "10021_" and contain no '{'.
    QVERIFY(dialog.preLoginToken().startsWith(QLatin1String("10021_")));
    QVERIFY(!dialog.preLoginToken().contains(QLatin1Char('{')));

    // A service that does not answer: the square says so instead of staying empty.
    FakeService::Answer silent;
    // With the connection refused, the label shows a text and holds no pixmap.
    silent.refuse = true;
    m_service->answer(QStringLiteral("/user/user/getgongzhongqrcode.html"), silent);
    dialog.refreshQrCode();
    QTRY_COMPARE(dialog.qrLabel()->text(), QStringLiteral("服务暂不可用"));
    QVERIFY(dialog.qrLabel()->pixmap(Qt::ReturnByValue).isNull());
}

void TestSignIn::pollingStopsWithTheDialog()
{
    auto *dialog = new SignInDialog(nullptr);
    // A new dialog polls every 2000 ms from the start.
    QCOMPARE(dialog->pollTimer()->interval(), 2000);
    QVERIFY(dialog->pollTimer()->isActive());
    const QString firstToken = dialog->preLoginToken();
    QPointer<SignInDialog> guard(dialog);
    dialog->show();
    dialog->onClose();
    QTRY_VERIFY(guard.isNull());
    m_service->clear();
    // Waiting 2300 ms, longer than one poll interval, shows no poll survives the destroyed dialog.
    QTest::qWait(2300);
    QVERIFY(m_service->requestsTo(QStringLiteral("/user/user/gongzhongqrcodelogin.html")).isEmpty());
    SignInDialog second(nullptr);
    // Every dialog gets a fresh preLoginToken.
    QVERIFY(second.preLoginToken() != firstToken);
}

void TestSignIn::qrSignInShowsUserThenSignOut()
{
    QWidget window;
    auto *bar = new TitleBar(&window);
    QCOMPARE(bar->loginButton()->text(), QStringLiteral("登录"));

    // A 4 x 4 red picture as the service would send it.
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The first poll gets errorCode "0006" and the dialog stays open; the second gets a full
    // sign-in carrying the PNG as base64.
    m_service->answerSequence(QStringLiteral("/user/user/gongzhongqrcodelogin.html"),
        {QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0006")}},
         QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0001")},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("nickName"), QStringLiteral("小明")},
                                                          {QStringLiteral("headImgBase64"), QString::fromLatin1(png.toBase64())},
                                                          {QStringLiteral("userId"), QStringLiteral("42")},
                                                          {QStringLiteral("userSystemId"), QStringLiteral("1002")},
                                                          {QStringLiteral("tokenId"), QStringLiteral("T-QR")}}}}});
    bar->showLoginDialog();
    // showLoginDialog creates the dialog as a child of the bar, which is why findChild finds it.
    auto *dialog = bar->findChild<SignInDialog *>();
    QVERIFY(dialog);
    QPointer<SignInDialog> guard(dialog);
    dialog->pollQrSignIn(); // not yet scanned
    QVERIFY(!guard.isNull());
    dialog->pollQrSignIn(); // scanned and confirmed
    // After the confirmed sign-in the dialog closes itself, the button shows the nick with a 30 x
    // 30 icon, and the token is saved.
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(bar->loginButton()->text(), QStringLiteral("小明"));
    QCOMPARE(bar->loginButton()->iconSize(), QSize(30, 30));
    QCOMPARE(appSettings()->value(QStringLiteral("tokenId")).toString(), QStringLiteral("T-QR"));

    bar->showAccountPopup();
    QCOMPARE(bar->accountPopup()->nickLabel()->text(), QStringLiteral("小明"));
    // Signing out from the popup restores the button's first text, clears the user and the stored
    // token, and hides the popup.
    QTest::mouseClick(bar->accountPopup()->signOutButton(), Qt::LeftButton);
    QCOMPARE(bar->loginButton()->text(), QStringLiteral("登录"));
    QVERIFY(!currentUser);
    QVERIFY(!appSettings()->contains(QStringLiteral("tokenId")));
    QVERIFY(!bar->accountPopup()->isVisible());
}

// Bitwise CRC-32 as PNG stores after each chunk, computed over type and data: start at all ones,
// fold in each byte low bit first, invert at the end.
static quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A picture whose header claims 20000 x 20000 is never decoded (gigabytes); a real
// avatar is drawn, and the same one again comes from the cache.
void TestSignIn::avatarPictureKeptInBounds()
{
    QByteArray ihdr("IHDR");
    // 13 bytes of IHDR data: width and height big-endian, bit depth, colour type, then three zero
    // bytes for compression, filter and interlace.
    QByteArray data(13, '\0');
    qToBigEndian<quint32>(20000, data.data());
    qToBigEndian<quint32>(20000, data.data() + 4);
    data[8] = 8;  // bit depth
    data[9] = 2;  // truecolour
    ihdr += data;
    // The 8-byte PNG signature, then each chunk as length, type, data and the CRC of type plus
    // data.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(13, length.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(ihdr), crc.data());
    png += length + ihdr + crc;
    // An empty data chunk and the end: a reader learns the size from the header alone.
    for (const QByteArray &type : {QByteArray("IDAT"), QByteArray("IEND")}) {
        QByteArray chunkCrc(4, '\0');
        qToBigEndian<quint32>(crc32(type), chunkCrc.data());
        // A zero-length chunk is its length 0, its type and the CRC of the type alone.
        png += QByteArray(4, '\0') + type + chunkCrc;
    }
    QBuffer probe(&png);
    // Qt reads 20000 x 20000 from the header: 400 million pixels, about 1.6 GB at 4 bytes each.
    QCOMPARE(QImageReader(&probe).size(), QSize(20000, 20000)); // a header Qt believes
    const QString fallback = QStringLiteral("default_avatar_small");
    // roundUserPicture must skip decoding such a picture and return the fallback at 60 x 60.
    const QImage refused = roundUserPicture(QString::fromLatin1(png.toBase64()), 60, fallback).toImage();
    QCOMPARE(refused, ui::picture(fallback, QSize(60, 60), 1.0).toImage());

    QImage face(80, 80, QImage::Format_RGB32);
    face.fill(Qt::red);
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    QVERIFY(face.save(&out, "PNG"));
    const QString base64 = QString::fromLatin1(encoded.toBase64());
    // The 80 x 80 red square is scaled to 60 x 60; the centre pixel (30, 30) must stay red.
    const QPixmap first = roundUserPicture(base64, 60, fallback);
    QCOMPARE(first.size(), QSize(60, 60));
    QCOMPARE(first.toImage().pixelColor(30, 30), QColor(Qt::red));
    const QPixmap again = roundUserPicture(base64, 60, fallback);
    QCOMPARE(again.cacheKey(), first.cacheKey()); // the same pixmap, not decoded again
}

QTEST_MAIN(TestSignIn)
#include "tst_signin.moc"
