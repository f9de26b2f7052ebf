#include "support/testsupport.h"

#include <QProcess>

#include <QFileInfo>

#include <QFile>

#include <QCoreApplication>

#include <QDir>
#include <QElapsedTimer>

#include <stdlib.h>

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

FaultyMount::FaultyMount(const QStringList &files)
{
    char name[] = "/tmp/velmora-faulty-XXXXXX";
    if (!mkdtemp(name))
        return;
    m_folder = QString::fromLocal8Bit(name);
    m_fs = std::make_unique<QProcess>();
    m_fs->setProcessChannelMode(QProcess::SeparateChannels);
    // Debian's interpreter: fusepy comes from python3-fusepy.
    m_fs->start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(VELMORA_TESTS_DIR "/support/faultyfs.py"), m_folder} + files);
    if (!m_fs->waitForStarted(5000))
        return;
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("ready") && clock.elapsed() < 10000 && m_fs->state() == QProcess::Running) {
        m_fs->waitForReadyRead(200);
        said += m_fs->readAllStandardOutput();
    }
    m_mounted = said.contains("ready");
    if (!m_mounted)
        qWarning("FUSE not available here: %s", m_fs->readAllStandardError().constData());
}

FaultyMount::~FaultyMount()
{
    if (m_fs) {
        // Killing the file system answers every request it left hanging.
        m_fs->kill();
        m_fs->waitForFinished(5000);
    }
    if (!m_folder.isEmpty()) {
        QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), m_folder});
        QDir().rmdir(m_folder);
    }
}

QString FaultyMount::folder() const
{
    return m_folder;
}

QString FaultyMount::path(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name;
}

TmpfsMount::TmpfsMount(const QString &folder, const QString &options) : m_folder(folder)
{
    QDir().mkpath(folder);
    m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                            options, QStringLiteral("tmpfs"), folder}) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

bool startPrivateBus(QProcess &bus, const char *envVariable)
{
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                              QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted(10000) || !bus.waitForReadyRead(10000))
        return false;
    const QByteArray address = bus.readLine().trimmed();
    if (address.isEmpty())
        return false;
    qputenv(envVariable, address);
    return true;
}
