#include "tools/toolrunner.h"

#include <QProcess>
#include <QtTest>

// Running external tools: found, started, waited for, judged by their exit code only.
class TestToolRunner : public QObject
{
    Q_OBJECT
private slots:
    void exitCodeDecides();
    void missingToolFailsAfterSuccess();
    void standardInputIsClosed();
    void overlongRunIsKilled();
    void bundledToolWins();
};

void TestToolRunner::exitCodeDecides()
{
    QProcess process;
    QVERIFY(tools::run(&process, QStringLiteral("true"), {}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("false"), {}, "test:"));
    QVERIFY(tools::run(&process, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, "test:"));
}

void TestToolRunner::missingToolFailsAfterSuccess()
{
    // The same process object ran a successful tool before: its exit code must not count.
    QProcess process;
    QVERIFY(tools::run(&process, QStringLiteral("true"), {}, "test:"));
    QVERIFY(!tools::run(&process, QStringLiteral("no-such-tool-velmora"), {}, "test:"));
}

void TestToolRunner::standardInputIsClosed()
{
    // cat would wait for input forever if the channel were left open.
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(tools::run(&process, QStringLiteral("cat"), {}, "test:"));
    QVERIFY(clock.elapsed() < 10000);
}

void TestToolRunner::overlongRunIsKilled()
{
    tools::setFinishTimeout(500);
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!tools::run(&process, QStringLiteral("sleep"), {QStringLiteral("30")}, "test:"));
    QVERIFY(clock.elapsed() < 10000);
    QCOMPARE(process.state(), QProcess::NotRunning);
    tools::setFinishTimeout(30000000);
}

void TestToolRunner::bundledToolWins()
{
    const QString bundled = QCoreApplication::applicationDirPath() + QStringLiteral("/decoder/STD");
    QVERIFY(QDir().mkpath(bundled));
    const QString script = bundled + QStringLiteral("/velmora-probe-tool");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho \"$PWD\"\nexit 7\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    QCOMPARE(tools::programPath(QStringLiteral("velmora-probe-tool")), script);
    QProcess process;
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
