#include <string.h>

#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESReaderQueueVirtualWriter *PsAppAck_writer(PRESPsReaderQueue *self, PRESReaderQueueVirtualWriter *virtualWriter,
                                              const MIGRtpsGuid *virtualGuid)
{
    if (virtualWriter == nullptr && self->virtualWriterList != nullptr) {
        virtualWriter = PRESReaderQueueVirtualWriterList_findVirtualWriter(self->virtualWriterList, virtualGuid);
    }
    return virtualWriter;
}

/* Whether responses are kept, and until when. */
QELBool PsAppAck_responseTime(PRESPsReaderQueue *self, QELNtpTime *time)
{
    return self->property.maxAppAckResponseLength > 0 &&
           PRESReaderQueue_getAppAckResponseTime(self->participantClock, &self->property.appAckResponseDelay, time);
}

/* The counters of the virtual writer's keyless remote writer queues; 1 when one became due an APP_ACK. */
bool PsAppAck_count(PRESReaderQueueVirtualWriter *virtualWriter, uint32_t count)
{
    bool due = false;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->physicalWriters); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueuePhysicalWriter_fromNode(node);
        PRESPsReaderQueueRemoteWriterQueue *writer =
            static_cast<PRESPsReaderQueueRemoteWriterQueue *>(physical->remoteWriterRecord);
        if (physical->isKeyedQueue || writer == nullptr || writer->noAppAckThroughWriter || writer->owner == nullptr) {
            continue;
        }
        PRESPsReaderQueue *owner = writer->owner;
        const uint32_t threshold = (uint32_t)owner->property.samplesPerAppAck;
        /* A count at or past the threshold only fills it: one message per pass. */
        if (count >= threshold) {
            writer->appAckSampleCount = threshold;
        } else {
            writer->appAckSampleCount += count;
        }
        if (writer->appAckSampleCount < threshold) {
            continue;
        }
        virtualWriter->appAckPending = QEL_TRUE;
        writer->appAckSampleCount = 0;
        if (writer->appAckNode.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&owner->appAckQueues, &writer->appAckNode);
        }
        due = true;
    }
    return due;
}

void PsAppAck_notify(PRESPsReaderQueue *self)
{
    if (!self->hasListener || self->listener.sendAppAck == nullptr) {
        return;
    }
    if (!self->listener.sendAppAck(&self->listener, self->listenerParam, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "sent AppAck message");
    }
}

} // namespace

void PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(PRESPsReaderQueue *self,
                                                                 PRESReaderQueueVirtualWriter *virtualWriter,
                                                                 uint32_t count)
{
    if (PsAppAck_count(virtualWriter, count)) {
        PsAppAck_notify(self);
    }
}

QELBool PRESPsReaderQueue_acknowledgeVirtualSample(PRESPsReaderQueue *self, QELBool *changed,
                                                   PRESReaderQueueVirtualWriter *virtualWriter,
                                                   const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *sn,
                                                   const REDABuffer *responseData, QELBool persist)
{
    QELBool changedStore = QEL_FALSE;
    if (changed == nullptr) {
        changed = &changedStore;
    }
    *changed = QEL_FALSE;
    virtualWriter = PsAppAck_writer(self, virtualWriter, virtualGuid);
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "virtual writer for guid");
        return QEL_FALSE;
    }
    QELNtpTime time;
    const QELBool keep = PsAppAck_responseTime(self, &time);
    if (!PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(virtualWriter, self->virtualReader, changed, sn,
                                                               keep ? responseData : nullptr, keep ? &time : nullptr,
                                                               persist)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "acknowledge virtual sample on virtual writer");
        return QEL_FALSE;
    }
    if (*changed && self->property.samplesPerAppAck != -1) {
        PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(self, virtualWriter, 1);
    }
    PRESReaderQueueVirtualWriter_deleteReadSequenceNumber(virtualWriter, sn);
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_acknowledgeVirtualSamples(PRESPsReaderQueue *self,
                                                    PRESReaderQueueVirtualWriter *virtualWriter,
                                                    const MIGRtpsGuid *virtualGuid, const REDASequenceNumber *firstSn,
                                                    const REDASequenceNumber *lastSn, const REDABuffer *responseData)
{
    virtualWriter = PsAppAck_writer(self, virtualWriter, virtualGuid);
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "virtual writer for guid");
        return QEL_FALSE;
    }
    QELNtpTime time;
    const QELBool keep = PsAppAck_responseTime(self, &time);
    QELBool changed = QEL_FALSE;
    if (!PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(virtualWriter, &changed, self->virtualReader, firstSn,
                                                                lastSn, keep ? responseData : nullptr,
                                                                keep ? &time : nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "acknowledge virtual samples on virtual writer");
        return QEL_FALSE;
    }
    if (changed && self->property.samplesPerAppAck != -1) {
        PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(
            self, virtualWriter, PRESReaderQueue_countSequenceNumbers(firstSn, lastSn));
    }
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_confirmAppAck(PRESPsReaderQueue *self, const MIGRtpsGuid *remoteReaderGuid,
                                        MIGRtpsAppAck *confirmation, const REDASequenceNumber *releaseSn)
{
    if (self->virtualWriterList == nullptr) {
        return QEL_FALSE;
    }
    REDAInlineList confirmed;
    memset(&confirmed, 0, sizeof(confirmed));
    if (!PRESReaderQueueVirtualWriterList_confirmAcknowledgement(
            self->virtualWriterList, &confirmed, self->virtualReader, remoteReaderGuid, confirmation, releaseSn)) {
        return QEL_FALSE;
    }
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&confirmed)) != nullptr) {
        PRESReaderQueueVirtualWriter *virtualWriter =
            static_cast<PRESReaderQueueVirtualWriter *>(reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner);
        if (self->property.samplesPerAppAck != -1 && virtualWriter != nullptr) {
            PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(self, virtualWriter,
                                                                        virtualWriter->lastMovedCount);
        }
        REDAInlineList_removeNodeEA(node);
    }
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_getAppAckToSend(PRESPsReaderQueueRemoteWriterQueue *writer, MIGRtpsAppAck *appAck)
{
    PRESPsReaderQueue *owner = writer->owner;
    if (owner != nullptr && owner->virtualWriterList != nullptr) {
        PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(owner->virtualWriterList, &writer->appAck);
    }
    if (writer->appAckNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->appAckNode);
    }
    memcpy(appAck, &writer->appAck, sizeof(*appAck));
    return QEL_TRUE;
}
