#include "commend/SampleStatusI.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"

uint32_t COMMENDSample_statusBits(const MIGGeneratorSample *sample)
{
    if (!(sample->flags & MIG_RTPS_DATA_FLAG_Q) || sample->inlineQos.pointer == nullptr) {
        return 0;
    }
    const QELBool little = (sample->flags & MIG_RTPS_FLAG_E) != 0;
    const unsigned char *in = (const unsigned char *)sample->inlineQos.pointer;
    const int32_t length = sample->inlineQos.length;
    for (int32_t offset = 0; length - offset >= 4;) {
        const uint16_t id = MIGRtps_read16(in + offset, little);
        const uint16_t size = MIGRtps_read16(in + offset + 2, little);
        offset += 4;
        if (id == MIG_RTPS_PID_SENTINEL || size > length - offset) {
            break;
        }
        if (id == MIG_RTPS_PID_STATUS_INFO && size >= 4) {
            return in[offset + 3] & 3u;
        }
        offset += size;
    }
    return 0;
}
