#include <string.h>

#include "log/Log.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

QELBool PRESInterParticipantReader_processSample(PRESParticipant *participant, const PRESInterParticipantData *sample,
                                                 QELBool validData, const MIGRtpsGuid *writerGuid, QELBool secure,
                                                 REDAWorker *worker)
{
    if (!validData ||
        (sample->kind != PRES_INTER_PARTICIPANT_KIND_AUTOMATIC && sample->kind != PRES_INTER_PARTICIPANT_KIND_MANUAL)) {
        return QEL_TRUE;
    }
    /* a sample speaks only for its sender: a peer must not keep another, departed participant alive */
    const MIGRtpsGuidPrefix prefix = {sample->hostId, sample->appId, sample->instanceId};
    if (writerGuid == nullptr || memcmp(&prefix, &writerGuid->prefix, sizeof(prefix)) != 0) {
        return QEL_TRUE;
    }
    int32_t status = 0;
    if (!PRESParticipant_updateRemoteParticipantLiveliness(
            participant, &status, &prefix, sample->kind == PRES_INTER_PARTICIPANT_KIND_MANUAL, secure, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Updating liveliness failed");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

namespace {

struct InterParticipantTake {
    PRESParticipant *participant;
    QELBool secure;
};

void processTakenLiveliness(void *param, const void *sample, QELBool validData, const MIGRtpsGuid *writerGuid,
                            REDAWorker *worker)
{
    const InterParticipantTake *take = (const InterParticipantTake *)param;
    /* a failed stamp is logged where it failed; the next sample still counts */
    PRESInterParticipantReader_processSample(take->participant, (const PRESInterParticipantData *)sample, validData,
                                             writerGuid, take->secure, worker);
}

} // namespace

void PRESInterParticipantReaderListener_onDataAvailable(const void *listener, PRESLocalEndpoint *reader,
                                                        REDAWorker *worker)
{
    const PRESInterParticipantReader *self =
        (const PRESInterParticipantReader *)((const PRESParticipantReaderListener *)listener)->userData;
    if (self == nullptr) {
        return;
    }
    InterParticipantTake take = {self->participant,
                                 reader != nullptr && reader == self->secureReader ? QEL_TRUE : QEL_FALSE};
    const PRESParticipantEndpointServices *services = PRESParticipantEndpointServices_get();
    if (services->PRESPsReader_takeEachI == nullptr ||
        !services->PRESPsReader_takeEachI(reader, processTakenLiveliness, &take, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Take failed");
    }
}
