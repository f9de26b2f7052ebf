#include "app/formats.h"
#include "ui/metrics.h"
#include "app/paths.h"
#include "shell/startup.h"
#include "drive/drivemodel.h"
#include "pages/videodvdpage.h"
#include "support/drivefixture.h"
#include "jobs/jobcontrol.h"
#include "widgets/capacitybar.h"
#include "support/mediafixture.h"
#include "support/guisupport.h"
#include "widgets/drivecombo.h"
#include "support/testsupport.h"
#include "widgets/droparea.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/openplace.h"
#include "widgets/settingwidgets.h"
#include "ui/appstate.h"
#include <QSettings>
#include "widgets/progressdialog.h"
#include "widgets/menupreviewdialog.h"
#include "jobs/dvdmenu.h"
#include <QLineEdit>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTextCodec>
#include <QtTest>

// The video DVD tab as a user drives it.
class TestDvdPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checksInOrder();
    void blankCheckKeepsWindowAnswering();
    void roomShownAndChecked();
    void listRules_data();
    void listRules();
    void burnToVirtualRecorder_data();
    void burnToVirtualRecorder();
    void menuPreviewShowsTheStills();
    void aspectFollowsTheFirstVideo();

private:
    QTemporaryDir m_dir;
};

void TestDvdPage::initTestCase()
{
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    initPaths();
    fillFormatLists();
    applyLayout(ScreenLayout::NormalLow);
}

void TestDvdPage::checksInOrder()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, SimulatedDrive::Medium::PressedCdRom);
    VideoDvdPage panel(nullptr);
    panel.show();
    VideoDvdSettings *param = panel.list()->settings();
    param->driveCombo()->setCurrentIndex(0);
    panel.burn();
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请添加要刻录的文件！")});

    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("x.mp4")), QStringLiteral("160x120"),
                                         QStringLiteral("25"), 0.5, true);
    QVERIFY(!clip.isEmpty());
    panel.onDragAndDrop({QUrl::fromLocalFile(clip)});
    panel.burn();
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请选择目标设备！")});
    param->driveCombo()->setCurrentIndex(1);
    panel.burn();
    // The blank check runs beside the window; the answer comes a moment later.
    QVERIFY(panel.isBusy());
    QTRY_VERIFY(!panel.isBusy());
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请插入空白光盘！")});

    // A user outside the cdrom group is told so, and how to join it.
    fixture.setOpenError(0, EACCES);
    panel.burn();
    QTRY_VERIFY(!panel.isBusy());
    const QStringList denied = takeMessages();
    QCOMPARE(denied.size(), 1);
    QVERIFY2(denied.first().startsWith(QStringLiteral("请插入空白光盘！")) && denied.first().contains(QStringLiteral("usermod -aG cdrom")),
             qPrintable(denied.first()));
}

// A drive that takes 3 s to become ready: the blank check waits beside the window,
// which keeps handling its events all the while.
void TestDvdPage::blankCheckKeepsWindowAnswering()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    auto drive = fixture.simulate(0, SimulatedDrive::Medium::None);
    SimulatedDrive::Quirks slow;
    slow.becomingReadyMs = 3000;
    drive->setQuirks(slow);
    drive->loadMedium(SimulatedDrive::Medium::PressedCdRom);
    QElapsedTimer sinceLoaded; // the drive is ready 3 s after this, however slow the rest
    sinceLoaded.start();
    VideoDvdPage panel(nullptr);
    panel.show();
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("slow.mp4")), QStringLiteral("160x120"),
                                         QStringLiteral("25"), 0.5, false);
    QVERIFY(!clip.isEmpty());
    panel.onDragAndDrop({QUrl::fromLocalFile(clip)});
    QTRY_VERIFY(!panel.isProbing());
    panel.list()->settings()->driveCombo()->setCurrentIndex(1);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();
    panel.burn();
    QVERIFY(clock.elapsed() < 500); // the click returns at once
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), 15000);
    QVERIFY(sinceLoaded.elapsed() >= 2500);
    // The window kept answering while the drive was waited for: at least half the ticks.
    QVERIFY2(ticks >= clock.elapsed() / 100, qPrintable(QStringLiteral("%1 in %2 ms").arg(ticks).arg(clock.elapsed())));
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请插入空白光盘！")});
}

void TestDvdPage::listRules_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("made");   // files made first
    QTest::addColumn<QStringList>("given");  // dropped, in this order
    QTest::addColumn<QStringList>("listed"); // the list's names after it
    QTest::addColumn<QStringList>("named");  // what the one message names (none when empty)
    const QStringList formats{"Clip.MP4", "b.mkv", "c.avi", "d.webm", "e.mts", "f.m2ts", "g.3gp", "h.vob",
                              "i.mpg", "j.ts", "k.mov", "l.wmv"};
    QTest::newRow("what cameras and phones make") << "zh_CN" << formats << formats << formats << QStringList();
    QTest::newRow("audio and text named") << "en" << QStringList{"a.mp4", "e.mp3", "m.mka", "n.txt"}
                                          << QStringList{"a.mp4", "e.mp3", "m.mka", "n.txt"} << QStringList{"a.mp4"}
                                          << QStringList{"e.mp3", "m.mka", "n.txt"};
    QTest::newRow("a folder's subfolders") << "zh_CN" << QStringList{"mixed/Clip 10.mp4", "mixed/clip 9.mkv", "mixed/e.mp3",
                                                                     "mixed/DCIM/100/f.mts"}
                                           << QStringList{"mixed"} << QStringList{"clip 9.mkv", "Clip 10.mp4", "f.mts"}
                                           << QStringList();
    QTest::newRow("only audio in a folder") << "en" << QStringList{"songs/e.mp3"} << QStringList{"songs"} << QStringList()
                                            << QStringList{"songs"};
}

void TestDvdPage::listRules()
{
    QFETCH(QString, language);
    QFETCH(QStringList, made);
    QFETCH(QStringList, given);
    QFETCH(QStringList, named);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString root = m_dir.filePath(QStringLiteral("given/") + QLatin1String(QTest::currentDataTag()));
    makeFiles(root, made);
    VideoDvdPage panel(nullptr);
    panel.show();
    const DropSeen seen = dropOn(&panel, panel.listArea(), root, given);
    QTEST(seen.listed, "listed");
    QCOMPARE(seen.messages.size(), named.isEmpty() ? 0 : 1);
    for (const QString &name : named)
        QVERIFY2(seen.messages.value(0).contains(name), qPrintable(seen.messages.value(0)));
    // Nothing listed leaves the drop zone; clearing brings it back.
    QCOMPARE(panel.listArea()->dropZone()->isVisible(), seen.listed.isEmpty());
    panel.clearTable();
    QVERIFY(panel.listArea()->dropZone()->isVisible());
}

void TestDvdPage::burnToVirtualRecorder_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("menu");
    QTest::newRow("zh_CN, with the title menu") << QStringLiteral("zh_CN") << true;
    QTest::newRow("en, no menu") << QStringLiteral("en") << false;
}

void TestDvdPage::burnToVirtualRecorder()
{
    QFETCH(QString, language);
    QFETCH(bool, menu);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-") + language);
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    const QString a = media::makeClip(m_dir.filePath(QStringLiteral("片段 1.mp4")), QStringLiteral("320x240"),
                                      QStringLiteral("25"), 1.5, true);
    const QString b = media::makeClip(m_dir.filePath(QStringLiteral("clip2.mov")), QStringLiteral("480x270"),
                                      QStringLiteral("30"), 1.0, true);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // Subtitles beside the first clip, in GBK as an older Windows program saves them.
    const QString subtitles = m_dir.filePath(QStringLiteral("片段 1.zh.srt"));
    QFile srt(subtitles);
    QVERIFY(srt.open(QIODevice::WriteOnly));
    srt.write(QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("1\r\n00:00:00,200 --> 00:00:01,200\r\n你好\r\n")));
    srt.close();

    VideoDvdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    // Found when the clip was added, and shown on its row.
    QCOMPARE(panel.subtitlesOf(0), QStringList{subtitles});
    QCOMPARE(panel.subtitlesOf(1), QStringList());
    auto *subtitleButton = panel.listArea()->table()->cellWidget(0, 4)->findChild<QPushButton *>(QStringLiteral("subtitlesButton"));
    QVERIFY(subtitleButton);
    QVERIFY2(subtitleButton->toolTip().contains(QStringLiteral("片段 1.zh.srt")), qPrintable(subtitleButton->toolTip()));
    VideoDvdSettings *param = panel.list()->settings();
    QVERIFY(param->driveCombo()->selectVirtualRecorder());
    QVERIFY(param->withMenu()); // the disc starts in a menu unless the user says otherwise
    param->menuCombo()->setCurrentIndex(param->menuCombo()->findData(menu));
    QCOMPARE(param->previewButton()->isEnabled(), menu);

    // Watch the dialog as a user would: it must keep repainting while the job runs.
    ProgressDialog *dialog = panel.progressDialog();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override { if (e->type() == QEvent::Paint) ++paints; return false; }
    } counter;
    dialog->bar()->installEventFilter(&counter);
    QString message;
    int paintsWhileRunning = 0;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        if (!dialog->isVisible())
            return;
        if (!dialog->closeButton()->isEnabled()) {
            paintsWhileRunning = counter.paints;
            return;
        }
        message = dialog->messageLabel()->text();
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    });
    watcher.start(50);
    QTimer::singleShot(240000, dialog, &QWidget::hide);
    QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 240000);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");

    // Written, read back from the image and found alike.
    const QString verified = QCoreApplication::translate("Velmora", "刻录成功！校验通过");
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), verified);
    QVERIFY2(paintsWhileRunning >= 3, qPrintable(QString::number(paintsWhileRunning)));
    QCOMPARE(panel.listArea()->rowStatus(0), verified);
    QCOMPARE(panel.listArea()->rowStatus(1), verified);

    const QStringList images = QDir(recorder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 1);
    // The message says where the image went; each row's new button opens that folder.
    QVERIFY2(message.contains(recorder) && message.contains(images.first()), qPrintable(message));
    QUrl opened;
    setDesktopOpener([&opened](const QUrl &url) { opened = url; return true; });
    auto *open = panel.listArea()->table()->cellWidget(1, 4)->findChild<QPushButton *>(QStringLiteral("openFolderButton"));
    QVERIFY(open);
    QTest::mouseClick(open, Qt::LeftButton);
    setDesktopOpener(nullptr);
    QCOMPARE(opened, QUrl::fromLocalFile(recorder));
    const QString image = recorder + QLatin1Char('/') + images.first();
    // With the menu a title per clip, without it one title of both; the first clip's
    // subtitles on the disc in their language.
    const QByteArray listing = media::runTool(QStringLiteral("lsdvd"), {QStringLiteral("-s"), image});
    QVERIFY2(listing.contains("Title: 01,"), listing.constData());
    QCOMPARE(listing.contains("Title: 02,"), menu);
    QVERIFY2(listing.contains("Subpictures: 01") && listing.contains("Language: zh"), listing.constData());
    const QString extracted = m_dir.filePath(QStringLiteral("extracted-") + language);
    QVERIFY(QDir().mkpath(extracted));
    media::runTool(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), image, QStringLiteral("-C"), extracted});
    QVERIFY(QFileInfo::exists(extracted + QStringLiteral("/VIDEO_TS/VIDEO_TS.IFO")));
    // Both clips play from the disc: 2.5 s of NTSC frames, in a title set each with the
    // menu, in one without.
    int frames = 0;
    const QStringList vobs = QDir(extracted + QStringLiteral("/VIDEO_TS")).entryList({QStringLiteral("VTS_*_1.VOB")});
    QCOMPARE(vobs.size(), menu ? 2 : 1);
    for (const QString &vob : vobs) {
        const QVariantMap video = media::videoFacts(extracted + QStringLiteral("/VIDEO_TS/") + vob);
        QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("mpeg2video"));
        frames += video.value(QStringLiteral("frames")).toInt();
    }
    QVERIFY2(qAbs(frames - 75) <= 6, qPrintable(QString::number(frames)));
}

// "预览菜单…" draws the first page as the disc will have it, with a still of each video
// and the name typed, taken beside the window.
void TestDvdPage::menuPreviewShowsTheStills()
{
    DriveFixture fixture;
    QStringList clips;
    const QList<QColor> colours{QColor(220, 40, 40), QColor(40, 200, 60)};
    for (int i = 0; i < colours.size(); ++i) {
        const QString clip = m_dir.filePath(QStringLiteral("preview%1.mp4").arg(i));
        media::runTool(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                        QStringLiteral("-i"), QStringLiteral("color=c=%1:s=320x240:d=2:r=25").arg(colours.at(i).name()),
                        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-y"), clip});
        clips << clip;
    }
    VideoDvdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(clips.at(0)), QUrl::fromLocalFile(clips.at(1))});
    QTRY_COMPARE(panel.list()->rowCount(), 2);
    VideoDvdSettings *param = panel.list()->settings();
    param->discNameEdit()->setText(QStringLiteral("夏天"));
    QTest::mouseClick(param->previewButton(), Qt::LeftButton);
    MenuPreviewDialog *dialog = panel.findChild<MenuPreviewDialog *>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->picture().isNull(), 30000);
    const QImage page = dialog->picture();
    QCOMPARE(page.size(), jobs::dvdmenu::shownSize(jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard));
    const QList<jobs::dvdmenu::MenuPage> pages = jobs::dvdmenu::layoutPages(2, jobs::TvStandard::Ntsc, jobs::FrameAspect::Standard);
    for (int i = 0; i < 2; ++i) {
        const QColor seen = page.pixelColor(pages.first().buttons.at(i).shown.center());
        QVERIFY2(qAbs(seen.red() - colours.at(i).red()) < 30 && qAbs(seen.green() - colours.at(i).green()) < 30,
                 qPrintable(seen.name()));
    }
    dialog->close();
    // No menu, nothing to preview.
    param->menuCombo()->setCurrentIndex(param->menuCombo()->findData(false));
    QVERIFY(!param->previewButton()->isEnabled());
}

// The estimated size at the page's rates against the DVD in the drive: too much is
// refused before any conversion.
void TestDvdPage::roomShownAndChecked()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, SimulatedDrive::Medium::BlankDvdR);
    drive->setCapacity(512); // 1 MiB: too little even at the lowest rate
    const QString clip = media::makeClip(m_dir.filePath(QStringLiteral("room.mp4")), QStringLiteral("160x120"),
                                         QStringLiteral("25"), 4.0, true);
    QVERIFY(!clip.isEmpty());
    VideoDvdPage panel(nullptr);
    panel.show();
    panel.list()->settings()->driveCombo()->setCurrentIndex(1);
    const CapacityBar *bar = panel.list()->capacityBar();
    panel.onDragAndDrop({QUrl::fromLocalFile(clip)});
    QTRY_VERIFY(!panel.isProbing());
    // 4 s need 1.1 MB even at 2000k: more than the disc holds.
    QTRY_VERIFY2(!bar->fits(), qPrintable(bar->text()));
    // One thing said: how long, the most the disc takes, and what to do.
    QVERIFY2(bar->text().contains(QStringLiteral("请删掉约 1 分钟的视频")), qPrintable(bar->text()));
    panel.burn();
    QTRY_VERIFY(!panel.isBusy());
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("视频总时长过长，超出光盘容量约 1 分钟")});
    QCOMPARE(jobs::runningJobs(), 0);

    drive->setCapacity(2560); // 5 MiB, 2 of them the menu's: it fits at a lower rate, and the bar does not claim otherwise
    panel.list()->settings()->driveCombo()->setCurrentIndex(0);
    panel.list()->settings()->driveCombo()->setCurrentIndex(1);
    QTRY_VERIFY2(bar->text().contains(QStringLiteral("将降低码率")), qPrintable(bar->text()));
    QVERIFY(bar->fits());

    drive->setCapacity(2295104); // a whole DVD: it fits, and the bar says so
    panel.list()->settings()->driveCombo()->setCurrentIndex(0);
    panel.list()->settings()->driveCombo()->setCurrentIndex(1);
    QTRY_VERIFY2(!bar->text().contains(QStringLiteral("按 4.7 GB")), qPrintable(bar->text())); // the disc's own room
    QVERIFY(bar->fits());
}

// The frame is the first video's shape until the user picks one; then the pick holds.
void TestDvdPage::aspectFollowsTheFirstVideo()
{
    appSettings()->remove(QStringLiteral("choices"));
    DriveFixture fixture;
    const QString wide = media::makeClip(m_dir.filePath(QStringLiteral("wide.mp4")), QStringLiteral("480x270"),
                                         QStringLiteral("25"), 1.0, false);
    const QString square = media::makeClip(m_dir.filePath(QStringLiteral("square.mp4")), QStringLiteral("320x240"),
                                           QStringLiteral("25"), 1.0, false);
    QVERIFY(!wide.isEmpty() && !square.isEmpty());
    VideoDvdPage panel(nullptr);
    SettingCombo *aspect = panel.list()->settings()->aspectCombo();
    QCOMPARE(aspect->currentData().toInt(), int(jobs::FrameAspect::Standard));
    panel.onDragAndDrop({QUrl::fromLocalFile(wide), QUrl::fromLocalFile(square)});
    QTRY_VERIFY(!panel.isProbing());
    QTRY_COMPARE(aspect->currentData().toInt(), int(jobs::FrameAspect::Wide));
    // The 4:3 clip moved first: the frame follows.
    panel.listArea()->moveRow(1, 0);
    QCOMPARE(aspect->currentData().toInt(), int(jobs::FrameAspect::Standard));
    // The user's pick holds whatever comes first.
    aspect->setCurrentIndex(aspect->findData(int(jobs::FrameAspect::Wide)));
    emit aspect->activated(aspect->currentIndex());
    panel.listArea()->moveRow(1, 0);
    panel.listArea()->moveRow(1, 0);
    QCOMPARE(aspect->currentData().toInt(), int(jobs::FrameAspect::Wide));
    appSettings()->remove(QStringLiteral("choices"));
}

QTEST_MAIN(TestDvdPage)
#include "tst_dvdpage.moc"
