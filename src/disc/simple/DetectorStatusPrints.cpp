#include "disc/DISCLog.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/psservice/PsService.h"

namespace {

/* Detectors are the service's endpoints: their entity names them. */
uint32_t detectorObjectId(const PRESLocalEndpoint *reader)
{
    return reader == nullptr ? 0u : ((const PRESPsEndpointEntity *)reader)->guid.objectId;
}

bool warningsWanted()
{
    return (QELLogModuleMasks_getVerbosity(DISCLog_g_masks) & QEL_LOG_LEVEL_WARNING) != 0;
}

void printSampleLost(const char *method, const PRESLocalEndpoint *reader, const PRESSampleLostStatus *status)
{
    if (warningsWanted()) {
        QELLog_debugPrint("%s: %x; total %d, delta %d\n", method, detectorObjectId(reader), status->totalCount,
                          status->totalCountChange);
    }
}

/* The last rejected instance's key hash as four big-endian words; zeros without a valid instance. */
void printSampleRejected(const char *method, const PRESLocalEndpoint *reader, const PRESSampleRejectedStatus *status)
{
    if (!warningsWanted()) {
        return;
    }
    uint32_t words[4] = {0, 0, 0, 0};
    if (status->lastInstanceHandle.isValid) {
        const unsigned char *value = status->lastInstanceHandle.value;
        for (int i = 0; i < 4; ++i) {
            words[i] = (uint32_t)value[4 * i] << 24 | (uint32_t)value[4 * i + 1] << 16 |
                       (uint32_t)value[4 * i + 2] << 8 | value[4 * i + 3];
        }
    }
    QELLog_debugPrint("%s: %x {%X,%X,%X,%X}; reason %x, total %d, delta %d\n", method, detectorObjectId(reader),
                      words[0], words[1], words[2], words[3], (unsigned)status->lastReason, status->totalCount,
                      status->totalCountChange);
}

} // namespace

void DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleLost(const void *, PRESLocalEndpoint *reader,
                                                                     const void *status, REDAWorker *)
{
    printSampleLost(__func__, reader, (const PRESSampleLostStatus *)status);
}

void DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleRejected(const void *, PRESLocalEndpoint *reader,
                                                                         const void *status, REDAWorker *)
{
    printSampleRejected(__func__, reader, (const PRESSampleRejectedStatus *)status);
}

void DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleLost(const void *, PRESLocalEndpoint *reader,
                                                               const void *status, REDAWorker *)
{
    printSampleLost(__func__, reader, (const PRESSampleLostStatus *)status);
}

void DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleLost(const void *, PRESLocalEndpoint *reader,
                                                                const void *status, REDAWorker *)
{
    printSampleLost(__func__, reader, (const PRESSampleLostStatus *)status);
}

void DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleRejected(const void *, PRESLocalEndpoint *reader,
                                                                   const void *status, REDAWorker *)
{
    printSampleRejected(__func__, reader, (const PRESSampleRejectedStatus *)status);
}

void DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleRejected(const void *, PRESLocalEndpoint *reader,
                                                                    const void *status, REDAWorker *)
{
    printSampleRejected(__func__, reader, (const PRESSampleRejectedStatus *)status);
}
