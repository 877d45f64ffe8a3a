#include <gtest/gtest.h>

#include <vector>

#include "DynamicDataStreamTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"
#include "dds/dynamicdata/DynamicData1Log.h"

namespace {

using Bytes = std::vector<unsigned char>;

class DynamicDataStreamSizeCopyTest : public DynamicDataTypeCodeFixture {
protected:
    DDS_TypeCode *octetLong(DDS_ExtensibilityKind extensibility = DDS_FINAL_EXTENSIBILITY)
    {
        DDS_TypeCode *tc = keep(tcStruct("S", extensibility));
        tcAdd(tc, "a", &DDS_g_tc_octet);
        tcAdd(tc, "b", &DDS_g_tc_long);
        return tc;
    }
};

TEST_F(DynamicDataStreamSizeCopyTest, WholeValueSizes)
{
    DDS_TypeCode *tc = octetLong();
    StoredBytes b;
    b.u8(1).pad(3).u32(2);
    StoredSample sample(tc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    const struct {
        DDS_Long alignment;
        DDS_Boolean headers;
        uint32_t size;
    } cases[] = {{-1, DDS_BOOLEAN_FALSE, 8}, {0, DDS_BOOLEAN_FALSE, 8}, {1, DDS_BOOLEAN_FALSE, 7}};
    for (const auto &c : cases)
        EXPECT_EQ(DDS_DynamicDataStream_get_serialized_size_with_align(&w, DDS_BOOLEAN_TRUE, c.alignment, c.headers),
                  c.size)
            << c.alignment;

    /* mutable {octet a; long b}: two 4-byte headers, data sized from their own start, the list end */
    DDS_TypeCode *mutableTc = octetLong(DDS_MUTABLE_EXTENSIBILITY);
    StoredSample mutableSample(mutableTc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    w = mutableSample.walker();
    EXPECT_EQ(DDS_DynamicDataStream_get_serialized_size_with_align(&w, DDS_BOOLEAN_TRUE, 0, DDS_BOOLEAN_TRUE),
              4u + 1u + 3u + 4u + 4u + 4u);
}

TEST_F(DynamicDataStreamSizeCopyTest, MemberSizesByKind)
{
    DDS_TypeCode *wide = keep(tcString(10, DDS_TK_WSTRING));
    DDS_TypeCode *seq = keep(tcSequence(tcClone(&DDS_g_tc_short), 4));
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "w", wide);
    tcAdd(tc, "s", seq);
    tcAdd(tc, "d", &DDS_g_tc_double);
    StoredBytes b;
    b.u32(4).u32('a').u32('b').u32('c').u32(0); /* 3 wide characters and the terminator */
    b.u32(3).u16(1).u16(2).u16(3).pad(2).pad(4).u32(0).u32(0);
    StoredSample sample(tc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    const struct {
        const char *member;
        uint32_t from;
        uint32_t size;
    } cases[] = {{"w", 0, 20}, {"w", 2, 22}, {"s", 0, 10}, {"s", 5, 13}, {"d", 0, 8}, {"d", 1, 15}};
    for (const auto &c : cases) {
        ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, c.member, 0)) << c.member;
        uint32_t size = c.from;
        ASSERT_TRUE(DDS_DynamicDataStream_get_size_member(&w, &size, DDS_BOOLEAN_FALSE)) << c.member;
        EXPECT_EQ(size - c.from, c.size) << c.member << " from " << c.from << ", its alignment included";
    }
}

TEST_F(DynamicDataStreamSizeCopyTest, StoredSparseValueIsCopiedAsEntries)
{
    DDS_TypeCode *sp = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(sp, "x", &DDS_g_tc_short, 5);
    tcAdd(sp, "y", &DDS_g_tc_long, 6);
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "sp", sp);
    StoredBytes b;
    b.u8(9).pad(3).u16(6).u16(4).u32(77).u16(0xFFFF).u16(0).u16(5).u16(4).u16(0x1234).pad(2).u16(0);
    StoredSample sample(tc, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "sp", 0));
    OutputBytes out(64);
    ASSERT_TRUE(DDS_DynamicDataStream_reserialize_from_member(&out.stream, &w, DDS_BOOLEAN_FALSE));
    Bytes expected = StoredBytes().u16(6).u16(4).u32(77).u16(5).u16(4).u16(0x1234).pad(2).u16(0).bytes;
    EXPECT_EQ(out.written(), expected) << "free entry dropped, a 16-bit 0 at the end";
    EXPECT_EQ(offsetOf(w), (int32_t)b.bytes.size());
}

TEST_F(DynamicDataStreamSizeCopyTest, CopiesOutAndInSwapBytesAndHonourKeys)
{
    DDS_TypeCode *str = keep(tcString(8));
    DDS_TypeCode *tc = keep(tcStruct("K", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "id", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(tc, "name", str);
    tcAdd(tc, "v", &DDS_g_tc_short);
    DDS_TypeCode *outer = keep(tcStruct("O", DDS_FINAL_EXTENSIBILITY));
    tcAdd(outer, "k", tc);
    StoredBytes b;
    b.u32(0x01020304).u32(3).u8('h').u8('i').u8(0).pad(1).u16(0x0506);
    StoredSample sample(outer, b.bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();

    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "k", 0));
    OutputBytes big(32);
    QELCdrStream_setEndianness(&big.stream, 0);
    ASSERT_TRUE(DDS_DynamicDataStream_reserialize_from_member(&big.stream, &w, DDS_BOOLEAN_FALSE));
    Bytes bigEndian = {1, 2, 3, 4, 0, 0, 0, 3, 'h', 'i', 0, 0xEE, 5, 6}; /* padding left as it was */
    EXPECT_EQ(big.written(), bigEndian);

    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "k", 0));
    OutputBytes key(32);
    ASSERT_TRUE(DDS_DynamicDataStream_reserialize_from_member(&key.stream, &w, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(key.written(), (Bytes{4, 3, 2, 1})) << "only the key";
    EXPECT_EQ(offsetOf(w), (int32_t)b.bytes.size()) << "the rest passed over";

    /* Back in from the big-endian copy, key only: the rest takes defaults. */
    StoredSample target(outer, Bytes(16, 0xAA), DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream t = target.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_first_member(&t));
    QELCdrStream in = big.stream;
    in.currentPosition = in.bufferStart;
    ASSERT_TRUE(DDS_DynamicDataStream_reserialize_to_member(&t, &in, DDS_BOOLEAN_TRUE));
    Bytes defaults = StoredBytes().u32(0x01020304).u32(1).u8(0).u8(0xAA).u16(0).bytes;
    EXPECT_EQ(Bytes(target.buffer.storage, target.buffer.storage + defaults.size()), defaults);
}

TEST_F(DynamicDataStreamSizeCopyTest, DefaultsByKind)
{
    DDS_TypeCode *e = keep(tcEnum("E", {{"A", 7}, {"B", 9}}));
    DDS_TypeCode *u = keep(tcUnion("U", &DDS_g_tc_short));
    tcAddCase(u, "x", &DDS_g_tc_long, {4});
    DDS_TypeCode *sp = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(sp, "x", &DDS_g_tc_long, 3);
    DDS_TypeCode *arr = keep(tcArray({2}, tcClone(&DDS_g_tc_short)));
    const struct {
        const DDS_TypeCode *type;
        uint32_t from;
        Bytes written;
    } cases[] = {
        {&DDS_g_tc_octet, 0, {0}},
        {&DDS_g_tc_long, 1, {0xEE, 0xEE, 0xEE, 0, 0, 0, 0}},
        {&DDS_g_tc_longdouble, 0, Bytes(16, 0)},
        {&DDS_g_tc_wchar, 0, {0, 0, 0, 0}},
        {e, 0, {7, 0, 0, 0}},
        {keep(tcString(5)), 0, {1, 0, 0, 0, 0}},
        {keep(tcString(5, DDS_TK_WSTRING)), 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {keep(tcSequence(tcClone(&DDS_g_tc_long), 3)), 0, {0, 0, 0, 0}},
        {arr, 0, {0, 0, 0, 0}},
        {u, 0, {4, 0, 0xEE, 0xEE, 0, 0, 0, 0}},
        {sp, 2, {0xEE, 0xEE, 0, 0}},
    };
    for (const auto &c : cases) {
        OutputBytes out(32);
        out.stream.currentPosition += c.from;
        ASSERT_TRUE(DDS_DynamicDataUtility_zero_type(&out.stream, c.type));
        Bytes written(out.bytes.begin() + c.from,
                      out.bytes.begin() + (out.stream.currentPosition - out.stream.bufferStart));
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(DynamicDataStreamSizeCopyTest, MissingMembersGetDefaultsAppended)
{
    DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
    tcAdd(tc, "a", &DDS_g_tc_octet);
    tcAdd(tc, "b", &DDS_g_tc_long);
    tcAdd(tc, "c", &DDS_g_tc_short);
    StoredSample sample(tc, Bytes{0x11}, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    EXPECT_EQ(DDS_DynamicDataStream_append_default_members_upto(&w, 2), DDS_RETCODE_OK);
    EXPECT_EQ(sample.stored(), (Bytes{0x11, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(DDS_DynamicDataStream_append_default_members(&w));
    EXPECT_EQ(sample.stored(), (Bytes{0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DDS_DynamicDataStream_get_stored_member_count(&w), 3);
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "c", 0));

    /* Behind a parameter section the defaults become entries. */
    StoredBytes params;
    params.u16(2).u16(4).u32(5);
    StoredSample split(tc, Bytes{0x11}, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN, &params.bytes);
    w = split.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_append_default_members(&w));
    EXPECT_EQ(split.stored(), StoredBytes().u8(0x11).pad(3).u16(2).u16(4).u32(5).u16(3).u16(4).u16(0).pad(2).bytes);
    w = split.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_goto_member(&w, "c", 0));
    EXPECT_EQ(DDS_DynamicDataStream_get_member_length(&w), 4u);
}

TEST_F(DynamicDataStreamSizeCopyTest, DefaultSparseEntriesRespectTheEntryLimit)
{
    DDS_TypeCode *big = keep(tcArray({65536}, tcClone(&DDS_g_tc_octet)));
    DDS_TypeCode *sp = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(sp, "k", &DDS_g_tc_long, 4, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(sp, "big", big, 8);
    StoredSample sample(sp, Bytes{}, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    DDS_DynamicDataStream w = sample.walker();
    ASSERT_TRUE(DDS_DynamicDataStream_assert_default_sparse_members(&w, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(sample.stored(), StoredBytes().u16(4).u16(4).u32(0).bytes);
    ASSERT_TRUE(DDS_DynamicDataStream_assert_default_sparse_members(&w, DDS_BOOLEAN_TRUE)) << "present already";
    EXPECT_EQ(sample.stored().size(), 8u);
    TypeCodeLogCapture log;
    EXPECT_FALSE(DDS_DynamicDataStream_sparse_section_zero_upto(1, &w, 1));
    EXPECT_TRUE(log.contains("!sparsely stored member exceeds 65535 bytes\n"));
    EXPECT_EQ(sample.stored().size(), 8u) << "nothing added";
}

} // namespace
