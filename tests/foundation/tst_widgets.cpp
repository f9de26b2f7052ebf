/*
 * Exercises the shared page widgets through their public calls and, where a result depends on
 * layout or events, through real widgets that are shown on screen. initTestCase loads resources,
 * format lists and the NormalLow layout once, so later size checks against numberColumnSize and
 * the dialog sizes use that layout. makeFile builds real files of a chosen size under one
 * temporary folder that every case shares, so cases keep apart by their relative names.
 * Data-driven cases pair a _data table with a checking slot that compares through QTEST against
 * the named columns. FileListArea cases build their area with makeArea under a stack-owned owner
 * widget.
 */
#include "app/formats.h"
#include "ui/metrics.h"
#include "shell/startup.h"
#include "widgets/tableprogressoverlay.h"
#include "widgets/droparea.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/filelistarea.h"
#include "widgets/messagedialog.h"
#include "widgets/filetable.h"
#include "jobs/jobrunner.h"
#include "widgets/progressdialog.h"
#include "widgets/capacitybar.h"
#include "ui/style.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QScreen>
#include <QGuiApplication>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include "widgets/openplace.h"
#include "support/guisupport.h"

#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QtTest>

// Drag events cannot be sent through QApplication without a drag in progress;
// the handlers are reached directly instead.
class DropZoneProbe : public DropArea
{
public:
    // Built with an empty string and no parent, so each case keeps the probe on its own stack.
    DropZoneProbe() : DropArea(QString(), nullptr) {}
    using DropArea::dragEnterEvent;
    using DropArea::dropEvent;
};

// The shared building blocks every task page is made of.
class TestWidgets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void addressShownWhenNothingOpensIt();
    void dropAcceptance_data();
    void dropAcceptance();
    void dropEmitsEverything();
    void dropZoneClick();
    void rowsAppendRemoveRenumber();
    void rowsMoved_data();
    void rowsMoved();
    void deleteKeepsThePlace();
    void sizeText_data();
    void sizeText();
    void bytesText_data();
    void bytesText();
    void progressWords_data();
    void progressWords();
    void isoRowsCarryPathAndOpenButton();
    void progressDialogPrepareFinish();
    void cancelAfterTheEndStopsNothing();
    void messageDialog();
    void progressOverlay();
    void exportPath();
    void sheetNames_data();
    void sheetNames();
    void statesRecolour();

private:
    QString makeFile(const QString &relative, qint64 size = 0);
    // One temporary folder for the whole run; files made by makeFile stay until the test object
    // goes, so cases must use distinct relative paths or share the same file on purpose.
    QTemporaryDir m_dir;
};

// Runs once before every case: the NormalLow layout set here is the one the column widths and the
// dialog sizes are compared against; messageDialog switches to Compact only around one constructor
// and puts NormalLow back.
void TestWidgets::initTestCase()
{
    initVelmoraResources();
    fillFormatLists();
    applyLayout(ScreenLayout::NormalLow);
    QVERIFY(m_dir.isValid());
}

// Makes the parent folders first, then opens the file for writing, which truncates an existing
// one, and sets its length with resize; on a failed open or resize it returns an empty string
// instead of the path.
QString TestWidgets::makeFile(const QString &relative, qint64 size)
{
    const QString path = m_dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return QString();
    return path;
}

void TestWidgets::dropAcceptance_data()
{
    // Relative paths made under the test's folder; a trailing / is a folder, a leading
    // "missing:" a path that does not exist, "web:" an address on the network.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("accepted");
    // The page names what it cannot use, so anything of this computer's is taken in.
    QTest::newRow("mp4 file") << QStringList{"a/clip.mp4"} << true;
    QTest::newRow("text file") << QStringList{"e/notes.txt"} << true;
    QTest::newRow("no suffix") << QStringList{"c/readme"} << true;
    // The folder holds no media itself, only a subfolder does; dropAcceptance makes
    // h/dir/sub/track.mp3 before building the URLs, so the folder exists when this row runs.
    QTest::newRow("folder, media only in a subfolder") << QStringList{"h/dir/"} << true;
    // Nothing is created for this entry once its prefix is stripped, so the local URL names a file
    // that is not there.
    QTest::newRow("file gone meanwhile") << QStringList{"missing:x/gone.mp4"} << false;
    QTest::newRow("address on the network") << QStringList{"web:clip.mp4"} << false;
    // One local file among the URLs is enough for the whole drop to be taken in, even next to a
    // network address.
    QTest::newRow("one of them local") << QStringList{"web:clip.mp4", "f/song.flac"} << true;
}

void TestWidgets::dropAcceptance()
{
    QFETCH(QStringList, files);
    // Made for every row, not only the folder row; later calls simply recreate the same empty
    // file.
    makeFile(QStringLiteral("h/dir/sub/track.mp3"));
    QList<QUrl> urls;
    for (const QString &f : files) {
        // f.mid(4) drops the four characters of web:, so web:clip.mp4 becomes an https address
        // ending in clip.mp4, and mid(8) drops missing: in the same way; an entry with a trailing
        // slash is chopped and used as a folder path directly, without makeFile.
        if (f.startsWith(QLatin1String("web:")))
            urls << QUrl(QStringLiteral("https://example.invalid/") + f.mid(4));
        else if (f.startsWith(QLatin1String("missing:")))
            urls << QUrl::fromLocalFile(m_dir.filePath(f.mid(8)));
        else
            urls << QUrl::fromLocalFile(f.endsWith(QLatin1Char('/')) ? m_dir.filePath(f.chopped(1)) : makeFile(f));
    }
    // The free function and the widget must agree, so both are checked against the same accepted
    // column.
    QTEST(dropUrlsQualify(urls), "accepted");

    // Through the widget: the drag-enter event is accepted exactly then.
    DropZoneProbe zone;
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted; ignoring it first means an accepted result can only come
    // from dragEnterEvent itself.
    enter.ignore();
    zone.dragEnterEvent(&enter);
    QTEST(enter.isAccepted(), "accepted");
}

void TestWidgets::dropEmitsEverything()
{
    DropZoneProbe zone;
    // The spy records each emission of the signal with its URL list as the first argument.
    QSignalSpy spy(&zone, &DropArea::drapAndDrop);
    const QList<QUrl> urls{QUrl::fromLocalFile(makeFile(QStringLiteral("z/a.mp4"))),
                           QUrl::fromLocalFile(makeFile(QStringLiteral("z/b.txt"))),
                           QUrl(QStringLiteral("https://example.invalid/c.mp3"))};
    QMimeData mime;
    mime.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    zone.dropEvent(&drop);
    // Exactly one emission carrying all three URLs in their order, the text file and the network
    // address included: the drop hands over everything it was given.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QList<QUrl>>(), urls);
}

void TestWidgets::dropZoneClick()
{
    DropArea zone(QString(), nullptr);
    zone.resize(600, 400);
    zone.show();
    QVERIFY(QTest::qWaitForWindowExposed(&zone));
    QSignalSpy spy(zone.content(), &DropAreaPrompt::clicked);
    // Two presses, one on the text label and one at a corner of the prompt itself, must each give
    // a clicked signal, so a press anywhere on the prompt counts.
    QTest::mousePress(zone.content()->textLabel(), Qt::LeftButton);
    QTest::mousePress(zone.content(), Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(spy.count(), 2);
    // Built with an empty string, the prompt's note label stays empty.
    QVERIFY(zone.content()->noteLabel()->text().isEmpty());
}

// Five header titles; column 4 is the one whose cell widget holds a row's buttons in the cases
// below, and the 1400 by 700 size leaves room for the fixed column widths checked later.
static FileListArea *makeArea(QWidget *owner)
{
    auto *area = new FileListArea({"编号", "文件名", "文件大小", "刻录结果", "操作"},
                                  new QWidget, owner);
    area->resize(1400, 700);
    return area;
}

void TestWidgets::rowsMoved_data()
{
    // Four rows a b c d; a move as the user makes it, and the order after.
    QTest::addColumn<QString>("how");  // "move": moveRow(from, to); "keys": Ctrl+Up/Down on from
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");       // the gap it goes into; for keys +1 down, -1 up
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("selected");
    // With moveRow the to value is a gap index: gap 4 lies after d, so taking a from the front
    // gives bcda, with the moved row, now at index 3, selected.
    QTest::newRow("first to the end") << "move" << 0 << 4 << "bcda" << 3;
    QTest::newRow("last to the top") << "move" << 3 << 0 << "dabc" << 0;
    // Gap 2 lies directly after row 1, so moving b there leaves abcd and the selection on b.
    QTest::newRow("into its own place") << "move" << 1 << 2 << "abcd" << 1;
    QTest::newRow("Ctrl+Down") << "keys" << 1 << 1 << "acbd" << 2;
    // Row 0 has nothing above it, so Ctrl+Up leaves both the order and the selection as they were.
    QTest::newRow("Ctrl+Up on the first") << "keys" << 0 << -1 << "abcd" << 0;
    // Ctrl+Up on row 3 swaps d with c, and the selection follows d up to row 2.
    QTest::newRow("Ctrl+Up") << "keys" << 3 << -1 << "abdc" << 2;
}

// A moved row takes everything of its own along: its result, its buttons (which still
// act on it), its facts.
void TestWidgets::rowsMoved()
{
    QFETCH(QString, how);
    QFETCH(int, from);
    QFETCH(int, to);
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    owner.show();
    area->showTable();
    area->setRowsMovable(true);
    QHash<QString, QPushButton *> deletes;
    for (const char *name : {"a", "b", "c", "d"}) {
        const QString path = makeFile(QStringLiteral("moved/%1.mp3").arg(QLatin1String(name)), 10);
        // appendRow returns the row's buttons; each delete button is kept under its file's letter
        // so that, after the move, rowOf and removeRowOf can be checked against the row it went
        // with.
        deletes.insert(QLatin1String(name), area->appendRow(path, FileListArea::Detail::PlayingTime, false).del);
    }
    for (int row = 0; row < 4; ++row) {
        // Durations of 61000, 122000, 183000 and 244000 ms, and statuses s0 to s3, tie each value
        // to the row's original index so it can be traced after the move.
        area->setRowDuration(row, 61000 * (row + 1));
        area->setRowStatus(row, QStringLiteral("s%1").arg(row), FileListArea::Tone::Warning);
        // An extra button per row checks that the cell widgets in column 4 travel with their rows
        // and are not left behind.
        area->addRowButton(row, QStringLiteral("subtitles"), QStringLiteral("extra"), QStringLiteral("x"));
    }
    if (how == QLatin1String("move")) {
        area->moveRow(from, to);
    } else {
        // The key press acts on the row made current here; column 1 is used only to pick the row.
        area->table()->setCurrentCell(from, 1);
        QTest::keyClick(area->table(), to > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::ControlModifier);
    }
    QString order;
    for (int row = 0; row < 4; ++row) {
        const QString name = QFileInfo(area->rowPath(row)).baseName();
        order += name;
        // The first letter of the base name gives the original index, a as 0 through d as 3; the
        // row now holding c, for example, must show s2, 183000 ms and the playing-time text for
        // 183000.
        const int was = name.at(0).unicode() - 'a';
        // Numbers in column 0 are renewed after a move, always 1 to 4 from the top, whatever order
        // the files are in.
        QCOMPARE(area->table()->item(row, 0)->text(), QString::number(row + 1));
        QCOMPARE(area->rowStatus(row), QStringLiteral("s%1").arg(was));
        QCOMPARE(area->rowDuration(row), qint64(61000 * (was + 1)));
        QCOMPARE(area->table()->item(row, 2)->text(), FileListArea::playingTimeText(61000 * (was + 1)));
        QCOMPARE(area->rowOf(deletes.value(name)), row);
        QVERIFY(area->table()->cellWidget(row, 4)->findChild<QPushButton *>(QStringLiteral("extra")));
    }
    QTEST(order, "order");
    QTEST(area->table()->currentRow(), "selected");
    // Its delete button takes it, wherever it went.
    QVERIFY(area->removeRowOf(deletes.value(QStringLiteral("a"))));
    QStringList left;
    // order was already checked above; QString::remove changes it in place, so bcda becomes bcd
    // and the expected list is b.mp3, c.mp3, d.mp3.
    for (const QChar name : order.remove(QLatin1Char('a')))
        left << name + QStringLiteral(".mp3");
    QCOMPARE(listedNames(area), left);
}

// The user deletes a row far down a long list: the view stays where it was, and the row
// that took the deleted one's place is selected, for the next Delete.
void TestWidgets::deleteKeepsThePlace()
{
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    owner.show();
    area->showTable();
    QList<QPushButton *> deletes;
    for (int i = 0; i < 40; ++i)
        deletes << area->appendRow(makeFile(QStringLiteral("place/%1.mp4").arg(i), 1), FileListArea::Detail::FileSize, false).del;
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    area->table()->setCurrentCell(30, 1);
    area->table()->scrollToItem(area->table()->item(30, 1));
    // Lets the scroll request and the layout settle before the scroll bar's value is read and
    // compared.
    QCoreApplication::processEvents();
    const int scroll = area->table()->verticalScrollBar()->value();
    QVERIFY(scroll > 0);
    QVERIFY(area->removeRowOf(deletes[30]));
    QCOMPARE(area->table()->currentRow(), 30);
    // Base name 31 shows that the row now at index 30 is the next file, not the deleted one left
    // in place.
    QCOMPARE(QFileInfo(area->rowPath(30)).baseName(), QStringLiteral("31"));
    QCOMPARE(area->table()->verticalScrollBar()->value(), scroll);
    // A row above the selected one: the selection stays on its file.
    QVERIFY(area->removeRowOf(deletes[2]));
    // Removing row 2 moves file 31 up to index 29; the selection follows the file, not the index.
    QCOMPARE(QFileInfo(area->rowPath(area->table()->currentRow())).baseName(), QStringLiteral("31"));
}

void TestWidgets::rowsAppendRemoveRenumber()
{
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // With no rows yet, the drop zone is what the area shows.
    QVERIFY(area->dropZone()->isVisible());

    const QString a = makeFile(QStringLiteral("rows/a.mp4"), 10);
    const QString b = makeFile(QStringLiteral("rows/b.mp4"), 20);
    const QString c = makeFile(QStringLiteral("rows/c.mp4"), 30);
    QList<QPushButton *> deletes;
    area->showTable();
    for (const QString &path : {a, b, c, a}) // the same path twice gives two rows
        deletes << area->appendRow(path, FileListArea::Detail::FileSize, false).del;
    QCOMPARE(area->table()->rowCount(), 4);
    QCOMPARE(area->paths(), (QStringList{a, b, c, a}));
    // A new row starts with the area's default status text, checked here on the duplicate row.
    QCOMPARE(area->rowStatus(3), QStringLiteral("未开始"));
    // Rows appended with false as the last argument get no open-folder button;
    // isoRowsCarryPathAndOpenButton shows that true adds one.
    QVERIFY(area->table()->cellWidget(0, 4)->findChild<QPushButton *>(QStringLiteral("openFolderButton")) == nullptr);
    // Events pending from the appends are handled before the first removal.
    QCoreApplication::processEvents();

    QVERIFY(area->removeRowOf(deletes[1])); // row 2 of 4
    QCOMPARE(area->paths(), (QStringList{a, c, a}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(area->table()->item(row, 0)->text(), QString::number(row + 1));
    // Renumbering leaves the name column alone: after b goes, row 1 shows c.mp4.
    QCOMPARE(area->table()->item(1, 1)->text(), QStringLiteral("c.mp4"));

    // A row's own result, given with a reason text and Failure, is not overwritten by
    // setAllStatus; the other rows take the shared text and the tone toneFor gives for Succeeded,
    // which is Success.
    area->setRowOwnResult(1, QStringLiteral("无法转码此文件"), QStringLiteral("why"), FileListArea::Tone::Failure);
    area->setAllStatus(QStringLiteral("刻录成功！"), FileListArea::toneFor(jobs::Status::Succeeded));
    for (int row : {0, 2}) {
        QCOMPARE(area->rowStatus(row), QStringLiteral("刻录成功！"));
        QCOMPARE(area->rowTone(row), FileListArea::Tone::Success);
    }
    QCOMPARE(area->rowStatus(1), QStringLiteral("无法转码此文件")); // its own result stays
    QCOMPARE(area->rowTone(1), FileListArea::Tone::Failure);
    area->setRowStatus(7, QStringLiteral("ignored"), FileListArea::Tone::Neutral); // beyond the table: no crash

    QCoreApplication::processEvents();
    // Removing deletes[3] and then deletes[0] shows each button still finds its row after the rows
    // around it shifted: a c a becomes a c, then c alone.
    QVERIFY(area->removeRowOf(deletes[3]));
    QVERIFY(area->removeRowOf(deletes[0]));
    QCOMPARE(area->paths(), QStringList{c});
    QCoreApplication::processEvents();
    QVERIFY(area->removeRowOf(deletes[2]));
    QCOMPARE(area->table()->rowCount(), 0);
    // With the last row gone, the area goes back to the drop zone and hides the table.
    QVERIFY(area->dropZone()->isVisible());
    QVERIFY(!area->table()->isVisible());

    // Column widths stay put; only the last one stretches.
    QHeaderView *header = area->table()->horizontalHeader();
    // Each of the first four columns matches its metrics size exactly under the NormalLow layout
    // set at the start.
    QCOMPARE(header->sectionSize(0), numberColumnSize().width());
    QCOMPARE(header->sectionSize(1), nameColumnSize().width());
    QCOMPARE(header->sectionSize(2), detailColumnSize().width());
    QCOMPARE(header->sectionSize(3), resultColumnSize().width());
    QVERIFY(header->stretchLastSection());
}

void TestWidgets::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // sizeText divides by 1048576 and always shows two decimals in MB: 3670016 gives 3.50, and
    // 4700000000 gives about 4482.27, still in MB.
    QTest::newRow("empty") << qint64(0) << "0.00 MB";
    QTest::newRow("one MiB") << qint64(1048576) << "1.00 MB";
    QTest::newRow("3.5 MiB") << qint64(3670016) << "3.50 MB";
    QTest::newRow("4.7 GB disc") << qint64(4700000000LL) << "4482.27 MB";
}

void TestWidgets::bytesText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // bytesText counts decimal megabytes with a precision that depends on size: 104448 is 0.104
    // and shows 0.1, 9949999 is 9.949999 and shows 9.9 rather than 10.0, 734003200, exactly 700
    // binary MB, shows 734, and 4700000000 moves up to GB as 4.70.
    QTest::newRow("a small image") << qint64(104448) << "0.1 MB";
    QTest::newRow("under ten") << qint64(9949999) << "9.9 MB";
    QTest::newRow("tens") << qint64(734003200) << "734 MB";
    QTest::newRow("a DVD") << qint64(4700000000LL) << "4.70 GB";
}

void TestWidgets::bytesText()
{
    QFETCH(qint64, bytes);
    QTEST(FileListArea::bytesText(bytes), "text");
}

void TestWidgets::progressWords_data()
{
    using jobs::Activity;
    QTest::addColumn<int>("activity");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("amountTotal");
    QTest::addColumn<quint16>("profile");
    QTest::addColumn<double>("perSecond");
    QTest::addColumn<int>("driveBuffer");
    QTest::addColumn<int>("readAhead");
    QTest::addColumn<qint64>("secondsLeft");
    QTest::addColumn<QString>("words");
    // A -1 in the buffer, read-ahead or seconds column is a value not known, and that part is left
    // out of the words; with no activity the words are empty.
    QTest::newRow("nothing measured") << int(Activity::None) << qint64(5) << qint64(10) << quint16(0) << 0.0 << -1 << -1
                                      << qint64(-1) << "";
    QTest::newRow("a DVD at its start") << int(Activity::Writing) << qint64(0) << qint64(4'380'000'000) << quint16(0x1B)
                                        << 0.0 << -1 << -1 << qint64(-1) << "已写入 0.0 MB / 4.38 GB";
    // 21 880 000 bytes per second is shown both as 21.9 MB/s and as 15.8x; 200 seconds reads as 3
    // minutes 20 seconds, and a drive buffer of 98 adds its part.
    QTest::newRow("a DVD under way") << int(Activity::Writing) << qint64(1'200'000'000) << qint64(4'380'000'000)
                                     << quint16(0x1B) << 21'880'000.0 << 98 << -1 << qint64(200)
                                     << "已写入 1.20 GB / 4.38 GB  ·  15.8x（21.9 MB/秒）  ·  刻录机缓冲 98%  ·  剩余 3 分 20 秒";
    // 3700 seconds is shown as 1 hour 1 minute, the seconds dropped; the read-ahead value 87 adds
    // a part the other rows lack.
    QTest::newRow("growisofs with its ring buffer") << int(Activity::Writing) << qint64(300'000'000)
                                                    << qint64(4'000'000'000) << quint16(0x11) << 5'540'000.0 << 100 << 87
                                                    << qint64(3700)
                                                    << "已写入 300 MB / 4.00 GB  ·  4.0x（5.5 MB/秒）  ·  刻录机缓冲 100%  ·  预读缓冲 87%  ·  剩余 1 小时 1 分";
    // An amount equal to the total switches to a single sentence saying the drive is finishing,
    // without speed, buffers or time.
    QTest::newRow("all sent, the drive finishing") << int(Activity::Writing) << qint64(4'380'000'000)
                                                   << qint64(4'380'000'000) << quint16(0x1B) << 21'880'000.0 << 30 << -1
                                                   << qint64(0) << "已写入 4.38 GB，刻录机正在完成写入";
    // Profile 0 gives no x figure, only the speed in MB/s; 50 000 000 of 700 000 000 are shown as
    // 50 MB of 700 MB.
    QTest::newRow("an image file: no x") << int(Activity::Writing) << qint64(50'000'000) << qint64(700'000'000)
                                         << quint16(0) << 120'000'000.0 << -1 << -1 << qint64(6)
                                         << "已写入 50 MB / 700 MB  ·  120.0 MB/秒  ·  剩余 6 秒";
    QTest::newRow("checking") << int(Activity::Checking) << qint64(2'000'000) << qint64(9'000'000) << quint16(0x09)
                              << 4'000'000.0 << -1 << -1 << qint64(2) << "已校验 2.0 MB / 9.0 MB  ·  4.0 MB/秒  ·  剩余 2 秒";
    // For Converting, amount and total are read as milliseconds of media: 750 000 is 12:30 and 3
    // 725 000 is 1:02:05; perSecond 3200 is shown as 3.2 times real speed and 930 seconds as 15
    // minutes 30 seconds.
    QTest::newRow("converting") << int(Activity::Converting) << qint64(750'000) << qint64(3'725'000) << quint16(0)
                                << 3200.0 << -1 << -1 << qint64(930)
                                << "已转换 12:30 / 1:02:05  ·  3.2 倍实时速度  ·  剩余 15 分 30 秒";
}

// The line under the bar says what the job measures, in the units users know.
void TestWidgets::progressWords()
{
    QFETCH(int, activity);
    // Made from two values, then every field the words depend on is set from the data row.
    jobs::Progress p{1, 2};
    p.activity = jobs::Activity(activity);
    QFETCH(qint64, amount);
    QFETCH(qint64, amountTotal);
    p.amount = amount;
    p.amountTotal = amountTotal;
    QFETCH(quint16, profile);
    p.profile = profile;
    QFETCH(double, perSecond);
    p.perSecond = perSecond;
    QFETCH(int, driveBuffer);
    p.driveBuffer = driveBuffer;
    QFETCH(int, readAhead);
    p.readAhead = readAhead;
    QFETCH(qint64, secondsLeft);
    p.secondsLeft = secondsLeft;
    QTEST(ProgressDialog::progressWords(p), "words");
    // And in the dialog, while the job runs; the result's own line after it.
    ProgressDialog dialog(nullptr);
    // prepare starts a job view; after finish the result line stays, and a later setProgress no
    // longer replaces it, as the last checks show.
    dialog.prepare();
    dialog.setProgress(p);
    QTEST(dialog.detailLabel()->text(), "words");
    // Empty words, as in the row where nothing is measured, leave the detail label hidden.
    QCOMPARE(dialog.detailLabel()->isVisibleTo(&dialog), !dialog.detailLabel()->text().isEmpty());
    dialog.finish(jobs::Status::Succeeded, QStringLiteral("实际写入速度 15.8x"));
    QCOMPARE(dialog.detailLabel()->text(), QStringLiteral("实际写入速度 15.8x"));
    dialog.setProgress(p);
    QCOMPARE(dialog.detailLabel()->text(), QStringLiteral("实际写入速度 15.8x"));
}

void TestWidgets::sizeText()
{
    QFETCH(qint64, bytes);
    QTEST(FileListArea::sizeText(bytes), "text");
    // And in a real row, from the file on disk.
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    area->appendRow(makeFile(QStringLiteral("size/f%1.bin").arg(bytes), bytes),
                    FileListArea::Detail::FileSize, false);
    QTEST(area->table()->item(0, 2)->text(), "text");
}

void TestWidgets::isoRowsCarryPathAndOpenButton()
{
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    const QString folder = m_dir.filePath(QStringLiteral("我的 文件夹"));
    QDir().mkpath(folder);
    const auto buttons = area->appendRow(folder, FileListArea::Detail::FullPath, true);
    QVERIFY(buttons.openDir && buttons.del);
    QCOMPARE(buttons.openDir->objectName(), QStringLiteral("openFolderButton"));
    QCOMPARE(buttons.del->objectName(), QStringLiteral("removeButton"));
    QCOMPARE(area->table()->item(0, 1)->text(), QStringLiteral("我的 文件夹"));
    QCOMPARE(area->table()->item(0, 2)->text(), folder);
    QCOMPARE(area->table()->item(0, 2)->toolTip(), folder);
    QCOMPARE(area->table()->item(0, 0)->data(PathRole).toString(), folder);
}

void TestWidgets::progressDialogPrepareFinish()
{
    ProgressDialog dialog(nullptr);
    QCOMPARE(dialog.size(), QSize(1200, 200));
    // The bar runs from 0 to 300 whatever scale the job reports in.
    QCOMPARE(dialog.bar()->maximum(), 300);
    QVERIFY(!dialog.closeButton()->isEnabled());

    // Work going on without a measure, then the job's own measure on the bar.
    dialog.setProgress(jobs::Progress{});
    // A Progress with no values turns the bar into a busy bar, with maximum 0.
    QCOMPARE(dialog.bar()->maximum(), 0);
    dialog.setProgress(jobs::Progress{26214, 65535});
    QCOMPARE(dialog.bar()->maximum(), 300);
    // 26214 of 65535 is 0.4 of the way; 0.4 of 300 gives 120.
    QCOMPARE(dialog.bar()->value(), 120);
    dialog.setProgress(jobs::Progress{40, 100});
    dialog.setMessage(QStringLiteral("刻录失败！"));
    dialog.finish(jobs::Status::Failed);
    // A failed finish leaves the bar where the job left it, 40 of 100 scaled to 120, while a
    // success fills it to 300.
    QCOMPARE(dialog.bar()->value(), 120);
    QVERIFY(dialog.closeButton()->isEnabled());
    // Never the headline alone, and a bar that is not green.
    QCOMPARE(dialog.messageLabel()->text().section(QLatin1Char('\n'), 0, 0), QStringLiteral("刻录失败！"));
    // With no reason set, finish still adds a second line of its own under the headline.
    QVERIFY(!dialog.messageLabel()->text().section(QLatin1Char('\n'), 1).isEmpty());
    QCOMPARE(dialog.bar()->property("tone").toString(), QStringLiteral("failed"));
    // A reason of the job's own is said instead.
    dialog.prepare();
    dialog.setMessage(QStringLiteral("刻录失败！"));
    dialog.setReason(QStringLiteral("光盘已满"));
    dialog.finish(jobs::Status::Failed);
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("刻录失败！\n光盘已满"));
    // A list of a hundred names is all there, scrolled, in a dialog that stays on the screen.
    dialog.prepare();
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names << QStringLiteral("file-%1.mp4").arg(i);
    dialog.setMessage(QStringLiteral("刻录成功！"));
    dialog.setReason(names.join(QLatin1Char('\n')));
    dialog.finish(jobs::Status::Succeeded);
    QVERIFY(dialog.messageLabel()->text().endsWith(QStringLiteral("file-99.mp4")));
    // The hundred names make the text long, yet the dialog stays within three times its 200 pixel
    // height and the text scrolls.
    QVERIFY(dialog.height() <= 3 * 200);
    QCOMPARE(dialog.bar()->property("tone").toString(), QStringLiteral("done"));

    dialog.prepare();
    // prepare resets the bar, the message and the close button for the next job.
    QCOMPARE(dialog.bar()->value(), 0);
    QCOMPARE(dialog.messageLabel()->text(), QStringLiteral("操作进行中..."));
    QVERIFY(!dialog.closeButton()->isEnabled());

    dialog.finish(jobs::Status::Succeeded);
    // Success fills the bar to its maximum of 300 even though no progress was given after prepare.
    QCOMPARE(dialog.bar()->value(), 300);

    // Closing hides; it does not destroy the dialog the panel keeps for its next job.
    dialog.show();
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

// The cancel button's answer comes after the job ended: nothing is asked of the job and
// no "cannot stop" notice covers the result.
void TestWidgets::cancelAfterTheEndStopsNothing()
{
    ProgressDialog dialog(nullptr);
    dialog.prepare();
    QThread ended; // a job's thread, its run over
    bool asked = false;
    // The stop callback records that it was asked and refuses; the case passes only if, after
    // finish, the dialog never calls it.
    dialog.watchJob(&ended, [&asked] { asked = true; return false; }, {});
    dialog.finish(jobs::Status::Succeeded);
    // Emitting the dialog's own signal stands for the user pressing cancel after the job has
    // ended.
    emit dialog.cancelRequested();
    QVERIFY(!asked);
    // No MessageDialog child means no notice was raised over the result.
    QVERIFY(dialog.findChildren<MessageDialog *>().isEmpty());
}

void TestWidgets::messageDialog()
{
    applyLayout(ScreenLayout::Compact);
    auto *dialog = new MessageDialog(QStringLiteral("第一行\n第二行"), nullptr);
    applyLayout(ScreenLayout::NormalLow);
    // A QPointer clears when the dialog is deleted, so the click at the end must destroy it, not
    // only hide it.
    QPointer<MessageDialog> guard(dialog);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->size(), QSize(400, 160));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->textEdit()->toPlainText(), QStringLiteral("第一行\n第二行"));
    QVERIFY(dialog->textEdit()->isReadOnly());

    // A list grows the dialog, so its first lines and the question are in sight, up to
    // two thirds of the screen; past that it scrolls.
    QStringList lines{QStringLiteral("以下文件没有添加：")};
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("file-%1.txt：不支持 .txt 文件").arg(i);
    MessageDialog some(lines.join(QLatin1Char('\n')), nullptr);
    QVERIFY(some.height() > 160);
    for (int i = 6; i < 200; ++i)
        lines << QStringLiteral("file-%1.txt").arg(i);
    MessageDialog many(lines.join(QLatin1Char('\n')), nullptr);
    QVERIFY(many.height() >= some.height());
    // A tall list is capped at two thirds of the screen's available height; the +1 allows for
    // integer rounding.
    QVERIFY(many.height() <= QGuiApplication::primaryScreen()->availableGeometry().height() * 2 / 3 + 1);

    // Four hundred copies of one character make a single long text that has to scroll.
    dialog->textEdit()->setText(QString(400, QChar(0x5B57)));
    QCoreApplication::processEvents();
    QCOMPARE(dialog->size(), QSize(400, 160)); // long text scrolls, the dialog keeps its size
    QTest::mouseClick(dialog->button(), Qt::LeftButton);
    // QTRY_VERIFY keeps handling events until the pointer clears or its timeout passes.
    QTRY_VERIFY(guard.isNull());
}

void TestWidgets::progressOverlay()
{
    // A table with 0 rows and 5 columns; its overlay starts hidden.
    FileTable table(0, 5, nullptr);
    TableProgressOverlay *overlay = table.progressOverlay();
    QVERIFY(overlay->isHidden());
    table.setProgressPercent(12.5);
    QCOMPARE(overlay->percentLabel()->text(), QStringLiteral("12.5%"));
    // 12.5 shows with its decimal in the label, while the bar takes the whole number 12.
    QCOMPARE(overlay->bar()->value(), 12);
    // Ending with a path hides the percent and shows the open-folder button.
    table.endProgress(QStringLiteral("/tmp/x.iso"));
    QVERIFY(overlay->percentLabel()->isHidden());
    QVERIFY(!overlay->openDirButton()->isHidden());
    // Resetting puts 0% back and hides the button again, ready for the next job.
    table.resetProgressOverlay();
    QCOMPARE(overlay->percentLabel()->text(), QStringLiteral("0%"));
    QVERIFY(overlay->openDirButton()->isHidden());
}

void TestWidgets::exportPath()
{
    OutputFolderPicker chooser(nullptr);
    const QString path = m_dir.filePath(QStringLiteral("输出 目录/很长的名字很长的名字很长的名字很长的名字"));
    chooser.setPath(path);
    QCOMPARE(chooser.text(), path);
    // Cursor at 0 keeps the start of a long path in view rather than its end.
    QCOMPARE(chooser.lineEdit()->cursorPosition(), 0);
    QVERIFY(chooser.lineEdit()->isReadOnly());
}

// No file manager or browser: the place is shown with a button that copies it.
void TestWidgets::addressShownWhenNothingOpensIt()
{
    // The opener is replaced by one that always fails, and reset to nullptr right after the call
    // so later cases are not affected.
    setDesktopOpener([](const QUrl &) { return false; });
    QWidget page;
    const QString folder = QStringLiteral("/home/someone/桌面/Velmora/光盘映像");
    openOrShow(&page, QUrl::fromLocalFile(folder));
    setDesktopOpener(nullptr);
    auto *dialog = page.findChild<QDialog *>(QStringLiteral("addressDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The line edit shows the plain local path, not a file URL.
    QCOMPARE(dialog->findChild<QLineEdit *>()->text(), folder);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("copyButton")), Qt::LeftButton);
    // The copy button puts the same plain path on the system clipboard.
    QCOMPARE(QApplication::clipboard()->text(), folder);
    dialog->close();
}

void TestWidgets::sheetNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rules");
    // resolve replaces each @name with the value declared on an @name: line and drops the
    // declaration lines, so only the rule is left after trimming.
    QTest::newRow("colour") << QStringLiteral("@text: #484848;\nQLabel { color: @text; }")
                            << QStringLiteral("QLabel { color: #484848; }");
    QTest::newRow("two on a line") << QStringLiteral("@a: 1px;\n@b: red;\nA { border: @a solid @b; }")
                                   << QStringLiteral("A { border: 1px solid red; }");
    // A longer name is not taken for a shorter one that begins it.
    QTest::newRow("prefix") << QStringLiteral("@tone: red;\n@tone-done: green;\nA { color: @tone-done; }")
                            << QStringLiteral("A { color: green; }");
    // Comments are removed, both one holding a declaration and one trailing a rule, and the
    // declaration inside a comment has no effect.
    QTest::newRow("comment") << QStringLiteral("/* @nothing: here; */\n@a: 1px;\nA { margin: @a; } /* @a */")
                             << QStringLiteral("A { margin: 1px; }");
    QTest::newRow("unknown kept") << QStringLiteral("A { color: @missing; }") << QStringLiteral("A { color: @missing; }");
}

void TestWidgets::sheetNames()
{
    QFETCH(QString, source);
    // Only this row expects a warning naming @missing; ignoreMessage also makes the case fail if
    // that warning is not printed.
    if (QByteArray(QTest::currentDataTag()) == "unknown kept")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unnamed value.*@missing")));
    QTEST(style::resolve(source).trimmed(), "rules");
}

// A state the code sets on a widget changes what the user sees, as the sheet says.
void TestWidgets::statesRecolour()
{
    // ensurePolished applies the style sheet first, so the palette read next reflects the state
    // just set.
    const auto textColour = [](QWidget *widget) {
        widget->ensurePolished();
        return widget->palette().color(QPalette::WindowText);
    };
    QWidget owner;
    FileListArea *area = makeArea(&owner);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    area->showTable();
    area->appendRow(makeFile(QStringLiteral("tones/a.mp4"), 10), FileListArea::Detail::FileSize, false);
    // Column 3's cell widget holds the status label whose colour changes with the tone.
    auto *status = area->table()->cellWidget(0, 3)->findChild<QLabel *>();
    QVERIFY(status);
    // Each tone is paired with the sheet colour name it must produce; the loop also checks that
    // rowTone reports the tone back.
    const std::pair<FileListArea::Tone, const char *> tones[] = {{FileListArea::Tone::Failure, "tone-failed"},
                                                                 {FileListArea::Tone::Success, "tone-done"},
                                                                 {FileListArea::Tone::Warning, "tone-notice"},
                                                                 {FileListArea::Tone::Neutral, "tone-neutral"}};
    for (const auto &tone : tones) {
        area->setRowStatus(0, QStringLiteral("x"), tone.first);
        QCOMPARE(textColour(status), style::colour(QLatin1String(tone.second)));
        QCOMPARE(area->rowTone(0), tone.first);
    }

    CapacityBar bar;
    bar.show();
    auto *label = bar.findChild<QLabel *>();
    // With the first value above the second the label takes the failed colour; with it below, the
    // quiet text colour.
    bar.setMeasure(2, 1, QStringLiteral("too much"));
    QCOMPARE(textColour(label), style::colour(QStringLiteral("tone-failed")));
    bar.setMeasure(1, 2, QStringLiteral("fits"));
    QCOMPARE(textColour(label), style::colour(QStringLiteral("text-quiet")));
}

// QTEST_MAIN with widgets in use starts a full QApplication, which the shown windows, the
// clipboard and the screen geometry need.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
