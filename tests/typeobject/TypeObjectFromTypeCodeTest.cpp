#include <string.h>

#include <vector>

#include <gtest/gtest.h>

#include "cdr/CdrLogCapture.h"
#include "cdr/TypeCodeBuilder.h"
#include "osapi/Heap.h"
#include "reda/BufferManager.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectInline.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectSequence.h"

namespace type_object_from_type_code_test {

namespace {

QELCdrTypeObjectTypeLibraryElement *at(QELCdrTypeObjectTypeLibrary *library, int32_t i)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&library->element, i);
}

void release(QELCdrTypeObject *object)
{
    QELCdrTypeObject_finalize(object, QEL_TRUE);
    QELOsapiHeap_freeStructure(object);
}

TEST(TypeObjectFromTypeCode, StructureWithSequenceMember)
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "M::S");
    tcAddMember(s, "a", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 10, tcPrimitive(DDS_TK_SHORT));
    tcAddMember(s, "b", sequence);
    QELCdrTypeCode *again = tcBounded(DDS_TK_SEQUENCE, 10, tcPrimitive(DDS_TK_SHORT));
    tcAddMember(s, "c", again, 0);
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, s);
    ASSERT_NE(nullptr, object);
    ASSERT_EQ(2, QELCdrTypeObjectTypeLibraryElementSeq_get_length(&object->library->element));
    QELCdrTypeObjectTypeLibraryElement *module = at(object->library, 0);
    ASSERT_EQ(QEL_CDR_TYPE_OBJECT_MODULE, module->kind);
    EXPECT_STREQ("M", module->value.mod.name);
    QELCdrTypeObjectTypeLibraryElement *seq = at(object->library, 1);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE, seq->kind);
    EXPECT_STREQ("sequence_10_Int16", seq->value.type.property.name);
    EXPECT_EQ(10u, seq->value.sequence_type.bound);
    ASSERT_EQ(1, QELCdrTypeObjectTypeLibraryElementSeq_get_length(&module->value.mod.library->element));
    QELCdrTypeObjectTypeLibraryElement *structure = at(module->value.mod.library, 0);
    EXPECT_STREQ("S", structure->value.type.property.name);
    QELCdrTypeObjectMemberSeq *members = &structure->value.structure_type.member;
    ASSERT_EQ(3, QELCdrTypeObjectMemberSeq_get_length(members));
    QELCdrTypeObjectMember *a = QELCdrTypeObjectMemberSeq_get_reference(members, 0);
    QELCdrTypeObjectMember *b = QELCdrTypeObjectMemberSeq_get_reference(members, 1);
    QELCdrTypeObjectMember *c = QELCdrTypeObjectMemberSeq_get_reference(members, 2);
    EXPECT_EQ(5, a->property.type_id.kind);
    EXPECT_EQ(5, a->property.type_id.value.primitive_kind);
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_IS_KEY, a->property.flag);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&b->property.type_id, &seq->value.type.property.type_id));
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&c->property.type_id, &seq->value.type.property.type_id));
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_IS_OPTIONAL, c->property.flag);
    EXPECT_EQ(2u, c->property.member_id);
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&object->the_type, &structure->value.type.property.type_id));
    char name[300] = "";
    ASSERT_TRUE(QELCdrTypeObject_getFullyQualifiedName(object, name, 256));
    EXPECT_STREQ("M::S", name);

    /* the heap form serializes and comes back through the inline form unchanged */
    std::vector<char> bytes(8192);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    stream.zeroPadding = 1;
    ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, object, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    bytes.resize((size_t)QELCdrStream_getCurrentPositionOffset(&stream));
    QELCdrStream_setBuffer(&stream, bytes.data(), (int32_t)bytes.size());
    stream.inParameterList = 0;
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrTypeObject_getDeserializedSampleSize(nullptr, &size, QEL_FALSE, QEL_TRUE, 0, QEL_FALSE, &stream,
                                                           nullptr));
    REDABufferManager manager;
    ASSERT_TRUE(REDABufferManager_createBuffer(&manager, (int32_t)size));
    QELCdrTypeObject *inlined = nullptr;
    ASSERT_TRUE(QELCdrTypeObject_deserializeIntoBuffer(nullptr, &inlined, &stream, QEL_FALSE, QEL_TRUE, &manager,
                                                       nullptr));
    EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&inlined->the_type, &object->the_type));
    QELOsapiHeap_freeBufferAligned(manager.bufferStart);

    release(object);
    QELCdrTypeCode_delete(s);
}

TEST(TypeObjectFromTypeCode, UnionWithDefault)
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(u, "x", tcPrimitive(DDS_TK_SHORT)), {1, 2});
    tcSetLabels(tcAddMember(u, "y", tcPrimitive(DDS_TK_DOUBLE)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    u->defaultIndex = 1;
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, u);
    ASSERT_NE(nullptr, object);
    QELCdrTypeObjectTypeLibraryElement *e = at(object->library, 0);
    ASSERT_EQ(QEL_CDR_TYPE_OBJECT_UNION_TYPE, e->kind);
    QELCdrTypeObjectUnionMemberSeq *members = &e->value.union_type.member;
    ASSERT_EQ(3, QELCdrTypeObjectUnionMemberSeq_get_length(members));
    QELCdrTypeObjectUnionMember *d = QELCdrTypeObjectUnionMemberSeq_get_reference(members, 0);
    QELCdrTypeObjectUnionMember *x = QELCdrTypeObjectUnionMemberSeq_get_reference(members, 1);
    QELCdrTypeObjectUnionMember *y = QELCdrTypeObjectUnionMemberSeq_get_reference(members, 2);
    EXPECT_STREQ("discriminator", d->parent.property.name);
    EXPECT_EQ(0u, d->parent.property.member_id);
    EXPECT_EQ(5, d->parent.property.type_id.kind);
    ASSERT_EQ(2, QELCdrTypeObjectLongSeq_get_length(&x->label));
    EXPECT_EQ(1, *QELCdrTypeObjectLongSeq_get_reference(&x->label, 0));
    EXPECT_EQ(2, *QELCdrTypeObjectLongSeq_get_reference(&x->label, 1));
    EXPECT_EQ(QEL_CDR_TYPE_OBJECT_IS_UNION_DEFAULT, y->parent.property.flag);
    EXPECT_EQ(0, QELCdrTypeObjectLongSeq_get_length(&y->label));
    release(object);
    QELCdrTypeCode_delete(u);
}

TEST(TypeObjectFromTypeCode, EnumerationKeepsOrdinals)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "RED", nullptr)->ordinal = 4;
    tcAddMember(e, "BLUE", nullptr)->ordinal = 9;
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, e);
    ASSERT_NE(nullptr, object);
    QELCdrTypeObjectEnumerationType *en = &at(object->library, 0)->value.enumeration_type;
    EXPECT_EQ(32u, en->bit_bound);
    ASSERT_EQ(2, QELCdrTypeObjectEnumeratedConstantSeq_get_length(&en->constant));
    EXPECT_EQ(9, QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&en->constant, 1)->value);
    EXPECT_STREQ("BLUE", QELCdrTypeObjectEnumeratedConstantSeq_get_reference(&en->constant, 1)->name);
    release(object);
    QELCdrTypeCode_delete(e);
}

TEST(TypeObjectFromTypeCode, RefusedConstructsWarn)
{
    CdrLogCapture log;
    QELCdrTypeCode *outer = tcNew(DDS_TK_STRUCT, "Outer");
    QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT, "Inner");
    tcAddMember(inner, "bits", tcPrimitive(DDS_TK_LONG))->bits = 3;
    tcAddMember(outer, "inner", inner);
    EXPECT_EQ(nullptr, QELCdrTypeObject_createFromTypeCode(nullptr, outer));
    EXPECT_TRUE(log.contains("TypeCode bitfield members not supported in TypeObject"));
    EXPECT_TRUE(log.contains("!create Member Type"));
    QELCdrTypeCode_delete(outer);

    QELCdrTypeCode *sparse = tcNew(DDS_TK_SPARSE, "Sparse");
    EXPECT_EQ(nullptr, QELCdrTypeObject_createFromTypeCode(nullptr, sparse));
    EXPECT_TRUE(log.contains("TypeCode construct not supported in TypeObject"));
    QELCdrTypeCode_delete(sparse);
}

/* A structure holding a sequence of itself ends with an error, not an endless descent. */
TEST(TypeObjectFromTypeCode, SelfContainingTypeIsRefused)
{
    CdrLogCapture log;
    QELCdrTypeCode *r = tcNew(DDS_TK_STRUCT, "R");
    QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 5, r);
    tcAddMember(r, "next", sequence);
    EXPECT_EQ(nullptr, QELCdrTypeObject_createFromTypeCode(nullptr, r));
    EXPECT_TRUE(log.contains("TypeCode nesting is too deep"));
    sequence->contentType = nullptr;
    QELCdrTypeCode_delete(r);
}

TEST(TypeObjectFromTypeCode, ScopesAndByteOrdersGiveStableIds)
{
    QELCdrTypeCode *a = tcNew(DDS_TK_STRUCT, "A::S");
    tcAddMember(a, "x", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *b = tcNew(DDS_TK_STRUCT, "B::S");
    tcAddMember(b, "x", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeObject *oa = QELCdrTypeObject_createFromTypeCode(nullptr, a);
    QELCdrTypeObject *ob = QELCdrTypeObject_createFromTypeCode(nullptr, b);
    ASSERT_TRUE(oa != nullptr && ob != nullptr);
    EXPECT_FALSE(QELCdrTypeObjectTypeId_equals(&oa->the_type, &ob->the_type));
    for (uint8_t little : {0, 1}) {
        SerializedTypeCode serialized(tcSerialize(a, little));
        QELCdrTypeObject *os = QELCdrTypeObject_createFromTypeCode(nullptr, serialized.get());
        ASSERT_NE(nullptr, os);
        EXPECT_TRUE(QELCdrTypeObjectTypeId_equals(&oa->the_type, &os->the_type));
        release(os);
    }
    release(oa);
    release(ob);
    QELCdrTypeCode_delete(a);
    QELCdrTypeCode_delete(b);
}

} // namespace

} // namespace type_object_from_type_code_test
