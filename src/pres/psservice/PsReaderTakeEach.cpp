#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsService.h"

namespace {

/* The writer's GUID from the publication handle: four words, most significant octet first. */
bool psTakeEachWriterGuid(const PRESReaderQueueSampleInfo *info, MIGRtpsGuid *guid)
{
    if (info == nullptr || !info->publicationHandle.isValid) {
        return false;
    }
    uint32_t words[4] = {};
    for (int i = 0; i < 4; ++i) {
        const unsigned char *at = &info->publicationHandle.value[4 * i];
        words[i] = ((uint32_t)at[0] << 24) | ((uint32_t)at[1] << 16) | ((uint32_t)at[2] << 8) | (uint32_t)at[3];
    }
    *guid = {{words[0], words[1], words[2]}, words[3]};
    return true;
}

} // namespace

QELBool PRESPsReader_takeEachI(PRESLocalEndpoint *reader, PRESParticipantTakenSampleOperation operation, void *param,
                               REDAWorker *worker)
{
    void **samples = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t sampleCount = 0;
    int32_t infoCount = 0;
    if (!PRESPsReader_take(reader, nullptr, &samples, &sampleCount, &infos, &infoCount, -1, -1, -1, -1, worker)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < sampleCount; ++i) {
        const PRESReaderQueueSampleInfo *info = i < infoCount ? infos[i] : nullptr;
        MIGRtpsGuid writer = {};
        const bool known = psTakeEachWriterGuid(info, &writer);
        operation(param, samples[i], info != nullptr && info->validData ? QEL_TRUE : QEL_FALSE,
                  known ? &writer : nullptr, worker);
    }
    PRESPsReader_finish(reader, samples, sampleCount, infos, infoCount, QEL_FALSE, worker);
    return QEL_TRUE;
}
