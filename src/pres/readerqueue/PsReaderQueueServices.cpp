#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

REDAInlineListNode *PRESPsReaderQueue_getRemoteWriterQueueNode(void *, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    return &writer->matchingNode;
}

PRESReaderQueueNodeWithOwner *PRESPsReaderQueue_getTopicQueryNode(PRESPsReaderQueue *self)
{
    return &self->topicQueryNode;
}

PRESPsReaderQueue *PRESPsReaderQueue_getRemoteWriterQueueOwner(const PRESPsReaderQueueRemoteWriterQueue *writer)
{
    return writer->owner;
}

PRESReaderQueueVirtualWriterList *PRESPsReaderQueue_getVirtualWriterList(const PRESPsReaderQueue *self)
{
    return self->virtualWriterList;
}

PRESReaderQueueVirtualWriterList *PRESPsReaderQueue_handOverVirtualWriterList(PRESPsReaderQueue *self)
{
    self->ownsVirtualWriterList = QEL_FALSE;
    return self->virtualWriterList;
}

REDAInlineList *PRESPsReaderQueue_getRemoteWriterQueueList(PRESPsReaderQueue *self)
{
    return &self->remoteWriterQueues;
}

REDAInlineListNode *PRESPsReaderQueue_getNotificationList(PRESPsReaderQueue *self)
{
    return &self->notificationNode;
}

void *PRESPsReaderQueue_identity(void *value)
{
    return value;
}

void PRESPsReaderQueue_getIndexConditionLists(PRESPsReaderQueue *self, REDAInlineList **triggered,
                                              REDAInlineList **untriggered)
{
    PRESReaderQueueIndexManager_getIndexConditionLists(self->indexManager, triggered, untriggered);
}

void PRESPsReaderQueue_finalizeVirtualReaderOdbc(PRESPsReaderQueue *self)
{
    if (self != nullptr && self->virtualReader != nullptr) {
        PRESReaderQueueVirtualReader_finalizeOdbc(self->virtualReader);
    }
}

void *PRESPsReaderQueue_getSerializationBuffer(int32_t length, const void *data, PRESPsReaderQueue *self,
                                               int32_t *lengthOut)
{
    const uint32_t largest = 0x7FFFFBFFu;
    if (data != nullptr && self->typePlugin->get_serialized_sample_size != nullptr) {
        QELCdrEncapsulationId encapsulation = (self->property.dataRepresentationMask & 1) != 0
                                                  ? QEL_CDR_ENCAPSULATION_ID_CDR_LE
                                                  : (QELCdrEncapsulationId)7;
        uint32_t size = self->typePlugin->get_serialized_sample_size(self->typePluginEndpointData, QEL_TRUE,
                                                                     encapsulation, 0, data);
        length = (int32_t)(size > largest ? largest : size);
    } else if (data == nullptr && length == -1) {
        length = self->serializedSampleMaxSize;
    }
    if (lengthOut != nullptr) {
        *lengthOut = length;
    }
    if (self->typePlugin->kind == PRES_TYPEPLUGIN_KIND_SERIALIZED) {
        return const_cast<void *>(data);
    }
    return PRESPsReaderQueue_getDecodeBuffer(length, self);
}

namespace {

/* The writer's record in the virtual writer of that skiplist node and after it, or null. */
PRESReaderQueuePhysicalWriter *PRESPsReaderQueueServices_findFrom(PRESPsReaderQueueRemoteWriterQueue *writer,
                                                                  REDASkiplistNode *node)
{
    for (; node != nullptr; node = REDASkiplistNode_getNext(node)) {
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_findPhysicalWriter(
            PRESReaderQueueVirtualWriter_fromNode(node), &writer->remoteWriterGuid);
        if (physical != nullptr) {
            writer->currentVirtualWriter = node;
            return physical;
        }
    }
    writer->currentVirtualWriter = nullptr;
    return nullptr;
}

} // namespace

PRESReaderQueuePhysicalWriter *
PRESPsReaderQueue_getFirstRemoteWriterVirtualWriter(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (writer->physicalWriterListOwned) {
        writer->currentPhysicalWriter =
            reinterpret_cast<PRESReaderQueuePhysicalWriter *>(REDAInlineList_getFirst(&writer->physicalWriterList));
        return writer->currentPhysicalWriter;
    }
    if (self->virtualWriterList == nullptr) {
        return nullptr;
    }
    return PRESPsReaderQueueServices_findFrom(writer,
                                              REDASkiplist_getFirstNode(&self->virtualWriterList->virtualWriters));
}

PRESReaderQueuePhysicalWriter *
PRESPsReaderQueue_getNextRemoteWriterVirtualWriter(PRESPsReaderQueue *, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (writer->physicalWriterListOwned) {
        if (writer->currentPhysicalWriter != nullptr) {
            writer->currentPhysicalWriter = reinterpret_cast<PRESReaderQueuePhysicalWriter *>(
                REDAInlineListNode_getNext(&writer->currentPhysicalWriter->node));
        }
        return writer->currentPhysicalWriter;
    }
    if (writer->currentVirtualWriter == nullptr) {
        return nullptr;
    }
    return PRESPsReaderQueueServices_findFrom(writer, REDASkiplistNode_getNext(writer->currentVirtualWriter));
}

QELBool PRESPsReaderQueue_read(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                               PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                               int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                               uint32_t instanceStateMask, int32_t queryConditionSlot, uint32_t *readStateMask,
                               PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueue_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, maxSamples,
                                        nullptr, sampleStateMask, viewStateMask, instanceStateMask, queryConditionSlot,
                                        QEL_FALSE, readStateMask, changes);
}

QELBool PRESPsReaderQueue_take(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                               PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                               int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                               uint32_t instanceStateMask, int32_t queryConditionSlot, uint32_t *readStateMask,
                               PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueue_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, maxSamples,
                                        nullptr, sampleStateMask, viewStateMask, instanceStateMask, queryConditionSlot,
                                        QEL_TRUE, readStateMask, changes);
}

QELBool PRESPsReaderQueue_readInstance(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                       PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                       int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                       uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                       int32_t queryConditionSlot, uint32_t *readStateMask,
                                       PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueue_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, maxSamples,
                                        instanceHandle, sampleStateMask, viewStateMask, instanceStateMask,
                                        queryConditionSlot, QEL_FALSE, readStateMask, changes);
}

QELBool PRESPsReaderQueue_takeInstance(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                       PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                       int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                       uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                       int32_t queryConditionSlot, uint32_t *readStateMask,
                                       PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueue_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, maxSamples,
                                        instanceHandle, sampleStateMask, viewStateMask, instanceStateMask,
                                        queryConditionSlot, QEL_TRUE, readStateMask, changes);
}

void PRESPsReaderQueue_setRemoteWriterLifespan(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                                               const MIGRtpsGuid *writerFilter, const QELNtpTime *lifespan,
                                               const QELNtpTime *now, uint32_t *readStateMask,
                                               PRESReaderQueueQueryConditionChanges *changes)
{
    if (lifespan->sec != QEL_NTP_TIME_SEC_MAX) {
        self->hasExpiringEntries = QEL_TRUE;
    }
    PRESPsReaderQueue_pruneAndUpdate(self, now, 0, QEL_TRUE, writerFilter, PRES_PS_READER_QUEUE_PRUNE_LIFESPAN,
                                     lifespan, QEL_FALSE, readStateMask, changes);
    writer->lifespan = *lifespan;
    for (PRESPsReaderQueueRemoteWriterQueue *other = self->remoteWriterQueueListHead; other != nullptr;
         other = other->queueListNext) {
        if (other->lifespan.sec != lifespan->sec || other->lifespan.frac != lifespan->frac) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s,
                    "inconsistent lifespan between writers of the same instance");
            break;
        }
    }
}

uint32_t PRESPsReaderQueue_setReaderDataLifecycle(PRESPsReaderQueue *self, const QELNtpTime delays[3],
                                                  const QELNtpTime *now, uint32_t *readStateMask,
                                                  PRESReaderQueueQueryConditionChanges *changes)
{
    QELNtpTime &noWriters = self->property.autopurgeNoWriterSamplesDelay;
    if (noWriters.sec != delays[0].sec || noWriters.frac != delays[0].frac) {
        PRESPsReaderQueue_pruneAndUpdate(self, now, 0, QEL_TRUE, nullptr, PRES_PS_READER_QUEUE_PRUNE_NO_WRITERS,
                                         &delays[0], QEL_FALSE, nullptr, changes);
    }
    noWriters = delays[0];
    self->property.autopurgeDisposedSamplesDelay = delays[1];
    self->property.autopurgeDisposedInstancesDelay = delays[2];
    const uint32_t mask = PRESPsReaderQueue_getReadStateMask(self);
    if (readStateMask != nullptr) {
        *readStateMask = mask;
    }
    return mask;
}

void PRESPsReaderQueue_releaseEntryList(PRESPsReaderQueue *self, REDAInlineList *list, PRESPsReaderQueueEntry *first,
                                        PRESPsReaderQueueRemoteWriterQueue *writer)
{
    REDAInlineListNode *node = first != nullptr ? &first->node : REDAInlineList_getFirst(list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(node);
        if (writer != nullptr) {
            REDASkiplist_deleteNode(&writer->entryList,
                                    REDASkiplist_removeNodeEA(&writer->entryList, &entry->sequenceNumber));
        }
        REDAInlineList_removeNodeEA(node);
        PRESPsReaderQueue_returnQueueEntry(self, entry);
        node = next;
    }
}
