#include <initializer_list>
#include <string.h>

#include "commend/AnonReaderService.h"
#include "commend/AnonWriterService.h"
#include "commend/BeReaderService.h"
#include "commend/BeWriterService.h"
#include "commend/SrReaderService.h"
#include "commend/SrWriterService.h"
#include "event/JobDispatcher.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsWriterListeners.h"
#include "pres/psservice/PsWriterTopicQuery.h"
#include "reda/Cursor.h"
#include "reda/Table.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

void psLifecycleSetStatus(int32_t *status, int32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

COMMENDServiceTableProperty psLifecycleTable(const PRESPsServiceAllocation &a)
{
    return {a.initial, a.maximal, a.increment, a.hashBuckets};
}

/* The writer services read {writers, remote readers, pairs, gather destinations}; all three layouts agree. */
struct PsLifecycleWriterProperty {
    COMMENDServiceTableProperty writers;
    COMMENDServiceTableProperty remoteReaders;
    COMMENDServiceTableProperty pairs;
    int32_t maxGatherDestinations;
    int32_t unused;
};

/* Walks one group table, calling step on every record; false when a step or the walk failed. */
template <typename Step>
QELBool psLifecycleWalkGroups(PRESPsService *self, int32_t table, Step step, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        if (!step(cursor)) {
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

/* Inside the table area: the writer groups' table, then the reader groups'; false when any step failed. */
template <typename Step>
QELBool psLifecycleWalkBothGroupTables(PRESPsService *self, int32_t *status, Step step, REDAWorker *worker)
{
    psLifecycleSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    for (int32_t kind : {PRES_PS_SERVICE_GROUP_KIND_WRITER, PRES_PS_SERVICE_GROUP_KIND_READER}) {
        const int32_t table = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                                        : PRES_PS_SERVICE_TABLE_READER_GROUP;
        if (!psLifecycleWalkGroups(
                self, table, [&](REDACursor *cursor) { return step(kind, table, cursor); }, worker)) {
            ok = QEL_FALSE;
        }
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

void psLifecycleCallFinalizeHook(const PRESPsServiceEntityFinalizeListener *listener,
                                 const PRESPsServiceEntityFinalizeHook PRESPsServiceEntityFinalizeListener::*which,
                                 void *ddsObject, REDAWorker *worker)
{
    if (listener == nullptr) {
        return;
    }
    const PRESPsServiceEntityFinalizeHook &hook = listener->*which;
    if (hook.onFinalize != nullptr && ddsObject != nullptr) {
        hook.onFinalize(hook.parameter, ddsObject, worker);
    }
}

void psLifecycleFinalizeEndpoint(PRESPsService *self, PRESPsEndpointHead *head, int32_t userDataPool, int32_t namePool,
                                 const PRESPsServiceEntityFinalizeHook PRESPsServiceEntityFinalizeListener::*which,
                                 REDAWorker *worker)
{
    if (head->entity != nullptr) {
        psLifecycleCallFinalizeHook(self->entityFinalizeListener, which, head->entity->ddsObject, worker);
    }
    PRESPsService_returnOctetsI(self, userDataPool, &head->userData);
    PRESPsService_returnNameI(self, namePool, &head->name);
    PRESPsService_returnNameI(self, namePool, &head->roleName);
    if (head->entity != nullptr) {
        memset((void *)head->entity, 0, sizeof(*head->entity));
    }
    head->entity = nullptr;
}

void psLifecycleFinalizeGroup(PRESPsService *self, PRESPsGroupEntity **entity, PRESSequenceOctet *groupData,
                              PRESEntityNameQosPolicy *names, const void **listener, uint32_t *listenerMask,
                              int32_t dataPool, int32_t namePool,
                              const PRESPsServiceEntityFinalizeHook PRESPsServiceEntityFinalizeListener::*which,
                              REDAWorker *worker)
{
    if (*entity != nullptr) {
        psLifecycleCallFinalizeHook(self->entityFinalizeListener, which, (*entity)->ddsObject, worker);
    }
    PRESPsService_returnOctetsI(self, dataPool, groupData);
    PRESPsService_returnNameI(self, namePool, &names->name);
    PRESPsService_returnNameI(self, namePool, &names->role_name);
    *listener = nullptr;
    *listenerMask = 0x1EEFFFu;
    if (*entity != nullptr) {
        memset((void *)*entity, 0, sizeof(**entity));
    }
    *entity = nullptr;
}

/* The order in which shutdown locks and removes the tables. */
const int32_t kPsLifecycleRemovalOrder[] = {PRES_PS_SERVICE_TABLE_WRITER,
                                            PRES_PS_SERVICE_TABLE_READER,
                                            PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                            PRES_PS_SERVICE_TABLE_REMOTE_READER,
                                            PRES_PS_SERVICE_TABLE_WRITER_MATCHING,
                                            PRES_PS_SERVICE_TABLE_READER_MATCHING,
                                            PRES_PS_SERVICE_TABLE_WRITER_GROUP,
                                            PRES_PS_SERVICE_TABLE_READER_GROUP,
                                            PRES_PS_SERVICE_TABLE_SEMAPHORE,
                                            PRES_PS_SERVICE_TABLE_PARTITION,
                                            PRES_PS_SERVICE_TABLE_FILTERED_WRITER_REMOTE_READER,
                                            PRES_PS_SERVICE_TABLE_FILTERED_TYPE_WRITER,
                                            PRES_PS_SERVICE_TABLE_REMOTE_TOPIC_QUERY};
const int32_t kPsLifecycleRemovalCount = (int32_t)(sizeof(kPsLifecycleRemovalOrder) / sizeof(int32_t));

/* Locks the pending tables and removes them, each alone. */
QELBool psLifecycleRemovePendingTables(PRESPsService *self, REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    for (int32_t table :
         {PRES_PS_SERVICE_TABLE_WRITER_MATCHING_PENDING, PRES_PS_SERVICE_TABLE_READER_MATCHING_PENDING}) {
        if (self->cursors[table][0] == nullptr) {
            continue;
        }
        REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
        if (cursor == nullptr) {
            ok = QEL_FALSE;
            continue;
        }
        if (!REDACursor_removeTable(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_TABLE_s, PRESPsService_g_tableNames[table]);
            ok = QEL_FALSE;
        }
        REDACursor_finish(cursor);
    }
    return ok;
}

} // namespace

void PRESPsService_returnOctetsI(PRESPsService *self, int32_t pool, PRESSequenceOctet *sequence)
{
    if (sequence->buffer != nullptr && self->pools[pool] != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[pool], sequence->buffer);
    }
    sequence->buffer = nullptr;
    sequence->maximum = 0;
    sequence->length = 0;
}

void PRESPsService_returnNameI(PRESPsService *self, int32_t pool, char **name)
{
    if (*name != nullptr && self->pools[pool] != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[pool], *name);
    }
    *name = nullptr;
}

/* A list made by PRESPsService's pools holds its entries and strings in one buffer, starting at the entries. */
void PRESPsService_returnListI(PRESPsService *self, int32_t pool, PRESPropertyQosPolicy *list)
{
    if (list->entries != nullptr && self->pools[pool] != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[pool], list->entries);
    }
    memset((void *)list, 0, sizeof(*list));
}

void PRESPsService_returnEndpointGroupsI(PRESPsService *self, int32_t pool, PRESEndpointGroupList *kept)
{
    if (kept->groups != nullptr && self->pools[pool] != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[pool], kept->groups);
    }
    memset((void *)kept, 0, sizeof(*kept));
}

QELBool PRESPsService_keepEndpointGroupsI(PRESPsService *self, int32_t pool, PRESEndpointGroupList *kept,
                                          const PRESEndpointGroupList *given)
{
    const int32_t count = given != nullptr && given->groups != nullptr ? given->length : 0;
    if (count <= 0) {
        PRESPsService_returnEndpointGroupsI(self, pool, kept);
        return QEL_TRUE;
    }
    int64_t characters = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *role = given->groups[i].role_name;
        characters += (int64_t)(role != nullptr ? strlen(role) : 0) + 1;
    }
    if (count > self->maxEndpointGroups || characters > (int64_t)self->maxEndpointGroupCumulativeCharacters) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, "endpoint groups",
                self->maxEndpointGroups);
        PRESPsService_returnEndpointGroupsI(self, pool, kept);
        return QEL_FALSE;
    }
    if (kept->groups == nullptr) {
        kept->groups = self->pools[pool] != nullptr
                           ? (PRESEndpointGroup *)REDAFastBufferPool_getBuffer(self->pools[pool], -1)
                           : nullptr;
        if (kept->groups == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "endpoint groups");
            memset((void *)kept, 0, sizeof(*kept));
            return QEL_FALSE;
        }
    }
    kept->maximum = self->maxEndpointGroups;
    kept->characterMaximum = self->maxEndpointGroupCumulativeCharacters;
    kept->characters = (char *)(kept->groups + self->maxEndpointGroups);
    char *next = kept->characters;
    for (int32_t i = 0; i < count; ++i) {
        const char *role = given->groups[i].role_name != nullptr ? given->groups[i].role_name : "";
        const size_t size = strlen(role) + 1;
        memcpy(next, role, size);
        kept->groups[i].role_name = next;
        kept->groups[i].quorum_count = given->groups[i].quorum_count;
        next += size;
    }
    kept->length = count;
    return QEL_TRUE;
}

REDACursor *PRESPsService_startCursorI(PRESPsService *self, int32_t table, int32_t which, REDAWorker *worker)
{
    REDACursorPerWorker *registration = self->cursors[table][which];
    REDACursor *cursor = registration == nullptr ? nullptr : REDACursorPerWorker_assertCursor(registration, worker);
    if (cursor == nullptr || !REDACursor_startAndResetFlags(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_START_s, PRESPsService_g_tableNames[table]);
        return nullptr;
    }
    return cursor;
}

REDACursor *PRESPsService_startUnusedCursorI(PRESPsService *self, int32_t table, int32_t first, int32_t count,
                                             REDAWorker *worker)
{
    for (int32_t which = first; which < first + count; ++which) {
        REDACursorPerWorker *registration = self->cursors[table][which];
        REDACursor *cursor = registration == nullptr ? nullptr : REDACursorPerWorker_assertCursor(registration, worker);
        if (cursor == nullptr) {
            break;
        }
        if (REDACursor_isStarted(cursor)) {
            continue;
        }
        if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
            break;
        }
        return cursor;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_START_s, PRESPsService_g_tableNames[table]);
    return nullptr;
}

REDACursor *PRESPsService_startFreeCursorI(PRESPsService *self, int32_t table, int32_t first, REDAWorker *worker)
{
    return PRESPsService_startUnusedCursorI(self, table, first, PRESPsService_g_cursorCounts[table] - first, worker);
}

REDACursor *PRESPsService_startLockedCursorI(PRESPsService *self, int32_t table, int32_t which, REDAWorker *worker)
{
    REDACursor *cursor = PRESPsService_startCursorI(self, table, which, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    if (!REDACursor_lockTable(cursor, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, PRESPsService_g_tableNames[table]);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

/*
 * A deleted endpoint's or group's record keeps its pooled parts (user and group data, names, property and data-tag
 * lists) until the table's clean-up finalizes it, for another thread's cursor may still stand on it; and those pools
 * hold only as many buffers as the local limit of their kind. Entities deleted within one clean-up period would so
 * keep room from those the application may still make. When the records there are and those waiting for the
 * clean-up reach that limit, the creating worker runs the table's clean-up itself: like the periodic one, it
 * finalizes only the records no started cursor can reach any more. It does so only where it may enter every area
 * that takes (the database's, and each removed record's own, a group's): the clean-up takes a record off its list
 * before entering that record's area, and one it could not enter, say from inside another group's area of the same
 * level, would never be finalized.
 */
void PRESPsService_cleanRemovedRecordsAtLimitI(REDACursor *cursor, int32_t limit, REDAWorker *worker)
{
    REDATable *table = cursor->table;
    if (limit < 0 || table->removedRecords == nullptr ||
        !REDAWorker_mayEnterExclusiveArea(worker, table->databaseArea)) {
        return;
    }
    int32_t held = REDACursor_getTableRecordCount(cursor);
    for (REDASkiplistNode *node = table->removedRecords; node != nullptr;) {
        const REDARecordAdmin *admin = REDATable_getRecordAdmin(table, node->userData);
        if (!REDAWorker_mayEnterExclusiveArea(worker, admin->recordArea)) {
            return;
        }
        ++held;
        node = admin->nextRemoved;
    }
    if (held < limit) {
        return;
    }
    /* A failure here is an area's, which logged it; the periodic clean-up tries again. */
    (void)REDATable_cleanup(table, nullptr, worker);
}

QELBool PRESPsService_enterTableEAI(PRESPsService *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_leaveTableEAI(PRESPsService *self, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_enable(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    psLifecycleSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (self->enabled) {
        return QEL_TRUE;
    }
    const COMMENDServiceTableProperty readerProperty[2] = {psLifecycleTable(self->localReaders),
                                                           psLifecycleTable(self->remoteWriters)};
    PRESPsServiceAllocation pairs = self->matchingWriterReaderPairs;
    if (pairs.initial > 0) {
        pairs.initial *= 4;
    }
    if (pairs.maximal > 0) {
        pairs.maximal *= 4;
    }
    const PsLifecycleWriterProperty writerProperty = {psLifecycleTable(self->localWriters),
                                                      psLifecycleTable(self->remoteReaders), psLifecycleTable(pairs),
                                                      self->maxGatherDestinations, 0};
    const COMMENDAnonReaderServiceProperty anonReaderProperty = {readerProperty[0], readerProperty[1]};
    COMMENDWriterServiceProperty beWriterProperty;
    COMMENDSrWriterServiceProperty srWriterProperty;
    COMMENDAnonWriterServiceProperty anonWriterProperty;
    static_assert(sizeof(COMMENDSrWriterServiceProperty) == sizeof(int32_t) * 13, "writer property layout");
    memcpy(&beWriterProperty, &writerProperty, sizeof(beWriterProperty));
    memcpy(&srWriterProperty, &writerProperty, sizeof(srWriterProperty));
    memset(&anonWriterProperty, 0, sizeof(anonWriterProperty));
    anonWriterProperty.writerTable = writerProperty.writers;
    anonWriterProperty.remoteReaderTable = writerProperty.remoteReaders;
    anonWriterProperty.groupTable = writerProperty.pairs;

    if (self->ber == nullptr) {
        self->ber = (COMMENDReaderService *)COMMENDBeReaderService_new(self->database, self->facade, readerProperty,
                                                                       self->tableEA, worker);
        if (self->ber == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ber (best effort reader)");
            return QEL_FALSE;
        }
    }
    if (self->bew == nullptr) {
        self->bew = (COMMENDWriterService *)COMMENDBeWriterService_new(self->database, self->facade, &beWriterProperty,
                                                                       self->tableEA, worker);
        if (self->bew == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "bew (best effort writer)");
            return QEL_FALSE;
        }
    }
    if (self->srr == nullptr) {
        self->srr = (COMMENDReaderService *)COMMENDSrReaderService_new(self->database, self->facade, readerProperty,
                                                                       self->tableEA, worker);
        if (self->srr == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "srr (strict reliable reader)");
            return QEL_FALSE;
        }
    }
    if (self->srw == nullptr) {
        self->srw = (COMMENDWriterService *)COMMENDSrWriterService_new(self->database, self->facade, &srWriterProperty,
                                                                       self->tableEA, worker);
        if (self->srw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "srw (strict reliable writer)");
            return QEL_FALSE;
        }
    }
    if (self->anonr == nullptr) {
        self->anonr = (COMMENDReaderService *)COMMENDAnonReaderService_new(self->database, self->facade,
                                                                           &anonReaderProperty, self->tableEA, worker);
        if (self->anonr == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "anonr (anonymous reader)");
            return QEL_FALSE;
        }
    }
    if (self->anonw == nullptr) {
        self->anonw = (COMMENDWriterService *)COMMENDAnonWriterService_new(self->database, self->facade,
                                                                           &anonWriterProperty, self->tableEA, worker);
        if (self->anonw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "anonw (anonymous writer)");
            return QEL_FALSE;
        }
    }
    self->enabled = 1;
    return QEL_TRUE;
}

QELBool PRESPsService_enableAllGroups(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    return psLifecycleWalkBothGroupTables(
        self, status,
        [&](int32_t kind, int32_t, REDACursor *cursor) {
            if (!PRESPsService_enableGroupWithCursor(self, kind, cursor, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enableGroupWithCursor");
                return QEL_FALSE;
            }
            return QEL_TRUE;
        },
        worker);
}

QELBool PRESPsService_destroyAllEntities(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    return psLifecycleWalkBothGroupTables(
        self, status,
        [&](int32_t kind, int32_t table, REDACursor *cursor) {
            const bool writers = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
            void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (area == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
                return QEL_FALSE;
            }
            PRESPsGroupEntity *group =
                writers ? ((PRESPsWriterGroup *)area)->entity : ((PRESPsReaderGroup *)area)->entity;
            const int32_t shared = writers ? ((PRESPsWriterGroup *)area)->property.sharedExclusiveArea
                                           : ((PRESPsReaderGroup *)area)->property.sharedExclusiveArea;
            REDACursor_finishReadWriteArea(cursor);
            if (shared) {
                return QEL_TRUE;
            }
            int32_t code = PRES_PS_SERVICE_RETCODE_ERROR;
            if (!PRESPsService_destroyAllLocalEndpointsInGroupWithCursor(self, &code, kind, group, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        "destroyAllLocalEndpointsInGroupWithCursor");
                psLifecycleSetStatus(status, code);
                return QEL_FALSE;
            }
            if (!PRESPsService_destroyGroupWithCursor(self, &code, kind, cursor, group, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "group");
                psLifecycleSetStatus(status, code);
                return QEL_FALSE;
            }
            return QEL_TRUE;
        },
        worker);
}

QELBool PRESPsService_shutdown(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    psLifecycleSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (self == nullptr) {
        return QEL_FALSE;
    }
    for (int32_t table : {PRES_PS_SERVICE_TABLE_WRITER_GROUP, PRES_PS_SERVICE_TABLE_READER_GROUP}) {
        if (self->cursors[table][0] == nullptr) {
            continue;
        }
        REDACursor *cursor = PRESPsService_startCursorI(self, table, 0, worker);
        if (cursor == nullptr) {
            return QEL_FALSE;
        }
        const int32_t records = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        if (records > 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "group tables empty");
            psLifecycleSetStatus(status, PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET);
            return QEL_FALSE;
        }
    }
    for (uint32_t &epoch : self->changeEpochs) {
        ++epoch;
    }
    self->enabled = 0;
    COMMENDReaderService *readers[] = {self->ber, self->srr, self->anonr};
    COMMENDWriterService *writers[] = {self->bew, self->srw, self->anonw};
    for (int i = 0; i < 3; ++i) {
        if (readers[i] != nullptr) {
            readers[i]->shutdown(readers[i], worker);
        }
        if (writers[i] != nullptr) {
            writers[i]->shutdown(writers[i], worker);
        }
    }
    QELBool ok = psLifecycleRemovePendingTables(self, worker);

    REDACursor *started[kPsLifecycleRemovalCount] = {};
    int32_t startedCount = 0;
    QELBool allLocked = QEL_TRUE;
    for (int32_t table : kPsLifecycleRemovalOrder) {
        if (self->cursors[table][0] == nullptr) {
            continue;
        }
        REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
        if (cursor == nullptr) {
            allLocked = QEL_FALSE;
            break;
        }
        started[startedCount++] = cursor;
    }
    if (allLocked) {
        for (int32_t i = 0; i < startedCount; ++i) {
            if (!REDACursor_removeTable(started[i], nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_TABLE_s,
                        PRESPsService_g_tableNames[kPsLifecycleRemovalOrder[i]]);
                ok = QEL_FALSE;
            }
        }
    } else {
        ok = QEL_FALSE;
    }
    for (int32_t i = startedCount - 1; i >= 0; --i) {
        REDACursor_finish(started[i]);
    }
    /*
     * Removed tables and records are finalized by the database's clean-up; their finalizers use the
     * service's pools and hooks, so they run now, while the service still exists.
     */
    if (allLocked && !REDADatabase_cleanup(self->database, nullptr, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

void PRESPsService_delete(PRESPsService *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    PRESPsService_installSecurityDecoderI(self, QEL_FALSE);
    PRESPsService_installSecurityEncodersI(self, QEL_FALSE);
    COMMENDReaderService *readers[] = {self->ber, self->srr, self->anonr};
    COMMENDWriterService *writers[] = {self->bew, self->srw, self->anonw};
    for (int i = 0; i < 3; ++i) {
        if (readers[i] != nullptr) {
            readers[i]->deleteService(readers[i], worker);
        }
        if (writers[i] != nullptr) {
            writers[i]->deleteService(writers[i], worker);
        }
    }
    for (auto &table : self->cursors) {
        for (REDACursorPerWorker *&registration : table) {
            if (registration != nullptr) {
                REDADatabase_destroyCursorPerWorker(self->database, registration, worker);
                registration = nullptr;
            }
        }
    }
    if (self->semaphorePerWorker != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(self->workerFactory, self->semaphorePerWorker, worker);
    }
    for (REDAFastBufferPool *pool : self->pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    if (self->writerHistoryPluginsInitialized) {
        PRESPsWriterHistoryPluginList_delete(&self->writerHistoryPlugins);
    }
    PRESPsService_finalizeWriterListeners(self);
    memset((void *)self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

namespace {

/*
 * The writer's reference to its publisher's asynchronous-publishing thread; the last writer to go ends the thread.
 * Its agents went with its protocol writers, before the record could be finalized.
 */
void psLifecycleRemoveAsynchronousThread(PRESPsService *self, PRESPsWriter *writer, REDAWorker *worker)
{
    QELEventJobDispatcherThread *&thread = writer->enabled.asynchronousThread;
    if (thread == nullptr) {
        return;
    }
    QELEventJobDispatcher *dispatcher = self->facade != nullptr ? self->facade->jobDispatcher : nullptr;
    if (dispatcher == nullptr || !QELEventJobDispatcher_removeThread(dispatcher, thread, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removeThread");
    }
    thread = nullptr;
}

} // namespace

void PRESPsService_writerTableRecordFinalize(void *service, void *, void *readOnlyArea, void *readWriteArea,
                                             REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (readOnlyArea != nullptr) {
        PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_WRITER_DATA_TAG,
                                  &((PRESPsServiceWriterRO *)readOnlyArea)->dataTags);
    }
    PRESPsWriter *writer = (PRESPsWriter *)readWriteArea;
    if (writer == nullptr) {
        return;
    }
    PRESPsServiceWriterRW_finalizeQos(writer);
    PRESPsService_finalizeWriterEnableState(writer);
    psLifecycleRemoveAsynchronousThread(self, writer, worker);
    if (writer->write.immutableInlineQos.pointer != nullptr) {
        REDAFastBufferPool_returnBuffer(self->pools[PRES_PS_SERVICE_POOL_WRITER_INLINE_QOS],
                                        writer->write.immutableInlineQos.pointer);
        writer->write.immutableInlineQos = {0, nullptr};
    }
    if (writer->activeTopicQueryPool != nullptr) {
        PRESPsWriter_removeAllTopicQueries(writer);
    }
    PRESPsWriter_deleteTopicQueryPool(writer);
    PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_WRITER_PROPERTY, &writer->property);
    psLifecycleFinalizeEndpoint(self, &writer->head, PRES_PS_SERVICE_POOL_WRITER_USER_DATA,
                                PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME,
                                &PRESPsServiceEntityFinalizeListener::localWriter, worker);
}

void PRESPsService_readerTableRecordFinalize(void *service, void *, void *readOnlyArea, void *readWriteArea,
                                             REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (readOnlyArea != nullptr) {
        PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_READER_DATA_TAG,
                                  &((PRESPsServiceReaderRO *)readOnlyArea)->dataTags);
    }
    PRESPsReader *reader = (PRESPsReader *)readWriteArea;
    if (reader == nullptr) {
        return;
    }
    PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_READER_PROPERTY, &reader->qos.property);
    PRESPsService_returnEndpointGroupsI(self, PRES_PS_SERVICE_POOL_READER_ENDPOINT_GROUP,
                                        &reader->qos.availability.required_matched_endpoint_groups);
    PRESPsService_deleteReaderQueueI(reader);
    psLifecycleFinalizeEndpoint(self, &reader->head, PRES_PS_SERVICE_POOL_READER_USER_DATA,
                                PRES_PS_SERVICE_POOL_READER_SUBSCRIPTION_NAME,
                                &PRESPsServiceEntityFinalizeListener::localReader, worker);
}

void PRESPsService_writerGroupTableRecordFinalize(void *service, void *, void *, void *readWriteArea,
                                                  REDAWorker *worker)
{
    PRESPsWriterGroup *group = (PRESPsWriterGroup *)readWriteArea;
    if (group == nullptr) {
        return;
    }
    psLifecycleFinalizeGroup(
        (PRESPsService *)service, &group->entity, &group->property.groupData, &group->property.publisherName,
        &group->listener, &group->listenerMask, PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA,
        PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME, &PRESPsServiceEntityFinalizeListener::writerGroup, worker);
}

void PRESPsService_readerGroupTableRecordFinalize(void *service, void *, void *, void *readWriteArea,
                                                  REDAWorker *worker)
{
    PRESPsReaderGroup *group = (PRESPsReaderGroup *)readWriteArea;
    if (group == nullptr) {
        return;
    }
    psLifecycleFinalizeGroup(
        (PRESPsService *)service, &group->entity, &group->property.groupData, &group->property.subscriberName,
        &group->listener, &group->listenerMask, PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA,
        PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME, &PRESPsServiceEntityFinalizeListener::readerGroup, worker);
}
