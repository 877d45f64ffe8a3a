#include "cdr/CdrLog.h"
#include "cdr/TypeCodeI.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPECODE);

#define QEL_CDR_TYPECODE_MAX_CAPACITY 65535u

QELBool QELCdrTypeCode_initializeSerializedBuffer(void *buffer, uint32_t capacity)
{
    /* The 16-bit length holds capacity - 6: a larger buffer is refused rather than marked as a small one. */
    if (buffer == nullptr || capacity < 6 || capacity > QEL_CDR_TYPECODE_MAX_CAPACITY) {
        return QEL_FALSE;
    }
    uint32_t word = QEL_CDR_TYPECODE_SERIALIZED_MARK;
    uint16_t length = (uint16_t)(capacity - 6);
    memcpy(buffer, &word, 4);
    memcpy((char *)buffer + 4, &length, 2);
    return QEL_TRUE;
}

char *QELCdrTypeCode_newSerializedBuffer(uint32_t capacity)
{
    if (capacity < 6 || capacity > QEL_CDR_TYPECODE_MAX_CAPACITY) {
        return nullptr;
    }
    char *buffer = nullptr;
    if (QELOsapiHeap_allocateArray(&buffer, capacity, char) == nullptr) {
        return nullptr;
    }
    QELCdrTypeCode_initializeSerializedBuffer(buffer, capacity);
    return buffer;
}

QELBool QELCdrTypeCode_copy_stream(QELCdrTypeCode *destination, const QELCdrTypeCode *source)
{
    if (source == nullptr || destination == nullptr || !QELCdrTypeCode_isSerialized(source)) {
        return QEL_FALSE;
    }
    int32_t sourceLength = QELCdrTypeCode_getStreamLength(source);
    int32_t destinationLength = QELCdrTypeCode_getStreamLength(destination);
    if (destinationLength < sourceLength) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_s, "dst type code size < src type code size");
        return QEL_FALSE;
    }
    memmove(destination, source, (size_t)sourceLength);
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_deserializeTypeCode(void * /*context*/, QELCdrTypeCode **typeCode, QELCdrStream *stream,
                                           REDAFastBufferPool *pool, int32_t /*a*/, int32_t /*b*/,
                                           void * /*parameter*/)
{
    int32_t savedByteSwap = stream->byteSwap;
    QELBool ok = QEL_FALSE;
    do {
        if (!QELCdrStream_align(stream, 4) || !QELCdrStream_checkSize(stream, 6)) {
            break;
        }
        char *start = stream->currentPosition;
        uint32_t first = 0;
        memcpy(&first, start, 4);
        stream->byteSwap = (first & QEL_CDR_TYPECODE_SERIALIZED_MARK) ? 0 : 1;
        uint16_t length = 0;
        stream->currentPosition += 4;
        if (!QELCdrStream_deserializePrimitive(stream, &length, 2, 2)) {
            break;
        }
        int64_t total = (int64_t)(stream->currentPosition - start) + length;
        /* The whole TypeCode must be in the window before it is copied anywhere. */
        if (!QELCdrStream_checkSize(stream, length)) {
            break;
        }
        int32_t bufferSize = pool != nullptr ? REDAFastBufferPool_getBufferSize(pool) : 0;
        if (pool == nullptr || (int64_t)bufferSize < total) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_CDR_LOG_FAILURE_s, "unmatched type code");
            break;
        }
        char *buffer = (char *)REDAFastBufferPool_getBuffer(pool, -1);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_CDR_LOG_FAILURE_BANG_s, "running out of resources");
            break;
        }
        uint32_t capacity = bufferSize >= 65536 ? QEL_CDR_TYPECODE_MAX_CAPACITY : (uint32_t)bufferSize;
        /* Anything the accessors could not walk safely is refused here, once. */
        if (!QELCdrTypeCode_initializeSerializedBuffer(buffer, capacity) ||
            !QELCdrTypeCode_copy_stream((QELCdrTypeCode *)buffer, (const QELCdrTypeCode *)start) ||
            !QELCdrTypeCode_checkSerialized((const QELCdrTypeCode *)buffer)) {
            REDAFastBufferPool_returnBuffer(pool, buffer);
            break;
        }
        *typeCode = (QELCdrTypeCode *)buffer;
        ok = QEL_TRUE;
    } while (false);
    stream->byteSwap = savedByteSwap;
    return ok;
}
