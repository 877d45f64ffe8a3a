#include <string.h>

#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

/*
 * Events refused once the local participant is going: logged at local status.
 * A plug-in may leave a local participant slot empty; it is skipped.
 */
QELBool refusedWhenDisabled(const DISCPluginManager *self, const char *method)
{
    if (self->disabled) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, method, DISC_LOG_MANAGER_DISABLED);
        return QEL_TRUE;
    }
    return QEL_FALSE;
}

/* The participant hands over its own property; the plug-ins must announce every registered endpoint bit. */
DISCLocalParticipantInfo localParticipantInfo(DISCPluginManager *self, const MIGRtpsGuid *guid,
                                              const PRESParticipantProperty *property)
{
    PRESParticipantProperty *announced = const_cast<PRESParticipantProperty *>(property);
    announced->builtinEndpointMask |= self->builtinEndpointMask;
    DISCLocalParticipantInfo info;
    info.guid = *guid;
    info.property = announced;
    return info;
}

const uint32_t kBuiltinKindBit = 0x80u;

enum LocalEndpointEvent { LOCAL_ENDPOINT_ENABLED, LOCAL_ENDPOINT_CHANGED, LOCAL_ENDPOINT_DELETED };

QELBool isWriterKind(uint32_t kind)
{
    return kind == 0x02u || kind == 0x03u || kind == 0x42u || kind == 0x43u;
}

QELBool isReaderKind(uint32_t kind)
{
    return kind == 0x04u || kind == 0x07u || kind == 0x44u || kind == 0x47u;
}

void onLocalEndpointEvent(const DISCPluginManagerLocalEndpointListener *listener, LocalEndpointEvent event,
                          const MIGRtpsGuid *guid, const void *property, const void *value, const char *method,
                          REDAWorker *worker)
{
    DISCPluginManager *self = listener->manager;
    if (refusedWhenDisabled(self, method)) {
        return;
    }
    const uint32_t kind = guid->objectId & 0xFFu;
    if ((kind & kBuiltinKindBit) != 0) {
        return;
    }
    const QELBool writer = isWriterKind(kind);
    if (event != LOCAL_ENDPOINT_DELETED && !writer && !isReaderKind(kind)) {
        return;
    }
    DISCLocalEndpointInfo info;
    int32_t flag = 0;
    if (event != LOCAL_ENDPOINT_DELETED) {
        uint32_t attributes;
        memcpy(&attributes, property, sizeof(attributes));
        flag = (int32_t)(attributes & 0x4u);
        info.participantGuid.prefix = guid->prefix;
        info.participantGuid.objectId = DISC_PARTICIPANT_OBJECT_ID;
        info.guid = *guid;
        info.parameters = (const char *)property + sizeof(void *);
    }
    static const QELLogMessage *const kWriterLines[] = {&DISC_LOG_NEW_LOCAL_PUBLICATION_s,
                                                        &DISC_LOG_MODIFIED_LOCAL_PUBLICATION_s,
                                                        &DISC_LOG_DISPOSED_LOCAL_PUBLICATION_s};
    static const QELLogMessage *const kReaderLines[] = {&DISC_LOG_NEW_LOCAL_SUBSCRIPTION_s,
                                                        &DISC_LOG_MODIFIED_LOCAL_SUBSCRIPTION_s,
                                                        &DISC_LOG_DISPOSED_LOCAL_SUBSCRIPTION_s};
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    DISC_LOG_GUID_AT_NAMED(method, QEL_LOG_LEVEL_LOCAL, *(writer ? kWriterLines : kReaderLines)[event], guid, &now);
    for (int32_t i = 0; i < listener->count; ++i) {
        DISCEdpRegistration *registration = listener->registrations[i];
        const DISCEdpListener *edp = registration->listener;
        const void *data = registration->base.pluginData;
        switch (event) {
        case LOCAL_ENDPOINT_ENABLED:
            (writer ? edp->onAfterLocalWriterEnabled : edp->onAfterLocalReaderEnabled)(edp, registration, &info, flag,
                                                                                       data, worker);
            break;
        case LOCAL_ENDPOINT_CHANGED:
            (writer ? edp->onAfterLocalWriterChanged : edp->onAfterLocalReaderChanged)(edp, registration, &info, flag,
                                                                                       data, worker);
            break;
        case LOCAL_ENDPOINT_DELETED:
            (writer ? edp->onAfterLocalWriterDeleted : edp->onAfterLocalReaderDeleted)(edp, registration, guid, value,
                                                                                       data, worker);
            break;
        }
    }
}

} // namespace

void DISCPluginManager_onAfterLocalParticipantEnabled(void *listener, const MIGRtpsGuid *guid,
                                                      const PRESParticipantProperty *property, REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    if (refusedWhenDisabled(self, __func__)) {
        return;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_LOCAL, DISC_LOG_NEW_LOCAL_PARTICIPANT_s, guid, &now);
    const DISCLocalParticipantInfo info = localParticipantInfo(self, guid, property);
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onAfterLocalParticipantEnabled != nullptr) {
            registration->listener->onAfterLocalParticipantEnabled(registration->listener, registration, &info,
                                                                   registration->base.pluginData, worker);
        }
    }
    for (int32_t i = 0; i < self->edpCount; ++i) {
        DISCEdpRegistration *registration = &self->edp[i];
        if (registration->listener->onAfterLocalParticipantEnabled != nullptr) {
            registration->listener->onAfterLocalParticipantEnabled(registration->listener, registration, &info,
                                                                   registration->base.pluginData, worker);
        }
    }
}

void DISCPluginManager_onAfterLocalParticipantPropertyChanged(void *listener, const MIGRtpsGuid *guid,
                                                              const PRESParticipantProperty *property,
                                                              REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    if (refusedWhenDisabled(self, __func__)) {
        return;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_LOCAL, DISC_LOG_MODIFIED_LOCAL_PARTICIPANT_s, guid, &now);
    const DISCLocalParticipantInfo info = localParticipantInfo(self, guid, property);
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onAfterLocalParticipantChanged != nullptr) {
            registration->listener->onAfterLocalParticipantChanged(registration->listener, registration, &info,
                                                                   registration->base.pluginData, worker);
        }
    }
}

void DISCPluginManager_onBeforeLocalParticipantDeleted(void *listener, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_LOCAL, DISC_LOG_BEFORE_DISPOSED_LOCAL_PARTICIPANT_s, guid, &now);
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onBeforeLocalParticipantDeleted != nullptr) {
            registration->listener->onBeforeLocalParticipantDeleted(registration->listener, registration, guid,
                                                                    registration->base.pluginData, worker);
        }
    }
    for (int32_t i = 0; i < self->edpCount; ++i) {
        DISCEdpRegistration *registration = &self->edp[i];
        if (registration->listener->onBeforeLocalParticipantDeleted != nullptr) {
            registration->listener->onBeforeLocalParticipantDeleted(registration->listener, registration, guid,
                                                                    registration->base.pluginData, worker);
        }
    }
    self->disabled = 1;
}

void DISCPluginManager_onAfterLocalParticipantDeleted(void *listener, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_LOCAL, DISC_LOG_AFTER_DISPOSED_LOCAL_PARTICIPANT_s, guid, &now);
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onAfterLocalParticipantDeleted != nullptr) {
            registration->listener->onAfterLocalParticipantDeleted(registration->listener, registration, guid,
                                                                   registration->base.pluginData, worker);
        }
    }
}

void DISCPluginManager_onBeforeRemoteParticipantRemoved(void *listener, const MIGRtpsGuid *localGuid,
                                                        const void *multicastLocators, const void *unicastLocators,
                                                        REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    if (refusedWhenDisabled(self, __func__)) {
        return;
    }
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onBeforeRemoteParticipantRemoved != nullptr) {
            registration->listener->onBeforeRemoteParticipantRemoved(registration->listener, registration, localGuid,
                                                                     multicastLocators, unicastLocators,
                                                                     registration->base.pluginData, worker);
        }
    }
}

void DISCPluginManager_onAfterLocalEndpointEnabled(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                   const MIGRtpsGuid *guid, const void *property, REDAWorker *worker)
{
    onLocalEndpointEvent((const DISCPluginManagerLocalEndpointListener *)listener, LOCAL_ENDPOINT_ENABLED, guid,
                         property, nullptr, __func__, worker);
}

void DISCPluginManager_onAfterLocalEndpointPropertyChanged(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                           const MIGRtpsGuid *guid, const void *property,
                                                           REDAWorker *worker)
{
    onLocalEndpointEvent((const DISCPluginManagerLocalEndpointListener *)listener, LOCAL_ENDPOINT_CHANGED, guid,
                         property, nullptr, __func__, worker);
}

void DISCPluginManager_onAfterLocalEndpointDeleted(const PRESPsServiceLocalEndpointConfigListener *listener,
                                                   const MIGRtpsGuid *guid, const void *value, REDAWorker *worker)
{
    onLocalEndpointEvent((const DISCPluginManagerLocalEndpointListener *)listener, LOCAL_ENDPOINT_DELETED, guid,
                         nullptr, value, __func__, worker);
}
