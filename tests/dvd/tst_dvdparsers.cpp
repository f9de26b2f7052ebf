/*
 * Checks the progress readers and the video DVD job's argument and bit-rate helpers against canned
 * tool output and fixed numbers. The plain text readers (transcodeTime, writePercent,
 * writtenBytes) are tested row by row from data tables, each turning an empty optional into -1 so
 * it can be compared with a column. The job's own parse methods are tested through a ProgressLog
 * observer, after setTranscodeState or setStep has put the job into the right phase. The argument
 * test compares whole ffmpeg argument lists, and the rate test checks fitVideoKbps and
 * excessMinutes against single and dual layer capacities.
 */
#include "jobs/videodvdjob.h"
#include "tools/progressparsers.h"

#include <QtTest>

// Keeps what a job reports: each count as done, then total.
struct ProgressLog : jobs::JobObserver
{
    // Flat pairs: entry 2k is a done count and entry 2k+1 is its total, so the expected lists in
    // the tests read as (done, total) couples in the order they were reported.
    QList<qint64> values; // done, total, done, total, ...
    void progress(jobs::Progress p) override { values << p.done << p.total; }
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
    void growisofsLine_data();
    void growisofsLine();
    void transcodeProgressOverFiles();
    void writeProgressNeverBackwards();
    void arguments_data();
    void arguments();
    void bitRateFitsTheDisc_data();
    void bitRateFitsTheDisc();
};

void TestDvdParsers::transcodeTime_data()
{
    QTest::addColumn<QString>("chunk");
    // An empty optional from the reader is mapped to -1 in transcodeTime(), so -1 here means the
    // chunk held no usable report.
    QTest::addColumn<qint64>("hundredths"); // -1: not a report
    QTest::newRow("ffmpeg status line")
        << "frame=   75 fps=0.0 q=2.0 size=     150kB time=00:00:03.01 bitrate= 407.8kbits/s speed=24.8x    "
        << qint64(301);
    // When a chunk holds two reports, the later one is taken: 01:02:03.45 gives ((62 * 60) + 3) *
    // 100 + 45 = 372345 hundredths, and the first line's zero time is ignored.
    QTest::newRow("two reports in one chunk, carriage returns")
        << "frame=    1 fps=0.0 q=4.7 size=       0kB time=00:00:00.00 bitrate=4512.8kbits/s speed=0.0064x    \r"
           "frame=   75 fps=0.0 q=2.0 Lsize=     150kB time=01:02:03.45 bitrate= 407.8kbits/s speed=24.8x    \r"
        << qint64(((62 * 60) + 3) * 100 + 45);
    // This line has neither frame= nor fps= and is still accepted, while the next row, with frame=
    // and time= but neither fps= nor size=, is refused.
    QTest::newRow("audio only: size, time, bitrate")
        << "size=     512kB time=00:00:30.00 bitrate= 139.8kbits/s speed=60x" << qint64(3000);
    QTest::newRow("frame and time but no fps") << "frame=   10 time=00:00:01.00 " << qint64(-1);
    QTest::newRow("banner") << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'clip.mp4':" << qint64(-1);
    QTest::newRow("nothing after time=") << "frame=1 fps=1 time=" << qint64(-1);
    // Eight characters without the hundredths are not enough to make a time.
    QTest::newRow("time text too short") << "frame=1 fps=1 time=00:00:01" << qint64(-1);
    // Fields that read N/A give a report of 0, not an empty result.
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
    // The first percent in a chunk wins here, unlike transcodeTime, where the last report in the
    // chunk wins.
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

void TestDvdParsers::growisofsLine_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<qint64>("done"); // -1: no line
    // readAhead comes from the RBU figure and driveBuffer from UBU, both rounded: 6.8% becomes 7
    // and 98.2% becomes 98; -1 stands for a missing line or missing buffer figures.
    QTest::addColumn<int>("readAhead");
    QTest::addColumn<int>("driveBuffer");
    QTest::newRow("one line") << "    3538944/5806080 (61.0%) @0.4x, remaining 0:03 RBU   6.8% UBU 100.0%"
                              << qint64(3538944) << 7 << 100;
    // Only the newest line of a chunk is reported: 1998848 bytes, with RBU 99.6% rounded to 100.
    QTest::newRow("two lines: the newer") << " 32768/4590313472 ( 0.0%) @0.0x, remaining ?? RBU 100.0% UBU   2.0%\n"
                                             " 1998848/4590313472 ( 0.0%) @1.4x, remaining 55:10 RBU  99.6% UBU  98.2%\n"
                                          << qint64(1998848) << 100 << 98;
    // Without RBU and UBU the byte count is still returned, and both buffers come back as -1.
    QTest::newRow("an older growisofs: no buffers") << " 1998848/4590313472 ( 0.0%) @0.0x, remaining 2:13"
                                                    << qint64(1998848) << -1 << -1;
    // genisoimage's percent line carries no byte count, so writtenBytes returns nothing for it.
    QTest::newRow("the file system's own percent") << " 12.50% done, estimate finish Sat Dec 12 16:00:00 2026"
                                                   << qint64(-1) << -1 << -1;
}

void TestDvdParsers::growisofsLine()
{
    QFETCH(QString, chunk);
    const std::optional<progress::Count> count = progress::writtenBytes(chunk);
    QTEST(count ? count->done : qint64(-1), "done");
    QTEST(count ? count->readAhead : -1, "readAhead");
    QTEST(count ? count->driveBuffer : -1, "driveBuffer");
}

void TestDvdParsers::transcodeProgressOverFiles()
{
    ProgressLog log;
    jobs::VideoDvdJob worker({jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, DriveRef{QStringLiteral("/dev/sr0"), QStringLiteral("/dev/sr0"), false}, {QStringLiteral("a"), QStringLiteral("b")}});
    worker.setObserver(&log);
    const QString at30 = QStringLiteral("frame=1 fps=1 time=00:00:30.00 bitrate=1");
    // Arguments are the hundredths already done by earlier files, the hundredths of the whole
    // list, and this file's length: 12000 is two 60 s files and 6000 is one. 30 s into the first
    // file reports 3000 of 12000.
    worker.setTranscodeState(0, 12000, 6000); // first of two 60 s files
    worker.parseTranscodeProgress(at30);
    // Second file: offset 6000 plus 3000 gives 9000; then 30.54 s gives 9054.
    worker.setTranscodeState(6000, 12000, 6000);
    worker.parseTranscodeProgress(at30);
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:00:30.54 bitrate=1"));
    // Lower than the 9054 already reported, so nothing is logged and the bar never moves back.
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:00:30.24 bitrate=1")); // lower
    // 90 s is past the file's 6000 hundredths, so the report is held at the file's end: 6000 +
    // 6000 = 12000.
    worker.parseTranscodeProgress(QStringLiteral("frame=1 fps=1 time=00:01:30.00 bitrate=1")); // past its end: its end
    QCOMPARE(log.values, (QList<qint64>{3000, 12000, 9000, 12000, 9054, 12000, 12000, 12000}));

    ProgressLog none;
    jobs::VideoDvdJob unknown({jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, QStringLiteral("/dev/sr0"), {QStringLiteral("a")}});
    unknown.setObserver(&none);
    // With a total of 0, no progress is reported at all, as the empty log shows.
    unknown.setTranscodeState(0, 0, 0); // duration the probe could not read
    unknown.parseTranscodeProgress(at30);
    QVERIFY(none.values.isEmpty());
}

void TestDvdParsers::writeProgressNeverBackwards()
{
    ProgressLog log;
    jobs::VideoDvdJob worker({jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, QStringLiteral("/dev/sr0"), {QStringLiteral("a")}});
    worker.setObserver(&log);
    // parseWriteProgress is fed only after the job is in its writing step.
    worker.setStep(jobs::VideoStep::Writing);
    for (const char *line : {" 12.50% done, estimate finish Sat Dec 12 16:00:00 2026", // its file system, not the disc
                             "    1048576/5806080 (18.1%) @0.4x, remaining 0:13 RBU  10.0% UBU 100.0%",
                             "    3538944/5806080 (61.0%) @0.4x, remaining 0:03",
                             "    2000000/5806080 (34.4%) @0.4x, remaining 0:03", "no count here",
                             "    5806080/5806080 (100.0%) @0.4x, remaining 0:00", "    5806090/5806080 (100.0%)"})
        worker.parseWriteProgress(QString::fromLatin1(line));
    // Trace: the genisoimage percent is skipped, 1048576 and 3538944 are logged, 2000000 is lower
    // and dropped, the line without a count is ignored, 5806080 is logged, and the last line,
    // beyond the total, adds nothing further.
    QCOMPARE(log.values, (QList<qint64>{1048576, 5806080, 3538944, 5806080, 5806080, 5806080}));
}

void TestDvdParsers::arguments_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<bool>("wide"); // 16:9
    // The eight values in this order fill the -target value, the frame for the filters, the -vf
    // fps rate, setsar, -aspect and the three colour options.
    QTest::addColumn<QStringList>("varying"); // target, frame, rate, sar, aspect, space, primaries, trc
    // standard 0 is NTSC and 1 is PAL, matching the choice made in the build lambda.
    QTest::newRow("NTSC 4:3") << 0 << false << QStringList{"ntsc-dvd", "720:480:4/3", "30000/1001", "10/11", "4:3", "smpte170m", "smpte170m", "smpte170m"};
    QTest::newRow("NTSC 16:9") << 0 << true << QStringList{"ntsc-dvd", "720:480:16/9", "30000/1001", "40/33", "16:9", "smpte170m", "smpte170m", "smpte170m"};
    QTest::newRow("PAL 4:3") << 1 << false << QStringList{"pal-dvd", "720:576:4/3", "25", "12/11", "4:3", "bt470bg", "bt470bg", "gamma28"};
    QTest::newRow("PAL 16:9") << 1 << true << QStringList{"pal-dvd", "720:576:16/9", "25", "16/11", "16:9", "bt470bg", "bt470bg", "gamma28"};
}

// The conversion's arguments: the standard's own values, a filter chain that keeps the
// picture's shape, the chosen sound (or silence) and the bit rate the disc allows.
void TestDvdParsers::arguments()
{
    QFETCH(int, standard);
    QFETCH(bool, wide);
    QFETCH(QStringList, varying);
    const jobs::VideoDvdJob worker({jobs::TvStandard(standard), wide ? jobs::FrameAspect::Wide : jobs::FrameAspect::Standard, QStringLiteral("/dev/sr0"), {}});
    // A path with a space, non-ASCII text and an ampersand must appear unchanged as a single list
    // element, with no quoting added.
    const QString in = QStringLiteral("/videos/我的 视频&1.mp4");
    const auto build = [&](const jobs::SourceFacts &facts) {
        return standard == 0 ? worker.buildNtscArguments(in, QStringLiteral("/job"), QStringLiteral("dvd_2.mpg"), facts)
                             : worker.buildPalArguments(in, QStringLiteral("/job"), QStringLiteral("dvd_2.mpg"), facts);
    };
    // "720:480:4/3" splits into width, height and display aspect for the filter chain.
    const QStringList frame = varying[1].split(QLatin1Char(':'));
    // Scale keeps the source shape inside the frame, then pad centres it with black. For NTSC 4:3
    // and a 16:9 source, dar > 4/3, so w = 720 and h = trunc(480 * (4/3) / (16/9) / 2) * 2 = 360,
    // padded by (480 - 360) / 2 = 60 rows top and bottom; narrower sources fill the height, and
    // the width is kept even.
    const QString filters = QStringLiteral("scale=w='if(gt(dar,%3),%1,trunc(%1*dar/(%3)/2)*2)':h='if(gt(dar,%3),trunc(%2*(%3)/dar/2)*2,%2)',"
                                           "pad=%1:%2:(ow-iw)/2:(oh-ih)/2:black,setsar=%4,fps=%5")
                                .arg(frame[0], frame[1], frame[2], varying[3], varying[2]);
    // Baseline: video at 6000k with an 8000k ceiling, AC-3 stereo at 192k and 48 kHz, the first
    // video and audio streams mapped, and apad with -shortest so the sound is padded and cut to
    // the picture's length.
    QStringList expected{"-i", in, "-target", varying[0], "-vf", filters, "-aspect", varying[4],
                         "-c:v", "mpeg2video", "-b:v", "6000k", "-maxrate", "8000k", "-bufsize", "1835k",
                         "-c:a", "ac3", "-b:a", "192k", "-ar", "48000", "-ac", "2",
                         "-colorspace", varying[5], "-color_primaries", varying[6], "-color_trc", varying[7],
                         "-color_range", "tv", "-map", "0:v:0", "-map", "0:a:0", "-af", "apad", "-shortest",
                         "/job/dvd_2.mpg"};
    // A default SourceFacts gives the baseline: audio present, first audio stream, 6000k video.
    QCOMPARE(build(jobs::SourceFacts()), expected);

    // The second audio stream is the default; a lower rate makes the list fit.
    jobs::SourceFacts second;
    second.audioStream = 1;
    second.videoKbps = 4200;
    QStringList withSecond = expected;
    // Only the map entry and -b:v change; -maxrate stays at 8000k.
    withSecond[withSecond.indexOf(QStringLiteral("0:a:0"))] = QStringLiteral("0:a:1");
    withSecond[withSecond.indexOf(QStringLiteral("6000k"))] = QStringLiteral("4200k");
    QCOMPARE(build(second), withSecond);

    // No sound at all: silence from a second input, cut to the picture's length.
    jobs::SourceFacts silent;
    silent.hasAudio = false;
    QStringList withSilence = expected;
    // Inserted at index 2 in reverse order, so the list reads -i <in> -f lavfi -i anullsrc...,
    // making the silence input 1.
    withSilence.insert(2, QStringLiteral("anullsrc=channel_layout=stereo:sample_rate=48000"));
    withSilence.insert(2, QStringLiteral("-i"));
    withSilence.insert(2, QStringLiteral("lavfi"));
    withSilence.insert(2, QStringLiteral("-f"));
    withSilence[withSilence.indexOf(QStringLiteral("0:a:0"))] = QStringLiteral("1:a:0");
    QCOMPARE(build(silent), withSilence);
}

void TestDvdParsers::bitRateFitsTheDisc_data()
{
    QTest::addColumn<double>("hours");
    QTest::addColumn<qint64>("room");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    // Capacities in 2048-byte sectors: 2295104 sectors are 4,700,372,992 bytes and 4173824 sectors
    // are 8,547,991,552 bytes.
    const qint64 single = qint64(2295104) * 2048, dual = qint64(4173824) * 2048;
    QTest::newRow("an hour: the usual rate") << 1.0 << single << 6000 << 6000;
    // At 6000k, two hours take 7200 s × 6192 kbit/s / 8 × 1.04 ≈ 5.80e9 bytes, more than the
    // single layer, so a lower rate must be chosen.
    QTest::newRow("two hours: lower") << 2.0 << single << 2000 << 5999;
    QTest::newRow("two hours on dual layer: the usual rate") << 2.0 << dual << 6000 << 6000;
    // Even 2000k plus 192k of audio for 18000 s is about 5.13e9 bytes with the 4% share, above the
    // single layer, so 0 is expected.
    QTest::newRow("five hours: refused") << 5.0 << single << 0 << 0;
}

// The rate chosen fills the disc but never overflows it; too long a list is refused.
void TestDvdParsers::bitRateFitsTheDisc()
{
    QFETCH(double, hours);
    QFETCH(qint64, room);
    const qint64 ms = qint64(hours * 3600 * 1000);
    const int kbps = jobs::fitVideoKbps(ms, room);
    QFETCH(int, low);
    QFETCH(int, high);
    QVERIFY2(kbps >= low && kbps <= high, qPrintable(QString::number(kbps)));
    if (kbps > 0) {
        // What the streams then take, with the muxing's share, stays inside the disc.
        const double bytes = double(ms) / 1000.0 * (kbps + 192.0) * 1000.0 / 8.0 * 1.04;
        QVERIFY(bytes <= double(room));
        // excessMinutes and fitVideoKbps must agree: zero excess when a rate was found, a positive
        // excess when the list was refused.
        QCOMPARE(jobs::excessMinutes(ms, room), 0);
    } else {
        QVERIFY(jobs::excessMinutes(ms, room) > 0);
    }
}

QTEST_GUILESS_MAIN(TestDvdParsers)
#include "tst_dvdparsers.moc"
