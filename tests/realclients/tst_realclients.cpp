#include "audiocd/audiocdengine.h"
#include "app/resultcode.h"
#include "support/mediafixture.h"

#include <QDirIterator>
#include <QtTest>

// Burning programs written by others (growisofs, cdrskin, wodim) burn on the simulated
// drive through its device node, and readers that did not write the disc (xorriso,
// isoinfo, cdparanoia, icedax, cd-info) read it back; then our own recorder layer, over
// the real SG_IO transport, burns the same discs for the same readers.
class TestRealClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dataDisc_data();
    void dataDisc();
    void videoDvdWithGrowisofs();
    void audioCd_data();
    void audioCd();
    void audioCdDiscAtOnce_data();
    void audioCdDiscAtOnce();
    void cdTextWrittenByCdrskin();
    void quickBlankWithWodim();
    void nodeAsTheKernelHasIt();
    void capabilitiesAsDrivesGiveThem();
    void multisessionCd();
    void xorrisoDefaultWriteModes_data();
    void xorrisoDefaultWriteModes();
    void cdrdaoWritesAndReads();
    void writeSpeeds_data();
    void writeSpeeds();
    void pacedNodeWithGrowisofs();
    void dvdRwTools_data();
    void dvdRwTools();
    void bdRSpareAreas();
    void mediainfoOnEveryMedium();
    void faultsOtherProgramsSee();
    void discsOfOtherProgramsSaved_data();
    void discsOfOtherProgramsSaved();
    void videoCdOfCdrdaoSavedAndBurntAgain();
    void appendingWithOtherPrograms_data();
    void appendingWithOtherPrograms();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray output;
    };
    Run run(const QString &program, const QStringList &args, bool preload = true, int timeoutMs = 180000);
    bool load(const QString &medium);
    QString show();
    void needPrograms(const QStringList &programs);
    void checkIsoReadBack();
    void checkAudioReadBack();
    // A sheet of the two tones, the second after a 2-second pause, in the test's folder.
    QString twoTrackSheet(const QString &name);

    QTemporaryDir m_dir;
    QString m_drive;
    QString m_source;   // the folder every data image holds
    QString m_image;
    QStringList m_wavs;
    const QString m_node = QStringLiteral("/dev/sr7");
};

TestRealClients::Run TestRealClients::run(const QString &program, const QStringList &args, bool preload,
                                          int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (preload) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SIMDRIVE_PRELOAD));
        env.insert(QStringLiteral("VELMORA_SIMDRIVE_DIR"), m_drive);
        env.insert(QStringLiteral("VELMORA_SIMDRIVE_NODE"), m_node);
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    Run r;
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        r.output = process.readAll();
        return r;
    }
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.output = process.readAll();
    return r;
}

bool TestRealClients::load(const QString &medium)
{
    return run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("load"), m_drive, medium}, false).exitCode == 0;
}

QString TestRealClients::show()
{
    return QString::fromUtf8(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("show"), m_drive}, false).output);
}

void TestRealClients::needPrograms(const QStringList &programs)
{
    for (const QString &p : programs)
        if (QStandardPaths::findExecutable(p).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (./test.sh installs it)").arg(p)));
}

void TestRealClients::initTestCase()
{
    m_drive = m_dir.filePath(QStringLiteral("drive"));
    m_source = m_dir.filePath(QStringLiteral("source"));
    QDir().mkpath(m_source + QStringLiteral("/sub"));
    QFile big(m_source + QStringLiteral("/a.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QByteArray block(4096, '\0');
    for (int i = 0; i < 700; ++i) { // 2.8 MB that no two blocks share
        for (int j = 0; j < block.size(); j += 4)
            qToBigEndian<quint32>(quint32(i * 7919 + j * 31), block.data() + j);
        big.write(block);
    }
    big.close();
    QFile small(m_source + QStringLiteral("/sub/b.txt"));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("read back by someone else\n");
    small.close();
    m_image = m_dir.filePath(QStringLiteral("data.iso"));
    if (QStandardPaths::findExecutable(QStringLiteral("genisoimage")).isEmpty())
        QSKIP("genisoimage is not installed (./test.sh installs it)");
    QCOMPARE(run(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-J"), QStringLiteral("-r"),
                                                QStringLiteral("-o"), m_image, m_source}, false).exitCode, 0);
    // Two tones: one of 4.5 s, one not a whole number of CD sectors.
    m_wavs << media::makeTone(m_dir.filePath(QStringLiteral("one.wav")), 4.5)
           << media::makeTone(m_dir.filePath(QStringLiteral("two.wav")), 5.3);
    QVERIFY(!m_wavs[0].isEmpty() && !m_wavs[1].isEmpty());
}

QString TestRealClients::twoTrackSheet(const QString &name)
{
    return media::putFile(m_dir.filePath(name),
                          QStringLiteral("FILE \"%1\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                         "FILE \"%2\" WAVE\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n")
                              .arg(m_wavs[0], m_wavs[1]).toUtf8());
}

// Every file of the source, extracted by xorriso (libburn over SG_IO), and one file by
// isoinfo (plain reads of the block device).
void TestRealClients::checkIsoReadBack()
{
    const QString out = m_dir.filePath(QStringLiteral("extracted"));
    QDir(out).removeRecursively();
    const Run x = run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), m_node, QStringLiteral("-osirrox"),
                                                 QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), out});
    QVERIFY2(x.exitCode == 0, x.output.constData());
    for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral("sub/b.txt")}) {
        QFile original(m_source + QLatin1Char('/') + name), copy(out + QLatin1Char('/') + name);
        QVERIFY2(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(original.readAll() == copy.readAll(), qPrintable(name));
    }
    const Run info = run(QStringLiteral("isoinfo"), {QStringLiteral("-i"), m_node, QStringLiteral("-R"),
                                                    QStringLiteral("-x"), QStringLiteral("/sub/b.txt")});
    QCOMPARE(info.output, QByteArray("read back by someone else\n"));
}

void TestRealClients::dataDisc_data()
{
    QTest::addColumn<QString>("burner");
    QTest::addColumn<QString>("medium");
    QTest::addColumn<bool>("complete"); // closed for players, not left open for more sessions
    QTest::addColumn<bool>("strict");   // a drive that makes programs wait and refuses what some drives refuse
    // growisofs closes only the track of a BD-R, even with -dvd-compat.
    for (const char *m : {"dvd-r", "dvd+r", "dvd+rw", "bd-r", "dvd-rw", "bd-re"})
        QTest::addRow("growisofs %s", m) << "growisofs" << m << (QByteArray(m) != "bd-r") << false;
    for (const char *m : {"cd-r", "dvd-rw"})
        QTest::addRow("cdrskin %s", m) << "cdrskin" << m << true << false;
    for (const char *m : {"cd-r", "cd-rw"})
        QTest::addRow("wodim %s", m) << "wodim" << m << true << true;
    for (const bool strict : {false, true})
        for (const char *m : {"cd-r", "cd-rw", "dvd-r", "dvd+r", "dvd+rw", "dvd-rw", "dvd-rw-quick", "dvd-rw-ro", "bd-r", "bd-re"})
            QTest::addRow("our recorder %s%s", m, strict ? ", strict" : "") << "simnode-burn" << m << true << strict;
}

void TestRealClients::dataDisc()
{
    QFETCH(QString, burner);
    QFETCH(QString, medium);
    QFETCH(bool, complete);
    QFETCH(bool, strict);
    needPrograms({QStringLiteral("xorriso"), QStringLiteral("isoinfo")});
    QStringList how{QStringLiteral("load"), m_drive, medium};
    if (strict)
        how << QStringLiteral("--strict");
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), how, false).exitCode, 0);
    Run r;
    if (burner == QLatin1String("growisofs")) {
        needPrograms({burner});
        r = run(burner, {QStringLiteral("-dvd-compat"), QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    } else if (burner == QLatin1String("cdrskin") || burner == QLatin1String("wodim")) {
        needPrograms({burner});
        r = run(burner, {QStringLiteral("dev=") + m_node, QStringLiteral("-tao"), QStringLiteral("-data"), m_image});
    } else {
        r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    }
    QVERIFY2(r.exitCode == 0, r.output.constData());
    if (complete)
        QVERIFY2(show().contains(QStringLiteral("complete for players: yes")), qPrintable(show()));
    checkIsoReadBack();
}

void TestRealClients::videoDvdWithGrowisofs()
{
    needPrograms({QStringLiteral("growisofs"), QStringLiteral("dvdauthor"), QStringLiteral("xorriso")});
    const QString clip = m_dir.filePath(QStringLiteral("clip.mpg"));
    Run made = run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                              QStringLiteral("testsrc=size=720x576:rate=25"), QStringLiteral("-f"),
                                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine"),
                                              QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-target"),
                                              QStringLiteral("pal-dvd"), clip}, false);
    QVERIFY2(made.exitCode == 0, made.output.constData());
    const QString folder = m_dir.filePath(QStringLiteral("dvd"));
    qputenv("VIDEO_FORMAT", "PAL");
    QCOMPARE(run(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), folder, QStringLiteral("-t"), clip}, false).exitCode, 0);
    QCOMPARE(run(QStringLiteral("dvdauthor"), {QStringLiteral("-o"), folder, QStringLiteral("-T")}, false).exitCode, 0);
    QVERIFY(load(QStringLiteral("dvd+r")));
    const Run r = run(QStringLiteral("growisofs"), {QStringLiteral("-dvd-compat"), QStringLiteral("-Z"), m_node,
                                                   QStringLiteral("-dvd-video"), folder});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QVERIFY(show().contains(QStringLiteral("complete for players: yes")));
    const QString out = m_dir.filePath(QStringLiteral("video-out"));
    const Run x = run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), m_node, QStringLiteral("-osirrox"),
                                                 QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/VIDEO_TS"), out});
    QVERIFY2(x.exitCode == 0, x.output.constData());
    const QStringList files = QDir(folder + QStringLiteral("/VIDEO_TS")).entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("VTS_01_1.VOB")));
    for (const QString &name : files) {
        QFile original(folder + QStringLiteral("/VIDEO_TS/") + name), copy(out + QLatin1Char('/') + name);
        QVERIFY2(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(original.readAll() == copy.readAll(), qPrintable(name));
    }
}

static QByteArray samples(const QString &wav)
{
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const audiocd::PcmSpan span = audiocd::findPcmData(file);
    if (!span.valid || !file.seek(span.offset))
        return QByteArray();
    return file.read(span.bytes);
}

// Track 1 ripped by cdparanoia, track 2 by icedax, the table of contents by cd-info.
void TestRealClients::checkAudioReadBack()
{
    const Run toc = run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"), QStringLiteral("--no-cddb"), m_node});
    const QRegularExpression track(QStringLiteral("^\\s*[12]: \\d\\d:\\d\\d:\\d\\d\\s+\\d+ audio"),
                                   QRegularExpression::MultilineOption);
    QCOMPARE(QString::fromUtf8(toc.output).count(track), 2);

    const QString one = m_dir.filePath(QStringLiteral("ripped-1.wav"));
    QFile::remove(one);
    const Run paranoia = run(QStringLiteral("cdparanoia"), {QStringLiteral("-d"), m_node, QStringLiteral("-w"),
                                                            QStringLiteral("1"), one});
    QVERIFY2(paranoia.exitCode == 0, paranoia.output.constData());
    const QString two = m_dir.filePath(QStringLiteral("ripped-2.wav"));
    QFile::remove(two);
    const Run icedax = run(QStringLiteral("icedax"), {QStringLiteral("-D"), m_node, QStringLiteral("-t"),
                                                      QStringLiteral("2"), QStringLiteral("-O"), QStringLiteral("wav"), two});
    QVERIFY2(icedax.exitCode == 0, icedax.output.constData());
    const QStringList ripped{one, two};
    for (int i = 0; i < 2; ++i) {
        const QByteArray source = samples(m_wavs[i]);
        const QByteArray back = samples(ripped[i]);
        QVERIFY(!source.isEmpty());
        QVERIFY2(back.size() >= source.size(), qPrintable(ripped[i]));
        QVERIFY2(back.left(source.size()) == source, qPrintable(ripped[i]));
        QVERIFY(back.mid(source.size()).count('\0') == back.size() - source.size());
    }
}

void TestRealClients::audioCd_data()
{
    QTest::addColumn<QString>("burner");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("medium");
    const QStringList tao{QStringLiteral("-tao"), QStringLiteral("-pad"), QStringLiteral("-audio")};
    QTest::newRow("cdrskin TAO cd-r") << "cdrskin" << tao << "cd-r";
    QTest::newRow("wodim TAO cd-r") << "wodim" << tao << "cd-r";
    QTest::newRow("wodim TAO cd-rw") << "wodim" << tao << "cd-rw";
    const QStringList sao{QStringLiteral("-sao"), QStringLiteral("-pad"), QStringLiteral("-audio")};
    QTest::newRow("cdrskin SAO cd-r") << "cdrskin" << sao << "cd-r";
    QTest::newRow("wodim SAO cd-r") << "wodim" << sao << "cd-r";
    QTest::newRow("our recorder cd-r") << "simnode-burn" << QStringList{QStringLiteral("audio")} << "cd-r";
    QTest::newRow("our recorder cd-rw") << "simnode-burn" << QStringList{QStringLiteral("audio")} << "cd-rw";
}

void TestRealClients::audioCd()
{
    QFETCH(QString, burner);
    QFETCH(QStringList, args);
    QFETCH(QString, medium);
    needPrograms({QStringLiteral("cd-info"), QStringLiteral("cdparanoia"), QStringLiteral("icedax")});
    QVERIFY(load(medium));
    Run r;
    if (burner == QLatin1String("simnode-burn")) {
        r = run(QStringLiteral(SIMNODE_BURN), QStringList{m_node} + args + m_wavs);
    } else {
        needPrograms({burner});
        r = run(burner, QStringList{QStringLiteral("dev=") + m_node} + args + m_wavs);
    }
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QVERIFY2(show().contains(QStringLiteral("complete for players: yes")), qPrintable(show()));
    checkAudioReadBack();
}

// Our recorder layer disc at once with CD-TEXT, read by others: cd-info shows the text
// and the tracks where they were put (no gap without a pause), cdparanoia and icedax
// rip what was sent, sample for sample across the track boundary.
void TestRealClients::audioCdDiscAtOnce_data()
{
    QTest::addColumn<int>("pause");
    QTest::newRow("no pause") << 0;
    QTest::newRow("2 s pause") << 2;
}

void TestRealClients::audioCdDiscAtOnce()
{
    QFETCH(int, pause);
    needPrograms({QStringLiteral("cd-info"), QStringLiteral("cdparanoia"), QStringLiteral("icedax")});
    QVERIFY(load(QStringLiteral("cd-r")));
    const Run burn = run(QStringLiteral(SIMNODE_BURN), QStringList{m_node, QStringLiteral("audio"), QStringLiteral("--pause"),
                                                                   QString::number(pause), QStringLiteral("--text"),
                                                                   QStringLiteral("Noche en Sevilla/Los Músicos")} + m_wavs);
    QVERIFY2(burn.exitCode == 0, burn.output.constData());
    const QString info = QString::fromUtf8(run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"),
                                                                           QStringLiteral("--no-cddb"), m_node}).output);
    // cd-info prints the texts as they are stored: ISO 8859-1.
    const QString latin1 = QString::fromLatin1(run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"),
                                                                                QStringLiteral("--no-cddb"), m_node}).output);
    QVERIFY2(info.contains(QStringLiteral("TITLE: Noche en Sevilla")), qPrintable(info));
    QVERIFY2(latin1.contains(QStringLiteral("PERFORMER: Los Músicos")) || info.contains(QStringLiteral("PERFORMER: Los Músicos")),
             qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("CD-TEXT for Track  2:\n\tTITLE: two")), qPrintable(info));
    const qint64 first = samples(m_wavs[0]).size();
    const qint64 second = pause == 0 ? first / 2352 : (first + 2351) / 2352 + 150;
    const QRegularExpression trackTwo(QStringLiteral("^\\s*2: \\d\\d:\\d\\d:\\d\\d\\s+0*%1 audio").arg(second),
                                      QRegularExpression::MultilineOption);
    QVERIFY2(info.contains(trackTwo), qPrintable(info));

    const QString one = m_dir.filePath(QStringLiteral("dao-1.wav")), two = m_dir.filePath(QStringLiteral("dao-2.wav"));
    QFile::remove(one);
    QFile::remove(two);
    QCOMPARE(run(QStringLiteral("cdparanoia"), {QStringLiteral("-d"), m_node, QStringLiteral("-w"), QStringLiteral("1"), one}).exitCode, 0);
    QCOMPARE(run(QStringLiteral("icedax"), {QStringLiteral("-D"), m_node, QStringLiteral("-t"), QStringLiteral("2"),
                                            QStringLiteral("-O"), QStringLiteral("wav"), two}).exitCode, 0);
    const QByteArray a = samples(m_wavs[0]), b = samples(m_wavs[1]);
    const QByteArray ripped = samples(one) + samples(two);
    if (pause == 0) {
        // One run of samples: the second file right after the first, then the lead-out's fill.
        QVERIFY(ripped.size() >= a.size() + b.size());
        QVERIFY(ripped.left(a.size() + b.size()) == a + b);
    } else {
        QVERIFY(ripped.left(a.size()) == a);
        const int secondAt = int(samples(one).size());
        QCOMPARE(secondAt, int(second * 2352));
        QCOMPARE(ripped.mid(a.size(), secondAt - a.size()).count('\0'), secondAt - a.size());
        QVERIFY(ripped.mid(secondAt, b.size()) == b);
    }
}

// CD-TEXT from a Sony input sheet, written by cdrskin into the simulated drive's lead-in
// (from the lead-in start its disc information gives), read by cd-info.
void TestRealClients::cdTextWrittenByCdrskin()
{
    needPrograms({QStringLiteral("cdrskin"), QStringLiteral("cd-info")});
    QVERIFY(load(QStringLiteral("cd-r")));
    const QString sheet = m_dir.filePath(QStringLiteral("sheet.txt"));
    QFile file(sheet);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Input Sheet Version = 0.7T\nText Code = 8859\nLanguage Code = English\n"
               "Album Title = Sheet Album\nArtist Name = Sheet Artist\n"
               "Track 01 Title = First\nTrack 01 Artist = Sheet Artist\n"
               "Track 02 Title = Second\nTrack 02 Artist = Sheet Artist\n");
    file.close();
    const Run burn = run(QStringLiteral("cdrskin"), QStringList{QStringLiteral("dev=") + m_node, QStringLiteral("-sao"),
                                                                QStringLiteral("-pad"), QStringLiteral("input_sheet_v07t=") + sheet,
                                                                QStringLiteral("-audio")} + m_wavs);
    QVERIFY2(burn.exitCode == 0, burn.output.constData());
    const QString info = QString::fromUtf8(run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"),
                                                                           QStringLiteral("--no-cddb"), m_node}).output);
    QVERIFY2(info.contains(QStringLiteral("CD-TEXT for Disc:\n\tTITLE: Sheet Album\n\tPERFORMER: Sheet Artist")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("CD-TEXT for Track  2:\n\tTITLE: Second")), qPrintable(info));
    checkAudioReadBack();
}

// An audio CD-RW written by wodim, blanked by wodim, then written by our layer and
// blanked by it: each time a reader finds the disc empty, then full again.
void TestRealClients::quickBlankWithWodim()
{
    needPrograms({QStringLiteral("wodim"), QStringLiteral("cd-info")});
    QVERIFY(load(QStringLiteral("cd-rw")));
    QCOMPARE(run(QStringLiteral("wodim"), QStringList{QStringLiteral("dev=") + m_node, QStringLiteral("-tao"),
                                                      QStringLiteral("-pad"), QStringLiteral("-audio")} + m_wavs).exitCode, 0);
    const auto tracks = [this] {
        return QString::fromUtf8(run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"),
                                                                 QStringLiteral("--no-cddb"), m_node}).output)
            .count(QRegularExpression(QStringLiteral("^\\s*\\d+: \\d\\d:\\d\\d:\\d\\d\\s+\\d+ audio"),
                                      QRegularExpression::MultilineOption));
    };
    QCOMPARE(tracks(), 2);
    const Run blank = run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, QStringLiteral("blank=fast")});
    QVERIFY2(blank.exitCode == 0, blank.output.constData());
    QCOMPARE(tracks(), 0);
    QVERIFY(show().contains(QStringLiteral("disc status: 0")));

    QCOMPARE(run(QStringLiteral(SIMNODE_BURN), QStringList{m_node, QStringLiteral("audio")} + m_wavs).exitCode, 0);
    QCOMPARE(tracks(), 2);
    QCOMPARE(run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("erase"), QStringLiteral("quick")}).exitCode, 0);
    QCOMPARE(tracks(), 0);
}

// The node as the kernel serves an sr device: one exclusive opener at a time (until its
// last descriptor closes), plain opens always; a mounted disc refuses exclusive opens
// only; an unplugged drive's node is gone.
void TestRealClients::nodeAsTheKernelHasIt()
{
    QVERIFY(load(QStringLiteral("dvd+r")));
    const QString probe = QStringLiteral(
        "import os, errno, sys\n"
        "def excl():\n"
        "    try:\n"
        "        return os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK | os.O_EXCL)\n"
        "    except OSError as e:\n"
        "        print('exclusive', errno.errorcode[e.errno]); return None\n"
        "a = excl()\n"
        "if a is not None:\n"
        "    print('exclusive ok')\n"
        "    excl()\n"
        "    os.close(os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)); print('plain ok')\n"
        "    os.close(a)\n"
        "    b = excl()\n"
        "    if b is not None: print('again ok'); os.close(b)\n");
    Run r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), probe, m_node});
    QCOMPARE(QString::fromUtf8(r.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({QStringLiteral("exclusive ok"), QStringLiteral("exclusive EBUSY"), QStringLiteral("plain ok"),
                          QStringLiteral("again ok")}));
    // Mounted by the desktop: our burn is refused and says why; reading goes on.
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("mount"), m_drive}, false).exitCode, 0);
    r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.output.contains(resultText(Result::DriveBusy).toUtf8()), r.output.constData());
    r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), probe, m_node});
    QVERIFY2(r.output.startsWith("exclusive EBUSY"), r.output.constData());
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("umount"), m_drive}, false).exitCode, 0);
    r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    // Unplugged: the node is gone for every program.
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("unplug"), m_drive}, false).exitCode, 0);
    r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.output.contains(resultText(Result::DriveGone).toUtf8()), r.output.constData());
    r = run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), probe, m_node});
    QVERIFY2(r.output.startsWith("exclusive ENOENT"), r.output.constData());
}

// A write error set from outside the program that writes: growisofs and our own
// recorder both stop there, neither hangs, and ours says what the drive said.
void TestRealClients::faultsOtherProgramsSee()
{
    needPrograms({QStringLiteral("growisofs")});
    QVERIFY(load(QStringLiteral("dvd+r")));
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("fault"), m_drive, QStringLiteral("write-error"),
                                                 QStringLiteral("5")}, false).exitCode, 0);
    // growisofs 7.1 says so, closes the disc and exits 0: its words are what a job reads.
    Run r = run(QStringLiteral("growisofs"), {QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    QVERIFY2(r.output.contains(":-( write failed"), r.output.constData());
    QVERIFY(load(QStringLiteral("dvd+r")));
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("fault"), m_drive, QStringLiteral("write-error"),
                                                 QStringLiteral("5")}, false).exitCode, 0);
    r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.output.contains(resultText(0xC1030C00).toUtf8()), r.output.constData());
    // The drive that writes slowly (02/04/08 answered to writes) is waited for.
    QVERIFY(load(QStringLiteral("dvd+r")));
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("fault"), m_drive, QStringLiteral("busy-writes"),
                                                 QStringLiteral("3")}, false).exitCode, 0);
    r = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("data"), m_image});
    QVERIFY2(r.exitCode == 0, r.output.constData());
}

// xorriso as it writes by default (session at once on CD, a reserved track on DVD+R and
// BD-R), on a drive that makes programs wait; then its own media check reads it all.
void TestRealClients::xorrisoDefaultWriteModes_data()
{
    QTest::addColumn<QString>("medium");
    for (const char *m : {"cd-r", "dvd+r", "bd-r"})
        QTest::newRow(m) << QString::fromLatin1(m);
}

void TestRealClients::xorrisoDefaultWriteModes()
{
    QFETCH(QString, medium);
    needPrograms({QStringLiteral("xorriso"), QStringLiteral("isoinfo")});
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("load"), m_drive, medium, QStringLiteral("--strict")}, false).exitCode, 0);
    Run r = run(QStringLiteral("xorriso"), {QStringLiteral("-outdev"), m_node, QStringLiteral("-map"), m_source,
                                            QStringLiteral("/"), QStringLiteral("-commit")});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    r = run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), m_node, QStringLiteral("-check_media"), QStringLiteral("--")});
    QVERIFY2(r.exitCode == 0 && r.output.contains("+ good") && !r.output.contains("- bad"), r.output.constData());
    checkIsoReadBack();
}

// cdrdao writes a CUE sheet of two WAVs disc at once (its own page 05h and cue sheet
// forms), then reads back the table of contents of that disc and of ours, CD-TEXT and
// all, without an error.
void TestRealClients::cdrdaoWritesAndReads()
{
    needPrograms({QStringLiteral("cdrdao"), QStringLiteral("cdparanoia")});
    QVERIFY(load(QStringLiteral("cd-r")));
    const QString cue = twoTrackSheet(QStringLiteral("two.cue"));
    Run r = run(QStringLiteral("cdrdao"), {QStringLiteral("write"), QStringLiteral("--device"), m_node,
                                           QStringLiteral("--driver"), QStringLiteral("generic-mmc"), cue});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QVERIFY2(show().contains(QStringLiteral("complete for players: yes")), qPrintable(show()));
    checkAudioReadBack();
    const auto readToc = [this](const QString &name) {
        const QString toc = m_dir.filePath(name);
        QFile::remove(toc);
        const Run t = run(QStringLiteral("cdrdao"), {QStringLiteral("read-toc"), QStringLiteral("--device"), m_node, toc});
        QFile file(toc);
        file.open(QIODevice::ReadOnly);
        return std::make_pair(t, QString::fromUtf8(file.readAll()));
    };
    auto [read, toc] = readToc(QStringLiteral("cdrdao.toc"));
    QVERIFY2(read.exitCode == 0 && !read.output.contains("ERROR"), read.output.constData());
    QCOMPARE(toc.count(QStringLiteral("TRACK AUDIO")), 2);

    // Our own disc at once with CD-TEXT and a 2 s pause: cdrdao finds the text.
    QVERIFY(load(QStringLiteral("cd-r")));
    const Run burn = run(QStringLiteral(SIMNODE_BURN), QStringList{m_node, QStringLiteral("audio"), QStringLiteral("--pause"),
                                                                   QStringLiteral("2"), QStringLiteral("--text"),
                                                                   QStringLiteral("Velmora/Sim")} + m_wavs);
    QVERIFY2(burn.exitCode == 0, burn.output.constData());
    std::tie(read, toc) = readToc(QStringLiteral("ours.toc"));
    QVERIFY2(read.exitCode == 0 && !read.output.contains("ERROR"), read.output.constData());
    QCOMPARE(toc.count(QStringLiteral("TRACK AUDIO")), 2);
    QVERIFY2(toc.contains(QStringLiteral("TITLE \"Velmora\"")) && toc.contains(QStringLiteral("TITLE \"two\"")), qPrintable(toc));
    // The 2 s pause is found in the sub-channel as the second track's pre-gap, every Q
    // read whole.
    QVERIFY2(read.output.contains("Raw P-W sub-channel reading (audio track) is supported"), read.output.constData());
    QVERIFY2(toc.contains(QStringLiteral("START 00:02:00")), qPrintable(toc));
    QVERIFY2(!read.output.contains("CRC errors"), read.output.constData());
}

// dvd+rw-tools on the rewritables: formatting (DVD+RW, BD-RE, a sequential DVD-RW made
// restricted overwrite with -force, and blanked back), growisofs on the restricted and
// on the quick-blanked DVD-RW, each disc then read by xorriso.
// The write speeds the node offers, as wodim lists them (page 2Ah), and the speed a
// burner asks for is the one the drive takes: wodim by SET CD SPEED, growisofs by SET
// STREAMING after counting GET PERFORMANCE's descriptors.
void TestRealClients::writeSpeeds_data()
{
    QTest::addColumn<QString>("burner");
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("speedArgument");
    QTest::addColumn<QString>("shown");
    QTest::newRow("wodim 16x on CD-R") << "wodim" << "cd-r" << "speed=16" << "by SET CD SPEED, writing at 2822 kB/s";
    QTest::newRow("wodim 10x on CD-RW") << "wodim" << "cd-rw" << "speed=10" << "by SET CD SPEED, writing at 1764 kB/s";
    QTest::newRow("growisofs 4x on DVD+R") << "growisofs" << "dvd+r" << "-speed=4" << "asked 5540 kB/s by SET STREAMING, writing at 5540 kB/s";
    QTest::newRow("growisofs 8x on DVD-R") << "growisofs" << "dvd-r" << "-speed=8" << "asked 11080 kB/s by SET STREAMING, writing at 11080 kB/s";
}

void TestRealClients::writeSpeeds()
{
    QFETCH(QString, burner);
    QFETCH(QString, medium);
    QFETCH(QString, speedArgument);
    needPrograms({burner});
    QVERIFY(load(medium));
    if (burner == QLatin1String("wodim")) {
        const Run caps = run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, QStringLiteral("-prcap")});
        QVERIFY2(caps.exitCode == 0, caps.output.constData());
        const QByteArray speeds = medium == QLatin1String("cd-r") ? QByteArray("8467 5645 4234 2822")
                                                                   : QByteArray("4234 2822 1764");
        QByteArray listed;
        for (const QByteArray &line : caps.output.split('\n')) {
            if (line.contains("Write speed #"))
                listed += line.mid(line.indexOf(':') + 1).trimmed().split(' ').first() + ' ';
        }
        QCOMPARE(listed.trimmed(), speeds);
    }
    const Run r = burner == QLatin1String("wodim")
                      ? run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, speedArgument, QStringLiteral("-tao"), m_image})
                      : run(QStringLiteral("growisofs"), {speedArgument, QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QFETCH(QString, shown);
    const QString state = show();
    QVERIFY2(state.contains(QStringLiteral("write speed: ")) && state.contains(shown), qPrintable(state));
}

// A paced drive as growisofs meets it: the write takes the time the speed asked for,
// growisofs watches the drive's buffer (its UBU comes from READ BUFFER CAPACITY), and a
// burner with a ring buffer of its own never lets it run empty.
void TestRealClients::pacedNodeWithGrowisofs()
{
    needPrograms({QStringLiteral("growisofs"), QStringLiteral("genisoimage")});
    const QString folder = m_dir.filePath(QStringLiteral("paced"));
    QVERIFY(QDir().mkpath(folder));
    QFile big(folder + QStringLiteral("/big.bin"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < 48; ++i) {
        for (int k = 0; k < block.size(); ++k)
            block[k] = char((k * 31 + i) >> 3);
        big.write(block);
    }
    big.close();
    const QString image = m_dir.filePath(QStringLiteral("paced.iso"));
    QCOMPARE(run(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-o"), image, folder}, false).exitCode, 0);
    QVERIFY(load(QStringLiteral("dvd+r")));
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("pace"), m_drive, QStringLiteral("1")}, false).exitCode, 0);
    struct Unpace
    {
        TestRealClients *test;
        ~Unpace() { test->run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("pace"), test->m_drive, QStringLiteral("0")}, false); }
    } unpace{this};
    QElapsedTimer clock;
    clock.start();
    // DVD+R's slowest, 4x: 5.5 MB a second, as a real drive writes, for 48 MB (growisofs
    // says where it is every 3.3 s, from the second time on).
    const Run r = run(QStringLiteral("growisofs"), {QStringLiteral("-speed=4"), QStringLiteral("-Z"), m_node + QLatin1Char('=') + image});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QVERIFY2(clock.elapsed() >= 8000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(r.output.contains("UBU"), r.output.constData());
    const QString state = show();
    QVERIFY2(state.contains(QStringLiteral("writing at 5540 kB/s")), qPrintable(state));
    QVERIFY2(state.contains(QStringLiteral("pace: 1 times the speed")) && state.contains(QStringLiteral("ran empty 0 times")),
             qPrintable(state));
}

void TestRealClients::dvdRwTools_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QStringList>("format"); // dvd+rw-format's options, before the node
    QTest::addColumn<QString>("after");      // the medium `show` names afterwards
    QTest::newRow("DVD+RW, new") << QStringLiteral("dvd+rw") << QStringList() << QStringLiteral("DVD+RW");
    QTest::newRow("BD-RE, new") << QStringLiteral("bd-re") << QStringList() << QStringLiteral("BD-RE");
    QTest::newRow("DVD-RW, -force") << QStringLiteral("dvd-rw") << QStringList{QStringLiteral("-force")}
                                    << QStringLiteral("DVD-RW (restricted overwrite)");
    QTest::newRow("DVD-RW restricted, -blank") << QStringLiteral("dvd-rw-ro") << QStringList{QStringLiteral("-blank")}
                                               << QStringLiteral("DVD-RW");
    QTest::newRow("DVD-RW restricted") << QStringLiteral("dvd-rw-ro") << QStringList() << QString();
    QTest::newRow("DVD-RW quick-blanked") << QStringLiteral("dvd-rw-quick") << QStringList() << QString();
}

void TestRealClients::dvdRwTools()
{
    QFETCH(QString, medium);
    QFETCH(QStringList, format);
    QFETCH(QString, after);
    needPrograms({QStringLiteral("dvd+rw-format"), QStringLiteral("growisofs"), QStringLiteral("xorriso"), QStringLiteral("isoinfo")});
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("load"), m_drive, medium, QStringLiteral("--strict")}, false).exitCode, 0);
    if (!after.isEmpty()) {
        const Run f = run(QStringLiteral("dvd+rw-format"), format + QStringList{m_node});
        QVERIFY2(f.exitCode == 0, f.output.constData());
        QVERIFY2(show().startsWith(QStringLiteral("medium: ") + after + QLatin1Char('\n')), qPrintable(show()));
    }
    const Run g = run(QStringLiteral("growisofs"), {QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    QVERIFY2(g.exitCode == 0 && !g.output.contains(":-("), g.output.constData());
    checkIsoReadBack();
    QVERIFY2(show().contains(QStringLiteral("tray locked: no")), qPrintable(show()));
}

// A blank BD-R comes unformatted and takes spare areas before anything is written.
// dvd+rw-format 7.1 allows -ssa only on DVD-RAM and BD-RE and says so before it asks the
// drive anything; xorriso (libburn) formats it, taking the default (00h) descriptor that
// drives list first.
void TestRealClients::bdRSpareAreas()
{
    needPrograms({QStringLiteral("dvd+rw-format"), QStringLiteral("xorriso"), QStringLiteral("growisofs"), QStringLiteral("isoinfo")});
    QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("load"), m_drive, QStringLiteral("bd-r"), QStringLiteral("--strict")}, false).exitCode, 0);
    Run r = run(QStringLiteral("dvd+rw-format"), {QStringLiteral("-ssa=default"), m_node});
    QVERIFY2(r.output.contains("illegal command-line option for this media"), r.output.constData());
    const QStringList formats{QStringLiteral("-outdev"), m_node, QStringLiteral("-list_formats")};
    r = run(QStringLiteral("xorriso"), formats);
    QVERIFY2(r.output.contains("Format status: unformatted") && r.output.contains("Format idx 0 : 00h"), r.output.constData());
    r = run(QStringLiteral("xorriso"), {QStringLiteral("-outdev"), m_node, QStringLiteral("-format"), QStringLiteral("full")});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    r = run(QStringLiteral("xorriso"), formats);
    QVERIFY2(r.output.contains("Media status : is blank") && !r.output.contains("Format status: unformatted"), r.output.constData());
    r = run(QStringLiteral("growisofs"), {QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    QVERIFY2(r.exitCode == 0 && !r.output.contains(":-("), r.output.constData());
    checkIsoReadBack();
}

// dvd+rw-mediainfo on every DVD and BD medium, blank and written: it answers in full.
void TestRealClients::mediainfoOnEveryMedium()
{
    needPrograms({QStringLiteral("dvd+rw-mediainfo"), QStringLiteral("growisofs")});
    for (const char *m : {"dvd-r", "dvd+r", "dvd-rw", "dvd-rw-quick", "dvd-rw-ro", "dvd+rw", "dvd+rw-formatted", "bd-r", "bd-re"}) {
        const QString medium = QString::fromLatin1(m);
        QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("load"), m_drive, medium, QStringLiteral("--strict")}, false).exitCode, 0);
        Run r = run(QStringLiteral("dvd+rw-mediainfo"), {m_node});
        QVERIFY2(r.exitCode == 0 && r.output.contains("Mounted Media:"), qPrintable(medium + QLatin1Char('\n') + QString::fromUtf8(r.output)));
        // A never-formatted rewritable is a blank disc of one empty session and one blank
        // track, as drives describe it; not an open disc awaiting a second track.
        if (medium == QLatin1String("dvd+rw") || medium == QLatin1String("bd-re")) {
            const QRegularExpression blank(QStringLiteral("Disc status:\\s+blank\\n.*State of Last Session:\\s+empty\\n"
                                                          ".*Number of Tracks:\\s+1\\n.*Track State:\\s+blank\\n"),
                                           QRegularExpression::DotMatchesEverythingOption);
            QVERIFY2(QString::fromUtf8(r.output).contains(blank), r.output.constData());
        }
        r = run(QStringLiteral("growisofs"), {QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
        QVERIFY2(r.exitCode == 0, qPrintable(medium + QLatin1Char('\n') + QString::fromUtf8(r.output)));
        // growisofs reloads the tray; the kernel's polling finds the disc again before
        // anyone asks about it.
        QCOMPARE(run(QStringLiteral(SIMDRIVE_TOOL), {QStringLiteral("settle"), m_drive}, false).exitCode, 0);
        r = run(QStringLiteral("dvd+rw-mediainfo"), {m_node});
        QVERIFY2(r.exitCode == 0 && r.output.contains("Mounted Media:"), qPrintable(medium + QLatin1Char('\n') + QString::fromUtf8(r.output)));
    }
}

// Page 2Ah as wodim reads it: buffer-underrun-free recording and the write speeds.
void TestRealClients::capabilitiesAsDrivesGiveThem()
{
    needPrograms({QStringLiteral("wodim")});
    QVERIFY(load(QStringLiteral("cd-r")));
    const Run r = run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, QStringLiteral("-prcap")});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    QVERIFY2(r.output.contains("Does support Buffer-Underrun-Free recording"), r.output.constData());
    QVERIFY2(r.output.contains("Number of supported write speeds: 4"), r.output.constData());
    QVERIFY2(r.output.contains("Write speed # 3:  2822 kB/s"), r.output.constData());
}

// A CD written in two sessions (wodim -multi, then xorriso appending): the second starts
// after the first session's lead-out, the next session's lead-in and pre-gap (11,400
// sectors), and the next after it 6,900 further, as -msinfo reports.
void TestRealClients::multisessionCd()
{
    needPrograms({QStringLiteral("wodim"), QStringLiteral("xorriso"), QStringLiteral("cd-info")});
    QVERIFY(load(QStringLiteral("cd-r")));
    Run r = run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, QStringLiteral("-multi"), QStringLiteral("-tao"),
                                          QStringLiteral("-data"), m_image});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    const qint64 first = QFileInfo(m_image).size() / 2048;
    r = run(QStringLiteral("wodim"), {QStringLiteral("dev=") + m_node, QStringLiteral("-msinfo")});
    QVERIFY2(r.output.split('\n').contains(QByteArray("0,") + QByteArray::number(first + 11400)), r.output.constData());
    r = run(QStringLiteral("xorriso"), {QStringLiteral("-dev"), m_node, QStringLiteral("-map"), m_source,
                                        QStringLiteral("/again"), QStringLiteral("-commit")});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    r = run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"), QStringLiteral("--no-cddb"), m_node});
    const QRegularExpression second(QStringLiteral("^\\s*2: \\d\\d:\\d\\d:\\d\\d\\s+0*%1 data").arg(first + 11400),
                                    QRegularExpression::MultilineOption);
    QVERIFY2(QString::fromUtf8(r.output).contains(second), r.output.constData());
    r = run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), m_node, QStringLiteral("-check_media"), QStringLiteral("--")});
    QVERIFY2(r.exitCode == 0 && !r.output.contains("- bad"), r.output.constData());
}

void TestRealClients::discsOfOtherProgramsSaved_data()
{
    QTest::addColumn<QString>("burner");
    QTest::addColumn<QString>("medium");
    QTest::newRow("growisofs DVD+R") << "growisofs" << "dvd+r";
    QTest::newRow("wodim CD-R data") << "wodim" << "cd-r";
    QTest::newRow("cdrdao audio CD") << "cdrdao" << "cd-r";
}

// Discs other programs wrote, saved by us and read by other programs: the data disc's
// image is the burnt image to the byte (its checksum matches), and isoinfo reads it; the
// audio CD's sheet is read by cdrdao as the disc is (its tracks and pause), and our own
// data tab burns it to a disc whose samples cdparanoia rips as the original's.
void TestRealClients::discsOfOtherProgramsSaved()
{
    QFETCH(QString, burner);
    QFETCH(QString, medium);
    needPrograms({burner, QStringLiteral("isoinfo"), QStringLiteral("cdrdao")});
    QVERIFY(load(medium));
    Run r;
    const QString cue = m_dir.filePath(QStringLiteral("theirs.cue"));
    if (burner == QLatin1String("growisofs")) {
        r = run(burner, {QStringLiteral("-Z"), m_node + QLatin1Char('=') + m_image});
    } else if (burner == QLatin1String("wodim")) {
        r = run(burner, {QStringLiteral("dev=") + m_node, QStringLiteral("-data"), m_image});
    } else {
        QVERIFY(!twoTrackSheet(QStringLiteral("theirs.cue")).isEmpty());
        r = run(burner, {QStringLiteral("write"), QStringLiteral("--device"), m_node, QStringLiteral("--driver"),
                         QStringLiteral("generic-mmc"), cue});
    }
    QVERIFY2(r.exitCode == 0, r.output.constData());

    const QString folder = m_dir.filePath(QStringLiteral("saved-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QDir().mkpath(folder);
    const Run saved = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("save"), folder});
    QVERIFY2(saved.exitCode == 0, saved.output.constData());
    if (burner != QLatin1String("cdrdao")) {
        const QStringList images = QDir(folder).entryList({QStringLiteral("*.iso")});
        QCOMPARE(images.size(), 1);
        const QString image = folder + QLatin1Char('/') + images.first();
        QFile a(m_image), b(image);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.size(), a.size());
        QVERIFY(b.readAll() == a.readAll());
        const Run info = run(QStringLiteral("isoinfo"), {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("-i"), image}, false);
        QVERIFY2(info.exitCode == 0 && info.output.contains("/sub/b.txt"), info.output.constData());
        return;
    }
    const QStringList sheets = QDir(folder).entryList({QStringLiteral("*.cue")});
    QCOMPARE(sheets.size(), 1);
    const QString toc = media::cdrdaoReading(folder + QLatin1Char('/') + sheets.first());
    QVERIFY2(toc.count(QStringLiteral("Mode AUDIO")) == 2 && toc.contains(QStringLiteral("PREGAP 00:02:00(   150)")), qPrintable(toc));
    // Our data tab burns the sheet again; the disc rips as the one cdrdao made.
    QVERIFY(load(QStringLiteral("cd-r")));
    const Run again = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("cue"), folder + QLatin1Char('/') + sheets.first()});
    QVERIFY2(again.exitCode == 0, again.output.constData());
    checkAudioReadBack();
}

// A video CD as vcdimager makes it, written by cdrdao (raw XA Mode 2 sectors, disc at
// once) and read by libcdio's cd-info as a video CD; saved by us, it is vcdimager's BIN
// to the byte; our data tab burns the saved sheet, and cd-info and our saving find the
// same disc again.
void TestRealClients::videoCdOfCdrdaoSavedAndBurntAgain()
{
    needPrograms({QStringLiteral("cdrdao"), QStringLiteral("cd-info"), QStringLiteral("vcdimager")});
    const QString sheet = media::videoCdImage(m_dir.filePath(QStringLiteral("vcd")));
    QVERIFY(!sheet.isEmpty());
    QFile original(m_dir.filePath(QStringLiteral("vcd/video.bin")));
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray bin = original.readAll();
    const auto readAsVideoCd = [this] {
        const Run info = run(QStringLiteral("cd-info"), {QStringLiteral("--no-device-info"), QStringLiteral("--no-cddb"), m_node});
        QVERIFY2(info.exitCode == 0 && info.output.contains("Video CD") && info.output.contains("CD DATA (Mode 2)")
                     && info.output.contains("2: 00:08:00  000450"),
                 info.output.constData());
    };
    const auto savedImage = [this](const QString &name) {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        const Run saved = run(QStringLiteral(SIMNODE_BURN), {m_node, QStringLiteral("save"), folder});
        QFile image(folder + QStringLiteral("/VIDEOCD.bin"));
        return saved.exitCode == 0 && image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray(saved.output);
    };
    QVERIFY(load(QStringLiteral("cd-r")));
    const Run r = run(QStringLiteral("cdrdao"), {QStringLiteral("write"), QStringLiteral("--device"), m_node,
                                                 QStringLiteral("--driver"), QStringLiteral("generic-mmc"), sheet});
    QVERIFY2(r.exitCode == 0, r.output.constData());
    readAsVideoCd();
    QVERIFY2(savedImage(QStringLiteral("vcd-saved")) == bin, "the saved image is not the one cdrdao burnt");

    QVERIFY(load(QStringLiteral("cd-r")));
    const Run again = run(QStringLiteral(SIMNODE_BURN),
                          {m_node, QStringLiteral("cue"), m_dir.filePath(QStringLiteral("vcd-saved/VIDEOCD.cue"))});
    QVERIFY2(again.exitCode == 0, again.output.constData());
    readAsVideoCd();
    QVERIFY2(savedImage(QStringLiteral("vcd-again")) == bin, "our burn of the saved image differs from cdrdao's");
}

void TestRealClients::appendingWithOtherPrograms_data()
{
    QTest::addColumn<QString>("medium");
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("theirsFirst");
    QTest::newRow("CD-R, xorriso") << "cd-r" << "xorriso" << false;
    QTest::newRow("DVD+R, growisofs") << "dvd+r" << "growisofs" << false;
    QTest::newRow("BD-R, xorriso first") << "bd-r" << "xorriso" << true;
    QTest::newRow("DVD+RW grown, growisofs first") << "dvd+rw" << "growisofs" << true;
    QTest::newRow("CD-R, wodim -multi first") << "cd-r" << "wodim" << true;
    QTest::newRow("CD-R, cdrskin -multi") << "cd-r" << "cdrskin" << false;
}

// Files added to a disc four times, taking turns with another program (growisofs -M,
// xorriso): each adds to what the other wrote; xorriso, reading the disc's last tree,
// extracts every file of every turn byte for byte, and lists the sessions.
void TestRealClients::appendingWithOtherPrograms()
{
    QFETCH(QString, medium);
    QFETCH(QString, other);
    QFETCH(bool, theirsFirst);
    needPrograms({other, QStringLiteral("xorriso"), QStringLiteral("genisoimage")});
    QVERIFY(load(medium));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','));
    QStringList names;
    for (int step = 0; step < 4; ++step) {
        const QString name = QStringLiteral("%1-turn%2").arg(tag).arg(step);
        const QString folder = m_dir.filePath(QStringLiteral("append/") + name);
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8().repeated(100 * (step + 1)));
        file.close();
        names << name;
        const bool theirs = (step % 2 == 0) == theirsFirst;
        Run r;
        if (!theirs) {
            QStringList args{m_node, QStringLiteral("files")};
            if (step > 0)
                args << QStringLiteral("--append");
            args << QStringLiteral("--open") << folder;
            r = run(QStringLiteral(SIMNODE_BURN), args);
        } else if (other == QLatin1String("growisofs")) {
            r = run(other, {step == 0 ? QStringLiteral("-Z") : QStringLiteral("-M"), m_node, QStringLiteral("-R"),
                            QStringLiteral("-J"), folder});
        } else if (other != QLatin1String("xorriso")) {
            // As their manuals have it: the recorder says where the session goes (-msinfo),
            // genisoimage lays the image out for there, taking the last tree from the disc
            // (-C, -M), and the recorder writes it, the disc left open (-multi).
            const QString device = QStringLiteral("dev=") + m_node;
            const QString image = folder + QStringLiteral(".iso");
            QStringList make{QStringLiteral("-R"), QStringLiteral("-J"), QStringLiteral("-o"), image};
            if (step > 0) {
                const Run info = run(other, {device, QStringLiteral("-msinfo")});
                const QString where = QString::fromLatin1(info.output).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^\\d+,\\d+$"))).value(0);
                QVERIFY2(info.exitCode == 0 && !where.isEmpty(), info.output.constData());
                make << QStringLiteral("-C") << where << QStringLiteral("-M") << m_node;
            }
            const Run made = run(QStringLiteral("genisoimage"), make << folder);
            QVERIFY2(made.exitCode == 0, made.output.constData());
            r = run(other, {QStringLiteral("-v"), device, QStringLiteral("-multi"), QStringLiteral("-tao"), QStringLiteral("-data"), image});
        } else {
            r = run(other, {QStringLiteral("-dev"), m_node, QStringLiteral("-map"), folder, QLatin1Char('/') + name,
                            QStringLiteral("-close"), QStringLiteral("off"), QStringLiteral("-commit")});
        }
        QVERIFY2(r.exitCode == 0, qPrintable(QStringLiteral("turn %1 (%2): ").arg(step).arg(theirs ? other : QStringLiteral("ours"))
                                            + QString::fromUtf8(r.output)));
    }
    const QString out = m_dir.filePath(QStringLiteral("append/out-") + tag);
    const Run read = run(QStringLiteral("xorriso"), {QStringLiteral("-indev"), m_node, QStringLiteral("-toc"), QStringLiteral("-osirrox"),
                                                     QStringLiteral("on"), QStringLiteral("-extract"), QStringLiteral("/"), out});
    QVERIFY2(read.exitCode == 0, read.output.constData());
    if (medium != QLatin1String("dvd+rw")) // a grown disc is one session
        QVERIFY2(read.output.count("ISO session") + read.output.count("Other session") == 4, read.output.constData());
    for (int step = 0; step < 4; ++step) {
        QDirIterator found(out, {names[step] + QStringLiteral(".txt")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(found.hasNext(), qPrintable(names[step] + QStringLiteral(" is not on the disc: ") + QString::fromUtf8(read.output)));
        QFile got(found.next());
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), names[step].toUtf8().repeated(100 * (step + 1)));
    }
}

QTEST_GUILESS_MAIN(TestRealClients)
#include "tst_realclients.moc"
