#ifndef QEL_TYPEOBJECT_TYPEOBJECT_H
#define QEL_TYPEOBJECT_TYPEOBJECT_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * The TypeObject: the serializable description of a type and of every type it
 * depends on. A type library holds elements (one type description or a module
 * with a nested library); elements refer to each other only by type id.
 *
 * A record that derives from another holds its base as first field, so a
 * pointer to the derived record is a pointer to its base.
 *
 * Ownership: in the heap form every string, sequence buffer and nested library
 * belongs to its record and is released by the finalize operations. In the
 * inline form everything lies in one buffer and nothing is freed on its own.
 */

typedef uint16_t QELCdrTypeObjectTypeKind;
#define QEL_CDR_TYPE_OBJECT_NO_TYPE 0
#define QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE 1
#define QEL_CDR_TYPE_OBJECT_BYTE_TYPE 2
#define QEL_CDR_TYPE_OBJECT_INT_16_TYPE 3
#define QEL_CDR_TYPE_OBJECT_UINT_16_TYPE 4
#define QEL_CDR_TYPE_OBJECT_INT_32_TYPE 5
#define QEL_CDR_TYPE_OBJECT_UINT_32_TYPE 6
#define QEL_CDR_TYPE_OBJECT_INT_64_TYPE 7
#define QEL_CDR_TYPE_OBJECT_UINT_64_TYPE 8
#define QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE 9
#define QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE 10
#define QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE 11
#define QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE 12
#define QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE 13
#define QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE 14
#define QEL_CDR_TYPE_OBJECT_BITSET_TYPE 15
#define QEL_CDR_TYPE_OBJECT_ALIAS_TYPE 16
#define QEL_CDR_TYPE_OBJECT_ARRAY_TYPE 17
#define QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE 18
#define QEL_CDR_TYPE_OBJECT_STRING_TYPE 19
#define QEL_CDR_TYPE_OBJECT_MAP_TYPE 20
#define QEL_CDR_TYPE_OBJECT_UNION_TYPE 21
#define QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE 22
#define QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE 23
#define QEL_CDR_TYPE_OBJECT_MODULE 24

/* Kinds up to this one are primitive; their type ids carry the primitive kind, not a digest. */
#define QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX 13

/* Names and strings: at most 256 visible characters, 257 with the terminator. */
#define QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH 256
#define QEL_CDR_TYPE_OBJECT_STRING_BOUND 257
/* No TypeObject sequence holds more elements than this on the wire. */
#define QEL_CDR_TYPE_OBJECT_SEQUENCE_BOUND 10000

typedef uint32_t QELCdrTypeObjectBound;
typedef int32_t QELCdrTypeObjectLong;

struct QELCdrTypeObjectTypeId {
    QELCdrTypeObjectTypeKind kind;
    union {
        uint16_t primitive_kind; /* kinds 0 to 13 */
        uint64_t id;             /* every other kind */
    } value;
};

/* Annotation member value: the wide string is kept apart from the overlapping values, so it is never lost. */
struct QELCdrTypeObjectAnnotationMemberValue {
    QELCdrTypeObjectTypeKind kind;
    union {
        uint8_t boolean_value;
        uint8_t byte_value;
        char char_value;
        int16_t int_16_value;
        uint16_t uint_16_value;
        int32_t int_32_value;
        uint32_t uint_32_value;
        int32_t enumeration_value;
        float float_32_value;
        int64_t int_64_value;
        uint64_t uint_64_value;
        double float_64_value;
        alignas(8) unsigned char float_128_value[16];
        char16_t char_32_value;
    } value;
    char16_t *string_value; /* kind 19 */
};

/* One generic sequence layout behind the ten typed sequences (TypeObjectSequence.h). */
struct QELCdrTypeObjectSequence {
    uint8_t _owned;
    void *_contiguous_buffer;
    void **_discontiguous_buffer;
    int32_t _maximum;
    int32_t _length;
    uint32_t _sequence_init;
    uint32_t _read_token1;
    uint32_t _read_token2;
    uint8_t _elementAllocParams[3];   /* [0]: allocate pointers */
    uint8_t _elementDeallocParams[2]; /* [0]: delete pointers */
    uint32_t _absolute_maximum;
};
#define QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC 0x7344u

struct QELCdrTypeObjectTypeLibraryElementSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectMemberSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectUnionMemberSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectAnnotationMemberSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectAnnotationUsageSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectAnnotationUsageMemberSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectEnumeratedConstantSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectBitSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectBoundSeq : QELCdrTypeObjectSequence {};
struct QELCdrTypeObjectLongSeq : QELCdrTypeObjectSequence {};

struct QELCdrTypeObjectAnnotationUsageMember {
    uint32_t member_id;
    QELCdrTypeObjectAnnotationMemberValue value;
};

struct QELCdrTypeObjectAnnotationUsage {
    QELCdrTypeObjectTypeId type_id;
    QELCdrTypeObjectAnnotationUsageMemberSeq member;
};

typedef uint16_t QELCdrTypeObjectTypeFlag;
#define QEL_CDR_TYPE_OBJECT_IS_FINAL 0x1u
#define QEL_CDR_TYPE_OBJECT_IS_MUTABLE 0x2u

struct QELCdrTypeObjectTypeProperty {
    QELCdrTypeObjectTypeFlag flag;
    QELCdrTypeObjectTypeId type_id;
    char *name;
};

struct QELCdrTypeObjectType {
    QELCdrTypeObjectTypeProperty property;
    QELCdrTypeObjectAnnotationUsageSeq annotation;
};

typedef uint16_t QELCdrTypeObjectMemberFlag;
#define QEL_CDR_TYPE_OBJECT_IS_KEY 0x1u
#define QEL_CDR_TYPE_OBJECT_IS_OPTIONAL 0x2u
#define QEL_CDR_TYPE_OBJECT_IS_SHAREABLE 0x4u
#define QEL_CDR_TYPE_OBJECT_IS_UNION_DEFAULT 0x8u

struct QELCdrTypeObjectMemberProperty {
    QELCdrTypeObjectMemberFlag flag;
    uint32_t member_id;
    QELCdrTypeObjectTypeId type_id;
    char *name;
};

struct QELCdrTypeObjectMember {
    QELCdrTypeObjectMemberProperty property;
    QELCdrTypeObjectAnnotationUsageSeq annotation;
};

struct QELCdrTypeObjectStructureType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectTypeId base_type; /* kind 0: no base */
    QELCdrTypeObjectMemberSeq member;
};

struct QELCdrTypeObjectUnionMember {
    QELCdrTypeObjectMember parent;
    QELCdrTypeObjectLongSeq label;
};

struct QELCdrTypeObjectUnionType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectUnionMemberSeq member;
};

struct QELCdrTypeObjectAnnotationMember {
    QELCdrTypeObjectMember parent;
    QELCdrTypeObjectAnnotationMemberValue default_value;
};

struct QELCdrTypeObjectAnnotationType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectTypeId base_type;
    QELCdrTypeObjectAnnotationMemberSeq member;
};

struct QELCdrTypeObjectAliasType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectTypeId base_type;
};

struct QELCdrTypeObjectCollectionType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectTypeId element_type;
    uint8_t element_shared;
};

struct QELCdrTypeObjectArrayType {
    QELCdrTypeObjectCollectionType parent;
    QELCdrTypeObjectBoundSeq bound;
};

struct QELCdrTypeObjectMapType {
    QELCdrTypeObjectCollectionType parent;
    QELCdrTypeObjectTypeId key_element_type;
    QELCdrTypeObjectBound bound;
};

struct QELCdrTypeObjectSequenceType {
    QELCdrTypeObjectCollectionType parent;
    QELCdrTypeObjectBound bound;
};
/* Same layout and code as the sequence type. */
typedef QELCdrTypeObjectSequenceType QELCdrTypeObjectStringType;

struct QELCdrTypeObjectBit {
    int32_t index;
    char *name;
};

struct QELCdrTypeObjectBitSetType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectBound bit_bound;
    QELCdrTypeObjectBitSeq bit;
};

/* Same layout and code as the bit. */
struct QELCdrTypeObjectEnumeratedConstant {
    int32_t value;
    char *name;
};

struct QELCdrTypeObjectEnumerationType {
    QELCdrTypeObjectType parent;
    QELCdrTypeObjectBound bit_bound;
    QELCdrTypeObjectEnumeratedConstantSeq constant;
};

struct QELCdrTypeObjectTypeLibrary;

struct QELCdrTypeObjectModule {
    char *name;
    QELCdrTypeObjectTypeLibrary *library;
};

/* Kinds 14 to 24; 32 bits in memory, 16 on the wire. */
typedef int32_t QELCdrTypeObjectTypeLibraryElementKind;

/*
 * One element of a library. The arms share one storage; every type arm starts
 * with a QELCdrTypeObjectType, so the type header is at the start of the value
 * whatever the kind. Only the arm of the current kind is live.
 */
struct QELCdrTypeObjectTypeLibraryElement {
    QELCdrTypeObjectTypeLibraryElementKind kind;
    union {
        QELCdrTypeObjectType type;
        QELCdrTypeObjectEnumerationType enumeration_type;
        QELCdrTypeObjectBitSetType bitset_type;
        QELCdrTypeObjectAliasType alias_type;
        QELCdrTypeObjectArrayType array_type;
        QELCdrTypeObjectSequenceType sequence_type;
        QELCdrTypeObjectStringType string_type;
        QELCdrTypeObjectMapType map_type;
        QELCdrTypeObjectUnionType union_type;
        QELCdrTypeObjectStructureType structure_type;
        QELCdrTypeObjectAnnotationType annotation_type;
        QELCdrTypeObjectModule mod;
    } value;
};

struct QELCdrTypeObjectTypeLibrary {
    QELCdrTypeObjectTypeLibraryElementSeq element;
};

struct QELCdrTypeObject {
    QELCdrTypeObjectTypeLibrary *library; /* never null in a valid TypeObject */
    QELCdrTypeObjectTypeId the_type;
};

/* ---- Element operations: initialize (element, allocatePointers, allocateMemory), finalize, copy ---- */

#define QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(T)                                              \
    QELBool T##_initialize(T *self, QELBool allocatePointers, QELBool allocateMemory);                 \
    void T##_finalize(T *self, QELBool deletePointers);                                                \
    QELBool T##_copy(T *self, const T *source);

QELBool QELCdrTypeObjectTypeKind_initialize(QELCdrTypeObjectTypeKind *self);
QELBool QELCdrTypeObjectTypeKind_copy(QELCdrTypeObjectTypeKind *self, const QELCdrTypeObjectTypeKind *source);
QELBool QELCdrTypeObjectLong_initialize(int32_t *self);
QELBool QELCdrTypeObjectLong_copy(int32_t *self, const int32_t *source);
/* Object names: at most 256 characters. */
QELBool QELCdrTypeObjectObjectName_initialize(char **self, QELBool allocateMemory);
void QELCdrTypeObjectObjectName_finalize(char **self);
QELBool QELCdrTypeObjectObjectName_copy(char **self, const char *source);
QELBool QELCdrTypeObjectTypeId_initialize(QELCdrTypeObjectTypeId *self);
QELBool QELCdrTypeObjectTypeId_copy(QELCdrTypeObjectTypeId *self, const QELCdrTypeObjectTypeId *source);
/* Kinds equal and, by kind, the primitive kinds or the 64-bit ids equal. */
QELBool QELCdrTypeObjectTypeId_equals(const QELCdrTypeObjectTypeId *left, const QELCdrTypeObjectTypeId *right);

QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAnnotationMemberValue)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectTypeProperty)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectMemberProperty)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAnnotationMember)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAliasType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectCollectionType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectArrayType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectSequenceType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectMapType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectBit)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectBitSetType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectEnumerationType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectStructureType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectUnionType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectAnnotationType)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectModule)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectTypeLibrary)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DECLARE_ELEMENT_OPERATIONS(QELCdrTypeObject)

/* The string type shares the sequence type's operations. */
#define QELCdrTypeObjectStringType_initialize QELCdrTypeObjectSequenceType_initialize
#define QELCdrTypeObjectStringType_finalize QELCdrTypeObjectSequenceType_finalize
#define QELCdrTypeObjectStringType_copy QELCdrTypeObjectSequenceType_copy

/*
 * Makes kind the element's kind: the arm of the old kind is finalized and the
 * arm of the new one initialized (allocating when allocateMemory is set), so
 * the live arm always matches the kind. False for a kind outside 14 to 24 or
 * when an allocation fails.
 */
QELBool QELCdrTypeObjectTypeLibraryElement_setKind(QELCdrTypeObjectTypeLibraryElement *self,
                                                   QELCdrTypeObjectTypeLibraryElementKind kind,
                                                   QELBool allocatePointers, QELBool allocateMemory);

#endif
