#include <string.h>

#include "cdr/Stream.h"
#include "event/Generator.h"
#include "osapi/Heap.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriter.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* One admission: its inputs, what it learned so far and its outputs. */
struct PRESCstReaderCollatorAdmit {
    PRESCstReaderCollator *self;
    PRESCstReaderCollatorEntry *entry;
    PRESCstReaderCollatorRemoteWriterQueue *writer;
    const QELNtpTime *reception;
    const QELNtpTime *now;
    uint32_t *changes;
    PRESCstReaderCollatorAdmission *out;
    PRESCstReaderCollatorKeyedEntry *keyedEntry;
    PRESCstReaderCollatorInstanceEntry *instance;
    QELBool createdInstance;
    QELBool touchable; /* not consumed by ownership or an emptying content filter */
    /* The entry's last sample as admission found it: it may be discarded on the way. */
    REDASequenceNumber lastWriterSn;
    REDASequenceNumber lastVirtualSn;
    QELNtpTime lastStamp;
    QELBool hasLastStamp;
};

PRESCstReaderCollatorSample *PRESCstReaderCollatorAdmit_sampleOf(REDAInlineListNode *node)
{
    return reinterpret_cast<PRESCstReaderCollatorSample *>(node);
}

int32_t PRESCstReaderCollatorAdmit_count(const PRESCstReaderCollatorEntry *entry)
{
    return REDAInlineList_getSize(&entry->samples);
}

PRESCstReaderCollatorSample *PRESCstReaderCollatorAdmit_first(const PRESCstReaderCollatorEntry *entry)
{
    return PRESCstReaderCollatorAdmit_sampleOf(REDAInlineList_getFirst(&entry->samples));
}

PRESCstReaderCollatorSample *PRESCstReaderCollatorAdmit_last(const PRESCstReaderCollatorEntry *entry)
{
    return PRESCstReaderCollatorAdmit_sampleOf(REDAInlineList_getLast(&entry->samples));
}

const QELNtpTime *PRESCstReaderCollatorAdmit_stampOf(const PRESCstReaderCollatorSample *sample)
{
    return sample != nullptr && sample->hasSourceTimestamp ? &sample->sourceTimestamp : nullptr;
}

void PRESCstReaderCollatorAdmit_publish(PRESCstReaderCollator *self)
{
    self->currentSampleCount = self->cachedSampleCount;
}

/* A sample the entry no longer carries: back to the pool, out of the counts the entry was charged with. */
void PRESCstReaderCollatorAdmit_discard(PRESCstReaderCollatorAdmit &a, PRESCstReaderCollatorSample *sample)
{
    PRESCstReaderCollator *self = a.self;
    REDAInlineList_removeNodeEA(&sample->node);
    PRESCstReaderCollator_returnQueueSample(self, a.entry, sample);
    if (a.entry->countedAsSample) {
        --self->cachedSampleCount;
        PRESCstReaderCollatorAdmit_publish(self);
        --self->remoteWriterSampleCount;
    }
}

void PRESCstReaderCollatorAdmit_countDrops(int64_t *counts, int64_t *octets, int64_t samples, int64_t size)
{
    for (int i = 0; i < 2; ++i) {
        counts[i] += samples;
        octets[i] += size;
    }
}

int64_t PRESCstReaderCollatorAdmit_octets(const PRESCstReaderCollatorEntry *entry)
{
    int64_t octets = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr; node = node->next) {
        octets += reinterpret_cast<const PRESCstReaderCollatorSample *>(node)->serializedSize;
    }
    return octets;
}

/*
 * The virtual writer whose numbers the remote writer's own sequence numbers are for the entry: the one it announced,
 * unless the entry names the writer itself as its original writer while it announced another (one of redundant writers
 * naming its own changes, such as the disposals it sends as it goes). Such a change is the physical writer's alone and
 * takes none of the numbers of the virtual writer it shares: the other writers of that virtual writer give those to
 * their next samples.
 */
PRESReaderQueueVirtualWriter *PRESCstReaderCollatorAdmit_ownStream(const PRESCstReaderCollatorAdmit &a)
{
    const PRESCstReaderCollatorRemoteWriterQueue *writer = a.writer;
    if (writer == nullptr) {
        return nullptr;
    }
    if (MIGRtpsGuid_equals(&a.entry->originalWriterGuid, &writer->writerGuid) &&
        !MIGRtpsGuid_equals(&writer->writerGuid, &writer->virtualGuid)) {
        return a.entry->virtualWriter;
    }
    return writer->virtualWriter;
}

void PRESCstReaderCollatorAdmit_advance(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollatorEntry *entry = a.entry;
    if (entry->virtualWriter == nullptr) {
        return;
    }
    PRESCstReaderCollator_updateLastCommitedSn(
        &a.lastVirtualSn, entry->virtualWriter, a.self, entry, entry->instanceVirtualWriterEntry,
        PRESCstReaderCollatorAdmit_ownStream(a), entry->ownInstanceVirtualWriterEntry, &a.lastWriterSn);
}

void PRESCstReaderCollatorAdmit_removeWriter(PRESCstReaderCollatorAdmit &a, const QELNtpTime *sourceTimestamp)
{
    if (a.writer == nullptr || a.instance == nullptr) {
        return;
    }
    a.out->readable =
        PRESCstReaderCollator_removeRemoteWriterInstance(a.instance, a.self, a.writer, sourceTimestamp, a.reception,
                                                         a.now, &a.out->readStateMask, a.changes, a.entry->signature);
    if (!a.out->readable) {
        /* The removal may have taken the instance away. */
        a.instance = nullptr;
    }
}

QELBool PRESCstReaderCollatorAdmit_hasKeyHash(const PRESCstReaderCollatorEntry *entry)
{
    return entry->keyHash.kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE && entry->keyHash.length != 0;
}

/* Counted both lost and rejected, for the reasons given: the caller names the instance. */
void PRESCstReaderCollatorAdmit_refuse(PRESCstReaderCollatorAdmit &a, int32_t lostReason, int32_t rejectedReason)
{
    a.out->lost = QEL_TRUE;
    a.out->lostReason = lostReason;
    a.out->rejected = QEL_TRUE;
    a.out->rejectedReason = rejectedReason;
}

void PRESCstReaderCollatorAdmit_lostInstance(PRESCstReaderCollatorAdmit &a)
{
    const QELBool valid = PRESCstReaderCollatorAdmit_hasKeyHash(a.entry);
    PRESCstReaderCollatorAdmit_refuse(
        a, valid ? PRES_CST_READER_COLLATOR_LOST_INSTANCE : PRES_CST_READER_COLLATOR_LOST_INSTANCE_WITHOUT_KEY,
        valid ? PRES_CST_READER_COLLATOR_REJECTED_INSTANCE : PRES_CST_READER_COLLATOR_REJECTED_INSTANCE_WITHOUT_KEY);
    a.out->rejectedInstance = a.entry->keyHash;
}

void PRESCstReaderCollatorAdmit_instanceHandle(const PRESCstReaderCollatorAdmit &a,
                                               PRESCstReaderCollatorKeyHash *handle)
{
    PRESCstReaderCollator_copyPrimaryKeyHash(a.self, handle, a.instance->keyedEntry);
}

/*
 * Whether another writer of this reader delivers that virtual writer too, so that the virtual writer's committed
 * number may stand for samples this reader got through it. At GROUP scope the subscriber's readers share the group's
 * virtual writers and that number with them: a reader reading the same writer as this one commits its own copies,
 * which this reader has not seen. A reader of one writer cannot have had them through another; acknowledging readers
 * keep the shared number as it was.
 */
QELBool PRESCstReaderCollatorAdmit_mayHaveDelivered(const PRESCstReaderCollator *self,
                                                    const PRESCstReaderCollatorRemoteWriterQueue *writer,
                                                    PRESReaderQueueVirtualWriter *virtualWriter)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    if (p.presentation.accessScope < PRES_READER_QUEUE_ACCESS_SCOPE_GROUP || p.reliability.acknowledgmentKind > 0) {
        return QEL_TRUE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->remoteWriterQueues); node != nullptr;
         node = node->next) {
        const auto *other = static_cast<const PRESCstReaderCollatorRemoteWriterQueue *>(
            reinterpret_cast<PRESReaderQueueNodeWithOwner *>(node)->owner);
        /* Only a reader waiting for availability keeps a record of every writer of each virtual writer. */
        if (other != writer && (p.virtualWriterMode != 2 ||
                                PRESReaderQueueVirtualWriter_findPhysicalWriter(virtualWriter, &other->writerGuid))) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/*
 * Whether every sample of an entry with data fails the reader's content filter, judged without an instance (the
 * drops counted): such an entry needs none, and a reader short of instances takes nothing from it.
 */
QELBool PRESCstReaderCollatorAdmit_failsContentFilter(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    if (self->contentFilter == nullptr || !a.entry->hasData) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&a.entry->samples); node != nullptr; node = node->next) {
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
        PRESCstReaderCollator_judgeSample(self, nullptr, sample);
        if (sample->contentFilterResult != 2) {
            return QEL_FALSE;
        }
    }
    PRESCstReaderCollatorAdmit_countDrops(self->contentFilterDroppedSampleCount, self->contentFilterDroppedSampleBytes,
                                          PRESCstReaderCollatorAdmit_count(a.entry),
                                          PRESCstReaderCollatorAdmit_octets(a.entry));
    return QEL_TRUE;
}

/* The entry's virtual writer and the number below which its samples were delivered already; false: consumed. */
QELBool PRESCstReaderCollatorAdmit_identify(PRESCstReaderCollatorAdmit &a, REDASequenceNumber *delivered)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorRemoteWriterQueue *writer = a.writer;
    const PRESCstReaderCollatorProperty &p = self->property;
    QELBool existed = QEL_FALSE;
    a.keyedEntry =
        PRESCstReaderCollator_assertInstance(nullptr, a.now, self, &existed, nullptr, entry, nullptr, QEL_FALSE);
    if (a.keyedEntry == nullptr) {
        if (PRESCstReaderCollatorAdmit_failsContentFilter(a)) {
            return QEL_FALSE;
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "instance");
        PRESCstReaderCollatorAdmit_lostInstance(a);
        return QEL_FALSE;
    }
    a.createdInstance = existed ? QEL_FALSE : QEL_TRUE;
    const QELBool fullState =
        p.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE || p.reliability.acknowledgmentKind > 0;
    if (MIGRtpsGuid_equals(&entry->originalWriterGuid, &writer->virtualGuid)) {
        PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, writer->virtualWriter);
    } else if (entry->virtualWriter == nullptr) {
        int32_t reason = 0;
        PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter,
                                                  PRESReaderQueueVirtualWriterList_assertVirtualWriter(
                                                      self->virtualWriterList,
                                                      static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader),
                                                      &reason, &entry->originalWriterGuid, fullState));
        if (entry->virtualWriter != nullptr && p.reliability.acknowledgmentKind > 0) {
            QELBool known = QEL_FALSE;
            PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
                entry->virtualWriter, &reason, &known, writer->excludedFromAppAck ? nullptr : &writer->appAckState,
                &writer->writerGuid, writer->roleName, writer, writer->reliability.kind,
                reinterpret_cast<void *>(static_cast<intptr_t>(writer->writerInfoKind)), &writer->firstRelevantSn,
                nullptr);
            if (physical == nullptr) {
                PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, nullptr);
            } else {
                physical->isKeyedQueue = QEL_TRUE;
                if (!known && physical->node.list == nullptr) {
                    REDAInlineList_addNodeToBackEA(&writer->physicalWriterEntries, &physical->node);
                }
            }
        }
        if (entry->virtualWriter == nullptr) {
            if (reason == PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES) {
                PRESCstReaderCollatorAdmit_refuse(a, PRES_CST_READER_COLLATOR_LOST_VIRTUAL_WRITER,
                                                  PRES_CST_READER_COLLATOR_REJECTED_VIRTUAL_WRITER);
                a.out->rejectedInstance = entry->keyHash;
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "virtual writer");
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "virtual writer");
            }
            return QEL_FALSE;
        }
    }
    if (fullState) {
        entry->instanceVirtualWriterEntry = nullptr;
        *delivered = {0, 0};
        if (PRESCstReaderCollatorAdmit_mayHaveDelivered(self, writer, entry->virtualWriter) &&
            !PRESReaderQueueVirtualWriter_isGroupOfWriter(&entry->originalWriterGuid, &writer->writerGuid)) {
            *delivered = entry->virtualWriter->lastCommittedVirtualSn;
        }
        return QEL_TRUE;
    }
    int32_t reason = 0;
    entry->instanceVirtualWriterEntry =
        PRESCstReaderCollator_getInstanceVirtualWriterEntry(self, &reason, a.keyedEntry, entry->virtualWriter);
    PRESReaderQueueVirtualWriter *own = PRESCstReaderCollatorAdmit_ownStream(a);
    entry->ownInstanceVirtualWriterEntry =
        entry->virtualWriter == own || own == nullptr
            ? entry->instanceVirtualWriterEntry
            : PRESCstReaderCollator_getInstanceVirtualWriterEntry(self, &reason, a.keyedEntry, own);
    if ((entry->instanceVirtualWriterEntry == nullptr || entry->ownInstanceVirtualWriterEntry == nullptr) &&
        reason == PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_RESOURCES) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ASSERT_s, "instance virtual writer entry");
        return QEL_FALSE;
    }
    *delivered = {0, 0};
    if (entry->instanceVirtualWriterEntry != nullptr &&
        !PRESReaderQueueVirtualWriter_isGroupOfWriter(&entry->originalWriterGuid, &writer->writerGuid)) {
        *delivered = entry->instanceVirtualWriterEntry->lastCommittedVirtualSn;
    }
    return QEL_TRUE;
}

/*
 * A duplicate that came through the writer's own stream: that stream's
 * durable read state must not fall behind. The copy still held takes the
 * identity and persists it when it is read; without such a copy (or when it
 * was read already, or holds all the identities it can) the stream is
 * persisted as read up to the duplicate at once.
 */
void PRESCstReaderCollatorAdmit_persistDuplicate(PRESCstReaderCollatorAdmit &a,
                                                 const PRESCstReaderCollatorSample *duplicate)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESReaderQueueVirtualWriter *own = PRESCstReaderCollatorAdmit_ownStream(a);
    PRESCstReaderCollatorSample *held =
        PRESCstReaderCollator_findSampleByVirtualIdentity(self, &entry->originalWriterGuid, &duplicate->virtualSn);
    if (held != nullptr && !held->persisted &&
        PRESCstReaderCollator_addFurtherIdentity(held, own, entry->ownInstanceVirtualWriterEntry, &duplicate->sn)) {
        return;
    }
    if (REDASequenceNumber_compare(&own->durableVirtualSn, &duplicate->sn) < 0) {
        own->durableVirtualSn = duplicate->sn;
    }
    memcpy(own->instanceKeyHash, entry->keyHash.value, sizeof(own->instanceKeyHash));
    own->instanceKeyHashLength = entry->keyHash.length;
    if (entry->ownInstanceVirtualWriterEntry != nullptr) {
        entry->ownInstanceVirtualWriterEntry->durableVirtualSn = duplicate->sn;
    }
    if (!PRESReaderQueueVirtualReader_persistVirtualWriter(
            static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader), own, QEL_TRUE)) {
        QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(
                    static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader)),
                PRES_RQ_LOG_TEXT_s, "error persisting virtual wirter state");
    }
}

/* Samples a redundant writer delivered already go; the remote writer's own numbers still move past them. */
void PRESCstReaderCollatorAdmit_dropDuplicates(PRESCstReaderCollatorAdmit &a, const REDASequenceNumber &delivered)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESReaderQueueVirtualWriter *virtualWriter = entry->virtualWriter;
    PRESReaderQueueVirtualWriter *own = PRESCstReaderCollatorAdmit_ownStream(a);
    const PRESCstReaderCollatorProperty &p = self->property;
    const QELBool appAck = p.reliability.acknowledgmentKind > 0;
    REDASequenceNumber firstUnacknowledged = virtualWriter->highestAcknowledgedVirtualSn;
    REDASequenceNumber_plusplus(&firstUnacknowledged);
    const QELBool gap = appAck && REDASequenceNumber_compare(&firstUnacknowledged, &delivered) > 0;
    const QELBool bookkeeping = p.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE ||
                                entry->ownInstanceVirtualWriterEntry != nullptr || appAck;
    PRESReaderQueueVirtualReader *reader = static_cast<PRESReaderQueueVirtualReader *>(self->virtualReader);
    const QELBool durable = !appAck && reader != nullptr && PRESReaderQueueVirtualReader_isOdbcEnabled(reader);
    REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
        if (REDASequenceNumber_compare(&sample->virtualSn, &delivered) > 0) {
            if (!gap) {
                break;
            }
            if (!PRESReaderQueueVirtualWriter_isAcknowledged(virtualWriter, &sample->virtualSn)) {
                node = next;
                continue;
            }
        }
        if (bookkeeping && own != nullptr) {
            if (durable && own != virtualWriter) {
                PRESCstReaderCollatorAdmit_persistDuplicate(a, sample);
            }
            const REDASequenceNumber former = own->lastCommittedVirtualSn;
            if (REDASequenceNumber_compare(&former, &sample->sn) < 0) {
                own->lastCommittedVirtualSn = sample->sn;
            }
            if (appAck && own != virtualWriter) {
                REDASequenceNumber first = former;
                REDASequenceNumber_plusplus(&first);
                if (REDASequenceNumber_compare(&first, &sample->sn) <= 0 &&
                    !PRESCstReaderCollator_acknowledgeVirtualSamples(self, own, &own->virtualGuid, &first, &sample->sn,
                                                                     nullptr)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge duplicate sample");
                }
            }
        }
        PRESCstReaderCollatorAdmit_discard(a, sample);
        node = next;
    }
}

void PRESCstReaderCollatorAdmit_persistInstance(PRESCstReaderCollatorAdmit &a)
{
    PRESReaderQueueVirtualReader *reader = PRESCstReaderCollator_instanceStateReader(a.self);
    if (reader == nullptr) {
        return;
    }
    PRESReaderQueueVirtualReaderInstanceEntry stored;
    PRESCstReaderCollator_instanceStateRecord(&stored, a.keyedEntry);
    if (!PRESReaderQueueVirtualReader_persistInstanceEntry(reader, &stored, QEL_TRUE)) {
        QEL_LOG(PRESReaderQueueVirtualReader_persistFailureLevel(reader), PRES_RQ_LOG_FAILURE_s,
                "persist instance state");
    }
}

/* Whether ownership lets the entry through; the owner may change to the entry's writer. */
QELBool PRESCstReaderCollatorAdmit_owns(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    PRESCstReaderCollatorRemoteWriterQueue *writer = a.writer;
    if (writer == nullptr) {
        return MIGRtpsGuid_isZero(&instance->ownerGuid);
    }
    if (MIGRtpsGuid_equals(&instance->ownerGuid, &writer->writerGuid)) {
        if (!a.self->hasDeadline) {
            instance->ownerStrength = writer->ownershipStrength;
        }
        return QEL_TRUE;
    }
    if (PRESCstReaderCollator_compareOwnership(writer, instance)) {
        instance->ownerGuid = writer->writerGuid;
        instance->ownerVirtualGuid = writer->virtualGuid;
        instance->ownerStrength = writer->ownershipStrength;
        return QEL_TRUE;
    }
    return a.self->property.virtualOwnership &&
                   MIGRtpsGuid_equals(&a.entry->originalWriterGuid, &instance->ownerVirtualGuid)
               ? QEL_TRUE
               : QEL_FALSE;
}

/* Destination order keeps the samples whose source time is in order; false when none is left. */
QELBool PRESCstReaderCollatorAdmit_inOrder(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    REDAInlineListNode *node = REDAInlineList_getFirst(&a.entry->samples);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
        const QELBool passes =
            sample->hasSourceTimestamp &&
            (self->property.destinationOrder.scope == 0
                 ? PRESCstReaderCollator_acceptInstanceBySourceTimestamp(self, a.instance, a.entry,
                                                                         &sample->sourceTimestamp, a.reception)
                 : PRESCstReaderCollator_acceptBySourceTimestamp(self, a.entry, &sample->sourceTimestamp, a.reception));
        if (!passes) {
            PRESCstReaderCollatorAdmit_discard(a, sample);
        }
        node = next;
    }
    return PRESCstReaderCollatorAdmit_count(a.entry) > 0;
}

/* The reader's content filter: samples with a failing verdict go and are counted. */
void PRESCstReaderCollatorAdmit_filterContent(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    if (self->contentFilter == nullptr) {
        return;
    }
    PRESCstReaderCollatorKeyedEntry *keyedEntry = a.instance->keyedEntry;
    const QELBool cached = self->contentFilterCaching && keyedEntry->contentFilterResult != 0 &&
                           keyedEntry->contentFilterGeneration == (uint32_t)self->contentFilterEpoch;
    REDAInlineListNode *node = REDAInlineList_getFirst(&a.entry->samples);
    while (node != nullptr) {
        REDAInlineListNode *next = node->next;
        PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
        if (sample->contentFilterResult == 0 && cached) {
            sample->contentFilterResult = keyedEntry->contentFilterResult;
        }
        PRESCstReaderCollator_judgeSample(self, keyedEntry, sample);
        if (sample->contentFilterResult == 2) {
            PRESCstReaderCollatorAdmit_countDrops(self->contentFilterDroppedSampleCount,
                                                  self->contentFilterDroppedSampleBytes, 1, sample->serializedSize);
            PRESCstReaderCollatorAdmit_discard(a, sample);
        }
        node = next;
    }
}

/* The time-based filter; false when the whole entry came too early. */
QELBool PRESCstReaderCollatorAdmit_separated(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    if (PRESReaderQueue_isZeroTime(self->property.minimumSeparation)) {
        return QEL_TRUE;
    }
    if (PRESCstReaderCollator_isTooSoon(self, a.instance, &a.entry->writerGuid,
                                        PRESCstReaderCollatorAdmit_stampOf(PRESCstReaderCollatorAdmit_first(a.entry)),
                                        PRESCstReaderCollator_hasWaited(a.entry), a.now)) {
        PRESCstReaderCollatorAdmit_countDrops(self->timeFilterDroppedSampleCount, self->timeFilterDroppedSampleBytes,
                                              PRESCstReaderCollatorAdmit_count(a.entry),
                                              PRESCstReaderCollatorAdmit_octets(a.entry));
        return QEL_FALSE;
    }
    PRESCstReaderCollatorSample *sample;
    while ((sample = PRESCstReaderCollatorAdmit_last(a.entry)) != PRESCstReaderCollatorAdmit_first(a.entry)) {
        PRESCstReaderCollatorAdmit_countDrops(self->timeFilterDroppedSampleCount, self->timeFilterDroppedSampleBytes, 1,
                                              sample->serializedSize);
        PRESCstReaderCollatorAdmit_discard(a, sample);
    }
    return QEL_TRUE;
}

/* An older entry that KEEP_LAST emptied leaves every list; it goes back unless on loan. */
void PRESCstReaderCollatorAdmit_dropEmptied(PRESCstReaderCollatorAdmit &a, PRESCstReaderCollatorEntry *older)
{
    PRESCstReaderCollator_unlinkPolledEntry(a.self, older, a.changes);
    if (older->loanCount == 0) {
        PRESCstReaderCollator_returnCollatorEntry(a.self, older);
    }
}

/* KEEP_LAST: the instance's oldest samples make room for the entry's, then the entry's own first ones go. */
void PRESCstReaderCollatorAdmit_replace(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    const PRESCstReaderCollatorProperty &p = self->property;
    int32_t n = PRESCstReaderCollatorAdmit_count(a.entry) + a.instance->historyCount;
    if (p.history.kind != 0 || n <= p.history.depth) {
        return;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&a.instance->entries);
    while (node != nullptr && n > p.history.depth) {
        REDAInlineListNode *nextEntry = node->next;
        PRESCstReaderCollatorEntry *older = reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
        if (older->hasData) {
            REDAInlineListNode *sampleNode = REDAInlineList_getFirst(&older->samples);
            while (sampleNode != nullptr && n > p.history.depth) {
                REDAInlineListNode *nextSample = sampleNode->next;
                PRESCstReaderCollator_dropPolledSample(self, older, PRESCstReaderCollatorAdmit_sampleOf(sampleNode),
                                                       a.changes);
                --n;
                sampleNode = nextSample;
            }
            if (PRESCstReaderCollatorAdmit_count(older) == 0) {
                PRESCstReaderCollatorAdmit_dropEmptied(a, older);
            }
        }
        node = nextEntry;
    }
    PRESCstReaderCollatorSample *own;
    while (n > p.history.depth && (own = PRESCstReaderCollatorAdmit_first(a.entry)) != nullptr) {
        PRESCstReaderCollatorAdmit_discard(a, own);
        --n;
    }
}

/* The instance comes back to life: its not-alive entry goes, its generation moves on, its counts to NEW, ALIVE. */
void PRESCstReaderCollatorAdmit_revive(PRESCstReaderCollatorAdmit &a, const char *transition)
{
    PRESCstReaderCollator_reviveInstance(a.self, a.instance, a.changes, transition);
}

/* The entry joins its instance's entries; false after filling the outputs. */
QELBool PRESCstReaderCollatorAdmit_join(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator *self = a.self;
    const QELBool checkLimit = a.entry->hasData && (a.writer == nullptr || !a.writer->leaving);
    int32_t reason = 0;
    if (PRESCstReaderCollator_addEntryToInstance(&a.entry->instanceEntryNode, self, a.instance, &reason, checkLimit) !=
        nullptr) {
        return QEL_TRUE;
    }
    const int32_t limit = self->property.maxSamplesPerInstance;
    const int32_t incoming = a.entry->countedAsSample ? PRESCstReaderCollatorAdmit_count(a.entry) : 1;
    const int32_t wanted = limit >= 0 && a.instance->sampleCount >= 0 ? a.instance->sampleCount + incoming - limit : 1;
    if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT && a.writer != nullptr &&
        PRESCstReaderCollator_pruneByInstance(self, a.instance, a.now, a.changes, wanted > 1 ? wanted : 1) &&
        PRESCstReaderCollator_addEntryToInstance(&a.entry->instanceEntryNode, self, a.instance, &reason, checkLimit) !=
            nullptr) {
        return QEL_TRUE;
    }
    if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ADD_s, "keyed entry");
        a.out->failureKind = PRES_CST_READER_COLLATOR_ADMISSION_LIMIT;
        a.out->rejected = QEL_TRUE;
        a.out->rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE;
        PRESCstReaderCollatorAdmit_instanceHandle(a, &a.out->rejectedInstance);
        self->commitRetryPending = QEL_TRUE;
        if (a.writer != nullptr) {
            a.writer->commitRetryPending = QEL_TRUE;
        }
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "keyed entry");
        a.out->failureKind = PRES_CST_READER_COLLATOR_ADMISSION_ERROR;
    }
    return QEL_FALSE;
}

/* The entry's samples counted in its instance beyond the one addEntryToInstance counts. */
void PRESCstReaderCollatorAdmit_countInInstance(PRESCstReaderCollatorAdmit &a, int32_t sign)
{
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    const int32_t n = PRESCstReaderCollatorAdmit_count(entry);
    instance->entryCount += sign * (n - 1);
    if (entry->countedAsSample) {
        instance->sampleCount += sign * (n - 1);
        if (entry->hasData) {
            instance->historyCount += sign * n;
        }
    }
}

/* The entry could not enter the indexes: it leaves its instance again. */
void PRESCstReaderCollatorAdmit_leaveInstance(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    PRESCstReaderCollatorAdmit_countInInstance(a, -1);
    --instance->entryCount;
    if (entry->countedAsSample) {
        --instance->sampleCount;
    }
    if (instance->firstNotReadEntry == entry) {
        instance->firstNotReadEntry = reinterpret_cast<PRESCstReaderCollatorEntry *>(entry->instanceEntryNode.next);
    }
    REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
    if (REDAInlineList_getSize(&instance->entries) == 0) {
        REDAInlineList_removeNodeEA(&instance->node);
    }
    if (!entry->hasData && instance->lastEntry == entry) {
        instance->lastEntry = nullptr;
    }
    entry->instanceEntry = nullptr;
}

/* The entry becomes readable: the polled list, the instance's times and the read-state counts. */
void PRESCstReaderCollatorAdmit_append(PRESCstReaderCollatorAdmit &a, QELBool stateChanged)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    entry->disposedGenerationCount = instance->disposedGenerationCount;
    entry->noWritersGenerationCount = instance->noWritersGenerationCount;
    entry->baseTime = *a.now;
    entry->secondTimestamp = *a.now;
    entry->receptionTimestamp = *a.reception;
    if (!entry->hasData) {
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(self, instance, instance->viewState,
                                                                    PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED,
                                                                    a.changes, "addCollatorEntryToPolled ->DISPOSED");
        instance->stateChangeTime = *a.now;
        instance->lastEntry = entry;
        if (entry->countedAsSample) {
            entry->countedAsSample = QEL_FALSE;
            --instance->sampleCount;
            --self->cachedSampleCount;
            PRESCstReaderCollatorAdmit_publish(self);
            --self->remoteWriterSampleCount;
        }
        memset(&instance->lastAcceptedTime, 0, sizeof(instance->lastAcceptedTime));
        entry->expirationTime = infinite;
    } else {
        PRESCstReaderCollator_noteAccepted(instance, &entry->writerGuid,
                                           PRESCstReaderCollatorAdmit_stampOf(PRESCstReaderCollatorAdmit_last(entry)),
                                           PRESCstReaderCollator_hasWaited(entry), a.now);
        instance->lastSampleTime = *a.now;
        if (a.writer != nullptr && !PRESReaderQueue_isInfiniteTime(a.writer->lifespan)) {
            entry->lifespan = a.writer->lifespan;
        } else if (PRESReaderQueue_isZeroTime(entry->lifespan)) {
            entry->lifespan = infinite;
        }
        entry->expirationTime =
            PRESReaderQueue_isInfiniteTime(entry->lifespan) || PRESReaderQueue_isInfiniteTime(*a.now)
                ? infinite
                : QELEvent_addTimeSaturated(a.now, &entry->lifespan);
    }
    PRESCstReaderCollator_linkPolledEntry(self, entry, instance);
    const PRESCstReaderCollatorSample *last = PRESCstReaderCollatorAdmit_last(entry);
    if (last != nullptr && last->hasSourceTimestamp) {
        PRESCstReaderCollatorAdmit_persistInstance(a);
    }
    if (stateChanged) {
        PRESCstReaderCollator_updateIndexManager(instance, self);
    }
    PRESCstReaderCollator_incrementReadConditionNotReadCount(self, entry);
}

void PRESCstReaderCollatorAdmit_evaluateQueryConditions(PRESCstReaderCollatorAdmit &a)
{
    PRESCstReaderCollator_evaluateEntryForQueryConditions(a.self, a.entry, a.changes, "addCollatorEntryToPolled");
}

/* Admission's exit: an instance this admission created and nothing kept goes again. */
QELBool PRESCstReaderCollatorAdmit_exit(PRESCstReaderCollatorAdmit &a, QELBool result)
{
    PRESCstReaderCollator *self = a.self;
    if (a.createdInstance) {
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &a.entry->keyHash);
        PRESCstReaderCollatorInstanceEntry *instance = keyedEntry != nullptr ? keyedEntry->instanceEntry : nullptr;
        const QELBool unused = instance == nullptr ||
                               (REDAInlineList_getSize(&instance->entries) == 0 && instance->entryCount == 0) ||
                               (a.writer == nullptr && !a.out->readable);
        if (keyedEntry != nullptr && (unused || self->instanceRemovalPending)) {
            const int32_t total = PRESCstReaderCollatorProperty_getMaxTotalInstances(&self->property);
            const QELBool full = unused ? !self->property.keepMinimumStateForInstances
                                        : total >= 0 && self->instanceList->nodeCount >= (int64_t)total + 1;
            if (!PRESCstReaderCollator_removeInstance(self, keyedEntry, full)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "instance");
                a.out->failureKind = PRES_CST_READER_COLLATOR_ADMISSION_ERROR;
                result = QEL_FALSE;
            }
            a.instance = nullptr;
        }
    }
    self->instanceRemovalPending = QEL_FALSE;
    if (result && self->property.replaceAliveInstances && a.touchable) {
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &a.entry->keyHash);
        if (keyedEntry != nullptr && keyedEntry->instanceEntry != nullptr &&
            (REDAInlineList_getSize(&keyedEntry->instanceEntry->entries) > 0 || a.writer != nullptr ||
             a.out->readable)) {
            PRESCstReaderCollator_touchAliveInstance(self, keyedEntry);
        }
    }
    a.out->readStateMask = self->readStateMask;
    return result;
}

QELBool PRESCstReaderCollatorAdmit_consume(PRESCstReaderCollatorAdmit &a, QELBool advance)
{
    a.out->consumed = QEL_TRUE;
    if (advance) {
        PRESCstReaderCollatorAdmit_advance(a);
    }
    return PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
}

/* An entry with data that is not shown: its status still applies to the instance. */
QELBool PRESCstReaderCollatorAdmit_consumeApplyingStatus(PRESCstReaderCollatorAdmit &a)
{
    if (a.entry->instanceStateChange != 0) {
        PRESCstReaderCollator_handleDisposeUnregisterActions(a.self, a.changes, a.instance, a.entry, a.reception, a.now,
                                                             a.writer, &a.out->readStateMask);
    }
    return PRESCstReaderCollatorAdmit_consume(a, QEL_TRUE);
}

/*
 * Whether the entry's writer belongs to the participant whose GUID keys the instance: the key hash holds that GUID
 * in network order. A hashed key (MD5) tells nothing, and is not held against the writer.
 */
bool PRESCstReaderCollatorAdmit_fromKeyParticipant(const PRESCstReaderCollatorEntry *entry)
{
    const PRESCstReaderCollatorKeyHash &hash = entry->keyHash;
    if (hash.length < 12 || (hash.kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR &&
                             hash.kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2)) {
        return true;
    }
    const uint32_t words[3] = {entry->writerGuid.prefix.hostId, entry->writerGuid.prefix.appId,
                               entry->writerGuid.prefix.instanceId};
    for (int i = 0; i < 3; ++i) {
        const unsigned char *b = &hash.value[4 * i];
        const uint32_t word = ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | b[3];
        if (word != words[i]) {
            return false;
        }
    }
    return true;
}

/* Steps up to the instance: which writer, which instance, whether the entry is seen at all. */
int PRESCstReaderCollatorAdmit_prepare(PRESCstReaderCollatorAdmit &a, const MIGRtpsGuid *anonymousWriterGuid)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorRemoteWriterQueue *writer = a.writer;
    const PRESCstReaderCollatorProperty &p = self->property;
    if (p.instanceChangesFromKeyParticipantOnly && entry->instanceStateChange != 0 &&
        !PRESCstReaderCollatorAdmit_fromKeyParticipant(entry)) {
        /* Passed over as a sample the reader does not take: the instance and its writers stay as they were. */
        return -1;
    }
    if (writer != nullptr && p.ownershipKind == 1 && entry->ownershipStrength != writer->ownershipStrength) {
        const QELBool decreased = entry->ownershipStrength < writer->ownershipStrength;
        writer->ownershipStrength = entry->ownershipStrength;
        if (self->hasDeadline) {
            PRESCstReaderCollator_updateOwnership(self, writer, decreased);
        }
    }
    REDASequenceNumber delivered = {0, 0};
    const QELBool tracksVirtualWriters = writer != nullptr && self->virtualWriterList != nullptr;
    if (tracksVirtualWriters && !PRESCstReaderCollatorAdmit_identify(a, &delivered)) {
        return 0;
    }
    const int32_t change = entry->instanceStateChange;
    if (!entry->hasData) {
        if (!entry->directedWriteMatch || change == 0) {
            return -1;
        }
        if ((change & 2) == 0) {
            PRESCstReaderCollatorKeyedEntry *known = PRESCstReaderCollator_findKeyedEntry(self, &entry->keyHash);
            a.instance = known != nullptr ? known->instanceEntry : nullptr;
            PRESCstReaderCollatorAdmit_removeWriter(
                a, PRESCstReaderCollatorAdmit_stampOf(PRESCstReaderCollatorAdmit_first(entry)));
            return -1;
        }
    }
    QELBool existed = QEL_FALSE;
    PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_assertInstance(
        a.keyedEntry, a.now, self, &existed, nullptr, entry, anonymousWriterGuid, QEL_TRUE);
    if (keyedEntry == nullptr) {
        if (PRESCstReaderCollatorAdmit_failsContentFilter(a)) {
            return -1;
        }
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "instance");
        PRESCstReaderCollatorAdmit_lostInstance(a);
        return 0;
    }
    if (a.keyedEntry == nullptr && !existed) {
        a.createdInstance = QEL_TRUE;
    }
    a.keyedEntry = keyedEntry;
    a.instance = keyedEntry->instanceEntry;
    if (writer != nullptr && !PRESCstReaderCollator_assertRemoteWriterInstance(a.instance, self, writer)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "remote writer instance");
        PRESCstReaderCollatorAdmit_refuse(a, PRES_CST_READER_COLLATOR_LOST_REMOTE_WRITER_INSTANCE,
                                          PRES_CST_READER_COLLATOR_REJECTED_REMOTE_WRITER_INSTANCE);
        PRESCstReaderCollatorAdmit_instanceHandle(a, &a.out->rejectedInstance);
        return 0;
    }
    if (writer != nullptr && (p.durability.kind == 2 || p.durability.kind == 3) && !p.durability.directCommunication &&
        writer->writerInfoKind != 1) {
        return 0;
    }
    if (tracksVirtualWriters && entry->virtualWriter != nullptr) {
        PRESCstReaderCollatorAdmit_dropDuplicates(a, delivered);
        if (PRESCstReaderCollatorAdmit_count(entry) == 0) {
            return 0;
        }
    }
    return 1;
}

/* The filters that may empty the entry; 1 go on, otherwise the result to return. */
int PRESCstReaderCollatorAdmit_filter(PRESCstReaderCollatorAdmit &a, QELBool *result)
{
    PRESCstReaderCollator *self = a.self;
    PRESCstReaderCollatorEntry *entry = a.entry;
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    const PRESCstReaderCollatorProperty &p = self->property;
    const int32_t change = entry->instanceStateChange;
    if (p.filterOldSamples && a.hasLastStamp) {
        const QELNtpTime reference =
            p.destinationOrder.scope == 0 ? a.keyedEntry->lastSourceTimestamp : self->lastSourceTimestamp;
        REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples);
        while (node != nullptr) {
            REDAInlineListNode *next = node->next;
            PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
            if (sample->hasSourceTimestamp && QELEvent_compareTime(&sample->sourceTimestamp, &reference) <= 0) {
                PRESCstReaderCollatorAdmit_discard(a, sample);
            }
            node = next;
        }
        if (PRESCstReaderCollatorAdmit_count(entry) == 0) {
            a.out->consumed = QEL_TRUE;
            PRESCstReaderCollatorAdmit_advance(a);
            if ((change & 1) != 0) {
                PRESCstReaderCollatorAdmit_removeWriter(a, &a.lastStamp);
            }
            *result = PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
            return 0;
        }
    }
    if (p.ownershipKind == 1 && !PRESCstReaderCollatorAdmit_owns(a)) {
        a.touchable = QEL_FALSE;
        a.out->consumed = QEL_TRUE;
        PRESCstReaderCollatorAdmit_advance(a);
        if ((change & 1) != 0) {
            PRESCstReaderCollatorAdmit_removeWriter(
                a, PRESCstReaderCollatorAdmit_stampOf(PRESCstReaderCollatorAdmit_first(entry)));
        }
        *result = PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
        return 0;
    }
    const QELBool disposes = !entry->hasData && (change & 2) != 0;
    if (disposes && (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED ||
                     (instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE &&
                      !p.propagateDisposeOfUnregisteredInstances))) {
        if (a.hasLastStamp) {
            a.keyedEntry->lastSourceTimestamp = a.lastStamp;
            PRESCstReaderCollatorAdmit_persistInstance(a);
        }
        a.out->consumed = QEL_TRUE;
        PRESCstReaderCollatorAdmit_advance(a);
        if (change == 3) {
            PRESCstReaderCollatorAdmit_removeWriter(
                a, PRESCstReaderCollatorAdmit_stampOf(PRESCstReaderCollatorAdmit_first(entry)));
        }
        *result = PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
        return 0;
    }
    if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE) {
        const QELBool stamped = a.hasLastStamp;
        if (!stamped || !PRESCstReaderCollatorAdmit_inOrder(a)) {
            a.out->consumed = QEL_TRUE;
            PRESCstReaderCollatorAdmit_advance(a);
            if ((change & 1) != 0) {
                PRESCstReaderCollatorAdmit_removeWriter(a, stamped ? &a.lastStamp : nullptr);
            }
            *result = PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
            return 0;
        }
    }
    if (!entry->hasData) {
        /*
         * A batch's run of disposes of one instance is one change: the first ends the instance and the others find
         * it disposed, as they would sent alone. Kept, they would show as samples without data of their own, charged
         * to the queue once each while the entry gives back one.
         */
        REDAInlineListNode *first = REDAInlineList_getFirst(&entry->samples);
        while (first != nullptr && first->next != nullptr) {
            PRESCstReaderCollatorAdmit_discard(a, PRESCstReaderCollatorAdmit_sampleOf(first->next));
        }
        return 1;
    }
    if (!entry->directedWriteMatch) {
        *result = PRESCstReaderCollatorAdmit_consumeApplyingStatus(a);
        return 0;
    }
    PRESCstReaderCollatorAdmit_filterContent(a);
    if (PRESCstReaderCollatorAdmit_count(entry) == 0) {
        a.touchable = QEL_FALSE;
        *result = PRESCstReaderCollatorAdmit_consumeApplyingStatus(a);
        return 0;
    }
    if (!PRESCstReaderCollatorAdmit_separated(a)) {
        *result = PRESCstReaderCollatorAdmit_consumeApplyingStatus(a);
        return 0;
    }
    PRESCstReaderCollatorAdmit_replace(a);
    if (PRESCstReaderCollatorAdmit_count(entry) == 0) {
        *result = PRESCstReaderCollatorAdmit_consumeApplyingStatus(a);
        return 0;
    }
    if (p.maxSamplesPerInstance >= 0 && entry->countedAsSample &&
        PRESCstReaderCollatorAdmit_count(entry) > p.maxSamplesPerInstance) {
        /*
         * An entry of a batch with more samples of its instance than the instance may ever hold fits only whole, and
         * never will: refused, it would stop its reliable writer for good.
         */
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_EXCEEDED_MAX_s, "entriesPerInstance");
        PRESCstReaderCollatorAdmit_refuse(a, PRES_CST_READER_COLLATOR_LOST_UNFIT_COHERENT_SET,
                                          PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE);
        PRESCstReaderCollatorAdmit_instanceHandle(a, &a.out->rejectedInstance);
        *result = PRESCstReaderCollatorAdmit_consumeApplyingStatus(a);
        return 0;
    }
    return 1;
}

} // namespace

QELBool PRESCstReaderCollator_isTooSoon(const PRESCstReaderCollator *self,
                                        const PRESCstReaderCollatorInstanceEntry *instance, const MIGRtpsGuid *writer,
                                        const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now)
{
    return PRESReaderQueue_isTooSoon(self->property.minimumSeparation, instance->lastAcceptedTime,
                                     instance->lastAccepted, writer, stamp, waited, now);
}

void PRESCstReaderCollator_noteAccepted(PRESCstReaderCollatorInstanceEntry *instance, const MIGRtpsGuid *writer,
                                        const QELNtpTime *stamp, QELBool waited, const QELNtpTime *now)
{
    PRESReaderQueue_noteAdmitted(&instance->lastAcceptedTime, &instance->lastAccepted, writer, stamp, waited, now);
}

QELBool PRESCstReaderCollator_hasWaited(const PRESCstReaderCollatorEntry *entry)
{
    return PRESReaderQueue_isZeroTime(entry->arrivalTime) ? QEL_FALSE : QEL_TRUE;
}

void PRESCstReaderCollator_judgeSample(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry *keyedEntry,
                                       PRESCstReaderCollatorSample *sample)
{
    const PRESCstReaderCollatorContentFilter *filter = self->contentFilter;
    /* A filter that reads serialized data judged the payload when it was stored, if it could be judged at all. */
    if (filter == nullptr || filter->evaluate == nullptr || sample->contentFilterResult != 0 || !sample->hasData ||
        sample->userSample == nullptr ||
        (filter->evaluateSerialized != nullptr && PRESCstReaderCollator_readsSerializedSamples(self))) {
        return;
    }
    PRESFilterSampleInfo origin;
    PRESCommon_fillSampleOriginRecord(&origin, reinterpret_cast<const uint32_t *>(&sample->relatedWriterGuid),
                                      &sample->relatedSn,
                                      reinterpret_cast<const uint32_t *>(&sample->relatedSourceGuid),
                                      reinterpret_cast<const uint32_t *>(&sample->relatedReaderGuid), 0);
    sample->contentFilterResult = filter->evaluate(filter->filterData, sample->userSample, &origin) ? 1 : 2;
    if (self->contentFilterCaching && keyedEntry != nullptr) {
        keyedEntry->contentFilterResult = sample->contentFilterResult;
        keyedEntry->contentFilterGeneration = (uint32_t)self->contentFilterEpoch;
    }
}

QELBool PRESCstReaderCollator_addCollatorEntryToPolled(
    PRESCstReaderCollator *self, PRESCstReaderCollatorAdmission *admission, PRESCstReaderCollatorEntry *entry,
    PRESCstReaderCollatorRemoteWriterQueue *writer, const MIGRtpsGuid *anonymousWriterGuid,
    const QELNtpTime *receptionTimestamp, const QELNtpTime *now, uint32_t *queryConditionChanges)
{
    PRESCstReaderCollatorAdmission ignored;
    if (admission == nullptr) {
        admission = &ignored;
    }
    memset(admission, 0, sizeof(*admission));
    PRESCstReaderCollatorAdmit a;
    memset(&a, 0, sizeof(a));
    a.self = self;
    a.entry = entry;
    a.writer = writer;
    a.reception = receptionTimestamp;
    a.now = now;
    a.changes = queryConditionChanges;
    a.out = admission;
    a.touchable = QEL_TRUE;
    const PRESCstReaderCollatorSample *last = PRESCstReaderCollatorAdmit_last(entry);
    if (last != nullptr) {
        a.lastWriterSn = last->sn;
        a.lastVirtualSn = last->virtualSn;
        a.hasLastStamp = last->hasSourceTimestamp;
        a.lastStamp = last->sourceTimestamp;
    }
    if (entry->isOtherTopicQuery) {
        /* An answer to another TopicQuery: nothing of it concerns this queue. */
        admission->consumed = QEL_TRUE;
        admission->readStateMask = self->readStateMask;
        return QEL_TRUE;
    }
    const int prepared = PRESCstReaderCollatorAdmit_prepare(a, anonymousWriterGuid);
    if (prepared <= 0) {
        return PRESCstReaderCollatorAdmit_consume(a, prepared < 0 ? QEL_TRUE : QEL_FALSE);
    }
    QELBool result = QEL_TRUE;
    if (PRESCstReaderCollatorAdmit_filter(a, &result) == 0) {
        return result;
    }
    PRESCstReaderCollatorInstanceEntry *instance = a.instance;
    const QELBool disposes = !entry->hasData && (entry->instanceStateChange & 2) != 0;
    QELBool stateChanged = QEL_FALSE;
    if (disposes && self->property.propagateDisposeOfUnregisteredInstances &&
        instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
        PRESCstReaderCollatorAdmit_revive(a, "addCollatorEntryToPolled NO_WRITERS->NEW,ALIVE");
        PRESCstReaderCollator_updateIndexManager(instance, self);
    }
    if (!PRESCstReaderCollatorAdmit_join(a)) {
        return PRESCstReaderCollatorAdmit_exit(a, QEL_FALSE);
    }
    PRESCstReaderCollatorAdmit_countInInstance(a, 1);
    if (instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
        PRESCstReaderCollatorAdmit_revive(a, "addCollatorEntryToPolled !ALIVE->NEW,ALIVE");
        stateChanged = QEL_TRUE;
    }
    if (self->hasIndexes && self->indexManager != nullptr) {
        entry->arrivalNumber = self->changeEpoch;
        if (!PRESCstReaderCollator_addEntryToIndexManager(self->indexManager, entry)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "indexed entry");
            PRESCstReaderCollatorAdmit_leaveInstance(a);
            admission->consumed = QEL_TRUE;
            admission->lost = QEL_TRUE;
            admission->lostReason = PRES_CST_READER_COLLATOR_LOST_INDEX;
            admission->failureKind = PRES_CST_READER_COLLATOR_ADMISSION_ERROR;
            return PRESCstReaderCollatorAdmit_exit(a, QEL_FALSE);
        }
    }
    if (disposes) {
        stateChanged = QEL_TRUE;
    }
    PRESCstReaderCollatorAdmit_append(a, stateChanged);
    PRESCstReaderCollatorAdmit_evaluateQueryConditions(a);
    ++self->changeEpoch;
    admission->readable = QEL_TRUE;
    PRESCstReaderCollatorAdmit_advance(a);
    if (self->property.reliability.acknowledgmentKind > 0) {
        entry->autoAcknowledge = QEL_TRUE;
    }
    const int32_t change = entry->instanceStateChange;
    if (stateChanged) {
        uint32_t filter[4];
        PRESCstReaderCollator_keyHashFilter(filter, instance->keyedEntry->keyHash);
        const QELNtpTime *delay = disposes ? &self->property.autopurgeDisposedSamplesDelay : nullptr;
        PRESCstReaderCollator_pruneAndUpdate(self, now, 0, QEL_TRUE, filter, instance->instanceState, delay, QEL_FALSE,
                                             nullptr, queryConditionChanges);
    }
    if ((entry->hasData && change != 0) || (disposes && change == 3)) {
        PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &entry->keyHash);
        if (keyedEntry != nullptr && keyedEntry->instanceEntry != nullptr) {
            PRESCstReaderCollator_handleDisposeUnregisterActions(self, queryConditionChanges, keyedEntry->instanceEntry,
                                                                 entry, receptionTimestamp, now, writer,
                                                                 &admission->readStateMask);
        }
    }
    return PRESCstReaderCollatorAdmit_exit(a, QEL_TRUE);
}

void PRESCstReaderCollator_updateLastCommitedSn(const REDASequenceNumber *firstSn,
                                                PRESReaderQueueVirtualWriter *firstWriter, PRESCstReaderCollator *self,
                                                PRESCstReaderCollatorEntry *entry,
                                                PRESCstReaderCollatorInstanceVirtualWriterEntry *firstInstanceEntry,
                                                PRESReaderQueueVirtualWriter *secondWriter,
                                                PRESCstReaderCollatorInstanceVirtualWriterEntry *secondInstanceEntry,
                                                const REDASequenceNumber *secondSn)
{
    const PRESCstReaderCollatorProperty &p = self->property;
    const QELBool appAck = p.reliability.acknowledgmentKind > 0;
    const QELBool byWriter = p.presentation.accessScope != PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE || appAck;
    if (appAck) {
        REDASequenceNumber last = firstInstanceEntry != nullptr ? firstInstanceEntry->lastCommittedVirtualSn
                                                                : firstWriter->lastCommittedVirtualSn;
        const auto acknowledgeGap = [&](const REDASequenceNumber &from, const REDASequenceNumber &to) {
            if (REDASequenceNumber_compare(&from, &to) <= 0 &&
                !PRESCstReaderCollator_acknowledgeVirtualSamples(self, firstWriter, &firstWriter->virtualGuid, &from,
                                                                 &to, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "automatically acknowledge gap samples");
            }
        };
        if (entry != nullptr) {
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
                 node = node->next) {
                const PRESCstReaderCollatorSample *sample = PRESCstReaderCollatorAdmit_sampleOf(node);
                REDASequenceNumber next = last;
                REDASequenceNumber_plusplus(&next);
                if (REDASequenceNumber_compare(&next, &sample->virtualSn) != 0) {
                    acknowledgeGap(next,
                                   REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&sample->virtualSn) - 1));
                }
                last = sample->virtualSn;
            }
        }
        REDASequenceNumber next = last;
        REDASequenceNumber_plusplus(&next);
        acknowledgeGap(next, *firstSn);
    }
    if (firstInstanceEntry != nullptr) {
        firstInstanceEntry->lastCommittedVirtualSn = *firstSn;
    } else if (byWriter) {
        /* A copy another reader of the group committed first comes late: the shared number does not go back. */
        if (REDASequenceNumber_compare(&firstWriter->lastCommittedVirtualSn, firstSn) < 0) {
            firstWriter->lastCommittedVirtualSn = *firstSn;
        }
    } else {
        firstWriter->lastCommittedVirtualSn = {0, 0};
    }
    if (secondWriter == nullptr || MIGRtpsGuid_equals(&secondWriter->virtualGuid, &firstWriter->virtualGuid)) {
        return;
    }
    if (appAck) {
        REDASequenceNumber first = secondWriter->lastCommittedVirtualSn;
        REDASequenceNumber_plusplus(&first);
        if (REDASequenceNumber_compare(&first, secondSn) <= 0 &&
            !PRESCstReaderCollator_acknowledgeVirtualSamples(self, secondWriter, &secondWriter->virtualGuid, &first,
                                                             secondSn, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "acknowledge not presented sequence numbers");
        }
    }
    if (byWriter || secondInstanceEntry != nullptr) {
        if (secondInstanceEntry != nullptr) {
            secondInstanceEntry->lastCommittedVirtualSn = *secondSn;
        }
        secondWriter->lastCommittedVirtualSn = *secondSn;
        if (entry != nullptr) {
            /* The samples came through the second stream as well: reading them is reading that far in it. */
            for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->samples); node != nullptr;
                 node = node->next) {
                PRESCstReaderCollator_addFurtherIdentity(PRESCstReaderCollatorAdmit_sampleOf(node), secondWriter,
                                                         secondInstanceEntry, secondSn);
            }
        }
    }
}

void PRESCstReaderCollator_linkPolledEntry(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry,
                                           PRESCstReaderCollatorInstanceEntry *instance)
{
    entry->isRemoved = QEL_FALSE;
    entry->arrivalNumber = self->changeEpoch;
    instance->lastArrivalNumber = entry->arrivalNumber;
    entry->previousPolled = self->entryListTail;
    entry->nextPolled = nullptr;
    if (self->entryListTail != nullptr) {
        self->entryListTail->nextPolled = entry;
    } else {
        self->entryListHead = entry;
    }
    self->entryListTail = entry;
    self->entrySampleCount += PRESCstReaderCollatorAdmit_count(entry);
    if (self->property.presentation.accessScope > PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC &&
        self->virtualWriterList != nullptr && PRESCstReaderCollatorAdmit_first(entry) != nullptr) {
        entry->groupSampleNode.runKey = self;
        entry->groupSampleNode.sampleState = &PRESCstReaderCollatorAdmit_first(entry)->sampleState;
        entry->groupSampleNode.viewState = &instance->viewState;
        entry->groupSampleNode.instanceState = &instance->instanceState;
        PRESReaderQueueEntryList_add(&self->virtualWriterList->groupSamples, &entry->groupSampleNode);
    }
    const PRESCstReaderCollatorSample *last = PRESCstReaderCollatorAdmit_last(entry);
    if (last != nullptr && last->hasSourceTimestamp) {
        self->lastSourceTimestamp = last->sourceTimestamp;
        self->lastSourceWriterGuid = entry->writerGuid;
        instance->keyedEntry->lastSourceTimestamp = last->sourceTimestamp;
        instance->lastSourceTimestampWriterGuid = entry->writerGuid;
    }
    if (self->entryIterator == nullptr) {
        self->entryIterator = entry;
    }
    if (instance->firstNotReadEntry == nullptr) {
        instance->firstNotReadEntry = entry;
    }
}

void PRESCstReaderCollator_reviveInstance(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                          uint32_t *queryConditionChanges, const char *transition)
{
    PRESCstReaderCollator_removeNotAliveSample(self, instance, queryConditionChanges);
    if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) {
        instance->noWritersGenerationCount = PRESReaderQueue_nextGeneration(instance->noWritersGenerationCount);
    } else if (instance->instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED) {
        instance->disposedGenerationCount = PRESReaderQueue_nextGeneration(instance->disposedGenerationCount);
    }
    if (instance->viewState != 0 && instance->instanceState != 0) {
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            self, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE,
            queryConditionChanges, transition);
        return;
    }
    /*
     * An instance without a state yet (its first sample is being admitted) has nothing counted under one: the
     * change is illegal only when a query condition counts samples of it, counts that no state would hold.
     */
    bool counted = false;
    for (int32_t slot = 0; instance->queryConditionCounts != nullptr &&
                           slot < self->property.maxQueryConditionFilters && slot < 32 && !counted;
         ++slot) {
        const PRESCstReaderCollatorInstanceQueryConditionCount &counts = instance->queryConditionCounts[slot];
        counted = (self->installedQueryConditionMask & (1u << slot)) != 0 &&
                  (counts.readCount > 0 || counts.notReadCount > 0);
    }
    if (counted) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_ss, "Illegal state change requested ", transition);
    }
    instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
}
