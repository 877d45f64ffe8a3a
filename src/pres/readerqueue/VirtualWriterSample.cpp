#include <string.h>

#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

inline int PRESReaderQueueVirtualSample_order(const REDASequenceNumber &left, const REDASequenceNumber &right)
{
    return REDASequenceNumber_compare(&left, &right);
}

void PRESReaderQueueVirtualWriter_raise(REDASequenceNumber &value, const REDASequenceNumber &floor)
{
    if (PRESReaderQueueVirtualSample_order(value, floor) < 0) {
        value = floor;
    }
}

/* Whether the sample may be committed without waiting for the samples before it. */
QELBool PRESReaderQueueVirtualWriter_isSampleAvailable(PRESReaderQueueVirtualWriter *self, const REDASequenceNumber &sn)
{
    if (PRESReaderQueue_isZeroTime(self->list->property.dataAvailabilityWaitingTime)) {
        return QEL_TRUE;
    }
    REDASequenceNumber next = self->lastCommittedVirtualSn;
    REDASequenceNumber_plusplus(&next);
    if (PRESReaderQueueVirtualSample_order(sn, next) <= 0) {
        return QEL_TRUE;
    }
    REDASequenceNumber previous = sn;
    REDASequenceNumber_minusminus(&previous);
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->physicalWriters); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        if (PRESReaderQueueVirtualSample_order(PRESReaderQueuePhysicalWriter_fromNode(node)->receivedVirtualSn,
                                               previous) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

} // namespace

int PRESReaderQueueVirtualSample_compare(const void *left, const void *right)
{
    return REDASequenceNumber_compare(static_cast<const REDASequenceNumber *>(left),
                                      static_cast<const REDASequenceNumber *>(right));
}

PRESReaderQueueVirtualSample *PRESReaderQueueVirtualWriter_assertVirtualSample(
    PRESReaderQueueVirtualWriter *self, int32_t *failReason, QELBool *existed,
    PRESReaderQueuePhysicalWriter **physicalWriterOut, MIGRtpsAppAck *appAck, const REDASequenceNumber *virtualSn,
    void *physicalSample, const MIGRtpsGuid *writerGuid, const char *roleName, void *remoteWriterRecord,
    int32_t remoteReliabilityKind, void *callerWord, const REDASequenceNumber *physicalSnReference, void *commitValue)
{
    int32_t reasonStore = 0;
    if (failReason == nullptr) {
        failReason = &reasonStore;
    }
    *failReason = PRES_READER_QUEUE_FAIL_REASON_ERROR;
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
        self, failReason, nullptr, appAck, writerGuid, roleName, remoteWriterRecord, remoteReliabilityKind, callerWord,
        physicalSnReference, commitValue);
    if (physical == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "physical writer");
        return nullptr;
    }
    if (physicalWriterOut != nullptr) {
        *physicalWriterOut = physical;
    }
    PRESReaderQueueVirtualWriter_raise(physical->receivedVirtualSn, *virtualSn);
    PRESReaderQueueVirtualWriter_raise(physical->announcedVirtualSn, *virtualSn);
    PRESReaderQueueVirtualWriter_raise(physical->availableVirtualSn, *virtualSn);
    if (PRESReaderQueueVirtualSample_order(physical->announcedVirtualSn, physical->receivedVirtualSn) <= 0 &&
        PRESReaderQueueVirtualSample_order(physical->receivedVirtualSn, physical->availableVirtualSn) < 0) {
        physical->receivedVirtualSn = physical->availableVirtualSn;
        physical->announcedVirtualSn = physical->availableVirtualSn;
    }
    PRESReaderQueueVirtualSample *sample =
        PRESReaderQueueVirtualSample_fromNode(REDASkiplist_findNode(&self->virtualSamples, virtualSn));
    if (sample != nullptr) {
        if (existed != nullptr) {
            *existed = QEL_TRUE;
        }
        if (sample->physicalSampleCount < list->property.maxPhysicalSamplesPerVirtualSample) {
            sample->physicalSamples[sample->physicalSampleCount++] = physicalSample;
            return sample;
        }
        *failReason = PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "physical sample");
        return nullptr;
    }
    sample = static_cast<PRESReaderQueueVirtualSample *>(REDAFastBufferPool_getBuffer(list->virtualSamplePool, -1));
    void **array = static_cast<void **>(REDAFastBufferPool_getBuffer(list->physicalSampleArrayPool, -1));
    if (sample == nullptr || array == nullptr) {
        if (sample != nullptr) {
            REDAFastBufferPool_returnBuffer(list->virtualSamplePool, sample);
        }
        if (array != nullptr) {
            REDAFastBufferPool_returnBuffer(list->physicalSampleArrayPool, array);
        }
        *failReason = PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_GET_s, "virtual sample");
        return nullptr;
    }
    memset(sample, 0, sizeof(*sample));
    if (existed != nullptr) {
        *existed = QEL_FALSE;
    }
    sample->virtualSn = *virtualSn;
    sample->physicalSamples = array;
    sample->physicalSamples[0] = physicalSample;
    sample->physicalSampleCount = 1;
    sample->virtualWriter = self;
    sample->commitValue = commitValue;
    QELBool alreadyThere = QEL_FALSE;
    if (REDASkiplist_assertNodeEA(&self->virtualSamples, &alreadyThere, &sample->virtualSn, 0, 0) == nullptr ||
        alreadyThere) {
        REDAFastBufferPool_returnBuffer(list->physicalSampleArrayPool, array);
        REDAFastBufferPool_returnBuffer(list->virtualSamplePool, sample);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual sample");
        return nullptr;
    }
    sample->available = PRESReaderQueueVirtualWriter_isSampleAvailable(self, *virtualSn);
    if (!sample->available && !PRESReaderQueue_isInfiniteTime(list->property.dataAvailabilityWaitingTime)) {
        REDAInlineList_addNodeToBackEA(&list->waitingVirtualSamples, &sample->waitingNode);
        if (list->listenerPresent && (list->listener.postVirtualSampleDataAvailabilityTimeout == nullptr ||
                                      !list->listener.postVirtualSampleDataAvailabilityTimeout(
                                          &list->listener, list->listenerContext, self, sample))) {
            REDAInlineList_removeNodeEA(&sample->waitingNode);
            sample->available = QEL_TRUE;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "virtual sample data availability timeout event");
        }
    }
    return sample;
}

void PRESReaderQueueVirtualWriter_removeVirtualSample(PRESReaderQueueVirtualWriter *self,
                                                      PRESReaderQueueVirtualSample *virtualSample)
{
    PRESReaderQueueVirtualWriterList *list = self->list;
    PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(list, virtualSample);
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->virtualSamples, &virtualSample->virtualSn);
    REDASkiplist_deleteNode(&self->virtualSamples, node);
    REDAFastBufferPool_returnBuffer(list->physicalSampleArrayPool, virtualSample->physicalSamples);
    REDAFastBufferPool_returnBuffer(list->virtualSamplePool, virtualSample);
}

PRESReaderQueueVirtualSample *
PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(PRESReaderQueueVirtualWriter *self)
{
    PRESReaderQueueVirtualSample *sample =
        PRESReaderQueueVirtualSample_fromNode(REDASkiplist_getFirstNode(&self->virtualSamples));
    if (sample == nullptr) {
        return nullptr;
    }
    REDASequenceNumber next = self->lastCommittedVirtualSn;
    REDASequenceNumber_plusplus(&next);
    if (PRESReaderQueueVirtualSample_order(sample->virtualSn, next) <= 0) {
        return sample;
    }
    REDASequenceNumber gapEnd = sample->virtualSn;
    REDASequenceNumber_minusminus(&gapEnd);
    int32_t counted = 0;
    QELBool allBestEffort = QEL_TRUE;
    QELBool allWritersKnown = QEL_TRUE;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->physicalWriters); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        const PRESReaderQueuePhysicalWriter *physical = PRESReaderQueuePhysicalWriter_fromNode(node);
        if (PRESReaderQueueVirtualSample_order(physical->receivedVirtualSn, gapEnd) >= 0) {
            ++counted;
        } else if (PRESReaderQueueVirtualSample_order(physical->receivedVirtualSn, physical->announcedVirtualSn) < 0) {
            /* It announced more than it delivered: the gap may still be filled. */
            return nullptr;
        }
        if (!physical->bestEffort) {
            allBestEffort = QEL_FALSE;
        }
        if (!physical->allWritersKnown) {
            allWritersKnown = QEL_FALSE;
        }
    }
    if (!self->endpointAvailable) {
        return nullptr;
    }
    /* Every writer is past the gap and no writer outside the list can fill it: nobody ever will. */
    if (counted == self->physicalWriters.nodeCount && (allBestEffort || allWritersKnown)) {
        return sample;
    }
    if (sample->available && self->dataAvailable) {
        return sample;
    }
    return nullptr;
}
