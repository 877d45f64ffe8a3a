#include <string.h>

#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PLUGGABLE);

namespace {

const char *const kRemoteParticipants = "DISC_RemoteParticipants";

/* The lowest registration index that asserts the participant, or -1. */
int32_t firstAsserter(const DISCPluginManager *self, const DISCRemoteParticipantRW *area)
{
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        if (area->asserted[i]) {
            return i;
        }
    }
    return -1;
}

/* Logged under the updating operation's name. */
void *takeBuffer(REDAFastBufferPool *pool, const char *name)
{
    void *buffer =
        pool == nullptr ? nullptr : REDAFastBufferPool_getBuffer(pool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    if (buffer == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCPluginManager_updateRemoteParticipantRW", DISC_LOG_CREATE_FAILURE_s,
                      name);
    }
    return buffer;
}

/* A name buffer exactly when the new data has the name. */
QELBool keepNameBuffer(REDAFastBufferPool *pool, char **name, const char *wanted, const char *bufferName)
{
    if (wanted == nullptr) {
        if (*name != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, *name);
            *name = nullptr;
        }
        return QEL_TRUE;
    }
    if (*name == nullptr) {
        *name = (char *)takeBuffer(pool, bufferName);
    }
    return *name != nullptr;
}

/* A parameter record from the pools with its property list, user data and transport info buffers. */
DISCBuiltinTopicParticipantParameterData *takeKeptParameters(DISCBuiltinTopicParticipantDataPool *pools)
{
    DISCBuiltinTopicParticipantParameterData *p =
        (DISCBuiltinTopicParticipantParameterData *)takeBuffer(pools->parameterDataPool, "parameter");
    if (p == nullptr) {
        return nullptr;
    }
    memset(p, 0, sizeof(*p));
    if (pools->propertyListMaxLength > 0) {
        char *list = (char *)takeBuffer(pools->propertyListPool, "property list");
        if (list == nullptr) {
            REDAFastBufferPool_returnBuffer(pools->parameterDataPool, p);
            return nullptr;
        }
        p->property.entries = (PRESProperty *)list;
        p->property.maximum = pools->propertyListMaxLength;
        p->property.stringArea = list + (size_t)pools->propertyListMaxLength * sizeof(PRESProperty);
        p->property.stringCapacity = pools->propertyStringMaxLength + 2 * pools->propertyListMaxLength;
    }
    if (pools->userDataMaxLength > 0) {
        p->user_data.buffer = (unsigned char *)takeBuffer(pools->userDataPool, "user data");
        p->user_data.maximum = pools->userDataMaxLength;
    }
    if (pools->transportInfoListMaxLength > 0) {
        p->transport_info.buffer = (PRESPair *)takeBuffer(pools->transportInfoListPool, "transport info list");
        p->transport_info.maximum = pools->transportInfoListMaxLength;
    }
    /* A record kept without one of its buffers would refuse every later copy: it is whole or none. */
    if ((pools->userDataMaxLength > 0 && p->user_data.buffer == nullptr) ||
        (pools->transportInfoListMaxLength > 0 && p->transport_info.buffer == nullptr)) {
        struct Taken {
            REDAFastBufferPool *pool;
            void *buffer;
        } taken[] = {{pools->propertyListPool, p->property.entries},
                     {pools->userDataPool, p->user_data.buffer},
                     {pools->transportInfoListPool, p->transport_info.buffer},
                     {pools->parameterDataPool, p}};
        for (const Taken &entry : taken) {
            if (entry.buffer != nullptr) {
                REDAFastBufferPool_returnBuffer(entry.pool, entry.buffer);
            }
        }
        return nullptr;
    }
    return p;
}

} // namespace

void DISCPluginManager_returnKeptParticipantDataI(DISCPluginManager *self, DISCRemoteParticipantRW *area)
{
    DISCBuiltinTopicParticipantParameterData *p = area->keptData.parameters;
    if (p == nullptr) {
        return;
    }
    DISCBuiltinTopicParticipantDataPool &pools = self->participantDataPool;
    struct Kept {
        REDAFastBufferPool *pool;
        void *buffer;
    } kept[] = {{pools.propertyListPool, p->property.entries},
                {pools.participantNamePool, p->participant_name.name},
                {pools.participantNamePool, p->participant_name.role_name},
                {pools.userDataPool, p->user_data.buffer},
                {pools.transportInfoListPool, p->transport_info.buffer},
                {pools.parameterDataPool, p}};
    p->domain_tag = nullptr; /* it pointed into the property list */
    for (const Kept &entry : kept) {
        if (entry.pool != nullptr && entry.buffer != nullptr) {
            REDAFastBufferPool_returnBuffer(entry.pool, entry.buffer);
        }
    }
    area->keptData.parameters = nullptr;
}

/* A cookie of a plug-in that did not remove the participant would keep its node until that cookie goes. */
void DISCPluginManager_returnParticipantCookieNodesI(DISCPluginManager *self, DISCRemoteParticipantRW *area)
{
    for (void *&node : area->cookieNode) {
        if (node != nullptr) {
            DISCPluginManager_returnCookieNodeI(self, (DISCCookieEntityNode *)node);
            node = nullptr;
        }
    }
}

/*
 * A record left behind would still count its old asserters when the participant comes back, and the last plug-in to
 * let go of the endpoint then would not be the last.
 */
void DISCPluginManager_removeRemoteEndpointRecordsI(DISCPluginManager *self, const MIGRtpsGuidPrefix *prefix,
                                                    const char *method, REDAWorker *worker)
{
    const int32_t slots[] = {DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS};
    for (int32_t slot : slots) {
        REDACursor *cursor = DISCPluginManager_startCursorI(self, slot, QEL_TRUE, method, worker);
        if (cursor == nullptr) {
            continue;
        }
        const MIGRtpsGuid first = {*prefix, 0};
        for (QELBool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first); more;) {
            const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
            if (key == nullptr || memcmp(&key->prefix, prefix, sizeof(*prefix)) != 0) {
                break;
            }
            const MIGRtpsGuid guid = *key;
            if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_RECORD_s,
                              DISCPluginManager_g_tableNames[slot]);
                break;
            }
            if (guid.objectId == 0xFFFFFFFFu) {
                break;
            }
            const MIGRtpsGuid next = {guid.prefix, guid.objectId + 1};
            more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &next);
        }
        REDACursor_finish(cursor);
    }
}

QELBool DISCPluginManager_updateRemoteParticipantRW(DISCPluginManager *self, DISCRemoteParticipantRW *area,
                                                    const DISCBuiltinTopicParticipantData *data)
{
    if (self->property.endpointDiscoveryEnabled) {
        return QEL_TRUE;
    }
    DISCBuiltinTopicParticipantDataPool &pools = self->participantDataPool;
    if (area->keptData.parameters == nullptr) {
        area->keptData.parameters = takeKeptParameters(&pools);
        if (area->keptData.parameters == nullptr) {
            return QEL_FALSE;
        }
    }
    DISCBuiltinTopicParticipantParameterData *p = area->keptData.parameters;
    if (!keepNameBuffer(pools.participantNamePool, &p->participant_name.name, data->parameters->participant_name.name,
                        "participant name") ||
        !keepNameBuffer(pools.participantNamePool, &p->participant_name.role_name,
                        data->parameters->participant_name.role_name, "participant role name")) {
        return QEL_FALSE;
    }
    if ((pools.userDataMaxLength > 0 && p->user_data.buffer == nullptr) ||
        (pools.transportInfoListMaxLength > 0 && p->transport_info.buffer == nullptr)) {
        return QEL_FALSE; /* the missing buffer was logged when it was asked for */
    }
    if (!DISCBuiltinTopicParticipantDataPlugin_copySample(nullptr, &area->keptData, data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "copy participant data");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCPluginManager_onAfterRemoteParticipantDiscovered(DISCPluginManager *self,
                                                             const DISCBuiltinTopicParticipantData *data,
                                                             const DISCParticipantDiscoveryInfo *info,
                                                             REDAWorker *worker)
{
    for (int32_t i = 0; i < self->pdpCount && i < DISC_PLUGIN_MANAGER_MAX_PLUGINS; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        registration->listener->onAfterRemoteParticipantDiscovered(registration->listener, registration, data, info,
                                                                   registration->base.pluginData, worker);
    }
    return QEL_TRUE;
}

QELBool DISCPluginManager_activateEdpListenersForRemoteParticipant(DISCPluginManager *self,
                                                                   const DISCPdpRegistration *registration,
                                                                   DISCRemoteParticipantRW *area,
                                                                   const DISCBuiltinTopicParticipantData *data,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   const QELNtpTime *time, REDAWorker *worker)
{
    char text[DISC_GUID_TEXT_LENGTH];
    if (!area->endpointDiscoveryEnabled || area->authenticationPending) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_ENDPOINT_DISCOVERY_NOT_ENABLED_ss,
                REDAOrderedDataType_quadIntText(&data->key, text, sizeof(text)),
                !area->endpointDiscoveryEnabled ? "pending endpoint discovery resumption" : "pending authentication");
        return QEL_TRUE;
    }
    const int32_t row = registration->base.index;
    const int32_t count =
        self->edpCount < DISC_PLUGIN_MANAGER_MAX_PLUGINS ? self->edpCount : DISC_PLUGIN_MANAGER_MAX_PLUGINS;
    const int32_t redundancy = self->property.desiredEndpointRedundancy;
    int32_t accepted = 0;
    int32_t offered = 0;
    for (int32_t column = 0; column < count; ++column) {
        area->accepted[row][column] = 0;
    }
    for (int32_t column = 0; column < count; ++column) {
        DISCEdpRegistration *edp = &self->edp[column];
        const QELBool accepts = edp->listener->onAfterRemoteParticipantEnabled(edp->listener, edp, data, info,
                                                                               edp->base.pluginData, worker);
        area->accepted[row][column] = accepts ? 1 : 0;
        ++offered;
        if (accepts) {
            ++accepted;
            /* 0 stops at the first acceptance as 1 does */
            if (redundancy >= 0 && accepted >= (redundancy > 0 ? redundancy : 1)) {
                break;
            }
        }
    }
    area->offeredCount[row] = offered;
    for (int32_t column = 0; column < count; ++column) {
        DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE,
                         area->accepted[row][column] ? DISC_LOG_PLUGIN_ACCEPTED_s : DISC_LOG_PLUGIN_REJECTED_s,
                         &data->key, time);
    }
    if (count > 0) {
        if (accepted == 0) {
            DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_NO_EDP_ACCEPTED_s, &data->key);
        } else if (redundancy != -1 && accepted < redundancy) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_FEW_EDPS_ACCEPTED_dds, accepted, redundancy,
                    REDAOrderedDataType_quadIntText(&data->key, text, sizeof(text)));
        }
    }
    return QEL_TRUE;
}

void DISCPluginManager_onBeforeRemoteParticipantIgnored(void *listener, const MIGRtpsGuid *remoteGuid,
                                                        REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    if (self->disabled) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DISC_LOG_MANAGER_DISABLED);
        return;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    REDACursor *cursor = DISCPluginManager_startCursorI(self, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE,
                                                        __func__, worker);
    if (cursor == nullptr) {
        return;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, remoteGuid)) {
        REDACursor_finish(cursor);
        return;
    }
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kRemoteParticipants);
        REDACursor_finish(cursor);
        return;
    }
    area->ignored = 1;
    /* Plug-ins may reach the table again: they see a released record. */
    const DISCRemoteParticipantRW copy = *area;
    REDACursor_finishReadWriteArea(cursor);
    for (int32_t i = 0; i < self->pdpCount; ++i) {
        DISCPdpRegistration *registration = &self->pdp[i];
        registration->listener->onBeforeRemoteParticipantIgnored(registration->listener, registration, remoteGuid,
                                                                 registration->base.pluginData, worker);
    }
    if (copy.assertedCount > 0) {
        const int32_t row = firstAsserter(self, &copy);
        if (row < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_NO_PDP_ASSERTER);
            REDACursor_finish(cursor);
            return;
        }
        for (int32_t column = 0; column < copy.offeredCount[row] && column < self->edpCount; ++column) {
            DISCEdpRegistration *edp = &self->edp[column];
            edp->listener->onBeforeRemoteParticipantDeleted(edp->listener, edp, remoteGuid, copy.accepted[row][column],
                                                            nullptr, edp->base.pluginData, worker);
        }
    }
    area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area != nullptr) {
        DISCPluginManager_returnParticipantCookieNodesI(self, area);
        DISCPluginManager_returnKeptParticipantDataI(self, area);
        REDACursor_finishReadWriteArea(cursor);
    }
    DISCPluginManager_removeRemoteEndpointRecordsI(self, &remoteGuid->prefix, __func__, worker);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, kRemoteParticipants);
    } else {
        DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOTE_ENTITY_REMOVED_s, remoteGuid, &now);
    }
    REDACursor_finish(cursor);
}

QELBool DISCPluginManager_onAfterRemoteParticipantAuthenticated(void *listener, const MIGRtpsGuid *remoteGuid,
                                                                DISCBuiltinTopicParticipantParameterData *parameters,
                                                                REDAWorker *worker)
{
    DISCPluginManager *self = (DISCPluginManager *)listener;
    QELNtpTime now;
    DISCPluginManager_getTimeI(self, &now);
    REDACursor *cursor = DISCPluginManager_startCursorI(self, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE,
                                                        __func__, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, remoteGuid)) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kRemoteParticipants);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    area->authenticationPending = 0;
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    data.key = *remoteGuid;
    data.parameters = parameters;
    const DISCParticipantDiscoveryInfo *info = area->info.word[0] != 0 ? &area->info : nullptr;
    QELBool ok = QEL_TRUE;
    for (int32_t i = 0; i < self->pdpCount && ok; ++i) {
        if (!area->asserted[i]) {
            continue;
        }
        DISCPdpRegistration *registration = &self->pdp[i];
        if (registration->listener->onAfterRemoteParticipantAuthenticated != nullptr) {
            registration->listener->onAfterRemoteParticipantAuthenticated(registration->listener, registration, &data,
                                                                          info, registration->base.pluginData, worker);
        }
        if (!DISCPluginManager_activateEdpListenersForRemoteParticipant(self, registration, area, &data, info, &now,
                                                                        worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ACTIVATE_LISTENERS_s, "edp");
            ok = QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    return ok;
}
