#include "cdr/TypeCodeI.h"

namespace {

QELBool readU32(QELCdrStream *stream, uint32_t *value) { return QELCdrStream_deserializePrimitive(stream, value, 4, 4); }
QELBool readU16(QELCdrStream *stream, uint16_t *value) { return QELCdrStream_deserializePrimitive(stream, value, 2, 2); }

/* A serialized TypeCode's stream, positioned after its header, with its kind word. */
QELBool openSerialized(const QELCdrTypeCode *typeCode, QELCdrStream *stream, uint32_t *word)
{
    QELCdrTypeCode_initializeStream(typeCode, stream);
    return QELCdrTypeCode_readKindWord(stream, word);
}

inline uint32_t kindOf(uint32_t word) { return word & QEL_CDR_TYPECODE_KIND_MASK; }

const QELCdrTypeCodeMember *plainMember(const QELCdrTypeCode *typeCode, uint32_t i)
{
    if (typeCode->members == nullptr || i >= typeCode->memberCount) {
        return nullptr;
    }
    return &typeCode->members[i];
}

/* Representation j of a plain member: 0 is the inline one; more need the array. */
QELBool plainRepresentation(const QELCdrTypeCodeMember *member, uint32_t j, QELCdrTypeCodeRepresentation *out)
{
    if (member->representations != nullptr && member->representationCount > 1) {
        if (j >= member->representationCount) {
            return QEL_FALSE;
        }
        *out = member->representations[j];
        return QEL_TRUE;
    }
    if (j != 0) {
        return QEL_FALSE;
    }
    out->id = member->id;
    out->isPointer = member->isPointer;
    out->bits = member->bits;
    out->type = member->type;
    return QEL_TRUE;
}

QELBool representation(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j, QELCdrTypeCodeRepresentationView *view)
{
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        return QELCdrTypeCode_readMemberRepresentation(typeCode, i, j, view);
    }
    const QELCdrTypeCodeMember *member = plainMember(typeCode, i);
    QELCdrTypeCodeRepresentation plain;
    if (member == nullptr || !plainRepresentation(member, j, &plain)) {
        return QEL_FALSE;
    }
    view->id = plain.id;
    view->isPointer = plain.isPointer;
    view->bits = plain.bits;
    view->type = plain.type;
    return QEL_TRUE;
}

/* Member i of either form as a view; the plain type and labels come from the record. */
QELBool member(const QELCdrTypeCode *typeCode, uint32_t i, QELCdrTypeCodeMemberView *view,
               const QELCdrTypeCodeMember **plain)
{
    *plain = nullptr;
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        return QELCdrTypeCode_readMember(typeCode, i, view);
    }
    const QELCdrTypeCodeMember *m = plainMember(typeCode, i);
    if (m == nullptr) {
        return QEL_FALSE;
    }
    *plain = m;
    view->name = m->name;
    view->isPointer = m->isPointer;
    view->bits = m->bits;
    view->flags = m->flags;
    view->visibility = m->visibility;
    view->labelCount = m->labelCount;
    view->labels = nullptr;
    view->ordinal = m->ordinal;
    view->type = m->type;
    view->representationCount = m->representationCount;
    return QEL_TRUE;
}

/* Skips the fields that precede the content TypeCode of sequences, arrays and aliases. */
QELBool goToContent(QELCdrStream *stream, uint32_t kind)
{
    uint32_t value = 0;
    switch (kind) {
    case DDS_TK_SEQUENCE:
        return readU32(stream, &value);
    case DDS_TK_ARRAY: {
        uint32_t count = 0;
        if (!readU32(stream, &count) || !QELCdrStream_checkSize(stream, 4 * (int64_t)count)) {
            return QEL_FALSE;
        }
        stream->currentPosition += 4 * (int64_t)count;
        return QEL_TRUE;
    }
    case DDS_TK_ALIAS: {
        uint8_t flag = 0;
        return (QELCdrTypeCode_skipString(stream) != nullptr &&
                QELCdrStream_deserializePrimitive(stream, &flag, 1, 1))
                   ? QEL_TRUE
                   : QEL_FALSE;
    }
    case DDS_TK_UNION:
        return (QELCdrTypeCode_skipString(stream) != nullptr && readU32(stream, &value)) ? QEL_TRUE : QEL_FALSE;
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE: {
        uint16_t modifier = 0;
        return (QELCdrTypeCode_skipString(stream) != nullptr && readU16(stream, &modifier)) ? QEL_TRUE : QEL_FALSE;
    }
    default:
        return QEL_FALSE;
    }
}

} // namespace

QELBool QELCdrTypeCode_getKindWithFlags(const QELCdrTypeCode *typeCode, uint32_t *kind, QELBool maskToKind)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    uint32_t word = 0;
    if (QELCdrTypeCode_isSerialized(typeCode)) {
        /* A serialized TypeCode may sit at any 4-byte boundary: never read it as a record. */
        QELCdrStream stream;
        if (!openSerialized(typeCode, &stream, &word)) {
            return QEL_FALSE;
        }
    } else {
        word = typeCode->kind;
    }
    *kind = maskToKind ? kindOf(word) : word;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getKind(const QELCdrTypeCode *typeCode, DDS_TCKind *kind)
{
    uint32_t word = 0;
    if (!QELCdrTypeCode_getKindWithFlags(typeCode, &word, QEL_TRUE)) {
        return QEL_FALSE;
    }
    *kind = (DDS_TCKind)word;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_hasMemberIndex(const QELCdrTypeCode *typeCode, QELBool *hasIndex)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    *hasIndex = (!QELCdrTypeCode_isSerialized(typeCode) && (typeCode->kind & QEL_CDR_TYPECODE_FLAG_MEMBER_INDEX))
                    ? QEL_TRUE
                    : QEL_FALSE;
    return QEL_TRUE;
}

const char *QELCdrTypeCode_getName(const QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr) {
        return nullptr;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        return typeCode->name;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    if (!openSerialized(typeCode, &stream, &word)) {
        return nullptr;
    }
    uint32_t kind = kindOf(word);
    if (!QELCdrTypeCode_hasMembers(kind) && kind != DDS_TK_ALIAS) {
        return nullptr;
    }
    return QELCdrTypeCode_skipString(&stream);
}

QELBool QELCdrTypeCode_getMemberCount(const QELCdrTypeCode *typeCode, uint32_t *count)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        *count = typeCode->memberCount;
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    return (openSerialized(typeCode, &stream, &word) && QELCdrTypeCode_goToMemberCount(&stream, kindOf(word), count))
               ? QEL_TRUE
               : QEL_FALSE;
}

QELCdrTypeCodeMember *QELCdrTypeCode_getMember(const QELCdrTypeCode *typeCode, uint32_t i)
{
    if (typeCode == nullptr || QELCdrTypeCode_isSerialized(typeCode)) {
        return nullptr;
    }
    return (QELCdrTypeCodeMember *)plainMember(typeCode, i);
}

const char *QELCdrTypeCode_getMemberName(const QELCdrTypeCode *typeCode, uint32_t i)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    return (typeCode != nullptr && member(typeCode, i, &view, &plain)) ? view.name : nullptr;
}

QELCdrTypeCode *QELCdrTypeCode_getMemberType(const QELCdrTypeCode *typeCode, uint32_t i)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    return (typeCode != nullptr && member(typeCode, i, &view, &plain)) ? view.type : nullptr;
}

QELBool QELCdrTypeCode_getMemberLabelCount(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t *count)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (typeCode == nullptr || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *count = view.labelCount;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberLabel(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j, int32_t *label)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (typeCode == nullptr || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    if (plain != nullptr) {
        return QELCdrTypeCodeMember_getLabel(plain, j, label);
    }
    if (j >= view.labelCount || view.labels == nullptr) {
        return QEL_FALSE;
    }
    QELCdrStream stream;
    QELCdrTypeCode_initializeStream(typeCode, &stream);
    stream.currentPosition = view.labels + 4 * (size_t)j;
    QELCdrStream_getBytes(&stream, label, 4);
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberOrdinal(const QELCdrTypeCode *typeCode, uint32_t i, int32_t *ordinal)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (typeCode == nullptr || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *ordinal = view.ordinal;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberFlags(const QELCdrTypeCode *typeCode, uint32_t i, uint8_t *flags)
{
    DDS_TCKind kind = 0;
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (!QELCdrTypeCode_getKind(typeCode, &kind) || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *flags = kind == DDS_TK_UNION ? 0 : view.flags;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberKey(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isKey)
{
    uint8_t flags = 0;
    if (!QELCdrTypeCode_getMemberFlags(typeCode, i, &flags)) {
        return QEL_FALSE;
    }
    *isKey = QELCdrTypeCodeMember_isKeyFlag(flags);
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberRequired(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isRequired)
{
    uint8_t flags = 0;
    if (!QELCdrTypeCode_getMemberFlags(typeCode, i, &flags)) {
        return QEL_FALSE;
    }
    *isRequired = QELCdrTypeCodeMember_isRequiredFlag(flags);
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberPointer(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isPointer)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (typeCode == nullptr || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *isPointer = view.isPointer ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberBits(const QELCdrTypeCode *typeCode, uint32_t i, int16_t *bits)
{
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (typeCode == nullptr || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *bits = view.bits;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberBitfield(const QELCdrTypeCode *typeCode, uint32_t i, QELBool *isBitfield)
{
    int16_t bits = 0;
    if (!QELCdrTypeCode_getMemberBits(typeCode, i, &bits)) {
        return QEL_FALSE;
    }
    *isBitfield = bits >= 0 ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberVisibility(const QELCdrTypeCode *typeCode, uint32_t i, int16_t *visibility)
{
    DDS_TCKind kind = 0;
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (!QELCdrTypeCode_getKind(typeCode, &kind) || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    *visibility = (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) ? view.visibility : 1;
    return QEL_TRUE;
}

QELCdrTypeCode *QELCdrTypeCode_getContentType(const QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr) {
        return nullptr;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        return typeCode->contentType;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    if (!openSerialized(typeCode, &stream, &word) || !goToContent(&stream, kindOf(word))) {
        return nullptr;
    }
    return QELCdrTypeCode_readNested(&stream);
}

QELCdrTypeCode *QELCdrTypeCode_getDiscriminatorType(const QELCdrTypeCode *typeCode)
{
    DDS_TCKind kind = 0;
    if (!QELCdrTypeCode_getKind(typeCode, &kind) || kind != DDS_TK_UNION) {
        return nullptr;
    }
    return QELCdrTypeCode_getContentType(typeCode);
}

QELCdrTypeCode *QELCdrTypeCode_getConcreteBaseType(const QELCdrTypeCode *typeCode)
{
    DDS_TCKind kind = 0;
    if (!QELCdrTypeCode_getKind(typeCode, &kind)) {
        return nullptr;
    }
    if (kind == DDS_TK_STRUCT) {
        if (!QELCdrTypeCode_isSerialized(typeCode) && typeCode->contentType != nullptr) {
            return typeCode->contentType;
        }
        return &QELCdrTypeCode_g_null;
    }
    if (kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) {
        return nullptr;
    }
    QELCdrTypeCode *base = QELCdrTypeCode_getContentType(typeCode);
    if (base == nullptr && !QELCdrTypeCode_isSerialized(typeCode)) {
        return &QELCdrTypeCode_g_null;
    }
    return base;
}

QELBool QELCdrTypeCode_getLength(const QELCdrTypeCode *typeCode, uint32_t *length)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        if (kindOf(typeCode->kind) == DDS_TK_ARRAY && typeCode->dimensionCount > 1) {
            if (typeCode->dimensions == nullptr) {
                return QEL_FALSE;
            }
            *length = typeCode->dimensions[0];
        } else {
            *length = typeCode->length;
        }
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    if (!openSerialized(typeCode, &stream, &word)) {
        return QEL_FALSE;
    }
    uint32_t kind = kindOf(word);
    if (kind == DDS_TK_ARRAY) {
        uint32_t count = 0;
        return (readU32(&stream, &count) && count > 0 && readU32(&stream, length)) ? QEL_TRUE : QEL_FALSE;
    }
    if (kind != DDS_TK_STRING && kind != DDS_TK_WSTRING && kind != DDS_TK_SEQUENCE) {
        return QEL_FALSE;
    }
    return readU32(&stream, length);
}

QELBool QELCdrTypeCode_getDimensionCount(const QELCdrTypeCode *typeCode, uint32_t *count)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        *count = typeCode->dimensionCount;
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    if (!openSerialized(typeCode, &stream, &word) || kindOf(word) != DDS_TK_ARRAY) {
        return QEL_FALSE;
    }
    return readU32(&stream, count);
}

QELBool QELCdrTypeCode_getDimension(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t *dimension)
{
    uint32_t count = 0;
    if (!QELCdrTypeCode_getDimensionCount(typeCode, &count) || i >= count) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        if (count == 1) {
            *dimension = typeCode->length;
            return QEL_TRUE;
        }
        if (typeCode->dimensions == nullptr) {
            return QEL_FALSE;
        }
        *dimension = typeCode->dimensions[i];
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    if (!openSerialized(typeCode, &stream, &word) || !readU32(&stream, &count) ||
        !QELCdrStream_checkSize(&stream, 4 * ((int64_t)i + 1))) {
        return QEL_FALSE;
    }
    stream.currentPosition += 4 * (size_t)i;
    return readU32(&stream, dimension);
}

QELBool QELCdrTypeCode_isAliasPointer(const QELCdrTypeCode *typeCode, QELBool *isPointer)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        *isPointer = typeCode->isPointer ? QEL_TRUE : QEL_FALSE;
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    uint8_t flag = 0;
    if (!openSerialized(typeCode, &stream, &word) || kindOf(word) != DDS_TK_ALIAS ||
        QELCdrTypeCode_skipString(&stream) == nullptr || !QELCdrStream_deserializePrimitive(&stream, &flag, 1, 1)) {
        return QEL_FALSE;
    }
    *isPointer = flag ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getDefaultIndex(const QELCdrTypeCode *typeCode, int32_t *index)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        *index = typeCode->defaultIndex;
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    uint32_t value = 0;
    if (!openSerialized(typeCode, &stream, &word) || kindOf(word) != DDS_TK_UNION ||
        QELCdrTypeCode_skipString(&stream) == nullptr || !readU32(&stream, &value)) {
        return QEL_FALSE;
    }
    *index = (int32_t)value;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getTypeModifier(const QELCdrTypeCode *typeCode, int16_t *modifier)
{
    DDS_TCKind kind = 0;
    if (!QELCdrTypeCode_getKind(typeCode, &kind)) {
        return QEL_FALSE;
    }
    if (kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE) {
        *modifier = 0;
        return QEL_TRUE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        *modifier = typeCode->typeModifier;
        return QEL_TRUE;
    }
    QELCdrStream stream;
    uint32_t word = 0;
    uint16_t value = 0;
    if (!openSerialized(typeCode, &stream, &word) || QELCdrTypeCode_skipString(&stream) == nullptr ||
        !readU16(&stream, &value)) {
        return QEL_FALSE;
    }
    *modifier = (int16_t)value;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberRepresentationCount(const QELCdrTypeCode *typeCode, uint32_t i, uint16_t *count)
{
    DDS_TCKind kind = 0;
    QELCdrTypeCodeMemberView view;
    const QELCdrTypeCodeMember *plain;
    if (!QELCdrTypeCode_getKind(typeCode, &kind) || !member(typeCode, i, &view, &plain)) {
        return QEL_FALSE;
    }
    if (plain != nullptr) {
        *count = plain->representationCount;
    } else {
        *count = kind == DDS_TK_SPARSE ? view.representationCount : 1;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberRepresentationPointer(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                     QELBool *isPointer)
{
    QELCdrTypeCodeRepresentationView view;
    if (typeCode == nullptr || !representation(typeCode, i, j, &view)) {
        return QEL_FALSE;
    }
    *isPointer = view.isPointer ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_getMemberRepresentationBits(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                   int16_t *bits)
{
    QELCdrTypeCodeRepresentationView view;
    if (typeCode == nullptr || !representation(typeCode, i, j, &view)) {
        return QEL_FALSE;
    }
    *bits = view.bits;
    return QEL_TRUE;
}

QELBool QELCdrTypeCode_isMemberRepresentationBitfield(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j,
                                                      QELBool *isBitfield)
{
    int16_t bits = 0;
    if (!QELCdrTypeCode_getMemberRepresentationBits(typeCode, i, j, &bits)) {
        return QEL_FALSE;
    }
    *isBitfield = bits >= 0 ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

QELCdrTypeCode *QELCdrTypeCode_getMemberRepresentationType(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j)
{
    QELCdrTypeCodeRepresentationView view;
    if (typeCode == nullptr || !representation(typeCode, i, j, &view)) {
        return nullptr;
    }
    return view.type;
}

QELBool QELCdrTypeCode_getMemberId(const QELCdrTypeCode *typeCode, uint32_t i, uint32_t j, int32_t *id)
{
    if (typeCode == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeCode_isSerialized(typeCode)) {
        const QELCdrTypeCodeMember *m = plainMember(typeCode, i);
        return m != nullptr ? QELCdrTypeCodeMember_getRepresentationId(m, j, id) : QEL_FALSE;
    }
    DDS_TCKind kind = 0;
    uint32_t count = 0;
    if (!QELCdrTypeCode_getKind(typeCode, &kind) || !QELCdrTypeCode_getMemberCount(typeCode, &count) || i >= count) {
        return QEL_FALSE;
    }
    if (kind == DDS_TK_SPARSE) {
        QELCdrTypeCodeRepresentationView view;
        if (!QELCdrTypeCode_readMemberRepresentation(typeCode, i, j, &view)) {
            return QEL_FALSE;
        }
        *id = view.id;
        return QEL_TRUE;
    }
    if (kind == DDS_TK_UNION) {
        *id = (int32_t)i + 1;
        return QEL_TRUE;
    }
    /* Ids follow on from the members of every base type. */
    int64_t total = i;
    const QELCdrTypeCode *base = typeCode;
    for (int depth = 0;; ++depth) {
        if (depth >= QEL_CDR_TYPECODE_MAX_DEPTH) {
            return QEL_FALSE;
        }
        DDS_TCKind baseKind = 0;
        if (!QELCdrTypeCode_getKind(base, &baseKind) || (baseKind != DDS_TK_VALUE && baseKind != DDS_TK_SPARSE)) {
            break;
        }
        base = QELCdrTypeCode_getConcreteBaseType(base);
        DDS_TCKind nextKind = 0;
        if (base == nullptr || !QELCdrTypeCode_getKind(base, &nextKind)) {
            return QEL_FALSE;
        }
        if (nextKind == DDS_TK_NULL) {
            break;
        }
        uint32_t baseCount = 0;
        if (!QELCdrTypeCode_getMemberCount(base, &baseCount)) {
            return QEL_FALSE;
        }
        total += baseCount;
    }
    if (total > 0x7FFFFFFF) {
        return QEL_FALSE;
    }
    *id = (int32_t)total;
    return QEL_TRUE;
}

int32_t QELCdrTypeCode_getStreamLength(const QELCdrTypeCode *typeCode)
{
    if (typeCode == nullptr || !QELCdrTypeCode_isSerialized(typeCode)) {
        return -1;
    }
    QELCdrStream stream;
    return QELCdrTypeCode_initializeStream(typeCode, &stream);
}

QELBool QELCdrTypeCode_getExtensibilityKind(const QELCdrTypeCode *typeCode, int32_t *extensibility)
{
    const QELCdrTypeCode *current = typeCode;
    for (int depth = 0; depth < QEL_CDR_TYPECODE_MAX_DEPTH; ++depth) {
        uint32_t word = 0;
        if (!QELCdrTypeCode_getKindWithFlags(current, &word, QEL_FALSE)) {
            return QEL_FALSE;
        }
        switch (kindOf(word)) {
        case DDS_TK_STRUCT:
        case DDS_TK_UNION:
        case DDS_TK_ENUM:
        case DDS_TK_VALUE:
            *extensibility = (word & QEL_CDR_TYPECODE_FLAG_FINAL)     ? QEL_CDR_EXTENSIBILITY_FINAL
                             : (word & QEL_CDR_TYPECODE_FLAG_MUTABLE) ? QEL_CDR_EXTENSIBILITY_MUTABLE
                                                                      : QEL_CDR_EXTENSIBILITY_APPENDABLE;
            return QEL_TRUE;
        case DDS_TK_STRING:
        case DDS_TK_SEQUENCE:
        case DDS_TK_ARRAY:
        case DDS_TK_WSTRING:
        case DDS_TK_SPARSE:
            *extensibility = QEL_CDR_EXTENSIBILITY_MUTABLE;
            return QEL_TRUE;
        case DDS_TK_ALIAS:
            current = QELCdrTypeCode_getContentType(current);
            if (current == nullptr) {
                return QEL_FALSE;
            }
            break;
        default:
            *extensibility = QEL_CDR_EXTENSIBILITY_FINAL;
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}
