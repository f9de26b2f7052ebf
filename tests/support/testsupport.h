#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Points HOME and the XDG folders at a private folder, so tests never touch the
// developer's desktop, settings or data. Call before QCoreApplication exists.
void isolateUserFolders(const QString &root);

// A dbus-daemon of the test's own, its address put in envVariable
// (DBUS_SESSION_BUS_ADDRESS or DBUS_SYSTEM_BUS_ADDRESS) for this process and the
// services it starts; python3-dbusmock's services then stand in for the desktop's. False
// when it could not start (package dbus-daemon).
bool startPrivateBus(QProcess &bus, const char *envVariable);

// A stand-in for a bundled tool ("decoder/STD/<name>" beside the test program, where the
// program looks first) that only waits, under a name pgrep can find; removed when the
// object goes.
class SlowToolStandIn
{
public:
    SlowToolStandIn(const QString &tool, const QString &marker);
    ~SlowToolStandIn();
    bool installed() const { return m_installed; }
    // True while the stand-in runs.
    bool running() const;

private:
    QString m_path;
    QString m_marker;
    bool m_installed = false;
};

// A small tmpfs mounted on folder (made when missing) with mount's options ("ro",
// "size=1m"), unmounted when the object goes. False where this user may not mount:
// skip then.
class TmpfsMount
{
public:
    TmpfsMount(const QString &folder, const QString &options);
    ~TmpfsMount();
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
};

// A FUSE file system (support/faultyfs.py) mounted on a new folder, whose files fail as a
// broken mount does: "good.bin" reads, "broken.bin" fails with EIO past its first 64 KiB,
// "hangs.bin" blocks there until the file system goes. Gone with the object: its
// process is killed, which ends every hung read, and the folder is unmounted.
class FaultyMount
{
public:
    // Only the files named, when some are.
    explicit FaultyMount(const QStringList &files = {});
    ~FaultyMount();
    // False where FUSE cannot be mounted here (no /dev/fuse, no fusepy): skip then.
    bool mounted() const { return m_mounted; }
    QString path(const QString &name) const;
    QString folder() const;

private:
    QString m_folder;
    std::unique_ptr<QProcess> m_fs;
    bool m_mounted = false;
};
