/*
 * Qt Test cases that drive the audio CD page as a user would: files are dropped on it, probed,
 * shown as rows, reordered, and burnt either to a simulated drive from DriveFixture or to the
 * virtual recorder. The recorder is switched on by pointing the VELMORA_VIRTUAL_RECORDER
 * environment variable at a folder, and each burning case sets it back to "off" afterwards. Most
 * cases follow the same order: drop files, wait until isProbing() is false, select a drive, then
 * click submit inside runProgressDialog, which returns the dialog's final message. After a burn,
 * the cue sheet and WAV files the recorder wrote are read back to check track order, pauses,
 * CD-TEXT and samples.
 */
#include "app/formats.h"
#include "ui/metrics.h"
#include "app/paths.h"
#include "shell/startup.h"
#include "pages/audiocdpage.h"
#include "drive/drivemodel.h"
#include "jobs/jobcontrol.h"
#include "support/drivefixture.h"
#include "widgets/capacitybar.h"
#include "widgets/filetable.h"
#include "widgets/drivecombo.h"
#include "support/guisupport.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"
#include "widgets/messagedialog.h"
#include "widgets/settingwidgets.h"
#include "widgets/progressdialog.h"
#include "widgets/speedcombo.h"
#include "widgets/listactionbar.h"

#include <QLabel>
#include <QProgressBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include "media/mediainforeader.h"

#include <QtTest>

// The audio CD tab as a user drives it, burning to the virtual recorder.
class TestAudioPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void filesTakenOrNamed_data();
    void filesTakenOrNamed();
    void rowsShowTagsAndGoInTheirOrder_data();
    void rowsShowTagsAndGoInTheirOrder();
    void burnToVirtualRecorder_data();
    void burnToVirtualRecorder();
    void cancelFromTheDialog();
    void fileThatFailsTheJobSaysSo();
    void damagedFileAskedThenBurnt_data();
    void damagedFileAskedThenBurnt();
    void roomShownAndChecked();
    void discNameFromTags();
    void speedChosenOnTheTab();

private:
    // Owns every file and recorder folder the cases make, each under its own name so cases and
    // data rows do not clash; QTemporaryDir deletes it all when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestAudioPage::initTestCase()
{
    // Points the user folders at a "home" folder inside the temporary directory, so settings and
    // paths never touch the real user's folders.
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    initPaths();
    fillFormatLists();
    // Every case runs under the compact layout.
    applyLayout(ScreenLayout::Compact);
}

void TestAudioPage::filesTakenOrNamed_data()
{
    QTest::addColumn<QString>("language");
    // A name ending in "/" makes an empty folder instead of a file; paths with folders create
    // those folders.
    QTest::addColumn<QStringList>("made");   // files made first; a trailing / an empty folder
    QTest::addColumn<QStringList>("given");  // dropped, in this order
    QTest::addColumn<QStringList>("listed"); // the list's names after it
    QTest::addColumn<QStringList>("named");  // what the one message names (none when empty)
    QTest::addColumn<QString>("answer");     // to "already listed", when it is asked
    // The upper-case "song.MP3" is accepted here, so suffixes are matched without regard to case.
    const QStringList formats{"song.MP3", "a.flac", "b.opus", "c.aif", "d.aiff", "e.ape", "f.wv", "g.mka",
                              "h.wma", "i.m4a", "j.ogg", "k.wav"};
    // All twelve names are listed and no message is expected, so every suffix here counts as
    // audio.
    QTest::newRow("every audio format") << "zh_CN" << formats << formats << formats << QStringList() << QString();
    // "song.mp3.txt" is refused, so only the last suffix decides; one message names all four
    // refused files together, not one message each.
    QTest::newRow("video, text and no suffix named")
        << "en" << QStringList{"a.flac", "clip.mp4", "notes.txt", "readme", "song.mp3.txt"}
        << QStringList{"a.flac", "clip.mp4", "notes.txt", "readme", "song.mp3.txt"} << QStringList{"a.flac"}
        << QStringList{"clip.mp4", "notes.txt", "readme", "song.mp3.txt"} << QString();
    // The hidden folder and cover.jpg are left out without a message; "2 y" comes before "10 x"
    // because digits compare as numbers, and the subfolder CD2's track follows the folder's own
    // files.
    QTest::newRow("a folder's subfolders, numbers in order")
        << "zh_CN" << QStringList{"album/10 x.mp3", "album/2 y.mp3", "album/cover.jpg", "album/CD2/1 z.flac", "album/.hidden/h.mp3"}
        << QStringList{"album"} << QStringList{"2 y.mp3", "10 x.mp3", "1 z.flac"} << QStringList() << QString();
    // ASCII digits compare by value, so 02 and 2 come before 10; "第02集" precedes "第2集" at equal
    // value. The full-width "１" is not counted as a digit, so "第１集" sorts by character code after
    // "第上集".
    QTest::newRow("numbers of 0-9 first, other characters by code")
        << "en" << QStringList{"d/第１集.mp3", "d/第10集.mp3", "d/第上集.mp3", "d/第2集.mp3", "d/第02集.mp3"} << QStringList{"d"}
        << QStringList{"第02集.mp3", "第2集.mp3", "第10集.mp3", "第上集.mp3", "第１集.mp3"} << QStringList() << QString();
    // A folder holding only non-audio files, even in subfolders, adds no rows and is named in the
    // one message.
    QTest::newRow("a folder without audio said")
        << "en" << QStringList{"photos/a.jpg", "photos/sub/b.mp4"} << QStringList{"photos"} << QStringList()
        << QStringList{"photos"} << QString();
    // Dropping a listed file asks once; this answer declines, so the list keeps two rows.
    QTest::newRow("twice, not again") << "zh_CN" << QStringList{"a.flac", "b.flac"} << QStringList{"a.flac", "b.flac", "a.flac"}
                                      << QStringList{"a.flac", "b.flac"} << QStringList() << "不再添加";
    // Here the answer accepts, so the same file takes two rows.
    QTest::newRow("twice, again") << "en" << QStringList{"a.flac"} << QStringList{"a.flac", "a.flac"}
                                  << QStringList{"a.flac", "a.flac"} << QStringList() << "再添加一次";
}

void TestAudioPage::filesTakenOrNamed()
{
    QFETCH(QString, language);
    QFETCH(QStringList, made);
    QFETCH(QStringList, given);
    QFETCH(QStringList, named);
    QFETCH(QString, answer);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    // Each data row gets its own folder named by its tag, so files made for one row never show up
    // in another.
    const QString root = m_dir.filePath(QStringLiteral("given/") + QLatin1String(QTest::currentDataTag()));
    makeFiles(root, made);
    AudioCdPage panel(nullptr);
    // dropOn drops the given paths on the list area, answers any "already listed" question with
    // the given button text, and reports what was listed, asked and shown.
    const DropSeen seen = dropOn(&panel, panel.listArea(), root, given, answer);
    QTEST(seen.listed, "listed");
    // The duplicate question comes exactly once when an answer is given, and never otherwise.
    QCOMPARE(seen.asked.size(), answer.isEmpty() ? 0 : 1);
    QCOMPARE(seen.messages.size(), named.isEmpty() ? 0 : 1);
    // All refused names must be in that single message.
    for (const QString &name : named)
        QVERIFY2(seen.messages.value(0).contains(name), qPrintable(seen.messages.value(0)));
}

void TestAudioPage::rowsShowTagsAndGoInTheirOrder_data()
{
    // One row per interface language, each run with its own language.
    addLanguageRows();
}

// A row names its track as the tags do and shows how long it plays; moved up, it is burnt
// first.
void TestAudioPage::rowsShowTagsAndGoInTheirOrder()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("order-") + language);
    // Turns the virtual recorder on, writing into a folder named per language so the two rows'
    // output stays separate.
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    const QString first = media::makeTone(m_dir.filePath(QStringLiteral("order-1.wav")), 1.0);
    const QString second = media::makeTaggedTone(m_dir.filePath(QStringLiteral("order-2.flac")), 65.2,
                                                 {{QStringLiteral("title"), QStringLiteral("夏日旅程")},
                                                  {QStringLiteral("artist"), QStringLiteral("Zoë")}});
    AudioCdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    // Tags and durations arrive asynchronously; the rows are read only after probing ends.
    QTRY_VERIFY(!panel.isProbing());
    FileTable *table = panel.listArea()->table();
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("order-1.wav"));
    // A tagged row shows "artist – title" through the translated pattern, while the file name
    // moves to its tooltip.
    QCOMPARE(table->item(1, 1)->text(), QCoreApplication::translate("Velmora", "%1 – %2").arg(QStringLiteral("Zoë"), QStringLiteral("夏日旅程")));
    QVERIFY(table->item(1, 1)->toolTip().contains(QStringLiteral("order-2.flac")));
    // Durations are cut to whole seconds: 1.0 s shows "0:01", and 65.2 s shows "1:05", one minute
    // and five seconds.
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("0:01"));
    QCOMPARE(table->item(1, 2)->text(), QStringLiteral("1:05"));

    auto *up = panel.operationBar()->findChild<QPushButton *>(QStringLiteral("moveUpButton"));
    QVERIFY(up);
    table->setCurrentCell(0, 1);
    // The first row cannot move up, so the button is disabled there; it enables only once a lower
    // row is current.
    QVERIFY(!up->isEnabled());
    table->setCurrentCell(1, 1);
    QVERIFY(up->isEnabled());
    QTest::mouseClick(up, Qt::LeftButton);
    QCOMPARE(listedNames(panel.listArea()), (QStringList{"order-2.flac", "order-1.wav"}));

    // The burn targets the virtual recorder, which must be offered by the drive combo while the
    // variable names a folder.
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());
    // runProgressDialog runs the click, waits up to 120000 ms for the dialog to finish, and
    // returns its message.
    const QString message = runProgressDialog(panel.progressDialog(), [&panel] {
        QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    }, 120000);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    // Only the headline, the first line of the message, is compared; later lines carry details.
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QCoreApplication::translate("Velmora", "刻录成功！校验通过"));
    const QStringList cues = QDir(recorder).entryList({QStringLiteral("*.cue")});
    QCOMPARE(cues.size(), 1);
    QFile cue(recorder + QLatin1Char('/') + cues.first());
    QVERIFY(cue.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(cue.readAll());
    // The first track is the tagged one: its performer comes before the second TRACK.
    const int performer = sheet.indexOf(QStringLiteral("PERFORMER \"Zoë\""));
    // A position above zero means the tagged performer was found, and finding it before "TRACK 02"
    // shows the moved-up file became track 1.
    QVERIFY2(performer > 0 && performer < sheet.indexOf(QStringLiteral("TRACK 02")), qPrintable(sheet));
}

void TestAudioPage::burnToVirtualRecorder_data()
{
    addLanguageRows();
}

void TestAudioPage::burnToVirtualRecorder()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-") + language);
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    const QString a = media::makeTone(m_dir.filePath(QStringLiteral("第一首.mp3")), 2.5);
    const QString b = media::makeTaggedTone(m_dir.filePath(QStringLiteral("second.ogg")), 4.2,
                                            {{QStringLiteral("title"), QStringLiteral("Été indien")},
                                             {QStringLiteral("artist"), QStringLiteral("Zoë")},
                                             {QStringLiteral("album"), QStringLiteral("Voyage")}});
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    // A file that is no audio at all, between them: marked when added, left out.
    const QString junk = m_dir.filePath(QStringLiteral("broken.mp3"));
    QFile junkFile(junk);
    QVERIFY(junkFile.open(QIODevice::WriteOnly));
    // 20000 bytes of one repeated byte, with an audio suffix, so probing must reject it by
    // content.
    junkFile.write(QByteArray(20000, '\x5a'));
    junkFile.close();

    AudioCdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(junk), QUrl::fromLocalFile(b)});
    QTRY_VERIFY(!panel.isProbing());
    const QString unreadable = QCoreApplication::translate("Velmora", "无法读取此文件");
    // Row 1 is the junk file, marked unreadable on adding, with a non-empty detail for its
    // tooltip.
    QCOMPARE(panel.listArea()->rowStatus(1), unreadable);
    QVERIFY(!panel.listArea()->rowDetail(1).isEmpty());
    // The Chinese name players cannot show: said as soon as the file is in the list.
    QCOMPARE(panel.listArea()->rowStatus(0), QCoreApplication::translate("Velmora", "将显示为“%1”").arg(QStringLiteral("Track 1")));
    QCOMPARE(panel.listArea()->rowTone(0), FileListArea::Tone::Warning);
    QVERIFY2(panel.listArea()->rowDetail(0).contains(QStringLiteral("Track 1")), qPrintable(panel.listArea()->rowDetail(0)));
    // The tagged OGG raises nothing and keeps the not-started status.
    QCOMPARE(panel.listArea()->rowStatus(2), QCoreApplication::translate("Velmora", "未开始"));
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());

    // Asked before the burn starts, in front of everything: the unreadable file left out.
    Answers answers;
    // Answers queues the button to press for the next question box and records each question's
    // text in asked.
    answers.buttons << QCoreApplication::translate("Velmora", "继续刻录");
    const QString message = runProgressDialog(panel.progressDialog(), [&panel] {
        QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    }, 120000);
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
    // The question must come exactly once, listing the unreadable file after two line breaks,
    // before any burning starts.
    QCOMPARE(answers.asked, QStringList{QCoreApplication::translate("Velmora", "以下文件无法读取，不会刻录到光盘。只刻录其余的文件吗？\n\n")
                                        + QStringLiteral("broken.mp3")});

    // Read back from the WAVs it handed out, as a disc is.
    const QString burnt = QCoreApplication::translate("Velmora", "刻录成功！校验通过");
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), burnt);
    // No other message box came up during the burn.
    QCOMPARE(takeMessages(), QStringList());
    QCOMPARE(panel.listArea()->rowStatus(0), burnt);
    // The row left out keeps its unreadable status instead of taking the success text.
    QCOMPARE(panel.listArea()->rowStatus(1), unreadable);
    QCOMPARE(panel.listArea()->rowStatus(2), burnt);
    // Coloured by what happened, in either language: done green, unreadable red.
    QCOMPARE(panel.listArea()->rowTone(0), FileListArea::Tone::Success);
    QCOMPARE(panel.listArea()->rowTone(1), FileListArea::Tone::Failure);

    // Sorted by name, which the checks below take as track order: wavs[0] is the first track and
    // wavs[1] the second.
    const QStringList wavs = QDir(recorder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    const QStringList cues = QDir(recorder).entryList({QStringLiteral("*.cue")});
    // Two WAVs for three rows: the unreadable file produced no track.
    QCOMPARE(wavs.size(), 2);
    QCOMPARE(cues.size(), 1);
    // Where the tracks went is said, and nothing is offered to open on the row left out.
    for (const QString &made : wavs + cues)
        QVERIFY2(message.contains(made), qPrintable(message));
    QVERIFY(message.contains(recorder));
    const auto openButton = [&panel](int row) {
        // Column 4 holds each row's action widget; only rows that were burnt carry an open-folder
        // button.
        return panel.listArea()->table()->cellWidget(row, 4)->findChild<QPushButton *>(QStringLiteral("openFolderButton"));
    };
    QVERIFY(openButton(0) && openButton(2));
    QVERIFY(!openButton(1));
    QFile cue(recorder + QLatin1Char('/') + cues.first());
    QVERIFY(cue.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(cue.readAll());
    QVERIFY(sheet.contains(QStringLiteral("FILE \"%1\" WAVE").arg(wavs[0])));
    QVERIFY(sheet.contains(QStringLiteral("TRACK 02 AUDIO")));
    // Disc at once with the usual 2 s: the second track's pause begins its own file. The
    // CD-TEXT: the disc's name (the date: the files name no common album), the tagged
    // title and performer, and for the Chinese name, which players cannot show, an
    // ASCII stand-in that the row's tooltip names.
    QVERIFY2(sheet.contains(QRegularExpression(QStringLiteral("TRACK 02 AUDIO\n(.*\n)*    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"))),
             qPrintable(sheet));
    // With no shared album, the disc title is today's date in yyyy-MM-dd form and heads the sheet.
    QVERIFY2(sheet.startsWith(QStringLiteral("TITLE \"%1\"\n").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))),
             qPrintable(sheet));
    QVERIFY2(sheet.contains(QStringLiteral("    TITLE \"Track 1\"\n")), qPrintable(sheet));
    QVERIFY2(sheet.contains(QStringLiteral("    TITLE \"Été indien\"\n    PERFORMER \"Zoë\"\n")), qPrintable(sheet));
    QVERIFY2(panel.listArea()->rowDetail(0).contains(QStringLiteral("Track 1")), qPrintable(panel.listArea()->rowDetail(0)));

    // Each WAV plays back its source (the second after its 2-second pause): the same
    // samples, then silence to whole sectors.
    const QStringList sources{a, b};
    for (int i = 0; i < 2; ++i) {
        // The source decoded to raw 44.1 kHz stereo 16-bit samples, the CD audio format, to
        // compare against.
        const QByteArray expected = media::runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), sources[i], QStringLiteral("-ar"),
             QStringLiteral("44100"), QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-f"),
             QStringLiteral("s16le"), QStringLiteral("-")});
        // The written WAV decoded raw without resampling, so its bytes are what the disc would
        // hold.
        const QByteArray played = media::runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), recorder + QLatin1Char('/') + wavs[i],
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
        QVERIFY(!expected.isEmpty());
        // 150 sectors of 2352 bytes is 352800 bytes, which at 44100 Hz × 2 channels × 2 bytes is
        // exactly 2 seconds of silence before track 2's samples.
        const int pause = i == 1 ? 150 * 2352 : 0;
        QCOMPARE(played.left(pause).count('\0'), pause);
        QCOMPARE(played.mid(pause, expected.size()), expected);
        // Tracks end on whole 2352-byte sectors; 300 sectors is 4 seconds, the shortest track a CD
        // allows, so the 2.5 s tone is padded with silence.
        QCOMPARE(played.size() % 2352, 0);
        QVERIFY(played.size() >= 300 * 2352);
    }
}

// The dialog's cancel button while files are being converted (a slow decoder stands in
// for ffmpeg): the job stops, every row and the dialog say so, nothing keeps running.
void TestAudioPage::cancelFromTheDialog()
{
    // No language is set, so the checks below use the Chinese strings directly.
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-cancel"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    // SlowToolStandIn puts a slow program in ffmpeg's place for this case, so the conversion lasts
    // long enough to be cancelled.
    SlowToolStandIn slowDecoder(QStringLiteral("ffmpeg"), QStringLiteral("velmora-test-slow-panel-decoder"));
    QVERIFY(slowDecoder.installed());
    // The destructor turns the recorder off on every exit, including a failed check's early
    // return.
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    const QString a = media::makeTone(m_dir.filePath(QStringLiteral("cancel-a.mp3")), 1.0);
    const QString b = media::makeTone(m_dir.filePath(QStringLiteral("cancel-b.mp3")), 1.0);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    AudioCdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());

    ProgressDialog *dialog = panel.progressDialog();
    QString message;
    bool cancelled = false;
    QTimer watcher;
    QString stageWhileDecoding;
    // Polled every 100 ms: while the slow decoder runs, it records the dialog text and clicks
    // cancel once; once the close button is enabled, it records the final message, checks cancel
    // is gone and closes the dialog.
    connect(&watcher, &QTimer::timeout, [&] {
        const bool decoding = slowDecoder.running();
        if (!cancelled && dialog->isVisible() && dialog->cancelButton()->isVisible() && decoding) {
            stageWhileDecoding = dialog->messageLabel()->text();
            cancelled = true;
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        }
        if (dialog->isVisible() && dialog->closeButton()->isEnabled()) {
            message = dialog->messageLabel()->text();
            QVERIFY(!dialog->cancelButton()->isVisible());
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        }
    });
    watcher.start(100);
    // Hides the dialog after 60 s so a cancel that never finishes cannot hang the case.
    QTimer::singleShot(60000, dialog, &QWidget::hide);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    // The message is filled only by the watcher when the dialog finishes, so this wait also covers
    // the whole job.
    QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 60000);
    QVERIFY(cancelled);
    // The dialog said what was going on: which file of how many.
    QCOMPARE(stageWhileDecoding, QStringLiteral("正在转码 1/2：cancel-a.mp3"));
    // Finishing well under 30 s shows the job stopped the decoder instead of waiting for it.
    QVERIFY(clock.elapsed() < 30000);
    QCOMPARE(message, QStringLiteral("已取消"));
    QCOMPARE(panel.listArea()->rowStatus(0), QStringLiteral("已取消"));
    QCOMPARE(panel.listArea()->rowStatus(1), QStringLiteral("已取消"));
    // Once cancelled, no job may still run, the decoder is gone, and no temp_ working folder is
    // left behind.
    QTRY_COMPARE(jobs::runningJobs(), 0);
    QVERIFY(!slowDecoder.running());
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());
}

// A file the probe could not judge (its library is missing here) fails the job when it
// is converted: its own row says so and why; the others keep the job's text.
void TestAudioPage::fileThatFailsTheJobSaysSo()
{
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-failing"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    // Restores both the recorder setting and the media library on every exit path.
    struct Restore {
        ~Restore()
        {
            qputenv("VELMORA_VIRTUAL_RECORDER", "off");
            MediaInfoReader::simulateMissingLibrary(false);
        }
    } restore;
    // With the library reported missing, probing cannot judge the junk file, so it is let through
    // to the conversion step.
    MediaInfoReader::simulateMissingLibrary(true);
    const QString good = media::makeTone(m_dir.filePath(QStringLiteral("good.flac")), 1.0);
    const QString junk = m_dir.filePath(QStringLiteral("junk.wav"));
    QFile junkFile(junk);
    QVERIFY(junkFile.open(QIODevice::WriteOnly));
    // 20000 bytes of one repeated byte under a .wav name, which the conversion cannot decode.
    junkFile.write(QByteArray(20000, '\x33'));
    junkFile.close();

    AudioCdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(good), QUrl::fromLocalFile(junk)});
    QTRY_VERIFY(!panel.isProbing());
    QCOMPARE(panel.listArea()->rowStatus(1), QStringLiteral("未开始")); // nothing known, nothing claimed
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());

    const QString message = runProgressDialog(panel.progressDialog(), [&panel] {
        QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    });
    // The reason under the headline: the file, and ffmpeg's words.
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("音乐转码失败！"));
    // The second line starts with the failing file's name; ffmpeg's reason follows after the
    // colon.
    QVERIFY2(message.section(QLatin1Char('\n'), 1).startsWith(QStringLiteral("无法转码“junk.wav”：")), qPrintable(message));
    // The progress bar's "tone" property styles it as failed.
    QCOMPARE(panel.progressDialog()->bar()->property("tone").toString(), QStringLiteral("failed"));
    QCOMPARE(panel.listArea()->rowStatus(0), QStringLiteral("音乐转码失败！"));
    // The good file takes the job's headline, while the failing file gets its own status.
    QCOMPARE(panel.listArea()->rowStatus(1), QStringLiteral("无法转码此文件"));
    QVERIFY2(!panel.listArea()->rowDetail(1).isEmpty(), "ffmpeg's reason is kept for the tooltip");
}

// The bar under the list measures the list against the CD in the drive; a list that does
// not fit is refused before any decoding, with the excess.
void TestAudioPage::damagedFileAskedThenBurnt_data()
{
    // One row per interface language.
    addLanguageRows();
}

// A file that breaks part-way fails the burn saying how much of it there is; asked
// afterwards, the user takes the part, and the burn runs again with it.
void TestAudioPage::damagedFileAskedThenBurnt()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-damaged-") + language);
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    // Turns the recorder off however the case ends.
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    const QString good = media::makeTone(m_dir.filePath(QStringLiteral("whole-%1.flac").arg(language)), 1.0);
    const QString damaged = media::makeTone(m_dir.filePath(QStringLiteral("damaged-%1.flac").arg(language)), 12.0);
    QFile cut(damaged);
    QVERIFY(cut.open(QIODevice::ReadWrite));
    // Keeps the first 40% of the file: a 12-second FLAC of 100 KB becomes 40 KB, so decoding fails
    // part-way through after a few seconds of audio.
    QVERIFY(cut.resize(cut.size() * 4 / 10));
    cut.close();
    AudioCdPage panel(nullptr);
    panel.show();
    panel.onDragAndDrop({QUrl::fromLocalFile(good), QUrl::fromLocalFile(damaged)});
    QTRY_VERIFY(!panel.isProbing());
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());
    // The question after the failure, answered yes as a user would.
    QString asked;
    QTimer answer;
    // Polled every 50 ms: finds the visible box named "questionBox", records its text and clicks
    // its first button.
    connect(&answer, &QTimer::timeout, [&asked] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->objectName() == QLatin1String("questionBox")) {
                asked = box->text();
                box->buttons().value(0)->click();
            }
        }
    });
    answer.start(50);
    // The first burn fails on the damaged file; the question comes only after this dialog is done.
    const QString first = runProgressDialog(panel.progressDialog(), [&panel] {
        QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    }, 120000);
    QCOMPARE(first.section(QLatin1Char('\n'), 0, 0), QCoreApplication::translate("Velmora", "转码失败：有文件已损坏"));
    // The seconds vary, so only the text before the "%1" placeholder is compared.
    QVERIFY2(panel.listArea()->rowStatus(1).startsWith(QCoreApplication::translate("Velmora", "文件已损坏，只能转换前 %1 秒").section(QLatin1Char('%'), 0, 0)),
             qPrintable(panel.listArea()->rowStatus(1)));
    QTRY_VERIFY(!asked.isEmpty());
    QVERIFY2(asked.contains(QFileInfo(damaged).fileName()), qPrintable(asked));
    // Accepting the question starts the second burn by itself, so there is nothing to click here.
    const QString second = runProgressDialog(panel.progressDialog(), [] {}, 120000);
    QCOMPARE(second.section(QLatin1Char('\n'), 0, 0), QCoreApplication::translate("Velmora", "刻录成功！校验通过"));
    // Both tracks were written, the damaged one with only the part that could be read.
    QCOMPARE(QDir(recorder).entryList({QStringLiteral("*.wav")}).size(), 2);
    // The damaged track's row says it holds only a part.
    QVERIFY2(panel.listArea()->rowStatus(1).startsWith(QCoreApplication::translate("Velmora", "已刻录前 %1 秒（文件损坏）").section(QLatin1Char('%'), 0, 0)),
             qPrintable(panel.listArea()->rowStatus(1)));
}

void TestAudioPage::roomShownAndChecked()
{
    DriveFixture fixture;
    // One simulated drive with a blank CD-R in it.
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, SimulatedDrive::Medium::BlankCdR);
    // 75 sectors per second × 60 s = 4500 sectors, one minute of audio.
    drive->setCapacity(75 * 60); // a one-minute disc
    const QString longTone = media::makeTone(m_dir.filePath(QStringLiteral("long-song.flac")), 70.0);
    const QString shortTone = media::makeTone(m_dir.filePath(QStringLiteral("short-song.flac")), 20.0);
    QVERIFY(!longTone.isEmpty() && !shortTone.isEmpty());

    AudioCdPage panel(nullptr);
    panel.show();
    DriveCombo *devices = panel.list()->settings()->driveCombo();
    // The drive is found in the model by the fixture's device node and selected.
    QVERIFY(devices->selectDrive(DriveModel::current()->find(fixture.node(0))));
    const CapacityBar *bar = panel.list()->capacityBar();
    QVERIFY(bar->isVisible());
    panel.onDragAndDrop({QUrl::fromLocalFile(shortTone)});
    QTRY_VERIFY(!panel.isProbing());
    // The bar shows the disc's room, here "/ 1:00"; the 20 s track fits.
    QTRY_VERIFY2(bar->text().contains(QStringLiteral("/ 1:00")), qPrintable(bar->text()));
    QVERIFY(bar->fits());

    // The list now needs at least 90 s against 60, so it no longer fits.
    panel.onDragAndDrop({QUrl::fromLocalFile(longTone)});
    QTRY_VERIFY(!panel.isProbing());
    QTRY_VERIFY(!bar->fits());
    // An excess of 30 s or more is shown as 1 minute, so the excess is shown in whole minutes.
    QVERIFY2(bar->text().contains(QStringLiteral("超出 1 分钟")), qPrintable(bar->text()));

    drive->clearCommandLog();
    // The burn is refused before any decoding: one message gives the excess, no job is left
    // running, and no temp_ folder is made.
    panel.burn();
    QTRY_VERIFY(!panel.isBusy());
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("光盘空间不足，超出 1 分钟。请减少曲目后再刻录。")});
    QCOMPARE(jobs::runningJobs(), 0);
    QVERIFY(QDir(appTempDir()).entryList({QStringLiteral("temp_*")}, QDir::Dirs).isEmpty());

    // The virtual recorder holds an 80-minute CD-R for this page, not a DVD's room.
    qputenv("VELMORA_VIRTUAL_RECORDER", m_dir.filePath(QStringLiteral("recorder-room")).toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    // The drive list is reread so the virtual recorder, enabled by the variable just set, appears
    // in it.
    devices->refreshDrives();
    QVERIFY(devices->selectVirtualRecorder());
    // The recorder's medium is an 80-minute CD-R, and the bar reports its room as 79:58, which the
    // list fits.
    QTRY_VERIFY2(bar->text().contains(QStringLiteral("/ 79:58")), qPrintable(bar->text()));
    QVERIFY(bar->fits());
}

// The disc's name follows the album the files share until the user types one; the pause
// chosen changes the room the list needs.
void TestAudioPage::discNameFromTags()
{
    DriveFixture fixture;
    const QString a = media::makeTaggedTone(m_dir.filePath(QStringLiteral("name-a.flac")), 4.0,
                                            {{QStringLiteral("album"), QStringLiteral("Voyage")}});
    const QString b = media::makeTaggedTone(m_dir.filePath(QStringLiteral("name-b.flac")), 4.0,
                                            {{QStringLiteral("album"), QStringLiteral("Voyage")}});
    const QString c = media::makeTone(m_dir.filePath(QStringLiteral("name-c.flac")), 4.0);
    AudioCdPage panel(nullptr);
    panel.show();
    QLineEdit *name = panel.list()->settings()->discNameEdit();
    // Both files share the album "Voyage", which becomes the disc's name.
    panel.onDragAndDrop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
    QTRY_VERIFY(!panel.isProbing());
    QCOMPARE(name->text(), QStringLiteral("Voyage"));
    // Text with the default pause, kept to compare once the pause changes.
    CapacityBar *bar = panel.listArea()->capacityBar();
    const QString withPause = bar->text();
    panel.list()->settings()->pauseCombo()->setCurrentIndex(0); // 无间隔
    // Without pauses the list needs less room, so the bar's text changes.
    QTRY_VERIFY(bar->text() != withPause);
    panel.onDragAndDrop({QUrl::fromLocalFile(c)});
    QTRY_VERIFY(!panel.isProbing());
    // The third file has no album, so the files no longer share one and the name falls back to
    // today's date.
    QCOMPARE(name->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Once typed into, the name is the user's and later drops must not replace it.
    QTest::keyClicks(name, QStringLiteral("X"));
    Answers answers; // the first track again, on purpose
    answers.buttons << QCoreApplication::translate("Velmora", "再添加一次");
    panel.onDragAndDrop({QUrl::fromLocalFile(a)});
    // The duplicate question is answered during the drop call itself, before probing is awaited.
    QCOMPARE(answers.asked.size(), 1);
    QTRY_VERIFY(!panel.isProbing());
    // Adding a file after typing leaves the typed name in place.
    QVERIFY(name->text().endsWith(QLatin1Char('X')));
}

// "刻录速度" lists what the drive offers for the CD in it; the speed chosen is the one
// written at, and the dialog then says how fast the disc really went.
void TestAudioPage::speedChosenOnTheTab()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    // A blank CD-RW, whose speeds fill the combo once the drive is selected.
    const auto drive = fixture.simulate(0, SimulatedDrive::Medium::BlankCdRw);
    const QString tone = media::makeTone(m_dir.filePath(QStringLiteral("speed.flac")), 2.0);
    QVERIFY(!tone.isEmpty());
    AudioCdPage panel(nullptr);
    panel.show();
    AudioCdSettings *param = panel.list()->settings();
    SpeedCombo *speed = param->speedCombo();
    QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
    // The drive offers five speeds for this disc; item 2 is 16x.
    QTRY_COMPARE(speed->count(), 5);
    QCOMPARE(speed->itemText(2), QStringLiteral("16x（2.8 MB/秒）"));
    speed->setCurrentIndex(2);
    // setCurrentIndex does not emit QComboBox::activated, so it is emitted by hand as a user's
    // choice would.
    emit speed->activated(2);
    panel.onDragAndDrop({QUrl::fromLocalFile(tone)});
    QTRY_VERIFY(!panel.isProbing());
    const QString message = runProgressDialog(panel.progressDialog(), [&param] {
        QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    });
    QCOMPARE(message, QStringLiteral("刻录成功！校验通过"));
    // Speed in kB/s: 1x CD is 176.4 kB/s, so 16x is 16 × 176.4 ≈ 2822, matching the "2.8 MB/秒"
    // shown in the item.
    QCOMPARE(drive->writeSpeedUsed(), quint32(2822));
    const QString said = panel.progressDialog()->detailLabel()->text();
    // The detail gives the measured write speed first and ends with the speed the drive reported.
    QVERIFY2(said.startsWith(QStringLiteral("实际写入速度 ")) && said.endsWith(QStringLiteral("刻录机报告 16x（2.8 MB/秒）")),
             qPrintable(said));
}

QTEST_MAIN(TestAudioPage)
#include "tst_audiopage.moc"
