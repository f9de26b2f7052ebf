#include "ui/appstate.h"
#include "app/formats.h"
#include "ui/metrics.h"
#include "pages/audiocdpage.h"
#include "pages/erasepage.h"
#include "pages/datadiscpage.h"
#include "pages/videodvdpage.h"
#include "pages/isopage.h"
#include "shell/mainwidget.h"
#include "shell/startup.h"
#include "shell/tabbar.h"
#include "support/drivefixture.h"
#include "support/guisupport.h"
#include "app/resultcode.h"
#include "widgets/filelistarea.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// The interface in English: chosen from the system's language or VELMORA_LANG, every
// text of every page translated (no Chinese left where the program speaks), and none
// cut off at either window size.
class TestEnglish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void languageChosen_data();
    void languageChosen();
    void everyPageInEnglish_data();
    void everyPageInEnglish();
    void resultTextsInEnglish_data();
    void resultTextsInEnglish();
    void resultWordsAndAdviceInEnglish();
};

void TestEnglish::initTestCase()
{
    initVelmoraResources();
    fillFormatLists();
    QVERIFY(installInterfaceTranslation(QStringLiteral("en")));
}

void TestEnglish::languageChosen_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("language");
    const QLocale china(QLocale::Chinese, QLocale::China), us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Chinese system") << QString() << china << "zh_CN";
    QTest::newRow("Taiwanese system") << QString() << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh_CN";
    QTest::newRow("English system") << QString() << us << "en";
    QTest::newRow("German system") << QString() << QLocale(QLocale::German, QLocale::Germany) << "en";
    QTest::newRow("VELMORA_LANG=en on a Chinese system") << "en" << china << "en";
    QTest::newRow("VELMORA_LANG=zh_CN elsewhere") << "zh_CN" << us << "zh_CN";
    QTest::newRow("unknown override: the system decides") << "fr" << china << "zh_CN";
}

void TestEnglish::languageChosen()
{
    QFETCH(QString, override);
    QFETCH(QLocale, system);
    QTEST(interfaceLanguageFor(override, system), "language");
}

void TestEnglish::everyPageInEnglish_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("1920x1080") << int(ScreenLayout::NormalLow);
    QTest::newRow("1600x900") << int(ScreenLayout::Compact);
}

void TestEnglish::everyPageInEnglish()
{
    QFETCH(int, layout);
    applyLayout(ScreenLayout(layout));
    DriveFixture drives;
    MainWidget window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.tabBar()->button(Tab::AudioCd)->text(), QStringLiteral("Audio CD"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Velmora disc burner"));
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]"));
    QStringList problems;
    int checked = 0;
    for (Tab tab : {Tab::VideoDvd, Tab::AudioCd, Tab::DataDisc, Tab::Iso, Tab::Erase}) {
        window.tabBar()->button(tab)->press();
        QCoreApplication::processEvents();
        for (QWidget *w : window.findChildren<QWidget *>()) {
            if (!w->isVisible())
                continue;
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w)) {
                text = label->text();
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                text = button->text();
            } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
                for (int i = 0; i < combo->count(); ++i)
                    if (combo->itemText(i).contains(chinese))
                        problems << QStringLiteral("tab %1: combo item \"%2\"").arg(window.tabBar()->button(tab)->text()).arg(combo->itemText(i));
                continue;
            } else {
                continue;
            }
            ++checked;
            if (text.contains(chinese))
                problems << QStringLiteral("tab %1: Chinese text \"%2\"").arg(window.tabBar()->button(tab)->text()).arg(text);
        }
        for (const QString &cut : cutTexts(&window))
            problems << QStringLiteral("tab %1: %2").arg(window.tabBar()->button(tab)->text(), cut);
    }
    QVERIFY2(checked > 60, qPrintable(QString::number(checked))); // the pages' texts were seen
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

// Each result text as the jobs write it reads in English too. (A row's colour follows
// the result's status, whatever its words.)
void TestEnglish::resultTextsInEnglish_data()
{
    QTest::addColumn<QString>("chinese");
    const auto row = [](const char *name, const QString &text) { QTest::newRow(name) << text; };
    row("burnt and checked", QStringLiteral("刻录成功！校验通过"));
    row("burnt, check cancelled", QStringLiteral("刻录成功！（校验已取消）"));
    row("burnt, not checked", QStringLiteral("刻录成功！（未能校验：%1）"));
    row("erased", QStringLiteral("擦除完成"));
    row("image made", QStringLiteral("ISO制作完成！"));
    row("some files unread", QStringLiteral("完成，但有 %1 个文件未能读取"));
    row("names shortened", QStringLiteral("完成，%1 个文件名已缩短"));
    row("burn failed", QStringLiteral("刻录失败！"));
    row("check failed", QStringLiteral("校验失败：第 %1 首与写入的不同"));
    row("file unreadable", QStringLiteral("无法读取此文件"));
    row("no room", QStringLiteral("光盘空间不足，无法刻录全部曲目！"));
    row("videos too long", QStringLiteral("视频总时长过长，超出光盘容量约 %1 分钟"));
    row("cancelled", QStringLiteral("已取消"));
    row("not started", QStringLiteral("未开始"));
    row("slow source", QStringLiteral("（但文件读取跟不上刻录速度，刻录机暂停等待过 %1 次，刻录用时较长，光盘不受影响）"));
}

void TestEnglish::resultTextsInEnglish()
{
    QFETCH(QString, chinese);
    const QString english = QCoreApplication::translate("Velmora", chinese.toUtf8().constData()).arg(3);
    QVERIFY2(english != chinese.arg(3), qPrintable(english));
    QVERIFY2(!english.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(english));
}

// Every code's short words and advice, from the one table, read in English.
void TestEnglish::resultWordsAndAdviceInEnglish()
{
    const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (ResultCode code : {Result::NoMedium, Result::MediumNotSupported, Result::MediumNotBlank, Result::NotEnoughSpace,
                            Result::RecorderNotFound, Result::PermissionDenied, Result::DriveNotResponding,
                            Result::ImageUnreadable, Result::DriveGone, Result::Unexpected, Result::Cancelled,
                            Result::ToolMissing, Result::SourceChanged, Result::SourceMissing, Result::TooManyFolders,
                            Result::DiskFull, Result::DriveInUse, Result::SourceUnreadable, Result::CueSheetRefused,
                            Result::ToolStalled, Result::DriveBusy, Result::SourceReadFailed, Result::FolderNotWritable,
                            ResultCode(0xC1030C00u)}) {
        for (const QString &text : {resultText(code), resultAdvice(code)}) {
            QVERIFY2(!text.isEmpty() && !text.contains(chinese), qPrintable(QString::number(code, 16) + QLatin1Char(' ') + text));
        }
    }
}

QTEST_MAIN(TestEnglish)
#include "tst_english.moc"
