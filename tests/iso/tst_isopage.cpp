/*
 * Drives the ISO page through its widgets as a user would. Folders are dropped on it, and the
 * submit button is clicked once to start a job and again to stop one. The confirmation box is
 * answered by a 20 ms timer that polls for the active modal box. Results are read back from row
 * status, tone, detail and tooltips, the open-folder icon, the files left in the output folder and
 * the messages takeMessages returns. initTestCase runs first, pointing user folders into m_dir and
 * loading resources, paths, format lists and layout. The label test reads the made image back with
 * pycdlib through /usr/bin/python3.
 */
#include "app/formats.h"
#include "ui/icons.h"
#include "ui/metrics.h"
#include "ui/style.h"
#include "app/paths.h"
#include "shell/startup.h"
#include "pages/isopage.h"
#include "support/guisupport.h"
#include "support/testsupport.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "widgets/listactionbar.h"
#include "widgets/settingwidgets.h"

#include <QPushButton>
#include <QTextEdit>
#include <QLabel>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QAbstractButton>
#include <functional>
#include <QtTest>

// The ISO tab as a user drives it.
class TestIsoPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyListIsRefused();
    void threeFoldersSecondFails();
    void dropAddsFoldersOnly();
    void stoppedRowsSayCancelled();
    void cancelDuringTheFirstOfTwo();
    void cancelAnsweredAfterTheEnd();
    void labelAndFileSystem_data();
    void labelAndFileSystem();

private:
    // Lives for the whole run, so all tests share it. Each test writes to its own output
    // subfolder, and the label test uses one per data row.
    QTemporaryDir m_dir;
};

void TestIsoPage::initTestCase()
{
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    initPaths();
    fillFormatLists();
    applyLayout(ScreenLayout::NormalLow);
}

// QIcon has no equality operator, so icons are compared by their rendered 32×32 pixels.
static QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(32, 32).toImage();
}

void TestIsoPage::emptyListIsRefused()
{
    IsoPage panel(nullptr);
    panel.show();
    // The add-file button stays hidden on this page, and the output path starts at
    // defaultOutputDir. Submitting an empty list yields exactly one message.
    QVERIFY(!panel.operationBar()->addFileButton()->isVisible());
    QCOMPARE(panel.list()->settings()->exportWidget()->text(), defaultOutputDir);
    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请添加要制作的文件夹！")});
}

void TestIsoPage::threeFoldersSecondFails()
{
    const QString out = m_dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    QStringList folders;
    for (const char *name : {"first", "second", "third"}) {
        const QString folder = m_dir.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(folder));
        QFile f(folder + QStringLiteral("/note.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name);
        folders << folder;
    }
    IsoPage panel(nullptr);
    panel.show();
    panel.list()->settings()->exportWidget()->setPath(out);
    QList<QUrl> urls;
    for (const QString &f : folders)
        urls << QUrl::fromLocalFile(f);
    panel.onDragAndDrop(urls);
    QCOMPARE(panel.list()->table()->rowCount(), 3);
    // The folder is deleted after it was added but before the job starts, so only row 1 can fail.
    QVERIFY(QDir(folders[1]).removeRecursively()); // gone before the job reaches it

    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    QVERIFY(panel.isBusy());
    // While busy, this call must leave all three rows and produce the single wait message checked
    // below.
    panel.clearTable(); // refused while the job runs
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), 30000);
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请等待程序执行完成！")});
    QCOMPARE(panel.list()->table()->rowCount(), 3);

    // Each image made says the size it came to.
    const auto made = [&](const char *name) {
        return QStringLiteral("ISO制作完成！（%1）")
            .arg(FileListArea::bytesText(QFileInfo(out + QLatin1Char('/') + QLatin1String(name)).size()));
    };
    const QStringList expected{made("first.iso"), QStringLiteral("ISO制作失败！"), made("third.iso")};
    const QImage enabled = iconImage(ui::icon(QStringLiteral("open_folder")));
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(panel.list()->rowStatus(row), expected[row]);
        // Column 4 holds the open-folder button. Its icon matches the enabled one on rows that
        // made an image, not on failed row 1.
        auto *open = panel.list()->table()->cellWidget(row, 4)->findChild<QPushButton *>(QStringLiteral("openFolderButton"));
        QCOMPARE(iconImage(open->icon()) == enabled, row != 1);
    }
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/first.iso")));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/third.iso")));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("/second.iso")));
    // The failed row says why when the pointer rests on it.
    auto *status = panel.list()->table()->cellWidget(1, 3);
    QVERIFY(status);
    QString detail = status->toolTip();
    for (QLabel *label : status->findChildren<QLabel *>())
        detail += label->toolTip();
    QVERIFY2(detail.contains(QStringLiteral("文件夹已不存在")), qPrintable(detail));

    // The same folders again: the new images get the time-stamped name.
    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), 30000);
    // entryList sorts by name and '.' sorts before '_', so "first.iso" comes first and the new
    // name, "first_" plus six digits, comes last.
    const QStringList firsts = QDir(out).entryList({QStringLiteral("first*.iso")});
    QCOMPARE(firsts.size(), 2);
    QVERIFY(QRegularExpression(QStringLiteral("^first_\\d{6}\\.iso$")).match(firsts.last()).hasMatch());
}

void TestIsoPage::dropAddsFoldersOnly()
{
    IsoPage panel(nullptr);
    const QString folder = m_dir.filePath(QStringLiteral("dropped"));
    QVERIFY(QDir().mkpath(folder));
    QFile f(m_dir.filePath(QStringLiteral("loose.mp4")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The loose file is refused with one message naming it. The folder dropped twice is listed
    // twice, so duplicates are not merged.
    panel.onDragAndDrop({QUrl::fromLocalFile(f.fileName()), QUrl::fromLocalFile(folder), QUrl::fromLocalFile(folder)});
    QCOMPARE(panel.list()->paths(), (QStringList{folder, folder}));
    // The file is named, with where files do go.
    const QStringList messages = takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QStringLiteral("loose.mp4")), qPrintable(messages.first()));
    // No job runs, so clearTable is accepted here even though the panel was never shown.
    panel.clearTable();
    QCOMPARE(panel.list()->table()->rowCount(), 0);
}

// A row the job stopped reads "已取消", not a failure; a real failure reads as one.
void TestIsoPage::stoppedRowsSayCancelled()
{
    IsoPage panel(nullptr);
    const QString one = m_dir.filePath(QStringLiteral("stopped-1")), two = m_dir.filePath(QStringLiteral("stopped-2"));
    QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));
    panel.onDragAndDrop({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)});
    QCOMPARE(panel.list()->table()->rowCount(), 2);
    // onItemEnded is called directly, with no job behind it. The result's third field becomes the
    // row detail and the last is a count; a later call on the same row replaces its status and
    // tone.
    panel.onItemEnded(0, jobs::ItemResult{jobs::Status::Cancelled, {}, {}, 0});
    panel.onItemEnded(1, jobs::ItemResult{jobs::Status::Failed, {}, QStringLiteral("源文件夹不存在"), 0});
    QCOMPARE(panel.list()->rowStatus(0), QStringLiteral("已取消"));
    QCOMPARE(panel.list()->rowTone(0), FileListArea::Tone::Neutral);
    QCOMPARE(panel.list()->rowStatus(1), QStringLiteral("ISO制作失败！"));
    QCOMPARE(panel.list()->rowTone(1), FileListArea::Tone::Failure);
    QCOMPARE(panel.list()->rowDetail(1), QStringLiteral("源文件夹不存在"));
    // Made, with names Windows shows shortened: amber, said once at the end with the count.
    panel.onItemEnded(0, jobs::ItemResult{jobs::Status::SucceededWithNotes, QStringLiteral("完成，2 个文件名已缩短"),
                                          QStringLiteral("在 Windows 中显示为："), 2});
    QCOMPARE(panel.list()->rowTone(0), FileListArea::Tone::Warning);
    // Ending the whole run with empty text still yields exactly one message here.
    panel.onTotalDone(QString());
    QCOMPARE(takeMessages().size(), 1);
}

// Answers the panel's question with button once ready() holds; true once answered.
static std::function<bool()> answerWhen(const QString &button, std::function<bool()> ready)
{
    // Only a QMessageBox counts as an active modal box. Until one is present and ready() holds,
    // this returns false so the timer polls again. Each button whose text equals button is
    // clicked, and the result is true even if none matched.
    return [button, ready] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !ready())
            return false;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == button)
                b->click();
        return true;
    };
}

// Stopped while the first of two folders is copied (a film of 600 MB in it): the job
// ends at once, both rows say cancelled and no image is left behind.
void TestIsoPage::cancelDuringTheFirstOfTwo()
{
    const QString out = m_dir.filePath(QStringLiteral("out-cancel"));
    const QString first = m_dir.filePath(QStringLiteral("film")), second = m_dir.filePath(QStringLiteral("notes"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(first) && QDir().mkpath(second));
    QFile film(first + QStringLiteral("/film.mkv"));
    // resize makes the film without writing its data. 600 × 1024 × 1024 = 629,145,600 bytes, which
    // the status shows as 629 MB in millions of bytes.
    QVERIFY(film.open(QIODevice::WriteOnly) && film.resize(qint64(600) * 1024 * 1024));
    film.close();
    QFile note(second + QStringLiteral("/note.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly) && note.write("n") == 1);
    note.close();
    IsoPage panel(nullptr);
    panel.show();
    panel.list()->settings()->exportWidget()->setPath(out);
    panel.onDragAndDrop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});

    StartButton *submit = panel.list()->settings()->submitButton();
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(panel.isBusy());
    // While the film is copied its row says how much of the image is written, of its size.
    QTRY_VERIFY_WITH_TIMEOUT(panel.list()->rowStatus(0).contains(QLatin1Char('%')), 10000);
    QVERIFY2(QRegularExpression(QStringLiteral("^ISO制作中 \\d+%（[0-9.]+ MB / 629 MB）$"))
                 .match(panel.list()->rowStatus(0)).hasMatch(),
             qPrintable(panel.list()->rowStatus(0)));
    bool answered = false;
    // The expected button text goes through the same translation context, so it matches in the
    // current language.
    const auto answer = answerWhen(QCoreApplication::translate("Velmora", "确定"), [] { return true; });
    QTimer watcher;
    // The click below blocks inside the question's own event loop, and this timer still fires
    // there. The || stops calling answer once it has succeeded.
    connect(&watcher, &QTimer::timeout, [&] { answered = answered || answer(); });
    watcher.start(20);
    QTest::mouseClick(submit, Qt::LeftButton); // the same button stops the job, after a question
    // mouseClick returns only after the box has closed, so the answer must already have been
    // given.
    QVERIFY(answered);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), 5000);
    const QString cancelled = QCoreApplication::translate("Velmora", "已取消");
    QCOMPARE(panel.list()->rowStatus(0), cancelled);
    QCOMPARE(panel.list()->rowStatus(1), cancelled);
    // Hidden files are listed too, so neither a partial image nor a temporary file may remain.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The job ends while its cancel question is open; answering yes afterwards stops
// nothing and breaks nothing.
void TestIsoPage::cancelAnsweredAfterTheEnd()
{
    const QString out = m_dir.filePath(QStringLiteral("out-late"));
    const QString folder = m_dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(folder));
    QFile f(folder + QStringLiteral("/a.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("a") == 1);
    f.close();
    IsoPage panel(nullptr);
    panel.show();
    panel.list()->settings()->exportWidget()->setPath(out);
    panel.onDragAndDrop({QUrl::fromLocalFile(folder)});

    StartButton *submit = panel.list()->settings()->submitButton();
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(panel.isBusy());
    QElapsedTimer sinceEnd;
    bool answered = false;
    // Yes, a while after the job has ended and its worker is gone.
    const auto answer = answerWhen(QCoreApplication::translate("Velmora", "确定"), [&] {
        if (panel.isBusy())
            return false;
        if (!sinceEnd.isValid())
            sinceEnd.start();
        return sinceEnd.elapsed() > 300;
    });
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] { answered = answered || answer(); });
    watcher.start(20);
    // If a box is still open after 30 s it is rejected, which lets the blocking click below
    // return.
    QTimer::singleShot(30000, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject(); // never hang the suite
    });
    // Clicking while busy opens the cancel question, which is answered only after the job ended.
    // The image and the success status must survive that late yes.
    QTest::mouseClick(submit, Qt::LeftButton);
    QVERIFY(answered);
    QVERIFY(!panel.isBusy());
    QVERIFY(QFileInfo::exists(out + QStringLiteral("/small.iso")));
    QCOMPARE(panel.list()->rowStatus(0), QStringLiteral("ISO制作完成！（%1）")
                                             .arg(FileListArea::bytesText(QFileInfo(out + QStringLiteral("/small.iso")).size())));
}

QTEST_MAIN(TestIsoPage)
void TestIsoPage::labelAndFileSystem_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("choice");   // the file-system combo's row
    QTest::addColumn<QString>("joliet"); // the label Windows shows
    QTest::addColumn<QString>("iso");    // ISO 9660's own, in d-characters
    QTest::addColumn<bool>("udf");
    // The two Chinese characters and the space each become an underscore in the ISO label, giving
    // "___2026", while Joliet keeps the name as typed. A long name is cut to its first 16
    // characters in both labels, and combo row 1 adds UDF.
    QTest::newRow("the folder's name by default") << "zh_CN" << "相册 2026" << "" << 0 << "相册 2026" << "___2026" << false;
    QTest::newRow("a long name cut to 16") << "en" << "Holiday photos from the summer" << "" << 0
                                           << "Holiday photos f" << "HOLIDAY_PHOTOS_F" << false;
    QTest::newRow("the label typed, with UDF") << "en" << "docs" << "Backup Dec" << 1 << "Backup Dec" << "BACKUP_DEC" << true;
}

// What the image is called when opened, and the file systems the choice says.
void TestIsoPage::labelAndFileSystem()
{
    QFETCH(QString, language);
    QFETCH(QString, folder);
    QFETCH(QString, typed);
    QFETCH(int, choice);
    QFETCH(bool, udf);
    // Held for the whole test, so the page is built and labelled in the row's language.
    InterfaceLanguage speaking(language);
    const QString source = m_dir.filePath(QStringLiteral("labelled/") + folder);
    // One output folder per data row, so exactly one image is expected in it.
    const QString out = m_dir.filePath(QStringLiteral("labelled-out/") + QLatin1String(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(source) && QDir().mkpath(out));
    QFile note(source + QStringLiteral("/note.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly) && note.write("n") == 1);
    note.close();
    IsoPage panel(nullptr);
    panel.show();
    panel.list()->settings()->exportWidget()->setPath(out);
    QCOMPARE(panel.list()->settings()->fileSystemCombo()->count(), 2); // two things that differ
    // An empty label shows the folder's name as a hint, in the hint's colour, not as a label.
    QCOMPARE(panel.list()->settings()->labelEdit()->palette().color(QPalette::PlaceholderText),
             style::colour(QStringLiteral("text-hint")));
    panel.list()->settings()->fileSystemCombo()->setCurrentIndex(choice);
    // An empty typed string enters nothing, and the label then falls back to the folder's name.
    QTest::keyClicks(panel.list()->settings()->labelEdit(), typed);
    panel.onDragAndDrop({QUrl::fromLocalFile(source)});
    QTest::mouseClick(panel.list()->settings()->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isBusy(), 30000);
    const QStringList images = QDir(out).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 1);
    // Read by pycdlib: both volume descriptors' labels, and whether UDF is there.
    QProcess reader;
    // The script prints three lines: the Joliet label decoded from UTF-16BE, the primary
    // descriptor's label, and True or False for UDF. rstrip drops the space padding these fields
    // carry.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import pycdlib,sys\n"
                                 "p=pycdlib.PyCdlib(); p.open(sys.argv[1])\n"
                                 "print(p.joliet_vd.volume_identifier.decode('utf-16-be').rstrip())\n"
                                 "print(p.pvd.volume_identifier.decode().rstrip())\n"
                                 "print(p.has_udf())\n"),
                  out + QLatin1Char('/') + images.first()});
    QVERIFY(reader.waitForFinished(30000));
    const QStringList said = QString::fromUtf8(reader.readAllStandardOutput()).split(QLatin1Char('\n'));
    // The final newline leaves an empty fourth element, so at least three are needed. On failure
    // the script's stderr is shown.
    QVERIFY2(said.size() >= 3, qPrintable(QString::fromUtf8(reader.readAllStandardError())));
    QTEST(said.at(0), "joliet");
    QTEST(said.at(1), "iso");
    QCOMPARE(said.at(2), udf ? QStringLiteral("True") : QStringLiteral("False"));
}

#include "tst_isopage.moc"
