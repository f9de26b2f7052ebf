#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Just enough of an ISO 9660 reader to check a disc after writing: the primary volume
// descriptor, and one folder's entries. Sectors come from the caller (a drive's READ(10),
// or an image file).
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

} // namespace isoread
