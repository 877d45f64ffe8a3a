#include "cdr/CdrLog.h"
#include "cdr/Stream.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_STREAM);

QELCdrStream *QELCdrStream_new(void)
{
    QELCdrStream *stream = nullptr;
    QELOsapiHeap_allocateStructure(&stream, struct QELCdrStream);
    if (stream == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELCdrStream));
        return nullptr;
    }
    QELCdrStream_init(stream);
    return stream;
}

void QELCdrStream_delete(QELCdrStream *stream)
{
    if (stream == nullptr) {
        return;
    }
    memset(stream, 0, sizeof(*stream));
    QELOsapiHeap_freeStructure(stream);
}

void QELCdrStream_resetPosition(QELCdrStream *stream)
{
    stream->currentPosition = stream->bufferStart;
    stream->alignmentOrigin = stream->bufferStart;
}

QELBool QELCdrStream_setCurrentPositionOffset(QELCdrStream *stream, int32_t offset)
{
    if (offset < 0 || offset > stream->bufferLength) {
        return QEL_FALSE;
    }
    if (stream->bufferStart + offset < stream->alignmentOrigin) {
        return QEL_FALSE;
    }
    stream->currentPosition = stream->bufferStart + offset;
    return QEL_TRUE;
}

QELBool QELCdrStream_incrementCurrentPosition(QELCdrStream *stream, int32_t delta)
{
    int64_t offset = (int64_t)(stream->currentPosition - stream->bufferStart) + delta;
    if (offset < 0 || offset > (int64_t)stream->bufferLength) {
        return QEL_FALSE;
    }
    stream->currentPosition = stream->bufferStart + offset;
    return QEL_TRUE;
}

QELBool QELCdrStream_copyStreamContent(QELCdrStream *destination, const QELCdrStream *source)
{
    int64_t count = (int64_t)(source->currentPosition - source->bufferStart);
    if (count < 0 || !QELCdrStream_checkSize(destination, count)) {
        return QEL_FALSE;
    }
    if (count > 0) {
        memmove(destination->currentPosition, source->bufferStart, (size_t)count);
    }
    destination->currentPosition += count;
    return QEL_TRUE;
}

QELBool QELCdrStream_alignWithPadding(QELCdrStream *stream, int32_t alignment)
{
    if (alignment <= 1) {
        return QEL_TRUE;
    }
    int64_t offset = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
    int64_t aligned = (offset + alignment - 1) & ~(int64_t)(alignment - 1);
    if (aligned > offset) {
        int64_t padding = aligned - offset;
        if (!QELCdrStream_checkSize(stream, padding)) {
            return QEL_FALSE;
        }
        if (stream->zeroPadding) {
            memset(stream->currentPosition, 0, (size_t)padding);
        }
    }
    stream->currentPosition = stream->alignmentOrigin + aligned;
    return QEL_TRUE;
}

QELBool QELCdrStream_alignWithZeroPadding(QELCdrStream *stream, int32_t alignment, QELBool zeroPadding)
{
    int32_t saved = stream->zeroPadding;
    stream->zeroPadding = zeroPadding;
    QELBool ok = QELCdrStream_align(stream, alignment);
    stream->zeroPadding = saved;
    return ok;
}
