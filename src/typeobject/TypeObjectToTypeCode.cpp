#include "typeobject/TypeObjectToTypeCode.h"

#include <string.h>

#include "cdr/TypeCode.h"
#include "osapi/Heap.h"
#include "reda/String.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/*
 * Types that contain themselves would be rebuilt without end: nesting is
 * bounded like every other walk of a received TypeObject.
 */
#define QEL_CDR_TYPE_OBJECT_CONVERSION_MAX_DEPTH 64

/*
 * A TypeCode holds a record for every use of a type, so a few types that
 * each use the next twice expand to exponentially many records. A
 * TypeObject from a remote participant may not make this process build
 * more than this many records and members for it.
 */
#define QEL_CDR_TYPE_OBJECT_CONVERSION_MAX_NODES 262144
#define QEL_CDR_TYPE_OBJECT_CONVERSION_TOO_LARGE "TypeObject expands to more than 262144 TypeCode records and members"

namespace {

const uint32_t kNameCapacity = QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH;

QELCdrTypeCode primitiveRecord(uint32_t kind)
{
    QELCdrTypeCode tc;
    memset(&tc, 0, sizeof(tc));
    tc.kind = kind;
    tc.defaultIndex = -1;
    tc.annotations.allowedDataRepresentationMask = 5;
    return tc;
}

/* Indexed by TypeObject primitive kind; read-only, never freed (not factory owned). */
QELCdrTypeCode g_primitives[QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX + 1] = {
    primitiveRecord(DDS_TK_NULL),  primitiveRecord(DDS_TK_BOOLEAN),  primitiveRecord(DDS_TK_OCTET),
    primitiveRecord(DDS_TK_SHORT), primitiveRecord(DDS_TK_USHORT),   primitiveRecord(DDS_TK_LONG),
    primitiveRecord(DDS_TK_ULONG), primitiveRecord(DDS_TK_LONGLONG), primitiveRecord(DDS_TK_ULONGLONG),
    primitiveRecord(DDS_TK_FLOAT), primitiveRecord(DDS_TK_DOUBLE),   primitiveRecord(DDS_TK_LONGDOUBLE),
    primitiveRecord(DDS_TK_CHAR),  primitiveRecord(DDS_TK_WCHAR),
};

void initialState(QELCdrTypeCode *tc)
{
    memset(tc, 0, sizeof(*tc));
    tc->defaultIndex = -1;
    QELCdrTypeCodeAnnotations_initialize(&tc->annotations);
    tc->isFactoryOwned = 1;
}

void initialMember(QELCdrTypeCodeMember *m)
{
    memset(m, 0, sizeof(*m));
    m->bits = -1;
    QELCdrTypeCodeAnnotations_initialize(&m->annotations);
}

QELCdrTypeCode *newRecord(const char *method)
{
    QELCdrTypeCode *tc = nullptr;
    QELOsapiHeap_allocateStructure(&tc, QELCdrTypeCode);
    if (tc == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_CDR_LOG_STRUCTURE_ALLOCATION_FAILURE_d,
                      (int)sizeof(QELCdrTypeCode));
        return nullptr;
    }
    initialState(tc);
    return tc;
}

struct Converter {
    const QELCdrTypeObjectTypeLibrary *root;
    int depth;
    int64_t nodes; /* records and members built so far */
};

/* Counts what the conversion is about to build; false once that passes the bound. */
bool reserveNodes(Converter &c, int64_t count)
{
    c.nodes += count;
    if (c.nodes > QEL_CDR_TYPE_OBJECT_CONVERSION_MAX_NODES) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObjectTypeLibrary_convertElementToTypeCode",
                      QEL_LOG_ANY_FAILURE_s, QEL_CDR_TYPE_OBJECT_CONVERSION_TOO_LARGE);
        return false;
    }
    return true;
}

bool convert(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectTypeId *typeId);

/*
 * Frees a record that failed before it got a kind: the TypeCode delete leaves
 * kind-0 records alone (they look like the static null TypeCode).
 */
void discardIfBare(QELCdrTypeCode **slot)
{
    if (*slot != nullptr && ((*slot)->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_NULL) {
        QELOsapiHeap_freeStructure(*slot);
        *slot = nullptr;
    }
}

/* A nested type id into a TypeCode slot: a static primitive or a new record filled recursively. */
bool nested(Converter &c, QELCdrTypeCode **slot, const QELCdrTypeObjectTypeId *typeId, const char *word,
            bool bangWord = false)
{
    if (QELCdrTypeObjectTypeId_isPrimitive(typeId)) {
        if (!QELCdrTypeObject_getPrimitiveTypeCode(slot, typeId->kind)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "Primitive TypeCode");
            return false;
        }
        return true;
    }
    if (!reserveNodes(c, 1))
        return false;
    QELCdrTypeCode *tc = newRecord("QELCdrTypeObjectTypeLibrary_convertElementToTypeCode");
    if (tc == nullptr)
        return false;
    *slot = tc;
    if (!convert(c, tc, typeId)) {
        discardIfBare(slot);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObjectTypeLibrary_convertElementToTypeCode",
                      bangWord ? QEL_LOG_ANY_FAILURE_s : QEL_LOG_ANY_s, word);
        return false;
    }
    return true;
}

bool copyString(char **slot, const char *text)
{
    *slot = REDAString_duplicate(text != nullptr ? text : "");
    if (*slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_STRING_ALLOCATION_FAILURE_d,
                (int)(text != nullptr ? strlen(text) : 0));
        return false;
    }
    return true;
}

bool setName(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectTypeId *typeId)
{
    char buffer[QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH + 1] = "";
    const char *name = QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(c.root, buffer, kNameCapacity, typeId);
    if (name != nullptr)
        tc->name = REDAString_duplicate(name);
    if (name == nullptr || tc->name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_STRING_ALLOCATION_FAILURE_d, (int)strlen(buffer));
        return false;
    }
    return true;
}

bool annotations(QELCdrTypeCode *tc)
{
    if (!QELCdrTypeCode_initializeAnnotations(tc)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "annotations");
        return false;
    }
    return true;
}

bool memberArray(Converter &c, QELCdrTypeCode *tc, int32_t count)
{
    if (count <= 0)
        return true;
    if (!reserveNodes(c, count))
        return false;
    QELOsapiHeap_allocateArray(&tc->members, (uint64_t)count, QELCdrTypeCodeMember);
    if (tc->members == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)count,
                (int)sizeof(QELCdrTypeCodeMember));
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        initialMember(&tc->members[i]);
    tc->memberCount = (uint32_t)count;
    return true;
}

bool memberAnnotations(QELCdrTypeCodeMember *m)
{
    if (!QELCdrTypeCodeMember_initializeAnnotations(m)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "member annotations");
        return false;
    }
    return true;
}

bool convertEnumeration(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectEnumerationType *e,
                        const QELCdrTypeObjectTypeId *typeId)
{
    tc->kind = DDS_TK_ENUM;
    if (!setName(c, tc, typeId))
        return false;
    int32_t n = QELCdrTypeObjectEnumeratedConstantSeq_get_length(&e->constant);
    if (!memberArray(c, tc, n))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const QELCdrTypeObjectEnumeratedConstant *constant = QELCdrTypeObjectEnumeratedConstantSeq_get_reference(
            const_cast<QELCdrTypeObjectEnumeratedConstantSeq *>(&e->constant), i);
        if (!copyString(&tc->members[i].name, constant->name))
            return false;
        tc->members[i].ordinal = constant->value;
    }
    if (!annotations(tc))
        return false;
    QELCdrTypeObject_setExtensibility(e->parent.property.flag, tc);
    return true;
}

bool convertArray(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectArrayType *a)
{
    tc->kind = DDS_TK_ARRAY;
    if (!nested(c, &tc->contentType, &a->parent.element_type, "converting array element TypeObject into TypeCode")) {
        return false;
    }
    int32_t n = QELCdrTypeObjectBoundSeq_get_length(&a->bound);
    if (n <= 0) {
        /* An array without bounds has no TypeCode form. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_s, "TypeObject construct not supported in TypeCode");
        return false;
    }
    QELCdrTypeObjectBoundSeq *bounds = const_cast<QELCdrTypeObjectBoundSeq *>(&a->bound);
    tc->dimensionCount = (uint32_t)n;
    if (n == 1) {
        tc->length = *QELCdrTypeObjectBoundSeq_get_reference(bounds, 0);
        return true;
    }
    QELOsapiHeap_allocateArray(&tc->dimensions, (uint64_t)n, uint32_t);
    if (tc->dimensions == nullptr) {
        tc->dimensionCount = 0;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)n, 4);
        return false;
    }
    for (int32_t i = 0; i < n; ++i)
        tc->dimensions[i] = *QELCdrTypeObjectBoundSeq_get_reference(bounds, i);
    return true;
}

bool convertUnion(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectUnionType *u,
                  const QELCdrTypeObjectTypeId *typeId)
{
    tc->kind = DDS_TK_UNION;
    if (!setName(c, tc, typeId))
        return false;
    QELCdrTypeObjectUnionMemberSeq *members = const_cast<QELCdrTypeObjectUnionMemberSeq *>(&u->member);
    int32_t n = QELCdrTypeObjectUnionMemberSeq_get_length(members);
    if (n <= 0) {
        /* Without its discriminator member a union has no TypeCode form. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_CDR_LOG_FAILURE_s, "TypeObject construct not supported in TypeCode");
        return false;
    }
    const QELCdrTypeObjectUnionMember *discriminator = QELCdrTypeObjectUnionMemberSeq_get_reference(members, 0);
    if (!nested(c, &tc->contentType, &discriminator->parent.property.type_id,
                "Converting discriminator TypeObject into TypeCode ")) {
        return false;
    }
    if (!annotations(tc))
        return false;
    if (!memberArray(c, tc, n - 1))
        return false;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const QELCdrTypeObjectUnionMember *m = QELCdrTypeObjectUnionMemberSeq_get_reference(members, i + 1);
        const QELCdrTypeObjectMemberProperty &p = m->parent.property;
        QELCdrTypeCodeMember *out = &tc->members[i];
        if (!copyString(&out->name, p.name))
            return false;
        if (!nested(c, &out->type, &p.type_id, "converting member TypeObject into TypeCode"))
            return false;
        QELCdrTypeObjectLongSeq *labels = const_cast<QELCdrTypeObjectLongSeq *>(&m->label);
        int32_t labelCount = QELCdrTypeObjectLongSeq_get_length(labels);
        out->labelCount = (uint32_t)labelCount;
        if (labelCount >= 1)
            out->label = *QELCdrTypeObjectLongSeq_get_reference(labels, 0);
        if (labelCount >= 2) {
            QELOsapiHeap_allocateArray(&out->labels, (uint64_t)labelCount, int32_t);
            if (out->labels == nullptr) {
                out->labelCount = 0;
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_ARRAY_ALLOCATION_FAILURE_dd, (int)labelCount, 4);
                return false;
            }
            for (int32_t j = 0; j < labelCount; ++j)
                out->labels[j] = *QELCdrTypeObjectLongSeq_get_reference(labels, j);
        }
        if (labelCount == 0 || (p.flag & QEL_CDR_TYPE_OBJECT_IS_UNION_DEFAULT)) {
            tc->defaultIndex = i;
            out->label = QEL_CDR_TYPECODE_DEFAULT_LABEL;
            if (out->labelCount == 0)
                out->labelCount = 1;
        }
        out->flags = (p.flag & QEL_CDR_TYPE_OBJECT_IS_KEY) ? QEL_CDR_TYPECODE_MEMBER_KEY : 0;
        out->visibility = 0;
        out->isPointer = (p.flag & QEL_CDR_TYPE_OBJECT_IS_SHAREABLE) ? 1 : 0;
        out->id = (int32_t)p.member_id;
        out->representationCount = 1;
        if (!memberAnnotations(out))
            return false;
    }
    QELCdrTypeObject_setExtensibility(u->parent.property.flag, tc);
    return true;
}

bool convertStructure(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectStructureType *s,
                      const QELCdrTypeObjectTypeId *typeId)
{
    bool valueType = s->base_type.kind != QEL_CDR_TYPE_OBJECT_NO_TYPE || s->base_type.value.primitive_kind != 0;
    tc->kind = valueType ? DDS_TK_VALUE : DDS_TK_STRUCT;
    if (valueType &&
        !nested(c, &tc->contentType, &s->base_type, "convert base TypeObject library element into TypeCode", true)) {
        return false;
    }
    if (!setName(c, tc, typeId))
        return false;
    if (!annotations(tc))
        return false;
    QELCdrTypeObjectMemberSeq *members = const_cast<QELCdrTypeObjectMemberSeq *>(&s->member);
    int32_t n = QELCdrTypeObjectMemberSeq_get_length(members);
    if (!memberArray(c, tc, n))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const QELCdrTypeObjectMemberProperty &p = QELCdrTypeObjectMemberSeq_get_reference(members, i)->property;
        QELCdrTypeCodeMember *out = &tc->members[i];
        if (!copyString(&out->name, p.name))
            return false;
        if (!nested(c, &out->type, &p.type_id, "converting member TypeObject into TypeCode"))
            return false;
        out->flags = (p.flag & QEL_CDR_TYPE_OBJECT_IS_KEY)        ? QEL_CDR_TYPECODE_MEMBER_KEY
                     : (p.flag & QEL_CDR_TYPE_OBJECT_IS_OPTIONAL) ? 0
                                                                  : QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        out->visibility = valueType ? 1 : 0;
        out->isPointer = (p.flag & QEL_CDR_TYPE_OBJECT_IS_SHAREABLE) ? 1 : 0;
        out->id = (int32_t)p.member_id;
        out->representationCount = 1;
        if (!memberAnnotations(out))
            return false;
    }
    QELCdrTypeObject_setExtensibility(s->parent.property.flag, tc);
    return true;
}

bool convert(Converter &c, QELCdrTypeCode *tc, const QELCdrTypeObjectTypeId *typeId)
{
    const char *const method = "QELCdrTypeObjectTypeLibrary_convertElementToTypeCode";
    const QELCdrTypeObjectTypeLibraryElement *e = QELCdrTypeObjectTypeLibrary_findElementByTypeId(c.root, typeId);
    if (e == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "found TypeObject");
        return false;
    }
    if (++c.depth > QEL_CDR_TYPE_OBJECT_CONVERSION_MAX_DEPTH) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "TypeObject nesting too deep");
        --c.depth;
        return false;
    }
    bool ok = false;
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        ok = convertEnumeration(c, tc, &e->value.enumeration_type, typeId);
        break;
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE:
        tc->kind = DDS_TK_ALIAS;
        ok = setName(c, tc, typeId) &&
             nested(c, &tc->contentType, &e->value.alias_type.base_type, "converting alias TypeObject into TypeCode") &&
             annotations(tc);
        break;
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
        ok = convertArray(c, tc, &e->value.array_type);
        break;
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
        tc->kind = DDS_TK_SEQUENCE;
        ok = nested(c, &tc->contentType, &e->value.sequence_type.parent.element_type,
                    "converting sequence element TypeObject into TypeCode");
        tc->length = e->value.sequence_type.bound;
        break;
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: {
        const QELCdrTypeObjectTypeId &element = e->value.string_type.parent.element_type;
        QELCdrTypeObjectTypeId char8;
        memset(&char8, 0, sizeof(char8));
        char8.kind = QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE;
        char8.value.primitive_kind = QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE;
        tc->kind = QELCdrTypeObjectTypeId_equals(&element, &char8) ? DDS_TK_STRING : DDS_TK_WSTRING;
        tc->length = e->value.string_type.bound;
        ok = true;
        break;
    }
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
        ok = convertUnion(c, tc, &e->value.union_type, typeId);
        break;
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
        ok = convertStructure(c, tc, &e->value.structure_type, typeId);
        break;
    default:
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_CDR_LOG_FAILURE_s,
                      "TypeObject construct not supported in TypeCode");
        break;
    }
    --c.depth;
    return ok;
}

/* Writes at buffer; capacity counts characters, the buffer holds one more. */
char *findName(const QELCdrTypeObjectTypeLibrary *library, char *buffer, uint32_t capacity,
               const QELCdrTypeObjectTypeId *typeId, int depth, bool *tooLong)
{
    if (library == nullptr || depth > QEL_CDR_TYPE_OBJECT_CONVERSION_MAX_DEPTH)
        return nullptr;
    int32_t n = QELCdrTypeObjectTypeLibraryElementSeq_get_length(&library->element);
    for (int32_t i = 0; i < n; ++i) {
        const QELCdrTypeObjectTypeLibraryElement *e = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(
            const_cast<QELCdrTypeObjectTypeLibraryElementSeq *>(&library->element), i);
        if (e == nullptr)
            continue;
        if (e->kind == QEL_CDR_TYPE_OBJECT_MODULE) {
            const char *name = e->value.mod.name != nullptr ? e->value.mod.name : "";
            size_t length = strlen(name);
            if (length + 2 > capacity) {
                *tooLong = true;
                return nullptr;
            }
            memcpy(buffer, name, length);
            memcpy(buffer + length, "::", 3);
            if (findName(e->value.mod.library, buffer + length + 2, capacity - (uint32_t)(length + 2), typeId,
                         depth + 1, tooLong) != nullptr) {
                return buffer;
            }
            if (*tooLong)
                return nullptr;
            buffer[0] = '\0';
        } else if (QELCdrTypeObjectTypeLibraryElement_getType(e) != nullptr &&
                   QELCdrTypeObjectTypeId_equals(&e->value.type.property.type_id, typeId)) {
            const char *name = e->value.type.property.name != nullptr ? e->value.type.property.name : "";
            size_t length = strlen(name);
            if (length > capacity) {
                *tooLong = true;
                return nullptr;
            }
            memcpy(buffer, name, length + 1);
            return buffer;
        }
    }
    return nullptr;
}

} // namespace

QELBool QELCdrTypeObject_getPrimitiveTypeCode(QELCdrTypeCode **typeCode, QELCdrTypeObjectTypeKind kind)
{
    if (kind > QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX)
        return QEL_FALSE;
    *typeCode = &g_primitives[kind];
    return QEL_TRUE;
}

void QELCdrTypeObject_setExtensibility(QELCdrTypeObjectTypeFlag flag, QELCdrTypeCode *typeCode)
{
    if (flag & QEL_CDR_TYPE_OBJECT_IS_FINAL) {
        typeCode->kind |= QEL_CDR_TYPECODE_FLAG_FINAL;
    } else if (flag & QEL_CDR_TYPE_OBJECT_IS_MUTABLE) {
        typeCode->kind |= QEL_CDR_TYPECODE_FLAG_MUTABLE;
    }
}

char *QELCdrTypeObjectTypeLibrary_getFullyQualifiedTypeName(const QELCdrTypeObjectTypeLibrary *library, char *buffer,
                                                            uint32_t capacity, const QELCdrTypeObjectTypeId *typeId)
{
    bool tooLong = false;
    buffer[0] = '\0';
    char *found = findName(library, buffer, capacity, typeId, 0, &tooLong);
    if (tooLong) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "TypeCode name is too long");
        return nullptr;
    }
    return found;
}

QELBool QELCdrTypeObjectTypeLibrary_convertElementToTypeCode(const QELCdrTypeObjectTypeLibrary *library,
                                                             QELCdrTypeCode *typeCode,
                                                             const QELCdrTypeObjectTypeId *typeId)
{
    Converter c = {library, 0, 0};
    return convert(c, typeCode, typeId) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeObject_convertToTypeCode(const QELCdrTypeObject *typeObject, QELCdrTypeCode **typeCode)
{
    *typeCode = newRecord(__func__);
    if (*typeCode == nullptr)
        return QEL_FALSE;
    if (!QELCdrTypeObjectTypeLibrary_convertElementToTypeCode(typeObject->library, *typeCode, &typeObject->the_type)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "convert TypeObject library element to TypeCode");
        discardIfBare(typeCode);
        QELCdrTypeCode_delete(*typeCode);
        *typeCode = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
