#include <initializer_list>
#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

int32_t psLookupGroupKind(uint32_t objectId)
{
    const uint32_t kind = objectId & 0xFFu;
    if ((kind & 0xFu) == 0x8u) {
        return PRES_PS_SERVICE_GROUP_KIND_WRITER;
    }
    if ((kind & 0xFu) == 0x9u || kind == 0x3Eu) {
        return PRES_PS_SERVICE_GROUP_KIND_READER;
    }
    return 0;
}

bool psLookupSameGuid(const PRESPsEndpointEntity *entity, const MIGRtpsGuid *guid)
{
    return entity->guid.prefix.hostId == guid->prefix.hostId && entity->guid.prefix.appId == guid->prefix.appId &&
           entity->guid.prefix.instanceId == guid->prefix.instanceId && entity->guid.objectId == guid->objectId;
}

bool psLookupLive(const PRESPsEndpointEntity *entity)
{
    return entity != nullptr && entity->state != 2 && entity->state != 3;
}

/*
 * The endpoint a record's area points to, read by a consistent copy rather than by opening the area: a look-up
 * changes nothing, and the thread that asks may itself hold the record open. Matching calls the status listener
 * with the reader's area open, and the listener looks that reader up by GUID; opening the area again through
 * another cursor would be refused, and opening it once the owner mark is given up would publish the area's
 * version while the outer change is still under way.
 */
bool psLookupCopyEndpoint(REDACursor *cursor, int32_t *failReason, PRESPsEndpointEntity **entity)
{
    return REDACursor_copyReadWriteArea(cursor, failReason, entity, (int32_t)sizeof(*entity),
                                        (int32_t)offsetof(PRESPsEndpointHead, entity), QEL_FALSE) != 0;
}

} // namespace

QELBool PRESPsService_hasGroup(PRESService *service, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    QELBool result = QEL_FALSE;
    for (int32_t table : {PRES_PS_SERVICE_TABLE_WRITER_GROUP, PRES_PS_SERVICE_TABLE_READER_GROUP}) {
        REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
        if (cursor == nullptr) {
            result = QEL_TRUE;
            continue;
        }
        if (REDACursor_getTableRecordCount(cursor) > 0) {
            result = QEL_TRUE;
        }
        REDACursor_finish(cursor);
    }
    return result;
}

namespace {

/*
 * The entity of that GUID, and its DDS object when asked for, read while the cursor still keeps the record from
 * being finalized: once it is finished, a deletion on another thread may have the record cleared at any moment.
 */
void *psLookupEntity(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid, void **ddsObject,
                     REDAWorker *worker)
{
    const int32_t endpointKind = PRESPsService_getEndpointKindI(guid->objectId);
    if (endpointKind != 0) {
        const int32_t table = endpointKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER
                                                                                : PRES_PS_SERVICE_TABLE_READER;
        REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
        if (cursor == nullptr) {
            return nullptr;
        }
        PRESPsEndpointEntity *found = nullptr;
        REDACursor_gotoTop(cursor);
        while (found == nullptr && REDACursor_gotoNext(cursor)) {
            const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
            if (key == nullptr || key[1] != guid->objectId) {
                continue;
            }
            PRESPsEndpointEntity *entity = nullptr;
            if (!psLookupCopyEndpoint(cursor, failReason, &entity)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
                break;
            }
            if (psLookupLive(entity) && psLookupSameGuid(entity, guid)) {
                found = entity;
                if (ddsObject != nullptr) {
                    *ddsObject = __atomic_load_n(&entity->ddsObject, __ATOMIC_ACQUIRE);
                }
            }
        }
        REDACursor_finish(cursor);
        return found;
    }
    const int32_t groupKind = psLookupGroupKind(guid->objectId);
    if (groupKind == 0) {
        return nullptr;
    }
    const int32_t table = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                                         : PRES_PS_SERVICE_TABLE_READER_GROUP;
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESPsGroupEntity *found = nullptr;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &guid->objectId)) {
        PRESPsWriterGroup *area = (PRESPsWriterGroup *)REDACursor_modifyReadWriteArea(cursor, failReason);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
        } else {
            /* Both group records begin with the endpoint count and the entity pointer. */
            PRESPsGroupEntity *entity = area->entity;
            if (entity != nullptr && memcmp(entity->guidPrefix, &guid->prefix, sizeof(entity->guidPrefix)) == 0 &&
                entity->objectId == guid->objectId) {
                found = entity;
                if (ddsObject != nullptr) {
                    *ddsObject = __atomic_load_n(&entity->ddsObject, __ATOMIC_ACQUIRE);
                }
            }
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    REDACursor_finish(cursor);
    return found;
}

} // namespace

void *PRESPsService_lookupEntity(PRESService *service, int32_t *failReason, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    return psLookupEntity((PRESPsService *)service, failReason, guid, nullptr, worker);
}

void *PRESPsService_lookupDdsObject(PRESPsService *self, int32_t *failReason, const MIGRtpsGuid *guid,
                                    REDAWorker *worker)
{
    void *ddsObject = nullptr;
    (void)psLookupEntity(self, failReason, guid, &ddsObject, worker);
    return ddsObject;
}

PRESPsEndpointEntity *PRESPsService_lookupEndpointByGuidFromGroup(PRESPsService *self, PRESPsGroupEntity *group,
                                                                  const MIGRtpsGuid *guid, REDAWorker *worker)
{
    const int32_t groupKind = psLookupGroupKind(group->objectId);
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const int32_t table =
        groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESPsEndpointEntity *found = nullptr;
    const uint32_t key[2] = {group->objectId, guid->objectId};
    if (REDACursor_gotoKeyEqual(cursor, nullptr, key)) {
        PRESPsEndpointEntity *entity = nullptr;
        if (!psLookupCopyEndpoint(cursor, nullptr, &entity)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
        } else if (psLookupLive(entity) && psLookupSameGuid(entity, guid)) {
            found = entity;
        }
    }
    REDACursor_finish(cursor);
    return found;
}

QELBool PRESPsService_destroyAllLocalEndpointsInGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group,
                                                      REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const int32_t groupKind = group != nullptr ? psLookupGroupKind(group->objectId) : 0;
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else {
        const int32_t table = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                                             : PRES_PS_SERVICE_TABLE_READER_GROUP;
        REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
        if (cursor != nullptr) {
            if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[table]);
            } else if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
            } else {
                /*
                 * As when one endpoint goes: the area stays entered but this cursor no longer owns it. A listener told
                 * of an unmatching on this thread may list the group's endpoints, and a writer's wait for its last
                 * acknowledgements lets the area go to other threads, whose calls on the group must not fail meanwhile.
                 */
                REDACursor_clearReadWriteAreaOwner(cursor);
                ok = PRESPsService_destroyAllLocalEndpointsInGroupWithCursor(self, status, groupKind, group, worker);
                if (!ok) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                            "destroyAllLocalEndpointsInGroupWithCursor");
                }
                REDACursor_finishReadWriteArea(cursor);
            }
            REDACursor_finish(cursor);
        }
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

PRESPsEndpointEntity *PRESPsService_lookupEndpointFromGroup(PRESPsService *self, PRESPsGroupEntity *group,
                                                            const char *topicName, REDAWorker *worker)
{
    const int32_t groupKind = group != nullptr ? psLookupGroupKind(group->objectId) : 0;
    if (groupKind == 0 || topicName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const bool readers = groupKind == PRES_PS_SERVICE_GROUP_KIND_READER;
    PRESPsEndpointEntity *fallback = nullptr;
    if (readers) {
        /* A content-filtered topic's own name names its reader; a related topic's name only a fallback. */
        int32_t related = 0;
        PRESLocalEndpoint *filtered = (PRESLocalEndpoint *)PRESContentFilteredTopic_lookupDataReader(
            self->participant, topicName, &related, worker);
        if (filtered != nullptr && !related) {
            return (PRESPsEndpointEntity *)filtered;
        }
        fallback = (PRESPsEndpointEntity *)filtered;
    }
    REDAWeakReference topic;
    if (!PRESParticipant_lookupTopicWR(self->participant, &topic, topicName, worker)) {
        return nullptr;
    }
    const int32_t table = readers ? PRES_PS_SERVICE_TABLE_READER : PRES_PS_SERVICE_TABLE_WRITER;
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 1, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESPsEndpointEntity *found = nullptr;
    const uint32_t first[2] = {group->objectId, 0};
    bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first);
    while (found == nullptr && more) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
            break;
        }
        if (key[0] != group->objectId) {
            break;
        }
        PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (head == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, PRESPsService_g_tableNames[table]);
            break;
        }
        PRESPsEndpointEntity *entity = head->entity;
        const bool filteredReader = readers && ((const PRESPsReader *)head)->contentFilterPolicy != nullptr;
        if (psLookupLive(entity) && entity->topic.manager == topic.manager && entity->topic.slot == topic.slot &&
            !filteredReader) {
            found = entity;
        }
        REDACursor_finishReadWriteArea(cursor);
        more = REDACursor_gotoNext(cursor);
    }
    REDACursor_finish(cursor);
    return found != nullptr ? found : fallback;
}
