#pragma once
#include <QString>

// What the whole program shares before and after the window exists: the version the
// service is told, the service's last sign-in code and support contact, the settings
// store, the fonts and the help page.
extern QString appVersion;
extern QString loginErrorCode;
extern QString contactMode;
extern QString supportChatUrl;

// The settings store of the whole program (organisation "Halvenor", application "10021").
class QSettings;
QSettings *appSettings();

// Qt's own texts (file dialogs, standard buttons) in the interface's language, Chinese,
// from the system's Qt translations; false when they are not installed.
bool installQtTranslations();

// Maps "Microsoft YaHei" onto an installed CJK family so the Chinese texts render.
void substituteChineseFont();

// The help page shipped with the program, written out to the per-user data folder so
// the desktop's browser can open it; returns its file URL.
QString writeHelpPage();

// Where writeHelpPage() puts the page.
QString helpPagePath();
