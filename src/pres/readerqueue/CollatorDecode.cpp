#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/ReaderQueueLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

void PRESCstReaderCollator_setSecurityDecodeContext(PRESCstReaderCollator *self,
                                                    const PRESReaderQueueSecurityDecodeContext *context)
{
    if (context != nullptr) {
        self->securityDecodeContext = *context;
    } else {
        memset(&self->securityDecodeContext, 0, sizeof(self->securityDecodeContext));
    }
    self->securityDecodeContext.buffer = nullptr;
    self->securityDecodeContext.bufferLength = 0;
    self->securityDecodeContext.isDecoded = QEL_FALSE;
}

QELBool PRESCstReaderCollator_decodePayload(PRESCstReaderCollator *self, int32_t *reason, int32_t decodeBufferSize,
                                            QELCdrStream *view, unsigned char **buffer)
{
    *buffer = nullptr;
    PRESReaderQueueSecurityDecodeContext &decode = self->securityDecodeContext;
    const int32_t length = QELCdrStream_getRemainder(&self->stream);
    if (decode.participant == nullptr || self->remoteCryptoData == nullptr || length < 0) {
        /* A reader without its decoder cannot read what its writer protected. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "decode");
        *reason = PRES_CST_READER_COLLATOR_REASON_DECODE;
        return QEL_FALSE;
    }
    /* Decoding never makes a payload longer: the encoded length is room enough. */
    const int32_t capacity = decodeBufferSize > length ? decodeBufferSize : length;
    const int32_t own =
        self->serializedSampleBufferSize > 0 ? self->serializedSampleBufferSize : self->serializedSampleMaxSize;
    unsigned char *memory =
        self->serializedSampleBuffer != nullptr && own >= capacity ? self->serializedSampleBuffer : nullptr;
    if (memory == nullptr && capacity > 0) {
        QELOsapiHeap_allocateBufferAligned(&memory, capacity, 4);
        if (memory == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "serialized sample buffer");
            *reason = PRES_CST_READER_COLLATOR_REASON_DECODE;
            return QEL_FALSE;
        }
    }
    decode.buffer = reinterpret_cast<char *>(memory);
    decode.bufferLength = capacity;
    const QELBool decoded =
        PRESReaderQueueSecurity_decode(&decode, self->remoteCryptoData, self->stream.currentPosition, length);
    decode.buffer = nullptr;
    decode.isDecoded = QEL_FALSE;
    if (!decoded) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "decode");
        PRESCstReaderCollator_returnDecodeBuffer(self, memory);
        *reason = PRES_CST_READER_COLLATOR_REASON_DECODE;
        return QEL_FALSE;
    }
    QELCdrStream_init(view);
    QELCdrStream_setBuffer(view, reinterpret_cast<char *>(memory), decode.bufferLength);
    QELCdrStream_setEndianness(view, self->stream.streamEndianness);
    *buffer = memory;
    return QEL_TRUE;
}

void PRESCstReaderCollator_returnDecodeBuffer(PRESCstReaderCollator *self, unsigned char *buffer)
{
    if (buffer != nullptr && buffer != self->serializedSampleBuffer) {
        QELOsapiHeap_freeBufferAligned(buffer);
    }
}
