#include "support/testsupport.h"

#include <QProcess>

#include <QFileInfo>

#include <QFile>

#include <QCoreApplication>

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

SlowToolStandIn::SlowToolStandIn(const QString &tool, const QString &marker)
    : m_path(QCoreApplication::applicationDirPath() + QStringLiteral("/decoder/STD/") + tool), m_marker(marker)
{
    QDir().mkpath(QFileInfo(m_path).path());
    QFile script(m_path);
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write("#!/bin/bash\nexec -a " + marker.toUtf8() + " sleep 60\n");
    script.close();
    m_installed = script.setPermissions(script.permissions() | QFile::ExeOwner);
}

SlowToolStandIn::~SlowToolStandIn()
{
    QFile::remove(m_path);
}

bool SlowToolStandIn::running() const
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), m_marker});
    return pgrep.waitForFinished(10000) && pgrep.exitCode() == 0;
}
