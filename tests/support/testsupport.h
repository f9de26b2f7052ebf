#pragma once
#include <QString>

// Points HOME and the XDG folders at a private folder, so tests never touch the
// developer's desktop, settings or data. Call before QCoreApplication exists.
void isolateUserFolders(const QString &root);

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
