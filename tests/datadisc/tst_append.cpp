#include "app/paths.h"
#include "drive/drivemodel.h"
#include "drive/mmc/mmc.h"
#include "drive/recorder.h"
#include "iso/fsimage/filesystemimage.h"
#include "iso/isoreader.h"
#include "jobs/datadiscjob.h"
#include "support/drivefixture.h"
#include "support/isoverify.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)
Q_DECLARE_METATYPE(DiscFileSystem)

// Sessions added to a disc that holds some, on the simulated drive: each a tree of the
// earlier files (where they lie) and the new ones, written where the disc's next
// session begins (write-once media, left open) or after the data already there with the
// descriptors at sector 16 rewritten last (overwritable media); read back as one tree
// with every file's bytes.
class TestAppend : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void threeSessions_data();
    void threeSessions();
    void closedDiscTakesNoMore();
    void interruptedGrowKeepsTheOldTree();
    void dataTabJobAddsToADisc_data();
    void dataTabJobAddsToADisc();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void namesOfOtherSystemsKept();
    void discAtOnceOnlyIsClosed();

private:
    QTemporaryDir m_dir;
};

void TestAppend::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    Recorder::setPollInterval(1);
}

namespace {
isoread::SectorReader readerOf(Recorder &recorder)
{
    return [&recorder](quint32 lba, int count) {
        ScsiResult r;
        return Result::failed(recorder.runWaiting(mmc::read10(lba, quint16(count)), {}, &r)) ? QByteArray() : r.data;
    };
}

// One more session: the files the disc holds where they are, and name -> bytes new ones.
ResultCode addSession(Recorder &recorder, const QString &folder, const QMap<QString, QByteArray> &files, bool first)
{
    quint16 profile = 0;
    ResultCode code = recorder.loadedProfile(&profile, 10'000);
    if (Result::failed(code))
        return code;
    const bool overwritable = mmc::profile::isOverwritable(profile);
    isoread::Tree old;
    quint32 start = 0;
    if (!first) {
        quint32 last = 0;
        if (!overwritable && Result::failed(code = recorder.lastSessionStart(&last)))
            return code;
        if (!isoread::readTree(readerOf(recorder), last, &old))
            return Result::Unexpected;
        quint32 free = 0;
        if (overwritable)
            start = (old.volumeSectors + 31) / 32 * 32;
        else if (Result::failed(code = recorder.nextSessionStart(&start, &free)))
            return code;
    }
    FileSystemImage image;
    if (Result::failed(code = image.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::Joliet))
        || Result::failed(code = image.setSessionStart(start)))
        return code;
    for (const isoread::Node &n : old.nodes)
        if (!n.folder && Result::failed(code = image.root()->addFileOnDisc(n.name, {}, n.extents.first().lba, n.size,
                                                                          n.modified, false)))
            return code;
    for (auto f = files.begin(); f != files.end(); ++f) {
        const QString path = media::putFile(folder + QLatin1Char('/') + f.key(), f.value());
        if (Result::failed(code = image.root()->addFile(f.key(), path)))
            return code;
    }
    auto result = image.createResultImage(&code);
    if (!result)
        return code;
    DataSession session;
    session.append = !first;
    session.start = start;
    session.leaveOpen = true;
    if (overwritable) {
        auto whole = result->imageStream();
        whole->seek(16 * 2048);
        session.descriptors = whole->read(3 * 2048);
    }
    auto stream = result->imageStream();
    return recorder.writeDataImage(*stream, {}, {}, session);
}
} // namespace

void TestAppend::threeSessions_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<int>("sessions"); // what the disc says it holds afterwards; 0 overwritable
    QTest::newRow("CD-R") << Medium::BlankCdR << 3;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR << 3;
    QTest::newRow("DVD-R") << Medium::BlankDvdR << 3;
    QTest::newRow("BD-R") << Medium::BlankBdR << 3;
    QTest::newRow("DVD+RW") << Medium::DvdPlusRwEmpty << 0;
    QTest::newRow("BD-RE") << Medium::NewBdRe << 0;
}

void TestAppend::threeSessions()
{
    QFETCH(Medium, medium);
    QFETCH(int, sessions);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, medium);
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QMap<QString, QByteArray> months[] = {
        {{QStringLiteral("十月.jpg"), QByteArray(700000, 'o')}, {QStringLiteral("notes.txt"), "october\n"}},
        {{QStringLiteral("十一月.jpg"), QByteArray(500000, 'n')}},
        {{QStringLiteral("十二月.jpg"), QByteArray(300000, 'd')}}};
    for (int k = 0; k < 3; ++k)
        QCOMPARE(addSession(*recorder, folder + QString::number(k), months[k], k == 0), Result::Ok);

    mmc::DiscInformation disc;
    QCOMPARE(recorder->discInformation(&disc), Result::Ok);
    quint32 last = 0;
    if (sessions > 0) {
        QCOMPARE(disc.discStatus, 1); // appendable still
        QCOMPARE(disc.sessions, sessions + 1); // and the empty one to come
        QCOMPARE(recorder->lastSessionStart(&last), Result::Ok);
        QVERIFY(last > 0);
    }
    isoread::Tree tree;
    QVERIFY(isoread::readTree(readerOf(*recorder), last, &tree));
    QCOMPARE(tree.names, isoread::Names::RockRidge);
    QCOMPARE(tree.nodes.size(), 4);
    for (const isoread::Node &n : tree.nodes) {
        QByteArray want;
        for (const auto &month : months)
            if (month.contains(n.path))
                want = month.value(n.path);
        QVERIFY2(!want.isEmpty(), qPrintable(n.path));
        QCOMPARE(n.size, qint64(want.size()));
        const QByteArray got = readerOf(*recorder)(n.extents.first().lba, int((n.size + 2047) / 2048)).left(int(n.size));
        QVERIFY2(got == want, qPrintable(n.path));
    }
}

// A disc closed when it was written takes no further session, and says so before
// anything is written.
void TestAppend::closedDiscTakesNoMore()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::BlankCdR);
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    const QString image = m_dir.filePath(QStringLiteral("closed.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-o"), image, m_dir.filePath(QStringLiteral("home"))});
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    quint32 start = 0, free = 0;
    QCOMPARE(recorder->nextSessionStart(&start, &free), Result::MediumNotSupported);
}

// A rewritable disc grown in place that fails part-way through the new data: the
// descriptors at sector 16 were not yet rewritten, so readers find the earlier tree
// whole.
void TestAppend::interruptedGrowKeepsTheOldTree()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::DvdPlusRwEmpty);
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    const QString folder = m_dir.filePath(QStringLiteral("grow"));
    QCOMPARE(addSession(*recorder, folder + QStringLiteral("1"), {{QStringLiteral("old.txt"), "old\n"}}, true), Result::Ok);
    drive->setWriteFault(3);
    QVERIFY(Result::failed(addSession(*recorder, folder + QStringLiteral("2"),
                                      {{QStringLiteral("new.bin"), QByteArray(2 << 20, 'n')}}, false)));
    isoread::Tree tree;
    QVERIFY(isoread::readTree(readerOf(*recorder), 0, &tree));
    QCOMPARE(tree.nodes.size(), 1);
    QCOMPARE(tree.nodes.first().path, QStringLiteral("old.txt"));
    QCOMPARE(readerOf(*recorder)(tree.nodes.first().extents.first().lba, 1).left(4), QByteArray("old\n"));
}

namespace {
// The disc as a drive shows it, in one file: every track's sectors at its place.
QString wholeDisc(const SimulatedDrive &drive, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    for (const SimulatedDrive::Track &t : drive.tracks()) {
        QFile in(t.file);
        if (t.blockSize != 2048 || !in.open(QIODevice::ReadOnly) || !out.seek(qint64(t.start) * 2048)
            || out.write(in.readAll()) < 0)
            return QString();
    }
    return path;
}

struct Quiet : jobs::JobObserver
{
    QMap<int, jobs::ItemResult> items;
    void itemEnded(int item, const jobs::ItemResult &result) override { items.insert(item, result); }
};

QMap<QString, QByteArray> filesOf(Recorder &recorder, quint32 at)
{
    QMap<QString, QByteArray> files;
    isoread::Tree tree;
    if (!isoread::readTree(readerOf(recorder), at, &tree))
        return files;
    for (const isoread::Node &n : tree.nodes)
        files.insert(n.path + (n.folder ? QStringLiteral("/") : QString()),
                     n.folder ? QByteArray() : readerOf(recorder)(n.extents.first().lba, int((n.size + 2047) / 2048)).left(int(n.size)));
    return files;
}
} // namespace

void TestAppend::dataTabJobAddsToADisc_data()
{
    QTest::addColumn<Medium>("medium");
    QTest::addColumn<DiscFileSystem>("fileSystem");
    QTest::newRow("CD-R") << Medium::BlankCdR << DiscFileSystem::Joliet;
    QTest::newRow("DVD+R") << Medium::BlankDvdPlusR << DiscFileSystem::Joliet;
    QTest::newRow("BD-R with UDF") << Medium::BlankBdR << DiscFileSystem::Udf;
    QTest::newRow("DVD+RW") << Medium::DvdPlusRwEmpty << DiscFileSystem::Joliet;
    QTest::newRow("DVD+RW with UDF") << Medium::DvdPlusRwEmpty << DiscFileSystem::Udf;
    QTest::newRow("DVD-R") << Medium::BlankDvdR << DiscFileSystem::Joliet;
    QTest::newRow("DVD-RW restricted overwrite") << Medium::DvdRwRestricted << DiscFileSystem::Joliet;
    QTest::newRow("BD-RE") << Medium::NewBdRe << DiscFileSystem::Joliet;
}

// The data tab's job, three times on one disc: a first burn left open; an added session
// where a folder of a name the disc has goes beside it, a file replaces the disc's one
// and a file of the disc is hidden; a last one that closes the disc, after which no more
// is taken (write-once) and every file reads back as the sessions left it.
void TestAppend::dataTabJobAddsToADisc()
{
    QFETCH(Medium, medium);
    QFETCH(DiscFileSystem, fileSystem);
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto sim = fixture.simulate(0, medium);
    const QString at = m_dir.filePath(QStringLiteral("job-") + QString::fromLatin1(QTest::currentDataTag()));
    const auto put = [&at](const QString &name, const QByteArray &bytes) { return media::putFile(at + QLatin1Char('/') + name, bytes); };
    put(QStringLiteral("1/photos/a.jpg"), QByteArray(200000, 'a'));
    put(QStringLiteral("1/photos/keep.jpg"), QByteArray(100000, 'k'));
    put(QStringLiteral("1/notes.txt"), "first notes\n");
    put(QStringLiteral("2/photos/b.jpg"), QByteArray(150000, 'b'));
    put(QStringLiteral("2/notes.txt"), "second notes\n");
    put(QStringLiteral("3/todo.txt"), "todo\n");
    // A folder's time goes on the disc and stays through the sessions after.
    constexpr qint64 kFolderTime = 1577934245; // 2020-01-02 03:04:05 UTC
    const struct timespec times[2] = {{kFolderTime, 0}, {kFolderTime, 0}};
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(at + QStringLiteral("/1/photos")).constData(), times, 0), 0);

    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.fileSystem = fileSystem;
    params.closeDisc = false;
    params.sources = QStringList{at + QStringLiteral("/1/photos"), at + QStringLiteral("/1/notes.txt")};
    Quiet log;
    QCOMPARE(jobs::DataDiscJob(params).run(log).text, QStringLiteral("刻录成功！校验通过"));

    params.append = true;
    params.sources = QStringList{at + QStringLiteral("/2/photos"), at + QStringLiteral("/2/notes.txt")};
    params.replacedOnDisc = QStringList{QStringLiteral("notes.txt")};
    params.hiddenOnDisc = QStringList{QStringLiteral("photos/a.jpg")};
    QCOMPARE(jobs::DataDiscJob(params).run(log).text, QStringLiteral("刻录成功！校验通过"));
    QCOMPARE(log.items.value(0).text, QStringLiteral("刻录成功！已改名为 photos (2)"));

    params.sources = QStringList{at + QStringLiteral("/3/todo.txt")};
    params.replacedOnDisc.clear();
    params.hiddenOnDisc.clear();
    params.closeDisc = true;
    QCOMPARE(jobs::DataDiscJob(params).run(log).text, QStringLiteral("刻录成功！校验通过"));

    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    quint16 profile = 0;
    QCOMPARE(recorder->loadedProfile(&profile, 1000), Result::Ok);
    quint32 last = 0;
    if (!mmc::profile::isOverwritable(profile))
        QCOMPARE(recorder->lastSessionStart(&last), Result::Ok);
    const QMap<QString, QByteArray> want{{QStringLiteral("photos/"), {}},
                                        {QStringLiteral("photos/keep.jpg"), QByteArray(100000, 'k')},
                                        {QStringLiteral("photos (2)/"), {}},
                                        {QStringLiteral("photos (2)/b.jpg"), QByteArray(150000, 'b')},
                                        {QStringLiteral("notes.txt"), "second notes\n"},
                                        {QStringLiteral("todo.txt"), "todo\n"}};
    QCOMPARE(filesOf(*recorder, last), want);
    isoread::Tree tree;
    QVERIFY(isoread::readTree(readerOf(*recorder), last, &tree));
    const auto photos = std::find_if(tree.nodes.cbegin(), tree.nodes.cend(),
                                     [](const isoread::Node &n) { return n.path == QLatin1String("photos"); });
    QVERIFY(photos != tree.nodes.cend());
    QCOMPARE(photos->modified, kFolderTime);
    // Where readers that prefer UDF (Windows) look, in the last session or at the start
    // of a grown disc, no UDF bridge shows only the first files: they take the Joliet
    // tree of them all.
    const QByteArray start = readerOf(*recorder)(last + 16, 16);
    QCOMPARE(start.size(), 16 * 2048);
    QVERIFY(!start.contains("NSR0") && !start.contains("BEA01"));
    recorder.reset();
    // Readers of others, on the disc as a drive shows it: a grown disc is one volume
    // (pycdlib, 7z, bsdtar and xorriso read every file); isoinfo finds a later session
    // where the table of contents puts it, by its Rock Ridge and Joliet names.
    const QString disc = wholeDisc(*sim, at + QStringLiteral("/disc.img"));
    QVERIFY(!disc.isEmpty());
    if (mmc::profile::isOverwritable(profile)) {
        IsoManifest manifest;
        manifest.dirs = QStringList{QStringLiteral("/photos"), QStringLiteral("/photos (2)")};
        manifest.files = {{QStringLiteral("/photos/keep.jpg"), at + QStringLiteral("/1/photos/keep.jpg")},
                          {QStringLiteral("/photos (2)/b.jpg"), at + QStringLiteral("/2/photos/b.jpg")},
                          {QStringLiteral("/notes.txt"), at + QStringLiteral("/2/notes.txt")},
                          {QStringLiteral("/todo.txt"), at + QStringLiteral("/3/todo.txt")}};
        const QString problems = verifyIsoImage(disc, manifest);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    for (const QString &names : {QStringLiteral("-R"), QStringLiteral("-J")}) {
        QProcess isoinfo;
        isoinfo.start(QStringLiteral("isoinfo"), {QStringLiteral("-i"), disc, QStringLiteral("-T"), QString::number(last),
                                                  names, QStringLiteral("-f")});
        QVERIFY(isoinfo.waitForFinished(30000));
        QStringList listed = QString::fromUtf8(isoinfo.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("/notes.txt"), QStringLiteral("/photos"), QStringLiteral("/photos (2)"),
                                      QStringLiteral("/photos (2)/b.jpg"), QStringLiteral("/photos/keep.jpg"),
                                      QStringLiteral("/todo.txt")}));
    }
    if (!mmc::profile::isOverwritable(profile)) {
        params.sources = QStringList{at + QStringLiteral("/3/todo.txt")};
        QCOMPARE(jobs::DataDiscJob(params).run(log).text, QStringLiteral("刻录失败：这张光盘已关闭，不能再添加文件"));
    }
}

void TestAppend::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("disc");
    QTest::addColumn<QString>("said");
    QTest::newRow("UDF only, as Windows' live file system")
        << "udf" << QStringLiteral("刻录失败：这张光盘只有 UDF 文件系统（如 Windows 的“实时文件系统”或摄像机的光盘），暂不支持向它添加文件");
    QTest::newRow("an image file to add") << "image" << QStringLiteral("刻录失败！");
}

// What cannot be added to is refused before anything is written, the disc as it was: a
// rewritable disc holding only UDF (never taken for a blank one), and an image file,
// which was laid out for a disc's start.
void TestAppend::refusedBeforeWriting()
{
    QFETCH(QString, disc);
    QFETCH(QString, said);
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, Medium::DvdPlusRwEmpty);
    const QString image = m_dir.filePath(QStringLiteral("refused-%1.img").arg(disc));
    if (disc == QLatin1String("udf")) {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(4 << 20));
        f.close();
        media::runTool(QStringLiteral("mkudffs"), {QStringLiteral("--media-type=dvdrw"), image});
    } else {
        media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-o"), image,
                                                       m_dir.filePath(QStringLiteral("home"))});
    }
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    ResultCode code = Result::Ok;
    QByteArray before;
    {
        std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
        QVERIFY(recorder);
        before = readerOf(*recorder)(0, 64);
    }
    drive->clearCommandLog();
    media::putFile(m_dir.filePath(QStringLiteral("refused/new.txt")), "new\n");
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.append = true;
    if (disc == QLatin1String("image"))
        params.imageFile = image;
    else
        params.sources = QStringList{m_dir.filePath(QStringLiteral("refused/new.txt"))};
    Quiet log;
    QCOMPARE(jobs::DataDiscJob(params).run(log).text, said);
    for (const QByteArray &cdb : drive->commandLog())
        QVERIFY(quint8(cdb[0]) != 0x2A);
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    QVERIFY(readerOf(*recorder)(0, 64) == before);
}

// Names written by systems that do not use UTF-8 (Latin-1 here, as old Unix and camera
// software write them) stay byte for byte, and two that look alike in text stay two.
void TestAppend::namesOfOtherSystemsKept()
{
    const QString tree = m_dir.filePath(QStringLiteral("latin1"));
    QDir().mkpath(tree);
    const QByteArray one = QFile::encodeName(tree) + "/caf\xe9.txt";
    const QByteArray two = QFile::encodeName(tree) + "/caf\xe8.txt"; // as text, the same name
    for (const QByteArray &name : {one, two}) {
        FILE *f = fopen(name.constData(), "w");
        QVERIFY(f);
        fputs("latin\n", f);
        fclose(f);
    }
    const QString image = m_dir.filePath(QStringLiteral("latin1.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-o"), image, tree});
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::DvdPlusRwEmpty);
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    media::putFile(m_dir.filePath(QStringLiteral("latin1-new/new.txt")), "new\n");
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.append = true;
    params.sources = QStringList{m_dir.filePath(QStringLiteral("latin1-new/new.txt"))};
    Quiet log;
    QCOMPARE(jobs::DataDiscJob(params).run(log).text, QStringLiteral("刻录成功！校验通过"));
    ResultCode code = Result::Ok;
    std::unique_ptr<Recorder> recorder = DriveModel::openRecorder(driveAt(fixture.node(0)), &code);
    QVERIFY(recorder);
    isoread::Tree after;
    QVERIFY(isoread::readTree(readerOf(*recorder), 0, &after));
    QSet<QByteArray> names;
    for (const isoread::Node &n : after.nodes)
        names << (n.rawName.isEmpty() ? n.name.toUtf8() : n.rawName);
    QCOMPARE(names, (QSet<QByteArray>{QByteArray("caf\xe9.txt"), QByteArray("caf\xe8.txt"), QByteArray("new.txt")}));
}

// A quick-erased DVD-RW takes disc-at-once writing only, which closes the disc: asked
// to stay open, it is written and closed all the same, and the user is told.
void TestAppend::discAtOnceOnlyIsClosed()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::QuickBlankedDvdRw);
    jobs::DataDiscParams params;
    params.drive = driveAt(fixture.node(0));
    params.closeDisc = false;
    params.sources = QStringList{media::putFile(m_dir.filePath(QStringLiteral("dao/only.txt")), "only\n")};
    Quiet log;
    const jobs::Outcome outcome = jobs::DataDiscJob(params).run(log);
    QCOMPARE(outcome.status, jobs::Status::SucceededWithNotes);
    QCOMPARE(outcome.text, QStringLiteral("刻录成功！校验通过（这张光盘只能一次写完，已关闭，不能再添加文件）"));
    QCOMPARE(drive->discStatus(), 2);
}

QTEST_GUILESS_MAIN(TestAppend)
#include "tst_append.moc"
