#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// ECMA-119 (ISO 9660) and Joliet building blocks: field encoders, name mapping and
// ordering. Pure functions; the image writer puts them together.
namespace iso {

constexpr int kSector = 2048;
// The largest extent a directory record can describe that still ends on a sector
// boundary; bigger files are written as several extents.
constexpr quint64 kMaxExtent = 0xFFFFF800ull;

void putLe16(char *p, quint16 v);
void putBe16(char *p, quint16 v);
void putLe32(char *p, quint32 v);
void putBe32(char *p, quint32 v);
void putBoth16(char *p, quint16 v); // little-endian then big-endian (4 bytes)
void putBoth32(char *p, quint32 v); // little-endian then big-endian (8 bytes)

// 7-byte recording date of a directory record.
void putRecordDate(char *p, const QDateTime &when);
// 17-byte volume descriptor date "YYYYMMDDHHMMSScc" + offset; invalid gives "not set".
void putVolumeDate(char *p, const QDateTime &when);

// Space-padded a-/d-character field, and a UCS-2 big-endian field padded with U+0020.
void putPadded(char *p, int length, const QByteArray &text);
void putUcs2Padded(char *p, int length, const QString &text);

// ISO 9660 identifiers from d-characters (A-Z 0-9 _). Files: NAME.EXT;1 with name and
// extension together at most 30 characters; directories: at most 31 characters.
QByteArray isoFileIdentifier(const QString &name);
QByteArray isoDirIdentifier(const QString &name);
// The names one folder already has, and for each wanted name that clashed the next counter
// to try: a folder of many names that clash alike (a hundred thousand that share their
// first 30 characters) finds each free name at once instead of counting up from 1 again.
template <class Name>
struct TakenNames
{
    QSet<Name> names;
    QHash<Name, int> nextCounter;
    bool contains(const Name &name) const { return names.contains(name); }
    void insert(const Name &name) { names.insert(name); }
};

// Makes an identifier unique among taken by adding a counter before the extension.
QByteArray uniqueIsoIdentifier(const QByteArray &wanted, bool isFile, TakenNames<QByteArray> &taken);

// Joliet names: at most 103 UCS-2 units (the standard says 64, but Windows and every
// common reader take 103, as genisoimage's long-Joliet option writes them); the
// characters * / : ; ? and backslash, control characters and characters outside UCS-2
// become "_".
constexpr int kJolietMaxName = 103;
QString jolietName(const QString &name);
QString uniqueJolietName(const QString &wanted, TakenNames<QString> &taken);
// The counter both use: " (n)" before the extension, the name cut until it fits.
QString uniqueWithCounter(const QString &wanted, TakenNames<QString> &taken,
                          const std::function<bool(const QString &)> &fits);
QByteArray ucs2(const QString &text);

// ECMA-119 9.3 order for ISO identifiers (name, then extension, then version
// descending, shorter parts padded with spaces); Joliet by UCS-2 code value.
bool isoIdentifierLess(const QByteArray &a, const QByteArray &b);
bool jolietLess(const QString &a, const QString &b);

} // namespace iso
