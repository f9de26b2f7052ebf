// What a drive answers, as whatever bytes a faulty drive, a bridge or a device pretending
// to be a recorder sends: every reply decoder, and the sense data of a failed command.
#include "drive/mmc/mmc.h"
#include "drive/scsi.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char *>(data), int(size));
    (void)mmc::decodeLeadInStart(reply);
    (void)mmc::decodeInquiry(reply);
    (void)mmc::decodeCurrentProfile(reply);
    (void)mmc::decodeDiscInformation(reply);
    (void)mmc::decodeTrackInformation(reply);
    (void)mmc::decodeIncrementalFeature(reply);
    (void)mmc::decodeCdMasteringFeature(reply);
    (void)mmc::decodeFormatCapacities(reply);
    (void)mmc::decodeWriteSpeeds(reply);
    (void)mmc::decodeCapabilityWriteSpeeds(reply);
    (void)mmc::decodeCurrentWriteSpeed(reply);
    (void)mmc::decodeWriteSpeedEnd(reply);
    (void)mmc::decodeWritePerformance(reply);
    mmc::WriteParameters parameters;
    (void)mmc::decodeWriteParameters(reply, &parameters);
    (void)SenseData::decode(reply).toString();
    return 0;
}
