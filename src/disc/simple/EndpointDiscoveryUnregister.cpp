#include <string.h>

#include "disc/simple/EndpointDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

const uint32_t kPresRetcodeNotFound = 0x20d1008;

void setUnregisterReason(int32_t *reason)
{
    if (reason != nullptr) {
        *reason = 1;
    }
}

int32_t slotOfKind(int32_t kind)
{
    return kind == DISC_REMOTE_ENDPOINT_KIND_READER ? DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS
                                                    : DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS;
}

/* Unregistration or removal of one endpoint through the worker's cursor of the kind's table. */
QELBool unregisterOrRemove(DISCEdpRegistration *registration, int32_t *reason, int32_t kind, const MIGRtpsGuid *guid,
                           const DISCSampleOrigin *origin, QELBool remove, const char *method, REDAWorker *worker)
{
    setUnregisterReason(reason);
    const int32_t slot = slotOfKind(kind);
    REDACursor *cursor = DISCPluginManager_startCursorI(registration->base.manager, slot, QEL_TRUE, method, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, guid)) {
        DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_REMOTE,
                            remove ? DISC_LOG_ENDPOINT_NOT_ASSERTED_BY_PLUGIN_s : DISC_LOG_ENDPOINT_NOT_KNOWN_s, guid);
    } else if (remove) {
        ok = DISCEndpointDiscoveryPlugin_removeRemoteEndpoint(registration, reason, kind, guid, cursor, origin, worker);
        if (!ok) {
            DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_ENDPOINT_s, guid);
        }
    } else {
        DISCRemoteEndpointRW *area = (DISCRemoteEndpointRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_MODIFY_s, DISCPluginManager_g_tableNames[slot]);
            ok = QEL_FALSE;
        } else {
            ok = DISCEndpointDiscoveryPlugin_unregisterRemoteEndpoint(registration, reason, nullptr, kind, guid, cursor,
                                                                      area, origin, worker);
            if (!ok) {
                DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_ERROR, DISC_LOG_UNREGISTER_REMOTE_ENDPOINT_s, guid);
            }
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                             QELBool *fullyUnregistered, int32_t kind,
                                                             const MIGRtpsGuid *guid, REDACursor *cursor,
                                                             DISCRemoteEndpointRW *area, const DISCSampleOrigin *origin,
                                                             REDAWorker *worker)
{
    (void)reason;
    (void)origin;
    DISCPluginManager *manager = registration->base.manager;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    const int32_t index = registration->base.index;
    if (!area->asserted[index]) {
        if (fullyUnregistered != nullptr) {
            *fullyUnregistered = area->assertedCount == 0;
        }
        REDACursor_finishReadWriteArea(cursor);
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_ENDPOINT_NOT_ASSERTED_BY_PLUGIN_s, guid);
        return QEL_TRUE;
    }
    area->asserted[index] = 0;
    const int32_t remaining = --area->assertedCount;
    REDACursor_finishReadWriteArea(cursor);
    if (fullyUnregistered != nullptr) {
        *fullyUnregistered = remaining == 0;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_PLUGIN_UNREGISTERED_ENDPOINT_s, guid, &now);
    if (remaining > 0) {
        return QEL_TRUE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_FULLY_UNREGISTERED_ENDPOINT_s, guid, &now);
    int32_t status = 0;
    if (!PRESParticipant_unregisterRemoteEndpoint(manager->participant, &status, registration->serviceClassId, guid,
                                                  worker) &&
        (uint32_t)status != kPresRetcodeNotFound) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNREGISTER_REMOTE_ENDPOINT_s, guid);
        return QEL_FALSE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOTE_ENTITY_UNREGISTERED_s, guid, &now);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, DISCPluginManager_g_tableNames[slotOfKind(kind)]);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCEndpointDiscoveryPlugin_removeRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                         int32_t kind, const MIGRtpsGuid *guid, REDACursor *cursor,
                                                         const DISCSampleOrigin *origin, REDAWorker *worker)
{
    (void)reason;
    (void)kind;
    (void)origin;
    DISCPluginManager *manager = registration->base.manager;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_DISPOSED_REMOTE_ENDPOINT_s, guid, &now);
    int32_t status = 0;
    if (!PRESParticipant_removeRemoteEndpoint(manager->participant, &status, registration->serviceClassId, guid,
                                              worker) &&
        (uint32_t)status != kPresRetcodeNotFound) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_ENDPOINT_s, guid);
        return QEL_FALSE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOTE_ENTITY_REMOVED_s, guid, &now);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, "remote endpoints");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                           const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                           REDAWorker *worker)
{
    return unregisterOrRemove(registration, reason, DISC_REMOTE_ENDPOINT_KIND_WRITER, guid, origin, QEL_FALSE, __func__,
                              worker);
}

QELBool DISCEndpointDiscoveryPlugin_unregisterRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                           const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                           REDAWorker *worker)
{
    return unregisterOrRemove(registration, reason, DISC_REMOTE_ENDPOINT_KIND_READER, guid, origin, QEL_FALSE, __func__,
                              worker);
}

QELBool DISCEndpointDiscoveryPlugin_removeRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                       const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                       REDAWorker *worker)
{
    return unregisterOrRemove(registration, reason, DISC_REMOTE_ENDPOINT_KIND_WRITER, guid, origin, QEL_TRUE, __func__,
                              worker);
}

QELBool DISCEndpointDiscoveryPlugin_removeRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                       const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                       REDAWorker *worker)
{
    return unregisterOrRemove(registration, reason, DISC_REMOTE_ENDPOINT_KIND_READER, guid, origin, QEL_TRUE, __func__,
                              worker);
}

QELBool DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(DISCEdpRegistration *registration,
                                                                         int32_t *reason, int32_t kind,
                                                                         const MIGRtpsGuid *participantGuid,
                                                                         const DISCSampleOrigin *origin,
                                                                         REDAWorker *worker)
{
    setUnregisterReason(reason);
    const int32_t endpointKind =
        kind == DISC_REMOTE_ENDPOINT_KIND_READER ? DISC_REMOTE_ENDPOINT_KIND_READER : DISC_REMOTE_ENDPOINT_KIND_WRITER;
    const int32_t slot = slotOfKind(endpointKind);
    const char *name = DISCPluginManager_g_tableNames[slot];
    REDACursor *cursor = DISCPluginManager_startCursorI(registration->base.manager, slot, QEL_TRUE, __func__, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid first = {participantGuid->prefix, 0};
    if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_ENDPOINT_NOT_ASSERTED_BY_PLUGIN_s, &first);
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    QELBool ok = QEL_TRUE;
    for (const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);;) {
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_FAILURE_s, name);
            ok = QEL_FALSE;
            break;
        }
        if (memcmp(&key->prefix, &participantGuid->prefix, sizeof(MIGRtpsGuidPrefix)) != 0) {
            break;
        }
        const MIGRtpsGuid guid = *key;
        DISCRemoteEndpointRW *area = (DISCRemoteEndpointRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, name);
            ok = QEL_FALSE;
            break;
        }
        if (!DISCEndpointDiscoveryPlugin_unregisterRemoteEndpoint(registration, reason, nullptr, endpointKind, &guid,
                                                                  cursor, area, origin, worker)) {
            DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNREGISTER_REMOTE_ENDPOINT_s, &guid);
            ok = QEL_FALSE;
            break;
        }
        /* The record may be gone: the next one is found by key, in the prefix's bucket. */
        if (guid.objectId == 0xFFFFFFFFu) {
            break;
        }
        const MIGRtpsGuid next = {guid.prefix, guid.objectId + 1};
        if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &next)) {
            break;
        }
        key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}
