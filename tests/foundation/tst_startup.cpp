#include "app/initthread.h"
#include "app/newfile.h"
#include "app/paths.h"
#include "app/resultcode.h"
#include "app/singleinstance.h"

#include "support/testsupport.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Folders, housekeeping and the single-instance guard: the parts of start-up that
// touch the file system and other processes.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void jobFolderForm();
    void jobFoldersNeverShared();
    void tempFallsBackWhenAppDirReadOnly();
    void unsafeTempFoldersAreNotUsed_data();
    void unsafeTempFoldersAreNotUsed();
    void housekeepingEmptiesCodecOnly();
    void secondGuardIsRefused();
    void privateFolderRefused_data();
    void privateFolderRefused();
    void otherUsersCopyDoesNotBlock();
    void newFileNeverFollowsPlantedNames_data();
    void newFileNeverFollowsPlantedNames();
    void leaseHoldsAcrossProcesses();

private:
    QTemporaryDir m_dir;
};

void TestStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("app"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("burst"))));
}

void TestStartup::jobFolderForm()
{
    const QString temp = appTempDirFor(m_dir.filePath(QStringLiteral("app")));
    QCOMPARE(temp, m_dir.filePath(QStringLiteral("app/temp")));
    QVERIFY(QFileInfo(temp).isDir());

    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("ddhh"));
    const QString job = makeJobTempDirIn(temp);
    QVERIFY(QFileInfo(job).isDir());
    QCOMPARE(QFileInfo(job).absolutePath(), temp);
    const QRegularExpression form(QStringLiteral("^temp_(\\d{2})(\\d{2})\\d{7}$"));
    const auto match = form.match(QFileInfo(job).fileName());
    QVERIFY2(match.hasMatch(), qPrintable(job));
    const QString after = QDateTime::currentDateTime().toString(QStringLiteral("ddhh"));
    const QString dayHour = match.captured(1) + match.captured(2);
    QVERIFY(dayHour == before || dayHour == after);
}

void TestStartup::jobFoldersNeverShared()
{
    // Many calls inside the same few milliseconds: each job must get its own folder.
    const QString temp = appTempDirFor(m_dir.filePath(QStringLiteral("burst")));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString job = makeJobTempDirIn(temp);
        QVERIFY(QFileInfo(job).isDir());
        QVERIFY2(!seen.contains(job), qPrintable(job));
        seen.insert(job);
    }
    QCOMPARE(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 50);
}

void TestStartup::tempFallsBackWhenAppDirReadOnly()
{
    // A regular file where the application folder would be: nothing can be created
    // inside it, whoever runs the test (root ignores permission bits).
    const QString blocker = m_dir.filePath(QStringLiteral("not-a-dir"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
    const QString temp = appTempDirFor(blocker);
    QVERIFY2(temp.startsWith(m_dir.filePath(QStringLiteral("xdg"))), qPrintable(temp));
    QVERIFY(temp.endsWith(QLatin1String("/temp")));
    QVERIFY(QFileInfo(temp).isDir());
    QVERIFY(QFileInfo(makeJobTempDirIn(temp)).isDir());
}

void TestStartup::unsafeTempFoldersAreNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another folder") << "link";
    QTest::newRow("writable by everyone") << "shared";
}

// The work folder beside the program is replaced by a link to a folder the user cares
// about, or opened to everyone: it is not used, and clearing never empties the target.
void TestStartup::unsafeTempFoldersAreNotUsed()
{
    QFETCH(QString, kind);
    const QString app = m_dir.filePath(QStringLiteral("unsafe-") + kind);
    const QString precious = m_dir.filePath(QStringLiteral("precious-") + kind);
    QVERIFY(QDir().mkpath(app));
    QVERIFY(QDir().mkpath(precious));
    QFile keep(precious + QStringLiteral("/keep.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(precious, app + QStringLiteral("/temp")));
    } else {
        QVERIFY(QDir().mkpath(app + QStringLiteral("/temp")));
        QVERIFY(QFile::setPermissions(app + QStringLiteral("/temp"), QFileDevice::Permissions(0x7777)));
    }
    qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("xdg-") + kind).toLocal8Bit());
    const QString temp = appTempDirFor(app);
    QVERIFY2(temp.startsWith(m_dir.filePath(QStringLiteral("xdg-") + kind)), qPrintable(temp));
    QVERIFY(temp.endsWith(QLatin1String("/Velmora/temp")));
    // The per-user folder is the user's alone.
    QCOMPARE(QFile::permissions(temp) & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
    clearDirContents(app + QStringLiteral("/temp"));
    QVERIFY(QFileInfo::exists(precious + QStringLiteral("/keep.txt")));
}

void TestStartup::housekeepingEmptiesCodecOnly()
{
    const QString codec = QCoreApplication::applicationDirPath() + QStringLiteral("/res/codec");
    QDir(codec).removeRecursively();
    QVERIFY(QDir().mkpath(codec + QStringLiteral("/sub/deeper")));
    for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral(".hidden"),
                                QStringLiteral("sub/deeper/b.bin")}) {
        QFile f(codec + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A link to a folder elsewhere must not lead the cleanup out of res/codec.
    const QString outside = m_dir.filePath(QStringLiteral("keep"));
    QVERIFY(QDir().mkpath(outside));
    QFile keep(outside + QStringLiteral("/precious.txt"));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.close();
    QVERIFY(QFile::link(outside, codec + QStringLiteral("/link")));

    InitThread thread;
    thread.start();
    QVERIFY(thread.wait(10000));

    QVERIFY(QFileInfo(codec).isDir());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
    const QStringList left = QDir(codec).entryList(QDir::AllEntries | QDir::Hidden
                                                   | QDir::System | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{QStringLiteral("link")});
    QDir(codec).removeRecursively();
}


// One copy holds the lock; a second is refused; a copy that dies (a crash, a kill) leaves
// nothing behind that refuses the next one.
void TestStartup::secondGuardIsRefused()
{
    const QString lock = m_dir.filePath(QStringLiteral("instance.lock"));
    SingleInstanceGuard first(lock);
    QVERIFY(first.tryAcquire());
    SingleInstanceGuard second(lock);
    QVERIFY(!second.tryAcquire());
    first.release();

    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceGuard crashing(lock);
        if (!crashing.tryAcquire())
            _exit(1);
        ::raise(SIGKILL);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(second.tryAcquire());
}

void TestStartup::privateFolderRefused_data()
{
    QTest::addColumn<QString>("planted"); // what another user left where our folder goes
    QTest::newRow("ours") << QString();
    QTest::newRow("open to others") << QStringLiteral("0777 folder");
    QTest::newRow("a link to our own folder") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("another user's folder") << QStringLiteral("foreign folder");
}

// The private folder is ours or not used at all: whatever someone planted at its name
// is refused, and nothing of ours goes there.
void TestStartup::privateFolderRefused()
{
    QFETCH(QString, planted);
    if (planted == QLatin1String("foreign folder") && getuid() != 0)
        QSKIP("needs root to make another user's folder");
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray folder = QFile::encodeName(runtime.filePath(QStringLiteral("velmora")));
    if (planted == QLatin1String("0777 folder")) {
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QCOMPARE(::chmod(folder.constData(), 0777), 0);
    } else if (planted == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(runtime.filePath(QStringLiteral("real"))));
        QVERIFY(QFile::setPermissions(runtime.filePath(QStringLiteral("real")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(::symlink("real", folder.constData()), 0);
    } else if (planted == QLatin1String("file")) {
        QFile file(QFile::decodeName(folder));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("foreign folder")) {
        QCOMPARE(::mkdir(folder.constData(), 0700), 0);
        QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
    }
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString dir = privateRuntimeDir();
    qputenv("XDG_RUNTIME_DIR", saved);
    if (planted.isEmpty()) {
        QCOMPARE(dir, QFile::decodeName(folder));
        QVERIFY(isPrivateFolder(dir));
    } else {
        QVERIFY2(dir.isEmpty(), qPrintable(dir));
    }
}

// A copy running for one user does not keep another user from starting: each has a
// private folder, and a lock, of their own.
void TestStartup::otherUsersCopyDoesNotBlock()
{
    if (getuid() != 0)
        QSKIP("needs root to start a second user's copy");
    // A temp folder of the test's own, open to both users as /tmp is, so a Velmora the
    // machine runs meanwhile is not this test's business.
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/velmora-users-XXXXXX"));
    QCOMPARE(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QByteArray savedTmp = qgetenv("TMPDIR"), savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    struct Restore {
        QByteArray tmp, runtime;
        ~Restore()
        {
            qputenv("TMPDIR", tmp);
            qputenv("XDG_RUNTIME_DIR", runtime);
        }
    } restore{savedTmp, savedRuntime};
    const QString ours = instanceLockPath();
    QVERIFY(!ours.isEmpty());
    SingleInstanceGuard mine(ours);
    QVERIFY(mine.tryAcquire());
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        const QString theirs = instanceLockPath();
        if (theirs.isEmpty() || theirs == ours)
            _exit(3);
        SingleInstanceGuard guard(theirs);
        _exit(guard.tryAcquire() ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The same user's second copy is still refused.
    SingleInstanceGuard again(ours);
    QVERIFY(!again.tryAcquire());
}

// What another local user (or a program gone wrong) plants where we are about to write
// is never written through, never replaced: the file gets the next free name, or the job
// is told the folder cannot be written.
void TestStartup::newFileNeverFollowsPlantedNames_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("expected"); // the name the file gets; "" when refused
    QTest::newRow("nothing") << "" << "disc.iso";
    QTest::newRow("a file under the final name") << "final-file" << "disc (2).iso";
    QTest::newRow("a link under the final name") << "final-link" << "disc (2).iso";
    QTest::newRow("a link under the temporary name") << "temporary-link" << "disc.iso";
    QTest::newRow("the folder a link the user made") << "folder-link" << "disc.iso";
    QTest::newRow("a file where the folder is") << "folder-file" << "";
}

void TestStartup::newFileNeverFollowsPlantedNames()
{
    QFETCH(QString, planted);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString precious = root.filePath(QStringLiteral("precious.txt"));
    QFile keep(precious);
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("keep me");
    keep.close();
    QString folder = root.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    if (planted == QLatin1String("final-file")) {
        QFile taken(folder + QStringLiteral("/disc.iso"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("final-link")) {
        QVERIFY(QFile::link(precious, folder + QStringLiteral("/disc.iso")));
    } else if (planted == QLatin1String("temporary-link")) {
        QVERIFY(QFile::link(precious, folder + QStringLiteral("/.disc.iso.%1.part").arg(::getpid())));
    } else if (planted == QLatin1String("folder-link")) {
        QVERIFY(QFile::link(folder, root.filePath(QStringLiteral("linked"))));
        folder = root.filePath(QStringLiteral("linked"));
    } else if (planted == QLatin1String("folder-file")) {
        folder = precious;
    }
    NewFile file;
    if (expected.isEmpty()) {
        QVERIFY(!file.create(folder, QStringLiteral("disc.iso")));
        QCOMPARE(Result::fromOutputErrno(file.error()), Result::FolderNotWritable);
        return;
    }
    QVERIFY(file.create(folder, QStringLiteral("disc.iso")));
    QVERIFY(file.write(QByteArray("image")));
    QCOMPARE(file.commit(), folder + QLatin1Char('/') + expected);
    QVERIFY(keep.open(QIODevice::ReadOnly));
    QCOMPARE(keep.readAll(), QByteArray("keep me"));
    // Nothing of ours is left under a temporary name but what was planted.
    const QStringList parts = QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(parts.size(), planted == QLatin1String("temporary-link") ? 1 : 0);
}

// A job folder leased by another copy of the program is not emptied by this one; once
// that copy lets it go, it is.
void TestStartup::leaseHoldsAcrossProcesses()
{
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("leases"))));
    const QString temp = appTempDirFor(m_dir.filePath(QStringLiteral("leases")));
    const QString job = makeJobTempDirIn(temp);
    QVERIFY(!job.isEmpty());
    QFile work(job + QStringLiteral("/track.wav"));
    QVERIFY(work.open(QIODevice::WriteOnly));
    work.close();
    int toChild[2];
    int fromChild[2];
    QCOMPARE(::pipe(toChild), 0);
    QCOMPARE(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other copy: leases the folder, says so, and waits to be told to go.
        {
            JobFolderLease lease(job);
            char c = 'l';
            (void)::write(fromChild[1], &c, 1);
            (void)::read(toChild[0], &c, 1);
        }
        ::_exit(0);
    }
    char c = 0;
    QCOMPARE(::read(fromChild[0], &c, 1), ssize_t(1));
    QVERIFY(jobFolderInUse(job));
    clearDirContents(temp);
    QVERIFY(QFileInfo::exists(job + QStringLiteral("/track.wav")));
    (void)::write(toChild[1], &c, 1);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(!jobFolderInUse(job));
    clearDirContents(temp);
    QVERIFY(!QFileInfo::exists(job));
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
        ::close(fd);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
