#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

QELBool PRESCstReaderCollatorRemoteWriter_keepsVirtualWriterState(const PRESCstReaderCollator *self)
{
    return self->property.virtualWriterMode == 2 || self->property.reliability.acknowledgmentKind > 0;
}

/* Unreliable readers never acknowledge by application; a reliable one only when it does not delegate reliability. */
QELBool PRESCstReaderCollatorRemoteWriter_excludedFromAppAck(const PRESCstReaderCollator *self, int32_t writerInfoKind)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    if (p.reliability.kind != PRES_READER_QUEUE_RELIABILITY_RELIABLE) {
        return QEL_TRUE;
    }
    return (p.durability.kind == 2 || p.durability.kind == 3) && p.durability.directCommunication != 1 &&
           writerInfoKind != 1 && p.delegateReliability;
}

QELBool PRESCstReaderCollatorRemoteWriter_copyRoleName(PRESCstReaderCollatorRemoteWriterQueue *queue,
                                                       const PRESCstReaderCollatorEntityName *entityName)
{
    if (entityName == nullptr || entityName->roleName == nullptr) {
        return QEL_TRUE;
    }
    size_t length = strlen(entityName->roleName);
    if (length <= PRES_CST_READER_COLLATOR_ROLE_NAME_INLINE_LENGTH) {
        memcpy(queue->roleNameInline, entityName->roleName, length + 1);
        queue->roleName = queue->roleNameInline;
        return QEL_TRUE;
    }
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRING_d, (int)(length + 1));
        return QEL_FALSE;
    }
    memcpy(copy, entityName->roleName, length + 1);
    queue->roleName = copy;
    return QEL_TRUE;
}

PRESReaderQueueVirtualWriter *PRESCstReaderCollatorRemoteWriter_assertVirtualWriter(PRESCstReaderCollator *self,
                                                                                    int32_t *reason,
                                                                                    const MIGRtpsGuid *guid)
{
    int32_t failReason = 0;
    QELBool persist = self->property.presentation.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
                      self->property.reliability.acknowledgmentKind > 0;
    PRESReaderQueueVirtualWriter *writer = PRESReaderQueueVirtualWriterList_assertVirtualWriter(
        self->virtualWriterList, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), &failReason, guid,
        persist);
    if (writer == nullptr) {
        const bool limit = failReason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        QEL_LOG(limit ? QEL_LOG_LEVEL_WARNING : QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual writer");
        *reason = limit ? PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT
                        : PRES_CST_READER_COLLATOR_REASON_QUEUE_OUT_OF_RESOURCES;
    }
    return writer;
}

void PRESCstReaderCollatorRemoteWriter_addPhysicalWriter(PRESCstReaderCollatorRemoteWriterQueue *queue,
                                                         PRESReaderQueueVirtualWriter *virtualWriter)
{
    int32_t failReason = 0;
    QELBool existed = QEL_FALSE;
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
        virtualWriter, &failReason, &existed, queue->excludedFromAppAck ? nullptr : &queue->appAckState,
        &queue->writerGuid, queue->roleName, queue, queue->reliability.kind,
        reinterpret_cast<void *>(static_cast<intptr_t>(queue->writerInfoKind)), &queue->firstRelevantSn, nullptr);
    if (physical == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "physical writer into virtual writer");
        return;
    }
    physical->isKeyedQueue = QEL_TRUE;
    if (physical->node.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&queue->physicalWriterEntries, &physical->node);
    } else if (physical->node.list != &queue->physicalWriterEntries) {
        queue->allPhysicalWritersInOwnList = QEL_FALSE;
    }
    if (queue->physicalWriterNode.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&physical->queueList, &queue->physicalWriterNode);
    }
}

} // namespace

int PRESCstReaderCollator_compareRemoteWriterQueue(const void *left, const void *right)
{
    const PRESCstReaderCollatorEntry *a = static_cast<const PRESCstReaderCollatorEntry *>(left);
    const PRESCstReaderCollatorEntry *b = static_cast<const PRESCstReaderCollatorEntry *>(right);
    if (a->sn.high != b->sn.high) {
        return a->sn.high < b->sn.high ? -1 : 1;
    }
    if (a->sn.low != b->sn.low) {
        return a->sn.low < b->sn.low ? -1 : 1;
    }
    return a->snPosition == b->snPosition ? 0 : (a->snPosition < b->snPosition ? -1 : 1);
}

PRESCstReaderCollatorRemoteWriterQueue *PRESCstReaderCollator_getRemoteWriterQueue(
    PRESCstReaderCollator *self, int32_t *reason, REDASequenceNumber *firstVirtualSn, const MIGRtpsGuid *writerGuid,
    const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *secondVirtualGuid, const QELNtpTime *lifespan,
    uint64_t writerInfoValue, int32_t writerInfoKind, const PRESCstReaderCollatorEntityName *entityName,
    int32_t reliabilityKind, const QELNtpTime *maxBlockingTime, QELBool autopurgeVirtualGuid,
    int32_t dataRepresentationMask, QELBool exempt)
{
    if (!exempt && self->maxRemoteWriters >= 0 && self->remoteWriterCount >= self->maxRemoteWriters) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "remoteWriters");
        *reason = PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT;
        return nullptr;
    }
    const MIGRtpsGuid *identity = virtualGuid == nullptr || MIGRtpsGuid_isZero(virtualGuid) ? writerGuid : virtualGuid;
    const MIGRtpsGuid *second =
        secondVirtualGuid != nullptr && !MIGRtpsGuid_isZero(secondVirtualGuid) ? secondVirtualGuid : identity;
    firstVirtualSn->high = -1;
    firstVirtualSn->low = 0xFFFFFFFFu;
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    if (self->virtualWriterList != nullptr) {
        virtualWriter = PRESCstReaderCollatorRemoteWriter_assertVirtualWriter(self, reason, identity);
        if (virtualWriter == nullptr) {
            return nullptr;
        }
        /*
         * The last sample the reader already has: the reliability layer starts its window after it. One more would
         * have it take the writer's next sample for one it had, and never ask for it.
         */
        if (self->property.reliability.acknowledgmentKind <= 0) {
            *firstVirtualSn = virtualWriter->lastCommittedVirtualSn;
        }
        if (writerInfoKind == 1) {
            PRESReaderQueueVirtualWriter_forceAvailable(virtualWriter);
        }
        if (reliabilityKind == PRES_READER_QUEUE_RELIABILITY_RELIABLE && writerInfoKind != 1 &&
            !MIGRtpsGuid_equals(second, identity) &&
            PRESCstReaderCollatorRemoteWriter_assertVirtualWriter(self, reason, second) == nullptr) {
            return nullptr;
        }
    }
    PRESCstReaderCollatorRemoteWriterQueue *queue =
        static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(REDAFastBufferPool_getBuffer(self->remoteWriterPool, -1));
    if (queue == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "remoteWriterQueue");
        *reason = PRES_CST_READER_COLLATOR_REASON_QUEUE_OUT_OF_RESOURCES;
        return nullptr;
    }
    memset(queue, 0, sizeof(*queue));
    if (!REDASkiplist_init(&queue->entries, &self->remoteWriterEntryListDescription,
                           PRESCstReaderCollator_compareRemoteWriterQueue, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_INIT_s, "remoteWriterQueue");
        REDAFastBufferPool_returnBuffer(self->remoteWriterPool, queue);
        *reason = PRES_CST_READER_COLLATOR_REASON_QUEUE_OUT_OF_RESOURCES;
        return nullptr;
    }
    queue->collator = self;
    queue->allQueuesNode.owner = queue;
    queue->matchingNode.owner = queue;
    REDAInlineList_addNodeToBackEA(&self->remoteWriterQueues, &queue->allQueuesNode.node);
    if (self->property.reliability.acknowledgmentKind > 0) {
        MIGRtpsAppAck_initialize(&queue->appAckState, &queue->appAckEntries);
    }
    queue->writerGuid = *writerGuid;
    queue->virtualGuid = *identity;
    queue->lifespan = *lifespan;
    queue->ownershipStrength = PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH;
    queue->alive = QEL_TRUE;
    queue->firstRelevantSn.low = 1;
    queue->minCoherentSetSn = {-1, 0xFFFFFFFFu};
    queue->lastCompleteCoherentSetSn = {-1, 0xFFFFFFFFu};
    queue->refusedEntry = nullptr;
    queue->virtualWriter = virtualWriter;
    queue->writerInfoValue = writerInfoValue;
    queue->reliability.kind = writerInfoKind == 1 && reliabilityKind == PRES_READER_QUEUE_RELIABILITY_RELIABLE
                                  ? PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT
                                  : reliabilityKind;
    if (maxBlockingTime != nullptr) {
        queue->reliability.maxBlockingTime = *maxBlockingTime;
    }
    queue->writerInfoKind = writerInfoKind;
    queue->exemptFromLimits = exempt;
    queue->allPhysicalWritersInOwnList = QEL_TRUE;
    queue->autopurgeVirtualGuid = autopurgeVirtualGuid;
    if (!PRESReaderQueue_isInfiniteTime(*lifespan)) {
        self->hasExpiringEntries = QEL_TRUE;
    }
    if (!PRESCstReaderCollatorRemoteWriter_copyRoleName(queue, entityName)) {
        PRESCstReaderCollator_deleteRemoteWriterQueue(self, queue);
        *reason = PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT;
        return nullptr;
    }
    queue->excludedFromAppAck = PRESCstReaderCollatorRemoteWriter_excludedFromAppAck(self, writerInfoKind);
    if (virtualWriter != nullptr && PRESCstReaderCollatorRemoteWriter_keepsVirtualWriterState(self)) {
        PRESCstReaderCollatorRemoteWriter_addPhysicalWriter(queue, virtualWriter);
    }
    queue->dataRepresentationMask = dataRepresentationMask;
    queue->sendsXcdr2 = (dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0;
    /* An exempt queue (a topic query's, another channel of a counted writer) takes no writer's place. */
    if (!exempt) {
        ++self->remoteWriterCount;
    }
    if (self->remoteWriterCount > self->peakRemoteWriterCount) {
        self->peakRemoteWriterCount = self->remoteWriterCount;
    }
    if (self->hasAnonymousData) {
        for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
             instance = instance->nextRegistered) {
            if (MIGRtpsGuid_equals(&instance->registeringWriterGuid, writerGuid) &&
                !PRESCstReaderCollator_assertRemoteWriterInstance(instance, self, queue)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "assert remote writer instance");
            }
        }
    }
    return queue;
}

void PRESCstReaderCollator_deleteRemoteWriterQueue(PRESCstReaderCollator *self,
                                                   PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    REDAInlineList_removeNodeEA(&queue->allQueuesNode.node);
    REDAInlineList_removeNodeEA(&queue->appAckNode);
    REDAInlineList_removeNodeEA(&queue->physicalWriterNode);
    REDAInlineList_removeNodeEA(&queue->matchingNode.node);
    REDAInlineList_removeNodeEA(&queue->retryNode);
    while (REDAInlineList_getFirst(&queue->physicalWriterEntries) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&queue->physicalWriterEntries));
    }
    if (queue->roleName != nullptr && queue->roleName != queue->roleNameInline) {
        QELOsapiHeap_freeString(queue->roleName);
    }
    REDASkiplist_finalize(&queue->entries);
    REDAFastBufferPool_returnBuffer(self->remoteWriterPool, queue);
}

PRESCstReaderCollatorRemoteWriterQueue *PRESCstReaderCollator_findRemoteWriterQueue(const PRESCstReaderCollator *self,
                                                                                    const MIGRtpsGuid *writerGuid)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->remoteWriterQueues); node != nullptr;
         node = node->next) {
        PRESCstReaderCollatorRemoteWriterQueue *queue = static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
            reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner);
        if (MIGRtpsGuid_equals(&queue->writerGuid, writerGuid)) {
            return queue;
        }
    }
    return nullptr;
}

void PRESCstReaderCollator_activateRemoteWriterQueue(PRESCstReaderCollator *self,
                                                     PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    if (queue->alive) {
        return;
    }
    queue->alive = QEL_TRUE;
    for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
         instance = instance->nextRegistered) {
        PRESCstReaderCollatorInstanceWriter *writer = PRESCstReaderCollator_findInstanceWriter(instance, queue);
        if (writer == nullptr) {
            continue;
        }
        writer->lostOwnership = QEL_FALSE;
        ++instance->aliveWriterCount;
        if (self->property.ownershipKind == 1 && self->hasDeadline &&
            PRESCstReaderCollator_compareOwnership(queue, instance)) {
            instance->ownerGuid = queue->writerGuid;
            instance->ownerVirtualGuid = queue->virtualGuid;
            instance->ownerStrength = queue->ownershipStrength;
        }
    }
}

void PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(const PRESCstReaderCollator *self,
                                                               REDASequenceNumber *sn,
                                                               const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    (void)self;
    *sn = queue->firstRelevantSn;
}

int32_t PRESCstReaderCollator_getRemoteWriterFreeCount(const PRESCstReaderCollator *self,
                                                       const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    int64_t perWriter = self->property.maxSamplesPerRemoteWriter < 0
                            ? INT32_MAX
                            : (int64_t)self->property.maxSamplesPerRemoteWriter - queue->sampleCount;
    if (queue->maxBatchSampleCount > 0) {
        perWriter /= queue->maxBatchSampleCount;
    }
    int64_t overall = INT32_MAX;
    if (self->maxSamples >= 0) {
        overall = (int64_t)self->maxSamples - self->cachedSampleCount;
        if (self->property.history.kind == 0) {
            overall += self->entrySampleCount;
        }
    }
    if (self->maxBatchSampleCount > 0) {
        overall /= self->maxBatchSampleCount;
    }
    int64_t result = perWriter < overall ? perWriter : overall;
    return result > INT32_MAX ? INT32_MAX : (result < INT32_MIN ? INT32_MIN : (int32_t)result);
}

REDAInlineList *PRESCstReaderCollator_getRemoteWriterQueueList(PRESCstReaderCollator *self)
{
    return &self->appAckQueues;
}

QELBool PRESCstReaderCollator_isCommitRetryPending(const PRESCstReaderCollator *self)
{
    return self->commitRetryPending;
}

void PRESCstReaderCollator_clearCommitRetryPending(PRESCstReaderCollator *self)
{
    self->commitRetryPending = QEL_FALSE;
}

QELBool PRESCstReaderCollator_isRemoteWriterQueueCommitRetryPending(const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    return queue->commitRetryPending;
}

void PRESCstReaderCollator_clearRemoteWriterQueueCommitRetryPending(PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    queue->commitRetryPending = QEL_FALSE;
}

PRESReaderQueueNodeWithOwner *
PRESCstReaderCollator_getRemoteWriterQueueNode(PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    return &queue->matchingNode;
}

PRESCstReaderCollator *
PRESCstReaderCollator_getRemoteWriterQueueOwner(const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    return queue->collator;
}

PRESReaderQueueNodeWithOwner *PRESCstReaderCollator_getTopicQueryNode(PRESCstReaderCollator *self)
{
    return &self->topicQueryNode;
}

PRESReaderQueuePhysicalWriter *
PRESCstReaderCollator_getFirstPhysicalWriterEntry(PRESCstReaderCollator *self,
                                                  PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    queue->physicalWriterListIterator = nullptr;
    queue->physicalWriterIterator = nullptr;
    if (queue->allPhysicalWritersInOwnList) {
        queue->physicalWriterListIterator = REDAInlineList_getFirst(&queue->physicalWriterEntries);
        return reinterpret_cast<PRESReaderQueuePhysicalWriter *>(queue->physicalWriterListIterator);
    }
    if (self->virtualWriterList == nullptr) {
        return nullptr;
    }
    queue->physicalWriterIterator = self->virtualWriterList->virtualWriters.head;
    return PRESCstReaderCollator_getNextPhysicalWriterEntry(self, queue);
}

PRESReaderQueuePhysicalWriter *
PRESCstReaderCollator_getNextPhysicalWriterEntry(PRESCstReaderCollator *self,
                                                 PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    (void)self;
    if (queue->allPhysicalWritersInOwnList) {
        if (queue->physicalWriterListIterator != nullptr) {
            queue->physicalWriterListIterator = queue->physicalWriterListIterator->next;
        }
        return reinterpret_cast<PRESReaderQueuePhysicalWriter *>(queue->physicalWriterListIterator);
    }
    while (queue->physicalWriterIterator != nullptr) {
        queue->physicalWriterIterator = REDASkiplistNode_getNext(queue->physicalWriterIterator);
        PRESReaderQueueVirtualWriter *writer = PRESReaderQueueVirtualWriter_fromNode(queue->physicalWriterIterator);
        if (writer != nullptr) {
            PRESReaderQueuePhysicalWriter *physical =
                PRESReaderQueueVirtualWriter_findPhysicalWriter(writer, &queue->writerGuid);
            if (physical != nullptr) {
                return physical;
            }
        }
    }
    return nullptr;
}
