#include <stddef.h>
#include <string.h>

#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

QELBool PRESPsReaderQueueRemoteWriter_isZeroGuid(const MIGRtpsGuid &guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&guid, &zero, sizeof(zero)) == 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsReaderQueueRemoteWriter_sameTime(const QELNtpTime &left, const QELNtpTime &right)
{
    return left.sec == right.sec && left.frac == right.frac ? QEL_TRUE : QEL_FALSE;
}

/* The remote writer queues list their entries by the address of each entry's sequence number. */
PRESPsReaderQueueEntry *PRESPsReaderQueueRemoteWriter_entryOf(const REDASkiplistNode *node)
{
    return reinterpret_cast<PRESPsReaderQueueEntry *>(static_cast<char *>(node->userData) -
                                                      offsetof(PRESPsReaderQueueEntry, sequenceNumber));
}

/*
 * A writer's waiting entries in order of their numbers, and a batch's entries, which share its number, in the order of
 * their parts: keyed by the number alone, every part after the first of a batch was refused as already there.
 */
int PRESPsReaderQueueRemoteWriter_compareEntries(const void *left, const void *right)
{
    const PRESPsReaderQueueEntry *a = reinterpret_cast<const PRESPsReaderQueueEntry *>(
        static_cast<const char *>(left) - offsetof(PRESPsReaderQueueEntry, sequenceNumber));
    const PRESPsReaderQueueEntry *b = reinterpret_cast<const PRESPsReaderQueueEntry *>(
        static_cast<const char *>(right) - offsetof(PRESPsReaderQueueEntry, sequenceNumber));
    const int bySn = REDASequenceNumber_compare(&a->sequenceNumber, &b->sequenceNumber);
    if (bySn != 0) {
        return bySn;
    }
    return a->batchPartIndex == b->batchPartIndex ? 0 : (a->batchPartIndex < b->batchPartIndex ? -1 : 1);
}

PRESPsReaderQueueRemoteWriterQueue *PRESPsReaderQueueRemoteWriter_fromQueueNode(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESPsReaderQueueRemoteWriterQueue *>(
        reinterpret_cast<char *>(node) - offsetof(PRESPsReaderQueueRemoteWriterQueue, queueNode));
}

PRESReaderQueueVirtualWriter *
PRESPsReaderQueueRemoteWriter_assertVirtualWriter(PRESPsReaderQueue *self, const MIGRtpsGuid *guid, int32_t *failReason)
{
    int32_t reason = 0;
    PRESReaderQueueVirtualWriter *virtualWriter = PRESReaderQueueVirtualWriterList_assertVirtualWriter(
        self->virtualWriterList, self->virtualReader, &reason, guid, QEL_TRUE);
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual writer entry");
        if (failReason != nullptr) {
            *failReason = PRES_PS_READER_QUEUE_REASON_REFUSED;
        }
    }
    return virtualWriter;
}

void PRESPsReaderQueueRemoteWriter_assertPhysicalWriter(PRESPsReaderQueue *self,
                                                        PRESPsReaderQueueRemoteWriterQueue *writer,
                                                        PRESReaderQueueVirtualWriter *virtualWriter)
{
    int32_t reason = 0;
    QELBool existed = QEL_FALSE;
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
        virtualWriter, &reason, &existed, writer->noAppAckThroughWriter ? nullptr : &writer->appAck,
        &writer->remoteWriterGuid, writer->roleName, writer, self->property.reliability.kind, nullptr, nullptr,
        nullptr);
    if (physical == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "physical writer into virtual writer");
    } else if (physical->node.list == nullptr) {
        REDAInlineList_addNodeToBackEA(&writer->physicalWriterList, &physical->node);
    } else if (physical->node.list != &writer->physicalWriterList) {
        writer->physicalWriterListOwned = QEL_FALSE;
    }
}

/*
 * The queue's one instance loses its last active writer: it shows
 * NOT_ALIVE_NO_WRITERS through the not-alive marker, unread.
 */
QELBool PRESPsReaderQueueRemoteWriter_leaveInstance(PRESPsReaderQueue *self,
                                                    const PRESPsReaderQueueRemoteWriterQueue *writer, QELBool wasActive,
                                                    const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                    PRESReaderQueueQueryConditionChanges *changes)
{
    QELBool changed = QEL_FALSE;
    if (wasActive && --self->activeWriterCount == 0 &&
        self->instanceState == PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE) {
        /* Every condition's state follows the instance's, whether or not the marker is its first sample. */
        const int32_t slots = self->property.maxQueryConditionFilters < PRES_READER_QUEUE_MAX_QUERY_CONDITIONS
                                  ? self->property.maxQueryConditionFilters
                                  : PRES_READER_QUEUE_MAX_QUERY_CONDITIONS;
        uint32_t before[PRES_READER_QUEUE_MAX_QUERY_CONDITIONS] = {};
        for (int32_t slot = 0; slot < slots; ++slot) {
            const PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
            before[slot] = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                 self->instanceState, self->kind);
        }
        self->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
        self->stateChangeTime = *now;
        PRESPsReaderQueue_updateIndexManager(self);
        PRESPsReaderQueueNotAliveSample &marker = self->notAliveSample;
        marker.present = QEL_TRUE;
        marker.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
        marker.writerGuid = writer->remoteWriterGuid;
        marker.virtualWriterGuid = writer->virtualWriterGuid;
        marker.receptionTimestamp = *receptionTimestamp;
        marker.receptionTime = *now;
        marker.receptionSequenceNumber = self->changeEpoch;
        REDASequenceNumber_plusplus(&self->changeEpoch);
        if (self->virtualWriterList != nullptr &&
            self->property.presentation.accessScope >= PRES_READER_QUEUE_ACCESS_SCOPE_GROUP &&
            marker.groupSampleNode.node.list == nullptr) {
            /* Readers of the subscriber that follow its order see the instance go after its last sample. */
            PRESReaderQueueEntryList_add(&self->virtualWriterList->groupSamples, &marker.groupSampleNode);
        }
        ++self->unreadEntryCount;
        for (int32_t slot = 0; slot < slots; ++slot) {
            if ((self->installedQueryConditionMask & (1u << slot)) == 0) {
                continue;
            }
            PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
            ++s.notReadCount;
            const uint32_t after = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                         self->instanceState, self->kind);
            if (changes != nullptr && after != before[slot]) {
                changes->changedMask |= 1u << slot;
                changes->stateMasks[slot] = after;
            }
        }
        PRESPsReaderQueue_pruneAndUpdate(self, now, 0, QEL_TRUE, nullptr, PRES_PS_READER_QUEUE_PRUNE_NO_WRITERS,
                                         &self->property.autopurgeNoWriterSamplesDelay, QEL_FALSE, nullptr, changes);
        /* The time-based filter waits for none: the sample that brings the instance back is not too soon. */
        memset(&self->lastAdmittedTime, 0, sizeof(self->lastAdmittedTime));
        changed = QEL_TRUE;
    }
    if (self->property.ownershipKind == PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE &&
        memcmp(&self->ownerGuid, &writer->remoteWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
        if (self->hasDeadline) {
            PRESPsReaderQueue_updateOwner(self, QEL_FALSE);
        } else {
            memset(&self->ownerGuid, 0, sizeof(self->ownerGuid));
            memset(&self->ownerVirtualGuid, 0, sizeof(self->ownerVirtualGuid));
            self->ownerStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
        }
    }
    return changed;
}

} // namespace

PRESPsReaderQueueRemoteWriterQueue *
PRESPsReaderQueue_getRemoteWriterQueue(PRESPsReaderQueue *self, int32_t *failReason, REDASequenceNumber *firstSn,
                                       const PRESPsReaderQueueRemoteWriterSettings *settings, QELBool isTopicQueryQueue)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESPsReaderQueue_getRemoteWriterQueue");
    PRESPsReaderQueueRemoteWriterQueue *writer = nullptr;
    const PRESPsReaderQueueProperty &p = self->property;
    const REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    MIGRtpsGuid virtualGuid = PRESPsReaderQueueRemoteWriter_isZeroGuid(settings->virtualWriterGuid)
                                  ? settings->remoteWriterGuid
                                  : settings->virtualWriterGuid;
    MIGRtpsGuid secondGuid = PRESPsReaderQueueRemoteWriter_isZeroGuid(settings->secondVirtualWriterGuid)
                                 ? virtualGuid
                                 : settings->secondVirtualWriterGuid;
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    PRESReaderQueueVirtualWriter *secondVirtualWriter = nullptr;
    const size_t roleLength = settings->roleName == nullptr ? 0 : strlen(settings->roleName);
    if (!isTopicQueryQueue && self->maxRemoteWriters >= 0 && self->remoteWriterCount >= self->maxRemoteWriters) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "remoteWriters");
        if (failReason != nullptr) {
            *failReason = PRES_PS_READER_QUEUE_REASON_REFUSED;
        }
        goto done;
    }
    if (firstSn != nullptr) {
        *firstSn = unknown;
    }
    if (self->virtualWriterList != nullptr) {
        virtualWriter = PRESPsReaderQueueRemoteWriter_assertVirtualWriter(self, &virtualGuid, failReason);
        if (virtualWriter == nullptr) {
            goto done;
        }
        if (firstSn != nullptr && p.reliability.acknowledgmentKind <= 0) {
            *firstSn = virtualWriter->lastCommittedVirtualSn;
        }
        if (settings->serviceKind == 1) {
            PRESReaderQueueVirtualWriter_forceAvailable(virtualWriter);
        }
        if (settings->writerPresentation[0] == PRES_READER_QUEUE_ACCESS_SCOPE_GROUP && settings->serviceKind != 1 &&
            memcmp(&secondGuid, &virtualGuid, sizeof(virtualGuid)) != 0) {
            secondVirtualWriter = PRESPsReaderQueueRemoteWriter_assertVirtualWriter(self, &secondGuid, failReason);
            if (secondVirtualWriter == nullptr) {
                goto done;
            }
        }
    }
    writer =
        static_cast<PRESPsReaderQueueRemoteWriterQueue *>(REDAFastBufferPool_getBuffer(self->remoteWriterPool, -1));
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "remoteWriterQueue");
        if (failReason != nullptr) {
            *failReason = PRES_PS_READER_QUEUE_REASON_OUT_OF_MEMORY;
        }
        goto done;
    }
    memset(writer, 0, sizeof(*writer));
    if (!REDASkiplist_init(&writer->entryList, &self->entryListDescription,
                           PRESPsReaderQueueRemoteWriter_compareEntries, nullptr, 0, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_INIT_s, "remoteWriterQueue");
        REDAFastBufferPool_returnBuffer(self->remoteWriterPool, writer);
        writer = nullptr;
        if (failReason != nullptr) {
            *failReason = PRES_PS_READER_QUEUE_REASON_OUT_OF_MEMORY;
        }
        goto done;
    }
    if (roleLength > PRES_PS_READER_QUEUE_ROLE_NAME_INLINE_LENGTH) {
        if (QELOsapiHeap_allocateString(&writer->roleName, roleLength) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_NO_HEAP_STRING_d, (int)roleLength);
            REDASkiplist_finalize(&writer->entryList);
            REDAFastBufferPool_returnBuffer(self->remoteWriterPool, writer);
            writer = nullptr;
            if (failReason != nullptr) {
                *failReason = PRES_PS_READER_QUEUE_REASON_REFUSED;
            }
            goto done;
        }
    } else {
        writer->roleName = writer->roleNameInline;
    }
    if (roleLength > 0) {
        memcpy(writer->roleName, settings->roleName, roleLength + 1);
    }
    REDAInlineList_addNodeToBackEA(&self->remoteWriterQueues, &writer->queueNode);
    if (p.reliability.acknowledgmentKind > 0) {
        MIGRtpsAppAck_initialize(&writer->appAck, &writer->appAckList);
    }
    writer->remoteWriterGuid = settings->remoteWriterGuid;
    writer->virtualWriterGuid = virtualGuid;
    writer->virtualWriter = virtualWriter;
    writer->ownershipStrength = PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH;
    writer->isActive = QEL_TRUE;
    writer->firstRelevantSn.low = 1;
    writer->minCoherentSetSn = unknown;
    writer->lastCompleteCoherentSetSn = unknown;
    writer->lifespan = settings->lifespan;
    memcpy(writer->writerDurability, settings->writerDurability, sizeof(writer->writerDurability));
    writer->serviceKind = settings->serviceKind;
    memcpy(writer->writerPresentation, settings->writerPresentation, sizeof(writer->writerPresentation));
    if (writer->writerPresentation[0] == PRES_READER_QUEUE_ACCESS_SCOPE_GROUP && settings->serviceKind == 1) {
        writer->writerPresentation[0] = PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC;
    }
    writer->owner = self;
    writer->autopurgeVirtualGuid = settings->autopurgeVirtualGuid;
    writer->physicalWriterListOwned = QEL_TRUE;
    if (settings->lifespan.sec != QEL_NTP_TIME_SEC_MAX) {
        self->hasExpiringEntries = QEL_TRUE;
    }
    writer->queueListPrevious = self->remoteWriterQueueListTail;
    if (self->remoteWriterQueueListTail != nullptr) {
        self->remoteWriterQueueListTail->queueListNext = writer;
    } else {
        self->remoteWriterQueueListHead = writer;
    }
    self->remoteWriterQueueListTail = writer;
    writer->isTopicQueryQueue = isTopicQueryQueue;
    if (!isTopicQueryQueue) {
        ++self->remoteWriterCount;
    }
    if (self->cacheStatus != nullptr && self->cacheStatus->peakRemoteWriterCount < self->remoteWriterCount) {
        self->cacheStatus->peakRemoteWriterCount = self->remoteWriterCount;
    }
    ++self->activeWriterCount;
    for (PRESPsReaderQueueRemoteWriterQueue *other = self->remoteWriterQueueListHead; other != nullptr;
         other = other->queueListNext) {
        if (other != writer && !PRESPsReaderQueueRemoteWriter_sameTime(other->lifespan, writer->lifespan)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s,
                    "inconsistent lifespan between writers of the same instance");
            break;
        }
    }
    writer->noAppAckThroughWriter = p.reliability.kind == PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT ||
                                    (p.delegateReliability && (p.durability.kind == 2 || p.durability.kind == 3) &&
                                     p.durability.serviceKind != 1 && settings->serviceKind != 1);
    if (virtualWriter != nullptr && (p.virtualWriterMode == 2 || p.reliability.acknowledgmentKind > 0)) {
        PRESPsReaderQueueRemoteWriter_assertPhysicalWriter(self, writer, virtualWriter);
        if (secondVirtualWriter != nullptr) {
            PRESPsReaderQueueRemoteWriter_assertPhysicalWriter(self, writer, secondVirtualWriter);
        }
    }
done:
    QELOsapiHeap_leaveActivityContext(context);
    return writer;
}

PRESPsReaderQueueRemoteWriterQueue *PRESPsReaderQueue_findRemoteWriterQueue(const PRESPsReaderQueue *self,
                                                                            const MIGRtpsGuid *remoteWriterGuid)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->remoteWriterQueues); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESPsReaderQueueRemoteWriterQueue *writer = PRESPsReaderQueueRemoteWriter_fromQueueNode(node);
        if (REDAOrderedDataType_compareQuadUInt(&writer->remoteWriterGuid, remoteWriterGuid) == 0) {
            return writer;
        }
    }
    return nullptr;
}

void PRESPsReaderQueue_activateRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (writer->isActive) {
        return;
    }
    writer->isActive = QEL_TRUE;
    ++self->activeWriterCount;
    if (self->property.ownershipKind != PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE) {
        return;
    }
    writer->lostOwnership = QEL_FALSE;
    if (self->hasDeadline && PRESPsReaderQueue_isNewOwner(self, writer)) {
        self->ownerGuid = writer->remoteWriterGuid;
        self->ownerVirtualGuid = writer->virtualWriterGuid;
        self->ownerStrength = writer->ownershipStrength;
    }
}

QELBool PRESPsReaderQueue_inactivateRemoteWriterQueue(PRESPsReaderQueue *self,
                                                      PRESPsReaderQueueRemoteWriterQueue *writer,
                                                      uint32_t *readStateMask,
                                                      PRESReaderQueueQueryConditionChanges *changes,
                                                      const QELNtpTime *receptionTimestamp, const QELNtpTime *now)
{
    QELBool changed = QEL_FALSE;
    if (writer->isActive) {
        writer->isActive = QEL_FALSE;
        changed = PRESPsReaderQueueRemoteWriter_leaveInstance(self, writer, QEL_TRUE, receptionTimestamp, now, changes);
    }
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return changed;
}

QELBool PRESPsReaderQueue_returnRemoteWriterQueue(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                                                  uint32_t *readStateMask,
                                                  PRESReaderQueueQueryConditionChanges *changes,
                                                  const QELNtpTime *receptionTimestamp, const QELNtpTime *now)
{
    if (writer->queueListPrevious != nullptr) {
        writer->queueListPrevious->queueListNext = writer->queueListNext;
    } else {
        self->remoteWriterQueueListHead = writer->queueListNext;
    }
    if (writer->queueListNext != nullptr) {
        writer->queueListNext->queueListPrevious = writer->queueListPrevious;
    } else {
        self->remoteWriterQueueListTail = writer->queueListPrevious;
    }
    writer->queueListNext = nullptr;
    writer->queueListPrevious = nullptr;
    if (writer->appAckNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&writer->appAckNode);
    }
    /* Entries still waiting for their turn were never admitted: they leave no read state behind. */
    REDASkiplistNode *node;
    while ((node = REDASkiplist_getFirstNode(&writer->entryList)) != nullptr) {
        PRESPsReaderQueueEntry *entry = PRESPsReaderQueueRemoteWriter_entryOf(node);
        REDASkiplist_deleteNode(&writer->entryList, REDASkiplist_removeNodeEA(&writer->entryList, node->userData));
        const int32_t n = REDAInlineList_getSize(&entry->sampleList.list);
        writer->queuedSampleCount -= n;
        writer->sampleCount -= n;
        self->remoteWriterSampleCount -= n;
        PRESPsReaderQueue_returnQueueEntry(self, entry);
    }
    REDASkiplist_finalize(&writer->entryList);
    if (self->virtualWriterList != nullptr &&
        (self->property.virtualWriterMode == 2 || self->property.reliability.acknowledgmentKind > 0)) {
        /* Its own stream's record may be another queue's of the same writer: its copies there go all the same. */
        if (writer->virtualWriter != nullptr && writer->virtualQueueSampleCount > 0) {
            PRESPsReaderQueue_removeWriterFromVirtualSamples(self, writer, writer->virtualWriter);
        }
        /*
         * Nor is every record of a relayed stream (a group's, shared by the subscriber's readers) on this queue's
         * list when another queue of the same writer made it first: its copies waiting there are searched for in
         * every virtual writer, or they would be admitted through this queue once it is gone.
         */
        if (!writer->physicalWriterListOwned) {
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->virtualWriterList->virtualWriters);
                 node != nullptr && writer->virtualQueueSampleCount > 0; node = REDASkiplistNode_getNext(node)) {
                PRESReaderQueueVirtualWriter *virtualWriter = PRESReaderQueueVirtualWriter_fromNode(node);
                if (virtualWriter != writer->virtualWriter) {
                    PRESPsReaderQueue_removeWriterFromVirtualSamples(self, writer, virtualWriter);
                }
            }
        }
        for (REDAInlineListNode *physical = REDAInlineList_getFirst(&writer->physicalWriterList); physical != nullptr;
             physical = REDAInlineList_getFirst(&writer->physicalWriterList)) {
            PRESReaderQueuePhysicalWriter *record = reinterpret_cast<PRESReaderQueuePhysicalWriter *>(physical);
            REDAInlineList_removeNodeEA(physical);
            if (writer->virtualQueueSampleCount > 0) {
                PRESPsReaderQueue_removeWriterFromVirtualSamples(self, writer, record->virtualWriter);
            }
            PRESReaderQueueVirtualWriter *virtualWriter = record->virtualWriter;
            PRESReaderQueueVirtualWriter_removePhysicalWriter(virtualWriter, &writer->remoteWriterGuid);
            /* A writer an earlier release left to be purged may have lost its last physical writer here. */
            if (PRESReaderQueueVirtualWriter_isPurgeable(virtualWriter)) {
                PRESReaderQueueVirtualWriterList_purgeVirtualWriter(self->virtualWriterList, virtualWriter);
            }
        }
        if (writer->autopurgeVirtualGuid) {
            PRESReaderQueueVirtualWriter *virtualWriter =
                PRESReaderQueueVirtualWriterList_findVirtualWriter(self->virtualWriterList, &writer->virtualWriterGuid);
            if (virtualWriter != nullptr) {
                /* Held or loaned samples still name it: the last of them to go purges it. */
                virtualWriter->purgePending = QEL_TRUE;
                if (PRESReaderQueueVirtualWriter_isPurgeable(virtualWriter)) {
                    PRESReaderQueueVirtualWriterList_purgeVirtualWriter(self->virtualWriterList, virtualWriter);
                }
            }
        }
    }
    /*
     * What the writer's protocol still reserved room for (samples it was missing) goes with the writer:
     * left in the queue's count, it would take that room from every writer for good.
     */
    self->remoteWriterSampleCount -= writer->sampleCount;
    writer->sampleCount = 0;
    QELBool changed =
        PRESPsReaderQueueRemoteWriter_leaveInstance(self, writer, writer->isActive, receptionTimestamp, now, changes);
    REDAInlineList_removeNodeEA(&writer->queueNode);
    /* A queue the reader deletes itself is still listed by its matching record. */
    REDAInlineList_removeNodeEA(&writer->matchingNode);
    if (writer->roleName != nullptr && writer->roleName != writer->roleNameInline) {
        QELOsapiHeap_freeString(writer->roleName);
    }
    if (!writer->isTopicQueryQueue) {
        --self->remoteWriterCount;
    }
    REDAFastBufferPool_returnBuffer(self->remoteWriterPool, writer);
    if (readStateMask != nullptr) {
        *readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    }
    return changed;
}

QELBool PRESPsReaderQueue_returnAllRemoteWriterQueues(PRESPsReaderQueue *self)
{
    QELNtpTime now = {0, 0};
    if (self->participantClock != nullptr) {
        self->participantClock->getTime(self->participantClock, &now);
    }
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&self->remoteWriterQueues)) != nullptr) {
        PRESPsReaderQueue_returnRemoteWriterQueue(self, PRESPsReaderQueueRemoteWriter_fromQueueNode(node), nullptr,
                                                  nullptr, &now, &now);
    }
    return QEL_TRUE;
}
