/*
 * Holds the state the whole program shares: global strings for the version and the service, a
 * settings object created on first use, a help page written out from resources, and the interface
 * language with its translators and CJK font substitution. Choosing the language is separate from
 * installing it: callers pass the result of interfaceLanguage() to the two install functions. Each
 * install function installs at most one translator and returns true on repeated calls.
 */
#include "ui/appstate.h"

#include "app/logging.h"

#include <QDebug>
#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

QString appVersion = QStringLiteral(VELMORA_VERSION);
QString loginErrorCode = QStringLiteral("-1");
QString contactMode = QStringLiteral("1");
QString supportChatUrl;

QSettings *appSettings()
{
    // A function-local static is created on the first call and lives until the program exits, so
    // every caller shares one store.
    static QSettings settings(QStringLiteral("Halvenor"), QStringLiteral("10021"));
    return &settings;
}

QString helpPagePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QLatin1String("/help/index.html");
}

QString writeHelpPage()
{
    const QString target = helpPagePath();
    // The folder is created first, because QFile::copy does not create directories.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Rewritten every time so an updated program never shows an old page.
    QFile::remove(target);
    // A copy from a Qt resource keeps its read-only permissions, so owner write is added back; the
    // URL is returned even when the copy failed.
    if (QFile::copy(QStringLiteral(":/help/index.html"), target))
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                          | QFile::ReadOther);
    return QUrl::fromLocalFile(target).toString();
}

QString interfaceLanguageFor(const QString &override, const QLocale &system)
{
    // Only the prefix matters, and case and surrounding spaces are ignored: "EN_us" gives en and
    // "zh_TW" gives zh_CN. Anything else, including an empty override, falls back to the system
    // locale's language.
    const QString wanted = override.trimmed().toLower();
    if (wanted == QLatin1String("en") || wanted.startsWith(QLatin1String("en_")))
        return QStringLiteral("en");
    if (wanted == QLatin1String("zh") || wanted.startsWith(QLatin1String("zh_")))
        return QStringLiteral("zh_CN");
    return system.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

QString interfaceLanguage()
{
    return interfaceLanguageFor(qEnvironmentVariable("VELMORA_LANG"), QLocale::system());
}

bool installQtTranslations(const QString &language)
{
    if (language != QLatin1String("zh_CN"))
        return true; // Qt speaks English by itself
    // Kept for the life of the program, as the application holds only a pointer.
    static QTranslator *qtbase = nullptr;
    // Once a translator is loaded, later calls succeed without loading again; a failed load leaves
    // the pointer null, so a later call tries again.
    if (qtbase)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // Looks up qtbase for the Chinese/China locale in Qt's installed translations folder; the
    // translator is parented to the application object.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    qtbase = translator;
    return true;
}

bool installInterfaceTranslation(const QString &language)
{
    // The test is the reverse of the one above: only non-Chinese languages load a file from the
    // resources, so "en" loads :/i18n/velmora_en.qm.
    if (language == QLatin1String("zh_CN"))
        return true; // the sources' own language
    static QTranslator *ours = nullptr;
    if (ours)
        return true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/i18n/velmora_%1.qm").arg(language))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    ours = translator;
    return true;
}

void substituteChineseFont()
{
    const QStringList wanted{QStringLiteral("WenQuanYi Micro Hei"),
                             QStringLiteral("Noto Sans CJK SC"),
                             QStringLiteral("Noto Sans SC"),
                             QStringLiteral("WenQuanYi Zen Hei"),
                             QStringLiteral("Droid Sans Fallback")};
    // Keeps the order of wanted, so the earlier installed families come first in the substitution
    // list.
    const QStringList installed = QFontDatabase().families();
    QStringList found;
    for (const QString &family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            found << family;
    }
    if (found.isEmpty())
        qCDebug(lcService) << "no CJK font family found; Chinese texts may not render";
    else
        QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), found);
}

