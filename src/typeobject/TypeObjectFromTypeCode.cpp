#include <string.h>

#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "reda/String.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectTypeId.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/*
 * A TypeCode that contains itself (a structure with a sequence of itself)
 * would otherwise be followed for ever: the type's element gets its name only
 * once it is complete, so the nested search cannot find it.
 */
#define QEL_CDR_TYPE_OBJECT_MAX_TYPECODE_DEPTH 64

namespace {

const QELCdrTypeObjectType *assertType(QELCdrTypeObject *t, QELBool *s, const QELCdrTypeCode *tc, char *scratch,
                                       uint32_t scratchLength, int depth);

struct Context {
    QELCdrTypeObject *t;
    QELBool *s;
    char *scratch;
    uint32_t scratchLength;
    int depth;
};

QELBool getFailure(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, what);
    return QEL_FALSE;
}

/* A nested type: its id, or a "!create" line (a warning when a construct was refused below). */
QELBool nested(Context &c, const QELCdrTypeCode *tc, const char *word, QELCdrTypeObjectTypeId *id)
{
    const QELCdrTypeObjectType *type = assertType(c.t, c.s, tc, c.scratch, c.scratchLength, c.depth + 1);
    if (type == nullptr) {
        if (c.s != nullptr && !*c.s) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, word);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, word);
        }
        return QEL_FALSE;
    }
    QELCdrTypeObjectTypeId_copy(id, &type->property.type_id);
    return QEL_TRUE;
}

/* Elements move when their library grows: always reached through library and index. */
QELCdrTypeObjectTypeLibraryElement *elementAt(QELCdrTypeObjectTypeLibrary *library, int32_t index)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&library->element, index);
}

/* A new element at the end of the library, of the given kind; -1 when it cannot be made (the library unchanged). */
int32_t appendElement(QELCdrTypeObjectTypeLibrary *library, int32_t kind)
{
    int32_t length = QELCdrTypeObjectTypeLibraryElementSeq_get_length(&library->element);
    if (!QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&library->element, length + 1) ||
        !QELCdrTypeObjectTypeLibraryElementSeq_set_length(&library->element, length + 1)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)(length + 1),
                (int)sizeof(QELCdrTypeObjectTypeLibraryElement));
        return -1;
    }
    if (!QELCdrTypeObjectTypeLibraryElement_setKind(elementAt(library, length), kind, QEL_TRUE, QEL_TRUE)) {
        QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&library->element, length);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)(length + 1),
                (int)sizeof(QELCdrTypeObjectTypeLibraryElement));
        return -1;
    }
    return length;
}

QELBool setName(char **name, const char *value)
{
    if (value == nullptr) return getFailure("TypeCode member name");
    QELCdrTypeObjectObjectName_finalize(name);
    *name = REDAString_duplicate(value);
    if (*name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_STRING_ALLOCATION_FAILURE_d, (int)strlen(value));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Room for count elements, none used yet; every element's annotations empty. */
template <typename SEQ, typename T>
QELBool prepareMembers(SEQ *seq, int32_t count, QELBool (*setMaximum)(SEQ *, int32_t), const char *)
{
    if (!setMaximum(seq, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)count, (int)sizeof(T));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool fillStructure(Context &c, QELCdrTypeObjectTypeLibrary *L, int32_t index, const QELCdrTypeCode *tc,
                      DDS_TCKind kind)
{
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) return getFailure("TypeCode member count");
    if (!prepareMembers<QELCdrTypeObjectMemberSeq, QELCdrTypeObjectMember>(
            &elementAt(L, index)->value.structure_type.member, (int32_t)count, QELCdrTypeObjectMemberSeq_set_maximum,
            "QELCdrTypeObjectMember")) {
        return QEL_FALSE;
    }
    QELCdrTypeObjectTypeId base;
    memset(&base, 0, sizeof(base));
    const QELCdrTypeCode *baseType = kind == DDS_TK_VALUE ? QELCdrTypeCode_getConcreteBaseType(tc) : nullptr;
    if (baseType != nullptr && !nested(c, baseType, "TypeObject Type", &base)) return QEL_FALSE;
    elementAt(L, index)->value.structure_type.base_type = base;
    for (uint32_t i = 0; i < count; ++i) {
        QELBool bitfield = QEL_FALSE, key = QEL_FALSE, pointer = QEL_FALSE, required = QEL_FALSE;
        if (!QELCdrTypeCode_isMemberBitfield(tc, i, &bitfield)) return getFailure("TypeCode member bitfield info");
        if (bitfield) {
            if (c.s != nullptr) *c.s = QEL_FALSE;
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_CDR_LOG_FAILURE_s,
                    "TypeCode bitfield members not supported in TypeObject");
            return QEL_FALSE;
        }
        if (!QELCdrTypeCode_isMemberKey(tc, i, &key)) return getFailure("TypeCode member key flag");
        if (!QELCdrTypeCode_isMemberPointer(tc, i, &pointer)) return getFailure("TypeCode member pointer flag");
        if (!QELCdrTypeCode_isMemberRequired(tc, i, &required)) return getFailure("TypeCode member required flag");
        const QELCdrTypeCode *memberType = QELCdrTypeCode_getMemberType(tc, i);
        if (memberType == nullptr) return getFailure("Member TypeCode");
        QELCdrTypeObjectTypeId typeId;
        if (!nested(c, memberType, "Member Type", &typeId)) return QEL_FALSE;
        int32_t memberId = 0;
        if (!QELCdrTypeCode_getMemberId(tc, i, 0, &memberId)) return getFailure("Member ID");
        QELCdrTypeObjectMemberSeq *members = &elementAt(L, index)->value.structure_type.member;
        QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_contiguous_bufferI(members) + i;
        QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&m->annotation, 0);
        if (!setName(&m->property.name, QELCdrTypeCode_getMemberName(tc, i))) return QEL_FALSE;
        m->property.flag = (uint16_t)((key ? QEL_CDR_TYPE_OBJECT_IS_KEY : 0) |
                                      (pointer ? QEL_CDR_TYPE_OBJECT_IS_SHAREABLE : 0) |
                                      (required ? 0 : QEL_CDR_TYPE_OBJECT_IS_OPTIONAL));
        m->property.type_id = typeId;
        m->property.member_id = (uint32_t)memberId;
        QELCdrTypeObjectMemberSeq_set_length(members, (int32_t)(i + 1));
    }
    return QEL_TRUE;
}

QELBool fillUnion(Context &c, QELCdrTypeObjectTypeLibrary *L, int32_t index, const QELCdrTypeCode *tc)
{
    uint32_t count = 0;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) return getFailure("TypeCode member count");
    if (!prepareMembers<QELCdrTypeObjectUnionMemberSeq, QELCdrTypeObjectUnionMember>(
            &elementAt(L, index)->value.union_type.member, (int32_t)count + 1,
            QELCdrTypeObjectUnionMemberSeq_set_maximum, "QELCdrTypeObjectUnionMember")) {
        return QEL_FALSE;
    }
    const QELCdrTypeCode *discriminator = QELCdrTypeCode_getDiscriminatorType(tc);
    if (discriminator == nullptr) return getFailure("Discriminator TypeCode");
    QELCdrTypeObjectTypeId typeId;
    if (!nested(c, discriminator, "Discriminator Type", &typeId)) return QEL_FALSE;
    {
        QELCdrTypeObjectUnionMemberSeq *members = &elementAt(L, index)->value.union_type.member;
        QELCdrTypeObjectUnionMember *m = QELCdrTypeObjectUnionMemberSeq_get_contiguous_bufferI(members);
        QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&m->parent.annotation, 0);
        QELCdrTypeObjectLongSeq_set_length(&m->label, 0);
        if (!setName(&m->parent.property.name, "discriminator")) return QEL_FALSE;
        m->parent.property.member_id = 0;
        m->parent.property.flag = 0;
        m->parent.property.type_id = typeId;
        QELCdrTypeObjectUnionMemberSeq_set_length(members, 1);
    }
    int32_t defaultIndex = -1;
    if (!QELCdrTypeCode_getDefaultIndex(tc, &defaultIndex)) return getFailure("TypeCode default member index");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t labelCount = 0;
        QELBool pointer = QEL_FALSE;
        if (!QELCdrTypeCode_getMemberLabelCount(tc, i, &labelCount)) {
            return getFailure("TypeObject member label count");
        }
        if (!QELCdrTypeCode_isMemberPointer(tc, i, &pointer)) return getFailure("TypeCode member pointer flag");
        const QELCdrTypeCode *memberType = QELCdrTypeCode_getMemberType(tc, i);
        if (memberType == nullptr) return getFailure("Member TypeCode");
        if (!nested(c, memberType, "Member Type", &typeId)) return QEL_FALSE;
        int32_t memberId = 0;
        if (!QELCdrTypeCode_getMemberId(tc, i, 0, &memberId)) return getFailure("Member ID");
        QELCdrTypeObjectUnionMemberSeq *members = &elementAt(L, index)->value.union_type.member;
        QELCdrTypeObjectUnionMember *m = QELCdrTypeObjectUnionMemberSeq_get_contiguous_bufferI(members) + i + 1;
        QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&m->parent.annotation, 0);
        if (!QELCdrTypeObjectLongSeq_set_maximum(&m->label, (int32_t)labelCount) ||
            !QELCdrTypeObjectLongSeq_set_length(&m->label, (int32_t)labelCount)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)labelCount, 4);
            return QEL_FALSE;
        }
        for (uint32_t j = 0; j < labelCount; ++j) {
            if (!QELCdrTypeCode_getMemberLabel(tc, i, j, QELCdrTypeObjectLongSeq_get_reference(&m->label, (int32_t)j))) {
                return getFailure("TypeObject member label");
            }
        }
        if (!setName(&m->parent.property.name, QELCdrTypeCode_getMemberName(tc, i))) return QEL_FALSE;
        m->parent.property.flag = pointer ? QEL_CDR_TYPE_OBJECT_IS_SHAREABLE : 0;
        if ((int32_t)i == defaultIndex) {
            QELCdrTypeObjectLongSeq_set_length(&m->label, 0);
            m->parent.property.flag |= QEL_CDR_TYPE_OBJECT_IS_UNION_DEFAULT;
        }
        m->parent.property.type_id = typeId;
        m->parent.property.member_id = (uint32_t)memberId;
        QELCdrTypeObjectUnionMemberSeq_set_length(members, (int32_t)(i + 2));
    }
    return QEL_TRUE;
}

QELBool fillEnumeration(QELCdrTypeObjectEnumerationType *e, const QELCdrTypeCode *tc)
{
    uint32_t count = 0;
    e->bit_bound = 32;
    if (!QELCdrTypeCode_getMemberCount(tc, &count)) return getFailure("TypeCode member count");
    if (!QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&e->constant, (int32_t)count) ||
        !QELCdrTypeObjectEnumeratedConstantSeq_set_length(&e->constant, (int32_t)count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)count,
                (int)sizeof(QELCdrTypeObjectEnumeratedConstant));
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        QELCdrTypeObjectEnumeratedConstant *constant =
            QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&e->constant, (int32_t)i);
        if (!QELCdrTypeCode_getMemberOrdinal(tc, i, &constant->value)) return getFailure("TypeCode member ordinal");
        if (!setName(&constant->name, QELCdrTypeCode_getMemberName(tc, i))) return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool fillCollection(Context &c, QELCdrTypeObjectTypeLibrary *L, int32_t index, const QELCdrTypeCode *tc,
                       DDS_TCKind kind)
{
    QELCdrTypeObjectTypeId elementType;
    memset(&elementType, 0, sizeof(elementType));
    uint32_t bound = 0;
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) {
        if (!QELCdrTypeCode_getLength(tc, &bound)) return getFailure("TypeCode string maximum length");
        elementType.kind = kind == DDS_TK_STRING ? QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE : QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE;
        elementType.value.primitive_kind = elementType.kind;
        QELCdrTypeObjectStringType *s = &elementAt(L, index)->value.string_type;
        s->bound = bound;
        s->parent.element_type = elementType;
        s->parent.element_shared = 0;
        return QEL_TRUE;
    }
    if (kind == DDS_TK_SEQUENCE) {
        if (!QELCdrTypeCode_getLength(tc, &bound)) return getFailure("TypeCode sequence maximum length");
        elementAt(L, index)->value.sequence_type.bound = bound;
    } else {
        uint32_t dimensions = 0;
        if (!QELCdrTypeCode_getDimensionCount(tc, &dimensions)) return getFailure("TypeCode array dimension count");
        QELCdrTypeObjectBoundSeq *bounds = &elementAt(L, index)->value.array_type.bound;
        if (!QELCdrTypeObjectBoundSeq_set_maximum(bounds, (int32_t)dimensions) ||
            !QELCdrTypeObjectBoundSeq_set_length(bounds, (int32_t)dimensions)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)dimensions, 4);
            return QEL_FALSE;
        }
        for (uint32_t k = 0; k < dimensions; ++k) {
            if (!QELCdrTypeCode_getDimension(tc, k, QELCdrTypeObjectBoundSeq_get_reference(bounds, (int32_t)k))) {
                return getFailure("TypeCode array dimension");
            }
        }
    }
    const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(tc);
    if (content == nullptr) return getFailure("Element TypeCode");
    if (!nested(c, content, "Sequence Type", &elementType)) return QEL_FALSE;
    QELCdrTypeObjectCollectionType *collection = &elementAt(L, index)->value.sequence_type.parent;
    collection->element_type = elementType;
    collection->element_shared = 0;
    return QEL_TRUE;
}

const char *createWord(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_ENUM: return "Enumeration type";
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: return "String type";
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY: return "Collection type";
    case DDS_TK_ALIAS: return "Alias type";
    default: return "Structure Type";
    }
}

int32_t elementKindOf(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: return QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE;
    case DDS_TK_UNION: return QEL_CDR_TYPE_OBJECT_UNION_TYPE;
    case DDS_TK_ENUM: return QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE;
    case DDS_TK_STRING:
    case DDS_TK_WSTRING: return QEL_CDR_TYPE_OBJECT_STRING_TYPE;
    case DDS_TK_SEQUENCE: return QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE;
    case DDS_TK_ARRAY: return QEL_CDR_TYPE_OBJECT_ARRAY_TYPE;
    case DDS_TK_ALIAS: return QEL_CDR_TYPE_OBJECT_ALIAS_TYPE;
    default: return 0;
    }
}

const QELCdrTypeObjectType *assertType(QELCdrTypeObject *t, QELBool *s, const QELCdrTypeCode *tc, char *scratch,
                                       uint32_t scratchLength, int depth)
{
    if (s != nullptr) *s = QEL_TRUE;
    DDS_TCKind kind = 0;
    if (tc == nullptr || !QELCdrTypeCode_getKind(tc, &kind)) {
        getFailure("TypeCode kind");
        return nullptr;
    }
    const QELCdrTypeObjectType *primitive = nullptr;
    if (QELCdrTypeObject_getPrimitiveType(&primitive, tc)) return primitive;
    int32_t elementKind = elementKindOf(kind);
    if (elementKind == 0) {
        if (s != nullptr) *s = QEL_FALSE;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_CDR_LOG_FAILURE_s, "TypeCode construct not supported in TypeObject");
        return nullptr;
    }
    if (depth > QEL_CDR_TYPE_OBJECT_MAX_TYPECODE_DEPTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "TypeCode nesting is too deep");
        return nullptr;
    }
    QELCdrTypeObjectTypeLibrary *L = t->library;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM || kind == DDS_TK_ALIAS ||
        kind == DDS_TK_VALUE) {
        const char *fullName = QELCdrTypeCode_getName(tc);
        if (fullName == nullptr) {
            getFailure("TypeCode name");
            return nullptr;
        }
        size_t length = strlen(fullName);
        if (length > QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH + 1) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "TypeCode name is too long");
            return nullptr;
        }
        if (strstr(fullName, "::") != nullptr) {
            /* Every piece that a ':' still follows is a module; empty pieces are skipped. */
            char pieces[QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE];
            memcpy(pieces, fullName, length + 1);
            char *cursor = pieces;
            while (*cursor != '\0') {
                char *end = strchr(cursor, ':');
                if (end == nullptr) break;
                *end = '\0';
                if (*cursor != '\0') {
                    QELCdrTypeObjectModule *module = QELCdrTypeObject_assertModule(L, cursor);
                    if (module == nullptr) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "TypeObject module");
                        return nullptr;
                    }
                    L = module->library;
                }
                cursor = end + 1;
            }
        }
    }
    char name[QEL_CDR_TYPE_OBJECT_NAME_BUFFER_SIZE];
    if (!QELCdrTypeObject_getNameFromTypeCode(name, tc, QEL_FALSE)) {
        getFailure("TypeObject name");
        return nullptr;
    }
    QELCdrTypeObjectTypeLibraryElement *existing = QELCdrTypeObjectTypeLibrary_findTypeByName(L, name);
    if (existing != nullptr) return &existing->value.type;
    int32_t index = appendElement(L, elementKind);
    if (index < 0) return nullptr;
    Context c = {t, s, scratch, scratchLength, depth};
    QELBool ok = QEL_FALSE;
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE: ok = fillStructure(c, L, index, tc, kind); break;
    case DDS_TK_UNION: ok = fillUnion(c, L, index, tc); break;
    case DDS_TK_ENUM: ok = fillEnumeration(&elementAt(L, index)->value.enumeration_type, tc); break;
    case DDS_TK_ALIAS: {
        const QELCdrTypeCode *content = QELCdrTypeCode_getContentType(tc);
        QELCdrTypeObjectTypeId base;
        if (content == nullptr) {
            getFailure("Alias base TypeCode");
        } else if (nested(c, content, "Base Type", &base)) {
            elementAt(L, index)->value.alias_type.base_type = base;
            ok = QEL_TRUE;
        }
        break;
    }
    default: ok = fillCollection(c, L, index, tc, kind); break;
    }
    /* A nested failure has logged already; only the header fill adds this type's own line. */
    if (!ok) return nullptr;
    if (!QELCdrTypeObject_fillType(elementAt(L, index), tc, scratch, scratchLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, createWord(kind));
        return nullptr;
    }
    return &elementAt(L, index)->value.type;
}

} // namespace

QELCdrTypeObjectModule *QELCdrTypeObject_assertModule(QELCdrTypeObjectTypeLibrary *library, const char *name)
{
    int32_t n = QELCdrTypeObjectTypeLibraryElementSeq_get_length(&library->element);
    for (int32_t i = 0; i < n; ++i) {
        QELCdrTypeObjectTypeLibraryElement *e = elementAt(library, i);
        if (e->kind == QEL_CDR_TYPE_OBJECT_MODULE && e->value.mod.name != nullptr &&
            strcmp(e->value.mod.name, name) == 0) {
            return &e->value.mod;
        }
    }
    int32_t index = appendElement(library, QEL_CDR_TYPE_OBJECT_MODULE);
    if (index < 0) return nullptr;
    QELCdrTypeObjectModule *module = &elementAt(library, index)->value.mod;
    if (!setName(&module->name, name)) return nullptr;
    return module;
}

const QELCdrTypeObjectType *QELCdrTypeObject_assertTypeFromTypeCode(QELCdrTypeObject *typeObject, QELBool *supported,
                                                                    const QELCdrTypeCode *typeCode, char *scratch,
                                                                    uint32_t scratchLength)
{
    if (typeObject == nullptr || typeObject->library == nullptr) return nullptr;
    return assertType(typeObject, supported, typeCode, scratch, scratchLength, 0);
}

QELCdrTypeObject *QELCdrTypeObject_createFromTypeCode(QELCdrTypeObject *typeObject, const QELCdrTypeCode *typeCode)
{
    QELCdrTypeObject *t = typeObject;
    if (t == nullptr) {
        QELOsapiHeap_allocateStructure(&t, struct QELCdrTypeObject);
        if (t == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELCdrTypeObject));
            return nullptr;
        }
    }
    memset(t, 0, sizeof(*t));
    if (!QELCdrTypeObject_initialize(t, QEL_TRUE, QEL_TRUE)) {
        if (t != typeObject) QELOsapiHeap_freeStructure(t);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELCdrTypeObjectTypeLibrary));
        return nullptr;
    }
    /* The library starts empty: no element of room is kept. */
    QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&t->library->element, 0);
    QELBool supported = QEL_TRUE;
    const QELCdrTypeObjectType *type = assertType(t, &supported, typeCode, nullptr, 0, 0);
    if (type == nullptr) {
        if (supported) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "TypeObject");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, "TypeObject");
        }
        QELCdrTypeObject_finalize(t, QEL_TRUE);
        if (t != typeObject) QELOsapiHeap_freeStructure(t);
        return nullptr;
    }
    QELCdrTypeObjectTypeId_copy(&t->the_type, &type->property.type_id);
    return t;
}
