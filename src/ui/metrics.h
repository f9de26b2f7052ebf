#pragma once
#include <QFont>
#include <QSize>

// Fixed for the whole run: chosen once by StartupContext::init() from the primary screen.
extern bool isSmallScreen;
extern QFont textFont;
extern QFont captionFont;
extern QFont largeTextFont;

enum class ScreenLayout { Compact, NormalLow, NormalHigh };

// Compact when the available area is 1600 wide or less or under 890 high; otherwise
// normal, split at 144 logical DPI.
ScreenLayout chooseLayout(const QSize &available, qreal logicalDpi);

struct FontPixelSizes { int text; int caption; int largeText; };
FontPixelSizes fontPixelSizes(ScreenLayout layout);

// Sets isSmallScreen and the three fonts' family and pixel size.
void applyLayout(ScreenLayout layout);

QSize mainWindowSize();
QSize footerMarginSize();
QSize titleBarButtonSize();
QSize iconButtonSize();
QSize titleBarTextButtonSize();
QSize tabIconSize();
QSize tabButtonSize();
QSize operationButtonSize();
QSize pathButtonSize();
QSize pathBoxSize();
QSize submitButtonSize();
QSize settingsHeaderSize();
QSize comboBoxSize();
QSize settingsSpacingSize();
QSize dropIconSize();
QSize tableRowSize();
QSize fileTableSize();
QSize numberColumnSize();
QSize nameColumnSize();
QSize detailColumnSize();
QSize resultColumnSize();
QSize actionColumnSize();
QSize messageDialogSize();
QSize dialogButtonSize();
QSize dialogMarginSize();
QSize progressDialogSize();
QSize contactDialogSize();
QSize contactHeaderSize();
QSize contactCodeSize();
QSize contactFooterSize();
QSize closeButtonSize();
