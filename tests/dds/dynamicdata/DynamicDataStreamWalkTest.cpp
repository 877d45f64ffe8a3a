#include <gtest/gtest.h>

#include <vector>

#include "DynamicDataStreamTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"
#include "dds/dynamicdata/DynamicDataSparse.h"

namespace {

class DynamicDataStreamWalkTest : public DynamicDataTypeCodeFixture {
protected:
    int32_t readLong(DDS_DynamicDataStream &w)
    {
        int32_t v = -1;
        EXPECT_TRUE(DDS_DynamicDataStream_align_to_member(&w));
        EXPECT_TRUE(QELCdrStream_deserializePrimitive(&w.stream, &v, 4, 4));
        return v;
    }
};

TEST_F(DynamicDataStreamWalkTest, GotoUsesAndExtendsThePositionCache)
{
    /* struct { octet a; long b; octet c; long d; long e; long f; } */
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    const char *names[] = {"a", "b", "c", "d", "e", "f"};
    const DDS_TypeCode *types[] = {&DDS_g_tc_octet, &DDS_g_tc_long, &DDS_g_tc_octet,
                                   &DDS_g_tc_long,  &DDS_g_tc_long, &DDS_g_tc_long};
    for (int i = 0; i < 6; ++i)
        tcAdd(tc, names[i], types[i]);
    StoredBytes b;
    b.u8(1).pad(3).u32(2).u8(3).pad(3).u32(4).u32(5).u32(6);
    StoredSample sample(tc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    sample.withPositionCache();
    DDS_DynamicDataStream w = sample.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "c", 0));
    EXPECT_EQ(w.cachedPositionCount, 3);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, nullptr, 5));
    EXPECT_EQ(w.cachedPositionCount, 5) << "jumped to the third, walked two";
    EXPECT_EQ(w.positions[3], 9) << "where c ends, before d's padding";
    EXPECT_EQ(w.positions[4], 16);
    EXPECT_EQ(readLong(w), 5);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "b", 0));
    EXPECT_EQ(readLong(w), 2);
    EXPECT_FALSE(DDS_DynamicDataStream_goto_member(&w, "zz", 0));
    EXPECT_FALSE(DDS_DynamicDataStream_goto_member(&w, nullptr, 7));
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 6);
    DDS_DynamicDataStream_store_cache(&w, &sample.cache);
    EXPECT_EQ(sample.cache.memberCount, 6);
    EXPECT_EQ(sample.cache.positionCount, 5u);
}

TEST_F(DynamicDataStreamWalkTest, MembersStoredOnlyPartlyAreCountedAndNotReached)
{
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "b", &DDS_g_tc_long);
    StoredBytes onlyA;
    onlyA.u8(7);
    StoredSample sample(tc, onlyA.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 1);
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&w));
    EXPECT_EQ(DDS_DynamicDataStream_get_member_length(&w), 1u);
    EXPECT_FALSE(DDS_DynamicDataStream_skip_to_next_member(&w) && DDS_DynamicDataStream_goto_member(&w, "b", 0));
    EXPECT_FALSE(DDS_DynamicDataStream_goto_member(&w, "b", 0));
}

TEST_F(DynamicDataStreamWalkTest, UnionReachesOnlyTheSelectedMember)
{
    DDS_TypeCode *u = keep(tcUnion("U", &DDS_g_tc_long));
    tcAddCase(u, "x", &DDS_g_tc_long, {1, 2});
    tcAddCase(u, "y", &DDS_g_tc_short, {3});
    StoredBytes selectsY;
    selectsY.u32(3).u16(0x55);
    StoredSample y(u, selectsY.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = y.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&w));
    EXPECT_STREQ(DDS_DynamicDataSearch_get_member_name(&w.search), "y");
    EXPECT_FALSE(DDS_DynamicDataStream_next_member(&w)) << "a union stores one member";
    EXPECT_TRUE(DDS_DynamicDataStream_goto_member(&w, "y", 0));
    EXPECT_FALSE(DDS_DynamicDataStream_goto_member(&w, "x", 0));
    StoredBytes selectsNone;
    selectsNone.u32(9);
    StoredSample none(u, selectsNone.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    w = none.walker();
    for (const char *name : {"x", "y"})
        EXPECT_FALSE(DDS_DynamicDataStream_goto_member(&w, name, 0)) << name;
    EXPECT_FALSE(DDS_DynamicDataStream_first_member(&w));
}

TEST_F(DynamicDataStreamWalkTest, DiscriminatorsAreReadAndWrittenByTheirKind)
{
    const struct {
        const DDS_TypeCode *type;
        DDS_Long value;
        std::vector<unsigned char> bytes;
        DDS_Long readBack;
    } cases[] = {
        {&DDS_g_tc_char, -1, {0xFF}, -1},
        {&DDS_g_tc_octet, 255, {0xFF}, 255},
        {&DDS_g_tc_boolean, 1, {0x01}, 1},
        {&DDS_g_tc_short, -2, {0xFE, 0xFF}, -2},
        {&DDS_g_tc_ushort, 0xFFFE, {0xFE, 0xFF}, 0xFFFE},
        {&DDS_g_tc_long, 0x01020304, {4, 3, 2, 1}, 0x01020304},
        {&DDS_g_tc_wchar, 0x41, {0x41, 0, 0, 0}, 0x41},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> storage(8, 0xEE);
        DDS_DynamicDataStream w = walkerOver(storage);
        ASSERT_TRUE(DDS_DynamicDataUtility_serialize_discriminator(&w, c.type, c.value));
        EXPECT_EQ(std::vector<unsigned char>(storage.begin(), storage.begin() + c.bytes.size()), c.bytes);
        EXPECT_EQ(offsetOf(w), (int32_t)c.bytes.size());
        w.stream.currentPosition = w.stream.bufferStart;
        DDS_Long read = 0;
        ASSERT_TRUE(DDS_DynamicDataUtility_deserialize_discriminator(&w, c.type, &read));
        EXPECT_EQ(read, c.readBack);
    }
    std::vector<unsigned char> storage(8);
    DDS_DynamicDataStream w = walkerOver(storage);
    EXPECT_FALSE(DDS_DynamicDataUtility_serialize_discriminator(&w, &DDS_g_tc_double, 1));
    DDS_DynamicDataStream empty;
    memset(&empty, 0, sizeof empty);
    EXPECT_FALSE(DDS_DynamicDataUtility_serialize_discriminator(&empty, &DDS_g_tc_long, 1));
}

TEST_F(DynamicDataStreamWalkTest, SparseEntriesAreWalkedPastFreeOnes)
{
    DDS_TypeCode *tc = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(tc, "a", &DDS_g_tc_long, 1);
    tcAdd(tc, "b", &DDS_g_tc_long, 3);
    StoredBytes section;
    section.entry(0xFFFF, 4).entry(3, 4, 0x33).entry(1, 4, 0x11).u16(0);
    StoredSample sample(tc, section.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    DDS_DynamicDataStream w = sample.walker();
    EXPECT_FALSE(DDS_DynamicDataStream_is_plain_layout(&w)) << "a free entry";
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&w));
    EXPECT_STREQ(DDS_DynamicDataSearch_get_member_name(&w.search), "b");
    EXPECT_EQ(DDS_DynamicDataStream_get_member_length(&w), 4u);
    EXPECT_EQ(w.stream.alignmentOrigin, w.stream.currentPosition) << "the data starts the alignment";
    ASSERT_TRUE(DDS_DynamicDataStream_next_member(&w));
    EXPECT_STREQ(DDS_DynamicDataSearch_get_member_name(&w.search), "a");
    EXPECT_EQ((unsigned char)*w.stream.currentPosition, 0x11);
    EXPECT_FALSE(DDS_DynamicDataStream_next_member(&w));
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "b", 0));
    EXPECT_EQ((unsigned char)*w.stream.currentPosition, 0x33);
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 3) << "free entries count";

    StoredBytes onlyFree;
    onlyFree.entry(0xFFFF, 8).u16(0);
    StoredSample empty(tc, onlyFree.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    w = empty.walker();
    EXPECT_FALSE(DDS_DynamicDataStream_first_member(&w));
}

TEST_F(DynamicDataStreamWalkTest, ParameterSectionIsLookedAtBeforeThePlainOne)
{
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_long);
    tcAdd(tc, "b", &DDS_g_tc_long);
    tcAdd(tc, "c", &DDS_g_tc_long);
    StoredBytes plain;
    plain.u32(10).u32(20);
    StoredBytes params;
    params.u16(3).u16(4).u32(30).u16(0);
    StoredSample sample(tc, plain.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN, &params.bytes);
    DDS_DynamicDataStream w = sample.walker();
    EXPECT_FALSE(DDS_DynamicDataStream_is_plain_layout(&w));
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 3);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "c", 0));
    EXPECT_EQ(readLong(w), 30);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "b", 0));
    EXPECT_EQ(readLong(w), 20);
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&w));
    EXPECT_EQ(readLong(w), 10);
}

TEST_F(DynamicDataStreamWalkTest, NestedMembersAreEnteredAndLeft)
{
    DDS_TypeCode *inner = keep(tcStruct("In", DDS_FINAL_EXTENSIBILITY));
    tcAdd(inner, "x", &DDS_g_tc_short);
    tcAdd(inner, "y", &DDS_g_tc_long);
    DDS_TypeCode *seq = keep(tcSequence(tcClone(&DDS_g_tc_long), 5));
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "in", inner);
    tcAdd(tc, "s", seq);
    tcAdd(tc, "z", &DDS_g_tc_long);
    StoredBytes b;
    b.u8(1).pad(1).u16(2).u32(3).u32(2).u32(40).u32(41).u32(9);
    StoredSample sample(tc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "in", 0));
    DDS_DynamicDataStreamState state;
    ASSERT_TRUE(DDS_DynamicDataStream_enter_member(&w, &state));
    EXPECT_TRUE(w.view);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "y", 0));
    EXPECT_EQ(readLong(w), 3);
    DDS_DynamicDataStream_leave_member(&w, &state);
    EXPECT_FALSE(w.view);
    EXPECT_STREQ(DDS_DynamicDataSearch_get_member_name(&w.search), "in");
    ASSERT_TRUE(DDS_DynamicDataStream_next_member(&w));
    ASSERT_TRUE(DDS_DynamicDataStream_enter_member(&w, &state));
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&w));
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 2);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, nullptr, 2));
    EXPECT_EQ(readLong(w), 41);
    EXPECT_FALSE(DDS_DynamicDataStream_next_member(&w) && DDS_DynamicDataStream_next_member(&w));
    DDS_DynamicDataStream_leave_member(&w, &state);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "z", 0));
    EXPECT_EQ(readLong(w), 9);
}

} // namespace
