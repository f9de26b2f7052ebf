#pragma once
#include "app/resultcode.h"
#include "drive/drivemodel.h"
#include "drive/mmc/cdtext.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class QThread;
class Recorder;

namespace jobs {

// One track of a written disc, as its table of contents and sub-channel tell it.
struct DiscTrack
{
    int number = 0;
    int session = 1;
    quint32 start = 0;   // index 1
    quint32 sectors = 0; // to the next track's index 1, or to the end of the disc
    bool audio = false;
    // data: CD-ROM XA Mode 2 sectors (video CDs, game discs), which only whole-sector
    // reads give as they are: form 2 ones have no 2048 bytes to read.
    bool mode2 = false;
    quint32 pause = 0;   // CD: sectors of index 0 before start, found in the sub-channel
    QByteArray isrc;     // audio: its ISRC, where the disc has one
};

// What a disc in a drive holds, for saving or copying it: its tracks, the catalog number
// and CD-TEXT of an audio CD, the file system of a data disc (its name and length) and
// whether it is a video DVD.
struct DiscContents
{
    ResultCode result = Result::Ok; // why the drive or its disc could not be read
    quint16 profile = 0;
    bool blank = false;
    int sessions = 0;            // written ones
    QVector<DiscTrack> tracks;
    quint32 end = 0;             // where the last track ends
    QByteArray catalog;
    cdtext::Album text;
    QString label;               // the volume's name (ISO 9660), "" when none
    qint64 fileSystemSectors = 0; // the ISO 9660 volume's length in sectors, 0 when none
    bool videoDvd = false;       // a VIDEO_TS folder with its VIDEO_TS.IFO
    bool videoCd = false;        // a video CD's VCD/INFO.VCD
    bool superVideoCd = false;   // a super video CD's SVCD/INFO.SVD
    bool cssProtected = false;   // a film's DVD, scrambled with CSS

    enum class Kind { None, Blank, Audio, Mixed, Data, VideoDvd };
    Kind kind() const;
    int audioTracks() const;
    // Data in XA Mode 2.
    bool mode2() const;
    // A CD an ISO image alone would not hold — XA data, data beside music, several data
    // tracks —: saved and copied in whole sectors, as a BIN with its sheet.
    bool cdImage() const;
    // The disc in the interface's words: "音乐 CD · 12 首 · 52:10 · Album", "数据 DVD · 3.2 GB · BACKUP".
    QString describe() const;
};

// Reads what the disc holds through an open recorder.
DiscContents readDiscContents(Recorder &recorder);
// Opens the drive (shared: the desktop may have mounted its disc) and reads it; blocking.
DiscContents askDiscContents(const DriveRef &drive);
// The same on a thread of its own; done runs on context's thread while context lives.
// The thread, which deletes itself when done: whoever may go first waits for it.
QThread *queryDiscContents(const DriveRef &drive, QObject *context, std::function<void(const DiscContents &)> done);

} // namespace jobs
