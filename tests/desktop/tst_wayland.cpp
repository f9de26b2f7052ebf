#include "pages/datadiscpage.h"
#include "shell/mainwidget.h"
#include "shell/startup.h"
#include "shell/tabbar.h"
#include "support/guisupport.h"
#include "support/isoverify.h"
#include "support/testsupport.h"
#include "widgets/drivecombo.h"
#include "widgets/progressdialog.h"
#include "widgets/settingwidgets.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

// The window under Wayland, in a headless Weston (run-in-weston.sh): it shows, its tabs
// switch, a data disc is burnt on the virtual recorder from it and read back, and the
// progress dialog stays over its window (a transient of it, which the compositor keeps
// above), where Wayland lets no program place its own windows.
class TestWayland : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void taskOnTheVirtualRecorder();

private:
    QTemporaryDir m_dir;
};

void TestWayland::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QSKIP("runs under Wayland: CTest starts it in a headless Weston");
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
}

void TestWayland::taskOnTheVirtualRecorder()
{
    const QString recorder = m_dir.filePath(QStringLiteral("recorder"));
    qputenv("VELMORA_VIRTUAL_RECORDER", recorder.toLocal8Bit());
    const QString photo = m_dir.filePath(QStringLiteral("photo.jpg"));
    {
        QFile f(photo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(40000, 'p'));
    }
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.tabBar()->button(Tab::DataDisc)->press();
    DataDiscPage *page = window.dataDiscPage();
    QCOMPARE(window.currentPage(), page);
    QVERIFY(page->list()->settings()->driveCombo()->selectVirtualRecorder());
    page->onDragAndDrop({QUrl::fromLocalFile(photo)});
    QTRY_VERIFY(!page->isCounting());
    ProgressDialog *progress = page->progressDialog();
    bool transient = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (progress->isVisible() && progress->windowHandle())
            transient = transient || progress->windowHandle()->transientParent() == window.windowHandle();
    });
    watch.start(10);
    const QString message = runProgressDialog(progress, [&] {
        QTest::mouseClick(page->list()->settings()->submitButton(), Qt::LeftButton);
    });
    QVERIFY2(message.startsWith(QStringLiteral("刻录成功！校验通过")), qPrintable(message));
    QVERIFY(transient);
    const QStringList images = QDir(recorder).entryList({QStringLiteral("*.iso")});
    QCOMPARE(images.size(), 1);
    IsoManifest want;
    want.files.insert(QStringLiteral("/photo.jpg"), photo);
    const QString problems = verifyIsoImage(recorder + QLatin1Char('/') + images.first(), want);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
