#include "iso/isoreader.h"

#include <QtEndian>

namespace isoread {

namespace {
constexpr int kSector = 2048;
// A folder of a million names takes some 64 MiB: a disc claiming more is damaged or
// hostile, and is not read sector by sector into memory.
constexpr quint32 kMaxFolderBytes = 64u << 20;

bool readFolder(const SectorReader &read, quint32 lba, quint32 size, QList<Entry> *entries)
{
    if (size > kMaxFolderBytes)
        return false;
    const int sectors = int((qint64(size) + kSector - 1) / kSector);
    const QByteArray data = read(lba, sectors);
    if (data.size() != sectors * kSector)
        return false;
    for (int at = 0; at < data.size();) {
        const int length = quint8(data[at]);
        if (length == 0) { // the rest of this sector is padding
            at = (at / kSector + 1) * kSector;
            continue;
        }
        if (at + length > data.size() || length < 34)
            return false;
        const char *r = data.constData() + at;
        const int idLength = quint8(r[32]);
        if (33 + idLength > length) // a name running past its own record
            return false;
        const QByteArray id(r + 33, idLength);
        if (!(idLength == 1 && (id[0] == 0 || id[0] == 1))) {
            Entry e;
            e.lba = qFromLittleEndian<quint32>(r + 2);
            e.size = qFromLittleEndian<quint32>(r + 10);
            e.folder = quint8(r[25]) & 0x02;
            QByteArray name = id;
            const int version = name.indexOf(';');
            if (version >= 0)
                name.truncate(version);
            if (name.endsWith('.'))
                name.chop(1);
            e.name = QString::fromLatin1(name);
            entries->append(e);
        }
        at += length;
    }
    return true;
}
} // namespace

bool listFolder(const SectorReader &read, const QString &path, QList<Entry> *entries)
{
    entries->clear();
    const QByteArray pvd = read(16, 1);
    if (pvd.size() != kSector || quint8(pvd[0]) != 1 || pvd.mid(1, 5) != "CD001")
        return false;
    quint32 lba = qFromLittleEndian<quint32>(pvd.constData() + 156 + 2);
    quint32 size = qFromLittleEndian<quint32>(pvd.constData() + 156 + 10);
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QList<Entry> here;
        if (!readFolder(read, lba, size, &here))
            return false;
        const auto found = std::find_if(here.begin(), here.end(), [&part](const Entry &e) {
            return e.folder && e.name.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (found == here.end())
            return false;
        lba = found->lba;
        size = quint32(found->size);
    }
    return readFolder(read, lba, size, entries);
}

} // namespace isoread
