#include <string.h>

#include "cdr/Md5.h"
#include "cdr/Stream.h"
#include "disc/BuiltinParameter.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * The sample callbacks: the store calls them while it makes, drops and
 * replaces samples and instances; the driver fills payloads and inline QoS.
 * The inline QoS goes on the wire unchanged, so every byte here is part of
 * the DATA format.
 */

namespace {

QELBool Sample_isZeroGuid(const MIGRtpsGuid *guid)
{
    return (guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 && guid->objectId == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Sample_isSameGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right)
{
    return (left->prefix.hostId == right->prefix.hostId && left->prefix.appId == right->prefix.appId &&
            left->prefix.instanceId == right->prefix.instanceId && left->objectId == right->objectId)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Sample_isUnknownSn(const REDASequenceNumber *sn)
{
    return (sn->high == -1 && sn->low == 0xFFFFFFFFu) ? QEL_TRUE : QEL_FALSE;
}

QELBool Sample_hasRelatedIdentity(const HUVA_WriterHistory_RelatedIdentity *related)
{
    if (related == nullptr) {
        return QEL_FALSE;
    }
    static const HUVA_WriterHistory_RelatedIdentity kZero = {};
    return memcmp(related, &kZero, sizeof(kZero)) != 0 ? QEL_TRUE : QEL_FALSE;
}

QELBool Sample_isEncoded(const PRESWriterHistoryDriver *self)
{
    return (self->securityParticipant != nullptr && self->cryptoHandle != nullptr) ? QEL_TRUE : QEL_FALSE;
}

QELBool Sample_padToFour(QELCdrStream *stream)
{
    return QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE);
}

int32_t Sample_offset(const QELCdrStream *stream)
{
    return (int32_t)(stream->currentPosition - stream->bufferStart);
}

/* The parameter serializers the DISC helpers call: the signature and the related epoch. */
QELBool Sample_serializeSignature(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                  QELBool, void *)
{
    return PRESSampleSignature_serialize(nullptr, (const PRESSampleSignature *)value, stream);
}

QELBool Sample_serializeRelatedEpoch(void *, const void *value, QELCdrStream *stream, QELBool, QELCdrEncapsulationId,
                                     QELBool, void *)
{
    return PRESRelatedEpoch_serialize(nullptr, (const PRESRelatedEpoch *)value, stream);
}

/* Appends one parameter and moves inlineQosLength to the stream's end; logs name on failure. */
QELBool Sample_addParameter(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample, QELCdrStream *stream,
                            uint16_t parameterId, const void *value, DISCBuiltinValueSerializer serializer,
                            const char *name)
{
    if (!DISCBuiltin_serializeParameter(stream, value, serializer, parameterId, QEL_FALSE,
                                        QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_TRUE, self->endpointData,
                                        self->endpointPluginQos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, name);
        return QEL_FALSE;
    }
    sample->inlineQosLength = Sample_offset(stream);
    return QEL_TRUE;
}

/* The sentinel: id 1 and the length value 1, both in the stream's byte order. */
QELBool Sample_writeSentinel(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    uint16_t id = MIG_RTPS_PID_SENTINEL;
    uint16_t length = 1;
    QELCdrStream_putBytes(stream, &id, 2);
    QELCdrStream_putBytes(stream, &length, 2);
    return QEL_TRUE;
}

/* Serializes the instance's key bytes of every enabled encapsulation as the payload. */
int32_t Sample_serializeKeyPayload(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                                   HUVA_WriterHistory_Instance *instance, MIGRtpsKeyHash *sampleHash,
                                   QELBool *hashComputed)
{
    QELCdrStream *stream = self->stream;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        HUVA_WriterHistory_SerializedData *element = &sample->serializedData[i];
        if (self->encapsulations[i].disabled) {
            continue;
        }
        const REDABuffer *key = (instance != nullptr && instance->keyData != nullptr) ? &instance->keyData[i] : nullptr;
        QELCdrStream_setBuffer(stream, element->buffer, element->length);
        if (key == nullptr || key->length < 0 || !QELCdrStream_checkSize(stream, key->length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize key");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        if (key->length > 0) {
            memcpy(stream->currentPosition, key->pointer, (size_t)key->length);
            stream->currentPosition += key->length;
        }
        if (!Sample_padToFour(stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "align");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        element->length = Sample_offset(stream);
    }
    if (self->encapsulationCount == 1 && self->property.computeSampleSignature) {
        PRESWriterHistoryDriver_computeSampleHash(sampleHash, &sample->serializedData[0]);
        *hashComputed = QEL_TRUE;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

/* The application sample of a write, per encapsulation, encoded when the writer is. */
int32_t Sample_serializeData(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample, const void *userData,
                             MIGRtpsKeyHash *sampleHash, QELBool *hashComputed)
{
    QELCdrStream *stream = self->stream;
    QELBool encoded = Sample_isEncoded(self);
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        HUVA_WriterHistory_SerializedData *element = &sample->serializedData[i];
        if (self->encapsulations[i].disabled) {
            continue;
        }
        char *target = element->buffer;
        char *temporary = nullptr;
        if (encoded) {
            temporary = PRESWriterHistoryDriver_getTemporaryBuffer(self, element->length, QEL_FALSE);
            if (temporary == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "decodedSerializedSample");
                return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
            }
            target = temporary;
        }
        QELCdrStream_setBuffer(stream, target, element->length);
        stream->encapsulationOptions = 0;
        stream->zeroPadding = 1;
        uint16_t encapsulationId = self->encapsulations[i].encapsulationId;
        if (self->typePlugin->serialize == nullptr ||
            !self->typePlugin->serialize(self->endpointData, userData, stream, QEL_TRUE, encapsulationId, QEL_TRUE,
                                         self->endpointPluginQos)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SERIALIZE_ERROR_sssd, "sample",
                    PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self),
                    (int)encapsulationId);
            PRESWriterHistoryDriver_releaseTemporaryBuffer(temporary, self);
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        sample->userData = userData;
        if (encoded && !Sample_padToFour(stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "align");
            PRESWriterHistoryDriver_releaseTemporaryBuffer(temporary, self);
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        if (self->encapsulationCount == 1 && self->property.computeSampleSignature) {
            HUVA_WriterHistory_SerializedData plain = {encapsulationId, Sample_offset(stream), target};
            PRESWriterHistoryDriver_computeSampleHash(sampleHash, &plain);
            *hashComputed = QEL_TRUE;
        }
        if (encoded) {
            REDABuffer in = {Sample_offset(stream), target};
            REDABuffer out = {element->length, element->buffer};
            int32_t encodeResult =
                PRESWriterHistoryDriverSecurity_encode(self->securityParticipant, &out, &in, self->cryptoHandle);
            PRESWriterHistoryDriver_releaseTemporaryBuffer(temporary, self);
            if (encodeResult != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "encode_serialized_data");
                return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
            }
            QELCdrStream_setBuffer(stream, element->buffer, element->length);
            QELCdrStream_incrementCurrentPosition(stream, out.length);
        }
        if (!Sample_padToFour(stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "align");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        element->length = Sample_offset(stream);
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

/* A batch sample's payload is its encapsulation header; the samples are appended later. */
int32_t Sample_serializeBatchHeader(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample)
{
    QELCdrStream *stream = self->stream;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        HUVA_WriterHistory_SerializedData *element = &sample->serializedData[i];
        uint16_t encapsulationId = self->encapsulations[i].encapsulationId;
        if (sample->batchSampleInfoData != nullptr) {
            sample->batchSampleInfoData[i].length = 0;
        }
        QELCdrStream_setBuffer(stream, element->buffer, element->length);
        stream->encapsulationOptions = 0;
        if (self->typePlugin->serialize == nullptr ||
            !self->typePlugin->serialize(self->endpointData, nullptr, stream, QEL_TRUE, encapsulationId, QEL_FALSE,
                                         self->endpointPluginQos)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize encapsulation header");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        element->length = Sample_offset(stream);
        if (sample->batchStatus != nullptr) {
            if (sample->batchStatus->batchEncapsulationKind != nullptr) {
                sample->batchStatus->batchEncapsulationKind[i] = encapsulationId;
            }
            sample->batchStatus->encapsulationOptions = stream->encapsulationOptions;
        }
        if (sample->batchSampleInfoData != nullptr) {
            sample->batchSampleInfoData[i].length = QEL_CDR_ENCAPSULATION_HEADER_SIZE;
        }
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

struct SampleInlineQosInput {
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo;
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo;
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity;
    QELBool sendKeyHash;
    const MIGRtpsKeyHash *sampleHash; /* null when none was computed */
};

int32_t Sample_buildInlineQos(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                              const SampleInlineQosInput *in)
{
    if (sample->sessionIndex < 0 || sample->sessionIndex >= self->sessionCount || self->parameterStreams == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    QELCdrStream *stream = self->parameterStreams[sample->sessionIndex];
    REDAFastBufferPool *pool = (REDAFastBufferPool *)sample->inlineQosPool;
    if (sample->inlineQos == nullptr) {
        if (pool == nullptr || (sample->inlineQos = (char *)REDAFastBufferPool_getBuffer(pool, -1)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "inline qos buffer");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    }
    int32_t capacity = pool != nullptr ? REDAFastBufferPool_getBufferSize(pool) : self->historyProperty.sampleInfoSize;
    QELCdrStream_setBuffer(stream, sample->inlineQos, capacity);
    QELCdrStream_setEndianness(stream, (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    stream->zeroPadding = 1;
    sample->inlineQosStream = stream;
    sample->flags |= HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS;
    sample->inlineQosLength = 0;

    if (in->originalWriterInfo != nullptr && !Sample_isSameGuid(&in->originalWriterInfo->guid, &self->writerGuid)) {
        DISCBuiltinOriginalWriterInfo value = {in->originalWriterInfo->guid, in->originalWriterInfo->sn};
        if (!Sample_addParameter(self, sample, stream, MIG_RTPS_PID_ORIGINAL_WRITER_INFO, &value,
                                 DISCBuiltin_serializeOriginalWriterInfo, "serialize original writer info")) {
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    } else if (self->namesOwnWriter) {
        /* The history's number is unique across the writer's sessions, as the GUID is the writer's, not a session's. */
        const REDASequenceNumber &history = sample->historySn;
        DISCBuiltinOriginalWriterInfo value = {self->writerGuid,
                                               history.high != 0 || history.low != 0 ? history : sample->sn};
        if (!Sample_addParameter(self, sample, stream, MIG_RTPS_PID_ORIGINAL_WRITER_INFO, &value,
                                 DISCBuiltin_serializeOriginalWriterInfo, "serialize original writer info")) {
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    }
    if (in->relatedOriginalWriterInfo != nullptr) {
        DISCBuiltinOriginalWriterInfo value = {in->relatedOriginalWriterInfo->guid, in->relatedOriginalWriterInfo->sn};
        if (!Sample_addParameter(self, sample, stream, MIG_RTPS_PID_RELATED_ORIGINAL_WRITER_INFO, &value,
                                 DISCBuiltin_serializeOriginalWriterInfo, "serialize related original writer info")) {
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    }
    if (!Sample_isUnknownSn(&sample->coherentSetSn) &&
        !Sample_addParameter(self, sample, stream, MIG_RTPS_PID_COHERENT_SET, &sample->coherentSetSn,
                             DISCBuiltin_serializeSequenceNumber, "serialize coherent set")) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (in->sendKeyHash && !Sample_addParameter(self, sample, stream, MIG_RTPS_PID_KEY_HASH, sample->keyHash.value,
                                                PRESWriterHistoryDriver_serializeGuidParameter, "serialize key hash")) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (sample->statusInfo != 0 &&
        !Sample_addParameter(self, sample, stream, MIG_RTPS_PID_STATUS_INFO, &sample->statusInfo,
                             DISCBuiltin_serializeUnsignedLong, "serialize status info")) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (!Sample_isZeroGuid(&sample->directedReaderGuid) &&
        !Sample_addParameter(self, sample, stream, MIG_RTPS_PID_DIRECTED_WRITE, &sample->directedReaderGuid,
                             DISCBuiltin_serializeGuidWords, "serialize reader GUID")) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (in->relatedIdentity != nullptr) {
        struct GuidRow {
            uint16_t parameterId;
            const MIGRtpsGuid *guid;
            const char *name;
        };
        const GuidRow rows[] = {
            {MIG_RTPS_PID_RELATED_READER_GUID, &in->relatedIdentity->relatedReaderGuid,
             "serialize related reader GUID"},
            {MIG_RTPS_PID_SOURCE_GUID, &in->relatedIdentity->sourceGuid, "serialize source GUID"},
            {MIG_RTPS_PID_RELATED_SOURCE_GUID, &in->relatedIdentity->relatedSourceGuid,
             "serialize related source GUID"},
            {MIG_RTPS_PID_TOPIC_QUERY_GUID, &in->relatedIdentity->topicQueryGuid, "serialize TopicQuery GUID"},
        };
        for (const GuidRow &row : rows) {
            if (!Sample_isZeroGuid(row.guid) && !Sample_addParameter(self, sample, stream, row.parameterId, row.guid,
                                                                     DISCBuiltin_serializeGuid, row.name)) {
                return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
            }
        }
    }
    if (self->property.computeSampleSignature) {
        PRESSampleSignature signature;
        memset(&signature, 0, sizeof(signature));
        if (PRESWriterHistoryDriver_generateSampleSignature(self, &signature, sample->statusInfo & 0x3u,
                                                            in->sampleHash) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "generate Sample Signature");
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
        if (!Sample_addParameter(self, sample, stream, MIG_RTPS_PID_SAMPLE_SIGNATURE, &signature,
                                 Sample_serializeSignature, "serialize Sample Signature")) {
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    }
    if (in->relatedIdentity != nullptr &&
        (in->relatedIdentity->relatedEpoch.high != 0 || in->relatedIdentity->relatedEpoch.low != 0)) {
        PRESRelatedEpoch epoch = {in->relatedIdentity->relatedEpoch.high, in->relatedIdentity->relatedEpoch.low};
        if (!Sample_addParameter(self, sample, stream, MIG_RTPS_PID_RELATED_EPOCH, &epoch, Sample_serializeRelatedEpoch,
                                 "serialize sample relatedEpoch")) {
            return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
        }
    }
    sample->inlineQosLengthBeforeSentinel = sample->inlineQosLength;
    if (!Sample_writeSentinel(stream)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize sentinel");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    sample->inlineQosLength += 4;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

/* Drops a last 12-octet parameter the store marked removable, by moving the sentinel over it. */
int32_t Sample_finalize(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample)
{
    if (!(sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS) || sample->trailingParameterEnd == -1) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    if (sample->sessionIndex < 0 || sample->sessionIndex >= self->sessionCount || sample->inlineQos == nullptr ||
        sample->trailingParameterEnd < 16) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_PRECONDITION;
    }
    QELCdrStream *stream = self->parameterStreams[sample->sessionIndex];
    REDAFastBufferPool *pool = (REDAFastBufferPool *)sample->inlineQosPool;
    int32_t capacity = pool != nullptr ? REDAFastBufferPool_getBufferSize(pool) : sample->trailingParameterEnd;
    QELCdrStream_setBuffer(stream, sample->inlineQos, capacity);
    QELCdrStream_setEndianness(stream, (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    sample->inlineQosStream = stream;
    if (!QELCdrStream_setCurrentPositionOffset(stream, sample->trailingParameterEnd - 16) ||
        !Sample_writeSentinel(stream)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize sentinel");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    sample->inlineQosLengthBeforeSentinel = sample->trailingParameterEnd - 16;
    sample->inlineQosLength = sample->trailingParameterEnd - 12;
    sample->trailingParameterEnd = -1;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

} // namespace

int32_t PRESWriterHistoryDriver_initializeSample(
    const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Sample *sample,
    HUVA_WriterHistory_Instance *instance, int32_t initialize, int32_t endianness,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo, int32_t extraStatusBits,
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, const void *userData)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    if (!initialize) {
        return Sample_finalize(self, sample);
    }

    uint32_t status = 0;
    uint8_t flags = 0;
    switch (sample->kind) {
    case HUVA_WRITER_HISTORY_KIND_WRITE:
        flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_WRITE;
        break;
    case HUVA_WRITER_HISTORY_KIND_UNREGISTER:
        status = HUVA_WRITER_HISTORY_STATUS_UNREGISTERED;
        break;
    case HUVA_WRITER_HISTORY_KIND_DISPOSE:
    case HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER:
        status = sample->kind == HUVA_WRITER_HISTORY_KIND_DISPOSE
                     ? HUVA_WRITER_HISTORY_STATUS_DISPOSED
                     : (HUVA_WRITER_HISTORY_STATUS_DISPOSED | HUVA_WRITER_HISTORY_STATUS_UNREGISTERED);
        if (!self->property.disableSerializeKeyInDispose) {
            flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD;
        }
        break;
    case HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET:
        break;
    case HUVA_WRITER_HISTORY_KIND_BATCH:
        if (sample->batchStatus != nullptr) {
            sample->batchStatus->lastSn = sample->historySn;
        }
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_PRECONDITION;
    }
    status |= (uint32_t)extraStatusBits << 16;
    sample->instance = instance;
    sample->statusInfo = status;
    if (endianness == 1 || endianness == -1) {
        flags |= HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
    }
    sample->flags = flags;
    sample->trailingParameterEnd = -1;
    sample->inlineQosStream = nullptr;
    sample->inlineQosLength = 0;
    sample->protocolCounters[0] = 0;
    sample->protocolCounters[1] = 0;
    sample->protocolFlag = 1;
    sample->protocolReserved[0] = 0;
    sample->protocolReserved[1] = 0;

    /* Payload. */
    int32_t kind = sample->kind;
    QELBool keyPayload = (flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD) ? QEL_TRUE : QEL_FALSE;
    MIGRtpsKeyHash sampleHash;
    memset(&sampleHash, 0, sizeof(sampleHash));
    QELBool hashComputed = QEL_FALSE;
    if (sample->serializedData != nullptr) {
        QELBool noPayloadYet = (userData == nullptr && sample->serializedData[0].length == 0) ? QEL_TRUE : QEL_FALSE;
        QELBool bodiless = (kind >= HUVA_WRITER_HISTORY_KIND_UNREGISTER &&
                            kind <= HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET && !keyPayload)
                               ? QEL_TRUE
                               : QEL_FALSE;
        if (noPayloadYet || bodiless) {
            for (int32_t i = 0; i < self->encapsulationCount; ++i) {
                sample->serializedData[i].length = 0;
            }
        }
    }
    int32_t result = PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    QELCdrStream_setEndianness(self->stream, (flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    if (kind == HUVA_WRITER_HISTORY_KIND_BATCH) {
        result = sample->serializedData != nullptr ? Sample_serializeBatchHeader(self, sample)
                                                   : PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    } else if (keyPayload) {
        result = sample->serializedData != nullptr
                     ? Sample_serializeKeyPayload(self, sample, instance, &sampleHash, &hashComputed)
                     : PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    } else if (kind == HUVA_WRITER_HISTORY_KIND_WRITE && userData != nullptr) {
        result = sample->serializedData != nullptr
                     ? Sample_serializeData(self, sample, userData, &sampleHash, &hashComputed)
                     : PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (result != PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK) {
        return result;
    }

    /* Inline QoS. */
    QELBool sendKeyHash = QEL_FALSE;
    if (self->keyKind != PRES_TYPEPLUGIN_NO_KEY) {
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            sendKeyHash = self->property.disableInlineKeyHash ? QEL_FALSE : QEL_TRUE;
        } else if (kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) {
            sendKeyHash = self->property.disableInlineKeyHashInDispose ? QEL_FALSE : QEL_TRUE;
        } else if (kind == HUVA_WRITER_HISTORY_KIND_UNREGISTER) {
            sendKeyHash = QEL_TRUE;
        }
    }
    QELBool buildList = (originalWriterInfo != nullptr || self->namesOwnWriter ||
                         relatedOriginalWriterInfo != nullptr || !Sample_isUnknownSn(&sample->coherentSetSn) ||
                         sendKeyHash || sample->statusInfo != 0 || !Sample_isZeroGuid(&sample->directedReaderGuid) ||
                         Sample_hasRelatedIdentity(relatedIdentity) || self->property.computeSampleSignature)
                            ? QEL_TRUE
                            : QEL_FALSE;
    if (!buildList) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
    }
    SampleInlineQosInput in = {originalWriterInfo, relatedOriginalWriterInfo, relatedIdentity, sendKeyHash,
                               hashComputed ? &sampleHash : nullptr};
    return Sample_buildInlineQos(self, sample, &in);
}

void PRESWriterHistoryDriver_setNamesOwnWriter(PRESWriterHistoryDriver *self, QELBool names)
{
    self->namesOwnWriter = names;
}

void PRESWriterHistoryDriver_computeSampleHash(MIGRtpsKeyHash *hash, const HUVA_WriterHistory_SerializedData *payload)
{
    const char *data = nullptr;
    int32_t length = 0;
    if (payload != nullptr && payload->buffer != nullptr && payload->length > QEL_CDR_ENCAPSULATION_HEADER_SIZE) {
        data = payload->buffer + QEL_CDR_ENCAPSULATION_HEADER_SIZE;
        length = payload->length - QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    }
    memset(hash, 0, sizeof(*hash));
    MIGRtpsKeyHash_computeMd5(hash, data, length);
}

int32_t PRESWriterHistoryDriver_generateSampleSignature(PRESWriterHistoryDriver *self, PRESSampleSignature *signature,
                                                        uint32_t statusInfo, const MIGRtpsKeyHash *sampleHash)
{
    PRESWriterHistoryDriverSecurityParticipant *security = self->securityParticipant;
    if (security == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SIGN_WITHOUT_SECURITY_PLUGIN);
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    signature->epoch = (int64_t)PRESCommon_incrementCounter64(&security->sampleSignatureCounter);
    signature->nonce = self->signatureNonce;
    signature->length = PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH;
    char data[PRES_SAMPLE_SIGNATURE_DATA_MAX_LENGTH];
    REDABuffer dataBuffer = {(int32_t)sizeof(data), data};
    if (!PRESSampleSignatureUtil_marshallSampleSignatureDataI(&dataBuffer, signature->epoch, signature->nonce,
                                                              statusInfo, sampleHash)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "marshall data to sign");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    if (PRESWriterHistoryDriverSecurity_sign(security, signature, &dataBuffer) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "sign buffer");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

int32_t PRESWriterHistoryDriverSecurity_sign(PRESWriterHistoryDriverSecurityParticipant *security,
                                             PRESSampleSignature *signature, const REDABuffer *data)
{
    /* A writer asked to sign must never send a placeholder while reporting success. */
    if (security == nullptr || security->plugin == nullptr || security->plugin->sign == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SIGN_WITHOUT_SECURITY_PLUGIN);
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    REDABuffer value = {PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH, (char *)signature->value};
    if (!security->plugin->sign(security->participant, &value, data) || value.length < 0 ||
        value.length > PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "private_sign");
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    signature->length = (uint32_t)value.length;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

QELBool PRESWriterHistoryDriver_serializeGuidParameter(void *, const void *value, QELCdrStream *stream, QELBool,
                                                       QELCdrEncapsulationId, QELBool, void *)
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, value, 16);
    stream->currentPosition += 16;
    return QEL_TRUE;
}
