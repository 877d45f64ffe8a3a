#include <string.h>

#include "cdr/Stream.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/CoherentSetWalkI.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReceivedBatchI.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* The outputs of one newData and what its steps share. */
struct PRESCstReaderCollatorReceive {
    PRESCstReaderCollator *self;
    QELBool *dataAvailable;
    int32_t *lostCount;
    int32_t *lostReason;
    int32_t *rejectedCount;
    int32_t *rejectedReason;
    PRESCstReaderCollatorKeyHash *rejectedInstance;
    PRESCstReaderCollatorRemoteWriterQueue *writer;
    const COMMENDReceivedSample *received;
    QELBool encoded;
    QELBool isBatch;
    const QELNtpTime *reception;
    const QELNtpTime *now;
    uint32_t *changes;
    const PRESCstReaderCollatorLocalData *local;
};

QELBool PRESCstReaderCollatorReceive_isUnknown(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

int32_t PRESCstReaderCollatorReceive_count(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples);
}

void PRESCstReaderCollatorReceive_addCounts(PRESCstReaderCollatorReceive &r,
                                            const PRESCstReaderCollatorCommitCounts &counts)
{
    if (counts.lostCount > 0) {
        *r.lostCount += counts.lostCount;
        *r.lostReason = counts.lostReason;
    }
    if (counts.rejectedCount > 0) {
        *r.rejectedCount += counts.rejectedCount;
        *r.rejectedReason = counts.rejectedReason;
        *r.rejectedInstance = counts.rejectedInstance;
    }
}

/* The instance of the received sample's last sample, as the rejected instance handle. */
void PRESCstReaderCollatorReceive_lastKeyHash(PRESCstReaderCollatorReceive &r, PRESCstReaderCollatorKeyHash *keyHash,
                                              const char *failure)
{
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream inlineQos;
    if (r.received != nullptr) {
        PRESCstReaderCollator_setReceivedStreams(r.self, &data, &inlineQos, r.received, r.isBatch);
    }
    if (!PRESCstReaderCollator_getLastInstanceKeyHash(r.self, keyHash, r.writer,
                                                      r.received != nullptr ? &data : nullptr, r.local, r.encoded)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, failure);
    }
}

/* The coherent set a sample opens, read from its inline QoS before anything is built. */
REDASequenceNumber PRESCstReaderCollatorReceive_coherentSetOf(PRESCstReaderCollatorReceive &r)
{
    if (r.received == nullptr) {
        const REDASequenceNumber none = {-1, 0xFFFFFFFFu};
        return none; /* a local sample opens no coherent set */
    }
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream inlineQos;
    PRESCstReaderCollator_setReceivedStreams(r.self, &data, &inlineQos, r.received, r.isBatch);
    data.submessageFlags &= ~(PRES_CST_READER_COLLATOR_DATA_FLAG_DATA | PRES_CST_READER_COLLATOR_DATA_FLAG_KEY);
    data.isBatch = QEL_TRUE; /* only the parameters matter */
    PRESCstReaderCollatorEntry probe;
    memset(&probe, 0, sizeof(probe));
    int32_t reason = 0;
    PRESCstReaderCollator_storeInlineQos(r.self, nullptr, &probe, &reason, &data, nullptr, QEL_FALSE);
    if (probe.signature != nullptr && r.self->sampleSignaturePool != nullptr) {
        REDAFastBufferPool_returnBuffer(r.self->sampleSignaturePool, probe.signature);
    }
    return data.coherentSetSn;
}

/* Whether a reliable writer's sample is the next it waits for: nothing lower is still missing or queued. */
QELBool PRESCstReaderCollatorReceive_isNextAwaited(const PRESCstReaderCollatorReceive &r,
                                                   const REDASequenceNumber *firstRelevantSn)
{
    if (r.received == nullptr) {
        return QEL_TRUE; /* a local sample is numbered in order */
    }
    const REDASequenceNumber &sn = r.received->sample.writerSn;
    if (REDASequenceNumber_compare(firstRelevantSn, &sn) < 0) {
        return QEL_FALSE;
    }
    REDASkiplistNode *first = REDASkiplist_getFirstNode(&r.writer->entries);
    return first == nullptr ||
           REDASequenceNumber_compare(&static_cast<const PRESCstReaderCollatorEntry *>(first->userData)->sn, &sn) >= 0;
}

/*
 * Whether a received sample that comes in order is one the time-based filter of its instance drops on admission,
 * whether or not it waits in its writer's entries first. Such a sample never takes room: a collator at its samples
 * limit lets it on to admission instead of refusing it, or making room for it by dropping a sample it holds, so that
 * a reliable writer is not held back by samples the reader never keeps and a keep-last instance keeps what it has.
 */
QELBool PRESCstReaderCollatorReceive_isTooSoonOnArrival(PRESCstReaderCollatorReceive &r, QELBool nextAwaited)
{
    PRESCstReaderCollator *self = r.self;
    if (r.received == nullptr || r.isBatch || !nextAwaited || self->property.presentation.coherentAccess ||
        (r.received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_DATA) == 0 ||
        PRESReaderQueue_isZeroTime(self->property.minimumSeparation)) {
        return QEL_FALSE;
    }
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream inlineQos;
    PRESCstReaderCollator_setReceivedStreams(self, &data, &inlineQos, r.received, r.isBatch);
    PRESCstReaderCollatorKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    if (!PRESCstReaderCollator_getLastInstanceKeyHash(self, &keyHash, r.writer, &data, nullptr, r.encoded)) {
        return QEL_FALSE;
    }
    const PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &keyHash);
    if (keyedEntry == nullptr || keyedEntry->instanceEntry == nullptr) {
        return QEL_FALSE;
    }
    const QELNtpTime *stamp = (r.received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0
                                  ? &r.received->sample.sourceTimestamp
                                  : nullptr;
    const PRESCstReaderCollatorInstanceEntry *instance = keyedEntry->instanceEntry;
    const MIGRtpsGuid *guid = &r.writer->writerGuid;
    return PRESCstReaderCollator_isTooSoon(self, instance, guid, stamp, QEL_FALSE, r.now) &&
                   PRESCstReaderCollator_isTooSoon(self, instance, guid, stamp, QEL_TRUE, r.now)
               ? QEL_TRUE
               : QEL_FALSE;
}

/* Whether a built entry holds a sample its reader's content filter does not fail. */
QELBool PRESCstReaderCollatorReceive_takesRoom(const PRESCstReaderCollatorReceive &r,
                                               const PRESCstReaderCollatorEntry *entry)
{
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
         node = node->next) {
        if (!PRESCstReaderCollator_failsContentFilter(r.self,
                                                      reinterpret_cast<const PRESCstReaderCollatorSample *>(node))) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/*
 * Drops samples of the incoming instances for the excess of counted samples
 * above the limit: a single sample's instance, or each pre-built entry's in
 * turn. True when the count is back within the limit.
 */
QELBool PRESCstReaderCollatorReceive_makeRoom(PRESCstReaderCollatorReceive &r, REDAInlineList *built,
                                              const int32_t *count, int32_t limit, int32_t extra)
{
    PRESCstReaderCollator *self = r.self;
    if (!r.isBatch) {
        PRESCstReaderCollatorKeyHash keyHash;
        REDAInlineListNode *first = REDAInlineList_getFirst(built);
        if (first != nullptr) {
            keyHash = reinterpret_cast<PRESCstReaderCollatorEntry *>(first)->keyHash;
        } else {
            PRESCstReaderCollatorReceive_lastKeyHash(r, &keyHash, "getLastInstanceKeyHash");
        }
        int32_t dropped = 0;
        return PRESCstReaderCollator_dropCollatorEntries(self, nullptr, r.changes, &dropped, &keyHash,
                                                         *count + extra - limit, QEL_FALSE) &&
               *count + extra <= limit;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(built); node != nullptr && *count + extra > limit;
         node = node->next) {
        if (!PRESCstReaderCollatorReceive_takesRoom(r, reinterpret_cast<PRESCstReaderCollatorEntry *>(node))) {
            continue; /* its instance gives nothing for samples the filter drops */
        }
        int32_t dropped = 0;
        PRESCstReaderCollator_dropCollatorEntries(self, nullptr, r.changes, &dropped,
                                                  &reinterpret_cast<PRESCstReaderCollatorEntry *>(node)->keyHash,
                                                  *count + extra - limit, QEL_TRUE);
    }
    return *count + extra <= limit;
}

/* A best-effort writer's entries go to the reader at once; false when the polled list refused one. */
QELBool PRESCstReaderCollatorReceive_handOver(PRESCstReaderCollatorReceive &r, REDAInlineList *built)
{
    PRESCstReaderCollator *self = r.self;
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(built)) != nullptr) {
        PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
        REDAInlineList_removeNodeEA(node);
        const int32_t n = PRESCstReaderCollatorReceive_count(entry);
        self->remoteWriterSampleCount += n;
        PRESCstReaderCollatorAdmission admission;
        if (!PRESCstReaderCollator_addCollatorEntryToPolled(self, &admission, entry, r.writer, nullptr, r.reception,
                                                            r.now, r.changes)) {
            if (admission.rejected) {
                /* What admission let go on the way (a filter, the history) was dropped, not rejected. */
                int32_t remaining = PRESCstReaderCollatorReceive_count(entry);
                for (REDAInlineListNode *rest = REDAInlineList_getFirst(built); rest != nullptr; rest = rest->next) {
                    remaining +=
                        PRESCstReaderCollatorReceive_count(reinterpret_cast<PRESCstReaderCollatorEntry *>(rest));
                }
                *r.rejectedCount += remaining;
                *r.rejectedReason = admission.rejectedReason;
                *r.rejectedInstance = admission.rejectedInstance;
            }
            QEL_LOG(admission.failureKind == PRES_CST_READER_COLLATOR_ADMISSION_ERROR ? QEL_LOG_LEVEL_ERROR
                                                                                      : QEL_LOG_LEVEL_WARNING,
                    PRES_RQ_LOG_ADD_s, "to polled");
            self->remoteWriterSampleCount -= PRESCstReaderCollatorReceive_count(entry);
            PRESCstReaderCollator_returnCollatorEntry(self, entry);
            PRESCstReaderCollator_releaseEntryList(self, built, nullptr, nullptr);
            *r.dataAvailable = QEL_FALSE;
            return QEL_FALSE;
        }
        if (admission.lost) {
            *r.lostCount += PRESCstReaderCollatorReceive_count(entry);
            *r.lostReason = admission.lostReason;
        }
        if (admission.rejected) {
            *r.rejectedCount += PRESCstReaderCollatorReceive_count(entry);
            *r.rejectedReason = admission.rejectedReason;
            *r.rejectedInstance = admission.rejectedInstance;
        }
        if (admission.readable) {
            *r.dataAvailable = QEL_TRUE;
        }
        if (admission.consumed) {
            self->remoteWriterSampleCount -= PRESCstReaderCollatorReceive_count(entry);
            PRESCstReaderCollator_returnCollatorEntry(self, entry);
        }
    }
    return QEL_TRUE;
}

/* A reliable writer's entries wait in its queue by sequence number; false when one cannot be filed. */
QELBool PRESCstReaderCollatorReceive_queue(PRESCstReaderCollatorReceive &r, REDAInlineList *built)
{
    PRESCstReaderCollatorRemoteWriterQueue *writer = r.writer;
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(built)) != nullptr) {
        PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&writer->entries, &existed, entry, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
            return QEL_FALSE;
        }
        REDAInlineList_removeNodeEA(node);
        if (existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ALREADY_CREATED_s, "node");
            PRESCstReaderCollator_returnCollatorEntry(r.self, entry);
            continue;
        }
        entry->remoteWriterQueue = writer;
        entry->arrivalTime = *r.now;
        writer->queuedSampleCount += PRESCstReaderCollatorReceive_count(entry);
    }
    return QEL_TRUE;
}

/*
 * Commits what a reliable writer's queue holds up to the lowest number the protocol still awaits after this
 * arrival (past a gap it closed, when it closed one).
 */
void PRESCstReaderCollatorReceive_commitWaiting(PRESCstReaderCollatorReceive &r, QELBool gap, QELBool stoppedFirst,
                                                const REDASequenceNumber *firstRelevantSn,
                                                const REDASequenceNumber *nextFirstRelevantSn)
{
    PRESCstReaderCollatorCommitCounts counts;
    memset(&counts, 0, sizeof(counts));
    QELBool stoppedUpdate = QEL_FALSE;
    QELBool stoppedCommit = QEL_FALSE;
    if (gap && PRESCstReaderCollator_updateRemoteWriterQueueFirstRelevant(r.self, &stoppedUpdate, &counts, r.writer,
                                                                          nextFirstRelevantSn, r.reception, r.now,
                                                                          QEL_FALSE, nullptr, r.changes)) {
        *r.dataAvailable = QEL_TRUE;
    }
    if (PRESCstReaderCollator_commitRemoteWriterQueue(r.self, &stoppedCommit, &counts, r.writer,
                                                      gap ? nextFirstRelevantSn : firstRelevantSn, r.reception, r.now,
                                                      nullptr, r.changes)) {
        *r.dataAvailable = QEL_TRUE;
    }
    PRESCstReaderCollatorReceive_addCounts(r, counts);
    PRESCstReaderCollator_fileForRetry(r.self, r.writer, stoppedFirst || stoppedUpdate || stoppedCommit);
}

} // namespace

QELBool PRESCstReaderCollator_newData(
    PRESCstReaderCollator *self, QELBool *dataAvailable, int32_t *lostCount, int32_t *lostReason,
    int32_t *rejectedCount, int32_t *rejectedReason, PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
    uint32_t *inlineQosMask, PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *firstRelevantSn,
    const REDASequenceNumber *nextFirstRelevantSn, QELBool store, const COMMENDReceivedSample *received,
    const PRESCstReaderCollatorLocalData *local, void *remoteCryptoData, int32_t ownershipStrength,
    int32_t protocolHeldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask,
    uint32_t *queryConditionChanges, void *worker)
{
    (void)store;
    (void)worker;
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESCstReaderCollator_newData");
    *dataAvailable = QEL_FALSE;
    *lostCount = 0;
    *rejectedCount = 0;
    QELBool result = QEL_TRUE;
    if ((received == nullptr) == (local == nullptr)) {
        /* A received sample or a local one, never both. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        QELOsapiHeap_leaveActivityContext(context);
        return QEL_FALSE;
    }
    const PRESCstReaderCollatorProperty &p = self->property;
    self->remoteCryptoData = remoteCryptoData;
    PRESCstReaderCollatorReceive r = {self,
                                      dataAvailable,
                                      lostCount,
                                      lostReason,
                                      rejectedCount,
                                      rejectedReason,
                                      rejectedInstanceHandle,
                                      writer,
                                      received,
                                      remoteCryptoData != nullptr ? QEL_TRUE : QEL_FALSE,
                                      received != nullptr && received->sample.sampleInfo.pointer != nullptr &&
                                              received->sample.sampleInfo.length >= 4
                                          ? QEL_TRUE
                                          : QEL_FALSE,
                                      receptionTimestamp,
                                      now,
                                      queryConditionChanges,
                                      local};
    int32_t n = r.isBatch ? received->sample.batchSampleCount : 1;
    const QELBool reliableWriter =
        p.reliability.kind == PRES_READER_QUEUE_RELIABILITY_RELIABLE && !writer->excludedFromAppAck;
    const QELBool keepLast = p.history.kind == 0;
    /* A dispose or unregister without data is not held as a sample once shown: it needs no room. */
    const QELBool takesRoom =
        r.isBatch || (received != nullptr ? (received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_DATA) != 0
                                          : local->sample != nullptr);
    QELBool gap = QEL_FALSE;
    QELBool stoppedFirst = QEL_FALSE;
    bool refused = false;
    bool countRefusal = false;
    int32_t refusalReason = 0;
    REDAInlineList built;
    REDAInlineList_init(&built);
    int32_t savedWriterCount = 0;
    int32_t savedQueueCount = 0;
    int32_t removed = 0; /* samples pruned or dropped while making room */
    QELBool prebuilt = QEL_FALSE;
    PRESCstReaderCollatorBuildOutcome outcome;
    memset(&outcome, 0, sizeof(outcome));
    int32_t buildReason = 0;
    if (reliableWriter) {
        PRESCstReaderCollatorCommitCounts counts;
        memset(&counts, 0, sizeof(counts));
        writer->refusedEntry = nullptr;
        *dataAvailable = PRESCstReaderCollator_updateRemoteWriterQueueFirstRelevant(
            self, &stoppedFirst, &counts, writer, firstRelevantSn, receptionTimestamp, now, QEL_FALSE, nullptr,
            queryConditionChanges);
        PRESCstReaderCollatorReceive_addCounts(r, counts);
        if (stoppedFirst) {
            PRESCstReaderCollator_fileForRetry(self, writer, QEL_TRUE);
        }
        gap = PRESReaderQueue_isGapBefore(firstRelevantSn, nextFirstRelevantSn);
    }
    if (p.maxSamplesPerRemoteWriter >= 0 && n > p.maxSamplesPerRemoteWriter) {
        QELBool count = QEL_TRUE;
        if (reliableWriter) {
            const REDASequenceNumber coherent = PRESCstReaderCollatorReceive_coherentSetOf(r);
            if (!PRESCstReaderCollatorReceive_isUnknown(coherent)) {
                if (REDASequenceNumber_compare(&coherent, &writer->firstRelevantSn) <= 0) {
                    writer->minCoherentSetSn = PRESReaderQueue_numberAfterCoherentSet(coherent);
                } else {
                    count = QEL_FALSE;
                    result = QEL_FALSE;
                }
            }
        }
        if (count) {
            *lostCount += n;
            *rejectedCount += n;
            *lostReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER;
            *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER;
            PRESCstReaderCollatorReceive_lastKeyHash(r, rejectedInstanceHandle, "get last instance keyhash");
        }
        if (reliableWriter) {
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            QELBool stoppedSecond = QEL_FALSE;
            if (PRESCstReaderCollator_commitRemoteWriterQueue(
                    self, &stoppedSecond, &counts, writer, gap ? nextFirstRelevantSn : firstRelevantSn,
                    receptionTimestamp, now, nullptr, queryConditionChanges)) {
                *dataAvailable = QEL_TRUE;
            }
            PRESCstReaderCollatorReceive_addCounts(r, counts);
            PRESCstReaderCollator_fileForRetry(self, writer, stoppedFirst || stoppedSecond);
        }
        if (r.isBatch && *rejectedCount > 0 &&
            *rejectedReason == PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_BATCH_REJECTED_dsd, n, "max_samples_per_remote_writer",
                    p.maxSamplesPerRemoteWriter);
        }
        goto done;
    }
    if (r.isBatch) {
        n = PRESReaderQueue_getBatchSampleCount(&received->sample);
    }
    savedWriterCount = writer->sampleCount;
    savedQueueCount = self->remoteWriterSampleCount;
    {
        const int32_t cachedBefore = self->cachedSampleCount;
        int32_t needed = n; /* the samples that take room */
        /*
         * At the limit the samples are built first: a keep-last reader makes room only for what its content filter
         * passes, and any reader lets on to admission what its filter drops there, taking no room.
         */
        if ((keepLast || self->contentFilter != nullptr) && self->maxSamples >= 0 &&
            self->remoteWriterSampleCount + n > self->maxSamples) {
            int32_t fresh = 0;
            if (!PRESCstReaderCollator_storeSampleToEntry(&fresh, &built, self, &buildReason, &outcome, writer,
                                                          received, local, remoteCryptoData, ownershipStrength,
                                                          r.isBatch, QEL_TRUE, QEL_TRUE, QEL_FALSE)) {
                n = fresh;
                goto built;
            }
            if (fresh == 0) {
                /* Copies from redundant writers do not push older samples out. */
                PRESCstReaderCollator_releaseEntryList(self, &built, nullptr, nullptr);
                goto done;
            }
            n = fresh;
            prebuilt = QEL_TRUE;
            /* What the reader's content filter drops on admission takes no room: nothing is pushed out for it. */
            needed = PRESCstReaderCollator_countSamplesTakingRoom(self, &built, received, remoteCryptoData, r.isBatch);
        }
        const int32_t added = self->cachedSampleCount - cachedBefore;
        const QELBool nextAwaited =
            !reliableWriter || PRESCstReaderCollatorReceive_isNextAwaited(r, firstRelevantSn) ? QEL_TRUE : QEL_FALSE;
        const QELBool mayPush = keepLast && nextAwaited;
        QELBool roomMade = QEL_FALSE;
        QELBool pruneFailed = QEL_FALSE;
        QELBool pruned = QEL_FALSE;
        if (protocolHeldCount != -1) {
            const int32_t charge = protocolHeldCount + writer->virtualQueueSampleCount + writer->queuedSampleCount;
            self->remoteWriterSampleCount += charge - writer->sampleCount;
            writer->sampleCount = charge;
            if (p.maxSamplesPerRemoteWriter >= 0 &&
                (writer->sampleCount < 0 || writer->sampleCount > p.maxSamplesPerRemoteWriter)) {
                refused = countRefusal = true;
                refusalReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER;
                goto finish;
            }
            if (self->maxSamples >= 0 && self->remoteWriterSampleCount > self->maxSamples) {
                const int32_t before = self->remoteWriterSampleCount;
                pruneFailed =
                    !PRESCstReaderCollator_pruneAndUpdate(self, now, before - self->maxSamples, QEL_FALSE, nullptr, 0,
                                                          nullptr, QEL_FALSE, nullptr, queryConditionChanges);
                removed += before - self->remoteWriterSampleCount;
                /* The charge counts every incoming sample; those the filter drops on admission take no room. */
                const int32_t filteredOut = n - needed;
                const int32_t excess = self->remoteWriterSampleCount - self->maxSamples;
                if (excess > 0 && needed == 0 && !nextAwaited) {
                    refused = true; /* uncounted: it comes again, in order, and takes no room then */
                    goto finish;
                } else if (excess > 0 && (needed == 0 || (excess <= filteredOut && nextAwaited))) {
                    /* What takes room fits. */
                } else if (excess > 0 && !PRESCstReaderCollatorReceive_isTooSoonOnArrival(r, nextAwaited)) {
                    if (!keepLast || excess > n || !nextAwaited) {
                        refused = countRefusal = true;
                        refusalReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
                        goto finish;
                    }
                    roomMade = QEL_TRUE;
                    const int32_t beforeDrop = self->remoteWriterSampleCount;
                    const QELBool enough = PRESCstReaderCollatorReceive_makeRoom(
                        r, &built, &self->remoteWriterSampleCount, self->maxSamples, -filteredOut);
                    removed += beforeDrop - self->remoteWriterSampleCount;
                    if (!enough) {
                        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entries");
                        refused = countRefusal = true;
                        refusalReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
                        goto finish;
                    }
                }
            }
        }
        if (p.virtualWriterMode == 2 && p.maxSamplesPerRemoteWriter >= 1 &&
            writer->virtualQueueSampleCount + n > p.maxSamplesPerRemoteWriter) {
            *rejectedCount += n;
            *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_REMOTE_WRITER;
            PRESCstReaderCollatorReceive_lastKeyHash(r, rejectedInstanceHandle, "get last instance keyhash");
            if (writer->excludedFromAppAck) {
                PRESCstReaderCollator_releaseEntryList(self, &built, nullptr, nullptr);
                goto done;
            }
            refused = true;
            goto finish;
        }
        if (takesRoom && self->maxSamples >= 0 && self->cachedSampleCount - added + n - 1 >= self->maxSamples &&
            needed == 0) {
            if (!nextAwaited) {
                refused = true; /* as above */
                goto finish;
            }
        } else if (takesRoom && self->maxSamples >= 0 &&
                   self->cachedSampleCount - added + needed - 1 >= self->maxSamples) {
            if (!pruneFailed) {
                const int32_t before = self->remoteWriterSampleCount;
                pruned = PRESCstReaderCollator_pruneAndUpdate(
                    self, now, self->cachedSampleCount - added + needed - self->maxSamples, QEL_FALSE, nullptr, 0,
                    nullptr, QEL_FALSE, nullptr, queryConditionChanges);
                removed += before - self->remoteWriterSampleCount;
            }
            if (!pruned && self->cachedSampleCount - added + needed - 1 >= self->maxSamples &&
                !PRESCstReaderCollatorReceive_isTooSoonOnArrival(r, nextAwaited)) {
                if (!(mayPush || (roomMade && keepLast))) {
                    refused = countRefusal = true;
                    refusalReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
                    goto finish;
                }
                const int32_t beforeDrop = self->remoteWriterSampleCount;
                const QELBool enough = PRESCstReaderCollatorReceive_makeRoom(r, &built, &self->cachedSampleCount,
                                                                             self->maxSamples + added - needed, 0);
                removed += beforeDrop - self->remoteWriterSampleCount;
                if (!enough) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entries");
                    refused = countRefusal = true;
                    refusalReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
                    goto finish;
                }
            }
        }
        if (!PRESCstReaderCollator_storeSampleToEntry(nullptr, &built, self, &buildReason, &outcome, writer, received,
                                                      local, remoteCryptoData, ownershipStrength, r.isBatch, QEL_FALSE,
                                                      prebuilt ? QEL_FALSE : QEL_TRUE, QEL_TRUE)) {
            goto built;
        }
        REDAInlineListNode *first = REDAInlineList_getFirst(&built);
        if (first == nullptr) {
            /* Nothing of it is kept (none of it could be read, or a copy of what came already): as dropped. */
            if (reliableWriter) {
                PRESCstReaderCollatorReceive_commitWaiting(r, gap, stoppedFirst, firstRelevantSn, nextFirstRelevantSn);
            }
            goto done;
        }
        *inlineQosMask = reinterpret_cast<PRESCstReaderCollatorEntry *>(first)->inlineQosMask;
        if (!reliableWriter) {
            const PRESCstReaderCollatorEntry *entry = reinterpret_cast<PRESCstReaderCollatorEntry *>(first);
            if (p.presentation.coherentAccess && !PRESCstReaderCollatorReceive_isUnknown(entry->coherentSetSn)) {
                refused = true;
                goto finish;
            }
            if (!PRESCstReaderCollatorReceive_handOver(r, &built)) {
                result = QEL_FALSE;
            }
            goto done;
        }
        /* The sample awaited next, in order as nearly all are, goes straight to the readable ones. */
        if (!gap && !r.isBatch && REDAInlineList_getSize(&built) == 1 &&
            PRESCstReaderCollator_isAwaitedEntry(self, writer, reinterpret_cast<PRESCstReaderCollatorEntry *>(first),
                                                 firstRelevantSn)) {
            REDAInlineList_removeNodeEA(first);
            PRESCstReaderCollatorCommitCounts counts;
            memset(&counts, 0, sizeof(counts));
            QELBool available = QEL_FALSE;
            QELBool stoppedCommit = QEL_FALSE;
            if (!PRESCstReaderCollator_commitAwaitedEntry(self, &available, &stoppedCommit, &counts, writer,
                                                          reinterpret_cast<PRESCstReaderCollatorEntry *>(first),
                                                          receptionTimestamp, now, queryConditionChanges)) {
                REDAInlineList_addNodeToBackEA(&built, first);
                refused = true;
                goto finish;
            }
            if (available) {
                *dataAvailable = QEL_TRUE;
            }
            PRESCstReaderCollatorReceive_addCounts(r, counts);
            PRESCstReaderCollator_fileForRetry(self, writer, stoppedFirst || stoppedCommit);
            goto done;
        }
        if (!PRESCstReaderCollatorReceive_queue(r, &built)) {
            refused = true;
            goto finish;
        }
        PRESCstReaderCollatorReceive_commitWaiting(r, gap, stoppedFirst, firstRelevantSn, nextFirstRelevantSn);
        if (r.isBatch) {
            if (writer->maxBatchSampleCount < n) {
                writer->maxBatchSampleCount = n;
            }
            if (self->maxBatchSampleCount < n) {
                self->maxBatchSampleCount = n;
            }
        }
        goto done;
    }
built:
    /*
     * Building failed and returned its entries. A decode failure is a refusal, and so is a failure for want of an
     * entry or sample record (no memory): dropped, the sample would be lost uncounted, while refused the listener
     * counts it lost and a reliable writer sends it again. Anything else drops a received sample; a local one that
     * no count marks is refused, since its caller has no writer to send it again and must learn it was not stored.
     */
    if (buildReason != PRES_CST_READER_COLLATOR_BUILD_VIRTUAL_WRITER_LIMIT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entries");
    }
    if (outcome.lost) {
        *lostCount += n;
        *lostReason = outcome.lostReason;
    }
    if (outcome.rejected) {
        *rejectedCount += n;
        *rejectedReason = outcome.rejectedReason;
        *rejectedInstanceHandle = outcome.rejectedInstance;
    }
    if ((local != nullptr && !outcome.lost && !outcome.rejected) ||
        buildReason == PRES_CST_READER_COLLATOR_BUILD_DECODE || buildReason == PRES_CST_READER_COLLATOR_BUILD_NO_ROOM) {
        refused = true;
    }
    if (!refused && reliableWriter) {
        /* Dropped, its number is settled: what waited behind it would otherwise wait for the writer's next sample. */
        PRESCstReaderCollatorReceive_commitWaiting(r, gap, stoppedFirst, firstRelevantSn, nextFirstRelevantSn);
    }
finish:
    if (refused) {
        if (countRefusal) {
            *rejectedCount += n;
            *rejectedReason = refusalReason;
            PRESCstReaderCollatorReceive_lastKeyHash(r, rejectedInstanceHandle, "get last instance keyhash");
        }
        PRESCstReaderCollator_releaseEntryList(self, &built, nullptr, nullptr);
        writer->sampleCount = savedWriterCount;
        self->remoteWriterSampleCount = savedQueueCount - removed;
        if (r.isBatch && *rejectedReason == PRES_CST_READER_COLLATOR_REJECTED_SAMPLES && n > self->maxSamples) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_BATCH_REJECTED_dsd, n, "max_samples", self->maxSamples);
        }
        result = QEL_FALSE;
    }
done:
    if (reliableWriter) {
        writer->refusedEntry = nullptr;
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}

QELBool PRESCstReaderCollator_newAnonData(PRESCstReaderCollator *self, QELBool *dataAvailable, int32_t *lostCount,
                                          int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                          PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
                                          const COMMENDReceivedSample *received, const QELNtpTime *receptionTimestamp,
                                          const QELNtpTime *now, uint32_t *readStateMask,
                                          uint32_t *queryConditionChanges, void *worker)
{
    (void)worker;
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESCstReaderCollator_newAnonData");
    *dataAvailable = QEL_FALSE;
    *lostCount = 0;
    *rejectedCount = 0;
    QELBool result = QEL_FALSE;
    const QELBool hasData = (received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_DATA) != 0;
    const QELBool hasKey = !hasData && (received->sample.flags & PRES_CST_READER_COLLATOR_DATA_FLAG_KEY) != 0;
    PRESCstReaderCollatorReceivedData data;
    QELCdrStream inlineQos;
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(self, &reason, QEL_TRUE, hasData, hasKey, QEL_TRUE, QEL_TRUE);
    if (entry == nullptr) {
        if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
            *rejectedCount += 1;
            *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
            PRESCstReaderCollator_setReceivedStreams(self, &data, &inlineQos, received, QEL_FALSE);
            if (!PRESCstReaderCollator_getLastInstanceKeyHash(self, rejectedInstanceHandle, nullptr, &data, nullptr,
                                                              QEL_FALSE)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "getLastInstanceKeyHash");
            }
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        }
        goto done;
    }
    PRESCstReaderCollator_setReceivedStreams(self, &data, &inlineQos, received, QEL_FALSE);
    if (!PRESCstReaderCollator_storeInlineQos(self, nullptr, entry, &reason, &data, nullptr, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "store inline QoS");
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
        goto done;
    }
    {
        entry->sn = received->sample.writerSn;
        entry->ownershipStrength = PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH;
        entry->writerGuid = received->writerGuid;
        entry->writerVirtualGuid = received->writerGuid;
        entry->hasWriter = QEL_TRUE;
        if (MIGRtpsGuid_isZero(&entry->originalWriterGuid)) {
            entry->originalWriterGuid = received->writerGuid;
        }
        PRESCstReaderCollator_fillReceivedSample(entry, received);
        PRESCstReaderCollatorSample &sample = entry->firstSample;
        if (hasData || hasKey) {
            PRESCstReaderCollatorKeyedEntry *keyedEntry = nullptr;
            QELCdrStream_setCurrentPositionOffset(&self->stream, 0);
            if (!PRESCstReaderCollator_storeSampleData(self, &keyedEntry, &entry->keyHash, &sample, &reason, hasKey,
                                                       &data, nullptr, QEL_FALSE, received->sample.data.length) ||
                sample.noPayload) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store sampleData");
                PRESCstReaderCollator_returnCollatorEntry(self, entry);
                goto done;
            }
        }
        ++self->remoteWriterSampleCount;
        PRESCstReaderCollatorAdmission admission;
        const QELBool admitted = PRESCstReaderCollator_addCollatorEntryToPolled(
            self, &admission, entry, nullptr, &received->writerGuid, receptionTimestamp, now, queryConditionChanges);
        if (admission.rejected) {
            *rejectedCount += 1;
            *rejectedReason = admission.rejectedReason;
            *rejectedInstanceHandle = admission.rejectedInstance;
        }
        if (!admitted) {
            QEL_LOG(admission.failureKind == PRES_CST_READER_COLLATOR_ADMISSION_ERROR ? QEL_LOG_LEVEL_ERROR
                                                                                      : QEL_LOG_LEVEL_WARNING,
                    PRES_RQ_LOG_ADD_s, "to polled");
            self->remoteWriterSampleCount -= PRESCstReaderCollatorReceive_count(entry);
            PRESCstReaderCollator_returnCollatorEntry(self, entry);
            goto done;
        }
        if (admission.lost) {
            *lostCount += 1;
            *lostReason = admission.lostReason;
        }
        *dataAvailable = admission.readable;
        if (admission.consumed) {
            self->remoteWriterSampleCount -= PRESCstReaderCollatorReceive_count(entry);
            PRESCstReaderCollator_returnCollatorEntry(self, entry);
        }
        self->hasAnonymousData = QEL_TRUE;
        result = QEL_TRUE;
    }
done:
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}
