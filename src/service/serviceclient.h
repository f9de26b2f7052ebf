#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class QUrl;

// The requests to the vendor's web service, each one POST of at most 10 seconds. The
// interface uses the forms with a context and a callback: the answer arrives later, the
// window keeps running, and nothing arrives for a context that is gone. The blocking
// forms wait in a local event loop; they are for tests and tools, not the interface.
namespace service {

extern const QString kSuccessCode;  // "0001"
extern const QString kExpiredCode;  // "0014"

// Base addresses ("https://host:port"), from VELMORA_USER_HOST / VELMORA_PLATFORM_HOST.
// The built-in defaults lie under ".invalid", which never resolves: until the real
// service exists no request leaves the machine.
QString userHost();
QString platformHost();
// https, or http on loopback only.
bool isSafeServiceUrl(const QUrl &url);

// Where requests go through; tests hand in their own. Null: a manager of the module.
void setNetworkAccessManager(QNetworkAccessManager *manager);
// Milliseconds before a request counts as a network failure.
void setRequestTimeout(int ms);

struct Reply
{
    bool networkOk = false;
    QJsonObject object; // empty when the body is not a JSON object
    QByteArray body;
};
// A reply above limit bytes counts as a network failure.
Reply postJson(const QString &url, const QJsonObject &object, qint64 limit = 1024 * 1024);
Reply postText(const QString &url, const QByteArray &text);

// MAC|WxH|version, e.g. "00:1A:2B:3C:4D:5E|1920x1080|6.0.0.2".
QString deviceInfo();

void appHandshake();
void postStartupLog();
bool tokenSignIn();
QString sendVerifyCode(const QString &phone);
QString phoneSignIn(const QString &phone, const QString &code);
QString fetchQrCode(const QString &preLoginToken);
bool pollQrSignIn(const QString &preLoginToken);
void signOut();
// A sign-in saved by an older version may be readable by others: closed at start.
void protectSavedSignIn();

void appHandshake(QObject *context, std::function<void()> done);
void postStartupLog(QObject *context, std::function<void()> done);
void tokenSignIn(QObject *context, std::function<void(bool)> done);
void sendVerifyCode(const QString &phone, QObject *context, std::function<void(const QString &)> done);
void phoneSignIn(const QString &phone, const QString &code, QObject *context,
                 std::function<void(const QString &)> done);
void fetchQrCode(const QString &preLoginToken, QObject *context, std::function<void(const QString &)> done);
void pollQrSignIn(const QString &preLoginToken, QObject *context, std::function<void(bool)> done);

// What the handshake kept for the start-up log line.
QString supportSpecialMusicStr();

} // namespace service
