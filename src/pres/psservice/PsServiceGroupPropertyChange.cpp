#include <stddef.h>
#include <string.h>

#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The worker's cursor on a group table for these operations; the table is not locked. */
constexpr int32_t kPsGroupChangeCursor = 3;
/* The worker's cursor on an endpoint table while a group's endpoints are visited. */
constexpr int32_t kPsGroupEndpointCursor = 6;

void psGroupChangeStatus(int32_t *status, int32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

/* The parts of a group record and of a group property a change handles by kind. */
struct PsGroupChangeView {
    PRESSequenceOctet *groupData;
    PRESEntityNameQosPolicy *names;
    REDAWeakReference *partition;
    const void **listener;
    uint32_t *listenerMask;
    PRESPsGroupEntity *entity;
};

PsGroupChangeView psGroupChangeView(bool writers, void *area)
{
    if (writers) {
        PRESPsWriterGroup *g = (PRESPsWriterGroup *)area;
        return {&g->property.groupData, &g->property.publisherName, &g->partition,
                &g->listener,           &g->listenerMask,           g->entity};
    }
    PRESPsReaderGroup *g = (PRESPsReaderGroup *)area;
    return {
        &g->property.groupData, &g->property.subscriberName, &g->partition, &g->listener, &g->listenerMask, g->entity};
}

struct PsGroupChangeInput {
    const PRESSequenceOctet *groupData;
    const PRESEntityNameQosPolicy *names;
    const PRESPartitionQosPolicy *partition;
};

PsGroupChangeInput psGroupChangeInput(bool writers, const void *property)
{
    if (writers) {
        const PRESPsWriterGroupProperty *p = (const PRESPsWriterGroupProperty *)property;
        return {&p->groupData, &p->publisherName, &p->partition};
    }
    const PRESPsReaderGroupProperty *p = (const PRESPsReaderGroupProperty *)property;
    return {&p->groupData, &p->subscriberName, &p->partition};
}

bool psGroupDataDiffers(const PRESSequenceOctet &stored, const PRESSequenceOctet &given)
{
    const DDS_Long storedLength = stored.length > 0 ? stored.length : 0;
    const DDS_Long givenLength = given.length > 0 ? given.length : 0;
    return storedLength != givenLength ||
           (givenLength > 0 && memcmp(stored.buffer, given.buffer, (size_t)givenLength) != 0);
}

bool psGroupTakeName(PRESPsService *self, int32_t pool, char **name, const char *given, const char *table)
{
    if (given == nullptr || *name != nullptr || self->pools[pool] == nullptr) {
        return true;
    }
    *name = (char *)REDAFastBufferPool_getBuffer(self->pools[pool], -1);
    if (*name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, table);
        return false;
    }
    (*name)[0] = '\0';
    return true;
}

/* A buffer the record lacks for what the new property holds; what it no longer needs goes after the copy. */
bool psGroupTakeBuffers(PRESPsService *self, bool writers, const PsGroupChangeView &view,
                        const PsGroupChangeInput &input, bool dataDiffers, const char *table)
{
    const int32_t dataPool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA : PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA;
    const int32_t namePool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME : PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME;
    if (dataDiffers && input.groupData->length > 0 && view.groupData->buffer == nullptr &&
        self->pools[dataPool] != nullptr) {
        view.groupData->buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(self->pools[dataPool], -1);
        if (view.groupData->buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, table);
            return false;
        }
        view.groupData->maximum = REDAFastBufferPool_getBufferSize(self->pools[dataPool]);
        view.groupData->length = 0;
    }
    return psGroupTakeName(self, namePool, &view.names->name, input.names->name, table) &&
           psGroupTakeName(self, namePool, &view.names->role_name, input.names->role_name, table);
}

void psGroupReturnBuffers(PRESPsService *self, bool writers, const PsGroupChangeView &view,
                          const PsGroupChangeInput &input)
{
    const int32_t dataPool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA : PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA;
    const int32_t namePool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME : PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME;
    if (input.groupData->length <= 0 && view.groupData->buffer != nullptr) {
        PRESPsService_returnOctetsI(self, dataPool, view.groupData);
    }
    if (input.names->name == nullptr && view.names->name != nullptr) {
        PRESPsService_returnNameI(self, namePool, &view.names->name);
    }
    if (input.names->role_name == nullptr && view.names->role_name != nullptr) {
        PRESPsService_returnNameI(self, namePool, &view.names->role_name);
    }
}

/* The group's record with the group cursor started and on it; null (logged) otherwise. */
void *psGroupOpen(PRESPsService *self, REDACursor **cursor, int32_t groupKind, const PRESPsGroupEntity *group,
                  bool modify, REDAWorker *worker)
{
    const int32_t table = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                                         : PRES_PS_SERVICE_TABLE_READER_GROUP;
    const char *name = PRESPsService_g_tableNames[table];
    *cursor = PRESPsService_startCursorI(self, table, kPsGroupChangeCursor, worker);
    if (*cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(*cursor, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
        return nullptr;
    }
    void *area = REDACursor_modifyReadWriteArea(*cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, modify ? PRES_PS_SERVICE_LOG_GET_s : PRES_PS_SERVICE_LOG_MODIFY_s, name);
    }
    return area;
}

/* Every live endpoint of the group takes the group's listener and mask. */
bool psGroupListenerToEndpoints(PRESPsService *self, int32_t groupKind, uint32_t groupObjectId, const void *listener,
                                uint32_t mask, REDAWorker *worker)
{
    const int32_t table =
        groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, kPsGroupEndpointCursor, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool ok = true;
    const uint32_t first[2] = {groupObjectId, 0};
    if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first)) {
        do {
            const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, name);
                ok = false;
                break;
            }
            if (key[0] != groupObjectId) {
                break;
            }
            PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (head == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
                ok = false;
                break;
            }
            if (head->entity != nullptr && head->entity->state != 2 && head->entity->state != 3) {
                head->groupListener = listener;
                head->groupListenerMask = mask;
            }
            REDACursor_finishReadWriteArea(cursor);
        } while (REDACursor_gotoNext(cursor));
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool PRESPsService_setGroupProperty(PRESService *service, int32_t *status, PRESGroup *groupHead,
                                       const void *property, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    psGroupChangeStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    PRESPsGroupEntity *group = (PRESPsGroupEntity *)groupHead;
    const int32_t groupKind = group != nullptr ? PRESPsService_getGroupKindI(group->objectId) : 0;
    bool ok = false;
    bool notify = false;
    bool partitionChanged = false;
    if (groupKind == 0 || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else {
        const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        const char *table = PRESPsService_g_tableNames[writers ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                               : PRES_PS_SERVICE_TABLE_READER_GROUP];
        REDACursor *cursor = nullptr;
        void *area = psGroupOpen(self, &cursor, groupKind, group, true, worker);
        if (area != nullptr) {
            const PsGroupChangeView view = psGroupChangeView(writers, area);
            const PsGroupChangeInput input = psGroupChangeInput(writers, property);
            const REDAWeakReference before = *view.partition;
            const bool dataDiffers = psGroupDataDiffers(*view.groupData, *input.groupData);
            const QELBool enabled = group->state == 1 ? QEL_TRUE : QEL_FALSE;
            if (psGroupTakeBuffers(self, writers, view, input, dataDiffers, table) &&
                (writers ? PRESPsServiceWriterGroupRW_copyFromProperty(status, (PRESPsWriterGroup *)area, self,
                                                                       (const PRESPsWriterGroupProperty *)property,
                                                                       enabled, worker)
                         : PRESPsServiceReaderGroupRW_copyFromProperty(status, (PRESPsReaderGroup *)area, self,
                                                                       (const PRESPsReaderGroupProperty *)property,
                                                                       enabled, worker))) {
                psGroupReturnBuffers(self, writers, view, input);
                partitionChanged = view.partition->slot != before.slot || view.partition->manager != before.manager;
                notify = dataDiffers || partitionChanged;
                ok = true;
            }
            REDACursor_finishReadWriteArea(cursor);
        }
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
        if (notify) {
            const PsGroupChangeInput input = psGroupChangeInput(writers, property);
            if (!PRESPsService_notifyOfGroupDataOrPartitionChange(self, group, input.groupData, input.partition,
                                                                  partitionChanged ? QEL_TRUE : QEL_FALSE, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        "PRESPsService_notifyOfGroupDataOrPartitionChange");
            }
        }
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_getGroupProperty(PRESService *service, void *property, PRESGroup *groupHead, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    PRESPsGroupEntity *group = (PRESPsGroupEntity *)groupHead;
    const int32_t groupKind = group != nullptr ? PRESPsService_getGroupKindI(group->objectId) : 0;
    if (groupKind == 0 || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    REDACursor *cursor = nullptr;
    bool ok = false;
    void *area = psGroupOpen(self, &cursor, groupKind, group, false, worker);
    if (area != nullptr) {
        ok = writers ? PRESPsServiceWriterGroupRW_copyToProperty((const PRESPsWriterGroup *)area,
                                                                 (PRESPsWriterGroupProperty *)property, self, worker)
                     : PRESPsServiceReaderGroupRW_copyToProperty((const PRESPsReaderGroup *)area,
                                                                 (PRESPsReaderGroupProperty *)property, self, worker);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyToProperty");
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_setGroupListener(PRESService *service, int32_t *status, PRESGroup *groupHead,
                                       const void *listener, uint32_t mask, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    psGroupChangeStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    PRESPsGroupEntity *group = (PRESPsGroupEntity *)groupHead;
    const int32_t groupKind = group != nullptr ? PRESPsService_getGroupKindI(group->objectId) : 0;
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    REDACursor *cursor = nullptr;
    bool ok = false;
    void *area = psGroupOpen(self, &cursor, groupKind, group, true, worker);
    if (area != nullptr) {
        const PsGroupChangeView view = psGroupChangeView(writers, area);
        *view.listener = listener;
        *view.listenerMask = mask;
        ok = psGroupListenerToEndpoints(self, groupKind, group->objectId, listener, mask, worker);
        if (ok && listener != nullptr && mask != 0 && group->state == 1) {
            const PRESPsServiceEventListener &record =
                self->eventListeners[writers ? PRES_PS_SERVICE_EVENT_NOTIFY_WRITER_GROUP_LISTENER
                                             : PRES_PS_SERVICE_EVENT_NOTIFY_READER_GROUP_LISTENER];
            QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
            if (record.listener.onEvent != nullptr && generator != nullptr) {
                struct {
                    REDAWeakReference group;
                    uint32_t mask;
                } data;
                memset(&data, 0, sizeof(data));
                data.group = group->self;
                data.mask = mask;
                /* The generator copies a whole storage's worth: the data goes in a zero-filled one. */
                alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
                static_assert(sizeof(data) <= sizeof(storage), "the event data fits the generator's storage");
                memcpy(storage, &data, sizeof(data));
                const QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
                const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
                if (!generator->postEvent(generator, &due, &snooze, &record.listener, storage, record.keyLength)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
                    ok = false;
                }
            }
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    if (cursor != nullptr) {
        REDACursor_finish(cursor);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

const void *PRESPsService_getGroupListener(PRESService *service, PRESGroup *groupHead, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    PRESPsGroupEntity *group = (PRESPsGroupEntity *)groupHead;
    const int32_t groupKind = group != nullptr ? PRESPsService_getGroupKindI(group->objectId) : 0;
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const int32_t table = writers ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP;
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(self, table, kPsGroupChangeCursor, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const void *listener = nullptr;
    const int32_t offset =
        writers ? (int32_t)offsetof(PRESPsWriterGroup, listener) : (int32_t)offsetof(PRESPsReaderGroup, listener);
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, &listener, (int32_t)sizeof(listener), offset,
                                             QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s, name);
        listener = nullptr;
    }
    REDACursor_finish(cursor);
    return listener;
}
