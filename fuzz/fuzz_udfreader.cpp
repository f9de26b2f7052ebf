// A UDF-only disc the data tab lists, as whatever bytes a damaged or foreign disc gives.
// A disc's UDF anchor lies at sector 256: the input's sectors stand for every sector in
// turn (sector n is the input's n modulo its length), so short inputs reach the anchor,
// its descriptors and the folders they point at.
#include "iso/udfreader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int sectors = int(size / 2048);
    if (sectors == 0)
        return 0;
    const QByteArray disc = QByteArray::fromRawData(reinterpret_cast<const char *>(data), sectors * 2048);
    const isoread::SectorReader read = [&disc, sectors](quint32 lba, int count) -> QByteArray {
        if (count <= 0 || count > 64)
            return QByteArray();
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += disc.mid(int((lba + quint32(i)) % quint32(sectors)) * 2048, 2048);
        return out;
    };
    isoread::Tree tree;
    (void)udfread::readTree(read, 0, 300, &tree);
    return 0;
}
