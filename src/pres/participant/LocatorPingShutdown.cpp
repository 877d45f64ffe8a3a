#include "log/Log.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

namespace {

bool destroyPingEndpoint(PRESParticipant *participant, PRESGroup *group, PRESLocalEndpoint **endpoint, const char *name,
                         REDAWorker *worker)
{
    if (*endpoint == nullptr) {
        return true;
    }
    int32_t status = 0;
    if (!PRESParticipant_destroyLocalEndpoint(participant, &status, group, *endpoint, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DESTROY_ENDPOINT_s, name);
        return false;
    }
    *endpoint = nullptr;
    return true;
}

bool destroyPingGroup(PRESParticipant *participant, PRESGroup **group, REDAWorker *worker)
{
    int32_t status = 0;
    if (*group != nullptr && !PRESParticipant_destroyGroup(participant, &status, *group, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to destroy locator ping local group");
        return false;
    }
    *group = nullptr;
    return true;
}

} // namespace

QELBool PRESLocatorPingWriter_shutdown(PRESLocatorPingWriter *self, REDAWorker *worker)
{
    return destroyPingEndpoint(self->participant, self->group, &self->writer, "writer", worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingReader_shutdown(PRESLocatorPingReader *self, REDAWorker *worker)
{
    /* no ping may reach the channel while the reader goes */
    PRESService *service = self->reader == nullptr ? nullptr : self->reader->service;
    int32_t status = 0;
    if (service != nullptr && service->setLocalEndpointListener != nullptr &&
        !service->setLocalEndpointListener(service, &status, self->reader, nullptr, 0u, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to set reader listener");
        return QEL_FALSE;
    }
    return destroyPingEndpoint(self->participant, self->group, &self->reader, "reader", worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingChannel_shutdown(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    /* nothing may reach a channel that is going: the participant forgets it first */
    if (participant->locatorPingChannel == self) {
        participant->locatorPingChannel = nullptr;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    ++self->epoch;
    ++self->updateEpoch;
    self->enabled = QEL_FALSE;
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    if ((self->reader != nullptr && !PRESLocatorPingReader_shutdown(self->reader, worker)) ||
        !destroyPingGroup(participant, &self->readerGroup, worker) ||
        (self->writer != nullptr && !PRESLocatorPingWriter_shutdown(self->writer, worker)) ||
        !destroyPingGroup(participant, &self->writerGroup, worker)) {
        return QEL_FALSE;
    }
    int32_t status = 0;
    if (self->topic != nullptr) {
        if (!PRESParticipant_destroyTopic(participant, &status, self->topic, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to destroy locator ping topic");
            return QEL_FALSE;
        }
        self->topic = nullptr;
    }
    if (participant->state == PRES_PARTICIPANT_STATE_ENABLED) {
        const struct {
            uint32_t objectId;
            const char *name;
        } remotes[] = {{PRES_LOCATOR_PING_WRITER_OBJECT_ID, "writer"}, {PRES_LOCATOR_PING_READER_OBJECT_ID, "reader"}};
        for (const auto &remote : remotes) {
            if (!PRESParticipant_removeRemoteEndpointsByObjectId(participant, remote.objectId, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_PING_REMOTE_ENDPOINT_s, remote.name);
                return QEL_FALSE;
            }
        }
    }
    if (self->forwarder != nullptr && self->serviceRequestSample != nullptr) {
        self->forwarder->deleteSample(self->forwarder, "DDSServiceRequest", 2, nullptr, self->serviceRequestSample);
        self->serviceRequestSample = nullptr;
    }
    return QEL_TRUE;
}
