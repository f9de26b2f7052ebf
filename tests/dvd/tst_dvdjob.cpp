#include "app/paths.h"
#include "jobs/jobrunner.h"
#include "support/drivefixture.h"
#include "jobs/videodvdjob.h"
#include "iso/isoreader.h"
#include "jobs/jobcontrol.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QDomDocument>
#include <QtTest>

// Whole video DVD jobs with the real ffmpeg and dvdauthor; growisofs is a stand-in kept
// with the tests, found where the program looks for its bundled tools.
// The job the video page starts, for the drive at /dev/sr0.
static std::unique_ptr<jobs::VideoDvdJob> videoJob(jobs::TvStandard standard, jobs::FrameAspect aspect, const QStringList &files,
                                                   qint64 writeSpeed = 0)
{
    jobs::VideoDvdParams params;
    params.standard = standard;
    params.aspect = aspect;
    params.drive = driveAt(QStringLiteral("/dev/sr0"));
    params.files = files;
    params.writeSpeed = writeSpeed;
    return std::make_unique<jobs::VideoDvdJob>(params);
}

class TestDvdJob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ntscTwoFilesOneTitle();
    void shapeSoundAndChapters();
    void discComparedFileByFile();
    void palWideFailedWriteKeepsJobFolder();
    void writeErrorDespiteExitZero();
    void speedAndBuffersOfGrowisofs_data();
    void speedAndBuffersOfGrowisofs();
    void awkwardSourcePath();
    void corruptInputStopsAtOnce();
    void damagedClipCutShort();
    void missingFfmpeg();
    void cancelledWhileConverting_data();
    void cancelledWhileConverting();
    void projectFile();
    void clearingSparesRunningJobs();

private:
    struct Outcome
    {
        QList<jobs::Progress> progress; // the known ones
        std::optional<jobs::VideoStep> failedStep; // none when it succeeded
        QString text;
    };
    Outcome runJob(jobs::TvStandard standard, jobs::FrameAspect aspect, const QStringList &files, int growisofsExit,
                   qint64 writeSpeed = 0);
    QString jobFolder() const;
    QTemporaryDir m_dir;
};

void TestDvdJob::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    const QString bundled = QCoreApplication::applicationDirPath() + QStringLiteral("/decoder/STD");
    QVERIFY(QDir().mkpath(bundled));
    QFile::remove(bundled + QStringLiteral("/growisofs"));
    // A copy, not a link out of the program's folder: a tool beside the program is used
    // only when it lies there, closed to others.
    QVERIFY(QFile::copy(QStringLiteral(FAKE_GROWISOFS), bundled + QStringLiteral("/growisofs")));
    QVERIFY(QFile::setPermissions(bundled + QStringLiteral("/growisofs"), QFileDevice::Permissions(0x7755)));
    clearDirContents(appTempDir());
}

TestDvdJob::Outcome TestDvdJob::runJob(jobs::TvStandard standard, jobs::FrameAspect aspect, const QStringList &files, int growisofsExit,
                                       qint64 writeSpeed)
{
    qputenv("FAKE_GROWISOFS_EXIT", QByteArray::number(growisofsExit));
    qputenv("FAKE_GROWISOFS_REPORT", m_dir.filePath(QStringLiteral("report.txt")).toLocal8Bit());
    jobs::JobRunner worker(videoJob(standard, aspect, files, writeSpeed));
    Outcome outcome;
    connect(&worker, &jobs::JobRunner::progressChanged, this, [&](jobs::Progress p) {
        if (p.known())
            outcome.progress << p;
    }, Qt::DirectConnection);
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) {
        if (!o.ok())
            outcome.failedStep = worker.job<jobs::VideoDvdJob>()->step();
        outcome.text = o.text;
    }, Qt::DirectConnection);
    worker.start();
    worker.wait();
    return outcome;
}

QString TestDvdJob::jobFolder() const
{
    const QStringList jobs = QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs);
    return jobs.size() == 1 ? appTempDir() + QLatin1Char('/') + jobs.first() : QString();
}

// Never past its total, never backwards within a step (a step has a total of its own).
static void checkProgress(const QList<jobs::Progress> &values)
{
    for (int i = 0; i < values.size(); ++i) {
        QVERIFY2(values[i].done >= 0 && values[i].done <= values[i].total,
                 qPrintable(QStringLiteral("%1/%2").arg(values[i].done).arg(values[i].total)));
        if (i > 0 && values[i].total == values[i - 1].total)
            QVERIFY2(values[i].done >= values[i - 1].done, "progress went backwards");
    }
}

// The conversion counted in hundredths of a second of the clips' playing time, then the
// disc in the bytes growisofs wrote, to the last one.
static void checkCounted(const QList<jobs::Progress> &values, qint64 playingHundredths)
{
    QVERIFY(std::any_of(values.begin(), values.end(), [playingHundredths](const jobs::Progress &p) {
        return p.done > 0 && qAbs(p.total - playingHundredths) <= 20;
    }));
    QVERIFY(!values.isEmpty());
    QCOMPARE(values.last().total, qint64(5806080));
    QCOMPARE(values.last().done, qint64(5806080));
}

void TestDvdJob::ntscTwoFilesOneTitle()
{
    const QString a = media::makeClip(m_dir.filePath(QStringLiteral("a.mp4")), QStringLiteral("320x240"),
                                      QStringLiteral("25"), 2.0, true);
    const QString b = media::makeClip(m_dir.filePath(QStringLiteral("b.mkv")), QStringLiteral("640x360"),
                                      QStringLiteral("30"), 1.5, false);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString copy = m_dir.filePath(QStringLiteral("written"));
    qputenv("FAKE_GROWISOFS_COPY", copy.toLocal8Bit());
    const Outcome outcome = runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {a, b}, 0);
    qunsetenv("FAKE_GROWISOFS_COPY");

    QVERIFY(!outcome.failedStep);
    // The stand-in writes no disc: the check says it could not read one back.
    QVERIFY2(outcome.text.startsWith(QStringLiteral("刻录成功！（未能校验")), qPrintable(outcome.text));
    checkProgress(outcome.progress);
    checkCounted(outcome.progress, 350); // 2 s and 1.5 s

    QFile report(m_dir.filePath(QStringLiteral("report.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(report.readAll());
    for (const char *line : {"arguments ok", "device: /dev/sr0", "has VIDEO_TS.IFO", "has VTS_01_0.IFO", "has VTS_01_1.VOB"})
        QVERIFY2(seen.contains(QLatin1String(line)), qPrintable(seen));

    // One title holding both clips: NTSC frames at 4:3, 3.5 s of them.
    const QVariantMap video = media::videoFacts(copy + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB"));
    QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg2video"));
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), 720);
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), 480);
    QCOMPARE(video.value(QStringLiteral("display_aspect_ratio")).toString(), QStringLiteral("4:3"));
    const int frames = video.value(QStringLiteral("frames")).toInt();
    QVERIFY2(qAbs(frames - 105) <= 6, qPrintable(QString::number(frames))); // 3.5 s at 29.97

    // A success empties both temporary folders.
    QVERIFY(QDir(appTempDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(QDir(userTempDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A phone clip filmed upright (stored wide, turned by its rotation tag) keeps its shape
// (black bars at the sides, not stretched), a clip without sound gets silence of its
// length, and each file starts a chapter.
void TestDvdJob::shapeSoundAndChapters()
{
    const QString stored = media::makeClip(m_dir.filePath(QStringLiteral("stored.mp4")), QStringLiteral("320x180"),
                                           QStringLiteral("25"), 2.0, true);
    QVERIFY(!stored.isEmpty());
    const QString portrait = m_dir.filePath(QStringLiteral("portrait.mp4"));
    media::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-i"), stored, QStringLiteral("-c"), QStringLiteral("copy"),
                                              QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), portrait});
    QVERIFY(QFileInfo::exists(portrait));
    const QString silent = media::makeClip(m_dir.filePath(QStringLiteral("silent.mp4")), QStringLiteral("320x180"),
                                           QStringLiteral("25"), 1.5, false);
    QVERIFY(!portrait.isEmpty() && !silent.isEmpty());
    const QString copy = m_dir.filePath(QStringLiteral("shaped"));
    qputenv("FAKE_GROWISOFS_COPY", copy.toLocal8Bit());
    const Outcome outcome = runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {portrait, silent}, 0);
    qunsetenv("FAKE_GROWISOFS_COPY");
    // The stand-in writes no disc: the check says it could not read one back.
    QVERIFY2(outcome.text.startsWith(QStringLiteral("刻录成功！（未能校验")), qPrintable(outcome.text));
    const QString vob = copy + QStringLiteral("/VIDEO_TS/VTS_01_1.VOB");

    // Frame 15 (half a second in, the portrait clip) as luma: the sides are black, the middle is picture.
    const QByteArray frame = media::runTool(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), vob,
         QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,15)"), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("gray"), QStringLiteral("-")});
    QCOMPARE(frame.size(), 720 * 480);
    const auto meanLuma = [&frame](int left, int right) {
        qint64 sum = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = left; x < right; ++x)
                sum += quint8(frame[y * 720 + x]);
        return double(sum) / (480.0 * (right - left));
    };
    QVERIFY2(meanLuma(0, 150) < 24 && meanLuma(570, 720) < 24,
             qPrintable(QStringLiteral("no black bars at the sides: %1 %2 %3").arg(meanLuma(0, 150)).arg(meanLuma(300, 420)).arg(meanLuma(570, 720))));
    QVERIFY2(meanLuma(300, 420) > 60, "no picture in the middle");

    // Sound for the whole title: 3.5 s of samples, silence included.
    const QByteArray pcm = media::runTool(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), vob, QStringLiteral("-map"), QStringLiteral("0:a"),
         QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("48000"),
         QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    const double seconds = double(pcm.size()) / (48000.0 * 4);
    QVERIFY2(qAbs(seconds - 3.5) < 0.3, qPrintable(QString::number(seconds)));

    // A player sees two chapters, one per file.
    const QByteArray listing = media::runTool(QStringLiteral("lsdvd"), {QStringLiteral("-c"), copy});
    QVERIFY2(listing.contains("Chapters: 02"), listing.constData());
}

// After writing, the disc's VIDEO_TS is read back and every file compared with the
// authored one; a difference names the file.
void TestDvdJob::discComparedFileByFile()
{
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("compare.mp4")), QStringLiteral("160x120"),
                                         QStringLiteral("25"), 1.0, true);
    const QString copy = m_dir.filePath(QStringLiteral("compared"));
    qputenv("FAKE_GROWISOFS_COPY", copy.toLocal8Bit());
    QVERIFY(runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {clip}, 0).text.startsWith(QStringLiteral("刻录成功！")));
    qunsetenv("FAKE_GROWISOFS_COPY");
    // The disc as growisofs makes it: genisoimage's DVD-Video image of the folder.
    const QString image = m_dir.filePath(QStringLiteral("compared.iso"));
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-dvd-video"),
                                                   QStringLiteral("-o"), image, copy});
    QFile disc(image);
    QVERIFY(disc.open(QIODevice::ReadWrite));
    const auto read = [&disc](quint32 lba, int count) {
        disc.seek(qint64(lba) * 2048);
        return disc.read(qint64(count) * 2048);
    };
    ResultCode why = Result::Ok;
    QCOMPARE(jobs::compareDvdVideo(read, copy + QStringLiteral("/VIDEO_TS"), {}, &why), QString());
    QCOMPARE(why, Result::Ok);

    // One byte of the title's video changed on the disc.
    QList<isoread::Entry> entries;
    QVERIFY(isoread::listFolder(read, QStringLiteral("VIDEO_TS"), &entries));
    const auto vob = std::find_if(entries.begin(), entries.end(),
                                  [](const isoread::Entry &e) { return e.name == QLatin1String("VTS_01_1.VOB"); });
    QVERIFY(vob != entries.end());
    disc.seek(qint64(vob->lba) * 2048 + 5000);
    const char flipped = char(~disc.peek(1).at(0));
    disc.write(&flipped, 1);
    QCOMPARE(jobs::compareDvdVideo(read, copy + QStringLiteral("/VIDEO_TS"), {}, &why), QStringLiteral("VTS_01_1.VOB"));
}

void TestDvdJob::palWideFailedWriteKeepsJobFolder()
{
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("wide.mp4")), QStringLiteral("640x360"),
                                         QStringLiteral("24"), 1.0, true);
    QVERIFY(!clip.isEmpty());
    // A failed job removes its folder; this test keeps it to look inside.
    setKeepFailedJobFolders(true);
    const Outcome outcome = runJob(jobs::TvStandard::Pal, jobs::FrameAspect::Wide, {clip}, 1);
    setKeepFailedJobFolders(false);
    QVERIFY(outcome.failedStep == jobs::VideoStep::Writing);
    QCOMPARE(outcome.text, QStringLiteral("刻录DVD失败！"));
    checkProgress(outcome.progress);

    const QString job = jobFolder();
    QVERIFY(!job.isEmpty());
    QVERIFY(QFileInfo::exists(job + QStringLiteral("/dvd.xml")));
    QVERIFY(QFileInfo(job + QStringLiteral("/dvd/VIDEO_TS")).isDir());
    const QVariantMap video = media::videoFacts(job + QStringLiteral("/dvd_0.mpg"));
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), 720);
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), 576);
    QCOMPARE(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("25/1"));
    QCOMPARE(video.value(QStringLiteral("display_aspect_ratio")).toString(), QStringLiteral("16:9"));

    QDomDocument doc;
    QFile xml(job + QStringLiteral("/dvd.xml"));
    QVERIFY(xml.open(QIODevice::ReadOnly) && doc.setContent(&xml));
    const QDomNodeList videos = doc.elementsByTagName(QStringLiteral("video"));
    QCOMPARE(videos.count(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(videos.at(i).toElement().attribute(QStringLiteral("format")), QStringLiteral("pal"));
        QCOMPARE(videos.at(i).toElement().attribute(QStringLiteral("aspect")), QStringLiteral("16:9"));
    }
    clearDirContents(appTempDir());
}

// growisofs says a WRITE failed, closes the disc and exits 0 (as 7.1 does): the
// job believes what it said, not its exit code.
void TestDvdJob::writeErrorDespiteExitZero()
{
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("werr.mp4")), QStringLiteral("320x240"),
                                         QStringLiteral("25"), 1.0, true);
    QVERIFY(!clip.isEmpty());
    qputenv("FAKE_GROWISOFS_SAYS", ":-[ WRITE@LBA=40h failed with SK=3h/WRITE ERROR]: Input/output error\n"
                                   ":-( write failed: Input/output error");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("growisofs:.*write failed")));
    const Outcome outcome = runJob(jobs::TvStandard::Pal, jobs::FrameAspect::Standard, {clip}, 0);
    qunsetenv("FAKE_GROWISOFS_SAYS");
    QVERIFY(outcome.failedStep == jobs::VideoStep::Writing);
    QCOMPARE(outcome.text, QStringLiteral("刻录DVD失败！"));
    clearDirContents(appTempDir());
}

void TestDvdJob::speedAndBuffersOfGrowisofs_data()
{
    QTest::addColumn<qint64>("chosen");
    QTest::addColumn<QString>("said"); // the fake's report line; "" none
    QTest::newRow("the fastest: no speed") << qint64(0) << "";
    QTest::newRow("6x") << qint64(8310) << "speed: 6";
    // growisofs takes whole x: 2.4x is asked as 3x, which the drive takes as its 2.4x.
    QTest::newRow("2.4x") << qint64(3324) << "speed: 3";
}

// growisofs is given the speed chosen; its progress lines' bytes, ring buffer and the
// drive's buffer reach the page, as the conversion's playing time does.
void TestDvdJob::speedAndBuffersOfGrowisofs()
{
    QFETCH(qint64, chosen);
    QFETCH(QString, said);
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("speed.mp4")), QStringLiteral("320x240"),
                                         QStringLiteral("25"), 1.0, true);
    QVERIFY(!clip.isEmpty());
    const Outcome outcome = runJob(jobs::TvStandard::Pal, jobs::FrameAspect::Standard, {clip}, 0, chosen);
    QVERIFY2(outcome.text.startsWith(QStringLiteral("刻录成功！")), qPrintable(outcome.text));
    QFile report(m_dir.filePath(QStringLiteral("report.txt")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString seen = QString::fromUtf8(report.readAll());
    QVERIFY2(seen.contains(QStringLiteral("arguments ok")), qPrintable(seen));
    if (said.isEmpty())
        QVERIFY2(!seen.contains(QStringLiteral("speed:")), qPrintable(seen));
    else
        QVERIFY2(seen.contains(said + QLatin1Char('\n')), qPrintable(seen));
    const auto converting = std::find_if(outcome.progress.begin(), outcome.progress.end(), [](const jobs::Progress &p) {
        return p.activity == jobs::Activity::Converting;
    });
    QVERIFY(converting != outcome.progress.end());
    QCOMPARE(converting->amountTotal, converting->total * 10); // milliseconds of hundredths
    const jobs::Progress &last = outcome.progress.last();
    QCOMPARE(last.activity, jobs::Activity::Writing);
    QCOMPARE(last.amount, qint64(5806080));
    QCOMPARE(last.driveBuffer, 100);
    QCOMPARE(last.readAhead, 0);
    clearDirContents(appTempDir());
}

void TestDvdJob::awkwardSourcePath()
{
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("a&b 文件夹/我的 视频 & 片段.mp4")),
                                         QStringLiteral("320x240"), QStringLiteral("25"), 1.0, true);
    QVERIFY(!clip.isEmpty());
    const Outcome outcome = runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Wide, {clip}, 0);
    // The stand-in writes no disc: the check says it could not read one back.
    QVERIFY2(outcome.text.startsWith(QStringLiteral("刻录成功！（未能校验")), qPrintable(outcome.text));
}

void TestDvdJob::corruptInputStopsAtOnce()
{
    QFile junk(m_dir.filePath(QStringLiteral("junk.mp4")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    for (int i = 0; i < 4096; ++i)
        junk.write(QByteArray::number(i * 2654435761u));
    junk.close();
    const QString good = media::makeClip(m_dir.filePath(QStringLiteral("good.mp4")), QStringLiteral("320x240"),
                                         QStringLiteral("25"), 1.0, true);
    setKeepFailedJobFolders(true);
    const Outcome outcome = runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {junk.fileName(), good}, 0);
    setKeepFailedJobFolders(false);
    QVERIFY(outcome.failedStep == jobs::VideoStep::Converting);
    QCOMPARE(outcome.text, QStringLiteral("视频转码失败！"));
    // Nothing after the failed file was converted.
    const QString job = jobFolder();
    QVERIFY(!job.isEmpty());
    QVERIFY(!QFileInfo::exists(job + QStringLiteral("/dvd_1.mpg")));
    clearDirContents(appTempDir());

    // By default a failed job leaves no work folder behind.
    QVERIFY(runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {junk.fileName(), good}, 0).failedStep == jobs::VideoStep::Converting);
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
}

// A clip that breaks part-way converts "well" to where it breaks: its title would be
// cut short on the disc without a word. The job measures it and fails its row.
void TestDvdJob::damagedClipCutShort()
{
    const QString damaged = media::makeClip(m_dir.filePath(QStringLiteral("damaged.mkv")), QStringLiteral("160x120"),
                                            QStringLiteral("25"), 12.0, true);
    QFile cut(damaged);
    QVERIFY(cut.open(QIODevice::ReadWrite));
    QVERIFY(cut.resize(cut.size() * 4 / 10));
    cut.close();
    jobs::VideoDvdParams params;
    params.files = QStringList{damaged};
    params.authorInto = m_dir.filePath(QStringLiteral("damaged-authored"));
    struct Rows : jobs::JobObserver
    {
        QMap<int, jobs::ItemResult> rows;
        void itemEnded(int item, const jobs::ItemResult &result) override { rows.insert(item, result); }
    } rows;
    const jobs::Outcome outcome = jobs::VideoDvdJob(params).run(rows);
    QCOMPARE(outcome.status, jobs::Status::Failed);
    QCOMPARE(outcome.cutShort, QStringList{damaged});
    QVERIFY2(rows.rows.value(0).text.startsWith(QStringLiteral("文件已损坏，只能转换前 ")), qPrintable(rows.rows.value(0).text));
    // Accepted, its part is authored.
    params.acceptShort = QStringList{damaged};
    Rows again;
    QCOMPARE(jobs::VideoDvdJob(params).run(again).text, QStringLiteral("完成"));
    QVERIFY(QFileInfo::exists(params.authorInto + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")));
}

void TestDvdJob::missingFfmpeg()
{
    const QByteArray path = qgetenv("PATH");
    const QString empty = m_dir.filePath(QStringLiteral("empty-path"));
    QDir().mkpath(empty);
    qputenv("PATH", empty.toLocal8Bit());
    QString reason;
    {
        jobs::JobRunner worker(videoJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {m_dir.filePath(QStringLiteral("a.mp4"))}));
        connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { reason = o.reason(); },
                Qt::DirectConnection);
        worker.start();
        worker.wait();
    }
    const Outcome outcome = runJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, {m_dir.filePath(QStringLiteral("a.mp4"))}, 0);
    qputenv("PATH", path);
    QVERIFY(outcome.failedStep == jobs::VideoStep::Converting);
    QCOMPARE(outcome.text, QStringLiteral("视频转码失败！"));
    // The user learns what is missing and how to get it.
    QCOMPARE(reason, resultAdvice(Result::ToolMissing));
    QVERIFY(reason.contains(QStringLiteral("ffmpeg")));
    clearDirContents(appTempDir());
}

void TestDvdJob::cancelledWhileConverting_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("one file") << QStringList{QStringLiteral("a.mp4")};
    QTest::newRow("two, converted side by side") << QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")};
}

// A slow converter stands in for ffmpeg: stopping ends it (both of them, side by side)
// at once and the job's folder with its half-converted files goes too.
void TestDvdJob::cancelledWhileConverting()
{
    QFETCH(QStringList, files);
    for (QString &f : files)
        f = m_dir.filePath(f);
    SlowToolStandIn slowConverter(QStringLiteral("ffmpeg"), QStringLiteral("velmora-test-slow-converter"));
    QVERIFY(slowConverter.installed());
    clearDirContents(appTempDir());

    jobs::JobRunner worker(videoJob(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard, files));
    QString text;
    connect(&worker, &jobs::JobRunner::ended, this, [&](const jobs::Outcome &o) { text = o.text; },
            Qt::DirectConnection);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(slowConverter.running(), 10000);
    QVERIFY(jobs::DriveReservation::isReserved(driveAt(QStringLiteral("/dev/sr0"))));
    worker.cancel();
    QVERIFY(worker.wait(10000));
    QVERIFY(worker.job<jobs::VideoDvdJob>()->step() == jobs::VideoStep::Converting);
    QCOMPARE(text, QStringLiteral("已取消"));
    QVERIFY(!slowConverter.running());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
    QVERIFY(!jobs::DriveReservation::isReserved(driveAt(QStringLiteral("/dev/sr0"))));
}

void TestDvdJob::projectFile()
{
    const QString project = m_dir.filePath(QStringLiteral("dvd.xml"));
    QFile old(project);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x')); // a longer leftover must not survive
    old.close();
    const jobs::VideoDvdJob job{jobs::VideoDvdParams()};
    job.writeAuthoringProject(project, {QStringLiteral("/job/a&b/dvd_0.mpg"), QStringLiteral("/job/视频/dvd_1.mpg")});
    QFile file(project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dvdauthor>\n"
        "    <vmgm>\n"
        "        <menus>\n"
        "            <video format=\"ntsc\" aspect=\"4:3\"/>\n"
        "            <audio format=\"ac3\" channels=\"2\"/>\n"
        "        </menus>\n"
        "    </vmgm>\n"
        "    <titleset>\n"
        "        <titles>\n"
        "            <video format=\"ntsc\" aspect=\"4:3\"/>\n"
        "            <audio format=\"ac3\" channels=\"2\"/>\n"
        "            <pgc>\n"
        "                <vob file=\"/job/a&amp;b/dvd_0.mpg\"/>\n"
        "                <vob file=\"/job/\xE8\xA7\x86\xE9\xA2\x91/dvd_1.mpg\"/>\n"
        "                <post>call vmgm menu;</post>\n"
        "            </pgc>\n"
        "        </titles>\n"
        "    </titleset>\n"
        "</dvdauthor>\n";
    QDomDocument parsed, wanted;
    QVERIFY(parsed.setContent(bytes));
    QVERIFY(wanted.setContent(expected));
    QCOMPARE(parsed.toString(), wanted.toString()); // attribute order aside
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(bytes.contains("a&amp;b"));
    QVERIFY(bytes.contains("\xE8\xA7\x86\xE9\xA2\x91"));
    QVERIFY(!bytes.contains("xxxx"));
}

void TestDvdJob::clearingSparesRunningJobs()
{
    const QString running = makeJobTempDir();
    const QString finished = makeJobTempDir();
    QFile(running + QStringLiteral("/dvd_0.mpg")).open(QIODevice::WriteOnly);
    {
        JobFolderLease lease(running);
        clearDirContents(appTempDir());
        QVERIFY(QFileInfo::exists(running + QStringLiteral("/dvd_0.mpg")));
        QVERIFY(!QFileInfo::exists(finished));
    }
    clearDirContents(appTempDir());
    QVERIFY(!QFileInfo::exists(running));
}

QTEST_GUILESS_MAIN(TestDvdJob)
#include "tst_dvdjob.moc"
