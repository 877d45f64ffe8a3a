#include <gtest/gtest.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "DynamicDataSkipTestSupport.h"
#include "dds/dynamicdata/DynamicDataSparse.h"

namespace {

class SparseSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_DynamicDataBuffer_initialize(&buffer_, nullptr);
        memset(&walker_, 0, sizeof walker_);
        QELCdrStream_init(&walker_.stream);
        walker_.buffer = &buffer_;
    }
    void TearDown() override { DDS_DynamicDataBuffer_free_storage(&buffer_); }
    /* The sample holds the bytes as its first section, in the given format. */
    void load(const std::vector<unsigned char> &bytes, int32_t format)
    {
        ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(&buffer_, (uint32_t)bytes.size()));
        ASSERT_TRUE(DDS_DynamicDataBuffer_load(&buffer_, bytes.data(), (uint32_t)bytes.size(), 0, format, 1));
        DDS_DynamicDataBuffer_set_length(&buffer_, (uint32_t)bytes.size());
    }
    uint16_t at16(uint32_t offset) const
    {
        return (uint16_t)(buffer_.storage[offset] | (buffer_.storage[offset + 1] << 8));
    }
    int32_t dataOffset() const
    {
        return (int32_t)(walker_.stream.currentPosition - reinterpret_cast<char *>(buffer_.storage));
    }
    DDS_DynamicDataBuffer buffer_;
    DDS_DynamicDataStream walker_;
};

TEST_F(SparseSpaceTest, GrownMemberMovesToTheEndAndItsOldEntryIsReused)
{
    load(StoredBytes().entry(1, 8).entry(2, 4).u16(0).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    ASSERT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 1, 10));
    EXPECT_EQ(at16(0), 0xFFFF) << "old entry freed";
    EXPECT_EQ(at16(2), 8);
    EXPECT_EQ(at16(20), 1) << "written over the end marker";
    EXPECT_EQ(at16(22), 12);
    EXPECT_EQ(dataOffset(), 24);
    EXPECT_EQ(buffer_.sections[0].endOffset, 36u);

    ASSERT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 3, 4));
    EXPECT_EQ(at16(0), 3);
    EXPECT_EQ(at16(2), 4);
    EXPECT_EQ(dataOffset(), 4);
    EXPECT_EQ(at16(8), 0xFFFF) << "a 0-byte free entry left behind";
    EXPECT_EQ(at16(10), 0);
    EXPECT_EQ(at16(12), 2);
    EXPECT_EQ(buffer_.sections[0].endOffset, 36u);
}

TEST_F(SparseSpaceTest, ShrunkEntryLeavesAFreeEntryBehind)
{
    load(StoredBytes().entry(5, 16).u16(0).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    ASSERT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 5, 7));
    EXPECT_EQ(at16(0), 5);
    EXPECT_EQ(at16(2), 8);
    EXPECT_EQ(at16(12), 0xFFFF);
    EXPECT_EQ(at16(14), 4);
    EXPECT_EQ(dataOffset(), 4);
    ASSERT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 5, 8));
    EXPECT_EQ(at16(2), 8) << "same size: unchanged";
}

TEST_F(SparseSpaceTest, PlainSampleGetsASecondSectionAfterIt)
{
    load(StoredBytes().pad(13).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    ASSERT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 7, 4));
    EXPECT_EQ(buffer_.currentSection, 2);
    EXPECT_EQ(at16(16), 7);
    EXPECT_EQ(at16(18), 4);
    EXPECT_EQ(buffer_.sections[1].endOffset, 24u);
    EXPECT_EQ(dataOffset(), 20);
}

TEST_F(SparseSpaceTest, EntriesAboveTheLimitOrAThirdSectionAreRefused)
{
    load(StoredBytes().u16(0).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    TypeCodeLogCapture log;
    EXPECT_FALSE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 1, 65533));
    EXPECT_TRUE(log.contains("!sparse member exceeds 65535 bytes\n"));
    EXPECT_TRUE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 1, 65532));
    buffer_.currentSection = 2;
    buffer_.sections[1].format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN;
    EXPECT_FALSE(DDS_DynamicDataStream_assert_sparse_member_space(&walker_, 2, 4));
}

TEST_F(SparseSpaceTest, CurrentEntryGrowsInPlace)
{
    load(StoredBytes().entry(1, 4, 0x11).entry(2, 4, 0x22).u16(0).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST);
    DDS_DynamicDataBuffer_stream_section(&buffer_, 0, &walker_.stream);
    uint16_t length = 0;
    int32_t position = 0;
    ASSERT_TRUE(DDS_DynamicDataStream_find_sparse_entry(&walker_, 1, &length, &position));
    walker_.memberLength = length;
    ASSERT_TRUE(DDS_DynamicDataStream_grow_current_entry(&walker_, 6, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(walker_.memberLength, 8);
    EXPECT_EQ(dataOffset(), 4);
    EXPECT_EQ(at16(2), 8);
    EXPECT_EQ(buffer_.storage[4], 0x11);
    EXPECT_EQ(buffer_.storage[8], 0) << "new room cleared";
    EXPECT_EQ(at16(12), 2) << "next entry moved up";
    EXPECT_EQ(buffer_.storage[16], 0x22);
    EXPECT_EQ(at16(20), 0) << "end marker moved up";
    EXPECT_EQ(buffer_.sections[0].endOffset, 22u);
    /* The walker's stream still covers the whole section. */
    walker_.stream.currentPosition = walker_.stream.bufferStart;
    EXPECT_EQ(DDS_DynamicDataUtility_count_sparse_membersI(&walker_), 2u);
    EXPECT_TRUE(DDS_DynamicDataStream_grow_current_entry(&walker_, 8, DDS_BOOLEAN_TRUE)) << "already long enough";
}

} // namespace
