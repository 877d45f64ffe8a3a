#include <initializer_list>

#include "log/Log.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

/* The non-secure then the secure endpoint, then the group; stops at the first failure to be repeated. */
bool destroyChannelEndpoints(PRESParticipant *participant, PRESGroup **group, PRESLocalEndpoint **nonSecure,
                             PRESLocalEndpoint **secure, REDAWorker *worker)
{
    const struct {
        PRESLocalEndpoint **endpoint;
        const char *name;
    } endpoints[] = {{nonSecure, "non-secure"}, {secure, "secure"}};
    int32_t status = 0;
    for (const auto &endpoint : endpoints) {
        if (*endpoint.endpoint == nullptr) {
            continue;
        }
        if (!PRESParticipant_destroyLocalEndpoint(participant, &status, *group, *endpoint.endpoint, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_DESTROY_LOCAL_ENDPOINT_s, endpoint.name);
            return false;
        }
        *endpoint.endpoint = nullptr;
    }
    if (*group != nullptr) {
        if (!PRESParticipant_destroyGroup(participant, &status, *group, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Could not destroy local group");
            return false;
        }
        *group = nullptr;
    }
    return true;
}

} // namespace

QELBool PRESInterParticipantWriter_shutdown(PRESInterParticipantWriter *self, REDAWorker *worker)
{
    return destroyChannelEndpoints(self->participant, &self->group, &self->nonSecureWriter, &self->secureWriter, worker)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESInterParticipantReader_shutdown(PRESInterParticipantReader *self, REDAWorker *worker)
{
    /* no sample may reach the channel while its readers go */
    const struct {
        PRESLocalEndpoint *reader;
        const char *name;
    } readers[] = {{self->nonSecureReader, "non-secure"}, {self->secureReader, "secure"}};
    for (const auto &each : readers) {
        PRESService *service = each.reader == nullptr ? nullptr : each.reader->service;
        int32_t status = 0;
        if (service != nullptr && service->setLocalEndpointListener != nullptr &&
            !service->setLocalEndpointListener(service, &status, each.reader, nullptr, 0u, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_SET_LISTENER_s, each.name);
            return QEL_FALSE;
        }
    }
    return destroyChannelEndpoints(self->participant, &self->group, &self->nonSecureReader, &self->secureReader, worker)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESInterParticipant_shutdown(PRESInterParticipant *self, REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    /*
     * A liveliness refresh calls the channel from the event thread under the participant's table area: cleared under
     * that area, no refresh is still inside the channel once its endpoints go, and none finds it afterwards.
     */
    if (!PRESParticipant_enterTableEAI(participant, worker)) {
        return QEL_FALSE;
    }
    if (participant->interParticipantChannel == &self->hooks) {
        participant->interParticipantChannel = nullptr;
    }
    if (!PRESParticipant_leaveTableEAI(participant, worker)) {
        return QEL_FALSE;
    }
    /* Pending assertions end at their next run: the event thread reads the epochs while the channel shuts down. */
    __atomic_add_fetch(&self->epoch, 1, __ATOMIC_RELEASE);
    __atomic_add_fetch(&self->epochSecure, 1, __ATOMIC_RELEASE);
    if ((self->reader != nullptr && !PRESInterParticipantReader_shutdown(self->reader, worker)) ||
        (self->writer != nullptr && !PRESInterParticipantWriter_shutdown(self->writer, worker))) {
        return QEL_FALSE;
    }
    const struct {
        PRESTopic **topic;
        const char *name;
    } topics[] = {{&self->topic, "PRESInterParticipantTopic"}, {&self->secureTopic, "PRESInterParticipantTopicSecure"}};
    int32_t status = 0;
    for (const auto &topic : topics) {
        if (*topic.topic == nullptr) {
            continue;
        }
        if (!PRESParticipant_destroyTopic(participant, &status, *topic.topic, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_DESTROY_TOPIC_s, topic.name);
            return QEL_FALSE;
        }
        *topic.topic = nullptr;
    }
    if (participant->state != PRES_PARTICIPANT_STATE_ENABLED) {
        return QEL_TRUE;
    }
    for (uint32_t objectId : {PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID, PRES_INTER_PARTICIPANT_READER_OBJECT_ID}) {
        if (!PRESParticipant_removeRemoteEndpointsByObjectId(participant, objectId, worker)) {
            const MIGRtpsGuidPrefix &local = participant->guid.prefix;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_REMOVED_xxxx, local.hostId,
                    local.appId, local.instanceId, objectId);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
