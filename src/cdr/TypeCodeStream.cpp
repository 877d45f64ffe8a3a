#include "cdr/TypeCodeI.h"

namespace {

QELBool readU32(QELCdrStream *stream, uint32_t *value) { return QELCdrStream_deserializePrimitive(stream, value, 4, 4); }
QELBool readU16(QELCdrStream *stream, uint16_t *value) { return QELCdrStream_deserializePrimitive(stream, value, 2, 2); }
QELBool readU8(QELCdrStream *stream, uint8_t *value) { return QELCdrStream_deserializePrimitive(stream, value, 1, 1); }

QELBool skipBytes(QELCdrStream *stream, int64_t n)
{
    if (!QELCdrStream_checkSize(stream, n)) {
        return QEL_FALSE;
    }
    stream->currentPosition += n;
    return QEL_TRUE;
}

} // namespace

QELCdrTypeCode QELCdrTypeCode_g_null = {
    DDS_TK_NULL, 0, -1, nullptr, nullptr, 0, 0, nullptr, 0, nullptr, 0,
    {{0, {0}}, {0, {0}}, {0, {0}}, 5u, 0u}, 0, nullptr, nullptr, nullptr,
};

QELBool QELCdrTypeCode_isSerialized(const QELCdrTypeCode *typeCode)
{
    uint32_t first = 0;
    memcpy(&first, typeCode, 4);
    return (first & QEL_CDR_TYPECODE_SERIALIZED_TEST) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_isPrimitiveKind(uint32_t kind)
{
    return ((kind >= 1 && kind <= 9) || (kind >= 17 && kind <= 20)) ? QEL_TRUE : QEL_FALSE;
}

int32_t QELCdrTypeCode_initializeStream(const QELCdrTypeCode *typeCode, QELCdrStream *stream)
{
    uint32_t first = 0;
    memcpy(&first, typeCode, 4);
    QELCdrStream_init(stream);
    QELCdrStream_setBuffer(stream, (char *)typeCode, 6);
    uint8_t native = stream->nativeEndianness;
    if (first & QEL_CDR_TYPECODE_SERIALIZED_MARK) {
        QELCdrStream_setEndianness(stream, native);
    } else {
        QELCdrStream_setEndianness(stream, (uint8_t)(native ? 0 : 1));
    }
    stream->encapsulationId = stream->streamEndianness ? QEL_CDR_ENCAPSULATION_ID_CDR_LE : QEL_CDR_ENCAPSULATION_ID_CDR_BE;
    stream->zeroPadding = 1;
    uint16_t length = 0;
    stream->currentPosition += 4;
    readU16(stream, &length);
    stream->bufferLength = 6 + (int32_t)length;
    stream->currentPosition = stream->bufferStart;
    return stream->bufferLength;
}

QELBool QELCdrTypeCode_readHeader(QELCdrStream *stream, uint32_t *word, uint16_t *length)
{
    return (readU32(stream, word) && readU16(stream, length)) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_readKindWord(QELCdrStream *stream, uint32_t *word)
{
    uint16_t length = 0;
    if (!QELCdrTypeCode_readHeader(stream, word, &length)) {
        return QEL_FALSE;
    }
    *word &= ~QEL_CDR_TYPECODE_SERIALIZED_MARK;
    return QEL_TRUE;
}

QELCdrTypeCode *QELCdrTypeCode_readNested(QELCdrStream *stream)
{
    if (!QELCdrStream_align(stream, 4)) {
        return nullptr;
    }
    char *start = stream->currentPosition;
    uint32_t word = 0;
    uint16_t length = 0;
    if (!QELCdrTypeCode_readHeader(stream, &word, &length)) {
        return nullptr;
    }
    /* Unmarked bytes would be taken for a plain record, pointers and all. */
    if (!(word & QEL_CDR_TYPECODE_SERIALIZED_MARK) || !QELCdrTypeCode_isSerialized((QELCdrTypeCode *)start)) {
        return nullptr;
    }
    if (!skipBytes(stream, length)) {
        return nullptr;
    }
    return (QELCdrTypeCode *)start;
}

const char *QELCdrTypeCode_skipString(QELCdrStream *stream)
{
    uint32_t length = 0;
    if (!readU32(stream, &length) || !QELCdrStream_checkSize(stream, length)) {
        return nullptr;
    }
    const char *characters = stream->currentPosition;
    stream->currentPosition += length;
    if (length == 0) {
        return "";
    }
    /* Handed out as a C string: it must end inside the TypeCode. */
    return characters[length - 1] == '\0' ? characters : nullptr;
}

QELBool QELCdrTypeCode_skipTypeCode(QELCdrStream *stream)
{
    return QELCdrTypeCode_readNested(stream) != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_goToMemberCount(QELCdrStream *stream, uint32_t kind, uint32_t *count)
{
    if (!QELCdrTypeCode_hasMembers(kind) || QELCdrTypeCode_skipString(stream) == nullptr) {
        return QEL_FALSE;
    }
    if (kind == DDS_TK_UNION) {
        uint32_t defaultIndex = 0;
        if (!readU32(stream, &defaultIndex) || QELCdrTypeCode_readNested(stream) == nullptr) {
            return QEL_FALSE;
        }
    } else if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        uint16_t modifier = 0;
        if (!readU16(stream, &modifier) || QELCdrTypeCode_readNested(stream) == nullptr) {
            return QEL_FALSE;
        }
    }
    return readU32(stream, count);
}

QELBool QELCdrTypeCode_goToMember(QELCdrStream *stream, uint32_t i)
{
    uint32_t word = 0;
    uint32_t count = 0;
    stream->currentPosition = stream->bufferStart;
    if (!QELCdrTypeCode_readKindWord(stream, &word) ||
        !QELCdrTypeCode_goToMemberCount(stream, word & QEL_CDR_TYPECODE_KIND_MASK, &count) || i >= count) {
        return QEL_FALSE;
    }
    uint16_t length = 0;
    for (uint32_t k = 0; k < i; ++k) {
        if (!readU16(stream, &length) || !skipBytes(stream, length)) {
            return QEL_FALSE;
        }
    }
    return readU16(stream, &length);
}

QELBool QELCdrTypeCode_goToMemberRepresentation(QELCdrStream *stream, uint32_t i, uint32_t j)
{
    uint32_t word = 0;
    stream->currentPosition = stream->bufferStart;
    if (!QELCdrTypeCode_readKindWord(stream, &word) || (word & QEL_CDR_TYPECODE_KIND_MASK) != DDS_TK_SPARSE ||
        !QELCdrTypeCode_goToMember(stream, i)) {
        return QEL_FALSE;
    }
    uint8_t flags = 0;
    uint16_t visibility = 0, count = 0, length = 0;
    if (QELCdrTypeCode_skipString(stream) == nullptr || !readU8(stream, &flags) || !readU16(stream, &visibility) ||
        !readU16(stream, &count) || j >= count) {
        return QEL_FALSE;
    }
    for (uint32_t k = 0; k < j; ++k) {
        if (!readU16(stream, &length) || !skipBytes(stream, length)) {
            return QEL_FALSE;
        }
    }
    return readU16(stream, &length);
}

QELBool QELCdrTypeCode_readMember(const QELCdrTypeCode *typeCode, uint32_t i, QELCdrTypeCodeMemberView *view)
{
    QELCdrStream stream;
    QELCdrTypeCode_initializeStream(typeCode, &stream);
    uint32_t word = 0;
    if (!QELCdrTypeCode_readKindWord(&stream, &word) || !QELCdrTypeCode_goToMember(&stream, i)) {
        return QEL_FALSE;
    }
    uint32_t kind = word & QEL_CDR_TYPECODE_KIND_MASK;
    memset(view, 0, sizeof(*view));
    view->bits = -1;
    view->visibility = 1;
    view->representationCount = 1;
    view->name = QELCdrTypeCode_skipString(&stream);
    if (view->name == nullptr) {
        return QEL_FALSE;
    }
    uint16_t u16 = 0;
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        if (!readU8(&stream, &view->isPointer) || !readU16(&stream, &u16) || !readU8(&stream, &view->flags)) {
            return QEL_FALSE;
        }
        view->bits = (int16_t)u16;
        /* Only the key bit travels; everything else is required. */
        if (view->flags == 0) {
            view->flags = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        }
        if (kind == DDS_TK_VALUE) {
            if (!readU16(&stream, &u16)) {
                return QEL_FALSE;
            }
            view->visibility = (int16_t)u16;
        }
        view->type = QELCdrTypeCode_readNested(&stream);
        return view->type != nullptr ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_UNION:
        if (!readU8(&stream, &view->isPointer) || !readU32(&stream, &view->labelCount) ||
            !QELCdrStream_checkSize(&stream, 4 * (int64_t)view->labelCount)) {
            return QEL_FALSE;
        }
        view->labels = stream.currentPosition;
        stream.currentPosition += 4 * (int64_t)view->labelCount;
        view->type = QELCdrTypeCode_readNested(&stream);
        return view->type != nullptr ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_ENUM: {
        uint32_t ordinal = 0;
        if (!readU32(&stream, &ordinal)) {
            return QEL_FALSE;
        }
        view->ordinal = (int32_t)ordinal;
        return QEL_TRUE;
    }
    case DDS_TK_SPARSE:
        if (!readU8(&stream, &view->flags) || !readU16(&stream, &u16) ||
            !readU16(&stream, &view->representationCount)) {
            return QEL_FALSE;
        }
        view->visibility = (int16_t)u16;
        return QEL_TRUE;
    default:
        return QEL_FALSE;
    }
}

QELBool QELCdrTypeCode_readMemberRepresentation(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                QELCdrTypeCodeRepresentationView *view)
{
    QELCdrStream stream;
    QELCdrTypeCode_initializeStream(typeCode, &stream);
    if (!QELCdrTypeCode_goToMemberRepresentation(&stream, i, j)) {
        return QEL_FALSE;
    }
    uint16_t id = 0, bits = 0;
    if (!readU16(&stream, &id) || !readU8(&stream, &view->isPointer) || !readU16(&stream, &bits)) {
        return QEL_FALSE;
    }
    view->id = id;
    view->bits = (int16_t)bits;
    view->type = QELCdrTypeCode_readNested(&stream);
    return view->type != nullptr ? QEL_TRUE : QEL_FALSE;
}
