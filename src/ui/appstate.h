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
class QLocale;
QSettings *appSettings();

// The interface's language, "zh_CN" or "en": the override (VELMORA_LANG) when it names
// one of them, else Chinese where the system speaks Chinese and English elsewhere.
QString interfaceLanguage();
QString interfaceLanguageFor(const QString &override, const QLocale &system);

// Qt's own texts (file dialogs, standard buttons) in the interface's language, from the
// system's Qt translations (English needs none); false when they are not installed.
bool installQtTranslations(const QString &language = QStringLiteral("zh_CN"));
// The program's own texts in the interface's language (the sources are Chinese: only
// English is loaded); false when the translation cannot be loaded.
bool installInterfaceTranslation(const QString &language);

// Maps "Microsoft YaHei" onto an installed CJK family so the Chinese texts render.
void substituteChineseFont();

// The help page shipped with the program, written out to the per-user data folder so
// the desktop's browser can open it; returns its file URL.
QString writeHelpPage();

// Where writeHelpPage() puts the page.
QString helpPagePath();
