#include <string.h>

#include "event/Generator.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESCstReaderCollatorSample *PRESCstReaderCollatorPrune_sampleOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

PRESCstReaderCollatorEntry *PRESCstReaderCollatorPrune_entryOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
}

void PRESCstReaderCollatorPrune_publishSampleCount(PRESCstReaderCollator *self)
{
    self->currentSampleCount = self->cachedSampleCount;
}

/* A filter word against four key-hash octets read in network order. */
QELBool PRESCstReaderCollatorPrune_matchesKeyHash(const uint32_t *filter, const PRESCstReaderCollatorKeyHash &keyHash)
{
    for (int i = 0; i < 4; ++i) {
        const unsigned char *octets = keyHash.value + 4 * i;
        uint32_t word = ((uint32_t)octets[0] << 24) | ((uint32_t)octets[1] << 16) | ((uint32_t)octets[2] << 8) |
                        (uint32_t)octets[3];
        if (word != filter[i]) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorPrune_matchesGuid(const uint32_t *filter, const MIGRtpsGuid &guid)
{
    uint32_t words[4];
    memcpy(words, &guid, sizeof(words));
    return memcmp(words, filter, sizeof(words)) == 0 ? QEL_TRUE : QEL_FALSE;
}

/* The autopurge delay of a not-alive instance's samples; null while it is alive. */
const QELNtpTime *PRESCstReaderCollatorPrune_autopurgeDelay(const PRESCstReaderCollator *self,
                                                            const PRESCstReaderCollatorInstanceEntry *instance)
{
    if (instance == nullptr) {
        return nullptr;
    }
    if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
        return &self->property.autopurgeDisposedSamplesDelay;
    }
    if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
        return &self->property.autopurgeNoWriterSamplesDelay;
    }
    return nullptr;
}

/*
 * Recomputes the entry's expiration time by the mode. False when the mode's
 * selection leaves the entry out.
 */
QELBool PRESCstReaderCollatorPrune_recompute(const PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                             const uint32_t *filter, int32_t mode, const QELNtpTime *duration)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (mode == PRES_CST_READER_COLLATOR_PRUNE_LIFESPAN) {
        if (filter != nullptr && !PRESCstReaderCollatorPrune_matchesGuid(filter, entry->writerGuid)) {
            return QEL_FALSE;
        }
        if (duration != nullptr) {
            entry->lifespan = *duration;
        }
        if (entry->hasData) {
            entry->expirationTime = QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan);
            /* A new lifespan does not lift the autopurge of an instance that is still not alive. */
            const QELNtpTime *delay = PRESCstReaderCollatorPrune_autopurgeDelay(self, entry->instanceEntry);
            if (delay != nullptr) {
                const QELNtpTime byState = QELEvent_addTimeSaturated(&entry->instanceEntry->stateChangeTime, delay);
                if (QELEvent_compareTime(&byState, &entry->expirationTime) < 0) {
                    entry->expirationTime = byState;
                }
            }
        }
        return QEL_TRUE;
    }
    if (filter != nullptr && !PRESCstReaderCollatorPrune_matchesKeyHash(filter, entry->keyHash)) {
        return QEL_FALSE;
    }
    if (mode == PRES_CST_READER_COLLATOR_PRUNE_ALIVE) {
        entry->expirationTime =
            entry->hasData ? QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan) : infinite;
        return QEL_TRUE;
    }
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance == nullptr || instance->instanceState != mode) {
        return QEL_FALSE;
    }
    QELNtpTime byState =
        QELEvent_addTimeSaturated(&instance->stateChangeTime, duration != nullptr ? duration : &infinite);
    if (entry->hasData) {
        QELNtpTime byLifespan = QELEvent_addTimeSaturated(&entry->baseTime, &entry->lifespan);
        if (QELEvent_compareTime(&byLifespan, &byState) < 0) {
            byState = byLifespan;
        }
    }
    entry->expirationTime = byState;
    return QEL_TRUE;
}

/*
 * Unlinks an expired entry and returns what is not on loan; with removeUnused
 * the instance goes when nothing keeps it. The count of samples returned.
 */
} // namespace

int32_t PRESCstReaderCollator_removeExpiredEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                                 uint32_t *changes, QELBool removeUnused)
{
    PRESCstReaderCollator_unlinkPolledEntry(self, entry, changes);
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (entry->loanCount > 0) {
        int32_t pruned = 0;
        REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
        while (node != nullptr) {
            REDAInlineListNode *next = node->next;
            PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorPrune_sampleOf(node);
            PRESCstReaderCollator_leaveIndexes(self, sample);
            sample->isRemoved = QEL_TRUE;
            REDAInlineList_removeNodeEA(node);
            if (sample->loanCount == 0) {
                if (instance != nullptr) {
                    --instance->entryCount;
                    if (entry->countedAsSample) {
                        --instance->sampleCount;
                    }
                }
                ++pruned;
                PRESCstReaderCollator_returnQueueSample(self, entry, sample);
                if (entry->countedAsSample) {
                    --self->remoteWriterSampleCount;
                    --self->cachedSampleCount;
                    PRESCstReaderCollatorPrune_publishSampleCount(self);
                }
            }
            node = next;
        }
        return pruned;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
        PRESCstReaderCollator_leaveIndexes(self, PRESCstReaderCollatorPrune_sampleOf(node));
    }
    const int32_t sampleCount = REDAInlineList_getSize(&entry->samples);
    if (entry->countedAsSample) {
        self->remoteWriterSampleCount -= sampleCount;
    }
    if (instance != nullptr) {
        instance->entryCount -= sampleCount;
        if (entry->countedAsSample) {
            instance->sampleCount -= sampleCount;
        }
        if (removeUnused) {
            PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
        }
    }
    PRESCstReaderCollator_returnCollatorEntry(self, entry);
    return sampleCount;
}

namespace {} // namespace

void PRESCstReaderCollator_leaveIndexes(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample)
{
    if (self->hasIndexes && self->indexManager != nullptr) {
        PRESCstReaderCollator_removeSampleFromIndexManager(self->indexManager, sample);
    }
}

void PRESCstReaderCollator_leaveQueryConditions(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                                PRESCstReaderCollatorSample *sample, uint32_t *changes)
{
    if (self->installedQueryConditionMask == 0) {
        return;
    }
    PRESCstReaderCollator_decrementQueryConditionCounts(self, entry->instanceEntry, sample, changes);
    PRESCstReaderCollator_removeSampleFromQueryFilterQueues(self, sample);
}

void PRESCstReaderCollator_unlinkPolledEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                             uint32_t *changes)
{
    const int32_t sampleCount = REDAInlineList_getSize(&entry->samples);
    PRESCstReaderCollator_decrementReadConditionCounts(self, entry);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
        PRESCstReaderCollator_leaveQueryConditions(self, entry, PRESCstReaderCollatorPrune_sampleOf(node), changes);
    }
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    if (instance != nullptr && entry->instanceEntryNode.list != nullptr) {
        if (instance->firstNotReadEntry == entry) {
            instance->firstNotReadEntry = PRESCstReaderCollatorPrune_entryOf(entry->instanceEntryNode.next);
        }
        REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
        if (REDAInlineList_getSize(&instance->entries) == 0 && instance->node.list != nullptr) {
            REDAInlineList_removeNodeEA(&instance->node);
        }
        if (!entry->hasData && instance->lastEntry == entry) {
            instance->lastEntry = nullptr;
        }
        if (entry->countedAsSample) {
            instance->historyCount -= sampleCount;
        }
    }
    if (self->entryIterator == entry) {
        self->entryIterator = entry->nextPolled;
    }
    if (entry->previousPolled != nullptr) {
        entry->previousPolled->nextPolled = entry->nextPolled;
    } else if (self->entryListHead == entry) {
        self->entryListHead = entry->nextPolled;
    }
    if (entry->nextPolled != nullptr) {
        entry->nextPolled->previousPolled = entry->previousPolled;
    } else if (self->entryListTail == entry) {
        self->entryListTail = entry->previousPolled;
    }
    entry->nextPolled = nullptr;
    entry->previousPolled = nullptr;
    if (entry->groupSampleNode.node.list != nullptr && self->virtualWriterList != nullptr) {
        PRESReaderQueueEntryList_remove(&self->virtualWriterList->groupSamples, &entry->groupSampleNode);
    }
    entry->isRemoved = QEL_TRUE;
    self->entrySampleCount -= sampleCount;
}

void PRESCstReaderCollator_removeInstanceIfUnused(PRESCstReaderCollator *self,
                                                  PRESCstReaderCollatorInstanceEntry *instance)
{
    const QELBool disposedAndPurged = instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED &&
                                      PRESReaderQueue_isZeroTime(self->property.autopurgeDisposedInstancesDelay);
    /* An alive instance that no writer's queue holds stays for the queue to come, unless its owner gave it up. */
    const QELBool givenUp = instance->endOnceReturned && !instance->coherentSetListed;
    if ((REDAInlineList_getSize(&instance->writers) == 0 || disposedAndPurged || givenUp) &&
        (instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE || givenUp) &&
        instance->entryCount == 0 && REDAInlineList_getSize(&instance->entries) == 0) {
        if (!PRESCstReaderCollator_removeInstance(self, instance->keyedEntry,
                                                  self->property.keepMinimumStateForInstances ? QEL_FALSE : QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "instance");
        }
    }
}

void PRESCstReaderCollator_returnQueueSample(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                             PRESCstReaderCollatorSample *sample)
{
    if (entry->autoAcknowledge && sample->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        /* A sample the application never saw must not hold its writer back. */
        QELBool newly = QEL_FALSE;
        if (!PRESCstReaderCollator_acknowledgeVirtualSample(self, &newly, nullptr, &entry->originalWriterGuid,
                                                            &sample->virtualSn, nullptr, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge sample");
        }
        if (!MIGRtpsGuid_equals(&entry->originalWriterGuid, &entry->writerVirtualGuid) &&
            !PRESCstReaderCollator_acknowledgeVirtualSample(self, &newly, nullptr, &entry->writerVirtualGuid,
                                                            &sample->sn, nullptr, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge sample");
        }
    }
    if ((sample->hasData || sample->keyOnly) && sample->userSample != nullptr &&
        sample->userSample != self->sharedSample && self->typePlugin->return_sample != nullptr) {
        self->typePlugin->return_sample(self->typePluginEndpointData, sample->userSample, sample->userSampleHandle);
    }
    sample->userSample = nullptr;
    for (int32_t k = 0; k < sample->furtherIdentityCount; ++k) {
        PRESReaderQueueVirtualWriter *virtualWriter = sample->furtherIdentities[k].virtualWriter;
        PRESReaderQueueVirtualWriter_setReference(&sample->furtherIdentities[k].virtualWriter, nullptr);
        PRESCstReaderCollator_purgeVirtualWriterIfUnused(self, virtualWriter);
    }
    sample->furtherIdentityCount = 0;
    if (sample != &entry->firstSample) {
        REDAFastBufferPool_returnBuffer(self->samplePool, sample);
    }
}

void PRESCstReaderCollator_returnCollatorEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorPrune_sampleOf(node);
        REDAInlineList_removeNodeEA(node);
        PRESCstReaderCollator_returnQueueSample(self, entry, sample);
        if (entry->countedAsSample) {
            --self->cachedSampleCount;
            PRESCstReaderCollatorPrune_publishSampleCount(self);
        }
        node = next;
    }
    if (entry->groupSampleNode.node.list != nullptr && self->virtualWriterList != nullptr) {
        PRESReaderQueueEntryList_remove(&self->virtualWriterList->groupSamples, &entry->groupSampleNode);
    }
    if (entry->signature != nullptr && self->sampleSignaturePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->sampleSignaturePool, entry->signature);
        entry->signature = nullptr;
    }
    PRESReaderQueueVirtualWriter *virtualWriter = entry->virtualWriter;
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, nullptr);
    PRESCstReaderCollator_purgeVirtualWriterIfUnused(self, virtualWriter);
    REDAFastBufferPool_returnBuffer(self->entryPool, entry);
}

void PRESCstReaderCollator_removeNotAliveSample(PRESCstReaderCollator *self,
                                                PRESCstReaderCollatorInstanceEntry *instance,
                                                uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorEntry *entry = instance->lastEntry;
    if (entry == nullptr) {
        return;
    }
    PRESCstReaderCollator_leaveIndexes(self, &entry->firstSample);
    PRESCstReaderCollator_unlinkPolledEntry(self, entry, queryConditionChanges);
    instance->lastEntry = nullptr;
    entry->firstSample.isRemoved = QEL_TRUE;
    if (entry->loanCount == 0) {
        instance->entryCount -= REDAInlineList_getSize(&entry->samples);
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
    }
}

QELBool PRESCstReaderCollator_pruneAndUpdate(PRESCstReaderCollator *self, const QELNtpTime *now, int32_t maximum,
                                             QELBool update, const uint32_t *filter, int32_t mode,
                                             const QELNtpTime *duration, QELBool force, uint32_t *readStateMask,
                                             uint32_t *queryConditionChanges)
{
    int32_t pruned = 0;
    if (self->hasExpiringEntries || force) {
        PRESCstReaderCollatorEntry *entry = self->entryListHead;
        while (entry != nullptr) {
            PRESCstReaderCollatorEntry *next = entry->nextPolled;
            QELBool expired = QELEvent_compareTime(&entry->expirationTime, now) <= 0;
            if (!expired && update && PRESCstReaderCollatorPrune_recompute(self, entry, filter, mode, duration)) {
                expired = QELEvent_compareTime(&entry->expirationTime, now) <= 0;
            }
            if (expired) {
                pruned += PRESCstReaderCollator_removeExpiredEntry(self, entry, queryConditionChanges, QEL_TRUE);
                if (maximum > 0 && pruned >= maximum) {
                    break;
                }
            }
            entry = next;
        }
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return pruned > 0 && pruned >= maximum ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESCstReaderCollator_pruneByInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                              const QELNtpTime *now, uint32_t *queryConditionChanges, int32_t maximum)
{
    int32_t pruned = 0;
    REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorPrune_entryOf(node);
        if (QELEvent_compareTime(&entry->expirationTime, now) <= 0) {
            pruned += PRESCstReaderCollator_removeExpiredEntry(self, entry, queryConditionChanges, QEL_FALSE);
            if (maximum > 0 && pruned >= maximum) {
                return QEL_TRUE;
            }
        }
        node = next;
    }
    return QEL_FALSE;
}

void PRESCstReaderCollator_releaseEntryList(PRESCstReaderCollator *self, REDAInlineList *list,
                                            PRESCstReaderCollatorEntry *first,
                                            PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    REDAInlineListNode *node = first != nullptr ? &first->instanceEntryNode : REDAInlineList_getFirst(list);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorPrune_entryOf(node);
        if (writer != nullptr) {
            REDASkiplistNode *ordered = REDASkiplist_removeNodeEA(&writer->entries, entry);
            if (ordered != nullptr) {
                REDASkiplist_deleteNode(&writer->entries, ordered);
            }
        }
        REDAInlineList_removeNodeEA(node);
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
        node = next;
    }
}
