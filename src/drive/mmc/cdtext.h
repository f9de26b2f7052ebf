#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>

// CD-TEXT: the album's and each track's title and performer as car and home players
// show them, stored as 18-byte packs in the lead-in. One block, ISO 8859-1 (the one
// character set every player reads).
namespace cdtext {

struct Entry
{
    QString title;
    QString performer;
};

struct Album
{
    Entry disc;
    QVector<Entry> tracks;
};

// True when text can be stored as it is: ISO 8859-1 without control characters.
bool representable(const QString &text);
// A representable name for text that is not: every ISO 8859-1 character kept,
// typographic quotes, dashes and full-width forms as their plain ones, the others left
// out with the spaces and separators they leave tidied; empty when no letter is left.
QString latin1Fallback(const QString &text);

// The packs of an album: titles (80h), performers (81h) and the block's size
// information (8Fh), each with its CRC. Texts are cut when the block would pass the
// 253 packs it may hold. Empty when there is no text at all. Texts must be representable.
QByteArray packs(const Album &album);

// A pack's CRC as the lead-in stores it (big-endian, inverted).
quint16 packCrc(const char *pack);

// The packs as lead-in sub-channel data: every 18-byte pack spread over 24 bytes of
// six bits each, four packs to a 96-byte block, the whole list repeated to fill count
// blocks.
QByteArray leadInBlocks(const QByteArray &packs, int count);
// The reverse, for readers of the lead-in: 24 six-bit bytes back to an 18-byte pack.
QByteArray packFromSubchannel(const char *twentyFour);

// The texts of packs (80h and 81h) again, for readers: disc first, then tracks 1..n.
Album parse(const QByteArray &packs);

} // namespace cdtext
