#include <string.h>

#include "cdr/KeyHash.h"
#include "mig/Rtps.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReceivedBatchI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const QELCdrEncapsulationId PRES_CST_READER_COLLATOR_STORE_XCDR2_BE = 6;

QELBool PRESCstReaderCollatorStore_acceptsXcdr2(const PRESCstReaderCollator *self)
{
    return (self->property.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0;
}

/* The second key hash is kept only with both representations, for writers that do not send XCDR2. */
QELBool PRESCstReaderCollatorStore_secondaryInUse(const PRESCstReaderCollator *self,
                                                  const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    return self->secondaryInstanceList != nullptr && !(queue != nullptr && queue->sendsXcdr2);
}

int32_t PRESCstReaderCollatorStore_changeCode(uint32_t statusInfo)
{
    return (int32_t)(2 * (statusInfo & 1u) + ((statusInfo >> 1) & 1u));
}

/* The writer's identity; an absent original writer or source is the writer's virtual GUID. */
void PRESCstReaderCollatorStore_writer(PRESCstReaderCollatorEntry *entry,
                                       const PRESCstReaderCollatorRemoteWriterQueue *queue)
{
    if (queue == nullptr) {
        entry->hasWriter = QEL_FALSE;
        return;
    }
    entry->writerGuid = queue->writerGuid;
    entry->writerVirtualGuid = queue->virtualGuid;
    entry->hasWriter = QEL_TRUE;
    if (MIGRtpsGuid_isZero(&entry->originalWriterGuid)) {
        entry->originalWriterGuid = queue->virtualGuid;
    }
    if (MIGRtpsGuid_isZero(&entry->sourceGuid)) {
        entry->sourceGuid = queue->virtualGuid;
    }
}

QELBool PRESCstReaderCollatorStore_localKeyHash(PRESCstReaderCollator *self, PRESCstReaderCollatorKeyHash *slot,
                                                const void *sample, QELBool xcdr2)
{
    MIGRtpsKeyHash wire;
    memset(&wire, 0, sizeof(wire));
    if (self->typePlugin->instance_to_keyhash == nullptr ||
        !self->typePlugin->instance_to_keyhash(self->typePluginEndpointData, &wire, sample,
                                               xcdr2 ? PRES_CST_READER_COLLATOR_STORE_XCDR2_BE
                                                     : QEL_CDR_ENCAPSULATION_ID_CDR_BE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "instance to keyhash for localData");
        return QEL_FALSE;
    }
    memset(slot->value, 0, sizeof(slot->value));
    slot->length = wire.length > 16 ? 16 : wire.length;
    memcpy(slot->value, wire.value, slot->length);
    slot->kind = PRESCstReaderCollator_keyHashKind(self, xcdr2);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorStore_local(PRESCstReaderCollator *self, PRESCstReaderCollatorRemoteWriterQueue *queue,
                                         PRESCstReaderCollatorEntry *entry, const PRESCstReaderCollatorLocalData *local)
{
    const QELBool writerXcdr2 = queue != nullptr && queue->sendsXcdr2;
    const QELBool secondaryInUse = PRESCstReaderCollatorStore_secondaryInUse(self, queue);
    QELBool primaryKnown = QEL_FALSE;
    QELBool secondaryKnown = QEL_FALSE;
    if (local->keyHash.kind != PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE) {
        *(secondaryInUse ? &entry->secondaryKeyHash : &entry->keyHash) = local->keyHash;
        *(secondaryInUse ? &secondaryKnown : &primaryKnown) = QEL_TRUE;
    }
    if (local->sample != nullptr) {
        if (!primaryKnown && !PRESCstReaderCollatorStore_localKeyHash(self, &entry->keyHash, local->sample,
                                                                      PRESCstReaderCollatorStore_acceptsXcdr2(self))) {
            return QEL_FALSE;
        }
        if (secondaryInUse && !secondaryKnown &&
            !PRESCstReaderCollatorStore_localKeyHash(self, &entry->secondaryKeyHash, local->sample, writerXcdr2)) {
            return QEL_FALSE;
        }
    }
    entry->instanceStateChange = PRESCstReaderCollatorStore_changeCode((uint32_t)local->instanceState);
    if (!MIGRtpsGuid_isZero(&local->originalWriterGuid)) {
        entry->originalWriterGuid = local->originalWriterGuid;
    }
    if (!(local->originalWriterSn.high == -1 && local->originalWriterSn.low == 0xFFFFFFFFu)) {
        entry->virtualSn = local->originalWriterSn;
    }
    if (!MIGRtpsGuid_isZero(&local->relatedWriterGuid)) {
        entry->relatedWriterGuid = local->relatedWriterGuid;
        entry->relatedSn = local->relatedSn;
    }
    const MIGRtpsGuid *guids[] = {&local->sourceGuid, &local->relatedSourceGuid, &local->relatedReaderGuid};
    MIGRtpsGuid *fields[] = {&entry->sourceGuid, &entry->relatedSourceGuid, &entry->relatedReaderGuid};
    for (size_t i = 0; i < sizeof(guids) / sizeof(guids[0]); ++i) {
        if (!MIGRtpsGuid_isZero(guids[i])) {
            *fields[i] = *guids[i];
        }
    }
    if (local->statusInfoFlags != 0) {
        entry->firstSample.statusInfoFlags = local->statusInfoFlags;
    }
    PRESCstReaderCollatorStore_writer(entry, queue);
    return QEL_TRUE;
}

/* Logs what a parameter list's result says went wrong; true when it was read. */
QELBool PRESCstReaderCollatorStore_listRead(PRESCstReaderCollatorParameterResult result, const char *truncated)
{
    switch (result) {
    case PRES_CST_READER_COLLATOR_PARAMETERS_OK:
        return QEL_TRUE;
    case PRES_CST_READER_COLLATOR_PARAMETERS_NO_SENTINEL:
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "sentinel not found when deserializing inline params");
        return QEL_FALSE;
    case PRES_CST_READER_COLLATOR_PARAMETERS_TRUNCATED:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, truncated);
        return QEL_FALSE;
    default:
        return QEL_FALSE;
    }
}

} // namespace

QELBool PRESCstReaderCollator_storeInlineQos(PRESCstReaderCollator *self,
                                             PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue,
                                             PRESCstReaderCollatorEntry *entry, int32_t *reason,
                                             PRESCstReaderCollatorReceivedData *data,
                                             const PRESCstReaderCollatorLocalData *local, QELBool encoded)
{
    if (local != nullptr) {
        return PRESCstReaderCollatorStore_local(self, remoteWriterQueue, entry, local);
    }
    PRESCstReaderCollatorParameterContext c;
    memset(&c, 0, sizeof(c));
    c.collator = self;
    c.remoteWriterQueue = remoteWriterQueue;
    c.entry = entry;
    c.data = data;
    c.keyHash = &entry->keyHash;
    c.secondaryKeyHash = &entry->secondaryKeyHash;
    QELCdrStream *stream = data->stream;
    if ((data->submessageFlags & PRES_CST_READER_COLLATOR_DATA_FLAG_INLINE_QOS) != 0) {
        QELCdrStream_resetPosition(stream);
        c.littleEndian = stream->streamEndianness == 1;
        int32_t length = data->inlineQosLength < 0 ? 0 : data->inlineQosLength;
        if (length > stream->bufferLength) {
            length = stream->bufferLength;
        }
        PRESCstReaderCollatorParameterResult result = PRESCstReaderCollator_readParameters(
            c, reinterpret_cast<const unsigned char *>(stream->bufferStart), length);
        if (!PRESCstReaderCollatorStore_listRead(result, "deserialize inline parameter")) {
            return QEL_FALSE;
        }
        if (c.deferredFailure) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize inline parameter");
            return QEL_FALSE;
        }
        QELCdrStream_setCurrentPositionOffset(stream, c.end);
    }
    if (!data->isBatch) {
        entry->instanceStateChange = c.instanceStateChange;
        if (c.secondaryKnown && !c.primaryKnown) {
            PRESCstReaderCollatorKeyedEntry *keyedEntry =
                PRESCstReaderCollator_findKeyedEntry(self, c.secondaryKeyHash);
            if (keyedEntry != nullptr) {
                memcpy(entry->keyHash.value, keyedEntry->keyHash.value, sizeof(entry->keyHash.value));
                entry->keyHash.length = keyedEntry->keyHash.length;
                entry->keyHash.kind = keyedEntry->keyHash.length == 0
                                          ? PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE
                                          : PRESCstReaderCollator_keyHashKind(self, QEL_TRUE);
                c.primaryKnown = keyedEntry->keyHash.length != 0;
            }
        }
        const int32_t payload = PRES_CST_READER_COLLATOR_DATA_FLAG_DATA | PRES_CST_READER_COLLATOR_DATA_FLAG_KEY;
        if (!c.primaryKnown && (data->submessageFlags & payload) != 0) {
            QELBool keyOnly = (data->submessageFlags & PRES_CST_READER_COLLATOR_DATA_FLAG_KEY) != 0;
            if (!PRESCstReaderCollator_getSampleKeyHashes(
                    self, reason, &c.primaryKnown, &c.secondaryKnown, &entry->keyHash, &entry->secondaryKeyHash,
                    nullptr, nullptr, remoteWriterQueue,
                    PRESCstReaderCollatorStore_secondaryInUse(self, remoteWriterQueue),
                    PRESCstReaderCollatorStore_acceptsXcdr2(self), QEL_FALSE, keyOnly, encoded, 0)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample keyHashes");
                return QEL_FALSE;
            }
        }
    }
    entry->coherentSetSn = data->coherentSetSn;
    PRESCstReaderCollatorStore_writer(entry, remoteWriterQueue);
    entry->directedWriteMatch = MIGRtpsGuid_isZero(&data->directedWriteGuid) ||
                                MIGRtpsGuid_equals(&data->directedWriteGuid, &self->property.readerGuid);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollator_storeBatchSampleInfo(
    PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry, PRESCstReaderCollatorSample *sample,
    int32_t *serializedLength, PRESCstReaderCollatorKeyHash *keyHash, PRESCstReaderCollatorKeyHash *secondaryKeyHash,
    int32_t *instanceStateChange, PRESCstReaderCollatorBatch *batch, QELBool getUserSample,
    const PRESCstReaderCollatorRemoteWriterQueue *remoteWriterQueue, const PRESCstReaderCollatorSample *previous,
    const PRESCstReaderCollatorKeyHash *previousKeyHash, const PRESCstReaderCollatorKeyHash *previousSecondaryKeyHash)
{
    QELCdrStream *stream = &self->batchSampleInfoStream;
    const int32_t remaining = QELCdrStream_getRemainder(stream);
    const unsigned char *info = reinterpret_cast<const unsigned char *>(stream->currentPosition);
    const QELBool littleEndian = stream->streamEndianness == 1;
    if (remaining < 8) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize batch sample info");
        return QEL_FALSE;
    }
    const uint8_t flags = info[1];
    const int32_t octetsToInlineQos = MIGRtps_read16(info + 2, littleEndian);
    const uint32_t length = MIGRtps_read32(info + 4, littleEndian);
    /* The timestamp and the offset lie in the gap before the inline QoS: both must fit in it. */
    const int32_t inlineQosStart = 4 + octetsToInlineQos;
    int32_t needed = 8 + ((flags & 0x01) != 0 ? 8 : 0) + ((flags & 0x04) != 0 ? 4 : 0);
    if (inlineQosStart > remaining || needed > inlineQosStart || length > (uint32_t)batch->serializedDataRemaining) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize batch sample info");
        return QEL_FALSE;
    }
    int32_t field = 8;
    if ((flags & 0x01) != 0) {
        sample->sourceTimestamp.sec = (int32_t)MIGRtps_read32(info + field, littleEndian);
        sample->sourceTimestamp.frac = MIGRtps_read32(info + field + 4, littleEndian);
        sample->hasSourceTimestamp = QEL_TRUE;
        field += 8;
    } else if (previous != nullptr) {
        sample->sourceTimestamp = previous->sourceTimestamp;
        sample->hasSourceTimestamp = previous->hasSourceTimestamp;
    } else if (batch->hasTimestamp) {
        sample->sourceTimestamp = batch->timestamp;
        sample->hasSourceTimestamp = QEL_TRUE;
    }
    uint32_t offset = 1;
    if ((flags & 0x04) != 0) {
        offset = MIGRtps_read32(info + field, littleEndian);
    }
    *serializedLength = (int32_t)length;
    if ((flags & 0x10) != 0) {
        sample->noPayload = QEL_TRUE;
        sample->userSample = nullptr;
    } else if ((flags & 0x28) != 0) {
        sample->keyOnly = (flags & 0x08) == 0;
        sample->hasData = (flags & 0x08) != 0;
        if (getUserSample) {
            sample->userSample =
                self->typePlugin->get_sample != nullptr
                    ? self->typePlugin->get_sample(self->typePluginEndpointData, &sample->userSampleHandle)
                    : nullptr;
            if (sample->userSample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "sample");
                return QEL_FALSE;
            }
        }
    } else {
        sample->userSample = self->sharedSample;
        *serializedLength = 0;
    }
    if (previous == nullptr) {
        sample->sn = batch->firstSn;
    } else {
        sample->sn = PRESReaderQueue_batchSampleNumber(previous->sn, offset);
    }
    sample->virtualSn = sample->sn;
    sample->virtualWriterGuid =
        remoteWriterQueue != nullptr ? remoteWriterQueue->virtualGuid : entry->writerVirtualGuid;
    memset(&sample->relatedWriterGuid, 0, sizeof(sample->relatedWriterGuid));
    sample->relatedSn.high = -1;
    sample->relatedSn.low = 0xFFFFFFFFu;
    memset(&sample->relatedReaderGuid, 0, sizeof(sample->relatedReaderGuid));
    memset(&sample->relatedSourceGuid, 0, sizeof(sample->relatedSourceGuid));
    sample->sourceGuid = entry->sourceGuid;

    PRESCstReaderCollatorParameterContext c;
    memset(&c, 0, sizeof(c));
    c.collator = self;
    c.remoteWriterQueue = const_cast<PRESCstReaderCollatorRemoteWriterQueue *>(remoteWriterQueue);
    c.entry = entry;
    c.sample = sample;
    c.keyHash = keyHash;
    c.secondaryKeyHash = secondaryKeyHash;
    c.littleEndian = littleEndian;
    int32_t consumed = inlineQosStart;
    if ((flags & 0x02) != 0) {
        if (!PRESCstReaderCollatorStore_listRead(
                PRESCstReaderCollator_readParameters(c, info + inlineQosStart, remaining - inlineQosStart),
                "deserialize batch sample info")) {
            if (getUserSample && sample->userSample != nullptr && sample->userSample != self->sharedSample &&
                self->typePlugin->return_sample != nullptr) {
                self->typePlugin->return_sample(self->typePluginEndpointData, sample->userSample,
                                                sample->userSampleHandle);
                sample->userSample = nullptr;
            }
            return QEL_FALSE;
        }
        consumed += c.end;
    }
    QELCdrStream_incrementCurrentPosition(stream, consumed);
    batch->serializedDataRemaining -= (int32_t)length;
    *instanceStateChange = c.instanceStateChange;

    if (c.secondaryKnown && !c.primaryKnown) {
        if (previousSecondaryKeyHash != nullptr && previousKeyHash != nullptr && previousKeyHash->length != 0 &&
            previousSecondaryKeyHash->length == secondaryKeyHash->length &&
            memcmp(previousSecondaryKeyHash->value, secondaryKeyHash->value, 16) == 0) {
            *keyHash = *previousKeyHash;
            c.primaryKnown = QEL_TRUE;
        } else {
            PRESCstReaderCollatorKeyHash lookup = *secondaryKeyHash;
            lookup.kind = self->property.forceMd5KeyHash ? PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR_MD5
                                                         : PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
            PRESCstReaderCollatorKeyedEntry *keyedEntry = PRESCstReaderCollator_findKeyedEntry(self, &lookup);
            if (keyedEntry != nullptr && keyedEntry->keyHash.length != 0) {
                memcpy(keyHash->value, keyedEntry->keyHash.value, sizeof(keyHash->value));
                keyHash->length = keyedEntry->keyHash.length;
                keyHash->kind = PRESCstReaderCollator_keyHashKind(self, QEL_TRUE);
                c.primaryKnown = QEL_TRUE;
            }
        }
    }
    if (!c.primaryKnown && (flags & 0x28) != 0) {
        if (!PRESCstReaderCollator_getSampleKeyHashes(
                self, nullptr, &c.primaryKnown, &c.secondaryKnown, keyHash, secondaryKeyHash, previousKeyHash,
                previousSecondaryKeyHash, remoteWriterQueue,
                PRESCstReaderCollatorStore_secondaryInUse(self, remoteWriterQueue),
                PRESCstReaderCollatorStore_acceptsXcdr2(self), QEL_TRUE, (flags & 0x08) == 0, QEL_FALSE, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample keyHashes");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
