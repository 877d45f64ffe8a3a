#include <string.h>

#include "cdr/Md5.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const int32_t PRES_CST_READER_COLLATOR_REASON_START = 5;

/* Cached verdicts hold only while their 32-bit generation is the current one, which must fit 32 bits. */
QELBool PRESCstReaderCollatorSampleData_current(uint32_t cached, uint64_t generation)
{
    return (generation >> 32) == 0 && cached == (uint32_t)generation;
}

PRESCstReaderCollatorKeyedEntry *PRESCstReaderCollatorSampleData_keyedEntry(PRESCstReaderCollator *self,
                                                                            PRESCstReaderCollatorKeyedEntry **slot,
                                                                            const PRESCstReaderCollatorKeyHash *keyHash)
{
    if (*slot == nullptr && keyHash != nullptr) {
        *slot = PRESCstReaderCollator_findKeyedEntry(self, keyHash);
    }
    return *slot;
}

/* The filters that read serialized data; the stream stands after the encapsulation header for each. */
void PRESCstReaderCollatorSampleData_filter(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyedEntry **slot,
                                            const PRESCstReaderCollatorKeyHash *keyHash,
                                            PRESCstReaderCollatorSample *sample, const QELCdrStream &payload)
{
    const PRESCstReaderCollatorContentFilter *filter = self->contentFilter;
    if (filter != nullptr && filter->evaluateSerialized != nullptr && sample->contentFilterResult == 0) {
        PRESCstReaderCollatorKeyedEntry *keyed =
            self->contentFilterCaching != 0 ? PRESCstReaderCollatorSampleData_keyedEntry(self, slot, keyHash) : nullptr;
        if (keyed != nullptr && keyed->contentFilterResult != 0 &&
            PRESCstReaderCollatorSampleData_current(keyed->contentFilterGeneration, self->contentFilterEpoch)) {
            sample->contentFilterResult = keyed->contentFilterResult;
        } else {
            QELCdrStream stream = payload;
            sample->contentFilterResult = filter->evaluateSerialized(filter->filterData, filter->compileData,
                                                                     filter->parameter, &stream, sample->entry)
                                              ? 1
                                              : 2;
            if (keyed != nullptr) {
                keyed->contentFilterResult = sample->contentFilterResult;
                keyed->contentFilterGeneration = (uint32_t)self->contentFilterEpoch;
            }
        }
    }
    for (int32_t slotIndex = 0; slotIndex < 32 && self->queryConditionFilterInfo != nullptr; ++slotIndex) {
        const uint32_t bit = 1u << slotIndex;
        if ((self->installedQueryConditionMask & bit) == 0) {
            continue;
        }
        const PRESCstReaderCollatorQueryConditionContentFilterEntry &condition =
            self->queryConditionFilterInfo[slotIndex];
        PRESCstReaderCollatorKeyedEntry *keyed =
            condition.instanceBased ? PRESCstReaderCollatorSampleData_keyedEntry(self, slot, keyHash) : nullptr;
        if (keyed != nullptr && PRESCstReaderCollator_hasCachedQueryVerdict(self, keyed, slotIndex)) {
            sample->queryConditionPassMask |= keyed->queryConditionPassMask & bit;
            continue;
        }
        if (!condition.evaluateOnSerialized || condition.evaluateSerialized == nullptr) {
            continue; /* evaluated on the deserialized sample later */
        }
        QELCdrStream stream = payload;
        QELBool passed = condition.evaluateSerialized(condition.filterData, condition.compileData,
                                                      condition.parameters[0], &stream, sample->entry);
        if (passed) {
            sample->queryConditionPassMask |= bit;
        }
        if (keyed != nullptr) {
            PRESCstReaderCollator_cacheQueryVerdict(self, keyed, slotIndex, passed);
        }
    }
}

/* What follows the decoding: filters, the sample hash and the deserialization, from stream. */
QELBool PRESCstReaderCollatorSampleData_store(PRESCstReaderCollator *self,
                                              PRESCstReaderCollatorKeyedEntry **keyedEntrySlot,
                                              const PRESCstReaderCollatorKeyHash *keyHash,
                                              PRESCstReaderCollatorSample *sample, QELBool keyOnly,
                                              const PRESCstReaderCollatorReceivedData *data, QELCdrStream *stream,
                                              QELBool wasDecoded)
{
    PRESTypePlugin *plugin = self->typePlugin;
    const unsigned char *payload = reinterpret_cast<const unsigned char *>(stream->currentPosition);
    const int32_t length = QELCdrStream_getRemainder(stream);
    const bool filtersWanted =
        sample->hasData && (self->installedQueryConditionMask != 0 ||
                            (self->contentFilter != nullptr && self->contentFilter->evaluateSerialized != nullptr &&
                             sample->contentFilterResult == 0));
    /*
     * A batch has one encapsulation header, read with the batch: its samples' octets start with their data, in the
     * byte order the stream already has.
     */
    const bool headed = data == nullptr || !data->isBatch;
    if (filtersWanted && PRESCstReaderCollator_readsSerializedSamples(self)) {
        QELCdrStream afterHeader = *stream;
        if (headed) {
            if (length < 4) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize cdr encapsulation");
                return QEL_FALSE;
            }
            const uint16_t id = (uint16_t)((payload[0] << 8) | payload[1]);
            if (id > 11 || id == 4 || id == 5) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize cdr encapsulation");
                return QEL_FALSE;
            }
            /* Its byte order, its encoding version and the alignment origin past it, as every reader of it needs. */
            QELCdrStream_readEncapsulationHeader(&afterHeader);
        }
        PRESCstReaderCollatorSampleData_filter(self, keyedEntrySlot, keyHash, sample, afterHeader);
    }
    if (self->property.computeSampleHash) {
        /* Over the payload after its encapsulation header, when it has one. */
        const int32_t skip = headed && length >= 4 ? 4 : 0;
        QELCdrMD5_digest(sample->hash, payload + skip, length - skip);
    }
    const uint32_t kind = plugin->kind;
    if ((kind == PRES_TYPEPLUGIN_KIND_SERIALIZED || kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2) && data != nullptr &&
        data->inPlace && !wasDecoded) {
        sample->userSample = const_cast<unsigned char *>(payload);
        sample->userSampleHandle = reinterpret_cast<void *>(2);
    }
    QELBool dropped = QEL_FALSE;
    PRESTypePluginDeserializeFunction deserialize = keyOnly ? plugin->deserialize_key : plugin->deserialize;
    if (deserialize == nullptr ||
        !deserialize(self->typePluginEndpointData, &sample->userSample, &dropped, stream, headed ? QEL_TRUE : QEL_FALSE,
                     QEL_TRUE, self->property.typeSupportData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, keyOnly ? "key" : "sample", self->property.topicName,
                self->property.typeName);
        return QEL_FALSE;
    }
    if (dropped) {
        sample->noPayload = QEL_TRUE;
    } else if (!keyOnly && sample->entry != nullptr) {
        sample->entry->encapsulationId = stream->encapsulationId;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESCstReaderCollator_storeSampleData(PRESCstReaderCollator *self,
                                              PRESCstReaderCollatorKeyedEntry **keyedEntrySlot,
                                              const PRESCstReaderCollatorKeyHash *keyHash,
                                              PRESCstReaderCollatorSample *sample, int32_t *reason, QELBool keyOnly,
                                              const PRESCstReaderCollatorReceivedData *data,
                                              const PRESCstReaderCollatorLocalData *local, QELBool encoded,
                                              int32_t decodeBufferSize)
{
    *reason = PRES_CST_READER_COLLATOR_REASON_START;
    PRESTypePlugin *plugin = self->typePlugin;
    if (local != nullptr) {
        if (local->sample != nullptr &&
            (plugin->copy_sample == nullptr ||
             !plugin->copy_sample(self->typePluginEndpointData, sample->userSample, local->sample))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "copy local data to sample");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    /*
     * An encoded payload is decoded before anything reads it, filters or not: the sample is read from the plain
     * octets, and the collator's stream moves past the encoded ones.
     */
    QELCdrStream decoded;
    unsigned char *decodeBuffer = nullptr;
    QELCdrStream *stream = &self->stream;
    char *const encodedEnd = self->stream.currentPosition + QELCdrStream_getRemainder(&self->stream);
    if (encoded) {
        if (!PRESCstReaderCollator_decodePayload(self, reason, decodeBufferSize, &decoded, &decodeBuffer)) {
            return QEL_FALSE;
        }
        stream = &decoded;
    }
    const QELBool stored = PRESCstReaderCollatorSampleData_store(self, keyedEntrySlot, keyHash, sample, keyOnly, data,
                                                                 stream, decodeBuffer != nullptr);
    if (decodeBuffer != nullptr) {
        PRESCstReaderCollator_returnDecodeBuffer(self, decodeBuffer);
        self->stream.currentPosition = encodedEnd;
    }
    return stored;
}

QELBool PRESCstReaderCollator_readsSerializedSamples(const PRESCstReaderCollator *self)
{
    const uint32_t kind = self->typePlugin->kind;
    return kind == PRES_TYPEPLUGIN_KIND_SERIALIZED || kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ||
           kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1 || kind == 0x4A415641u || self->property.filterOnSerializedOnly;
}
