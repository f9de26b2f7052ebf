#include "app/paths.h"
#include "shell/startup.h"
#include "ui/metrics.h"
#include "drive/drivemodel.h"
#include "pages/disccopypage.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "widgets/drivecombo.h"
#include "widgets/outputfolderpicker.h"
#include "widgets/progressdialog.h"
#include "widgets/settingwidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>

using Medium = SimulatedDrive::Medium;

// The disc copy tab as a user meets it: choose the drive, read what its disc is, save it.
class TestDiscCopyPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void discDescribedThenSaved_data();
    void discDescribedThenSaved();
    void virtualRecorderHasNothingToRead();
    void copiedOntoTheVirtualRecorder();

private:
    QTemporaryDir m_dir;
};

void TestDiscCopyPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    initVelmoraResources();
    applyLayout(ScreenLayout::NormalLow);
}

void TestDiscCopyPage::discDescribedThenSaved_data()
{
    addLanguageRows();
}

// In either language: the data disc in the drive is described when the drive is chosen,
// and "保存为映像" saves it into the chosen folder, the dialog naming the file.
void TestDiscCopyPage::discDescribedThenSaved()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    // No file system: the image saved is the track, which on a DVD ends on a whole ECC
    // block (16 sectors), as this one does.
    const QString image = makeNumberedImage(m_dir.filePath(QStringLiteral("plain-%1.img").arg(language)), 608 * 2048);
    QVERIFY(!image.isEmpty());
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);

    DiscCopyPage page(nullptr);
    page.show();
    DiscCopySettings *settings = page.settings();
    QVERIFY(settings->sourceCombo()->selectDrive(driveAt(fixture.node(0))));
    const QString described = QCoreApplication::translate("Velmora", "数据 %1").arg(QStringLiteral("DVD+R"));
    QTRY_VERIFY2(settings->discLabel()->text().startsWith(described), qPrintable(settings->discLabel()->text()));
    QVERIFY(!settings->audioFormatCombo()->isEnabled()); // a data disc has no audio form to choose

    const QString folder = m_dir.filePath(QStringLiteral("out-") + language);
    QDir().mkpath(folder);
    settings->folderPicker()->setPath(folder);
    const QString message = runProgressDialog(page.progressDialog(), [&] {
        QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    });
    QVERIFY2(message.startsWith(QCoreApplication::translate("Velmora", "映像已保存！")), qPrintable(message));
    const QStringList saved = QDir(folder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(saved.size(), 1);
    QVERIFY2(message.contains(saved.first()), qPrintable(message));
    QCOMPARE(QFileInfo(folder + QLatin1Char('/') + saved.first()).size(), QFileInfo(image).size());
}

// The virtual recorder holds no disc to read: the tab says so and saves nothing.
void TestDiscCopyPage::virtualRecorderHasNothingToRead()
{
    DriveFixture fixture;
    qputenv("VELMORA_VIRTUAL_RECORDER", m_dir.filePath(QStringLiteral("virtual")).toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    DiscCopyPage page(nullptr);
    page.show();
    DiscCopySettings *settings = page.settings();
    QVERIFY(settings->sourceCombo()->selectVirtualRecorder());
    QCOMPARE(settings->discLabel()->text(), QStringLiteral("虚拟刻录机中没有可读取的光盘，请选择光驱"));
    QTest::mouseClick(settings->saveButton(), Qt::LeftButton);
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请选择放有光盘的光驱！")});
    QVERIFY(!page.isBusy());
}

// "开始复制" with the virtual recorder as the copy's recorder: the disc read and written
// again as an image file there, checked, and named in the dialog.
void TestDiscCopyPage::copiedOntoTheVirtualRecorder()
{
    const QString image = makeNumberedImage(m_dir.filePath(QStringLiteral("copy.img")), 500 * 2048);
    DriveFixture fixture;
    fixture.addDrive(0);
    fixture.simulate(0, Medium::BlankDvdPlusR);
    QCOMPARE(writeImageToDrive(image, driveAt(fixture.node(0))), Result::Ok);
    const QString recorder = m_dir.filePath(QStringLiteral("virtual-copy"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    struct Unset { ~Unset() { qputenv("VELMORA_VIRTUAL_RECORDER", "off"); } } unset;
    DiscCopyPage page(nullptr);
    page.show();
    DiscCopySettings *settings = page.settings();
    QVERIFY(settings->sourceCombo()->selectDrive(driveAt(fixture.node(0))));
    QVERIFY(settings->targetCombo()->selectVirtualRecorder());
    const QString message = runProgressDialog(page.progressDialog(), [&] {
        QTest::mouseClick(settings->copyButton(), Qt::LeftButton);
    });
    QVERIFY2(message.startsWith(QStringLiteral("刻录成功！校验通过")), qPrintable(message));
    const QStringList made = QDir(recorder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(made.size(), 1);
    QVERIFY2(message.contains(made.first()), qPrintable(message));
    QFile a(image), b(recorder + QLatin1Char('/') + made.first());
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QVERIFY(b.read(a.size()) == a.readAll());
}

QTEST_MAIN(TestDiscCopyPage)
#include "tst_disccopypage.moc"
