#include "service/serviceclient.h"

#include "app/logging.h"
#include "app/mycontext.h"
#include "service/user.h"

#include <QDebug>
#include <QEventLoop>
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

User *currentUser = nullptr;

namespace service {

const QString kSuccessCode = QStringLiteral("0001");
const QString kExpiredCode = QStringLiteral("0014");

namespace {
const QString kProductId = QStringLiteral("10021");
const QString kChannelId = QStringLiteral("10001");
QPointer<QNetworkAccessManager> g_manager;
int g_timeoutMs = 10000;
QString g_specialMusic;

QNetworkAccessManager *manager()
{
    if (!g_manager)
        g_manager = new QNetworkAccessManager(qApp);
    return g_manager;
}

QJsonObject envelope(const QString &serviceName)
{
    return QJsonObject{{QStringLiteral("productId"), kProductId},
                       {QStringLiteral("channelId"), kChannelId},
                       {QStringLiteral("service"), serviceName}};
}

Reply post(const QString &url, const QByteArray &body, const char *contentType)
{
    Reply result;
    const QUrl address(url);
    if (address.host().endsWith(QLatin1String(".invalid"))) {
        // The service has no address yet: nothing is sent.
        qCDebug(lcService) << "request protobufHttp handle errors here" << url << "(no service configured)";
        return result;
    }
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(contentType));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    request.setTransferTimeout(g_timeoutMs);
    QNetworkReply *reply = manager()->post(request, body);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Belt and braces: the transfer time-out covers a silent server, this a stuck DNS.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    guard.start(g_timeoutMs + 1000);
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcService) << "request protobufHttp handle errors here";
        qCDebug(lcService, "request protobufHttp found error ....code: %d %d\n",
               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), int(reply->error()));
        qCDebug(lcService) << reply->errorString();
        reply->deleteLater();
        return result;
    }
    result.networkOk = true;
    result.body = reply->readAll();
    reply->deleteLater();
    result.object = QJsonDocument::fromJson(result.body).object();
    return result;
}

void rememberUser(const QJsonObject &data)
{
    if (currentUser)
        currentUser->deleteLater();
    currentUser = new User;
    currentUser->nickName = data.value(QStringLiteral("nickName")).toString();
    currentUser->headImgBase64 = data.value(QStringLiteral("headImgBase64")).toString();
    currentUser->userId = data.value(QStringLiteral("userId")).toString();
    currentUser->userSystemId = data.value(QStringLiteral("userSystemId")).toString();
    qCDebug(lcService) << "signed in:" << currentUser->nickName << currentUser->userId << currentUser->userSystemId;
}

QString code(const Reply &reply)
{
    const QString errorCode = reply.object.value(QStringLiteral("errorCode")).toString();
    qCDebug(lcService) << "errorcode============:" << errorCode << reply.object.value(QStringLiteral("errorDesc")).toString();
    return errorCode;
}
} // namespace

QString userHost()
{
    const QString configured = qEnvironmentVariable("VELMORA_USER_HOST");
    return configured.isEmpty() ? QStringLiteral("https://user.velmora.invalid") : configured;
}

QString platformHost()
{
    const QString configured = qEnvironmentVariable("VELMORA_PLATFORM_HOST");
    return configured.isEmpty() ? QStringLiteral("https://platform.velmora.invalid") : configured;
}

void setNetworkAccessManager(QNetworkAccessManager *m)
{
    g_manager = m;
}

void setRequestTimeout(int ms)
{
    g_timeoutMs = ms;
}

Reply postJson(const QString &url, const QJsonObject &object)
{
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    qCDebug(lcService).noquote() << "====================" << QString::fromUtf8(body);
    return post(url, body, "application/json");
}

Reply postText(const QString &url, const QByteArray &text)
{
    return post(url, text, "text/plain");
}

QString deviceInfo()
{
    QString mac;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        if (i.isValid() && !i.hardwareAddress().isEmpty())
            mac = i.hardwareAddress();
    QSize screen;
    if (QScreen *s = QGuiApplication::primaryScreen())
        screen = s->virtualGeometry().size();
    return mac + QLatin1Char('|') + QString::number(screen.width()) + QLatin1Char('x')
           + QString::number(screen.height()) + QLatin1Char('|') + appVersion;
}

QString supportSpecialMusicStr()
{
    return g_specialMusic;
}

void appHandshake()
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.init"));
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    const Reply reply = postJson(userHost() + QStringLiteral("/user/init/appinit.html"), body);
    if (!reply.networkOk || code(reply) != kSuccessCode)
        return;
    const QJsonObject data = reply.object.value(QStringLiteral("data")).toObject();
    const QString mode = data.value(QStringLiteral("kefuMode")).toVariant().toString();
    if (mode == QLatin1String("2")) {
        contactMode = mode;
        supportChatUrl = data.value(QStringLiteral("kefuUrl")).toString();
    } else if (mode == QLatin1String("3")) {
        contactMode = mode;
    }
    qCDebug(lcService) << "kefuMode==========:" << contactMode;
    g_specialMusic = data.value(QStringLiteral("supportSpecialMusicStr")).toVariant().toString();
}

void postStartupLog()
{
    const QString line = QStringLiteral("initlog success,") + QStringLiteral("client version:") + appVersion
                         + QLatin1Char(',') + QStringLiteral("supportSpecialMusicStr:") + g_specialMusic;
    const Reply reply = postText(platformHost() + QStringLiteral("/platform/log/commonlog.html"), line.toUtf8());
    qCDebug(lcService) << "result is :" << reply.body;
}

bool tokenSignIn()
{
    const QString token = appSettings()->value(QStringLiteral("tokenId")).toString();
    if (token.isEmpty())
        return false;
    QJsonObject body = envelope(QStringLiteral("brisca.platform.tokenlogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1001"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("tokenId"), token);
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    const Reply reply = postJson(userHost() + QStringLiteral("/user/user/tokenlogin.html"), body);
    if (!reply.networkOk)
        return false;
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return false;
    rememberUser(reply.object.value(QStringLiteral("data")).toObject());
    return true;
}

QString sendVerifyCode(const QString &phone)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.sendverifycode"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("dyData"), QJsonObject{{QStringLiteral("phoneNum"), phone}});
    const Reply reply = postJson(userHost() + QStringLiteral("/user/user/sendverifycode.html"), body);
    if (!reply.networkOk)
        return QStringLiteral("网络异常，请检查网络连接！");
    if (code(reply) == kSuccessCode)
        return QString();
    return reply.object.value(QStringLiteral("errorDesc")).toString();
}

static void storeSignIn(const QJsonObject &data)
{
    rememberUser(data);
    appSettings()->setValue(QStringLiteral("userSystemId"), data.value(QStringLiteral("userSystemId")).toString());
    appSettings()->setValue(QStringLiteral("tokenId"), data.value(QStringLiteral("tokenId")).toString());
    appSettings()->sync();
}

QString phoneSignIn(const QString &phone, const QString &verifyCode)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.phonelogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1000"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("dyData"),
                QJsonObject{{QStringLiteral("phoneNum"), phone}, {QStringLiteral("verifyCode"), verifyCode}});
    const Reply reply = postJson(userHost() + QStringLiteral("/user/user/phonelogin.html"), body);
    if (!reply.networkOk)
        return QStringLiteral("网络异常，请检查网络连接！");
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return reply.object.value(QStringLiteral("errorDesc")).toString();
    storeSignIn(reply.object.value(QStringLiteral("data")).toObject());
    return QString();
}

QString fetchQrCode(const QString &preLoginToken)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.getgongzhongqrcode"));
    body.insert(QStringLiteral("sessionId"), QString());
    body.insert(QStringLiteral("preLoginToken"), preLoginToken);
    const Reply reply = postJson(userHost() + QStringLiteral("/user/user/getgongzhongqrcode.html"), body);
    if (!reply.networkOk)
        return QString();
    return reply.object.value(QStringLiteral("data")).toObject().value(QStringLiteral("qrCode")).toString();
}

bool pollQrSignIn(const QString &preLoginToken)
{
    QJsonObject body = envelope(QStringLiteral("brisca.platform.gongzhongqrcodelogin"));
    body.insert(QStringLiteral("userSystemId"), QStringLiteral("1002"));
    body.insert(QStringLiteral("sessionId"), QString());
    const QString token = appSettings()->value(QStringLiteral("tokenId")).toString();
    if (!token.isEmpty())
        body.insert(QStringLiteral("tokenId"), token);
    body.insert(QStringLiteral("deviceInfo"), deviceInfo());
    body.insert(QStringLiteral("preLoginToken"), preLoginToken);
    const Reply reply = postJson(userHost() + QStringLiteral("/user/user/gongzhongqrcodelogin.html"), body);
    if (!reply.networkOk)
        return false;
    loginErrorCode = code(reply);
    if (loginErrorCode != kSuccessCode)
        return false;
    storeSignIn(reply.object.value(QStringLiteral("data")).toObject());
    return true;
}

void signOut()
{
    if (currentUser) {
        currentUser->deleteLater();
        currentUser = nullptr;
    }
    appSettings()->remove(QStringLiteral("userSystemId"));
    appSettings()->remove(QStringLiteral("tokenId"));
    appSettings()->sync();
}

} // namespace service
