#include <string.h>

#include "cdr/Stream.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* Deferred serialization, the security transforms and the temporary buffers they use. */

namespace {

int32_t Serialize_offset(const QELCdrStream *stream)
{
    return (int32_t)(stream->currentPosition - stream->bufferStart);
}

} // namespace

QELBool PRESWriterHistoryDriver_serializeSample(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_SerializedData *buffer,
                                                HUVA_WriterHistory_Sample *sample, int32_t encapsulationId)
{
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, PRESWriterHistoryDriver_getTopicName(self));
    QELBool ok = QEL_FALSE;
    QELBool lent = QEL_FALSE;
    char *temporary = nullptr;
    QELBool encoded = (self->securityParticipant != nullptr && self->cryptoHandle != nullptr) ? QEL_TRUE : QEL_FALSE;
    QELCdrStream *stream = self->stream;
    HUVA_WriterHistory_BufferParams params = {encapsulationId, sample->kind};

    int32_t result =
        self->plugin->get_serialization_buffer(self->plugin, buffer, self->_whHnd, sample->userData, &params);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "get_serialization_buffer", __func__);
        goto done;
    }
    lent = QEL_TRUE;
    if (encoded) {
        temporary = PRESWriterHistoryDriver_getTemporaryBuffer(self, buffer->length, QEL_FALSE);
        if (temporary == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "decodedSerializedSample");
            goto done;
        }
        QELCdrStream_setBuffer(stream, temporary, buffer->length);
    } else {
        QELCdrStream_setBuffer(stream, buffer->buffer, buffer->length);
    }
    QELCdrStream_setEndianness(stream, (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    stream->encapsulationOptions = 0;
    stream->zeroPadding = 1;
    if (sample->userData != nullptr) {
        if (self->typePlugin->serialize == nullptr ||
            !self->typePlugin->serialize(self->endpointData, sample->userData, stream, QEL_TRUE,
                                         (QELCdrEncapsulationId)encapsulationId, QEL_TRUE, self->endpointPluginQos)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SERIALIZE_ERROR_sssd, "sample",
                    PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self),
                    (int)encapsulationId);
            goto done;
        }
    } else {
        int32_t index = sample->serializedDataIndex;
        HUVA_WriterHistory_Instance *instance = sample->instance;
        const REDABuffer *key =
            (instance != nullptr && instance->keyData != nullptr && index >= 0 && index < self->encapsulationCount)
                ? &instance->keyData[index]
                : nullptr;
        if (key == nullptr || key->length < 0 || !QELCdrStream_checkSize(stream, key->length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize key");
            goto done;
        }
        if (key->length > 0) {
            memcpy(stream->currentPosition, key->pointer, (size_t)key->length);
            stream->currentPosition += key->length;
        }
    }
    if (encoded) {
        if (!QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "align");
            goto done;
        }
        REDABuffer in = {Serialize_offset(stream), temporary};
        REDABuffer out = {buffer->length, buffer->buffer};
        if (PRESWriterHistoryDriverSecurity_encode(self->securityParticipant, &out, &in, self->cryptoHandle) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "encode_serialized_data");
            goto done;
        }
        QELCdrStream_setBuffer(stream, buffer->buffer, buffer->length);
        QELCdrStream_incrementCurrentPosition(stream, out.length);
    }
    if (!QELCdrStream_alignWithZeroPadding(stream, 4, QEL_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "align");
        goto done;
    }
    buffer->length = Serialize_offset(stream);
    ok = QEL_TRUE;

done:
    if (!ok && lent) {
        /*
         * The caller gives back only what it was handed: kept, the store's buffer would stay lent for good and its
         * pointer and capacity would read as the sample's bytes to the next send or filter.
         */
        self->plugin->return_serialization_buffer(self->plugin, buffer, self->_whHnd, encapsulationId);
        buffer->buffer = nullptr;
        buffer->length = 0;
    }
    PRESWriterHistoryDriver_releaseTemporaryBuffer(temporary, self);
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}

QELBool PRESWriterHistoryDriver_getSerializedLengthsAbove(PRESWriterHistoryDriver *self, int32_t *lengths,
                                                          int32_t floor, const void *userSample)
{
    if (self == nullptr || lengths == nullptr || userSample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const PRESTypePlugin *plugin = self->typePlugin;
    QELBool ok = QEL_TRUE;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        lengths[i] = 0;
        /* The largest sample of the type fits: this one does. */
        if (self->serializedSampleMaxSizes != nullptr && self->serializedSampleMaxSizes[i].size > 0 &&
            self->serializedSampleMaxSizes[i].size <= floor) {
            continue;
        }
        if (plugin == nullptr || plugin->get_serialized_sample_size == nullptr || plugin->serialize == nullptr) {
            continue;
        }
        const QELCdrEncapsulationId id = (QELCdrEncapsulationId)self->encapsulations[i].encapsulationId;
        const uint32_t estimate = plugin->get_serialized_sample_size(self->endpointData, QEL_TRUE, id, 0, userSample);
        if (estimate == 0 || estimate > 0x7FFFFFF0u || (int64_t)((estimate + 3u) & ~3u) <= (int64_t)floor) {
            continue;
        }
        /* The estimate sizes the buffer only: the length is what serializing the sample writes. */
        const int32_t capacity = (int32_t)((estimate + 3u) & ~3u);
        char *buffer = PRESWriterHistoryDriver_getTemporaryBuffer(self, capacity, QEL_FALSE);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "serialized sample");
            ok = QEL_FALSE;
            continue;
        }
        QELCdrStream stream;
        memset(&stream, 0, sizeof(stream));
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer, capacity);
        QELCdrStream_setEndianness(&stream, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
        stream.encapsulationOptions = 0;
        stream.zeroPadding = 1;
        if (plugin->serialize(self->endpointData, userSample, &stream, QEL_TRUE, id, QEL_TRUE,
                              self->endpointPluginQos) &&
            QELCdrStream_alignWithZeroPadding(&stream, 4, QEL_TRUE)) {
            lengths[i] = Serialize_offset(&stream);
        }
        PRESWriterHistoryDriver_releaseTemporaryBuffer(buffer, self);
    }
    return ok;
}

QELBool PRESWriterHistoryDriver_returnSerializationBuffer(PRESWriterHistoryDriver *self,
                                                          HUVA_WriterHistory_SerializedData *buffer,
                                                          int32_t encapsulationId)
{
    int32_t result = self->plugin->return_serialization_buffer(self->plugin, buffer, self->_whHnd, encapsulationId);
    if (result != HUVA_WRITER_HISTORY_RETCODE_OK) {
        PRESWriterHistoryDriver_logPluginResult(self, result, "return_serialization_buffer", __func__);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t PRESWriterHistoryDriverSecurity_encode(PRESWriterHistoryDriverSecurityParticipant *security, REDABuffer *out,
                                               const REDABuffer *in, PRESSecurityHandle cryptoHandle)
{
    uint32_t capacity = (uint32_t)out->length;
    out->length = 0;
    if (security == nullptr || security->plugin == nullptr ||
        security->plugin->getTransformedSerializedSize == nullptr ||
        security->plugin->encodeSerializedData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return 2;
    }
    if (security->plugin->getTransformedSerializedSize(security->participant, (uint32_t)in->length) > capacity) {
        return 3;
    }
    REDABuffer encoded = {(int32_t)capacity, out->pointer};
    if (!security->plugin->encodeSerializedData(security->participant, &encoded, in, 1, cryptoHandle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "transform_outgoing_serialized_data");
        return 2;
    }
    if (encoded.length < 0 || (uint32_t)encoded.length > capacity) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2],
                "transform_outgoing_serialized_data: encoded serialized data size exceeds max. buffer size");
        return 2;
    }
    out->length = encoded.length;
    return 0;
}

QELBool PRESWriterHistoryDriver_decode(QELCdrStream *out, const QELCdrStream *in, PRESWriterHistoryDriver *self)
{
    PRESWriterHistoryDriverSecurityParticipant *security = self->securityParticipant;
    QELCdrStream_init(out);
    int32_t length = in->bufferLength;
    if (security == nullptr || security->plugin == nullptr || security->plugin->decodeSerializedData == nullptr ||
        length < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    PRESWriterHistoryDriver_freeTemporaryBuffer(self);
    char *buffer = PRESWriterHistoryDriver_getTemporaryBuffer(self, length, QEL_FALSE);
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "decoded serialized sample buffer");
        return QEL_FALSE;
    }
    REDABuffer decoded = {length, buffer};
    REDABuffer encoded = {length, in->bufferStart};
    if (!security->plugin->decodeSerializedData(security->participant, &decoded, &encoded, self->cryptoHandle,
                                                self->cryptoHandle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "decode_serialized_data");
        PRESWriterHistoryDriver_releaseTemporaryBuffer(buffer, self);
        return QEL_FALSE;
    }
    if (decoded.length < 0 || decoded.length > length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2],
                "transform_incoming_serialized_data: decoded serialized data size exceeds max. buffer size");
        PRESWriterHistoryDriver_releaseTemporaryBuffer(buffer, self);
        return QEL_FALSE;
    }
    self->decodeBuffer.pointer = buffer;
    self->decodeBuffer.length = decoded.length;
    QELCdrStream_setBuffer(out, buffer, decoded.length);
    out->streamEndianness = in->streamEndianness;
    out->byteSwap = in->byteSwap;
    out->encapsulationId = in->encapsulationId;
    out->encapsulationOptions = in->encapsulationOptions;
    return QEL_TRUE;
}

char *PRESWriterHistoryDriver_getTemporaryBuffer(PRESWriterHistoryDriver *self, int32_t size, QELBool batch)
{
    if (size < 0) {
        return nullptr;
    }
    if (size > self->preAllocatedBufferSize || self->_preAllocatedSerializedSampleBuffer == nullptr) {
        char *buffer = nullptr;
        QELOsapiHeap_allocateBufferAligned(&buffer, size > 0 ? size : 1, 4);
        return buffer;
    }
    if (batch && self->_preAllocatedSerializedBatchSampleBuffer != nullptr) {
        return self->_preAllocatedSerializedBatchSampleBuffer;
    }
    return self->_preAllocatedSerializedSampleBuffer;
}

void PRESWriterHistoryDriver_releaseTemporaryBuffer(char *buffer, PRESWriterHistoryDriver *self)
{
    if (buffer == nullptr || buffer == self->_preAllocatedSerializedSampleBuffer ||
        buffer == self->_preAllocatedSerializedBatchSampleBuffer) {
        return;
    }
    QELOsapiHeap_freeBufferAligned(buffer);
}

void PRESWriterHistoryDriver_freeTemporaryBuffer(PRESWriterHistoryDriver *self)
{
    PRESWriterHistoryDriver_releaseTemporaryBuffer(self->decodeBuffer.pointer, self);
    self->decodeBuffer.pointer = nullptr;
    self->decodeBuffer.length = 0;
}

void *PRESWriterHistoryDriver_createTypePluginBufferPool(const HUVA_WriterHistory_Callbacks *callbacks, int32_t,
                                                         int32_t, int32_t)
{
    return PRESWriterHistoryDriver_fromCallbacks(callbacks)->endpointData;
}
