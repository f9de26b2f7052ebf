#include "drive/sim/simpages.h"

#include "drive/mmc/mmc.h"

#include <QVector>

#include <iterator>

using namespace mmc;

namespace simpages {

void toMsf(qint64 lba, quint8 *m, quint8 *s, quint8 *f)
{
    const qint64 frames = lba + 150;
    *m = quint8(frames / (60 * 75));
    *s = quint8((frames / 75) % 60);
    *f = quint8(frames % 75);
}

QVector<quint32> writeSpeedsFor(quint16 p)
{
    // As a DVD writer of today offers them: 1x is 176.4 kB/s on CD, 1385 on DVD, 4495.5
    // on BD.
    if (p == profile::BdRe)
        return {8991};                        // 2x
    if (profile::isBd(p))
        return {71928, 53946, 26973, 17982, 8991}; // 16x, 12x, 6x, 4x, 2x
    if (p == profile::DvdPlusRw)
        return {11080, 5540, 3324};           // 8x, 4x, 2.4x
    if (p == profile::DvdRwSeq || p == profile::DvdRwRestricted)
        return {8310, 5540, 2770};            // 6x, 4x, 2x
    if (p == profile::DvdPlusRDl || p == profile::DvdRDlSeq)
        return {11080, 5540, 3324};           // 8x, 4x, 2.4x
    if (profile::isDvd(p))
        return {22160, 11080, 5540};          // 16x, 8x, 4x
    if (p == profile::CdRw)
        return {4234, 2822, 1764};            // 24x, 16x, 10x
    return {8467, 5645, 4234, 2822};          // 48x, 32x, 24x, 16x
}

QByteArray capabilitiesPage(bool trayLocked, bool underrunFree, const QVector<quint32> &given, quint32 current)
{
    // 32 bytes, then one write speed descriptor per speed offered for the loaded disc that
    // its 16 bits hold (a BD's 16x does not).
    QVector<quint32> speeds;
    for (quint32 speed : given.isEmpty() ? writeSpeedsFor(profile::CdR) : given) {
        if (speed <= 0xFFFF)
            speeds << speed;
    }
    if (current > 0xFFFF)
        current = speeds.first();
    QByteArray p(32 + 4 * int(speeds.size()), '\0');
    p[0] = 0x2A;
    p[1] = char(p.size() - 2);
    p[2] = 0x3F; // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
    p[3] = 0x37; // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
    p[4] = char(0x71 | (underrunFree ? 0x80 : 0x00)); // BUF; audio play, mode 2 form 1 and 2, multi-session
    p[5] = 0x03; // CD-DA commands, CD-DA stream accurate
    p[6] = char(0x29 | (trayLocked ? 0x02 : 0x00)); // tray loader, eject, lock
    putBe16(p, 8, 7056);   // 40x CD read, kB/s
    putBe16(p, 10, 256);
    putBe16(p, 12, 2048);  // buffer, KiB
    putBe16(p, 14, 7056);
    putBe16(p, 18, quint16(speeds.first()));  // fastest write (obsolete field)
    putBe16(p, 20, quint16(current ? current : speeds.first()));
    putBe16(p, 28, quint16(current ? current : speeds.first())); // current write speed selected
    putBe16(p, 30, quint16(speeds.size()));
    for (int i = 0; i < speeds.size(); ++i)
        putBe16(p, 32 + 4 * i + 2, quint16(speeds[i])); // rotation control 0: constant linear velocity
    return p;
}

QByteArray errorRecoveryPage()
{
    QByteArray p(12, '\0');
    p[0] = 0x01;
    p[1] = 10;
    p[2] = char(0x80); // AWRE
    p[3] = 32;         // read retry count
    p[8] = 32;         // write retry count
    return p;
}

static QByteArray descriptor(quint16 code, bool current, int version, const QByteArray &body)
{
    QByteArray d(4, '\0');
    putBe16(d, 0, code);
    d[2] = char((version << 2) | 0x02 | (current ? 0x01 : 0x00));
    d[3] = char(body.size());
    return d + body;
}

QByteArray features(const MediumState &m, int rt, quint16 start)
{
    const quint16 p = m.profile;
    const bool cd = profile::isCd(p);
    const bool dvd = profile::isDvd(p);
    const bool bd = profile::isBd(p);
    const bool cdWritable = p == profile::CdR || p == profile::CdRw;
    const bool minus = p == profile::DvdRSeq || p == profile::DvdRwSeq || p == profile::DvdRDlSeq;

    struct Feature { quint16 code; bool current; int version; QByteArray body; };
    QVector<Feature> all;

    QByteArray profiles;
    for (const quint16 known : {profile::BdRe, profile::BdRSrm, profile::BdRom, profile::DvdPlusRDl,
                                profile::DvdPlusR, profile::DvdPlusRw, profile::DvdRDlSeq,
                                profile::DvdRwSeq, profile::DvdRwRestricted, profile::DvdRSeq,
                                profile::DvdRom, profile::CdRw, profile::CdR, profile::CdRom}) {
        QByteArray e(4, '\0');
        putBe16(e, 0, known);
        e[2] = known == p && m.present ? 0x01 : 0x00;
        profiles += e;
    }
    all.append({0x0000, true, 0, profiles});
    QByteArray core(8, '\0');
    putBe32(core, 0, 2); // ATAPI
    core[4] = 0x01;      // DBE
    all.append({0x0001, true, 2, core});
    QByteArray removable(4, '\0');
    removable[0] = 0x29; // tray, eject, lock
    all.append({0x0003, true, 0, removable});
    QByteArray random(8, '\0');
    putBe32(random, 0, 2048);
    putBe16(random, 4, 16);
    all.append({0x0010, m.present, 0, random});
    all.append({0x001E, cd, 2, QByteArray(4, '\0')});
    all.append({0x001F, dvd, 0, QByteArray(4, '\0')});
    if (cdWritable || minus) {
        QByteArray inc(8, '\0');
        inc[0] = 0x01; // mode 1
        inc[2] = 0x01; // BUF
        inc[3] = 1;
        inc[4] = 16;   // link size
        all.append({0x0021, (cdWritable || minus) && m.incremental, 1, inc});
    }
    all.append({0x0023, (p == profile::DvdPlusRw || p == profile::BdRe || p == profile::DvdRwRestricted),
                0, QByteArray(4, '\0')});
    all.append({0x0026, p == profile::DvdRwRestricted || p == profile::DvdPlusRw, 0, QByteArray(4, '\0')});
    QByteArray plusRw(4, '\0');
    plusRw[0] = 0x01;
    plusRw[1] = 0x03; // close only, quick start
    all.append({0x002A, p == profile::DvdPlusRw, 1, plusRw});
    QByteArray plusR(4, '\0');
    plusR[0] = 0x01;
    all.append({0x002B, p == profile::DvdPlusR, 0, plusR});
    QByteArray tao(4, '\0');
    tao[0] = 0x46;  // BUF, test write, CD-RW
    putBe16(tao, 2, 0x0001);
    all.append({0x002D, cdWritable, 2, tao});
    QByteArray sao(4, '\0');
    sao[0] = 0x67;  // BUF, SAO, test write, CD-RW, R-W (CD-TEXT in the lead-in)
    sao[3] = char(0xFF);
    all.append({0x002E, cdWritable && m.sessionAtOnce, 1, sao});
    QByteArray minusWrite(4, '\0');
    minusWrite[0] = 0x46; // BUF, test write, DVD-RW
    all.append({0x002F, minus, 1, minusWrite});
    all.append({0x0040, bd, 0, QByteArray(28, '\0')});
    all.append({0x0041, p == profile::BdRSrm || p == profile::BdRe, 0, QByteArray(24, '\0')});
    QByteArray streaming(4, '\0');
    streaming[0] = 0x1F;
    all.append({0x0107, true, 3, streaming});

    QByteArray out;
    for (const Feature &f : qAsConst(all)) {
        if (f.code < start || (rt == 2 && f.code != start) || (rt == 1 && !f.current))
            continue;
        out += descriptor(f.code, f.current, f.version, f.body);
    }
    return out;
}

QByteArray discStructure(const MediumState &m, quint8 format)
{
    const quint16 p = m.profile;
    if (format == 0x01 && m.present && profile::isDvd(p)) {
        // Copyright information: the protection system (CPST, 1 for CSS) and the regions
        // the disc may not play in.
        QByteArray d(8, '\0');
        putBe16(d, 0, 6);
        d[4] = char(m.css ? 0x01 : 0x00);
        d[5] = char(m.css ? 0xFE : 0x00);
        return d;
    }
    if (format != 0x00 || !m.present)
        return QByteArray();
    if (profile::isDvd(p)) {
        QByteArray d(4 + 2048, '\0');
        putBe16(d, 0, 2050);
        quint8 book = 0x25; // DVD-R version 5
        if (p == profile::DvdRwSeq || p == profile::DvdRwRestricted)
            book = 0x32;
        else if (p == profile::DvdPlusRw)
            book = 0x92;
        else if (p == profile::DvdPlusR)
            book = 0xA1;
        else if (p == profile::DvdRom)
            book = 0x01;
        d[4] = char(book);
        d[5] = 0x0F;  // 120 mm, maximum rate not specified
        d[6] = char(p == profile::DvdRom ? 0x01 : (profile::isOverwritable(p) || p == profile::DvdRwSeq ? 0x04 : 0x02));
        d[7] = 0x10;  // 0.267 um/bit, 0.74 um/track
        putBe32(d, 8, 0x030000);
        putBe32(d, 12, 0x030000 + m.capacity - 1);
        return d;
    }
    if (profile::isBd(p)) {
        QByteArray d(4 + 112, '\0');
        putBe16(d, 0, 114);
        d[4] = 'D';
        d[5] = 'I';
        d[6] = 0x01;
        d[12] = 'B';
        d[13] = 'D';
        d[14] = char(p == profile::BdRe ? 'W' : (p == profile::BdRSrm ? 'R' : 'O'));
        return d;
    }
    return QByteArray();
}

qint64 leadInStart()
{
    return (97 * 60 + 26) * 75 + 66 - 450150; // minutes past 90 count back from LBA 0
}

QByteArray atip(const MediumState &m)
{
    QByteArray d(4 + 24, '\0');
    putBe16(d, 0, 26);
    d[4] = char(0x80 | 0x50);          // indicative target writing power
    d[5] = 0x00;
    d[6] = char(0x80 | (m.profile == profile::CdRw ? 0x40 : 0x00)); // disc type: RW
    d[8] = char(97); d[9] = char(26); d[10] = char(66); // start of lead-in: leadInStart()
    quint8 mm, ss, ff;
    toMsf(qint64(m.capacity), &mm, &ss, &ff); // last possible start of lead-out
    d[12] = char(mm); d[13] = char(ss); d[14] = char(ff);
    return d;
}

} // namespace simpages
