#pragma once
#include <QPair>
#include <QStringList>

// Suffix lists (lower case, no dot). Filled once at start-up by StartupContext::init();
// the pages keep pointers to them, so they live for the whole run.
extern QStringList videoBurnFormats;
extern QStringList audioBurnFormats;

void fillFormatLists();

namespace formats {

// What a video or audio page makes of files and folders given to it at once (a drop,
// the file dialog, a folder): the files it lists, in the order they go on the disc, and
// what it leaves out, each with the reason the user reads.
struct Gathered {
    QStringList files;
    QList<QPair<QString, QString>> refused; // a file given by itself, and why not
    QStringList emptyFolders;               // folders in which nothing was usable
    QStringList cutFolders;                 // folders too big to be looked through whole
};

enum class Kind { Video, Audio };

// Folders are looked through with their subfolders (hidden entries and links to folders
// left out), each folder's files first, in the order a person numbers them ("2" before
// "10"), then its subfolders. A file in a folder that the page cannot use is passed over
// quietly; a file given by itself is refused with its reason. A folder is read to 20000
// entries and 500 files found at most.
Gathered gather(const QStringList &paths, Kind kind);

// The message naming what a gather left out; "" when nothing was.
QString refusalText(const Gathered &gathered, Kind kind);

} // namespace formats
