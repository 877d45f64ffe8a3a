#include <string.h>

#include "event/Generator.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

PRESReaderQueueSample *PRESPsReaderQueueAdmit_first(PRESPsReaderQueueEntry *entry)
{
    return reinterpret_cast<PRESReaderQueueSample *>(REDAInlineList_getFirst(&entry->sampleList.list));
}

PRESReaderQueueSample *PRESPsReaderQueueAdmit_last(PRESPsReaderQueueEntry *entry)
{
    return reinterpret_cast<PRESReaderQueueSample *>(REDAInlineList_getLast(&entry->sampleList.list));
}

int32_t PRESPsReaderQueueAdmit_count(const PRESPsReaderQueueEntry *entry)
{
    return REDAInlineList_getSize(&entry->sampleList.list);
}

/* A sample the entry no longer carries: it leaves the entry and the writer's count. */
void PRESPsReaderQueueAdmit_discard(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                    PRESReaderQueueSample *sample)
{
    REDAInlineList_removeNodeEA(&sample->node);
    PRESPsReaderQueue_returnQueueSample(self, entry, sample);
    --self->remoteWriterSampleCount;
}

/*
 * The writers' last committed numbers move up to the entry's last sample. Numbers passed over are acknowledged
 * for the application: those before each sample still listed, or all of them when none will be presented.
 */
void PRESPsReaderQueueAdmit_advance(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                    PRESPsReaderQueueRemoteWriterQueue *writer, const REDASequenceNumber &writerSn,
                                    const REDASequenceNumber &virtualSn, bool presented)
{
    if (entry->virtualWriter != nullptr) {
        PRESPsReaderQueue_updateLastCommitedSn(entry->virtualWriter,
                                               writer != nullptr ? writer->virtualWriter : nullptr, self,
                                               presented ? entry : nullptr, &virtualSn, &writerSn);
    }
}

void PRESPsReaderQueueAdmit_dropEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    self->remoteWriterSampleCount -= PRESPsReaderQueueAdmit_count(entry);
    PRESPsReaderQueue_returnQueueEntry(self, entry);
}

/* Whether the writer's samples may enter at all, and which virtual writer they belong to. */
QELBool PRESPsReaderQueueAdmit_identify(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                        PRESPsReaderQueueRemoteWriterQueue *writer,
                                        PRESPsReaderQueueAdmission *admission)
{
    if (memcmp(&entry->originalVirtualWriterGuid, &writer->virtualWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
        PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, writer->virtualWriter);
        return QEL_TRUE;
    }
    if (entry->virtualWriter != nullptr) {
        return QEL_TRUE;
    }
    const PRESPsReaderQueueProperty &p = self->property;
    const QELBool fullState =
        p.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE || p.reliability.acknowledgmentKind > 0;
    int32_t reason = 0;
    PRESReaderQueueVirtualWriter_setReference(
        &entry->virtualWriter,
        PRESReaderQueueVirtualWriterList_assertVirtualWriter(self->virtualWriterList, self->virtualReader, &reason,
                                                             &entry->originalVirtualWriterGuid, fullState));
    if (entry->virtualWriter != nullptr && p.reliability.acknowledgmentKind > 0) {
        QELBool existed = QEL_FALSE;
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
            entry->virtualWriter, &reason, &existed, writer->noAppAckThroughWriter ? nullptr : &writer->appAck,
            &writer->remoteWriterGuid, writer->roleName, writer, p.reliability.kind, nullptr, nullptr, nullptr);
        if (physical == nullptr) {
            PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, nullptr);
        } else if (!existed && physical->node.list == nullptr) {
            REDAInlineList_addNodeToBackEA(&writer->physicalWriterList, &physical->node);
        }
    }
    if (entry->virtualWriter != nullptr) {
        return QEL_TRUE;
    }
    if (reason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES) {
        admission->lostCount += PRESPsReaderQueueAdmit_count(entry);
        admission->lostReason = PRES_PS_READER_QUEUE_REASON_VIRTUAL_WRITER_LIMIT;
        admission->rejectedCount += PRESPsReaderQueueAdmit_count(entry);
        admission->rejectedReason = PRES_PS_READER_QUEUE_REASON_VIRTUAL_WRITER_LIMIT;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "virtual writer");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual writer");
    }
    return QEL_FALSE;
}

/*
 * A duplicate that came through the writer's own stream: that stream's
 * durable read state must not fall behind. The copy still held takes the
 * identity and persists it when it is read; without such a copy (or when it
 * was read already, or holds all the identities it can) the stream is
 * persisted as read up to the duplicate at once.
 */
void PRESPsReaderQueueAdmit_persistDuplicate(PRESPsReaderQueue *self, const PRESPsReaderQueueEntry *entry,
                                             PRESReaderQueueVirtualWriter *own, const PRESReaderQueueSample *duplicate)
{
    PRESReaderQueueSample *held =
        PRESPsReaderQueue_findSampleByVirtualSn(self, &entry->originalVirtualWriterGuid, &duplicate->virtualSn);
    if (held != nullptr && !held->persisted && PRESPsReaderQueue_addFurtherIdentity(held, own, &duplicate->writerSn)) {
        return;
    }
    if (REDASequenceNumber_compare(&own->durableVirtualSn, &duplicate->writerSn) < 0) {
        own->durableVirtualSn = duplicate->writerSn;
    }
    if (!PRESReaderQueueVirtualReader_persistVirtualWriter(self->virtualReader, own, QEL_TRUE)) {
        QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(self->virtualReader), PRES_RQ_LOG_TEXT_s,
                "error persisting virtual wirter state");
    }
}

/*
 * Whether another writer of this reader delivers that virtual writer too, so that the virtual writer's committed
 * number may stand for samples this reader got through it. At GROUP scope the subscriber's readers share the group's
 * virtual writers and that number with them: a reader reading the same writer as this one commits its own copies,
 * which this reader has not seen. A reader of one writer cannot have had them through another; acknowledging readers
 * keep the shared number as it was.
 */
QELBool PRESPsReaderQueueAdmit_mayHaveDelivered(const PRESPsReaderQueue *self,
                                                const PRESPsReaderQueueRemoteWriterQueue *writer,
                                                PRESReaderQueueVirtualWriter *virtualWriter)
{
    if (self->property.presentation.accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_GROUP ||
        self->property.reliability.acknowledgmentKind > 0) {
        return QEL_TRUE;
    }
    for (const PRESPsReaderQueueRemoteWriterQueue *other = self->remoteWriterQueueListHead; other != nullptr;
         other = other->queueListNext) {
        /* Only a reader waiting for availability keeps a record of every writer of each virtual writer. */
        if (other != writer &&
            (self->property.virtualWriterMode != 2 ||
             PRESReaderQueueVirtualWriter_findPhysicalWriter(virtualWriter, &other->remoteWriterGuid) != nullptr)) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/*
 * Samples at or below what the virtual writer already committed were seen through another writer. Past that, while
 * the application's acknowledgements of the writer (restored with the reader's state) reach that far, a sample
 * already acknowledged was read before, through any writer.
 */
void PRESPsReaderQueueAdmit_dropDuplicates(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                           PRESPsReaderQueueRemoteWriterQueue *writer)
{
    PRESReaderQueueVirtualWriter *virtualWriter = entry->virtualWriter;
    PRESReaderQueueVirtualWriter *own = writer->virtualWriter;
    const REDASequenceNumber last =
        PRESPsReaderQueueAdmit_mayHaveDelivered(self, writer, virtualWriter) &&
                !PRESReaderQueueVirtualWriter_isGroupOfWriter(&virtualWriter->virtualGuid, &writer->remoteWriterGuid)
            ? virtualWriter->lastCommittedVirtualSn
            : REDASequenceNumber{0, 0};
    const QELBool appAck = self->property.reliability.acknowledgmentKind > 0;
    REDASequenceNumber firstUnacknowledged = virtualWriter->highestAcknowledgedVirtualSn;
    REDASequenceNumber_plusplus(&firstUnacknowledged);
    const QELBool gap = appAck && REDASequenceNumber_compare(&firstUnacknowledged, &last) > 0;
    const QELBool durable =
        self->property.reliability.acknowledgmentKind == PRES_READER_QUEUE_PROTOCOL_ACKNOWLEDGMENT &&
        self->virtualReader != nullptr && PRESReaderQueueVirtualReader_isOdbcEnabled(self->virtualReader);
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
        if (REDASequenceNumber_compare(&sample->virtualSn, &last) > 0) {
            if (!gap) {
                break;
            }
            if (!PRESReaderQueueVirtualWriter_isAcknowledged(virtualWriter, &sample->virtualSn)) {
                node = next;
                continue;
            }
        }
        if (own != nullptr) {
            if (durable && own != virtualWriter) {
                PRESPsReaderQueueAdmit_persistDuplicate(self, entry, own, sample);
            }
            const REDASequenceNumber former = own->lastCommittedVirtualSn;
            if (REDASequenceNumber_compare(&former, &sample->writerSn) < 0) {
                own->lastCommittedVirtualSn = sample->writerSn;
            }
            if (appAck && own != virtualWriter) {
                /* The writer's own stream is not held back by a sample the reader will not present again. */
                PRESPsReaderQueue_acknowledgeGap(self, own, former, sample->writerSn, QEL_TRUE,
                                                 "automatically acknowledge duplicate sample");
            }
        }
        PRESPsReaderQueueAdmit_discard(self, entry, sample);
        node = next;
    }
}

void PRESPsReaderQueueAdmit_countFilterDrops(PRESPsReaderQueue *self, int64_t samples, int64_t octets)
{
    if (self->cacheStatus == nullptr) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        self->cacheStatus->timeFilterDroppedSampleCount[i] += samples;
        self->cacheStatus->timeFilterDroppedSampleBytes[i] += octets;
    }
}

/*
 * The reader's content filter on an entry for this reader: samples without a verdict are judged on their
 * deserialized data, unless the filter judges serialized payloads here and did so when the sample was stored;
 * samples with a failing verdict go and are counted. The keyless queue keeps no verdict cache.
 */
void PRESPsReaderQueueAdmit_filterContent(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry)
{
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    if (filter == nullptr) {
        return;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
        PRESPsReaderQueue_judgeSample(self, sample);
        if (sample->filterResult == 2) {
            if (self->cacheStatus != nullptr) {
                for (int i = 0; i < 2; ++i) {
                    self->cacheStatus->contentFilterDroppedSampleCount[i] += 1;
                    self->cacheStatus->contentFilterDroppedSampleBytes[i] += sample->serializedSize;
                }
            }
            PRESPsReaderQueueAdmit_discard(self, entry, sample);
        }
        node = next;
    }
}

/* Whether the entry waited in its writer's entries before admission. */
QELBool PRESPsReaderQueueAdmit_hasWaited(const PRESPsReaderQueueEntry *entry)
{
    return PRESReaderQueue_isZeroTime(entry->arrivalTime) ? QEL_FALSE : QEL_TRUE;
}

} // namespace

void PRESPsReaderQueue_judgeSample(PRESPsReaderQueue *self, PRESReaderQueueSample *sample)
{
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    if (filter == nullptr || sample->filterResult != 0 || filter->evaluateSample == nullptr || !sample->hasData ||
        sample->data == nullptr ||
        (filter->evaluatesSerialized && filter->evaluate != nullptr && PRESPsReaderQueue_filtersSerializedI(self))) {
        return;
    }
    PRESFilterSampleInfo origin;
    PRESPsReaderQueue_fillSampleOriginI(&origin, sample);
    sample->filterResult = filter->evaluateSample(filter->filterData, sample->data, &origin) ? 1 : 2;
}

QELBool PRESPsReaderQueue_isTooSoon(const PRESPsReaderQueue *self, const MIGRtpsGuid *writer, const QELNtpTime *stamp,
                                    QELBool waited, const QELNtpTime *now)
{
    return PRESReaderQueue_isTooSoon(self->property.minimumSeparation, self->lastAdmittedTime, self->lastAdmitted,
                                     writer, stamp, waited, now);
}

void PRESPsReaderQueue_noteAdmitted(PRESPsReaderQueue *self, const MIGRtpsGuid *writer, const QELNtpTime *stamp,
                                    QELBool waited, const QELNtpTime *now)
{
    PRESReaderQueue_noteAdmitted(&self->lastAdmittedTime, &self->lastAdmitted, writer, stamp, waited, now);
}

/* The instance comes back to life: the not-alive marker goes and the generation counts move on. */
void PRESPsReaderQueue_revive(PRESPsReaderQueue *self, PRESReaderQueueQueryConditionChanges *changes)
{
    /* The conditions' states follow the instance's even where no count of theirs moves. */
    uint32_t before[PRES_READER_QUEUE_MAX_QUERY_CONDITIONS] = {};
    const int32_t slots = self->property.maxQueryConditionFilters < PRES_READER_QUEUE_MAX_QUERY_CONDITIONS
                              ? self->property.maxQueryConditionFilters
                              : PRES_READER_QUEUE_MAX_QUERY_CONDITIONS;
    for (int32_t slot = 0; slot < slots; ++slot) {
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
        before[slot] = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                             self->instanceState, self->kind);
    }
    if (self->notAliveSample.present) {
        PRESPsReaderQueue_removeNotAliveSample(self, changes);
    }
    if (self->instanceState == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS) {
        self->noWritersGenerationCount = PRESReaderQueue_nextGeneration(self->noWritersGenerationCount);
    } else if (self->instanceState == PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_DISPOSED) {
        self->disposedGenerationCount = PRESReaderQueue_nextGeneration(self->disposedGenerationCount);
    }
    self->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
    self->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    for (int32_t slot = 0; slot < slots && changes != nullptr; ++slot) {
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
        const uint32_t after = PRESReaderQueue_getConditionStateMask(s.readCount, s.notReadCount, self->viewState,
                                                                     self->instanceState, self->kind);
        if ((self->installedQueryConditionMask & (1u << slot)) != 0 && after != before[slot]) {
            changes->changedMask |= 1u << slot;
            changes->stateMasks[slot] = after;
        }
    }
}

QELBool PRESPsReaderQueue_addQueueEntryToPolled(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                                                PRESPsReaderQueueRemoteWriterQueue *writer,
                                                const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                                PRESPsReaderQueueAdmission *admission,
                                                PRESReaderQueueQueryConditionChanges *changes)
{
    const PRESPsReaderQueueProperty &p = self->property;
    PRESPsReaderQueueAdmission ignored;
    if (admission == nullptr) {
        admission = &ignored;
    }
    memset(admission, 0, sizeof(*admission));
    QELBool readable = QEL_FALSE;
    QELBool advance = QEL_TRUE;
    bool filtered = false; /* dropped by the time-based filter */
    REDASequenceNumber lastWriterSn = {0, 0};
    REDASequenceNumber lastVirtualSn = {0, 0};
    if (PRESPsReaderQueueAdmit_last(entry) != nullptr) {
        lastWriterSn = PRESPsReaderQueueAdmit_last(entry)->writerSn;
        lastVirtualSn = PRESPsReaderQueueAdmit_last(entry)->virtualSn;
    }
    if (entry->isOtherTopicQuery) {
        advance = QEL_FALSE;
        goto drop;
    }
    if (writer != nullptr && (p.durability.kind == 2 || p.durability.kind == 3) && !p.durability.directCommunication &&
        writer->serviceKind != 1) {
        goto drop;
    }
    if (writer != nullptr && self->virtualWriterList != nullptr) {
        if (!PRESPsReaderQueueAdmit_identify(self, entry, writer, admission)) {
            goto drop;
        }
        PRESPsReaderQueueAdmit_dropDuplicates(self, entry, writer);
        if (PRESPsReaderQueueAdmit_count(entry) == 0) {
            advance = QEL_FALSE;
            goto drop;
        }
    }
    {
        /* A keyless entry whose first sample owns no data says nothing the reader can see. */
        PRESReaderQueueSample *first = PRESPsReaderQueueAdmit_first(entry);
        if (first == nullptr || !first->hasData) {
            if (first != nullptr) {
                PRESPsReaderQueueAdmit_discard(self, entry, first);
            }
            if (PRESPsReaderQueueAdmit_count(entry) == 0) {
                goto drop;
            }
        }
    }
    if (p.filterOldSamples) {
        PRESReaderQueueSample *sample;
        while ((sample = PRESPsReaderQueueAdmit_first(entry)) != nullptr && sample->hasSourceTimestamp &&
               QELEvent_compareTime(&sample->sourceTimestamp, &self->lastSourceTimestamp) <= 0) {
            PRESPsReaderQueueAdmit_discard(self, entry, sample);
        }
        if (PRESPsReaderQueueAdmit_count(entry) == 0) {
            goto drop;
        }
    }
    if (p.ownershipKind == PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE && writer != nullptr) {
        /*
         * Writing the instance again, the writer is on time once more: a deadline it missed earlier must not keep it
         * out when the owner is chosen again, or a weaker writer would take over from it at the next owner's miss.
         */
        writer->lostOwnership = QEL_FALSE;
        const int32_t former = writer->ownershipStrength;
        writer->ownershipStrength = entry->ownershipStrength;
        if (memcmp(&self->ownerGuid, &writer->remoteWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
            if (former != writer->ownershipStrength) {
                if (writer->ownershipStrength < former && self->hasDeadline) {
                    PRESPsReaderQueue_updateOwner(self, QEL_FALSE);
                    if (memcmp(&self->ownerGuid, &writer->remoteWriterGuid, sizeof(MIGRtpsGuid)) != 0) {
                        goto drop;
                    }
                } else {
                    self->ownerStrength = writer->ownershipStrength;
                }
            }
        } else if (PRESPsReaderQueue_isNewOwner(self, writer)) {
            self->ownerGuid = writer->remoteWriterGuid;
            self->ownerVirtualGuid = writer->virtualWriterGuid;
            self->ownerStrength = writer->ownershipStrength;
        } else if (!p.virtualOwnership ||
                   memcmp(&entry->originalVirtualWriterGuid, &self->ownerVirtualGuid, sizeof(MIGRtpsGuid)) != 0) {
            goto drop;
        }
    }
    if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE) {
        /*
         * Every sample of a batch is judged, not only its first ones: the instance takes the batch's last stamp, so a
         * sample older than the one admitted after it would otherwise come in, as no keyed instance lets it.
         */
        REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            if (!sample->hasSourceTimestamp ||
                !PRESPsReaderQueue_checkSampleTime(self, sample, receptionTimestamp,
                                                   &p.destinationOrder.sourceTimestampTolerance)) {
                PRESPsReaderQueueAdmit_discard(self, entry, sample);
            }
            node = next;
        }
        if (PRESPsReaderQueueAdmit_count(entry) == 0) {
            goto drop;
        }
    }
    if (entry->isForThisReader) {
        PRESPsReaderQueueAdmit_filterContent(self, entry);
        if (PRESPsReaderQueueAdmit_count(entry) == 0) {
            goto drop;
        }
    }
    if (entry->isForThisReader && !PRESReaderQueue_isZeroTime(p.minimumSeparation)) {
        const PRESReaderQueueSample *first = PRESPsReaderQueueAdmit_first(entry);
        if (PRESPsReaderQueue_isTooSoon(self, &entry->remoteWriterGuid,
                                        first->hasSourceTimestamp ? &first->sourceTimestamp : nullptr,
                                        PRESPsReaderQueueAdmit_hasWaited(entry), now)) {
            int64_t octets = 0;
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
                 node = REDAInlineListNode_getNext(node)) {
                octets += reinterpret_cast<PRESReaderQueueSample *>(node)->serializedSize;
            }
            PRESPsReaderQueueAdmit_countFilterDrops(self, PRESPsReaderQueueAdmit_count(entry), octets);
            filtered = true;
            goto drop;
        }
        PRESReaderQueueSample *sample;
        while ((sample = PRESPsReaderQueueAdmit_last(entry)) != PRESPsReaderQueueAdmit_first(entry)) {
            PRESPsReaderQueueAdmit_countFilterDrops(self, 1, sample->serializedSize);
            PRESPsReaderQueueAdmit_discard(self, entry, sample);
        }
    }
    {
        const QELBool stateChanged = self->instanceState != PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
        if (stateChanged) {
            PRESPsReaderQueue_revive(self, changes);
        }
        if (self->hasIndexes) {
            const REDASequenceNumber former = entry->receptionSequenceNumber;
            entry->receptionSequenceNumber = self->changeEpoch;
            const QELBool indexed = PRESPsReaderQueue_addEntryToIndexManager(self, entry);
            entry->receptionSequenceNumber = former;
            if (!indexed) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "indexed entry");
                admission->lostCount += PRESPsReaderQueueAdmit_count(entry);
                admission->lostReason = PRES_PS_READER_QUEUE_REASON_INDEX;
                goto drop;
            }
            if (stateChanged) {
                PRESPsReaderQueue_updateIndexManager(self);
            }
        }
        const int32_t sampleCount = PRESPsReaderQueueAdmit_count(entry);
        entry->disposedGenerationCount = self->disposedGenerationCount;
        entry->noWritersGenerationCount = self->noWritersGenerationCount;
        entry->baseTime = *now;
        entry->receptionTimestamp = *receptionTimestamp;
        static const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
        entry->lifespan = writer != nullptr ? writer->lifespan : infinite;
        entry->expirationTime = QELEvent_addTimeSaturated(now, &entry->lifespan);
        entry->queuePrevious = self->entryListTail;
        entry->queueNext = nullptr;
        if (self->entryListTail != nullptr) {
            self->entryListTail->queueNext = entry;
        } else {
            self->entryListHead = entry;
        }
        self->entryListTail = entry;
        self->entrySampleCount += sampleCount;
        entry->isRemoved = QEL_FALSE;
        entry->receptionSequenceNumber = self->changeEpoch;
        entry->groupSampleNode.viewState = &self->viewState;
        entry->groupSampleNode.instanceState = &self->instanceState;
        PRESReaderQueueSample *first = PRESPsReaderQueueAdmit_first(entry);
        PRESPsReaderQueue_noteAdmitted(self, &entry->remoteWriterGuid,
                                       first->hasSourceTimestamp ? &first->sourceTimestamp : nullptr,
                                       PRESPsReaderQueueAdmit_hasWaited(entry), now);
        self->lastSampleTime = *now;
        /* The newest stamp the instance took is its last sample's, as a keyed instance keeps it. */
        const PRESReaderQueueSample *newest = PRESPsReaderQueueAdmit_last(entry);
        if (newest->hasSourceTimestamp) {
            self->lastSourceTimestamp = newest->sourceTimestamp;
            if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE &&
                self->virtualReader != nullptr && PRESReaderQueueVirtualReader_isOdbcEnabled(self->virtualReader)) {
                PRESReaderQueueVirtualReaderInstanceEntry instance;
                memset(&instance, 0, sizeof(instance));
                instance.keyHashLength = 16;
                instance.sourceTimestamp = self->lastSourceTimestamp;
                if (!PRESReaderQueueVirtualReader_persistInstanceEntry(self->virtualReader, &instance, QEL_TRUE)) {
                    QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(self->virtualReader),
                            PRES_RQ_LOG_FAILURE_s, "persist instance state");
                }
            }
        }
        self->lastSourceWriterGuid = entry->remoteWriterGuid;
        if (self->entryIterator == nullptr) {
            self->entryIterator = entry;
        }
        if (sampleCount > 0) {
            ++self->unreadEntryCount;
        }
        PRESPsReaderQueue_evaluateAdmittedEntry(self, entry, changes);
        if (p.history.kind == PRES_PS_READER_QUEUE_HISTORY_KEEP_LAST && self->entrySampleCount > p.history.depth) {
            PRESPsReaderQueue_takeOldestSamples(self, changes, self->entrySampleCount - p.history.depth, QEL_TRUE);
        }
        REDASequenceNumber_plusplus(&self->changeEpoch);
        readable = QEL_TRUE;
        if (stateChanged) {
            PRESPsReaderQueue_pruneAndUpdate(self, now, 0, QEL_TRUE, nullptr, PRES_PS_READER_QUEUE_PRUNE_ALIVE, nullptr,
                                             QEL_FALSE, nullptr, changes);
        }
        PRESPsReaderQueueAdmit_advance(self, entry, writer, lastWriterSn, lastVirtualSn, true);
        entry->autoAcknowledge = p.reliability.acknowledgmentKind > 0;
        admission->readStateMask = PRESPsReaderQueue_getReadStateMask(self);
        return readable;
    }
drop:
    if (advance) {
        /* What the time-based filter dropped is never presented: the writer must not wait for it. */
        PRESPsReaderQueueAdmit_advance(self, entry, writer, lastWriterSn, lastVirtualSn, !filtered);
    }
    PRESPsReaderQueueAdmit_dropEntry(self, entry);
    admission->readStateMask = PRESPsReaderQueue_getReadStateMask(self);
    return readable;
}
