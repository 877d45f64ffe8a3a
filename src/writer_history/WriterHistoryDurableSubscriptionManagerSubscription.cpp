#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/* Subscriptions, their per-virtual-writer records and the quorum steps of each record. */

/* Records begin with their list node: the index compares records, and lookups pass a probe record. */
static int WriterHistoryDurableSubscriptionVirtualWriter_compare(const void *left, const void *right)
{
    return WriterHistoryManager_compareGuid(
        &static_cast<const WriterHistoryDurableSubscriptionVirtualWriter *>(left)->virtualGuid,
        &static_cast<const WriterHistoryDurableSubscriptionVirtualWriter *>(right)->virtualGuid);
}

static WriterHistoryDurableSubscriptionVirtualWriter *
WriterHistoryDurableSubscription_findRecord(WriterHistoryDurableSubscription *subscription,
                                            const MIGRtpsGuid *virtualGuid)
{
    WriterHistoryDurableSubscriptionVirtualWriter probe;
    probe.virtualGuid = *virtualGuid;
    REDASkiplistNode *node = REDASkiplist_findNode(&subscription->virtualWriterIndex, &probe);
    return node != nullptr ? static_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(node->userData) : nullptr;
}

WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_findDurSub(WriterHistoryDurableSubscriptionManager *self, const char *name)
{
    if (name == nullptr || strnlen(name, WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE) >=
                               (size_t)WRITERHISTORY_DURABLE_SUBSCRIPTION_NAME_SIZE) {
        return nullptr;
    }
    WriterHistoryDurableSubscription probe;
    memcpy(probe.name, name, strlen(name) + 1);
    REDASkiplistNode *node = REDASkiplist_findNode(&self->durableSubscriptionList, &probe);
    return node != nullptr ? static_cast<WriterHistoryDurableSubscription *>(node->userData) : nullptr;
}

int32_t WriterHistoryDurableSubscriptionManager_getDurSubCount(const WriterHistoryDurableSubscriptionManager *self)
{
    return self->durableSubscriptionList.nodeCount;
}

WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_getFirstDurSub(WriterHistoryDurableSubscriptionManager *self)
{
    self->iterationNode = REDASkiplist_getFirstNode(&self->durableSubscriptionList);
    return self->iterationNode != nullptr
               ? static_cast<WriterHistoryDurableSubscription *>(self->iterationNode->userData)
               : nullptr;
}

WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_getNextDurSub(WriterHistoryDurableSubscriptionManager *self)
{
    if (self->iterationNode == nullptr) {
        return nullptr;
    }
    self->iterationNode = REDASkiplistNode_getNext(self->iterationNode);
    return self->iterationNode != nullptr
               ? static_cast<WriterHistoryDurableSubscription *>(self->iterationNode->userData)
               : nullptr;
}

static void WriterHistoryDurableSubscriptionManager_markFirstChanged(WriterHistoryDurableSubscriptionManager *self,
                                                                     WriterHistoryDurableSubscription *subscription)
{
    if (self->firstChangedDurSub == nullptr || strcmp(subscription->name, self->firstChangedDurSub->name) < 0) {
        self->firstChangedDurSub = subscription;
    }
}

static void
WriterHistoryDurableSubscriptionManager_releaseQuorums(WriterHistoryDurableSubscriptionManager *self,
                                                       WriterHistoryDurableSubscriptionVirtualWriter *record)
{
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&record->quorumList)) != nullptr) {
        WriterHistoryDurableSubscriptionQuorum *quorum =
            reinterpret_cast<WriterHistoryDurableSubscriptionQuorum *>(node);
        if (quorum->intervalListsCreated >= 2) {
            REDASequenceNumberIntervalList_finalize(&quorum->appAckedIntervals);
        }
        if (quorum->intervalListsCreated >= 1) {
            REDASequenceNumberIntervalList_finalize(&quorum->protoAckedIntervals);
        }
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->quorumPool, quorum);
    }
}

static QELBool
WriterHistoryDurableSubscriptionManager_buildQuorums(WriterHistoryDurableSubscriptionManager *self,
                                                     WriterHistoryDurableSubscriptionVirtualWriter *record,
                                                     int32_t quorumCount)
{
    WriterHistoryDurableSubscriptionManager_releaseQuorums(self, record);
    for (int32_t level = 1; level <= quorumCount; ++level) {
        WriterHistoryDurableSubscriptionQuorum *quorum =
            static_cast<WriterHistoryDurableSubscriptionQuorum *>(REDAFastBufferPool_getBuffer(self->quorumPool, -1));
        if (quorum == nullptr) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "quorum");
            WriterHistoryDurableSubscriptionManager_releaseQuorums(self, record);
            return QEL_FALSE;
        }
        quorum->level = level;
        REDAInlineList_addNodeToBackEA(&record->quorumList, &quorum->node);
        QELBool ok = REDASequenceNumberIntervalList_initialize(
            &quorum->protoAckedIntervals, &self->snIntervalListDescription, self->snIntervalPool, nullptr, QEL_FALSE);
        if (ok) {
            quorum->intervalListsCreated = 1;
            ok = REDASequenceNumberIntervalList_initialize(&quorum->appAckedIntervals, &self->snIntervalListDescription,
                                                           self->snIntervalPool, nullptr, QEL_FALSE);
        }
        if (!ok) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "sequence number interval list");
            WriterHistoryDurableSubscriptionManager_releaseQuorums(self, record);
            return QEL_FALSE;
        }
        quorum->intervalListsCreated = 2;
        quorum->target = level < quorumCount ? &quorum->appAckedIntervals : &record->durAckedIntervals;
    }
    return QEL_TRUE;
}

static void WriterHistoryDurableSubscriptionManager_removeRecord(WriterHistoryDurableSubscriptionManager *self,
                                                                 WriterHistoryDurableSubscription *subscription,
                                                                 WriterHistoryDurableSubscriptionVirtualWriter *record)
{
    WriterHistoryDurableSubscriptionManager_releaseQuorums(self, record);
    if (record->intervalListsCreated >= 2) {
        REDASequenceNumberIntervalList_finalize(&record->cumulativeIntervals);
    }
    if (record->intervalListsCreated >= 1) {
        REDASequenceNumberIntervalList_finalize(&record->durAckedIntervals);
    }
    record->intervalListsCreated = 0;
    if (record->virtualWriter != nullptr) {
        WriterHistoryVirtualWriterList_markChanged(self->virtualWriterList, record->virtualWriter, QEL_TRUE);
    }
    if (subscription->ownVirtualWriter == record) {
        subscription->ownVirtualWriter = nullptr;
    }
    if (record->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&record->node);
    }
    if (subscription->indexCreated &&
        WriterHistoryDurableSubscription_findRecord(subscription, &record->virtualGuid) == record) {
        /* Deleted, not only unlinked: the node would otherwise stay taken from the index's pool for good. */
        REDASkiplist_deleteNode(&subscription->virtualWriterIndex,
                                REDASkiplist_removeNodeEA(&subscription->virtualWriterIndex, record));
    }
    REDAFastBufferPool_returnBuffer(self->durableSubscriptionVirtualWriterPool, record);
}

WriterHistoryDurableSubscriptionVirtualWriter *WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(
    WriterHistoryDurableSubscriptionManager *self, int32_t *failReason, WriterHistoryDurableSubscription *subscription,
    const MIGRtpsGuid *virtualGuid)
{
    *failReason = WRITERHISTORY_MANAGER_REASON_ERROR;
    WriterHistoryDurableSubscriptionVirtualWriter *found =
        WriterHistoryDurableSubscription_findRecord(subscription, virtualGuid);
    if (found != nullptr) {
        *failReason = WRITERHISTORY_MANAGER_REASON_OK;
        return found;
    }
    WriterHistoryDurableSubscriptionVirtualWriter *record =
        static_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(
            REDAFastBufferPool_getBuffer(self->durableSubscriptionVirtualWriterPool, -1));
    if (record == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "durable subscription virtual writer");
        return nullptr;
    }
    record->virtualGuid = *virtualGuid;
    REDAInlineList_addNodeToBackEA(&subscription->virtualWriters, &record->node);
    QELBool already = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&subscription->virtualWriterIndex, &already, record, 0, 0) == nullptr || already) {
        REDAInlineList_removeNodeEA(&record->node);
        REDAFastBufferPool_returnBuffer(self->durableSubscriptionVirtualWriterPool, record);
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
        return nullptr;
    }
    QELBool ok = REDASequenceNumberIntervalList_initialize(&record->durAckedIntervals, &self->snIntervalListDescription,
                                                           self->snIntervalPool, nullptr, QEL_FALSE);
    if (ok) {
        record->intervalListsCreated = 1;
        ok = REDASequenceNumberIntervalList_initialize(&record->cumulativeIntervals, &self->snIntervalListDescription,
                                                       self->snIntervalPool, nullptr, QEL_FALSE);
    }
    record->lastProtoAckSn = {0, 0};
    record->cumulativeLastProtoAckSn = {0, 0};
    if (!ok) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "sequence number interval list");
    } else {
        record->intervalListsCreated = 2;
        if (!WriterHistoryDurableSubscriptionManager_buildQuorums(self, record, subscription->quorum)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "quorum list");
            ok = QEL_FALSE;
        }
    }
    if (ok) {
        int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
        QELBool foundWriter = QEL_FALSE;
        record->virtualWriter = WriterHistoryVirtualWriterList_assertVirtualWriter(
            self->virtualWriterList, &reason, &foundWriter, virtualGuid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        if (record->virtualWriter == nullptr) {
            *failReason = reason;
            if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
            }
            ok = QEL_FALSE;
        }
    }
    if (ok && WriterHistoryManager_compareGuid(virtualGuid, &self->writerGuid) == 0) {
        subscription->ownVirtualWriter = record;
    }
    if (ok && self->maxIntervals >= 1) {
        if (!WriterHistoryDurableSubscriptionManager_restoreDurSubVirtualWriterState(self, subscription, record)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "restore durable subscription state");
            ok = QEL_FALSE;
        } else if (subscription->ownVirtualWriter != nullptr &&
                   REDASequenceNumber_compare(&subscription->ownVirtualWriter->lastProtoAckSn,
                                              &subscription->lastProtoAckSn) > 0) {
            subscription->lastProtoAckSn = subscription->ownVirtualWriter->lastProtoAckSn;
        }
    }
    if (!ok) {
        const int32_t reason = *failReason;
        WriterHistoryDurableSubscriptionManager_removeRecord(self, subscription, record);
        *failReason = reason;
        return nullptr;
    }
    *failReason = WRITERHISTORY_MANAGER_REASON_OK;
    return record;
}

WriterHistoryDurableSubscription *
WriterHistoryDurableSubscriptionManager_assertDurSub(WriterHistoryDurableSubscriptionManager *self, QELBool *existed,
                                                     const char *name, int32_t quorum)
{
    if (name == nullptr || !WriterHistoryManager_checkDurableSubscriptionName(name)) {
        return nullptr;
    }
    WriterHistoryDurableSubscription *subscription = WriterHistoryDurableSubscriptionManager_findDurSub(self, name);
    if (subscription != nullptr) {
        if (existed != nullptr) {
            *existed = QEL_TRUE;
        }
        subscription->quorum = quorum;
        return subscription;
    }
    subscription = static_cast<WriterHistoryDurableSubscription *>(
        REDAFastBufferPool_getBuffer(self->durableSubscriptionPool, -1));
    if (subscription == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "durable subscription");
        return nullptr;
    }
    memcpy(subscription->name, name, strlen(name) + 1);
    REDAInlineList_init(&subscription->virtualWriters);
    subscription->changeCount = 0;
    subscription->lastProtoAckSn = {0, 0};
    subscription->quorum = quorum;
    QELBool already = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->durableSubscriptionList, &already, subscription, 0, 0) == nullptr || already) {
        REDAFastBufferPool_returnBuffer(self->durableSubscriptionPool, subscription);
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription");
        return nullptr;
    }
    WriterHistoryDurableSubscriptionManager_markFirstChanged(self, subscription);
    if (!REDASkiplist_init(&subscription->virtualWriterIndex, &self->durableSubscriptionVirtualWriterListDescription,
                           WriterHistoryDurableSubscriptionVirtualWriter_compare, nullptr, 0, 0)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_INIT_s, "durable subscription virtual writer list");
        WriterHistoryDurableSubscriptionManager_removeDurSub(self, nullptr, subscription);
        return nullptr;
    }
    subscription->indexCreated = 1;
    if (existed != nullptr) {
        *existed = QEL_FALSE;
    }
    if (self->maxIntervals >= 1 && !WriterHistoryDurableSubscriptionManager_restoreDurSubState(self, subscription)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "restore durable subscription state");
        WriterHistoryDurableSubscriptionManager_removeDurSub(self, nullptr, subscription);
        return nullptr;
    }
    if (subscription->ownVirtualWriter == nullptr) {
        int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
        if (WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(self, &reason, subscription,
                                                                              &self->writerGuid) == nullptr) {
            if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
                WriterHistoryDurableSubscriptionManager_removeDurSub(self, nullptr, subscription);
                return nullptr;
            }
        }
    }
    return subscription;
}

void WriterHistoryDurableSubscriptionManager_removeDurSub(WriterHistoryDurableSubscriptionManager *self,
                                                          const char *name,
                                                          WriterHistoryDurableSubscription *subscription)
{
    if (subscription == nullptr) {
        subscription = WriterHistoryDurableSubscriptionManager_findDurSub(self, name);
        if (subscription == nullptr) {
            return;
        }
    }
    REDAInlineListNode *recordNode;
    while ((recordNode = REDAInlineList_getFirst(&subscription->virtualWriters)) != nullptr) {
        WriterHistoryDurableSubscriptionManager_removeRecord(
            self, subscription, reinterpret_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(recordNode));
    }
    if (subscription->indexCreated) {
        REDASkiplist_finalize(&subscription->virtualWriterIndex);
        subscription->indexCreated = 0;
    }
    /* One subscription fewer to wait for: every writer holding samples may now be durably acknowledged further. */
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->virtualWriterList->pendingAckList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryVirtualWriterList_markChanged(self->virtualWriterList,
                                                   WriterHistoryVirtualWriter_fromPendingAckNode(node), QEL_TRUE);
    }
    REDASkiplistNode *own = REDASkiplist_findNode(&self->durableSubscriptionList, subscription);
    if (own == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "update durable subscription state");
    } else {
        REDASkiplistNode *next = REDASkiplistNode_getNext(own);
        WriterHistoryDurableSubscription *successor =
            next != nullptr ? static_cast<WriterHistoryDurableSubscription *>(next->userData) : nullptr;
        if (self->firstChangedDurSub == nullptr || strcmp(subscription->name, self->firstChangedDurSub->name) <= 0) {
            self->firstChangedDurSub = successor;
        }
        if (self->firstChangedDurSub == nullptr && own->backward != nullptr &&
            own->backward != self->durableSubscriptionList.head) {
            /* The last subscription leaves: the others' intersection must be recomputed, as for readers. */
            self->firstChangedDurSub = static_cast<WriterHistoryDurableSubscription *>(own->backward->userData);
        }
        if (self->iterationNode == own) {
            self->iterationNode = own->backward; /* the next step goes on from the one before */
        }
        REDASkiplist_deleteNode(&self->durableSubscriptionList,
                                REDASkiplist_removeNodeEA(&self->durableSubscriptionList, subscription));
    }
    REDAFastBufferPool_returnBuffer(self->durableSubscriptionPool, subscription);
}
