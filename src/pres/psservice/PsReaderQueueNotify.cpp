#include <string.h>

#include "pres/psservice/PsReaderI.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/QueueHeader.h"
#include "pres/readerqueue/ReaderQueueNotification.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

#define PS_NOTIFY_STATUS_SAMPLE_LOST 0x2u
#define PS_NOTIFY_STATUS_SAMPLE_REJECTED 0x8u
#define PS_NOTIFY_STATUS_DATA_AVAILABLE 0x80u

PRESPsReader *psNotifyReaderOf(const PRESReaderQueueNotification *node)
{
    const PRESReaderQueueHeader *header = (const PRESReaderQueueHeader *)node->queue;
    return header != nullptr ? (PRESPsReader *)header->context : nullptr;
}

/* Steps of the read, query and index conditions: marks them, and lists the reader when any was marked. */
void psNotifyMarkConditions(PRESPsReader *reader, const PRESReaderQueueNotification *node,
                            REDAInlineList *changedReaders, REDAWorker *worker)
{
    reader->readConditionStateMask =
        reader->topicQueryCount == 0 ? node->readStateMask : PRESPsReader_getReadStateMask(reader);
    /* The read conditions are marked against the reader's state triple: it holds the states present now. */
    reader->readState.current = reader->readConditionStateMask;
    QELBool changed = QEL_FALSE;
    if (reader->readConditionCount > 0) {
        changed = PRESPsReader_markReadConditionTriggers(reader, worker);
    }
    /* The record's own words when no topic query adds its queues: only the slots named in word 0 are read. */
    uint32_t merged[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS];
    const uint32_t *masks = node->queryConditionChanges;
    if (reader->topicQueryCount != 0) {
        PRESPsReader_getQueryConditionStateMasks(reader, merged);
        masks = merged;
    }
    uint32_t pending = masks[0];
    while (pending != 0) {
        const int32_t slot = __builtin_ctz(pending);
        pending &= pending - 1;
        reader->queryConditionStateMasks[slot] = masks[1 + slot];
        /* The marking compares the triple of the index, as the read conditions compare theirs. */
        reader->queryStates[slot].current = masks[1 + slot];
        changed |= PRESPsReader_markQueryConditionTriggers(reader, slot, worker);
    }
    if (reader->hasIndexConditions) {
        changed |= PRESPsReader_markIndexConditionTriggers(reader, worker);
    }
    if (changed && reader->changedReaderNode.list == nullptr) {
        REDAInlineList_addNodeToBackEA(changedReaders, &reader->changedReaderNode);
    }
}

/* Data available, sample rejected and sample lost of one record, each by the status delivery rule. */
void psNotifyDeliverStatuses(PRESPsService *self, PRESPsReader *reader, const PRESReaderQueueNotification *node,
                             QELBool deliverRejected, REDAWorker *worker)
{
    if (node->dataAvailable) {
        reader->endpointEntity.dataAvailable = 1;
        PRESPsService_onNotifyPsReader(worker, reader, self, PS_NOTIFY_STATUS_DATA_AVAILABLE);
    }
    if (deliverRejected && node->rejectedCount != 0) {
        PRESPsSampleRejectedStatus &rejected = reader->statuses.sampleRejected;
        rejected.totalCount = PRESReaderQueueNotification_sumCounts(rejected.totalCount, node->rejectedCount);
        rejected.totalCountChange =
            PRESReaderQueueNotification_sumCounts(rejected.totalCountChange, node->rejectedCount);
        reader->changes.sampleRejected =
            PRESReaderQueueNotification_sumCounts(reader->changes.sampleRejected, node->rejectedCount);
        rejected.lastReason = node->rejectedReason;
        PRESReaderQueueSampleInfoHandle &handle = rejected.lastInstanceHandle;
        memcpy(handle.value, node->rejectedInstance.value, sizeof(handle.value));
        handle.length = (int32_t)node->rejectedInstance.length;
        handle.isValid = PRESPsReader_instanceHandleKindI(reader);
        PRESPsService_onNotifyPsReader(worker, reader, self, PS_NOTIFY_STATUS_SAMPLE_REJECTED);
    }
    if (node->lostCount != 0) {
        PRESPsSampleLostStatus &lost = reader->statuses.sampleLost;
        lost.totalCount = PRESReaderQueueNotification_sumCounts(lost.totalCount, node->lostCount);
        lost.totalCountChange = PRESReaderQueueNotification_sumCounts(lost.totalCountChange, node->lostCount);
        reader->changes.sampleLost = PRESReaderQueueNotification_sumCounts(reader->changes.sampleLost, node->lostCount);
        lost.lastReason = node->lostReason;
        PRESPsService_onNotifyPsReader(worker, reader, self, PS_NOTIFY_STATUS_SAMPLE_LOST);
    }
}

/* A retry of deferred commits into the record, replacing its outputs; its result is whether data became readable. */
QELBool psNotifyRetryCommittal(PRESCstReaderCollator *collator, PRESReaderQueueNotification *node,
                               const QELNtpTime *receptionTime, const QELNtpTime *timestamp)
{
    PRESCstReaderCollatorCommitCounts counts;
    memset(&counts, 0, sizeof(counts));
    uint32_t readStateMask = node->readStateMask;
    uint32_t changes[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS] = {};
    const QELBool available =
        PRESCstReaderCollator_retryCommittal(collator, &counts, timestamp, receptionTime, &readStateMask, changes);
    node->dataAvailable = available;
    node->lostCount = counts.lostCount;
    node->lostReason = counts.lostReason;
    node->rejectedCount = counts.rejectedCount;
    node->rejectedReason = counts.rejectedReason;
    memcpy(node->rejectedInstance.value, counts.rejectedInstance.value, sizeof(node->rejectedInstance.value));
    node->rejectedInstance.length = counts.rejectedInstance.length;
    node->readStateMask = readStateMask;
    memcpy(node->queryConditionChanges, changes, sizeof(changes));
    return available;
}

} // namespace

QELBool PRESPsService_notifyReaderQueueChanges(PRESPsService *self, REDAInlineList *notificationList,
                                               const QELNtpTime *receptionTime, const QELNtpTime *timestamp,
                                               QELBool deliverRejected, QELBool directCommit, REDAWorker *worker)
{
    REDAInlineList changedReaders;
    REDAInlineList_init(&changedReaders);
    while (REDAInlineList_getFirst(notificationList) != nullptr) {
        REDAInlineListNode *at = REDAInlineList_getFirst(notificationList);
        while (at != nullptr) {
            PRESReaderQueueNotification *node = (PRESReaderQueueNotification *)at;
            PRESPsReader *reader = psNotifyReaderOf(node);
            if (reader == nullptr) {
                at = REDAInlineListNode_getNext(at);
                REDAInlineList_removeNodeEA(&node->node);
                continue;
            }
            psNotifyMarkConditions(reader, node, &changedReaders, worker);
            psNotifyDeliverStatuses(self, reader, node, deliverRejected, worker);
            if (node->dataAvailable && PRESPsService_retriesCommitsI(reader)) {
                const bool ownQueue = reader->presentation.access_scope < 2 || directCommit;
                PRESCstReaderCollator *collator =
                    ownQueue ? (PRESCstReaderCollator *)node->queue : reader->enabled.collator;
                if (collator != nullptr) {
                    /* The same record again, for as long as retries make more data readable. */
                    psNotifyRetryCommittal(collator, node, receptionTime, timestamp);
                    continue;
                }
            }
            at = REDAInlineListNode_getNext(at);
            REDAInlineList_removeNodeEA(&node->node);
        }
    }
    REDAInlineListNode *changed = REDAInlineList_getFirst(&changedReaders);
    while (changed != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(changed);
        PRESPsReader *reader = (PRESPsReader *)((char *)changed - offsetof(PRESPsReader, changedReaderNode));
        PRESPsReader_triggerPendingReadConditions(reader, worker);
        PRESPsReader_triggerPendingIndexConditions(reader, worker);
        REDAInlineList_removeNodeEA(changed);
        changed = next;
    }
    return QEL_TRUE;
}

void PRESPsService_notifyQueueOutputsI(PRESPsService *self, const PRESPsReader *reader, void *queue,
                                       PRESReaderQueueNotification *node, QELBool dataAvailable, int32_t lostCount,
                                       int32_t lostReason, int32_t rejectedCount, int32_t rejectedReason,
                                       const unsigned char *rejectedInstance, uint32_t rejectedInstanceLength,
                                       uint32_t readStateMask, const uint32_t *queryConditionChanges,
                                       const QELNtpTime *receptionTime, const QELNtpTime *timestamp,
                                       QELBool directCommit, REDAWorker *worker)
{
    REDAInlineList list;
    REDAInlineList_init(&list);
    if (node->node.list != nullptr) {
        /* A commit of a shared list already reported on this queue: keep that report and add to it. */
        REDAInlineList_removeNodeEA(&node->node);
        REDAInlineList_addNodeToBackEA(&list, &node->node);
    } else {
        PRESReaderQueueNotification_assertInList(node, &list);
    }
    PRESReaderQueueNotification_add(node, dataAvailable, lostCount, lostReason, rejectedCount, rejectedReason,
                                    rejectedInstance, rejectedInstanceLength, readStateMask, queryConditionChanges);
    PRESPsService_notifyReaderQueueChanges(self, &list, receptionTime, timestamp, QEL_TRUE, directCommit, worker);
    PRESReaderQueueVirtualWriterList *shared =
        PRESPsService_isKeylessReaderI(reader)
            ? PRESPsReaderQueue_getVirtualWriterList((const PRESPsReaderQueue *)queue)
            : PRESCstReaderCollator_getVirtualWriterList((const PRESCstReaderCollator *)queue);
    if (shared != nullptr && REDAInlineList_getFirst(&shared->notificationList) != nullptr) {
        PRESPsService_notifyReaderQueueChanges(self, &shared->notificationList, receptionTime, timestamp, QEL_TRUE,
                                               directCommit, worker);
    }
}
