#include "log/Log.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

QELBool PRESInterParticipant_removeRemoteParticipant(PRESInterParticipant *self, const MIGRtpsGuid *remoteGuid,
                                                     REDAWorker *worker)
{
    static const uint32_t kObjectIds[] = {
        PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID, PRES_INTER_PARTICIPANT_READER_OBJECT_ID,
        PRES_INTER_PARTICIPANT_SECURE_WRITER_OBJECT_ID, PRES_INTER_PARTICIPANT_SECURE_READER_OBJECT_ID};
    const uint32_t *local = self->property.guidPrefix;
    QELBool ok = QEL_TRUE;
    for (uint32_t objectId : kObjectIds) {
        const MIGRtpsGuid guid = {remoteGuid->prefix, objectId};
        int32_t status = PRES_PARTICIPANT_RETCODE_ERROR;
        if (PRESParticipant_removeRemoteEndpoint(self->participant, &status, self->property.serviceId, &guid, worker)) {
            continue;
        }
        /* the secure pair exists only between secure participants: not finding it is expected */
        const bool notFound = status == PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        QEL_LOG(notFound ? QEL_LOG_LEVEL_REMOTE : QEL_LOG_LEVEL_ERROR,
                PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_REMOVED_xxxxxxx, local[0], local[1], local[2],
                remoteGuid->prefix.hostId, remoteGuid->prefix.appId, remoteGuid->prefix.instanceId, objectId);
        if (!notFound) {
            ok = QEL_FALSE;
        }
    }
    return ok;
}
