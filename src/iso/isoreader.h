#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QVector>
#include <QString>

#include <functional>

// An ISO 9660 reader: one folder's entries by their ISO 9660 names (enough to check a
// disc after writing), and a session's whole tree by the names users see — Rock Ridge,
// else Joliet, else ISO 9660. Sectors come from the caller (a drive's READ(10), or an
// image file); a damaged or hostile disc gives a short tree or false, never a hang.
namespace isoread {

using SectorReader = std::function<QByteArray(quint32 lba, int count)>;

struct Entry
{
    QString name; // without ";1"
    quint32 lba = 0;
    qint64 size = 0;
    bool folder = false;
};

// The entries of the folder at path ("" the root, "VIDEO_TS", ...), by their ISO 9660
// names; false when the disc holds no such folder or cannot be read.
bool listFolder(const SectorReader &read, const QString &path, QList<Entry> *entries);

// One run of a file's data on the disc (a file over 4 GiB has several).
struct Extent
{
    quint32 lba = 0;
    quint32 bytes = 0;
};

// A file, folder or link of a session's tree.
struct Node
{
    QString path;        // from the root, "/"-separated, no leading "/"
    QString name;        // its last part
    QByteArray rawName;  // Rock Ridge: the name's own bytes (not always UTF-8)
    bool folder = false;
    qint64 size = 0;     // a file's bytes
    QVector<Extent> extents; // a file's data, in order
    // Rock Ridge, where the tree has it: the POSIX mode (0 unknown), a symbolic link's
    // text, and the modification time (seconds since the epoch, 0 unknown).
    quint32 mode = 0;
    QByteArray linkTarget;
    qint64 modified = 0;
};

enum class Names { RockRidge, Joliet, Iso9660 };

struct Tree
{
    Names names = Names::Iso9660;
    QString volumeName;
    // The volume's size as its descriptor says: a later session's own sectors from its
    // start (mkisofs -C); at sector 16 of a grown rewritable disc, from the disc's start.
    quint32 volumeSectors = 0;
    QVector<Node> nodes;       // folders before what they hold
    bool complete = true;      // false when a folder could not be read or limits were met
};

// The tree of the session whose volume descriptors begin at sessionStart + 16 (0 for a
// single-session disc), by its Rock Ridge names, else its Joliet ones, else its ISO 9660
// ones. False when there is no ISO 9660 volume there.
bool readTree(const SectorReader &read, quint32 sessionStart, Tree *tree);

// The paths of the files holding any of these sectors, by the names users see.
QStringList filesAt(const Tree &tree, const QVector<quint32> &sectors);

} // namespace isoread
