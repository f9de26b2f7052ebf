/*
 * Wraps the vendor web service: every call POSTs a JSON or text body to a host from userHost() or
 * platformHost() and turns the answer into a Reply. Each public call comes in two forms. The
 * blocking form goes through post(), which spins a local event loop. The callback form goes
 * through postAsync(), which hands the Reply to done on the context's thread. Both share send()
 * for the size cap and time-outs, and readReply() for parsing. The handshake fills g_specialMusic
 * and the contact settings. The sign-in calls fill currentUser and loginErrorCode, and phone and
 * QR sign-in also save the token to appSettings().
 */
#include "service/serviceclient.h"
#include "app/translate.h"

#include "app/logging.h"
#include "ui/appstate.h"
#include "service/user.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QHostAddress>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QUrl>

// The signed-in user, or null when nobody is signed in. rememberUser replaces it and signOut
// clears it, and old objects go through deleteLater, so a pointer held elsewhere stays usable
// until control returns to the event loop.
User *currentUser = nullptr;

namespace service {

// Every reply's errorCode string is compared against this; any other value, an empty one included,
// counts as a refusal.
const QString kSuccessCode = QStringLiteral("0001");
const QString kExpiredCode = QStringLiteral("0014");

namespace {
const QString kProductId = QStringLiteral("10021");
const QString kChannelId = QStringLiteral("10001");
// A QPointer turns null when the manager it tracks is destroyed, so manager() then builds a fresh
// one instead of using a dangling pointer.
QPointer<QNetworkAccessManager> g_manager;
// send() reads this when each request starts, so setRequestTimeout changes only requests sent
// afterwards.
int g_timeoutMs = 10000;
// Empty until a handshake succeeds; logLine and supportSpecialMusicStr read it.
QString g_specialMusic;

// Built on first use and parented to qApp, so it lives until the application object goes, unless a
// test has handed in its own.
QNetworkAccessManager *manager()
{
    if (!g_manager)
        g_manager = new QNetworkAccessManager(qApp);
    return g_manager;
}

// Every request body starts with these three keys; each call adds its own fields on top.
QJsonObject envelope(const QString &serviceName)
{
    return QJsonObject{{QStringLiteral("productId"), kProductId},
                       {QStringLiteral("channelId"), kChannelId},
                       {QStringLiteral("service"), serviceName}};
}

// Replies are read up to a sane size: plain answers are small; sign-in answers carry
// the user's picture.
constexpr qint64 kMaxJsonBytes = 1024 * 1024;
// Sign-in replies carry headImgBase64, so token, phone and QR sign-in pass this 5 MiB (5242880
// bytes) cap instead of the 1 MiB default.
constexpr qint64 kMaxPictureReplyBytes = 5 * 1024 * 1024;

// The request as the log may show it: tokens and codes are never written out.
QString loggable(QJsonObject object)
{
    // The object arrives by value, so only this copy is masked and the request actually sent keeps
    // the real values; a key is replaced only when present, never added.
    for (const char *secret : {"tokenId", "verifyCode", "preLoginToken"})
        if (object.contains(QLatin1String(secret)))
            object.insert(QLatin1String(secret), QStringLiteral("<hidden>"));
    // verifyCode also travels nested under dyData in phone sign-in, so the nested object is masked
    // and written back.
    if (object.contains(QStringLiteral("dyData"))) {
        QJsonObject data = object.value(QStringLiteral("dyData")).toObject();
        if (data.contains(QStringLiteral("verifyCode")))
            data.insert(QStringLiteral("verifyCode"), QStringLiteral("<hidden>"));
        object.insert(QStringLiteral("dyData"), data);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool unconfigured(const QUrl &address)
{
    // The built-in defaults end in ".invalid", so until a host is configured every request stops
    // here without touching the network.
    return address.host().endsWith(QLatin1String(".invalid"));
}

QNetworkReply *send(const QString &url, const QByteArray &body, const char *contentType, qint64 limit)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(contentType));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setTransferTimeout(g_timeoutMs);
    QNetworkReply *reply = manager()->post(request, body);
    // A reply bigger than its limit is cut off and counts as a network failure.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        // total is -1 when the server announces no length, and then only the bytes received count.
        // Example: with a limit of 1048576 and a Content-Length of 2000000, the first progress
        // signal already aborts.
        if (received > limit || total > limit) {
            qCWarning(lcService) << "reply larger than" << limit << "bytes refused";
            reply->abort();
        }
    });
    // Belt and braces: the transfer time-out covers a silent server, this a stuck DNS.
    auto *guard = new QTimer(reply);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    // The guard is a child of the reply, so it dies with it. It fires one second after the
    // transfer time-out, at 11000 ms by default, and aborts a request that never got as far as
    // transferring.
    guard->start(g_timeoutMs + 1000);
    return reply;
}

Reply readReply(QNetworkReply *reply, qint64 limit)
{
    Reply result;
    // Aborts from the size check or the guard end up here too, so networkOk stays false for them.
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcService) << "request protobufHttp handle errors here";
        qCDebug(lcService, "request protobufHttp found error ....code: %d %d\n",
               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), int(reply->error()));
        qCDebug(lcService) << reply->errorString();
        return result;
    }
    // Never more than the cap is taken in, whatever the transfer let through.
    const QByteArray body = reply->read(limit + 1);
    if (body.size() > limit) {
        qCWarning(lcService) << "reply larger than" << limit << "bytes refused";
        return result;
    }
    // networkOk is true even when the body is not a JSON object; object is then empty, and code()
    // returns an empty string for it.
    result.networkOk = true;
    result.body = body;
    result.object = QJsonDocument::fromJson(result.body).object();
    return result;
}

Reply post(const QString &url, const QByteArray &body, const char *contentType, qint64 limit = kMaxJsonBytes)
{
    // A Reply() has networkOk false, so callers treat an unconfigured service as a network
    // failure.
    if (unconfigured(QUrl(url))) {
        // The service has no address yet: nothing is sent.
        qCDebug(lcService) << "request protobufHttp handle errors here" << url << "(no service configured)";
        return Reply();
    }
    QNetworkReply *reply = send(url, body, contentType, limit);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would not emit finished again, and exec() would then wait
    // for nothing.
    if (!reply->isFinished())
        loop.exec();
    const Reply result = readReply(reply, limit);
    // The result is copied out before the reply is scheduled for deletion.
    reply->deleteLater();
    return result;
}

// The answer arrives later through done, on context's thread; never when context is
// gone by then (a dialog closed while its request was on the way).
void postAsync(const QString &url, const QByteArray &body, const char *contentType, QObject *context,
               std::function<void(const Reply &)> done, qint64 limit = kMaxJsonBytes)
{
    if (unconfigured(QUrl(url))) {
        qCDebug(lcService) << "request protobufHttp handle errors here" << url << "(no service configured)";
        // Even without a request, done runs later from the event loop and never inside this call,
        // and it is dropped if context is gone by then.
        QTimer::singleShot(0, context, [done] { done(Reply()); });
        return;
    }
    QNetworkReply *reply = send(url, body, contentType, limit);
    // With context as the receiver, Qt drops this connection when context is destroyed, so done is
    // never called for a dead dialog.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done, limit] {
        const Reply result = readReply(reply, limit);
        reply->deleteLater();
        done(result);
    });
    // A reply whose receiver went away is still cleaned up.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

void postJsonAsync(const QString &url, const QJsonObject &object, QObject *context,
                   std::function<void(const Reply &)> done, qint64 limit = kMaxJsonBytes)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Only the masked copy is logged; the body built above holds the real values.
    qCDebug(lcService).noquote() << "====================" << loggable(object);
    postAsync(url, body, "application/json", context, std::move(done), limit);
}

void rememberUser(const QJsonObject &data)
{
    // deleteLater rather than delete, so code still holding the old pointer in this event-loop
    // turn does not touch freed memory.
    if (currentUser)
        currentUser->deleteLater();
    currentUser = new User;
    // A missing key gives an empty string, so a partial answer still yields a User with the fields
    // it had.
    currentUser->nickName = data.value(QStringLiteral("nickName")).toString();
    currentUser->headImgBase64 = data.value(QStringLiteral("headImgBase64")).toString();
    currentUser->userId = data.value(QStringLiteral("userId")).toString();
    currentUser->userSystemId = data.value(QStringLiteral("userSystemId")).toString();
    qCDebug(lcService) << "signed in:" << currentUser->nickName << currentUser->userId << currentUser->userSystemId;
}

QString code(const Reply &reply)
{
    // toString returns empty for a non-string value, so a numeric errorCode such as 1 never equals
    // kSuccessCode.
    const QString errorCode = reply.object.value(QStringLiteral("errorCode")).toString();
    qCDebug(lcService) << "errorcode============:" << errorCode << reply.object.value(QStringLiteral("errorDesc")).toString();
    return errorCode;
}
} // namespace

// A configured address is used when it is https, or plain http on this machine (tests,
// a local proxy); anything else would send tokens in the clear or to who knows what, and
// is treated as no service at all.
static QString acceptedHost(const char *variable, const QString &fallback)
{
    // The variable is read on every call, so the address can change between requests.
    const QString configured = qEnvironmentVariable(variable);
    if (configured.isEmpty())
        return fallback;
    // A refused value falls back to the ".invalid" default, which means nothing is sent at all
    // rather than being sent to the refused host.
    if (!isSafeServiceUrl(QUrl(configured))) {
        qCWarning(lcService) << variable << "refused (https only, or http on loopback):" << configured;
        return fallback;
    }
    return configured;
}

bool isSafeServiceUrl(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(url.host());
    return url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

QString userHost()
{
    return acceptedHost("VELMORA_USER_HOST", QStringLiteral("https://user.velmora.invalid"));
}

QString platformHost()
{
    return acceptedHost("VELMORA_PLATFORM_HOST", QStringLiteral("https://platform.velmora.invalid"));
}

// The manager is not taken over; the QPointer only notices if it is deleted, and manager() then
// builds its own.
void setNetworkAccessManager(QNetworkAccessManager *m)
{
    g_manager = m;
}

void setRequestTimeout(int ms)
{
    g_timeoutMs = ms;
}

Reply postJson(const QString &url, const QJsonObject &object, qint64 limit)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    qCDebug(lcService).noquote() << "====================" << loggable(object);
    return post(url, body, "application/json", limit);
}

Reply postText(const QString &url, const QByteArray &text)
{
    return post(url, text, "text/plain");
}

QString deviceInfo()
{
    QString mac;
    // The loop keeps the last interface with a hardware address, not the first; with none, mac
    // stays empty and the result starts with '|'.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (i.isValid() && !i.hardwareAddress().isEmpty())
            mac = i.hardwareAddress();
    QSize screen;
    // virtualGeometry spans the whole desktop, so two 1920x1080 screens side by side give
    // 3840x1080. Without a primary screen, QSize() leaves width and height at -1, giving "-1x-1".
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->virtualGeometry().size();
    return mac + QLatin1Char('|') + QString::number(screen.width()) + QLatin1Char('x')
           + QString::number(screen.height()) + QLatin1Char('|') + appVersion;
}

QString supportSpecialMusicStr()
{
    return g_specialMusic;
}

static QString handshakeUrl() { return userHost() + QStringLiteral("/user/init/appinit.html"); }

static QJsonObject handshakeBody()
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.init"));
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    return body;
}

static void handshakeResult(const Reply &reply)
{
    // Failed or refused handshakes change nothing, so contactMode, supportChatUrl and
    // g_specialMusic keep their previous values.
    if (!reply.networkOk || code(reply) != kSuccessCode)
        return;
    const QJsonObject data = reply.object.value(QStringLiteral("data")).toObject();
    // Going through QVariant makes a JSON number 2 and the string "2" compare the same.
    const QString mode = data.value(QStringLiteral("kefuMode")).toVariant().toString();
    if (mode == QLatin1String("2")) {
        // The desktop opens this address: only a web page on https (or the local test
        // service) is taken, never a file: or other scheme.
        const QString url = data.value(QStringLiteral("kefuUrl")).toString();
        if (isSafeServiceUrl(QUrl(url))) {
            contactMode = mode;
            supportChatUrl = url;
        } else {
            qCWarning(lcService) << "contact address refused:" << url;
        }
    } else if (mode == QLatin1String("3")) {
        // Mode "3" is kept without any address; for any other mode contactMode is left as it was.
        contactMode = mode;
    }
    qCDebug(lcService) << "kefuMode==========:" << contactMode;
    // Set on every successful handshake, whatever the mode; a missing key empties it.
    g_specialMusic = data.value(QStringLiteral("supportSpecialMusicStr")).toVariant().toString();
}

void appHandshake()
{
    handshakeResult(postJson(handshakeUrl(), handshakeBody()));
}

void appHandshake(QObject *context, std::function<void()> done)
{
    // done runs after handshakeResult, so whoever waits on it sees the updated contact settings.
    postJsonAsync(handshakeUrl(), handshakeBody(), context, [done](const Reply &reply) {
        handshakeResult(reply);
        done();
    });
}

static QString logUrl() { return platformHost() + QStringLiteral("/platform/log/commonlog.html"); }

static QByteArray logLine()
{
    return (QStringLiteral("initlog success,") + QStringLiteral("client version:") + appVersion + QLatin1Char(',')
            + QStringLiteral("supportSpecialMusicStr:") + g_specialMusic)
        .toUtf8();
}

void postStartupLog()
{
    const Reply reply = postText(logUrl(), logLine());
    qCDebug(lcService) << "result is :" << reply.body;
}

void postStartupLog(QObject *context, std::function<void()> done)
{
    postAsync(logUrl(), logLine(), "text/plain", context, [done](const Reply &reply) {
        qCDebug(lcService) << "result is :" << reply.body;
        done();
    });
}

static QJsonObject tokenBody(const QString &token)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.tokenlogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1001"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("tokenId"), token);
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    return body;
}

static QString tokenUrl() { return userHost() + QStringLiteral("/user/user/tokenlogin.html"); }

static bool tokenResult(const Reply &reply)
{
    if (!reply.networkOk)
        return false;
    // loginErrorCode is written only when the service answered, so a network failure leaves the
    // previous code in place.
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return false;
    // The token is already saved, so only the in-memory user is set here; storeSignIn is not
    // needed.
    rememberUser(reply.object.value(QStringLiteral("data")).toObject());
    return true;
}

bool tokenSignIn()
{
    const QString token = appSettings()->value(QStringLiteral("tokenId")).toString();
    // Without a saved token no request is sent and the answer is simply false.
    if (token.isEmpty())
        return false;
    return tokenResult(postJson(tokenUrl(), tokenBody(token), kMaxPictureReplyBytes));
}

void tokenSignIn(QObject *context, std::function<void(bool)> done)
{
    const QString token = appSettings()->value(QStringLiteral("tokenId")).toString();
    if (token.isEmpty()) {
        // Answered from the event loop, as for a real request, so callers see the same ordering
        // either way.
        QTimer::singleShot(0, context, [done] { done(false); });
        return;
    }
    postJsonAsync(
        tokenUrl(), tokenBody(token), context, [done](const Reply &reply) { done(tokenResult(reply)); },
        kMaxPictureReplyBytes);
}

static QString verifyUrl() { return userHost() + QStringLiteral("/user/user/sendverifycode.html"); }

static QJsonObject verifyBody(const QString &phone)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.sendverifycode"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("dyData"), QJsonObject{{QStringLiteral("phoneNum"), phone}});
    return body;
}

static QString verifyResult(const Reply &reply)
{
    // An empty string means success to callers, so both failure paths return text.
    if (!reply.networkOk)
        return Velmora::tr("网络异常，请检查网络连接！");
    if (code(reply) == kSuccessCode)
        return QString();
    // The service's own description is passed through as it is.
    return reply.object.value(QStringLiteral("errorDesc")).toString();
}

QString sendVerifyCode(const QString &phone)
{
    return verifyResult(postJson(verifyUrl(), verifyBody(phone)));
}

void sendVerifyCode(const QString &phone, QObject *context, std::function<void(const QString &)> done)
{
    postJsonAsync(verifyUrl(), verifyBody(phone), context, [done](const Reply &r) { done(verifyResult(r)); });
}

static void storeSignIn(const QJsonObject &data)
{
    rememberUser(data);
    // Only the sign-in forms that produce a new token come here; token sign-in reuses the saved
    // one.
    appSettings()->setValue(QStringLiteral("userSystemId"), data.value(QStringLiteral("userSystemId")).toString());
    appSettings()->setValue(QStringLiteral("tokenId"), data.value(QStringLiteral("tokenId")).toString());
    // sync writes the file first, so the permissions set next apply to a file that holds the
    // token.
    appSettings()->sync();
    protectSavedSignIn();
}

void protectSavedSignIn()
{
    // The token signs the user in: for the user's eyes only.
    if (appSettings()->value(QStringLiteral("tokenId")).toString().isEmpty())
        return;
    // The directory is closed as well, so its listing is limited to the owner too.
    const QFileInfo file(appSettings()->fileName());
    // Because of the short-circuit, the directory is left untouched when the file itself cannot be
    // changed.
    if (!QFile::setPermissions(file.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !QFile::setPermissions(file.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qCWarning(lcService) << "cannot close the saved sign-in to other users:" << file.filePath();
}

static QString phoneUrl() { return userHost() + QStringLiteral("/user/user/phonelogin.html"); }

static QJsonObject phoneBody(const QString &phone, const QString &verifyCode)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.phonelogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1000"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("dyData"),
                QJsonObject{{QStringLiteral("phoneNum"), phone}, {QStringLiteral("verifyCode"), verifyCode}});
    return body;
}

static QString phoneResult(const Reply &reply)
{
    if (!reply.networkOk)
        return Velmora::tr("网络异常，请检查网络连接！");
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return reply.object.value(QStringLiteral("errorDesc")).toString();
    // The token is saved only after the service's success code has been checked.
    storeSignIn(reply.object.value(QStringLiteral("data")).toObject());
    return QString();
}

QString phoneSignIn(const QString &phone, const QString &verifyCode)
{
    return phoneResult(postJson(phoneUrl(), phoneBody(phone, verifyCode), kMaxPictureReplyBytes));
}

void phoneSignIn(const QString &phone, const QString &verifyCode, QObject *context,
                 std::function<void(const QString &)> done)
{
    postJsonAsync(
        phoneUrl(), phoneBody(phone, verifyCode), context, [done](const Reply &r) { done(phoneResult(r)); },
        kMaxPictureReplyBytes);
}

static QString qrUrl() { return userHost() + QStringLiteral("/user/user/getgongzhongqrcode.html"); }

static QJsonObject qrBody(const QString &preLoginToken)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.getgongzhongqrcode"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("preLoginToken"), preLoginToken);
    return body;
}

static QString qrResult(const Reply &reply)
{
    // An empty string also comes from a reply without data.qrCode; the dialog shows its fallback
    // text for either case.
    if (!reply.networkOk)
        return QString();
    return reply.object.value(QStringLiteral("data")).toObject().value(QStringLiteral("qrCode")).toString();
}

QString fetchQrCode(const QString &preLoginToken)
{
    return qrResult(postJson(qrUrl(), qrBody(preLoginToken)));
}

void fetchQrCode(const QString &preLoginToken, QObject *context, std::function<void(const QString &)> done)
{
    postJsonAsync(qrUrl(), qrBody(preLoginToken), context, [done](const Reply &r) { done(qrResult(r)); });
}

static QString pollUrl() { return userHost() + QStringLiteral("/user/user/gongzhongqrcodelogin.html"); }

static QJsonObject pollBody(const QString &preLoginToken)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.gongzhongqrcodelogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1002"));
    body.insert(QStringLiteral("sessionId"), QString());
    const QString token = appSettings()->value(QStringLiteral("tokenId")).toString();
    // The saved token is sent only when one exists; otherwise the key is left out of the body.
    if (!token.isEmpty())
        body.insert(QStringLiteral("tokenId"), token);
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("preLoginToken"), preLoginToken);
    return body;
}

static bool pollResult(const Reply &reply)
{
    if (!reply.networkOk)
        return false;
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return false;
    // QR sign-in saves the token just as phone sign-in does, so the next start can sign in by
    // token.
    storeSignIn(reply.object.value(QStringLiteral("data")).toObject());
    return true;
}

bool pollQrSignIn(const QString &preLoginToken)
{
    return pollResult(postJson(pollUrl(), pollBody(preLoginToken), kMaxPictureReplyBytes));
}

void pollQrSignIn(const QString &preLoginToken, QObject *context, std::function<void(bool)> done)
{
    postJsonAsync(
        pollUrl(), pollBody(preLoginToken), context, [done](const Reply &r) { done(pollResult(r)); },
        kMaxPictureReplyBytes);
}

void signOut()
{
    if (currentUser) {
        // Deleted later and nulled at once, so code checking currentUser sees nobody signed in
        // straight away.
        currentUser->deleteLater();
        currentUser = nullptr;
    }
    // Removing both keys and syncing means the next start finds no token, and tokenSignIn returns
    // false without a request.
    appSettings()->remove(QStringLiteral("userSystemId"));
    appSettings()->remove(QStringLiteral("tokenId"));
    appSettings()->sync();
}

} // namespace service
