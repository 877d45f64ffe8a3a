#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"
#include "dds/dynamicdata/DynamicDataSearch.h"
#include "dds/typecode/TypeCodeSizes.h"

namespace {

class DynamicDataSearchTest : public DynamicDataTypeCodeFixture {
protected:
    /* struct S { long a; short b (key when keyed); octet c; } */
    DDS_TypeCode *plainStruct(bool keyed = false)
    {
        DDS_TypeCode *tc = keep(tcStruct("S"));
        tcAdd(tc, "a", &DDS_g_tc_long);
        tcAdd(tc, "b", &DDS_g_tc_short, DDS_TC_AUTO_MEMBER_ID,
              keyed ? DDS_TYPECODE_KEY_MEMBER : DDS_TYPECODE_REQUIRED_MEMBER);
        tcAdd(tc, "c", &DDS_g_tc_octet);
        return tc;
    }
    /* value Derived : Base { Base: long a; short b; Derived: octet c; } */
    DDS_TypeCode *valueChain()
    {
        DDS_TypeCode *base = tcStruct("Base", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE);
        tcAdd(base, "a", &DDS_g_tc_long);
        tcAdd(base, "b", &DDS_g_tc_short);
        DDS_TypeCode *tc = keep(tcStruct("Derived", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_VALUE));
        tc->contentType = base;
        tcAdd(tc, "c", &DDS_g_tc_octet);
        return tc;
    }
    /* union U switch (long) { case 1: long a; case 2: case 3: short s; default: octet d; } */
    DDS_TypeCode *unionType()
    {
        DDS_TypeCode *tc = keep(tcUnion("U", &DDS_g_tc_long));
        tcAddCase(tc, "a", &DDS_g_tc_long, {1});
        tcAddCase(tc, "s", &DDS_g_tc_short, {2, 3});
        tcAddCase(tc, "d", &DDS_g_tc_octet, {9});
        tc->defaultIndex = 2;
        return tc;
    }
    static DDS_DynamicDataSearch search(DDS_TypeCode *tc)
    {
        DDS_DynamicDataSearch s;
        DDS_DynamicDataSearch_initialize(&s, tc);
        return s;
    }
    static std::string name(DDS_DynamicDataSearch *s)
    {
        const char *n = DDS_DynamicDataSearch_get_member_name(s);
        return n != nullptr ? n : "<none>";
    }
};

TEST_F(DynamicDataSearchTest, AliasesAreResolvedOnFirstKindQuestion)
{
    DDS_TypeCode *target = plainStruct();
    DDS_TypeCode *inner = tcAlias("A1", tcClone(target));
    DDS_TypeCode *outer = keep(tcAlias("A2", inner));
    DDS_DynamicDataSearch s = search(outer);
    EXPECT_EQ(DDS_DynamicDataSearch_get_kind(&s), DDS_TK_STRUCT);
    EXPECT_NE(s.type, outer);
    ASSERT_TRUE(DDS_DynamicDataSearch_first_member(&s));
    EXPECT_EQ(name(&s), "a");
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), 1);
}

TEST_F(DynamicDataSearchTest, ValueMembersAreNumberedBaseFirst)
{
    DDS_TypeCode *tc = valueChain();
    const struct {
        DDS_Long position;
        const char *name;
        DDS_Long id;
        DDS_Long baseCount;
    } cases[] = {{0, "a", 1, 0}, {1, "b", 2, 0}, {2, "c", 3, 2}};
    for (const auto &c : cases) {
        DDS_DynamicDataSearch s = search(tc);
        ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, c.position)) << c.position;
        EXPECT_EQ(name(&s), c.name);
        EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), c.id);
        EXPECT_EQ(s.baseMemberCount, c.baseCount);
    }
    DDS_DynamicDataSearch s = search(tc);
    EXPECT_FALSE(DDS_DynamicDataSearch_reset_index(&s, 3));
    /* A position below the current level after one at the top walks back down the chain. */
    ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, 2));
    ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, 0));
    EXPECT_EQ(name(&s), "a");
}

TEST_F(DynamicDataSearchTest, WalkingAValuePassesFromBaseToDerived)
{
    DDS_DynamicDataSearch s = search(valueChain());
    ASSERT_TRUE(DDS_DynamicDataSearch_first_member(&s));
    std::vector<std::string> names;
    std::vector<DDS_Long> ids;
    do {
        names.push_back(name(&s));
        ids.push_back(DDS_DynamicDataSearch_get_member_id(&s));
    } while (DDS_DynamicDataSearch_next_member(&s));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(ids, (std::vector<DDS_Long>{1, 2, 3}));
    EXPECT_EQ(s.memberIndex, -1);
    EXPECT_FALSE(DDS_DynamicDataSearch_next_member(&s));
}

TEST_F(DynamicDataSearchTest, FindInStructChecksNameAgainstId)
{
    DDS_TypeCode *tc = plainStruct();
    const struct {
        const char *name;
        DDS_Long id;
        bool found;
        DDS_Long index;
    } cases[] = {
        {"b", 0, true, 1},       {"b", 2, true, 1},       {"a", 2, false, -1},  {nullptr, 3, true, 2},
        {nullptr, 4, false, -1}, {nullptr, 0, false, -1}, {"zz", 0, false, -1}, {nullptr, -1, false, -1},
    };
    for (const auto &c : cases) {
        DDS_DynamicDataSearch s = search(tc);
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "<none>") + " " + std::to_string(c.id));
        EXPECT_EQ(DDS_DynamicDataSearch_find_in_type(&s, c.name, c.id) != 0, c.found);
        if (c.found) {
            EXPECT_EQ(s.memberIndex, c.index);
            EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), c.index + 1);
        }
    }
}

TEST_F(DynamicDataSearchTest, FindInValueByNameSearchesTheBases)
{
    DDS_DynamicDataSearch s = search(valueChain());
    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, "b", 0));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), 2);
    EXPECT_EQ(s.memberIndex, 1);
    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, "c", 0));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), 3);
    EXPECT_EQ(s.memberIndex, 0);
    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 1));
    EXPECT_EQ(name(&s), "a");
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, "c", 1));
}

TEST_F(DynamicDataSearchTest, UnionDefaultMemberTakesEveryUnusedLabel)
{
    DDS_TypeCode *tc = unionType();
    const struct {
        DDS_Long position;
        DDS_Long id;
        bool legal;
        DDS_Long reprIndex; /* after the question; -2: not checked */
    } cases[] = {
        {0, 1, true, -2}, {0, 2, false, -2}, {1, 3, true, 1},   {1, 2, true, 0},   {1, 1, false, -2},
        {2, 9, true, -2}, {2, 77, true, -2}, {2, 1, false, -2}, {2, 3, false, -2},
    };
    for (const auto &c : cases) {
        DDS_DynamicDataSearch s = search(tc);
        ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, c.position));
        SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.id));
        EXPECT_EQ(DDS_DynamicDataSearch_is_legal_member_id(&s, c.id) != 0, c.legal);
        if (c.reprIndex != -2) {
            EXPECT_EQ(s.reprIndex, c.reprIndex);
        }
    }
    DDS_DynamicDataSearch s = search(tc);
    ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, 2));
    DDS_TCError ex = 0;
    DDS_Long expected = DDS_TypeCode_get_default_discriminator(tc, &ex);
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), expected);
    EXPECT_NE(expected, 1);
    EXPECT_NE(expected, 2);
    EXPECT_NE(expected, 3);
    /* An unknown label finds the default member; a name must then match it. */
    EXPECT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 42));
    EXPECT_EQ(name(&s), "d");
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, "a", 42));
    EXPECT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, "s", 0));
    EXPECT_EQ(s.memberIndex, 1);
}

TEST_F(DynamicDataSearchTest, SequenceElementsAreFoundUpToTheBound)
{
    DDS_TypeCode *tc = keep(tcSequence(tcClone(&DDS_g_tc_long), 10));
    for (DDS_Long id = -1; id <= 12; ++id) {
        DDS_DynamicDataSearch s = search(tc);
        EXPECT_EQ(DDS_DynamicDataSearch_find_in_type(&s, nullptr, id) != 0, id >= 1 && id <= 10) << id;
    }
    DDS_DynamicDataSearch s = search(tc);
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, "x", 1));
    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 4));
    DDS_DynamicDataSearch before = s;
    EXPECT_TRUE(DDS_DynamicDataSearch_next_member(&s));
    EXPECT_EQ(memcmp(&before, &s, sizeof s), 0);
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_type(&s)->kind & 0xFF, (uint32_t)DDS_TK_LONG);
    EXPECT_FALSE(DDS_DynamicDataSearch_is_member_required(&s));
}

TEST_F(DynamicDataSearchTest, KeyAndRequiredFlags)
{
    const struct {
        bool keyed;
        DDS_Long position;
        bool key;
    } cases[] = {{false, 0, true}, {false, 1, true}, {false, 2, true},
                 {true, 0, false}, {true, 1, true},  {true, 2, false}};
    DDS_TypeCode *keyless = plainStruct(false);
    DDS_TypeCode *keyed = plainStruct(true);
    for (const auto &c : cases) {
        DDS_DynamicDataSearch s = search(c.keyed ? keyed : keyless);
        EXPECT_FALSE(DDS_DynamicDataSearch_is_member_key(&s)) << "no member yet";
        ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, c.position));
        EXPECT_EQ(DDS_DynamicDataSearch_is_member_key(&s) != 0, c.key) << c.keyed << " " << c.position;
        EXPECT_TRUE(DDS_DynamicDataSearch_is_member_required(&s));
    }
    DDS_DynamicDataSearch u = search(unionType());
    ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&u, 0));
    EXPECT_FALSE(DDS_DynamicDataSearch_is_member_required(&u));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_mutable_id(&u), 1);
    DDS_DynamicDataSearch q = search(keep(tcSequence(tcClone(&DDS_g_tc_long), 3)));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_mutable_id(&q), 0x7FFFFFFF);
}

TEST_F(DynamicDataSearchTest, EnteringAMemberAndComingBack)
{
    DDS_TypeCode *inner = plainStruct();
    DDS_TypeCode *outer = keep(tcStruct("Outer"));
    tcAdd(outer, "x", &DDS_g_tc_long);
    tcAdd(outer, "in", inner);
    DDS_DynamicDataSearch s = search(outer);
    ASSERT_TRUE(DDS_DynamicDataSearch_reset_index(&s, 1));
    DDS_DynamicDataSearchState state;
    ASSERT_TRUE(DDS_DynamicDataSearch_enter_member(&s, &state));
    EXPECT_EQ(DDS_DynamicDataSearch_get_kind(&s), DDS_TK_STRUCT);
    EXPECT_EQ(name(&s), "a");
    ASSERT_TRUE(DDS_DynamicDataSearch_next_member(&s));
    EXPECT_EQ(name(&s), "b");
    DDS_DynamicDataSearch_restore(&s, &state);
    EXPECT_EQ(name(&s), "in");
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), 2);
    EXPECT_EQ(s.reprCount, -1);
    EXPECT_EQ(s.type, outer);
}

TEST_F(DynamicDataSearchTest, SparseMembersAreFoundByRepresentationId)
{
    /* sparse Sp { long a (id 10, required); short b (id 20, optional); } */
    DDS_TypeCode *tc = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(tc, "a", &DDS_g_tc_long, 10, DDS_TYPECODE_REQUIRED_MEMBER);
    tcAdd(tc, "b", &DDS_g_tc_short, 20, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_DynamicDataSearch s = search(tc);
    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, "b", 0));
    EXPECT_EQ(s.memberId, 0) << "not known before a representation is chosen";
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&s), 20);
    EXPECT_FALSE(DDS_DynamicDataSearch_is_member_required(&s));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_mutable_id(&s), 0x7FFFFFFF);
    EXPECT_EQ(DDS_DynamicDataSearch_get_representation_count(&s), 1);
    EXPECT_EQ(DDS_DynamicDataSearch_choose_representation_of_typeI(&s, &DDS_g_tc_long), nullptr);
    EXPECT_EQ(DDS_DynamicDataSearch_choose_representation_of_typeI(&s, &DDS_g_tc_short), &DDS_g_tc_short);
    EXPECT_EQ(s.memberId, 20);
    EXPECT_FALSE(DDS_DynamicDataSearch_next_representation(&s));
    EXPECT_EQ(s.reprIndex, -1);

    ASSERT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 10));
    EXPECT_EQ(name(&s), "a");
    EXPECT_TRUE(DDS_DynamicDataSearch_is_member_required(&s));
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 11));
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, "b", 10));

    DDS_DynamicDataSearch w = search(tc);
    ASSERT_TRUE(DDS_DynamicDataSearch_first_member(&w));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&w), 10);
    ASSERT_TRUE(DDS_DynamicDataSearch_next_member(&w));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_id(&w), 20);
    EXPECT_FALSE(DDS_DynamicDataSearch_next_member(&w));
}

TEST_F(DynamicDataSearchTest, PrimitiveTypesHaveNoMembers)
{
    DDS_DynamicDataSearch s = search(&DDS_g_tc_long);
    EXPECT_TRUE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 0));
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, "a", 0));
    EXPECT_FALSE(DDS_DynamicDataSearch_find_in_type(&s, nullptr, 1));
    EXPECT_EQ(DDS_DynamicDataSearch_get_member_type(&s), &DDS_g_tc_long);
    EXPECT_FALSE(DDS_DynamicDataSearch_next_member(&s));
    EXPECT_EQ(s.memberIndex, -1);
}

} // namespace
