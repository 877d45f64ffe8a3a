#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "event/Generator.h"
#include "pres/readerqueue/CoherentSetWalkI.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* One walk over a writer's entries. */
struct PRESCstReaderCollatorCommit {
    PRESCstReaderCollator *self;
    PRESCstReaderCollatorRemoteWriterQueue *writer;
    PRESCstReaderCollatorCommitCounts *counts;
    const QELNtpTime *reception;
    const QELNtpTime *now;
    uint32_t *changes;
    QELBool readable;
    QELBool stopped;
    /* The coherent sets this walk judged already. */
    QELBool hasCommittableSet;
    REDASequenceNumber committableSet;
    QELBool hasImpossibleSet;
    REDASequenceNumber impossibleSet;
};

QELBool PRESCstReaderCollatorCommit_isUnknown(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

int PRESCstReaderCollatorCommit_compare(const REDASequenceNumber &left, const REDASequenceNumber &right)
{
    return REDASequenceNumber_compare(&left, &right);
}

void PRESCstReaderCollatorCommit_raise(REDASequenceNumber *target, const REDASequenceNumber &value)
{
    if (PRESCstReaderCollatorCommit_isUnknown(*target) || REDASequenceNumber_compare(target, &value) < 0) {
        *target = value;
    }
}

PRESCstReaderCollatorEntry *PRESCstReaderCollatorCommit_entryOf(REDASkiplistNode *node)
{
    return node != nullptr ? static_cast<PRESCstReaderCollatorEntry *>(node->userData) : nullptr;
}

int32_t PRESCstReaderCollatorCommit_count(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples);
}

/* The entry leaves the writer's entries and charge; a consumed or dropped one goes back to the pool. */
void PRESCstReaderCollatorCommit_remove(PRESCstReaderCollatorCommit &c, PRESCstReaderCollatorEntry *entry,
                                        int32_t charged, QELBool giveBack)
{
    PRESCstReaderCollatorRemoteWriterQueue *writer = c.writer;
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&writer->entries, entry);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&writer->entries, node);
        writer->queuedSampleCount -= charged;
    }
    writer->sampleCount -= charged;
    entry->remoteWriterQueue = nullptr;
    if (giveBack) {
        c.self->remoteWriterSampleCount -= PRESCstReaderCollatorCommit_count(entry);
        PRESCstReaderCollator_returnCollatorEntry(c.self, entry);
    }
}

void PRESCstReaderCollatorCommit_drop(PRESCstReaderCollatorCommit &c, PRESCstReaderCollatorEntry *entry, int32_t reason)
{
    c.writer->streamStarted = QEL_TRUE;
    const int32_t n = PRESCstReaderCollatorCommit_count(entry);
    c.counts->lostCount += n;
    c.counts->lostReason = reason;
    PRESCstReaderCollatorCommit_remove(c, entry, n, QEL_TRUE);
}

void PRESCstReaderCollatorCommit_stopAt(PRESCstReaderCollatorCommit &c, const PRESCstReaderCollatorEntry *entry)
{
    c.writer->firstRelevantSn = entry->sn;
    c.stopped = QEL_TRUE;
}

/*
 * Where committed entries go in virtual-writer mode 2: the virtual writer
 * queue that merges redundant writers. The entry leaves the writer's entries
 * there, whatever becomes of it.
 */
void PRESCstReaderCollatorCommit_handToVirtualWriterQueue(PRESCstReaderCollatorCommit &c,
                                                          PRESCstReaderCollatorEntry *entry)
{
    QELBool available = QEL_FALSE;
    PRESCstReaderCollatorCommitCounts part;
    PRESCstReaderCollator_addCollatorEntryToVirtualQueue(c.self, nullptr, &available, &part, c.reception, c.now,
                                                         nullptr, c.changes, entry, c.writer);
    c.readable = c.readable || available;
    if (part.lostCount > 0) {
        c.counts->lostCount += part.lostCount;
        c.counts->lostReason = part.lostReason;
    }
    if (part.rejectedCount > 0) {
        c.counts->rejectedCount += part.rejectedCount;
        c.counts->rejectedReason = part.rejectedReason;
        c.counts->rejectedInstance = part.rejectedInstance;
    }
}

/* Hands one entry to the reader; stops the walk when admission cannot take it now. */
void PRESCstReaderCollatorCommit_commit(PRESCstReaderCollatorCommit &c, PRESCstReaderCollatorEntry *entry)
{
    PRESCstReaderCollator *self = c.self;
    c.writer->streamStarted = QEL_TRUE;
    if (self->property.virtualWriterMode == 2) {
        PRESCstReaderCollatorCommit_handToVirtualWriterQueue(c, entry);
        return;
    }
    const int32_t n = PRESCstReaderCollatorCommit_count(entry);
    PRESCstReaderCollatorAdmission admission;
    const QELBool admitted = PRESCstReaderCollator_addCollatorEntryToPolled(self, &admission, entry, c.writer, nullptr,
                                                                            c.reception, c.now, c.changes);
    c.readable = c.readable || admission.readable;
    /*
     * Samples admission let go on the way (a filter, an instance's history) were dropped, not lost or rejected, and
     * an entry that stays to wait is charged to its writer only with the samples it still carries.
     */
    const int32_t left = PRESCstReaderCollatorCommit_count(entry);
    if (admission.lost) {
        c.counts->lostCount += left;
        c.counts->lostReason = admission.lostReason;
    }
    const bool refusedAgain = !admitted && !admission.consumed && entry == c.writer->refusedEntry;
    if (admission.rejected && !refusedAgain) {
        c.counts->rejectedCount += left;
        c.counts->rejectedReason = admission.rejectedReason;
        c.counts->rejectedInstance = admission.rejectedInstance;
    }
    if (!admitted) {
        const QELBool error = admission.failureKind == PRES_CST_READER_COLLATOR_ADMISSION_ERROR ||
                              (self->property.presentation.coherentAccess &&
                               !PRESCstReaderCollatorCommit_isUnknown(entry->coherentSetSn));
        QEL_LOG(error ? QEL_LOG_LEVEL_ERROR : QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "to polled");
        if (admission.consumed) {
            PRESCstReaderCollatorCommit_remove(c, entry, n, QEL_TRUE);
        } else {
            c.writer->queuedSampleCount -= n - left;
            c.writer->sampleCount -= n - left;
            PRESCstReaderCollatorCommit_stopAt(c, entry);
            if (admission.rejected) {
                c.writer->refusedEntry = entry;
            }
        }
        return;
    }
    PRESCstReaderCollatorCommit_remove(c, entry, n, admission.consumed);
}

/* The coherent-set rule for one entry: 1 commit it, 0 it was dropped or the walk stopped. */
QELBool PRESCstReaderCollatorCommit_setAllows(PRESCstReaderCollatorCommit &c, PRESCstReaderCollatorEntry *entry,
                                              PRESCstReaderCollatorEntry *following)
{
    const REDASequenceNumber &set = entry->coherentSetSn;
    if (!c.self->property.presentation.coherentAccess || PRESCstReaderCollatorCommit_isUnknown(set)) {
        return QEL_TRUE;
    }
    const REDASequenceNumber &complete = c.writer->lastCompleteCoherentSetSn;
    if (PRESCstReaderCollatorCommit_isUnknown(complete) || PRESCstReaderCollatorCommit_compare(set, complete) > 0) {
        PRESCstReaderCollatorCommit_stopAt(c, entry); /* the set may still grow */
        return QEL_FALSE;
    }
    if (c.hasCommittableSet && PRESCstReaderCollatorCommit_compare(set, c.committableSet) <= 0) {
        return QEL_TRUE;
    }
    if (c.hasImpossibleSet && PRESCstReaderCollatorCommit_compare(set, c.impossibleSet) == 0) {
        PRESCstReaderCollatorCommit_drop(c, entry, PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET);
        return QEL_FALSE;
    }
    int32_t why = 0;
    if (PRESCstReaderCollator_isSetCommittable(c.writer, entry, c.self, &why, following, c.now, c.changes)) {
        c.hasCommittableSet = QEL_TRUE;
        c.committableSet = set;
        return QEL_TRUE;
    }
    if (why == 2) {
        /*
         * Room comes when the application takes samples: ask for the retry the reader makes then, as admission does
         * for a sample refused for that room, or the set would wait for its writer's next sample, maybe for good.
         */
        c.self->commitRetryPending = QEL_TRUE;
        c.writer->commitRetryPending = QEL_TRUE;
        PRESCstReaderCollatorCommit_stopAt(c, entry);
        return QEL_FALSE;
    }
    c.hasImpossibleSet = QEL_TRUE;
    c.impossibleSet = set;
    PRESCstReaderCollatorCommit_drop(c, entry, PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET);
    return QEL_FALSE;
}

/* A set below the writer's minimum can no longer be complete. */
QELBool PRESCstReaderCollatorCommit_belowMinimum(const PRESCstReaderCollatorCommit &c,
                                                 const PRESCstReaderCollatorEntry *entry)
{
    const REDASequenceNumber &minimum = c.writer->minCoherentSetSn;
    return c.self->property.presentation.coherentAccess && !entry->coherentSetComplete &&
                   !PRESCstReaderCollatorCommit_isUnknown(entry->coherentSetSn) &&
                   !PRESCstReaderCollatorCommit_isUnknown(minimum) &&
                   PRESCstReaderCollatorCommit_compare(entry->coherentSetSn, minimum) < 0
               ? QEL_TRUE
               : QEL_FALSE;
}

void PRESCstReaderCollatorCommit_begin(PRESCstReaderCollatorCommit &c, PRESCstReaderCollator *self,
                                       PRESCstReaderCollatorRemoteWriterQueue *writer,
                                       PRESCstReaderCollatorCommitCounts *counts, const QELNtpTime *reception,
                                       const QELNtpTime *now, uint32_t *changes)
{
    memset(&c, 0, sizeof(c));
    c.self = self;
    c.writer = writer;
    c.counts = counts;
    c.reception = reception;
    c.now = now;
    c.changes = changes;
}

QELBool PRESCstReaderCollatorCommit_end(PRESCstReaderCollatorCommit &c, QELBool *stopped, uint32_t *readStateMask)
{
    if (stopped != nullptr) {
        *stopped = c.stopped;
    }
    if (readStateMask != nullptr) {
        *readStateMask = c.self->readStateMask;
    }
    return c.readable;
}

QELBool PRESCstReaderCollatorCommit_both(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                         PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                         const QELNtpTime *reception, const QELNtpTime *now, QELBool lost,
                                         uint32_t *changes)
{
    QELBool stoppedFirst = QEL_FALSE;
    QELBool stoppedSecond = QEL_FALSE;
    const REDASequenceNumber target = *sn;
    writer->refusedEntry = nullptr;
    QELBool readable = PRESCstReaderCollator_updateRemoteWriterQueueFirstRelevant(
        self, &stoppedFirst, counts, writer, &target, reception, now, lost, nullptr, changes);
    if (PRESCstReaderCollator_commitRemoteWriterQueue(self, &stoppedSecond, counts, writer, &target, reception, now,
                                                      nullptr, changes)) {
        readable = QEL_TRUE;
    }
    writer->refusedEntry = nullptr;
    PRESCstReaderCollator_fileForRetry(self, writer, stoppedFirst || stoppedSecond);
    return readable;
}

QELBool PRESCstReaderCollatorCommit_data(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                         PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                         int32_t heldCount, const QELNtpTime *reception, const QELNtpTime *now,
                                         uint32_t *readStateMask, uint32_t *changes, QELBool lost)
{
    PRESCstReaderCollatorCommitCounts ignored;
    if (counts == nullptr) {
        counts = &ignored;
    }
    memset(counts, 0, sizeof(*counts));
    if (heldCount != -1) {
        self->remoteWriterSampleCount -= writer->sampleCount;
        writer->sampleCount = heldCount + writer->virtualQueueSampleCount + writer->queuedSampleCount;
        self->remoteWriterSampleCount += writer->sampleCount;
    }
    const REDASequenceNumber target = !lost && PRESCstReaderCollatorCommit_isUnknown(*sn) ? writer->resolvedSn : *sn;
    const QELBool readable =
        PRESCstReaderCollatorCommit_both(self, counts, writer, &target, reception, now, lost, changes);
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return readable;
}

/* The instance of an entry of the set, registered for the test when needed; null when it cannot be had. */
PRESCstReaderCollatorInstanceEntry *PRESCstReaderCollatorCommit_setInstance(PRESCstReaderCollator *self,
                                                                            PRESCstReaderCollatorEntry *entry,
                                                                            const QELNtpTime *now, QELBool *existed,
                                                                            PRESCstReaderCollatorInstanceEntry **met)
{
    QELBool registered = QEL_FALSE;
    PRESCstReaderCollatorKeyedEntry *keyedEntry =
        PRESCstReaderCollator_assertInstance(nullptr, now, self, existed, &registered, entry, nullptr, QEL_TRUE);
    if (keyedEntry == nullptr || keyedEntry->instanceEntry == nullptr) {
        return nullptr;
    }
    PRESCstReaderCollatorInstanceEntry *instance = keyedEntry->instanceEntry;
    if (!instance->coherentSetListed) {
        instance->coherentSetListed = QEL_TRUE;
        instance->coherentSetCount = 0;
        instance->coherentSetRegistered = registered ? QEL_FALSE : QEL_TRUE;
        instance->coherentSetNext = *met;
        *met = instance;
    }
    return instance;
}

/*
 * Whether admission will let the entry through the instance's ownership: it judges with the strength the entry came
 * with, which the writer's strength only becomes at admission.
 */
QELBool PRESCstReaderCollatorCommit_wouldOwn(const PRESCstReaderCollator *self,
                                             const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                             const PRESCstReaderCollatorEntry *entry,
                                             const PRESCstReaderCollatorInstanceEntry *instance)
{
    if (MIGRtpsGuid_equals(&instance->ownerGuid, &writer->writerGuid)) {
        return QEL_TRUE;
    }
    if (self->property.virtualOwnership &&
        MIGRtpsGuid_equals(&entry->originalWriterGuid, &instance->ownerVirtualGuid)) {
        return QEL_TRUE;
    }
    if (entry->ownershipStrength != instance->ownerStrength) {
        return entry->ownershipStrength > instance->ownerStrength;
    }
    return MIGRtpsGuid_isZero(&instance->ownerGuid) ||
           PRESCstReaderCollator_compareGuid(&writer->writerGuid, &instance->ownerGuid) <= 0;
}

/* Whether admission will let the writer join the instance: its limit of writers counts the others only. */
QELBool PRESCstReaderCollatorCommit_mayJoin(const PRESCstReaderCollator *self,
                                            PRESCstReaderCollatorRemoteWriterQueue *writer,
                                            PRESCstReaderCollatorInstanceEntry *instance)
{
    const int32_t limit = self->property.remoteWriterPerInstanceAllocation.maximal;
    return writer->exemptFromLimits || limit < 0 ||
                   PRESCstReaderCollator_getLimitedInstanceWriterCount(instance) < limit ||
                   PRESCstReaderCollator_findInstanceWriter(instance, writer) != nullptr
               ? QEL_TRUE
               : QEL_FALSE;
}

/* How many samples of the entry the instance would keep. */
int32_t PRESCstReaderCollatorCommit_setSamples(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                               const PRESCstReaderCollatorInstanceEntry *instance,
                                               const QELNtpTime *now)
{
    const QELNtpTime &separation = self->property.minimumSeparation;
    if (!entry->directedWriteMatch || (instance->coherentSetCount != 0 && !PRESReaderQueue_isZeroTime(separation))) {
        return 0;
    }
    const PRESCstReaderCollatorSample *first =
        reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&entry->samples));
    if (PRESCstReaderCollator_isTooSoon(self, instance, &entry->writerGuid,
                                        first != nullptr && first->hasSourceTimestamp ? &first->sourceTimestamp
                                                                                      : nullptr,
                                        PRESCstReaderCollator_hasWaited(entry), now)) {
        return 0;
    }
    /*
     * Admission keeps every sample of an entry from a batch, each taking a place in the instance, but only the first
     * one under a minimum separation: counting the entry as one sample would call a set committable whose batch then
     * does not fit, and the set's other members would be shown without it.
     */
    const int32_t kept = PRESReaderQueue_isZeroTime(separation) ? INT32_MAX : 1;
    if (self->contentFilter == nullptr) {
        const int32_t count = PRESCstReaderCollatorCommit_count(entry);
        return count < kept ? count : kept;
    }
    const PRESCstReaderCollatorKeyedEntry *keyedEntry = instance->keyedEntry;
    const QELBool cached = self->contentFilterCaching && keyedEntry->contentFilterResult != 0 &&
                           keyedEntry->contentFilterGeneration == (uint32_t)self->contentFilterEpoch;
    int32_t count = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
        PRESCstReaderCollatorSample *sample = reinterpret_cast<PRESCstReaderCollatorSample *>(node);
        if (sample->contentFilterResult == 0 && cached) {
            sample->contentFilterResult = keyedEntry->contentFilterResult;
        }
        PRESCstReaderCollator_judgeSample(self, instance->keyedEntry, sample);
        if (sample->contentFilterResult != 2) {
            ++count;
        }
    }
    return count < kept ? count : kept;
}

} // namespace

QELBool PRESCstReaderCollator_commitData(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                         PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                         int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                         uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollatorCommit_data(self, counts, writer, sn, heldCount, receptionTimestamp, now, readStateMask,
                                            queryConditionChanges, QEL_FALSE);
}

QELBool PRESCstReaderCollator_lostData(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                       PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn,
                                       int32_t heldCount, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                       uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    return PRESCstReaderCollatorCommit_data(self, counts, writer, sn, heldCount, receptionTimestamp, now, readStateMask,
                                            queryConditionChanges, QEL_TRUE);
}

QELBool PRESCstReaderCollator_updateRemoteWriterQueueFirstRelevant(
    PRESCstReaderCollator *self, QELBool *stopped, PRESCstReaderCollatorCommitCounts *counts,
    PRESCstReaderCollatorRemoteWriterQueue *writer, const REDASequenceNumber *sn, const QELNtpTime *receptionTimestamp,
    const QELNtpTime *now, QELBool lost, uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorCommitCounts ignored = {};
    PRESCstReaderCollatorCommit c;
    PRESCstReaderCollatorCommit_begin(c, self, writer, counts != nullptr ? counts : &ignored, receptionTimestamp, now,
                                      queryConditionChanges);
    const REDASequenceNumber target = *sn;
    const REDASequenceNumber resolved = writer->resolvedSn;
    const QELBool coherent = self->property.presentation.coherentAccess;
    if (coherent) {
        if (lost) {
            /*
             * A set found complete has all its samples here; it may only wait for room. The loss cuts the sets still
             * open, not it.
             */
            const REDASequenceNumber &before = writer->minCoherentSetSn;
            const REDASequenceNumber &complete = writer->lastCompleteCoherentSetSn;
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->entries); node != nullptr;
                 node = REDASkiplistNode_getNext(node)) {
                PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorCommit_entryOf(node);
                const REDASequenceNumber &set = entry->coherentSetSn;
                if (!PRESCstReaderCollatorCommit_isUnknown(set) && !PRESCstReaderCollatorCommit_isUnknown(complete) &&
                    PRESCstReaderCollatorCommit_compare(set, complete) <= 0 &&
                    (PRESCstReaderCollatorCommit_isUnknown(before) ||
                     PRESCstReaderCollatorCommit_compare(set, before) >= 0)) {
                    entry->coherentSetComplete = QEL_TRUE;
                }
            }
            /*
             * Only the numbers from resolvedSn up that never came are lost, and a lost number is in no set numbered
             * above it: a set behind the highest of them, whole or still arriving, is not cut.
             */
            REDASequenceNumber highest;
            if (PRESReaderQueue_highestMissing(
                    &writer->entries, PRESCstReaderCollatorCommit_entryOf,
                    [](const PRESCstReaderCollatorEntry *entry) { return entry->sn; }, resolved, target, &highest)) {
                REDASequenceNumber_plusplus(&highest);
                PRESCstReaderCollatorCommit_raise(&writer->minCoherentSetSn, highest);
            }
        } else {
            /*
             * Sets begun before the first number the writer offers this reader can never be read whole. Until its
             * stream has started, that number is the lower of the target and the first entry waiting: a sample that
             * came before the writer's first heartbeat waits, and the commit that heartbeat brings moves the target
             * past the numbers the writer does not offer.
             */
            if (!writer->streamStarted) {
                REDASequenceNumber begin = target;
                const PRESCstReaderCollatorEntry *waiting =
                    PRESCstReaderCollatorCommit_entryOf(REDASkiplist_getFirstNode(&writer->entries));
                if (waiting != nullptr && PRESCstReaderCollatorCommit_compare(waiting->sn, begin) < 0) {
                    begin = waiting->sn;
                }
                PRESCstReaderCollatorCommit_raise(&writer->minCoherentSetSn, begin);
            }
            PRESReaderQueue_trackCompleteCoherentSets(
                &writer->entries, PRESCstReaderCollatorCommit_entryOf,
                [&](const PRESCstReaderCollatorEntry *entry) {
                    return PRESCstReaderCollatorCommit_compare(entry->sn, target) <= 0 ||
                           PRESCstReaderCollatorCommit_compare(entry->sn, resolved) <= 0;
                },
                &writer->lastCompleteCoherentSetSn, nullptr, nullptr);
        }
    }
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->entries);
    while (node != nullptr) {
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorCommit_entryOf(node);
        const QELBool fromResolved = PRESCstReaderCollatorCommit_compare(entry->sn, resolved) >= 0;
        if (PRESCstReaderCollatorCommit_compare(entry->sn, target) >= 0 && fromResolved) {
            break;
        }
        /*
         * An entry the loss passed arrived: it is committed like any other, unless the loss cut its set. Only the
         * numbers that never came are the protocol's to count lost.
         */
        if (lost && PRESCstReaderCollatorCommit_belowMinimum(c, entry)) {
            PRESCstReaderCollatorCommit_drop(c, entry, PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET);
        } else if (fromResolved && PRESCstReaderCollatorCommit_belowMinimum(c, entry)) {
            PRESCstReaderCollatorCommit_drop(c, entry, PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET);
        } else if (!c.stopped &&
                   PRESCstReaderCollatorCommit_setAllows(c, entry, PRESCstReaderCollatorCommit_entryOf(next))) {
            PRESCstReaderCollatorCommit_commit(c, entry);
        }
        node = next;
    }
    PRESCstReaderCollatorCommit_raise(&writer->resolvedSn, target);
    if (!c.stopped) {
        writer->firstRelevantSn = writer->resolvedSn;
    }
    return PRESCstReaderCollatorCommit_end(c, stopped, readStateMask);
}

QELBool PRESCstReaderCollator_isAwaitedEntry(const PRESCstReaderCollator *self,
                                             const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                             const PRESCstReaderCollatorEntry *entry, const REDASequenceNumber *sn)
{
    return !self->property.presentation.coherentAccess && REDASkiplist_getFirstNode(&writer->entries) == nullptr &&
           REDASequenceNumber_compare(&entry->sn, sn) == 0;
}

QELBool PRESCstReaderCollator_commitAwaitedEntry(PRESCstReaderCollator *self, QELBool *available, QELBool *stopped,
                                                 PRESCstReaderCollatorCommitCounts *counts,
                                                 PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                 PRESCstReaderCollatorEntry *entry,
                                                 const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                 uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorCommit c;
    PRESCstReaderCollatorCommit_begin(c, self, writer, counts, receptionTimestamp, now, queryConditionChanges);
    REDASequenceNumber run = entry->sn;
    REDASequenceNumber_plusplus(&run);
    const int32_t n = PRESCstReaderCollatorCommit_count(entry);
    entry->remoteWriterQueue = writer;
    /* A consumed entry is back in the pool after this: only what was read before is used. */
    PRESCstReaderCollatorCommit_commit(c, entry);
    if (c.stopped) {
        /* Admission takes it later: it waits in the list for the retry, where the walk would have left it. */
        QELBool existed = QEL_FALSE;
        if (REDASkiplist_assertNodeEA(&writer->entries, &existed, entry, 0, 0) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "node");
            entry->remoteWriterQueue = nullptr;
            return QEL_FALSE;
        }
        writer->queuedSampleCount += n;
    }
    PRESCstReaderCollatorCommit_raise(&writer->resolvedSn, run);
    if (!c.stopped) {
        writer->firstRelevantSn = writer->resolvedSn;
    }
    *available = PRESCstReaderCollatorCommit_end(c, stopped, nullptr);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_commitRemoteWriterQueue(PRESCstReaderCollator *self, QELBool *stopped,
                                                      PRESCstReaderCollatorCommitCounts *counts,
                                                      PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                      const REDASequenceNumber *sn,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                      uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorCommitCounts ignored = {};
    PRESCstReaderCollatorCommit c;
    PRESCstReaderCollatorCommit_begin(c, self, writer, counts != nullptr ? counts : &ignored, receptionTimestamp, now,
                                      queryConditionChanges);
    const REDASequenceNumber target = *sn;
    /* Entries below the target are taken, then the run without gap from it; run ends one past the run. */
    const auto takes = [&target](REDASequenceNumber *run, const PRESCstReaderCollatorEntry *entry) {
        if (PRESCstReaderCollatorCommit_compare(entry->sn, target) < 0 ||
            PRESCstReaderCollatorCommit_compare(entry->sn, *run) < 0) {
            return true;
        }
        if (PRESCstReaderCollatorCommit_compare(entry->sn, *run) == 0) {
            REDASequenceNumber_plusplus(run);
            return true;
        }
        return false;
    };
    if (self->property.presentation.coherentAccess) {
        REDASequenceNumber run = target;
        REDASequenceNumber firstSet = {-1, 0xFFFFFFFFu};
        REDASequenceNumber lastSet = {-1, 0xFFFFFFFFu};
        PRESReaderQueue_trackCompleteCoherentSets(
            &writer->entries, PRESCstReaderCollatorCommit_entryOf,
            [&](const PRESCstReaderCollatorEntry *entry) { return takes(&run, entry); },
            &writer->lastCompleteCoherentSetSn, &firstSet, &lastSet);
        const int32_t limit =
            PRESReaderQueue_coherentSetRoom(self->property.maxSamplesPerRemoteWriter, self->maxSamples);
        if (!PRESCstReaderCollatorCommit_isUnknown(firstSet) &&
            PRESCstReaderCollatorCommit_compare(firstSet, lastSet) == 0 && limit >= 0 &&
            writer->queuedSampleCount >= limit) {
            /* The set fills the writer's queue: it can never be completed. */
            writer->minCoherentSetSn = PRESReaderQueue_numberAfterCoherentSet(firstSet);
        }
    }
    REDASequenceNumber run = target;
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->entries);
    while (node != nullptr) {
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorCommit_entryOf(node);
        if (!takes(&run, entry)) {
            break;
        }
        if (PRESCstReaderCollatorCommit_belowMinimum(c, entry)) {
            PRESCstReaderCollatorCommit_drop(c, entry, PRES_CST_READER_COLLATOR_LOST_INCOMPLETE_COHERENT_SET);
        } else if (!c.stopped &&
                   PRESCstReaderCollatorCommit_setAllows(c, entry, PRESCstReaderCollatorCommit_entryOf(next))) {
            PRESCstReaderCollatorCommit_commit(c, entry);
        }
        node = next;
    }
    PRESCstReaderCollatorCommit_raise(&writer->resolvedSn, run);
    if (!c.stopped) {
        writer->firstRelevantSn = writer->resolvedSn;
    }
    return PRESCstReaderCollatorCommit_end(c, stopped, readStateMask);
}

QELBool PRESCstReaderCollator_isSetCommittable(PRESCstReaderCollatorRemoteWriterQueue *writer,
                                               PRESCstReaderCollatorEntry *entry, PRESCstReaderCollator *self,
                                               int32_t *why, PRESCstReaderCollatorEntry *following,
                                               const QELNtpTime *now, uint32_t *queryConditionChanges)
{
    if (why != nullptr) {
        *why = 0;
    }
    /* Keep last never holds a set back for room in an instance: only whether each member can have one matters. */
    const QELBool keepLast = self->property.history.kind == 0 ? QEL_TRUE : QEL_FALSE;
    /*
     * The walk starts at the entry itself, not at the one after it: the
     * entry's own samples count toward its instance like the rest of the set.
     */
    (void)following;
    PRESCstReaderCollatorInstanceEntry *met = nullptr;
    QELBool impossible = QEL_FALSE;
    REDASkiplistNode *node = REDASkiplist_findNode(&writer->entries, entry);
    for (; node != nullptr; node = REDASkiplistNode_getNext(node)) {
        PRESCstReaderCollatorEntry *member = PRESCstReaderCollatorCommit_entryOf(node);
        if (PRESCstReaderCollatorCommit_compare(member->coherentSetSn, entry->coherentSetSn) != 0) {
            break;
        }
        if (!member->hasData && (member->instanceStateChange & 2) == 0) {
            continue;
        }
        QELBool existed = QEL_FALSE;
        PRESCstReaderCollatorInstanceEntry *instance =
            PRESCstReaderCollatorCommit_setInstance(self, member, now, &existed, &met);
        if (instance == nullptr || !PRESCstReaderCollatorCommit_mayJoin(self, writer, instance)) {
            /*
             * Admission would drop this member (no instance for it, or no room in it for another writer) and show
             * the rest as the set: a set that cannot be read whole is not read at all, as one that can never fit
             * its instances.
             */
            impossible = QEL_TRUE;
            break;
        }
        if (keepLast || !member->hasData) {
            continue;
        }
        /* A member that takes the instance over keeps it for the set's later members. */
        if (self->property.ownershipKind == 1 && existed && instance->coherentSetCount == 0 &&
            !PRESCstReaderCollatorCommit_wouldOwn(self, writer, member, instance)) {
            continue;
        }
        instance->coherentSetCount += PRESCstReaderCollatorCommit_setSamples(self, member, instance, now);
    }
    const int32_t limit = keepLast ? -1 : self->property.maxSamplesPerInstance;
    QELBool blocked = QEL_FALSE;
    for (PRESCstReaderCollatorInstanceEntry *instance = met; instance != nullptr;
         instance = instance->coherentSetNext) {
        const int32_t count = instance->coherentSetCount;
        if (count != 0 && !impossible && limit >= 0) {
            if (count > limit) {
                impossible = QEL_TRUE;
            } else if (!blocked && instance->sampleCount + count > limit &&
                       !PRESCstReaderCollator_pruneByInstance(self, instance, now, queryConditionChanges,
                                                              instance->sampleCount - limit + count)) {
                blocked = QEL_TRUE;
            }
        }
        instance->coherentSetCount = 0;
    }
    PRESCstReaderCollatorInstanceEntry *instance = met;
    while (instance != nullptr) {
        PRESCstReaderCollatorInstanceEntry *next = instance->coherentSetNext;
        instance->coherentSetListed = QEL_FALSE;
        instance->coherentSetNext = nullptr;
        if (instance->coherentSetRegistered &&
            !PRESCstReaderCollator_removeInstance(self, instance->keyedEntry, QEL_FALSE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "instance");
        }
        instance = next;
    }
    if (impossible || blocked) {
        if (why != nullptr) {
            *why = impossible ? 1 : 2;
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_retryCommittal(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                             const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                             uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorCommitCounts ignored;
    if (counts == nullptr) {
        counts = &ignored;
    }
    memset(counts, 0, sizeof(*counts));
    QELBool readable =
        PRESCstReaderCollator_commitPendingVirtualWriters(self, counts, receptionTimestamp, now, queryConditionChanges);
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->commitRetryList);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorRemoteWriterQueue *writer = reinterpret_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
            reinterpret_cast<char *>(node) - offsetof(PRESCstReaderCollatorRemoteWriterQueue, retryNode));
        const REDASequenceNumber resolved = writer->resolvedSn;
        if (PRESCstReaderCollatorCommit_both(self, counts, writer, &resolved, receptionTimestamp, now, QEL_FALSE,
                                             queryConditionChanges)) {
            readable = QEL_TRUE;
        }
        node = next;
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return readable;
}

void PRESCstReaderCollator_fileForRetry(PRESCstReaderCollator *self, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                        QELBool stopped)
{
    if (stopped && writer->retryNode.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&self->commitRetryList, &writer->retryNode);
    } else if (!stopped && writer->retryNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->retryNode);
    }
}
