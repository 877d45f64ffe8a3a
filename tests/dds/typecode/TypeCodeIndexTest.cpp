#include <gtest/gtest.h>

#include "TypeCodeTestSupport.h"

namespace {

DDS_TypeCode *rebuilt(DDS_TypeCode *tc)
{
    DDS_IndexedTypeCode *indexed = reinterpret_cast<DDS_IndexedTypeCode *>(tc);
    DDS_TypeCodeIndex_delete(indexed->index);
    indexed->index = DDS_TypeCodeIndex_new(tc);
    return tc;
}

template <typename Entry>
std::vector<std::pair<int32_t, int32_t>> pairs(const Entry *table, int32_t count)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < count; ++i)
        out.emplace_back(reinterpret_cast<const int32_t *>(&table[i])[0], table[i].index);
    return out;
}

TEST(TypeCodeIndex, UnionValueTableLeavesOutTheDefaultMember)
{
    DDS_TypeCode *tc = tcUnion("U", &DDS_g_tc_long, true);
    tcAddCase(tc, "a", &DDS_g_tc_long, {1, 2});
    tcAddCase(tc, "b", &DDS_g_tc_short, {3});
    tcAddCase(tc, "c", &DDS_g_tc_octet, {4});
    tc->defaultIndex = 2;
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(rebuilt(tc));
    ASSERT_NE(nullptr, index);
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ((P{{1, 0}, {2, 0}, {3, 1}}), pairs(index->values, index->valueCount));
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_value(index, 4));
    EXPECT_EQ(1, DDS_TypeCodeIndex_find_by_value(index, 3));
    EXPECT_EQ(nullptr, index->memberIds);
    tcDelete(tc);
}

TEST(TypeCodeIndex, EnumOrdinalsAreSortedSigned)
{
    DDS_TypeCode *tc = tcEnum("E", {{"five", 5}, {"minus", -3}, {"seven", 7}}, true);
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    ASSERT_NE(nullptr, index);
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ((P{{-3, 1}, {5, 0}, {7, 2}}), pairs(index->values, index->valueCount));
    tcDelete(tc);
}

TEST(TypeCodeIndex, SparseTableHoldsEveryRepresentationId)
{
    DDS_TypeCode *tc = tcStruct("P", DDS_EXTENSIBLE_EXTENSIBILITY, true, DDS_TK_SPARSE);
    tcAdd(tc, "a", &DDS_g_tc_long, 10);
    tcAdd(tc, "b", &DDS_g_tc_long, 20);
    DDS_TypeCode_Member *b = &tc->members[1];
    QELOsapiHeap_allocateArray(&b->representations, 3, DDS_TypeCode_Representation);
    for (int k = 0; k < 3; ++k) {
        b->representations[k] = {20 + k, 0, -1, &DDS_g_tc_long};
    }
    b->representationCount = 3;
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(rebuilt(tc));
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(4, index->valueCount);
    EXPECT_EQ(1, DDS_TypeCodeIndex_find_by_value(index, 22));
    DDS_Long representation = -1;
    EXPECT_EQ(1, DDS_TypeCode_find_member_by_id(tc, &representation, 21, nullptr));
    EXPECT_EQ(1, representation);
    tcDelete(tc);
}

TEST(TypeCodeIndex, MutableStructHasSortedMemberIds)
{
    DDS_TypeCode *tc = tcStruct("M", DDS_MUTABLE_EXTENSIBILITY, true);
    tcAdd(tc, "x", &DDS_g_tc_long, 10);
    tcAdd(tc, "y", &DDS_g_tc_long, 2);
    tcAdd(tc, "z", &DDS_g_tc_long, 7);
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    ASSERT_NE(nullptr, index);
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ((P{{2, 1}, {7, 2}, {10, 0}}), pairs(index->memberIds, index->memberIdCount));
    EXPECT_EQ(0, index->valueCount);
    EXPECT_EQ(2, DDS_TypeCode_index_find_member_by_member_id(tc, 7));
    tcDelete(tc);
}

TEST(TypeCodeIndex, FinalStructHasOnlyNames)
{
    DDS_TypeCode *tc = tcStruct("F", DDS_FINAL_EXTENSIBILITY, true);
    tcAdd(tc, "x", &DDS_g_tc_long, 3);
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(nullptr, index->values);
    EXPECT_EQ(nullptr, index->memberIds);
    for (DDS_Long key : {0, 3, -1, INT32_MAX}) {
        EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_value(index, key));
        EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_member_id(index, key));
    }
    EXPECT_EQ(-1, DDS_TypeCode_index_find_member_by_member_id(tc, 3));
    tcDelete(tc);
}

TEST(TypeCodeIndex, KeysAtBothEndsOfTheRangeAreFound)
{
    DDS_TypeCode *tc = tcEnum("E", {{"max", INT32_MAX}, {"zero", 0}, {"min", INT32_MIN}}, true);
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    EXPECT_EQ(0, DDS_TypeCodeIndex_find_by_value(index, INT32_MAX));
    EXPECT_EQ(2, DDS_TypeCodeIndex_find_by_value(index, INT32_MIN));
    EXPECT_EQ(1, DDS_TypeCodeIndex_find_by_value(index, 0));
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_value(index, 1));
    tcDelete(tc);
}

TEST(TypeCodeIndex, NamesSortByUnsignedBytes)
{
    DDS_TypeCode *tc = tcStruct("N", DDS_FINAL_EXTENSIBILITY, true);
    const char *names[] = {"a", "B", "ab", "\xC3\xA9t\xC3\xA9", "A"};
    for (const char *name : names)
        tcAdd(tc, name, &DDS_g_tc_long);
    const DDS_TypeCodeIndex *index = DDS_TypeCode_get_indexI(tc);
    ASSERT_EQ(5, index->nameCount);
    const char *sorted[] = {"A", "B", "a", "ab", "\xC3\xA9t\xC3\xA9"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(sorted[i], index->names[i].name);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i, DDS_TypeCodeIndex_find_by_name(index, names[i]));
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_name(index, "b"));
    EXPECT_EQ(-1, DDS_TypeCodeIndex_find_by_name(nullptr, "a"));
    tcDelete(tc);
}

TEST(TypeCodeIndex, BuildsFromTheSerializedForm)
{
    DDS_TypeCode *tc = tcEnum("E", {{"one", 1}, {"two", 2}});
    for (uint8_t little : {1, 0}) {
        SerializedTC serialized(tc, little);
        DDS_TypeCodeIndex *index = DDS_TypeCodeIndex_new(serialized.get());
        ASSERT_NE(nullptr, index);
        EXPECT_EQ(1, DDS_TypeCodeIndex_find_by_name(index, "two"));
        EXPECT_EQ(0, DDS_TypeCodeIndex_find_by_value(index, 1));
        DDS_TypeCodeIndex_delete(index);
    }
    EXPECT_EQ(nullptr, DDS_TypeCodeIndex_new(nullptr));
    EXPECT_EQ(nullptr, DDS_TypeCodeIndex_new(&DDS_g_tc_long));
    DDS_TypeCodeIndex_delete(nullptr);
    tcDelete(tc);
}

TEST(TypeCodeMemberCopy, LabelsAreOwnedAndStaticTypesShared)
{
    DDS_TypeCode *tc = tcUnion("U", &DDS_g_tc_long);
    DDS_TypeCode *element = tcString(8);
    tcAddCase(tc, "a", &DDS_g_tc_long, {1, 2, 3});
    tcAddCase(tc, "s", element, {4});
    DDS_TypeCode_Member copies[2];
    for (int i = 0; i < 2; ++i) {
        DDS_TCError ex = -1;
        DDS_TypeCodeMember_initialize(&copies[i]);
        ASSERT_TRUE(DDS_TypeCodeMember_copyI(tcFactory(), &copies[i], &tc->members[i], &ex));
        EXPECT_EQ(0, ex);
        EXPECT_STREQ(tc->members[i].name, copies[i].name);
        EXPECT_NE(tc->members[i].name, copies[i].name);
    }
    EXPECT_EQ(3u, copies[0].labelCount);
    ASSERT_NE(nullptr, copies[0].labels);
    EXPECT_NE(tc->members[0].labels, copies[0].labels);
    EXPECT_EQ(3, copies[0].labels[2]);
    EXPECT_EQ(&DDS_g_tc_long, copies[0].type);
    EXPECT_NE(tc->members[1].type, copies[1].type);
    EXPECT_EQ(8u, copies[1].type->length);
    EXPECT_EQ(4, copies[1].label);
    for (auto &copy : copies)
        DDS_TypeCodeMember_finalizeI(tcFactory(), &copy);
    EXPECT_EQ(nullptr, copies[1].type);
    tcDelete(tc);
    tcDelete(element);
}

} // namespace
