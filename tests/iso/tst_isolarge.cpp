#include "iso/isobuilder.h"
#include "support/isoverify.h"

#include <QtTest>

// A file of more than 4 GiB goes into the image as several ISO 9660 extents and several
// UDF allocation descriptors (over the same data) and reads back whole from both.
class TestIsoLarge : public QObject
{
    Q_OBJECT
private slots:
    void fileOverFourGiB();
};

void TestIsoLarge::fileOverFourGiB()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src));
    const qint64 size = 5LL * 1024 * 1024 * 1024 + 5 * 1024 * 1024 + 123;
    QFile big(src + QStringLiteral("/大文件.bin"));
    QVERIFY(big.open(QIODevice::ReadWrite));
    QVERIFY(big.resize(size)); // sparse: cheap to make
    // Marks at the start, across the first extent boundary and at the very end.
    for (qint64 at : {qint64(0), qint64(0x3FFFF800) - 3, qint64(0xFFFFF800) - 3, size - 8}) {
        QVERIFY(big.seek(at));
        big.write("VELMORA!");
    }
    big.close();
    QFile small(src + QStringLiteral("/after.txt"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("after the big one");
    small.close();

    const QString image = dir.filePath(QStringLiteral("large.iso"));
    QVERIFY(buildIsoImage(src, image, {}, nullptr, {}, DiscFileSystem::Udf));
    IsoManifest want;
    want.udf = true;
    want.files.insert(QStringLiteral("/大文件.bin"), big.fileName());
    want.files.insert(QStringLiteral("/after.txt"), small.fileName());
    const QString problems = verifyIsoImage(image, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestIsoLarge)
#include "tst_isolarge.moc"
