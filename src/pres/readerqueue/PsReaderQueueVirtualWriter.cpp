#include <string.h>

#include "mig/WriterInfo.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReaderQueueVirtualWriterQueueI.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

int32_t PsVirtual_count(const PRESPsReaderQueueEntry *entry)
{
    return REDAInlineList_getSize(&entry->sampleList.list);
}

PRESReaderQueueSample *PsVirtual_first(const PRESPsReaderQueueEntry *entry)
{
    return reinterpret_cast<PRESReaderQueueSample *>(REDAInlineList_getFirst(&entry->sampleList.list));
}

bool PsVirtual_sameGuid(const MIGRtpsGuid &left, const MIGRtpsGuid &right)
{
    return memcmp(&left, &right, sizeof(MIGRtpsGuid)) == 0;
}

void PsVirtual_addResult(PRESPsReaderQueueCommitResult *total, const PRESPsReaderQueueCommitResult &part)
{
    PRESPsReaderQueue_addCommitResult(total, part.lostCount, part.lostReason, part.rejectedCount, part.rejectedReason);
}

/*
 * An entry the virtual writer queue cannot hold leaves the queue: its
 * samples come off the writer's charge as well as the queue's, so that the
 * writer's next recount does not take them off the queue's twice.
 */
void PsVirtual_discard(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                       PRESPsReaderQueueEntry *entry)
{
    const int32_t n = PsVirtual_count(entry);
    self->remoteWriterSampleCount -= n;
    if (writer != nullptr) {
        writer->sampleCount -= n;
    }
    PRESPsReaderQueue_returnQueueEntry(self, entry);
}

void PsVirtual_countLimit(PRESPsReaderQueueCommitResult *result, int32_t n, int32_t reason)
{
    result->lostCount += n;
    result->lostReason = reason;
    result->rejectedCount += n;
    result->rejectedReason = reason;
}

QELBool PsVirtual_fullState(const PRESPsReaderQueue *self)
{
    return self->property.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
           self->property.reliability.acknowledgmentKind > 0;
}

MIGRtpsAppAck *PsVirtual_appAck(PRESPsReaderQueueRemoteWriterQueue *writer)
{
    return writer->noAppAckThroughWriter ? nullptr : &writer->appAck;
}

/* The writer as a physical writer of the virtual writer, listed with the writer's records when new. */
PRESReaderQueuePhysicalWriter *PsVirtual_assertPhysicalWriter(PRESPsReaderQueue *self,
                                                              PRESPsReaderQueueRemoteWriterQueue *writer,
                                                              PRESReaderQueueVirtualWriter *virtualWriter,
                                                              QELBool *existed)
{
    int32_t reason = 0;
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
        virtualWriter, &reason, existed, PsVirtual_appAck(writer), &writer->remoteWriterGuid, writer->roleName, writer,
        self->property.reliability.kind, nullptr, nullptr, nullptr);
    if (physical == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "physical writer into virtual writer");
        return nullptr;
    }
    physical->isKeyedQueue = QEL_FALSE;
    if (physical->node.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&writer->physicalWriterList, &physical->node);
    } else if (physical->node.list != &writer->physicalWriterList) {
        writer->physicalWriterListOwned = QEL_FALSE;
    }
    return physical;
}

/* Commits the virtual writer's pending samples, adding what they report. */
QELBool PsVirtual_commitWriter(PRESPsReaderQueue *self, PRESReaderQueueVirtualWriter *virtualWriter,
                               PRESPsReaderQueueCommitResult *result, const QELNtpTime *receptionTimestamp,
                               const QELNtpTime *now, PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueueCommitResult part;
    const QELBool available = PRESPsReaderQueue_commitVirtualWriterSamples(self, virtualWriter, &part,
                                                                           receptionTimestamp, now, nullptr, changes);
    PsVirtual_addResult(result, part);
    return available;
}

QELBool PsVirtual_commitWithoutQueue(PRESReaderQueueVirtualSample *virtualSample, REDAInlineList *notificationList,
                                     const QELNtpTime *receptionTimestamp, const QELNtpTime *now, int32_t accessScope)
{
    return PRESPsReaderQueue_commitVirtualSample(nullptr, virtualSample, notificationList, nullptr, receptionTimestamp,
                                                 now, nullptr, nullptr, accessScope);
}

struct PsVirtualWriterInfoContext {
    PRESPsReaderQueueCommitResult *result;
    const QELNtpTime *receptionTimestamp;
    const QELNtpTime *now;
    PRESReaderQueueQueryConditionChanges *changes;
};

PRESReaderQueuePhysicalWriter *
PsVirtual_infoAssertPhysical(void *queue, void *writer, PRESReaderQueueVirtualWriter *virtualWriter, QELBool *existed)
{
    return PsVirtual_assertPhysicalWriter(static_cast<PRESPsReaderQueue *>(queue),
                                          static_cast<PRESPsReaderQueueRemoteWriterQueue *>(writer), virtualWriter,
                                          existed);
}

void PsVirtual_infoAcknowledgeAll(void *queue, PRESReaderQueueVirtualWriter *virtualWriter)
{
    PRESPsReaderQueue_assertAckedRemoteWritersFromVirtualWriter(static_cast<PRESPsReaderQueue *>(queue), virtualWriter,
                                                                0xFFFFFFFFu);
}

QELBool PsVirtual_infoCommit(void *queue, PRESReaderQueueVirtualWriter *virtualWriter, void *context)
{
    auto *c = static_cast<PsVirtualWriterInfoContext *>(context);
    return PsVirtual_commitWriter(static_cast<PRESPsReaderQueue *>(queue), virtualWriter, c->result,
                                  c->receptionTimestamp, c->now, c->changes);
}

PRESReaderQueuePhysicalWriter *PsVirtual_infoFirstRecord(void *queue, void *writer)
{
    return PRESPsReaderQueue_getFirstRemoteWriterVirtualWriter(
        static_cast<PRESPsReaderQueue *>(queue), static_cast<PRESPsReaderQueueRemoteWriterQueue *>(writer));
}

PRESReaderQueuePhysicalWriter *PsVirtual_infoNextRecord(void *queue, void *writer)
{
    return PRESPsReaderQueue_getNextRemoteWriterVirtualWriter(
        static_cast<PRESPsReaderQueue *>(queue), static_cast<PRESPsReaderQueueRemoteWriterQueue *>(writer));
}

const PRESReaderQueueWriterInfoOps PsVirtual_writerInfoOps = {PsVirtual_infoAssertPhysical,
                                                              PsVirtual_infoAcknowledgeAll, PsVirtual_infoCommit,
                                                              PsVirtual_infoFirstRecord, PsVirtual_infoNextRecord};

} // namespace

void PRESPsReaderQueue_useVirtualWriterList(PRESPsReaderQueue *self)
{
    PRESReaderQueueNotification_reset(&self->notification, self);
    if (self->virtualWriterList != nullptr) {
        self->virtualWriterList->commitVirtualSample[0] = PsVirtual_commitWithoutQueue;
    }
}

void PRESPsReaderQueue_removeWriterFromVirtualSamples(PRESPsReaderQueue *self,
                                                      PRESPsReaderQueueRemoteWriterQueue *writer,
                                                      PRESReaderQueueVirtualWriter *virtualWriter)
{
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&virtualWriter->virtualSamples);
    while (node != nullptr) {
        PRESReaderQueueVirtualSample *sample = PRESReaderQueueVirtualSample_fromNode(node);
        node = REDASkiplistNode_getNext(node);
        if (sample->isKeyedEntries) {
            continue;
        }
        int32_t kept = 0;
        for (int32_t i = 0; i < sample->physicalSampleCount; ++i) {
            PRESPsReaderQueueEntry *entry = static_cast<PRESPsReaderQueueEntry *>(sample->physicalSamples[i]);
            if (entry->remoteWriterQueue != writer) {
                sample->physicalSamples[kept++] = entry;
                continue;
            }
            const int32_t n = PsVirtual_count(entry);
            writer->virtualQueueSampleCount -= n;
            writer->sampleCount -= n;
            self->remoteWriterSampleCount -= n;
            PRESPsReaderQueue_returnQueueEntry(self, entry);
        }
        sample->physicalSampleCount = kept;
        if (kept == 0) {
            PRESReaderQueueVirtualWriter_removeVirtualSample(virtualWriter, sample);
        }
    }
}

QELBool PRESPsReaderQueue_addQueueEntryToVirtualWriterQueue(
    PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result, PRESPsReaderQueueEntry *entry,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *readStateMask,
    PRESReaderQueueQueryConditionChanges *changes, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    PRESPsReaderQueueCommitResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    memset(result, 0, sizeof(*result));
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    PRESReaderQueueSample *first = PsVirtual_first(entry);
    const int32_t n = PsVirtual_count(entry);
    if (entry->isOtherTopicQuery || first == nullptr || self->virtualWriterList == nullptr) {
        PsVirtual_discard(self, writer, entry);
        return QEL_FALSE;
    }
    entry->remoteWriterQueue = writer;
    const bool ownIdentity = PsVirtual_sameGuid(writer->virtualWriterGuid, entry->originalVirtualWriterGuid);
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    REDASequenceNumber virtualSn;
    if (ownIdentity) {
        virtualWriter = writer->virtualWriter;
        virtualSn = first->writerSn;
    } else {
        if (entry->virtualWriter == nullptr) {
            int32_t reason = 0;
            PRESReaderQueueVirtualWriter_setReference(
                &entry->virtualWriter, PRESReaderQueueVirtualWriterList_assertVirtualWriter(
                                           self->virtualWriterList, self->virtualReader, &reason,
                                           &entry->originalVirtualWriterGuid, PsVirtual_fullState(self)));
            if (entry->virtualWriter == nullptr) {
                if (PRESReaderQueue_logAssertFailure(__func__, reason, "virtual writer")) {
                    PsVirtual_countLimit(result, n, PRES_PS_READER_QUEUE_REASON_VIRTUAL_WRITER_LIMIT);
                }
                PsVirtual_discard(self, writer, entry);
                return QEL_FALSE;
            }
        }
        virtualWriter = entry->virtualWriter;
        virtualSn = first->virtualSn;
        /*
         * The writer also delivers its own stream: its record there learns how
         * far it got. Asserted before the entry joins a virtual sample, so a
         * failure never leaves a discarded entry behind in one.
         */
        if (writer->virtualWriter != nullptr) {
            QELBool existed = QEL_FALSE;
            PRESReaderQueuePhysicalWriter *own =
                PsVirtual_assertPhysicalWriter(self, writer, writer->virtualWriter, &existed);
            if (own == nullptr) {
                PsVirtual_discard(self, writer, entry);
                return QEL_FALSE;
            }
            PRESReaderQueue_notePhysicalWriterSn(own, &first->writerSn);
        }
    }
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual sample");
        PsVirtual_discard(self, writer, entry);
        return QEL_FALSE;
    }
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, virtualWriter);
    int32_t reason = 0;
    QELBool existed = QEL_FALSE;
    PRESReaderQueuePhysicalWriter *physical = nullptr;
    PRESReaderQueueVirtualSample *sample = PRESReaderQueueVirtualWriter_assertVirtualSample(
        virtualWriter, &reason, &existed, &physical, PsVirtual_appAck(writer), &virtualSn, entry,
        &writer->remoteWriterGuid, writer->roleName, writer, self->property.reliability.kind, nullptr, nullptr,
        nullptr);
    if (sample == nullptr) {
        if (PRESReaderQueue_logAssertFailure(__func__, reason, "virtual sample")) {
            PsVirtual_countLimit(result, n, PRES_PS_READER_QUEUE_REASON_VIRTUAL_SAMPLE_LIMIT);
        }
        PsVirtual_discard(self, writer, entry);
        return QEL_FALSE;
    }
    if (physical != nullptr) {
        physical->isKeyedQueue = QEL_FALSE;
        if (physical->node.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&writer->physicalWriterList, &physical->node);
        } else if (physical->node.list != &writer->physicalWriterList) {
            writer->physicalWriterListOwned = QEL_FALSE;
        }
    }
    writer->virtualQueueSampleCount += n;
    if (existed) {
        return QEL_TRUE;
    }
    sample->isKeyedEntries = QEL_FALSE;
    QELBool available = QEL_FALSE;
    if (writer->virtualWriter != nullptr) {
        available |= PsVirtual_commitWriter(self, writer->virtualWriter, result, receptionTimestamp, now, changes);
    }
    if (!ownIdentity && virtualWriter != writer->virtualWriter) {
        available |= PsVirtual_commitWriter(self, virtualWriter, result, receptionTimestamp, now, changes);
    }
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return available;
}

QELBool PRESPsReaderQueue_commitVirtualWriterSamples(PRESPsReaderQueue *self,
                                                     PRESReaderQueueVirtualWriter *virtualWriter,
                                                     PRESPsReaderQueueCommitResult *result,
                                                     const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                     uint32_t *readStateMask,
                                                     PRESReaderQueueQueryConditionChanges *changes)
{
    PRESPsReaderQueueCommitResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    memset(result, 0, sizeof(*result));
    PRESReaderQueueVirtualWriterList *list = virtualWriter->list;
    const int32_t accessScope = self != nullptr ? self->property.presentation.accessScope : virtualWriter->accessScope;
    QELBool available = QEL_FALSE;
    PRESReaderQueueVirtualSample *sample;
    while ((sample = PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(virtualWriter)) != nullptr) {
        if (sample->isKeyedEntries) {
            PRESReaderQueueCommitVirtualSampleFunction commit = list->commitVirtualSample[1];
            if (commit == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
                break;
            }
            available |= commit(sample, &list->notificationList, receptionTimestamp, now, accessScope);
            if (sample->physicalSampleCount > 0) {
                break; /* the collator stopped: the rest waits for its retry */
            }
        } else {
            PRESPsReaderQueueCommitResult part;
            available |= PRESPsReaderQueue_commitVirtualSample(self, sample, &list->notificationList, &part,
                                                               receptionTimestamp, now, nullptr, changes, accessScope);
            PsVirtual_addResult(result, part);
        }
        PRESReaderQueueVirtualWriter_removeVirtualSample(virtualWriter, sample);
    }
    if (self != nullptr && readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return available;
}

QELBool PRESPsReaderQueue_commitVirtualSample(PRESPsReaderQueue *self, PRESReaderQueueVirtualSample *virtualSample,
                                              REDAInlineList *notificationList, PRESPsReaderQueueCommitResult *result,
                                              const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                              uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                              int32_t accessScope)
{
    PRESPsReaderQueueCommitResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    memset(result, 0, sizeof(*result));
    const bool groupScope = accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    QELBool available = QEL_FALSE;
    /* The copy that arrived last is admitted first: the earlier ones are then its duplicates. */
    while (virtualSample->physicalSampleCount > 0) {
        const int32_t last = --virtualSample->physicalSampleCount;
        PRESPsReaderQueueEntry *entry = static_cast<PRESPsReaderQueueEntry *>(virtualSample->physicalSamples[last]);
        virtualSample->physicalSamples[last] = nullptr;
        PRESPsReaderQueueRemoteWriterQueue *writer = entry->remoteWriterQueue;
        PRESPsReaderQueue *owner = writer->owner;
        const int32_t n = PsVirtual_count(entry);
        writer->virtualQueueSampleCount -= n;
        writer->sampleCount -= n;
        if (groupScope && owner->virtualWriterList != nullptr && entry->groupSampleNode.node.list == nullptr &&
            PsVirtual_first(entry) != nullptr) {
            PRESReaderQueueGroupNode &node = entry->groupSampleNode;
            node.queueWords[0] = owner;
            node.queueWords[1] = owner->reader;
            node.runKey = owner;
            node.sampleState = &PsVirtual_first(entry)->sampleState;
            node.viewState = &owner->viewState;
            node.instanceState = &owner->instanceState;
            PRESReaderQueueEntryList_add(&owner->virtualWriterList->groupSamples, &node);
        }
        const bool mine = owner == self;
        PRESReaderQueueQueryConditionChanges ownerChanges;
        memset(&ownerChanges, 0, sizeof(ownerChanges));
        PRESPsReaderQueueAdmission admission;
        const QELBool readable =
            PRESPsReaderQueue_addQueueEntryToPolled(owner, entry, writer, receptionTimestamp, now, &admission,
                                                    mine && changes != nullptr ? changes : &ownerChanges);
        const bool reported = readable || admission.lostCount > 0 || admission.rejectedCount > 0;
        if ((groupScope || self == nullptr) && reported && notificationList != nullptr) {
            PRESReaderQueueNotification *record =
                PRESReaderQueueNotification_assertInList(&owner->notification, notificationList);
            const PRESReaderQueueQueryConditionChanges &seen = mine && changes != nullptr ? *changes : ownerChanges;
            PRESReaderQueueNotification_add(
                record, readable, admission.lostCount, admission.lostReason, admission.rejectedCount,
                admission.rejectedReason, nullptr, 0, admission.readStateMask,
                owner->installedQueryConditionMask != 0 ? reinterpret_cast<const uint32_t *>(&seen) : nullptr);
        }
        if (mine || self == nullptr) {
            PRESPsReaderQueueCommitResult part = {admission.lostCount, admission.lostReason, admission.rejectedCount,
                                                  admission.rejectedReason};
            PsVirtual_addResult(result, part);
            available |= readable;
        }
        if (mine && readStateMask != nullptr) {
            *readStateMask = admission.readStateMask;
        }
    }
    return available;
}

QELBool PRESPsReaderQueue_newWriterInfo(PRESPsReaderQueue *self, PRESPsReaderQueueCommitResult *result,
                                        QELBool *newPhysicalWriter, PRESPsReaderQueueRemoteWriterQueue *writer,
                                        const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                        uint32_t *readStateMask, PRESReaderQueueQueryConditionChanges *changes,
                                        MIGRtpsWriterInfoList *writerInfoList)
{
    PRESPsReaderQueueCommitResult ignored;
    if (result == nullptr) {
        result = &ignored;
    }
    memset(result, 0, sizeof(*result));
    if (newPhysicalWriter != nullptr) {
        *newPhysicalWriter = QEL_FALSE;
    }
    const PRESPsReaderQueueProperty &p = self->property;
    if ((p.virtualWriterMode != 2 && p.reliability.acknowledgmentKind <= 0) || self->virtualWriterList == nullptr) {
        return QEL_FALSE;
    }
    PsVirtualWriterInfoContext context = {result, receptionTimestamp, now, changes};
    const PRESReaderQueueWriterInfoTarget target = {__func__,
                                                    self,
                                                    writer,
                                                    &writer->remoteWriterGuid,
                                                    &writer->virtualWriterGuid,
                                                    writer->virtualWriter,
                                                    self->virtualWriterList,
                                                    self->virtualReader,
                                                    PsVirtual_fullState(self),
                                                    p.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP,
                                                    p.reliability.acknowledgmentKind > 0,
                                                    &PsVirtual_writerInfoOps,
                                                    &context};
    const QELBool available = PRESReaderQueue_applyWriterInfo(&target, writerInfoList, newPhysicalWriter);
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return available;
}
