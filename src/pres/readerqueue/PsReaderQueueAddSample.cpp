#include <string.h>

#include "event/Generator.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

enum PRESPsReaderQueueLocalTake {
    PRES_PS_READER_QUEUE_LOCAL_TAKEN,
    PRES_PS_READER_QUEUE_LOCAL_NO_MEMORY,
    PRES_PS_READER_QUEUE_LOCAL_FULL
};

/* An entry with its embedded sample and a user sample from the type plug-in, within the queue's sample limit. */
PRESPsReaderQueueLocalTake PRESPsReaderQueueLocal_takeEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry **out)
{
    *out = nullptr;
    if (self->maxSamples >= 0 && self->cachedSampleCount >= self->maxSamples) {
        return PRES_PS_READER_QUEUE_LOCAL_FULL;
    }
    PRESPsReaderQueueEntry *entry =
        static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(self->entryPool, -1));
    if (entry == nullptr) {
        return PRES_PS_READER_QUEUE_LOCAL_NO_MEMORY;
    }
    memset(entry, 0, sizeof(*entry));
    PRESReaderQueueSample &sample = entry->embeddedSample;
    sample.entry = entry;
    sample.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    if (self->typePlugin->get_sample != nullptr) {
        sample.data = self->typePlugin->get_sample(self->typePluginEndpointData, &sample.dataHandle);
        if (sample.data == nullptr) {
            REDAFastBufferPool_returnBuffer(self->entryPool, entry);
            return PRES_PS_READER_QUEUE_LOCAL_NO_MEMORY;
        }
        sample.hasData = QEL_TRUE;
    }
    REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &sample.node);
    PRESPsReaderQueue_countCachedSample(self);
    *out = entry;
    return PRES_PS_READER_QUEUE_LOCAL_TAKEN;
}

void PRESPsReaderQueueLocal_giveBack(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    --self->remoteWriterSampleCount;
    PRESPsReaderQueue_returnQueueEntry(self, entry);
}

/* The unregister of the queue's instance: it shows NOT_ALIVE_NO_WRITERS through the marker. */
void PRESPsReaderQueueLocal_unregister(PRESPsReaderQueue *self, QELBool *dataAvailable,
                                       const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                       PRESReaderQueueQueryConditionChanges *changes)
{
    if (self->instanceState != PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
        return;
    }
    self->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
    PRESPsReaderQueueNotAliveSample &marker = self->notAliveSample;
    marker.present = QEL_TRUE;
    marker.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    marker.receptionTimestamp = *receptionTimestamp;
    marker.receptionTime = *now;
    self->stateChangeTime = *now;
    marker.receptionSequenceNumber = self->changeEpoch;
    REDASequenceNumber_plusplus(&self->changeEpoch);
    ++self->unreadEntryCount;
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
            continue;
        }
        PRESPsReaderQueueQueryConditionContentFilterEntry &entry = self->queryConditionFilterInfo[slot];
        if (entry.notReadCount++ == 0 && changes != nullptr) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = PRESReaderQueue_getConditionStateMask(
                entry.readCount, entry.notReadCount, self->viewState, self->instanceState, self->kind);
        }
    }
    memset(&self->lastAdmittedTime, 0, sizeof(self->lastAdmittedTime));
    *dataAvailable = QEL_TRUE;
}

} // namespace

QELBool PRESPsReaderQueue_addSample(PRESPsReaderQueue *self, QELBool *dataAvailable, QELBool *rejectedFlag,
                                    int32_t *rejectedReason, PRESPsReaderQueueCopySampleFunction copy,
                                    const void *source, void *copyParameter, const MIGRtpsGuid *writerGuid,
                                    const QELNtpTime *sourceTimestamp, QELBool unregister,
                                    const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                    uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESPsReaderQueue_addSample");
    *dataAvailable = QEL_FALSE;
    *rejectedFlag = QEL_FALSE;
    QELBool result = QEL_FALSE;
    const PRESPsReaderQueueProperty &p = self->property;
    if (unregister) {
        PRESPsReaderQueueLocal_unregister(self, dataAvailable, receptionTimestamp, now, changes);
        result = QEL_TRUE;
        goto done;
    }
    {
        PRESPsReaderQueueEntry *entry = nullptr;
        PRESPsReaderQueueLocalTake taken = PRESPsReaderQueueLocal_takeEntry(self, &entry);
        if (taken == PRES_PS_READER_QUEUE_LOCAL_FULL && p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST &&
            PRESPsReaderQueue_dropQueueEntries(nullptr, changes, self, nullptr, 1)) {
            taken = PRESPsReaderQueueLocal_takeEntry(self, &entry);
            if (taken == PRES_PS_READER_QUEUE_LOCAL_FULL) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
            }
        }
        if (taken == PRES_PS_READER_QUEUE_LOCAL_NO_MEMORY) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
            goto done;
        }
        if (taken == PRES_PS_READER_QUEUE_LOCAL_FULL) {
            *rejectedFlag = QEL_TRUE;
            *rejectedReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
            goto done;
        }
        ++self->remoteWriterSampleCount;
        PRESReaderQueueSample &sample = entry->embeddedSample;
        if (sourceTimestamp != nullptr) {
            sample.sourceTimestamp = *sourceTimestamp;
            sample.hasSourceTimestamp = QEL_TRUE;
        }
        entry->hasWriterGuid = QEL_FALSE;
        entry->remoteWriterGuid = *writerGuid;
        entry->virtualWriterGuid = *writerGuid;
        if (copy != nullptr && !copy(sample.data, source, copyParameter)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "transform");
            PRESPsReaderQueueLocal_giveBack(self, entry);
            goto done;
        }
        if (PRESPsReaderQueue_isTooSoon(self, writerGuid, sample.hasSourceTimestamp ? &sample.sourceTimestamp : nullptr,
                                        QEL_FALSE, now)) {
            if (self->cacheStatus != nullptr) {
                for (int i = 0; i < 2; ++i) {
                    self->cacheStatus->timeFilterDroppedSampleCount[i] += 1;
                    self->cacheStatus->timeFilterDroppedSampleBytes[i] += sample.serializedSize;
                }
            }
            PRESPsReaderQueueLocal_giveBack(self, entry);
            goto done;
        }
        if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE &&
            (!sample.hasSourceTimestamp ||
             !PRESPsReaderQueue_checkSampleTime(self, &sample, receptionTimestamp,
                                                &p.destinationOrder.sourceTimestampTolerance))) {
            PRESPsReaderQueueLocal_giveBack(self, entry);
            goto done;
        }
        if (p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST && self->entrySampleCount >= p.history.depth) {
            /* As a remote sample does: a replaced sample on loan stops counting as readable now, not at finish. */
            PRESPsReaderQueue_takeOldestSamples(self, changes, self->entrySampleCount - p.history.depth + 1, QEL_TRUE);
        }
        const QELBool stateChanged = self->instanceState != PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
        if (stateChanged) {
            PRESPsReaderQueue_revive(self, changes);
        }
        static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        entry->queuePrevious = self->entryListTail;
        if (self->entryListTail != nullptr) {
            self->entryListTail->queueNext = entry;
        } else {
            self->entryListHead = entry;
        }
        self->entryListTail = entry;
        ++self->entrySampleCount;
        if (self->entryIterator == nullptr) {
            self->entryIterator = entry;
        }
        entry->disposedGenerationCount = self->disposedGenerationCount;
        entry->noWritersGenerationCount = self->noWritersGenerationCount;
        PRESPsReaderQueue_noteAdmitted(self, writerGuid, sample.hasSourceTimestamp ? &sample.sourceTimestamp : nullptr,
                                       QEL_FALSE, now);
        self->lastSampleTime = *now;
        if (sample.hasSourceTimestamp) {
            self->lastSourceTimestamp = sample.sourceTimestamp;
        }
        self->lastSourceWriterGuid = *writerGuid;
        entry->receptionTimestamp = *receptionTimestamp;
        entry->baseTime = *now;
        entry->receptionSequenceNumber = self->changeEpoch;
        REDASequenceNumber_plusplus(&self->changeEpoch);
        entry->lifespan = infinite;
        entry->expirationTime = infinite;
        entry->groupSampleNode.viewState = &self->viewState;
        entry->groupSampleNode.instanceState = &self->instanceState;
        ++self->unreadEntryCount;
        /* A sample of the middleware's own is data like any other to the reader's query conditions. */
        PRESPsReaderQueue_evaluateAdmittedEntry(self, entry, changes);
        if (stateChanged) {
            PRESPsReaderQueue_pruneAndUpdate(self, now, 0, QEL_TRUE, nullptr, self->instanceState, nullptr, QEL_FALSE,
                                             nullptr, changes);
        }
        *dataAvailable = QEL_TRUE;
        result = QEL_TRUE;
    }
done:
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}
