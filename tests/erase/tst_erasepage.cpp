/*
 * Drives the erase page the way a user would: through its settings widgets and submit button, then
 * the message boxes and progress dialog it opens. One case submits with the first, placeholder
 * entry selected and expects only a message. The other case runs once per interface language. It
 * selects the virtual recorder named by an environment variable, declines the confirmation once,
 * then accepts it and reads the finished progress dialog. A polling QTimer answers the modal boxes
 * and closes the dialog from the event loop while the test waits.
 */
#include "ui/metrics.h"
#include "shell/startup.h"
#include "drive/drivemodel.h"
#include "pages/erasepage.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "widgets/messagedialog.h"
#include "widgets/drivecombo.h"
#include "widgets/settingwidgets.h"
#include "widgets/progressdialog.h"

#include "jobs/jobcontrol.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

// The erase tab as a user drives it: pick a drive, press "开始擦除", read the dialog.
class TestErasePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void placeholderAsksForDrive();
    void erasesVirtualDisc_data();
    void erasesVirtualDisc();

private:
    // The temporary folder holds the virtual recorder's path for the whole test case.
    QTemporaryDir m_dir;
};

void TestErasePage::initTestCase()
{
    initVelmoraResources();
    applyLayout(ScreenLayout::NormalLow);
}

void TestErasePage::placeholderAsksForDrive()
{
    DriveFixture fixture;
    ErasePage panel(nullptr);
    panel.show();
    QCOMPARE(panel.area()->settings()->driveCombo()->currentIndex(), 0);
    QTest::mouseClick(panel.area()->settings()->submitButton(), Qt::LeftButton);
    // takeMessages returns the messages shown so far; exactly one is expected, and no job may
    // start.
    QCOMPARE(takeMessages(), QStringList{QStringLiteral("请选择目标设备！")});
    QVERIFY(!panel.isBusy());
    QVERIFY(!panel.progressDialog()->isVisible());
}

void TestErasePage::erasesVirtualDisc_data()
{
    addLanguageRows();
}

// In either language the drive chosen is the drive erased: the virtual recorder is known
// by what it is, not by its label.
void TestErasePage::erasesVirtualDisc()
{
    QFETCH(QString, language);
    InterfaceLanguage speaking(language);
    DriveFixture fixture;
    fixture.addDrive(0);
    // The variable is set before the page is built. With a single fixture drive, the combo is then
    // expected to hold three entries.
    qputenv("VELMORA_VIRTUAL_RECORDER", m_dir.filePath(QStringLiteral("virtual")).toLocal8Bit());
    ErasePage panel(nullptr);
    panel.show();
    EraseSettings *param = panel.area()->settings();
    QCOMPARE(param->driveCombo()->count(), 3);
    // The drive is selected through selectVirtualRecorder rather than by its label text, so the
    // case works in either language.
    QVERIFY(param->driveCombo()->selectVirtualRecorder());
    param->eraseTypeCombo()->setCurrentIndex(1);

    // Nothing is erased before the user said yes to a question naming the disc.
    QString question;
    // The button text is translated so the click matches in either language. It starts as the
    // cancel button, so the first submission is declined.
    QString button = QCoreApplication::translate("Velmora", "取消");
    QString message;
    bool closeEnabledAtEnd = false;
    int barAtEnd = -1;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        // Every 50 ms the watcher does one of two things. If a message box is modal, it records
        // the text and clicks the button matching the current text. Otherwise, once the progress
        // dialog shows an enabled close button, it records the message and bar value and then
        // closes the dialog.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            question = box->text();
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
            return;
        }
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
    QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    QTRY_VERIFY(!question.isEmpty());
    QVERIFY2(question.startsWith(QCoreApplication::translate("Velmora", "擦除将清除光盘上的全部数据，是否继续？")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("CD-RW")), qPrintable(question));
    // After declining, the page must be idle with no dialog and no running jobs.
    QTRY_VERIFY(!panel.isBusy());
    QVERIFY(!panel.progressDialog()->isVisible());
    QCOMPARE(jobs::runningJobs(), 0);

    question.clear();
    // The second submission confirms, so the erase actually runs.
    button = QCoreApplication::translate("Velmora", "确定");
    QTest::mouseClick(param->submitButton(), Qt::LeftButton);
    // The 30 s limit matches the safety timer that hides the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(!message.isEmpty(), 30000);
    QCOMPARE(message, QCoreApplication::translate("Velmora", "擦除完成"));
    QVERIFY(closeEnabledAtEnd);
    QCOMPARE(barAtEnd, 300);
    QVERIFY(!panel.isBusy());
    // The variable is process-wide, so it is overwritten here instead of being left pointing into
    // the temporary folder.
    qputenv("VELMORA_VIRTUAL_RECORDER", "off");
}

QTEST_MAIN(TestErasePage)
#include "tst_erasepage.moc"
