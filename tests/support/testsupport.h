#pragma once
#include <QString>

// Points HOME and the XDG folders at a private folder, so tests never touch the
// developer's desktop, settings or data. Call before QCoreApplication exists.
void isolateUserFolders(const QString &root);
