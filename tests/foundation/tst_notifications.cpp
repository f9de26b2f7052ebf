#include "app/formats.h"
#include "app/paths.h"
#include "pages/isopage.h"
#include "shell/mainwidget.h"
#include "shell/startup.h"
#include "ui/metrics.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/settingwidgets.h"
#include "widgets/filelistarea.h"
#include "widgets/filetable.h"
#include "support/testsupport.h"

#include <QDBusArgument>
#include <QDialog>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

// The end of a job told to the desktop while the window is in the background, and the
// window brought forward by a click on it. The notification service is python3-dbusmock's
// notification_daemon template on a session bus of the test's own.
class TestNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void toldOnlyFromTheBackground_data();
    void toldOnlyFromTheBackground();
    void clickBringsTheWindowForward();
    void withoutAServiceOnlyALogLine();

private:
    struct Notice { QString app, icon, summary, body; QStringList actions; int urgency; uint id; };
    QList<Notice> notices();
    // Makes an ISO of a small folder from the window's ISO tab and waits for its end.
    void makeAnIso(MainWidget &window);
    bool mock(const QString &method, const QVariantList &arguments);
    void startService();
    void stopService();

    QTemporaryDir m_dir;
    QProcess m_bus, m_service;
};

void TestNotifications::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    initPaths();
    fillFormatLists();
    applyLayout(ScreenLayout::NormalLow);
    QVERIFY2(startPrivateBus(m_bus, "DBUS_SESSION_BUS_ADDRESS"), "dbus-daemon (package dbus-daemon) is needed");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestNotifications::stopService()
{
    if (m_service.state() == QProcess::NotRunning)
        return;
    m_service.kill();
    m_service.waitForFinished(5000);
    QTRY_VERIFY_WITH_TIMEOUT(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.Notifications")),
                             5000);
}

void TestNotifications::startService()
{
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                                                         QStringLiteral("--template"),
                                                         QStringLiteral("notification_daemon")});
    QVERIFY(m_service.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(
                                 QStringLiteral("org.freedesktop.Notifications")),
                             20000);
}

void TestNotifications::cleanupTestCase()
{
    m_service.kill();
    m_service.waitForFinished(5000);
    m_bus.kill();
    m_bus.waitForFinished(5000);
}

// A fresh service for each test: it numbers its notifications from 1 again.
void TestNotifications::init()
{
    stopService();
    startService();
}

bool TestNotifications::mock(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QList<TestNotifications::Notice> TestNotifications::notices()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("GetCalls"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    QList<Notice> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return found;
    const QDBusArgument calls = reply.arguments().first().value<QDBusArgument>();
    calls.beginArray();
    uint id = 0;
    while (!calls.atEnd()) {
        quint64 when = 0;
        QString method;
        QVariantList args;
        calls.beginStructure();
        calls >> when >> method >> args;
        calls.endStructure();
        if (method != QLatin1String("Notify") || args.size() != 8)
            continue;
        Notice notice;
        notice.app = args[0].toString();
        notice.icon = args[2].toString();
        notice.summary = args[3].toString();
        notice.body = args[4].toString();
        notice.actions = args[5].toStringList();
        QVariantMap hints;
        args[6].value<QDBusArgument>() >> hints;
        notice.urgency = hints.value(QStringLiteral("urgency")).toInt();
        notice.id = ++id; // the template numbers from 1
        found << notice;
    }
    calls.endArray();
    return found;
}

void TestNotifications::makeAnIso(MainWidget &window)
{
    const QString folder = m_dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/a.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'p'));
    file.close();
    IsoPage *page = window.isoPage();
    page->list()->settings()->exportWidget()->setPath(m_dir.filePath(QStringLiteral("out")));
    QDir().mkpath(m_dir.filePath(QStringLiteral("out")));
    page->clearTable();
    page->onDragAndDrop({QUrl::fromLocalFile(folder)});
    QCOMPARE(page->list()->table()->rowCount(), 1);
    page->list()->settings()->submitButton()->click();
    QVERIFY(page->isBusy());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy(), 30000);
}

void TestNotifications::toldOnlyFromTheBackground_data()
{
    QTest::addColumn<int>("front"); // 0 the window, 1 a dialog of its own, 2 another window
    QTest::newRow("window in front") << 0;
    QTest::newRow("its progress dialog in front") << 1;
    QTest::newRow("another window in front") << 2;
}

void TestNotifications::toldOnlyFromTheBackground()
{
    QFETCH(int, front);
    const bool inFront = front < 2;
    MainWidget window(nullptr);
    QWidget other;
    QDialog own(&window); // as a burn's progress dialog is
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QWidget *active = front == 0 ? static_cast<QWidget *>(&window) : front == 1 ? &own : &other;
    active->show();
    active->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(active));

    makeAnIso(window);
    if (inFront) {
        QTest::qWait(300);
        QVERIFY(notices().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 5000);
    const Notice notice = notices().first();
    QCOMPARE(notice.app, QStringLiteral("Velmora"));
    QCOMPARE(notice.icon, QStringLiteral("velmora"));
    QCOMPARE(notice.summary, QStringLiteral("ISO制作")); // the task, as its tab names it
    QCOMPARE(notice.body, QStringLiteral("ISO制作完成！"));
    QCOMPARE(notice.urgency, 1);
    QVERIFY(notice.actions.contains(QStringLiteral("default")));
}

void TestNotifications::clickBringsTheWindowForward()
{
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    makeAnIso(window);
    QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 5000);
    const uint ours = notices().first().id;

    // Another program's notification clicked: not ours to answer.
    QVERIFY(mock(QStringLiteral("EmitSignal"),
                 {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                  QVariant::fromValue(QVariantList{QVariant::fromValue(ours + 100), QStringLiteral("default")})}));
    QTest::qWait(300);
    QVERIFY(window.isMinimized());

    QVERIFY(mock(QStringLiteral("EmitSignal"),
                 {QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                  QVariant::fromValue(QVariantList{QVariant::fromValue(ours), QStringLiteral("default")})}));
    QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), 5000);
    QVERIFY(window.isVisible());
}

void TestNotifications::withoutAServiceOnlyALogLine()
{
    stopService();
    MainWidget window(nullptr);
    QWidget other;
    window.show();
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no desktop notification service")));
    makeAnIso(window);
    QTest::qWait(500); // the refusal comes back from the bus
    // A second job says nothing more.
    makeAnIso(window);
    QTest::qWait(500);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
