#include <initializer_list>

#include "disc/BuiltinLimitProperties.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

QELBool destroyParticipantEndpoint(DISCSimpleParticipantDiscoveryPlugin *self, PRESGroup *group,
                                   PRESLocalEndpoint **endpoint, REDAWorker *worker)
{
    if (*endpoint == nullptr) {
        return QEL_TRUE;
    }
    int32_t status = 0;
    if (!PRESParticipant_destroyLocalEndpoint(self->participant, &status, group, *endpoint, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCSimpleParticipantDiscoveryPlugin_finalizeEntities",
                      DISC_LOG_DESTROY_LOCAL_ENDPOINT);
        return QEL_FALSE;
    }
    *endpoint = nullptr;
    return QEL_TRUE;
}

QELBool destroyParticipantGroup(DISCSimpleParticipantDiscoveryPlugin *self, PRESGroup **group, const char *name,
                                REDAWorker *worker)
{
    int32_t status = 0;
    if (!PRESParticipant_destroyGroup(self->participant, &status, *group, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCSimpleParticipantDiscoveryPlugin_finalizeEntities",
                      DISC_LOG_DESTROY_GROUP_s, name);
        return QEL_FALSE;
    }
    *group = nullptr;
    return QEL_TRUE;
}

} // namespace

QELBool DISCSimpleParticipantDiscoveryPlugin_finalizeEntities(DISCSimpleParticipantDiscoveryPlugin *self,
                                                              REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    if (self->readerGroup != nullptr) {
        ok &= destroyParticipantEndpoint(self, self->readerGroup, &self->detector.reader, worker);
        if (self->secureDetector != nullptr) {
            ok &= destroyParticipantEndpoint(self, self->readerGroup, &self->secureDetector->reader, worker);
        }
        ok &= destroyParticipantEndpoint(self, self->readerGroup, &self->proxyReader, worker);
        ok &= destroyParticipantGroup(self, &self->readerGroup, "readerGroup", worker);
    }
    if (self->registration != nullptr) {
        for (const DISCCookieHandle &cookie : self->cookies) {
            if (cookie._plugin != nullptr && !DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(
                                                 self->registration, nullptr, &cookie, nullptr, nullptr, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_PARTICIPANT);
                ok = QEL_FALSE;
            }
        }
        for (DISCCookieHandle &cookie : self->cookies) {
            if (cookie._plugin == nullptr) {
                continue;
            }
            if (!DISCParticipantDiscoveryPlugin_removeCookie(self->registration, nullptr, &cookie, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_COOKIE_PDF);
                ok = QEL_FALSE;
            } else {
                cookie._plugin = nullptr;
            }
        }
    }
    if (self->writerGroup != nullptr) {
        ok &= destroyParticipantEndpoint(self, self->writerGroup, &self->announcer.writer, worker);
        if (self->secureAnnouncer != nullptr) {
            ok &= destroyParticipantEndpoint(self, self->writerGroup, &self->secureAnnouncer->writer, worker);
        }
        ok &= destroyParticipantEndpoint(self, self->writerGroup, &self->stateWriter, worker);
        ok &= destroyParticipantGroup(self, &self->writerGroup, "writerGroup", worker);
    }
    for (PRESTopic **topic :
         {&self->participantTopic, &self->secureParticipantTopic, &self->proxyTopic, &self->stateTopic}) {
        if (*topic == nullptr) {
            continue;
        }
        int32_t status = 0;
        if (PRESParticipant_destroyTopic(self->participant, &status, *topic, worker)) {
            *topic = nullptr;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESTROY_TOPIC);
            ok = QEL_FALSE;
        }
    }
    return ok;
}

void DISCSimpleParticipantDiscoveryPlugin_delete(DISCSimpleParticipantDiscoveryPlugin *self)
{
    if (self == nullptr) {
        return;
    }
    QELNetioDestinationList_finalize(&self->destinations);
    DISCBuiltin_finalizeProperties(&self->anonymousWriterProperties);
    if (self->secureAnnouncer != nullptr) {
        QELOsapiHeap_freeStructure(self->secureAnnouncer);
    }
    if (self->secureDetector != nullptr) {
        QELOsapiHeap_freeStructure(self->secureDetector);
    }
    QELOsapiHeap_freeStructure(self);
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onBeforeLocalParticipantDeleted(const DISCPdpListener *listener,
                                                                                     DISCPdpRegistration *registration,
                                                                                     const MIGRtpsGuid *, const void *,
                                                                                     REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self =
        ((const DISCSimpleParticipantDiscoveryPluginListener *)listener)->plugin;
    if (self->enabled) {
        for (DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer : {&self->announcer, self->secureAnnouncer}) {
            if (announcer == nullptr || announcer->writer == nullptr) {
                continue;
            }
            int32_t status = 0;
            if (!DISCPresentation_g_standIns.disposeInternal(announcer->writer, &status, &announcer->instance,
                                                             worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DISPOSE);
            }
        }
        const bool secure = registration->base.manager->secureDiscovery != 0;
        const uint32_t objectIds[] = {DISC_SPDP_ANNOUNCER_OBJECT_ID,
                                      DISC_SPDP_DETECTOR_OBJECT_ID,
                                      secure ? DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID : 0u,
                                      secure ? DISC_SPDP_SECURE_DETECTOR_OBJECT_ID : 0u,
                                      DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID,
                                      DISC_SPDP_STATE_DETECTOR_OBJECT_ID};
        for (uint32_t objectId : objectIds) {
            if (objectId != 0u &&
                !PRESParticipant_removeRemoteEndpointsByObjectId(self->participant, objectId, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_ENDPOINT);
            }
        }
    }
    if (!DISCSimpleParticipantDiscoveryPlugin_finalizeEntities(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "finalize groups and topics");
    }
    self->enabled = 0;
}
