/*
 * Picks one of three screen layouts from the available area and the logical DPI, then sets the
 * global small-screen flag and three shared fonts to match. Every size getter afterwards reads
 * only that flag, returning its compact pair or its normal pair. applyLayout must therefore run
 * before any widget asks for a size; until then the flag is false and the normal sizes apply.
 */
#include "ui/metrics.h"

bool isSmallScreen = false;
QFont textFont;
QFont captionFont;
QFont largeTextFont;

ScreenLayout chooseLayout(const QSize &available, qreal logicalDpi)
{
    // Either dimension alone is enough: 1920x880 is compact because 880 < 890, while 1601x890 is
    // the smallest normal area.
    if (available.width() < 1601 || available.height() < 890)
        return ScreenLayout::Compact;
    // 144 logical DPI is 1.5 times 96, so a 1920x1040 area at 96 DPI gives NormalLow.
    return logicalDpi >= 144.0 ? ScreenLayout::NormalHigh : ScreenLayout::NormalLow;
}

FontPixelSizes fontPixelSizes(ScreenLayout layout)
{
    // Pixel sizes in the order text, caption, largeText.
    switch (layout) {
    case ScreenLayout::Compact:
        return {15, 20, 17};
    case ScreenLayout::NormalLow:
        return {15, 15, 18};
    case ScreenLayout::NormalHigh:
        // NormalHigh breaks out to the return after the switch, which also serves any value
        // outside the enum.
        break;
    }
    return {18, 18, 20};
}

void applyLayout(ScreenLayout layout)
{
    isSmallScreen = layout == ScreenLayout::Compact;
    const FontPixelSizes sizes = fontPixelSizes(layout);
    // All three fonts take the family that substituteChineseFont maps onto an installed CJK
    // family.
    for (QFont *font : {&textFont, &captionFont, &largeTextFont})
        font->setFamily(QStringLiteral("Microsoft YaHei"));
    textFont.setPixelSize(sizes.text);
    captionFont.setPixelSize(sizes.caption);
    largeTextFont.setPixelSize(sizes.largeText);
}

// The compact pair comes first and the normal pair second: mainWindowSize() gives 1100x730 when
// compact and 1400x900 otherwise.
static QSize pick(int cw, int ch, int nw, int nh)
{
    return isSmallScreen ? QSize(cw, ch) : QSize(nw, nh);
}

QSize mainWindowSize() { return pick(1100, 730, 1400, 900); }
QSize footerMarginSize() { return pick(20, 20, 30, 25); }
QSize titleBarButtonSize() { return pick(40, 45, 45, 60); }
QSize iconButtonSize() { return pick(35, 35, 45, 45); }
QSize titleBarTextButtonSize() { return pick(80, 45, 100, 50); }
QSize tabIconSize() { return pick(24, 24, 36, 36); }
QSize tabButtonSize() { return pick(115, 70, 150, 90); }
QSize operationButtonSize() { return pick(130, 38, 150, 45); }
QSize pathButtonSize() { return pick(35, 35, 40, 40); }
QSize pathBoxSize() { return pick(100, 40, 200, 45); }
QSize submitButtonSize() { return pick(40, 50, 45, 60); }
QSize settingsHeaderSize() { return pick(100, 45, 200, 60); }
QSize comboBoxSize() { return pick(100, 35, 200, 45); }
QSize settingsSpacingSize() { return pick(40, 10, 45, 15); }
QSize dropIconSize() { return pick(64, 64, 80, 80); }
QSize tableRowSize() { return pick(110, 40, 130, 50); }
QSize fileTableSize() { return pick(760, 40, 1000, 60); }
// The name gets what the others leave: a number needs little, a size or a time less than
// a result.
QSize numberColumnSize() { return pick(56, 40, 70, 60); }
QSize nameColumnSize() { return pick(204, 40, 320, 60); }
QSize detailColumnSize() { return pick(130, 40, 170, 60); }
QSize resultColumnSize() { return pick(220, 40, 260, 60); }
QSize actionColumnSize() { return pick(90, 40, 180, 60); }
QSize messageDialogSize() { return pick(400, 160, 450, 200); }
QSize dialogButtonSize() { return pick(110, 35, 120, 45); }
QSize dialogMarginSize() { return pick(25, 20, 30, 25); }
QSize progressDialogSize() { return pick(900, 190, 1200, 200); }
QSize contactDialogSize() { return pick(330, 380, 400, 480); }
QSize contactHeaderSize() { return pick(300, 40, 400, 45); }
QSize contactCodeSize() { return pick(230, 230, 280, 280); }
QSize contactFooterSize() { return pick(130, 70, 180, 80); }
QSize closeButtonSize() { return pick(40, 40, 45, 45); }
