#include "cdr/String.h"
#include "cdr/TypeCodeI.h"
#include "osapi/Heap.h"

namespace {

/* Where a default sample goes: a stream, or a running offset (the size counter). */
struct Sink {
    QELCdrStream *stream;
    uint64_t offset;
};

bool zeros(Sink &s, uint32_t size, int32_t alignment)
{
    if (s.stream == nullptr) {
        if (alignment > 1) {
            s.offset = (s.offset + (uint64_t)alignment - 1) & ~(uint64_t)(alignment - 1);
        }
        s.offset += size;
        return s.offset <= 0xFFFFFFFFull;
    }
    unsigned char value[16] = {0};
    return QELCdrStream_serializePrimitive(s.stream, value, size, alignment) != 0;
}

bool unsignedLong(Sink &s, uint32_t value)
{
    if (s.stream == nullptr) {
        return zeros(s, 4, 4);
    }
    return QELCdrStream_serializePrimitive(s.stream, &value, 4, 4) != 0;
}

const QELCdrTypeCode *resolveAlias(const QELCdrTypeCode *tc, DDS_TCKind *kind)
{
    for (int depth = 0; tc != nullptr && depth <= QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        if (!QELCdrTypeCode_getKind(tc, kind)) {
            return nullptr;
        }
        if (*kind != DDS_TK_ALIAS) {
            return tc;
        }
        tc = QELCdrTypeCode_getContentType(tc);
    }
    return nullptr;
}

bool sample(const QELCdrTypeCode *tc, bool parameterList, Sink &s, int depth);

/* A member body counted from 0 behind a member header of 4 or 12 bytes. */
bool headedMember(const QELCdrTypeCode *type, int32_t id, Sink &s, int depth)
{
    DDS_TCKind kind = 0;
    if (resolveAlias(type, &kind) == nullptr) {
        return false;
    }
    uint32_t header = QELCdrTypeCode_requiresExtendedMemberHeader(kind, id) ? 12u : 4u;
    Sink body = {nullptr, 0};
    if (!zeros(s, header, 4) || !sample(type, true, body, depth + 1)) {
        return false;
    }
    s.offset += body.offset;
    return s.offset <= 0xFFFFFFFFull;
}

bool structSample(const QELCdrTypeCode *tc, DDS_TCKind kind, bool parameterList, Sink &s, int depth)
{
    if (kind == DDS_TK_VALUE) {
        const QELCdrTypeCode *base = QELCdrTypeCode_getConcreteBaseType(tc);
        DDS_TCKind baseKind = 0;
        if (base == nullptr || !QELCdrTypeCode_getKind(base, &baseKind)) {
            return false;
        }
        if (baseKind != DDS_TK_NULL && !sample(base, parameterList, s, depth + 1)) {
            return false;
        }
    }
    int32_t extensibility = 0;
    uint32_t count = 0;
    if (!QELCdrTypeCode_getExtensibilityKind(tc, &extensibility) || !QELCdrTypeCode_getMemberCount(tc, &count)) {
        return false;
    }
    bool isMutable = extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE;
    bool counting = parameterList && s.stream == nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const QELCdrTypeCode *type = QELCdrTypeCode_getMemberType(tc, i);
        QELBool required = 0;
        int32_t id = 0;
        if (type == nullptr || !QELCdrTypeCode_isMemberRequired(tc, i, &required) ||
            !QELCdrTypeCode_getMemberId(tc, i, 0, &id)) {
            return false;
        }
        bool headed = counting && ((isMutable && required) || (!isMutable && !required));
        if (headed ? !headedMember(type, id, s, depth) : !sample(type, parameterList, s, depth + 1)) {
            return false;
        }
    }
    return !(counting && isMutable) || zeros(s, 4, 4);
}

bool unionSample(const QELCdrTypeCode *tc, bool parameterList, Sink &s, int depth)
{
    QELCdrTypeCode *memberType = nullptr;
    int32_t discriminator = 0, memberId = 0;
    DDS_TCKind discriminatorKind = 0;
    int32_t extensibility = 0;
    if (resolveAlias(QELCdrTypeCode_getDiscriminatorType(tc), &discriminatorKind) == nullptr ||
        !QELCdrTypeCode_getUnionDefaultDiscriminator(tc, &memberType, &discriminator, &memberId) ||
        !QELCdrTypeCode_getExtensibilityKind(tc, &extensibility)) {
        return false;
    }
    bool counting = parameterList && s.stream == nullptr;
    if (counting && extensibility == QEL_CDR_EXTENSIBILITY_MUTABLE) {
        /* The discriminator behind its own 4-byte header, its body counted from 0. */
        uint32_t discriminatorSize = 0;
        if (!zeros(s, 4, 4) ||
            !QELCdrTypeCode_serializeDiscriminatorValue(discriminatorKind, &discriminatorSize, nullptr, discriminator)) {
            return false;
        }
        s.offset += discriminatorSize;
        return headedMember(memberType, memberId, s, depth) && zeros(s, 4, 4);
    }
    if (s.stream == nullptr) {
        uint32_t counter = (uint32_t)s.offset;
        if (!QELCdrTypeCode_serializeDiscriminatorValue(discriminatorKind, &counter, nullptr, discriminator)) {
            return false;
        }
        s.offset = counter;
    } else if (!QELCdrTypeCode_serializeDiscriminatorValue(discriminatorKind, nullptr, s.stream, discriminator)) {
        return false;
    }
    return sample(memberType, parameterList, s, depth + 1);
}

bool arraySample(const QELCdrTypeCode *tc, bool parameterList, Sink &s, int depth)
{
    const QELCdrTypeCode *element = QELCdrTypeCode_getContentType(tc);
    uint32_t dimensions = 0;
    if (element == nullptr || !QELCdrTypeCode_getDimensionCount(tc, &dimensions)) {
        return false;
    }
    uint64_t total = dimensions > 0 ? 1 : 0;
    for (uint32_t i = 0; i < dimensions; ++i) {
        uint32_t dimension = 0;
        if (!QELCdrTypeCode_getDimension(tc, i, &dimension)) {
            return false;
        }
        total *= dimension;
        if (total > 0xFFFFFFFFull) {
            return false; /* more bytes than any sample can hold */
        }
    }
    /* An element's size depends only on its start modulo 8: count until the phase repeats, then whole periods. */
    int64_t seenAt[8];
    uint64_t offsetAt[8];
    for (int i = 0; i < 8; ++i) seenAt[i] = -1;
    for (uint64_t i = 0; i < total; ++i) {
        uint64_t before = s.stream != nullptr ? (uint64_t)(s.stream->currentPosition - s.stream->alignmentOrigin) : s.offset;
        if (s.stream == nullptr) {
            uint32_t phase = (uint32_t)(before % 8u);
            if (seenAt[phase] >= 0) {
                uint64_t period = i - (uint64_t)seenAt[phase];
                uint64_t periods = (total - i) / period;
                s.offset += periods * (before - offsetAt[phase]);
                if (s.offset > 0xFFFFFFFFull) {
                    return false;
                }
                i += periods * period;
                for (; i < total; ++i) {
                    if (!sample(element, parameterList, s, depth + 1)) {
                        return false;
                    }
                }
                return true;
            }
            seenAt[phase] = (int64_t)i;
            offsetAt[phase] = before;
        }
        if (!sample(element, parameterList, s, depth + 1)) {
            return false;
        }
        uint64_t after = s.stream != nullptr ? (uint64_t)(s.stream->currentPosition - s.stream->alignmentOrigin) : s.offset;
        if (after == before) {
            return true; /* the elements take no bytes at all */
        }
    }
    return true;
}

bool primitiveDefault(DDS_TCKind kind, const QELCdrTypeCode *tc, Sink &s)
{
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        return zeros(s, 2, 2);
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_FLOAT:
        return zeros(s, 4, 4);
    case DDS_TK_DOUBLE:
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        return zeros(s, 8, 8);
    case DDS_TK_LONGDOUBLE:
        return zeros(s, 16, 8);
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return zeros(s, 1, 1);
    case DDS_TK_WCHAR:
        return s.stream != nullptr ? QELCdrStream_serializeShortAsLong(s.stream, 0) != 0 : zeros(s, 4, 4);
    case DDS_TK_ENUM: {
        int32_t ordinal = 0;
        uint32_t count = 0;
        if (!QELCdrTypeCode_getMemberCount(tc, &count)) {
            return false;
        }
        if (count > 0 && !QELCdrTypeCode_getMemberOrdinal(tc, 0, &ordinal)) {
            return false;
        }
        return unsignedLong(s, (uint32_t)ordinal);
    }
    case DDS_TK_STRING:
        return s.stream != nullptr ? QELCdrStream_serializeString(s.stream, "", 1) != 0 : (zeros(s, 4, 4) && zeros(s, 1, 1));
    case DDS_TK_WSTRING: {
        static const QELCdrWchar empty[1] = {0};
        return s.stream != nullptr ? QELCdrStream_serializeWstring(s.stream, empty, 1) != 0
                                   : (zeros(s, 4, 4) && zeros(s, 4, 4));
    }
    case DDS_TK_NULL:
        return true;
    default:
        return false;
    }
}

bool sample(const QELCdrTypeCode *tc, bool parameterList, Sink &s, int depth)
{
    DDS_TCKind kind = 0;
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH || (tc = resolveAlias(tc, &kind)) == nullptr) {
        return false;
    }
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
        return structSample(tc, kind, parameterList, s, depth);
    case DDS_TK_UNION:
        return unionSample(tc, parameterList, s, depth);
    case DDS_TK_SEQUENCE:
        return unsignedLong(s, 0);
    case DDS_TK_ARRAY:
        return arraySample(tc, parameterList, s, depth);
    default:
        return primitiveDefault(kind, tc, s);
    }
}

} // namespace

QELBool QELCdrTypeCode_serializeDefaultSample(const QELCdrTypeCode *typeCode, QELBool parameterList,
                                              uint32_t *sizeCounter, QELCdrStream *stream)
{
    if (sizeCounter == nullptr && stream == nullptr) {
        return QEL_FALSE;
    }
    Sink s = {sizeCounter != nullptr ? nullptr : stream, sizeCounter != nullptr ? *sizeCounter : 0u};
    if (!sample(typeCode, sizeCounter != nullptr && parameterList, s, 0)) {
        return QEL_FALSE;
    }
    if (sizeCounter != nullptr) {
        *sizeCounter = (uint32_t)s.offset;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_serializePrimitiveDefault(const QELCdrTypeCode *typeCode, uint32_t *sizeCounter,
                                                 QELCdrStream *stream)
{
    DDS_TCKind kind = 0;
    if ((sizeCounter == nullptr && stream == nullptr) || !QELCdrTypeCode_getKind(typeCode, &kind)) {
        return QEL_FALSE;
    }
    Sink s = {sizeCounter != nullptr ? nullptr : stream, sizeCounter != nullptr ? *sizeCounter : 0u};
    if (!primitiveDefault(kind, typeCode, s)) {
        return QEL_FALSE;
    }
    if (sizeCounter != nullptr) {
        *sizeCounter = (uint32_t)s.offset;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_serializeDiscriminatorValue(DDS_TCKind kind, uint32_t *sizeCounter, QELCdrStream *stream,
                                                   int32_t value)
{
    uint32_t size = 0;
    switch (kind) {
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        size = 2;
        break;
    case DDS_TK_LONG:
    case DDS_TK_ULONG:
    case DDS_TK_ENUM:
    case DDS_TK_WCHAR:
        size = 4;
        break;
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        size = 1;
        break;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        size = 8;
        break;
    default:
        return QEL_FALSE;
    }
    if (sizeCounter != nullptr) {
        uint64_t offset = ((uint64_t)*sizeCounter + size - 1) & ~(uint64_t)(size - 1);
        offset += size;
        if (offset > 0xFFFFFFFFull) {
            return QEL_FALSE;
        }
        *sizeCounter = (uint32_t)offset;
        return QEL_TRUE;
    }
    if (stream == nullptr) {
        return QEL_FALSE;
    }
    int64_t wide = value;
    int16_t narrow16 = (int16_t)value;
    int32_t narrow32 = value;
    uint8_t narrow8 = (uint8_t)value;
    const void *bytes = size == 1 ? (const void *)&narrow8
                        : size == 2 ? (const void *)&narrow16
                        : size == 4 ? (const void *)&narrow32
                                    : (const void *)&wide;
    return QELCdrStream_serializePrimitive(stream, bytes, size, (int32_t)size);
}
