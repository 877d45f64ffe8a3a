#include <string.h>

#include "cdr/Stream.h"
#include "commend/BeReaderService.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriter.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

bool PsNewData_isZeroSn(const REDASequenceNumber &sn)
{
    return sn.high == 0 && sn.low == 0;
}

bool PsNewData_isUnknownSn(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

/* A local source time's nanoseconds as a binary fraction of a second. */
uint32_t PsNewData_toFraction(uint32_t nanoseconds)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(nanoseconds) * 0x89705F41ull) >> 29);
}

/* A sample this pass took and does not keep: its data and the sample go back, uncounted. */
void PsNewData_dropTakenSample(PRESPsReaderQueue *self, PRESReaderQueueSample *sample)
{
    PRESPsReaderQueue_returnSampleData(self, sample);
    REDAFastBufferPool_returnBuffer(self->samplePool, sample);
}

/* The type plug-in's sample for a sample that owns one but has none yet. */
bool PsNewData_getData(PRESPsReaderQueue *self, PRESReaderQueueSample *sample, bool local)
{
    if (!sample->hasData || sample->data != nullptr) {
        return true;
    }
    if (local) {
        sample->dataHandle = reinterpret_cast<void *>(3);
    }
    sample->data = self->typePlugin->get_sample(self->typePluginEndpointData, &sample->dataHandle);
    if (sample->data == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample");
        return false;
    }
    return true;
}

/* Whether a redundant writer already delivered the sample; -1 (logged) when its virtual writer is missing. */
int PsNewData_isDuplicate(PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer,
                          const PRESReaderQueueSample *sample)
{
    if (self->virtualWriterList == nullptr) {
        return 0;
    }
    PRESReaderQueueVirtualWriter *virtualWriter = nullptr;
    if (writer != nullptr && writer->virtualWriter != nullptr &&
        memcmp(&sample->originalVirtualWriterGuid, &writer->virtualWriterGuid, sizeof(MIGRtpsGuid)) == 0) {
        virtualWriter = writer->virtualWriter;
    } else {
        int32_t failReason = 0;
        virtualWriter = PRESReaderQueueVirtualWriterList_assertVirtualWriter(
            self->virtualWriterList, self->virtualReader, &failReason, &sample->originalVirtualWriterGuid, QEL_FALSE);
    }
    if (virtualWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "find virtual writer entry");
        return -1;
    }
    if (writer != nullptr &&
        PRESReaderQueueVirtualWriter_isGroupOfWriter(&sample->originalVirtualWriterGuid, &writer->remoteWriterGuid)) {
        return 0;
    }
    return REDASequenceNumber_compare(&virtualWriter->lastCommittedVirtualSn, &sample->virtualSn) >= 0 ? 1 : 0;
}

/* Steps shared by a single sample's entry and a batch's first: numbering, writer and time. */
void PsNewData_fillEntry(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry,
                         PRESPsReaderQueueRemoteWriterQueue *writer, const COMMENDReceivedSample *received,
                         const PRESPsReaderQueueLocalSample *local, int32_t ownershipStrength)
{
    (void)self;
    if (received != nullptr) {
        entry->sequenceNumber = received->sample.writerSn;
    } else {
        entry->sequenceNumber = local->sn;
        if (PsNewData_isUnknownSn(local->sn) && writer != nullptr) {
            entry->sequenceNumber = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(&writer->lastLocalSn) + 1);
        }
        if (PsNewData_isZeroSn(entry->originalVirtualSn)) {
            entry->originalVirtualSn = entry->sequenceNumber;
        }
    }
    entry->ownershipStrength = ownershipStrength;
    if (writer != nullptr) {
        entry->remoteWriterGuid = writer->remoteWriterGuid;
        entry->virtualWriterGuid = writer->virtualWriterGuid;
    }
    entry->hasWriterGuid = QEL_TRUE;
    PRESReaderQueueSample &first = entry->embeddedSample;
    if (local != nullptr) {
        first.sourceTimestamp.sec = local->sourceTime.sec;
        first.sourceTimestamp.frac = PsNewData_toFraction(local->sourceTime.frac);
        first.hasSourceTimestamp = QEL_TRUE;
    } else if ((received->sample.flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0) {
        first.sourceTimestamp = received->sample.sourceTimestamp;
        first.hasSourceTimestamp = QEL_TRUE;
    }
    first.filterResult = entry->filterResult;
}

QELBool PsNewData_fail(PRESPsReaderQueue *self, REDAInlineList *entries)
{
    PRESPsReaderQueue_releaseEntryList(self, entries, nullptr, nullptr);
    return QEL_FALSE;
}

/* A failure for want of a record: the sample may fit once records come back, unlike a malformed one. */
QELBool PsNewData_failForRoom(PRESPsReaderQueue *self, REDAInlineList *entries, int32_t *reason)
{
    if (reason != nullptr) {
        *reason = PRES_PS_READER_QUEUE_STORE_REASON_NO_ROOM;
    }
    return PsNewData_fail(self, entries);
}

QELBool PsNewData_storeSingle(int32_t *newSampleCount, REDAInlineList *entries, PRESPsReaderQueue *self,
                              int32_t *reason, PRESPsReaderQueueRemoteWriterQueue *writer,
                              const COMMENDReceivedSample *received, const PRESPsReaderQueueLocalSample *local,
                              PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength, bool hasPayload,
                              QELBool checkDuplicates, QELBool newEntries, QELBool storeData)
{
    PRESPsReaderQueueEntry *entry = nullptr;
    if (newEntries) {
        int32_t entryReason = 0;
        entry = PRESPsReaderQueue_getQueueEntry(self, &entryReason, QEL_TRUE, hasPayload ? QEL_TRUE : QEL_FALSE,
                                                QEL_FALSE, QEL_FALSE);
        if (entry == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
            return PsNewData_failForRoom(self, entries, reason);
        }
        REDAInlineList_addNodeToBackEA(entries, &entry->node);
        if (!PRESPsReaderQueue_storeInlineQos(received, local, entry, self, writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store inline qos");
            return PsNewData_fail(self, entries);
        }
        PsNewData_fillEntry(self, entry, writer, received, local, ownershipStrength);
        PRESReaderQueueSample &sample = entry->embeddedSample;
        sample.writerSn = received != nullptr ? received->sample.writerSn : entry->sequenceNumber;
        sample.originalVirtualWriterGuid = entry->originalVirtualWriterGuid;
        sample.relatedOriginalVirtualWriterGuid = entry->relatedOriginalVirtualWriterGuid;
        sample.relatedOriginalVirtualSn = entry->relatedOriginalVirtualSn;
        sample.virtualSn = PsNewData_isZeroSn(entry->originalVirtualSn) ? sample.writerSn : entry->originalVirtualSn;
        sample.relatedReaderGuid = entry->relatedReaderGuid;
        sample.relatedSourceGuid = entry->relatedSourceGuid;
        sample.sourceGuid = entry->sourceGuid;
    } else {
        REDAInlineListNode *node = REDAInlineList_getFirst(entries);
        if (node == nullptr) {
            return QEL_TRUE;
        }
        entry = reinterpret_cast<PRESPsReaderQueueEntry *>(node);
    }
    PRESReaderQueueSample &sample = entry->embeddedSample;
    if (storeData && hasPayload) {
        if (!PsNewData_getData(self, &sample, local != nullptr)) {
            return PsNewData_failForRoom(self, entries, reason);
        }
        if (received != nullptr) {
            QELCdrStream_setCurrentPositionOffset(self->stream, 0);
        }
        if (!PRESPsReaderQueue_storeSampleData(local, &sample, self, reason, entry, received, remoteCryptoData,
                                               received != nullptr ? received->sample.data.length : 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store sample data");
            return PsNewData_fail(self, entries);
        }
        if (sample.discard) {
            PRESPsReaderQueue_releaseEntryList(self, entries, nullptr, nullptr);
            return QEL_TRUE;
        }
    }
    /*
     * A local sample's number is taken once its entry exists, whichever pass
     * stores its data: else the next local sample would be given it again.
     */
    if (local != nullptr && writer != nullptr && (newEntries || storeData) &&
        REDASequenceNumber_compare(&writer->lastLocalSn, &entry->sequenceNumber) < 0) {
        writer->lastLocalSn = entry->sequenceNumber;
    }
    if (checkDuplicates && !sample.discard) {
        const int duplicate = PsNewData_isDuplicate(self, writer, &sample);
        if (duplicate < 0) {
            return PsNewData_fail(self, entries);
        }
        if (duplicate > 0) {
            PRESPsReaderQueue_releaseEntryList(self, entries, nullptr, nullptr);
            return QEL_TRUE;
        }
    }
    if (newSampleCount != nullptr) {
        ++*newSampleCount;
    }
    return QEL_TRUE;
}

/* The next kept sample of a built batch, moving through its entries. */
PRESReaderQueueSample *PsNewData_nextBuiltSample(REDAInlineList *entries, PRESPsReaderQueueEntry **entry,
                                                 PRESReaderQueueSample *previous)
{
    REDAInlineListNode *node = previous != nullptr ? REDAInlineListNode_getNext(&previous->node) : nullptr;
    while (node == nullptr) {
        REDAInlineListNode *entryNode =
            *entry == nullptr ? REDAInlineList_getFirst(entries) : REDAInlineListNode_getNext(&(*entry)->node);
        if (entryNode == nullptr) {
            return nullptr;
        }
        *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(entryNode);
        node = REDAInlineList_getFirst(&(*entry)->sampleList.list);
    }
    return reinterpret_cast<PRESReaderQueueSample *>(node);
}

/* A built sample whose payload could not be stored leaves its entry, and an entry left empty leaves the list. */
void PsNewData_removeBuiltSample(PRESPsReaderQueue *self, PRESReaderQueueSample *sample)
{
    PRESPsReaderQueueEntry *entry = sample->entry;
    PRESPsReaderQueue_returnQueueSample(self, entry, sample);
    if (REDAInlineList_getSize(&entry->sampleList.list) == 0) {
        REDAInlineList_removeNodeEA(&entry->node);
        PRESPsReaderQueue_returnQueueEntry(self, entry);
    }
}

/* A further entry of the batch, for samples its current one cannot take. */
PRESPsReaderQueueEntry *PsNewData_nextBatchEntry(PRESPsReaderQueue *self, REDAInlineList *entries,
                                                 const PRESPsReaderQueueEntry *current)
{
    int32_t reason = 0;
    PRESPsReaderQueueEntry *entry =
        PRESPsReaderQueue_getQueueEntry(self, &reason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    if (entry == nullptr) {
        return nullptr;
    }
    entry->batchPartIndex = current->batchPartIndex + 1;
    entry->sequenceNumber = current->sequenceNumber;
    entry->ownershipStrength = current->ownershipStrength;
    entry->hasWriterGuid = current->hasWriterGuid;
    entry->remoteWriterGuid = current->remoteWriterGuid;
    entry->virtualWriterGuid = current->virtualWriterGuid;
    entry->originalVirtualWriterGuid = current->originalVirtualWriterGuid;
    entry->originalVirtualSn = current->originalVirtualSn;
    PRESReaderQueueVirtualWriter_setReference(&entry->virtualWriter, current->virtualWriter);
    entry->lifespan = current->lifespan;
    entry->inlineQosMask = current->inlineQosMask;
    entry->filterResult = current->filterResult;
    entry->sourceGuid = current->sourceGuid;
    entry->coherentSetSn = current->coherentSetSn;
    entry->isForThisReader = current->isForThisReader;
    entry->isOtherTopicQuery = current->isOtherTopicQuery;
    entry->queryConditionEpoch = current->queryConditionEpoch;
    entry->embeddedSample.sourceTimestamp = current->embeddedSample.sourceTimestamp;
    entry->embeddedSample.hasSourceTimestamp = current->embeddedSample.hasSourceTimestamp;
    REDAInlineList_addNodeToBackEA(entries, &entry->node);
    return entry;
}

QELBool PsNewData_storeBatch(int32_t *newSampleCount, REDAInlineList *entries, PRESPsReaderQueue *self, int32_t *reason,
                             PRESPsReaderQueueRemoteWriterQueue *writer, const COMMENDReceivedSample *received,
                             PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength, QELBool checkDuplicates,
                             QELBool newEntries, QELBool storeData)
{
    PRESPsReaderQueueEntry *current = nullptr;
    bool hasOriginalWriter = false;
    MIGRtpsGuid originalWriterGuid = {};
    REDASequenceNumber originalWriterSn = {0, 0};
    if (newEntries) {
        int32_t entryReason = 0;
        current = PRESPsReaderQueue_getQueueEntry(self, &entryReason, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
        if (current == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
            return PsNewData_failForRoom(self, entries, reason);
        }
        REDAInlineList_addNodeToBackEA(entries, &current->node);
        if (!PRESPsReaderQueue_storeInlineQos(received, nullptr, current, self, writer)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store inline qos");
            return PsNewData_fail(self, entries);
        }
        if (!PsNewData_isZeroSn(current->originalVirtualSn)) {
            hasOriginalWriter = true;
            originalWriterGuid = current->originalVirtualWriterGuid;
            originalWriterSn = current->originalVirtualSn;
        }
        QELBool drop = QEL_FALSE;
        void *none = nullptr;
        const QELBool header = self->typePlugin->deserialize != nullptr
                                   ? self->typePlugin->deserialize(self->typePluginEndpointData, &none, &drop,
                                                                   self->stream, QEL_TRUE, QEL_FALSE, nullptr)
                                   : QELCdrStream_readEncapsulationHeader(self->stream);
        if (!header) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, "batch encapsulation header",
                    self->property.topicName, self->property.typeName);
            return PsNewData_fail(self, entries);
        }
        PsNewData_fillEntry(self, current, writer, received, nullptr, ownershipStrength);
    } else {
        QELCdrStream_setCurrentPositionOffset(self->batchSampleInfoStream, 0);
    }
    /* The previous sample's numbers and time, kept apart: a dropped sample goes back to its pool. */
    PRESReaderQueueSample previous;
    bool hasPrevious = false;
    PRESReaderQueueSample *built = nullptr;
    PRESPsReaderQueueEntry *builtEntry = nullptr;
    /*
     * The limits were checked for the announced count, the batch's live samples: information past them is not
     * stored. Samples the writer invalidated in the batch still have their information there and are not counted.
     */
    int32_t announced = received->sample.batchSampleCount;
    for (;;) {
        PRESReaderQueueSample *sample = nullptr;
        int32_t size = 0;
        QELBool endsSet = QEL_FALSE;
        if (newEntries) {
            if (QELCdrStream_getRemainder(self->batchSampleInfoStream) <= 0 || announced <= 0) {
                break;
            }
            sample = static_cast<PRESReaderQueueSample *>(REDAFastBufferPool_getBuffer(self->samplePool, -1));
            if (sample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample");
                return PsNewData_failForRoom(self, entries, reason);
            }
            memset(sample, 0, sizeof(*sample));
            sample->entry = current;
            sample->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            sample->filterResult = current->filterResult;
            if (!PRESPsReaderQueue_storeBatchSampleInfo(current, self, sample, &size, received,
                                                        hasPrevious ? &previous : nullptr, &endsSet)) {
                REDAFastBufferPool_returnBuffer(self->samplePool, sample);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store batch sample info");
                return PsNewData_fail(self, entries);
            }
            if (!sample->discard) {
                --announced;
            }
            if (hasOriginalWriter) {
                sample->originalVirtualWriterGuid = originalWriterGuid;
                sample->virtualSn = originalWriterSn;
            }
            previous = *sample;
            hasPrevious = true;
        } else {
            /* The sample the previous turn could not store goes once the walk has moved past it. */
            PRESReaderQueueSample *unstored = built != nullptr && built->discard ? built : nullptr;
            built = PsNewData_nextBuiltSample(entries, &builtEntry, built);
            if (unstored != nullptr) {
                PsNewData_removeBuiltSample(self, unstored);
            }
            if (built == nullptr) {
                return QEL_TRUE;
            }
            sample = built;
            current = builtEntry;
            size = sample->serializedSize;
        }
        if (storeData) {
            if (!PsNewData_getData(self, sample, false)) {
                if (newEntries) {
                    PsNewData_dropTakenSample(self, sample);
                }
                return PsNewData_failForRoom(self, entries, reason);
            }
            if (size != 0) {
                if (!newEntries) {
                    QELCdrStream_setCurrentPositionOffset(self->stream, sample->serializedDataPosition);
                }
                if (!PRESPsReaderQueue_storeSampleData(nullptr, sample, self, reason, current, received,
                                                       remoteCryptoData, size)) {
                    if (newEntries) {
                        PsNewData_dropTakenSample(self, sample);
                    }
                    return PsNewData_fail(self, entries);
                }
            }
        } else {
            sample->serializedDataPosition = QELCdrStream_getCurrentPositionOffset(self->stream);
            if (!QELCdrStream_incrementCurrentPosition(self->stream, size)) {
                if (newEntries) {
                    PsNewData_dropTakenSample(self, sample);
                }
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "store batch sample info");
                return PsNewData_fail(self, entries);
            }
        }
        bool keep = !sample->discard;
        if (keep && checkDuplicates) {
            const int duplicate = PsNewData_isDuplicate(self, writer, sample);
            if (duplicate < 0) {
                if (newEntries) {
                    PsNewData_dropTakenSample(self, sample);
                }
                return PsNewData_fail(self, entries);
            }
            keep = duplicate == 0;
        }
        if (!newEntries) {
            if (keep && newSampleCount != nullptr) {
                ++*newSampleCount;
            }
            continue;
        }
        if (!keep) {
            PsNewData_dropTakenSample(self, sample);
            continue;
        }
        if (endsSet) {
            /*
             * The writer's end of its coherent set, which the batch's set number covers as well: the entry with the
             * set's last samples shows the set complete, and the end, which carries nothing to read, leaves. It stays
             * only to hold an entry no sample fills (admission drops it for the data it lacks).
             */
            current->endsCoherentSet = QEL_TRUE;
            if (REDAInlineList_getSize(&current->sampleList.list) > 0) {
                PsNewData_dropTakenSample(self, sample);
                continue;
            }
        }
        const bool sameWriter =
            memcmp(&sample->originalVirtualWriterGuid, &current->originalVirtualWriterGuid, sizeof(MIGRtpsGuid)) == 0;
        if (REDAInlineList_getSize(&current->sampleList.list) > 0 &&
            (!sameWriter || self->property.virtualWriterMode == 2)) {
            PRESPsReaderQueueEntry *next = PsNewData_nextBatchEntry(self, entries, current);
            if (next == nullptr) {
                PsNewData_dropTakenSample(self, sample);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "entry");
                return PsNewData_failForRoom(self, entries, reason);
            }
            current = next;
        }
        sample->entry = current;
        REDAInlineList_addNodeToBackEA(&current->sampleList.list, &sample->node);
        PRESPsReaderQueue_countCachedSample(self);
        current->originalVirtualWriterGuid = sample->originalVirtualWriterGuid;
        if (newSampleCount != nullptr) {
            ++*newSampleCount;
        }
    }
    if (current != nullptr && REDAInlineList_getSize(&current->sampleList.list) == 0) {
        REDAInlineList_removeNodeEA(&current->node);
        PRESPsReaderQueue_returnQueueEntry(self, current);
    }
    return QEL_TRUE;
}

/*
 * The content filter's verdict on a sample a first pass built without its payload: the payload is read into a
 * plug-in sample given back at once, and the built sample keeps only the verdict; the second pass stores its data.
 * A sample that cannot be read here keeps no verdict; its store says why.
 */
void PsNewData_judge(PRESPsReaderQueue *self, PRESPsReaderQueueEntry *entry, PRESReaderQueueSample *sample,
                     const COMMENDReceivedSample *received, PRESSecurityHandle remoteCryptoData, QELBool isBatch)
{
    PRESTypePlugin *plugin = self->typePlugin;
    if (plugin->get_sample == nullptr || plugin->return_sample == nullptr) {
        return;
    }
    void *handle = nullptr;
    void *data = plugin->get_sample(self->typePluginEndpointData, &handle);
    if (data == nullptr) {
        return; /* judged at admission, as without a full queue */
    }
    const PRESReaderQueueSample built = *sample;
    sample->data = data;
    sample->dataHandle = handle;
    int32_t size = sample->serializedSize;
    if (isBatch) {
        QELCdrStream_setCurrentPositionOffset(self->stream, sample->serializedDataPosition);
    } else {
        QELCdrStream_setCurrentPositionOffset(self->stream, 0);
        size = received->sample.data.length;
    }
    int32_t reason = 0;
    if (size != 0 &&
        PRESPsReaderQueue_storeSampleData(nullptr, sample, self, &reason, entry, received, remoteCryptoData, size) &&
        !sample->discard) {
        PRESPsReaderQueue_judgeSample(self, sample);
    }
    const int32_t verdict = sample->filterResult;
    *sample = built;
    sample->filterResult = verdict;
    plugin->return_sample(self->typePluginEndpointData, data, handle);
}

} // namespace

int32_t PRESPsReaderQueue_countSamplesTakingRoom(PRESPsReaderQueue *self, REDAInlineList *entries,
                                                 const COMMENDReceivedSample *received,
                                                 PRESSecurityHandle remoteCryptoData, QELBool isBatch)
{
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    /* The second pass finds the payload where the first left it. */
    const QELCdrStream whole = *self->stream;
    int32_t count = 0;
    for (REDAInlineListNode *entryNode = REDAInlineList_getFirst(entries); entryNode != nullptr;
         entryNode = REDAInlineListNode_getNext(entryNode)) {
        PRESPsReaderQueueEntry *entry = reinterpret_cast<PRESPsReaderQueueEntry *>(entryNode);
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sampleList.list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            PRESReaderQueueSample *sample = reinterpret_cast<PRESReaderQueueSample *>(node);
            /* A local sample is judged at admission, from the copy its store makes. */
            if (received != nullptr && filter != nullptr && sample->hasData && !sample->discard &&
                sample->filterResult == 0) {
                PsNewData_judge(self, entry, sample, received, remoteCryptoData, isBatch);
            }
            if (filter == nullptr || !sample->hasData || sample->filterResult != 2) {
                ++count;
            }
        }
    }
    *self->stream = whole;
    return count;
}

QELBool PRESPsReaderQueue_storeSampleToEntry(int32_t *newSampleCount, REDAInlineList *entries, PRESPsReaderQueue *self,
                                             int32_t *reason, PRESPsReaderQueueRemoteWriterQueue *writer,
                                             const COMMENDReceivedSample *received,
                                             const PRESPsReaderQueueLocalSample *local,
                                             PRESSecurityHandle remoteCryptoData, int32_t ownershipStrength,
                                             QELBool isBatch, QELBool checkDuplicates, QELBool newEntries,
                                             QELBool storeData)
{
    if (reason != nullptr) {
        *reason = PRES_PS_READER_QUEUE_STORE_REASON_OTHER;
    }
    if (received != nullptr && newEntries) {
        const uint8_t endianness = (received->sample.flags & 0x1) != 0 ? 1 : 0;
        QELCdrStream_setBuffer(self->stream, received->sample.data.pointer,
                               received->sample.data.pointer != nullptr ? received->sample.data.length : 0);
        QELCdrStream_setEndianness(self->stream, endianness);
        if (isBatch) {
            /* The block starts with its own length word. */
            QELCdrStream_setBuffer(self->batchSampleInfoStream, received->sample.sampleInfo.pointer + 4,
                                   received->sample.sampleInfo.length - 4);
            QELCdrStream_setEndianness(self->batchSampleInfoStream, endianness);
        }
    }
    /*
     * A local sample without data (a dispose or unregister the service passes on) is a DATA without payload: the
     * shared sample stands in and admission drops it, as it drops such a DATA from the wire. Taking a plug-in
     * sample for it would lose that sample and show an empty one as valid data.
     */
    const bool hasPayload =
        (local != nullptr && local->data != nullptr) || (received != nullptr && (received->sample.flags & 0x4) != 0);
    if (!isBatch) {
        return PsNewData_storeSingle(newSampleCount, entries, self, reason, writer, received, local, remoteCryptoData,
                                     ownershipStrength, hasPayload, checkDuplicates, newEntries, storeData);
    }
    return PsNewData_storeBatch(newSampleCount, entries, self, reason, writer, received, remoteCryptoData,
                                ownershipStrength, checkDuplicates, newEntries, storeData);
}
