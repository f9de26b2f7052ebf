#include "app/translate.h"
#include "shell/mainwidget.h"
#include "shell/startup.h"
#include "shell/tabbar.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "support/testsupport.h"
#include "ui/icons.h"
#include "ui/metrics.h"
#include "widgets/messagedialog.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QtTest>

// The window on a HiDPI screen: CTest runs this at QT_SCALE_FACTOR 1, 1.5 and 2, as a
// laptop's desktop scales. Every page in both languages and at both window sizes shows
// its texts whole and its pictures with as many pixels as the screen has for them.
class TestHiDpi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void picturesDrawnAtScreenPixels_data();
    void picturesDrawnAtScreenPixels();
    void bitmapIconsFound();
    void everyPageWholeAndSharp_data();
    void everyPageWholeAndSharp();

private:
    qreal m_scale = 1;
    QTemporaryDir m_dir;
};

void TestHiDpi::initTestCase()
{
    QVERIFY(m_dir.isValid());
    isolateUserFolders(m_dir.filePath(QStringLiteral("home")));
    initVelmoraResources();
    bool given = false;
    m_scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
    if (!given)
        m_scale = 1;
    qInfo("screen scale %.2f", m_scale);
}

void TestHiDpi::picturesDrawnAtScreenPixels_data()
{
    QTest::addColumn<QString>("name");
    QDirIterator it(QStringLiteral(":/icons"), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString name = it.next().mid(QStringLiteral(":/icons/").size()).chopped(4);
        QTest::newRow(qPrintable(name)) << name;
        ++count;
    }
    QVERIFY(count > 30);
}

// Each picture at the screen's scale: the pixels the screen has, each one the SVG's own
// drawing at that size, not a smaller drawing scaled up.
void TestHiDpi::picturesDrawnAtScreenPixels()
{
    QFETCH(QString, name);
    QSvgRenderer source(ui::iconPath(name));
    QVERIFY(source.isValid());
    const QSize logical = source.defaultSize().scaled(24, 24, Qt::KeepAspectRatio);
    const QPixmap drawn = ui::picture(name, logical, m_scale);
    QCOMPARE(drawn.devicePixelRatioF(), m_scale);
    QCOMPARE(drawn.size(), logical * m_scale);
    QImage expected(logical * m_scale, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    source.render(&painter);
    painter.end();
    expected.setDevicePixelRatio(m_scale);
    QCOMPARE(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

// The window's check finds what blurs: an icon from a bitmap made for scale 1, and a
// label showing one, where the screen has more pixels for them.
void TestHiDpi::bitmapIconsFound()
{
    QWidget window;
    auto *bitmap = new QPushButton(QIcon(ui::picture(QStringLiteral("addfile"), QSize(16, 16), 1.0)), QString(), &window);
    bitmap->setObjectName(QStringLiteral("bitmap"));
    bitmap->setIconSize(QSize(16, 16));
    auto *drawn = new QPushButton(ui::icon(QStringLiteral("addfile")), QString(), &window);
    drawn->setIconSize(QSize(16, 16));
    drawn->move(0, 40);
    auto *label = new QLabel(&window);
    label->setObjectName(QStringLiteral("label"));
    label->setPixmap(ui::picture(QStringLiteral("drop_add"), QSize(32, 32), 1.0));
    label->move(0, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList expected = window.devicePixelRatioF() > 1.25
                                     ? QStringList{QStringLiteral("bitmap"), QStringLiteral("label")}
                                     : QStringList();
    QStringList found;
    for (const QString &problem : blurredPictures(&window))
        found << problem.section(QLatin1Char(':'), 0, 0);
    found.sort();
    QCOMPARE(found, expected);
}

void TestHiDpi::everyPageWholeAndSharp_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("layout");
    for (const char *language : {"zh_CN", "en"}) {
        QTest::addRow("%s 1920x1080", language) << QString::fromLatin1(language) << int(ScreenLayout::NormalLow);
        QTest::addRow("%s 1600x900", language) << QString::fromLatin1(language) << int(ScreenLayout::Compact);
    }
}

void TestHiDpi::everyPageWholeAndSharp()
{
    QFETCH(QString, language);
    QFETCH(int, layout);
    InterfaceLanguage speaking(language);
    applyLayout(ScreenLayout(layout));
    DriveFixture drives;
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.devicePixelRatioF(), m_scale);
    QStringList problems;
    for (TabButton *tab : window.tabBar()->selectable()) {
        tab->press();
        QCoreApplication::processEvents();
        const QStringList cut = cutTexts(&window), blurred = blurredPictures(&window);
        for (const QString &problem : cut + blurred)
            problems << tab->text() + QStringLiteral(": ") + problem;
    }
    // A message over the window, with its own picture and buttons.
    auto *message = new MessageDialog(Velmora::tr("请添加要刻录的文件！"), &window);
    message->show();
    QVERIFY(QTest::qWaitForWindowExposed(message));
    for (const QString &problem : cutTexts(message) + blurredPictures(message))
        problems << QStringLiteral("message: ") + problem;
    message->close();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Qt's high-DPI settings as the program makes them, before the application.
int main(int argc, char **argv)
{
    ui::enableHighDpi();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hidpi.moc"
