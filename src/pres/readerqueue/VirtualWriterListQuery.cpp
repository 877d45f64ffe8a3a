#include <string.h>

#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESReaderQueueVirtualWriter *PRESReaderQueueVirtualWriterList_writerAt(REDASkiplistNode *node)
{
    return PRESReaderQueueVirtualWriter_fromNode(node);
}

/* Unlinks a node only from the given list. */
void PRESReaderQueueVirtualWriterList_unlinkFrom(REDAInlineList *list, REDAInlineListNode *node)
{
    if (node->list == list) {
        REDAInlineList_removeNodeEA(node);
    }
}

} // namespace

PRESReaderQueueVirtualWriter *PRESReaderQueueVirtualWriterList_findVirtualWriter(PRESReaderQueueVirtualWriterList *self,
                                                                                 const MIGRtpsGuid *virtualGuid)
{
    return PRESReaderQueueVirtualWriterList_writerAt(REDASkiplist_findNode(&self->virtualWriters, virtualGuid));
}

PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstVirtualWriter(PRESReaderQueueVirtualWriterList *self)
{
    self->iterationPosition = REDASkiplist_getFirstNode(&self->virtualWriters);
    return PRESReaderQueueVirtualWriterList_writerAt(self->iterationPosition);
}

PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getNextVirtualWriter(PRESReaderQueueVirtualWriterList *self)
{
    if (self->iterationPosition != nullptr) {
        self->iterationPosition = REDASkiplistNode_getNext(self->iterationPosition);
    }
    return PRESReaderQueueVirtualWriterList_writerAt(self->iterationPosition);
}

QELBool PRESReaderQueueVirtualWriterList_assertRemoteWriter(PRESReaderQueueVirtualWriterList *self,
                                                            const MIGRtpsGuid *remoteWriterGuid)
{
    if (!self->remoteWritersInitialized) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (REDASkiplist_findNode(&self->remoteWriters, remoteWriterGuid) != nullptr) {
        return QEL_TRUE;
    }
    MIGRtpsGuid *guid = static_cast<MIGRtpsGuid *>(REDAFastBufferPool_getBuffer(self->remoteWriterPool, -1));
    if (guid == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "remote writer");
        return QEL_FALSE;
    }
    *guid = *remoteWriterGuid;
    QELBool existed = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->remoteWriters, &existed, guid, 0, 0) == nullptr || existed) {
        REDAFastBufferPool_returnBuffer(self->remoteWriterPool, guid);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "remote writer");
        return QEL_FALSE;
    }
    ++self->remoteWriterChangeCount;
    return QEL_TRUE;
}

void PRESReaderQueueVirtualWriterList_removeRemoteWriter(PRESReaderQueueVirtualWriterList *self,
                                                         const MIGRtpsGuid *remoteWriterGuid)
{
    if (!self->remoteWritersInitialized) {
        return;
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->remoteWriters, remoteWriterGuid);
    if (node == nullptr) {
        return;
    }
    void *guid = node->userData;
    REDASkiplist_deleteNode(&self->remoteWriters, node);
    REDAFastBufferPool_returnBuffer(self->remoteWriterPool, guid);
    ++self->remoteWriterChangeCount;
}

QELBool PRESReaderQueueVirtualWriterList_hasRemoteWriter(const PRESReaderQueueVirtualWriterList *self,
                                                         const MIGRtpsGuid *remoteWriterGuid)
{
    return self->remoteWritersInitialized && REDASkiplist_findNode(&self->remoteWriters, remoteWriterGuid) != nullptr;
}

QELBool PRESReaderQueueVirtualWriterList_isBelowGroupWriter(const PRESReaderQueueVirtualWriterList *self,
                                                            const MIGRtpsGuid *remoteWriterGuid)
{
    return self->property.accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_HIGHEST_OFFERED &&
           self->remoteWritersInitialized && !PRESReaderQueueVirtualWriterList_hasRemoteWriter(self, remoteWriterGuid);
}

QELBool PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(PRESReaderQueueVirtualWriterList *self,
                                                                  PRESReaderQueueVirtualWriter *virtualWriter,
                                                                  const REDASequenceNumber *sn)
{
    QELBool present = QEL_FALSE;
    REDASequenceNumberInterval *interval = nullptr;
    if (virtualWriter->intervalListsCreated) {
        interval = virtualWriter->readSampleIntervals.ordered
                       ? REDASequenceNumberIntervalList_assertOrderedSequenceNumberWithUserData(
                             &virtualWriter->readSampleIntervals, &present, sn, nullptr, nullptr)
                       : REDASequenceNumberIntervalList_assertExplicitSequenceNumberWithUserData(
                             &virtualWriter->readSampleIntervals, &present, sn, nullptr, nullptr);
    }
    if (interval == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "read sequence number to interval list");
        return QEL_FALSE;
    }
    if (virtualWriter->readNode.node.list == nullptr) {
        virtualWriter->readNode.owner = virtualWriter;
        REDAInlineList_addNodeToBackEA(&self->readWriters, &virtualWriter->readNode.node);
    }
    return QEL_TRUE;
}

void PRESReaderQueueVirtualWriter_deleteReadSequenceNumber(PRESReaderQueueVirtualWriter *self,
                                                           const REDASequenceNumber *sn)
{
    if (self->intervalListsCreated) {
        REDASequenceNumberIntervalList_deleteSequenceNumber(&self->readSampleIntervals, sn);
    }
}

void PRESReaderQueueVirtualWriterList_removeReadWriter(PRESReaderQueueVirtualWriterList *self,
                                                       PRESReaderQueueVirtualWriter *virtualWriter)
{
    PRESReaderQueueVirtualWriterList_unlinkFrom(&self->readWriters, &virtualWriter->readNode.node);
}

QELNtpTime *PRESReaderQueueVirtualWriterList_getEndpointAvailabilityWaitTime(PRESReaderQueueVirtualWriterList *self)
{
    return &self->property.endpointAvailabilityWaitingTime;
}

QELNtpTime *PRESReaderQueueVirtualWriterList_getDataAvailabilityWaitTime(PRESReaderQueueVirtualWriterList *self)
{
    return &self->property.dataAvailabilityWaitingTime;
}

/* The waiting node is each record's first field. */
PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(PRESReaderQueueVirtualWriterList *self)
{
    return reinterpret_cast<PRESReaderQueueVirtualWriter *>(REDAInlineList_getFirst(&self->endpointWaitingWriters));
}

PRESReaderQueueVirtualWriter *
PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(PRESReaderQueueVirtualWriterList *self)
{
    return reinterpret_cast<PRESReaderQueueVirtualWriter *>(REDAInlineList_getFirst(&self->dataWaitingWriters));
}

PRESReaderQueueVirtualSample *
PRESReaderQueueVirtualWriterList_getFirstWaitingVirtualSample(PRESReaderQueueVirtualWriterList *self)
{
    return reinterpret_cast<PRESReaderQueueVirtualSample *>(REDAInlineList_getFirst(&self->waitingVirtualSamples));
}

void PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(PRESReaderQueueVirtualWriterList *self,
                                                                  PRESReaderQueueVirtualWriter *virtualWriter)
{
    PRESReaderQueueVirtualWriterList_unlinkFrom(&self->endpointWaitingWriters, &virtualWriter->waitingNode);
}

void PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(PRESReaderQueueVirtualWriterList *self,
                                                              PRESReaderQueueVirtualWriter *virtualWriter)
{
    PRESReaderQueueVirtualWriterList_unlinkFrom(&self->dataWaitingWriters, &virtualWriter->waitingNode);
}

void PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(PRESReaderQueueVirtualWriterList *self,
                                                                 PRESReaderQueueVirtualSample *virtualSample)
{
    PRESReaderQueueVirtualWriterList_unlinkFrom(&self->waitingVirtualSamples, &virtualSample->waitingNode);
}
