#include "iso/fsimage/filesystemimage.h"
#include "iso/isobuilder.h"
#include "iso/isoreader.h"
#include "iso/isobuilder.h"
#include "iso/udfreader.h"
#include "support/mediafixture.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

Q_DECLARE_METATYPE(isoread::Names)

// A disc's tree as users see it, read from images other programs made: Rock Ridge names,
// modes and links (deep folders moved aside and shown where they belong), else Joliet's,
// else ISO 9660's; a later session's tree over an earlier one's files; the file a
// sector belongs to.
class TestIsoTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namesUsersSee_data();
    void namesUsersSee();
    void laterSessionOverEarlierFiles();
    void damagedTreeEnds();
    void ourLaterSessionReadByOthers();
    void udfTreesOfOtherWriters_data();
    void udfTreesOfOtherWriters();
    void udfPartitionsFollowed_data();
    void udfPartitionsFollowed();

private:
    // The image's sectors from a file holding them from first on.
    static isoread::SectorReader fileReader(const QString &path, quint32 first = 0);
    QTemporaryDir m_dir;
    QString m_tree;
};

isoread::SectorReader TestIsoTree::fileReader(const QString &path, quint32 first)
{
    auto file = std::make_shared<QFile>(path);
    file->open(QIODevice::ReadOnly);
    return [file, first](quint32 lba, int count) {
        if (lba < first || !file->seek(qint64(lba - first) * 2048))
            return QByteArray();
        return file->read(qint64(count) * 2048);
    };
}

void TestIsoTree::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tree = m_dir.filePath(QStringLiteral("tree"));
    media::putFile(m_tree + QStringLiteral("/照片/2026 春节 – 家人合影 (原图).jpg"), QByteArray(300000, 'p'));
    media::putFile(m_tree + QStringLiteral("/docs/A very long document name that no ISO 9660 reader keeps whole.odt"),
                   QByteArray(5000, 'd'));
    media::putFile(m_tree + QStringLiteral("/run.sh"), "#!/bin/sh\n");
    QFile::setPermissions(m_tree + QStringLiteral("/run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                                  | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                                  | QFile::ExeOther);
    // Nine folders deep: deeper than ISO 9660 allows, so Rock Ridge moves one aside.
    media::putFile(m_tree + QStringLiteral("/a/b/c/d/e/f/g/h/i/deep.txt"), "deep\n");
    QVERIFY(::symlink("docs", QFile::encodeName(m_tree + QStringLiteral("/link-to-docs")).constData()) == 0);
}

void TestIsoTree::namesUsersSee_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<isoread::Names>("names");
    QTest::newRow("genisoimage Rock Ridge and Joliet")
        << QStringLiteral("genisoimage") << QStringList{QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-joliet-long")}
        << isoread::Names::RockRidge;
    QTest::newRow("xorriso Rock Ridge") << QStringLiteral("xorriso")
                                        << QStringList{QStringLiteral("-as"), QStringLiteral("mkisofs"), QStringLiteral("-R")}
                                        << isoread::Names::RockRidge;
    QTest::newRow("Joliet only, as Windows writes")
        << QStringLiteral("genisoimage") << QStringList{QStringLiteral("-J"), QStringLiteral("-joliet-long")}
        << isoread::Names::Joliet;
    QTest::newRow("ISO 9660 only") << QStringLiteral("genisoimage") << QStringList{} << isoread::Names::Iso9660;
}

void TestIsoTree::namesUsersSee()
{
    QFETCH(QString, program);
    QFETCH(QStringList, options);
    QFETCH(isoread::Names, names);
    const QString image = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".iso"));
    QStringList args = options;
    args << QStringLiteral("-quiet") << QStringLiteral("-V") << QStringLiteral("PHOTOS") << QStringLiteral("-o") << image << m_tree;
    if (program == QLatin1String("xorriso"))
        args.removeAll(QStringLiteral("-quiet"));
    media::runTool(program, args);
    QVERIFY(QFileInfo(image).size() > 0);
    isoread::Tree tree;
    QVERIFY(isoread::readTree(fileReader(image), 0, &tree));
    QCOMPARE(tree.names, names);
    QVERIFY(tree.complete);
    QCOMPARE(tree.volumeName, QStringLiteral("PHOTOS"));
    QCOMPARE(qint64(tree.volumeSectors) * 2048, QFileInfo(image).size());
    QMap<QString, const isoread::Node *> byPath;
    for (const isoread::Node &n : tree.nodes)
        byPath.insert(n.path, &n);
    if (names == isoread::Names::Iso9660) {
        QVERIFY2(byPath.contains(QStringLiteral("RUN.SH")), qPrintable(byPath.keys().join(QLatin1Char(' '))));
        return;
    }
    // Every file of the source under its own path, with its size, and its bytes where
    // its extents say; nothing else (no "rr_moved"). Joliet has no links, and its
    // writers leave out what lies deeper than eight levels.
    QDirIterator walk(m_tree, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    int files = 0, entries = 0;
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        const QString path = QDir(m_tree).relativeFilePath(info.filePath());
        if (names != isoread::Names::RockRidge && (info.isSymLink() || path.count(QLatin1Char('/')) >= 7))
            continue;
        ++entries;
        if (info.isSymLink()) {
            QVERIFY2(byPath.contains(path), qPrintable(path));
            QCOMPARE(byPath[path]->linkTarget, QByteArray("docs"));
            continue;
        }
        QVERIFY2(byPath.contains(path), qPrintable(path + QStringLiteral(" among ") + byPath.keys().join(QLatin1Char(' '))));
        const isoread::Node &n = *byPath[path];
        QCOMPARE(n.folder, info.isDir());
        if (info.isDir())
            continue;
        ++files;
        QCOMPARE(n.size, info.size());
        QFile source(info.filePath());
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(!n.extents.isEmpty());
        const QByteArray data = fileReader(image)(n.extents.first().lba, int((n.size + 2047) / 2048)).left(int(n.size));
        QVERIFY2(data == source.readAll(), qPrintable(path));
        // The file a sector of it belongs to.
        QCOMPARE(isoread::filesAt(tree, {n.extents.first().lba}), QStringList{QLatin1Char('/') + path});
    }
    QCOMPARE(files, names == isoread::Names::RockRidge ? 4 : 3);
    QCOMPARE(byPath.size(), entries);
    if (names == isoread::Names::RockRidge) {
        QCOMPARE(byPath[QStringLiteral("run.sh")]->mode & 0777, 0755u);
        QVERIFY(byPath[QStringLiteral("run.sh")]->modified > 1'700'000'000);
    }
}

// A second session written over the first (as genisoimage -M -C does): its tree, read
// from where it begins, holds the new file and the old ones, whose data stays where the
// first session put it.
void TestIsoTree::laterSessionOverEarlierFiles()
{
    const QString first = m_dir.filePath(QStringLiteral("session1.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"),
                                                   QStringLiteral("-o"), first, m_tree + QStringLiteral("/docs")});
    const quint32 firstSectors = quint32(QFileInfo(first).size() / 2048);
    const quint32 next = firstSectors + 11400; // a CD's second session starts past a lead-out and lead-in
    media::putFile(m_dir.filePath(QStringLiteral("more/new month.txt")), "new\n");
    const QString second = m_dir.filePath(QStringLiteral("session2.iso"));
    media::runTool(QStringLiteral("genisoimage"),
                   {QStringLiteral("-quiet"), QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-M"), first,
                    QStringLiteral("-C"), QStringLiteral("0,%1").arg(next), QStringLiteral("-o"), second,
                    m_dir.filePath(QStringLiteral("more"))});
    QVERIFY(QFileInfo(second).size() > 0);
    const isoread::SectorReader old = fileReader(first), later = fileReader(second, next);
    const isoread::SectorReader disc = [&](quint32 lba, int count) {
        return lba >= next ? later(lba, count) : old(lba, count);
    };
    isoread::Tree tree;
    QVERIFY(isoread::readTree(disc, next, &tree));
    QCOMPARE(tree.names, isoread::Names::RockRidge);
    QStringList paths;
    for (const isoread::Node &n : tree.nodes)
        paths << n.path;
    paths.sort();
    QCOMPARE(paths, (QStringList{QStringLiteral("A very long document name that no ISO 9660 reader keeps whole.odt"),
                                 QStringLiteral("new month.txt")}));
    for (const isoread::Node &n : tree.nodes) {
        const bool isNew = n.path == QLatin1String("new month.txt");
        QCOMPARE(n.extents.first().lba >= next, isNew);
        QCOMPARE(disc(n.extents.first().lba, 1).left(int(qMin<qint64>(n.size, 3))), isNew ? QByteArray("new") : QByteArray("ddd"));
    }
    // The first session alone, as a reader of the first session sees it.
    QVERIFY(isoread::readTree(disc, 0, &tree));
    QCOMPARE(tree.nodes.size(), 1);
}

// A folder that points at itself, and one past the end of the image: the tree stops
// there and says it is not complete, instead of looping or failing whole.
void TestIsoTree::damagedTreeEnds()
{
    const QString image = m_dir.filePath(QStringLiteral("damaged.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-o"), image, m_tree});
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray all = file.readAll();
    const quint32 rootLba = qFromLittleEndian<quint32>(all.constData() + 16 * 2048 + 156 + 2);
    // Each folder record of the root made to point at the root, then one far away.
    int changed = 0;
    for (int at = int(rootLba) * 2048; at < int(rootLba + 1) * 2048 && quint8(all[at]) > 0; at += quint8(all[at])) {
        const bool folder = quint8(all[at + 25]) & 0x02;
        const bool self = quint8(all[at + 32]) == 1 && quint8(all[at + 33]) <= 1;
        if (!folder || self)
            continue;
        const quint32 to = changed++ == 0 ? rootLba : 0x00FFFFFF;
        qToLittleEndian<quint32>(to, all.data() + at + 2);
        qToBigEndian<quint32>(to, all.data() + at + 6);
    }
    QVERIFY(changed >= 2);
    isoread::Tree tree;
    QVERIFY(isoread::readTree([&all](quint32 lba, int count) { return all.mid(int(qint64(lba) * 2048), count * 2048); }, 0,
                              &tree));
    QVERIFY(!tree.complete);
    QVERIFY(!tree.nodes.isEmpty());
}

// A second session made by our own writer over a first one: the earlier files kept where
// they are (nothing of them in the new image), a new one added, every address counted
// from the disc's start. xorriso, loading the session where it begins, lists both and
// extracts each file byte for byte; genisoimage's first session is read the same way.
void TestIsoTree::ourLaterSessionReadByOthers()
{
    const auto writeImage = [](FileSystemImageResult &result, const QString &path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool ok = fd >= 0 && result.writeTo(fd) == Result::Ok;
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    // The first session, ours.
    const QString firstPath = m_dir.filePath(QStringLiteral("ours1.iso"));
    {
        FileSystemImage first;
        QCOMPARE(first.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::Joliet), Result::Ok);
        addFolderTree(first.root(), m_tree + QStringLiteral("/照片"));
        addFolderTree(first.root(), m_tree + QStringLiteral("/docs"));
        ResultCode code = Result::Ok;
        auto result = first.createResultImage(&code);
        QVERIFY(result && writeImage(*result, firstPath));
    }
    isoread::Tree old;
    QVERIFY(isoread::readTree(fileReader(firstPath), 0, &old));
    QCOMPARE(old.nodes.size(), 2);

    // The second: the first's tree as files on the disc, and a new one.
    const quint32 next = quint32(QFileInfo(firstPath).size() / 2048) + 11400;
    FileSystemImage second;
    QCOMPARE(second.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::Joliet), Result::Ok);
    QCOMPARE(second.setSessionStart(next), Result::Ok);
    QCOMPARE(second.setFileSystemsToCreate(FileSystemImage::ISO9660 | FileSystemImage::UDF), Result::Unexpected);
    QCOMPARE(second.setVolumeName(QStringLiteral("MORE")), Result::Ok);
    for (const isoread::Node &n : old.nodes) {
        const int slash = n.path.lastIndexOf(QLatin1Char('/'));
        FsiDirectoryItem *in = second.root();
        if (slash > 0)
            in = in->item(n.path.left(slash));
        QVERIFY(in);
        if (n.folder)
            QCOMPARE(in->addDirectory(n.name), Result::Ok);
        else
            QCOMPARE(in->addFileOnDisc(n.name, {}, n.extents.first().lba, n.size, n.modified, n.mode & 0111), Result::Ok);
    }
    media::putFile(m_dir.filePath(QStringLiteral("added/this month.txt")), "this month\n");
    QCOMPARE(second.root()->addFile(QStringLiteral("this month.txt"), m_dir.filePath(QStringLiteral("added/this month.txt"))),
             Result::Ok);
    ResultCode code = Result::Ok;
    auto result = second.createResultImage(&code);
    QVERIFY(result);
    const QString secondPath = m_dir.filePath(QStringLiteral("ours2.iso"));
    QVERIFY(writeImage(*result, secondPath));
    QVERIFY(QFileInfo(secondPath).size() < 64 * 2048); // the old data is not in it

    // The disc: the first session, the gap a CD leaves, the second.
    const QString discPath = m_dir.filePath(QStringLiteral("two-sessions.img"));
    {
        QFile disc(discPath), a(firstPath), b(secondPath);
        QVERIFY(disc.open(QIODevice::WriteOnly) && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        disc.write(a.readAll());
        disc.write(QByteArray(int(qint64(next) * 2048 - disc.size()), '\0'));
        disc.write(b.readAll());
    }
    isoread::Tree tree;
    QVERIFY(isoread::readTree(fileReader(discPath), next, &tree));
    QCOMPARE(tree.volumeName, QStringLiteral("MORE"));
    QCOMPARE(tree.nodes.size(), 3);
    QCOMPARE(qint64(tree.volumeSectors) * 2048, QFileInfo(secondPath).size()); // its own, as mkisofs -C counts

    const QString out = m_dir.filePath(QStringLiteral("extracted"));
    const QByteArray listing = media::runTool(QStringLiteral("xorriso"),
                                              {QStringLiteral("-indev"), discPath, QStringLiteral("-load"), QStringLiteral("sbsector"),
                                               QString::number(next), QStringLiteral("-osirrox"), QStringLiteral("on"),
                                               QStringLiteral("-extract"), QStringLiteral("/"), out, QStringLiteral("-find"),
                                               QStringLiteral("/"), QStringLiteral("-type"), QStringLiteral("f")});
    QVERIFY2(listing.contains("this month.txt"), listing.constData());
    const QStringList files{QStringLiteral("2026 春节 – 家人合影 (原图).jpg"),
                            QStringLiteral("A very long document name that no ISO 9660 reader keeps whole.odt")};
    QStringList sources{m_tree + QStringLiteral("/照片/") + files[0], m_tree + QStringLiteral("/docs/") + files[1]};
    for (int i = 0; i < files.size(); ++i) {
        QFile got(out + QLatin1Char('/') + files[i]), want(sources[i]);
        QVERIFY2(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly), qPrintable(files[i]));
        QVERIFY2(got.readAll() == want.readAll(), qPrintable(files[i]));
    }
    QFile added(out + QStringLiteral("/this month.txt"));
    QVERIFY(added.open(QIODevice::ReadOnly));
    QCOMPARE(added.readAll(), QByteArray("this month\n"));
}

void TestIsoTree::udfTreesOfOtherWriters_data()
{
    QTest::addColumn<QString>("maker");
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<QString>("label");
    QTest::newRow("genisoimage -udf (UDF 1.02)") << QStringLiteral("genisoimage") << true << QStringLiteral("PHOTOS");
    QTest::newRow("our UDF bridge (UDF 2.01)") << QStringLiteral("ours") << true << QStringLiteral("MY_ISO_VOLUME");
    QTest::newRow("mkudffs hard disk") << QStringLiteral("hd") << false << QStringLiteral("CAM");
    QTest::newRow("mkudffs DVD-R, virtual allocation table") << QStringLiteral("dvdr") << false << QStringLiteral("CAM");
    QTest::newRow("mkudffs BD-R, UDF 2.50 metadata partition") << QStringLiteral("bdr") << false << QStringLiteral("CAM");
    QTest::newRow("mkudffs CD-RW, sparing table") << QStringLiteral("cdrw") << false << QStringLiteral("CAM");
}

// What UDF-only discs hold, as the data tab lists them: every file and folder of a
// volume made by others, through each kind of partition map they use; a write-once
// disc's root found through its allocation table in the last recorded sector.
void TestIsoTree::udfTreesOfOtherWriters()
{
    QFETCH(QString, maker);
    QFETCH(bool, withFiles);
    QFETCH(QString, label);
    const QString image = m_dir.filePath(QStringLiteral("udf-") + maker + QStringLiteral(".img"));
    if (maker == QLatin1String("genisoimage")) {
        media::runTool(maker, {QStringLiteral("-quiet"), QStringLiteral("-udf"), QStringLiteral("-R"), QStringLiteral("-V"),
                               QStringLiteral("PHOTOS"), QStringLiteral("-o"), image, m_tree});
    } else if (maker == QLatin1String("ours")) {
        QVERIFY(buildIsoImage(m_tree, image, {}, nullptr, {}, DiscFileSystem::Udf));
    } else {
        QFile blank(image);
        QVERIFY(blank.open(QIODevice::WriteOnly) && blank.resize(60 << 20));
        blank.close();
        // Discs' blocks are 2048 bytes (a hard disk's would be 512).
        media::runTool(QStringLiteral("mkudffs"), {QStringLiteral("--media-type=") + maker, QStringLiteral("--label=CAM"),
                                                  QStringLiteral("--blocksize=2048"),
                                                  maker == QLatin1String("bdr") ? QStringLiteral("--udfrev=2.50")
                                                                                : QStringLiteral("--udfrev=2.01"),
                                                  image});
    }
    // The last recorded sector, as a drive tells it: the last that is not all zeros.
    QFile file(image);
    QVERIFY(file.open(QIODevice::ReadOnly));
    quint32 last = quint32(file.size() / 2048) - 1;
    for (; last > 0; --last) {
        file.seek(qint64(last) * 2048);
        if (file.read(2048).count('\0') != 2048)
            break;
    }
    isoread::Tree tree;
    QVERIFY(udfread::readTree(fileReader(image), 0, last, &tree));
    QVERIFY(tree.complete);
    QCOMPARE(tree.volumeName, label);
    if (!withFiles) {
        QVERIFY(tree.nodes.isEmpty()); // nothing put on it, nothing made up
        return;
    }
    QMap<QString, const isoread::Node *> byPath;
    for (const isoread::Node &n : tree.nodes)
        byPath.insert(n.path, &n);
    QDirIterator walk(m_tree, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        const QString path = QDir(m_tree).relativeFilePath(info.filePath());
        if (info.isSymLink())
            continue; // links are each writer's own (left out, or a second name)
        QVERIFY2(byPath.contains(path), qPrintable(path + QStringLiteral(" among ") + byPath.keys().join(QLatin1Char(' '))));
        QCOMPARE(byPath[path]->folder, info.isDir());
        if (!info.isDir())
            QCOMPARE(byPath[path]->size, info.size());
    }
}

void TestIsoTree::udfPartitionsFollowed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("virtual partition, its table out of order") << QStringLiteral("vat");
    QTest::newRow("metadata partition in two runs") << QStringLiteral("metadata");
}

// Folders and file entries that lie only where a partition map says: a write-once disc's
// allocation table sending each logical block elsewhere, a metadata file in two runs far
// apart (tests/support/udfimage.py makes both, files and a 16-bit name on them).
void TestIsoTree::udfPartitionsFollowed()
{
    QFETCH(QString, kind);
    const QString image = m_dir.filePath(QStringLiteral("synthetic-") + kind + QStringLiteral(".img"));
    media::runTool(QStringLiteral("python3"), {QStringLiteral(VELMORA_TESTS_DIR "/support/udfimage.py"), kind, image});
    isoread::Tree tree;
    QVERIFY(udfread::readTree(fileReader(image), 0, quint32(QFileInfo(image).size() / 2048) - 1, &tree));
    QVERIFY(tree.complete);
    QCOMPARE(tree.volumeName, QStringLiteral("SYNTH"));
    QStringList seen;
    for (const isoread::Node &n : tree.nodes)
        seen << QStringLiteral("%1 %2 %3").arg(n.path).arg(n.folder ? -1 : n.size).arg(n.modified);
    const QString when = QString::number(QDateTime(QDate(2026, 12, 14), QTime(5, 0), Qt::UTC).toSecsSinceEpoch());
    QCOMPARE(seen, (QStringList{QStringLiteral("hello.txt 6 ") + when, QStringLiteral("照片 -1 ") + when,
                                QStringLiteral("照片/a.jpg 5000 ") + when}));
}

QTEST_GUILESS_MAIN(TestIsoTree)
#include "tst_isotree.moc"
