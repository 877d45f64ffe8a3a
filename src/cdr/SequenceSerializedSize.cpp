#include "cdr/Sequence.h"

namespace {

uint32_t paddingTo(uint32_t offset, uint32_t alignment)
{
    return ((offset + alignment - 1) & ~(alignment - 1)) - offset;
}

} // namespace

/*
 * An element's bound depends only on its start offset modulo 8, so the phase
 * of the running offset repeats; once it does, whole periods are added at once.
 */
uint32_t QELCdrType_getNonPrimitiveArrayTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                           QELCdrGetTypeSerializedSizeFunction typeSize, int32_t a,
                                                           int32_t b, void *userData)
{
    int64_t firstIndex[8];
    uint32_t sumAtPhase[8];
    for (int i = 0; i < 8; ++i) {
        firstIndex[i] = -1;
        sumAtPhase[i] = 0;
    }
    uint32_t sum = 0;
    uint32_t i = 0;
    for (;; ++i) {
        uint32_t phase = (currentAlignment + sum) % 8u;
        if (firstIndex[phase] >= 0) {
            break;
        }
        if (i == count) {
            return sum;
        }
        firstIndex[phase] = i;
        sumAtPhase[phase] = sum;
        sum += typeSize(userData, a, b, currentAlignment + sum);
    }
    uint32_t phase = (currentAlignment + sum) % 8u;
    uint32_t period = i - (uint32_t)firstIndex[phase];
    uint32_t periods = (count - i) / period;
    i += periods * period;
    sum += periods * (sum - sumAtPhase[phase]);
    for (; i < count; ++i) {
        sum += typeSize(userData, a, b, currentAlignment + sum);
    }
    return sum;
}

uint32_t QELCdrType_getNonPrimitiveSequenceTypeSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                              QELCdrGetTypeSerializedSizeFunction typeSize,
                                                              int32_t a, int32_t b, void *userData)
{
    uint32_t header = paddingTo(currentAlignment, 4) + 4;
    return header +
           QELCdrType_getNonPrimitiveArrayTypeSerializedSize(currentAlignment + header, count, typeSize, a, b, userData);
}

uint32_t QELCdrType_getNonPrimitiveArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                       uint32_t elementSize, QELCdrGetSerializedSizeFunction size,
                                                       int32_t a, int32_t b, const void *array, void *userData)
{
    uint32_t sum = 0;
    const char *element = (const char *)array;
    for (uint32_t i = 0; i < count; ++i, element += elementSize) {
        sum += size(userData, a, b, currentAlignment + sum, element);
    }
    return sum;
}

uint32_t QELCdrType_getNonPrimitivePointerArraySerializedSize(uint32_t currentAlignment, uint32_t count,
                                                              uint32_t /*elementSize*/,
                                                              QELCdrGetSerializedSizeFunction size, int32_t a,
                                                              int32_t b, const void *const *elements,
                                                              void *userData)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sum += size(userData, a, b, currentAlignment + sum, elements[i]);
    }
    return sum;
}

uint32_t QELCdrType_getNonPrimitiveSequenceSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                          uint32_t elementSize, QELCdrGetSerializedSizeFunction size,
                                                          int32_t a, int32_t b, const void *array, void *userData)
{
    uint32_t header = paddingTo(currentAlignment, 4) + 4;
    return header + QELCdrType_getNonPrimitiveArraySerializedSize(currentAlignment + header, count, elementSize,
                                                                  size, a, b, array, userData);
}

uint32_t QELCdrType_getNonPrimitivePointerSequenceSerializedSize(uint32_t currentAlignment, uint32_t count,
                                                                 uint32_t elementSize,
                                                                 QELCdrGetSerializedSizeFunction size, int32_t a,
                                                                 int32_t b, const void *const *elements,
                                                                 void *userData)
{
    uint32_t header = paddingTo(currentAlignment, 4) + 4;
    return header + QELCdrType_getNonPrimitivePointerArraySerializedSize(currentAlignment + header, count,
                                                                         elementSize, size, a, b, elements,
                                                                         userData);
}

void QELCdrPeriodTracker_init(QELCdrPeriodTracker *tracker)
{
    for (int i = 0; i < 8; ++i) {
        tracker->phaseCount[i] = -1;
        tracker->phaseOffset[i] = 0;
    }
    tracker->periodFound = QEL_FALSE;
    tracker->started = QEL_FALSE;
    tracker->count = 0;
}

QELBool QELCdrPeriodTracker_advance(QELCdrPeriodTracker *tracker, QELCdrStream *stream, QELBool *done,
                                    int32_t total)
{
    *done = QEL_FALSE;
    if (tracker->periodFound) {
        tracker->count += 1;
    } else {
        int64_t modulus = stream->encapsulationId < 6 ? 8 : 4;
        int64_t phase = (int64_t)(stream->currentPosition - stream->alignmentOrigin) % modulus;
        if (phase < 0) {
            phase += modulus;
        }
        if (tracker->started) {
            tracker->count += 1;
        }
        int32_t offset = (int32_t)(stream->currentPosition - stream->bufferStart);
        if (tracker->phaseCount[phase] < 0) {
            tracker->phaseCount[phase] = tracker->count;
            tracker->phaseOffset[phase] = offset;
        } else {
            int64_t periodLength = (int64_t)tracker->count - tracker->phaseCount[phase];
            int64_t periods = periodLength > 0 ? ((int64_t)total - tracker->count) / periodLength : 0;
            if (periods < 0) {
                periods = 0;
            }
            int64_t bytes = periods * ((int64_t)offset - tracker->phaseOffset[phase]);
            if (!QELCdrStream_checkSize(stream, bytes)) {
                return QEL_FALSE;
            }
            stream->currentPosition += bytes;
            tracker->count += (int32_t)(periods * periodLength);
            tracker->periodFound = QEL_TRUE;
        }
    }
    tracker->started = QEL_TRUE;
    *done = tracker->count >= total ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}
