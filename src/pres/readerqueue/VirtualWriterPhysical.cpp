#include <string.h>

#include "mig/WriterInfo.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* Whether a physical writer's role counts toward the writer's required groups at all. */
QELBool PRESReaderQueueVirtualWriter_roleCounts(const PRESReaderQueueVirtualWriter *self, const char *roleName)
{
    return roleName != nullptr && self->requiredEndpointGroups.length > 0 &&
           !PRESReaderQueue_isZeroTime(self->list->property.endpointAvailabilityWaitingTime);
}

/* Adds delta to the remaining quorum of every group of that role; whether every quorum is now met. */
QELBool PRESReaderQueueVirtualWriter_adjustQuorum(PRESReaderQueueVirtualWriter *self, const char *roleName,
                                                  int32_t delta)
{
    QELBool satisfied = QEL_TRUE;
    for (int32_t i = 0; i < self->requiredEndpointGroups.length; ++i) {
        PRESNamedValue &group = self->requiredEndpointGroups.elements[i];
        if (group.name != nullptr && strcmp(group.name, roleName) == 0) {
            group.value += delta;
        }
        if (group.value > 0) {
            satisfied = QEL_FALSE;
        }
    }
    return satisfied;
}

inline QELBool PRESReaderQueue_isUnknownSn(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

inline QELBool PRESReaderQueue_less(const REDASequenceNumber &left, const REDASequenceNumber &right)
{
    return REDASequenceNumber_compare(&left, &right) < 0;
}

} // namespace

int PRESReaderQueueVirtualWriter_compare(const void *left, const void *right)
{
    return REDAOrderedDataType_compareQuadPointer(left, right);
}

int PRESReaderQueuePhysicalWriter_compare(const void *left, const void *right)
{
    return REDAOrderedDataType_compareQuadPointer(left, right);
}

QELBool PRESReaderQueueVirtualWriter_isGroupOfWriter(const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid)
{
    const uint32_t kWriterGroupKind = 0x08u;
    return memcmp(&virtualGuid->prefix, &writerGuid->prefix, sizeof(virtualGuid->prefix)) == 0 &&
                   virtualGuid->objectId != writerGuid->objectId && (virtualGuid->objectId & 0x3Fu) == kWriterGroupKind
               ? QEL_TRUE
               : QEL_FALSE;
}

PRESReaderQueuePhysicalWriter *PRESReaderQueueVirtualWriter_findPhysicalWriter(PRESReaderQueueVirtualWriter *self,
                                                                               const MIGRtpsGuid *writerGuid)
{
    REDASkiplistNode *node = REDASkiplist_findNode(&self->physicalWriters, writerGuid);
    return PRESReaderQueuePhysicalWriter_fromNode(node);
}

PRESReaderQueuePhysicalWriter *PRESReaderQueueVirtualWriter_assertPhysicalWriter(
    PRESReaderQueueVirtualWriter *self, int32_t *failReason, QELBool *existed, MIGRtpsAppAck *appAck,
    const MIGRtpsGuid *writerGuid, const char *roleName, void *remoteWriterRecord, int32_t remoteReliabilityKind,
    void *callerWord, const REDASequenceNumber *physicalSnReference, void *commitValue)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueuePhysicalWriter *writer = PRESReaderQueueVirtualWriter_findPhysicalWriter(self, writerGuid);
    if (failReason != nullptr) {
        *failReason = PRES_READER_QUEUE_FAIL_REASON_ERROR;
    }
    if (writer != nullptr) {
        if (existed != nullptr) {
            *existed = QEL_TRUE;
        }
        return writer;
    }
    writer = static_cast<PRESReaderQueuePhysicalWriter *>(REDAFastBufferPool_getBuffer(list->physicalWriterPool, -1));
    if (writer == nullptr) {
        if (failReason != nullptr) {
            *failReason = PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "physical writer");
        return nullptr;
    }
    memset(writer, 0, sizeof(*writer));
    writer->guid = *writerGuid;
    writer->physicalSnReference = physicalSnReference;
    writer->remoteWriterRecord = remoteWriterRecord;
    writer->virtualWriter = self;
    writer->callerWord = callerWord;
    writer->commitValue = commitValue;
    writer->roleName = roleName;
    writer->bestEffort = remoteReliabilityKind < PRES_READER_QUEUE_RELIABILITY_RELIABLE ||
                         list->property.reliabilityKind == PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    writer->appAckNode.owner = writer;
    /*
     * Until a writer-info list says otherwise: a HIGHEST_OFFERED subscriber's writer below GROUP access will name no
     * writer the subscriber has not matched; any other record waits for its writer's list.
     */
    writer->allWritersKnown = PRESReaderQueueVirtualWriterList_isBelowGroupWriter(list, writerGuid);
    if (PRESReaderQueueVirtualWriter_roleCounts(self, roleName)) {
        QELBool satisfied = PRESReaderQueueVirtualWriter_adjustQuorum(self, roleName, -1);
        if (!self->endpointAvailable && satisfied) {
            self->endpointAvailable = QEL_TRUE;
            self->dataAvailable = QEL_FALSE;
            PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(list, self);
            PRESReaderQueueVirtualWriter_startDataWait(self);
        }
        self->quorumSatisfied = satisfied;
    }
    if (self->intervalListsCreated && appAck != nullptr) {
        writer->appAckEntryInUse = QEL_TRUE;
        MIGRtpsAppAckPerVirtualWriter_initializeWithAcknowledgedIntervals(&writer->appAckEntry, &self->virtualGuid,
                                                                          &self->appAckIntervals, self->appAckEpoch);
        MIGRtpsAppAck_addVirtualWriter(appAck, &writer->appAckEntry);
        if (REDASequenceNumberIntervalList_getFirstInterval(&self->appAckIntervals) != nullptr) {
            REDAInlineList_addNodeToBackEA(&self->pendingAppAckWriters, &writer->appAckNode.node);
        } else {
            MIGRtpsAppAckPerVirtualWriter_unlink(&writer->appAckEntry);
        }
    }
    QELBool alreadyThere = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->physicalWriters, &alreadyThere, &writer->guid, 0, 0) == nullptr ||
        alreadyThere) {
        if (writer->appAckNode.node.list != nullptr) {
            REDAInlineList_removeNodeEA(&writer->appAckNode.node);
        }
        REDAFastBufferPool_returnBuffer(list->physicalWriterPool, writer);
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "physical writer");
        return nullptr;
    }
    if (existed != nullptr) {
        *existed = QEL_FALSE;
    }
    return writer;
}

void PRESReaderQueueVirtualWriter_removePhysicalWriter(PRESReaderQueueVirtualWriter *self,
                                                       const MIGRtpsGuid *writerGuid)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueuePhysicalWriter *writer = PRESReaderQueueVirtualWriter_findPhysicalWriter(self, writerGuid);
    if (writer == nullptr) {
        return;
    }
    if (PRESReaderQueueVirtualWriter_roleCounts(self, writer->roleName)) {
        QELBool satisfied = PRESReaderQueueVirtualWriter_adjustQuorum(self, writer->roleName, +1);
        if (!satisfied && self->quorumSatisfied) {
            PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(list, self);
            PRESReaderQueueVirtualWriter_startEndpointWait(self);
        }
        self->quorumSatisfied = satisfied;
    }
    if (writer->appAckEntryInUse && writer->appAckNode.node.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->appAckNode.node);
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->physicalWriters, writerGuid);
    REDASkiplist_deleteNode(&self->physicalWriters, node);
    REDAFastBufferPool_returnBuffer(list->physicalWriterPool, writer);
}

void PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(PRESReaderQueueVirtualWriter *self,
                                                                     PRESReaderQueuePhysicalWriter *physicalWriter,
                                                                     const MIGRtpsVirtualWriterInfo *virtualWriterEntry,
                                                                     const REDASequenceNumber *lastAvailableVirtualSn)
{
    (void)self;
    REDASequenceNumber &r = physicalWriter->receivedVirtualSn;
    REDASequenceNumber &a = physicalWriter->announcedVirtualSn;
    const REDASequenceNumber &f = virtualWriterEntry->lastReceivedVirtualSn;
    const REDASequenceNumber &l = virtualWriterEntry->lastAvailableVirtualSn;
    const REDASequenceNumber &p = virtualWriterEntry->lastAvailableRtpsSn;
    if (PRESReaderQueue_isUnknownSn(l)) {
        if (PRESReaderQueue_less(r, a)) {
            r = a;
        }
        return;
    }
    if (PRESReaderQueue_less(r, f)) {
        r = f;
        REDASequenceNumber_minusminus(&r);
    }
    a = l;
    if (!PRESReaderQueue_isUnknownSn(p) && physicalWriter->physicalSnReference != nullptr &&
        PRESReaderQueue_less(p, *physicalWriter->physicalSnReference) && PRESReaderQueue_less(r, a)) {
        r = l;
    }
    if (PRESReaderQueue_less(a, r)) {
        a = r;
    }
    if (!PRESReaderQueue_less(r, a) && PRESReaderQueue_less(r, *lastAvailableVirtualSn)) {
        r = *lastAvailableVirtualSn;
        a = *lastAvailableVirtualSn;
    }
    physicalWriter->availableVirtualSn = *lastAvailableVirtualSn;
}
