#pragma once
#include "drive/drivemodel.h"
#include "iso/isoreader.h"
#include "jobs/job.h"

#include <QDateTime>
#include <QVector>

#include <optional>

class Recorder;

namespace jobs {

// Where a session added to a disc goes, and what the disc already holds.
struct AppendPoint
{
    bool blank = false;        // nothing to keep: the files are the disc's first
    bool overwritable = false; // grown in place (DVD+RW, BD-RE), not a new session
    quint32 treeAt = 0;        // where the disc's last session begins (its descriptors at +16)
    quint32 start = 0;         // where the new image begins
    qint64 freeSectors = -1;   // the room from start on; -1 when the drive does not say
    isoread::Tree tree;
    bool udf = false;          // the disc has a UDF view the new session will not carry on
    QByteArray descriptor;     // the tree's primary descriptor as read: the disc is still this one
};

// Reads what the disc holds and where a new session would begin; a refusal as said to
// the user. For writing, the recorder is held to write and the drive is set up for the
// session (its address is the one it will take); otherwise only read commands go to the
// drive, so a disc the desktop has mounted can be looked at, and the address is the one
// the drive reports.
std::optional<Outcome> readAppendPoint(Recorder &recorder, AppendPoint *point, bool forWriting);

// A disc's top-level entries as the data tab lists them.
struct DiscEntry
{
    QString name;
    bool folder = false;
    qint64 bytes = 0; // a folder's: all it holds
    qint64 modified = 0; // as the tree has it
};

// What the data tab needs to know of the disc in a drive before the user adds to it.
struct DiscFiles
{
    enum class State {
        Unknown,    // not asked, or the drive did not answer (result says why)
        Blank,      // nothing on it (or a rewritable one with no file system)
        Appendable, // files that new ones can join
        Refused,    // it holds something nothing can be added to (refusal says why)
    };
    State state = State::Unknown;
    ResultCode result = Result::Ok;
    QString driveId; // the drive read
    QString refusal;
    QString volumeName;
    QVector<DiscEntry> entries;
    qint64 usedSectors = 0;  // what the disc's sessions take, up to where a new one begins
    qint64 freeSectors = -1; // the room after them; -1 when the drive does not say
    bool overwritable = false;
    bool udf = false;        // its UDF view will show the earlier files only
    bool readOnly = false;   // refused, its files listed all the same (a UDF-only disc)
};

// Reads the disc in the drive with read commands only (the desktop may have it
// mounted); blocking, any thread but the interface's.
DiscFiles readDiscFiles(const DriveRef &drive);
// The top-level entries of a tree, folders with the bytes they hold.
QVector<DiscEntry> topLevelEntries(const isoread::Tree &tree);

} // namespace jobs

Q_DECLARE_METATYPE(jobs::DiscFiles)
