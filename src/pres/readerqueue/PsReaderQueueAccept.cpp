#include <string.h>

#include "cdr/Stream.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/CoherentSetWalkI.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReceivedBatchI.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int64_t PsAccept_toInt64(const REDASequenceNumber *sn)
{
    return REDASequenceNumber_toInt64(sn);
}

bool PsAccept_isUnknownSn(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

int32_t PsAccept_count(const PRESPsReaderQueueEntry *entry)
{
    return REDAInlineList_getSize(&entry->sampleList.list);
}

struct PsAcceptCall {
    PRESPsReaderQueue *self;
    QELBool *dataAvailable;
    int32_t *lostCount;
    int32_t *lostReason;
    int32_t *rejectedCount;
    int32_t *rejectedReason;
    PRESPsReaderQueueRemoteWriterQueue *writer;
    const QELNtpTime *receptionTimestamp;
    const QELNtpTime *now;
    PRESReaderQueueQueryConditionChanges *changes;
};

void PsAccept_addCommit(PsAcceptCall &call, const PRESPsReaderQueueCommitResult &result)
{
    if (result.lostCount > 0) {
        *call.lostCount += result.lostCount;
        *call.lostReason = result.lostReason;
    }
    if (result.rejectedCount > 0) {
        *call.rejectedCount += result.rejectedCount;
        *call.rejectedReason = result.rejectedReason;
    }
}

/*
 * Commits what a reliable writer's queue holds up to the lowest number the protocol still awaits after this
 * arrival (past a gap it closed, when it closed one).
 */
void PsAccept_commitWaiting(PsAcceptCall &call, bool gap, const REDASequenceNumber *firstRelevantSn,
                            const REDASequenceNumber *nextFirstRelevantSn)
{
    PRESPsReaderQueueCommitResult commit = {};
    if (gap) {
        *call.dataAvailable |= PRESPsReaderQueue_updateRemoteWriterQueueFirstRelevant(
            call.self, &commit, call.writer, nextFirstRelevantSn, call.receptionTimestamp, call.now, QEL_FALSE,
            call.changes);
    }
    *call.dataAvailable |= PRESPsReaderQueue_commitRemoteWriterQueue(call.self, &commit, call.writer,
                                                                     gap ? nextFirstRelevantSn : firstRelevantSn,
                                                                     call.receptionTimestamp, call.now, call.changes);
    PsAccept_addCommit(call, commit);
}

/* The coherent set a sample opens, read from its inline QoS before anything is built. */
REDASequenceNumber PsAccept_coherentSetOf(PRESPsReaderQueue *self, const COMMENDReceivedSample *received)
{
    REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    if (received == nullptr) {
        return unknown;
    }
    PRESPsReaderQueueEntry probe;
    memset(&probe, 0, sizeof(probe));
    PRESPsReaderQueue_storeInlineQos(received, nullptr, &probe, self, nullptr);
    if (probe.signature != nullptr && self->sampleSignaturePool != nullptr) {
        REDAFastBufferPool_returnBuffer(self->sampleSignaturePool, probe.signature);
    }
    return self->reception.coherentSetSn;
}

/* Drops the queue's oldest samples for the excess; false when the excess stays. */
bool PsAccept_drop(PsAcceptCall &call, int32_t excess)
{
    int32_t dropped = 0;
    return PRESPsReaderQueue_dropQueueEntries(nullptr, call.changes, call.self, &dropped, excess) && dropped >= excess;
}

/* Whether a reliable writer's sample is the next it waits for: nothing lower is still missing or queued. */
bool PsAccept_isNextAwaited(const PRESPsReaderQueueRemoteWriterQueue *writer, const COMMENDReceivedSample *received,
                            const REDASequenceNumber *firstRelevantSn)
{
    if (received == nullptr) {
        return true; /* a local sample is numbered in order */
    }
    if (PsAccept_toInt64(firstRelevantSn) < PsAccept_toInt64(&received->sample.writerSn)) {
        return false;
    }
    REDASkiplistNode *first = REDASkiplist_getFirstNode(&writer->entryList);
    return first == nullptr || REDASequenceNumber_compare(static_cast<const REDASequenceNumber *>(first->userData),
                                                          &received->sample.writerSn) >= 0;
}

/*
 * Whether a received sample that comes in order is one the time-based filter drops on admission, whether or not it
 * waits in its writer's entries first. Such a sample never takes room: a queue at its samples limit lets it on to
 * admission instead of refusing it, or making room for it by dropping a sample it holds, so that a reliable writer
 * is not held back by samples the reader never keeps and a keep-last queue keeps what it has.
 */
bool PsAccept_isTooSoonOnArrival(const PRESPsReaderQueue *self, const PRESPsReaderQueueRemoteWriterQueue *writer,
                                 const COMMENDReceivedSample *received, bool isBatch, bool nextAwaited,
                                 const QELNtpTime *now)
{
    if (received == nullptr || isBatch || !nextAwaited || (received->sample.flags & 0x4) == 0 ||
        self->property.presentation.coherentAccess || PRESReaderQueue_isZeroTime(self->property.minimumSeparation)) {
        return false;
    }
    const QELNtpTime *stamp = (received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0
                                  ? &received->sample.sourceTimestamp
                                  : nullptr;
    const MIGRtpsGuid *guid = &writer->remoteWriterGuid;
    return PRESPsReaderQueue_isTooSoon(self, guid, stamp, QEL_FALSE, now) &&
           PRESPsReaderQueue_isTooSoon(self, guid, stamp, QEL_TRUE, now);
}

} // namespace

QELBool PRESPsReaderQueue_newData(PRESPsReaderQueue *self, QELBool *dataAvailable, int32_t *lostCount,
                                  int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                  uint32_t *inlineQosMask, PRESPsReaderQueueRemoteWriterQueue *writer,
                                  const REDASequenceNumber *firstRelevantSn,
                                  const REDASequenceNumber *nextFirstRelevantSn, QELBool store,
                                  const COMMENDReceivedSample *received, const PRESPsReaderQueueLocalSample *local,
                                  PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength,
                                  int32_t protocolHeldCount, const QELNtpTime *receptionTimestamp,
                                  const QELNtpTime *now, uint32_t *readStateMask,
                                  PRESReaderQueueQueryConditionChanges *changes, void *worker)
{
    (void)store;
    (void)worker;
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESPsReaderQueue_newData");
    *dataAvailable = QEL_FALSE;
    *lostCount = 0;
    *rejectedCount = 0;
    PsAcceptCall call = {self,           dataAvailable, lostCount,          lostReason, rejectedCount,
                         rejectedReason, writer,        receptionTimestamp, now,        changes};
    const PRESPsReaderQueueProperty &p = self->property;
    const bool isBatch = received != nullptr && received->sample.sampleInfo.pointer != nullptr &&
                         received->sample.sampleInfo.length >= 4;
    int32_t n = isBatch ? received->sample.batchSampleCount : 1;
    const bool reliableQueue = p.reliability.kind == PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    const bool reliableWriter = reliableQueue && !writer->noAppAckThroughWriter;
    bool gap = false;
    QELBool result = QEL_TRUE;
    bool refused = false;
    bool countRefusal = false;
    int32_t refusalReason = 0;
    REDAInlineList entries;
    REDAInlineList_init(&entries);
    int32_t savedWriterCount = 0;
    int32_t savedQueueCount = 0;
    int32_t removed = 0; /* samples pruned or dropped while making room */
    bool prebuilt = false;
    if (reliableWriter) {
        PRESPsReaderQueueCommitResult commit = {};
        *dataAvailable = PRESPsReaderQueue_updateRemoteWriterQueueFirstRelevant(
            self, &commit, writer, firstRelevantSn, receptionTimestamp, now, QEL_FALSE, changes);
        PsAccept_addCommit(call, commit);
        gap = PRESReaderQueue_isGapBefore(firstRelevantSn, nextFirstRelevantSn);
    }
    if (p.maxSamplesPerRemoteWriter >= 0 && n > p.maxSamplesPerRemoteWriter) {
        bool count = true;
        if (reliableWriter) {
            const REDASequenceNumber coherent = PsAccept_coherentSetOf(self, received);
            if (!PsAccept_isUnknownSn(coherent)) {
                if (REDASequenceNumber_compare(&coherent, firstRelevantSn) <= 0) {
                    writer->minCoherentSetSn = PRESReaderQueue_numberAfterCoherentSet(coherent);
                } else {
                    count = false;
                    result = QEL_FALSE;
                }
            }
        }
        if (count) {
            *lostCount += n;
            *rejectedCount += n;
            *lostReason = PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT;
            *rejectedReason = PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT;
        }
        if (reliableWriter) {
            PRESPsReaderQueueCommitResult commit = {};
            *dataAvailable |= PRESPsReaderQueue_commitRemoteWriterQueue(
                self, &commit, writer, gap ? nextFirstRelevantSn : firstRelevantSn, receptionTimestamp, now, changes);
            PsAccept_addCommit(call, commit);
        }
        if (isBatch && *rejectedCount > 0 && *rejectedReason == PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_BATCH_REJECTED_dsd, n, "max_samples_per_remote_writer",
                    p.maxSamplesPerRemoteWriter);
        }
        goto done;
    }
    if (isBatch) {
        n = PRESReaderQueue_getBatchSampleCount(&received->sample);
    }
    savedWriterCount = writer->sampleCount;
    savedQueueCount = self->remoteWriterSampleCount;
    {
        const int32_t cachedBefore = self->cachedSampleCount;
        int32_t storeReason = 0;
        int32_t needed = n; /* the samples that take room */
        /*
         * At the limit the samples are built first: a keep-last queue makes room only for what its content filter
         * passes, and any queue lets on to admission what its filter drops there, taking no room.
         */
        if ((p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST || self->contentFilter != nullptr) &&
            self->maxSamples >= 0 && self->remoteWriterSampleCount + n > self->maxSamples) {
            int32_t fresh = 0;
            if (!PRESPsReaderQueue_storeSampleToEntry(&fresh, &entries, self, &storeReason, writer, received, local,
                                                      remoteCryptoData, ownershipStrength, isBatch, QEL_TRUE, QEL_TRUE,
                                                      QEL_FALSE)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entries");
                /* Refused or dropped as below. */
                refused = local != nullptr || storeReason == PRES_PS_READER_QUEUE_STORE_REASON_DECODE ||
                          storeReason == PRES_PS_READER_QUEUE_STORE_REASON_NO_ROOM;
                result = refused ? QEL_FALSE : QEL_TRUE;
                goto finish;
            }
            if (fresh == 0) {
                /* Copies from redundant writers do not push older samples out. */
                PRESPsReaderQueue_releaseEntryList(self, &entries, nullptr, nullptr);
                goto done;
            }
            n = fresh;
            prebuilt = true;
            /* What the reader's content filter drops on admission takes no room: nothing is pushed out for it. */
            needed = PRESPsReaderQueue_countSamplesTakingRoom(self, &entries, received, remoteCryptoData,
                                                              isBatch ? QEL_TRUE : QEL_FALSE);
        }
        const int32_t added = self->cachedSampleCount - cachedBefore;
        const bool nextAwaited = !reliableWriter || PsAccept_isNextAwaited(writer, received, firstRelevantSn);
        const bool mayPush = p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST && nextAwaited;
        bool roomMade = false;
        bool pruneFailed = false;
        if (protocolHeldCount != -1) {
            const int32_t charge = protocolHeldCount + writer->virtualQueueSampleCount + writer->queuedSampleCount;
            self->remoteWriterSampleCount += charge - writer->sampleCount;
            writer->sampleCount = charge;
            if (p.maxSamplesPerRemoteWriter >= 0 &&
                (writer->sampleCount < 0 || writer->sampleCount > p.maxSamplesPerRemoteWriter)) {
                refused = countRefusal = true;
                refusalReason = PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT;
                goto finish;
            }
            if (self->maxSamples >= 0 && self->remoteWriterSampleCount > self->maxSamples) {
                const int32_t before = self->remoteWriterSampleCount;
                pruneFailed = !PRESPsReaderQueue_pruneAndUpdate(self, now, before - self->maxSamples, QEL_FALSE,
                                                                nullptr, 0, nullptr, QEL_FALSE, nullptr, changes);
                removed += before - self->remoteWriterSampleCount;
                /* The charge counts every incoming sample; those the filter drops on admission take no room. */
                const int32_t filteredOut = n - needed;
                const int32_t excess = self->remoteWriterSampleCount - self->maxSamples;
                if (excess > 0 && needed == 0 && !nextAwaited) {
                    refused = true; /* uncounted: it comes again, in order, and takes no room then */
                    goto finish;
                } else if (excess > 0 && (needed == 0 || (excess <= filteredOut && nextAwaited))) {
                    /* What takes room fits. */
                } else if (excess > 0 &&
                           !PsAccept_isTooSoonOnArrival(self, writer, received, isBatch, nextAwaited, now)) {
                    if (p.history.kind != PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST || excess > n || !nextAwaited) {
                        refused = countRefusal = true;
                        refusalReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
                        goto finish;
                    }
                    roomMade = true;
                    const int32_t beforeDrop = self->remoteWriterSampleCount;
                    const bool dropped = PsAccept_drop(call, excess - filteredOut);
                    removed += beforeDrop - self->remoteWriterSampleCount;
                    if (!dropped || self->remoteWriterSampleCount - filteredOut > self->maxSamples) {
                        if (dropped) {
                            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
                        }
                        refused = countRefusal = true;
                        refusalReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
                        goto finish;
                    }
                }
            }
        }
        if (p.virtualWriterMode == 2 && p.maxSamplesPerRemoteWriter >= 1 &&
            writer->virtualQueueSampleCount + n > p.maxSamplesPerRemoteWriter) {
            *rejectedCount += n;
            *rejectedReason = PRES_PS_READER_QUEUE_REASON_WRITER_LIMIT;
            if (writer->noAppAckThroughWriter) {
                PRESPsReaderQueue_releaseEntryList(self, &entries, nullptr, nullptr);
                goto done;
            }
            refused = true;
            goto finish;
        }
        if (self->maxSamples >= 0 && self->cachedSampleCount - added + n - 1 >= self->maxSamples && needed == 0) {
            if (!nextAwaited) {
                refused = true; /* as above */
                goto finish;
            }
        } else if (self->maxSamples >= 0 && self->cachedSampleCount - added + needed - 1 >= self->maxSamples) {
            if (!pruneFailed) {
                const int32_t before = self->remoteWriterSampleCount;
                PRESPsReaderQueue_pruneAndUpdate(self, now, self->cachedSampleCount - added + needed - self->maxSamples,
                                                 QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, nullptr, changes);
                removed += before - self->remoteWriterSampleCount;
            }
            if (self->cachedSampleCount - added + needed - 1 >= self->maxSamples &&
                !PsAccept_isTooSoonOnArrival(self, writer, received, isBatch, nextAwaited, now)) {
                if (!(mayPush || (roomMade && p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST))) {
                    refused = countRefusal = true;
                    refusalReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
                    goto finish;
                }
                const int32_t excess = self->cachedSampleCount - added + needed - self->maxSamples;
                const int32_t beforeDrop = self->remoteWriterSampleCount;
                const bool dropped = PsAccept_drop(call, excess);
                removed += beforeDrop - self->remoteWriterSampleCount;
                if (!dropped || self->cachedSampleCount - added + needed - 1 >= self->maxSamples) {
                    if (dropped) {
                        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
                    }
                    refused = countRefusal = true;
                    refusalReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
                    goto finish;
                }
            }
        }
        if (!PRESPsReaderQueue_storeSampleToEntry(nullptr, &entries, self, &storeReason, writer, received, local,
                                                  remoteCryptoData, ownershipStrength, isBatch, QEL_FALSE,
                                                  prebuilt ? QEL_FALSE : QEL_TRUE, QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entries");
            /*
             * Building returned its entries. A decode failure is a refusal, and so is a failure for want of an entry
             * or sample record (no memory): dropped, the sample would be lost uncounted, while refused the listener
             * counts it lost and a reliable writer sends it again. Anything else drops a received sample; a local
             * one is refused, since its caller has no writer to send it again and must learn it was not stored.
             */
            if (local != nullptr || storeReason == PRES_PS_READER_QUEUE_STORE_REASON_DECODE ||
                storeReason == PRES_PS_READER_QUEUE_STORE_REASON_NO_ROOM) {
                refused = true;
                goto finish;
            }
            if (reliableWriter) {
                /* Dropped, its number is settled: what waited behind it would otherwise wait for the next sample. */
                PsAccept_commitWaiting(call, gap, firstRelevantSn, nextFirstRelevantSn);
            }
            goto done;
        }
        REDAInlineListNode *node = REDAInlineList_getFirst(&entries);
        if (node == nullptr) {
            /* Nothing of it is kept (none of it could be read, or a copy of what came already): as dropped. */
            if (reliableWriter) {
                PsAccept_commitWaiting(call, gap, firstRelevantSn, nextFirstRelevantSn);
            }
            goto done;
        }
        *inlineQosMask = reinterpret_cast<PRESPsReaderQueueEntry *>(node)->inlineQosMask;
        while ((node = REDAInlineList_getFirst(&entries)) != nullptr) {
            PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(node);
            entry->remoteWriterQueue = writer;
            if (!reliableWriter) {
                if (p.presentation.coherentAccess && !PsAccept_isUnknownSn(entry->coherentSetSn)) {
                    refused = true;
                    goto finish;
                }
                REDAInlineList_removeNodeEA(node);
                self->remoteWriterSampleCount += PsAccept_count(entry);
                PRESPsReaderQueueAdmission admission;
                memset(&admission, 0, sizeof(admission));
                if (p.virtualWriterMode == 2) {
                    /* Charged to the writer while it waits in a virtual sample, as a committed entry is. */
                    writer->sampleCount += PsAccept_count(entry);
                    PRESPsReaderQueueCommitResult merged;
                    if (PRESPsReaderQueue_addQueueEntryToVirtualWriterQueue(self, &merged, entry, receptionTimestamp,
                                                                            now, nullptr, changes, writer)) {
                        *dataAvailable = QEL_TRUE;
                    }
                    admission.lostCount = merged.lostCount;
                    admission.lostReason = merged.lostReason;
                    admission.rejectedCount = merged.rejectedCount;
                    admission.rejectedReason = merged.rejectedReason;
                } else if (PRESPsReaderQueue_addQueueEntryToPolled(self, entry, writer, receptionTimestamp, now,
                                                                   &admission, changes)) {
                    *dataAvailable = QEL_TRUE;
                }
                if (admission.lostCount > 0) {
                    *lostCount += admission.lostCount;
                    *lostReason = admission.lostReason;
                }
                if (admission.rejectedCount > 0) {
                    *rejectedCount += admission.rejectedCount;
                    *rejectedReason = admission.rejectedReason;
                }
                continue;
            }
            /* The sample awaited next, in order as nearly all are, goes straight to the readable ones. */
            if (!gap && !isBatch && REDAInlineList_getSize(&entries) == 1 &&
                PRESPsReaderQueue_isAwaitedEntry(self, writer, entry, firstRelevantSn)) {
                REDAInlineList_removeNodeEA(node);
                PRESPsReaderQueueCommitResult commit = {};
                *dataAvailable |= PRESPsReaderQueue_commitAwaitedEntry(self, &commit, writer, entry, receptionTimestamp,
                                                                       now, changes);
                PsAccept_addCommit(call, commit);
                continue;
            }
            QELBool existed = QEL_FALSE;
            REDASkiplistNode *queued =
                REDASkiplist_assertNodeEA(&writer->entryList, &existed, &entry->sequenceNumber, 0, 0);
            if (queued == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
                refused = true;
                goto finish;
            }
            REDAInlineList_removeNodeEA(node);
            if (existed) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ALREADY_CREATED_s, "node");
                PRESPsReaderQueue_returnQueueEntry(self, entry);
                continue;
            }
            entry->arrivalTime = *now;
            writer->queuedSampleCount += PsAccept_count(entry);
        }
        if (reliableWriter) {
            PsAccept_commitWaiting(call, gap, firstRelevantSn, nextFirstRelevantSn);
        }
        if (isBatch) {
            if (writer->maxBatchSampleCount < n) {
                writer->maxBatchSampleCount = n;
            }
            if (self->maxBatchSampleCount < n) {
                self->maxBatchSampleCount = n;
            }
        }
        goto done;
    }
finish:
    if (refused) {
        if (countRefusal) {
            *rejectedCount += n;
            *rejectedReason = refusalReason;
        }
        PRESPsReaderQueue_releaseEntryList(self, &entries, nullptr, nullptr);
        writer->sampleCount = savedWriterCount;
        self->remoteWriterSampleCount = savedQueueCount - removed;
        if (isBatch && *rejectedReason == PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT && n > self->maxSamples) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_BATCH_REJECTED_dsd, n, "max_samples", self->maxSamples);
        }
        result = QEL_FALSE;
    }
done:
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}

QELBool PRESPsReaderQueue_newAnonData(PRESPsReaderQueue *self, QELBool *dataAvailable, int32_t *lostCount,
                                      int32_t *lostReason, int32_t *rejectedCount, int32_t *rejectedReason,
                                      const COMMENDReceivedSample *received, const QELNtpTime *receptionTimestamp,
                                      const QELNtpTime *now, PRESReaderQueueQueryConditionChanges *changes)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESPsReaderQueue_newAnonData");
    *dataAvailable = QEL_FALSE;
    *lostCount = 0;
    *rejectedCount = 0;
    QELBool result = QEL_FALSE;
    const bool hasPayload = (received->sample.flags & 0x4) != 0;
    PRESPsReaderQueueEntry *entry = nullptr;
    int32_t reason = 0;
    if (self->maxSamples >= 0 && self->cachedSampleCount >= self->maxSamples) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
        *rejectedCount += 1;
        *rejectedReason = PRES_PS_READER_QUEUE_REASON_SAMPLES_LIMIT;
        goto done;
    }
    entry = PRESPsReaderQueue_getQueueEntry(self, &reason, QEL_TRUE, hasPayload ? QEL_TRUE : QEL_FALSE,
                                            hasPayload ? QEL_TRUE : QEL_FALSE, QEL_FALSE);
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        goto done;
    }
    if (hasPayload) {
        QELCdrStream_setBuffer(self->stream, received->sample.data.pointer,
                               received->sample.data.pointer != nullptr ? received->sample.data.length : 0);
        QELCdrStream_setEndianness(self->stream, (received->sample.flags & 0x1) != 0 ? 1 : 0);
    }
    entry->originalVirtualWriterGuid = received->writerGuid;
    if (!PRESPsReaderQueue_storeInlineQos(received, nullptr, entry, self, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "store inline QoS");
        PRESPsReaderQueue_returnQueueEntry(self, entry);
        goto done;
    }
    {
        entry->sequenceNumber = received->sample.writerSn;
        entry->ownershipStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
        entry->remoteWriterGuid = received->writerGuid;
        entry->virtualWriterGuid = received->writerGuid;
        /*
         * The sending writer is known from the message itself: read and take report it as the publication handle,
         * by which the participant channels tell who sent a stateless message (an inline original-writer GUID is
         * the sender's own claim).
         */
        entry->hasWriterGuid = QEL_TRUE;
        PRESReaderQueueSample &sample = entry->embeddedSample;
        if ((received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0) {
            sample.sourceTimestamp = received->sample.sourceTimestamp;
            sample.hasSourceTimestamp = QEL_TRUE;
        }
        sample.filterResult = entry->filterResult;
        sample.writerSn = received->sample.writerSn;
        sample.originalVirtualWriterGuid = entry->originalVirtualWriterGuid;
        sample.virtualSn = entry->originalVirtualSn.high == 0 && entry->originalVirtualSn.low == 0
                               ? sample.writerSn
                               : entry->originalVirtualSn;
        sample.relatedOriginalVirtualWriterGuid = entry->relatedOriginalVirtualWriterGuid;
        sample.relatedOriginalVirtualSn = entry->relatedOriginalVirtualSn;
        if (hasPayload && (!PRESPsReaderQueue_storeSampleData(nullptr, &sample, self, nullptr, entry, received, nullptr,
                                                              received->sample.data.length) ||
                           sample.discard)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store sampleData");
            PRESPsReaderQueue_returnQueueEntry(self, entry);
            goto done;
        }
        ++self->remoteWriterSampleCount;
        PRESPsReaderQueueAdmission admission;
        memset(&admission, 0, sizeof(admission));
        const QELBool admitted =
            PRESPsReaderQueue_addQueueEntryToPolled(self, entry, nullptr, receptionTimestamp, now, &admission, changes);
        if (admission.lostCount > 0) {
            *lostCount += 1;
            *lostReason = admission.lostReason;
        }
        if (admission.rejectedCount > 0) {
            *rejectedCount += 1;
            *rejectedReason = admission.rejectedReason;
        }
        if (admitted) {
            *dataAvailable = QEL_TRUE;
            result = QEL_TRUE;
        } else {
            /* The admission gave the entry back and took it off the count. */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "to polled");
        }
    }
done:
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}
