#include <stddef.h>
#include <string.h>

#include "event/Generator.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueSampleCopy.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESPsReaderQueue_getInstanceHandle(PRESReaderQueueSampleInfoHandle *handle)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = 16;
    handle->isValid = 1;
}

QELBool PRESPsReaderQueue_namesInstance(const PRESReaderQueueSampleInfoHandle *handle)
{
    static const unsigned char zero[16] = {};
    return handle->length == 16 && memcmp(handle->value, zero, sizeof(zero)) == 0 ? QEL_TRUE : QEL_FALSE;
}

PRESReaderQueueSampleInfoTime PRESPsReaderQueue_toSampleInfoTime(const QELNtpTime *time)
{
    /*
     * The nearest nanosecond: a fraction of 2^-32 s is finer than a nanosecond, so whether the writer rounded its
     * nanoseconds down (ours), up or to the nearest fraction, the nearest nanosecond is the one it was given.
     */
    PRESReaderQueueSampleInfoTime result = {time->sec, 0};
    uint64_t nanoseconds = ((uint64_t)time->frac * 1000000000ull + (1ull << 31)) >> 32;
    if (nanoseconds > 999999999u && time->sec != QEL_NTP_TIME_SEC_MAX) {
        ++result.sec;
        nanoseconds -= 1000000000u;
    }
    result.nanosec = (uint32_t)nanoseconds;
    return result;
}

namespace {

const REDASequenceNumber PRES_PS_READER_QUEUE_UNKNOWN_SN = {-1, 0xFFFFFFFFu};

void PRESPsReaderQueueRead_publicationHandle(PRESReaderQueueSampleInfoHandle *handle, const MIGRtpsGuid *guid,
                                             QELBool valid)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = 16;
    if (valid) {
        uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
        for (int i = 0; i < 4; ++i) {
            handle->value[4 * i] = (unsigned char)(words[i] >> 24);
            handle->value[4 * i + 1] = (unsigned char)(words[i] >> 16);
            handle->value[4 * i + 2] = (unsigned char)(words[i] >> 8);
            handle->value[4 * i + 3] = (unsigned char)words[i];
        }
        handle->isValid = 1;
    }
}

void PRESPsReaderQueueRead_fill(const PRESPsReaderQueue *self, PRESReaderQueueSampleInfo *info,
                                PRESReaderQueueSample *sample)
{
    const PRESPsReaderQueueEntry *entry = sample->entry;
    void *userArea[3];
    memcpy(userArea, info->userArea, sizeof(userArea));
    memset(info, 0, sizeof(*info));
    memcpy(info->userArea, userArea, sizeof(userArea));
    info->sampleState = sample->sampleState;
    info->viewState = self->viewState;
    info->instanceState = self->instanceState;
    if (sample->hasSourceTimestamp) {
        info->sourceTimestamp = PRESPsReaderQueue_toSampleInfoTime(&sample->sourceTimestamp);
    } else {
        info->sourceTimestamp = {-1, 0};
    }
    PRESPsReaderQueue_getInstanceHandle(&info->instanceHandle);
    PRESPsReaderQueueRead_publicationHandle(&info->publicationHandle, &entry->remoteWriterGuid, entry->hasWriterGuid);
    info->disposedGenerationCount = entry->disposedGenerationCount;
    info->noWritersGenerationCount = entry->noWritersGenerationCount;
    info->validData = 1;
    info->receptionTimestamp = PRESPsReaderQueue_toSampleInfoTime(&entry->receptionTimestamp);
    info->publicationSequenceNumber = entry->sequenceNumber;
    info->receptionSequenceNumber = entry->receptionSequenceNumber;
    if (entry->hasWriterGuid) {
        info->virtualWriterGuid = entry->virtualWriterGuid;
        info->originalVirtualWriterGuid = entry->originalVirtualWriterGuid;
    }
    info->virtualSequenceNumber = sample->writerSn;
    info->originalVirtualSequenceNumber = sample->virtualSn;
    info->relatedOriginalVirtualWriterGuid = sample->relatedOriginalVirtualWriterGuid;
    info->relatedOriginalVirtualSequenceNumber = sample->relatedOriginalVirtualSn;
    info->statusFlags = sample->statusFlags;
    info->sourceGuid = sample->sourceGuid;
    info->relatedSourceGuid = sample->relatedSourceGuid;
    info->relatedReaderGuid = sample->relatedReaderGuid;
    info->topicQueryGuid = self->topicQueryGuid;
    if (self->computeSampleHash) {
        memcpy(info->sampleHash.value, sample->sampleHash, sizeof(info->sampleHash.value));
        info->sampleHash.flags |= 1u;
    }
    info->sampleSignature = entry->signature;
    info->encapsulationId = entry->encapsulationId;
    info->sample = sample;
}

/*
 * An entry that emptied or expired leaves the polled list now; it goes back once nobody holds it. Its samples
 * still on loan stop counting as readable now, not when their loans end.
 */
void PRESPsReaderQueueRead_removeEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                       PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueue_removeExpiredEntry(self, entry, changes);
}

/* The installed query conditions, of the slots in use, whose filters the sample passed: one bit per slot. */
uint32_t PRESPsReaderQueueRead_passedConditions(const PRESPsReaderQueue *self, const PRESReaderQueueSample *sample)
{
    const int32_t slots = self->property.maxQueryConditionFilters;
    const uint32_t inUse = slots >= 32 ? ~0u : slots <= 0 ? 0u : (1u << slots) - 1u;
    return self->installedQueryConditionMask & sample->queryConditionMask & inUse;
}

/* A lent sample counts as read; with take it leaves the polled samples. */
void PRESPsReaderQueueRead_lend(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry, PRESReaderQueueSample *sample,
                                QELBool take)
{
    ++entry->loanCount;
    ++sample->loanCount;
    if (sample->sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ) {
        if (entry->readSampleCount++ == 0) {
            ++self->readEntryCount;
        }
        if (entry->readSampleCount == REDAInlineList_getSize(&entry->sampleList.list)) {
            --self->unreadEntryCount;
        }
        for (uint32_t slots = PRESPsReaderQueueRead_passedConditions(self, sample); slots != 0; slots &= slots - 1) {
            PRESPsReaderQueueQueryConditionContentFilterEntry &condition =
                self->queryConditionFilterInfo[__builtin_ctz(slots)];
            --condition.notReadCount;
            ++condition.readCount;
        }
    }
    sample->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_READ;
    if (take) {
        sample->isRemoved = QEL_TRUE;
        --self->entrySampleCount;
        if (self->hasIndexes) {
            PRESPsReaderQueue_removeSampleFromIndexManager(sample, self);
        }
        for (uint32_t slots = PRESPsReaderQueueRead_passedConditions(self, sample); slots != 0; slots &= slots - 1) {
            --self->queryConditionFilterInfo[__builtin_ctz(slots)].readCount;
        }
        PRESPsReaderQueue_removeSampleFromQueryFilterQueues(self, sample);
        REDAInlineList_removeNodeEA(&sample->node);
        if (--entry->readSampleCount == 0) {
            --self->readEntryCount;
        }
    } else if (self->hasIndexes) {
        PRESReaderQueueIndexSampleKey key;
        PRESPsReaderQueue_getIndexSampleKey(self, &key, sample);
        PRESReaderQueueIndexManager_updateSample(self->indexManager, &key);
    }
}

/* The not-alive marker's record: no data, the queue's states and the writer that left last. */
QELBool PRESPsReaderQueueRead_placeMarker(PRESPsReaderQueue *self, PRESReaderQueueSampleInfo *info, void **data,
                                          QELBool take, PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueueNotAliveSample &marker = self->notAliveSample;
    if (self->sharedSample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "shared instance");
        return QEL_FALSE;
    }
    void *userArea[3];
    memcpy(userArea, info->userArea, sizeof(userArea));
    memset(info, 0, sizeof(*info));
    memcpy(info->userArea, userArea, sizeof(userArea));
    *data = self->sharedSample;
    info->sampleState = marker.sampleState;
    info->viewState = self->viewState;
    info->instanceState = self->instanceState;
    info->disposedGenerationCount = self->disposedGenerationCount;
    info->noWritersGenerationCount = self->noWritersGenerationCount;
    info->sourceTimestamp = {-1, 0};
    PRESPsReaderQueue_getInstanceHandle(&info->instanceHandle);
    info->receptionTimestamp = PRESPsReaderQueue_toSampleInfoTime(&marker.receptionTimestamp);
    info->receptionSequenceNumber = marker.receptionSequenceNumber;
    info->publicationSequenceNumber = PRES_PS_READER_QUEUE_UNKNOWN_SN;
    info->virtualSequenceNumber = PRES_PS_READER_QUEUE_UNKNOWN_SN;
    info->originalVirtualSequenceNumber = PRES_PS_READER_QUEUE_UNKNOWN_SN;
    info->relatedOriginalVirtualSequenceNumber = PRES_PS_READER_QUEUE_UNKNOWN_SN;
    static const MIGRtpsGuid zero = {};
    const QELBool hasWriter = memcmp(&marker.writerGuid, &zero, sizeof(zero)) != 0;
    PRESPsReaderQueueRead_publicationHandle(&info->publicationHandle, &marker.writerGuid, hasWriter);
    info->virtualWriterGuid = marker.virtualWriterGuid;
    info->originalVirtualWriterGuid = marker.virtualWriterGuid;
    info->relatedOriginalVirtualWriterGuid = marker.virtualWriterGuid;
    /* The reader hands each queue back the records that carry its TopicQuery GUID: this one too. */
    info->topicQueryGuid = self->topicQueryGuid;
    const QELBool wasRead = marker.sampleState == PRES_PS_READER_QUEUE_SAMPLE_STATE_READ;
    if (take) {
        PRESPsReaderQueue_removeNotAliveSample(self, changes);
    } else if (!wasRead) {
        marker.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_READ;
        --self->unreadEntryCount;
        ++self->readEntryCount;
        /* Every condition counts the marker: read, it moves with it, or taking it later miscounts them. */
        for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
            if ((self->installedQueryConditionMask & (1u << slot)) != 0) {
                --self->queryConditionFilterInfo[slot].notReadCount;
                ++self->queryConditionFilterInfo[slot].readCount;
            }
        }
    }
    return QEL_TRUE;
}

/* Each installed query condition's state mask, as its counters and the queue's states give it now. */
void PRESPsReaderQueueRead_conditionMasks(const PRESPsReaderQueue *self, uint32_t masks[32])
{
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
        masks[slot] = (self->installedQueryConditionMask & (1u << slot)) != 0
                          ? PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                  self->instanceState, self->kind)
                          : 0;
    }
}

/* The conditions whose mask the call changed (samples read or taken, the view state) go to the change set. */
void PRESPsReaderQueueRead_reportConditions(const PRESPsReaderQueue *self, const uint32_t before[32],
                                            PRESReaderQueueQueryConditionChanges *changes)
{
    uint32_t after[32];
    PRESPsReaderQueueRead_conditionMasks(self, after);
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) != 0 && after[slot] != before[slot]) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = after[slot];
        }
    }
}

/* One read or take: its selection, what it placed and why it stopped. */
struct PRESPsReaderQueueRead {
    PRESPsReaderQueue *self;
    void **data;
    PRESReaderQueueSampleInfo **infos;
    int32_t placed;
    int32_t limit;
    int32_t *status;
    uint32_t sampleStateMask;
    QELBool take;
    PRESReaderQueueQueryConditionChanges *changes;
    QELBool haveNow;
    QELNtpTime now;
    QELBool outOfInfos;
    QELBool assertFailed;
    /* Into the application's samples: set when a copy failed, and the walk ends with what it placed. */
    PRESReaderQueueSampleCopy *copy;
    /* The subscriber group's order, when this call follows it, and the entry it let out last. */
    PRESPsReaderQueueGroupSampleIterator *group;
    uint32_t viewStateMask;
    uint32_t instanceStateMask;
    const PRESPsReaderQueueEntry *groupEntry;
    /* A sample of this call waits for another reader's (or for none): nothing after it comes out now. */
    QELBool groupWaits;
};

QELBool PRESPsReaderQueueRead_stopped(const PRESPsReaderQueueRead &r)
{
    return r.outOfInfos || r.assertFailed || (r.copy != nullptr && r.copy->failed) || r.placed >= r.limit;
}

QELBool PRESPsReaderQueueRead_expired(PRESPsReaderQueueRead &r, const PRESPsReaderQueueEntry *entry)
{
    PRESPsReaderQueue *self = r.self;
    if (entry->expirationTime.sec == QEL_NTP_TIME_SEC_MAX || self->participantClock == nullptr) {
        return QEL_FALSE;
    }
    if (!r.haveNow) {
        self->participantClock->getTime(self->participantClock, &r.now);
        r.haveNow = QEL_TRUE;
    }
    return QELEvent_compareTime(&r.now, &entry->expirationTime) >= 0;
}

/* The group node's entry when it is one of this queue's entries; null for the marker and other readers' nodes. */
PRESPsReaderQueueEntry *PRESPsReaderQueueRead_entryOfGroupNode(const PRESPsReaderQueueRead &r,
                                                               PRESReaderQueueGroupNode *node)
{
    if (node == nullptr || node->runKey != r.self || node == &r.self->notAliveSample.groupSampleNode) {
        return nullptr;
    }
    return reinterpret_cast<PRESPsReaderQueueEntry *>(reinterpret_cast<char *>(node) -
                                                      offsetof(PRESPsReaderQueueEntry, groupSampleNode));
}

/* With the group's order: another reader's sample, or none, comes next. */
QELBool PRESPsReaderQueueRead_groupElsewhere(const PRESPsReaderQueueRead &r)
{
    return r.group != nullptr && (r.group->current == nullptr || r.group->current->runKey != r.self);
}

/* With the group's order: a sample of this call had to wait, so the walk ends. */
QELBool PRESPsReaderQueueRead_groupEnded(const PRESPsReaderQueueRead &r)
{
    return r.group != nullptr && r.groupWaits;
}

/*
 * Whether the group's order lets the entry's samples out now: an entry the
 * group has passed is skipped; otherwise the group's position moves up to the
 * entry, unless another reader's sample (or this queue's marker) comes first.
 */
QELBool PRESPsReaderQueueRead_groupAllows(PRESPsReaderQueueRead &r, const PRESPsReaderQueueEntry *entry)
{
    if (entry == r.groupEntry) {
        return QEL_TRUE;
    }
    if (PRESPsReaderQueueRead_groupElsewhere(r)) {
        r.groupWaits = QEL_TRUE;
        return QEL_FALSE;
    }
    PRESPsReaderQueueEntry *current = PRESPsReaderQueueRead_entryOfGroupNode(r, r.group->current);
    const REDASequenceNumber *currentSn =
        current != nullptr ? &current->receptionSequenceNumber : &r.self->notAliveSample.receptionSequenceNumber;
    if (REDASequenceNumber_compare(&entry->receptionSequenceNumber, currentSn) < 0) {
        return QEL_FALSE;
    }
    while (current != entry) {
        PRESPsReaderQueueGroupSampleIterator_next(r.group, (int32_t)r.sampleStateMask, (int32_t)r.viewStateMask,
                                                  (int32_t)r.instanceStateMask);
        current = PRESPsReaderQueueRead_entryOfGroupNode(r, r.group->current);
        if (current == nullptr) {
            r.groupWaits = QEL_TRUE;
            return QEL_FALSE;
        }
    }
    r.groupEntry = entry;
    return QEL_TRUE;
}

/*
 * Lends one selected sample unless the group's order holds it back. An entry read before has left the group's order:
 * it was lent in its turn then, and stays readable and takable as in any reader.
 */
void PRESPsReaderQueueRead_offer(PRESPsReaderQueueRead &r, PRESPsReaderQueueEntry *entry, PRESReaderQueueSample *sample)
{
    PRESPsReaderQueue *self = r.self;
    if (r.group != nullptr && entry->groupSampleNode.node.list != nullptr &&
        !PRESPsReaderQueueRead_groupAllows(r, entry)) {
        return;
    }
    PRESReaderQueueSampleInfo *info =
        static_cast<PRESReaderQueueSampleInfo *>(REDAFastBufferPool_getBuffer(self->infoPool, -1));
    if (info == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "info");
        if (r.status != nullptr) {
            *r.status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
        }
        r.outOfInfos = QEL_TRUE;
        return;
    }
    void *data = sample->data != nullptr ? sample->data : self->sharedSample;
    if (r.copy != nullptr && !PRESReaderQueueSampleCopy_apply(r.copy, r.placed, data)) {
        /* Not lent: the sample stays as it was, for the next read once memory comes back. */
        REDAFastBufferPool_returnBuffer(self->infoPool, info);
        if (r.status != nullptr) {
            *r.status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
        }
        return;
    }
    PRESPsReaderQueueRead_fill(self, info, sample);
    r.data[r.placed] = data;
    r.infos[r.placed] = info;
    ++r.placed;
    PRESPsReaderQueueRead_lend(self, entry, sample, r.take);
    if (r.group != nullptr && entry->groupSampleNode.node.list != nullptr) {
        /* Read in the group's order: the group's position moves past it. */
        PRESReaderQueueEntryList_remove(r.group->list, &entry->groupSampleNode);
    }
    if (self->property.reliability.acknowledgmentKind > 1 && entry->virtualWriter != nullptr &&
        self->virtualWriterList != nullptr &&
        !PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(self->virtualWriterList, entry->virtualWriter,
                                                                   &sample->virtualSn)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "Assert sequence number of read sample");
        r.assertFailed = QEL_TRUE;
    }
}

/* After an entry's turn: the unread position moves past an all-READ entry; an emptied one goes. */
void PRESPsReaderQueueRead_endTurn(PRESPsReaderQueueRead &r, PRESPsReaderQueueEntry *entry)
{
    PRESPsReaderQueue *self = r.self;
    const int32_t left = REDAInlineList_getSize(&entry->sampleList.list);
    if (left == 0) {
        PRESPsReaderQueueRead_removeEntry(self, entry, r.changes);
    } else if (entry->readSampleCount == left && self->entryIterator == entry) {
        self->entryIterator = entry->queueNext;
    }
}

/* Walks the polled list from the given entry, in reception order. */
void PRESPsReaderQueueRead_polled(PRESPsReaderQueueRead &r, PRESPsReaderQueueEntry *entry)
{
    while (entry != nullptr && !PRESPsReaderQueueRead_stopped(r)) {
        PRESPsReaderQueueEntry *next = entry->queueNext;
        if (PRESPsReaderQueueRead_expired(r, entry)) {
            PRESPsReaderQueueRead_removeEntry(r.self, entry, r.changes);
            entry = next;
            continue;
        }
        REDAInlineListNode *nextNode = nullptr;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
             node != nullptr && !PRESPsReaderQueueRead_stopped(r); node = nextNode) {
            nextNode = REDAInlineListNode_getNext(node);
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            if (!sample->isRemoved && (r.sampleStateMask & (uint32_t)sample->sampleState) != 0) {
                PRESPsReaderQueueRead_offer(r, entry, sample);
            }
        }
        PRESPsReaderQueueRead_endTurn(r, entry);
        if (PRESPsReaderQueueRead_groupEnded(r)) {
            return;
        }
        entry = next;
    }
}

/*
 * Walks the samples a query condition accepted, in the order it accepted
 * them, entry by entry. Taking a sample frees its membership, so the next one
 * is found first.
 */
void PRESPsReaderQueueRead_queryCondition(PRESPsReaderQueueRead &r, int32_t slot)
{
    PRESPsReaderQueueSampleFilterMemberNode *member =
        static_cast<PRESPsReaderQueueSampleFilterMemberNode *>(r.self->queryConditionFilterInfo[slot].members.first);
    while (member != nullptr && !PRESPsReaderQueueRead_stopped(r)) {
        PRESPsReaderQueueEntry *entry = member->sample->entry;
        const QELBool expired = PRESPsReaderQueueRead_expired(r, entry);
        while (member != nullptr && member->sample->entry == entry) {
            PRESReaderQueueSample *sample = member->sample;
            member = member->nextInSlot;
            if (!expired && !PRESPsReaderQueueRead_stopped(r) && !sample->isRemoved &&
                (r.sampleStateMask & (uint32_t)sample->sampleState) != 0) {
                PRESPsReaderQueueRead_offer(r, entry, sample);
            }
        }
        if (expired) {
            PRESPsReaderQueueRead_removeEntry(r.self, entry, r.changes);
        } else {
            PRESPsReaderQueueRead_endTurn(r, entry);
        }
        if (PRESPsReaderQueueRead_groupEnded(r)) {
            return;
        }
    }
}

} // namespace

QELBool PRESPsReaderQueue_readOrTake(PRESPsReaderQueue *self, void *worker, void ***dataArray, int32_t *dataCount,
                                     PRESReaderQueueSampleInfo ***infoArray, int32_t *infoCount, int32_t *status,
                                     int32_t maxSamples, const PRESReaderQueueSampleInfoHandle *instanceHandle,
                                     uint32_t sampleStateMask, uint32_t viewStateMask, uint32_t instanceStateMask,
                                     int32_t queryConditionSlot, QELBool take, uint32_t *readStateMask,
                                     PRESReaderQueueQueryConditionChanges *changes)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESPsReaderQueue_readOrTake");
    const int32_t begin = *dataCount;
    QELBool result = QEL_TRUE;
    int32_t placed = begin;
    QELBool takenArrays = QEL_FALSE;
    QELBool reportConditions = QEL_FALSE;
    uint32_t conditionMasks[32];
    const QELBool otherInstance = instanceHandle != nullptr && !PRESPsReaderQueue_namesInstance(instanceHandle);
    const QELBool withSlot = queryConditionSlot >= 0;
    /* A slot that holds no condition accepted nothing. */
    const QELBool slotInstalled = withSlot && queryConditionSlot < self->property.maxQueryConditionFilters &&
                                  queryConditionSlot < 32 &&
                                  (self->installedQueryConditionMask & (1u << queryConditionSlot)) != 0;
    PRESPsReaderQueueRead r;
    memset(&r, 0, sizeof(r));
    r.self = self;
    r.status = status;
    r.sampleStateMask = sampleStateMask;
    r.viewStateMask = viewStateMask;
    r.instanceStateMask = instanceStateMask;
    r.take = take;
    r.changes = changes;
    r.copy = self->queueHeader.sampleCopy;
    if (status != nullptr) {
        *status = PRES_PS_READER_QUEUE_STATUS_OK;
    }
    /* Only -1 means unlimited: any other negative count asks for nothing, so a caller copying into a buffer sized by
     * that count is never given more samples than it holds. */
    int32_t limit = maxSamples == -1 || maxSamples > self->property.maxSamplesPerRead ? self->property.maxSamplesPerRead
                                                                                      : maxSamples;
    const int32_t available = begin + self->entrySampleCount + (self->notAliveSample.present ? 1 : 0);
    limit = available < limit ? available : limit;
    if (otherInstance || maxSamples == 0 || (viewStateMask & (uint32_t)self->viewState) == 0 ||
        (instanceStateMask & (uint32_t)self->instanceState) == 0 ||
        (self->entrySampleCount == 0 && !self->notAliveSample.present) || limit <= begin ||
        (withSlot && !slotInstalled) ||
        (slotInstalled && self->queryConditionFilterInfo[queryConditionSlot].members.count == 0 &&
         !self->notAliveSample.present)) {
        goto done;
    }
    if (slotInstalled && self->queryConditionFilterInfo[queryConditionSlot].members.count > 0 &&
        self->queryConditionFilterInfo[queryConditionSlot].members.first == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "filter has non-zero size but no samples");
        if (status != nullptr) {
            *status = PRES_PS_READER_QUEUE_STATUS_INCONSISTENT;
        }
        result = QEL_FALSE;
        goto done;
    }
    if (self->property.presentation.orderedAccess &&
        self->property.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP &&
        (instanceHandle == nullptr || withSlot) && self->virtualWriterList != nullptr) {
        /* The readers of the subscriber take turns in the order their samples arrived. */
        r.group = PRESReaderQueueEntryList_getWorkerIterator(&self->virtualWriterList->groupSamples, worker);
        if (r.group == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "worker-specific object");
            result = QEL_FALSE;
            goto done;
        }
        PRESPsReaderQueueGroupSampleIterator_seek(r.group, (int32_t)sampleStateMask, (int32_t)viewStateMask,
                                                  (int32_t)instanceStateMask);
    }
    if (changes != nullptr && self->installedQueryConditionMask != 0) {
        PRESPsReaderQueueRead_conditionMasks(self, conditionMasks);
        reportConditions = QEL_TRUE;
    }
    if (*dataArray == nullptr || *infoArray == nullptr) {
        void **info = nullptr;
        void **data = nullptr;
        if (!PRESPsReaderQueue_getSampleArray(self, &info, &data)) {
            result = QEL_FALSE;
            goto done;
        }
        *dataArray = data;
        *infoArray = reinterpret_cast<PRESReaderQueueSampleInfo **>(info);
        *dataCount = 0;
        *infoCount = 0;
        takenArrays = QEL_TRUE;
        placed = 0;
    }
    r.data = *dataArray;
    r.infos = *infoArray;
    r.placed = placed;
    r.limit = limit;
    {
        if (slotInstalled) {
            PRESPsReaderQueueRead_queryCondition(r, queryConditionSlot);
        } else {
            PRESPsReaderQueueEntry *groupEntry =
                r.group != nullptr ? PRESPsReaderQueueRead_entryOfGroupNode(r, r.group->current) : nullptr;
            /* Samples read before precede the group's position: a selection of them starts at the first entry. */
            const QELBool readOnes = (sampleStateMask & PRES_PS_READER_QUEUE_SAMPLE_STATE_READ) != 0;
            PRESPsReaderQueueRead_polled(r, sampleStateMask == PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ
                                                ? self->entryIterator
                                            : groupEntry != nullptr && !readOnes ? groupEntry
                                                                                 : self->entryListHead);
        }
        placed = r.placed;
        if (self->entryIterator != nullptr &&
            self->entryIterator->readSampleCount == REDAInlineList_getSize(&self->entryIterator->sampleList.list)) {
            /* Keep the iterator on the first entry that still has an unread sample. */
            PRESPsReaderQueueEntry *first = self->entryIterator;
            while (first != nullptr && first->readSampleCount == REDAInlineList_getSize(&first->sampleList.list)) {
                first = first->queueNext;
            }
            self->entryIterator = first;
        }
        if (r.assertFailed) {
            /* Nothing is handed out, so no loan of this call may outlive it. */
            const int32_t first = takenArrays ? 0 : begin;
            self->outstandingLoanCount += placed - first;
            PRESPsReaderQueue_finish(self, *infoArray + first, placed - first, nullptr, changes);
            if (takenArrays) {
                void **info = reinterpret_cast<void **>(*infoArray);
                void **data = *dataArray;
                PRESPsReaderQueue_returnSampleArray(self, &info, &data);
                *infoArray = nullptr;
                *dataArray = nullptr;
            }
            *dataCount = begin;
            *infoCount = begin;
            if (status != nullptr) {
                *status = PRES_PS_READER_QUEUE_STATUS_ERROR;
            }
            result = QEL_FALSE;
            goto done;
        }
        PRESReaderQueueGroupNode *markerNode = &self->notAliveSample.groupSampleNode;
        /* In the group's order the marker comes after this queue's samples, once no other reader's comes first. */
        const QELBool markerTurn = r.group == nullptr || markerNode->node.list == nullptr ||
                                   r.group->current == nullptr || r.group->current == markerNode;
        if (!r.outOfInfos && (r.copy == nullptr || !r.copy->failed) && placed < limit && self->notAliveSample.present &&
            markerTurn && (sampleStateMask & (uint32_t)self->notAliveSample.sampleState) != 0) {
            PRESReaderQueueSampleInfo *info =
                static_cast<PRESReaderQueueSampleInfo *>(REDAFastBufferPool_getBuffer(self->infoPool, -1));
            if (info == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "info");
                if (status != nullptr) {
                    *status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
                }
            } else if (r.copy != nullptr && self->sharedSample != nullptr &&
                       !PRESReaderQueueSampleCopy_apply(r.copy, placed, self->sharedSample)) {
                REDAFastBufferPool_returnBuffer(self->infoPool, info);
                if (status != nullptr) {
                    *status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
                }
            } else if (!PRESPsReaderQueueRead_placeMarker(self, info, &(*dataArray)[placed], take, changes)) {
                REDAFastBufferPool_returnBuffer(self->infoPool, info);
                if (status != nullptr) {
                    *status = PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES;
                }
            } else {
                (*infoArray)[placed++] = info;
                if (r.group != nullptr && markerNode->node.list != nullptr) {
                    PRESReaderQueueEntryList_remove(r.group->list, markerNode);
                }
            }
        }
    }
    {
        /* Ranks: later records of this call, and generations since each record. */
        const int32_t first = takenArrays ? 0 : begin;
        if (placed > first) {
            const PRESReaderQueueSampleInfo *last = (*infoArray)[placed - 1];
            QELBool seenNow = QEL_FALSE;
            for (int32_t i = first; i < placed; ++i) {
                PRESReaderQueueSampleInfo *info = (*infoArray)[i];
                info->sampleRank = placed - 1 - i;
                info->generationRank =
                    PRESReaderQueue_generationsSince(last->disposedGenerationCount, last->noWritersGenerationCount,
                                                     info->disposedGenerationCount, info->noWritersGenerationCount);
                info->absoluteGenerationRank =
                    PRESReaderQueue_generationsSince(self->disposedGenerationCount, self->noWritersGenerationCount,
                                                     info->disposedGenerationCount, info->noWritersGenerationCount);
                seenNow = seenNow || info->absoluteGenerationRank == 0;
            }
            if (seenNow && self->viewState != PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW) {
                self->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
                PRESPsReaderQueue_updateIndexManager(self);
            }
        }
        *dataCount = placed;
        *infoCount = placed;
        self->outstandingLoanCount += placed - first;
        if (takenArrays && placed == 0) {
            void **info = reinterpret_cast<void **>(*infoArray);
            void **data = *dataArray;
            PRESPsReaderQueue_returnSampleArray(self, &info, &data);
            *infoArray = nullptr;
            *dataArray = nullptr;
        }
    }
done:
    if (reportConditions) {
        PRESPsReaderQueueRead_reportConditions(self, conditionMasks, changes);
    }
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}

void PRESPsReaderQueue_finish(PRESPsReaderQueue *self, PRESReaderQueueSampleInfo **infoArray, int32_t infoCount,
                              uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes)
{
    PRESReaderQueueVirtualReader *reader = self->virtualReader;
    if (self->virtualWriterList != nullptr && reader != nullptr && PRESReaderQueueVirtualReader_isOdbcEnabled(reader) &&
        self->property.reliability.acknowledgmentKind == PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT) {
        /*
         * What was read survives a restart: each stream's durable mark moves up to the samples given back, also
         * the marks of the other streams a sample came through.
         */
        const auto persistRead = [reader](PRESReaderQueueVirtualWriter *virtualWriter, const REDASequenceNumber &sn) {
            if (virtualWriter == nullptr || REDASequenceNumber_compare(&virtualWriter->durableVirtualSn, &sn) >= 0) {
                return;
            }
            virtualWriter->durableVirtualSn = sn;
            if (!PRESReaderQueueVirtualReader_persistVirtualWriter(reader, virtualWriter, QEL_TRUE)) {
                QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(reader), PRES_RQ_LOG_TEXT_s,
                        "error persisting virtual writer state");
            }
        };
        for (int32_t i = infoCount - 1; i >= 0; --i) {
            PRESReaderQueueSample *sample = static_cast<PRESReaderQueueSample *>(infoArray[i]->sample);
            if (sample == nullptr || sample->persisted) {
                continue;
            }
            persistRead(sample->entry->virtualWriter, sample->virtualSn);
            for (int32_t k = 0; k < sample->furtherIdentityCount; ++k) {
                persistRead(sample->furtherIdentities[k].virtualWriter, sample->furtherIdentities[k].sn);
            }
            sample->persisted = QEL_TRUE;
        }
    }
    if (self->property.reliability.acknowledgmentKind == PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT) {
        /* Giving a loan back is the application's acknowledgment of what it read. */
        for (int32_t i = 0; i < infoCount; ++i) {
            const PRESReaderQueueSample *sample = static_cast<const PRESReaderQueueSample *>(infoArray[i]->sample);
            if (sample == nullptr || sample->entry->virtualWriter == nullptr) {
                continue;
            }
            if (!PRESPsReaderQueue_acknowledgeVirtualSample(self, nullptr, sample->entry->virtualWriter, nullptr,
                                                            &infoArray[i]->originalVirtualSequenceNumber, nullptr,
                                                            QEL_TRUE)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error acknowledging sample");
            }
        }
    }
    QELNtpTime now = {0, 0};
    QELBool haveNow = QEL_FALSE;
    QELBool expired = QEL_FALSE;
    for (int32_t i = 0; i < infoCount; ++i) {
        PRESReaderQueueSampleInfo *info = infoArray[i];
        PRESReaderQueueSample *sample = static_cast<PRESReaderQueueSample *>(info->sample);
        if (sample != nullptr) {
            PRESPsReaderQueueEntry *entry = sample->entry;
            if (!sample->isRemoved && !entry->isRemoved && entry->expirationTime.sec != QEL_NTP_TIME_SEC_MAX &&
                self->participantClock != nullptr) {
                if (!haveNow) {
                    self->participantClock->getTime(self->participantClock, &now);
                    haveNow = QEL_TRUE;
                }
                expired = expired || QELEvent_compareTime(&now, &entry->expirationTime) >= 0;
            }
            --sample->loanCount;
            --entry->loanCount;
            if ((sample->isRemoved || entry->isRemoved) && sample->loanCount == 0) {
                --self->remoteWriterSampleCount;
                if (sample->node.list != nullptr) {
                    PRESPsReaderQueue_unlinkSample(self, entry, sample, changes);
                }
                PRESPsReaderQueue_returnQueueSample(self, entry, sample);
                if (entry->isRemoved && entry->loanCount == 0 && REDAInlineList_getSize(&entry->sampleList.list) == 0) {
                    PRESPsReaderQueue_returnQueueEntry(self, entry);
                }
            }
        }
        REDAFastBufferPool_returnBuffer(self->infoPool, info);
        infoArray[i] = nullptr;
    }
    self->outstandingLoanCount -= infoCount;
    if (expired) {
        PRESPsReaderQueue_pruneAndUpdate(self, &now, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, readStateMask,
                                         changes);
    } else if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
}
