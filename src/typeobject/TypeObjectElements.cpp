#include <string.h>

#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObject.h"
#include "typeobject/TypeObjectSequence.h"

/* A nested sequence: with allocate memory one element of room, without it emptied in place. */
#define QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(SEQ, FIELD, ALLOCATE_POINTERS, ALLOCATE_MEMORY)          \
    ((ALLOCATE_MEMORY) ? (SEQ##_initialize(FIELD) && SEQ##_set_element_pointers_allocation(FIELD, ALLOCATE_POINTERS) \
                          && SEQ##_set_maximum(FIELD, 1))                                                        \
                       : SEQ##_set_length(FIELD, 0))

QELBool QELCdrTypeObjectTypeKind_initialize(QELCdrTypeObjectTypeKind *self)
{
    if (self == nullptr) return QEL_FALSE;
    *self = QEL_CDR_TYPE_OBJECT_NO_TYPE;
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectTypeKind_copy(QELCdrTypeObjectTypeKind *self, const QELCdrTypeObjectTypeKind *source)
{
    if (self == nullptr || source == nullptr) return QEL_FALSE;
    *self = *source;
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectLong_initialize(int32_t *self)
{
    if (self == nullptr) return QEL_FALSE;
    *self = 0;
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectLong_copy(int32_t *self, const int32_t *source)
{
    if (self == nullptr || source == nullptr) return QEL_FALSE;
    *self = *source;
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectObjectName_initialize(char **self, QELBool allocateMemory)
{
    if (allocateMemory) {
        *self = DDS_String_alloc(QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH);
        return *self != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    if (*self != nullptr) (*self)[0] = '\0';
    return QEL_TRUE;
}

void QELCdrTypeObjectObjectName_finalize(char **self)
{
    if (*self != nullptr) {
        DDS_String_free(*self);
        *self = nullptr;
    }
}

QELBool QELCdrTypeObjectObjectName_copy(char **self, const char *source)
{
    if (source == nullptr || *self == nullptr) return QEL_FALSE;
    size_t length = strnlen(source, QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH + 1);
    if (length > QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH) return QEL_FALSE;
    memcpy(*self, source, length + 1);
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectTypeId_initialize(QELCdrTypeObjectTypeId *self)
{
    if (self == nullptr) return QEL_FALSE;
    memset(self, 0, sizeof(*self));
    self->kind = QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE;
    self->value.id = 0;
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectTypeId_copy(QELCdrTypeObjectTypeId *self, const QELCdrTypeObjectTypeId *source)
{
    if (self == nullptr || source == nullptr) return QEL_FALSE;
    self->kind = source->kind;
    if (source->kind > QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX) {
        self->value.id = source->value.id;
    } else {
        self->value.id = 0;
        self->value.primitive_kind = source->value.primitive_kind;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectTypeId_equals(const QELCdrTypeObjectTypeId *left, const QELCdrTypeObjectTypeId *right)
{
    if (left->kind != right->kind) return QEL_FALSE;
    if (left->kind > QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX) {
        return left->value.id == right->value.id ? QEL_TRUE : QEL_FALSE;
    }
    return left->value.primitive_kind == right->value.primitive_kind ? QEL_TRUE : QEL_FALSE;
}

/* ---- Annotation values ---- */

QELBool QELCdrTypeObjectAnnotationMemberValue_initialize(QELCdrTypeObjectAnnotationMemberValue *self, QELBool,
                                                         QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->kind = QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE;
    memset(&self->value, 0, sizeof(self->value));
    if (allocateMemory) {
        self->string_value = DDS_Wstring_alloc(QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH);
        return self->string_value != nullptr ? QEL_TRUE : QEL_FALSE;
    }
    /* Kept as it is (it may be a one-byte placeholder), so that a string value is read into the buffer set up beforehand. */
    return QEL_TRUE;
}

void QELCdrTypeObjectAnnotationMemberValue_finalize(QELCdrTypeObjectAnnotationMemberValue *self, QELBool)
{
    if (self != nullptr && self->string_value != nullptr) {
        DDS_Wstring_free(self->string_value);
        self->string_value = nullptr;
    }
}

QELBool QELCdrTypeObjectAnnotationMemberValue_copy(QELCdrTypeObjectAnnotationMemberValue *self,
                                                   const QELCdrTypeObjectAnnotationMemberValue *source)
{
    if (self == nullptr || source == nullptr) return QEL_FALSE;
    size_t bytes = 0;
    switch (source->kind) {
    case QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE:
    case QEL_CDR_TYPE_OBJECT_BYTE_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE: bytes = 1; break;
    case QEL_CDR_TYPE_OBJECT_INT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE: bytes = 2; break;
    case QEL_CDR_TYPE_OBJECT_INT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE: bytes = 4; break;
    case QEL_CDR_TYPE_OBJECT_INT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE: bytes = 8; break;
    case QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE: bytes = 16; break;
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: {
        if (source->string_value == nullptr || self->string_value == nullptr) return QEL_FALSE;
        uint32_t length = 0;
        while (length <= QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH && source->string_value[length] != 0) ++length;
        if (length > QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH) return QEL_FALSE;
        memcpy(self->string_value, source->string_value, (length + 1) * sizeof(char16_t));
        break;
    }
    default: break;
    }
    self->kind = source->kind;
    if (bytes > 0) memcpy(&self->value, &source->value, bytes);
    return QEL_TRUE;
}

/* ---- Annotation usages ---- */

QELBool QELCdrTypeObjectAnnotationUsageMember_initialize(QELCdrTypeObjectAnnotationUsageMember *self,
                                                         QELBool allocatePointers, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->member_id = 0;
    return QELCdrTypeObjectAnnotationMemberValue_initialize(&self->value, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectAnnotationUsageMember_finalize(QELCdrTypeObjectAnnotationUsageMember *self,
                                                    QELBool deletePointers)
{
    QELCdrTypeObjectAnnotationMemberValue_finalize(&self->value, deletePointers);
}

QELBool QELCdrTypeObjectAnnotationUsageMember_copy(QELCdrTypeObjectAnnotationUsageMember *self,
                                                   const QELCdrTypeObjectAnnotationUsageMember *source)
{
    self->member_id = source->member_id;
    return QELCdrTypeObjectAnnotationMemberValue_copy(&self->value, &source->value);
}

QELBool QELCdrTypeObjectAnnotationUsage_initialize(QELCdrTypeObjectAnnotationUsage *self, QELBool allocatePointers,
                                                   QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->type_id);
    return QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectAnnotationUsageMemberSeq, &self->member,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectAnnotationUsage_finalize(QELCdrTypeObjectAnnotationUsage *self, QELBool)
{
    QELCdrTypeObjectAnnotationUsageMemberSeq_set_maximum(&self->member, 0);
}

QELBool QELCdrTypeObjectAnnotationUsage_copy(QELCdrTypeObjectAnnotationUsage *self,
                                             const QELCdrTypeObjectAnnotationUsage *source)
{
    QELCdrTypeObjectTypeId_copy(&self->type_id, &source->type_id);
    return QELCdrTypeObjectAnnotationUsageMemberSeq_copy_no_alloc(&self->member, &source->member);
}

/* ---- Type and member headers ---- */

QELBool QELCdrTypeObjectTypeProperty_initialize(QELCdrTypeObjectTypeProperty *self, QELBool, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->flag = 1;
    QELCdrTypeObjectTypeId_initialize(&self->type_id);
    return QELCdrTypeObjectObjectName_initialize(&self->name, allocateMemory);
}

void QELCdrTypeObjectTypeProperty_finalize(QELCdrTypeObjectTypeProperty *self, QELBool)
{
    QELCdrTypeObjectObjectName_finalize(&self->name);
}

QELBool QELCdrTypeObjectTypeProperty_copy(QELCdrTypeObjectTypeProperty *self,
                                          const QELCdrTypeObjectTypeProperty *source)
{
    self->flag = source->flag;
    QELCdrTypeObjectTypeId_copy(&self->type_id, &source->type_id);
    return QELCdrTypeObjectObjectName_copy(&self->name, source->name);
}

QELBool QELCdrTypeObjectType_initialize(QELCdrTypeObjectType *self, QELBool allocatePointers, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectTypeProperty_initialize(&self->property, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectAnnotationUsageSeq, &self->annotation,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectType_finalize(QELCdrTypeObjectType *self, QELBool deletePointers)
{
    QELCdrTypeObjectTypeProperty_finalize(&self->property, deletePointers);
    QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&self->annotation, 0);
}

QELBool QELCdrTypeObjectType_copy(QELCdrTypeObjectType *self, const QELCdrTypeObjectType *source)
{
    return QELCdrTypeObjectTypeProperty_copy(&self->property, &source->property) &&
           QELCdrTypeObjectAnnotationUsageSeq_copy_no_alloc(&self->annotation, &source->annotation);
}

QELBool QELCdrTypeObjectMemberProperty_initialize(QELCdrTypeObjectMemberProperty *self, QELBool,
                                                  QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->flag = 1;
    self->member_id = 0;
    QELCdrTypeObjectTypeId_initialize(&self->type_id);
    return QELCdrTypeObjectObjectName_initialize(&self->name, allocateMemory);
}

void QELCdrTypeObjectMemberProperty_finalize(QELCdrTypeObjectMemberProperty *self, QELBool)
{
    QELCdrTypeObjectObjectName_finalize(&self->name);
}

QELBool QELCdrTypeObjectMemberProperty_copy(QELCdrTypeObjectMemberProperty *self,
                                            const QELCdrTypeObjectMemberProperty *source)
{
    self->flag = source->flag;
    self->member_id = source->member_id;
    QELCdrTypeObjectTypeId_copy(&self->type_id, &source->type_id);
    return QELCdrTypeObjectObjectName_copy(&self->name, source->name);
}

QELBool QELCdrTypeObjectMember_initialize(QELCdrTypeObjectMember *self, QELBool allocatePointers,
                                          QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectMemberProperty_initialize(&self->property, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectAnnotationUsageSeq, &self->annotation,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectMember_finalize(QELCdrTypeObjectMember *self, QELBool deletePointers)
{
    QELCdrTypeObjectMemberProperty_finalize(&self->property, deletePointers);
    QELCdrTypeObjectAnnotationUsageSeq_set_maximum(&self->annotation, 0);
}

QELBool QELCdrTypeObjectMember_copy(QELCdrTypeObjectMember *self, const QELCdrTypeObjectMember *source)
{
    return QELCdrTypeObjectMemberProperty_copy(&self->property, &source->property) &&
           QELCdrTypeObjectAnnotationUsageSeq_copy_no_alloc(&self->annotation, &source->annotation);
}

QELBool QELCdrTypeObjectUnionMember_initialize(QELCdrTypeObjectUnionMember *self, QELBool allocatePointers,
                                               QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectMember_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectLongSeq, &self->label, allocatePointers,
                                                          allocateMemory);
}

void QELCdrTypeObjectUnionMember_finalize(QELCdrTypeObjectUnionMember *self, QELBool deletePointers)
{
    QELCdrTypeObjectMember_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectLongSeq_set_maximum(&self->label, 0);
}

QELBool QELCdrTypeObjectUnionMember_copy(QELCdrTypeObjectUnionMember *self, const QELCdrTypeObjectUnionMember *source)
{
    return QELCdrTypeObjectMember_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectLongSeq_copy_no_alloc(&self->label, &source->label);
}

QELBool QELCdrTypeObjectAnnotationMember_initialize(QELCdrTypeObjectAnnotationMember *self, QELBool allocatePointers,
                                                    QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectMember_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QELCdrTypeObjectAnnotationMemberValue_initialize(&self->default_value, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectAnnotationMember_finalize(QELCdrTypeObjectAnnotationMember *self, QELBool deletePointers)
{
    QELCdrTypeObjectMember_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectAnnotationMemberValue_finalize(&self->default_value, deletePointers);
}

QELBool QELCdrTypeObjectAnnotationMember_copy(QELCdrTypeObjectAnnotationMember *self,
                                              const QELCdrTypeObjectAnnotationMember *source)
{
    return QELCdrTypeObjectMember_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectAnnotationMemberValue_copy(&self->default_value, &source->default_value);
}

/* ---- Type records ---- */

QELBool QELCdrTypeObjectAliasType_initialize(QELCdrTypeObjectAliasType *self, QELBool allocatePointers,
                                             QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->base_type);
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectAliasType_finalize(QELCdrTypeObjectAliasType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
}

QELBool QELCdrTypeObjectAliasType_copy(QELCdrTypeObjectAliasType *self, const QELCdrTypeObjectAliasType *source)
{
    QELCdrTypeObjectTypeId_copy(&self->base_type, &source->base_type);
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent);
}

QELBool QELCdrTypeObjectCollectionType_initialize(QELCdrTypeObjectCollectionType *self, QELBool allocatePointers,
                                                  QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->element_type);
    self->element_shared = 0;
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectCollectionType_finalize(QELCdrTypeObjectCollectionType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
}

QELBool QELCdrTypeObjectCollectionType_copy(QELCdrTypeObjectCollectionType *self,
                                            const QELCdrTypeObjectCollectionType *source)
{
    QELCdrTypeObjectTypeId_copy(&self->element_type, &source->element_type);
    self->element_shared = source->element_shared;
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent);
}

QELBool QELCdrTypeObjectArrayType_initialize(QELCdrTypeObjectArrayType *self, QELBool allocatePointers,
                                             QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectCollectionType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectBoundSeq, &self->bound, allocatePointers,
                                                          allocateMemory);
}

void QELCdrTypeObjectArrayType_finalize(QELCdrTypeObjectArrayType *self, QELBool deletePointers)
{
    QELCdrTypeObjectCollectionType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectBoundSeq_set_maximum(&self->bound, 0);
}

QELBool QELCdrTypeObjectArrayType_copy(QELCdrTypeObjectArrayType *self, const QELCdrTypeObjectArrayType *source)
{
    return QELCdrTypeObjectCollectionType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectBoundSeq_copy_no_alloc(&self->bound, &source->bound);
}

QELBool QELCdrTypeObjectSequenceType_initialize(QELCdrTypeObjectSequenceType *self, QELBool allocatePointers,
                                                QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->bound = 0;
    return QELCdrTypeObjectCollectionType_initialize(&self->parent, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectSequenceType_finalize(QELCdrTypeObjectSequenceType *self, QELBool deletePointers)
{
    QELCdrTypeObjectCollectionType_finalize(&self->parent, deletePointers);
}

QELBool QELCdrTypeObjectSequenceType_copy(QELCdrTypeObjectSequenceType *self,
                                          const QELCdrTypeObjectSequenceType *source)
{
    self->bound = source->bound;
    return QELCdrTypeObjectCollectionType_copy(&self->parent, &source->parent);
}

QELBool QELCdrTypeObjectMapType_initialize(QELCdrTypeObjectMapType *self, QELBool allocatePointers,
                                           QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->key_element_type);
    self->bound = 0;
    return QELCdrTypeObjectCollectionType_initialize(&self->parent, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectMapType_finalize(QELCdrTypeObjectMapType *self, QELBool deletePointers)
{
    QELCdrTypeObjectCollectionType_finalize(&self->parent, deletePointers);
}

QELBool QELCdrTypeObjectMapType_copy(QELCdrTypeObjectMapType *self, const QELCdrTypeObjectMapType *source)
{
    QELCdrTypeObjectTypeId_copy(&self->key_element_type, &source->key_element_type);
    self->bound = source->bound;
    return QELCdrTypeObjectCollectionType_copy(&self->parent, &source->parent);
}

QELBool QELCdrTypeObjectBit_initialize(QELCdrTypeObjectBit *self, QELBool, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->index = 0;
    return QELCdrTypeObjectObjectName_initialize(&self->name, allocateMemory);
}

void QELCdrTypeObjectBit_finalize(QELCdrTypeObjectBit *self, QELBool) { QELCdrTypeObjectObjectName_finalize(&self->name); }

QELBool QELCdrTypeObjectBit_copy(QELCdrTypeObjectBit *self, const QELCdrTypeObjectBit *source)
{
    self->index = source->index;
    return QELCdrTypeObjectObjectName_copy(&self->name, source->name);
}

QELBool QELCdrTypeObjectEnumeratedConstant_initialize(QELCdrTypeObjectEnumeratedConstant *self, QELBool,
                                                      QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->value = 0;
    return QELCdrTypeObjectObjectName_initialize(&self->name, allocateMemory);
}

void QELCdrTypeObjectEnumeratedConstant_finalize(QELCdrTypeObjectEnumeratedConstant *self, QELBool)
{
    QELCdrTypeObjectObjectName_finalize(&self->name);
}

QELBool QELCdrTypeObjectEnumeratedConstant_copy(QELCdrTypeObjectEnumeratedConstant *self,
                                                const QELCdrTypeObjectEnumeratedConstant *source)
{
    self->value = source->value;
    return QELCdrTypeObjectObjectName_copy(&self->name, source->name);
}

QELBool QELCdrTypeObjectBitSetType_initialize(QELCdrTypeObjectBitSetType *self, QELBool allocatePointers,
                                              QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->bit_bound = 0;
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectBitSeq, &self->bit, allocatePointers,
                                                          allocateMemory);
}

void QELCdrTypeObjectBitSetType_finalize(QELCdrTypeObjectBitSetType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectBitSeq_set_maximum(&self->bit, 0);
}

QELBool QELCdrTypeObjectBitSetType_copy(QELCdrTypeObjectBitSetType *self, const QELCdrTypeObjectBitSetType *source)
{
    self->bit_bound = source->bit_bound;
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectBitSeq_copy_no_alloc(&self->bit, &source->bit);
}

QELBool QELCdrTypeObjectEnumerationType_initialize(QELCdrTypeObjectEnumerationType *self, QELBool allocatePointers,
                                                   QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    self->bit_bound = 0;
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectEnumeratedConstantSeq, &self->constant,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectEnumerationType_finalize(QELCdrTypeObjectEnumerationType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectEnumeratedConstantSeq_set_maximum(&self->constant, 0);
}

QELBool QELCdrTypeObjectEnumerationType_copy(QELCdrTypeObjectEnumerationType *self,
                                             const QELCdrTypeObjectEnumerationType *source)
{
    self->bit_bound = source->bit_bound;
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectEnumeratedConstantSeq_copy_no_alloc(&self->constant, &source->constant);
}

QELBool QELCdrTypeObjectStructureType_initialize(QELCdrTypeObjectStructureType *self, QELBool allocatePointers,
                                                 QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->base_type);
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectMemberSeq, &self->member, allocatePointers,
                                                          allocateMemory);
}

void QELCdrTypeObjectStructureType_finalize(QELCdrTypeObjectStructureType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectMemberSeq_set_maximum(&self->member, 0);
}

QELBool QELCdrTypeObjectStructureType_copy(QELCdrTypeObjectStructureType *self,
                                           const QELCdrTypeObjectStructureType *source)
{
    QELCdrTypeObjectTypeId_copy(&self->base_type, &source->base_type);
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectMemberSeq_copy_no_alloc(&self->member, &source->member);
}

QELBool QELCdrTypeObjectUnionType_initialize(QELCdrTypeObjectUnionType *self, QELBool allocatePointers,
                                             QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectUnionMemberSeq, &self->member,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectUnionType_finalize(QELCdrTypeObjectUnionType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectUnionMemberSeq_set_maximum(&self->member, 0);
}

QELBool QELCdrTypeObjectUnionType_copy(QELCdrTypeObjectUnionType *self, const QELCdrTypeObjectUnionType *source)
{
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectUnionMemberSeq_copy_no_alloc(&self->member, &source->member);
}

QELBool QELCdrTypeObjectAnnotationType_initialize(QELCdrTypeObjectAnnotationType *self, QELBool allocatePointers,
                                                  QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    QELCdrTypeObjectTypeId_initialize(&self->base_type);
    return QELCdrTypeObjectType_initialize(&self->parent, allocatePointers, allocateMemory) &&
           QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectAnnotationMemberSeq, &self->member,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectAnnotationType_finalize(QELCdrTypeObjectAnnotationType *self, QELBool deletePointers)
{
    QELCdrTypeObjectType_finalize(&self->parent, deletePointers);
    QELCdrTypeObjectAnnotationMemberSeq_set_maximum(&self->member, 0);
}

QELBool QELCdrTypeObjectAnnotationType_copy(QELCdrTypeObjectAnnotationType *self,
                                            const QELCdrTypeObjectAnnotationType *source)
{
    QELCdrTypeObjectTypeId_copy(&self->base_type, &source->base_type);
    return QELCdrTypeObjectType_copy(&self->parent, &source->parent) &&
           QELCdrTypeObjectAnnotationMemberSeq_copy_no_alloc(&self->member, &source->member);
}

/* ---- Libraries, modules and the TypeObject ---- */

QELBool QELCdrTypeObjectTypeLibrary_initialize(QELCdrTypeObjectTypeLibrary *self, QELBool allocatePointers,
                                               QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QEL_CDR_TYPE_OBJECT_NESTED_SEQUENCE_INITIALIZE(QELCdrTypeObjectTypeLibraryElementSeq, &self->element,
                                                          allocatePointers, allocateMemory);
}

void QELCdrTypeObjectTypeLibrary_finalize(QELCdrTypeObjectTypeLibrary *self, QELBool)
{
    QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(&self->element, 0);
}

QELBool QELCdrTypeObjectTypeLibrary_copy(QELCdrTypeObjectTypeLibrary *self, const QELCdrTypeObjectTypeLibrary *source)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_copy_no_alloc(&self->element, &source->element);
}

/* The library pointer of a module or a TypeObject: new, null or emptied in place. */
static QELBool QELCdrTypeObject_initializeLibraryPointer(QELCdrTypeObjectTypeLibrary **library,
                                                         QELBool allocatePointers, QELBool allocateMemory)
{
    if (!allocateMemory) {
        return *library != nullptr ? QELCdrTypeObjectTypeLibrary_initialize(*library, allocatePointers, QEL_FALSE)
                                   : QEL_TRUE;
    }
    *library = nullptr;
    if (!allocatePointers) return QEL_TRUE;
    QELOsapiHeap_allocateStructure(library, QELCdrTypeObjectTypeLibrary);
    if (*library == nullptr) return QEL_FALSE;
    memset(*library, 0, sizeof(**library));
    if (!QELCdrTypeObjectTypeLibrary_initialize(*library, allocatePointers, QEL_TRUE)) {
        /* The caller sees only the failure: the library it would own goes now. */
        QELCdrTypeObjectTypeLibrary_finalize(*library, QEL_TRUE);
        QELOsapiHeap_freeStructure(*library);
        *library = nullptr;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static void QELCdrTypeObject_finalizeLibraryPointer(QELCdrTypeObjectTypeLibrary **library, QELBool deletePointers)
{
    if (deletePointers && *library != nullptr) {
        QELCdrTypeObjectTypeLibrary_finalize(*library, deletePointers);
        QELOsapiHeap_freeStructure(*library);
        *library = nullptr;
    }
}

QELBool QELCdrTypeObjectModule_initialize(QELCdrTypeObjectModule *self, QELBool allocatePointers,
                                          QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectObjectName_initialize(&self->name, allocateMemory) &&
           QELCdrTypeObject_initializeLibraryPointer(&self->library, allocatePointers, allocateMemory);
}

void QELCdrTypeObjectModule_finalize(QELCdrTypeObjectModule *self, QELBool deletePointers)
{
    QELCdrTypeObjectObjectName_finalize(&self->name);
    QELCdrTypeObject_finalizeLibraryPointer(&self->library, deletePointers);
}

QELBool QELCdrTypeObjectModule_copy(QELCdrTypeObjectModule *self, const QELCdrTypeObjectModule *source)
{
    if (self->library == nullptr || source->library == nullptr) return QEL_FALSE;
    return QELCdrTypeObjectObjectName_copy(&self->name, source->name) &&
           QELCdrTypeObjectTypeLibrary_copy(self->library, source->library);
}

QELBool QELCdrTypeObject_initialize(QELCdrTypeObject *self, QELBool allocatePointers, QELBool allocateMemory)
{
    if (self == nullptr) return QEL_FALSE;
    if (!QELCdrTypeObject_initializeLibraryPointer(&self->library, allocatePointers, allocateMemory)) {
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeId_initialize(&self->the_type);
}

void QELCdrTypeObject_finalize(QELCdrTypeObject *self, QELBool)
{
    QELCdrTypeObject_finalizeLibraryPointer(&self->library, QEL_TRUE);
}

QELBool QELCdrTypeObject_copy(QELCdrTypeObject *self, const QELCdrTypeObject *source)
{
    if (self == nullptr || source == nullptr || self->library == nullptr || source->library == nullptr) {
        return QEL_FALSE;
    }
    if (!QELCdrTypeObjectTypeLibrary_copy(self->library, source->library)) return QEL_FALSE;
    return QELCdrTypeObjectTypeId_copy(&self->the_type, &source->the_type);
}
