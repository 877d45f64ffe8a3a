#include "cdr/String.h"
#include "cdr/TypeCodeI.h"

namespace {

/*
 * One walk both counts and writes, so the lengths computed beforehand always
 * match the bytes written. Counting works on offsets from the alignment
 * origin only; writing goes through the stream.
 */
struct Emitter {
    QELCdrStream *stream; /* null: counting */
    int64_t offset;       /* counting: offset from the alignment origin */
    bool expand;          /* counting: walk serialized TypeCodes field by field and check their lengths */
};

int64_t position(const Emitter &e)
{
    return e.stream != nullptr ? (int64_t)(e.stream->currentPosition - e.stream->alignmentOrigin) : e.offset;
}

bool alignTo(Emitter &e, int32_t n)
{
    if (e.stream != nullptr) {
        return QELCdrStream_align(e.stream, n) != 0;
    }
    e.offset = (e.offset + n - 1) & ~(int64_t)(n - 1);
    return true;
}

bool put(Emitter &e, const void *value, uint32_t n)
{
    if (e.stream != nullptr) {
        return QELCdrStream_serializePrimitive(e.stream, value, n, (int32_t)n) != 0;
    }
    alignTo(e, (int32_t)n);
    e.offset += n;
    return true;
}

bool putU8(Emitter &e, uint8_t v) { return put(e, &v, 1); }
bool putU16(Emitter &e, uint16_t v) { return put(e, &v, 2); }
bool putU32(Emitter &e, uint32_t v) { return put(e, &v, 4); }

/* A missing name goes out as the empty string: a length without a terminator would not read back. */
bool putString(Emitter &e, const char *s)
{
    const char *text = s != nullptr ? s : "";
    if (e.stream != nullptr) {
        return QELCdrStream_serializeString(e.stream, text, (uint32_t)strlen(text) + 1) != 0;
    }
    alignTo(e, 4);
    e.offset += 4 + (int64_t)strlen(text) + 1;
    return true;
}

/* A 16-bit length before a body: written as 0, filled in once the body is done. */
struct LengthMark {
    char *at;
    int64_t bodyStart;
};

bool openLength(Emitter &e, LengthMark &mark)
{
    if (!alignTo(e, 2)) {
        return false;
    }
    mark.at = e.stream != nullptr ? e.stream->currentPosition : nullptr;
    if (!putU16(e, 0)) {
        return false;
    }
    mark.bodyStart = position(e);
    return true;
}

bool closeLength(Emitter &e, const LengthMark &mark)
{
    int64_t length = position(e) - mark.bodyStart;
    if (length < 0 || length > 0xFFFF) {
        return false; /* a 16-bit length cannot describe it */
    }
    if (e.stream != nullptr) {
        uint16_t value = (uint16_t)length;
        char *end = e.stream->currentPosition;
        e.stream->currentPosition = mark.at;
        QELCdrStream_putBytes(e.stream, &value, 2);
        e.stream->currentPosition = end;
    }
    return true;
}

uint32_t headerWord(uint32_t word)
{
    uint32_t kind = word & QEL_CDR_TYPECODE_KIND_MASK;
    bool keepsFlags = kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_VALUE;
    return (word & (keepsFlags ? QEL_CDR_TYPECODE_KIND_AND_EXTENSIBILITY_MASK : QEL_CDR_TYPECODE_KIND_MASK)) |
           QEL_CDR_TYPECODE_SERIALIZED_MARK;
}

bool emitTypeCode(Emitter &e, const QELCdrTypeCode *tc, int depth);

bool emitRepresentation(Emitter &e, const QELCdrTypeCode *tc, uint32_t i, uint32_t j, int depth)
{
    int32_t id = 0;
    QELBool isPointer = 0;
    int16_t bits = 0;
    const QELCdrTypeCode *type = QELCdrTypeCode_getMemberRepresentationType(tc, i, j);
    return QELCdrTypeCode_getMemberId(tc, i, j, &id) && QELCdrTypeCode_isMemberRepresentationPointer(tc, i, j, &isPointer) &&
           QELCdrTypeCode_getMemberRepresentationBits(tc, i, j, &bits) && type != nullptr &&
           putU16(e, (uint16_t)id) && putU8(e, isPointer ? 1 : 0) && putU16(e, (uint16_t)bits) &&
           emitTypeCode(e, type, depth + 1);
}

bool emitMember(Emitter &e, const QELCdrTypeCode *tc, uint32_t kind, uint32_t i, int depth)
{
    const char *name = QELCdrTypeCode_getMemberName(tc, i);
    if (name == nullptr || !putString(e, name)) {
        return false;
    }
    QELBool isPointer = 0;
    int16_t bits = 0, visibility = 1;
    uint8_t flags = 0;
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: {
        const QELCdrTypeCode *type = QELCdrTypeCode_getMemberType(tc, i);
        if (type == nullptr || !QELCdrTypeCode_isMemberPointer(tc, i, &isPointer) ||
            !QELCdrTypeCode_getMemberBits(tc, i, &bits) || !QELCdrTypeCode_getMemberFlags(tc, i, &flags) ||
            !putU8(e, isPointer ? 1 : 0) || !putU16(e, (uint16_t)bits) ||
            !putU8(e, (uint8_t)(flags & QEL_CDR_TYPECODE_MEMBER_KEY))) {
            return false;
        }
        if (kind == DDS_TK_VALUE &&
            (!QELCdrTypeCode_getMemberVisibility(tc, i, &visibility) || !putU16(e, (uint16_t)visibility))) {
            return false;
        }
        return emitTypeCode(e, type, depth + 1);
    }
    case DDS_TK_UNION: {
        const QELCdrTypeCode *type = QELCdrTypeCode_getMemberType(tc, i);
        uint32_t count = 0;
        if (type == nullptr || !QELCdrTypeCode_isMemberPointer(tc, i, &isPointer) ||
            !QELCdrTypeCode_getMemberLabelCount(tc, i, &count) || !putU8(e, isPointer ? 1 : 0) || !putU32(e, count)) {
            return false;
        }
        for (uint32_t j = 0; j < count; ++j) {
            int32_t label = 0;
            if (!QELCdrTypeCode_getMemberLabel(tc, i, j, &label) || !putU32(e, (uint32_t)label)) {
                return false;
            }
        }
        return emitTypeCode(e, type, depth + 1);
    }
    case DDS_TK_ENUM: {
        int32_t ordinal = 0;
        return QELCdrTypeCode_getMemberOrdinal(tc, i, &ordinal) && putU32(e, (uint32_t)ordinal);
    }
    case DDS_TK_SPARSE: {
        uint16_t count = 0;
        if (!QELCdrTypeCode_getMemberFlags(tc, i, &flags) || !QELCdrTypeCode_getMemberVisibility(tc, i, &visibility) ||
            !QELCdrTypeCode_getMemberRepresentationCount(tc, i, &count)) {
            return false;
        }
        if (count == 0) {
            count = 1; /* the inline representation */
        }
        if (!putU8(e, flags) || !putU16(e, (uint16_t)visibility) || !putU16(e, count)) {
            return false;
        }
        for (uint32_t j = 0; j < count; ++j) {
            LengthMark mark;
            if (!openLength(e, mark) || !emitRepresentation(e, tc, i, j, depth) || !closeLength(e, mark)) {
                return false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool emitMembers(Emitter &e, const QELCdrTypeCode *tc, uint32_t kind, int depth)
{
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count) || !putU32(e, count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        LengthMark mark;
        if (!openLength(e, mark) || !emitMember(e, tc, kind, i, depth) || !closeLength(e, mark)) {
            return false;
        }
    }
    return true;
}

bool emitBody(Emitter &e, const QELCdrTypeCode *tc, uint32_t kind, int depth)
{
    if (QELCdrTypeCode_isPrimitiveKind(kind) || kind == DDS_TK_NULL) {
        return true;
    }
    uint32_t value = 0;
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return QELCdrTypeCode_getLength(tc, &value) && putU32(e, value);
    case DDS_TK_SEQUENCE: {
        const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(tc);
        return content != nullptr && QELCdrTypeCode_getLength(tc, &value) && putU32(e, value) &&
               emitTypeCode(e, content, depth + 1);
    }
    case DDS_TK_ARRAY: {
        const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(tc);
        uint32_t count = 0;
        if (content == nullptr || !QELCdrTypeCode_getDimensionCount(tc, &count) || !putU32(e, count)) {
            return false;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!QELCdrTypeCode_getDimension(tc, i, &value) || !putU32(e, value)) {
                return false;
            }
        }
        return emitTypeCode(e, content, depth + 1);
    }
    case DDS_TK_ALIAS: {
        const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(tc);
        QELBool isPointer = 0;
        return content != nullptr && QELCdrTypeCode_isAliasPointer(tc, &isPointer) &&
               putString(e, QELCdrTypeCode_getName(tc)) && putU8(e, isPointer ? 1 : 0) &&
               emitTypeCode(e, content, depth + 1);
    }
    case DDS_TK_STRUCT:
    case DDS_TK_ENUM:
        return putString(e, QELCdrTypeCode_getName(tc)) && emitMembers(e, tc, kind, depth);
    case DDS_TK_UNION: {
        int32_t defaultIndex = -1;
        const QELCdrTypeCode *discriminator = QELCdrTypeCode_getDiscriminatorType(tc);
        return discriminator != nullptr && QELCdrTypeCode_getDefaultIndex(tc, &defaultIndex) &&
               putString(e, QELCdrTypeCode_getName(tc)) && putU32(e, (uint32_t)defaultIndex) &&
               emitTypeCode(e, discriminator, depth + 1) && emitMembers(e, tc, kind, depth);
    }
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE: {
        int16_t modifier = 0;
        const QELCdrTypeCode *base = QELCdrTypeCode_getConcreteBaseType(tc);
        return base != nullptr && QELCdrTypeCode_getTypeModifier(tc, &modifier) &&
               putString(e, QELCdrTypeCode_getName(tc)) && putU16(e, (uint16_t)modifier) &&
               emitTypeCode(e, base, depth + 1) && emitMembers(e, tc, kind, depth);
    }
    default:
        return false;
    }
}

/* A serialized TypeCode held in the stream's own byte order travels as it is. */
bool sameOrderSerialized(const Emitter &e, const QELCdrTypeCode *tc)
{
    if (!QELCdrTypeCode_isSerialized(tc)) {
        return false;
    }
    QELCdrStream view;
    QELCdrTypeCode_initializeStream(tc, &view);
    uint8_t order = e.stream != nullptr ? e.stream->streamEndianness : view.streamEndianness;
    return view.streamEndianness == order;
}

bool emitTypeCode(Emitter &e, const QELCdrTypeCode *tc, int depth)
{
    if (tc == nullptr || depth > QEL_CDR_TYPECODE_MAX_DEPTH || !alignTo(e, 4)) {
        return false;
    }
    if (e.expand && QELCdrTypeCode_isSerialized(tc)) {
        uint32_t word = 0;
        LengthMark mark;
        if (!QELCdrTypeCode_getKindWithFlags(tc, &word, QEL_TRUE) || !putU32(e, 0) || !openLength(e, mark) ||
            !emitBody(e, tc, word, depth)) {
            return false;
        }
        return position(e) - mark.bodyStart == (int64_t)QELCdrTypeCode_getStreamLength(tc) - 6;
    }
    if (sameOrderSerialized(e, tc)) {
        int32_t length = QELCdrTypeCode_getStreamLength(tc);
        if (e.stream == nullptr) {
            e.offset += length;
            return true;
        }
        if (!QELCdrStream_checkSize(e.stream, length)) {
            return false;
        }
        memmove(e.stream->currentPosition, tc, (size_t)length);
        e.stream->currentPosition += length;
        return true;
    }
    uint32_t word = 0;
    if (!QELCdrTypeCode_getKindWithFlags(tc, &word, QEL_FALSE)) {
        return false;
    }
    LengthMark mark;
    return putU32(e, headerWord(word)) && openLength(e, mark) &&
           emitBody(e, tc, word & QEL_CDR_TYPECODE_KIND_MASK, depth) && closeLength(e, mark);
}

/* Bytes the walk emits from offset, or -1 when a TypeCode cannot be read. */
template <typename Walk>
int64_t countFrom(uint32_t offset, const Walk &walk)
{
    Emitter e = {nullptr, offset, false};
    return walk(e) ? e.offset - offset : -1;
}

} // namespace

int64_t QELCdrTypeCode_getContentStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode)
{
    uint32_t word = 0;
    if (typeCode == nullptr || !QELCdrTypeCode_getKindWithFlags(typeCode, &word, QEL_TRUE)) {
        return -1;
    }
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        return QELCdrTypeCode_getStreamLength(typeCode) - 6;
    }
    return countFrom(offset, [&](Emitter &e) { return emitBody(e, typeCode, word, 0); });
}

int64_t QELCdrTypeCode_getMemberStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode, uint32_t i)
{
    DDS_TCKind kind = 0;
    if (!QELCdrTypeCode_getKind(typeCode, &kind)) {
        return -1;
    }
    return countFrom(offset, [&](Emitter &e) { return emitMember(e, typeCode, (uint32_t)kind, i, 0); });
}

int64_t QELCdrTypeCode_getMemberRepresentationStreamLength(uint32_t offset, const QELCdrTypeCode *typeCode,
                                                           uint32_t i, uint32_t j)
{
    return countFrom(offset, [&](Emitter &e) { return emitRepresentation(e, typeCode, i, j, 0); });
}

QELBool QELCdrTypeCode_serialize(void * /*context*/, const QELCdrTypeCode *typeCode, QELCdrStream *stream,
                                 int32_t /*a*/, int32_t /*b*/, int32_t /*c*/, const uint32_t *maximum)
{
    if (typeCode == nullptr || maximum == nullptr) {
        return QEL_FALSE;
    }
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        uint32_t first = 0;
        uint16_t length = 0;
        memcpy(&first, typeCode, 4);
        memcpy(&length, (const char *)typeCode + 4, 2);
        if (first == 0xFFFFFFFFu && length == 0) {
            return QEL_FALSE;
        }
    }
    int32_t savedZeroPadding = stream->zeroPadding;
    stream->zeroPadding = 1;
    QELBool ok = QEL_FALSE;
    do {
        int64_t before = (int64_t)(stream->currentPosition - stream->alignmentOrigin);
        int64_t padding = ((before + 3) & ~(int64_t)3) - before;
        uint32_t word = 0;
        if (!QELCdrTypeCode_getKindWithFlags(typeCode, &word, QEL_FALSE)) {
            break;
        }
        if (!QELCdrStream_align(stream, 4)) {
            break;
        }
        if (!QELCdrTypeCode_isSerialized(typeCode) || !sameOrderSerialized({stream, 0, false}, typeCode)) {
            uint32_t header = headerWord(word);
            if (!QELCdrStream_serializePrimitive(stream, &header, 4, 4)) {
                break;
            }
            int64_t bodyOffset = (((int64_t)(stream->currentPosition - stream->alignmentOrigin) + 1) & ~(int64_t)1) + 2;
            int64_t length = QELCdrTypeCode_isSerialized(typeCode)
                                 ? countFrom((uint32_t)bodyOffset,
                                             [&](Emitter &e) {
                                                 return emitBody(e, typeCode, word & QEL_CDR_TYPECODE_KIND_MASK, 0);
                                             })
                                 : QELCdrTypeCode_getContentStreamLength((uint32_t)bodyOffset, typeCode);
            if (length < 0 || length > 0xFFFF || (int64_t)*maximum < padding + length + 6) {
                break;
            }
            Emitter e = {stream, 0, false};
            LengthMark mark;
            ok = (openLength(e, mark) && emitBody(e, typeCode, word & QEL_CDR_TYPECODE_KIND_MASK, 0) &&
                  closeLength(e, mark) && position(e) - mark.bodyStart == length)
                     ? QEL_TRUE
                     : QEL_FALSE;
        } else {
            int32_t length = QELCdrTypeCode_getStreamLength(typeCode);
            if ((int64_t)*maximum < padding + length) {
                break;
            }
            Emitter e = {stream, 0, false};
            ok = emitTypeCode(e, typeCode, 0) ? QEL_TRUE : QEL_FALSE;
        }
    } while (false);
    stream->zeroPadding = savedZeroPadding;
    return ok;
}

QELBool QELCdrTypeCode_serializeMember(void * /*context*/, const QELCdrTypeCode *typeCode, QELCdrStream *stream,
                                       uint32_t i, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/,
                                       const uint32_t *maximum)
{
    DDS_TCKind kind = 0;
    if (maximum == nullptr || !QELCdrTypeCode_getKind(typeCode, &kind)) {
        return QEL_FALSE;
    }
    Emitter e = {stream, 0, false};
    return emitMember(e, typeCode, (uint32_t)kind, i, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_serializeMemberRepresentation(void * /*context*/, const QELCdrTypeCode *typeCode,
                                                     QELCdrStream *stream, uint32_t i, uint32_t j, int32_t /*a*/,
                                                     int32_t /*b*/, int32_t /*c*/, const uint32_t *maximum)
{
    if (maximum == nullptr || typeCode == nullptr) {
        return QEL_FALSE;
    }
    Emitter e = {stream, 0, false};
    return emitRepresentation(e, typeCode, i, j, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeCode_checkSerialized(const QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr || !QELCdrTypeCode_isSerialized(typeCode)) {
        return QEL_FALSE;
    }
    /* Every field read through the accessors must add up to every stored length. */
    Emitter e = {nullptr, 0, true};
    return emitTypeCode(e, typeCode, 0) ? QEL_TRUE : QEL_FALSE;
}
