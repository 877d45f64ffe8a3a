#include <stddef.h>
#include <string.h>

#include "commend/Statistics.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/psservice/PsWriterEventsI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

const char *psRtqTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

void psRtqReason(int32_t *failReason, int32_t reason)
{
    if (failReason != nullptr) {
        *failReason = reason;
    }
}

bool psRtqLoaned(const PRESPsReaderTopicQueryQueue *entry)
{
    return entry->collator != nullptr ? PRESCstReaderCollator_hasOutstandingLoans(entry->collator) != 0
                                      : entry->queue != nullptr && PRESPsReaderQueue_hasOutstandingLoans(entry->queue);
}

/* The TopicQuery's queue out of the reader's lists and gone, with its entry. */
void psRtqDeleteQueue(PRESPsReader *reader, PRESTopicQuery *topicQuery)
{
    PRESPsReaderTopicQueryQueue *entry = topicQuery->queueEntry;
    if (entry != nullptr) {
        if (entry->node.list != nullptr) {
            REDAInlineList_removeNodeEA(&entry->node);
            --reader->topicQueryCount;
        }
        REDAInlineList_removeNodeEA(&entry->loanNode);
        QELOsapiHeap_freeStructure(entry);
        topicQuery->queueEntry = nullptr;
    }
    if (topicQuery->collator != nullptr) {
        PRESCstReaderCollator_delete(topicQuery->collator);
    } else if (topicQuery->queue != nullptr) {
        PRESPsReaderQueue_delete(topicQuery->queue);
    }
    topicQuery->collator = nullptr;
    topicQuery->queue = nullptr;
}

/*
 * Takes every state of the TopicQuery's queue off the reader's TopicQuery-session matches and gives it back to the
 * queue. False when a match cannot be opened.
 */
bool psRtqReturnStates(PRESPsService *self, PRESPsReader *reader, PRESTopicQuery *topicQuery, const QELNtpTime &now,
                       REDAWorker *worker)
{
    void *owner = topicQuery->collator != nullptr ? (void *)topicQuery->collator : (void *)topicQuery->queue;
    if (owner == nullptr) {
        return true;
    }
    const int32_t table = PRES_PS_SERVICE_TABLE_READER_MATCHING;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool ok = true;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(cursor);
        const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(cursor);
        if (key == nullptr || ro == nullptr || key->localObjectId != reader->endpointEntity.guid.objectId ||
            !ro->topicQuerySession) {
            continue;
        }
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (match == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psRtqTable(table));
            ok = false;
            break;
        }
        REDAInlineListNode *node = match->matched ? REDAInlineList_getFirst(&match->remoteWriterQueues) : nullptr;
        while (node != nullptr) {
            REDAInlineListNode *next = node->next;
            void *state = PRESPsService_remoteWriterQueueOfNodeI(reader, node);
            PRESReaderQueueNotification *notification = nullptr;
            if (PRESPsService_getRemoteWriterQueueOwnerI(reader, state, &notification) == owner) {
                REDAInlineList_removeNodeEA(node);
                /*
                 * Returned, not just deleted: samples still waiting in the state for a hole before them to fill
                 * hold user samples of the reader's type, which only the return gives back.
                 */
                uint32_t mask = 0;
                if (topicQuery->collator != nullptr) {
                    PRESCstReaderCollator_returnRemoteWriterQueue(topicQuery->collator,
                                                                  (PRESCstReaderCollatorRemoteWriterQueue *)state,
                                                                  &mask, nullptr, &now, &now, QEL_FALSE);
                } else {
                    PRESPsReaderQueue_returnRemoteWriterQueue(
                        topicQuery->queue, (PRESPsReaderQueueRemoteWriterQueue *)state, &mask, nullptr, &now, &now);
                }
            }
            node = next;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

const PRESPsServiceTopicQueryHook *psRtqHook(const void *hook)
{
    const PRESPsServiceTopicQueryHook *typed = (const PRESPsServiceTopicQueryHook *)hook;
    return typed != nullptr && typed->function != nullptr ? typed : nullptr;
}

} // namespace

const MIGRtpsGuid *PRESTopicQuery_getGuid(const PRESTopicQuery *self)
{
    return &self->guid;
}

const PRESTopicQuerySelection *PRESTopicQuery_getSelection(const PRESTopicQuery *self)
{
    return &self->selection;
}

QELBool PRESPsService_enableAllTopicQueriesWithCursor(PRESPsService *self, int32_t *failReason,
                                                      REDACursor *readerCursor, PRESPsReader *reader,
                                                      REDAWorker *worker)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&reader->topicQueries); node != nullptr;
         node = node->next) {
        if (!PRESPsService_enableTopicQueryWithCursor((PRESTopicQuery *)node, readerCursor, self, failReason, reader,
                                                      worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ENABLE_s, "topic query");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsService_enableTopicQueryWithCursor(PRESTopicQuery *topicQuery, REDACursor *readerCursor,
                                                 PRESPsService *self, int32_t *failReason, PRESPsReader *reader,
                                                 REDAWorker *worker)
{
    const char *readers = psRtqTable(PRES_PS_SERVICE_TABLE_READER);
    if (reader->endpointEntity.state == 2 || reader->endpointEntity.state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, readers);
        return QEL_FALSE;
    }
    if (REDACursor_getReadOnlyArea(readerCursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, readers);
        psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ALREADY_DELETED);
        return QEL_FALSE;
    }
    char topicName[256] = {};
    char typeName[256] = {};
    REDAWeakReference localTopic = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!PRESParticipant_copyStringsFromTopicType(self->participant, topicName, (int32_t)sizeof(topicName), typeName,
                                                  (int32_t)sizeof(typeName), &localTopic,
                                                  &reader->head.entity->topicType, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "topic and type name");
        return QEL_FALSE;
    }
    void *made = PRESPsService_createReaderQueue(self, nullptr, &topicQuery->guid, nullptr, 0, reader, topicName,
                                                 typeName, worker);
    if (made == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "Reader queue");
        psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
        return QEL_FALSE;
    }
    const bool keyless = PRESPsService_isKeylessReaderI(reader);
    topicQuery->queue = keyless ? (PRESPsReaderQueue *)made : nullptr;
    topicQuery->collator = keyless ? nullptr : (PRESCstReaderCollator *)made;
    PRESPsReaderTopicQueryQueue *entry = nullptr;
    QELOsapiHeap_allocateStructure(&entry, PRESPsReaderTopicQueryQueue);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(*entry));
        psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
        psRtqDeleteQueue(reader, topicQuery);
        return QEL_FALSE;
    }
    memset(entry, 0, sizeof(*entry));
    entry->queue = topicQuery->queue;
    entry->collator = topicQuery->collator;
    entry->topicQueryGuid = topicQuery->guid;
    /* A new queue goes to the front of the reader's list; the loan list keeps it until its last loan is back. */
    REDAInlineList_addNodeToFrontEA(&reader->topicQueryQueues, &entry->node);
    REDAInlineList_addNodeToBackEA(&reader->topicQueryLoanQueues, &entry->loanNode);
    ++reader->topicQueryCount;
    topicQuery->queueEntry = entry;

    bool ok = PRESService_createTopicQueryRemoteWriterQueues(self, worker, reader->endpointEntity.guid.objectId, reader,
                                                             topicQuery) != 0;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "create remoteWriterQueue");
    } else {
        REDACursor_clearReadWriteAreaOwner(readerCursor);
        const PRESPsServiceTopicQueryHook *hook = psRtqHook(self->topicQueryAnnouncementHook);
        if (hook != nullptr && !hook->function(hook->parameter, topicQuery->userObject, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enable listener notification");
            ok = false;
        }
    }
    if (!ok) {
        psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
        /* The matches must not keep states of a queue that goes. */
        psRtqReturnStates(self, reader, topicQuery, PRESPsService_nowI(self), worker);
        psRtqDeleteQueue(reader, topicQuery);
        return QEL_FALSE;
    }
    topicQuery->enabled = QEL_TRUE;
    psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    return QEL_TRUE;
}

QELBool PRESService_createTopicQueryRemoteWriterQueues(PRESPsService *self, REDAWorker *worker, uint32_t readerObjectId,
                                                       PRESPsReader *reader, PRESTopicQuery *topicQuery)
{
    const QELNtpTime now = PRESPsService_nowI(self);
    const int32_t matchTable = PRES_PS_SERVICE_TABLE_READER_MATCHING;
    const int32_t writerTable = PRES_PS_SERVICE_TABLE_REMOTE_WRITER;
    REDACursor *matches = PRESPsService_startLockedCursorI(self, matchTable, 0, worker);
    if (matches == nullptr) {
        return QEL_FALSE;
    }
    REDACursor *writers = PRESPsService_startCursorI(self, writerTable, 0, worker);
    if (writers == nullptr) {
        REDACursor_finish(matches);
        return QEL_FALSE;
    }
    bool ok = true;
    REDACursor_gotoTop(matches);
    while (ok && REDACursor_gotoNext(matches)) {
        const PRESPsServiceMatchKey *key = (const PRESPsServiceMatchKey *)REDACursor_getKey(matches);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, psRtqTable(matchTable));
            continue;
        }
        if (key->localObjectId != readerObjectId) {
            continue;
        }
        const PRESPsServiceMatchRO *ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(matches);
        if (ro == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psRtqTable(matchTable));
            continue;
        }
        if (!ro->topicQuerySession) {
            continue;
        }
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(matches, nullptr);
        if (match == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psRtqTable(matchTable));
            ok = false;
            break;
        }
        do {
            if (!match->matched) {
                break;
            }
            if (!REDACursor_gotoWeakReference(writers, nullptr, &ro->remoteEndpoint)) {
                QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, psRtqTable(writerTable));
                break;
            }
            MIGRtpsGuid guid = {};
            memcpy(&guid, key->remoteGuid, sizeof(guid));
            const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
            const MIGRtpsGuid zero = {};
            int32_t reason = 0;
            REDASequenceNumber first = {0, 0};
            void *state = nullptr;
            REDAInlineListNode *stateNode = nullptr;
            bool limited = false;
            if (topicQuery->collator != nullptr) {
                const PRESCstReaderCollatorEntityName name = {nullptr, nullptr};
                PRESCstReaderCollatorRemoteWriterQueue *made = PRESCstReaderCollator_getRemoteWriterQueue(
                    topicQuery->collator, &reason, &first, &guid, &guid, &zero, &infinite, 0, 0, &name,
                    reader->head.reliable ? PRES_READER_QUEUE_RELIABILITY_RELIABLE
                                          : PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT,
                    nullptr, QEL_FALSE, 0, QEL_TRUE);
                state = made;
                stateNode = made != nullptr ? &PRESCstReaderCollator_getRemoteWriterQueueNode(made)->node : nullptr;
                limited = reason == 3;
            } else {
                PRESPsReaderQueueRemoteWriterSettings settings = {};
                settings.remoteWriterGuid = guid;
                settings.virtualWriterGuid = guid;
                settings.lifespan = infinite;
                PRESPsReaderQueueRemoteWriterQueue *made =
                    PRESPsReaderQueue_getRemoteWriterQueue(topicQuery->queue, &reason, &first, &settings, QEL_TRUE);
                state = made;
                stateNode = made != nullptr ? &made->matchingNode : nullptr;
                limited = reason == 2;
            }
            if (state == nullptr) {
                QEL_LOG(limited ? QEL_LOG_LEVEL_WARNING : QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                        "remoteWriterQueue");
                ok = limited;
                break;
            }
            /* What the protocol reader already took from that writer is not waited for again. */
            COMMENDMatchedPublicationStatistics statistics;
            memset(&statistics, 0, sizeof(statistics));
            COMMENDReaderService *protocol = reader->head.reliable ? self->srr : self->ber;
            const REDAWeakReference *protocolReader =
                reader->head.reliable ? &reader->enabled.srr : &reader->enabled.ber;
            if (protocol != nullptr && protocol->getMatchedPublicationStatistics != nullptr &&
                !protocol->getMatchedPublicationStatistics(protocol, &statistics, &guid, protocolReader, QEL_FALSE,
                                                           worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                        reader->head.reliable ? "srr getMatchedPublicationStatistics"
                                              : "_ber getMatchedPublicationStatistics");
                ok = false;
            }
            REDASequenceNumber next = statistics.lastReceivedSn;
            REDASequenceNumber_plusplus(&next);
            if (topicQuery->collator != nullptr) {
                PRESCstReaderCollatorCommitCounts counts;
                memset(&counts, 0, sizeof(counts));
                uint32_t mask = 0;
                uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
                PRESCstReaderCollator_commitData(topicQuery->collator, &counts,
                                                 (PRESCstReaderCollatorRemoteWriterQueue *)state, &next, -1, &now, &now,
                                                 &mask, changes);
            } else {
                PRESPsReaderQueueCommitResult result;
                memset(&result, 0, sizeof(result));
                PRESReaderQueueQueryConditionChanges changes;
                memset(&changes, 0, sizeof(changes));
                uint32_t mask = 0;
                PRESPsReaderQueue_commitData(topicQuery->queue, &result, (PRESPsReaderQueueRemoteWriterQueue *)state,
                                             &next, -1, &now, &now, &mask, &changes);
            }
            REDAInlineList_addNodeToBackEA(&match->remoteWriterQueues, stateNode);
        } while (false);
        REDACursor_finishReadWriteArea(matches);
    }
    REDACursor_finish(writers);
    REDACursor_finish(matches);
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_deleteTopicQueryWithCursor(PRESPsReader *reader, REDAWorker *worker, PRESPsService *self,
                                                 int32_t *failReason, PRESTopicQuery *topicQuery,
                                                 REDACursor *readerCursor)
{
    psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
    const QELNtpTime now = PRESPsService_nowI(self);
    const char *readers = psRtqTable(PRES_PS_SERVICE_TABLE_READER);
    if (reader->endpointEntity.state == 2 || reader->endpointEntity.state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, readers);
        return QEL_FALSE;
    }
    if (readerCursor != nullptr && REDACursor_getKey(readerCursor) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, readers);
        return QEL_FALSE;
    }
    if (!psRtqReturnStates(self, reader, topicQuery, now, worker)) {
        return QEL_FALSE;
    }
    /* The queue leaves the reader's list first: the recomputed states are those of the queues that stay. */
    PRESPsReaderTopicQueryQueue *entry = topicQuery->queueEntry;
    const bool keep = entry != nullptr && psRtqLoaned(entry);
    if (entry != nullptr && entry->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&entry->node);
        --reader->topicQueryCount;
    }
    bool marked = false;
    reader->readConditionStateMask = PRESPsReader_getReadStateMask(reader);
    reader->readState.current = reader->readConditionStateMask;
    if (reader->readConditionCount > 0) {
        PRESPsReader_markReadConditionTriggers(reader, worker);
        marked = true;
    }
    if (reader->topicQueryCount > 0 || reader->queryConditionCount > 0) {
        uint32_t masks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        PRESPsReader_getQueryConditionStateMasks(reader, masks);
        for (int32_t i = 0; i < PRES_PS_READER_QUERY_INDEX_COUNT; ++i) {
            if ((reader->querySlotMask & (1u << i)) != 0 && masks[1 + i] != reader->queryConditionStateMasks[i]) {
                reader->queryConditionStateMasks[i] = masks[1 + i];
                reader->queryStates[i].current = masks[1 + i];
                PRESPsReader_markQueryConditionTriggers(reader, i, worker);
                marked = true;
            }
        }
    }
    if (keep) {
        /* The queue goes with its last loan. */
        entry->deleted = QEL_TRUE;
        topicQuery->queueEntry = nullptr;
        topicQuery->queue = nullptr;
        topicQuery->collator = nullptr;
    } else {
        psRtqDeleteQueue(reader, topicQuery);
    }
    if (topicQuery->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&topicQuery->node);
    }
    PRESTopicQuerySelection_finalize(&topicQuery->selection);
    if (marked) {
        PRESPsReader_triggerPendingReadConditions(reader, worker);
    }
    const PRESPsServiceTopicQueryHook *hook = psRtqHook(self->topicQueryDeleteHook);
    if (topicQuery->userObject != nullptr && hook != nullptr) {
        hook->function(hook->parameter, topicQuery->userObject, &reader->endpointEntity.head);
    }
    QELOsapiHeap_freeStructure(topicQuery);
    psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_OK);
    return QEL_TRUE;
}

QELBool PRESPsService_destroyAllTopicQueriesWithCursor(PRESPsService *self, int32_t *failReason,
                                                       REDACursor *readerCursor, REDAWorker *worker)
{
    PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(readerCursor, nullptr);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psRtqTable(PRES_PS_SERVICE_TABLE_READER));
        psRtqReason(failReason, PRES_PS_SERVICE_RETCODE_ERROR);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    REDAInlineListNode *node = nullptr;
    while (ok && (node = REDAInlineList_getFirst(&reader->topicQueries)) != nullptr) {
        if (!PRESPsService_deleteTopicQueryWithCursor(reader, worker, self, failReason, (PRESTopicQuery *)node,
                                                      readerCursor)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "topic query");
            ok = QEL_FALSE;
        }
    }
    REDACursor_finishReadWriteArea(readerCursor);
    return ok;
}
