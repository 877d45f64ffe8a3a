#include <gtest/gtest.h>
#include <string.h>

#include "TypeCodeTestSupport.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObjectFromTypeCode.h"

namespace {

void releaseTypeObject(QELCdrTypeObject *object)
{
    QELCdrTypeObject_finalize(object, QEL_TRUE);
    QELOsapiHeap_freeStructure(object);
}

/* Adding clones a member type that is not static: the caller's one goes. */
void addOwned(DDS_TypeCode *tc, const char *name, DDS_TypeCode *type, DDS_Octet flags = DDS_TYPECODE_REQUIRED_MEMBER)
{
    tcAdd(tc, name, type, DDS_TC_AUTO_MEMBER_ID, flags);
    tcDelete(type);
}

/* A mutable keyed struct reaching every constructed kind the TypeObject describes. */
DDS_TypeCode *sampleType()
{
    DDS_TypeCode *e = tcEnum("M::Colour", {{"RED", 0}, {"GREEN", 5}});
    DDS_TypeCode *u = tcUnion("M::Choice", &DDS_g_tc_long);
    tcAddCase(u, "small", &DDS_g_tc_octet, {1, 2});
    DDS_TypeCode *text = tcString(16);
    tcAddCase(u, "text", text, {3});
    tcDelete(text);
    DDS_TypeCode *s = tcStruct("M::Sample", DDS_MUTABLE_EXTENSIBILITY);
    tcAdd(s, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    addOwned(s, "colour", e);
    addOwned(s, "choice", u);
    addOwned(s, "values", tcAlias("M::Values", tcSequence(&DDS_g_tc_double, 8)));
    addOwned(s, "grid", tcArray({2, 3}, &DDS_g_tc_short));
    addOwned(s, "note", tcString(32, DDS_TK_WSTRING), 0);
    return s;
}

TEST(TypeCodeFromTypeObject, RoundTripGivesAnEqualTypeCodeTheFactoryDeletes)
{
    DDS_TypeCode *original = sampleType();
    ASSERT_EQ(6u, DDS_TypeCode_member_count(original, nullptr));
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, original);
    ASSERT_NE(nullptr, object);
    DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
    ASSERT_NE(nullptr, back);
    DDS_TCError ex = -1;
    EXPECT_TRUE(DDS_TypeCode_equal(original, back, &ex));
    EXPECT_EQ(0, ex);
    EXPECT_STREQ("M::Sample", DDS_TypeCode_name(back, nullptr));
    EXPECT_EQ(DDS_MUTABLE_EXTENSIBILITY, DDS_TypeCode_extensibility_kind(back, nullptr));
    EXPECT_TRUE(DDS_TypeCode_is_member_key(back, 0, nullptr));
    EXPECT_EQ(DDS_TK_ALIAS, DDS_TypeCode_kind(DDS_TypeCode_member_type(back, 3, nullptr), nullptr));
    /* The tree belongs to the caller, and the factory's clone and delete handle it as one of its own. */
    DDS_TypeCode *indexed = DDS_TypeCodeFactory_clone_tc_w_optimization_level(tcFactory(), back, 1, &ex);
    ASSERT_NE(nullptr, indexed);
    EXPECT_EQ(2, DDS_TypeCode_find_member_by_name(indexed, "choice", nullptr));
    tcDelete(indexed);
    tcDelete(back);
    releaseTypeObject(object);
    tcDelete(original);
}

TEST(TypeCodeFromTypeObject, NullOrUnconvertibleTypeObjectGivesNull)
{
    TypeCodeLogCapture capture;
    EXPECT_EQ(nullptr, DDS_TypeObject_convert_to_typecode(nullptr));
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: self")) << capture.output();

    /* A type id its own library does not hold. */
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    object.the_type.kind = QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE;
    object.the_type.value.id = 0x1234;
    EXPECT_EQ(nullptr, DDS_TypeObject_convert_to_typecode(&object));
    EXPECT_TRUE(capture.contains("ERROR: Failed to create TypeCode")) << capture.output();
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

} // namespace
