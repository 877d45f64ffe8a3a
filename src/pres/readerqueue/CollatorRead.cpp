#include <stddef.h>
#include <string.h>

#include "event/Generator.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSampleCopy.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* One read or take: its selection and what it placed. */
struct PRESCstReaderCollatorRead {
    PRESCstReaderCollator *self;
    void **data;
    PRESReaderQueueSampleInfo **infos;
    int32_t begin;
    int32_t placed;
    int32_t limit;
    int32_t *status;
    int32_t *instanceStatus;
    uint32_t sampleStateMask;
    uint32_t viewStateMask;
    uint32_t instanceStateMask;
    QELBool take;
    uint32_t *changes;
    QELBool outOfInfos;
    /* Into the application's samples: set when a copy failed, and the walk ends with what it placed. */
    PRESReaderQueueSampleCopy *copy;
    QELBool haveNow;
    QELNtpTime now;
    /* The subscriber group's order, when this call follows it; groupEnded: another reader's sample is next. */
    PRESPsReaderQueueGroupSampleIterator *group;
    QELBool groupEnded;
};

PRESCstReaderCollatorSample *PRESCstReaderCollatorRead_sampleOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

PRESCstReaderCollatorEntry *PRESCstReaderCollatorRead_entryOfInstanceNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
}

int32_t PRESCstReaderCollatorRead_count(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples);
}

/* A 16-octet value of a GUID in network order, as the publication handle carries it. */
void PRESCstReaderCollatorRead_guidHandle(PRESReaderQueueSampleInfoHandle *handle, const MIGRtpsGuid *guid,
                                          QELBool valid)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = 16;
    if (valid) {
        const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
        for (int i = 0; i < 4; ++i) {
            handle->value[4 * i] = (unsigned char)(words[i] >> 24);
            handle->value[4 * i + 1] = (unsigned char)(words[i] >> 16);
            handle->value[4 * i + 2] = (unsigned char)(words[i] >> 8);
            handle->value[4 * i + 3] = (unsigned char)words[i];
        }
        handle->isValid = 1;
    }
}

void PRESCstReaderCollatorRead_fill(const PRESCstReaderCollator *self, PRESReaderQueueSampleInfo *info,
                                    PRESCstReaderCollatorEntry *entry, PRESCstReaderCollatorSample *sample)
{
    const PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    void *userArea[3];
    memcpy(userArea, info->userArea, sizeof(userArea));
    memset(info, 0, sizeof(*info));
    memcpy(info->userArea, userArea, sizeof(userArea));
    info->sampleState = sample->sampleState;
    info->viewState = instance != nullptr ? instance->viewState : PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    info->instanceState = instance != nullptr ? instance->instanceState : PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    if (sample->hasSourceTimestamp) {
        info->sourceTimestamp = PRESPsReaderQueue_toSampleInfoTime(&sample->sourceTimestamp);
    } else {
        info->sourceTimestamp.sec = -1;
        info->sourceTimestamp.nanosec = 0;
    }
    memcpy(info->instanceHandle.value, entry->keyHash.value, sizeof(info->instanceHandle.value));
    info->instanceHandle.length = (int32_t)entry->keyHash.length;
    info->instanceHandle.isValid = entry->keyHash.length != 0 ? 1 : 0;
    PRESCstReaderCollatorRead_guidHandle(&info->publicationHandle, &entry->writerGuid, entry->hasWriter);
    info->disposedGenerationCount = entry->disposedGenerationCount;
    info->noWritersGenerationCount = entry->noWritersGenerationCount;
    info->validData = sample->hasData ? 1 : 0;
    info->receptionTimestamp = PRESPsReaderQueue_toSampleInfoTime(&entry->receptionTimestamp);
    info->publicationSequenceNumber = entry->sn;
    info->receptionSequenceNumber.high = (int32_t)(entry->arrivalNumber >> 32);
    info->receptionSequenceNumber.low = (uint32_t)entry->arrivalNumber;
    if (entry->hasWriter) {
        info->virtualWriterGuid = entry->writerVirtualGuid;
        info->originalVirtualWriterGuid = entry->originalWriterGuid;
    }
    info->virtualSequenceNumber = sample->sn;
    info->originalVirtualSequenceNumber = sample->virtualSn;
    info->relatedOriginalVirtualWriterGuid = sample->relatedWriterGuid;
    info->relatedOriginalVirtualSequenceNumber = sample->relatedSn;
    info->statusFlags = sample->statusInfoFlags;
    info->sourceGuid = sample->sourceGuid;
    info->relatedSourceGuid = sample->relatedSourceGuid;
    info->relatedReaderGuid = sample->relatedReaderGuid;
    memcpy(&info->topicQueryGuid, &self->property.topicQueryGuid, sizeof(info->topicQueryGuid));
    if (self->property.computeSampleHash) {
        memcpy(info->sampleHash.value, sample->hash, sizeof(info->sampleHash.value));
        info->sampleHash.flags |= 1u;
    }
    info->sampleSignature = static_cast<PRESSampleSignature *>(entry->signature);
    info->encapsulationId = entry->encapsulationId;
    info->sampleInfoExtension[0] = sample->extraWords[0];
    info->sampleInfoExtension[1] = sample->extraWords[1];
    info->sample = sample;
}

/* A taken or expired entry leaves every list; what no loan keeps goes back at once. */
void PRESCstReaderCollatorRead_removeEntry(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollator *self = r.self;
    if (PRESCstReaderCollatorRead_count(entry) > 0) {
        PRESCstReaderCollator_removeExpiredEntry(self, entry, r.changes, QEL_TRUE);
        return;
    }
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    PRESCstReaderCollator_unlinkPolledEntry(self, entry, r.changes);
    if (entry->loanCount > 0) {
        return;
    }
    PRESCstReaderCollator_returnCollatorEntry(self, entry);
    if (instance != nullptr) {
        PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
    }
}

QELBool PRESCstReaderCollatorRead_expired(PRESCstReaderCollatorRead &r, const PRESCstReaderCollatorEntry *entry)
{
    if (PRESReaderQueue_isInfiniteTime(entry->expirationTime) || r.self->participantClock == nullptr) {
        return QEL_FALSE;
    }
    if (!r.haveNow) {
        r.self->participantClock->getTime(r.self->participantClock, &r.now);
        r.haveNow = QEL_TRUE;
    }
    return QELEvent_compareTime(&r.now, &entry->expirationTime) >= 0;
}

/* The query conditions that accepted the sample follow its change of state. */
void PRESCstReaderCollatorRead_queryConditions(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry,
                                               PRESCstReaderCollatorSample *sample, QELBool wasNotRead)
{
    PRESCstReaderCollator *self = r.self;
    const uint32_t accepted = sample->queryConditionPassMask & self->installedQueryConditionMask;
    if (accepted == 0 || entry->instanceEntry == nullptr) {
        return;
    }
    if (wasNotRead || r.take) {
        PRESCstReaderCollator_decrementQueryConditionCounts(self, entry->instanceEntry, sample, r.changes);
    }
    if (wasNotRead && !r.take) {
        for (int32_t slot = 0; slot < 32; ++slot) {
            if ((accepted & (1u << slot)) != 0) {
                PRESCstReaderCollator_incrementQueryConditionReadCount(self, entry->instanceEntry, slot, r.changes);
            }
        }
    }
}

/* Lends one selected sample; false when placing must stop (the limit, or the budget of records or read numbers). */
QELBool PRESCstReaderCollatorRead_place(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry,
                                        PRESCstReaderCollatorSample *sample)
{
    PRESCstReaderCollator *self = r.self;
    int32_t *budget = sample->hasData ? &self->freeDataInfoCount : &self->freeMetaInfoCount;
    PRESReaderQueueSampleInfo *info =
        *budget == 0 ? nullptr
                     : static_cast<PRESReaderQueueSampleInfo *>(REDAFastBufferPool_getBuffer(self->infoPool, -1));
    if (info == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "info");
        if (r.status != nullptr) {
            *r.status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
        }
        r.outOfInfos = QEL_TRUE;
        return QEL_FALSE;
    }
    if (r.copy != nullptr && !PRESReaderQueueSampleCopy_apply(r.copy, r.placed, sample->userSample)) {
        /* Not lent: the sample stays as it was, for the next read once memory comes back. */
        REDAFastBufferPool_returnBuffer(self->infoPool, info);
        if (r.status != nullptr) {
            *r.status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
        }
        return QEL_FALSE;
    }
    /*
     * A reader that acknowledges explicitly keeps the number of every sample it lends. One it cannot keep is left in
     * the queue untouched and the read ends with what it placed, as when the records run out: failing the whole call
     * instead would drop the samples it had already taken and leave those it had read marked read, unseen.
     */
    if (self->property.reliability.acknowledgmentKind > 1 && entry->virtualWriter != nullptr &&
        self->virtualWriterList != nullptr &&
        !PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(self->virtualWriterList, entry->virtualWriter,
                                                                   &sample->virtualSn)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "Assert sequence number of read sample");
        REDAFastBufferPool_returnBuffer(self->infoPool, info);
        if (r.status != nullptr) {
            *r.status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
        }
        r.outOfInfos = QEL_TRUE;
        return QEL_FALSE;
    }
    if (*budget > 0) {
        --*budget;
    }
    PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    PRESCstReaderCollatorRead_fill(self, info, entry, sample);
    r.data[r.placed] = sample->userSample;
    r.infos[r.placed] = info;
    ++r.placed;
    ++entry->loanCount;
    ++sample->loanCount;
    const QELBool wasNotRead = sample->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    if (wasNotRead) {
        PRESCstReaderCollator_markSampleRead(self, entry);
    }
    PRESCstReaderCollatorRead_queryConditions(r, entry, sample, wasNotRead);
    if (r.take) {
        sample->isRemoved = QEL_TRUE;
        --self->entrySampleCount;
        PRESCstReaderCollator_leaveIndexes(self, sample);
        if (instance != nullptr && entry->countedAsSample) {
            --instance->historyCount;
        }
        PRESCstReaderCollator_unmarkSampleRead(self, entry);
    }
    sample->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_READ;
    if (!r.take && self->hasIndexes && self->indexManager != nullptr) {
        PRESReaderQueueIndexSampleKey key;
        PRESCstReaderCollator_getIndexSampleKey(&key, sample);
        PRESReaderQueueIndexManager_updateSample(self->indexManager, &key);
    }
    if (r.take) {
        if (self->installedQueryConditionMask != 0) {
            PRESCstReaderCollator_removeSampleFromQueryFilterQueues(self, sample);
        }
        REDAInlineList_removeNodeEA(&sample->node);
    }
    if (r.group != nullptr && entry->groupSampleNode.node.list != nullptr) {
        /* Read in the group's order: the group's position moves past it. */
        PRESReaderQueueEntryList_remove(r.group->list, &entry->groupSampleNode);
    }
    if (instance != nullptr) {
        ++instance->rankScratch;
        instance->rankDisposedGenerationCount = entry->disposedGenerationCount;
        instance->rankNoWritersGenerationCount = entry->noWritersGenerationCount;
    }
    return r.placed < r.limit ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESCstReaderCollatorRead_selected(const PRESCstReaderCollatorRead &r, const PRESCstReaderCollatorEntry *entry,
                                           const PRESCstReaderCollatorSample *sample)
{
    const PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
    const uint32_t view = instance != nullptr ? (uint32_t)instance->viewState : 0u;
    const uint32_t state = instance != nullptr ? (uint32_t)instance->instanceState : 0u;
    return (r.sampleStateMask & (uint32_t)sample->sampleState) != 0 && (r.viewStateMask & view) != 0 &&
                   (r.instanceStateMask & state) != 0
               ? QEL_TRUE
               : QEL_FALSE;
}

/* After an entry's turn: unread markers move past an all-READ entry; an emptied or expired one goes. */
void PRESCstReaderCollatorRead_endTurn(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry, QELBool expired)
{
    PRESCstReaderCollator *self = r.self;
    const int32_t count = PRESCstReaderCollatorRead_count(entry);
    if (count == 0 || expired) {
        PRESCstReaderCollatorRead_removeEntry(r, entry);
        return;
    }
    if (entry->readSampleCount == count) {
        if (self->entryIterator == entry) {
            self->entryIterator = entry->nextPolled;
        }
        PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
        if (instance != nullptr && instance->firstNotReadEntry == entry) {
            instance->firstNotReadEntry = PRESCstReaderCollatorRead_entryOfInstanceNode(entry->instanceEntryNode.next);
        }
    }
}

PRESCstReaderCollatorEntry *PRESCstReaderCollatorRead_entryOfGroupNode(const PRESCstReaderCollatorRead &r,
                                                                       PRESReaderQueueGroupNode *node)
{
    if (node == nullptr || node->runKey != r.self) {
        return nullptr;
    }
    return reinterpret_cast<PRESCstReaderCollatorEntry *>(reinterpret_cast<char *>(node) -
                                                          offsetof(PRESCstReaderCollatorEntry, groupSampleNode));
}

/*
 * Whether the group's order lets the entry's sample out now: an entry the
 * group has passed is skipped; otherwise the group's position moves up to
 * the entry, and the call ends (groupEnded) where another reader's sample
 * comes first.
 */
QELBool PRESCstReaderCollatorRead_groupAllows(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollatorEntry *current = PRESCstReaderCollatorRead_entryOfGroupNode(r, r.group->current);
    if (current == nullptr) {
        r.groupEnded = QEL_TRUE;
        return QEL_FALSE;
    }
    if (entry->arrivalNumber < current->arrivalNumber) {
        return QEL_FALSE;
    }
    while (current != entry) {
        PRESPsReaderQueueGroupSampleIterator_next(r.group, (int32_t)r.sampleStateMask, (int32_t)r.viewStateMask,
                                                  (int32_t)r.instanceStateMask);
        current = PRESCstReaderCollatorRead_entryOfGroupNode(r, r.group->current);
        if (current == nullptr) {
            r.groupEnded = QEL_TRUE;
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* With the group's order: whether a sample of this call had to wait for another reader's (or for none). */
QELBool PRESCstReaderCollatorRead_groupEnded(const PRESCstReaderCollatorRead &r)
{
    return r.group != nullptr && r.groupEnded;
}

/*
 * A selected sample is placed unless the group's order holds it back; false when placing must stop. An entry read
 * before has left the group's order: it was lent in its turn then, and stays readable and takable as in any reader.
 */
QELBool PRESCstReaderCollatorRead_offer(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry,
                                        PRESCstReaderCollatorSample *sample)
{
    if (r.group == nullptr || entry->groupSampleNode.node.list == nullptr ||
        PRESCstReaderCollatorRead_groupAllows(r, entry)) {
        return PRESCstReaderCollatorRead_place(r, entry, sample);
    }
    return r.groupEnded ? QEL_FALSE : QEL_TRUE;
}

/* One entry's turn over its samples; false when placing must stop. */
QELBool PRESCstReaderCollatorRead_entry(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorEntry *entry)
{
    if (PRESCstReaderCollatorRead_expired(r, entry)) {
        PRESCstReaderCollatorRead_endTurn(r, entry, QEL_TRUE);
        return QEL_TRUE;
    }
    QELBool goOn = QEL_TRUE;
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
    while (node != nullptr && goOn) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorRead_sampleOf(node);
        if (PRESCstReaderCollatorRead_selected(r, entry, sample)) {
            goOn = PRESCstReaderCollatorRead_offer(r, entry, sample);
        }
        node = next;
    }
    PRESCstReaderCollatorRead_endTurn(r, entry, QEL_FALSE);
    return goOn;
}

/* The first entry of an instance for this selection: its first unread one when only NOT_READ samples are asked. */
PRESCstReaderCollatorEntry *PRESCstReaderCollatorRead_firstOf(const PRESCstReaderCollatorRead &r,
                                                              const PRESCstReaderCollatorInstanceEntry *instance)
{
    if (r.sampleStateMask == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        return instance->firstNotReadEntry;
    }
    return PRESCstReaderCollatorRead_entryOfInstanceNode(REDAInlineList_getFirst(&instance->entries));
}

/* Walks one instance's entries in reception order. */
void PRESCstReaderCollatorRead_instance(PRESCstReaderCollatorRead &r, PRESCstReaderCollatorInstanceEntry *instance)
{
    PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorRead_firstOf(r, instance);
    while (entry != nullptr) {
        PRESCstReaderCollatorEntry *next = PRESCstReaderCollatorRead_entryOfInstanceNode(entry->instanceEntryNode.next);
        if (!PRESCstReaderCollatorRead_entry(r, entry)) {
            return;
        }
        entry = next;
    }
}

/* Walks the samples a query condition accepted, entry by entry. */
void PRESCstReaderCollatorRead_queryCondition(PRESCstReaderCollatorRead &r, int32_t slot,
                                              const PRESCstReaderCollatorInstanceEntry *instance)
{
    PRESCstReaderCollator *self = r.self;
    PRESCstReaderCollatorQueryConditionIterator iterator;
    memset(&iterator, 0, sizeof(iterator));
    PRESCstReaderCollatorSample *sample =
        PRESCstReaderCollator_getFirstQueryConditionSample(&iterator, self, slot, instance);
    while (sample != nullptr) {
        PRESCstReaderCollatorEntry *entry = sample->entry;
        if (PRESCstReaderCollatorRead_expired(r, entry)) {
            /* Its samples leave the condition's lists with it: go on after them. */
            PRESCstReaderCollatorSample *next = sample;
            while (next != nullptr && next->entry == entry) {
                next = PRESCstReaderCollator_getNextQueryConditionSample(&iterator, self, slot, instance);
            }
            PRESCstReaderCollatorRead_endTurn(r, entry, QEL_TRUE);
            sample = next;
            continue;
        }
        QELBool goOn = QEL_TRUE;
        PRESCstReaderCollatorSample *next = nullptr;
        while (sample != nullptr && sample->entry == entry) {
            next = PRESCstReaderCollator_getNextQueryConditionSample(&iterator, self, slot, instance);
            if (goOn && PRESCstReaderCollatorRead_selected(r, entry, sample)) {
                goOn = PRESCstReaderCollatorRead_offer(r, entry, sample);
            }
            sample = next;
        }
        PRESCstReaderCollatorRead_endTurn(r, entry, QEL_FALSE);
        if (!goOn || PRESCstReaderCollatorRead_groupEnded(r)) {
            return;
        }
    }
}

/* Walks the samples an index condition holds, in index order, entry by entry. */
void PRESCstReaderCollatorRead_indexed(PRESCstReaderCollatorRead &r, void **samples, int32_t count)
{
    int32_t i = 0;
    while (i < count) {
        PRESCstReaderCollatorEntry *entry = static_cast<PRESCstReaderCollatorSample *>(samples[i])->entry;
        int32_t end = i;
        while (end < count && static_cast<PRESCstReaderCollatorSample *>(samples[end])->entry == entry) {
            ++end;
        }
        if (PRESCstReaderCollatorRead_expired(r, entry)) {
            PRESCstReaderCollatorRead_endTurn(r, entry, QEL_TRUE);
            i = end;
            continue;
        }
        QELBool goOn = QEL_TRUE;
        for (; i < end && goOn; ++i) {
            PRESCstReaderCollatorSample *sample = static_cast<PRESCstReaderCollatorSample *>(samples[i]);
            if (!sample->isRemoved && PRESCstReaderCollatorRead_selected(r, entry, sample)) {
                goOn = PRESCstReaderCollatorRead_place(r, entry, sample);
            }
        }
        PRESCstReaderCollatorRead_endTurn(r, entry, QEL_FALSE);
        if (!goOn) {
            return;
        }
        i = end;
    }
}

/* Ranks of the records placed, and the view state of the instances whose current generation was read. */
void PRESCstReaderCollatorRead_rank(PRESCstReaderCollatorRead &r)
{
    PRESCstReaderCollator *self = r.self;
    for (int32_t i = r.begin; i < r.placed; ++i) {
        PRESReaderQueueSampleInfo *info = r.infos[i];
        PRESCstReaderCollatorSample *sample = static_cast<PRESCstReaderCollatorSample *>(info->sample);
        PRESCstReaderCollatorInstanceEntry *instance = sample->entry->instanceEntry;
        if (instance == nullptr) {
            continue;
        }
        info->sampleRank = --instance->rankScratch;
        info->generationRank = PRESReaderQueue_generationsSince(
            instance->rankDisposedGenerationCount, instance->rankNoWritersGenerationCount,
            info->disposedGenerationCount, info->noWritersGenerationCount);
        info->absoluteGenerationRank =
            PRESReaderQueue_generationsSince(instance->disposedGenerationCount, instance->noWritersGenerationCount,
                                             info->disposedGenerationCount, info->noWritersGenerationCount);
        if (info->absoluteGenerationRank == 0 && instance->viewState != PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW) {
            PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
                self, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, instance->instanceState, r.changes,
                "readOrTake exit ->NOT_NEW");
            PRESCstReaderCollator_updateIndexManager(instance, self);
        }
    }
}

} // namespace

QELBool PRESCstReaderCollator_readOrTake(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                         int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount,
                                         int32_t *status, int32_t *instanceStatus, int32_t maxSamples,
                                         const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                         uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                         int32_t queryConditionSlot,
                                         const PRESReaderQueueIndexCondition *indexCondition, QELBool take,
                                         uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESCstReaderCollator_readOrTake");
    if (instanceStatus != nullptr) {
        *instanceStatus = PRES_PS_READER_QUEUE_STATUS_ERROR;
    }
    const PRESCstReaderCollatorProperty &p = self->property;
    PRESCstReaderCollatorRead r;
    memset(&r, 0, sizeof(r));
    r.self = self;
    r.begin = *dataCount;
    r.placed = r.begin;
    r.status = status;
    r.instanceStatus = instanceStatus;
    r.sampleStateMask = sampleStateMask;
    r.viewStateMask = viewStateMask;
    r.instanceStateMask = instanceStateMask;
    r.take = take;
    r.changes = queryConditionChanges;
    r.copy = self->queueHeader.sampleCopy;
    QELBool result = QEL_TRUE;
    QELBool takenArrays = QEL_FALSE;
    PRESCstReaderCollatorInstanceEntry *instance = nullptr;
    const QELBool withSlot = queryConditionSlot >= 0 && queryConditionSlot < 32;
    int64_t limit = (int64_t)r.begin + self->entrySampleCount;
    if (maxSamples != -1 && maxSamples < limit) {
        limit = maxSamples;
    }
    if (p.maxSamplesPerRead < limit) {
        limit = p.maxSamplesPerRead;
    }
    r.limit = (int32_t)limit;
    if (status != nullptr) {
        *status = PRES_PS_READER_QUEUE_STATUS_OK;
    }
    if (maxSamples == 0 || (withSlot && (self->installedQueryConditionMask & (1u << queryConditionSlot)) == 0)) {
        goto early;
    }
    if (instanceHandle != nullptr) {
        PRESCstReaderCollatorKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        memcpy(keyHash.value, instanceHandle->value, sizeof(keyHash.value));
        keyHash.length =
            instanceHandle->length < 0 || instanceHandle->length > 16 ? 16 : (uint32_t)instanceHandle->length;
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &keyHash);
        instance = keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
        if (instance == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "no such instance");
            if (instanceStatus != nullptr) {
                *instanceStatus = PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE;
            }
            if (status != nullptr) {
                *status = PRES_PS_READER_QUEUE_STATUS_ERROR;
            }
            result = QEL_FALSE;
            goto early;
        }
    }
    if (r.limit <= r.begin) {
        goto early;
    }
    if (*dataArray == nullptr || *infoArray == nullptr) {
        void **infos = nullptr;
        void **data = nullptr;
        if (!PRESCstReaderCollator_getSampleArrays(self, &infos, &data)) {
            if (status != nullptr) {
                *status = PRES_PS_READER_QUEUE_STATUS_ERROR;
            }
            result = QEL_FALSE;
            goto early;
        }
        *dataArray = data;
        *infoArray = reinterpret_cast<PRESReaderQueueSampleInfo **>(infos);
        *dataCount = 0;
        *infoCount = 0;
        r.begin = 0;
        r.placed = 0;
        takenArrays = QEL_TRUE;
    }
    r.data = *dataArray;
    r.infos = *infoArray;
    {
        int32_t mode =
            p.presentation.orderedAccess && (instance == nullptr || withSlot) ? p.presentation.accessScope : 0;
        if (mode == 0 && self->entrySampleCount == 1 && !withSlot) {
            mode = 1;
        }
        if (indexCondition == nullptr && mode >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP &&
            self->virtualWriterList != nullptr) {
            /* The readers of the subscriber take turns in the order their samples arrived. */
            r.group = PRESReaderQueueEntryList_getWorkerIterator(&self->virtualWriterList->groupSamples, worker);
            if (r.group == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "worker-specific object");
                result = QEL_FALSE;
                goto early;
            }
            PRESPsReaderQueueGroupSampleIterator_seek(r.group, (int32_t)sampleStateMask, (int32_t)viewStateMask,
                                                      (int32_t)instanceStateMask);
        }
        if (indexCondition != nullptr) {
            void **indexed = static_cast<void **>(REDAFastBufferPool_getBuffer(self->ptrArrayPool, -1));
            if (indexed == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "reader queue sample array");
                result = QEL_FALSE;
                goto early;
            }
            int32_t count = 0;
            PRESReaderQueueIndexCondition_getSamples(indexCondition, indexed, &count, r.limit - r.begin);
            if (count == 0 && indexCondition->matchCount > 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "index has non-zero size but no samples");
                if (status != nullptr) {
                    *status = PRES_CST_READER_COLLATOR_STATUS_INCONSISTENT;
                }
                REDAFastBufferPool_returnBuffer(self->ptrArrayPool, indexed);
                result = QEL_FALSE;
                goto early;
            }
            PRESCstReaderCollatorRead_indexed(r, indexed, count);
            REDAFastBufferPool_returnBuffer(self->ptrArrayPool, indexed);
        } else if (withSlot) {
            PRESCstReaderCollatorRead_queryCondition(r, queryConditionSlot, instance);
        } else if (instance != nullptr) {
            PRESCstReaderCollatorRead_instance(r, instance);
        } else if (mode == 0) {
            REDAInlineListNode *node = REDAInlineList_getFirst(&self->instancesWithEntries);
            while (node != nullptr && !r.outOfInfos && (r.copy == nullptr || !r.copy->failed) && r.placed < r.limit) {
                REDAInlineListNode *next = node->next;
                PRESCstReaderCollatorInstanceEntry *current =
                    reinterpret_cast<PRESCstReaderCollatorInstanceEntry *>(node);
                if (REDAInlineList_getSize(&current->entries) == 0) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "unexpected empty instance");
                    REDAInlineList_removeNodeEA(node);
                    break;
                }
                PRESCstReaderCollatorRead_instance(r, current);
                node = next;
            }
        } else {
            PRESCstReaderCollatorEntry *groupEntry =
                PRESCstReaderCollatorRead_entryOfGroupNode(r, r.group != nullptr ? r.group->current : nullptr);
            /* Samples read before precede the group's position: a selection of them starts at the first entry. */
            const QELBool readOnes = (sampleStateMask & PRES_READER_QUEUE_SAMPLE_STATE_READ) != 0;
            PRESCstReaderCollatorEntry *entry = sampleStateMask == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ
                                                    ? self->entryIterator
                                                : groupEntry != nullptr && !readOnes ? groupEntry
                                                                                     : self->entryListHead;
            while (entry != nullptr) {
                PRESCstReaderCollatorEntry *next = entry->nextPolled;
                if (!PRESCstReaderCollatorRead_entry(r, entry)) {
                    break;
                }
                if (PRESCstReaderCollatorRead_groupEnded(r)) {
                    break;
                }
                entry = next;
            }
        }
    }
    PRESCstReaderCollatorRead_rank(r);
    *dataCount = r.placed;
    *infoCount = r.placed;
    if (r.placed == 0 && takenArrays) {
        void **infos = reinterpret_cast<void **>(*infoArray);
        PRESCstReaderCollator_returnSampleArrays(self, &infos, dataArray);
        *infoArray = nullptr;
    }
    self->outstandingLoanCount += r.placed - r.begin;
    goto done;
early:
    if (takenArrays) {
        void **infos = reinterpret_cast<void **>(*infoArray);
        PRESCstReaderCollator_returnSampleArrays(self, &infos, dataArray);
        *infoArray = nullptr;
        *dataCount = 0;
        *infoCount = 0;
    } else {
        *dataCount = r.begin;
        *infoCount = r.begin;
    }
done:
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}

namespace {

/*
 * A read sample's number in one of its streams becomes that stream's
 * durable read mark (per instance at INSTANCE scope), persisted when raised.
 */
void PRESCstReaderCollatorRead_persistRead(PRESCstReaderCollator *self, const PRESCstReaderCollatorEntry *entry,
                                           PRESReaderQueueVirtualWriter *virtualWriter,
                                           PRESCstReaderCollatorInstanceVirtualWriterEntry *instanceEntry,
                                           const REDASequenceNumber *sn)
{
    const QELBool instanceScope = self->property.presentation.accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE;
    REDASequenceNumber *mark = instanceScope ? (instanceEntry != nullptr ? &instanceEntry->durableVirtualSn : nullptr)
                                             : &virtualWriter->durableVirtualSn;
    if (mark == nullptr || REDASequenceNumber_compare(mark, sn) >= 0) {
        return;
    }
    *mark = *sn;
    if (instanceScope) {
        virtualWriter->durableVirtualSn = *sn;
        memcpy(virtualWriter->instanceKeyHash, entry->keyHash.value, sizeof(virtualWriter->instanceKeyHash));
        virtualWriter->instanceKeyHashLength = entry->keyHash.length;
    }
    if (!PRESReaderQueueVirtualReader_persistVirtualWriter(
            static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), virtualWriter, QEL_TRUE)) {
        QEL_LOG_NAMED(PRESReaderQueueVirtualReader_persistFailureLevel(
                          static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader)),
                      "PRESCstReaderCollator_finish", PRES_RQ_LOG_TEXT_s, "error persisting virtual writer state");
    }
}

} // namespace

void PRESCstReaderCollator_finish(PRESCstReaderCollator *self, void **dataArray, int32_t dataCount,
                                  PRESReaderQueueSampleInfo **infoArray, int32_t infoCount, uint32_t *readStateMask,
                                  void *worker)
{
    (void)dataArray;
    (void)dataCount;
    (void)worker;
    const PRESCstReaderCollatorProperty &p = self->property;
    PRESReaderQueueVirtualReader *reader = static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader);
    const QELBool durable = self->virtualWriterList != nullptr && reader != nullptr &&
                            PRESReaderQueueVirtualReader_isOdbcEnabled(reader) && p.reliability.acknowledgmentKind == 0;
    if (durable) {
        for (int32_t i = infoCount - 1; i >= 0; --i) {
            PRESReaderQueueSampleInfo *info = infoArray[i];
            if (info == nullptr || info->sample == nullptr) {
                continue;
            }
            PRESCstReaderCollatorSample *sample = static_cast<PRESCstReaderCollatorSample *>(info->sample);
            PRESCstReaderCollatorEntry *entry = sample->entry;
            if (entry->collator != self || sample->persisted ||
                (sample->virtualSn.high == -1 && sample->virtualSn.low == 0xFFFFFFFFu)) {
                continue;
            }
            if (entry->virtualWriter != nullptr) {
                PRESCstReaderCollatorRead_persistRead(self, entry, entry->virtualWriter,
                                                      entry->instanceVirtualWriterEntry, &sample->virtualSn);
            }
            for (int32_t k = 0; k < sample->furtherIdentityCount; ++k) {
                const PRESCstReaderCollatorFurtherIdentity &identity = sample->furtherIdentities[k];
                PRESCstReaderCollatorRead_persistRead(self, entry, identity.virtualWriter,
                                                      identity.instanceVirtualWriterEntry, &identity.sn);
            }
            sample->persisted = QEL_TRUE;
        }
    }
    if (p.reliability.acknowledgmentKind == 1) {
        for (int32_t i = 0; i < infoCount; ++i) {
            PRESReaderQueueSampleInfo *info = infoArray[i];
            if (info == nullptr || info->sample == nullptr) {
                continue;
            }
            PRESCstReaderCollatorEntry *entry = static_cast<PRESCstReaderCollatorSample *>(info->sample)->entry;
            if (entry->collator != self || entry->virtualWriter == nullptr) {
                continue;
            }
            QELBool newly = QEL_FALSE;
            if (!PRESCstReaderCollator_acknowledgeVirtualSample(self, &newly, entry->virtualWriter, nullptr,
                                                                &info->originalVirtualSequenceNumber, nullptr, 0)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error acknowledging sample");
            } else if (newly && durable &&
                       !PRESReaderQueueVirtualReader_persistVirtualWriter(reader, entry->virtualWriter, QEL_TRUE)) {
                QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(reader), PRES_RQ_LOG_TEXT_s,
                        "error persisting virtual writer");
            }
        }
    }
    QELBool haveNow = QEL_FALSE;
    QELNtpTime now = {0, 0};
    int32_t finished = 0;
    for (int32_t i = 0; i < infoCount; ++i) {
        PRESReaderQueueSampleInfo *info = infoArray[i];
        if (info == nullptr || info->sample == nullptr) {
            continue;
        }
        PRESCstReaderCollatorSample *sample = static_cast<PRESCstReaderCollatorSample *>(info->sample);
        PRESCstReaderCollatorEntry *entry = sample->entry;
        if (entry->collator != self) {
            continue;
        }
        ++finished;
        PRESCstReaderCollatorInstanceEntry *instance = entry->instanceEntry;
        if (!sample->isRemoved && !entry->isRemoved && !PRESReaderQueue_isInfiniteTime(entry->expirationTime) &&
            self->participantClock != nullptr) {
            if (!haveNow) {
                self->participantClock->getTime(self->participantClock, &now);
                haveNow = QEL_TRUE;
            }
            if (QELEvent_compareTime(&now, &entry->expirationTime) >= 0) {
                /* Its lifespan ended during the loan: it leaves now, and goes back with its last loan. */
                PRESCstReaderCollator_leaveIndexes(self, sample);
                PRESCstReaderCollator_removeSampleFromReadConditionCount(self, entry, sample);
                PRESCstReaderCollator_leaveQueryConditions(self, entry, sample, nullptr);
                if (sample->sampleState == PRES_READER_QUEUE_SAMPLE_STATE_READ && entry->readSampleCount > 0) {
                    --entry->readSampleCount;
                }
                sample->isRemoved = QEL_TRUE;
                REDAInlineList_removeNodeEA(&sample->node);
                --self->entrySampleCount;
                if (instance != nullptr && entry->countedAsSample) {
                    --instance->historyCount;
                }
                if (PRESCstReaderCollatorRead_count(entry) == 0) {
                    PRESCstReaderCollator_unlinkPolledEntry(self, entry, nullptr);
                }
            }
        }
        --sample->loanCount;
        --entry->loanCount;
        if ((sample->isRemoved || entry->isRemoved) && sample->loanCount == 0) {
            if (instance != nullptr) {
                --instance->entryCount;
                if (entry->countedAsSample) {
                    --instance->sampleCount;
                }
            }
            if (sample->node.list != nullptr) {
                REDAInlineList_removeNodeEA(&sample->node);
            }
            if (entry->countedAsSample) {
                --self->remoteWriterSampleCount;
            }
            PRESCstReaderCollator_returnQueueSample(self, entry, sample);
            if (entry->countedAsSample) {
                --self->cachedSampleCount;
                self->currentSampleCount = self->cachedSampleCount;
            }
            if (PRESCstReaderCollatorRead_count(entry) == 0 && entry->loanCount == 0) {
                if (entry->nextPolled != nullptr || entry->previousPolled != nullptr || self->entryListHead == entry) {
                    PRESCstReaderCollator_unlinkPolledEntry(self, entry, nullptr);
                }
                PRESCstReaderCollator_returnCollatorEntry(self, entry);
            }
            if (instance != nullptr) {
                PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
            }
        }
        int32_t *budget = info->validData ? &self->freeDataInfoCount : &self->freeMetaInfoCount;
        if (*budget >= 0) {
            ++*budget;
        }
        REDAFastBufferPool_returnBuffer(self->infoPool, info);
        infoArray[i] = nullptr;
    }
    self->outstandingLoanCount -= finished;
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
}

QELBool PRESCstReaderCollator_read(PRESCstReaderCollator *self, void *worker, void ***dataArray, int32_t *dataCount,
                                   PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                   int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                                   uint32_t instanceStateMask, int32_t queryConditionSlot,
                                   const PRESReaderQueueIndexCondition *indexCondition, uint32_t *readStateMask,
                                   uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollator_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, nullptr,
                                            maxSamples, nullptr, sampleStateMask, viewStateMask, instanceStateMask,
                                            queryConditionSlot, indexCondition, QEL_FALSE, readStateMask,
                                            queryConditionChanges);
}

QELBool PRESCstReaderCollator_take(PRESCstReaderCollator *self, void *worker, void ***dataArray, int32_t *dataCount,
                                   PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                   int32_t maxSamples, uint32_t sampleStateMask, uint32_t viewStateMask,
                                   uint32_t instanceStateMask, int32_t queryConditionSlot,
                                   const PRESReaderQueueIndexCondition *indexCondition, uint32_t *readStateMask,
                                   uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollator_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status, nullptr,
                                            maxSamples, nullptr, sampleStateMask, viewStateMask, instanceStateMask,
                                            queryConditionSlot, indexCondition, QEL_TRUE, readStateMask,
                                            queryConditionChanges);
}

QELBool PRESCstReaderCollator_readInstance(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                           int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray,
                                           int32_t *infoCount, int32_t *status, int32_t *instanceStatus,
                                           int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                           uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                           int32_t queryConditionSlot, uint32_t *readStateMask,
                                           uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollator_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status,
                                            instanceStatus, maxSamples, instanceHandle, sampleStateMask, viewStateMask,
                                            instanceStateMask, queryConditionSlot, nullptr, QEL_FALSE, readStateMask,
                                            queryConditionChanges);
}

QELBool PRESCstReaderCollator_takeInstance(PRESCstReaderCollator *self, void *worker, void ***dataArray,
                                           int32_t *dataCount, PRESReaderQueueSampleInfo ***infoArray,
                                           int32_t *infoCount, int32_t *status, int32_t *instanceStatus,
                                           int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                           uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                           int32_t queryConditionSlot, uint32_t *readStateMask,
                                           uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollator_readOrTake(self, worker, dataArray, dataCount, infoArray, infoCount, status,
                                            instanceStatus, maxSamples, instanceHandle, sampleStateMask, viewStateMask,
                                            instanceStateMask, queryConditionSlot, nullptr, QEL_TRUE, readStateMask,
                                            queryConditionChanges);
}
