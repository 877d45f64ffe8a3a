#include <string.h>

#include "cdr/Stream.h"
#include "pres/common/PRESLog.h"
#include "pres/common/SampleSignature.h"
#include "reda/Buffer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

QELBool writeField(QELCdrStream *stream, const void *value, uint32_t size, int32_t alignment, const char *field)
{
    if (!QELCdrStream_serializePrimitive(stream, value, size, alignment)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_SERIALIZATION_ERROR_s, field);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool readField(QELCdrStream *stream, void *value, uint32_t size, int32_t alignment, const char *field)
{
    if (!QELCdrStream_deserializePrimitive(stream, value, size, alignment)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_DESERIALIZATION_ERROR_s, field);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESSampleSignature_serialize(void * /*context*/, const PRESSampleSignature *signature, QELCdrStream *stream)
{
    if (!writeField(stream, &signature->epoch, 8u, 8, "sampleSignature epoch") ||
        !writeField(stream, &signature->nonce, 4u, 4, "sampleSignature nonce")) {
        return QEL_FALSE;
    }
    /* A length beyond the value array would send memory past the record. */
    if (signature->length > PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_SERIALIZATION_ERROR_s, "sampleSignature length");
        return QEL_FALSE;
    }
    if (!writeField(stream, &signature->length, 4u, 4, "sampleSignature length")) {
        return QEL_FALSE;
    }
    if (!QELCdrStream_checkSize(stream, signature->length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_SERIALIZATION_ERROR_s, "sampleSignature value");
        return QEL_FALSE;
    }
    memcpy(stream->currentPosition, signature->value, signature->length);
    stream->currentPosition += signature->length;
    return QEL_TRUE;
}

QELBool PRESSampleSignature_deserialize(void * /*context*/, PRESSampleSignature *signature, QELCdrStream *stream)
{
    uint32_t length = 0u;
    if (!readField(stream, &signature->epoch, 8u, 8, "sampleSignature epoch") ||
        !readField(stream, &signature->nonce, 4u, 4, "sampleSignature nonce") ||
        !readField(stream, &length, 4u, 4, "sampleSignature length")) {
        return QEL_FALSE;
    }
    if (length > PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_AVAILABLE_SPACE_uu, (unsigned)PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH,
                (unsigned)length);
        return QEL_FALSE;
    }
    if (!QELCdrStream_checkSize(stream, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_DESERIALIZATION_ERROR_s, "sampleSignature value");
        return QEL_FALSE;
    }
    signature->length = length;
    memcpy(signature->value, stream->currentPosition, length);
    stream->currentPosition += length;
    signature->flag = 0u;
    return QEL_TRUE;
}

QELBool PRESRelatedEpoch_serialize(void * /*context*/, const PRESRelatedEpoch *epoch, QELCdrStream *stream)
{
    return (writeField(stream, &epoch->high, 4u, 4, "relatedEpoch.high") &&
            writeField(stream, &epoch->low, 4u, 4, "relatedEpoch.low"))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESSampleSignatureUtil_marshallSampleSignatureDataI(REDABuffer *buffer, int64_t epoch, uint32_t nonce,
                                                             uint32_t statusInfo, const MIGRtpsKeyHash *keyHash)
{
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, buffer->pointer, buffer->length);
    QELCdrStream_setEndianness(&stream, 0u); /* the signed bytes are big-endian on every host */
    stream.zeroPadding = QEL_TRUE;
    if (!writeField(&stream, &epoch, 8u, 8, "epoch") || !writeField(&stream, &nonce, 4u, 4, "nonce") ||
        !writeField(&stream, &statusInfo, 4u, 1, "status info")) {
        return QEL_FALSE;
    }
    if (keyHash != nullptr && (keyHash->kind & MIG_RTPS_KEY_HASH_KIND_MD5) != 0u) {
        if (keyHash->length > MIG_RTPS_KEY_HASH_MAX_LENGTH || !QELCdrStream_checkSize(&stream, keyHash->length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_SERIALIZATION_ERROR_s, "sample hash value");
            return QEL_FALSE;
        }
        memcpy(stream.currentPosition, keyHash->value, keyHash->length);
        stream.currentPosition += keyHash->length;
    }
    buffer->length = QELCdrStream_getCurrentPositionOffset(&stream);
    return QEL_TRUE;
}
