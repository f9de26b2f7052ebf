/*
 * Tests MediaInfoReader in three ways: it probes clips that media::makeClip builds in m_dir
 * (352x288, 25 fps, 2 s) through the real library, it checks what a probe leaves when the library
 * is simulated missing, and it checks the static helpers codecCode, durationText and number. Each
 * check with a _data function runs once per row, QFETCH and QTEST reading that row's columns.
 */
#include "media/mediainforeader.h"
#include "support/mediafixture.h"

#include <QtTest>

// The media probe over the real libmediainfo, on clips made for the test.
class TestMediaInfo : public QObject
{
    Q_OBJECT
private slots:
    // Every clip and file is written into m_dir, so the run stops here if the temporary folder
    // could not be made.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void probesRealClips_data();
    void probesRealClips();
    void withoutLibrary();
    void codecCodes_data();
    void codecCodes();
    void durationTexts_data();
    void durationTexts();

private:
    QTemporaryDir m_dir;
};

void TestMediaInfo::probesRealClips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codec");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("code");
    // The code column is the expected videoCodec(): 1 for H.264, and 50 for both MPEG Video and
    // MPEG-4 Visual, as codecCodes also expects.
    QTest::newRow("H.264 with sound") << "h264.mp4" << QStringList{"-c:v", "libx264"} << true << 1;
    QTest::newRow("MPEG-2 (\"MPEG Video\"), silent") << "mpeg2.mpg" << QStringList{"-c:v", "mpeg2video"} << false << 50;
    // A non-ASCII name with a space shows the path reaches the library unchanged.
    QTest::newRow("Chinese name, spaces (\"MPEG-4 Visual\")") << "我的 视频.mkv" << QStringList{"-c:v", "mpeg4"} << true << 50;
}

void TestMediaInfo::probesRealClips()
{
    QFETCH(QString, name);
    QFETCH(QStringList, codec);
    QFETCH(bool, audio);
    const QString clip = media::makeClip(m_dir.filePath(name), QStringLiteral("352x288"), QStringLiteral("25"),
                                         2.0, audio, codec);
    QVERIFY(!clip.isEmpty());
    MediaInfoReader info;
    info.probe(clip);
    QCOMPARE(info.width(), 352);
    QCOMPARE(info.height(), 288);
    // The allowed 80 ms is two frames at 25 fps (40 ms each).
    QVERIFY2(qAbs(info.videoDuration() - 2000) <= 80, qPrintable(QString::number(info.videoDuration())));
    QCOMPARE(info.videoDurationText(), QStringLiteral("00:00:02"));
    QTEST(info.videoCodec(), "code");
    QCOMPARE(info.audioDuration() > 0, audio);
    QCOMPARE(info.suffix(), QFileInfo(name).suffix());
    QVERIFY(info.sizeMbText().endsWith(QLatin1Char('M')));
}

void TestMediaInfo::withoutLibrary()
{
    QFile file(m_dir.filePath(QStringLiteral("one-mib.bin")));
    // 1048576 bytes is 1 MiB, so sizeMbText gives "1.00M", and 1/1024 GiB rounds to "0.00G".
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(1048576));
    file.close();
    MediaInfoReader::simulateMissingLibrary(true);
    MediaInfoReader info;
    info.probe(file.fileName());
    // The flag is static, so it is cleared before any QCOMPARE can return early and leave it set
    // for later tests.
    MediaInfoReader::simulateMissingLibrary(false);
    QCOMPARE(info.width(), 0);
    QCOMPARE(info.videoDuration(), qint64(0));
    QCOMPARE(info.videoDurationText(), QStringLiteral("00:00:00"));
    QCOMPARE(info.audioDurationText(), QStringLiteral("00:00:00"));
    QCOMPARE(info.videoCodec(), 50);
    // The file's own facts are still filled.
    QCOMPARE(info.sizeMbText(), QStringLiteral("1.00M"));
    QCOMPARE(info.sizeGbText(), QStringLiteral("0.00G"));
    QCOMPARE(info.suffix(), QStringLiteral("bin"));
}

void TestMediaInfo::codecCodes_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("code");
    // Lower-case "avc" still gives 1, so the match ignores case.
    QTest::newRow("avc any case") << "avc" << 1;
    QTest::newRow("HEVC") << "HEVC" << 2;
    QTest::newRow("MPEG Video") << "MPEG Video" << 50;
    QTest::newRow("empty") << "" << 50;
    QTest::newRow("flv") << "flv" << 15;
}

void TestMediaInfo::codecCodes()
{
    QFETCH(QString, format);
    QTEST(MediaInfoReader::codecCode(format), "code");
}

void TestMediaInfo::durationTexts_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("1:30:00") << qint64(5400000) << "01:30:00";
    QTest::newRow("01:02:05") << qint64(3725000) << "01:02:05";
    // 360000000 ms is 100 h, and the hours field widens past two digits instead of wrapping.
    QTest::newRow("100 hours") << qint64(360000000) << "100:00:00";
    QTest::newRow("zero") << qint64(0) << "00:00:00";
}

void TestMediaInfo::durationTexts()
{
    QFETCH(qint64, ms);
    QTEST(MediaInfoReader::durationText(ms), "text");
    // The fraction is dropped by the cast, not by number(), so only the whole part is compared.
    QCOMPARE(qint64(MediaInfoReader::number(QStringLiteral("5400000.5"))), qint64(5400000));
    // Text that is not a number gives 0.0.
    QCOMPARE(MediaInfoReader::number(QStringLiteral("Unable to load MediaInfo.dll")), 0.0);
}

QTEST_GUILESS_MAIN(TestMediaInfo)
#include "tst_mediainfo.moc"
