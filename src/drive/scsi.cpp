#include "drive/scsi.h"

SenseData SenseData::decode(const QByteArray &raw)
{
    SenseData sense;
    if (raw.size() < 2)
        return sense;
    const auto byte = [&raw](int i) -> quint8 { return i < raw.size() ? quint8(raw[i]) : 0; };
    const quint8 code = byte(0) & 0x7F;
    if (code == 0x70 || code == 0x71) {
        sense.valid = true;
        sense.key = byte(2) & 0x0F;
        const int additional = byte(7);
        if (raw.size() > 12 && additional >= 5)
            sense.asc = byte(12);
        if (raw.size() > 13 && additional >= 6)
            sense.ascq = byte(13);
        // SKSV in byte 15; for NOT READY / NO SENSE bytes 16-17 are the progress.
        if (raw.size() > 17 && additional >= 10 && (byte(15) & 0x80)
            && (sense.key == SenseKey::NotReady || sense.key == SenseKey::NoSense))
            sense.progress = quint16((byte(16) << 8) | byte(17));
    } else if (code == 0x72 || code == 0x73) {
        sense.valid = true;
        sense.key = byte(1) & 0x0F;
        sense.asc = byte(2);
        sense.ascq = byte(3);
        const int end = qMin(raw.size(), 8 + int(byte(7)));
        for (int at = 8; at + 1 < end; at += 2 + byte(at + 1)) {
            // Descriptor 02h: sense-key specific, SKSV in its byte 4.
            if (byte(at) == 0x02 && at + 6 < end && (byte(at + 4) & 0x80)
                && (sense.key == SenseKey::NotReady || sense.key == SenseKey::NoSense))
                sense.progress = quint16((byte(at + 5) << 8) | byte(at + 6));
        }
    }
    return sense;
}

QString SenseData::toString() const
{
    if (!valid)
        return QStringLiteral("no sense");
    QString text = QStringLiteral("%1/%2/%3")
                       .arg(key, 2, 16, QLatin1Char('0'))
                       .arg(asc, 2, 16, QLatin1Char('0'))
                       .arg(ascq, 2, 16, QLatin1Char('0'))
                       .toUpper();
    if (progress)
        text += QStringLiteral(" progress %1%").arg(*progress * 100 / 65536);
    return text;
}
