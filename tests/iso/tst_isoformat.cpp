/*
 * Checks the ISO 9660, Joliet and UDF helpers of the image writer against fixed expected bytes and
 * strings, and checks that the ISO reader refuses two hand-built damaged discs. Each data-driven
 * slot pairs a _data table with a body that fetches one row and compares one helper's output with
 * it. The uniqueness tests build a taken set with takenOf, pass it to a unique-name function, and
 * add each answer to the set when the next call must see it. The damaged-disc test feeds
 * listFolder from an in-memory disc through a lambda that records the largest sector count
 * requested.
 */
#include "iso/fsimage/isoformat.h"
#include "iso/fsimage/udfformat.h"
#include "iso/isoreader.h"

#include <QtEndian>
#include <QtTest>

using namespace iso;

// Field encoders, name mapping and ordering of the image writer.
class TestIsoFormat : public QObject
{
    Q_OBJECT
private slots:
    void bothEndian();
    void damagedDiscsRefused_data();
    void damagedDiscsRefused();
    void isoNames_data();
    void isoNames();
    void isoNamesUnique();
    void jolietNames_data();
    void jolietNames();
    void jolietNamesUnique();
    void ordering();
    void dates();
    void udfCrc();
    void udfNames_data();
    void udfNames();
};

void TestIsoFormat::bothEndian()
{
    char b[8];
    // The little-endian copy comes first, then the big-endian one: 0x12345678 gives 78 56 34 12
    // then 12 34 56 78, and the 16-bit 0x0800 gives 00 08 08 00.
    putBoth32(b, 0x12345678);
    QCOMPARE(QByteArray(b, 8), QByteArray::fromHex("7856341212345678"));
    putBoth16(b, 0x0800);
    QCOMPARE(QByteArray(b, 4), QByteArray::fromHex("00080800"));
}

void TestIsoFormat::isoNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<QByteArray>("id");
    // Files always get a dot and ";1", even without an extension (MAKEFILE.;1). Each disallowed
    // character, including each Chinese one, becomes one underscore, and only the last dot stays a
    // dot.
    QTest::newRow("plain") << "readme.txt" << true << QByteArray("README.TXT;1");
    QTest::newRow("no extension") << "Makefile" << true << QByteArray("MAKEFILE.;1");
    QTest::newRow("several dots") << "a.tar.gz" << true << QByteArray("A_TAR.GZ;1");
    QTest::newRow("chinese") << "照片.jpg" << true << QByteArray("__.JPG;1");
    QTest::newRow("spaces and dashes") << "my file-1.doc" << true << QByteArray("MY_FILE_1.DOC;1");
    // Forty letters plus ".MPEG" keep 26 letters, so name and extension come to 30 characters
    // before ";1". A folder has no extension and keeps 31.
    QTest::newRow("long name keeps 30") << QString(40, 'a') + ".mpeg" << true << QByteArray(26, 'A') + ".MPEG;1";
    QTest::newRow("dir") << "Photos 2019" << false << QByteArray("PHOTOS_2019");
    QTest::newRow("long dir") << QString(40, 'd') << false << QByteArray(31, 'D');
}

void TestIsoFormat::isoNames()
{
    QFETCH(QString, name);
    QFETCH(bool, isFile);
    QTEST(isFile ? isoFileIdentifier(name) : isoDirIdentifier(name), "id");
}

// A folder's names so far, as the layout keeps them.
template <class Name>
static TakenNames<Name> takenOf(std::initializer_list<Name> names)
{
    TakenNames<Name> taken;
    for (const Name &name : names)
        taken.insert(name);
    return taken;
}

void TestIsoFormat::isoNamesUnique()
{
    TakenNames<QByteArray> taken = takenOf<QByteArray>({"CASE.TXT;1"});
    QCOMPARE(uniqueIsoIdentifier("CASE.TXT;1", true, taken), QByteArray("CASE_1.TXT;1"));
    taken.insert("CASE_1.TXT;1");
    QCOMPARE(uniqueIsoIdentifier("CASE.TXT;1", true, taken), QByteArray("CASE_2.TXT;1"));
    const QByteArray full = QByteArray(26, 'A') + ".MPEG;1";
    TakenNames<QByteArray> one = takenOf<QByteArray>({full});
    // When a name is already at its limit, the suffix replaces its tail: 26 letters become 24 plus
    // "_1", and 31 D become 29 plus "_1".
    QCOMPARE(uniqueIsoIdentifier(full, true, one), QByteArray(24, 'A') + "_1.MPEG;1");
    TakenNames<QByteArray> dir = takenOf<QByteArray>({QByteArray(31, 'D')});
    QCOMPARE(uniqueIsoIdentifier(QByteArray(31, 'D'), false, dir), QByteArray(29, 'D') + "_1");

    // Many names that clash alike: each gets the next counter, and one taken meanwhile
    // by another name is passed over.
    TakenNames<QByteArray> many = takenOf<QByteArray>({"LONG.TXT;1", "LONG_3.TXT;1"});
    QByteArrayList given;
    for (int i = 0; i < 4; ++i) {
        given << uniqueIsoIdentifier("LONG.TXT;1", true, many);
        // The answer is added here so the next call sees it as taken. "LONG_3" was taken from the
        // start, so the third call skips 3.
        many.insert(given.last());
    }
    QCOMPARE(given, (QByteArrayList{"LONG_1.TXT;1", "LONG_2.TXT;1", "LONG_4.TXT;1", "LONG_5.TXT;1"}));
}

void TestIsoFormat::jolietNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("joliet");
    QTest::newRow("chinese kept") << "我的照片.jpg" << "我的照片.jpg";
    // Joliet-forbidden and control characters each become one underscore, while Chinese is kept. A
    // character outside UCS-2 becomes a single underscore, not two.
    QTest::newRow("forbidden") << "a*b?c:d;e\\f.txt" << "a_b_c_d_e_f.txt";
    QTest::newRow("outside UCS-2") << QString::fromUtf8("\xF0\x9F\x8E\xB5song.mp3") << "_song.mp3";
    QTest::newRow("control character") << QString("tab\there") << "tab_here";
    QTest::newRow("103 kept") << QString(103, 'x') << QString(103, 'x');
    // Names longer than 103 characters are cut to 103 with the extension kept: 98 x plus ".flac"
    // is 98 + 5 = 103.
    QTest::newRow("long keeps extension") << QString(110, 'x') + ".flac" << QString(98, 'x') + ".flac";
    QTest::newRow("long, no extension") << QString(120, 'y') << QString(103, 'y');
}

void TestIsoFormat::jolietNames()
{
    QFETCH(QString, name);
    QTEST(jolietName(name), "joliet");
}

void TestIsoFormat::jolietNamesUnique()
{
    const QString cut = QString(98, 'x') + ".flac";
    TakenNames<QString> one = takenOf<QString>({cut});
    // The counter goes before the extension and the stem shrinks to make room: 94 + 4 + 5 is again
    // 103 characters.
    QCOMPARE(uniqueJolietName(cut, one), QString(94, 'x') + " (1).flac");
    TakenNames<QString> two = takenOf<QString>({cut, QString(94, 'x') + " (1).flac"});
    QCOMPARE(uniqueJolietName(cut, two), QString(94, 'x') + " (2).flac");
    TakenNames<QString> again = takenOf<QString>({cut});
    QVERIFY(uniqueJolietName(cut, again).size() <= 103);
}

void TestIsoFormat::ordering()
{
    // Name first (shorter padded with spaces), then extension, then version downwards.
    QVERIFY(isoIdentifierLess("A.TXT;1", "AB.TXT;1"));
    QVERIFY(isoIdentifierLess("A.B;1", "A.C;1"));
    // The expectation is the comparison of the first differing bytes, '_' against 'B', so
    // identifiers order by raw byte value.
    QVERIFY(isoIdentifierLess("A_B.TXT;1", "AB.TXT;1") == ('_' < 'B'));
    QVERIFY(isoIdentifierLess("FILE.TXT;2", "FILE.TXT;1"));
    QVERIFY(!isoIdentifierLess("X", "X"));
    // Joliet names compare by UTF-16 code unit with no case folding: 'B' (0x42) sorts before 'a'
    // (0x61), and 'z' (0x7A) before U+4E2D.
    QVERIFY(jolietLess(QStringLiteral("B"), QStringLiteral("a")));
    QVERIFY(jolietLess(QStringLiteral("a"), QStringLiteral("ab")));
    QVERIFY(jolietLess(QStringLiteral("z"), QStringLiteral("中")));
}

void TestIsoFormat::dates()
{
    const QDateTime when(QDate(2019, 7, 4), QTime(14, 3, 7, 250), Qt::OffsetFromUTC, 8 * 3600);
    char record[7];
    putRecordDate(record, when);
    // Years since 1900 are 119 = 0x77, then month and day 07 04, then 0E 03 07 for 14:03:07. The
    // last byte is 0x20 = 32, the +8 h offset in 15-minute units (8 × 4); milliseconds are
    // dropped.
    QCOMPARE(QByteArray(record, 7), QByteArray::fromHex("770704 0E0307 20"));
    char volume[17];
    putVolumeDate(volume, when);
    // Sixteen ASCII digits end in hundredths (250 ms gives 25), followed by the same offset byte.
    // An invalid QDateTime writes sixteen '0' digits and a zero offset.
    QCOMPARE(QByteArray(volume, 16), QByteArray("2019070414030725"));
    QCOMPARE(int(volume[16]), 32);
    putVolumeDate(volume, QDateTime());
    QCOMPARE(QByteArray(volume, 16), QByteArray(16, '0'));
    QCOMPARE(int(volume[16]), 0);
}

// The published check value of this CRC (CRC-16/XMODEM: the same polynomial and start).
void TestIsoFormat::udfCrc()
{
    QCOMPARE(udf::crc16("123456789", 9), quint16(0x31C3));
}

// UDF file identifiers hold 255 bytes: 254 characters of Latin-1 (8 bits each) or 127
// of anything wider (16 bits each).
void TestIsoFormat::udfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("compressed");
    const QString cjk(1, QChar(0x4E2D));
    // The first byte is the compression ID. It is 8 when every character fits Latin-1, one byte
    // each. Otherwise it is 16, two big-endian bytes each, so U+4E2D gives 10 4E 2D.
    QTest::newRow("latin-1") << QStringLiteral("café.txt") << QStringLiteral("café.txt")
                             << QByteArray::fromHex("08") + QByteArray("caf\xE9.txt");
    QTest::newRow("chinese") << cjk << cjk << QByteArray::fromHex("104E2D");
    // An empty compressed column checks only the 255-byte bound. 254 Latin-1 characters fill 1 +
    // 254 bytes exactly, so 255 are cut to 254 with ".mp3" kept.
    QTest::newRow("254 latin-1 kept") << QString(254, QLatin1Char('x')) << QString(254, QLatin1Char('x'))
                                      << QByteArray();
    QTest::newRow("255 latin-1 cut, extension kept")
        << QString(251, QLatin1Char('x')) + QStringLiteral(".mp3") << QString(250, QLatin1Char('x')) + QStringLiteral(".mp3")
        << QByteArray();
    QTest::newRow("85 chinese kept") << cjk.repeated(85) << cjk.repeated(85) << QByteArray();
    // One wide character makes the whole name 16-bit, ".flac" included, so 122 + 5 = 127
    // characters fill 1 + 254 bytes. 85 characters take 171 bytes and stay whole.
    QTest::newRow("130 wide cut to 127") << cjk.repeated(126) + QStringLiteral(".flac")
                                         << cjk.repeated(122) + QStringLiteral(".flac") << QByteArray();
    QTest::newRow("outside UCS-2") << QString::fromUtf8("\xF0\x9F\x8E\xB5.mp3") << QStringLiteral("_.mp3")
                                   << QByteArray();
}

void TestIsoFormat::udfNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QFETCH(QByteArray, compressed);
    QCOMPARE(udf::fileName(name), shown);
    QVERIFY(udf::compressed(shown).size() <= 255);
    if (!compressed.isEmpty())
        QCOMPARE(udf::compressed(shown), compressed);
    TakenNames<QString> taken = takenOf<QString>({shown});
    // A second name for one already taken must still fit 255 bytes, even at the full-length rows
    // where the suffix forces a cut.
    const QString second = udf::uniqueFileName(shown, taken);
    QVERIFY(second != shown);
    QVERIFY(udf::compressed(second).size() <= 255);
}

// A disc read back that is damaged or was made to hurt the reader (each found by the fuzz
// targets): refused, never read past, never a folder of gigabytes read into memory.
void TestIsoFormat::damagedDiscsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("root folder claiming 4 GiB") << "huge-root";
    QTest::newRow("a name past its record") << "long-name";
}

void TestIsoFormat::damagedDiscsRefused()
{
    QFETCH(QString, damage);
    // Twenty zero sectors with a primary volume descriptor at sector 16 (type 1, "CD001"). Its
    // root record at byte 156 points to a folder at sector 18.
    QByteArray disc(20 * 2048, '\0');
    char *pvd = disc.data() + 16 * 2048;
    pvd[0] = 1;
    memcpy(pvd + 1, "CD001", 5);
    char *root = pvd + 156; // the root's record: its folder at sector 18
    root[0] = 34;
    qToLittleEndian<quint32>(18, root + 2);
    // Only the little-endian halves of location (offset 2) and size (offset 10) are set. The huge
    // root claims 2048 bytes short of 4 GiB; otherwise one sector, so the long-name case fails
    // only on its name.
    qToLittleEndian<quint32>(damage == QLatin1String("huge-root") ? 0xFFFFF800u : 2048u, root + 10);
    char *record = disc.data() + 18 * 2048;
    record[0] = 40;            // a record of 40 bytes...
    qToLittleEndian<quint32>(19, record + 2);
    // Byte 32 is the name length, and 200 runs past the 40-byte record.
    record[32] = char(200);    // ...whose name says it is 200 long
    int largest = 0;
    // The lambda serves 2048-byte sectors. It returns empty for a negative count or a range past
    // the end.
    const isoread::SectorReader read = [&disc, &largest](quint32 lba, int count) -> QByteArray {
        largest = qMax(largest, count);
        const qint64 at = qint64(lba) * 2048;
        if (count < 0 || at + qint64(count) * 2048 > disc.size())
            return QByteArray();
        return disc.mid(int(at), count * 2048);
    };
    QList<isoread::Entry> entries;
    QVERIFY(!isoread::listFolder(read, QString(), &entries));
    // No single request may exceed 32768 sectors (64 MiB), so the 4 GiB claim must be refused, not
    // read.
    QVERIFY(largest <= 32768);
}

QTEST_GUILESS_MAIN(TestIsoFormat)
#include "tst_isoformat.moc"
