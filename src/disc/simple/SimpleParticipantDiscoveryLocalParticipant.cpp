#include <string.h>

#include <initializer_list>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char kEnabledMethod[] = "DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled";

DISCSimpleParticipantDiscoveryPlugin *localPluginOf(const DISCPdpListener *listener)
{
    return ((const DISCSimpleParticipantDiscoveryPluginListener *)listener)->plugin;
}

QELBool enableSpdpTopics(DISCSimpleParticipantDiscoveryPlugin *self, REDAWorker *worker)
{
    const struct {
        PRESTopic *topic;
        const char *name;
    } topics[] = {{self->participantTopic, "DISCParticipant"},
                  {self->secureParticipantTopic, "DISCParticipantSecure"},
                  {self->kvdClientMode ? self->stateTopic : nullptr, "DISCParticipantState"},
                  {self->kvdClientMode ? self->proxyTopic : nullptr, "DISCParticipantProxy"}};
    for (const auto &entry : topics) {
        int32_t status = 0;
        if (entry.topic != nullptr && !PRESTopic_enable(entry.topic, &status, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kEnabledMethod, DISC_LOG_ENABLE_TOPIC_s, entry.name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool enableSpdpGroup(PRESGroup *group, const char *name, REDAWorker *worker)
{
    int32_t status = 0;
    if (group == nullptr || !DISCPlugin_enableGroupI(group, &status, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kEnabledMethod, DISC_LOG_ENABLE_GROUP_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool enableKvdClientEndpoints(DISCSimpleParticipantDiscoveryPlugin *self, REDAWorker *worker)
{
    if (!self->kvdClientMode) {
        return QEL_TRUE;
    }
    for (PRESLocalEndpoint *endpoint : {self->proxyReader, self->stateWriter}) {
        int32_t status = 0;
        if (endpoint == nullptr || !DISCPlugin_enableLocalEndpointI(endpoint, &status, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kEnabledMethod, DISC_LOG_ENABLE_ENDPOINT);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* The announcement: the participant's GUID and its property, announcing the plug-in's lease. */
void buildAnnouncement(DISCSimpleParticipantDiscoveryPlugin *self, DISCPdpRegistration *registration,
                       const DISCLocalParticipantInfo *info, DISCBuiltinTopicParticipantData *sample,
                       DISCBuiltinTopicParticipantParameterData *parameters)
{
    info->property->qos.participantLivelinessLeaseDuration = self->property.participantLivelinessLeaseDuration;
    DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(
        parameters, info->property, &self->property.participantLivelinessLeaseDuration,
        registration->base.manager->property.domainId);
    memset(sample, 0, sizeof(*sample));
    sample->key = info->guid;
    sample->parameters = parameters;
}

QELBool writeAnnouncement(DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer,
                          const DISCBuiltinTopicParticipantData *sample, const char *method, REDAWorker *worker)
{
    int32_t status = 0;
    if (!DISCPresentation_g_standIns.writeInternal(announcer->writer, &status, sample, &announcer->instance, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_WRITE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCLocalParticipantInfo *info,
    const void *, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self = localPluginOf(listener);
    if (!enableSpdpTopics(self, worker) || !enableSpdpGroup(self->readerGroup, "readerGroup", worker) ||
        !enableSpdpGroup(self->writerGroup, "writerGroup", worker)) {
        return;
    }
    if (!DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(self, &self->announcer, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_ANNOUNCER_s, "appAnnouncer");
        return;
    }
    if (self->secureAnnouncer != nullptr &&
        !DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(self, self->secureAnnouncer, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_ANNOUNCER_s, "appSecureAnnouncer");
        return;
    }
    if (!DISCSimpleParticipantDiscoveryPlugin_enableSelfDetector(self, &self->detector, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_DETECTOR_s, "appDetector");
        return;
    }
    if (self->secureDetector != nullptr &&
        !DISCSimpleParticipantDiscoveryPlugin_enableSelfDetector(self, self->secureDetector, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_DETECTOR_s, "appSecureDetector");
        return;
    }
    if (!enableKvdClientEndpoints(self, worker)) {
        return;
    }
    self->enabled = 1;

    DISCBuiltinTopicParticipantData sample;
    DISCBuiltinTopicParticipantParameterData parameters;
    buildAnnouncement(self, registration, info, &sample, &parameters);
    if (!writeAnnouncement(&self->announcer, &sample, __func__, worker)) {
        return;
    }
    /* The secure announcer stays silent until the participant first changes. */
    const DISCSimpleParticipantDiscoveryPluginProperty &property = self->property;
    int32_t status = 0;
    if (property.initialParticipantAnnouncementsOnEnable > 0 &&
        !DISCPresentation_g_standIns.resend(
            self->announcer.writer, &status, &property.minInitialParticipantAnnouncementPeriod,
            &property.maxInitialParticipantAnnouncementPeriod, property.initialParticipantAnnouncementsOnEnable,
            nullptr, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_RESEND);
    }
}

void DISCSimpleParticipantDiscoveryPluginPDFListener_onAfterLocalParticipantChanged(
    const DISCPdpListener *listener, DISCPdpRegistration *registration, const DISCLocalParticipantInfo *info,
    const void *, REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin *self = localPluginOf(listener);
    if (!self->enabled) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_PLUGIN_NOT_ENABLED);
        return;
    }
    DISCBuiltinTopicParticipantData sample;
    DISCBuiltinTopicParticipantParameterData parameters;
    buildAnnouncement(self, registration, info, &sample, &parameters);
    writeAnnouncement(&self->announcer, &sample, __func__, worker);
    if (self->secureAnnouncer != nullptr) {
        writeAnnouncement(self->secureAnnouncer, &sample, __func__, worker);
    }
}
