#include "app/paths.h"
#include "iso/fsimage/filesystemimage.h"
#include "iso/isobuilder.h"
#include "jobs/isojob.h"
#include "jobs/jobcontrol.h"
#include "support/isoverify.h"
#include "support/testsupport.h"

#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Images of generated folders, read back by independent readers.
class TestIsoWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void awkwardTree_data();
    void awkwardTree();
    void emptyFolder();
    void deepTreeManyFiles();
    void streamMatchesFile();
    void outputNames_data();
    void outputNames();
    void failedWriteLeavesNothing();
    void sourceShrinkingFailsImage();
    void missingOutputFolder();
    void outputFolderFaultsNamed_data();
    void outputFolderFaultsNamed();
    void cancelledImageLeavesNothing();
    void killedWriterLeavesNoImage();
    void progressRisesToTheSize();
    void unreadableSourcesAreListed();
    void everyEntryInOrNamed_data();
    void everyEntryInOrNamed();
    void tooManyFoldersRefusedBeforeWriting();
    void namesThatAreNotUtf8AreKept();
    void ownImagesLeftOut();
    void linksInsideTheTreeStayLinks_data();
    void linksInsideTheTreeStayLinks();
    void changedSourceFailsImage_data();
    void changedSourceFailsImage();
    void faultyMountsFailOrStop_data();
    void faultyMountsFailOrStop();

private:
    QString file(const QString &relative, const QByteArray &content);
    QString root() const { return m_dir.filePath(QStringLiteral("src")); }
    QTemporaryDir m_dir;
};

void TestIsoWriter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initPaths();
}

QString TestIsoWriter::file(const QString &relative, const QByteArray &content)
{
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
    return path;
}

// The same tree as ISO 9660 + Joliet + Rock Ridge, and with the UDF bridge: Windows
// then reads UDF, and the names it shows changed are the ones UDF had to change.
void TestIsoWriter::awkwardTree_data()
{
    QTest::addColumn<bool>("udf");
    QTest::newRow("joliet") << false;
    QTest::newRow("udf bridge") << true;
}

void TestIsoWriter::awkwardTree()
{
    QFETCH(bool, udf);
    const QString src = m_dir.filePath(udf ? QStringLiteral("awkward-udf") : QStringLiteral("awkward"));
    IsoManifest want;
    want.udf = udf;
    QStringList renames; // what the builder must report as shown differently
    const auto add = [&](const QString &rel, const QString &inImage, const QByteArray &content,
                         const QString &inUdf = QString()) {
        const QString own = rel.section(QLatin1Char('/'), -1);
        const QString source = file(QFileInfo(src).fileName() + QLatin1Char('/') + rel, content);
        want.files.insert(inImage, source);
        want.rrFiles.insert(QLatin1Char('/') + rel, source); // Linux keeps the name
        // UDF keeps it too, unless it cannot hold it.
        const QString udfName = inUdf.isEmpty() ? own : inUdf;
        want.udfFiles.insert(QLatin1Char('/') + rel.left(rel.size() - own.size()) + udfName, source);
        const QString shown = udf ? udfName : inImage.section(QLatin1Char('/'), -1);
        if (own != shown)
            renames << rel + QStringLiteral(" → ") + shown;
    };
    add(QStringLiteral("照片/我的照片.jpg"), QStringLiteral("/照片/我的照片.jpg"), "jpeg bytes");
    add(QStringLiteral("Русский/файл.txt"), QStringLiteral("/Русский/файл.txt"), "cyrillic");
    add(QStringLiteral("Case.TXT"), QStringLiteral("/Case.TXT"), "upper");
    add(QStringLiteral("case.txt"), QStringLiteral("/case.txt"), "lower");
    add(QStringLiteral("a*b?c:d;e\\f.txt"), QStringLiteral("/a_b_c_d_e_f.txt"), "forbidden");
    add(QString::fromUtf8("\xF0\x9F\x8E\xB5song.mp3"), QStringLiteral("/_song.mp3"), "emoji",
        QStringLiteral("_song.mp3"));
    // As long as a Linux name can be (254 bytes): too long for Joliet, and, being wider
    // than Latin-1, for UDF's 127 characters too; UDF keeps the longest start that fits.
    const QString widest = QString(196, QLatin1Char('a')) + QString(18, QChar(0x4E2D)) + QStringLiteral(".txt");
    add(widest, QLatin1Char('/') + QString(99, QLatin1Char('a')) + QStringLiteral(".txt"), "widest",
        QString(196, QLatin1Char('a')) + QStringLiteral(".txt"));
    // Names past 64 characters are kept whole up to 103; two equal in their first 103.
    const QString seventy = QString(70, QLatin1Char('m')) + QStringLiteral(".flac");
    add(seventy, QLatin1Char('/') + seventy, "seventy");
    const QString longA = QString(110, QLatin1Char('n')) + QStringLiteral("A.flac");
    const QString longB = QString(110, QLatin1Char('n')) + QStringLiteral("B.flac");
    add(longA, QLatin1Char('/') + QString(98, QLatin1Char('n')) + QStringLiteral(".flac"), "long a");
    add(longB, QLatin1Char('/') + QString(94, QLatin1Char('n')) + QStringLiteral(" (1).flac"), "long b");
    add(QStringLiteral("empty.dat"), QStringLiteral("/empty.dat"), QByteArray());
    QByteArray random(300000, '\0');
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((qint64(i) * 7919) >> 3);
    add(QStringLiteral("data/random.bin"), QStringLiteral("/data/random.bin"), random);
    QString deep;
    for (int level = 1; level <= 12; ++level)
        deep += QStringLiteral("/level%1").arg(level);
    add(deep.mid(1) + QStringLiteral("/bottom.txt"), deep + QStringLiteral("/bottom.txt"), "deep");
    QVERIFY(QDir().mkpath(src + QStringLiteral("/empty folder")));

    // Left out: hidden entries, links to folders; followed: links to files.
    file(QFileInfo(src).fileName() + QStringLiteral("/.hidden"), "secret");
    file(QFileInfo(src).fileName() + QStringLiteral("/.cache/inside.txt"), "secret");
    QVERIFY(QFile::link(src + QStringLiteral("/data"), src + QStringLiteral("/data-link")));
    QVERIFY(QFile::link(src + QStringLiteral("/Case.TXT"), src + QStringLiteral("/case-link.txt")));
    want.files.insert(QStringLiteral("/case-link.txt"), src + QStringLiteral("/Case.TXT"));
    want.rrFiles.insert(QStringLiteral("/case-link.txt"), src + QStringLiteral("/Case.TXT"));
    want.udfFiles.insert(QStringLiteral("/case-link.txt"), src + QStringLiteral("/Case.TXT"));
    QVERIFY(mkfifo(QFile::encodeName(src + QStringLiteral("/pipe")).constData(), 0600) == 0);

    want.dirs << QStringLiteral("/照片") << QStringLiteral("/Русский") << QStringLiteral("/data")
              << QStringLiteral("/empty folder");
    QString walk;
    for (int level = 1; level <= 12; ++level)
        want.dirs << (walk += QStringLiteral("/level%1").arg(level));
    want.rrDirs = want.dirs;
    want.udfDirs = want.dirs;

    const QString image = m_dir.filePath(QFileInfo(src).fileName() + QStringLiteral(".iso"));
    IsoReport report;
    QVERIFY(buildIsoImage(src, image, {}, &report, {}, udf ? DiscFileSystem::Udf : DiscFileSystem::Joliet));
    const QString problems = verifyIsoImage(image, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // Every name shown differently is reported, with what it became.
    QVERIFY(!renames.isEmpty());
    renames.sort();
    report.renamed.sort();
    QCOMPARE(report.renamed, renames);
    QCOMPARE(report.renamedCount, renames.size());
}

void TestIsoWriter::emptyFolder()
{
    const QString src = m_dir.filePath(QStringLiteral("nothing"));
    QVERIFY(QDir().mkpath(src));
    const QString image = m_dir.filePath(QStringLiteral("nothing.iso"));
    QVERIFY(buildIsoImage(src, image));
    const QString problems = verifyIsoImage(image, IsoManifest());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::deepTreeManyFiles()
{
    // Enough entries that directories and path tables span several sectors.
    IsoManifest want;
    for (int d = 0; d < 12; ++d) {
        const QString dir = QStringLiteral("/目录%1").arg(d);
        want.dirs << dir;
        for (int f = 0; f < 150; ++f) {
            const QString name = QStringLiteral("%1/file number %2 with a longer name.txt").arg(dir).arg(f);
            want.files.insert(name, file(QStringLiteral("many") + name, QByteArray::number(d * 1000 + f)));
        }
    }
    const QString image = m_dir.filePath(QStringLiteral("many.iso"));
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("many")), image));
    const QString problems = verifyIsoImage(image, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::streamMatchesFile()
{
    const QString src = m_dir.filePath(QStringLiteral("stream"));
    file(QStringLiteral("stream/a.txt"), "alpha");
    file(QStringLiteral("stream/sub/b.bin"), QByteArray(5000, 'b'));
    // Big enough to be placed on a 4 KiB boundary: the gap before it must read as zeros.
    file(QStringLiteral("stream/sub/c.bin"), QByteArray(300 * 1024, 'c'));
    ResultCode code = Result::Ok;
    std::unique_ptr<FileSystemImageResult> result;
    {
        // The composer is gone before the image is read, as when a disc is burnt on the
        // fly: the file entries (UDF's too) still come from the tree that was laid out.
        FileSystemImage image;
        QCOMPARE(image.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::Joliet | FileSystemImage::UDF),
                 Result::Ok);
        addFolderTree(image.root(), src);
        result = image.createResultImage(&code);
        QVERIFY(result);
        QVERIFY(!image.root()->item(QStringLiteral("sub"))); // a fresh root for whatever comes next
    }

    const QString path = m_dir.filePath(QStringLiteral("stream.iso"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(result->writeTo(fd), Result::Ok);
    ::close(fd);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QCOMPARE(qint64(bytes.size()), result->size());

    std::unique_ptr<QIODevice> stream = result->imageStream();
    QVERIFY(!stream->isSequential());
    QCOMPARE(stream->size(), result->size());
    QCOMPARE(stream->readAll(), bytes);
    // Seeking into the middle of a file's data and across its padding.
    const int at = bytes.indexOf(QByteArray(5000, 'b')) + 4990;
    QVERIFY(stream->seek(at));
    QCOMPARE(stream->read(100), bytes.mid(at, 100));
    QVERIFY(stream->seek(16 * 2048));
    QCOMPARE(stream->read(6), QByteArray("\x01" "CD001"));

    IsoManifest want;
    want.udf = true;
    want.dirs = QStringList{QStringLiteral("/sub")};
    want.files = {{QStringLiteral("/a.txt"), src + QStringLiteral("/a.txt")},
                  {QStringLiteral("/sub/b.bin"), src + QStringLiteral("/sub/b.bin")},
                  {QStringLiteral("/sub/c.bin"), src + QStringLiteral("/sub/c.bin")}};
    const QString problems = verifyIsoImage(path, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::outputNames_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("pattern"); // regular expression for the file name
    QTest::newRow("first choice") << "/data/Photos/2019" << QStringList{} << "^2019\\.iso$";
    QTest::newRow("taken: time stamp") << "/data/Photos/2019" << QStringList{"2019.iso"} << "^2019_\\d{6}\\.iso$";
    QTest::newRow("trailing slash") << "/data/Photos/2019/" << QStringList{} << "^2019\\.iso$";
    QTest::newRow("file-system root") << "/" << QStringList{} << "^.+\\.iso$";
}

void TestIsoWriter::outputNames()
{
    QFETCH(QString, dir);
    QFETCH(QStringList, existing);
    QFETCH(QString, pattern);
    QTemporaryDir out;
    for (const QString &name : existing)
        QFile(out.filePath(name)).open(QIODevice::WriteOnly);
    const QString path = makeIsoPath(dir, out.path());
    QCOMPARE(QFileInfo(path).absolutePath(), out.path());
    QVERIFY2(QRegularExpression(pattern).match(QFileInfo(path).fileName()).hasMatch(), qPrintable(path));
    QVERIFY(!QFileInfo::exists(path));

    // Taken twice within a second: a counter follows, nothing is overwritten.
    QFile(path).open(QIODevice::WriteOnly);
    const QString again = makeIsoPath(dir, out.path());
    QVERIFY(again != path);
    QVERIFY(!QFileInfo::exists(again));
}

void TestIsoWriter::failedWriteLeavesNothing()
{
    file(QStringLiteral("bigger/one.bin"), QByteArray(3 * 1024 * 1024, 'x'));
    file(QStringLiteral("bigger/small.txt"), "small");
    const QString image = m_dir.filePath(QStringLiteral("limited.iso"));
    // A child whose file-size limit is hit part-way, as on a full disk.
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{1024 * 1024, 1024 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(buildIsoImage(m_dir.filePath(QStringLiteral("bigger")), image) ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3);
    QVERIFY(!QFileInfo::exists(image));
}

// Stopped after its second file, an image is not left half-written under its name.
void TestIsoWriter::cancelledImageLeavesNothing()
{
    for (int i = 0; i < 5; ++i)
        file(QStringLiteral("stopped/f%1.bin").arg(i), QByteArray(300 * 1024, char('a' + i)));
    const QString image = m_dir.filePath(QStringLiteral("stopped.iso"));
    int asked = 0;
    QVERIFY(!buildIsoImage(m_dir.filePath(QStringLiteral("stopped")), image, [&asked] { return ++asked > 2; }));
    QVERIFY(asked > 2);
    QVERIFY(!QFileInfo::exists(image));
    QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("stopped")), image, [] { return false; }));
    QVERIFY(QFileInfo(image).size() > 5 * 300 * 1024);

    // One film of 200 MB: a stop is heard while it is copied, not only after it.
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("film"))));
    QFile film(m_dir.filePath(QStringLiteral("film/film.mkv")));
    QVERIFY(film.open(QIODevice::WriteOnly) && film.resize(qint64(200) * 1024 * 1024));
    film.close();
    const QString filmImage = m_dir.filePath(QStringLiteral("film.iso"));
    asked = 0;
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("film")), filmImage, [&asked] { ++asked; return false; }));
    const int asks = asked;
    QVERIFY2(asks >= 200 / 32, qPrintable(QString::number(asks))); // asked while the film is copied
    QFile::remove(filmImage);
    asked = 0;
    QVERIFY(!buildIsoImage(m_dir.filePath(QStringLiteral("film")), filmImage, [&asked, asks] { return ++asked >= asks / 2; }));
    QVERIFY(!QFileInfo::exists(filmImage));
}

// An image's writing is told from 0 to its whole size, never backwards, a few times
// per big file and not once per small file.
void TestIsoWriter::progressRisesToTheSize()
{
    const QString folder = m_dir.filePath(QStringLiteral("told"));
    QVERIFY(QDir().mkpath(folder));
    QFile film(folder + QStringLiteral("/film.mkv"));
    QVERIFY(film.open(QIODevice::WriteOnly) && film.resize(qint64(100) * 1024 * 1024));
    film.close();
    for (int i = 0; i < 2000; ++i)
        file(QStringLiteral("told/notes/%1.txt").arg(i), QByteArray(100, 'n'));
    QList<QPair<qint64, qint64>> told;
    const QString image = m_dir.filePath(QStringLiteral("told.iso"));
    QVERIFY(buildIsoImage(folder, image, {}, nullptr, {}, DiscFileSystem::Joliet,
                          [&told](qint64 written, qint64 total) { told << qMakePair(written, total); }));
    const qint64 size = QFileInfo(image).size();
    QVERIFY(told.size() >= 3);
    QCOMPARE(told.first(), qMakePair(qint64(0), size));
    QCOMPARE(told.last(), qMakePair(size, size));
    for (int i = 1; i < told.size(); ++i) {
        QVERIFY(told[i].first >= told[i - 1].first);
        QCOMPARE(told[i].second, size);
    }
    // Every few megabytes: the film's 100 MB in tens of steps, the 2,000 notes in few.
    QVERIFY2(told.size() >= 10 && told.size() <= 60, qPrintable(QString::number(told.size())));
    QFile::remove(image);
}

// A writer killed part-way leaves only its hidden part, never a cut image under the
// final name; the next image made in that folder clears the part away.
void TestIsoWriter::killedWriterLeavesNoImage()
{
    const QString out = m_dir.filePath(QStringLiteral("killed-out"));
    QVERIFY(QDir().mkpath(out));
    file(QStringLiteral("killed/data.bin"), QByteArray(300 * 1024, 'k'));
    const QString image = out + QStringLiteral("/killed.iso");
    const pid_t child = fork();
    if (child == 0) {
        // Stuck in the middle of writing (asked whether to stop, it never answers).
        buildIsoImage(m_dir.filePath(QStringLiteral("killed")), image, [] { ::pause(); return false; });
        _exit(0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty(), 10000);
    ::kill(child, SIGKILL);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(!QFileInfo::exists(image));
    QCOMPARE(QDir(out).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).size(), 1);

    file(QStringLiteral("small/a.txt"), "a");
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("small")), out + QStringLiteral("/small.iso")));
    QVERIFY(QDir(out).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty());
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("small.iso")});
}

// What the user cannot read is left out and listed, never dropped without a word. Run
// as "nobody", since root reads everything.
void TestIsoWriter::unreadableSourcesAreListed()
{
    if (getuid() != 0)
        QSKIP("needs root to drop to another user");
    const QString tree = m_dir.filePath(QStringLiteral("guarded"));
    file(QStringLiteral("guarded/open.txt"), "anyone may read this");
    const QString secret = file(QStringLiteral("guarded/secret.txt"), "not for you");
    const QString closed = m_dir.filePath(QStringLiteral("guarded/closed"));
    file(QStringLiteral("guarded/closed/inside.txt"), "behind a closed door");
    QVERIFY(QFile::setPermissions(secret, QFileDevice::Permissions()));
    QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString out = m_dir.filePath(QStringLiteral("guarded-out"));
    QVERIFY(QDir().mkpath(out));
    const QFileDevice::Permissions all = QFileDevice::Permissions(0x7777);
    QVERIFY(QFile::setPermissions(out, all));
    QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(tree, QFile::permissions(tree) | QFileDevice::ExeOther | QFileDevice::ReadOther));
    const QString list = out + QStringLiteral("/skipped.txt");
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        IsoReport report;
        const bool ok = buildIsoImage(tree, out + QStringLiteral("/guarded.iso"), {}, &report);
        QStringList skipped;
        for (const LeftOut &entry : qAsConst(report.leftOut))
            if (entry.why == LeftOutReason::Unreadable)
                skipped << entry.path;
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            _exit(4);
        f.write(skipped.join(QLatin1Char('\n')).toUtf8());
        f.close();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QFile f(list);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList skipped = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    skipped.sort();
    QCOMPARE(skipped, (QStringList{closed, secret}));
    // The image holds what could be read: the closed folder's entry, the open file.
    IsoManifest manifest;
    manifest.dirs = QStringList{QStringLiteral("/closed")};
    manifest.files.insert(QStringLiteral("/open.txt"), tree + QStringLiteral("/open.txt"));
    const QString problems = verifyIsoImage(out + QStringLiteral("/guarded.iso"), manifest);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::everyEntryInOrNamed_data()
{
    QTest::addColumn<bool>("includeHidden");
    QTest::newRow("hidden entries left out") << false;
    QTest::newRow("hidden entries included") << true;
}

// Each entry of a tree is in the image or named with its reason: hidden entries (as
// asked), a pipe, a socket, a link to nothing, a link to a folder elsewhere.
void TestIsoWriter::everyEntryInOrNamed()
{
    QFETCH(bool, includeHidden);
    const QString name = includeHidden ? QStringLiteral("kinds-hidden") : QStringLiteral("kinds");
    const QString src = m_dir.filePath(name);
    file(name + QStringLiteral("/plain.txt"), "plain");
    file(name + QStringLiteral("/.bashrc"), "shell");
    file(name + QStringLiteral("/.config/app.ini"), "settings");
    file(QStringLiteral("elsewhere/x.txt"), "x");
    const QByteArray base = QFile::encodeName(src);
    QCOMPARE(::mkfifo(QByteArray(base + "/pipe").constData(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(sock >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray sockPath = QByteArray(base + "/socket");
    QVERIFY(size_t(sockPath.size()) < sizeof address.sun_path);
    qstrcpy(address.sun_path, sockPath.constData());
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::symlink("gone.txt", QByteArray(base + "/dangling").constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(m_dir.filePath(QStringLiteral("elsewhere"))).constData(),
                       QByteArray(base + "/elsewhere").constData()), 0);

    const QString image = m_dir.filePath(name + QStringLiteral(".iso"));
    IsoReport report;
    TreeOptions options;
    options.includeHidden = includeHidden;
    QVERIFY(buildIsoImage(src, image, {}, &report, options));
    ::close(sock);
    QMap<QString, int> named;
    for (const LeftOut &entry : qAsConst(report.leftOut))
        named.insert(entry.path.mid(src.size() + 1), int(entry.why));
    QMap<QString, int> expected{{QStringLiteral("pipe"), int(LeftOutReason::SpecialFile)},
                                {QStringLiteral("socket"), int(LeftOutReason::SpecialFile)},
                                {QStringLiteral("dangling"), int(LeftOutReason::DanglingLink)},
                                {QStringLiteral("elsewhere"), int(LeftOutReason::FolderLink)}};
    IsoManifest manifest;
    manifest.files.insert(QStringLiteral("/plain.txt"), src + QStringLiteral("/plain.txt"));
    if (includeHidden) {
        manifest.dirs << QStringLiteral("/.config");
        manifest.files.insert(QStringLiteral("/.bashrc"), src + QStringLiteral("/.bashrc"));
        manifest.files.insert(QStringLiteral("/.config/app.ini"), src + QStringLiteral("/.config/app.ini"));
    } else {
        expected.insert(QStringLiteral(".bashrc"), int(LeftOutReason::Hidden));
        expected.insert(QStringLiteral(".config"), int(LeftOutReason::Hidden));
    }
    QCOMPARE(named, expected);
    const QString problems = verifyIsoImage(image, manifest);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));

    // The row says so, and lists them with their reasons; hidden entries left out as the
    // user chose are listed, not counted.
    const jobs::ItemResult row = jobs::IsoJob::doneResult(report);
    QCOMPARE(row.status, jobs::Status::SucceededWithNotes);
    QCOMPARE(row.text, QStringLiteral("完成，4 个项目未放入映像"));
    QVERIFY2(row.detail.contains(QStringLiteral("pipe（特殊文件")), qPrintable(row.detail));
    QCOMPARE(row.detail.contains(QStringLiteral(".bashrc（隐藏文件）")), !includeHidden);
}

// 65,536 folders (the root among them) cannot be numbered in the path tables: the
// image is refused at layout, before a byte is written, with words for the user.
void TestIsoWriter::tooManyFoldersRefusedBeforeWriting()
{
    FileSystemImage image;
    for (int group = 0; group < 256; ++group) {
        const QString name = QStringLiteral("g%1").arg(group, 3, 10, QLatin1Char('0'));
        QCOMPARE(image.root()->addDirectory(name), Result::Ok);
        FsiDirectoryItem *sub = image.root()->item(name);
        for (int i = 0; i < 255; ++i)
            QCOMPARE(sub->addDirectory(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'))), Result::Ok);
    }
    // 1 + 256 + 256 * 255 = 65,537 folders.
    ResultCode code = Result::Ok;
    QVERIFY(!image.createResultImage(&code));
    QCOMPARE(code, Result::TooManyFolders);
    QVERIFY(resultAdvice(code).contains(QStringLiteral("65535")));
}

// Names in Latin-1 and Shift-JIS bytes, as on archives from old systems: every file is
// in the image with its content (its name shown with replacement marks), none missing.
void TestIsoWriter::namesThatAreNotUtf8AreKept()
{
    const QByteArray tree = QFile::encodeName(m_dir.filePath(QStringLiteral("legacy")));
    const QByteArray folder = tree + "/\x83\x65\x83\x58\x83\x67"; // Shift-JIS "テスト"
    QVERIFY(::mkdir(tree.constData(), 0755) == 0 && ::mkdir(folder.constData(), 0755) == 0);
    const QList<QPair<QByteArray, QByteArray>> files{
        {tree + "/caf\xe9.txt", "a Latin-1 name"},                 // "café"
        {tree + "/caf\xe8.txt", "another, alike once decoded"},   // "cafè"
        {folder + "/\x93\xfa\x96\x7b.txt", "a Shift-JIS name"},  // "日本"
        {tree + "/plain.txt", "a UTF-8 name"}};
    for (const auto &f : files) {
        const int fd = ::open(f.first.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, f.second.constData(), size_t(f.second.size())), ssize_t(f.second.size()));
        ::close(fd);
    }
    const QString image = m_dir.filePath(QStringLiteral("legacy.iso"));
    IsoReport report;
    QVERIFY(buildIsoImage(QFile::decodeName(tree), image, {}, &report));
    QVERIFY2(report.leftOut.isEmpty(), qPrintable(report.leftOut.value(0).path));

    // Another reader extracts everything: four files, each content once.
    const QString out = m_dir.filePath(QStringLiteral("legacy-out"));
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), image, QStringLiteral("-osirrox"),
                                              QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), out});
    QVERIFY(xorriso.waitForFinished(60000) && xorriso.exitCode() == 0);
    // Rock Ridge gives every name back as its own bytes: each file at its old place.
    const QByteArray outTree = QFile::encodeName(out);
    for (const auto &f : files) {
        QFile extracted;
        const QByteArray at = outTree + f.first.mid(tree.size());
        const int fd = ::open(at.constData(), O_RDONLY);
        QVERIFY2(fd >= 0, at.constData());
        QVERIFY(extracted.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(extracted.readAll(), f.second);
    }
    // Qt's own removal cannot name these; the system's can.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), out, QFile::decodeName(tree)});
}

// The output folder inside a folder being imaged: images the job made (and the one it
// is making) never go into the next image.
void TestIsoWriter::ownImagesLeftOut()
{
    const QString first = m_dir.filePath(QStringLiteral("nest/first"));
    const QString second = m_dir.filePath(QStringLiteral("nest/second"));
    file(QStringLiteral("nest/first/p.txt"), "first");
    const QString q = file(QStringLiteral("nest/second/q.txt"), "second");
    const QString out = second + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    struct Log : jobs::JobObserver {
        QStringList lines;
        void itemEnded(int i, const jobs::ItemResult &r) override
        {
            lines << QStringLiteral("%1 %2 %3").arg(r.status == jobs::Status::Succeeded ? "done" : "other").arg(i).arg(r.text);
        }
    } log;
    jobs::IsoJob job({IsoItem{first, out, DiscFileSystem::Iso9660, {}}, IsoItem{second, out, DiscFileSystem::Iso9660, {}}});
    QVERIFY(job.run(log).ok());
    QCOMPARE(log.lines, (QStringList{QStringLiteral("done 0 "), QStringLiteral("done 1 ")}));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/first.iso")));
    IsoManifest want;
    want.dirs << QStringLiteral("/out");
    want.files.insert(QStringLiteral("/q.txt"), q);
    const QString problems = verifyIsoImage(out + QStringLiteral("/second.iso"), want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::linksInsideTheTreeStayLinks_data()
{
    QTest::addColumn<bool>("udf");
    QTest::newRow("joliet") << false;
    QTest::newRow("udf bridge") << true;
}

// A relative link to something inside the tree is a link for Linux readers (Rock Ridge)
// and absent for Windows ones (Joliet has no links); one that leads out is followed. UDF
// readers see a link to a file as the file (Windows and 7-Zip take no UDF links), and no
// link to a folder.
void TestIsoWriter::linksInsideTheTreeStayLinks()
{
    QFETCH(bool, udf);
    const QString name = udf ? QStringLiteral("linked-udf") : QStringLiteral("linked");
    const QString src = m_dir.filePath(name);
    const QString photo = file(name + QStringLiteral("/photos/2026/a.jpg"), "jpeg");
    file(name + QStringLiteral("/docs/readme.txt"), "read me");
    const QString outside = file(QStringLiteral("elsewhere/x.txt"), "from outside");
    QVERIFY(::symlink("2026/a.jpg", QFile::encodeName(src + QStringLiteral("/photos/latest.jpg")).constData()) == 0);
    QVERIFY(::symlink("docs", QFile::encodeName(src + QStringLiteral("/docs-link")).constData()) == 0);
    QVERIFY(::symlink("../elsewhere/x.txt", QFile::encodeName(src + QStringLiteral("/outside.txt")).constData()) == 0);
    const QString image = m_dir.filePath(name + QStringLiteral(".iso"));
    QVERIFY(buildIsoImage(src, image, {}, nullptr, {}, udf ? DiscFileSystem::Udf : DiscFileSystem::Joliet));

    const QString linux = m_dir.filePath(name + QStringLiteral("-xorriso"));
    QProcess xorriso;
    xorriso.start(QStringLiteral("xorriso"), {QStringLiteral("-indev"), image, QStringLiteral("-osirrox"),
                                              QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), linux});
    QVERIFY(xorriso.waitForFinished(60000) && xorriso.exitCode() == 0);
    QCOMPARE(QFile::symLinkTarget(linux + QStringLiteral("/photos/latest.jpg")), linux + QStringLiteral("/photos/2026/a.jpg"));
    QCOMPARE(QFileInfo(linux + QStringLiteral("/docs-link")).symLinkTarget(), linux + QStringLiteral("/docs"));
    QVERIFY(!QFileInfo(linux + QStringLiteral("/outside.txt")).isSymLink());
    QFile followed(linux + QStringLiteral("/outside.txt"));
    QVERIFY(followed.open(QIODevice::ReadOnly));
    QCOMPARE(followed.readAll(), QByteArray("from outside"));

    // Windows' view: the files themselves, no links.
    IsoManifest joliet;
    joliet.dirs << QStringLiteral("/photos") << QStringLiteral("/photos/2026") << QStringLiteral("/docs");
    joliet.files.insert(QStringLiteral("/photos/2026/a.jpg"), photo);
    joliet.files.insert(QStringLiteral("/docs/readme.txt"), src + QStringLiteral("/docs/readme.txt"));
    joliet.files.insert(QStringLiteral("/outside.txt"), outside);
    // Linux's view: the same, and the two links.
    joliet.rrDirs = joliet.dirs;
    joliet.rrFiles = joliet.files;
    joliet.rrLinks.insert(QStringLiteral("/photos/latest.jpg"), QStringLiteral("2026/a.jpg"));
    joliet.rrLinks.insert(QStringLiteral("/docs-link"), QStringLiteral("docs"));
    joliet.udf = udf;
    joliet.udfDirs = joliet.dirs;
    joliet.udfFiles = joliet.files;
    joliet.udfFiles.insert(QStringLiteral("/photos/latest.jpg"), photo);
    const QString problems = verifyIsoImage(image, joliet);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestIsoWriter::changedSourceFailsImage_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("grew") << "grow" << quint32(Result::SourceChanged);
    QTest::newRow("rewritten, same size") << "touch" << quint32(Result::SourceChanged);
    QTest::newRow("swapped for a FIFO") << "fifo" << quint32(Result::SourceChanged);
    QTest::newRow("swapped for a link") << "link" << quint32(Result::SourceChanged);
    // Same size, same second: only the file's own times say it was written meanwhile.
    QTest::newRow("written while it was copied") << "during" << quint32(Result::SourceChanged);
}

// A source that is not what it was when it was added fails the image at once, never
// cut to its old size, never waited on forever; a link to a file that was there when
// the tree was added is still followed.
void TestIsoWriter::changedSourceFailsImage()
{
    QFETCH(QString, change);
    QFETCH(quint32, expected);
    const QString folder = QStringLiteral("changed-") + change;
    const QString source = file(folder + QStringLiteral("/data.bin"), QByteArray(300 * 1024, 'd'));
    file(folder + QStringLiteral("/target.txt"), "through a link");
    QVERIFY(QFile::link(m_dir.filePath(folder + QStringLiteral("/target.txt")), m_dir.filePath(folder + QStringLiteral("/link.txt"))));
    FileSystemImage image;
    addFolderTree(image.root(), m_dir.filePath(folder));
    ResultCode code = Result::Ok;
    std::unique_ptr<FileSystemImageResult> result = image.createResultImage(&code);
    QVERIFY(result);
    {
        QTemporaryFile unchanged;
        QVERIFY(unchanged.open());
        QCOMPARE(result->writeTo(unchanged.handle()), Result::Ok);
        QVERIFY(unchanged.seek(0));
        QVERIFY(unchanged.readAll().contains("through a link"));
    }
    // Written without changing its size or the second of its time, as a program saving
    // in place does.
    const QByteArray native = QFile::encodeName(source);
    const auto writeInPlace = [&native]() {
        struct stat st;
        if (::stat(native.constData(), &st) != 0)
            return;
        const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec, (st.st_mtim.tv_nsec + 1) % 1000000000}};
        ::utimensat(AT_FDCWD, native.constData(), times, 0);
    };
    if (change == QLatin1String("during")) {
        result->setCancelCheck([&writeInPlace]() {
            writeInPlace();
            return false;
        });
    } else if (change == QLatin1String("grow")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::Append));
        f.write("more");
    } else if (change == QLatin1String("touch")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("D");
        f.close();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    } else if (change == QLatin1String("fifo")) {
        QVERIFY(QFile::remove(source));
        QCOMPARE(mkfifo(QFile::encodeName(source).constData(), 0644), 0);
    } else {
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::link(m_dir.filePath(folder + QStringLiteral("/target.txt")), source));
    }
    QTemporaryFile out;
    QVERIFY(out.open());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(result->writeTo(out.handle()), ResultCode(expected));
    QVERIFY(clock.elapsed() < 5000);
    // The user is told which file it was.
    QCOMPARE(result->failedSource(), source);
    QCOMPARE(result->failedSourceReason(), ResultCode(expected));
    // Read as a stream (a disc burnt while the image is made), the same: a failed read
    // that names the file.
    const std::unique_ptr<QIODevice> stream = result->imageStream();
    QByteArray sink(int(stream->size()), '\0');
    qint64 first = 0;
    if (change == QLatin1String("during")) {
        // Up to the middle of the file, then written, then the rest.
        while (first < stream->size() && result->sourceAt(first) != source)
            first += 2048;
        first += 100 * 1024;
        QCOMPARE(stream->read(sink.data(), first), first);
        writeInPlace();
    }
    QVERIFY(stream->read(sink.data() + first, sink.size() - first) < sink.size() - first);
    QCOMPARE(stream->errorString(), QStringLiteral("cannot read %1").arg(source));
    QCOMPARE(result->failedSourceReason(), ResultCode(expected));
}

// A source whose mount fails half-way through it (a USB disk pulled out, a share gone)
// fails the image as unreadable, naming the file, never as "changed"; one whose mount
// stopped answering (its reads wait in the kernel, deaf to signals) is stopped when the
// user stops it, never waited on forever.
void TestIsoWriter::faultyMountsFailOrStop_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("mount failed half-way") << "broken.bin" << quint32(Result::SourceReadFailed);
    QTest::newRow("mount hung half-way, user stops") << "hangs.bin" << quint32(Result::Cancelled);
}

void TestIsoWriter::faultyMountsFailOrStop()
{
    QFETCH(QString, source);
    QFETCH(quint32, expected);
    FaultyMount mount({QStringLiteral("good.bin"), source});
    if (!mount.mounted())
        QSKIP("FUSE cannot be mounted here");
    FileSystemImage image;
    addFolderTree(image.root(), mount.folder());
    ResultCode code = Result::Ok;
    std::unique_ptr<FileSystemImageResult> result = image.createResultImage(&code);
    QVERIFY(result);
    QElapsedTimer clock;
    clock.start();
    result->setCancelCheck([&clock] { return clock.elapsed() > 1000; });
    const QString named = expected == Result::Cancelled ? QString() : mount.path(source); // stopped, not failed
    QTemporaryFile out;
    QVERIFY(out.open());
    QCOMPARE(result->writeTo(out.handle()), ResultCode(expected));
    QCOMPARE(result->failedSource(), named);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // Read as a stream (a disc burnt as the image is made), the same.
    clock.restart();
    const std::unique_ptr<QIODevice> stream = result->imageStream();
    QByteArray sink(int(stream->size()), '\0');
    QVERIFY(stream->read(sink.data(), sink.size()) < sink.size());
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result->failedSource(), named);
}

void TestIsoWriter::sourceShrinkingFailsImage()
{
    const QString source = file(QStringLiteral("shrink/data.bin"), QByteArray(400 * 1024, 'd'));
    FileSystemImage image;
    addFolderTree(image.root(), m_dir.filePath(QStringLiteral("shrink")));
    ResultCode code = Result::Ok;
    auto result = image.createResultImage(&code);
    QVERIFY(result);
    QVERIFY(QFile::resize(source, 1000)); // changed after it was added
    QTemporaryFile out;
    QVERIFY(out.open());
    QVERIFY(Result::failed(result->writeTo(out.handle())));
}

void TestIsoWriter::missingOutputFolder()
{
    file(QStringLiteral("job/a.txt"), "a");
    const IsoItem item{m_dir.filePath(QStringLiteral("job")), m_dir.filePath(QStringLiteral("gone")), DiscFileSystem::Udf, {}};
    QVERIFY(!buildIsoItem(item));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("gone"))));
    // The default output folder is made again when it is missing.
    QDir(defaultOutputDir).removeRecursively();
    IsoItem toDefault = item;
    toDefault.exportDirPath = defaultOutputDir;
    QVERIFY(buildIsoItem(toDefault));
    QVERIFY(QFileInfo::exists(defaultOutputDir + QStringLiteral("/job.iso")));
    // A source that is no folder fails the item.
    toDefault.dirPath = m_dir.filePath(QStringLiteral("no-such-folder"));
    IsoReport report;
    QVERIFY(!buildIsoItem(toDefault, {}, &report));
    QCOMPARE(report.why, Result::SourceMissing);
}

// An output folder the image cannot go into says so and names the folder, never the
// recorder's permission (the cdrom group has nothing to do with it).
void TestIsoWriter::outputFolderFaultsNamed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("gone") << "gone";
    QTest::newRow("a file where the folder is") << "file";
    QTest::newRow("read-only") << "readonly";
}

void TestIsoWriter::outputFolderFaultsNamed()
{
    QFETCH(QString, fault);
    file(QStringLiteral("tobe-imaged/a.txt"), "a");
    const QString folder = m_dir.filePath(QStringLiteral("out-") + fault);
    std::unique_ptr<TmpfsMount> mount;
    if (fault == QLatin1String("file")) {
        file(QStringLiteral("out-file"), "not a folder");
    } else if (fault == QLatin1String("readonly")) {
        mount = std::make_unique<TmpfsMount>(folder, QStringLiteral("ro,size=1m"));
        if (!mount->mounted())
            QSKIP("no right to mount a file system here");
    }
    IsoReport report;
    QVERIFY(!buildIsoImage(m_dir.filePath(QStringLiteral("tobe-imaged")), folder + QStringLiteral("/tobe-imaged.iso"), {}, &report));
    QCOMPARE(report.why, Result::FolderNotWritable);
    QCOMPARE(report.failedFile, folder);
    QVERIFY(!resultAdvice(report.why).contains(QStringLiteral("cdrom")));
}

QTEST_GUILESS_MAIN(TestIsoWriter)
#include "tst_isowriter.moc"
