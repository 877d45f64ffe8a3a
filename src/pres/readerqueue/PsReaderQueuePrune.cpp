#include <string.h>

#include "event/Generator.h"
#include "pres/readerqueue/GroupSampleList.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESPsReaderQueue_removeSampleFromQueryConditions(PRESPsReaderQueue *self, const PRESReaderQueueSample *sample,
                                                       int32_t sampleState,
                                                       PRESReaderQueueQueryConditionChanges *changes)
{
    const uint32_t passing = self->installedQueryConditionMask & sample->queryConditionMask;
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((passing & (1u << slot)) == 0) {
            continue;
        }
        PRESPsReaderQueueQueryConditionContentFilterEntry &entry = self->queryConditionFilterInfo[slot];
        int32_t &count = sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_READ ? entry.readCount : entry.notReadCount;
        if (--count == 0 && changes != nullptr) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = PRESReaderQueue_getConditionStateMask(
                entry.readCount, entry.notReadCount, self->viewState, self->instanceState, self->kind);
        }
    }
}

void PRESPsReaderQueue_unlinkFromPolledList(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    if (self->entryIterator == entry) {
        self->entryIterator = entry->queueNext;
    }
    if (entry->queuePrevious != nullptr) {
        entry->queuePrevious->queueNext = entry->queueNext;
    } else {
        self->entryListHead = entry->queueNext;
    }
    if (entry->queueNext != nullptr) {
        entry->queueNext->queuePrevious = entry->queuePrevious;
    } else {
        self->entryListTail = entry->queuePrevious;
    }
    entry->queueNext = nullptr;
    entry->queuePrevious = nullptr;
    PRESReaderQueueEntryList_removeNode(&entry->groupSampleNode);
}

void PRESPsReaderQueue_unlinkSample(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                    PRESReaderQueueSample *sample, PRESReaderQueueQueryConditionChanges *changes)
{
    REDAInlineList_removeNodeEA(&sample->node);
    if (sample->sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_READ) {
        if (--entry->readSampleCount == 0) {
            --self->readEntryCount;
        }
    } else if (entry->readSampleCount == REDAInlineList_getSize(&entry->sampleList.list)) {
        /* It was the entry's last unread sample. */
        --self->unreadEntryCount;
    }
    PRESPsReaderQueue_removeSampleFromQueryConditions(self, sample, sample->sampleState, changes);
    PRESPsReaderQueue_removeSampleFromQueryFilterQueues(self, sample);
}

int32_t PRESPsReaderQueue_releaseRemovedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                              QELBool fromIndexes, PRESReaderQueueQueryConditionChanges *changes)
{
    const int32_t sampleCount = REDAInlineList_getSize(&entry->sampleList.list);
    if (entry->readSampleCount < sampleCount) {
        --self->unreadEntryCount;
    }
    if (entry->readSampleCount > 0) {
        --self->readEntryCount;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
        if (fromIndexes) {
            PRESPsReaderQueue_removeSampleFromIndexManager(sample, self);
        }
        PRESPsReaderQueue_removeSampleFromQueryConditions(self, sample, sample->sampleState, changes);
        PRESPsReaderQueue_removeSampleFromQueryFilterQueues(self, sample);
    }
    self->remoteWriterSampleCount -= sampleCount;
    PRESPsReaderQueue_returnQueueEntry(self, entry);
    return sampleCount;
}

void PRESPsReaderQueue_removeNotAliveSample(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueueNotAliveSample &marker = self->notAliveSample;
    marker.present = QEL_FALSE;
    PRESReaderQueueEntryList_removeNode(&marker.groupSampleNode);
    const QELBool read = marker.sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_READ;
    if (read) {
        --self->readEntryCount;
    } else {
        --self->unreadEntryCount;
    }
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
            continue;
        }
        PRESPsReaderQueueQueryConditionContentFilterEntry &entry = self->queryConditionFilterInfo[slot];
        int32_t &count = read ? entry.readCount : entry.notReadCount;
        if (--count == 0 && changes != nullptr) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = PRESReaderQueue_getConditionStateMask(
                entry.readCount, entry.notReadCount, self->viewState, self->instanceState, self->kind);
        }
    }
}

int32_t PRESPsReaderQueue_removeExpiredEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueue_unlinkFromPolledList(self, entry);
    entry->isRemoved = QEL_TRUE;
    self->entrySampleCount -= REDAInlineList_getSize(&entry->sampleList.list);
    int32_t pruned = 0;
    if (entry->loanCount > 0) {
        /* The loaned entry stays until its loan finishes: only the samples nobody holds go. */
        REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            if (self->hasIndexes) {
                PRESPsReaderQueue_removeSampleFromIndexManager(sample, self);
            }
            sample->isRemoved = QEL_TRUE;
            PRESPsReaderQueue_unlinkSample(self, entry, sample, changes);
            if (sample->loanCount == 0) {
                PRESPsReaderQueue_returnQueueSample(self, entry, sample);
                --self->remoteWriterSampleCount;
                ++pruned;
            }
            node = next;
        }
        return pruned;
    }
    return PRESPsReaderQueue_releaseRemovedEntry(self, entry, self->hasIndexes, changes);
}

namespace {

QELNtpTime PRESPsReaderQueuePrune_earlier(const QELNtpTime &left, const QELNtpTime &right)
{
    return QELEvent_compareTime(&left, &right) <= 0 ? left : right;
}

} // namespace

QELBool PRESPsReaderQueue_pruneAndUpdate(PRESPsReaderQueue *self, const QELNtpTime *now, int32_t maxPrune,
                                         QELBool update, const MIGRtpsGuid *writerFilter, int32_t mode,
                                         const QELNtpTime *duration, QELBool force, uint32_t *readStateMask,
                                         PRESReaderQueueQueryConditionChanges *changes)
{
    static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const QELNtpTime &span = duration != nullptr ? *duration : infinite;
    int32_t pruned = 0;
    if (self->hasExpiringEntries || force) {
        PRESPsReaderQueueEntry *next = nullptr;
        for (PRESPsReaderQueueEntry *entry = self->entryListHead; entry != nullptr; entry = next) {
            next = entry->queueNext;
            if (QELEvent_compareTime(&entry->expirationTime, now) > 0) {
                if (!update || (writerFilter != nullptr &&
                                REDAOrderedDataType_compareQuadUInt(&entry->remoteWriterGuid, writerFilter) != 0)) {
                    continue;
                }
                if (mode == PRES_PS_READER_QUEUE_PRUNE_LIFESPAN) {
                    entry->lifespan = span;
                    entry->expirationTime = QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan);
                    /* A new lifespan does not lift the autopurge of an instance that is still not alive. */
                    const QELNtpTime *delay =
                        self->instanceState == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED
                            ? &self->property.autopurgeDisposedSamplesDelay
                        : self->instanceState == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS
                            ? &self->property.autopurgeNoWriterSamplesDelay
                            : nullptr;
                    if (delay != nullptr) {
                        entry->expirationTime = PRESPsReaderQueuePrune_earlier(
                            entry->expirationTime, QELEvent_addTimeSaturated(&self->stateChangeTime, delay));
                    }
                } else if (mode == PRES_PS_READER_QUEUE_PRUNE_ALIVE) {
                    entry->expirationTime = QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan);
                } else if (mode == self->instanceState) {
                    QELNtpTime byLifespan = QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan);
                    QELNtpTime byState = QELEvent_addTimeSaturated(&self->stateChangeTime, &span);
                    entry->expirationTime = PRESPsReaderQueuePrune_earlier(byLifespan, byState);
                } else {
                    continue;
                }
                if (QELEvent_compareTime(&entry->expirationTime, now) > 0) {
                    continue;
                }
            }
            pruned += PRESPsReaderQueue_removeExpiredEntry(self, entry, changes);
            if (maxPrune > 0 && pruned >= maxPrune) {
                break;
            }
        }
    }
    if (self->notAliveSample.present && QELEvent_compareTime(&self->notAliveExpirationTime, now) <= 0) {
        PRESPsReaderQueue_removeNotAliveSample(self, changes);
    } else if (update) {
        if (mode == PRES_PS_READER_QUEUE_PRUNE_ALIVE) {
            self->notAliveExpirationTime = infinite;
        } else if (mode == PRES_PS_READER_QUEUE_PRUNE_NO_WRITERS) {
            self->notAliveExpirationTime = QELEvent_addTimeSaturated(now, &span);
        } else if (mode == PRES_PS_READER_QUEUE_PRUNE_DISPOSED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        }
    }
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return pruned > 0 && pruned >= maxPrune ? QEL_TRUE : QEL_FALSE;
}
