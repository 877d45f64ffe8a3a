#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/*
 * Durable acknowledgement: per subscription and virtual writer, one level per
 * quorum step counts how many of the subscription's readers acknowledged each
 * SN; across subscriptions, what every one of them durably acknowledged.
 */

QELBool WriterHistoryDurableSubscriptionManager_updateDurSubQuorumState(
    WriterHistoryDurableSubscriptionManager *self, QELBool *changed,
    WriterHistoryDurableSubscriptionVirtualWriter *record, QELBool restoring,
    const REDASequenceNumberInterval *protocolInterval, REDASequenceNumberIntervalList *appIntervals)
{
    *changed = QEL_FALSE;
    REDASequenceNumberIntervalList *current = appIntervals;
    if (protocolInterval != nullptr) {
        REDASequenceNumberIntervalList_clear(&self->quorumWork);
        if (REDASequenceNumber_compare(&protocolInterval->first, &protocolInterval->last) <= 0) {
            QELBool added = QEL_FALSE;
            if (!REDASequenceNumberIntervalList_assertInterval(&self->quorumWork, &added, &protocolInterval->first,
                                                               &protocolInterval->last, nullptr, nullptr)) {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "sequence number interval");
                return QEL_FALSE;
            }
        }
        current = &self->quorumWork;
    }
    if (current == nullptr || REDASequenceNumberIntervalList_getFirstInterval(current) == nullptr) {
        return QEL_TRUE;
    }
    QELBool lastChanged = QEL_FALSE;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&record->quorumList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryDurableSubscriptionQuorum *quorum =
            reinterpret_cast<WriterHistoryDurableSubscriptionQuorum *>(node);
        REDASequenceNumberIntervalList *target =
            protocolInterval != nullptr ? &quorum->protoAckedIntervals : quorum->target;
        const QELBool last = REDAInlineListNode_getNext(node) == nullptr ? QEL_TRUE : QEL_FALSE;
        REDASequenceNumberIntervalList *promote =
            current == &self->quorumPromote ? &self->quorumWork : &self->quorumPromote;
        if (!last && !restoring && !REDASequenceNumberIntervalList_intersect(promote, current, target)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "intersect sequence number interval list");
            return QEL_FALSE;
        }
        QELBool merged = QEL_FALSE;
        if (current != target && !REDASequenceNumberIntervalList_merge(target, &merged, current)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
            return QEL_FALSE;
        }
        if (last) {
            lastChanged = merged;
            break;
        }
        if (restoring) {
            continue;
        }
        if (REDASequenceNumberIntervalList_getFirstInterval(promote) == nullptr) {
            break;
        }
        current = promote;
    }
    if (lastChanged && protocolInterval != nullptr) {
        WriterHistoryDurableSubscriptionQuorum *top =
            reinterpret_cast<WriterHistoryDurableSubscriptionQuorum *>(REDAInlineList_getLast(&record->quorumList));
        REDASequenceNumberInterval *first = REDASequenceNumberIntervalList_getFirstInterval(&top->protoAckedIntervals);
        if (first != nullptr) {
            record->lastProtoAckSn = first->last;
        }
    }
    *changed = lastChanged;
    return QEL_TRUE;
}

QELBool WriterHistoryDurableSubscriptionManager_updateDurSubAckState(WriterHistoryDurableSubscriptionManager *self,
                                                                     WriterHistoryDurableSubscription *subscription,
                                                                     const WriterHistoryRemoteReader *reader,
                                                                     const MIGRtpsGuid *virtualGuid,
                                                                     const REDASequenceNumberInterval *protocolInterval,
                                                                     REDASequenceNumberIntervalList *appIntervals)
{
    if (subscription == nullptr) {
        subscription = reader != nullptr && reader->hasDurableSubscription
                           ? WriterHistoryDurableSubscriptionManager_findDurSub(self, reader->durableSubscriptionName)
                           : nullptr;
        if (subscription == nullptr) {
            return QEL_TRUE;
        }
    }
    int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
    WriterHistoryDurableSubscriptionVirtualWriter *record =
        WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(self, &reason, subscription, virtualGuid);
    if (record == nullptr) {
        if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
            return QEL_TRUE;
        }
        QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
        return QEL_FALSE;
    }
    QELBool changed = QEL_FALSE;
    if (!WriterHistoryDurableSubscriptionManager_updateDurSubQuorumState(
            self, &changed, record, reader == nullptr ? QEL_TRUE : QEL_FALSE, protocolInterval, appIntervals)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "update dur sub quorum");
        return QEL_FALSE;
    }
    if (!changed) {
        return QEL_TRUE;
    }
    if (appIntervals == nullptr && subscription->ownVirtualWriter != nullptr &&
        REDASequenceNumber_compare(&subscription->ownVirtualWriter->lastProtoAckSn, &subscription->lastProtoAckSn) >
            0) {
        subscription->lastProtoAckSn = subscription->ownVirtualWriter->lastProtoAckSn;
    }
    ++subscription->changeCount;
    WriterHistoryVirtualWriterList_markChanged(self->virtualWriterList, record->virtualWriter, QEL_TRUE);
    if (self->maxIntervals >= 1 &&
        !WriterHistoryDurableSubscriptionManager_persistDurSubState(self, subscription, record)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "persist durable subscription");
        return QEL_FALSE;
    }
    if (self->firstChangedDurSub == nullptr || strcmp(subscription->name, self->firstChangedDurSub->name) < 0) {
        self->firstChangedDurSub = subscription;
    }
    return QEL_TRUE;
}

/* One subscription's record in the running intersection and protocol minimum of its virtual writer. */
static QELBool WriterHistoryDurableSubscriptionManager_accumulate(WriterHistoryDurableSubscriptionVirtualWriter *record,
                                                                  QELBool first, QELBool usePrevious)
{
    WriterHistoryVirtualWriter *writer = record->virtualWriter;
    REDASequenceNumberIntervalList *running =
        &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_RUNNING_INTERVAL_LIST];
    REDASequenceNumberIntervalList *work = &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_WORK_INTERVAL_LIST];
    if (first && usePrevious) {
        writer->durAckSn = record->cumulativeLastProtoAckSn;
        if (!WriterHistoryManager_copyIntervals(running, &record->cumulativeIntervals)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    if (first) {
        writer->durAckSn = record->lastProtoAckSn;
        record->cumulativeLastProtoAckSn = record->lastProtoAckSn;
        if (!WriterHistoryManager_copyIntervals(running, &record->durAckedIntervals) ||
            !WriterHistoryManager_copyIntervals(&record->cumulativeIntervals, running)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    if (!REDASequenceNumberIntervalList_intersect(work, running, &record->durAckedIntervals)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "intersect sequence number interval list");
        return QEL_FALSE;
    }
    if (!WriterHistoryManager_copyIntervals(running, work) ||
        !WriterHistoryManager_copyIntervals(&record->cumulativeIntervals, running)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "merge sequence number interval");
        return QEL_FALSE;
    }
    if (REDASequenceNumber_compare(&record->lastProtoAckSn, &writer->durAckSn) < 0) {
        writer->durAckSn = record->lastProtoAckSn;
    }
    record->cumulativeLastProtoAckSn = writer->durAckSn;
    return QEL_TRUE;
}

QELBool WriterHistoryDurableSubscriptionManager_updateDurAckState(WriterHistoryDurableSubscriptionManager *self,
                                                                  const MIGRtpsGuid *virtualGuid)
{
    WriterHistoryDurableSubscription *changed = self->firstChangedDurSub;
    if (changed == nullptr) {
        return QEL_TRUE;
    }
    WriterHistoryVirtualWriterList *list = self->virtualWriterList;
    WriterHistoryVirtualWriter *single = nullptr;
    if (virtualGuid == nullptr) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list->durAckChangedList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(node, QEL_TRUE);
            writer->prevDurAckSn = writer->durAckSn;
        }
    } else {
        int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
        QELBool found = QEL_FALSE;
        single = WriterHistoryVirtualWriterList_assertVirtualWriter(list, &reason, &found, virtualGuid, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0);
        if (single == nullptr) {
            if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
                return QEL_TRUE;
            }
            QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "virtual writer");
            return QEL_FALSE;
        }
        single->prevDurAckSn = single->durAckSn;
    }
    REDASkiplistNode *node = REDASkiplist_findNode(&self->durableSubscriptionList, changed);
    if (node == nullptr) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "find durable subscription");
        return QEL_FALSE;
    }
    QELBool usePrevious = QEL_FALSE;
    if (node->backward != nullptr && node->backward != self->durableSubscriptionList.head) {
        node = node->backward;
        usePrevious = QEL_TRUE;
    }
    for (QELBool first = QEL_TRUE; node != nullptr; node = REDASkiplistNode_getNext(node), first = QEL_FALSE) {
        WriterHistoryDurableSubscription *subscription =
            static_cast<WriterHistoryDurableSubscription *>(node->userData);
        int32_t reason = WRITERHISTORY_MANAGER_REASON_OK;
        if (single != nullptr) {
            WriterHistoryDurableSubscriptionVirtualWriter *record =
                WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(self, &reason, subscription,
                                                                                  virtualGuid);
            if (record != nullptr && !WriterHistoryDurableSubscriptionManager_accumulate(record, first, usePrevious)) {
                return QEL_FALSE;
            }
        } else {
            for (REDAInlineListNode *w = REDAInlineList_getFirst(&list->durAckChangedList); w != nullptr;
                 w = REDAInlineListNode_getNext(w)) {
                WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(w, QEL_TRUE);
                if (writer->durAckChanged && WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(
                                                 self, &reason, subscription, &writer->guid) == nullptr) {
                    break;
                }
            }
            for (REDAInlineListNode *r = REDAInlineList_getFirst(&subscription->virtualWriters);
                 r != nullptr && reason == WRITERHISTORY_MANAGER_REASON_OK; r = REDAInlineListNode_getNext(r)) {
                WriterHistoryDurableSubscriptionVirtualWriter *record =
                    reinterpret_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(r);
                if (record->virtualWriter->durAckChanged &&
                    !WriterHistoryDurableSubscriptionManager_accumulate(record, first, usePrevious)) {
                    return QEL_FALSE;
                }
            }
        }
        if (reason != WRITERHISTORY_MANAGER_REASON_OK) {
            if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
            } else {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
            }
            return QEL_FALSE;
        }
    }
    if (single != nullptr) {
        if (!WriterHistoryManager_publishIntervals(single->durAckIntervalList)) {
            return QEL_FALSE;
        }
    } else {
        for (REDAInlineListNode *w = REDAInlineList_getFirst(&list->durAckChangedList); w != nullptr;
             w = REDAInlineListNode_getNext(w)) {
            WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(w, QEL_TRUE);
            if (!writer->durAckChanged) {
                continue;
            }
            if (!WriterHistoryManager_publishIntervals(writer->durAckIntervalList)) {
                return QEL_FALSE;
            }
            writer->durAckChanged = 0;
        }
    }
    self->firstChangedDurSub = nullptr;
    return QEL_TRUE;
}
