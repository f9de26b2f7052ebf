/*
 * Checks the subtitle helpers as the DVD job uses them. tracksBeside finds the files next to a
 * video and orders them with a language taken from the name, decodeText picks the encoding,
 * parseSrt and parseAss turn text into Cue lists of start and end milliseconds and text,
 * oneAtATime splits overlapping cues, and drawCue renders one cue as a full-frame picture.
 * subtitlesOnTheDisc then runs a whole VideoDvdJob into a folder and inspects the authored
 * VIDEO_TS with lsdvd, ffprobe and dvdunauthor. The tests share one temporary folder and use
 * separate subfolders in it, so rows don't see each other's files.
 */
#include "jobs/subtitles.h"
#include "jobs/videodvdjob.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>
#include <QtTest>

using namespace jobs;
using namespace jobs::subtitles;

// Subtitle files as people have them: found beside the video by name, read in whatever
// encoding they were saved in, parsed from .srt and .ass, drawn as subpictures.
class TestSubtitles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void foundBeside_data();
    void foundBeside();
    void encodings_data();
    void encodings();
    void srtAndAss_data();
    void srtAndAss();
    void drawnInThreeColours();
    void overlappingCues_data();
    void overlappingCues();
    void subtitlesOnTheDisc_data();
    void subtitlesOnTheDisc();

private:
    // Shared by every test. foundBeside uses a subfolder per data tag, and subtitlesOnTheDisc uses
    // one per layout.
    QTemporaryDir m_dir;
};

void TestSubtitles::initTestCase()
{
    // Checked before use, because every later path is built inside this folder.
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
}

static void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One short cue, so each file made here is non-empty text.
    file.write("1\n00:00:01,000 --> 00:00:02,000\nx\n");
}

void TestSubtitles::foundBeside_data()
{
    QTest::addColumn<QStringList>("present");
    // Each entry is a file name, "=", then the language found; nothing after "=" means no language
    // was recognised.
    QTest::addColumn<QStringList>("found"); // "name=language", in order
    QTest::newRow("one beside") << QStringList{"film.srt"} << QStringList{"film.srt="};
    // The untagged file comes first, then Chinese, then the rest; in these rows de is listed
    // before en.
    QTest::newRow("languages by name, the plain one first")
        << QStringList{"film.zh.srt", "film.en.srt", "film.srt"} << QStringList{"film.srt=", "film.zh.srt=zh", "film.en.srt=en"};
    QTest::newRow("Chinese before the others")
        << QStringList{"film.en.srt", "film.zh.srt", "film.de.srt"} << QStringList{"film.zh.srt=zh", "film.de.srt=de", "film.en.srt=en"};
    // chs, eng and zh_Hant map to two-letter codes, and a regional tag such as pt-BR keeps only
    // its language.
    QTest::newRow("three-letter and regional tags")
        << QStringList{"film.chs.ass", "film.eng.srt", "film.pt-BR.srt", "film.zh_Hant.ssa"}
        << QStringList{"film.chs.ass=zh", "film.zh_Hant.ssa=zh", "film.eng.srt=en", "film.pt-BR.srt=pt"};
    // cn maps to zh and kr to ko, while hd yields an empty language even though the file is still
    // listed.
    QTest::newRow("cn and kr as Chinese file names write them; hd is no language")
        << QStringList{"film.cn.srt", "film.hd.srt", "film.kr.srt"} << QStringList{"film.cn.srt=zh", "film.hd.srt=", "film.kr.srt=ko"};
    // The language comes from the last dotted part before the suffix when it is one; "forced"
    // alone gives none.
    QTest::newRow("a word that is no language, the last part that is")
        << QStringList{"film.forced.en.srt", "film.forced.srt"} << QStringList{"film.forced.en.srt=en", "film.forced.srt="};
    // Files must start with the video's own base name followed by a dot, and end in a subtitle
    // suffix; film2, filmography, film.txt and other.en.srt are all left out.
    QTest::newRow("other videos' files and other files left")
        << QStringList{"film2.srt", "filmography.srt", "film.txt", "other.en.srt"} << QStringList{};
    // Name and suffix are matched in any case, while the reported file name keeps its own case.
    QTest::newRow("any case") << QStringList{"FILM.EN.SRT"} << QStringList{"FILM.EN.SRT=en"};
}

void TestSubtitles::foundBeside()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, found);
    // A subfolder per data tag, so files from other rows are never beside this row's video.
    const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    touch(folder + QStringLiteral("/film.mp4"));
    for (const QString &name : present)
        touch(folder + QLatin1Char('/') + name);
    QStringList seen;
    for (const Track &track : tracksBeside(folder + QStringLiteral("/film.mp4")))
        seen << QFileInfo(track.path).fileName() + QLatin1Char('=') + track.language;
    QCOMPARE(seen, found);
}

void TestSubtitles::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString simplified = QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500\r\n今天天气很好，我们去海边吧。\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\n“你好”，再见！\r\n");
    const QString traditional = QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\n今天天氣很好，我們去海邊吧。\n\n2\n00:00:03,000 --> 00:00:04,000\n電影院裡的觀眾都笑了。\n");
    const auto encoded = [](const char *codec, const QString &text) { return QTextCodec::codecForName(codec)->fromUnicode(text); };
    QTest::newRow("UTF-8") << simplified.toUtf8() << simplified;
    // The byte-order mark is dropped, not decoded into the text.
    QTest::newRow("UTF-8 with its mark") << QByteArray("\xEF\xBB\xBF") + simplified.toUtf8() << simplified;
    QTest::newRow("UTF-16LE with its mark") << QByteArray("\xFF\xFE") + encoded("UTF-16LE", simplified) << simplified;
    QTest::newRow("UTF-16BE with its mark") << QByteArray("\xFE\xFF") + encoded("UTF-16BE", simplified) << simplified;
    // With no mark, UTF-16LE must be recognised from the bytes alone.
    QTest::newRow("UTF-16LE without a mark") << encoded("UTF-16LE", simplified) << simplified;
    QTest::newRow("GBK") << encoded("GBK", simplified) << simplified;
    QTest::newRow("Big5") << encoded("Big5", traditional) << traditional;
    // GBK bytes for traditional characters must still decode as GBK and not be taken for Big5.
    QTest::newRow("GBK, traditional characters") << encoded("GBK", traditional) << traditional;
    // 一 is 00 4E in UTF-16LE: a zero where the text's other zeros are not.
    const QString withZeros = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n一起去，需要开门。\n\n2\n00:00:03,000 --> 00:00:04,000\n最后一个\n");
    QTest::newRow("UTF-16LE without a mark, characters with a zero byte") << encoded("UTF-16LE", withZeros) << withZeros;
    const QString anime = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n我们走吧\nさあ、行こう！\n\n2\n00:00:03,000 --> 00:00:04,000\n谢谢你\nありがとう\n");
    // Kana mixed into GBK text must not pull the whole file into another encoding.
    QTest::newRow("GBK with Japanese kana") << encoded("GBK", anime) << anime;
    const QString western = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nDon\u2019t go, said Ren\u00e9e.\n");
    QTest::newRow("Windows-1252") << encoded("Windows-1252", western) << western;
    // One byte of a UTF-8 character is overwritten with 0xFF, so the bytes are no longer valid
    // UTF-8.
    QByteArray damaged = simplified.toUtf8();
    damaged[damaged.indexOf("\xE4\xBB\x8A")] = '\xFF'; // 今's first byte lost
    QString damagedText = simplified;
    damagedText.replace(QStringLiteral("今"), QStringLiteral("\uFFFD\uFFFD\uFFFD"));
    // The expected text is Qt's own UTF-8 decoding of the damaged bytes: one bad byte keeps UTF-8
    // rather than switching to another codec.
    QTest::newRow("UTF-8 with a damaged byte") << damaged << QString::fromUtf8(damaged);
}

void TestSubtitles::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeText(bytes), text);
}

void TestSubtitles::srtAndAss_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cues"); // "start-end:text"
    // Tags such as <i> and {\an8} are removed. Fractions are read as decimals, so "00:01:00.5" is
    // 60500 ms and "00:01:02,25" is 62250 ms; both comma and dot are accepted.
    QTest::newRow("srt with tags and two lines")
        << "srt" << "1\n00:00:01,000 --> 00:00:02,500\n<i>Hello</i> {\\an8}there\nsecond line\n\n2\n00:01:00.5 --> 00:01:02,25\nLater\n"
        << QStringList{"1000-2500:Hello there\nsecond line", "60500-62250:Later"};
    // A number line directly after text still starts a new cue, and cues come out sorted by start
    // time.
    QTest::newRow("srt without blank lines between cues, out of order")
        << "srt" << "2\n00:00:05,000 --> 00:00:06,000\nB\n1\n00:00:01,000 --> 00:00:02,000\nA\n"
        << QStringList{"1000-2000:A", "5000-6000:B"};
    // A cue ending before it starts and a cue with no text are both dropped, leaving nothing.
    QTest::newRow("srt: an empty or backwards cue left out")
        << "srt" << "1\n00:00:03,000 --> 00:00:02,000\nBack\n\n2\n00:00:04,000 --> 00:00:05,000\n\n"
        << QStringList{};
    // A line inside {\p1}...{\p0} is a vector drawing, so the whole Dialogue is dropped.
    QTest::newRow("ass: a drawing is no line")
        << "ass"
        << "[Events]\nFormat: Layer, Start, End, Style, Text\n"
           "Dialogue: 0,0:00:01.00,0:00:03.00,Default,{\\p1}m 0 0 l 100 0 100 100{\\p0}\n"
           "Dialogue: 0,0:00:01.00,0:00:03.00,Default,words\n"
        << QStringList{"1000-3000:words"};
    // Comment lines are skipped. Fields are split by the Format line, so commas inside Text
    // survive. \N becomes a newline, \h a space, and {\b1}-style overrides vanish. Output is
    // sorted by start, so 200 ms comes before 1500 ms.
    QTest::newRow("ass with commas, overrides and \\N")
        << "ass"
        << "[Script Info]\nTitle: x\n\n[V4+ Styles]\nFormat: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not shown\n"
           "Dialogue: 0,0:00:01.50,0:00:03.00,Default,,0,0,0,,{\\b1}你好{\\b0}, world\\N第二行\n"
           "Dialogue: 0,0:00:00.20,0:00:01.00,Default,,0,0,0,,first\\hcue\n"
        << QStringList{"200-1000:first cue", "1500-3000:你好, world\n第二行"};
}

void TestSubtitles::srtAndAss()
{
    QFETCH(QString, suffix);
    QFETCH(QString, text);
    QFETCH(QStringList, cues);
    // The suffix column chooses the parser.
    const QList<Cue> parsed = suffix == QLatin1String("srt") ? parseSrt(text) : parseAss(text);
    QStringList seen;
    for (const Cue &cue : parsed)
        seen << QStringLiteral("%1-%2:%3").arg(cue.startMs).arg(cue.endMs).arg(cue.text);
    QCOMPARE(seen, cues);
}

void TestSubtitles::overlappingCues_data()
{
    QTest::addColumn<QStringList>("cues");   // "start-end:text", in the file's order
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("apart") << QStringList{"1000-2000:a", "3000-4000:b"} << QStringList{"1000-2000:a", "3000-4000:b"};
    // Cues with identical times merge into one, joined by a newline in the file's order.
    QTest::newRow("two languages at the same times")
        << QStringList{"1000-3000:你好", "1000-3000:Hello"} << QStringList{"1000-3000:你好\nHello"};
    // A long cue with a shorter one inside becomes three pieces, the middle one showing both
    // texts.
    QTest::newRow("a sign over the dialogue")
        << QStringList{"1000-5000:long", "2000-3000:sign"} << QStringList{"1000-2000:long", "2000-3000:long\nsign", "3000-5000:long"};
    // End equal to the next start is not an overlap, so both cues stay as they are.
    QTest::newRow("one after the other, touching") << QStringList{"1000-2000:a", "2000-3000:b"} << QStringList{"1000-2000:a", "2000-3000:b"};
}

void TestSubtitles::overlappingCues()
{
    QFETCH(QStringList, cues);
    QFETCH(QStringList, shown);
    QList<Cue> list;
    for (const QString &cue : cues) {
        // section from field 1 to the end keeps any colons that appear later in the text.
        const QString times = cue.section(QLatin1Char(':'), 0, 0);
        list << Cue{times.section(QLatin1Char('-'), 0, 0).toLongLong(), times.section(QLatin1Char('-'), 1).toLongLong(),
                    cue.section(QLatin1Char(':'), 1)};
    }
    QStringList seen;
    for (const Cue &cue : oneAtATime(list))
        seen << QStringLiteral("%1-%2:%3").arg(cue.startMs).arg(cue.endMs).arg(cue.text);
    QCOMPARE(seen, shown);
}

void TestSubtitles::drawnInThreeColours()
{
    for (const FrameAspect aspect : {FrameAspect::Standard, FrameAspect::Wide}) {
        // A long mixed Chinese and English sentence forces a line break.
        const QImage cue = drawCue(QStringLiteral("他们说：“这是一个很长很长的句子，长得一行放不下，所以要换行才能看完。” And some English too."),
                                   TvStandard::Pal, aspect);
        // A PAL frame is 720x576 for both aspects.
        QCOMPARE(cue.size(), QSize(720, 576));
        // When VELMORA_MENU_DUMP is set, each rendering is saved as a PNG in that folder for
        // inspection.
        if (!qEnvironmentVariableIsEmpty("VELMORA_MENU_DUMP"))
            cue.save(qEnvironmentVariable("VELMORA_MENU_DUMP") + QStringLiteral("/cue-%1.png").arg(int(aspect)));
        QSet<QRgb> colours;
        // The bounding box starts inverted, so the first non-transparent pixel sets all four
        // edges.
        int top = cue.height(), bottom = 0, left = cue.width(), right = 0;
        for (int y = 0; y < cue.height(); ++y)
            for (int x = 0; x < cue.width(); ++x) {
                colours << cue.pixel(x, y);
                if (qAlpha(cue.pixel(x, y))) {
                    top = qMin(top, y), bottom = qMax(bottom, y), left = qMin(left, x), right = qMax(right, x);
                }
            }
        // Exactly three pixel values: fully transparent, opaque black and opaque white, which
        // keeps the cue within the four colours a DVD subpicture can index.
        QCOMPARE(colours, (QSet<QRgb>{0u, qRgb(0, 0, 0), qRgb(255, 255, 255)}));
        // Two lines in the lower part of the picture, inside what every television shows.
        QVERIFY2(top > cue.height() / 2 && bottom < cue.height() * 0.93, qPrintable(QStringLiteral("%1-%2").arg(top).arg(bottom)));
        // A box taller than two default font line heights shows that the text wrapped.
        QVERIFY2(bottom - top > 2 * QFontMetrics(QFont()).height(), "not two lines");
        // 5% side margins: 36 < left and right < 684.
        QVERIFY2(left > 720 * 0.05 && right < 720 * 0.95, qPrintable(QStringLiteral("%1-%2").arg(left).arg(right)));
    }
    // 3723450 ms is 1 h, 2 min and 3.45 s, formatted to hundredths.
    QCOMPARE(spumuxTime(3723450), QStringLiteral("01:02:03.45"));
}

void TestSubtitles::subtitlesOnTheDisc_data()
{
    QTest::addColumn<bool>("menu");
    // With the menu each video becomes its own title; without it both share one title.
    QTest::newRow("a title per video") << true;
    QTest::newRow("one title") << false;
}

// Two videos with their subtitle files, in three encodings, authored as the page would:
// lsdvd finds a stream per language with its name, each cue is a subpicture packet at
// its time, the same words give the same subpicture whatever the file's encoding, and
// each title starts with its first subtitles shown.
void TestSubtitles::subtitlesOnTheDisc()
{
    QFETCH(bool, menu);
    // A folder per layout, so the two rows author into separate places.
    const QString work = m_dir.filePath(menu ? QStringLiteral("disc-menu") : QStringLiteral("disc-plain"));
    QVERIFY(QDir().mkpath(work));
    const QString a = media::makeClip(work + QStringLiteral("/film.mp4"), QStringLiteral("320x240"), QStringLiteral("25"), 4.0, true);
    const QString b = media::makeClip(work + QStringLiteral("/旅行.mp4"), QStringLiteral("320x240"), QStringLiteral("25"), 3.0, true);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // Cues at 1.0–2.0 s and 2.5–3.5 s: starts 1.5 s apart, which the packet check below relies on.
    const QString cues = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n你好，世界！\n\n2\n00:00:02,500 --> 00:00:03,500\n第二句\n");
    const auto save = [&](const QString &name, const QByteArray &bytes) {
        QFile file(work + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    save(QStringLiteral("film.zh.srt"), cues.toUtf8());
    // The same cues as UTF-16LE with a mark; film gets a zh and an en track, and 旅行.srt has no
    // language tag.
    save(QStringLiteral("film.en.srt"), QByteArray("\xFF\xFE") + QTextCodec::codecForName("UTF-16LE")->fromUnicode(cues));
    save(QStringLiteral("旅行.srt"), QTextCodec::codecForName("GBK")->fromUnicode(cues));

    VideoDvdParams params;
    params.files = QStringList{a, b};
    // One track list per file, in the same order as files.
    params.subtitles = {tracksBeside(a), tracksBeside(b)};
    QCOMPARE(params.subtitles.at(0).size(), 2);
    QCOMPARE(params.subtitles.at(1).size(), 1);
    params.menu = menu;
    // The authored DVD folder that lsdvd, ffprobe and dvdunauthor read below.
    params.authorInto = work + QStringLiteral("/dvd");
    JobObserver quiet;
    // A default JobObserver receives the job's reports and discards them; only the result text is
    // checked.
    QCOMPARE(VideoDvdJob(params).run(quiet).text, QStringLiteral("完成"));

    const QByteArray listing = media::runTool(QStringLiteral("lsdvd"), {QStringLiteral("-s"), params.authorInto});
    // Chinese is the first stream. With a title per video each lists its own; one title of
    // both has the three.
    QVERIFY2(listing.contains(menu ? "Title: 01, Length: 00:00:04.100 Chapters: 01, Cells: 01, Audio streams: 01, Subpictures: 02"
                                   : "Subpictures: 03"), listing.constData());
    QVERIFY2(listing.contains("Subtitle: 01, Language: zh"), listing.constData());
    QVERIFY2(listing.contains("Subtitle: 02, Language: en"), listing.constData());
    if (menu)
        QVERIFY2(listing.contains("Title: 02, Length: 00:00:03.100 Chapters: 01, Cells: 01, Audio streams: 01, Subpictures: 01"),
                 listing.constData());

    // The packets: two cues in each stream, at their times in each title's part of the VOBs.
    QStringList firstPictures;
    // Name order puts VTS_01 before VTS_02, so firstPictures follows the file order.
    const QStringList vobs = QDir(params.authorInto + QStringLiteral("/VIDEO_TS")).entryList({QStringLiteral("VTS_*_1.VOB")}, QDir::Files, QDir::Name);
    QCOMPARE(vobs.size(), menu ? 2 : 1);
    for (const QString &vob : vobs) {
        // -show_data adds a hex dump of each subtitle packet; its first four lines serve as a
        // fingerprint.
        const QByteArray packets = media::runTool(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_packets"), QStringLiteral("-show_data"),
             QStringLiteral("-select_streams"), QStringLiteral("s"), QStringLiteral("-of"), QStringLiteral("json"),
             params.authorInto + QStringLiteral("/VIDEO_TS/") + vob});
        const QJsonArray list = QJsonDocument::fromJson(packets).object().value(QStringLiteral("packets")).toArray();
        // Times count from the title's first picture.
        const double pictures = QJsonDocument::fromJson(media::runTool(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
             QStringLiteral("-show_entries"), QStringLiteral("stream=start_time"), QStringLiteral("-of"), QStringLiteral("json"),
             params.authorInto + QStringLiteral("/VIDEO_TS/") + vob})).object().value(QStringLiteral("streams")).toArray()
            .at(0).toObject().value(QStringLiteral("start_time")).toString().toDouble();
        QMap<int, QList<double>> times;
        QMap<int, QStringList> data;
        for (const QJsonValue &value : list) {
            const QJsonObject packet = value.toObject();
            const int stream = packet.value(QStringLiteral("stream_index")).toInt();
            times[stream] << packet.value(QStringLiteral("pts_time")).toString().toDouble();
            data[stream] << packet.value(QStringLiteral("data")).toString().section(QLatin1Char('\n'), 0, 3);
        }
        for (auto it = times.cbegin(); it != times.cend(); ++it) {
            // Every subtitle stream must hold exactly the two cues.
            QCOMPARE(it.value().size(), 2);
            // Each stream's cues 1.5 s apart, the first a second into its title.
            QVERIFY2(qAbs(it.value().at(1) - it.value().at(0) - 1.5) < 0.05, qPrintable(QString::number(it.value().at(1) - it.value().at(0))));
            // (In one title the second video's follow the first's 4 s.)
            if (it.value().at(0) < pictures + 3.0)
                QVERIFY2(qAbs(it.value().at(0) - pictures - 1.0) < 0.05,
                         qPrintable(QStringLiteral("%1 after %2").arg(it.value().at(0)).arg(pictures)));
            firstPictures << data.value(it.key()).first();
        }
    }
    // Three streams in both layouts: 2 + 1 with the menu, or 3 in one title.
    QCOMPARE(firstPictures.size(), 3);
    // UTF-8, UTF-16 and GBK: the same words, the same picture.
    QCOMPARE(firstPictures.at(1), firstPictures.at(0));
    QCOMPARE(firstPictures.at(2), firstPictures.at(0));

    // Each title starts with its first subtitles shown.
    const QString unauthored = work + QStringLiteral("/un");
    QVERIFY(QDir().mkpath(unauthored));
    // dvdunauthor writes into the current folder, so sh changes there first; the paths arrive as
    // $0 and $1 and are never spliced into the command text.
    media::runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && dvdunauthor \"$1\""), unauthored, params.authorInto});
    QFile xml(unauthored + QStringLiteral("/dvdauthor.xml"));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QString navigation = QString::fromUtf8(xml.readAll());
    // The same value may be written in hex or in decimal, and either form is accepted.
    QVERIFY2(navigation.contains(QLatin1String("subtitle = 0x40")) || navigation.contains(QLatin1String("subtitle = 64")),
             qPrintable(navigation.left(3000)));
}

// A full application, because drawnInThreeColours uses QFontMetrics, which needs a GUI
// application.
QTEST_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
