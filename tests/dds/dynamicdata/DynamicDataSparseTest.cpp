#include <gtest/gtest.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "DynamicDataSkipTestSupport.h"
#include "dds/dynamicdata/DynamicDataSparse.h"

namespace {

uint16_t at16(const std::vector<unsigned char> &b, size_t offset)
{
    return (uint16_t)(b[offset] | (b[offset + 1] << 8));
}

TEST(DynamicDataSparse, EntriesAreFoundInAnyOrder)
{
    StoredBytes section;
    section.entry(3, 8).entry(1, 4, 0x11).u16(0);
    const struct {
        uint32_t id;
        bool found;
        int32_t position;
        uint16_t length;
    } cases[] = {{3, true, 0, 8}, {1, true, 12, 4}, {0x10001, true, 12, 4}, {2, false, 20, 0}};
    for (const auto &c : cases) {
        DDS_DynamicDataStream s = walkerOver(section.bytes);
        uint16_t length = 0;
        int32_t position = -1;
        EXPECT_EQ(DDS_DynamicDataStream_find_sparse_entry(&s, c.id, &length, &position) != 0, c.found) << c.id;
        EXPECT_EQ(position, c.position) << c.id;
        if (c.found) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(offsetOf(s), c.position + 4) << "at the data";
        }
    }
    DDS_DynamicDataStream s = walkerOver(section.bytes);
    int32_t position = 0;
    ASSERT_TRUE(DDS_DynamicDataStream_find_sparse_entry(&s, 1, nullptr, &position));
    EXPECT_EQ(offsetOf(s), 14) << "after the id without a length";
}

TEST(DynamicDataSparse, CountSkipAndHighestId)
{
    StoredBytes section;
    section.entry(3, 4).entry(0xFFFF, 8).entry(9, 0).entry(5, 4).u16(0).pad(2);
    DDS_DynamicDataStream s = walkerOver(section.bytes);
    EXPECT_EQ(DDS_DynamicDataUtility_count_sparse_membersI(&s), 4u);
    EXPECT_EQ(DDS_DynamicDataStream_max_sparse_member_idI(&s), 9u);
    EXPECT_EQ(offsetOf(s), 0);
    ASSERT_TRUE(DDS_DynamicDataStream_skip_sparse_typeI(&s));
    EXPECT_EQ(offsetOf(s), 34);
    EXPECT_EQ(DDS_DynamicDataUtility_count_sparse_membersI(nullptr), 0u);
    StoredBytes onlyFree;
    onlyFree.entry(0xFFFF, 4).u16(0);
    s = walkerOver(onlyFree.bytes);
    EXPECT_EQ(DDS_DynamicDataStream_max_sparse_member_idI(&s), 0u);
}

TEST(DynamicDataSparse, InconsistentSectionsFailWithAWarning)
{
    const std::vector<std::vector<unsigned char>> broken = {
        StoredBytes().entry(3, 4).bytes,           /* no end marker */
        StoredBytes().u16(3).u16(40).pad(4).bytes, /* length past the end */
        StoredBytes().entry(3, 4).u8(0).bytes,     /* half an id */
    };
    for (std::vector<unsigned char> bytes : broken) {
        TypeCodeLogCapture log;
        DDS_DynamicDataStream s = walkerOver(bytes);
        EXPECT_FALSE(DDS_DynamicDataStream_skip_sparse_typeI(&s));
        EXPECT_TRUE(log.contains("internal error trying to walk sparse type -- inconsistent?\n"));
        int32_t position = 0;
        s = walkerOver(bytes);
        EXPECT_FALSE(DDS_DynamicDataStream_find_sparse_entry(&s, 7, nullptr, &position));
        EXPECT_LE(offsetOf(s), (int32_t)bytes.size());
    }
}

TEST(DynamicDataSparse, HeadersAreWrittenAndRewrittenInPlace)
{
    std::vector<unsigned char> bytes(12, 0xAA);
    DDS_DynamicDataStream s = walkerOver(bytes);
    s.stream.currentPosition += 1;
    ASSERT_TRUE(DDS_DynamicDataStream_write_sparse_header(&s, 0x10007, 8));
    EXPECT_EQ(offsetOf(s), 8);
    EXPECT_EQ(at16(bytes, 4), 7);
    EXPECT_EQ(at16(bytes, 6), 8);
    ASSERT_TRUE(DDS_DynamicDataStream_rewrite_sparse_length(&s, 4));
    EXPECT_EQ(at16(bytes, 6), 4);
    s.stream.currentPosition = s.stream.bufferStart + 8;
    ASSERT_TRUE(DDS_DynamicDataStream_rewrite_sparse_header(&s, 2, 12));
    EXPECT_EQ(at16(bytes, 4), 2);
    EXPECT_EQ(at16(bytes, 6), 12);
    s.stream.currentPosition = s.stream.bufferStart + 8;
    ASSERT_TRUE(DDS_DynamicDataStream_mark_sparse_entry_free(&s));
    EXPECT_EQ(at16(bytes, 4), 0xFFFF);
    EXPECT_EQ(at16(bytes, 6), 12) << "length kept";
    s.stream.currentPosition = s.stream.bufferStart + 9;
    EXPECT_FALSE(DDS_DynamicDataStream_write_sparse_header(&s, 1, 0)) << "no room";
}

TEST(DynamicDataSparse, FreeRunsAddUpFollowingFreeEntries)
{
    StoredBytes section;
    section.entry(0xFFFF, 4).entry(0xFFFF, 12).entry(6, 4).u16(0);
    DDS_DynamicDataStream s = walkerOver(section.bytes);
    s.stream.currentPosition += 4;
    EXPECT_EQ(DDS_DynamicDataStream_sparse_free_run_length(&s, 4), 20);
    EXPECT_EQ(offsetOf(s), 4);
    s.stream.currentPosition = s.stream.bufferStart + 12;
    EXPECT_EQ(DDS_DynamicDataStream_sparse_free_run_length(&s, 12), 12);
}

TEST(DynamicDataSparse, FreeSpaceSearchTakesTheFirstRunLongEnough)
{
    const struct {
        uint16_t needed;
        bool found;
        int32_t header;  /* where the stream is left */
        int32_t splitAt; /* -1: no free entry written */
        uint16_t splitLength;
    } cases[] = {{12, true, 0, 16, 4}, {20, true, 0, -1, 0},  {18, true, 0, -1, 0},
                 {4, true, 0, -1, 0},  {24, true, 32, -1, 0}, {28, false, 0, -1, 0}};
    for (const auto &c : cases) {
        StoredBytes section;
        section.entry(0xFFFF, 4).entry(0xFFFF, 12).entry(6, 4).entry(0xFFFF, 24).u16(0);
        std::vector<unsigned char> before = section.bytes;
        DDS_DynamicDataStream s = walkerOver(section.bytes);
        EXPECT_EQ(DDS_DynamicDataStream_find_sparse_free_space(&s, c.needed) != 0, c.found) << c.needed;
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(offsetOf(s), c.header) << c.needed;
        if (c.splitAt >= 0) {
            EXPECT_EQ(at16(section.bytes, c.splitAt), 0xFFFF);
            EXPECT_EQ(at16(section.bytes, c.splitAt + 2), c.splitLength);
        } else {
            EXPECT_EQ(section.bytes, before) << c.needed;
        }
    }
}

TEST(DynamicDataSparse, RemainderSplitNeedsFourBytes)
{
    std::vector<unsigned char> bytes(16, 0xAA);
    DDS_DynamicDataStream s = walkerOver(bytes);
    ASSERT_TRUE(DDS_DynamicDataStream_split_sparse_remainder(&s, 4, 3));
    EXPECT_EQ(bytes, std::vector<unsigned char>(16, 0xAA));
    ASSERT_TRUE(DDS_DynamicDataStream_split_sparse_remainder(&s, 4, 8));
    EXPECT_EQ(at16(bytes, 4), 0xFFFF);
    EXPECT_EQ(at16(bytes, 6), 4);
    EXPECT_EQ(offsetOf(s), 0);
    EXPECT_FALSE(DDS_DynamicDataStream_split_sparse_remainder(&s, 14, 8)) << "header past the end";
}

TEST(DynamicDataSparse, SparseTypeValueIsSkippedAsAWholeSection)
{
    DDS_TypeCode *tc = tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE);
    StoredBytes stored;
    stored.u8(1).pad(3).entry(2, 4).u16(0).u8(0xEE);
    DDS_DynamicDataStream s = walkerOver(stored.bytes);
    s.stream.currentPosition += 1;
    EXPECT_TRUE(DDS_DynamicDataUtility_skip_compact_type(&s, tc));
    EXPECT_EQ(offsetOf(s), 14);
    tcDelete(tc);
}

} // namespace
