#include "pres/readerqueue/VirtualWriterAppAck.h"

#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

QELBool PRESReaderQueueVirtualWriter_isUnknownSn(const REDASequenceNumber *sn)
{
    return sn->high == -1 && sn->low == 0xFFFFFFFFu;
}

/* Adds one number to a list in the way it was created; whether it was new comes back in added. */
QELBool PRESReaderQueueVirtualWriter_addToList(REDASequenceNumberIntervalList *list, QELBool *added,
                                               const REDASequenceNumber *sn, const REDABuffer *userData)
{
    QELBool present = QEL_FALSE;
    const REDABuffer *data = list->userDataPool != nullptr ? userData : nullptr;
    REDASequenceNumberInterval *interval =
        list->ordered
            ? REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(list, &present, sn, data, nullptr)
            : REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(list, &present, sn, data,
                                                                                      nullptr);
    *added = interval != nullptr && !present;
    return interval != nullptr;
}

QELBool PRESReaderQueueVirtualWriter_isWaiting(const PRESReaderQueueVirtualWriter *self)
{
    return REDAInlineList_getSize(&self->pendingAppAckWriters) > 0 && self->waitingForAppAckConf;
}

QELBool PRESReaderQueueVirtualWriter_persistUpdate(PRESReaderQueueVirtualReader *reader,
                                                   PRESReaderQueueVirtualWriter *writer, const char *method)
{
    if (!PRESReaderQueueVirtualReader_persistVirtualWriter(reader, writer, QEL_TRUE)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, PRES_RQ_LOG_FAILURE_s, "persist virtual writer");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESReaderQueueVirtualWriter_isAcknowledged(const PRESReaderQueueVirtualWriter *self,
                                                    const REDASequenceNumber *sn)
{
    return self->intervalListsCreated &&
                   REDASequenceNumberIntervalList_containsSequenceNumber(&self->appAckIntervals, sn)
               ? QEL_TRUE
               : QEL_FALSE;
}

void PRESReaderQueueVirtualWriter_prepareAppAck(PRESReaderQueueVirtualWriter *self)
{
    ++self->appAckEpoch;
    while (REDAInlineList_getFirst(&self->pendingAppAckWriters) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&self->pendingAppAckWriters));
    }
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->physicalWriters); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueuePhysicalWriter_fromNode(node);
        if (!physical->appAckEntryInUse) {
            continue;
        }
        MIGRtpsAppAckPerVirtualWriter_link(&physical->appAckEntry);
        physical->appAckEntry.ackCount = self->appAckEpoch;
        REDAInlineList_addNodeToBackEA(&self->pendingAppAckWriters, &physical->appAckNode.node);
    }
}

QELBool PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(PRESReaderQueueVirtualWriter *self,
                                                              PRESReaderQueueVirtualReader *virtualReader,
                                                              QELBool *changed, const REDASequenceNumber *sn,
                                                              const REDABuffer *responseData,
                                                              const QELNtpTime *responseTime, QELBool persist)
{
    (void)responseTime;
    QELBool changedStore = QEL_FALSE;
    if (changed == nullptr) {
        changed = &changedStore;
    }
    *changed = QEL_FALSE;
    if (PRESReaderQueueVirtualWriter_isUnknownSn(sn)) {
        return QEL_TRUE;
    }
    if (!self->intervalListsCreated) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    QELBool added = QEL_FALSE;
    if (virtualReader != nullptr && virtualReader->databaseConnection != nullptr) {
        if (!PRESReaderQueueVirtualWriter_addToList(&self->persistAppAckIntervals, &added, sn, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual sequence number to persist app ack interval list");
            return QEL_FALSE;
        }
        if (added && persist && !PRESReaderQueueVirtualWriter_persistUpdate(virtualReader, self, __func__)) {
            return QEL_FALSE;
        }
    }
    if (!PRESReaderQueueVirtualWriter_isWaiting(self)) {
        if (!PRESReaderQueueVirtualWriter_addToList(&self->appAckIntervals, &added, sn, responseData)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual sequence number to ack interval list");
            return QEL_FALSE;
        }
        *changed = added;
        if (added) {
            PRESReaderQueueVirtualWriter_prepareAppAck(self);
        }
        return QEL_TRUE;
    }
    if (!PRESReaderQueueVirtualWriter_addToList(&self->pendingAppAckIntervals, &added, sn, responseData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual sequence number to pending ack interval list");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(PRESReaderQueueVirtualWriter *self, QELBool *changed,
                                                               PRESReaderQueueVirtualReader *virtualReader,
                                                               const REDASequenceNumber *firstSn,
                                                               const REDASequenceNumber *lastSn,
                                                               const REDABuffer *responseData,
                                                               const QELNtpTime *responseTime)
{
    (void)responseTime;
    QELBool changedStore = QEL_FALSE;
    if (changed == nullptr) {
        changed = &changedStore;
    }
    *changed = QEL_FALSE;
    if (!self->intervalListsCreated) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    /* A reversed interval must not reach any list, the durable one included. */
    if (REDASequenceNumber_compare(firstSn, lastSn) > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "startSn > endSn");
        return QEL_FALSE;
    }
    QELBool added = QEL_FALSE;
    if (virtualReader != nullptr && virtualReader->databaseConnection != nullptr) {
        if (!REDASequenceNumberIntervalList_assertInterval(&self->persistAppAckIntervals, &added, firstSn, lastSn,
                                                           nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s,
                    "virtual sequence number interval to persist ack interval list");
            return QEL_FALSE;
        }
        if (added && !PRESReaderQueueVirtualWriter_persistUpdate(virtualReader, self, __func__)) {
            return QEL_FALSE;
        }
    }
    const REDABuffer *data = self->appAckIntervals.userDataPool != nullptr ? responseData : nullptr;
    if (!PRESReaderQueueVirtualWriter_isWaiting(self)) {
        if (!REDASequenceNumberIntervalList_assertInterval(&self->appAckIntervals, &added, firstSn, lastSn, data,
                                                           nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "sequence number interval to ack interval list");
            return QEL_FALSE;
        }
        *changed = added;
        if (added) {
            PRESReaderQueueVirtualWriter_prepareAppAck(self);
        }
        return QEL_TRUE;
    }
    if (!REDASequenceNumberIntervalList_assertInterval(&self->pendingAppAckIntervals, &added, firstSn, lastSn, data,
                                                       nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s,
                "virtual sequence number interval to pending ack interval list");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESReaderQueueVirtualWriterList_movePendingAppAckToAppAckList(PRESReaderQueueVirtualWriterList *self,
                                                                       QELBool *changed,
                                                                       PRESReaderQueueVirtualReader *virtualReader,
                                                                       PRESReaderQueueVirtualWriter *virtualWriter)
{
    (void)self;
    QELBool changedStore = QEL_FALSE;
    if (changed == nullptr) {
        changed = &changedStore;
    }
    *changed = QEL_FALSE;
    if (!REDASequenceNumberIntervalList_merge(&virtualWriter->appAckIntervals, changed,
                                              &virtualWriter->pendingAppAckIntervals)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "merge sequence number interval lists");
        return QEL_FALSE;
    }
    if (*changed) {
        uint64_t count = REDASequenceNumberIntervalList_getSequenceNumberCount(&virtualWriter->pendingAppAckIntervals);
        virtualWriter->lastMovedCount = count > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)count;
        PRESReaderQueueVirtualWriter_prepareAppAck(virtualWriter);
        if (virtualReader != nullptr && virtualReader->databaseConnection != nullptr) {
            PRESReaderQueueVirtualWriter_persistUpdate(virtualReader, virtualWriter, __func__);
        }
    }
    REDASequenceNumberIntervalList_clear(&virtualWriter->pendingAppAckIntervals);
    return QEL_TRUE;
}

void PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(PRESReaderQueueVirtualWriterList *self,
                                                              MIGRtpsAppAck *appAck)
{
    for (MIGRtpsAppAckPerVirtualWriter *entry = MIGRtpsAppAck_getFirstVirtualWriter(appAck); entry != nullptr;
         entry = MIGRtpsAppAck_getNextVirtualWriter(appAck)) {
        PRESReaderQueueVirtualWriter *writer =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(self, &entry->virtualGuid);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "unknown virtual writer");
            continue;
        }
        writer->waitingForAppAckConf = QEL_TRUE;
    }
}

QELBool PRESReaderQueueVirtualWriterList_confirmAcknowledgement(PRESReaderQueueVirtualWriterList *self,
                                                                REDAInlineList *confirmedWriters,
                                                                PRESReaderQueueVirtualReader *virtualReader,
                                                                const MIGRtpsGuid *physicalWriterGuid,
                                                                MIGRtpsAppAck *appAckConf,
                                                                const REDASequenceNumber *releaseSn)
{
    while (REDAInlineList_getFirst(confirmedWriters) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(confirmedWriters));
    }
    for (MIGRtpsAppAckPerVirtualWriter *entry = MIGRtpsAppAck_getFirstVirtualWriter(appAckConf); entry != nullptr;
         entry = MIGRtpsAppAck_getNextVirtualWriter(appAckConf)) {
        PRESReaderQueueVirtualWriter *writer =
            PRESReaderQueueVirtualWriterList_findVirtualWriter(self, &entry->virtualGuid);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "unknown virtual writer");
            return QEL_FALSE;
        }
        PRESReaderQueuePhysicalWriter *physical =
            PRESReaderQueueVirtualWriter_findPhysicalWriter(writer, physicalWriterGuid);
        if (physical == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "unknown physical remote writer");
            return QEL_FALSE;
        }
        if (!physical->appAckEntryInUse) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "unexpected acknowledgment from non reliable writer");
            return QEL_TRUE;
        }
        const uint32_t epoch = entry->ackCount;
        if (epoch > writer->appAckEpoch) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "incorrect epoch received");
            return QEL_TRUE;
        }
        if (epoch != physical->appAckEntry.ackCount || physical->appAckEntry.node.list == nullptr) {
            continue;
        }
        MIGRtpsAppAckPerVirtualWriter_unlink(&physical->appAckEntry);
        if (physical->appAckNode.node.list == &writer->pendingAppAckWriters) {
            REDAInlineList_removeNodeEA(&physical->appAckNode.node);
        }
        if (REDAInlineList_getSize(&writer->pendingAppAckWriters) > 0) {
            continue;
        }
        writer->waitingForAppAckConf = QEL_FALSE;
        /* The writers hold the response data up to releaseSn: later APP_ACKs need not carry it again. */
        if (releaseSn != nullptr) {
            REDASequenceNumberIntervalList_releaseUserDataUpTo(&writer->appAckIntervals, releaseSn);
        }
        QELBool changed = QEL_FALSE;
        if (!PRESReaderQueueVirtualWriterList_movePendingAppAckToAppAckList(self, &changed, virtualReader, writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "move pending app ack samples to app ack list");
        } else if (changed) {
            writer->confirmationNode.owner = writer;
            if (writer->confirmationNode.node.list != nullptr) {
                REDAInlineList_removeNodeEA(&writer->confirmationNode.node);
            }
            REDAInlineList_addNodeToBackEA(confirmedWriters, &writer->confirmationNode.node);
        }
    }
    return QEL_TRUE;
}
