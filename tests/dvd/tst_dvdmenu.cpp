/*
 * Checks the DVD title menu: how layoutPages splits videos into pages of buttons, how drawPage,
 * stored and drawOutlines render a page, and whether a disc authored by VideoDvdJob with a menu
 * reads back as laid out. The layout test walks every button's stored rectangle and arrow links.
 * The disc test makes coloured clips with ffmpeg, authors them, then reads the result with lsdvd,
 * dvdunauthor and ffmpeg and compares it with a fresh layoutPages result for the same input.
 * Setting VELMORA_MENU_DUMP to a folder saves the drawn images and the unauthored XML there for
 * inspection.
 */
#include "jobs/dvdmenu.h"
#include "jobs/videodvdjob.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

using namespace jobs;
using namespace jobs::dvdmenu;

// The title menu's pages: how many videos a page holds, where the buttons lie in the
// stored frame, and where the remote's arrows lead.
class TestDvdMenu : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each slot that has a matching _data slot once per row added there, and QFETCH
    // reads that row's columns.
    void pagesAndButtons_data();
    void pagesAndButtons();
    void drawn();
    // QtTest calls initTestCase before every other slot, whatever its place among the
    // declarations.
    void initTestCase();
    void menuDiscPlaysAsChosen_data();
    void menuDiscPlaysAsChosen();

private:
    // Shared by all slots: it holds the home handed to isolateUserFolders and one work folder per
    // disc row, and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestDvdMenu::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
}

void TestDvdMenu::pagesAndButtons_data()
{
    QTest::addColumn<int>("videos");
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<QList<int>>("buttonsPerPage");
    // The enums travel through the table as ints and are cast back in the test body.
    const int ntsc = int(TvStandard::Ntsc), pal = int(TvStandard::Pal);
    const int narrow = int(FrameAspect::Standard), wide = int(FrameAspect::Wide);
    // A page holds six videos at 4:3 and eight at 16:9, plus Play All and whichever of Next and
    // Previous apply. Seven at 4:3 gives 6 + Play All + Next = 8, then 1 + Play All + Previous =
    // 3.
    QTest::newRow("one video, 4:3 NTSC") << 1 << ntsc << narrow << QList<int>{2};
    QTest::newRow("six fill a 4:3 page") << 6 << pal << narrow << QList<int>{7};
    QTest::newRow("seven: a second 4:3 page") << 7 << ntsc << narrow << QList<int>{8, 3};
    QTest::newRow("eight fill a 16:9 page") << 8 << pal << wide << QList<int>{9};
    // Eight videos + Play All + Next = 10, then 8 + Previous + Play All + Next = 11, then the last
    // 4 + Play All + Previous = 6.
    QTest::newRow("twenty on 16:9: three pages") << 20 << ntsc << wide << QList<int>{10, 11, 6};
}

void TestDvdMenu::pagesAndButtons()
{
    QFETCH(int, videos);
    QFETCH(int, standard);
    QFETCH(int, aspect);
    QFETCH(QList<int>, buttonsPerPage);
    const QList<MenuPage> pages = layoutPages(videos, TvStandard(standard), FrameAspect(aspect));
    QList<int> counts;
    int video = 0;
    // The frame in stored pixels, the space b.stored is measured in.
    const QRect frame(QPoint(0, 0), storedSize(TvStandard(standard)));
    for (const MenuPage &page : pages) {
        counts << page.buttons.size();
        // Names are gathered before the checks so that arrows may point at buttons later in the
        // list.
        QSet<QString> names;
        for (const MenuButton &b : page.buttons)
            names << b.name;
        for (int i = 0; i < page.buttons.size(); ++i) {
            const MenuButton &b = page.buttons.at(i);
            // Every video once, in order, then the page's own buttons.
            if (b.kind == ButtonKind::Video)
                QCOMPARE(b.video, video++);
            QVERIFY2(frame.contains(b.stored), qPrintable(b.name));
            // Even left and top with odd right and bottom mean each rectangle starts on an even
            // pixel and has an even width and height, e.g. left 40, right 199 gives width 160.
            QCOMPARE(b.stored.left() % 2, 0);
            QCOMPARE(b.stored.top() % 2, 0);
            QCOMPARE((b.stored.right() + 1) % 2, 0);
            QCOMPARE((b.stored.bottom() + 1) % 2, 0);
            // Each of the four arrows must name a button on the same page.
            for (const QString &to : {b.up, b.down, b.left, b.right})
                QVERIFY2(names.contains(to), qPrintable(b.name + QStringLiteral(" → ") + to));
            // Each pair is compared once, so no two highlight areas overlap.
            for (int j = i + 1; j < page.buttons.size(); ++j)
                QVERIFY2(!b.stored.intersects(page.buttons.at(j).stored), qPrintable(b.name + page.buttons.at(j).name));
        }
        // A 16:9 menu's highlights again where a 4:3 set letterboxes it: as spumux takes
        // them too, each under its button's place.
        if (FrameAspect(aspect) == FrameAspect::Wide) {
            // The same page remapped for a 4:3 set that letterboxes the wide menu.
            const MenuPage squeezed = letterboxed(page, TvStandard(standard));
            const int lines = frame.height();
            for (int i = 0; i < squeezed.buttons.size(); ++i) {
                const QRect r = squeezed.buttons.at(i).stored, full = page.buttons.at(i).stored;
                QVERIFY(frame.contains(r));
                QCOMPARE(r.top() % 2, 0);
                QCOMPARE((r.bottom() + 1) % 2, 0);
                QCOMPARE(r.left(), full.left());
                // The picture is squeezed to three quarters of its height below a band of one
                // eighth. With PAL's 576 lines, a button centred at y 100 should land near 72 + 75
                // = 147. Two pixels of slack cover the even rounding.
                QVERIFY2(qAbs(r.center().y() - (lines / 8 + full.center().y() * 3 / 4)) <= 2, qPrintable(squeezed.buttons.at(i).name));
                for (int j = i + 1; j < squeezed.buttons.size(); ++j)
                    QVERIFY(!r.intersects(squeezed.buttons.at(j).stored));
            }
        }
        // Right goes through the page in reading order and comes round.
        QString at = page.buttons.first().name;
        // Following right page.size() times from the first button must visit the list in order and
        // end back at the first.
        for (int i = 0; i < page.buttons.size(); ++i) {
            // Arrows hold names, not indexes, so each step looks its button up by name.
            const auto next = std::find_if(page.buttons.begin(), page.buttons.end(), [&](const MenuButton &b) { return b.name == at; });
            at = next->right;
            QCOMPARE(at, page.buttons.at((i + 1) % page.buttons.size()).name);
        }
        // Down from a video in the last row reaches the page's own buttons.
        const MenuButton &playAll = *std::find_if(page.buttons.begin(), page.buttons.end(),
                                                  [](const MenuButton &b) { return b.kind == ButtonKind::PlayAll; });
        // Video count minus one is the last video's index because the page lists its videos before
        // its own buttons.
        const int lastVideo = std::count_if(page.buttons.begin(), page.buttons.end(),
                                            [](const MenuButton &b) { return b.kind == ButtonKind::Video; }) - 1;
        const QString down = page.buttons.at(lastVideo).down;
        QVERIFY2(std::any_of(page.buttons.begin(), page.buttons.end(), [&](const MenuButton &b) {
                     return b.name == down && b.kind != ButtonKind::Video;
                 }), qPrintable(down));
        // The part of a button's name after its first character is its 1-based position on the
        // page. Play All is used to check this.
        QCOMPARE(page.buttons.at(playAll.name.mid(1).toInt() - 1).name, playAll.name);
    }
    QCOMPARE(video, videos);
    // Every video landed on exactly one page, and each page has the expected button count.
    QCOMPARE(counts, buttonsPerPage);
}

void TestDvdMenu::drawn()
{
    // Nine videos at 16:9 make two pages; only the first, with eight videos, is drawn.
    const QList<MenuPage> pages = layoutPages(9, TvStandard::Pal, FrameAspect::Wide);
    QList<MenuVideo> videos;
    for (int i = 0; i < 9; ++i) {
        QImage still(320, 180, QImage::Format_RGB32);
        still.fill(QColor::fromHsv(i * 40, 200, 220));
        // Long mixed-script titles exercise text drawing. Video 2 gets a null still and is skipped
        // by the position check below.
        videos << MenuVideo{QStringLiteral("假期 %1 — Voyage d'été, a long title that will not fit").arg(i + 1), i == 2 ? QImage() : still};
    }
    const QImage page = drawPage(pages.first(), videos, QStringLiteral("家庭录像 2026"), TvStandard::Pal, FrameAspect::Wide);
    // drawPage works in square display pixels, 1024x576 for PAL 16:9. stored squeezes that to the
    // 720x576 frame the disc holds.
    QCOMPARE(page.size(), QSize(1024, 576));
    const QImage frame = stored(page, TvStandard::Pal);
    QCOMPARE(frame.size(), QSize(720, 576));
    const QImage outlines = drawOutlines(pages.first(), TvStandard::Pal, QColor(255, 192, 0));
    if (!qEnvironmentVariableIsEmpty("VELMORA_MENU_DUMP")) {
        page.save(qEnvironmentVariable("VELMORA_MENU_DUMP") + QStringLiteral("/page.png"));
        outlines.save(qEnvironmentVariable("VELMORA_MENU_DUMP") + QStringLiteral("/outlines.png"));
    }
    // The still of each video is where its button is.
    for (const MenuButton &b : pages.first().buttons) {
        if (b.kind != ButtonKind::Video || videos.at(b.video).still.isNull())
            continue;
        // Each still is one solid colour, so its pixel (0,0) is that colour. It is sampled at the
        // centre of shown, the button's rectangle in display pixels.
        QCOMPARE(page.pixelColor(b.shown.center()), videos.at(b.video).still.pixelColor(0, 0));
    }
    // Outlines in one colour on transparent, nothing smoothed.
    QSet<QRgb> colours;
    for (int y = 0; y < outlines.height(); ++y)
        for (int x = 0; x < outlines.width(); ++x)
            colours << outlines.pixel(x, y);
    // Exactly two values, the outline colour and the background, means no blended edge pixels and
    // at least one outline pixel.
    QCOMPARE(colours.size(), 2);
}

void TestDvdMenu::menuDiscPlaysAsChosen_data()
{
    QTest::addColumn<int>("standard");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<int>("videos");
    QTest::newRow("NTSC 4:3, two videos") << int(TvStandard::Ntsc) << int(FrameAspect::Standard) << 2;
    // Nine videos at 16:9 split into pages of eight and one.
    QTest::newRow("PAL 16:9, nine videos on two pages") << int(TvStandard::Pal) << int(FrameAspect::Wide) << 9;
}

// A disc authored with its title menu, as the page makes it by default, read by others:
// lsdvd finds a title per video, dvdunauthor finds the menu's buttons leading to them and
// each title going on or back, and ffmpeg's frame of the menu shows each video's still
// where its button is.
void TestDvdMenu::menuDiscPlaysAsChosen()
{
    QFETCH(int, standard);
    QFETCH(int, aspect);
    QFETCH(int, videos);
    // One folder per row, named after the enum ints, so rows share no clips or output.
    const QString work = m_dir.filePath(QStringLiteral("menu-%1-%2").arg(standard).arg(aspect));
    QVERIFY(QDir().mkpath(work));
    QList<QColor> colours;
    QStringList files;
    for (int i = 0; i < videos; ++i) {
        // Hues are spread evenly round the wheel: 0 and 180 for two videos, steps of 40 for nine.
        // This keeps each button's colour distinct in the decoded menu.
        colours << QColor::fromHsv(i * 360 / videos, 255, 230);
        const QString file = work + QStringLiteral("/clip%1.mp4").arg(i);
        // Each clip is 1.2 s of solid colour at 320x240 and 25 fps, with a sine tone and a
        // non-ASCII title in its metadata.
        media::runTool(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                        QStringLiteral("-i"), QStringLiteral("color=c=%1:s=320x240:d=1.2:r=25").arg(colours.last().name()),
                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1.2"),
                        QStringLiteral("-metadata"), QStringLiteral("title=视频 %1 été").arg(i + 1),
                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-shortest"), QStringLiteral("-y"), file});
        QVERIFY(QFileInfo::exists(file));
        files << file;
    }
    VideoDvdParams params;
    params.standard = TvStandard(standard);
    params.aspect = FrameAspect(aspect);
    params.files = files;
    params.menu = true;
    params.discName = QStringLiteral("家庭录像");
    params.authorInto = work + QStringLiteral("/dvd");
    JobObserver quiet;
    const Outcome outcome = VideoDvdJob(params).run(quiet);
    // The job reports success as "完成" in its outcome text.
    QCOMPARE(outcome.text, QStringLiteral("完成"));

    // A title per video, each with its chapter.
    const QByteArray listing = media::runTool(QStringLiteral("lsdvd"), {QStringLiteral("-c"), params.authorInto});
    // lsdvd pads title numbers to two digits. For nine videos, "Title: 09," must appear and
    // "Title: 10," must not.
    QVERIFY2(listing.contains(QStringLiteral("Title: %1,").arg(videos, 2, 10, QLatin1Char('0')).toLatin1()), listing.constData());
    QVERIFY2(!listing.contains(QStringLiteral("Title: %1,").arg(videos + 1, 2, 10, QLatin1Char('0')).toLatin1()), listing.constData());

    // The navigation as the IFOs and the menu's NAV packs hold it.
    const QString unauthored = work + QStringLiteral("/un");
    QVERIFY(QDir().mkpath(unauthored));
    // dvdunauthor writes dvdauthor.xml into the current folder, so sh changes into unauthored
    // first. The paths go in as $0 and $1, so spaces in them do not split them.
    media::runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && dvdunauthor \"$1\""), unauthored, params.authorInto});
    QFile xml(unauthored + QStringLiteral("/dvdauthor.xml"));
    QVERIFY(xml.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(&xml));
    if (!qEnvironmentVariableIsEmpty("VELMORA_MENU_DUMP"))
        QFile::copy(unauthored + QStringLiteral("/dvdauthor.xml"),
                    qEnvironmentVariable("VELMORA_MENU_DUMP") + QStringLiteral("/un-%1-%2.xml").arg(standard).arg(aspect));
    const QDomElement vmgm = doc.documentElement().firstChildElement(QStringLiteral("vmgm"));
    // Every pgc under the VMG menus, in order: entry i is "vmgm menu i+1".
    const QDomNodeList menuPgcs = vmgm.firstChildElement(QStringLiteral("menus")).elementsByTagName(QStringLiteral("pgc"));
    const QList<MenuPage> pages = layoutPages(videos, params.standard, params.aspect);
    // The pages, then for "全部播放" a menu of commands alone for each title but the last.
    QCOMPARE(menuPgcs.size(), pages.size() + videos - 1);
    // Where a button leads: its own jump, or the one its number selects in the page's
    // post-commands (dvdauthor's way with buttons of several commands).
    const auto leadsTo = [](const QDomElement &pgc, int button) {
        const QDomNodeList buttons = pgc.elementsByTagName(QStringLiteral("button"));
        const QString own = buttons.at(button - 1).toElement().text();
        static const QRegularExpression jump(QStringLiteral("(jump (?:title|vmgm menu|menu) \\d+);"));
        if (!own.contains(QLatin1String("jump pgc tail")))
            return jump.match(own).captured(1);
        const QString post = pgc.firstChildElement(QStringLiteral("post")).text();
        // Finds "if (g14 == N) { goto lX;" in the post commands, then the label "lX:", then the
        // first jump after that label.
        const QRegularExpressionMatch label =
            QRegularExpression(QStringLiteral("if \\(g14 == %1\\) \\{\\s*goto (l\\d+);").arg(button)).match(post);
        const int at = post.indexOf(label.captured(1) + QLatin1Char(':'));
        return at < 0 ? QString() : jump.match(post, at).captured(1);
    };
    for (int p = 0; p < pages.size(); ++p) {
        const QDomElement pgc = menuPgcs.at(p).toElement();
        QCOMPARE(pgc.elementsByTagName(QStringLiteral("button")).size(), pages.at(p).buttons.size());
        for (int b = 0; b < pages.at(p).buttons.size(); ++b) {
            const MenuButton &button = pages.at(p).buttons.at(b);
            QString wanted;
            switch (button.kind) {
            case ButtonKind::Video:
                wanted = QStringLiteral("jump title %1").arg(button.video + 1);
                break;
            case ButtonKind::PlayAll:
                wanted = QStringLiteral("jump title 1");
                break;
            case ButtonKind::Next:
                // Page p is menu p+1, so Next goes to menu p+2 and Previous to menu p.
                wanted = QStringLiteral("jump vmgm menu %1").arg(p + 2);
                break;
            case ButtonKind::Previous:
                wanted = QStringLiteral("jump vmgm menu %1").arg(p);
                break;
            }
            QCOMPARE(leadsTo(pgc, b + 1), wanted);
        }
    }
    // A title set per video, each title going back to the menu, or on to the next title
    // through its menu of commands while all play; the remote's MENU key leads to the
    // disc's menu from each set.
    const QDomNodeList titlesets = doc.documentElement().elementsByTagName(QStringLiteral("titleset"));
    QCOMPARE(titlesets.size(), videos);
    for (int t = 0; t < videos; ++t) {
        const QDomElement set = titlesets.at(t).toElement();
        const QDomElement root = set.firstChildElement(QStringLiteral("menus")).firstChildElement(QStringLiteral("pgc"));
        // The set's first menu pgc jumps straight to the disc's first menu.
        QVERIFY2(root.firstChildElement(QStringLiteral("pre")).text().contains(QLatin1String("jump vmgm menu 1")),
                 qPrintable(root.text()));
        const QString post = set.firstChildElement(QStringLiteral("titles")).firstChildElement(QStringLiteral("pgc"))
                                 .firstChildElement(QStringLiteral("post")).text();
        QVERIFY2(post.contains(QStringLiteral("call vmgm menu 1")), qPrintable(post));
        if (t + 1 < videos) {
            // Command menus follow the pages. With nine videos on two pages, title 1 (t = 0) calls
            // menu 3, whose pre must jump to title 2.
            const int next = pages.size() + t + 1;
            // The trailing space here and the semicolon below keep menu 3 from matching menu 30,
            // and title 2 from matching title 20.
            QVERIFY2(post.contains(QStringLiteral("call vmgm menu %1 ").arg(next)), qPrintable(post));
            QVERIFY2(menuPgcs.at(next - 1).firstChildElement(QStringLiteral("pre")).text().contains(QStringLiteral("jump title %1;").arg(t + 2)),
                     qPrintable(menuPgcs.at(next - 1).toElement().text()));
        }
    }

    // The first page as a player draws it: each video's colour where its button is.
    const QSize frame = storedSize(params.standard);
    // Decodes the first frame of the VMG menu VOB as raw rgb24 sent to standard output.
    const QByteArray pixels = media::runTool(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), params.authorInto + QStringLiteral("/VIDEO_TS/VIDEO_TS.VOB"),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
         QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    // Three bytes per pixel: for PAL, 720 × 576 × 3 = 1,244,160.
    QCOMPARE(pixels.size(), frame.width() * frame.height() * 3);
    if (!qEnvironmentVariableIsEmpty("VELMORA_MENU_DUMP")) {
        QImage(reinterpret_cast<const uchar *>(pixels.constData()), frame.width(), frame.height(), frame.width() * 3,
               QImage::Format_RGB888).save(qEnvironmentVariable("VELMORA_MENU_DUMP") + QStringLiteral("/menu-%1-%2.png").arg(standard).arg(aspect));
    }
    for (const MenuButton &b : pages.first().buttons) {
        if (b.kind != ButtonKind::Video)
            continue;
        const QPoint at = b.stored.center();
        // Row-major offset: for PAL, pixel (100, 50) starts at (50 × 720 + 100) × 3 = 108,300.
        const char *rgb = pixels.constData() + (at.y() * frame.width() + at.x()) * 3;
        const QColor seen = QColor(quint8(rgb[0]), quint8(rgb[1]), quint8(rgb[2]));
        const QColor wanted = colours.at(b.video);
        // A tolerance of 40 per channel allows for MPEG encoding and the YUV round trip.
        QVERIFY2(qAbs(seen.red() - wanted.red()) < 40 && qAbs(seen.green() - wanted.green()) < 40
                     && qAbs(seen.blue() - wanted.blue()) < 40,
                 qPrintable(QStringLiteral("button %1: %2, not %3").arg(b.name, seen.name(), wanted.name())));
    }
}

// Builds main, which runs the slots. The moc include is needed because the QObject class is
// declared in this .cpp file.
QTEST_MAIN(TestDvdMenu)
#include "tst_dvdmenu.moc"
