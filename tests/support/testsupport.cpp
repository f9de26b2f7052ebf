#include "support/testsupport.h"

#include <QDir>

void isolateUserFolders(const QString &root)
{
    QDir().mkpath(root);
    const QByteArray base = QDir(root).absolutePath().toLocal8Bit();
    qputenv("HOME", base);
    qputenv("XDG_CONFIG_HOME", base + "/config");
    qputenv("XDG_DATA_HOME", base + "/data");
    qputenv("XDG_CACHE_HOME", base + "/cache");
    qputenv("XDG_DESKTOP_DIR", base + "/Desktop");
}
