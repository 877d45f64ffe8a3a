#include <string.h>

#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

/* Fills the common head and asks the plug-in for its endpoints; called in the area. */
void fillRegistration(DISCPluginManager *self, DISCPluginRegistration *registration, int32_t index,
                      DISCPluginCompareKeyFunction compareKey, const void *pluginData)
{
    registration->manager = self;
    registration->index = index;
    memcpy(registration->pluginData, pluginData, DISC_PLUGIN_DATA_LENGTH);
    registration->compareKey = compareKey;
    registration->participantFactory = nullptr;
}

/* Disabled, area and count checks shared by both kinds; true with the area entered. */
QELBool enterForRegistration(DISCPluginManager *self, int32_t count, const char *countName, const char *method,
                             REDAWorker *worker)
{
    if (self->disabled) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DISC_LOG_MANAGER_DISABLED);
        return QEL_FALSE;
    }
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    if (count >= DISC_PLUGIN_MANAGER_MAX_PLUGINS) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_EXCEEDED_MAXIMUM_sd, countName,
                      DISC_PLUGIN_MANAGER_MAX_PLUGINS);
        REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The mask is what the plug-ins still registered announce; called in the area. */
void recomputeBuiltinEndpointMask(DISCPluginManager *self, REDAWorker *worker)
{
    uint32_t all = 0;
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        uint32_t mask = 0;
        self->pdp[i].listener->getBuiltinEndpointMask(self->pdp[i].listener, &self->pdp[i], &mask,
                                                      self->pdp[i].base.pluginData, worker);
        all |= mask;
    }
    for (int32_t i = 0; i < self->edpCount; ++i) {
        uint32_t mask = 0;
        self->edp[i].listener->getBuiltinEndpointMask(self->edp[i].listener, &self->edp[i], &mask,
                                                      self->edp[i].base.pluginData, worker);
        all |= mask;
    }
    self->builtinEndpointMask = all;
}

QELBool forwardParticipantSerialization(PRESParticipantDiscoveryForwarder *self, const char *typeName,
                                        int32_t serviceId, const void *sample, int32_t *size, void *buffer,
                                        const void *participantProperty, QELBool littleEndian)
{
    /* The participant hands its presentation property, not an announcement: build the announcement from it. */
    const DISCPluginManager *manager = ((const DISCPluginManagerForwarder *)self)->manager;
    const PRESParticipantProperty *property = (const PRESParticipantProperty *)participantProperty;
    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantParameterData_fromParticipantPropertyI(
        &parameters, property, &property->qos.participantLivelinessLeaseDuration, manager->property.domainId);
    return DISCPluginManager_transformSampleToCdr(typeName, serviceId, (const MIGRtpsGuid *)sample, size, buffer,
                                                  &parameters, littleEndian);
}

} // namespace

DISCPdpRegistration *DISCPluginManager_registerParticipantDiscoveryPlugin(DISCPluginManager *self,
                                                                          const DISCPdpListener *listener,
                                                                          const void *pluginData, REDAWorker *worker)
{
    if (!enterForRegistration(self, self->pdpCount, "_numPdpPlugins", __func__, worker)) {
        return nullptr;
    }
    DISCPdpRegistration *registration = &self->pdp[self->pdpCount];
    fillRegistration(self, &registration->base, self->pdpCount, listener->compareKey, pluginData);
    registration->listener = listener;
    uint32_t mask = 0;
    listener->getBuiltinEndpointMask(listener, registration, &mask, registration->base.pluginData, worker);
    self->builtinEndpointMask |= mask;
    ++self->pdpCount;
    REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea);
    return registration;
}

QELBool DISCPluginManager_withdrawParticipantDiscoveryPlugin(DISCPluginManager *self, DISCPdpRegistration *registration,
                                                             REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->exclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    const QELBool newest = self->pdpCount > 0 && registration == &self->pdp[self->pdpCount - 1];
    if (newest) {
        --self->pdpCount;
        memset(registration, 0, sizeof(*registration));
        recomputeBuiltinEndpointMask(self, worker);
    }
    REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea);
    return newest;
}

DISCEdpRegistration *DISCPluginManager_registerEndpointDiscoveryPlugin(DISCPluginManager *self, int32_t serviceClassId,
                                                                       const DISCEdpListener *listener,
                                                                       const void *pluginData, REDAWorker *worker)
{
    if (serviceClassId < 0 || serviceClassId > 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_BAD_PARAMETER_s, "serviceClassId");
        return nullptr;
    }
    if (!enterForRegistration(self, self->edpCount, "_numEdpPlugins", __func__, worker)) {
        return nullptr;
    }
    DISCEdpRegistration *registration = &self->edp[self->edpCount];
    fillRegistration(self, &registration->base, self->edpCount, listener->compareKey, pluginData);
    registration->serviceClassId = serviceClassId;
    registration->listener = listener;
    uint32_t mask = 0;
    listener->getBuiltinEndpointMask(listener, registration, &mask, registration->base.pluginData, worker);
    self->builtinEndpointMask |= mask;
    ++self->edpCount;
    DISCPluginManagerLocalEndpointListener &endpointListener = self->endpointListener[serviceClassId];
    QELBool installed = endpointListener.count > 0 || PRESParticipant_setLocalEndpointconfigListener(
                                                          self->participant, serviceClassId, &endpointListener, worker);
    if (installed) {
        endpointListener.registrations[endpointListener.count++] = registration;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_SET_LOCAL_ENDPOINT_LISTENER);
        /*
         * The caller frees a plug-in it could not register: a registration left behind would have the manager call
         * the freed plug-in's listener at the next event.
         */
        --self->edpCount;
        memset(registration, 0, sizeof(*registration));
        recomputeBuiltinEndpointMask(self, worker);
    }
    REDAWorker_leaveExclusiveArea(worker, nullptr, self->exclusiveArea);
    return installed ? registration : nullptr;
}

QELBool DISCPluginManager_transformSampleToCdr(const char *topicName, int32_t serviceId,
                                               const MIGRtpsGuid *participantGuid, int32_t *length, void *buffer,
                                               const DISCBuiltinTopicParticipantParameterData *parameters,
                                               QELBool littleEndian)
{
    if (topicName == nullptr || strcmp(topicName, "DISCParticipant") != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "unexpected channel topic name");
        return QEL_FALSE;
    }
    if (serviceId != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "unexpected service-id");
        return QEL_FALSE;
    }
    uint32_t size = *length < 0 ? 0u : (uint32_t)*length;
    const QELBool ok = DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(
        (char *)buffer, &size, participantGuid, (DISCBuiltinTopicParticipantParameterData *)parameters, littleEndian);
    *length = size > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)size;
    return ok;
}

void DISCPluginManager_installForwarderI(DISCPluginManager *self)
{
    self->forwarder.forwarder.serialize = forwardParticipantSerialization;
    self->forwarder.manager = self;
}
