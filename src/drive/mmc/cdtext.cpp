#include "drive/mmc/cdtext.h"

#include <QList>

#include <cstring>

namespace cdtext {

namespace {

constexpr quint8 kTitle = 0x80, kPerformer = 0x81, kSizeInfo = 0x8F;
constexpr int kPayload = 12;
// Sequence numbers of a block run 0..255; three of them are the size information.
constexpr int kMaxTextPacks = 253;
constexpr quint8 kEnglish = 0x09; // the language code players expect for Latin text

// The texts of one pack type, disc first, NUL-terminated one after the other; a track
// text equal to the one before it is a single TAB, as the format allows (99 tracks of
// one performer would not fit otherwise).
QByteArray stream(const Album &album, bool titles, int cut, QVector<int> *starts)
{
    QByteArray out;
    QString previous;
    for (int k = 0; k <= album.tracks.size(); ++k) {
        const Entry &e = k == 0 ? album.disc : album.tracks.at(k - 1);
        const QString text = (titles ? e.title : e.performer).left(cut);
        starts->append(out.size());
        if (k > 1 && text == previous && !text.isEmpty())
            out += '\t';
        else
            out += text.toLatin1();
        out += '\0';
        previous = text;
    }
    return out;
}

bool anyText(const Album &album, bool titles)
{
    if (!(titles ? album.disc.title : album.disc.performer).isEmpty())
        return true;
    for (const Entry &e : album.tracks)
        if (!(titles ? e.title : e.performer).isEmpty())
            return true;
    return false;
}

void finish(char *pack)
{
    const quint16 crc = packCrc(pack);
    pack[16] = char(crc >> 8);
    pack[17] = char(crc);
}

} // namespace

bool representable(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF || c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            return false;
    return true;
}

QString latin1Fallback(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x20 && u < 0x7F) || (u > 0xA0 && u <= 0xFF))
            out += c;
        else if (u == 0x2018 || u == 0x2019 || u == 0x201A || u == 0x201B || u == 0x2032)
            out += QLatin1Char('\'');
        else if (u == 0x201C || u == 0x201D || u == 0x201E || u == 0x201F || u == 0x2033)
            out += QLatin1Char('"');
        else if ((u >= 0x2010 && u <= 0x2015) || u == 0x2212)
            out += QLatin1Char('-');
        else if (u == 0x2026)
            out += QStringLiteral("...");
        else if (u >= 0xFF01 && u <= 0xFF5E) // full-width letters, digits and marks
            out += QChar(u - 0xFEE0);
        else
            out += QLatin1Char(' ');
    }
    out = out.simplified();
    // What was left out may leave a separator hanging at either end ("Voyage - ").
    static const QString separators = QStringLiteral(" -/:|,;~");
    while (!out.isEmpty() && separators.contains(out.back()))
        out.chop(1);
    while (!out.isEmpty() && separators.contains(out.front()))
        out.remove(0, 1);
    // Numbers and marks alone ("02") say nothing of the song.
    for (const QChar c : out)
        if (c.isLetter())
            return out;
    return QString();
}

quint16 packCrc(const char *pack)
{
    quint16 crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= quint16(quint8(pack[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return quint16(~crc);
}

QByteArray packs(const Album &album)
{
    const bool titles = anyText(album, true), performers = anyText(album, false);
    if (!titles && !performers)
        return QByteArray();
    // Longer texts are cut until the block holds them all.
    for (int cut = 160;; cut = cut * 3 / 4) {
        QByteArray out;
        int sequence = 0;
        int counts[16] = {};
        for (const bool ofTitles : {true, false}) {
            if (!(ofTitles ? titles : performers))
                continue;
            QVector<int> starts;
            const QByteArray text = stream(album, ofTitles, cut, &starts);
            for (int at = 0; at < text.size(); at += kPayload) {
                char pack[18] = {};
                // The text the pack begins in, and how many of its characters came before.
                int owner = 0;
                while (owner + 1 < starts.size() && starts.at(owner + 1) <= at)
                    ++owner;
                pack[0] = char(ofTitles ? kTitle : kPerformer);
                pack[1] = char(owner);
                pack[2] = char(sequence++);
                pack[3] = char(qMin(15, at - starts.at(owner)));
                memcpy(pack + 4, text.constData() + at, size_t(qMin(kPayload, int(text.size()) - at)));
                finish(pack);
                out.append(pack, 18);
                ++counts[(ofTitles ? kTitle : kPerformer) - 0x80];
            }
        }
        if (sequence > kMaxTextPacks && cut > 4)
            continue;
        // Size information: character set, track range, pack counts, the last sequence
        // number and the language, over three packs.
        char info[36] = {};
        info[0] = 0x00; // ISO 8859-1
        info[1] = 1;
        info[2] = char(album.tracks.size());
        counts[kSizeInfo - 0x80] = 3;
        for (int t = 0; t < 16; ++t)
            info[4 + t] = char(counts[t]);
        info[20] = char(sequence + 2);
        info[28] = char(kEnglish);
        for (int part = 0; part < 3; ++part) {
            char pack[18] = {};
            pack[0] = char(kSizeInfo);
            pack[1] = char(part);
            pack[2] = char(sequence++);
            memcpy(pack + 4, info + part * kPayload, kPayload);
            finish(pack);
            out.append(pack, 18);
        }
        return out;
    }
}

QByteArray leadInBlocks(const QByteArray &packs, int count)
{
    const int total = packs.size() / 18;
    QByteArray out(count * 96, '\0');
    if (total == 0)
        return out;
    char *p = out.data();
    for (int block = 0; block < count; ++block) {
        for (int k = 0; k < 4; ++k) {
            const char *pack = packs.constData() + ((block * 4 + k) % total) * 18;
            // Three bytes (24 bits) become four six-bit values, high bits first.
            for (int g = 0; g < 6; ++g) {
                const quint32 bits = (quint32(quint8(pack[3 * g])) << 16) | (quint32(quint8(pack[3 * g + 1])) << 8)
                                     | quint8(pack[3 * g + 2]);
                for (int s = 0; s < 4; ++s)
                    *p++ = char((bits >> (18 - 6 * s)) & 0x3F);
            }
        }
    }
    return out;
}

QByteArray packFromSubchannel(const char *twentyFour)
{
    QByteArray pack(18, '\0');
    for (int g = 0; g < 6; ++g) {
        quint32 bits = 0;
        for (int s = 0; s < 4; ++s)
            bits = (bits << 6) | (quint8(twentyFour[4 * g + s]) & 0x3F);
        pack[3 * g] = char(bits >> 16);
        pack[3 * g + 1] = char(bits >> 8);
        pack[3 * g + 2] = char(bits);
    }
    return pack;
}

Album parse(const QByteArray &packs)
{
    Album album;
    QByteArray text[2];
    int tracks = 0;
    for (int at = 0; at + 18 <= packs.size(); at += 18) {
        const char *pack = packs.constData() + at;
        const quint8 type = quint8(pack[0]);
        if ((type == kTitle || type == kPerformer) && packCrc(pack) == quint16((quint8(pack[16]) << 8) | quint8(pack[17])))
            text[type - kTitle].append(pack + 4, kPayload);
        if (type == kSizeInfo && pack[1] == 0)
            tracks = quint8(pack[4 + 2]);
    }
    album.tracks.resize(tracks);
    for (int kind = 0; kind < 2; ++kind) {
        const QList<QByteArray> parts = text[kind].split('\0');
        QString previous;
        for (int k = 0; k <= tracks && k < parts.size(); ++k) {
            QString value = parts.at(k) == "\t" ? previous : QString::fromLatin1(parts.at(k));
            Entry &e = k == 0 ? album.disc : album.tracks[k - 1];
            (kind == 0 ? e.title : e.performer) = value;
            previous = value;
        }
    }
    return album;
}

} // namespace cdtext
