#include "jobs/videodvdjob.h"
#include "tools/progressparsers.h"

#include <QtTest>

// Keeps what a job reports on its 0..300 scale.
struct ProgressLog : jobs::JobObserver
{
    QList<int> values;
    void progress(int value) override { values << value; }
};

// The progress readers, fed with output as ffmpeg 5.1, growisofs and genisoimage print it.
class TestDvdParsers : public QObject
{
    Q_OBJECT
private slots:
    void transcodeTime_data();
    void transcodeTime();
    void writePercent_data();
    void writePercent();
    void transcodeProgressOverFiles();
    void writeProgressNeverBackwards();
    void arguments_data();
    void arguments();
};

void TestDvdParsers::transcodeTime_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<qint64>("hundredths"); // -1: not a report
    QTest::newRow("ffmpeg status line")
        << "frame=   75 fps=0.0 q=2.0 size=     150kB time=00:00:03.01 bitrate= 407.8kbits/s speed=24.8x    "
        << qint64(301);
    QTest::newRow("two reports in one chunk, carriage returns")
        << "frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.00 bitrate=4512.8kbits/s speed=0.0064x    \r"
           "frame=   75 fps=0.0 q=2.0 Lsize=     150kB time=01:02:03.45 bitrate= 407.8kbits/s speed=24.8x    \r"
        << qint64(((62 * 60) + 3) * 100 + 45);
    QTest::newRow("audio only: size, time, bitrate")
        << "size=     512kB time=00:00:30.00 bitrate= 139.8kbits/s speed=60x" << qint64(3000);
    QTest::newRow("frame and time but no fps") << "frame=   10 time=00:00:01.00 " << qint64(-1);
    QTest::newRow("banner") << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':" << qint64(-1);
    QTest::newRow("nothing after time=") << "frame=1 fps=1 time=" << qint64(-1);
    QTest::newRow("time text too short") << "frame=1 fps=1 time=00:00:01" << qint64(-1);
    QTest::newRow("N/A fields count 0") << "frame=1 fps=1 time=N/A bitrate=N/A speed=N/A" << qint64(0);
}

void TestDvdParsers::transcodeTime()
{
    QFETCH(QString, chunk);
    QFETCH(qint64, hundredths);
    const std::optional<qint64> t = progress::transcodeTime(chunk);
    QCOMPARE(t ? *t : qint64(-1), hundredths);
}

void TestDvdParsers::writePercent_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<double>("percent"); // -1: none
    QTest::newRow("growisofs") << "    3538944/5806080 (61.0%) @0.4x, remaining 0:03 RBU   6.8% UBU 100.0%" << 61.0;
    QTest::newRow("genisoimage") << " 17.88% done, estimate finish Sat Dec 12 16:19:03 2026" << 17.88;
    QTest::newRow("first of two") << "1.5% then 2.5%" << 1.5;
    QTest::newRow("space before %") << "write 45 %" << 45.0;
    QTest::newRow("no percent") << "Executing 'genisoimage -dvd-video'" << -1.0;
}

void TestDvdParsers::writePercent()
{
    QFETCH(QString, chunk);
    QFETCH(double, percent);
    const std::optional<double> p = progress::writePercent(chunk);
    QCOMPARE(p ? *p : -1.0, percent);
}

void TestDvdParsers::transcodeProgressOverFiles()
{
    ProgressLog log;
    jobs::VideoDvdJob worker({0, 3, QStringLiteral("/dev/sr0"), {QStringLiteral("a"), QStringLiteral("b")}});
    worker.setObserver(&log);
    const QString at30 = QStringLiteral("frame=1 fps=1 time=00:00:30.00 bitrate=1");
    worker.setTranscodeState(6000, 0); // first of two 60 s files
    worker.parseTranscodeProgress(at30);
    worker.setTranscodeState(6000, 1);
    worker.parseTranscodeProgress(at30);
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:00:30.54 bitrate=1")); // 150.9
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:00:30.24 bitrate=1")); // 150.4: lower
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:01:30.00 bitrate=1")); // 250: above 200
    QCOMPARE(log.values, (QList<int>{50, 150, 150}));

    ProgressLog none;
    jobs::VideoDvdJob unknown({0, 3, QStringLiteral("/dev/sr0"), {QStringLiteral("a")}});
    unknown.setObserver(&none);
    unknown.setTranscodeState(0, 0); // duration the probe could not read
    unknown.parseTranscodeProgress(at30);
    QVERIFY(none.values.isEmpty());
}

void TestDvdParsers::writeProgressNeverBackwards()
{
    ProgressLog log;
    jobs::VideoDvdJob worker({0, 3, QStringLiteral("/dev/sr0"), {QStringLiteral("a")}});
    worker.setObserver(&log);
    worker.setStep(3);
    for (const char *line : {"(12.0%)", "(45.3%)", "(40.0%)", "no percent here", "(100.0%)", "(100.5%)"})
        worker.parseWriteProgress(QString::fromLatin1(line));
    QCOMPARE(log.values, (QList<int>{212, 245, 300}));
}

void TestDvdParsers::arguments_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<QStringList>("varying"); // target, filters, aspect, space, primaries, trc
    QTest::newRow("NTSC 4:3") << 0 << 3 << QStringList{"ntsc-dvd", "scale=720:480,setsar=10/11,fps=30000/1001", "4:3", "smpte170m", "smpte170m", "smpte170m"};
    QTest::newRow("NTSC 16:9") << 0 << 2 << QStringList{"ntsc-dvd", "scale=720:480, setsar=40/33, fps=30000/1001", "16:9", "smpte170m", "smpte170m", "smpte170m"};
    QTest::newRow("PAL 4:3") << 1 << 3 << QStringList{"pal-dvd", "scale=720:576, setsar=12/11, fps=25", "4:3", "bt470bg", "bt470bg", "gamma28"};
    QTest::newRow("PAL 16:9") << 1 << 2 << QStringList{"pal-dvd", "scale=720:576, setsar=16/11, fps=25", "16:9", "bt470bg", "bt470bg", "gamma28"};
}

void TestDvdParsers::arguments()
{
    QFETCH(int, standard);
    QFETCH(int, aspect);
    QFETCH(QStringList, varying);
    const jobs::VideoDvdJob worker({standard, aspect, QStringLiteral("/dev/sr0"), {}});
    const QString in = QStringLiteral("/videos/我的 视频&1.mp4");
    const QStringList args = standard == 0 ? worker.buildNtscArguments(in, QStringLiteral("/job"), QStringLiteral("dvd_2.mpg"))
                                           : worker.buildPalArguments(in, QStringLiteral("/job"), QStringLiteral("dvd_2.mpg"));
    const QStringList expected{"-i", in, "-target", varying[0], "-vf", varying[1], "-aspect", varying[2],
                               "-c:v", "mpeg2video", "-b:v", "6000k", "-maxrate", "8000k", "-bufsize", "1835k",
                               "-c:a", "ac3", "-b:a", "192k", "-ar", "48000", "-ac", "2",
                               "-colorspace", varying[3], "-color_primaries", varying[4], "-color_trc", varying[5],
                               "-color_range", "tv", "/job/dvd_2.mpg"};
    QCOMPARE(args.size(), 33);
    QCOMPARE(args, expected);
}

QTEST_GUILESS_MAIN(TestDvdParsers)
#include "tst_dvdparsers.moc"
