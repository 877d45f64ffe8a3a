#include <string.h>

#include "pres/psservice/PsGroupAccess.h"
#include "pres/psservice/PsReaderI.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/QueueHeader.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The cursor registrations of the group tables and of the writer table a group access uses. */
const int32_t kPsGroupCursor = 3;

PRESPsService *psAccessGroupService(const PRESPsGroupEntity *group)
{
    return group->service;
}

REDAExclusiveArea *psAccessGroupGetEA(PRESPsGroupEntity *group, int32_t table, REDAWorker *worker)
{
    PRESPsService *service = psAccessGroupService(group);
    const char *name = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startCursorI(service, table, kPsGroupCursor, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    REDAExclusiveArea *area = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
    } else if (REDACursor_modifyReadWriteArea(cursor, nullptr) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
    } else if (group->state == 2 || group->state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, name);
        REDACursor_finishReadWriteArea(cursor);
    } else {
        REDACursor_finishReadWriteArea(cursor);
        area = REDACursor_getRecordExclusiveArea(cursor);
    }
    REDACursor_finish(cursor);
    return area;
}

QELBool psAccessGroupLock(PRESPsGroupEntity *group, int32_t table, REDAWorker *worker)
{
    REDAExclusiveArea *area = psAccessGroupGetEA(group, table, worker);
    if (area == nullptr || !REDAWorker_enterExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool psAccessGroupUnlock(PRESPsGroupEntity *group, int32_t table, REDAWorker *worker)
{
    REDAExclusiveArea *area = psAccessGroupGetEA(group, table, worker);
    if (area == nullptr) {
        return QEL_TRUE;
    }
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * A cursor on the endpoint table before its first record, the first of registrations which..which+choices-1 the
 * worker is not using; the count read from the group's record when asked.
 */
REDACursor *psAccessGroupEndpoints(PRESPsGroupEntity *group, int32_t groupTable, int32_t endpointTable, int32_t which,
                                   int32_t choices, int32_t *count, REDAWorker *worker)
{
    PRESPsService *service = psAccessGroupService(group);
    if (count != nullptr) {
        const char *name = PRESPsService_g_tableNames[groupTable];
        REDACursor *groups = PRESPsService_startCursorI(service, groupTable, kPsGroupCursor, worker);
        if (groups == nullptr) {
            return nullptr;
        }
        const int32_t *area = nullptr;
        if (!REDACursor_gotoWeakReference(groups, nullptr, &group->self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
        } else if ((area = (const int32_t *)REDACursor_modifyReadWriteArea(groups, nullptr)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
        } else {
            *count = *area; /* the endpoint count opens both group areas */
            REDACursor_finishReadWriteArea(groups);
        }
        REDACursor_finish(groups);
        if (area == nullptr) {
            return nullptr;
        }
    }
    REDACursor *cursor = choices > 1 ? PRESPsService_startUnusedCursorI(service, endpointTable, which, choices, worker)
                                     : PRESPsService_startCursorI(service, endpointTable, which, worker);
    if (cursor != nullptr) {
        cursor->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    }
    return cursor;
}

/* locked: the caller entered the group's area already. */
QELBool psAccessGroupBegin(PRESPsGroupEntity *group, REDACursor **iterator, int32_t *count, bool readers,
                           REDAWorker *worker, bool locked = false)
{
    *iterator = nullptr;
    const int32_t groupTable = readers ? PRES_PS_SERVICE_TABLE_READER_GROUP : PRES_PS_SERVICE_TABLE_WRITER_GROUP;
    if (!locked && !psAccessGroupLock(group, groupTable, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                readers ? "PRESPsReaderGroup_lock" : "PRESPsWriterGroup_lock");
        return QEL_FALSE;
    }
    *iterator = readers ? PRESPsReaderGroup_getPsReaders(group, count, worker)
                        : PRESPsWriterGroup_getPsWriters(group, count, worker);
    if (*iterator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                readers ? "PRESPsReaderGroup_getPsReaderIterator" : "PRESPsWriterGroup_getPsWriterIterator");
        psAccessGroupUnlock(group, groupTable, worker);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool psAccessGroupEnd(PRESPsGroupEntity *group, REDACursor *iterator, bool readers, REDAWorker *worker)
{
    if (iterator != nullptr) {
        REDACursor_finish(iterator);
    }
    if (!psAccessGroupUnlock(group, readers ? PRES_PS_SERVICE_TABLE_READER_GROUP : PRES_PS_SERVICE_TABLE_WRITER_GROUP,
                             worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                readers ? "PRESPsReaderGroup_unLock" : "PRESPsWriterGroup_unLock");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Moves the cursor to the group's next endpoint record; false at the group's end (the cursor is put back). */
bool psAccessGroupNextRecord(const PRESPsGroupEntity *group, REDACursor *cursor)
{
    bool there = false;
    if ((cursor->flags & REDA_CURSOR_FLAG_POSITIONED) != 0) {
        there = REDACursor_gotoNext(cursor) != 0;
    } else {
        const uint32_t first[2] = {group->objectId, 0};
        there = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first) != 0;
    }
    const uint32_t *key = there ? (const uint32_t *)REDACursor_getKey(cursor) : nullptr;
    if (key == nullptr || key[0] != group->objectId) {
        cursor->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
        return false;
    }
    return true;
}

/* A reader with data in the asked states, after its queue was pruned and its conditions updated. */
bool psReaderQualifies(PRESPsReader *reader, uint32_t wanted, REDAWorker *worker)
{
    if (reader->endpointEntity.state != 1) {
        return false;
    }
    PRESPsService *service = (PRESPsService *)reader->endpointEntity.head.service;
    QELNtpTime now = {0, 0};
    if (service->internalClock != nullptr) {
        service->internalClock->getTime(service->internalClock, &now);
    }
    PRESPsReader_pruneAndApplyI(reader, &now, worker);
    return (reader->readState.current & wanted) != 0;
}

PRESLocalEndpoint *psAccessGroupNext(PRESPsGroupEntity *group, int32_t *failReason, REDACursor *cursor, bool readers,
                                     bool onlyWithData, uint32_t wanted, REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t &reason = failReason != nullptr ? *failReason : ignored;
    reason = PRES_PS_SERVICE_RETCODE_ERROR;
    const char *name =
        PRESPsService_g_tableNames[readers ? PRES_PS_SERVICE_TABLE_READER : PRES_PS_SERVICE_TABLE_WRITER];
    for (;;) {
        if (!psAccessGroupNextRecord(group, cursor)) {
            reason = PRES_PS_SERVICE_RETCODE_OK;
            return nullptr;
        }
        PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (head == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
            cursor->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
            return nullptr;
        }
        PRESLocalEndpoint *endpoint = &head->entity->head;
        const bool returned = !readers || !onlyWithData || psReaderQualifies((PRESPsReader *)head, wanted, worker);
        REDACursor_finishReadWriteArea(cursor);
        if (returned) {
            reason = PRES_PS_SERVICE_RETCODE_OK;
            return endpoint;
        }
    }
}

/* What the subscriber's record says of ordered group access: its shared sample list, when it presents it. */
PRESReaderQueueEntryList *psOrderedSamples(PRESPsGroupEntity *group, REDAWorker *worker)
{
    PRESPsService *service = psAccessGroupService(group);
    const char *name = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER_GROUP];
    REDACursor *cursor =
        PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_GROUP, kPsGroupCursor, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESReaderQueueEntryList *list = nullptr;
    const PRESPsReaderGroup *area = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, name);
    } else if ((area = (const PRESPsReaderGroup *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, name);
    } else {
        const PRESPresentationQosPolicy &presentation = area->property.presentation;
        PRESReaderQueueVirtualWriterList *shared = (PRESReaderQueueVirtualWriterList *)area->virtualWriterList;
        if (presentation.access_scope >= 2 && presentation.ordered_access != 0 && shared != nullptr) {
            list = &shared->groupSamples;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return list;
}

/* The reader whose queue made the sample: the queue header carries its reader. */
PRESLocalEndpoint *psReaderOfSample(const PRESReaderQueueGroupNode *node)
{
    const PRESReaderQueueHeader *queue = (const PRESReaderQueueHeader *)node->runKey;
    PRESPsReader *reader = queue != nullptr ? (PRESPsReader *)queue->context : nullptr;
    return reader != nullptr ? &reader->endpointEntity.head : nullptr;
}

} // namespace

REDAExclusiveArea *PRESPsReaderGroup_getEA(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupGetEA(group, PRES_PS_SERVICE_TABLE_READER_GROUP, worker);
}

REDAExclusiveArea *PRESPsWriterGroup_getEA(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupGetEA(group, PRES_PS_SERVICE_TABLE_WRITER_GROUP, worker);
}

QELBool PRESPsReaderGroup_lock(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupLock(group, PRES_PS_SERVICE_TABLE_READER_GROUP, worker);
}

QELBool PRESPsWriterGroup_lock(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupLock(group, PRES_PS_SERVICE_TABLE_WRITER_GROUP, worker);
}

QELBool PRESPsReaderGroup_unlock(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupUnlock(group, PRES_PS_SERVICE_TABLE_READER_GROUP, worker);
}

QELBool PRESPsWriterGroup_unlock(PRESPsGroupEntity *group, REDAWorker *worker)
{
    return psAccessGroupUnlock(group, PRES_PS_SERVICE_TABLE_WRITER_GROUP, worker);
}

REDACursor *PRESPsReaderGroup_getPsReaders(PRESPsGroupEntity *group, int32_t *count, REDAWorker *worker)
{
    /*
     * Listener code lists its subscriber's readers while the event or delivery that called it still stands on one
     * of them: the listing takes a cursor the worker is not using, as the reader's own calls do.
     */
    return psAccessGroupEndpoints(group, PRES_PS_SERVICE_TABLE_READER_GROUP, PRES_PS_SERVICE_TABLE_READER,
                                  PRES_PS_READER_CURSOR_ACCESS, PRES_PS_READER_CURSOR_ACCESS_COUNT, count, worker);
}

REDACursor *PRESPsWriterGroup_getPsWriters(PRESPsGroupEntity *group, int32_t *count, REDAWorker *worker)
{
    /*
     * Listener code lists its publisher's writers while the write or callback that called it stands on writers with
     * cursors of its own, a history's callback nested in another one on the last: the listing takes any cursor the
     * worker is not using.
     */
    return psAccessGroupEndpoints(group, PRES_PS_SERVICE_TABLE_WRITER_GROUP, PRES_PS_SERVICE_TABLE_WRITER, 0,
                                  PRESPsService_g_cursorCounts[PRES_PS_SERVICE_TABLE_WRITER], count, worker);
}

QELBool PRESPsReaderGroup_beginGetPsReaders(PRESPsGroupEntity *group, PRESPsReaderGroupIterator *iterator,
                                            int32_t *count, REDAWorker *worker)
{
    *iterator = PRESPsReaderGroupIterator{};
    if (!psAccessGroupLock(group, PRES_PS_SERVICE_TABLE_READER_GROUP, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "PRESPsReaderGroup_lock");
        return QEL_FALSE;
    }
    PRESReaderQueueEntryList *ordered = psOrderedSamples(group, worker);
    if (ordered != nullptr) {
        PRESPsReaderQueueGroupSampleIterator *walk = PRESReaderQueueEntryList_getWorkerIterator(ordered, worker);
        if (walk == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_WORKER_OBJECT);
            psAccessGroupUnlock(group, PRES_PS_SERVICE_TABLE_READER_GROUP, worker);
            return QEL_FALSE;
        }
        if (REDAInlineList_getSize(&ordered->entries) > 0) {
            iterator->samples = walk;
            iterator->savedPosition = walk->current;
            if (count != nullptr) {
                *count = walk->current != nullptr ? ordered->runCount : 0;
            }
            return QEL_TRUE;
        }
    }
    return psAccessGroupBegin(group, &iterator->cursor, count, true, worker, true);
}

QELBool PRESPsWriterGroup_beginGetPsWriters(PRESPsGroupEntity *group, REDACursor **iterator, int32_t *count,
                                            REDAWorker *worker)
{
    return psAccessGroupBegin(group, iterator, count, false, worker);
}

PRESLocalEndpoint *PRESPsReaderGroup_getNextPsReader(PRESPsGroupEntity *group, int32_t *failReason,
                                                     PRESPsReaderGroupIterator *iterator, QELBool onlyWithData,
                                                     int32_t sampleStates, int32_t viewStates, int32_t instanceStates,
                                                     REDAWorker *worker)
{
    PRESPsReaderQueueGroupSampleIterator *walk = iterator->samples;
    if (walk == nullptr) {
        const uint32_t wanted = PRESPsReader_getStateMask(sampleStates, viewStates, instanceStates, 1);
        return psAccessGroupNext(group, failReason, iterator->cursor, true, onlyWithData != 0, wanted, worker);
    }
    if (failReason != nullptr) {
        *failReason = PRES_PS_SERVICE_RETCODE_OK;
    }
    if (walk->current == nullptr) {
        return nullptr;
    }
    PRESPsReaderQueueGroupSampleIterator_findMatching(walk, sampleStates, viewStates, instanceStates);
    if (walk->current == nullptr) {
        return nullptr;
    }
    /* One reader per run: the walk moves on to the next matching sample of another reader. */
    const void *run = walk->current->runKey;
    PRESLocalEndpoint *reader = psReaderOfSample(walk->current);
    while (walk->current != nullptr && walk->current->runKey == run) {
        PRESPsReaderQueueGroupSampleIterator_next(walk, sampleStates, viewStates, instanceStates);
    }
    return reader;
}

PRESLocalEndpoint *PRESPsWriterGroup_getNextPsWriter(PRESPsGroupEntity *group, int32_t *failReason,
                                                     REDACursor *iterator, REDAWorker *worker)
{
    return psAccessGroupNext(group, failReason, iterator, false, false, 0, worker);
}

QELBool PRESPsReaderGroup_endGetPsReaders(PRESPsGroupEntity *group, PRESPsReaderGroupIterator *iterator,
                                          REDAWorker *worker)
{
    if (iterator->samples != nullptr) {
        /* The walk stays the worker's, back where it stood. */
        iterator->samples->current = iterator->savedPosition;
    }
    const QELBool ok = psAccessGroupEnd(group, iterator->cursor, true, worker);
    *iterator = PRESPsReaderGroupIterator{};
    return ok;
}

QELBool PRESPsWriterGroup_endGetPsWriters(PRESPsGroupEntity *group, REDACursor *iterator, REDAWorker *worker)
{
    return psAccessGroupEnd(group, iterator, false, worker);
}

uint32_t PRESPsReaderGroup_getStatusChange(PRESPsGroupEntity *group, REDAWorker *)
{
    /* Read without the readers' areas under which it is written: the application asks from its own thread. */
    return group->state == 1 && __atomic_load_n(&group->dataOnReaders, __ATOMIC_RELAXED) != 0 ? 0x4u : 0;
}

QELBool PRESPsReaderGroup_notifyPsReaders(PRESPsGroupEntity *group)
{
    PRESPsService *service = psAccessGroupService(group);
    PRESPsServiceEventListener *record = &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PS_READERS];
    QELEventGenerator *generator = service->facade != nullptr ? service->facade->eventGenerator : nullptr;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    static_assert(sizeof(REDAWeakReference) <= sizeof(storage), "a weak reference fits an event");
    memcpy(storage, &group->self, sizeof(group->self));
    const QELNtpTime now = {0, 0};
    /* Without its handler the event would fire into nothing: it is not posted. */
    if (generator == nullptr || record->listener.onEvent == nullptr ||
        !generator->postEvent(generator, &now, &now, &record->listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
