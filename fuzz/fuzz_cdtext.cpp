// CD-TEXT as a drive reads it from a disc's lead-in (READ TOC format 5): any bytes.
#include "drive/mmc/cdtext.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray packs(reinterpret_cast<const char *>(data), int(size));
    const cdtext::Album album = cdtext::parse(packs);
    // What a parsed album is used for: shown, and written again.
    (void)cdtext::packs(album);
    return 0;
}
