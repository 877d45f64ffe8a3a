#include "cdr/Stream.h"

namespace {

/* Indexed by extensibility, then littleEndian + 2 x encodingVersion2. */
const uint16_t kEncapsulationIds[3][4] = {
    {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_CDR2_BE,
     QEL_CDR_ENCAPSULATION_ID_CDR2_LE},
    {QEL_CDR_ENCAPSULATION_ID_CDR_BE, QEL_CDR_ENCAPSULATION_ID_CDR_LE, QEL_CDR_ENCAPSULATION_ID_D_CDR2_BE,
     QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE},
    {QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE, QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE, QEL_CDR_ENCAPSULATION_ID_PL_CDR2_BE,
     QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE},
};

} // namespace

/*
 * TypeCode kinds: 1 short, 2 long, 3 unsigned short, 4 unsigned long, 5 float,
 * 6 double, 7 boolean, 8 char, 9 octet, 17 long long, 18 unsigned long long,
 * 19 long double, 20 wchar.
 */
const uint8_t QELCdrEncapsulation_g_primitiveSize[2][QEL_CDR_TYPECODE_KIND_TABLE_SIZE] = {
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 8, 8, 16, 4, 0, 0, 0},
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 8, 8, 16, 2, 0, 0, 0},
};
const uint8_t QELCdrEncapsulation_g_primitiveAlignment[2][QEL_CDR_TYPECODE_KIND_TABLE_SIZE] = {
    {0, 2, 4, 2, 4, 4, 8, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 4, 0, 0, 0},
    {0, 2, 4, 2, 4, 4, 4, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 2, 0, 0, 0},
};

uint32_t QELCdrEncapsulation_getPrimitiveSize(uint32_t typeCodeKind, QELBool encodingVersion2)
{
    return typeCodeKind < QEL_CDR_TYPECODE_KIND_TABLE_SIZE
               ? QELCdrEncapsulation_g_primitiveSize[encodingVersion2 ? 1 : 0][typeCodeKind]
               : 0u;
}

uint32_t QELCdrEncapsulation_getPrimitiveAlignment(uint32_t typeCodeKind, QELBool encodingVersion2)
{
    return typeCodeKind < QEL_CDR_TYPECODE_KIND_TABLE_SIZE
               ? QELCdrEncapsulation_g_primitiveAlignment[encodingVersion2 ? 1 : 0][typeCodeKind]
               : 0u;
}

QELCdrEncapsulationId QELCdrEncapsulation_getId(QELBool littleEndian, QELBool encodingVersion2,
                                                int32_t extensibilityKind)
{
    if (extensibilityKind < 0 || extensibilityKind > 2) {
        return (QELCdrEncapsulationId)0xFFFFu;
    }
    return kEncapsulationIds[extensibilityKind][(littleEndian ? 1 : 0) + 2 * (encodingVersion2 ? 1 : 0)];
}

void QELCdrStream_setByteOrderFromEncapsulation(QELCdrStream *stream, QELCdrEncapsulationId id)
{
    QELCdrStream_setEndianness(stream, (uint8_t)(id & 1u));
    stream->encapsulationId = id;
}

QELBool QELCdrStream_writeEncapsulationHeader(QELCdrStream *stream, QELCdrEncapsulationId id)
{
    if (!QELCdrEncapsulation_isValidId(id)) {
        return QEL_FALSE;
    }
    QELCdrStream_setByteOrderFromEncapsulation(stream, id);
    if (!QELCdrStream_checkSize(stream, 2)) {
        return QEL_FALSE;
    }
    stream->currentPosition[0] = (char)(id >> 8);
    stream->currentPosition[1] = (char)(id & 0xFFu);
    stream->currentPosition += 2;
    if (!QELCdrStream_checkSize(stream, 2)) {
        return QEL_FALSE;
    }
    stream->currentPosition[0] = (char)(stream->encapsulationOptions >> 8);
    stream->currentPosition[1] = (char)(stream->encapsulationOptions & 0xFFu);
    stream->currentPosition += 2;
    stream->savedAlignmentOrigin = stream->alignmentOrigin;
    stream->alignmentOrigin = stream->currentPosition;
    return QEL_TRUE;
}

QELBool QELCdrStream_readEncapsulationHeader(QELCdrStream *stream)
{
    if (!QELCdrStream_checkSize(stream, QEL_CDR_ENCAPSULATION_HEADER_SIZE)) {
        return QEL_FALSE;
    }
    const unsigned char *bytes = (const unsigned char *)stream->currentPosition;
    QELCdrEncapsulationId id = (QELCdrEncapsulationId)((bytes[0] << 8) | bytes[1]);
    /* An identifier we cannot interpret would have us read the body in a guessed encoding. */
    if (!QELCdrEncapsulation_isValidId(id)) {
        return QEL_FALSE;
    }
    stream->currentPosition += QEL_CDR_ENCAPSULATION_HEADER_SIZE;
    QELCdrStream_setByteOrderFromEncapsulation(stream, id);
    stream->savedAlignmentOrigin = stream->alignmentOrigin;
    stream->alignmentOrigin = stream->currentPosition;
    return QEL_TRUE;
}
