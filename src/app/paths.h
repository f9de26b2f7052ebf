#pragma once
#include <QString>

#include <optional>

extern QString desktopPath;
extern QString productFolderName;
extern QString defaultOutputDir;

// Fills desktopPath and defaultOutputDir from the platform's locations.
void initPaths();

// The application's "temp" folder, created when missing. When the application
// folder cannot be written (an installed copy under /usr) the per-user data
// location's "temp" folder is used instead, so jobs still have somewhere to work.
QString appTempDir();
// Installed (a share/velmora folder beside the program's bin folder, as `cmake --install`
// and the package lay it out): nothing is then written beside the program.
bool runsInstalled();
// Where the tools run from: beside the program in a build or unpacked folder (as they
// always did), the per-user work folder when installed.
QString toolWorkingDir();
// The same choice for a given application folder.
QString appTempDirFor(const QString &appDir);

class JobFolderLease;

// A new, empty work folder for one burn job: "temp_" + local time "ddhhmmsszzz"
// inside appTempDir(), made by us for us alone (0700). A name that already exists is
// never handed out twice: a "_2", "_3", ... suffix is added until the folder is new.
// With lease, the folder is leased to the caller before any clearing can see it. An
// empty string when no folder could be made there.
QString makeJobTempDir(std::optional<JobFolderLease> *lease = nullptr);
// The same inside a given temp folder.
QString makeJobTempDirIn(const QString &tempDir, std::optional<JobFolderLease> *lease = nullptr);

// True when the file system holding folder has (next to) no room left: a tool that
// failed while writing there most likely failed for that, and the user is told so.
bool nearlyFull(const QString &folder);

// A tool or library shipped beside the program (path inside the application folder) is
// used only when it, and every folder from the application folder down to it, belongs to
// the user or to root and can be written by nobody else: otherwise another local user
// could have put their own program there for us to run. Said in the log when refused.
bool trustedBesideProgram(const QString &path);

// The per-user "temp" folder (writable application data location), created when missing.
QString userTempDir();

// Empties path: every file and folder inside it, hidden ones included, without following
// links. The folder itself stays, and so do job folders still in use by a running job of
// any copy of the program.
void clearDirContents(const QString &path);
// Removes a job's own folder and everything in it, without following links.
void removeJobFolder(const QString &path);

// A running job's folder, kept safe from clearDirContents for the lease's lifetime, in
// this process and in every other copy of the program (a lock on the folder).
class JobFolderLease
{
public:
    explicit JobFolderLease(const QString &folder);
    ~JobFolderLease();
    JobFolderLease(const JobFolderLease &) = delete;
    JobFolderLease &operator=(const JobFolderLease &) = delete;

private:
    int m_fd = -1;
};
bool jobFolderInUse(const QString &folder);

// A job that fails removes its work folder, as one that is cancelled does; tests that
// want to look inside a failed job's folder keep it with this switch.
void setKeepFailedJobFolders(bool keep);
bool keepFailedJobFolders();

// After a job: empties the per-user and the application temp folders, this job's own
// folder included (its lease ends first).
void clearTemporaryFolders(std::optional<JobFolderLease> &ownLease);
