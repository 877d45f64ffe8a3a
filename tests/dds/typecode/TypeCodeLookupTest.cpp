#include <gtest/gtest.h>

#include "TypeCodeTestSupport.h"

namespace {

/* The same type built twice, once with a member index. */
struct Pair {
    DDS_TypeCode *plain;
    DDS_TypeCode *indexed;
    ~Pair()
    {
        tcDelete(plain);
        tcDelete(indexed);
    }
};

DDS_TypeCode *labelledUnion(bool indexed)
{
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long, indexed);
    tcAddCase(u, "a", &DDS_g_tc_long, {1, 2});
    tcAddCase(u, "b", &DDS_g_tc_short, {3});
    tcAddCase(u, "c", &DDS_g_tc_octet, {4});
    u->defaultIndex = 2;
    if (indexed) {
        DDS_IndexedTypeCode *record = reinterpret_cast<DDS_IndexedTypeCode *>(u);
        DDS_TypeCodeIndex_delete(record->index);
        record->index = DDS_TypeCodeIndex_new(u);
    }
    return u;
}

TEST(TypeCodeLookup, DefaultMemberLabelIsFoundAsWithoutIndex)
{
    Pair u = {labelledUnion(false), labelledUnion(true)};
    ASSERT_NE(nullptr, DDS_TypeCode_get_indexI(u.indexed));
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_value(DDS_TypeCode_get_indexI(u.indexed), 4));
    for (DDS_TypeCode *tc : {u.plain, u.indexed}) {
        DDS_TCError ex = -1;
        EXPECT_EQ(2, DDS_TypeCode_find_member_by_label(tc, 4, &ex));
        EXPECT_EQ(0, ex);
        EXPECT_EQ(0, DDS_TypeCode_find_member_by_label(tc, 2, &ex));
        EXPECT_EQ(-1, DDS_TypeCode_find_member_by_label(tc, 9, &ex));
        EXPECT_EQ(2, DDS_TypeCode_find_union_member_by_label(tc, 9, &ex));
        EXPECT_EQ(1, DDS_TypeCode_find_union_member_by_label(tc, 3, &ex));
        EXPECT_EQ(0, ex);
    }
}

TEST(TypeCodeLookup, UnionWithoutDefaultGivesMinusOne)
{
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    tcAddCase(u, "a", &DDS_g_tc_long, {1});
    DDS_TCError ex = -1;
    EXPECT_EQ(-1, DDS_TypeCode_find_union_member_by_label(u, 5, &ex));
    EXPECT_EQ(0, ex);
    tcDelete(u);
}

DDS_TypeCode *idStruct(bool indexed, DDS_ExtensibilityKind extensibility)
{
    DDS_TypeCode *s = tcStruct("S", extensibility, indexed);
    tcAdd(s, "x", &DDS_g_tc_long, 10);
    tcAdd(s, "y", &DDS_g_tc_long, 2);
    tcAdd(s, "z", &DDS_g_tc_long, 7);
    return s;
}

TEST(TypeCodeLookup, MemberIdsOfAnyExtensibilityAreFoundWithOrWithoutIndex)
{
    for (DDS_ExtensibilityKind extensibility : {0, 1, 2}) {
        SCOPED_TRACE(extensibility);
        Pair s = {idStruct(false, extensibility), idStruct(true, extensibility)};
        for (DDS_TypeCode *tc : {s.plain, s.indexed}) {
            DDS_TCError ex = -1;
            DDS_Long representation = -2;
            EXPECT_EQ(2, DDS_TypeCode_find_member_by_id(tc, &representation, 7, &ex));
            EXPECT_EQ(0, representation);
            EXPECT_EQ(0, DDS_TypeCode_find_member_by_id_default(tc, 10, &ex));
            EXPECT_EQ(-1, DDS_TypeCode_find_member_by_id_default(tc, 3, &ex));
            EXPECT_EQ(0, ex);
            EXPECT_EQ(1, DDS_TypeCode_find_member_by_name(tc, "y", &ex));
            EXPECT_EQ(-1, DDS_TypeCode_find_member_by_name(tc, "w", &ex));
        }
    }
}

TEST(TypeCodeLookup, UnionMemberIdsAreNotLabels)
{
    Pair u = {labelledUnion(false), labelledUnion(true)};
    for (DDS_TypeCode *tc : {u.plain, u.indexed}) {
        DDS_TCError ex = -1;
        /* Member ids 1, 2, 3 follow the members; labels play no part. */
        EXPECT_EQ(2, DDS_TypeCode_find_member_by_id(tc, nullptr, 3, &ex));
        EXPECT_EQ(-1, DDS_TypeCode_find_member_by_id(tc, nullptr, 4, &ex));
        EXPECT_EQ(0, ex);
    }
}

TEST(TypeCodeLookup, EnumeratorOrdinalByName)
{
    DDS_TypeCode *e = tcEnum("E", {{"RED", 4}, {"GREEN", -2}});
    DDS_Long ordinal = 0;
    EXPECT_TRUE(DDS_TypeCode_find_enumerator_ordinal(e, &ordinal, "GREEN"));
    EXPECT_EQ(-2, ordinal);
    EXPECT_FALSE(DDS_TypeCode_find_enumerator_ordinal(e, &ordinal, "BLUE"));
    EXPECT_FALSE(DDS_TypeCode_find_enumerator_ordinal(&DDS_g_tc_long, &ordinal, "RED"));
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_label(e, -2, nullptr));
    tcDelete(e);
}

} // namespace
