#include <string.h>

#include "osapi/Clock.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* The instance's last active writer left it while it was ALIVE. */
void PRESCstReaderCollatorRelease_toNoWriters(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                              const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                              const char *transition, const QELNtpTime *receptionTimestamp,
                                              const QELNtpTime *now, uint32_t *changes)
{
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        self, instance, instance->viewState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, changes, transition);
    PRESCstReaderCollator_updateIndexManager(instance, self);
    instance->stateChangeTime = *now;
    PRESCstReaderCollator_addNotAliveSample(self, instance, changes, nullptr, receptionTimestamp, now,
                                            &writer->writerGuid, &writer->virtualGuid, nullptr, nullptr);
    memset(&instance->lastAcceptedTime, 0, sizeof(instance->lastAcceptedTime));
}

/* One active writer fewer; the NO_WRITERS change when it was the last of an ALIVE instance and allowed. */
QELBool PRESCstReaderCollatorRelease_leave(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                           const PRESCstReaderCollatorRemoteWriterQueue *writer, QELBool toNoWriters,
                                           const char *transition, const QELNtpTime *receptionTimestamp,
                                           const QELNtpTime *now, uint32_t *changes)
{
    if (instance->aliveWriterCount <= 0 || --instance->aliveWriterCount != 0 || !toNoWriters ||
        instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
        return QEL_FALSE;
    }
    PRESCstReaderCollatorRelease_toNoWriters(self, instance, writer, transition, receptionTimestamp, now, changes);
    return QEL_TRUE;
}

void PRESCstReaderCollatorRelease_prune(PRESCstReaderCollator *self, const QELNtpTime *changeTime,
                                        uint32_t *readStateMask, uint32_t *changes)
{
    PRESCstReaderCollator_pruneAndUpdate(
        self, changeTime, 0, QEL_TRUE, nullptr, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS,
        &self->property.autopurgeNoWriterSamplesDelay, QEL_FALSE, readStateMask, changes);
}

QELBool PRESCstReaderCollatorRelease_differs(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec != right.sec || left.frac != right.frac ? QEL_TRUE : QEL_FALSE;
}

/*
 * The writer stops being a physical writer of the virtual writers it
 * delivered; the one of its own virtual GUID goes with it when it asked so,
 * once no sample of it is held or on loan any more.
 */
void PRESCstReaderCollatorRelease_leaveVirtualWriters(PRESCstReaderCollator *self,
                                                      PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&writer->physicalWriterEntries);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESReaderQueuePhysicalWriter *record = reinterpret_cast<PRESReaderQueuePhysicalWriter *>(node);
        PRESReaderQueueVirtualWriter *virtualWriter = record->virtualWriter;
        /* A record another queue of the same GUID made stays with that queue. */
        if (virtualWriter != nullptr && record->remoteWriterRecord == writer) {
            REDAInlineList_removeNodeEA(node);
            PRESReaderQueueVirtualWriter_removePhysicalWriter(virtualWriter, &writer->writerGuid);
            PRESCstReaderCollator_purgeVirtualWriterIfUnused(self, virtualWriter);
        }
        node = next;
    }
    if (!writer->autopurgeVirtualGuid) {
        return;
    }
    PRESReaderQueueVirtualWriter *own =
        PRESReaderQueueVirtualWriterList_findVirtualWriter(self->virtualWriterList, &writer->virtualGuid);
    if (own != nullptr) {
        own->purgePending = QEL_TRUE;
        PRESCstReaderCollator_purgeVirtualWriterIfUnused(self, own);
    }
}

} // namespace

QELBool PRESCstReaderCollator_inactivateRemoteWriterQueue(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                          uint32_t *readStateMask, uint32_t *queryConditionChanges,
                                                          const QELNtpTime *receptionTimestamp, const QELNtpTime *now)
{
    QELBool changed = QEL_FALSE;
    if (writer->alive) {
        writer->alive = QEL_FALSE;
        for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
             instance = instance->nextRegistered) {
            if (PRESCstReaderCollator_findInstanceWriter(instance, writer) == nullptr) {
                continue;
            }
            if (PRESCstReaderCollatorRelease_leave(self, instance, writer, QEL_TRUE,
                                                   "inactivateRemoteWriterQueue ->NO_WRITERS", receptionTimestamp, now,
                                                   queryConditionChanges)) {
                changed = QEL_TRUE;
            }
            PRESCstReaderCollator_handOverOwnership(self, instance, writer);
        }
        if (changed) {
            PRESCstReaderCollatorRelease_prune(self, now, readStateMask, queryConditionChanges);
        }
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return changed;
}

QELBool PRESCstReaderCollator_returnRemoteWriterQueue(PRESCstReaderCollator *self,
                                                      PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                      uint32_t *readStateMask, uint32_t *queryConditionChanges,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                      QELBool toNoWriters)
{
    writer->commitRetryPending = QEL_FALSE;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&writer->entries); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        PRESCstReaderCollatorEntry *entry = static_cast<PRESCstReaderCollatorEntry *>(node->userData);
        const int32_t n = REDAInlineList_getSize(&entry->samples);
        writer->queuedSampleCount -= n;
        writer->sampleCount -= n;
        self->remoteWriterSampleCount -= n;
        PRESCstReaderCollator_returnCollatorEntry(self, entry);
    }
    REDASkiplist_clear(&writer->entries);
    PRESCstReaderCollator_removeWriterFromVirtualSamples(self, writer);
    /*
     * What the writer's protocol still reserved room for (samples it was missing) goes with the writer: left in the
     * queue's count, it would take that room from every writer for good.
     */
    self->remoteWriterSampleCount -= writer->sampleCount;
    writer->sampleCount = 0;
    if (self->virtualWriterList != nullptr &&
        (self->property.virtualWriterMode == 2 || self->property.reliability.acknowledgmentKind > 0)) {
        PRESCstReaderCollatorRelease_leaveVirtualWriters(self, writer);
    }

    QELBool changed = QEL_FALSE;
    PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead;
    while (instance != nullptr) {
        PRESCstReaderCollatorInstanceEntry *next = instance->nextRegistered;
        PRESCstReaderCollatorInstanceWriter *link = PRESCstReaderCollator_findInstanceWriter(instance, writer);
        if (link != nullptr) {
            REDAInlineList_removeNodeEA(&link->node);
            REDAFastBufferPool_returnBuffer(self->remoteWriterPerInstancePool, link);
            if (writer->alive && PRESCstReaderCollatorRelease_leave(self, instance, writer, toNoWriters,
                                                                    "returnRemoteWriterQueue ->NO_WRITERS",
                                                                    receptionTimestamp, now, queryConditionChanges)) {
                changed = QEL_TRUE;
            }
            PRESCstReaderCollator_handOverOwnership(self, instance, writer);
            PRESCstReaderCollator_removeInstanceIfUnused(self, instance);
        }
        instance = next;
    }
    if (changed) {
        PRESCstReaderCollatorRelease_prune(self, now, readStateMask, queryConditionChanges);
    }
    const QELBool counted = !writer->exemptFromLimits;
    PRESCstReaderCollator_deleteRemoteWriterQueue(self, writer);
    if (counted) {
        --self->remoteWriterCount;
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return changed;
}

QELBool PRESCstReaderCollator_commitAcknowledgedEntries(PRESCstReaderCollator *self,
                                                        PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                        uint32_t *readStateMask, uint32_t *queryConditionChanges)
{
    /*
     * Entries the per-instance limit held back were received in order and acknowledged: the writer counts them
     * delivered and will not send them again, so dropped with the queue they would be lost without a word. They are
     * held already, so letting them past the limit takes no room that was not taken. What is missing before them,
     * or waits for its coherent set, stays and goes with the queue. A writer no longer alive has had its instances
     * left without writers, which a late sample must not undo.
     */
    QELBool committed = QEL_FALSE;
    if (writer->alive && self->property.virtualWriterMode != 2 &&
        REDASkiplist_getFirstNode(&writer->entries) != nullptr) {
        const REDASequenceNumber resolved = {-1, 0xFFFFFFFFu};
        PRESCstReaderCollatorCommitCounts counts;
        writer->leaving = QEL_TRUE;
        committed = PRESCstReaderCollator_commitData(self, &counts, writer, &resolved, -1, receptionTimestamp, now,
                                                     nullptr, queryConditionChanges);
        writer->leaving = QEL_FALSE;
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return committed;
}

QELBool PRESCstReaderCollator_returnAllRemoteWriterQueues(PRESCstReaderCollator *self)
{
    QELNtpTime now = {0, 0};
    if (self->participantClock != nullptr) {
        self->participantClock->getTime(self->participantClock, &now);
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->remoteWriterQueues);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorRemoteWriterQueue *writer = static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(
            reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner);
        PRESCstReaderCollator_returnRemoteWriterQueue(self, writer, nullptr, nullptr, &now, &now, QEL_FALSE);
        node = next;
    }
    return QEL_TRUE;
}

void PRESCstReaderCollator_setRemoteWriterLifespan(PRESCstReaderCollator *self,
                                                   PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                   const uint32_t *filter, const QELNtpTime *lifespan,
                                                   const QELNtpTime *now, uint32_t *readStateMask,
                                                   uint32_t *queryConditionChanges)
{
    if (!PRESReaderQueue_isInfiniteTime(*lifespan)) {
        self->hasExpiringEntries = QEL_TRUE;
    }
    PRESCstReaderCollator_pruneAndUpdate(self, now, 0, QEL_TRUE, filter, PRES_CST_READER_COLLATOR_PRUNE_LIFESPAN,
                                         lifespan, QEL_FALSE, readStateMask, queryConditionChanges);
    writer->lifespan = *lifespan;
    for (PRESCstReaderCollatorInstanceEntry *instance = self->registeredHead; instance != nullptr;
         instance = instance->nextRegistered) {
        if (PRESCstReaderCollator_findInstanceWriter(instance, writer) == nullptr) {
            continue;
        }
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->writers); node != nullptr;
             node = node->next) {
            const PRESCstReaderCollatorInstanceWriter *other = reinterpret_cast<PRESCstReaderCollatorInstanceWriter *>(
                reinterpret_cast<char *>(node) - offsetof(PRESCstReaderCollatorInstanceWriter, node));
            if (PRESCstReaderCollatorRelease_differs(other->remoteWriterQueue->lifespan, *lifespan)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s,
                        "inconsistent lifespan between writers of the same instance");
                return;
            }
        }
    }
}

void PRESCstReaderCollator_setReaderDataLifecycle(PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorDataLifecycle *lifecycle,
                                                  const QELNtpTime *now, uint32_t *readStateMask,
                                                  uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorProperty &property = self->property;
    if (!PRESReaderQueue_isInfiniteTime(lifecycle->autopurgeNoWriterSamplesDelay) ||
        !PRESReaderQueue_isInfiniteTime(lifecycle->autopurgeDisposedSamplesDelay)) {
        self->hasExpiringEntries = QEL_TRUE;
    }
    if (PRESCstReaderCollatorRelease_differs(lifecycle->autopurgeDisposedSamplesDelay,
                                             property.autopurgeDisposedSamplesDelay)) {
        PRESCstReaderCollator_pruneAndUpdate(
            self, now, 0, QEL_TRUE, nullptr, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED,
            &lifecycle->autopurgeDisposedSamplesDelay, QEL_FALSE, readStateMask, queryConditionChanges);
    }
    if (PRESCstReaderCollatorRelease_differs(lifecycle->autopurgeNoWriterSamplesDelay,
                                             property.autopurgeNoWriterSamplesDelay)) {
        PRESCstReaderCollator_pruneAndUpdate(
            self, now, 0, QEL_TRUE, nullptr, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS,
            &lifecycle->autopurgeNoWriterSamplesDelay, QEL_FALSE, readStateMask, queryConditionChanges);
    }
    const QELBool purgeDisposed = PRESCstReaderCollatorRelease_differs(lifecycle->autopurgeDisposedInstancesDelay,
                                                                       property.autopurgeDisposedInstancesDelay) &&
                                  PRESReaderQueue_isZeroTime(lifecycle->autopurgeDisposedInstancesDelay);
    property.autopurgeNoWriterSamplesDelay = lifecycle->autopurgeNoWriterSamplesDelay;
    property.autopurgeDisposedSamplesDelay = lifecycle->autopurgeDisposedSamplesDelay;
    property.autopurgeDisposedInstancesDelay = lifecycle->autopurgeDisposedInstancesDelay;
    if (purgeDisposed) {
        PRESCstReaderCollator_pruneDisposedInstances(self);
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
}
