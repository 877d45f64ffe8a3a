#include <stdint.h>
#include <string.h>

#include "cdr/Stream.h"
#include "disc/BuiltinParameter.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * The parts of batching that touch the DATA_BATCH bytes: a sample's payload
 * and sample info appended to a batch sample, the list lengths written when
 * the batch closes, invalidation of samples inside a batch, and the adaptive
 * batch size. Every byte here goes on the wire.
 */

namespace {

#define BATCH_INFO_FLAG_TIMESTAMP 0x01u
#define BATCH_INFO_FLAG_INLINE_QOS 0x02u
#define BATCH_INFO_FLAG_SN_OFFSET 0x04u
#define BATCH_INFO_FLAG_DATA 0x08u
#define BATCH_INFO_FLAG_INVALIDATED 0x10u
#define BATCH_INFO_FLAG_KEY 0x20u

const int32_t kBatchFull = HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL;
const int32_t kError = PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;

int32_t Batch_offset(const QELCdrStream *stream)
{
    return (int32_t)(stream->currentPosition - stream->bufferStart);
}

QELBool Batch_putOctets(QELCdrStream *stream, const void *bytes, int32_t length)
{
    if (length < 0 || !QELCdrStream_checkSize(stream, length)) {
        return QEL_FALSE;
    }
    if (length > 0) {
        memcpy(stream->currentPosition, bytes, (size_t)length);
        stream->currentPosition += length;
    }
    return QEL_TRUE;
}

QELBool Batch_putWord(QELCdrStream *stream, uint32_t value)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    QELCdrStream_putBytes(stream, &value, 4);
    return QEL_TRUE;
}

QELBool Batch_isZeroGuid(const MIGRtpsGuid *guid)
{
    return (guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 && guid->objectId == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Batch_serializeRelatedEpoch(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                    QELBool, void *)
{
    return PRESRelatedEpoch_serialize(nullptr, (const PRESRelatedEpoch *)value, stream);
}

QELBool Batch_parameter(PRESWriterHistoryDriver *self, QELCdrStream *stream, uint16_t id, const void *value,
                        DISCBuiltinValueSerializer serializer)
{
    return DISCBuiltin_serializeParameter(stream, value, serializer, id, QEL_FALSE, QEL_CDR_ENCAPSULATION_ID_CDR_LE,
                                          QEL_TRUE, self->endpointData, self->endpointPluginQos);
}

/*
 * An encoded writer's payload: serialized without header into a scratch buffer, padded, then encoded into the
 * batch, so that no plain sample ever reaches it. 0, 12 (no room for the encoded form) or 2.
 */
int32_t Batch_appendEncodedPayload(PRESWriterHistoryDriver *self, QELCdrStream *stream, uint16_t id, int32_t index,
                                   const void *userData)
{
    int32_t size = self->serializedSampleMaxSizes != nullptr ? self->serializedSampleMaxSizes[index].size : 0;
    if (size <= 0) {
        size = QELCdrStream_getRemainder(stream);
    }
    char *scratch = PRESWriterHistoryDriver_getTemporaryBuffer(self, size, QEL_TRUE);
    if (scratch == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "decodedSerializedSample");
        return kError;
    }
    QELCdrStream plain;
    memset(&plain, 0, sizeof(plain));
    QELCdrStream_init(&plain);
    QELCdrStream_setBuffer(&plain, scratch, size);
    QELCdrStream_setEndianness(&plain, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
    plain.encapsulationId = id;
    plain.encapsulationOptions = stream->encapsulationOptions;
    plain.zeroPadding = 1;
    if (self->typePlugin->serialize == nullptr ||
        !self->typePlugin->serialize(self->endpointData, userData, &plain, QEL_FALSE, id, QEL_TRUE,
                                     self->endpointPluginQos) ||
        !QELCdrStream_alignWithZeroPadding(&plain, 4, QEL_TRUE)) {
        PRESWriterHistoryDriver_releaseTemporaryBuffer(scratch, self);
        return kBatchFull;
    }
    REDABuffer in = {Batch_offset(&plain), scratch};
    REDABuffer out = {QELCdrStream_getRemainder(stream), stream->currentPosition};
    int32_t result = PRESWriterHistoryDriverSecurity_encode(self->securityParticipant, &out, &in, self->cryptoHandle);
    PRESWriterHistoryDriver_releaseTemporaryBuffer(scratch, self);
    if (result == 3) {
        return kBatchFull;
    }
    if (result != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "encode_serialized_data");
        return kError;
    }
    stream->currentPosition += out.length;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

/* The sample's payload in one encapsulation, appended at the data stream's position; 0, 12 or 2. */
int32_t Batch_appendPayload(PRESWriterHistoryDriver *self, QELCdrStream *stream, int32_t index, uint8_t flags,
                            HUVA_WriterHistory_Instance *instance, const void *userData)
{
    uint16_t id = self->encapsulations[index].encapsulationId;
    if ((flags & BATCH_INFO_FLAG_DATA) && self->securityParticipant != nullptr && self->cryptoHandle != nullptr) {
        int32_t result = Batch_appendEncodedPayload(self, stream, id, index, userData);
        if (result != PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK) {
            return result;
        }
    } else if (flags & BATCH_INFO_FLAG_DATA) {
        char *savedOrigin = stream->alignmentOrigin;
        stream->alignmentOrigin = stream->currentPosition;
        QELBool ok = (self->typePlugin->serialize != nullptr &&
                      self->typePlugin->serialize(self->endpointData, userData, stream, QEL_FALSE, id, QEL_TRUE,
                                                  self->endpointPluginQos))
                         ? QEL_TRUE
                         : QEL_FALSE;
        stream->alignmentOrigin = savedOrigin;
        if (!ok) {
            return kBatchFull;
        }
    } else if (flags & BATCH_INFO_FLAG_KEY) {
        const REDABuffer *key =
            (instance != nullptr && instance->keyData != nullptr) ? &instance->keyData[index] : nullptr;
        if (key == nullptr || key->length < QEL_CDR_ENCAPSULATION_HEADER_SIZE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize key");
            return kError;
        }
        if (!Batch_putOctets(stream, key->pointer + QEL_CDR_ENCAPSULATION_HEADER_SIZE,
                             key->length - QEL_CDR_ENCAPSULATION_HEADER_SIZE)) {
            return kBatchFull;
        }
    }
    if (!QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE)) {
        return kBatchFull;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

} // namespace

int32_t PRESWriterHistoryDriver_initializeSampleInBatch(
    const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Sample *batch,
    const REDASequenceNumber *previousSn, const REDASequenceNumber *sn, HUVA_WriterHistory_Instance *instance,
    const HUVA_WriterHistory_SampleKeyHash *keyHash, const QELNtpTime *timestamp,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo,
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, const void *userData, uint8_t flags, int32_t keyHashFlag,
    uint32_t statusInfo, int32_t maxSampleInfoBytes, int32_t maxPayloadBytes, int32_t samplesInBatch,
    QELCdrStream **dataStreams, QELCdrStream *sampleInfoStream)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    int32_t infoStart = Batch_offset(sampleInfoStream);
    int32_t infoLength = 0;
    QELBool firstDone = QEL_FALSE;

    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        if (self->encapsulations[i].disabled) {
            continue;
        }
        QELCdrStream *stream = dataStreams[i];
        int32_t payloadStart = Batch_offset(stream);
        int32_t result = Batch_appendPayload(self, stream, i, flags, instance, userData);
        if (result != PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK) {
            return result;
        }
        int32_t payloadLength = Batch_offset(stream) - payloadStart;
        batch->serializedData[i].length += payloadLength;
        if (samplesInBatch >= 1 && maxPayloadBytes != -1 &&
            maxPayloadBytes < batch->serializedData[i].length - QEL_CDR_ENCAPSULATION_HEADER_SIZE) {
            return kBatchFull;
        }

        if (!firstDone) {
            /* The sample info, written once in the first list's byte order. */
            QELBool withOffset = (sn->low - previousSn->low > 1u) ? QEL_TRUE : QEL_FALSE;
            uint8_t infoFlags =
                (uint8_t)(flags & (BATCH_INFO_FLAG_INLINE_QOS | BATCH_INFO_FLAG_DATA | BATCH_INFO_FLAG_KEY));
            uint16_t octetsToInlineQos = 4;
            if (timestamp != nullptr) {
                infoFlags |= BATCH_INFO_FLAG_TIMESTAMP;
                octetsToInlineQos += 8;
            }
            if (withOffset) {
                infoFlags |= BATCH_INFO_FLAG_SN_OFFSET;
                octetsToInlineQos += 4;
            }
            uint8_t head[2] = {0, infoFlags};
            QELBool ok = Batch_putOctets(sampleInfoStream, head, 2) && QELCdrStream_checkSize(sampleInfoStream, 2);
            if (ok) {
                QELCdrStream_putBytes(sampleInfoStream, &octetsToInlineQos, 2);
                ok = Batch_putWord(sampleInfoStream, (uint32_t)payloadLength);
            }
            if (ok && timestamp != nullptr) {
                ok = Batch_putWord(sampleInfoStream, (uint32_t)timestamp->sec) &&
                     Batch_putWord(sampleInfoStream, timestamp->frac);
            }
            if (ok && withOffset) {
                ok = Batch_putWord(sampleInfoStream, sn->low - previousSn->low);
            }
            if (ok && (flags & BATCH_INFO_FLAG_INLINE_QOS)) {
                char *savedOrigin = sampleInfoStream->alignmentOrigin;
                sampleInfoStream->alignmentOrigin = sampleInfoStream->currentPosition;
                if (ok && keyHashFlag) {
                    ok = Batch_parameter(self, sampleInfoStream, MIG_RTPS_PID_KEY_HASH, keyHash->value,
                                         PRESWriterHistoryDriver_serializeGuidParameter);
                }
                if (ok && originalWriterInfo != nullptr) {
                    DISCBuiltinOriginalWriterInfo value = {originalWriterInfo->guid, originalWriterInfo->sn};
                    ok = Batch_parameter(self, sampleInfoStream, MIG_RTPS_PID_ORIGINAL_WRITER_INFO, &value,
                                         DISCBuiltin_serializeOriginalWriterInfo);
                }
                if (ok && relatedOriginalWriterInfo != nullptr) {
                    DISCBuiltinOriginalWriterInfo value = {relatedOriginalWriterInfo->guid,
                                                           relatedOriginalWriterInfo->sn};
                    ok = Batch_parameter(self, sampleInfoStream, MIG_RTPS_PID_RELATED_ORIGINAL_WRITER_INFO, &value,
                                         DISCBuiltin_serializeOriginalWriterInfo);
                }
                if (ok && statusInfo != 0) {
                    ok = Batch_parameter(self, sampleInfoStream, MIG_RTPS_PID_STATUS_INFO, &statusInfo,
                                         DISCBuiltin_serializeUnsignedLong);
                }
                if (ok && relatedIdentity != nullptr) {
                    const MIGRtpsGuid *guids[3] = {&relatedIdentity->relatedReaderGuid, &relatedIdentity->sourceGuid,
                                                   &relatedIdentity->relatedSourceGuid};
                    const uint16_t ids[3] = {MIG_RTPS_PID_RELATED_READER_GUID, MIG_RTPS_PID_SOURCE_GUID,
                                             MIG_RTPS_PID_RELATED_SOURCE_GUID};
                    for (int g = 0; ok && g < 3; ++g) {
                        if (!Batch_isZeroGuid(guids[g])) {
                            ok = Batch_parameter(self, sampleInfoStream, ids[g], guids[g], DISCBuiltin_serializeGuid);
                        }
                    }
                    if (ok && (relatedIdentity->relatedEpoch.high != 0 || relatedIdentity->relatedEpoch.low != 0)) {
                        PRESRelatedEpoch epoch = {relatedIdentity->relatedEpoch.high,
                                                  relatedIdentity->relatedEpoch.low};
                        ok = Batch_parameter(self, sampleInfoStream, MIG_RTPS_PID_RELATED_EPOCH, &epoch,
                                             Batch_serializeRelatedEpoch);
                    }
                }
                /* The sample-info sentinel of a batch has the length 0. */
                if (ok && QELCdrStream_checkSize(sampleInfoStream, 4)) {
                    uint16_t sentinel[2] = {MIG_RTPS_PID_SENTINEL, 0};
                    QELCdrStream_putBytes(sampleInfoStream, &sentinel[0], 2);
                    QELCdrStream_putBytes(sampleInfoStream, &sentinel[1], 2);
                } else {
                    ok = QEL_FALSE;
                }
                sampleInfoStream->alignmentOrigin = savedOrigin;
            }
            if (!ok) {
                QELCdrStream_setCurrentPositionOffset(sampleInfoStream, infoStart);
                return kBatchFull;
            }
            infoLength = Batch_offset(sampleInfoStream) - infoStart;
            firstDone = QEL_TRUE;
        } else if (batch->batchSampleInfoData != nullptr) {
            /* The same octets at the same offset of this encapsulation's list, with its own payload length. */
            REDABuffer *list = &batch->batchSampleInfoData[i];
            const char *first = sampleInfoStream->bufferStart + infoStart;
            memcpy(list->pointer + infoStart, first, (size_t)infoLength);
            uint32_t length = (uint32_t)payloadLength;
            if (sampleInfoStream->byteSwap) {
                length = __builtin_bswap32(length);
            }
            memcpy(list->pointer + infoStart + 4, &length, 4);
        }
        if (batch->batchSampleInfoData != nullptr) {
            batch->batchSampleInfoData[i].length += infoLength;
            if (samplesInBatch >= 1 && maxSampleInfoBytes != -1 &&
                maxSampleInfoBytes < batch->batchSampleInfoData[i].length) {
                return kBatchFull;
            }
        }
    }
    if (batch->batchStatus != nullptr) {
        batch->batchStatus->lastSn = *sn;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_closeBatch(const HUVA_WriterHistory_Callbacks *callbacks,
                                           HUVA_WriterHistory_Sample *batch)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    REDASequenceNumber last = batch->batchStatus != nullptr ? batch->batchStatus->lastSn : batch->historySn;
    /*
     * Taken over all 64 bits: a batch whose numbers cross a multiple of 2^32 (a long-running writer's low word
     * wrapping between two of its samples) has a small offset though its high words differ; refused, it stayed the
     * batch in progress and every later flush of the writer failed on it.
     */
    const uint64_t offset =
        (uint64_t)REDASequenceNumber_toInt64(&last) - (uint64_t)REDASequenceNumber_toInt64(&batch->historySn);
    if (offset > (uint64_t)INT32_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, "batch sn offset too big");
        return kError;
    }
    batch->batchLastSnOffset = (int32_t)offset;
    if (batch->batchSampleInfoData == nullptr) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    uint32_t length = (uint32_t)(batch->batchSampleInfoData[0].length - 4);
    QELCdrStream *stream = self->batchSampleInfoStream;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        REDABuffer *list = &batch->batchSampleInfoData[i];
        if (list->pointer == nullptr) {
            continue;
        }
        QELCdrStream_setBuffer(stream, list->pointer, 4);
        QELCdrStream_setEndianness(stream, (batch->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
        Batch_putWord(stream, length);
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriver_finalizeBatchSample(const HUVA_WriterHistory_Callbacks *callbacks,
                                                    HUVA_WriterHistory_Sample *batch, REDABuffer *cursor, int32_t count,
                                                    int32_t skip)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    QELCdrStream *stream = self->finalizeBatchSampleInfoStream;
    QELCdrStream_setBuffer(stream, cursor->pointer, cursor->length);
    QELCdrStream_setEndianness(stream, (batch->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    const char *listStart = batch->batchSampleInfoData != nullptr ? batch->batchSampleInfoData[0].pointer : nullptr;

    for (int32_t n = 0; n < skip + count; ++n) {
        char *info = stream->currentPosition;
        uint16_t octetsToInlineQos = 0;
        if (!QELCdrStream_checkSize(stream, 4)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, "error deserializing batch sample info");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_PRECONDITION;
        }
        uint8_t flags = (uint8_t)info[1];
        stream->currentPosition += 2;
        QELCdrStream_getBytes(stream, &octetsToInlineQos, 2);
        QELBool ok = QELCdrStream_incrementCurrentPosition(stream, octetsToInlineQos);
        if (ok && (flags & BATCH_INFO_FLAG_INLINE_QOS)) {
            for (;;) {
                uint16_t id = 0;
                uint16_t length = 0;
                if (!QELCdrStream_checkSize(stream, 4)) {
                    ok = QEL_FALSE;
                    break;
                }
                QELCdrStream_getBytes(stream, &id, 2);
                QELCdrStream_getBytes(stream, &length, 2);
                if (!QELCdrStream_incrementCurrentPosition(stream, length) && length != 0) {
                    ok = QEL_FALSE;
                    break;
                }
                if (id == MIG_RTPS_PID_SENTINEL) {
                    break;
                }
            }
        }
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, "error deserializing batch sample info");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_PRECONDITION;
        }
        if (n < skip) {
            continue;
        }
        /* Invalidate the sample in every list; it leaves the live count once. */
        QELBool newlyInvalidated = QEL_FALSE;
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            char *flagsOctet = info + 1;
            if (i > 0) {
                if (batch->batchSampleInfoData == nullptr || listStart == nullptr ||
                    batch->batchSampleInfoData[i].pointer == nullptr) {
                    continue;
                }
                flagsOctet = batch->batchSampleInfoData[i].pointer + (info - listStart) + 1;
            }
            if (!((uint8_t)*flagsOctet & BATCH_INFO_FLAG_INVALIDATED)) {
                *flagsOctet = (char)((uint8_t)*flagsOctet | BATCH_INFO_FLAG_INVALIDATED);
                newlyInvalidated = QEL_TRUE;
            }
        }
        if (newlyInvalidated) {
            batch->batchSampleCount--;
        }
    }
    if (skip == 0) {
        int32_t walked = Batch_offset(stream);
        cursor->pointer += walked;
        cursor->length -= walked;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

void PRESWriterHistoryDriver_adaptBatchSize(PRESWriterHistoryDriver *self, const QELNtpTime *now)
{
    int64_t nowTicks = (int64_t)(((uint64_t)(uint32_t)now->sec << 32) | now->frac);
    int64_t lastTicks =
        (int64_t)(((uint64_t)(uint32_t)self->turboLastEvaluation.sec << 32) | self->turboLastEvaluation.frac);
    int64_t elapsed = nowTicks - lastTicks - self->turboBlockingTime;
    int64_t rate;
    if (elapsed <= 0) {
        rate = self->turboFrequencyMax;
    } else {
        int64_t seconds = elapsed >> 32;
        int64_t micros = (int64_t)((((uint64_t)elapsed & 0xFFFFFFFFu) * 1000000u + 0x80000000u) >> 32);
        if (micros >= 1000000) {
            seconds += 1;
            micros -= 1000000;
        }
        if (seconds >= 1) {
            rate = 1;
        } else if (micros == 0) {
            rate = self->turboFrequencyMax;
        } else {
            rate = (int64_t)self->turboSamplesPerReevaluation * 1000000 / micros;
        }
    }
    int64_t maximum;
    if (rate <= self->turboFrequencyMin) {
        maximum = 1;
    } else if (rate >= self->turboFrequencyMax) {
        maximum = self->turboMaxDataBytes;
    } else {
        maximum = (rate - self->turboFrequencyMin) * (int64_t)self->turboStep;
        if (maximum <= 0) {
            maximum = 1;
        }
    }
    self->currentBatchMaxDataBytes = maximum > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)maximum;
    self->turboLastEvaluation = *now;
    self->turboCountdown = 0;
    self->turboBlockingTime = 0;
}

QELBool PRESWriterHistoryDriver_isFlushPending(const PRESWriterHistoryDriver *self)
{
    return self->flushPending ? QEL_TRUE : QEL_FALSE;
}

HUVA_WriterHistory_Sample *PRESWriterHistoryDriver_getBatchInProgress(const PRESWriterHistoryDriver *self,
                                                                      QELBool *flushPending)
{
    if (flushPending != nullptr) {
        *flushPending = self->flushPending ? QEL_TRUE : QEL_FALSE;
    }
    return self->openBatches != nullptr ? self->openBatches[0] : nullptr;
}

int32_t PRESWriterHistoryDriver_getKeyKind(const PRESWriterHistoryDriver *self)
{
    return self->keyKind;
}

int32_t PRESWriterHistoryDriver_getAckMode(const PRESWriterHistoryDriver *self)
{
    return self->property.ackMode;
}

int32_t PRESWriterHistoryDriver_getExplicitAckAsAuto(const PRESWriterHistoryDriver *self)
{
    return self->property.explicitAckAsAuto;
}

const HUVA_WriterHistory_VirtualWriterInfo *
PRESWriterHistoryDriver_getSecondWriterInfo(const PRESWriterHistoryDriver *self)
{
    return &self->secondWriterInfo;
}

int32_t PRESWriterHistoryDriver_getSessionCount(const PRESWriterHistoryDriver *self)
{
    return self->sessionCount;
}

const int32_t *PRESWriterHistoryDriver_getSessionIndexes(const PRESWriterHistoryDriver *self)
{
    return self->sessionIndexes;
}
