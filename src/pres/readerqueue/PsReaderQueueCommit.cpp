#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/CoherentSetWalkI.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESPsReaderQueueEntry *PRESPsReaderQueueCommit_entryOf(const REDASkiplistNode *node)
{
    return node == nullptr
               ? nullptr
               : reinterpret_cast<PRESPsReaderQueueEntry *>(static_cast<char *>(node->userData) -
                                                            offsetof(PRESPsReaderQueueEntry, sequenceNumber));
}

int32_t PRESPsReaderQueueCommit_count(const PRESPsReaderQueueEntry *entry)
{
    return REDAInlineList_getSize(&entry->sampleList.list);
}

/*
 * A run of waiting entries without gap from a number: each entry numbered next extends it, and so do the further
 * parts of the batch it last took, which share that batch's number.
 */
struct PRESPsReaderQueueCommit_Run {
    explicit PRESPsReaderQueueCommit_Run(const REDASequenceNumber &from) : next(from) {}
    bool extends(const PRESPsReaderQueueEntry *entry)
    {
        if (taken && entry->batchPartIndex > 0 && REDASequenceNumber_compare(&entry->sequenceNumber, &last) == 0) {
            return true;
        }
        if (REDASequenceNumber_compare(&entry->sequenceNumber, &next) != 0) {
            return false;
        }
        last = next;
        taken = true;
        REDASequenceNumber_plusplus(&next);
        return true;
    }
    REDASequenceNumber next;
    REDASequenceNumber last = {0, 0};
    bool taken = false;
};

/* The entry leaves the writer's waiting list; false when it was not there. */
QELBool PRESPsReaderQueueCommit_unqueue(PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&writer->entryList, &entry->sequenceNumber);
    if (node == nullptr) {
        return QEL_FALSE;
    }
    REDASkiplist_deleteNode(&writer->entryList, node);
    writer->queuedSampleCount -= PRESPsReaderQueueCommit_count(entry);
    return QEL_TRUE;
}

void PRESPsReaderQueueCommit_discard(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                                     PRESPsReaderQueueEntry *entry)
{
    const int32_t n = PRESPsReaderQueueCommit_count(entry);
    PRESPsReaderQueueCommit_unqueue(writer, entry);
    writer->sampleCount -= n;
    self->remoteWriterSampleCount -= n;
    PRESPsReaderQueue_returnQueueEntry(self, entry);
}

/* An entry out of the waiting list goes to the readable samples, or to its virtual sample. */
QELBool PRESPsReaderQueueCommit_admit(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                      PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry,
                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                      PRESReaderQueueQueryConditionChanges *changes)
{
    if (self->property.virtualWriterMode == 2) {
        /* The writer stays charged while the entry waits in a virtual sample. */
        PRESPsReaderQueueCommitResult merged;
        QELBool available = PRESPsReaderQueue_addQueueEntryToVirtualWriterQueue(
            self, &merged, entry, receptionTimestamp, now, nullptr, changes, writer);
        PRESPsReaderQueue_addCommitResult(result, merged.lostCount, merged.lostReason, merged.rejectedCount,
                                          merged.rejectedReason);
        return available;
    }
    writer->sampleCount -= PRESPsReaderQueueCommit_count(entry);
    PRESPsReaderQueueAdmission admission;
    QELBool readable =
        PRESPsReaderQueue_addQueueEntryToPolled(self, entry, writer, receptionTimestamp, now, &admission, changes);
    PRESPsReaderQueue_addCommitResult(result, admission.lostCount, admission.lostReason, admission.rejectedCount,
                                      admission.rejectedReason);
    return readable;
}

QELBool PRESPsReaderQueueCommit_commit(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                       PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry,
                                       const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                       PRESReaderQueueQueryConditionChanges *changes)
{
    if (!PRESPsReaderQueueCommit_unqueue(writer, entry)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "node");
    }
    return PRESPsReaderQueueCommit_admit(self, result, writer, entry, receptionTimestamp, now, changes);
}

/* With coherent access, whether the entry's set is lost (-1), must wait (0) or may go (1). */
int PRESPsReaderQueueCommit_coherentTest(const PRESPsReaderQueue *self,
                                         const PRESPsReaderQueueRemoteWriterQueue *writer,
                                         const PRESPsReaderQueueEntry *entry)
{
    if (!self->property.presentation.coherentAccess || entry->coherentSetSn.high < 0) {
        return 1;
    }
    if (writer->minCoherentSetSn.high >= 0 &&
        REDASequenceNumber_compare(&entry->coherentSetSn, &writer->minCoherentSetSn) < 0) {
        return -1;
    }
    if (writer->lastCompleteCoherentSetSn.high < 0 ||
        REDASequenceNumber_compare(&entry->coherentSetSn, &writer->lastCompleteCoherentSetSn) > 0) {
        return 0;
    }
    return 1;
}

/*
 * One entry of a walk: a lost coherent set drops it, an incomplete one stops
 * the walk there (false), anything else is committed.
 */
QELBool PRESPsReaderQueueCommit_take(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                     PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry,
                                     const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                     PRESReaderQueueQueryConditionChanges *changes, QELBool *available)
{
    const int coherent = PRESPsReaderQueueCommit_coherentTest(self, writer, entry);
    if (coherent != 0) {
        writer->streamStarted = QEL_TRUE;
    }
    if (coherent < 0) {
        result->lostCount += PRESPsReaderQueueCommit_count(entry);
        result->lostReason = PRES_PS_READER_QUEUE_REASON_COHERENT_SET;
        PRESPsReaderQueueCommit_discard(self, writer, entry);
        return QEL_TRUE;
    }
    if (coherent == 0) {
        writer->firstRelevantSn = entry->sequenceNumber;
        return QEL_FALSE;
    }
    *available |= PRESPsReaderQueueCommit_commit(self, result, writer, entry, receptionTimestamp, now, changes);
    return QEL_TRUE;
}

void PRESPsReaderQueueCommit_raise(REDASequenceNumber *target, const REDASequenceNumber &value)
{
    if (REDASequenceNumber_compare(target, &value) < 0) {
        *target = value;
    }
}

QELBool PRESPsReaderQueueCommit_run(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                    PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                    int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                    QELBool lost, uint32_t *readStateMask,
                                    PRESReaderQueueQueryConditionChanges *changes, const char *operation)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, operation);
    PRESPsReaderQueueCommitResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    memset(result, 0, sizeof(*result));
    if (heldCount != -1) {
        self->remoteWriterSampleCount -= writer->sampleCount;
        writer->sampleCount = heldCount + writer->virtualQueueSampleCount + writer->queuedSampleCount;
        self->remoteWriterSampleCount += writer->sampleCount;
    }
    PRESPsReaderQueueCommitResult first;
    PRESPsReaderQueueCommitResult second;
    memset(&first, 0, sizeof(first));
    memset(&second, 0, sizeof(second));
    QELBool available = PRESPsReaderQueue_updateRemoteWriterQueueFirstRelevant(self, &first, writer, sn,
                                                                               receptionTimestamp, now, lost, changes);
    available |= PRESPsReaderQueue_commitRemoteWriterQueue(self, &second, writer, sn, receptionTimestamp, now, changes);
    result->lostCount = first.lostCount + second.lostCount;
    result->lostReason = second.lostCount > 0 ? second.lostReason : first.lostReason;
    result->rejectedCount = first.rejectedCount + second.rejectedCount;
    result->rejectedReason = second.rejectedCount > 0 ? second.rejectedReason : first.rejectedReason;
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    QELOsapiHeap_leaveActivityContext(context);
    return available;
}

} // namespace

void PRESPsReaderQueue_acknowledgeGap(PRESPsReaderQueue *self, PRESReaderQueueVirtualWriter *virtualWriter,
                                      const REDASequenceNumber &last, const REDASequenceNumber &end, QELBool inclusive,
                                      const char *what)
{
    REDASequenceNumber first = last;
    REDASequenceNumber_plusplus(&first);
    REDASequenceNumber through = end;
    if (!inclusive) {
        REDASequenceNumber_minusminus(&through);
    }
    if (REDASequenceNumber_compare(&first, &through) > 0) {
        return;
    }
    if (!PRESPsReaderQueue_acknowledgeVirtualSamples(self, virtualWriter, &virtualWriter->virtualGuid, &first, &through,
                                                     nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, what);
    }
}

void PRESPsReaderQueue_addCommitResult(PRESPsReaderQueueCommitResult *result, int32_t lostCount, int32_t lostReason,
                                       int32_t rejectedCount, int32_t rejectedReason)
{
    if (lostCount > 0) {
        result->lostCount += lostCount;
        result->lostReason = lostReason;
    }
    if (rejectedCount > 0) {
        result->rejectedCount += rejectedCount;
        result->rejectedReason = rejectedReason;
    }
}

QELBool PRESPsReaderQueue_updateRemoteWriterQueueFirstRelevant(
    PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result, PRESPsReaderQueueRemoteWriterQueue *writer,
    const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp, const QELNtpTime *now, QELBool lost,
    PRESReaderQueueQueryConditionChanges *changes)
{
    QELBool available = QEL_FALSE;
    if (lost && self->property.presentation.coherentAccess) {
        /*
         * The numbers lost are among those from firstRelevantSn up that no entry holds, and a lost number is in no
         * set numbered above it: a set behind the highest of them, whole or still arriving, is not cut.
         */
        REDASequenceNumber highest;
        if (PRESReaderQueue_highestMissing(
                &writer->entryList, PRESPsReaderQueueCommit_entryOf,
                [](const PRESPsReaderQueueEntry *entry) { return entry->sequenceNumber; }, writer->firstRelevantSn, *sn,
                &highest)) {
            REDASequenceNumber_plusplus(&highest);
            if (writer->minCoherentSetSn.high < 0 ||
                REDASequenceNumber_compare(&writer->minCoherentSetSn, &highest) < 0) {
                writer->minCoherentSetSn = highest;
            }
        }
    } else if (self->property.presentation.coherentAccess) {
        /*
         * A set begun before the first number the writer still sends can never be read whole. Until its stream has
         * started, that number is the lower of sn and the first entry waiting: a sample that came before the
         * writer's first heartbeat waits, and the commit that heartbeat brings moves sn past the numbers the writer
         * does not offer.
         */
        if (!writer->streamStarted) {
            REDASequenceNumber begin = *sn;
            const PRESPsReaderQueueEntry *waiting =
                PRESPsReaderQueueCommit_entryOf(REDASkiplist_getFirstNode(&writer->entryList));
            if (waiting != nullptr && REDASequenceNumber_compare(&waiting->sequenceNumber, &begin) < 0) {
                begin = waiting->sequenceNumber;
            }
            if (writer->minCoherentSetSn.high < 0 ||
                REDASequenceNumber_compare(&writer->minCoherentSetSn, &begin) < 0) {
                writer->minCoherentSetSn = begin;
            }
        }
        PRESReaderQueue_trackCompleteCoherentSets(
            &writer->entryList, PRESPsReaderQueueCommit_entryOf,
            [sn](const PRESPsReaderQueueEntry *entry) {
                return REDASequenceNumber_compare(&entry->sequenceNumber, sn) <= 0;
            },
            &writer->lastCompleteCoherentSetSn, nullptr, nullptr);
    }
    PRESPsReaderQueueEntry *entry;
    while ((entry = PRESPsReaderQueueCommit_entryOf(REDASkiplist_getFirstNode(&writer->entryList))) != nullptr &&
           REDASequenceNumber_compare(&entry->sequenceNumber, sn) < 0) {
        /*
         * An entry the loss passed arrived: it is committed like any other, or dropped and counted when the loss cut
         * its set. Only the numbers that never came are the protocol's to count lost.
         */
        if (!PRESPsReaderQueueCommit_take(self, result, writer, entry, receptionTimestamp, now, changes, &available)) {
            return available;
        }
    }
    PRESPsReaderQueueCommit_raise(&writer->firstRelevantSn, *sn);
    return available;
}

QELBool PRESPsReaderQueue_isAwaitedEntry(const PRESPsReaderQueue *self,
                                         const PRESPsReaderQueueRemoteWriterQueue *writer,
                                         const PRESPsReaderQueueEntry *entry, const REDASequenceNumber *sn)
{
    return REDASkiplist_getFirstNode(&writer->entryList) == nullptr &&
           REDASequenceNumber_compare(&entry->sequenceNumber, sn) == 0 &&
           PRESPsReaderQueueCommit_coherentTest(self, writer, entry) == 1;
}

QELBool PRESPsReaderQueue_commitAwaitedEntry(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                             PRESPsReaderQueueRemoteWriterQueue *writer, PRESPsReaderQueueEntry *entry,
                                             const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                             PRESReaderQueueQueryConditionChanges *changes)
{
    REDASequenceNumber next = entry->sequenceNumber;
    REDASequenceNumber_plusplus(&next);
    writer->streamStarted = QEL_TRUE;
    const QELBool available =
        PRESPsReaderQueueCommit_admit(self, result, writer, entry, receptionTimestamp, now, changes);
    PRESPsReaderQueueCommit_raise(&writer->firstRelevantSn, next);
    return available;
}

QELBool PRESPsReaderQueue_commitRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                                  PRESPsReaderQueueRemoteWriterQueue *writer,
                                                  const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp,
                                                  const QELNtpTime *now, PRESReaderQueueQueryConditionChanges *changes)
{
    QELBool available = QEL_FALSE;
    if (self->property.presentation.coherentAccess) {
        /* The entries the walk below takes: those below sn, then the run without gap from it. */
        PRESPsReaderQueueCommit_Run next(*sn);
        REDASequenceNumber firstSet = {-1, 0xFFFFFFFFu};
        REDASequenceNumber lastSet = {-1, 0xFFFFFFFFu};
        PRESReaderQueue_trackCompleteCoherentSets(
            &writer->entryList, PRESPsReaderQueueCommit_entryOf,
            [sn, &next](const PRESPsReaderQueueEntry *entry) {
                return REDASequenceNumber_compare(&entry->sequenceNumber, sn) < 0 || next.extends(entry);
            },
            &writer->lastCompleteCoherentSetSn, &firstSet, &lastSet);
        const int32_t limit =
            PRESReaderQueue_coherentSetRoom(self->property.maxSamplesPerRemoteWriter, self->maxSamples);
        if (firstSet.high >= 0 && REDASequenceNumber_compare(&firstSet, &lastSet) == 0 && limit >= 0 &&
            writer->queuedSampleCount >= limit) {
            /* The set fills the writer's queue: it can never be completed. */
            writer->minCoherentSetSn = PRESReaderQueue_numberAfterCoherentSet(firstSet);
        }
    }
    PRESPsReaderQueueCommit_Run run(*sn);
    PRESPsReaderQueueEntry *entry;
    while ((entry = PRESPsReaderQueueCommit_entryOf(REDASkiplist_getFirstNode(&writer->entryList))) != nullptr) {
        if (REDASequenceNumber_compare(&entry->sequenceNumber, sn) >= 0 && !run.extends(entry)) {
            break; /* a gap */
        }
        if (!PRESPsReaderQueueCommit_take(self, result, writer, entry, receptionTimestamp, now, changes, &available)) {
            return available;
        }
    }
    PRESPsReaderQueueCommit_raise(&writer->firstRelevantSn, run.next);
    return available;
}

QELBool PRESPsReaderQueue_commitData(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                     PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                     int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                     uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueueCommit_run(self, result, writer, sn, heldCount, receptionTimestamp, now, QEL_FALSE,
                                       readStateMask, changes, "PRESPsReaderQueue_commitData");
}

QELBool PRESPsReaderQueue_lostData(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                   PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                   int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                   uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes)
{
    return PRESPsReaderQueueCommit_run(self, result, writer, sn, heldCount, receptionTimestamp, now, QEL_TRUE,
                                       readStateMask, changes, "PRESPsReaderQueue_lostData");
}

void PRESPsReaderQueue_updateLastCommitedSn(PRESReaderQueueVirtualWriter *v1, PRESReaderQueueVirtualWriter *v2,
                                            PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                            const REDASequenceNumber *s1, const REDASequenceNumber *s2)
{
    const bool appAck = self != nullptr && self->property.reliability.acknowledgmentKind > 0;
    if (appAck) {
        /* Numbers the writer skipped are never read: acknowledge them, or the writer keeps waiting. */
        REDASequenceNumber last = v1->lastCommittedVirtualSn;
        if (entry != nullptr) {
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
                 node = REDAInlineListNode_getNext(node)) {
                const REDASequenceNumber &sn = reinterpret_cast<PRESReaderQueueSample *>(node)->virtualSn;
                PRESPsReaderQueue_acknowledgeGap(self, v1, last, sn, QEL_FALSE,
                                                 "automatically acknowledge gap samples");
                if (REDASequenceNumber_compare(&last, &sn) < 0) {
                    last = sn;
                }
            }
        }
        PRESPsReaderQueue_acknowledgeGap(self, v1, last, *s1, QEL_TRUE, "automatically acknowledge gap samples");
    }
    /* A copy another reader of the group committed first comes late: the shared number does not go back. */
    if (REDASequenceNumber_compare(&v1->lastCommittedVirtualSn, s1) < 0) {
        v1->lastCommittedVirtualSn = *s1;
    }
    if (v2 == nullptr || memcmp(&v2->virtualGuid, &v1->virtualGuid, sizeof(MIGRtpsGuid)) == 0) {
        return;
    }
    if (appAck) {
        PRESPsReaderQueue_acknowledgeGap(self, v2, v2->lastCommittedVirtualSn, *s2, QEL_TRUE,
                                         "acknowledge not presented sequence numbers");
    }
    v2->lastCommittedVirtualSn = *s2;
    if (entry != nullptr) {
        /* The samples came through V2's stream as well: reading them is reading that far in it. */
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESPsReaderQueue_addFurtherIdentity(reinterpret_cast<PRESReaderQueueSample *>(node), v2, s2);
        }
    }
}

/*
 * Takes the oldest polled samples until count of them went back to the pool
 * or, for history replacement, until count left the polled list (samples on
 * loan leave it without going back). Making room passes over samples on loan:
 * they free nothing until the loan ends, and would be lost for no room.
 */
int32_t PRESPsReaderQueue_takeOldestSamples(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes,
                                            int32_t count, QELBool countLoaned)
{
    int32_t dropped = 0;
    int32_t visited = 0;
    PRESPsReaderQueueEntry *entry = self->entryListHead;
    while ((countLoaned ? visited : dropped) < count && entry != nullptr) {
        PRESPsReaderQueueEntry *nextEntry = entry->queueNext;
        REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
        while ((countLoaned ? visited : dropped) < count && node != nullptr) {
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            node = REDAInlineListNode_getNext(node);
            if (!countLoaned && sample->loanCount > 0) {
                continue;
            }
            ++visited;
            sample->isRemoved = QEL_TRUE;
            --self->entrySampleCount;
            if (self->hasIndexes) {
                PRESPsReaderQueue_removeSampleFromIndexManager(sample, self);
            }
            PRESPsReaderQueue_unlinkSample(self, entry, sample, changes);
            if (sample->loanCount == 0) {
                PRESPsReaderQueue_returnQueueSample(self, entry, sample);
                --self->remoteWriterSampleCount;
                ++dropped;
            }
        }
        if (PRESPsReaderQueueCommit_count(entry) == 0) {
            PRESPsReaderQueue_unlinkFromPolledList(self, entry);
            entry->isRemoved = QEL_TRUE;
            if (entry->loanCount == 0) {
                PRESPsReaderQueue_returnQueueEntry(self, entry);
            }
        }
        entry = nextEntry;
    }
    return dropped;
}

QELBool PRESPsReaderQueue_dropQueueEntries(uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                           PRESPsReaderQueue *self, int32_t *droppedCount, int32_t count)
{
    const int32_t dropped = PRESPsReaderQueue_takeOldestSamples(self, changes, count, QEL_FALSE);
    if (droppedCount != nullptr) {
        *droppedCount = dropped;
    }
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return dropped == count ? QEL_TRUE : QEL_FALSE;
}
