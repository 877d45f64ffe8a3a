#ifndef QEL_TESTS_TYPEOBJECT_TYPEOBJECTBUILDER_H
#define QEL_TESTS_TYPEOBJECT_TYPEOBJECTBUILDER_H

#include <string.h>

#include <gtest/gtest.h>

#include "typeobject/TypeObjectSequence.h"

/*
 * Heap-form TypeObjects for tests. With fill clear only the shape is made
 * (kinds and sequence room), as a reader needs it; with fill set the values too.
 */
namespace typeobject_test {

inline QELCdrTypeObjectTypeId constructedId(QELCdrTypeObjectTypeKind kind, uint64_t id)
{
    QELCdrTypeObjectTypeId result;
    memset(&result, 0, sizeof(result));
    result.kind = kind;
    result.value.id = id;
    return result;
}

inline QELCdrTypeObjectTypeId primitiveId(QELCdrTypeObjectTypeKind kind)
{
    QELCdrTypeObjectTypeId result;
    memset(&result, 0, sizeof(result));
    result.kind = kind;
    result.value.primitive_kind = kind;
    return result;
}

inline QELCdrTypeObjectTypeLibraryElement *addElement(QELCdrTypeObjectTypeLibrary *library, int32_t kind)
{
    QELCdrTypeObjectTypeLibraryElementSeq *seq = &library->element;
    int32_t length = QELCdrTypeObjectTypeLibraryElementSeq_get_length(seq);
    if (QELCdrTypeObjectTypeLibraryElementSeq_get_maximum(seq) <= length) {
        EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_maximum(seq, length + 1));
    }
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElementSeq_set_length(seq, length + 1));
    QELCdrTypeObjectTypeLibraryElement *element = QELCdrTypeObjectTypeLibraryElementSeq_get_reference(seq, length);
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_setKind(element, kind, QEL_TRUE, QEL_TRUE));
    return element;
}

inline void setTypeHeader(QELCdrTypeObjectType *type, const char *name, uint16_t flag, uint64_t id, uint16_t kind,
                          bool fill)
{
    if (!fill) return;
    type->property.flag = flag;
    type->property.type_id = constructedId(kind, id);
    strcpy(type->property.name, name);
}

/* A library with one element of every kind and a module holding a structure; depth modules nest it further. */
inline void buildEveryKind(QELCdrTypeObject *object, bool fill)
{
    memset(object, 0, sizeof(*object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(object, QEL_TRUE, QEL_TRUE));
    QELCdrTypeObjectTypeLibrary *library = object->library;

    QELCdrTypeObjectTypeLibraryElement *e = addElement(library, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE);
    QELCdrTypeObjectStructureType *s = &e->value.structure_type;
    setTypeHeader(&s->parent, "S", QEL_CDR_TYPE_OBJECT_IS_MUTABLE, 0x0102030405060708ull, 22, fill);
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_maximum(&s->member, 2));
    ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&s->member, 2));
    ASSERT_TRUE(QELCdrTypeObjectAnnotationUsageSeq_set_length(
        &QELCdrTypeObjectMemberSeq_get_reference(&s->member, 0)->annotation, 1));
    QELCdrTypeObjectAnnotationUsage *usage =
        QELCdrTypeObjectAnnotationUsageSeq_get_contiguous_bufferI(
            &QELCdrTypeObjectMemberSeq_get_reference(&s->member, 0)->annotation);
    ASSERT_TRUE(QELCdrTypeObjectAnnotationUsageMemberSeq_set_length(&usage->member, 1));
    if (fill) {
        s->base_type = constructedId(22, 0x99);
        for (int i = 0; i < 2; ++i) {
            QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_reference(&s->member, i);
            m->property.flag = (uint16_t)(i == 0 ? QEL_CDR_TYPE_OBJECT_IS_KEY : 0);
            m->property.member_id = (uint32_t)i;
            m->property.type_id = i == 0 ? primitiveId(5) : constructedId(19, 0xABCDull);
            strcpy(m->property.name, i == 0 ? "x" : "text");
        }
        usage->type_id = constructedId(23, 0x77);
        QELCdrTypeObjectAnnotationUsageMember *um =
            QELCdrTypeObjectAnnotationUsageMemberSeq_get_contiguous_bufferI(&usage->member);
        um->member_id = 3;
        um->value.kind = QEL_CDR_TYPE_OBJECT_STRING_TYPE;
        um->value.string_value[0] = u'z';
        um->value.string_value[1] = 0;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_UNION_TYPE);
    QELCdrTypeObjectUnionType *u = &e->value.union_type;
    setTypeHeader(&u->parent, "U", 0, 0x11, 21, fill);
    ASSERT_TRUE(QELCdrTypeObjectUnionMemberSeq_set_length(&u->member, 1));
    QELCdrTypeObjectUnionMember *um = QELCdrTypeObjectUnionMemberSeq_get_reference(&u->member, 0);
    ASSERT_TRUE(QELCdrTypeObjectLongSeq_set_maximum(&um->label, 2));
    ASSERT_TRUE(QELCdrTypeObjectLongSeq_set_length(&um->label, 2));
    if (fill) {
        strcpy(um->parent.property.name, "a");
        *QELCdrTypeObjectLongSeq_get_reference(&um->label, 0) = 1;
        *QELCdrTypeObjectLongSeq_get_reference(&um->label, 1) = -2;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE);
    QELCdrTypeObjectEnumerationType *en = &e->value.enumeration_type;
    setTypeHeader(&en->parent, "E", QEL_CDR_TYPE_OBJECT_IS_FINAL, 0x12, 14, fill);
    ASSERT_TRUE(QELCdrTypeObjectEnumeratedConstantSeq_set_length(&en->constant, 1));
    if (fill) {
        en->bit_bound = 32;
        QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&en->constant, 0)->value = 7;
        strcpy(QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&en->constant, 0)->name, "SEVEN");
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_ALIAS_TYPE);
    setTypeHeader(&e->value.alias_type.parent, "A", 0, 0x13, 16, fill);
    if (fill) e->value.alias_type.base_type = primitiveId(9);

    e = addElement(library, QEL_CDR_TYPE_OBJECT_ARRAY_TYPE);
    setTypeHeader(&e->value.array_type.parent.parent, "array_3_4_Int32", 0, 0x14, 17, fill);
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_maximum(&e->value.array_type.bound, 2));
    ASSERT_TRUE(QELCdrTypeObjectBoundSeq_set_length(&e->value.array_type.bound, 2));
    if (fill) {
        e->value.array_type.parent.element_type = primitiveId(5);
        *QELCdrTypeObjectBoundSeq_get_reference(&e->value.array_type.bound, 0) = 3;
        *QELCdrTypeObjectBoundSeq_get_reference(&e->value.array_type.bound, 1) = 4;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE);
    setTypeHeader(&e->value.sequence_type.parent.parent, "sequence_10_Int16", 0, 0x15, 18, fill);
    if (fill) {
        e->value.sequence_type.parent.element_type = primitiveId(3);
        e->value.sequence_type.parent.element_shared = 1;
        e->value.sequence_type.bound = 10;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_MAP_TYPE);
    setTypeHeader(&e->value.map_type.parent.parent, "map", 0, 0x16, 20, fill);
    if (fill) {
        e->value.map_type.key_element_type = primitiveId(6);
        e->value.map_type.bound = 5;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_BITSET_TYPE);
    setTypeHeader(&e->value.bitset_type.parent, "B", 0, 0x17, 15, fill);
    ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_length(&e->value.bitset_type.bit, 1));
    if (fill) {
        e->value.bitset_type.bit_bound = 8;
        QELCdrTypeObjectBitSeq_get_reference(&e->value.bitset_type.bit, 0)->index = 2;
        strcpy(QELCdrTypeObjectBitSeq_get_reference(&e->value.bitset_type.bit, 0)->name, "flag");
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE);
    setTypeHeader(&e->value.annotation_type.parent, "Ann", 0, 0x77, 23, fill);
    ASSERT_TRUE(QELCdrTypeObjectAnnotationMemberSeq_set_length(&e->value.annotation_type.member, 1));
    if (fill) {
        QELCdrTypeObjectAnnotationMember *am =
            QELCdrTypeObjectAnnotationMemberSeq_get_contiguous_bufferI(&e->value.annotation_type.member);
        strcpy(am->parent.property.name, "value");
        am->default_value.kind = QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE;
        am->default_value.value.float_64_value = 2.5;
    }

    e = addElement(library, QEL_CDR_TYPE_OBJECT_MODULE);
    if (fill) strcpy(e->value.mod.name, "M");
    QELCdrTypeObjectTypeLibraryElement *inner = addElement(e->value.mod.library, QEL_CDR_TYPE_OBJECT_STRING_TYPE);
    setTypeHeader(&inner->value.string_type.parent.parent, "string_20_character", 0, 0x18, 19, fill);
    if (fill) inner->value.string_type.bound = 20;

    if (fill) object->the_type = constructedId(22, 0x0102030405060708ull);
}

} // namespace typeobject_test

#endif
