/*
 * Drives the data disc tab the way a user would, against simulated drives and a virtual recorder
 * that writes image files. Each test builds input files under one temporary folder, opens a
 * DataDiscPage, and picks a drive or the virtual recorder. It then drops files, waits for counting
 * to end and clicks the burn button inside runProgressDialog. It checks the returned message, row
 * statuses and the written image or disc contents. Tests that enable the virtual recorder through
 * an environment variable turn it back to "off" with a scope guard.
 */
#include "ui/metrics.h"
#include "drive/drivemodel.h"
#include "iso/isobuilder.h"
#include "pages/datadiscpage.h"
#include "widgets/speedcombo.h"
#include "shell/startup.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "support/isoverify.h"
#include "support/mediafixture.h"
#include "support/testsupport.h"
#include "widgets/capacitybar.h"
#include "widgets/droparea.h"
#include "widgets/listactionbar.h"
#include "widgets/filetable.h"
#include "widgets/drivecombo.h"
#include "widgets/settingwidgets.h"
#include "widgets/progressdialog.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

using Medium = SimulatedDrive::Medium;
Q_DECLARE_METATYPE(Medium)

namespace {
// Finds a row by shown name: disc rows match on discName, list rows on the file name of their
// path, and onDisc picks which kind is searched. The result is -1 when nothing matches, so callers
// that feed it to rowStatus depend on the row existing.
int rowNamed(FileListArea *list, const QString &name, bool onDisc)
{
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->isDiscRow(row) == onDisc && (onDisc ? list->discName(row) : QFileInfo(list->rowPath(row)).fileName()) == name)
            return row;
    return -1;
}

QPushButton *rowButtonOf(FileListArea *list, int row)
{
    // Column 4 holds a per-row widget; its first QPushButton is the row's action button.
    QWidget *cell = list->table()->cellWidget(row, 4);
    // Returns nullptr when the row has no cell widget in that column.
    return cell ? cell->findChild<QPushButton *>() : nullptr;
}
} // namespace

// The data disc tab as a user drives it.
class TestDataPage : public QObject
{
    Q_OBJECT
private slots:
    void speedsListedChosenAndRemembered();
    void initTestCase();
    void anythingDropped_data();
    void anythingDropped();
    void listBurntAndChecked();
    void imageTooBigIsRefused();
    void burnToVirtualRecorder_data();
    void burnToVirtualRecorder();
    void virtualRecorderLikeADriveTwoCopies();
    void cueSheetBurntOrRefused_data();
    void cueSheetBurntOrRefused();
    void addedToFromTheTab_data();
    void addedToFromTheTab();
    void udfOnlyDiscListedReadOnly();

private:
    // Writes content to rel under m_dir, creating parent folders, and returns the absolute path,
    // or an empty string if opening or writing fails.
    QString file(const QString &rel, const QByteArray &content);
    // Every test's inputs, recorder outputs and the isolated home folder live here, removed when
    // the test object goes.
    QTemporaryDir m_dir;
};

void TestDataPage::initTestCase()
{
    // Every path below is built from m_dir, so nothing else can run without it.
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home"))); // the speeds remembered go there
    initVelmoraResources();
    applyLayout(ScreenLayout::NormalLow);
}

QString TestDataPage::file(const QString &rel, const QByteArray &content)
{
    const QString path = m_dir.filePath(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write also yields an empty path, not a partial file's path.
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size() ? path : QString();
}

void TestDataPage::anythingDropped_data()
{
    // One row per interface language, fetched as "language" by the test.
    addLanguageRows();
}

// Documents, raw photos, files without a suffix and folders: all taken, whether dropped on
// the empty tab's drop zone or on its list.
void TestDataPage::anythingDropped()
{
    QFETCH(QString, language);
    // Held for the whole test, so every message and row text is produced in this row's language.
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString root = m_dir.filePath(QStringLiteral("dropped-") + language);
    // Covers a plain document, a raw photo suffix, a file with no suffix, a folder and a file kept
    // back for the second drop.
    makeFiles(root, {"notes.txt", "IMG_0001.CR2", "README", "photos/a.jpg", "more.odt"});
    DataDiscPage panel(nullptr);
    panel.show();
    QList<QUrl> urls;
    for (const char *name : {"notes.txt", "IMG_0001.CR2", "README", "photos"})
        urls << QUrl::fromLocalFile(root + QLatin1Char('/') + QLatin1String(name));
    // Sent as the window system sends them: the drag is taken, the drop lists every entry.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // A constructed event starts out accepted, so it is cleared first; isAccepted then shows
    // whether the drop zone itself accepted the drag.
    enter.ignore();
    // QWidget::event is protected, but QObject::event is public, so the call goes through the base
    // pointer.
    static_cast<QObject *>(panel.list()->dropZone())->event(&enter);
    QVERIFY(enter.isAccepted());
    // dropOn's result gives the names listed after the drop and any messages shown; no message is
    // expected for these four.
    const DropSeen first = dropOn(&panel, panel.list(), root, {"notes.txt", "IMG_0001.CR2", "README", "photos"});
    QCOMPARE(first.listed, (QStringList{"notes.txt", "IMG_0001.CR2", "README", "photos"}));
    QCOMPARE(first.messages, QStringList());
    // On the list, once it shows.
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(root + QStringLiteral("/more.odt"))});
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    again.ignore();
    // The second drag goes to the page itself, not the drop zone, because the list is now showing.
    static_cast<QObject *>(&panel)->event(&again);
    QVERIFY(again.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(&panel)->event(&drop);
    // value(4) is empty until a fifth row exists, so the retry keeps polling until more.odt lands
    // after the first four.
    QTRY_COMPARE(listedNames(panel.list()).value(4), QStringLiteral("more.odt"));
    // Again: not a second row (it would go on the disc as "notes (2).txt"), and said.
    const DropSeen again2 = dropOn(&panel, panel.list(), root, {"notes.txt"});
    // Still five rows after notes.txt is dropped again, and exactly one message naming it.
    QCOMPARE(again2.listed.size(), 5);
    QCOMPARE(again2.messages.size(), 1);
    QVERIFY2(again2.messages.first().contains(QStringLiteral("notes.txt")), qPrintable(again2.messages.first()));
}

void TestDataPage::listBurntAndChecked()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    // The blank DVD+R is what the burn writes to; its first track's file is checked afterwards.
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    IsoManifest want;
    want.dirs << QStringLiteral("/album");
    // Keys are paths inside the image and values are source files; the one directory is listed
    // separately in dirs.
    want.files.insert(QStringLiteral("/album/one.txt"), file(QStringLiteral("album/one.txt"), QByteArray(5000, 'o')));
    want.files.insert(QStringLiteral("/single.bin"), file(QStringLiteral("single.bin"), QByteArray(70000, 's')));

    DataDiscPage panel(nullptr);
    panel.show();
    DataDiscSettings *param = panel.list()->settings();
    // Verification is on by default, which the verified success message below depends on.
    QVERIFY(param->verifyBox()->isChecked());
    QVERIFY(!param->labelEdit()->text().isEmpty()); // the date by default
    QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
    // The folder album and the file single.bin become two rows, however many files album holds.
    panel.onDragAndDrop({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("album"))),
                         QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("single.bin")))});
    QCOMPARE(panel.list()->rowCount(), 2);
    QTRY_VERIFY(!panel.isCounting());
    // 5000 bytes in album/one.txt plus 70000 in single.bin give 75000.
    QCOMPARE(panel.listedBytes(), qint64(75000));
    QTRY_VERIFY2(!panel.list()->capacityBar()->text().contains(QStringLiteral("按 4.7 GB")),
                 qPrintable(panel.list()->capacityBar()->text()));

    const QString message = runProgressDialog(panel.progressDialog(), [&] {
        QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    });
    QCOMPARE(message, QStringLiteral("刻录成功！校验通过"));
    // Left open, the disc's own entries come above the list's.
    QCOMPARE(panel.list()->rowStatus(rowNamed(panel.list(), QStringLiteral("album"), false)), QStringLiteral("刻录成功！校验通过"));
    // The simulated drive's first track holds the written image, which must match want in files
    // and directories.
    const QString problems = verifyIsoImage(drive->tracks().first().file, want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The speeds the drive offers for the disc in it are listed; the one chosen is the one
// written at, and it is chosen again for the next disc of that kind, not for a CD.
void TestDataPage::speedsListedChosenAndRemembered()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankDvdPlusR);
    file(QStringLiteral("speed/a.txt"), "a");
    {
        DataDiscPage panel(nullptr);
        panel.show();
        DataDiscSettings *param = panel.list()->settings();
        SpeedCombo *speed = param->speedCombo();
        // With no drive chosen there are no disc speeds, so the combo starts disabled.
        QVERIFY(!speed->isEnabled()); // no disc known yet
        QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
        // Five entries for this DVD+R: the fastest choice, three drive speeds and the lowest-speed
        // choice.
        QTRY_COMPARE(speed->count(), 5);
        QStringList texts;
        for (int i = 0; i < speed->count(); ++i)
            texts << speed->itemText(i);
        QCOMPARE(texts, (QStringList{QStringLiteral("最快"), QStringLiteral("16x（22.2 MB/秒）"),
                                     QStringLiteral("8x（11.1 MB/秒）"), QStringLiteral("4x（5.5 MB/秒）"),
                                     QStringLiteral("稳妥（最低速度）")}));
        QCOMPARE(speed->currentIndex(), 0);
        speed->setCurrentIndex(4);
        // setCurrentIndex does not emit activated, so the signal is raised by hand to reach the
        // code that records the choice.
        emit speed->activated(4); // as the user's choice arrives
        panel.onDragAndDrop({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("speed")))});
        QTRY_VERIFY(!panel.isCounting());
        const QString message = runProgressDialog(panel.progressDialog(), [&] {
            QTest::mouseClick(param->submitButton(), Qt::LeftButton);
        });
        QCOMPARE(message, QStringLiteral("刻录成功！校验通过"));
        // The simulated drive records the speed value it was asked to write at.
        QCOMPARE(drive->writeSpeedUsed(), quint32(5540));
    }
    // A fresh DVD+R of the same kind; a new page must preselect the lowest-speed choice remembered
    // from the first panel.
    drive->loadMedium(Medium::BlankDvdPlusR);
    {
        DataDiscPage panel(nullptr);
        panel.show();
        DataDiscSettings *param = panel.list()->settings();
        QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
        QTRY_COMPARE(param->speedCombo()->count(), 5);
        QCOMPARE(param->speedCombo()->currentText(), QStringLiteral("稳妥（最低速度）"));
    }
    // A CD-R gives a sixth entry and is not given the DVD choice, so it falls back to the first
    // entry.
    drive->loadMedium(Medium::BlankCdR);
    {
        DataDiscPage panel(nullptr);
        panel.show();
        DataDiscSettings *param = panel.list()->settings();
        QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
        QTRY_COMPARE(param->speedCombo()->count(), 6);
        QCOMPARE(param->speedCombo()->currentText(), QStringLiteral("最快"));
    }
}

// An image bigger than the disc is refused before anything is written.
void TestDataPage::imageTooBigIsRefused()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    const auto drive = fixture.simulate(0, Medium::BlankCdR);
    // Capacity is far below the 2 MiB file, so the image cannot fit.
    drive->setCapacity(300); // 600 KiB
    file(QStringLiteral("big/data.bin"), QByteArray(2 * 1024 * 1024, 'b'));
    const QString image = m_dir.filePath(QStringLiteral("big.iso"));
    QVERIFY(buildIsoImage(m_dir.filePath(QStringLiteral("big")), image));
    DataDiscPage panel(nullptr);
    panel.show();
    DataDiscSettings *param = panel.list()->settings();
    QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
    drive->clearCommandLog();
    // Burns an existing image rather than the list, which takes the size check path.
    panel.burnImage(image);
    QTRY_VERIFY(!panel.isBusy());
    // takeMessages returns the messages shown since it was last called; only the refusal may
    // appear.
    const QStringList messages = takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("光盘空间不足")), qPrintable(messages.first()));
    // No track recorded proves the refusal came before any write.
    QVERIFY(drive->tracks().isEmpty());
}

void TestDataPage::burnToVirtualRecorder_data()
{
    addLanguageRows();
}

// With no recorder, in either language: the virtual recorder writes the disc as an image
// file, checks it and says where it is.
void TestDataPage::burnToVirtualRecorder()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-") + language);
    // The recorder folder is per language, so the two rows do not see each other's images.
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    // The destructor resets the variable when the test returns, including an early return from a
    // failed QVERIFY.
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    IsoManifest want;
    want.files.insert(QStringLiteral("/photo.jpg"), file(QStringLiteral("virtual/photo.jpg"), QByteArray(30000, 'p')));

    DataDiscPage panel(nullptr);
    panel.show();
    DataDiscSettings *param = panel.list()->settings();
    // No drive is added to the fixture, so the virtual recorder is the only target.
    QVERIFY(param->driveCombo()->selectVirtualRecorder());
    panel.onDragAndDrop({QUrl::fromLocalFile(want.files.value(QStringLiteral("/photo.jpg")))});
    QTRY_VERIFY(!panel.isCounting());
    const QString message = runProgressDialog(panel.progressDialog(), [&] {
        QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    });
    // Translated through the Velmora context so the comparison works in either language row.
    const QString verified = QCoreApplication::translate("Velmora", "刻录成功！校验通过");
    QVERIFY2(message.startsWith(verified), qPrintable(message));
    QCOMPARE(panel.list()->rowStatus(0), verified);
    // Exactly one image must have been written for one copy.
    const QStringList images = QDir(recorder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 1);
    const QString problems = verifyIsoImage(recorder + QLatin1Char('/') + images.first(), want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Asked to write like a drive, the virtual recorder offers its disc's speeds and writes at
// the one chosen, which the dialog says afterwards; two copies are two images, both
// checked and named.
void TestDataPage::virtualRecorderLikeADriveTwoCopies()
{
    // Read by the virtual recorder; it is unset again by the guard below.
    qputenv("VELMORA_VIRTUAL_PACE", "20");
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-paced"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    // Resets both variables on every exit from the test, so later tests see neither.
    struct Unset
    {
        ~Unset()
        {
            qputenv("VELMORA_VIRTUAL_RECORDER", "off");
            qunsetenv("VELMORA_VIRTUAL_PACE");
        }
    } unset;
    DriveFixture fixture;
    const QString photo = file(QStringLiteral("paced/photo.jpg"), QByteArray(300000, 'q'));
    DataDiscPage panel(nullptr);
    panel.show();
    DataDiscSettings *param = panel.list()->settings();
    QVERIFY(param->driveCombo()->selectVirtualRecorder());
    SpeedCombo *speed = param->speedCombo();
    // Like the DVD+R drive, five speed entries are offered, and the combo is enabled without a
    // physical drive.
    QTRY_COMPARE(speed->count(), 5);
    QVERIFY(speed->isEnabled());
    speed->setCurrentIndex(4);
    emit speed->activated(4);
    // The second entry of the copies combo means two copies.
    param->copiesCombo()->setCurrentIndex(1);
    QCOMPARE(param->copiesCombo()->copies(), 2);
    panel.onDragAndDrop({QUrl::fromLocalFile(photo)});
    QTRY_VERIFY(!panel.isCounting());
    const QString message = runProgressDialog(panel.progressDialog(), [&] {
        QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    });
    // The message must begin with the success text that names both copies as burnt and verified.
    QVERIFY2(message.startsWith(QStringLiteral("刻录成功！校验通过（2 份均已刻录并校验）")), qPrintable(message));
    const QStringList images = QDir(recorder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 2);
    // Every image file written must be named in the final message.
    for (const QString &image : images)
        QVERIFY2(message.contains(image), qPrintable(message));
    const QString said = panel.progressDialog()->detailLabel()->text();
    // The progress dialog's detail line ends with the speed the recorder reported for the chosen
    // entry.
    QVERIFY2(said.endsWith(QStringLiteral("刻录机报告 10x（1.8 MB/秒）")), qPrintable(said));
}

void TestDataPage::cueSheetBurntOrRefused_data()
{
    QTest::addColumn<QString>("language");
    // whole says whether the sheet names the file that exists; said is the start of the expected
    // message.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("said");
    QTest::newRow("zh") << QStringLiteral("zh_CN") << true << QStringLiteral("刻录成功！校验通过");
    QTest::newRow("en") << QStringLiteral("en") << true << QStringLiteral("Burn succeeded! Verified");
    QTest::newRow("zh, file missing") << QStringLiteral("zh_CN") << false
                                      << QStringLiteral("刻录失败：第 2 行：找不到文件 gone.bin");
    QTest::newRow("en, file missing") << QStringLiteral("en") << false
                                      << QStringLiteral("Burn failed: Line 2: File gone.bin not found");
}

// "刻录映像文件…" takes a CD's CUE sheet: the virtual recorder gets a CD-R and makes the
// disc's WAVs and sheet, checked; a sheet naming a file that is not there is refused
// with its line, in either language.
void TestDataPage::cueSheetBurntOrRefused()
{
    QFETCH(QString, language);
    QFETCH(bool, whole);
    QFETCH(QString, said);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    // Each data row writes to its own recorder folder, so the 0 or 2 files counted below are that
    // row's.
    const QString recorder = m_dir.filePath(QStringLiteral("recorder-cue-%1").arg(QTest::currentDataTag()));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    // 6 × 75 × 2352 = 1,058,400 bytes, a whole number (450) of 2352-byte sectors, filled with a
    // non-constant pattern.
    QByteArray samples(6 * 75 * 2352, '\0');
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = char(i * 7 / 5);
    // The data tag becomes a folder name: "zh, file missing" turns into "cue-zh-file-missing/"
    // once spaces become dashes and the comma is dropped.
    const QString folder = QStringLiteral("cue-%1/").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(',')));
    file(folder + QStringLiteral("album.bin"), samples);
    // The FILE command is on the sheet's second line, which is the line the refusal rows expect to
    // be named.
    const QString sheet = file(folder + QStringLiteral("album.cue"),
                               QByteArray("TITLE \"Album\"\nFILE \"") + (whole ? "album.bin" : "gone.bin")
                                   + "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    DataDiscPage panel(nullptr);
    panel.show();
    QVERIFY(panel.list()->settings()->driveCombo()->selectVirtualRecorder());
    // burnImage is called inside runProgressDialog, so its final message is returned, whether it
    // reports success or refusal.
    const QString message = runProgressDialog(panel.progressDialog(), [&] { panel.burnImage(sheet); });
    QVERIFY2(message.startsWith(said), qPrintable(message));
    const QStringList made = QDir(recorder).entryList({QStringLiteral("*.wav"), QStringLiteral("*.cue")});
    // Success leaves one WAV and one sheet; a refused sheet leaves nothing in the recorder folder.
    QCOMPARE(made.size(), whole ? 2 : 0);
    for (const QString &name : made)
        QVERIFY2(message.contains(name), qPrintable(message));
}

// Generates main, which creates the application and runs every private slot of TestDataPage.
QTEST_MAIN(TestDataPage)

void TestDataPage::addedToFromTheTab_data()
{
    // Usable as a column type because Medium is declared a metatype near the top.
    QTest::addColumn<Medium>("medium");
    QTest::newRow("CD-R") << Medium::BlankCdR;
    QTest::newRow("DVD+RW") << Medium::DvdPlusRwEmpty;
}

// A disc burnt from the tab stays open; in again, its files are listed as on the disc
// (also while the desktop has it mounted); a folder of a name it has goes beside it, a
// file replaces its own, one of its files is hidden; a last burn closes the disc, which
// then takes no more.
void TestDataPage::addedToFromTheTab()
{
    QFETCH(Medium, medium);
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, medium);
    // Folder per data row, so the CD-R and DVD+RW rows use separate sources.
    const QString at = QStringLiteral("append-") + QString::fromLatin1(QTest::currentDataTag());
    // photos1 is the folder holding a.jpg, not the file, so the folder is what gets dropped.
    const QString photos1 = QFileInfo(file(at + QStringLiteral("/1/photos/a.jpg"), QByteArray(90000, 'a'))).absolutePath();
    const QString notes1 = file(at + QStringLiteral("/1/notes.txt"), "first\n");
    const QString old = file(at + QStringLiteral("/1/old.txt"), "old\n");
    const QString photos2 = QFileInfo(file(at + QStringLiteral("/2/photos/b.jpg"), QByteArray(70000, 'b'))).absolutePath();
    const QString notes2 = file(at + QStringLiteral("/2/notes.txt"), "second\n");
    const QString last = file(at + QStringLiteral("/3/last.txt"), "last\n");

    DataDiscPage panel(nullptr);
    panel.show();
    FileListArea *list = panel.list();
    DataDiscSettings *param = panel.list()->settings();
    // Closing is off by default, which leaves the disc open for the following burns.
    QVERIFY(!param->closeBox()->isChecked());
    const DriveRef drive = driveAt(fixture.node(0));
    QVERIFY(param->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
    panel.onDragAndDrop({QUrl::fromLocalFile(photos1), QUrl::fromLocalFile(notes1), QUrl::fromLocalFile(old)});
    QTRY_VERIFY(!panel.isCounting());
    const auto burn = [&] {
        return runProgressDialog(panel.progressDialog(), [&] { QTest::mouseClick(param->submitButton(), Qt::LeftButton); });
    };
    QCOMPARE(burn(), QStringLiteral("刻录成功！校验通过"));

    // Read again as the desktop mounts it: the disc's three entries above the list.
    fixture.setBusy(0, true);
    QTRY_VERIFY(!panel.isReadingDisc());
    // Three disc entries read back: the folder photos and the files notes.txt and old.txt.
    QTRY_COMPARE(panel.discFiles().state, jobs::DiscFiles::State::Appendable);
    QCOMPARE(panel.discFiles().entries.size(), 3);
    QCOMPARE(list->discName(0), QStringLiteral("photos"));
    QCOMPARE(list->rowStatus(0), QStringLiteral("已在光盘上"));
    QVERIFY(list->capacityBar()->text().startsWith(QStringLiteral("光盘已用")));
    fixture.setBusy(0, false);
    // Clear empties only the list's own paths; the three disc rows stay.
    QTest::mouseClick(panel.findChild<ListActionBar *>()->clearButton(), Qt::LeftButton);
    QCOMPARE(list->paths(), QStringList());
    QCOMPARE(list->rowCount(), 3);

    // Added beside the disc's: asked about each name it has.
    Answers answers;
    // The answers are given in the order the questions come: keep both for photos, replace for
    // notes.txt.
    answers.buttons = QStringList{QStringLiteral("保留两者"), QStringLiteral("替换")};
    panel.onDragAndDrop({QUrl::fromLocalFile(photos2), QUrl::fromLocalFile(notes2)});
    QCOMPARE(answers.asked.size(), 2);
    QVERIFY2(answers.asked.first().contains(QStringLiteral("光盘上已有“photos”")), qPrintable(answers.asked.first()));
    QCOMPARE(list->rowStatus(rowNamed(list, QStringLiteral("notes.txt"), true)), QStringLiteral("将被替换"));
    // Clicking the disc row's button marks old.txt to be hidden.
    QTest::mouseClick(rowButtonOf(list, rowNamed(list, QStringLiteral("old.txt"), true)), Qt::LeftButton);
    QCOMPARE(list->rowStatus(rowNamed(list, QStringLiteral("old.txt"), true)), QStringLiteral("将隐藏"));
    // The capacity bar notes that a hidden file still takes space.
    QVERIFY2(list->capacityBar()->text().contains(QStringLiteral("仍占用空间")), qPrintable(list->capacityBar()->text()));
    QTRY_VERIFY(!panel.isCounting());
    QCOMPARE(burn(), QStringLiteral("刻录成功！校验通过"));
    // Keeping both renames the new folder to "photos (2)", reported on its list row.
    QCOMPARE(list->rowStatus(rowNamed(list, QStringLiteral("photos"), false)), QStringLiteral("刻录成功！已改名为 photos (2)"));
    // Directories are keyed with a trailing slash; old.txt is absent because it was hidden, and
    // notes.txt now holds the second content.
    const QMap<QString, QByteArray> second{{QStringLiteral("photos/"), {}},
                                           {QStringLiteral("photos/a.jpg"), QByteArray(90000, 'a')},
                                           {QStringLiteral("photos (2)/"), {}},
                                           {QStringLiteral("photos (2)/b.jpg"), QByteArray(70000, 'b')},
                                           {QStringLiteral("notes.txt"), "second\n"}};
    QCOMPARE(filesOnDisc(drive), second);

    // The disc as it is now, listed again; a last file, and the disc closed.
    QTRY_VERIFY(rowNamed(list, QStringLiteral("photos (2)"), true) >= 0);
    QTest::mouseClick(panel.findChild<ListActionBar *>()->clearButton(), Qt::LeftButton);
    panel.onDragAndDrop({QUrl::fromLocalFile(last)});
    // The last burn closes the disc.
    param->closeBox()->setChecked(true);
    QTRY_VERIFY(!panel.isCounting());
    QCOMPARE(burn(), QStringLiteral("刻录成功！校验通过"));
    QMap<QString, QByteArray> third = second;
    third.insert(QStringLiteral("last.txt"), "last\n");
    QCOMPARE(filesOnDisc(drive), third);
    // The close option has no effect on the rewritable medium, so the closed-disc checks apply
    // only to CD-R.
    if (medium == Medium::DvdPlusRwEmpty)
        return; // a rewritable disc is never closed
    // Closed: its files still listed, read-only, and the new one no longer asked about.
    QTRY_COMPARE(panel.discFiles().state, jobs::DiscFiles::State::Refused);
    QVERIFY(panel.discFiles().readOnly);
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->rowStatus(rowNamed(list, QStringLiteral("last.txt"), true)), QStringLiteral("已在光盘上（只读）"));
    // Collects any question asked; a closed disc must ask none about the repeated notes.txt.
    Answers none;
    panel.onDragAndDrop({QUrl::fromLocalFile(notes2)});
    QVERIFY(none.asked.isEmpty());
    QTRY_VERIFY(!panel.isCounting());
    // Drains earlier messages so only the refusal from this click is seen.
    takeMessages();
    QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    QStringList said;
    // The comma expression appends new messages and then tests for any, so the retry waits until
    // one arrives.
    QTRY_VERIFY((said += takeMessages(), !said.isEmpty()));
    QCOMPARE(said, QStringList{QStringLiteral("请插入空白光盘！\n这张光盘已关闭，不能再添加文件")});
}

// A disc with only UDF on it (as Windows' live file system leaves a DVD+RW): its files
// are listed, read-only, the room bar says why nothing can be added, and a burn is
// refused before the drive writes.
void TestDataPage::udfOnlyDiscListedReadOnly()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::DvdPlusRwEmpty);
    file(QStringLiteral("udfonly/photos/a.jpg"), QByteArray(40000, 'a'));
    file(QStringLiteral("udfonly/notes.txt"), "notes\n");
    const QString image = m_dir.filePath(QStringLiteral("udfonly.img"));
    // Builds an image carrying both an ISO 9660 volume and UDF from the udfonly folder.
    media::runTool(QStringLiteral("genisoimage"), {QStringLiteral("-quiet"), QStringLiteral("-udf"), QStringLiteral("-o"), image,
                                                   m_dir.filePath(QStringLiteral("udfonly"))});
    {
        // Its ISO 9660 volume taken away: the UDF recognition sequence begins at 16.
        QFile f(image);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Reads 16 sectors of 2048 bytes starting at byte 32768 (sector 16), where the volume
        // descriptors begin.
        QByteArray area = (f.seek(16 * 2048), f.read(16 * 2048));
        const int bea = area.indexOf("BEA01");
        // bea must be above 0 because the copy starts one byte earlier, at the descriptor's
        // leading byte.
        QVERIFY(bea > 0);
        // Copies the sector holding BEA01 over sector 16, so the UDF sequence starts where the ISO
        // 9660 descriptors were.
        QVERIFY(f.seek(16 * 2048) && f.write(area.mid(bea - 1, 2048)) == 2048);
    }
    const DriveRef drive = driveAt(fixture.node(0));
    // Puts the altered image on the simulated DVD+RW before the page opens.
    QCOMPARE(writeImageToDrive(image, drive), Result::Ok);

    DataDiscPage panel(nullptr);
    panel.show();
    FileListArea *list = panel.list();
    QVERIFY(panel.list()->settings()->driveCombo()->selectDrive(DriveModel::current()->find(fixture.node(0))));
    QTRY_COMPARE(panel.discFiles().state, jobs::DiscFiles::State::Refused);
    QVERIFY(panel.discFiles().readOnly);
    // Two rows: the folder photos and the file notes.txt, both from the disc.
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->discName(0), QStringLiteral("photos"));
    QCOMPARE(list->rowStatus(1), QStringLiteral("已在光盘上（只读）"));
    // Read-only disc rows get a disabled action button, so nothing can be hidden or replaced.
    QVERIFY(!rowButtonOf(list, 0)->isEnabled());
    QVERIFY2(list->capacityBar()->text().contains(QStringLiteral("只有 UDF 文件系统")), qPrintable(list->capacityBar()->text()));

    panel.onDragAndDrop({QUrl::fromLocalFile(file(QStringLiteral("udfonly-new.txt"), "new\n"))});
    QTRY_VERIFY(!panel.isCounting());
    // Disc contents before the attempt; an unchanged snapshot afterwards shows the drive wrote
    // nothing.
    const QMap<QString, QByteArray> before = filesOnDisc(drive);
    takeMessages();
    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    QStringList said;
    QTRY_VERIFY((said += takeMessages(), !said.isEmpty()));
    QVERIFY2(said.first().startsWith(QStringLiteral("请插入空白光盘！\n这张光盘只有 UDF 文件系统")), qPrintable(said.first()));
    QCOMPARE(filesOnDisc(drive), before);
}

#include "tst_datapage.moc"
