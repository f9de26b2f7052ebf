#include "app/metrics.h"
#include "shell/startup.h"
#include "drive/drivediscovery.h"
#include "pages/cderasemainwt.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "widgets/mydialog.h"
#include "widgets/paramwidgets.h"
#include "widgets/progressdialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

// The erase tab as a user drives it: pick a drive, press "开始擦除", read the dialog.
class TestErasePanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void placeholderAsksForDrive();
    void erasesVirtualDisc();

private:
    QTemporaryDir m_dir;
};

void TestErasePanel::initTestCase()
{
    initVelmoraResources();
    applyLayout(ScreenLayout::NormalLow);
}

void TestErasePanel::placeholderAsksForDrive()
{
    DriveFixture fixture;
    CDEraseMainWT panel(nullptr);
    panel.show();
    QCOMPARE(panel.centerWidget()->paramWidget()->driveCombo()->currentIndex(), 0);
    QTest::mouseClick(panel.centerWidget()->paramWidget()->submitButton(), Qt::LeftButton);
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请选择目标设备！")});
    QVERIFY(!panel.isBusy());
    QVERIFY(!panel.progressDialog()->isVisible());
}

void TestErasePanel::erasesVirtualDisc()
{
    DriveFixture fixture;
    fixture.addDrive(0);
    qputenv("VELMORA_VIRTUAL_RECORDER", m_dir.filePath(QStringLiteral("virtual")).toLocal8Bit());
    CDEraseMainWT panel(nullptr);
    panel.show();
    CDEraseParamWT *param = panel.centerWidget()->paramWidget();
    QCOMPARE(param->driveCombo()->count(), 3);
    param->driveCombo()->setCurrentIndex(param->driveCombo()->findText(kVirtualDriveText));
    param->eraseTypeCombo()->setCurrentIndex(1);

    QString message;
    bool closeEnabledAtEnd = false;
    int barAtEnd = -1;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        ProgressDialog *dialog = panel.progressDialog();
        if (dialog->isVisible() && dialog->closeButton()->isEnabled()) {
            message = dialog->messageLabel()->text();
            closeEnabledAtEnd = true;
            barAtEnd = dialog->bar()->value();
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        }
    });
    watcher.start(50);
    QTimer::singleShot(30000, panel.progressDialog(), &QWidget::hide); // never hang the suite
    QTest::mouseClick(param->submitButton(), Qt::LeftButton); // returns when the dialog closes
    QCOMPARE(message, QStringLiteral("擦除完成"));
    QVERIFY(closeEnabledAtEnd);
    QCOMPARE(barAtEnd, 300);
    QVERIFY(!panel.isBusy());
    qunsetenv("VELMORA_VIRTUAL_RECORDER");
}

QTEST_MAIN(TestErasePanel)
#include "tst_erasepanel.moc"
