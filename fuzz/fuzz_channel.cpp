// A message on the second-start channel, as any program of the same user could send it.
#include "shell/instancechannel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray message(reinterpret_cast<const char *>(data), int(size));
    bool error = false;
    const std::optional<QStringList> paths = instance::parseMessage(message, &error);
    if (paths && (error || paths->size() > instance::kMaxPaths))
        __builtin_trap(); // a message is either taken whole, within the limits, or refused
    return 0;
}
