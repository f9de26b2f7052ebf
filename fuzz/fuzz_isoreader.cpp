// A disc read back after writing, as whatever bytes a damaged or foreign disc gives: the
// input is the disc from sector 0, and sectors past its end read as nothing.
#include "iso/isoreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray disc = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const isoread::SectorReader read = [&disc](quint32 lba, int count) -> QByteArray {
        const qint64 at = qint64(lba) * 2048;
        if (count <= 0 || count > 64 || at + qint64(count) * 2048 > disc.size())
            return QByteArray();
        return QByteArray(disc.constData() + at, count * 2048);
    };
    // The whole tree, by the names users see, and which file holds a sector.
    isoread::Tree tree;
    if (isoread::readTree(read, 0, &tree))
        (void)isoread::filesAt(tree, {20, 40});
    QList<isoread::Entry> root;
    if (!isoread::listFolder(read, QString(), &root))
        return 0;
    // One level down, as the checks of a DVD-Video disc go (VIDEO_TS).
    for (const isoread::Entry &entry : root) {
        QList<isoread::Entry> inside;
        if (entry.folder)
            (void)isoread::listFolder(read, entry.name, &inside);
    }
    return 0;
}
