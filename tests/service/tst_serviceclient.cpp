/*
 * Exercises the service client against a FakeService whose loopback address is exported in both
 * host variables, so every service:: call lands in its request log. init resets that log and the
 * canned answers, signs out, restores the 10000 ms timeout and resets the shared globals
 * loginErrorCode and contactMode, so each test starts signed out. A test registers answers per
 * path first, then calls a service function, then checks the recorded requests, the globals
 * currentUser, loginErrorCode, contactMode and supportChatUrl, and the settings file. Tests that
 * store a tokenId in appSettings remove it themselves before they end. The last two tests drive
 * StartupContext, whose startupFinished signal marks the end of the service part of start-up.
 */
#include "app/formats.h"
#include "ui/metrics.h"
#include "ui/appstate.h"
#include "shell/startupcontext.h"
#include "service/serviceclient.h"
#include "service/user.h"
#include "support/fakeservice.h"
#include "support/testsupport.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QtTest>

using Call = std::function<void()>;
// Call wraps one service invocation so a data row can carry it; declaring it and
// FakeService::Answer as metatypes is what lets QTest hold them as column values.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(FakeService::Answer)

static QJsonObject ok(const QJsonObject &data = {})
{
    // Builds the reply envelope the tests use for an accepted request, errorCode "0001" with the
    // payload under data; with no argument the payload is an empty object.
    return {{QStringLiteral("errorCode"), QStringLiteral("0001")}, {QStringLiteral("errorDesc"), QStringLiteral("ok")},
            {QStringLiteral("data"), data}};
}

// Builds a sign-in payload whose userId is derived from the nick, e.g. "first" gives "u-first";
// the picture field is empty unless a test overwrites it, as repliesAndSecretsKeptInBounds does.
static QJsonObject signedInData(const QString &nick, const QString &token)
{
    return {{QStringLiteral("nickName"), nick}, {QStringLiteral("headImgBase64"), QString()},
            {QStringLiteral("userId"), QString(QStringLiteral("u-") + nick)}, {QStringLiteral("userSystemId"), QStringLiteral("1000")},
            {QStringLiteral("tokenId"), token}};
}

// The service requests against a fake service on 127.0.0.1.
class TestServiceClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void requestBodies_data();
    void requestBodies();
    void noTokenSendsNothing();
    void expiredToken();
    void handshakeModes_data();
    void handshakeModes();
    void serviceAddresses_data();
    void serviceAddresses();
    void repliesAndSecretsKeptInBounds();
    void phoneSignInRefused();
    void secondSignInReplacesFirst();
    void networkFailures_data();
    void networkFailures();
    void unconfiguredServiceSendsNothing();
    void startupSequence();
    void silentServiceNeverFreezesStartup();

private:
    // Holds the isolated home folder for the whole run, so the settings file written by
    // appSettings stays inside it until the fixture is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<FakeService> m_service;
    // Handed to the service layer in initTestCase; it is owned here, so it outlives every request
    // the tests make.
    QNetworkAccessManager m_manager;
};

// The order matters: user folders are isolated before anything touches appSettings, and the fake
// is started before its address is exported; both host variables name the same fake, so user and
// platform paths share one request log.
void TestServiceClient::initTestCase()
{
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    m_service = std::make_unique<FakeService>();
    qputenv("VELMORA_USER_HOST", m_service->baseUrl().toLatin1());
    qputenv("VELMORA_PLATFORM_HOST", m_service->baseUrl().toLatin1());
    service::setNetworkAccessManager(&m_manager);
}

// Runs before every test, so no test sees answers, requests or a signed-in user left by the one
// before.
void TestServiceClient::init()
{
    m_service->clear();
    service::signOut();
    // Tests that lower the timeout, such as networkFailures, rely on this reset instead of
    // restoring it themselves.
    service::setRequestTimeout(10000);
    // These are the values the tests compare against as unchanged; handshakeModes expects
    // contactMode "1" whenever a reply's mode is not adopted.
    loginErrorCode = QStringLiteral("-1");
    contactMode = QStringLiteral("1");
}

// Each row gives a call, the one path it must reach, the exact set of top-level JSON keys of the
// body, and the expected value of its service field.
void TestServiceClient::requestBodies_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("serviceName");
    // The three keys every body carries; each row adds the keys that only its request sends.
    const QStringList base{"productId", "channelId", "service"};
    QTest::newRow("handshake") << Call([] { service::appHandshake(); }) << "/user/init/appinit.html"
                               << base + QStringList{"deviceInfo"} << "brisca.platform.init";
    // tokenSignIn sends nothing without a stored token (see noTokenSendsNothing), so the row
    // stores one around the call and removes it afterwards.
    QTest::newRow("token sign-in") << Call([] {
        appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("T1"));
        service::tokenSignIn();
        appSettings()->remove(QStringLiteral("tokenId"));
    }) << "/user/user/tokenlogin.html" << base + QStringList{"userSystemId", "sessionId", "tokenId", "deviceInfo"}
       << "brisca.platform.tokenlogin";
    QTest::newRow("verification code") << Call([] { service::sendVerifyCode(QStringLiteral("13800138000")); })
                                       << "/user/user/sendverifycode.html" << base + QStringList{"sessionId", "deviceInfo", "dyData"}
                                       << "brisca.platform.sendverifycode";
    QTest::newRow("phone sign-in") << Call([] { service::phoneSignIn(QStringLiteral("13800138000"), QStringLiteral("123456")); })
                                   << "/user/user/phonelogin.html"
                                   << base + QStringList{"userSystemId", "sessionId", "deviceInfo", "dyData"}
                                   << "brisca.platform.phonelogin";
    QTest::newRow("QR code") << Call([] { service::fetchQrCode(QStringLiteral("10021_x")); })
                             << "/user/user/getgongzhongqrcode.html" << base + QStringList{"sessionId", "preLoginToken"}
                             << "brisca.platform.getgongzhongqrcode";
    QTest::newRow("QR poll") << Call([] { service::pollQrSignIn(QStringLiteral("10021_x")); })
                             << "/user/user/gongzhongqrcodelogin.html"
                             << base + QStringList{"userSystemId", "sessionId", "deviceInfo", "preLoginToken"}
                             << "brisca.platform.gongzhongqrcodelogin";
}

void TestServiceClient::requestBodies()
{
    QFETCH(Call, call);
    QFETCH(QString, path);
    QFETCH(QStringList, keys);
    call();
    const QList<FakeService::Request> sent = m_service->requestsTo(path);
    // Exactly one request per call: a retry or a duplicate send would fail here.
    QCOMPARE(sent.size(), 1);
    const FakeService::Request &request = sent.first();
    QCOMPARE(request.contentType, QByteArray("application/json"));
    // Re-serialising the body compactly must give the very same bytes, so the client has to send
    // compact JSON with no extra whitespace.
    QCOMPARE(QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact), request.body);
    const QJsonObject body = request.json();
    // Both lists are sorted so key order doesn't matter, while a missing or an extra key still
    // fails the comparison.
    QStringList got = body.keys();
    std::sort(got.begin(), got.end());
    std::sort(keys.begin(), keys.end());
    QCOMPARE(got, keys);
    QCOMPARE(body.value(QStringLiteral("productId")).toString(), QStringLiteral("10021"));
    QCOMPARE(body.value(QStringLiteral("channelId")).toString(), QStringLiteral("10001"));
    QTEST(body.value(QStringLiteral("service")).toString(), "serviceName");
    // No test here has a session, so whenever sessionId is sent it must be the empty string.
    if (body.contains(QStringLiteral("sessionId")))
        QCOMPARE(body.value(QStringLiteral("sessionId")).toString(), QString());
    if (body.contains(QStringLiteral("deviceInfo"))) {
        const QStringList parts = body.value(QStringLiteral("deviceInfo")).toString().split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+x\\d+$")).match(parts[1]).hasMatch());
        QCOMPARE(parts[2], QStringLiteral("6.0.0.2"));
    }
}

void TestServiceClient::noTokenSendsNothing()
{
    // With no tokenId in settings, tokenSignIn returns false before any network traffic.
    QVERIFY(!service::tokenSignIn());
    QVERIFY(m_service->requests().isEmpty());
}

// A refused token sign-in stores the reply's errorCode in loginErrorCode and leaves no user, and
// the request must still have carried the stored token.
void TestServiceClient::expiredToken()
{
    appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("old"));
    m_service->answerJson(QStringLiteral("/user/user/tokenlogin.html"),
                          {{QStringLiteral("errorCode"), QStringLiteral("0014")}, {QStringLiteral("errorDesc"), QStringLiteral("expired")}});
    QVERIFY(!service::tokenSignIn());
    QCOMPARE(loginErrorCode, QStringLiteral("0014"));
    QVERIFY(!currentUser);
    QCOMPARE(m_service->requestsTo(QStringLiteral("/user/user/tokenlogin.html")).first().json()
                 .value(QStringLiteral("tokenId")).toString(), QStringLiteral("old"));
    appSettings()->remove(QStringLiteral("tokenId"));
}

// mode and url go into the handshake reply; the expected columns give contactMode and
// supportChatUrl after it.
void TestServiceClient::handshakeModes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expectedMode");
    QTest::addColumn<QString>("expectedUrl");
    const QString chat = QStringLiteral("https://chat.example.invalid/kefu");
    // Only mode "2" with an https address replaces supportChatUrl; a file: address or plain http
    // off loopback refuses the whole reply, leaving mode "1" and the seeded URL, while "3" is
    // adopted without touching the URL.
    QTest::newRow("2 replaces the address") << "2" << chat << "2" << chat;
    QTest::newRow("2 with a file: address is refused") << "2" << "file:///etc/passwd" << "1" << "file:///help";
    QTest::newRow("2 with plain http elsewhere is refused") << "2" << "http://chat.example.com/k" << "1" << "file:///help";
    QTest::newRow("3") << "3" << chat << "3" << "file:///help";
    QTest::newRow("4 changes nothing") << "4" << chat << "1" << "file:///help";
    QTest::newRow("empty changes nothing") << "" << chat << "1" << "file:///help";
}

void TestServiceClient::handshakeModes()
{
    QFETCH(QString, mode);
    QFETCH(QString, url);
    // Seeded on every row so that a replaced address can be told apart from an untouched one.
    supportChatUrl = QStringLiteral("file:///help");
    m_service->answerJson(QStringLiteral("/user/init/appinit.html"),
                          ok({{QStringLiteral("kefuMode"), mode},
                              {QStringLiteral("kefuUrl"), url},
                              {QStringLiteral("supportSpecialMusicStr"), QStringLiteral("kgm,ncm")}}));
    service::appHandshake();
    QTEST(contactMode, "expectedMode");
    QTEST(supportChatUrl, "expectedUrl");
    // postStartupLog reports the supportSpecialMusicStr value the handshake received, so it must
    // run after appHandshake; the value "kgm,ncm" appears verbatim at the end of the plain-text
    // body.
    service::postStartupLog();
    const QList<FakeService::Request> log = m_service->requestsTo(QStringLiteral("/platform/log/commonlog.html"));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().contentType, QByteArray("text/plain"));
    QCOMPARE(QString::fromUtf8(log.first().body),
             QStringLiteral("initlog success,client version:6.0.0.2,supportSpecialMusicStr:kgm,ncm"));
}

void TestServiceClient::serviceAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https") << "https://user.example.com:8443" << true;
    QTest::newRow("http on loopback") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http on localhost") << "http://localhost:8080" << true;
    QTest::newRow("http elsewhere") << "http://user.example.com" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("ftp") << "ftp://example.com" << false;
    QTest::newRow("no scheme") << "user.example.com" << false;
}

void TestServiceClient::serviceAddresses()
{
    QFETCH(QString, url);
    // "user.example.com" with no scheme parses as a relative URL with an empty scheme, which the
    // check must refuse.
    QTEST(service::isSafeServiceUrl(QUrl(url)), "safe");
}

// Oversized replies are cut off; tokens and codes never reach the log; the stored token
// is readable by the user only.
void TestServiceClient::repliesAndSecretsKeptInBounds()
{
    // 6 * 1024 * 1024 bytes of padding push this token sign-in reply past the largest size
    // allowed, so even with errorCode "0001" the sign-in must fail and leave no user.
    FakeService::Answer huge;
    huge.body = "{\"errorCode\":\"0001\",\"data\":{\"pad\":\"" + QByteArray(6 * 1024 * 1024, 'x') + "\"}}";
    m_service->answer(QStringLiteral("/user/user/tokenlogin.html"), huge);
    appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("T-secret"));
    QVERIFY(!service::tokenSignIn());
    QVERIFY(!currentUser);

    // Plain answers stop at 1 MB; sign-in answers, which carry the picture, at 5 MB.
    const QString twoMegabytes(2 * 1024 * 1024, QLatin1Char('A'));
    m_service->answerJson(QStringLiteral("/user/user/getgongzhongqrcode.html"),
                          ok(QJsonObject{{QStringLiteral("qrCode"), QStringLiteral("Q")}, {QStringLiteral("pad"), twoMegabytes}}));
    // The 2 MB padding exceeds the limit for plain answers, so the fetch yields an empty string
    // even though the reply carries qrCode "Q".
    QCOMPARE(service::fetchQrCode(QStringLiteral("p")), QString());
    QJsonObject withPicture = signedInData(QStringLiteral("pic"), QStringLiteral("T-pic"));
    withPicture.insert(QStringLiteral("headImgBase64"), twoMegabytes);
    m_service->answerJson(QStringLiteral("/user/user/tokenlogin.html"), ok(withPicture));
    // The same 2 MB inside a sign-in reply stays under its larger limit, so the sign-in succeeds
    // and the picture is kept whole.
    QVERIFY(service::tokenSignIn());
    QVERIFY(currentUser);
    QCOMPARE(currentUser->headImgBase64.size(), twoMegabytes.size());

    // Static because the handler is a lambda without captures, converted to a plain function
    // pointer, so it can reach only static storage.
    static QStringList captured;
    captured.clear();
    // Turns on the debug output of the velmora.service category so the request log lines are
    // produced while the handler captures them.
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.service.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
        captured << m;
    });
    m_service->answerJson(QStringLiteral("/user/user/phonelogin.html"), ok(signedInData(QStringLiteral("me"), QStringLiteral("T-new"))));
    QCOMPARE(service::phoneSignIn(QStringLiteral("13800138000"), QStringLiteral("654321")), QString());
    QVERIFY(!service::pollQrSignIn(QStringLiteral("10021_pre")));
    // The previous handler and the filter rules are restored before any check, so a failing check
    // cannot leave the capture in place.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    const QString log = captured.join(QLatin1Char('\n'));
    // "<hidden>" shows that logging did happen with masked values; the loop then shows that the
    // verify code, both tokens and the preLoginToken never appear.
    QVERIFY(log.contains(QStringLiteral("<hidden>")));
    for (const char *secret : {"654321", "T-secret", "T-new", "10021_pre"})
        QVERIFY2(!log.contains(QLatin1String(secret)), secret);

    // Group and other bits; masking a file's permissions with them must give the empty set, i.e.
    // access for the owner only.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(appSettings()->fileName()) & others, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(QFileInfo(appSettings()->fileName()).path()) & others, QFileDevice::Permissions());

    // A sign-in an older version saved open to others is closed at the next start.
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther;
    // open is owner read/write plus read for group and others; the folder also gets all three
    // execute bits, so protectSavedSignIn must strip the group and other bits from both file and
    // folder.
    QVERIFY(QFile::setPermissions(appSettings()->fileName(), open));
    QVERIFY(QFile::setPermissions(QFileInfo(appSettings()->fileName()).path(), open | QFileDevice::ExeOwner
                                                                                    | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    service::protectSavedSignIn();
    QCOMPARE(QFile::permissions(appSettings()->fileName()) & others, QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(QFileInfo(appSettings()->fileName()).path()) & others, QFileDevice::Permissions());
}

// A refused phone sign-in returns the reply's errorDesc as the message to show, keeps its
// errorCode, and saves neither tokenId nor userSystemId.
void TestServiceClient::phoneSignInRefused()
{
    m_service->answerJson(QStringLiteral("/user/user/phonelogin.html"),
                          {{QStringLiteral("errorCode"), QStringLiteral("0007")}, {QStringLiteral("errorDesc"), QStringLiteral("验证码已过期")}});
    QCOMPARE(service::phoneSignIn(QStringLiteral("13800138000"), QStringLiteral("123456")), QStringLiteral("验证码已过期"));
    QCOMPARE(loginErrorCode, QStringLiteral("0007"));
    QVERIFY(!currentUser);
    QVERIFY(!appSettings()->contains(QStringLiteral("tokenId")));
    QVERIFY(!appSettings()->contains(QStringLiteral("userSystemId")));
    // init emptied the request log and this test sends one request, so the first recorded request
    // is the phone sign-in; phone and code travel nested inside dyData.
    const QJsonObject dyData = m_service->requests().first().json().value(QStringLiteral("dyData")).toObject();
    QCOMPARE(dyData.value(QStringLiteral("phoneNum")).toString(), QStringLiteral("13800138000"));
    QCOMPARE(dyData.value(QStringLiteral("verifyCode")).toString(), QStringLiteral("123456"));
}

// A QR sign-in after a phone sign-in replaces currentUser, destroys the first User and overwrites
// the stored token.
void TestServiceClient::secondSignInReplacesFirst()
{
    m_service->answerJson(QStringLiteral("/user/user/phonelogin.html"), ok(signedInData(QStringLiteral("first"), QStringLiteral("T-1"))));
    QCOMPARE(service::phoneSignIn(QStringLiteral("13800138000"), QStringLiteral("123456")), QString());
    QPointer<User> first = currentUser;
    m_service->answerJson(QStringLiteral("/user/user/gongzhongqrcodelogin.html"), ok(signedInData(QStringLiteral("second"), QStringLiteral("T-2"))));
    QVERIFY(service::pollQrSignIn(QStringLiteral("10021_abc")));
    QCOMPARE(currentUser->nickName, QStringLiteral("second"));
    // QTRY_VERIFY keeps the event loop turning, so the first User may be destroyed after
    // pollQrSignIn has returned.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(appSettings()->value(QStringLiteral("tokenId")).toString(), QStringLiteral("T-2"));
    // The poll carried the token stored by the first sign-in.
    QCOMPARE(m_service->requestsTo(QStringLiteral("/user/user/gongzhongqrcodelogin.html")).first().json()
                 .value(QStringLiteral("tokenId")).toString(), QStringLiteral("T-1"));
    // Signing out clears both the current user and the stored token.
    service::signOut();
    QVERIFY(!currentUser);
    QVERIFY(!appSettings()->contains(QStringLiteral("tokenId")));
}

void TestServiceClient::networkFailures_data()
{
    QTest::addColumn<FakeService::Answer>("answer");
    QTest::addColumn<QString>("verifyResult");
    const QString offline = QStringLiteral("网络异常，请检查网络连接！");
    // A refused connection and a reply delayed 3000 ms past the 500 ms timeout both yield the
    // offline message; malformed JSON yields an empty string instead.
    QTest::newRow("refused") << FakeService::Answer{"", 0, true} << offline;
    QTest::newRow("too slow") << FakeService::Answer{"{\"errorCode\":\"0001\"}", 3000, false} << offline;
    QTest::newRow("broken JSON") << FakeService::Answer{"{errorCode: 0001", 0, false} << QString(); // errorDesc of an empty object
}

void TestServiceClient::networkFailures()
{
    QFETCH(FakeService::Answer, answer);
    service::setRequestTimeout(500);
    m_service->answer(QStringLiteral("/user/user/sendverifycode.html"), answer);
    m_service->answer(QStringLiteral("/user/user/tokenlogin.html"), answer);
    QElapsedTimer clock;
    clock.start();
    QTEST(service::sendVerifyCode(QStringLiteral("13800138000")), "verifyResult");
    // Staying under 2500 ms shows the 3000 ms reply was abandoned at the timeout, not waited for.
    QVERIFY(clock.elapsed() < 2500);
    // Token sign-in gets the same answer; every one of these failures must leave no user.
    appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("T"));
    QVERIFY(!service::tokenSignIn());
    appSettings()->remove(QStringLiteral("tokenId"));
    QVERIFY(!currentUser);
}

void TestServiceClient::unconfiguredServiceSendsNothing()
{
    // Without the variable the user host falls back to an address containing ".invalid"; the
    // client must give the offline message within 200 ms and record no request.
    qunsetenv("VELMORA_USER_HOST");
    QVERIFY(service::userHost().contains(QLatin1String(".invalid")));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(service::sendVerifyCode(QStringLiteral("13800138000")), QStringLiteral("网络异常，请检查网络连接！"));
    QVERIFY(clock.elapsed() < 200);
    QVERIFY(m_service->requests().isEmpty());
    // Restored for the tests that follow, which all expect the fake's address.
    qputenv("VELMORA_USER_HOST", m_service->baseUrl().toLatin1());
}

void TestServiceClient::startupSequence()
{
    // With a stored token the service confirms, start-up signs the user in and the
    // housekeeping runs; its work shows in res/codec.
    const QString codec = QCoreApplication::applicationDirPath() + QStringLiteral("/res/codec");
    // res/codec beside the test executable gets an empty file; its removal is the sign that
    // housekeeping ran.
    QDir().mkpath(codec);
    QFile(codec + QStringLiteral("/leftover")).open(QIODevice::WriteOnly);
    appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("T-9"));
    m_service->answerJson(QStringLiteral("/user/init/appinit.html"), ok({{QStringLiteral("kefuMode"), QStringLiteral("3")}}));
    m_service->answerJson(QStringLiteral("/user/user/tokenlogin.html"), ok(signedInData(QStringLiteral("back"), QString())));
    StartupContext context;
    QSignalSpy finished(&context, &StartupContext::startupFinished);
    // init returns before the service part is done; the spy waits up to 15 s for startupFinished.
    context.init();
    // The service part runs beside the window; its end is announced.
    QVERIFY(finished.wait(15000));
    QStringList paths;
    for (const FakeService::Request &r : m_service->requests())
        paths << r.path;
    // Start-up must send the handshake, then the start-up log, then the token sign-in, in this
    // order and nothing else.
    QCOMPARE(paths, (QStringList{"/user/init/appinit.html", "/platform/log/commonlog.html", "/user/user/tokenlogin.html"}));
    QCOMPARE(contactMode, QStringLiteral("3"));
    QVERIFY(currentUser);
    QCOMPARE(currentUser->nickName, QStringLiteral("back"));
    QVERIFY(videoBurnFormats.contains(QStringLiteral("mp4")));
    // Polled, since the file may be removed only after startupFinished has been emitted.
    QTRY_VERIFY(!QFileInfo::exists(codec + QStringLiteral("/leftover")));

    // Refused: no housekeeping in this run.
    service::signOut();
    appSettings()->setValue(QStringLiteral("tokenId"), QStringLiteral("T-9"));
    QFile(codec + QStringLiteral("/leftover")).open(QIODevice::WriteOnly);
    m_service->answerJson(QStringLiteral("/user/user/tokenlogin.html"), {{QStringLiteral("errorCode"), QStringLiteral("0014")}});
    StartupContext again;
    QSignalSpy finishedAgain(&again, &StartupContext::startupFinished);
    again.init();
    QVERIFY(finishedAgain.wait(15000));
    QCOMPARE(loginErrorCode, QStringLiteral("0014"));
    // Gives the housekeeping 300 ms in which it would have removed the file, so the check that
    // follows proves it did not run.
    QTest::qWait(300);
    QVERIFY(QFileInfo::exists(codec + QStringLiteral("/leftover")));
    appSettings()->remove(QStringLiteral("tokenId"));
}

// A service that keeps every request waiting: start-up returns at once, the event loop
// keeps turning, and the start-up ends when the requests time out.
void TestServiceClient::silentServiceNeverFreezesStartup()
{
    // The appinit reply is delayed 60000 ms, far past the 1500 ms timeout, so only the timeout can
    // end the start-up.
    service::setRequestTimeout(1500);
    FakeService::Answer slow;
    slow.delayMs = 60000;
    slow.body = "{}";
    m_service->answer(QStringLiteral("/user/init/appinit.html"), slow);
    StartupContext context;
    QSignalSpy finished(&context, &StartupContext::startupFinished);
    // A 50 ms ticker counts event loop turns; at least 20 ticks, about a second, shows the loop
    // was not blocked during the wait.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    context.init();
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(finished.wait(15000));
    // At least 1400 ms, a little under the 1500 ms timeout, shows the end came from the timeout
    // and not from an early abort.
    QVERIFY(clock.elapsed() >= 1400);
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    service::setRequestTimeout(10000);
}

// Creates the application object and runs the private slots in their declared order; the moc
// include is needed because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestServiceClient)
#include "tst_serviceclient.moc"
