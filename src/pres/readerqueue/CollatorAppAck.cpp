#include <stddef.h>
#include <string.h>

#include "osapi/Clock.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESReaderQueueVirtualWriter *PRESCstReaderCollatorAppAck_writer(PRESCstReaderCollator *self,
                                                                 PRESReaderQueueVirtualWriter *virtualWriter,
                                                                 const MIGRtpsGuid *virtualGuid)
{
    if (virtualWriter == nullptr && self->virtualWriterList != nullptr) {
        virtualWriter = PRESReaderQueueVirtualWriterList_findVirtualWriter(self->virtualWriterList, virtualGuid);
    }
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "virtual writer for guid");
    }
    return virtualWriter;
}

/* The time a kept response expires: now plus the keep duration, the fraction carrying into the seconds. */
QELBool PRESCstReaderCollatorAppAck_responseTime(PRESCstReaderCollator *self, QELNtpTime *time)
{
    if (self->property.maxAppAckResponseLength <= 0 || self->participantClock == nullptr ||
        !self->participantClock->getTime(self->participantClock, time)) {
        return QEL_FALSE;
    }
    const QELNtpTime &delay = self->property.appAckResponseDelay;
    uint32_t frac = time->frac + delay.frac;
    time->sec = (int32_t)((int64_t)time->sec + delay.sec + (frac < time->frac ? 1 : 0));
    time->frac = frac;
    return QEL_TRUE;
}

PRESCstReaderCollatorRemoteWriterQueue *PRESCstReaderCollatorAppAck_queueOfNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
        reinterpret_cast<char *>(node) - offsetof(PRESCstReaderCollatorRemoteWriterQueue, physicalWriterNode));
}

} // namespace

PRESReaderQueueVirtualWriterList *PRESCstReaderCollator_getVirtualWriterList(const PRESCstReaderCollator *self)
{
    return self->virtualWriterList;
}

void PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(PRESCstReaderCollator *self,
                                                                     PRESReaderQueueVirtualWriter *virtualWriter,
                                                                     uint32_t count)
{
    bool reached = false;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->physicalWriters); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueuePhysicalWriter_fromNode(node);
        if (!physical->appAckEntryInUse) {
            continue;
        }
        for (REDAInlineListNode *queueNode = REDAInlineList_getFirst(&physical->queueList); queueNode != nullptr;
             queueNode = queueNode->next) {
            PRESCstReaderCollatorRemoteWriterQueue *queue = PRESCstReaderCollatorAppAck_queueOfNode(queueNode);
            if (queue->excludedFromAppAck || queue->collator == nullptr) {
                continue;
            }
            PRESCstReaderCollator *owner = queue->collator;
            const int32_t threshold = owner->property.samplesPerAppAck;
            /* A count beyond the threshold only fills it: one APP_ACK per pass. */
            if ((uint32_t)threshold < count) {
                queue->ackedSampleCount = (uint32_t)threshold;
            } else {
                queue->ackedSampleCount += count;
            }
            if ((int32_t)queue->ackedSampleCount >= threshold) {
                queue->ackedSampleCount = 0;
                reached = true;
                if (queue->appAckNode.list == nullptr) {
                    REDAInlineList_addNodeToBackEA(&owner->appAckQueues, &queue->appAckNode);
                }
            }
        }
    }
    if (reached && self->hasListener && self->listener != nullptr && self->listener->sendAppAck != nullptr) {
        PRESReaderQueueAvailabilityListener *listener =
            const_cast<PRESReaderQueueAvailabilityListener *>(self->listener);
        if (!listener->sendAppAck(listener, self->listenerParam, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "sent AppAck message");
        }
    }
}

QELBool PRESCstReaderCollator_acknowledgeVirtualSample(PRESCstReaderCollator *self, QELBool *newlyAcknowledged,
                                                       PRESReaderQueueVirtualWriter *virtualWriter,
                                                       const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *sn,
                                                       const void *responseData, int32_t responseLength)
{
    *newlyAcknowledged = QEL_FALSE;
    virtualWriter = PRESCstReaderCollatorAppAck_writer(self, virtualWriter, virtualGuid);
    if (virtualWriter == nullptr) {
        return QEL_FALSE;
    }
    QELNtpTime time;
    REDABuffer response = {responseLength, static_cast<char *>(const_cast<void *>(responseData))};
    const QELBool keep = PRESCstReaderCollatorAppAck_responseTime(self, &time);
    QELBool changed = QEL_FALSE;
    if (!PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(
            virtualWriter, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), &changed, sn,
            keep && responseData != nullptr ? &response : nullptr, keep ? &time : nullptr, QEL_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "acknowledge virtual sample on virtual writer");
        return QEL_FALSE;
    }
    if (changed && self->property.samplesPerAppAck != -1) {
        PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(self, virtualWriter, 1);
    }
    PRESReaderQueueVirtualWriter_deleteReadSequenceNumber(virtualWriter, sn);
    *newlyAcknowledged = changed;
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_acknowledgeVirtualSamples(
    PRESCstReaderCollator *self, PRESReaderQueueVirtualWriter *virtualWriter, const MIGRtpsGuid *virtualGuid,
    const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn, const REDABuffer *responseData)
{
    virtualWriter = PRESCstReaderCollatorAppAck_writer(self, virtualWriter, virtualGuid);
    if (virtualWriter == nullptr) {
        return QEL_FALSE;
    }
    QELNtpTime time;
    const QELBool keep = PRESCstReaderCollatorAppAck_responseTime(self, &time);
    QELBool changed = QEL_FALSE;
    if (!PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(
            virtualWriter, &changed, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), firstSn, lastSn,
            keep ? responseData : nullptr, keep ? &time : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "acknowledge virtual samples on virtual writer");
        return QEL_FALSE;
    }
    if (changed && self->property.samplesPerAppAck != -1) {
        PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(
            self, virtualWriter, PRESReaderQueue_countSequenceNumbers(firstSn, lastSn));
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_confirmAppAck(PRESCstReaderCollator *self, const MIGRtpsGuid *physicalWriterGuid,
                                            MIGRtpsAppAck *appAckConf, const REDASequenceNumber *releaseSn)
{
    if (self->virtualWriterList == nullptr) {
        return QEL_FALSE;
    }
    REDAInlineList confirmed;
    memset(&confirmed, 0, sizeof(confirmed));
    if (!PRESReaderQueueVirtualWriterList_confirmAcknowledgement(
            self->virtualWriterList, &confirmed, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader),
            physicalWriterGuid, appAckConf, releaseSn)) {
        return QEL_FALSE;
    }
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&confirmed)) != nullptr) {
        PRESReaderQueueVirtualWriter *writer =
            static_cast<PRESReaderQueueVirtualWriter *>(reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner);
        if (self->property.samplesPerAppAck != -1 && writer != nullptr) {
            PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(self, writer, writer->lastMovedCount);
        }
        REDAInlineList_removeNodeEA(node);
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_getAppAckToSend(PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                              MIGRtpsAppAck *appAck)
{
    PRESCstReaderCollator *collator = remoteWriterQueue->collator;
    if (collator != nullptr && collator->virtualWriterList != nullptr) {
        PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(collator->virtualWriterList,
                                                                 &remoteWriterQueue->appAckState);
    }
    memcpy(appAck, &remoteWriterQueue->appAckState, sizeof(*appAck));
    return QEL_TRUE;
}

void PRESCstReaderCollator_finalizeVirtualReaderOdbc(PRESCstReaderCollator *self)
{
    if (self->virtualReader != nullptr) {
        PRESReaderQueueVirtualReader_finalizeOdbc(static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader));
    }
}
