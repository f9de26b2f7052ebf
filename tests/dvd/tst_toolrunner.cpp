#include "tools/toolrunner.h"

#include <QProcess>
#include <QtTest>

#include <unistd.h>

// Running external tools: found, started, waited for, judged by their exit code only.
class TestToolRunner : public QObject
{
    Q_OBJECT
private slots:
    void exitCodeDecides();
    void missingToolFailsAfterSuccess();
    void standardInputIsClosed();
    void overlongRunIsKilled();
    void stalledToolIsStopped();
    void bundledToolWins_data();
    void bundledToolWins();
    void toolEndsWithItsStarter();
};

// A process's state letter from /proc ('Z' for one that ended and awaits its parent);
// 0 when there is no such process.
static char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// No tool outlives what started it: when the starting thread ends (as when the program
// crashes or is killed), the tool is sent SIGTERM.
void TestToolRunner::toolEndsWithItsStarter()
{
    tools::ToolProcess *orphan = nullptr;
    qint64 pid = 0;
    QThread *starter = QThread::create([&orphan, &pid] {
        orphan = new tools::ToolProcess;
        orphan->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        if (orphan->waitForStarted(5000))
            pid = orphan->processId();
    });
    starter->start();
    QVERIFY(starter->wait(10000));
    delete starter;
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == 'Z' || processState(pid) == 0, 5000);
    delete orphan;
}

void TestToolRunner::exitCodeDecides()
{
    tools::ToolProcess process;
    QVERIFY(tools::run(&process, QStringLiteral("true"), {}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("false"), {}, "test:"));
    QVERIFY(tools::run(&process, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, "test:"));
}

void TestToolRunner::missingToolFailsAfterSuccess()
{
    // The same process object ran a successful tool before: its exit code must not count.
    tools::ToolProcess process;
    QVERIFY(tools::run(&process, QStringLiteral("true"), {}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("no-such-tool-velmora"), {}, "test:"));
}

void TestToolRunner::standardInputIsClosed()
{
    // cat would wait for input forever if the channel were left open.
    tools::ToolProcess process;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(tools::run(&process, QStringLiteral("cat"), {}, "test:"));
    QVERIFY(clock.elapsed() < 10000);
}

void TestToolRunner::overlongRunIsKilled()
{
    tools::setFinishTimeout(500);
    tools::ToolProcess process;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!tools::run(&process, QStringLiteral("sleep"), {QStringLiteral("30")}, "test:"));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(process.state(), QProcess::NotRunning);
    tools::setFinishTimeout(30000000);
}

// A burner looping on a stuck drive prints all the while and never moves on: its
// progress standing still is what stops it, not silence.
void TestToolRunner::stalledToolIsStopped()
{
    // Three seconds of patience; the tool makes progress every 0.1 s for longer.
    tools::setStallTimeout(3000);
    struct Restore { ~Restore() { tools::setStallTimeout(600000); } } restore;
    tools::ToolProcess process;
    double progress = 0.0;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        progress += process.readAllStandardOutput().count("% done");
    });
    bool stalled = false;
    QElapsedTimer clock;
    clock.start();
    // Progress for four seconds, then the same complaint over and over.
    QVERIFY(!tools::run(&process, QStringLiteral("sh"),
                        {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt 40 ]; do i=$((i+1)); echo \"$i% done\"; sleep 0.1; done; "
                                                              "while :; do echo 'the LUN appears to be stuck'; sleep 0.05; done")},
                        "test:", {}, [&] { return progress; }, &stalled));
    QVERIFY(stalled);
    QCOMPARE(progress, 40.0); // moving progress kept it going past the stall time
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(process.state(), QProcess::NotRunning);
    // A tool that finishes is not stalled, however still its progress.
    QVERIFY(tools::run(&process, QStringLiteral("true"), {}, "test:", {}, [] { return 0.0; }, &stalled));
    QVERIFY(!stalled);
}

void TestToolRunner::bundledToolWins_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("used");
    QTest::newRow("ours, closed to others") << "ours" << true;
    QTest::newRow("writable by everyone") << "open-file" << false;
    QTest::newRow("its folder writable by everyone") << "open-folder" << false;
    QTest::newRow("another user's") << "other-user" << false;
}

// A tool beside the program wins over the system's, but only one nobody else could have
// put there.
void TestToolRunner::bundledToolWins()
{
    QFETCH(QString, owner);
    QFETCH(bool, used);
    const QString bundled = QCoreApplication::applicationDirPath() + QStringLiteral("/decoder/STD");
    QVERIFY(QDir().mkpath(bundled));
    const QString script = bundled + QStringLiteral("/velmora-probe-tool");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho \"$PWD\"\nexit 7\n");
    file.close();
    QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x7755)));
    QVERIFY(QFile::setPermissions(bundled, QFileDevice::Permissions(0x7755)));
    struct Restore {
        QString script, folder;
        ~Restore()
        {
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7755));
            QFile::remove(script);
        }
    } restore{script, bundled};
    if (owner == QLatin1String("open-file")) {
        QVERIFY(QFile::setPermissions(script, QFileDevice::Permissions(0x7777)));
    } else if (owner == QLatin1String("open-folder")) {
        QVERIFY(QFile::setPermissions(bundled, QFileDevice::Permissions(0x7777)));
    } else if (owner == QLatin1String("other-user")) {
        if (::chown(QFile::encodeName(script).constData(), 65534, 65534) != 0)
            QSKIP("only root can give a file to another user");
    }
    if (!used) {
        QVERIFY(tools::programPath(QStringLiteral("velmora-probe-tool")).isEmpty());
        return;
    }
    QCOMPARE(tools::programPath(QStringLiteral("velmora-probe-tool")), script);
    tools::ToolProcess process;
    QVERIFY(!tools::run(&process, QStringLiteral("velmora-probe-tool"), {}, "test:"));
    QCOMPARE(process.exitCode(), 7);
    // It runs in the application folder.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(),
             QCoreApplication::applicationDirPath());
    QFile::remove(script);
    QVERIFY(tools::programPath(QStringLiteral("velmora-probe-tool")).isEmpty());
}

QTEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
