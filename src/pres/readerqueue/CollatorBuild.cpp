#include <string.h>

#include "cdr/Stream.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* One build: what every step of it reads. */
struct PRESCstReaderCollatorBuild {
    PRESCstReaderCollator *self;
    REDAInlineList *entries;
    int32_t *reason;
    PRESCstReaderCollatorBuildOutcome *outcome;
    PRESCstReaderCollatorRemoteWriterQueue *writer;
    const COMMENDReceivedSample *received;
    const PRESCstReaderCollatorLocalData *local;
    QELBool encoded;
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream inlineQos;
};

PRESCstReaderCollatorEntry *PRESCstReaderCollatorBuild_entryOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
}

PRESCstReaderCollatorSample *PRESCstReaderCollatorBuild_sampleOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

/* Numbers an entry keeps until its storage learns the original writer's. */
QELBool PRESCstReaderCollatorBuild_isUnset(const REDASequenceNumber &sn)
{
    return (sn.high == 0 && sn.low == 0) || (sn.high == INT32_MAX && sn.low == 0xFFFFFFFFu);
}

QELBool PRESCstReaderCollatorBuild_fail(PRESCstReaderCollatorBuild &b)
{
    PRESCstReaderCollator_releaseEntryList(b.self, b.entries, nullptr, nullptr);
    return QEL_FALSE;
}

/* A failure for want of a record: the sample may fit once records come back, unlike a malformed one. */
QELBool PRESCstReaderCollatorBuild_failForRoom(PRESCstReaderCollatorBuild &b)
{
    *b.reason = PRES_CST_READER_COLLATOR_BUILD_NO_ROOM;
    return PRESCstReaderCollatorBuild_fail(b);
}

void PRESCstReaderCollatorBuild_countSample(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    entry->countedAsSample = QEL_TRUE;
    ++self->cachedSampleCount;
    self->currentSampleCount = self->cachedSampleCount;
    if (self->currentSampleCount > self->peakSampleCount) {
        self->peakSampleCount = self->currentSampleCount;
    }
}

/* A batch sample this pass took and does not keep: its data and the sample go back, uncounted. */
void PRESCstReaderCollatorBuild_dropTaken(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample)
{
    if (sample->userSample != nullptr && sample->userSample != self->sharedSample &&
        self->typePlugin->return_sample != nullptr) {
        self->typePlugin->return_sample(self->typePluginEndpointData, sample->userSample, sample->userSampleHandle);
    }
    REDAFastBufferPool_returnBuffer(self->samplePool, sample);
}

/* The type plug-in's sample for a sample that owns one but has none yet. */
QELBool PRESCstReaderCollatorBuild_getUserSample(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample)
{
    if ((!sample->hasData && !sample->keyOnly) || sample->userSample != nullptr) {
        return QEL_TRUE;
    }
    sample->userSample = self->typePlugin->get_sample != nullptr
                             ? self->typePlugin->get_sample(self->typePluginEndpointData, &sample->userSampleHandle)
                             : nullptr;
    if (sample->userSample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Stores a payload of size octets at the collator's stream, which moves past it. */
QELBool PRESCstReaderCollatorBuild_storeData(PRESCstReaderCollatorBuild &b, PRESCstReaderCollatorEntry *entry,
                                             PRESCstReaderCollatorSample *sample, int32_t size)
{
    PRESCstReaderCollator *self = b.self;
    QELCdrStream whole = self->stream;
    if (size > QELCdrStream_getRemainder(&whole)) {
        size = QELCdrStream_getRemainder(&whole);
    }
    /* The sample sees only its own octets. */
    QELCdrStream_setBuffer(&self->stream, const_cast<char *>(whole.currentPosition), size);
    QELCdrStream_setEndianness(&self->stream, whole.streamEndianness);
    PRESCstReaderCollatorKeyedEntry *keyedEntry = nullptr;
    const QELBool stored = PRESCstReaderCollator_storeSampleData(self, &keyedEntry, &entry->keyHash, sample, b.reason,
                                                                 sample->keyOnly, &b.data, nullptr, b.encoded, size);
    self->stream = whole;
    QELCdrStream_incrementCurrentPosition(&self->stream, size);
    if (!stored) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store sample data");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * Whether a redundant writer delivered the sample already: 1 yes, 0 no, -1
 * failure (logged; with a virtual-writer limit the sample is marked lost).
 */
int PRESCstReaderCollatorBuild_isDuplicate(PRESCstReaderCollatorBuild &b, const PRESCstReaderCollatorEntry *entry,
                                           const PRESCstReaderCollatorSample *sample, const MIGRtpsGuid &original,
                                           const PRESCstReaderCollatorKeyHash &keyHash)
{
    PRESCstReaderCollator *self = b.self;
    PRESCstReaderCollatorRemoteWriterQueue *writer = b.writer;
    if (self->virtualWriterList == nullptr) {
        return 0;
    }
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    if (writer != nullptr && writer->virtualWriter != nullptr && MIGRtpsGuid_equals(&original, &writer->virtualGuid)) {
        virtualWriter = writer->virtualWriter;
    } else {
        int32_t failReason = 0;
        virtualWriter = PRESReaderQueueVirtualWriterList_assertVirtualWriter(
            self->virtualWriterList, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), &failReason,
            &original, QEL_FALSE);
        if (virtualWriter == nullptr) {
            if (failReason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "virtual writer");
                b.outcome->lost = QEL_TRUE;
                b.outcome->rejected = QEL_TRUE;
                b.outcome->lostReason = PRES_CST_READER_COLLATOR_LOST_VIRTUAL_WRITER;
                b.outcome->rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_VIRTUAL_WRITER;
                b.outcome->rejectedInstance = keyHash;
                *b.reason = PRES_CST_READER_COLLATOR_BUILD_VIRTUAL_WRITER_LIMIT;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual writer");
            }
            return -1;
        }
    }
    if (writer != nullptr && PRESReaderQueueVirtualWriter_isGroupOfWriter(&original, &writer->writerGuid)) {
        return 0;
    }
    const PRESCstReaderCollatorProperty &p = self->property;
    (void)entry;
    REDASequenceNumber seen = virtualWriter->lastCommittedVirtualSn;
    if (p.presentation.accessScope == PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE &&
        p.reliability.acknowledgmentKind <= 0) {
        /* Per instance: an instance never known has seen nothing of the writer. */
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &keyHash);
        if (keyedEntry == nullptr) {
            return 0;
        }
        int32_t failReason = 0;
        PRESCstReaderCollatorInstanceVirtualWriterEntry *perInstance =
            PRESCstReaderCollator_getInstanceVirtualWriterEntry(self, &failReason, keyedEntry, virtualWriter);
        if (perInstance == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "instance virtual writer entry");
            return -1;
        }
        seen = perInstance->lastCommittedVirtualSn;
    }
    return REDASequenceNumber_compare(&seen, &sample->virtualSn) >= 0 ? 1 : 0;
}

/* A single sample's entry: built, its payload stored, checked against what redundant writers delivered. */
QELBool PRESCstReaderCollatorBuild_single(PRESCstReaderCollatorBuild &b, int32_t *newSampleCount,
                                          int32_t ownershipStrength, QELBool checkDuplicates, QELBool newEntries,
                                          QELBool storeData)
{
    PRESCstReaderCollator *self = b.self;
    const COMMENDReceivedSample *received = b.received;
    const QELBool hasData = (received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_DATA) != 0;
    const QELBool hasKey = !hasData && (received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_KEY) != 0;
    PRESCstReaderCollatorEntry *entry = nullptr;
    if (newEntries) {
        int32_t entryReason = 0;
        entry =
            PRESCstReaderCollator_getCollatorEntry(self, &entryReason, QEL_TRUE, hasData, hasKey, QEL_FALSE, QEL_FALSE);
        if (entry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
            return PRESCstReaderCollatorBuild_failForRoom(b);
        }
        REDAInlineList_addNodeToBackEA(b.entries, &entry->instanceEntryNode);
        if (!PRESCstReaderCollator_storeInlineQos(self, b.writer, entry, b.reason, &b.data, nullptr, b.encoded)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store inline qos in entry");
            return PRESCstReaderCollatorBuild_fail(b);
        }
        entry->sn = received->sample.writerSn;
        entry->ownershipStrength = ownershipStrength;
        PRESCstReaderCollator_fillReceivedSample(entry, received);
    } else {
        REDAInlineListNode *node = REDAInlineList_getFirst(b.entries);
        if (node == nullptr) {
            return QEL_TRUE;
        }
        entry = PRESCstReaderCollatorBuild_entryOf(node);
    }
    PRESCstReaderCollatorSample &sample = entry->firstSample;
    if (storeData && (hasData || hasKey)) {
        if (!PRESCstReaderCollatorBuild_getUserSample(self, &sample)) {
            return PRESCstReaderCollatorBuild_failForRoom(b);
        }
        QELCdrStream_setCurrentPositionOffset(&self->stream, 0);
        if (!PRESCstReaderCollatorBuild_storeData(b, entry, &sample, QELCdrStream_getRemainder(&self->stream))) {
            return PRESCstReaderCollatorBuild_fail(b);
        }
        if (sample.noPayload) {
            PRESCstReaderCollator_releaseEntryList(self, b.entries, nullptr, nullptr);
            return QEL_TRUE;
        }
    }
    if (checkDuplicates && !sample.noPayload) {
        const int duplicate =
            PRESCstReaderCollatorBuild_isDuplicate(b, entry, &sample, entry->originalWriterGuid, entry->keyHash);
        if (duplicate < 0) {
            if (*b.reason == PRES_CST_READER_COLLATOR_BUILD_VIRTUAL_WRITER_LIMIT && newSampleCount != nullptr) {
                ++*newSampleCount;
            }
            return PRESCstReaderCollatorBuild_fail(b);
        }
        if (duplicate > 0) {
            PRESCstReaderCollator_releaseEntryList(self, b.entries, nullptr, nullptr);
            return QEL_TRUE;
        }
    }
    if (newSampleCount != nullptr) {
        ++*newSampleCount;
    }
    if (!entry->countedAsSample) {
        PRESCstReaderCollatorBuild_countSample(self, entry);
    }
    return QEL_TRUE;
}

/* A builtin reader's local sample: numbered by the remote writer queue when it brings no number. */
QELBool PRESCstReaderCollatorBuild_local(PRESCstReaderCollatorBuild &b, int32_t *newSampleCount,
                                         int32_t ownershipStrength, QELBool newEntries, QELBool storeData)
{
    PRESCstReaderCollator *self = b.self;
    const PRESCstReaderCollatorLocalData *local = b.local;
    /* A dispose or unregister only names its instance: a sample passed with it is no data. */
    const QELBool hasData = local->sample != nullptr && (local->instanceState & 3) == 0 ? QEL_TRUE : QEL_FALSE;
    PRESCstReaderCollatorEntry *entry = nullptr;
    if (newEntries) {
        int32_t entryReason = 0;
        entry = PRESCstReaderCollator_getCollatorEntry(self, &entryReason, QEL_TRUE, hasData, QEL_FALSE, QEL_FALSE,
                                                       QEL_FALSE);
        if (entry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
            return PRESCstReaderCollatorBuild_failForRoom(b);
        }
        REDAInlineList_addNodeToBackEA(b.entries, &entry->instanceEntryNode);
        if (!PRESCstReaderCollator_storeInlineQos(self, b.writer, entry, b.reason, &b.data, local, QEL_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store inline qos in entry");
            return PRESCstReaderCollatorBuild_fail(b);
        }
        entry->sn = local->sn;
        if (local->sn.high == -1 && local->sn.low == 0xFFFFFFFFu && b.writer != nullptr) {
            entry->sn = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&b.writer->lastLocalSn) + 1);
        }
        /* The number is the queue's once the entry exists, whichever pass stores the data. */
        if (b.writer != nullptr && REDASequenceNumber_compare(&b.writer->lastLocalSn, &entry->sn) < 0) {
            b.writer->lastLocalSn = entry->sn;
        }
        if (PRESCstReaderCollatorBuild_isUnset(entry->virtualSn)) {
            entry->virtualSn = entry->sn;
        }
        entry->ownershipStrength = ownershipStrength;
        entry->directedWriteMatch = QEL_TRUE; /* a local sample is never directed at another reader */
        PRESCstReaderCollatorSample &sample = entry->firstSample;
        sample.sourceTimestamp.sec = local->sourceSeconds;
        sample.sourceTimestamp.frac =
            (uint32_t)(((uint64_t)local->sourceNanoseconds * 0x89705F41ull) >> 29); /* nanoseconds as 2^-32 s */
        sample.hasSourceTimestamp = QEL_TRUE;
        sample.contentFilterResult = entry->inlineContentFilterResult;
        sample.sn = entry->sn;
        sample.virtualSn = entry->virtualSn;
        sample.virtualWriterGuid = entry->originalWriterGuid;
        sample.relatedWriterGuid = entry->relatedWriterGuid;
        sample.relatedSn = entry->relatedSn;
        sample.relatedReaderGuid = entry->relatedReaderGuid;
        sample.relatedSourceGuid = entry->relatedSourceGuid;
        sample.sourceGuid = entry->sourceGuid;
    } else {
        REDAInlineListNode *node = REDAInlineList_getFirst(b.entries);
        if (node == nullptr) {
            return QEL_TRUE;
        }
        entry = PRESCstReaderCollatorBuild_entryOf(node);
    }
    PRESCstReaderCollatorSample &sample = entry->firstSample;
    if (storeData && hasData) {
        if (!PRESCstReaderCollatorBuild_getUserSample(self, &sample)) {
            return PRESCstReaderCollatorBuild_failForRoom(b);
        }
        PRESCstReaderCollatorKeyedEntry *keyedEntry = nullptr;
        if (!PRESCstReaderCollator_storeSampleData(self, &keyedEntry, &entry->keyHash, &sample, b.reason, QEL_FALSE,
                                                   nullptr, local, QEL_FALSE, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store sample data");
            return PRESCstReaderCollatorBuild_fail(b);
        }
    }
    if (newSampleCount != nullptr) {
        ++*newSampleCount;
    }
    if (!entry->countedAsSample) {
        PRESCstReaderCollatorBuild_countSample(self, entry);
    }
    return QEL_TRUE;
}

/* A further entry of the batch for samples its current one cannot take. */
PRESCstReaderCollatorEntry *PRESCstReaderCollatorBuild_nextBatchEntry(PRESCstReaderCollatorBuild &b,
                                                                      const PRESCstReaderCollatorEntry *current)
{
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(b.self, &reason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    if (entry == nullptr) {
        return nullptr;
    }
    entry->sn = current->sn;
    entry->snPosition = current->snPosition + 1;
    entry->ownershipStrength = current->ownershipStrength;
    entry->hasWriter = current->hasWriter;
    entry->writerGuid = current->writerGuid;
    entry->writerVirtualGuid = current->writerVirtualGuid;
    entry->originalWriterGuid = current->originalWriterGuid;
    entry->virtualSn = current->virtualSn;
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, current->virtualWriter);
    entry->lifespan = current->lifespan;
    entry->inlineQosMask = current->inlineQosMask;
    entry->inlineContentFilterResult = current->inlineContentFilterResult;
    entry->sourceGuid = current->sourceGuid;
    entry->coherentSetSn = current->coherentSetSn;
    entry->directedWriteMatch = current->directedWriteMatch;
    entry->isOtherTopicQuery = current->isOtherTopicQuery;
    entry->topicQueryMatch = current->topicQueryMatch;
    entry->queryConditionGeneration = current->queryConditionGeneration;
    REDAInlineList_addNodeToBackEA(b.entries, &entry->instanceEntryNode);
    return entry;
}

/* A built sample the type plug-in dropped leaves its entry, and an entry left empty leaves the list. */
void PRESCstReaderCollatorBuild_removeBuilt(PRESCstReaderCollator *self, PRESCstReaderCollatorSample *sample)
{
    PRESCstReaderCollatorEntry *entry = sample->entry;
    REDAInlineList_removeNodeEA(&sample->node);
    PRESCstReaderCollator_returnQueueSample(self, entry, sample);
    if (entry->countedAsSample) {
        --self->cachedSampleCount;
        self->currentSampleCount = self->cachedSampleCount;
    }
    if (REDAInlineList_getSize(&entry->samples) == 0) {
        REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
    }
}

/* The next sample a first pass kept, moving through the built entries. */
PRESCstReaderCollatorSample *PRESCstReaderCollatorBuild_nextBuilt(REDAInlineList *entries,
                                                                  PRESCstReaderCollatorEntry **entry,
                                                                  PRESCstReaderCollatorSample *previous)
{
    REDAInlineListNode *node = previous != nullptr ? previous->node.next : nullptr;
    while (node == nullptr) {
        REDAInlineListNode *entryNode =
            *entry == nullptr ? REDAInlineList_getFirst(entries) : (*entry)->instanceEntryNode.next;
        if (entryNode == nullptr) {
            return nullptr;
        }
        *entry = PRESCstReaderCollatorBuild_entryOf(entryNode);
        node = REDAInlineList_getFirst(&(*entry)->samples);
    }
    return PRESCstReaderCollatorBuild_sampleOf(node);
}

/* Whether the entry can take a further batch sample of that instance, status and original writer. */
QELBool PRESCstReaderCollatorBuild_fits(const PRESCstReaderCollator *self, const PRESCstReaderCollatorEntry *entry,
                                        const PRESCstReaderCollatorKeyHash &keyHash, int32_t change,
                                        const MIGRtpsGuid &original)
{
    return entry->keyHash.length == keyHash.length && memcmp(entry->keyHash.value, keyHash.value, 16) == 0 &&
                   entry->instanceStateChange == change && MIGRtpsGuid_equals(&entry->originalWriterGuid, &original) &&
                   self->property.virtualWriterMode != 2
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESCstReaderCollatorBuild_batch(PRESCstReaderCollatorBuild &b, int32_t *newSampleCount,
                                         int32_t ownershipStrength, QELBool checkDuplicates, QELBool newEntries,
                                         QELBool storeData)
{
    PRESCstReaderCollator *self = b.self;
    const COMMENDReceivedSample *received = b.received;
    PRESCstReaderCollatorEntry *current = nullptr;
    QELBool hasOriginalWriter = QEL_FALSE;
    MIGRtpsGuid originalWriter;
    memset(&originalWriter, 0, sizeof(originalWriter));
    REDASequenceNumber originalSn = {0, 0};
    PRESCstReaderCollatorBatch batch;
    memset(&batch, 0, sizeof(batch));
    if (newEntries) {
        int32_t entryReason = 0;
        current = PRESCstReaderCollator_getCollatorEntry(self, &entryReason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE,
                                                         QEL_FALSE);
        if (current == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
            return PRESCstReaderCollatorBuild_failForRoom(b);
        }
        REDAInlineList_addNodeToBackEA(b.entries, &current->instanceEntryNode);
        if (!PRESCstReaderCollator_storeInlineQos(self, b.writer, current, b.reason, &b.data, nullptr, b.encoded)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store inline qos in entry");
            return PRESCstReaderCollatorBuild_fail(b);
        }
        if (!PRESCstReaderCollatorBuild_isUnset(current->virtualSn)) {
            hasOriginalWriter = QEL_TRUE;
            originalWriter = current->originalWriterGuid;
            originalSn = current->virtualSn;
        }
        QELCdrStream_setCurrentPositionOffset(&self->stream, 0);
        if (!QELCdrStream_readEncapsulationHeader(&self->stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, "batch encapsulation header",
                    self->property.topicName, self->property.typeName);
            return PRESCstReaderCollatorBuild_fail(b);
        }
        current->sn = received->sample.writerSn;
        current->ownershipStrength = ownershipStrength;
    } else {
        QELCdrStream_setCurrentPositionOffset(&self->batchSampleInfoStream, 0);
        if (REDAInlineList_getFirst(b.entries) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "get first batch entry");
            return PRESCstReaderCollatorBuild_fail(b);
        }
    }
    /* The batch's own number orders it among the writer's messages; its samples are numbered from their first. */
    batch.firstSn = received->sample.secondSn;
    batch.hasTimestamp = (received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0;
    batch.timestamp = received->sample.sourceTimestamp;
    batch.serializedDataRemaining = QELCdrStream_getRemainder(&self->stream);
    /* The previous sample's numbers and key, kept apart: a dropped sample goes back to its pool. */
    PRESCstReaderCollatorSample previous;
    PRESCstReaderCollatorKeyHash previousKeyHash;
    PRESCstReaderCollatorKeyHash previousSecondary;
    QELBool hasPrevious = QEL_FALSE;
    PRESCstReaderCollatorSample *built = nullptr;
    PRESCstReaderCollatorEntry *builtEntry = nullptr;
    int32_t announced = received->sample.batchSampleCount;
    for (;;) {
        PRESCstReaderCollatorSample *sample = nullptr;
        int32_t size = 0;
        PRESCstReaderCollatorKeyHash keyHash;
        PRESCstReaderCollatorKeyHash secondary;
        int32_t change = 0;
        if (newEntries) {
            if (QELCdrStream_getRemainder(&self->batchSampleInfoStream) <= 0 || announced <= 0) {
                break;
            }
            sample = static_cast<PRESCstReaderCollatorSample *>(REDAFastBufferPool_getBuffer(self->samplePool, -1));
            if (sample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample");
                return PRESCstReaderCollatorBuild_failForRoom(b);
            }
            memset(sample, 0, sizeof(*sample));
            memset(&keyHash, 0, sizeof(keyHash));
            memset(&secondary, 0, sizeof(secondary));
            sample->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            sample->contentFilterResult = current->inlineContentFilterResult;
            if (!PRESCstReaderCollator_storeBatchSampleInfo(
                    self, current, sample, &size, &keyHash, &secondary, &change, &batch, QEL_FALSE, b.writer,
                    hasPrevious ? &previous : nullptr, hasPrevious ? &previousKeyHash : nullptr,
                    hasPrevious ? &previousSecondary : nullptr)) {
                PRESCstReaderCollatorBuild_dropTaken(self, sample);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store batch sample info");
                return PRESCstReaderCollatorBuild_fail(b);
            }
            /* The announced count is the batch's live samples: an invalidated sample's information is not one. */
            if (!sample->noPayload) {
                --announced;
            }
            if (hasOriginalWriter) {
                sample->virtualWriterGuid = originalWriter;
                sample->virtualSn = originalSn;
            }
            sample->serializedSize = size;
            previous = *sample;
            previousKeyHash = keyHash;
            previousSecondary = secondary;
            hasPrevious = QEL_TRUE;
        } else {
            /* The sample the previous turn found dropped goes once the walk has moved past it. */
            PRESCstReaderCollatorSample *dropped = built != nullptr && built->noPayload ? built : nullptr;
            built = PRESCstReaderCollatorBuild_nextBuilt(b.entries, &builtEntry, built);
            if (dropped != nullptr) {
                PRESCstReaderCollatorBuild_removeBuilt(self, dropped);
            }
            if (built == nullptr) {
                return QEL_TRUE;
            }
            sample = built;
            current = builtEntry;
            size = sample->serializedSize;
            keyHash = current->keyHash;
            QELCdrStream_setCurrentPositionOffset(&self->stream, sample->serializedDataPosition);
        }
        if (storeData && sample->noPayload) {
            /* A sample the writer invalidated has no sample to hold its octets: they are passed over. */
            QELCdrStream_incrementCurrentPosition(&self->stream, size);
        } else if (storeData) {
            if (!PRESCstReaderCollatorBuild_getUserSample(self, sample)) {
                if (newEntries) {
                    PRESCstReaderCollatorBuild_dropTaken(self, sample);
                }
                return PRESCstReaderCollatorBuild_failForRoom(b);
            }
            if (size != 0 && !PRESCstReaderCollatorBuild_storeData(b, current, sample, size)) {
                if (newEntries) {
                    PRESCstReaderCollatorBuild_dropTaken(self, sample);
                }
                return PRESCstReaderCollatorBuild_fail(b);
            }
        } else {
            sample->serializedDataPosition = QELCdrStream_getCurrentPositionOffset(&self->stream);
            QELCdrStream_incrementCurrentPosition(&self->stream, size);
        }
        QELBool keep = !sample->noPayload;
        if (keep && checkDuplicates) {
            const int duplicate = PRESCstReaderCollatorBuild_isDuplicate(b, current, sample, sample->virtualWriterGuid,
                                                                         newEntries ? keyHash : current->keyHash);
            if (duplicate < 0) {
                if (newEntries) {
                    PRESCstReaderCollatorBuild_dropTaken(self, sample);
                }
                if (*b.reason == PRES_CST_READER_COLLATOR_BUILD_VIRTUAL_WRITER_LIMIT && newSampleCount != nullptr) {
                    ++*newSampleCount;
                }
                return PRESCstReaderCollatorBuild_fail(b);
            }
            keep = duplicate == 0;
        }
        if (!newEntries) {
            if (keep && newSampleCount != nullptr) {
                ++*newSampleCount;
            }
            continue;
        }
        if (!keep) {
            PRESCstReaderCollatorBuild_dropTaken(self, sample);
            continue;
        }
        if (!sample->hasData && !sample->keyOnly && change == 0 && keyHash.length == 0) {
            /*
             * The writer's end of its coherent set (neither data, key nor status), which the batch's set number
             * covers as well: the entry with the set's last samples shows the set complete, and the end, which
             * carries nothing to read, leaves. It stays only to hold an entry no sample fills.
             */
            current->endsCoherentSet = QEL_TRUE;
            if (REDAInlineList_getSize(&current->samples) > 0) {
                PRESCstReaderCollatorBuild_dropTaken(self, sample);
                continue;
            }
        }
        if (REDAInlineList_getSize(&current->samples) > 0 &&
            !PRESCstReaderCollatorBuild_fits(self, current, keyHash, change, sample->virtualWriterGuid)) {
            PRESCstReaderCollatorEntry *next = PRESCstReaderCollatorBuild_nextBatchEntry(b, current);
            if (next == nullptr) {
                PRESCstReaderCollatorBuild_dropTaken(self, sample);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "batch entry");
                return PRESCstReaderCollatorBuild_failForRoom(b);
            }
            current = next;
        }
        if (REDAInlineList_getSize(&current->samples) == 0) {
            current->keyHash = keyHash;
            current->secondaryKeyHash = secondary;
            current->instanceStateChange = change;
            current->hasData = sample->hasData;
            current->hasKey = sample->keyOnly;
        }
        sample->entry = current;
        REDAInlineList_addNodeToBackEA(&current->samples, &sample->node);
        PRESCstReaderCollatorBuild_countSample(self, current);
        current->originalWriterGuid = sample->virtualWriterGuid;
        current->virtualSn = sample->virtualSn;
        if (newSampleCount != nullptr) {
            ++*newSampleCount;
        }
    }
    if (current != nullptr && REDAInlineList_getSize(&current->samples) == 0) {
        REDAInlineList_removeNodeEA(&current->instanceEntryNode);
        PRESCstReaderCollator_returnCollatorEntry(self, current);
    }
    return QEL_TRUE;
}

/*
 * The content filter's verdict on a sample a first pass built without its payload: the payload is read into a
 * sample of the plug-in's own, given back at once, so that the built sample keeps only the verdict and takes its
 * data when the second pass stores it. A sample that cannot be read here keeps no verdict; its store says why.
 */
void PRESCstReaderCollatorBuild_judge(PRESCstReaderCollatorBuild &b, PRESCstReaderCollatorEntry *entry,
                                      PRESCstReaderCollatorSample *sample, QELBool isBatch)
{
    PRESCstReaderCollator *self = b.self;
    if (self->typePlugin->get_sample == nullptr || self->typePlugin->return_sample == nullptr) {
        return;
    }
    PRESCstReaderCollatorSample scratch = *sample;
    scratch.userSampleHandle = nullptr;
    scratch.userSample = self->typePlugin->get_sample(self->typePluginEndpointData, &scratch.userSampleHandle);
    if (scratch.userSample == nullptr) {
        return; /* judged at admission, as without a full queue */
    }
    void *const own = scratch.userSample;
    void *const handle = scratch.userSampleHandle;
    int32_t size = sample->serializedSize;
    if (isBatch) {
        QELCdrStream_setCurrentPositionOffset(&self->stream, sample->serializedDataPosition);
    } else {
        QELCdrStream_setCurrentPositionOffset(&self->stream, 0);
        size = QELCdrStream_getRemainder(&self->stream);
    }
    if (size != 0 && PRESCstReaderCollatorBuild_storeData(b, entry, &scratch, size) && !scratch.noPayload) {
        PRESCstReaderCollator_judgeSample(self, nullptr, &scratch);
        sample->contentFilterResult = scratch.contentFilterResult;
    }
    self->typePlugin->return_sample(self->typePluginEndpointData, own, handle);
}

} // namespace

QELBool PRESCstReaderCollator_storeSampleToEntry(
    int32_t *newSampleCount, REDAInlineList *entries, PRESCstReaderCollator *self, int32_t *reason,
    PRESCstReaderCollatorBuildOutcome *outcome, PRESCstReaderCollatorRemoteWriterQueue *writer,
    const COMMENDReceivedSample *received, const PRESCstReaderCollatorLocalData *local, void *remoteCryptoData,
    int32_t ownershipStrength, QELBool isBatch, QELBool checkDuplicates, QELBool newEntries, QELBool storeData)
{
    int32_t ignoredReason = 0;
    PRESCstReaderCollatorBuildOutcome ignoredOutcome;
    memset(&ignoredOutcome, 0, sizeof(ignoredOutcome));
    PRESCstReaderCollatorBuild b;
    memset(&b, 0, sizeof(b));
    b.self = self;
    b.entries = entries;
    b.reason = reason != nullptr ? reason : &ignoredReason;
    b.outcome = outcome != nullptr ? outcome : &ignoredOutcome;
    b.writer = writer;
    b.received = received;
    b.local = local;
    b.encoded = remoteCryptoData != nullptr ? QEL_TRUE : QEL_FALSE;
    self->remoteCryptoData = remoteCryptoData;
    *b.reason = PRES_CST_READER_COLLATOR_BUILD_OTHER;
    if (received == nullptr) {
        b.data.coherentSetSn.high = -1;
        b.data.coherentSetSn.low = 0xFFFFFFFFu;
        return PRESCstReaderCollatorBuild_local(b, newSampleCount, ownershipStrength, newEntries, storeData);
    }
    if (newEntries) {
        PRESCstReaderCollator_setReceivedStreams(self, &b.data, &b.inlineQos, received, isBatch);
    } else {
        PRESCstReaderCollator_setReceivedStreams(nullptr, &b.data, &b.inlineQos, received, isBatch);
    }
    if (!isBatch) {
        return PRESCstReaderCollatorBuild_single(b, newSampleCount, ownershipStrength, checkDuplicates, newEntries,
                                                 storeData);
    }
    return PRESCstReaderCollatorBuild_batch(b, newSampleCount, ownershipStrength, checkDuplicates, newEntries,
                                            storeData);
}

void PRESCstReaderCollator_setReceivedStreams(PRESCstReaderCollator *self, PRESCstReaderCollatorReceivedData *data,
                                              QELCdrStream *inlineQos, const COMMENDReceivedSample *received,
                                              QELBool isBatch)
{
    const uint8_t endianness = (received->sample.flags & 0x1) != 0 ? 1 : 0;
    QELCdrStream_init(inlineQos);
    QELCdrStream_setBuffer(inlineQos, received->sample.inlineQos.pointer,
                           received->sample.inlineQos.pointer != nullptr ? received->sample.inlineQos.length : 0);
    QELCdrStream_setEndianness(inlineQos, endianness);
    memset(data, 0, sizeof(*data));
    data->coherentSetSn.high = -1;
    data->coherentSetSn.low = 0xFFFFFFFFu;
    /* A batch's samples carry their own payload flags in their information. */
    data->submessageFlags = isBatch ? received->sample.flags & ~(PRES_CST_READER_COLLATOR_DATA_FLAG_DATA |
                                                                 PRES_CST_READER_COLLATOR_DATA_FLAG_KEY)
                                    : received->sample.flags;
    data->inlineQosLength = received->sample.inlineQos.length;
    data->stream = inlineQos;
    data->isBatch = isBatch;
    if (self == nullptr) {
        return;
    }
    QELCdrStream_setBuffer(&self->stream, received->sample.data.pointer,
                           received->sample.data.pointer != nullptr ? received->sample.data.length : 0);
    QELCdrStream_setEndianness(&self->stream, endianness);
    if (isBatch && received->sample.sampleInfo.pointer != nullptr && received->sample.sampleInfo.length >= 4) {
        /* The block starts with its own length word. */
        QELCdrStream_setBuffer(&self->batchSampleInfoStream, received->sample.sampleInfo.pointer + 4,
                               received->sample.sampleInfo.length - 4);
        QELCdrStream_setEndianness(&self->batchSampleInfoStream, endianness);
    }
}

void PRESCstReaderCollator_fillReceivedSample(PRESCstReaderCollatorEntry *entry, const COMMENDReceivedSample *received)
{
    PRESCstReaderCollatorSample &sample = entry->firstSample;
    if ((received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0) {
        sample.sourceTimestamp = received->sample.sourceTimestamp;
        sample.hasSourceTimestamp = QEL_TRUE;
    }
    sample.contentFilterResult = entry->inlineContentFilterResult;
    sample.sn = received->sample.writerSn;
    if (PRESCstReaderCollatorBuild_isUnset(entry->virtualSn)) {
        entry->virtualSn = sample.sn;
    }
    sample.virtualSn = entry->virtualSn;
    sample.virtualWriterGuid = entry->originalWriterGuid;
    sample.relatedWriterGuid = entry->relatedWriterGuid;
    sample.relatedSn = entry->relatedSn;
    sample.relatedReaderGuid = entry->relatedReaderGuid;
    sample.relatedSourceGuid = entry->relatedSourceGuid;
    sample.sourceGuid = entry->sourceGuid;
    sample.serializedSize = received->sample.data.length;
}

int32_t PRESCstReaderCollator_countSamplesTakingRoom(PRESCstReaderCollator *self, REDAInlineList *entries,
                                                     const COMMENDReceivedSample *received, void *remoteCryptoData,
                                                     QELBool isBatch)
{
    int32_t ignoredReason = 0;
    PRESCstReaderCollatorBuildOutcome ignoredOutcome;
    memset(&ignoredOutcome, 0, sizeof(ignoredOutcome));
    PRESCstReaderCollatorBuild b;
    memset(&b, 0, sizeof(b));
    b.self = self;
    b.entries = entries;
    b.reason = &ignoredReason;
    b.outcome = &ignoredOutcome;
    b.received = received;
    b.encoded = remoteCryptoData != nullptr ? QEL_TRUE : QEL_FALSE;
    self->remoteCryptoData = remoteCryptoData;
    if (received != nullptr) {
        PRESCstReaderCollator_setReceivedStreams(nullptr, &b.data, &b.inlineQos, received, isBatch);
    }
    /* The second pass finds the payload where the first left it. */
    const QELCdrStream whole = self->stream;
    int32_t count = 0;
    for (REDAInlineListNode *entryNode = REDAInlineList_getFirst(entries); entryNode != nullptr;
         entryNode = entryNode->next) {
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorBuild_entryOf(entryNode);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
            PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorBuild_sampleOf(node);
            /* A local sample is judged at admission, from the copy its store makes. */
            if (received != nullptr && self->contentFilter != nullptr && sample->hasData && !sample->noPayload &&
                sample->contentFilterResult == 0) {
                PRESCstReaderCollatorBuild_judge(b, entry, sample, isBatch);
            }
            if (!PRESCstReaderCollator_failsContentFilter(self, sample)) {
                ++count;
            }
        }
    }
    self->stream = whole;
    return count;
}

QELBool PRESCstReaderCollator_failsContentFilter(const PRESCstReaderCollator *self,
                                                 const PRESCstReaderCollatorSample *sample)
{
    return self->contentFilter != nullptr && sample->hasData && sample->contentFilterResult == 2 ? QEL_TRUE : QEL_FALSE;
}
