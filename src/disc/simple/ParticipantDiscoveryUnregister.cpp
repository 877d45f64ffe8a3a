#include <string.h>

#include "disc/simple/ParticipantDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char *const kParticipantRecords = "DISC_RemoteParticipants";
const int32_t kPresParticipantNotFound = 0x20d1008;

/* Unregistration or removal of one participant, the cursor started and locked by this. */
QELBool forgetParticipant(DISCPdpRegistration *registration, int32_t *status, const MIGRtpsGuid *guid,
                          const DISCSampleOrigin *origin, const DISCParticipantDiscoveryInfo *info, QELBool remove,
                          const char *method, REDAWorker *worker)
{
    if (status != nullptr) {
        *status = 1;
    }
    DISCPluginManager *manager = registration->base.manager;
    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, method, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, guid)) {
        DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_REMOTE,
                            remove ? DISC_LOG_PARTICIPANT_NOT_ASSERTED_BY_PLUGIN_s : DISC_LOG_PARTICIPANT_NOT_KNOWN_s,
                            guid);
        REDACursor_finish(cursor);
        return QEL_TRUE;
    }
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_MODIFY_s, kParticipantRecords);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const int32_t index = registration->base.index;
    if (area->cookieNode[index] != nullptr) {
        DISCPluginManager_returnCookieNodeI(manager, (DISCCookieEntityNode *)area->cookieNode[index]);
        area->cookieNode[index] = nullptr;
    }
    QELBool ok;
    if (remove) {
        ok = DISCParticipantDiscoveryPlugin_removeRemoteParticipantI(registration, guid, cursor, area, info, worker);
        if (!ok) {
            DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_PARTICIPANT_s, guid);
        }
    } else {
        ok = DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantI(registration, status, nullptr, guid, cursor,
                                                                         area, origin, info, worker);
        if (!ok) {
            DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_ERROR, DISC_LOG_UNREGISTER_REMOTE_PARTICIPANT_s, guid);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

/* What the endpoint plug-ins were told under one participant plug-in, read before the area is released. */
struct OfferedColumns {
    int32_t count;
    int32_t accepted[DISC_PLUGIN_MANAGER_MAX_PLUGINS];
};

OfferedColumns offeredUnder(const DISCPluginManager *manager, const DISCRemoteParticipantRW *area, int32_t row)
{
    OfferedColumns columns;
    memset(&columns, 0, sizeof(columns));
    columns.count = area->offeredCount[row] < manager->edpCount ? area->offeredCount[row] : manager->edpCount;
    for (int32_t column = 0; column < columns.count; ++column) {
        columns.accepted[column] = area->accepted[row][column];
    }
    return columns;
}

} // namespace

QELBool DISCParticipantDiscoveryPlugin_unregisterRemoteParticipantI(DISCPdpRegistration *registration, int32_t *status,
                                                                    QELBool *fullyUnregistered, const MIGRtpsGuid *guid,
                                                                    REDACursor *cursor, DISCRemoteParticipantRW *area,
                                                                    const DISCSampleOrigin *origin,
                                                                    const DISCParticipantDiscoveryInfo *info,
                                                                    REDAWorker *worker)
{
    (void)status;
    DISCPluginManager *manager = registration->base.manager;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    const int32_t row = registration->base.index;
    if (!area->asserted[row]) {
        REDACursor_finishReadWriteArea(cursor);
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_PARTICIPANT_NOT_ASSERTED_BY_PLUGIN_s, guid);
        return QEL_TRUE;
    }
    area->asserted[row] = 0;
    const QELBool fully = --area->assertedCount == 0;
    if (fullyUnregistered != nullptr) {
        *fullyUnregistered = fully;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_PLUGIN_UNREGISTERED_PARTICIPANT_s, guid, &now);
    const OfferedColumns offered = offeredUnder(manager, area, row);
    REDACursor_finishReadWriteArea(cursor);
    for (int32_t column = 0; column < offered.count; ++column) {
        DISCEdpRegistration *edp = &manager->edp[column];
        if (edp->listener->onBeforeRemoteParticipantUnregistered != nullptr) {
            edp->listener->onBeforeRemoteParticipantUnregistered(edp->listener, edp, guid, offered.accepted[column],
                                                                 fully, info, edp->base.pluginData, worker);
        }
    }
    if (!fully) {
        return QEL_TRUE;
    }
    for (int32_t column = 0; column < offered.count; ++column) {
        DISCEdpRegistration *edp = &manager->edp[column];
        if (!DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(
                edp, nullptr, DISC_REMOTE_ENDPOINT_KIND_READER, guid, origin, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "unregister participant's remote readers");
        }
        if (!DISCEndpointDiscoveryPlugin_unregisterParticipantRemoteEndpoints(
                edp, nullptr, DISC_REMOTE_ENDPOINT_KIND_WRITER, guid, origin, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "unregister participant's remote writers");
        }
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_FULLY_UNREGISTERED_PARTICIPANT_s, guid, &now);
    int32_t presStatus = 0;
    if (!DISCPresentation_g_standIns.unregisterRemoteParticipant(manager->participant, &presStatus, guid, worker) &&
        presStatus != kPresParticipantNotFound) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_UNREGISTER_REMOTE_PARTICIPANT_s, guid);
        return QEL_FALSE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOTE_ENTITY_UNREGISTERED_s, guid, &now);
    DISCRemoteParticipantRW *kept = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (kept != nullptr) {
        DISCPluginManager_returnKeptParticipantDataI(manager, kept);
        REDACursor_finishReadWriteArea(cursor);
    }
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, kParticipantRecords);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipantI(DISCPdpRegistration *registration,
                                                                const MIGRtpsGuid *guid, REDACursor *cursor,
                                                                DISCRemoteParticipantRW *area,
                                                                const DISCParticipantDiscoveryInfo *info,
                                                                REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    const int32_t row = registration->base.index;
    if (area->asserted[row]) {
        area->asserted[row] = 0;
        --area->assertedCount;
    }
    const OfferedColumns offered = offeredUnder(manager, area, row);
    DISCPluginManager_returnParticipantCookieNodesI(manager, area);
    DISCPluginManager_returnKeptParticipantDataI(manager, area);
    REDACursor_finishReadWriteArea(cursor);
    for (int32_t column = 0; column < offered.count; ++column) {
        DISCEdpRegistration *edp = &manager->edp[column];
        edp->listener->onBeforeRemoteParticipantDeleted(edp->listener, edp, guid, offered.accepted[column], info,
                                                        edp->base.pluginData, worker);
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_DISPOSED_REMOTE_PARTICIPANT_s, guid, &now);
    if (!PRESParticipant_removeMatchingRemoteEndpointsByGuid(manager->participant, guid, worker)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_PARTICIPANT_ENDPOINTS_s, guid);
    }
    DISCPluginManager_removeRemoteEndpointRecordsI(manager, &guid->prefix, __func__, worker);
    int32_t presStatus = 0;
    if (!DISCPresentation_g_standIns.removeRemoteParticipant(manager->participant, &presStatus, guid, worker) &&
        presStatus != kPresParticipantNotFound) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_PARTICIPANT_s, guid);
        return QEL_FALSE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOTE_ENTITY_REMOVED_s, guid, &now);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_RECORD_s, kParticipantRecords);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                                   const MIGRtpsGuid *guid,
                                                                   const DISCSampleOrigin *origin,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   REDAWorker *worker)
{
    return forgetParticipant(registration, status, guid, origin, info, QEL_FALSE, __func__, worker);
}

QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                               const MIGRtpsGuid *guid, const DISCSampleOrigin *origin,
                                                               const DISCParticipantDiscoveryInfo *info,
                                                               REDAWorker *worker)
{
    return forgetParticipant(registration, status, guid, origin, info, QEL_TRUE, __func__, worker);
}

QELBool DISCParticipantDiscoveryPlugin_removeRemoteParticipantsByCookie(DISCPdpRegistration *registration,
                                                                        int32_t *status, const DISCCookieHandle *cookie,
                                                                        const DISCSampleOrigin *origin,
                                                                        const DISCParticipantDiscoveryInfo *info,
                                                                        REDAWorker *worker)
{
    (void)origin;
    if (status != nullptr) {
        *status = 1;
    }
    if (cookie->_plugin != &registration->base) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_BAD_PARAMETER_s, "cookieHandle->_plugin");
        return QEL_FALSE;
    }
    DISCPluginManager *manager = registration->base.manager;
    REDACursor *cookies =
        DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_COOKIES, QEL_TRUE, __func__, worker);
    if (cookies == nullptr) {
        return QEL_FALSE;
    }
    DISCCookieRW *record = nullptr;
    if (!REDACursor_gotoWeakReference(cookies, nullptr, &cookie->cookie)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GOTO_WR_s, "DISC_Cookies");
    } else if ((record = (DISCCookieRW *)REDACursor_modifyReadWriteArea(cookies, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, "DISC_Cookies");
    }
    if (record == nullptr) {
        REDACursor_finish(cookies);
        return QEL_FALSE;
    }
    DISCCookieEntityList &list = record->list[DISC_COOKIE_LIST_PARTICIPANTS];
    QELBool ok = QEL_TRUE;
    if (list.first != nullptr) {
        QELNtpTime now;
        DISCPluginManager_getTimeI(manager, &now);
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_REMOVING_BY_COOKIE_d, list.count);
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)now.sec, (unsigned)now.frac);
        REDACursor *participants = DISCPluginManager_startCursorI(
            manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE, __func__, worker);
        ok = participants != nullptr;
        const int32_t index = registration->base.index;
        /*
         * Once the walk has stopped, the participants still recorded keep their nodes, taken off the list: the
         * cookie's removal that follows gives back what its lists hold, and a node given back while a record still
         * points at it would be given back a second time when that record goes.
         */
        while (list.first != nullptr) {
            DISCCookieEntityNode *node = list.first;
            bool held = participants == nullptr;
            if (participants != nullptr && REDACursor_gotoWeakReference(participants, nullptr, &node->entity)) {
                DISCRemoteParticipantRW *area =
                    ok ? (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(participants, nullptr) : nullptr;
                if (area == nullptr) {
                    if (ok) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kParticipantRecords);
                    }
                    ok = QEL_FALSE;
                    held = true;
                } else {
                    const MIGRtpsGuid guid = *(const MIGRtpsGuid *)REDACursor_getKey(participants);
                    area->cookieNode[index] = nullptr;
                    if (!DISCParticipantDiscoveryPlugin_removeRemoteParticipantI(registration, &guid, participants,
                                                                                 area, info, worker)) {
                        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_PARTICIPANT_s, &guid);
                        ok = QEL_FALSE;
                    }
                }
            }
            if (held) {
                DISCPluginManager_detachCookieNodeI(node);
            } else {
                DISCPluginManager_returnCookieNodeI(manager, node);
            }
        }
        if (participants != nullptr) {
            REDACursor_finish(participants);
        }
    }
    REDACursor_finishReadWriteArea(cookies);
    REDACursor_finish(cookies);
    return ok;
}
