#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "DynamicDataSkipTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"

namespace {

class DynamicDataSkipTest : public DynamicDataTypeCodeFixture {
protected:
    /* struct S { octet a; long b; } */
    DDS_TypeCode *octetLong()
    {
        DDS_TypeCode *tc = keep(tcStruct("S"));
        tcAdd(tc, "a", &DDS_g_tc_octet);
        tcAdd(tc, "b", &DDS_g_tc_long);
        return tc;
    }
};

TEST_F(DynamicDataSkipTest, StructIsPassedWithItsPadding)
{
    DDS_TypeCode *tc = octetLong();
    StoredBytes full;
    full.u8(1).pad(3).u32(42);
    DDS_DynamicDataStream s = walkerOver(full.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_get_compact_value_size(&s, tc), 8u);
    EXPECT_EQ(offsetOf(s), 0) << "value size keeps the position";
    ASSERT_TRUE(DDS_DynamicDataUtility_skip_compact_type(&s, tc));
    EXPECT_EQ(offsetOf(s), 8);
    s = walkerOver(full.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_compact_members(&s, tc), 2u);
}

TEST_F(DynamicDataSkipTest, PartlyStoredValueFailsSilentlyAndCountsWhatIsThere)
{
    DDS_TypeCode *tc = octetLong();
    StoredBytes part;
    part.u8(1);
    TypeCodeLogCapture log;
    DDS_DynamicDataStream s = walkerOver(part.bytes);
    EXPECT_FALSE(DDS_DynamicDataUtility_skip_compact_type(&s, tc));
    EXPECT_EQ(log.output(), "");
    s = walkerOver(part.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_compact_members(&s, tc), 1u);
    EXPECT_EQ(DDS_DynamicDataUtility_get_compact_value_size(&s, tc), 0u);
}

TEST_F(DynamicDataSkipTest, SkippedSizesByKind)
{
    DDS_TypeCode *text = keep(tcString(10));
    DDS_TypeCode *octetDouble = keep(tcStruct("OD"));
    tcAdd(octetDouble, "o", &DDS_g_tc_octet);
    tcAdd(octetDouble, "d", &DDS_g_tc_double);
    DDS_TypeCode *shorts = keep(tcArray({3}, tcClone(&DDS_g_tc_short)));
    DDS_TypeCode *aliasOfStruct = keep(tcAlias("A", tcClone(octetLong())));
    DDS_TypeCode *structSeq = keep(tcSequence(tcClone(octetLong()), 5));
    DDS_TypeCode *textSeq = keep(tcSequence(tcString(4), 5));
    struct Case {
        const char *what;
        DDS_TypeCode *type;
        StoredBytes stored;
        int32_t passed; /* -1: fails */
    };
    std::vector<Case> cases;
    cases.push_back({"string", text, StoredBytes().u32(3).u8('h').u8('i').u8(0).u8(0xEE), 7});
    cases.push_back({"string over bound", text, StoredBytes().u32(12).pad(12), -1});
    cases.push_back({"octet then double", octetDouble, StoredBytes().u8(1).pad(7).pad(8), 16});
    cases.push_back({"short array", shorts, StoredBytes().u16(1).u16(2).u16(3).u16(0xEEEE), 6});
    cases.push_back({"alias", aliasOfStruct, StoredBytes().u8(1).pad(3).u32(2), 8});
    cases.push_back({"struct sequence", structSeq, StoredBytes().u32(2).u8(1).pad(3).u32(2).u8(3).pad(3).u32(4), 20});
    cases.push_back({"string sequence", textSeq, StoredBytes().u32(2).u32(2).u8('a').u8(0).pad(2).u32(1).u8(0), 17});
    cases.push_back({"sequence over stream", structSeq, StoredBytes().u32(2).u8(1).pad(3).u32(2), -1});
    TypeCodeLogCapture quiet;
    for (Case &c : cases) {
        DDS_DynamicDataStream s = walkerOver(c.stored.bytes);
        bool ok = DDS_DynamicDataUtility_skip_compact_type(&s, c.type);
        EXPECT_EQ(ok, c.passed >= 0) << c.what;
        if (ok && c.passed >= 0) {
            EXPECT_EQ(offsetOf(s), c.passed) << c.what;
        }
    }
}

TEST_F(DynamicDataSkipTest, FailureWithBytesLeftIsLogged)
{
    DDS_TypeCode *tc = keep(tcStruct("T"));
    DDS_TypeCode *text = tcString(4);
    tcAdd(tc, "name", text);
    tcDelete(text);
    StoredBytes stored;
    stored.u32(9).pad(9);
    TypeCodeLogCapture log;
    DDS_DynamicDataStream s = walkerOver(stored.bytes);
    EXPECT_FALSE(DDS_DynamicDataUtility_skip_compact_type(&s, tc));
    EXPECT_TRUE(log.contains("stream error trying to access string\n"));
    EXPECT_TRUE(log.contains("stream error trying to access member name in type T\n"));
}

TEST_F(DynamicDataSkipTest, UnionWithUnknownDiscriminatorPassesOnlyIt)
{
    DDS_TypeCode *u = keep(tcUnion("U", &DDS_g_tc_long));
    tcAddCase(u, "a", &DDS_g_tc_double, {1});
    u->defaultIndex = -1;
    StoredBytes stored;
    stored.u32(7).pad(8);
    TypeCodeLogCapture log;
    DDS_DynamicDataStream s = walkerOver(stored.bytes);
    EXPECT_TRUE(DDS_DynamicDataUtility_skip_compact_type(&s, u));
    EXPECT_EQ(offsetOf(s), 4);
    EXPECT_TRUE(log.contains("WARNING: unknown union discriminator 7\n"));
    s = walkerOver(stored.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_compact_members(&s, u), 0u);
    StoredBytes selected;
    selected.u32(1).pad(4).pad(8);
    s = walkerOver(selected.bytes);
    EXPECT_TRUE(DDS_DynamicDataUtility_skip_compact_type(&s, u));
    EXPECT_EQ(offsetOf(s), 16);
}

TEST_F(DynamicDataSkipTest, SequenceCountStopsWhereTheStoredElementsEnd)
{
    DDS_TypeCode *seq = keep(tcSequence(tcClone(&DDS_g_tc_long), 10));
    StoredBytes stored;
    stored.u32(10).u32(1).u32(2).u32(3);
    DDS_DynamicDataStream s = walkerOver(stored.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_compact_members(&s, seq), 3u);
    StoredBytes few;
    few.u32(2).u32(1).u32(2).u32(3);
    s = walkerOver(few.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_compact_members(&s, seq), 2u) << "no more than the stored length";
}

TEST_F(DynamicDataSkipTest, DiscriminatorsAreReadByKind)
{
    DDS_TypeCode *e = keep(tcEnum("E", {{"x", 0}, {"y", 5}}));
    const struct {
        const DDS_TypeCode *type;
        StoredBytes stored;
        bool ok;
        DDS_Long value;
    } cases[] = {
        {&DDS_g_tc_short, StoredBytes().u16(0xFFFE), true, -2},
        {&DDS_g_tc_ushort, StoredBytes().u16(0xFFFE), true, 0xFFFE},
        {&DDS_g_tc_long, StoredBytes().u32(0xFFFFFFF0u), true, -16},
        {&DDS_g_tc_octet, StoredBytes().u8(0xF0), true, 0xF0},
        {&DDS_g_tc_char, StoredBytes().u8(0xF0), true, -16},
        {&DDS_g_tc_wchar, StoredBytes().u32(0x12345), true, 0x2345},
        {e, StoredBytes().u32(5), true, 5},
        {&DDS_g_tc_double, StoredBytes().pad(8), false, 0},
        {&DDS_g_tc_long, StoredBytes().u16(1), false, 0},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> bytes = c.stored.bytes;
        DDS_DynamicDataStream s = walkerOver(bytes);
        DDS_Long value = 0;
        EXPECT_EQ(DDS_DynamicDataUtility_deserialize_discriminator(&s, c.type, &value) != 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

} // namespace
