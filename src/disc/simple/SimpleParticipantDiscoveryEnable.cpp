#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

QELBool
DISCSimpleParticipantDiscoveryPlugin_enableSelfAnnouncer(DISCSimpleParticipantDiscoveryPlugin *self,
                                                         DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer,
                                                         REDAWorker *worker)
{
    PRESParticipantProperty property;
    memset(&property, 0, sizeof(property));
    if (!PRESParticipant_getProperty(self->participant, &property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s, "property");
        return QEL_FALSE;
    }
    announcer->preferMulticast = property.metatrafficMulticastLocators.count > 0;
    PRESLocalEndpoint *writer = announcer->writer;
    int32_t status = 0;
    if (writer == nullptr || !DISCPlugin_enableLocalEndpointI(writer, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_ENDPOINT);
        return QEL_FALSE;
    }
    /* Only the anonymous announcer sends to the list by itself. */
    if (announcer == &self->announcer &&
        !DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker)) {
        return QEL_FALSE;
    }
    DISCBuiltinTopicParticipantData key;
    memset(&key, 0, sizeof(key));
    key.key = self->participantGuid;
    if (!DISCPresentation_g_standIns.registerInstance(writer, &announcer->instance, &key, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REGISTER_INSTANCE);
        return QEL_FALSE;
    }
    if (DISCPluginManager_isNilInstanceI(&announcer->instance)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_INVALID_INSTANCE_HANDLE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool
DISCSimpleParticipantDiscoveryPlugin_enableSelfDetector(DISCSimpleParticipantDiscoveryPlugin *self,
                                                        DISCSimpleParticipantDiscoveryPluginSelfDetector *detector,
                                                        REDAWorker *worker)
{
    (void)self;
    PRESLocalEndpoint *reader = detector->reader;
    int32_t status = 0;
    if (reader == nullptr || !DISCPlugin_enableLocalEndpointI(reader, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_ENDPOINT);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
