#include <string.h>

#include "xcdr/ElementCopy.h"

namespace {

bool streamFailure(QELXCdrFailure *f)
{
    f->streamClass = 1;
    f->messageKind = 0;
    return false;
}

bool dataFailure(QELXCdrFailure *f, int32_t kind, uint32_t value)
{
    f->streamClass = 0;
    f->messageKind = kind;
    f->values[0] = value;
    return false;
}

bool wideCharV1(uint32_t primitiveKind, QELBool xcdr2) { return primitiveKind == DDS_TK_WCHAR && !xcdr2; }

} // namespace

QELBool QELXCdrElementCopy_write(QELCdrStream *stream, const char *sample, uint32_t count, uint32_t unit,
                                 uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                 QELXCdrFailure *failure)
{
    if (wideCharV1(primitiveKind, xcdr2)) {
        if (!QELCdrStream_checkSize(stream, (int64_t)count * 4)) return streamFailure(failure);
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t c;
            memcpy(&c, sample + 2 * (size_t)i, 2);
            uint32_t wide = c;
            QELCdrStream_putBytes(stream, &wide, 4);
        }
        return QEL_TRUE;
    }
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8 && unit != 16) return dataFailure(failure, 0, 0);
    if (!QELCdrStream_checkSize(stream, (int64_t)count * unit)) return streamFailure(failure);
    if (unit == 1 || (!stream->byteSwap && enumType == nullptr)) {
        memcpy(stream->currentPosition, sample, (size_t)count * unit);
        stream->currentPosition += (size_t)count * unit;
        return QEL_TRUE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char *value = sample + (size_t)i * unit;
        if (unit == 4 && enumType != nullptr) {
            int32_t v;
            memcpy(&v, value, 4);
            if (!QELXCdrInterpreter_isValidEnumerator(enumType, v)) return dataFailure(failure, 8, (uint32_t)v);
        }
        QELCdrStream_putBytes(stream, value, unit);
    }
    return QEL_TRUE;
}

QELBool QELXCdrElementCopy_read(QELCdrStream *stream, char *sample, uint32_t count, uint32_t unit,
                                uint32_t primitiveKind, QELBool xcdr2, const DDS_TypeCode *enumType,
                                const QELXCdrDeserializeOptions *options, int32_t defaultEnumerator,
                                QELXCdrFailure *failure)
{
    if (wideCharV1(primitiveKind, xcdr2)) {
        if (!QELCdrStream_checkSize(stream, (int64_t)count * 4)) return streamFailure(failure);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t wide;
            QELCdrStream_getBytes(stream, &wide, 4);
            uint16_t c = (uint16_t)wide;
            memcpy(sample + 2 * (size_t)i, &c, 2);
        }
        return QEL_TRUE;
    }
    if (unit != 1 && unit != 2 && unit != 4 && unit != 8 && unit != 16) return dataFailure(failure, 0, 0);
    if (!QELCdrStream_checkSize(stream, (int64_t)count * unit)) return streamFailure(failure);
    if (unit == 1 || (!stream->byteSwap && enumType == nullptr)) {
        memcpy(sample, stream->currentPosition, (size_t)count * unit);
        stream->currentPosition += (size_t)count * unit;
        return QEL_TRUE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        char *value = sample + (size_t)i * unit;
        QELCdrStream_getBytes(stream, value, unit);
        if (unit == 4 && enumType != nullptr) {
            int32_t v;
            memcpy(&v, value, 4);
            if (!QELXCdrInterpreter_isValidEnumerator(enumType, v)) {
                if (options == nullptr || !options->substituteUnknownEnumerators) {
                    return dataFailure(failure, 16, (uint32_t)v);
                }
                memcpy(value, &defaultEnumerator, 4);
            }
        }
    }
    return QEL_TRUE;
}
