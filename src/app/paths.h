#pragma once
#include <QString>

extern QString desktopPath;
extern QString productFolderName;
extern QString defaultOutputDir;

// Fills desktopPath and defaultOutputDir from the platform's locations.
void initPaths();

// The application's "temp" folder, created when missing. When the application
// folder cannot be written (an installed copy under /usr) the per-user data
// location's "temp" folder is used instead, so jobs still have somewhere to work.
QString appTempDir();
// The same choice for a given application folder.
QString appTempDirFor(const QString &appDir);

// A new, empty work folder for one burn job: "temp_" + local time "ddhhmmsszzz"
// inside appTempDir(). A name that already exists is never handed out twice:
// a "_2", "_3", ... suffix is added until the folder is new.
QString makeJobTempDir();
// The same inside a given temp folder.
QString makeJobTempDirIn(const QString &tempDir);
