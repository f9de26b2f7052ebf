#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QSet>

#include "iso/fsimage/isoformat.h"
#include <QString>

// UDF 2.01 (over ECMA-167 3rd edition) building blocks for a read-only bridge image:
// descriptor tags and their CRC, OSTA compressed Unicode, entity identifiers, and the
// volume, file-set, file-entry and file-identifier descriptors. Pure functions over
// caller-owned sectors; the image writer decides where everything lies.
namespace iso::udf {

// The anchor every UDF reader looks for first.
constexpr quint32 kAnchorSector = 256;
// Where the volume descriptor sequences and the integrity sequence are placed (between
// the ISO 9660 descriptors and the anchor): 16 sectors each for the two copies.
constexpr quint32 kMainSequence = 32, kReserveSequence = 48, kSequenceSectors = 16;
constexpr quint32 kIntegritySequence = 64;
// The volume recognition sequence (BEA01, NSR03, TEA01) takes three sectors.
constexpr int kRecognitionSectors = 3;
// The longest extent one short allocation descriptor describes, ending on a block.
constexpr quint32 kMaxExtent = 0x3FFFF800u;

// CRC-ITU-T (x^16 + x^12 + x^5 + 1, initial 0) as descriptor tags carry it.
quint16 crc16(const char *p, int length);

// Completes the 16-byte tag at p of a descriptor whose body (after the tag) is
// bodyLength bytes: identifier, version, serial number, CRC of the body, location and
// the tag's own checksum. The body must be final.
void finishTag(char *p, quint16 identifier, quint32 location, int bodyLength);

// A name in OSTA compressed Unicode: 8 bits per character when every character fits,
// 16 bits (big-endian) otherwise; the compression byte first.
QByteArray compressed(const QString &text);
// A d-string field: the compressed text, cut to fit, and its length in the last byte.
void putDstring(char *p, int fieldLength, const QString &text);

// A name UDF readers accept as a file identifier (at most 255 bytes compressed): cut,
// keeping the extension, when it is longer; characters outside UCS-2 become "_". And the
// same made unique among the names a folder already has.
QString fileName(const QString &name);
QString uniqueFileName(const QString &wanted, TakenNames<QString> &taken);

// The facts the volume's descriptors need.
struct Volume
{
    QString name;
    QDateTime recorded;
    quint32 partitionStart = 0;  // sector of the partition's first block
    quint32 partitionLength = 0; // in blocks
    quint32 fileSetBlock = 0;    // the file set descriptor, in the partition
    quint32 rootBlock = 0;       // the root directory's file entry, in the partition
    quint32 files = 0, directories = 0;
    quint64 nextUniqueId = 0;
};

// The recognition sequence (3 sectors at p), the two copies of the volume descriptor
// sequence and the integrity sequence: image points at sector 0 of the image, which must
// reach past the integrity sequence.
void writeRecognitionSequence(char *p);
void writeVolumeSequences(char *image, const Volume &volume);
// An anchor volume descriptor pointer at sector location (one sector at p).
void writeAnchor(char *p, quint32 location);
// The file set descriptor and the terminator after it (two blocks at p; block = the
// file set descriptor's block in the partition).
void writeFileSet(char *p, quint32 block, const Volume &volume);

// One file identifier descriptor of a directory's stream; returns its length (a multiple
// of 4). p null only measures. block is the partition block the descriptor starts in.
enum { kDirectory = 0x02, kParent = 0x08 };
int putFileIdentifier(char *p, quint32 block, quint8 characteristics, const QByteArray &name,
                      quint32 entryBlock, quint32 uniqueId);

// A file entry, one block at p.
struct Entry
{
    enum Type : quint8 { Directory = 4, File = 5 };
    Type type = File;
    bool executable = false;
    quint16 links = 1;
    quint64 length = 0;
    quint32 dataBlock = 0;   // the data's first block in the partition
    QDateTime modified;
    quint64 uniqueId = 0;
};
void writeFileEntry(char *p, quint32 block, const Entry &entry);

} // namespace iso::udf
