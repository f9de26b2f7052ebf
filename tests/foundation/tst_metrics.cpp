#include "ui/metrics.h"
#include "ui/appstate.h"
#include "shell/startupcontext.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>

using MetricFn = QSize (*)();
Q_DECLARE_METATYPE(MetricFn)

// The layout decision and the size table it selects. Both layouts are checked together
// so a value swapped between the compact and the normal column is caught.
class TestMetrics : public QObject
{
    Q_OBJECT
private slots:
    void layoutChoice_data();
    void layoutChoice();
    void metricTable_data();
    void metricTable();
    void chineseFontRenders();
};

void TestMetrics::layoutChoice_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<qreal>("dpi");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("caption");
    QTest::addColumn<int>("large");
    const int compact = int(ScreenLayout::Compact);
    const int low = int(ScreenLayout::NormalLow);
    const int high = int(ScreenLayout::NormalHigh);
    QTest::newRow("1600x900 is compact") << QSize(1600, 900) << 96.0 << compact << 15 << 20 << 17;
    QTest::newRow("1601x890 at 96 dpi") << QSize(1601, 890) << 96.0 << low << 15 << 15 << 18;
    QTest::newRow("1920x1040 at 144 dpi") << QSize(1920, 1040) << 144.0 << high << 18 << 18 << 20;
    QTest::newRow("just under 144 dpi") << QSize(1920, 1040) << 143.9 << low << 15 << 15 << 18;
    QTest::newRow("1920x889 at 96") << QSize(1920, 889) << 96.0 << compact << 15 << 20 << 17;
    QTest::newRow("1920x889 at 192") << QSize(1920, 889) << 192.0 << compact << 15 << 20 << 17;
}

void TestMetrics::layoutChoice()
{
    QFETCH(QSize, available);
    QFETCH(qreal, dpi);
    QFETCH(int, layout);
    const ScreenLayout chosen = chooseLayout(available, dpi);
    QCOMPARE(int(chosen), layout);

    applyLayout(chosen);
    QCOMPARE(isSmallScreen, chosen == ScreenLayout::Compact);
    QTEST(textFont.pixelSize(), "text");
    QTEST(captionFont.pixelSize(), "caption");
    QTEST(largeTextFont.pixelSize(), "large");
    QCOMPARE(textFont.family(), QStringLiteral("Microsoft YaHei"));
}

void TestMetrics::metricTable_data()
{
    QTest::addColumn<MetricFn>("metric");
    QTest::addColumn<QSize>("compact");
    QTest::addColumn<QSize>("normal");
    using M = MetricFn;
    QTest::newRow("mainWindow") << M(mainWindowSize) << QSize(1100, 730) << QSize(1400, 900);
    QTest::newRow("footerMargin") << M(footerMarginSize) << QSize(20, 20) << QSize(30, 25);
    QTest::newRow("titleBarButton") << M(titleBarButtonSize) << QSize(40, 45) << QSize(45, 60);
    QTest::newRow("iconButton") << M(iconButtonSize) << QSize(35, 35) << QSize(45, 45);
    QTest::newRow("titleBarTextButton") << M(titleBarTextButtonSize) << QSize(80, 45) << QSize(100, 50);
    QTest::newRow("tabIcon") << M(tabIconSize) << QSize(24, 24) << QSize(36, 36);
    QTest::newRow("tabButton") << M(tabButtonSize) << QSize(115, 70) << QSize(150, 90);
    QTest::newRow("operationButton") << M(operationButtonSize) << QSize(130, 38) << QSize(150, 45);
    QTest::newRow("pathButton") << M(pathButtonSize) << QSize(35, 35) << QSize(40, 40);
    QTest::newRow("pathBox") << M(pathBoxSize) << QSize(100, 40) << QSize(200, 45);
    QTest::newRow("submitButton") << M(submitButtonSize) << QSize(40, 50) << QSize(45, 60);
    QTest::newRow("settingsHeader") << M(settingsHeaderSize) << QSize(100, 45) << QSize(200, 60);
    QTest::newRow("comboBox") << M(comboBoxSize) << QSize(100, 35) << QSize(200, 45);
    QTest::newRow("settingsSpacing") << M(settingsSpacingSize) << QSize(40, 10) << QSize(45, 15);
    QTest::newRow("dropIcon") << M(dropIconSize) << QSize(64, 64) << QSize(80, 80);
    QTest::newRow("tableRow") << M(tableRowSize) << QSize(110, 40) << QSize(130, 50);
    QTest::newRow("fileTable") << M(fileTableSize) << QSize(760, 40) << QSize(1000, 60);
    QTest::newRow("numberColumn") << M(numberColumnSize) << QSize(56, 40) << QSize(70, 60);
    QTest::newRow("nameColumn") << M(nameColumnSize) << QSize(204, 40) << QSize(320, 60);
    QTest::newRow("detailColumn") << M(detailColumnSize) << QSize(130, 40) << QSize(170, 60);
    QTest::newRow("resultColumn") << M(resultColumnSize) << QSize(220, 40) << QSize(260, 60);
    QTest::newRow("actionColumn") << M(actionColumnSize) << QSize(90, 40) << QSize(180, 60);
    QTest::newRow("messageDialog") << M(messageDialogSize) << QSize(400, 160) << QSize(450, 200);
    QTest::newRow("dialogButton") << M(dialogButtonSize) << QSize(110, 35) << QSize(120, 45);
    QTest::newRow("dialogMargin") << M(dialogMarginSize) << QSize(25, 20) << QSize(30, 25);
    QTest::newRow("progressDialog") << M(progressDialogSize) << QSize(900, 190) << QSize(1200, 200);
    QTest::newRow("contactDialog") << M(contactDialogSize) << QSize(330, 380) << QSize(400, 480);
    QTest::newRow("contactHeader") << M(contactHeaderSize) << QSize(300, 40) << QSize(400, 45);
    QTest::newRow("contactCode") << M(contactCodeSize) << QSize(230, 230) << QSize(280, 280);
    QTest::newRow("contactFooter") << M(contactFooterSize) << QSize(130, 70) << QSize(180, 80);
    QTest::newRow("closeButton") << M(closeButtonSize) << QSize(40, 40) << QSize(45, 45);
}

void TestMetrics::metricTable()
{
    QFETCH(MetricFn, metric);
    applyLayout(ScreenLayout::Compact);
    QTEST(metric(), "compact");
    applyLayout(ScreenLayout::NormalLow);
    QTEST(metric(), "normal");
    applyLayout(ScreenLayout::NormalHigh);
    QTEST(metric(), "normal");
}

void TestMetrics::chineseFontRenders()
{
    substituteChineseFont();
    applyLayout(ScreenLayout::NormalLow);
    const QString family = QFontInfo(textFont).family();
    QVERIFY2(family.contains(QLatin1String("WenQuanYi")) || family.contains(QLatin1String("Noto")),
             qPrintable(family));
    const QFontMetrics metrics(textFont);
    for (QChar c : QStringLiteral("影视刻录请等待程序执行完成"))
        QVERIFY2(metrics.inFont(c), qPrintable(QString(c)));
}

QTEST_MAIN(TestMetrics)
#include "tst_metrics.moc"
