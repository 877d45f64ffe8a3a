#include "log/Log.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantEndpointServices.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

void processTakenPing(void *param, const void *sample, QELBool validData, const MIGRtpsGuid *writerGuid,
                      REDAWorker *worker)
{
    /* a failed ping is logged where it failed; the next one still counts */
    PRESLocatorPingReader_processSample((PRESParticipant *)param, (const PRESLocatorPingMessage *)sample, validData,
                                        writerGuid, worker);
}

} // namespace

void PRESLocatorPingReaderGroupListener_onDataAvailable(const void *listener, PRESLocalEndpoint *reader,
                                                        REDAWorker *worker)
{
    const PRESLocatorPingReader *self =
        (const PRESLocatorPingReader *)((const PRESParticipantReaderListener *)listener)->userData;
    const PRESParticipantEndpointServices *services = PRESParticipantEndpointServices_get();
    if (self == nullptr || services->PRESPsReader_takeEachI == nullptr ||
        !services->PRESPsReader_takeEachI(reader, processTakenPing, self->participant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to take sample from reader");
    }
}
