#include "pres/readerqueue/ReaderQueueSecurity.h"

#include "cdr/KeyHash.h"
#include "cdr/Sequence.h"
#include "cdr/Stream.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "reda/Buffer.h"
#include "writer_history/PRESWriterHistoryDriver.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

QELBool PRESReaderQueueSecurity_decode(PRESReaderQueueSecurityDecodeContext *self, PRESSecurityHandle remoteCryptoData,
                                       const char *encodedData, int32_t encodedLength)
{
    const int32_t capacity = self->bufferLength;
    self->bufferLength = 0;
    PRESWriterHistoryDriverSecurityParticipant *security = self->participant;
    if (security == nullptr || security->plugin == nullptr || security->plugin->decodeSerializedData == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    /* The suite is told the room it has, so it never writes past the buffer; the length check below stays. */
    REDABuffer decoded = {capacity, self->buffer};
    REDABuffer encoded = {encodedLength, const_cast<char *>(encodedData)};
    if (!security->plugin->decodeSerializedData(security->participant, &decoded, &encoded, self->localCryptoHandle,
                                                remoteCryptoData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2], "transform_incoming_serialized_data");
        return QEL_FALSE;
    }
    self->bufferLength = decoded.length;
    if (decoded.length > capacity || decoded.length < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_SECURITY_FUNCTION_xxxs, security->guidPrefix[0],
                security->guidPrefix[1], security->guidPrefix[2],
                "transform_incoming_serialized_data: decoded serialized data size exceeds max. buffer size");
        return QEL_FALSE;
    }
    self->isDecoded = QEL_TRUE;
    return QEL_TRUE;
}

QELBool PRESReaderQueue_deserializeKeyHash(QELCdrStream *stream, MIGRtpsKeyHash *keyHash)
{
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    return QELCdrStream_deserializePrimitiveArray(stream, keyHash->value, MIG_RTPS_KEY_HASH_MAX_LENGTH,
                                                  QEL_CDR_PRIMITIVE_OCTET);
}
