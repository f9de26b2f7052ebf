#include "drive/mmc/cdsector.h"

#include <array>
#include <cstring>

namespace cdsector {

namespace {
// GF(2^8) of the CD's Reed-Solomon product code (x^8 + x^4 + x^3 + x^2 + 1): multiplying
// by its generator, and the value whose multiple plus itself is a given one, which the
// parity of a vector is solved with; and the EDC's 32-bit CRC, least significant bit
// first (x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1).
struct Tables
{
    std::array<quint8, 256> times2{};
    std::array<quint8, 256> solve{};
    std::array<quint32, 256> crc{};
    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            const int doubled = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            times2[size_t(i)] = quint8(doubled);
            solve[size_t(i ^ doubled)] = quint8(i);
            quint32 c = quint32(i);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ ((c & 1) ? 0xD8018001u : 0);
            crc[size_t(i)] = c;
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

quint32 edc(const char *data, int length)
{
    const Tables &t = tables();
    quint32 c = 0;
    for (int i = 0; i < length; ++i)
        c = (c >> 8) ^ t.crc[(c ^ quint8(data[i])) & 0xFF];
    return c;
}

void putLittle32(char *p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// One set of parity vectors over the 2064 bytes from the header on, seen as 1032
// two-byte words split into their high and low bytes: count vectors of length terms,
// the vector k starting at word k and stepping by step words (modulo the block), two
// parity bytes each, written to out and out + count.
void parity(const char *from, int count, int length, int rowWords, int step, char *out)
{
    const Tables &t = tables();
    const int size = count * length;
    for (int major = 0; major < count; ++major) {
        int index = (major >> 1) * rowWords + (major & 1);
        quint8 a = 0, b = 0;
        for (int minor = 0; minor < length; ++minor) {
            const quint8 v = quint8(from[index]);
            index += step;
            if (index >= size)
                index -= size;
            a ^= v;
            b ^= v;
            a = t.times2[a];
        }
        a = t.solve[t.times2[a] ^ b];
        out[major] = char(a);
        out[major + count] = char(a ^ b);
    }
}

// P (86 vectors of 24) then Q (52 of 43, over P too) over bytes 12..2075 of sector.
void eccOf(char *sector)
{
    parity(sector + 12, 86, 24, 2, 86, sector + 2076);
    parity(sector + 12, 52, 43, 86, 88, sector + 2248);
}
} // namespace

QByteArray syncAndHeader(qint64 lba, int mode)
{
    QByteArray out = QByteArray::fromHex("00ffffffffffffffffffff00");
    const qint64 frames = lba + 150;
    const auto bcd = [](qint64 v) { return char(((v / 10) << 4) | (v % 10)); };
    out += bcd(frames / 75 / 60);
    out += bcd(frames / 75 % 60);
    out += bcd(frames % 75);
    out += char(mode);
    return out;
}

// A whole sector of the mode at lba: its header, then up to bodyBytes of body, zeros
// to the end.
static QByteArray whole(qint64 lba, int mode, const QByteArray &body, int bodyBytes)
{
    QByteArray s = syncAndHeader(lba, mode);
    s.append(body.left(bodyBytes));
    s.append(QByteArray(kBytes - s.size(), '\0'));
    return s;
}

QByteArray mode1(qint64 lba, const QByteArray &data)
{
    QByteArray s = whole(lba, 1, data, 2048);
    char *p = s.data();
    putLittle32(p + 2064, edc(p, 2064));
    eccOf(p);
    return s;
}

QByteArray mode2(qint64 lba, const QByteArray &afterHeader)
{
    QByteArray s = whole(lba, 2, afterHeader, 2336);
    char *p = s.data();
    const bool form2 = quint8(p[18]) & 0x20;
    if (form2)
        return s; // its EDC is optional and the image's own
    putLittle32(p + 2072, edc(p + 16, 2056));
    // The parity of an XA sector counts its address as zeros.
    char address[4];
    memcpy(address, p + 12, 4);
    memset(p + 12, 0, 4);
    eccOf(p);
    memcpy(p + 12, address, 4);
    return s;
}

} // namespace cdsector
