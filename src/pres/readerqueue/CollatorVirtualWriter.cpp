#include <string.h>

#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int32_t CollatorVirtual_count(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples);
}

bool CollatorVirtual_sameGuid(const MIGRtpsGuid &left, const MIGRtpsGuid &right)
{
    return memcmp(&left, &right, sizeof(MIGRtpsGuid)) == 0;
}

QELBool CollatorVirtual_fullState(const PRESCstReaderCollator *self)
{
    return self->property.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
           self->property.reliability.acknowledgmentKind > 0;
}

MIGRtpsAppAck *CollatorVirtual_appAck(PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    return writer->excludedFromAppAck ? nullptr : &writer->appAckState;
}

void CollatorVirtual_addCounts(PRESCstReaderCollatorCommitCounts *total, const PRESCstReaderCollatorCommitCounts &part)
{
    if (part.lostCount > 0) {
        total->lostCount += part.lostCount;
        total->lostReason = part.lostReason;
    }
    if (part.rejectedCount > 0) {
        total->rejectedCount += part.rejectedCount;
        total->rejectedReason = part.rejectedReason;
        total->rejectedInstance = part.rejectedInstance;
    }
}

/* The entry leaves the writer's waiting entries; its samples stay charged to the writer. */
void CollatorVirtual_unqueue(PRESCstReaderCollatorRemoteWriterQueue *writer, PRESCstReaderCollatorEntry *entry)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&writer->entries, entry);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&writer->entries, node);
        writer->queuedSampleCount -= CollatorVirtual_count(entry);
    }
}

/* An entry the virtual writer queue cannot hold leaves the collator with its charges. */
void CollatorVirtual_discard(PRESCstReaderCollator *self, PRESCstReaderCollatorRemoteWriterQueue *writer,
                             PRESCstReaderCollatorEntry *entry)
{
    const int32_t n = CollatorVirtual_count(entry);
    CollatorVirtual_unqueue(writer, entry);
    writer->sampleCount -= n;
    self->remoteWriterSampleCount -= n;
    entry->remoteWriterQueue = nullptr;
    PRESCstReaderCollator_returnCollatorEntry(self, entry);
}

void CollatorVirtual_countLimit(PRESCstReaderCollatorCommitCounts *counts, const PRESCstReaderCollatorEntry *entry,
                                int32_t reason)
{
    const int32_t n = CollatorVirtual_count(entry);
    counts->lostCount += n;
    counts->lostReason = reason;
    counts->rejectedCount += n;
    counts->rejectedReason = reason;
    counts->rejectedInstance = entry->keyHash;
}

void CollatorVirtual_listRecord(PRESCstReaderCollatorRemoteWriterQueue *writer, PRESReaderQueuePhysicalWriter *physical)
{
    physical->isKeyedQueue = QEL_TRUE;
    if (physical->node.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&writer->physicalWriterEntries, &physical->node);
    } else if (physical->node.list != &writer->physicalWriterEntries) {
        writer->allPhysicalWritersInOwnList = QEL_FALSE;
    }
}

/*
 * The collator's pending virtual writers: queueFlag marks membership,
 * queueLinks[0] the next writer, queueLinks[1] the previous one.
 */
void CollatorVirtual_filePending(PRESCstReaderCollator *self, PRESReaderQueueVirtualWriter *writer, QELBool stopped)
{
    if (stopped && !writer->queueFlag) {
        writer->queueFlag = QEL_TRUE;
        writer->queueLinks[0] = self->pendingVirtualWriters;
        writer->queueLinks[1] = nullptr;
        if (self->pendingVirtualWriters != nullptr) {
            self->pendingVirtualWriters->queueLinks[1] = writer;
        }
        self->pendingVirtualWriters = writer;
    } else if (!stopped && writer->queueFlag) {
        auto *next = static_cast<PRESReaderQueueVirtualWriter *>(writer->queueLinks[0]);
        auto *previous = static_cast<PRESReaderQueueVirtualWriter *>(writer->queueLinks[1]);
        if (previous != nullptr) {
            previous->queueLinks[0] = next;
        } else {
            self->pendingVirtualWriters = next;
        }
        if (next != nullptr) {
            next->queueLinks[1] = previous;
        }
        writer->queueFlag = QEL_FALSE;
        writer->queueLinks[0] = nullptr;
        writer->queueLinks[1] = nullptr;
    }
}

QELBool CollatorVirtual_commitWriter(PRESCstReaderCollator *self, PRESReaderQueueVirtualWriter *writer,
                                     PRESCstReaderCollatorCommitCounts *counts, const QELNtpTime *reception,
                                     const QELNtpTime *now, uint32_t *changes)
{
    QELBool stopped = QEL_FALSE;
    PRESCstReaderCollatorCommitCounts part;
    const QELBool available = PRESCstReaderCollator_commitVirtualWriterSamples(self, writer, &stopped, &part, reception,
                                                                               now, nullptr, changes);
    CollatorVirtual_addCounts(counts, part);
    CollatorVirtual_filePending(self, writer, stopped);
    return available;
}

QELBool CollatorVirtual_commitWithoutCollator(PRESReaderQueueVirtualSample *virtualSample,
                                              REDAInlineList *notificationList, const QELNtpTime *reception,
                                              const QELNtpTime *now, int32_t accessScope)
{
    return PRESCstReaderCollator_commitVirtualSample(nullptr, virtualSample, notificationList, nullptr, nullptr,
                                                     reception, now, nullptr, nullptr, accessScope);
}

struct CollatorVirtualInfoContext {
    PRESCstReaderCollatorCommitCounts *counts;
    const QELNtpTime *reception;
    const QELNtpTime *now;
    uint32_t *changes;
};

PRESReaderQueuePhysicalWriter *CollatorVirtual_infoAssertPhysical(void *queue, void *writer,
                                                                  PRESReaderQueueVirtualWriter *virtualWriter,
                                                                  QELBool *existed)
{
    (void)queue;
    auto *w = static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(writer);
    int32_t reason = 0;
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
        virtualWriter, &reason, existed, CollatorVirtual_appAck(w), &w->writerGuid, w->roleName, w, w->reliability.kind,
        nullptr, nullptr, nullptr);
    if (physical == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "PRESCstReaderCollator_newWriterInfo", PRES_RQ_LOG_ASSERT_s,
                      "physical writer into virtual writer");
        return nullptr;
    }
    CollatorVirtual_listRecord(w, physical);
    return physical;
}

void CollatorVirtual_infoAcknowledgeAll(void *queue, PRESReaderQueueVirtualWriter *virtualWriter)
{
    PRESCstReaderCollator_assertAckedRemoteWritersFromVirtualWriter(static_cast<PRESCstReaderCollator *>(queue),
                                                                    virtualWriter, 0xFFFFFFFFu);
}

QELBool CollatorVirtual_infoCommit(void *queue, PRESReaderQueueVirtualWriter *virtualWriter, void *context)
{
    auto *c = static_cast<CollatorVirtualInfoContext *>(context);
    return CollatorVirtual_commitWriter(static_cast<PRESCstReaderCollator *>(queue), virtualWriter, c->counts,
                                        c->reception, c->now, c->changes);
}

PRESReaderQueuePhysicalWriter *CollatorVirtual_infoFirstRecord(void *queue, void *writer)
{
    return PRESCstReaderCollator_getFirstPhysicalWriterEntry(
        static_cast<PRESCstReaderCollator *>(queue), static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(writer));
}

PRESReaderQueuePhysicalWriter *CollatorVirtual_infoNextRecord(void *queue, void *writer)
{
    return PRESCstReaderCollator_getNextPhysicalWriterEntry(
        static_cast<PRESCstReaderCollator *>(queue), static_cast<PRESCstReaderCollatorRemoteWriterQueue *>(writer));
}

const PRESReaderQueueWriterInfoOps CollatorVirtual_writerInfoOps = {
    CollatorVirtual_infoAssertPhysical, CollatorVirtual_infoAcknowledgeAll, CollatorVirtual_infoCommit,
    CollatorVirtual_infoFirstRecord, CollatorVirtual_infoNextRecord};

} // namespace

namespace {

void CollatorVirtual_removeFrom(PRESCstReaderCollator *self, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                PRESReaderQueueVirtualWriter *virtualWriter)
{
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->virtualSamples);
    while (node != nullptr && writer->virtualQueueSampleCount > 0) {
        PRESReaderQueueVirtualSample *sample = PRESReaderQueueVirtualSample_fromNode(node);
        node = REDASkiplistNode_getNext(node);
        if (!sample->isKeyedEntries) {
            continue;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < sample->physicalSampleCount; ++i) {
            auto *entry = static_cast<PRESCstReaderCollatorEntry *>(sample->physicalSamples[i]);
            if (entry->remoteWriterQueue != writer) {
                sample->physicalSamples[kept++] = entry;
                continue;
            }
            const int32_t n = CollatorVirtual_count(entry);
            writer->virtualQueueSampleCount -= n;
            writer->sampleCount -= n;
            self->remoteWriterSampleCount -= n;
            entry->remoteWriterQueue = nullptr;
            PRESCstReaderCollator_returnCollatorEntry(self, entry);
        }
        sample->physicalSampleCount = kept;
        if (kept == 0) {
            PRESReaderQueueVirtualWriter_removeVirtualSample(virtualWriter, sample);
        }
    }
}

} // namespace

void PRESCstReaderCollator_removeWriterFromVirtualSamples(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    if (writer->virtualWriter != nullptr) {
        CollatorVirtual_removeFrom(self, writer, writer->virtualWriter);
    }
    /*
     * A record another reader's queue of the same writer made first (readers of one group share the virtual
     * writers) is not on this queue's list, though this queue's entries wait in that virtual writer's samples too:
     * left there, they would be committed after this collator and its entries are gone. Every virtual writer is
     * searched then; only this queue's entries are taken out.
     */
    if (!writer->allPhysicalWritersInOwnList && self->virtualWriterList != nullptr) {
        REDASkiplistNode *node = self->virtualWriterList->virtualWriters.head;
        while (node != nullptr && writer->virtualQueueSampleCount > 0) {
            node = REDASkiplistNode_getNext(node);
            PRESReaderQueueVirtualWriter *virtualWriter = PRESReaderQueueVirtualWriter_fromNode(node);
            if (virtualWriter != nullptr && virtualWriter != writer->virtualWriter) {
                CollatorVirtual_removeFrom(self, writer, virtualWriter);
            }
        }
        return;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&writer->physicalWriterEntries);
         node != nullptr && writer->virtualQueueSampleCount > 0; node = node->next) {
        PRESReaderQueueVirtualWriter *virtualWriter =
            reinterpret_cast<PRESReaderQueuePhysicalWriter *>(node)->virtualWriter;
        if (virtualWriter != nullptr && virtualWriter != writer->virtualWriter) {
            CollatorVirtual_removeFrom(self, writer, virtualWriter);
        }
    }
}

void PRESCstReaderCollator_purgeVirtualWriterIfUnused(PRESCstReaderCollator *self,
                                                      PRESReaderQueueVirtualWriter *virtualWriter)
{
    if (virtualWriter == nullptr || self->virtualWriterList == nullptr ||
        !PRESReaderQueueVirtualWriter_isPurgeable(virtualWriter)) {
        return;
    }
    /* The instances' records are ordered by the writer's GUID: none may outlive the writer. */
    if (self->instanceList != nullptr) {
        PRESCstReaderCollatorInstanceVirtualWriterEntry key;
        memset(&key, 0, sizeof(key));
        key.virtualWriter = virtualWriter;
        for (int32_t bucket = 0; bucket < self->instanceList->bucketCount; ++bucket) {
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(self->instanceList->buckets[bucket]);
                 node != nullptr; node = REDASkiplistNode_getNext(node)) {
                PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_keyedEntryOfNode(node, QEL_FALSE);
                if (keyedEntry->virtualWriters.magic == 0) {
                    continue;
                }
                REDASkiplistNode *found = REDASkiplist_removeNodeEA(&keyedEntry->virtualWriters, &key);
                if (found != nullptr) {
                    void *record = found->userData;
                    REDASkiplist_deleteNode(&keyedEntry->virtualWriters, found);
                    REDAFastBufferPool_returnBuffer(self->virtualWriterPerInstancePool, record);
                }
            }
        }
    }
    CollatorVirtual_filePending(self, virtualWriter, QEL_FALSE);
    PRESReaderQueueVirtualWriterList_purgeVirtualWriter(self->virtualWriterList, virtualWriter);
}

void PRESCstReaderCollator_leaveVirtualWriterList(PRESCstReaderCollator *self)
{
    while (self->pendingVirtualWriters != nullptr) {
        CollatorVirtual_filePending(self, self->pendingVirtualWriters, QEL_FALSE);
    }
    PRESReaderQueueNotification_reset(&self->notification, self);
}

void PRESCstReaderCollator_useVirtualWriterList(PRESCstReaderCollator *self)
{
    PRESReaderQueueNotification_reset(&self->notification, self);
    if (self->virtualWriterList != nullptr) {
        self->virtualWriterList->commitVirtualSample[1] = CollatorVirtual_commitWithoutCollator;
    }
}

QELBool PRESCstReaderCollator_addCollatorEntryToVirtualQueue(
    PRESCstReaderCollator *self, QELBool *consumed, QELBool *dataAvailable, PRESCstReaderCollatorCommitCounts *counts,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask, uint32_t *changes,
    PRESCstReaderCollatorEntry *entry, PRESCstReaderCollatorRemoteWriterQueue *writer)
{
    PRESCstReaderCollatorCommitCounts ignoredCounts;
    QELBool ignoredFlag;
    counts = counts != nullptr ? counts : &ignoredCounts;
    consumed = consumed != nullptr ? consumed : &ignoredFlag;
    dataAvailable = dataAvailable != nullptr ? dataAvailable : &ignoredFlag;
    memset(counts, 0, sizeof(*counts));
    *consumed = QEL_FALSE;
    *dataAvailable = QEL_FALSE;
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    /* Whatever cannot wait here leaves the collator now: the caller must not find it again. */
    if (entry->isOtherTopicQuery || REDAInlineList_getFirst(&entry->samples) == nullptr ||
        self->virtualWriterList == nullptr) {
        CollatorVirtual_discard(self, writer, entry);
        *consumed = QEL_TRUE;
        return QEL_TRUE;
    }
    const bool ownIdentity = CollatorVirtual_sameGuid(writer->virtualGuid, entry->originalWriterGuid);
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    REDASequenceNumber virtualSn;
    if (ownIdentity) {
        virtualWriter = writer->virtualWriter;
        virtualSn = entry->sn;
    } else {
        if (entry->virtualWriter == nullptr) {
            int32_t reason = 0;
            PRESReaderQueueVirtualWriter_setReference(
                &entry->virtualWriter,
                PRESReaderQueueVirtualWriterList_assertVirtualWriter(
                    self->virtualWriterList, static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), &reason,
                    &entry->originalWriterGuid, CollatorVirtual_fullState(self)));
            if (entry->virtualWriter == nullptr) {
                if (PRESReaderQueue_logAssertFailure(__func__, reason, "virtual writer")) {
                    CollatorVirtual_countLimit(counts, entry, PRES_PS_READER_QUEUE_REASON_VIRTUAL_WRITER_LIMIT);
                }
                CollatorVirtual_discard(self, writer, entry);
                *consumed = QEL_TRUE;
                return QEL_TRUE;
            }
        }
        virtualWriter = entry->virtualWriter;
        virtualSn = entry->virtualSn;
        /* The writer also delivers its own stream: its record there learns how far it got. */
        if (writer->virtualWriter != nullptr) {
            int32_t reason = 0;
            QELBool existed = QEL_FALSE;
            PRESReaderQueuePhysicalWriter *own = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
                writer->virtualWriter, &reason, &existed, CollatorVirtual_appAck(writer), &writer->writerGuid,
                writer->roleName, writer, writer->reliability.kind, nullptr, nullptr, nullptr);
            if (own == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "physical writer into virtual writer");
                CollatorVirtual_discard(self, writer, entry);
                *consumed = QEL_TRUE;
                return QEL_TRUE;
            }
            CollatorVirtual_listRecord(writer, own);
            PRESReaderQueue_notePhysicalWriterSn(own, &entry->sn);
        }
    }
    int32_t reason = 0;
    QELBool existed = QEL_FALSE;
    PRESReaderQueuePhysicalWriter *physical = nullptr;
    PRESReaderQueueVirtualSample *sample =
        virtualWriter == nullptr
            ? nullptr
            : PRESReaderQueueVirtualWriter_assertVirtualSample(
                  virtualWriter, &reason, &existed, &physical, CollatorVirtual_appAck(writer), &virtualSn, entry,
                  &writer->writerGuid, writer->roleName, writer, writer->reliability.kind, nullptr, nullptr, nullptr);
    if (sample == nullptr) {
        /* Without a virtual writer nothing was asserted: reason is still 0, an error. */
        if (PRESReaderQueue_logAssertFailure(__func__, reason, "virtual sample")) {
            CollatorVirtual_countLimit(counts, entry, PRES_PS_READER_QUEUE_REASON_VIRTUAL_SAMPLE_LIMIT);
        }
        CollatorVirtual_discard(self, writer, entry);
        *consumed = QEL_TRUE;
        return QEL_TRUE;
    }
    if (physical != nullptr) {
        CollatorVirtual_listRecord(writer, physical);
    }
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, virtualWriter);
    CollatorVirtual_unqueue(writer, entry);
    entry->remoteWriterQueue = writer; /* kept: the commit finds the writer and owner through it */
    writer->virtualQueueSampleCount += CollatorVirtual_count(entry);
    if (existed) {
        return QEL_TRUE;
    }
    sample->isKeyedEntries = QEL_TRUE;
    if (writer->virtualWriter != nullptr) {
        *dataAvailable |=
            CollatorVirtual_commitWriter(self, writer->virtualWriter, counts, receptionTimestamp, now, changes);
    }
    if (!ownIdentity && virtualWriter != writer->virtualWriter) {
        *dataAvailable |= CollatorVirtual_commitWriter(self, virtualWriter, counts, receptionTimestamp, now, changes);
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_commitVirtualWriterSamples(PRESCstReaderCollator *self,
                                                         PRESReaderQueueVirtualWriter *virtualWriter, QELBool *stopped,
                                                         PRESCstReaderCollatorCommitCounts *counts,
                                                         const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                         uint32_t *readStateMask, uint32_t *changes)
{
    PRESCstReaderCollatorCommitCounts ignoredCounts;
    QELBool ignoredStop;
    counts = counts != nullptr ? counts : &ignoredCounts;
    stopped = stopped != nullptr ? stopped : &ignoredStop;
    memset(counts, 0, sizeof(*counts));
    *stopped = QEL_FALSE;
    PRESReaderQueueVirtualWriterList *list = virtualWriter->list;
    const int32_t accessScope = self != nullptr ? self->property.presentation.accessScope : virtualWriter->accessScope;
    QELBool available = QEL_FALSE;
    PRESReaderQueueVirtualSample *sample;
    while ((sample = PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(virtualWriter)) != nullptr) {
        if (sample->isKeyedEntries) {
            PRESCstReaderCollatorCommitCounts part;
            available |=
                PRESCstReaderCollator_commitVirtualSample(self, sample, &list->notificationList, stopped, &part,
                                                          receptionTimestamp, now, nullptr, changes, accessScope);
            CollatorVirtual_addCounts(counts, part);
            if (*stopped) {
                break;
            }
        } else {
            PRESReaderQueueCommitVirtualSampleFunction commit = list->commitVirtualSample[0];
            if (commit == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
                *stopped = QEL_TRUE;
                break;
            }
            available |= commit(sample, &list->notificationList, receptionTimestamp, now, accessScope);
        }
        /*
         * The writer's own number orders its virtual samples. At INSTANCE scope admission keeps what was delivered
         * per instance and leaves this one alone: without raising it here the next sample would be taken for one
         * after a gap and wait for the availability timeout, forever when that is infinite.
         */
        if (REDASequenceNumber_compare(&virtualWriter->lastCommittedVirtualSn, &sample->virtualSn) < 0) {
            virtualWriter->lastCommittedVirtualSn = sample->virtualSn;
        }
        PRESReaderQueueVirtualWriter_removeVirtualSample(virtualWriter, sample);
    }
    if (self != nullptr && readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return available;
}

QELBool PRESCstReaderCollator_commitVirtualSample(PRESCstReaderCollator *self,
                                                  PRESReaderQueueVirtualSample *virtualSample,
                                                  REDAInlineList *notificationList, QELBool *stopped,
                                                  PRESCstReaderCollatorCommitCounts *counts,
                                                  const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                  uint32_t *readStateMask, uint32_t *changes, int32_t accessScope)
{
    PRESCstReaderCollatorCommitCounts ignoredCounts;
    QELBool ignoredStop;
    counts = counts != nullptr ? counts : &ignoredCounts;
    stopped = stopped != nullptr ? stopped : &ignoredStop;
    memset(counts, 0, sizeof(*counts));
    *stopped = QEL_FALSE;
    const bool groupScope = accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    QELBool available = QEL_FALSE;
    /* The copy that arrived last is admitted first: the earlier ones are then its duplicates. */
    while (virtualSample->physicalSampleCount > 0) {
        const int32_t last = virtualSample->physicalSampleCount - 1;
        auto *entry = static_cast<PRESCstReaderCollatorEntry *>(virtualSample->physicalSamples[last]);
        PRESCstReaderCollatorRemoteWriterQueue *writer = entry->remoteWriterQueue;
        PRESCstReaderCollator *owner = writer->collator;
        const bool mine = owner == self;
        const int32_t n = CollatorVirtual_count(entry);
        uint32_t ownerChanges[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS];
        memset(ownerChanges, 0, sizeof(ownerChanges));
        uint32_t *seen = mine && changes != nullptr ? changes : ownerChanges;
        PRESCstReaderCollatorAdmission admission;
        const QELBool admitted = PRESCstReaderCollator_addCollatorEntryToPolled(owner, &admission, entry, writer,
                                                                                nullptr, receptionTimestamp, now, seen);
        PRESCstReaderCollatorCommitCounts part;
        memset(&part, 0, sizeof(part));
        if (admission.lost) {
            part.lostCount = n;
            part.lostReason = admission.lostReason;
        }
        if (admission.rejected) {
            part.rejectedCount = n;
            part.rejectedReason = admission.rejectedReason;
            part.rejectedInstance = admission.rejectedInstance;
        }
        const bool waits = !admitted && !admission.consumed;
        if (!admitted) {
            QEL_LOG(admission.failureKind == PRES_CST_READER_COLLATOR_ADMISSION_ERROR ? QEL_LOG_LEVEL_ERROR
                                                                                      : QEL_LOG_LEVEL_WARNING,
                    PRES_RQ_LOG_ADD_s, "to polled");
            *stopped = waits ? QEL_TRUE : *stopped;
        }
        const bool reported = admission.readable || part.lostCount > 0 || part.rejectedCount > 0;
        if ((groupScope || self == nullptr) && reported && notificationList != nullptr) {
            PRESReaderQueueNotification *record =
                PRESReaderQueueNotification_assertInList(&owner->notification, notificationList);
            PRESReaderQueueNotification_add(record, admission.readable, part.lostCount, part.lostReason,
                                            part.rejectedCount, part.rejectedReason, part.rejectedInstance.value,
                                            part.rejectedInstance.length, admission.readStateMask,
                                            owner->installedQueryConditionMask != 0 ? seen : nullptr);
        }
        if (mine) {
            CollatorVirtual_addCounts(counts, part);
            available |= admission.readable;
            if (readStateMask != nullptr) {
                *readStateMask = admission.readStateMask;
            }
        } else if (self == nullptr) {
            available |= admission.readable;
        }
        if (waits) {
            break; /* this entry and the earlier ones stay for the retry */
        }
        writer->sampleCount -= n;
        writer->virtualQueueSampleCount -= n;
        entry->remoteWriterQueue = nullptr;
        if (admission.consumed) {
            /* Admission already uncounted the samples it discarded. */
            owner->remoteWriterSampleCount -= CollatorVirtual_count(entry);
            PRESCstReaderCollator_returnCollatorEntry(owner, entry);
        }
        virtualSample->physicalSamples[last] = nullptr;
        virtualSample->physicalSampleCount = last;
    }
    return available;
}

QELBool PRESCstReaderCollator_commitPendingVirtualWriters(PRESCstReaderCollator *self,
                                                          PRESCstReaderCollatorCommitCounts *counts,
                                                          const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                          uint32_t *changes)
{
    QELBool available = QEL_FALSE;
    auto *writer = self->pendingVirtualWriters;
    while (writer != nullptr) {
        auto *next = static_cast<PRESReaderQueueVirtualWriter *>(writer->queueLinks[0]);
        available |= CollatorVirtual_commitWriter(self, writer, counts, receptionTimestamp, now, changes);
        writer = next;
    }
    return available;
}

QELBool PRESCstReaderCollator_newWriterInfo(PRESCstReaderCollator *self, PRESCstReaderCollatorCommitCounts *counts,
                                            QELBool *newPhysicalWriter, PRESCstReaderCollatorRemoteWriterQueue *writer,
                                            const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                            uint32_t *readStateMask, uint32_t *changes,
                                            MIGRtpsWriterInfoList *writerInfoList)
{
    PRESCstReaderCollatorCommitCounts ignoredCounts;
    counts = counts != nullptr ? counts : &ignoredCounts;
    memset(counts, 0, sizeof(*counts));
    if (newPhysicalWriter != nullptr) {
        *newPhysicalWriter = QEL_FALSE;
    }
    const PRESCstReaderCollatorProperty &p = self->property;
    if ((p.virtualWriterMode != 2 && p.reliability.acknowledgmentKind <= 0) || self->virtualWriterList == nullptr) {
        return QEL_FALSE;
    }
    CollatorVirtualInfoContext context = {counts, receptionTimestamp, now, changes};
    const PRESReaderQueueWriterInfoTarget target = {__func__,
                                                    self,
                                                    writer,
                                                    &writer->writerGuid,
                                                    &writer->virtualGuid,
                                                    writer->virtualWriter,
                                                    self->virtualWriterList,
                                                    static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader),
                                                    CollatorVirtual_fullState(self),
                                                    p.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP,
                                                    p.reliability.acknowledgmentKind > 0,
                                                    &CollatorVirtual_writerInfoOps,
                                                    &context};
    const QELBool available = PRESReaderQueue_applyWriterInfo(&target, writerInfoList, newPhysicalWriter);
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    return available;
}
