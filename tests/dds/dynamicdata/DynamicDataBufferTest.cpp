#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "cdr/Stream.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"

namespace {

DDS_DynamicDataProperty growth(int32_t initial, int32_t maximum, int32_t increment)
{
    DDS_DynamicDataProperty p;
    memset(&p, 0, sizeof p);
    p.buffer_initial_size = initial;
    p.buffer_max_size = maximum;
    p.buffer_max_size_increment = increment;
    return p;
}

class DynamicDataBufferTest : public ::testing::Test {
protected:
    void TearDown() override { DDS_DynamicDataBuffer_free_storage(&buffer_); }
    DDS_DynamicDataBuffer *make(int32_t initial = 0, int32_t maximum = -1, int32_t increment = 0)
    {
        DDS_DynamicDataProperty p = growth(initial, maximum, increment);
        DDS_DynamicDataBuffer_initialize(&buffer_, &p);
        return &buffer_;
    }
    DDS_DynamicDataBuffer buffer_;
};

TEST_F(DynamicDataBufferTest, InitializationDefaults)
{
    DDS_DynamicDataBuffer_initialize(&buffer_, nullptr);
    EXPECT_EQ(buffer_.storage, nullptr);
    EXPECT_EQ(buffer_.capacity, 0u);
    EXPECT_TRUE(buffer_.owned);
    EXPECT_EQ(buffer_.encapsulationId, 1);
    EXPECT_EQ(buffer_.currentSection, 1);
    EXPECT_EQ(buffer_.typeProperty.data.buffer_max_size, 0);
    EXPECT_EQ(buffer_.typeProperty.max_size_serialized, 0xFFFFFFFFu);
    EXPECT_EQ(buffer_.typeProperty.initialSerializedSize, -1);
    make(7, 300, 9);
    EXPECT_EQ(buffer_.typeProperty.data.buffer_initial_size, 7);
    EXPECT_EQ(buffer_.typeProperty.data.buffer_max_size, 300);
    EXPECT_EQ(buffer_.typeProperty.data.buffer_max_size_increment, 9);
}

TEST_F(DynamicDataBufferTest, CapacityGrowsFromInitialSizeByIncrementOrDoubling)
{
    const struct {
        int32_t initial, maximum, increment, origin;
        uint32_t bytes;
        bool ok;
        uint32_t capacity;
    } cases[] = {
        {0, -1, 0, 0, 5, true, 8},
        {100, -1, 64, 0, 300, true, 356},
        {100, -1, 0, 0, 150, true, 200},
        {0, 16, 0, 0, 16, true, 16},
        {0, 16, 0, 0, 17, false, 0},
        {0, -1, 0, 3, 5, true, 8},
        {0, 0, 0, 0, 1, true, 1},
        {0, 8, 0, 3, 6, false, 0},
        {0, -1, 0, 0, 0x90000000u, false, 0},
        {0, -1, 0x7FFFFFFF, 0, 0xFFFFFFFFu, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.initial << "/" << c.increment << " need " << c.bytes);
        DDS_DynamicDataBuffer *b = make(c.initial, c.maximum, c.increment);
        DDS_DynamicDataBuffer_set_origin(b, c.origin);
        EXPECT_EQ(DDS_DynamicDataBuffer_ensure_capacity(b, c.bytes) != 0, c.ok);
        EXPECT_EQ(b->capacity, c.capacity);
        EXPECT_EQ(b->storage != nullptr, c.ok);
        DDS_DynamicDataBuffer_free_storage(b);
    }
}

TEST_F(DynamicDataBufferTest, GrowthKeepsContentAndZeroesTheNewBytes)
{
    DDS_DynamicDataBuffer *b = make();
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 4));
    memcpy(b->storage, "\x01\x02\x03\x04", 4);
    DDS_DynamicDataBuffer_set_length(b, 4);
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_extra(b, 12));
    EXPECT_EQ(b->capacity, 16u);
    EXPECT_EQ(memcmp(b->storage, "\x01\x02\x03\x04", 4), 0);
    for (uint32_t i = 4; i < 16; ++i)
        EXPECT_EQ(b->storage[i], 0) << i;
    EXPECT_FALSE(DDS_DynamicDataBuffer_resize(b, 3)) << "below the section's end";
}

TEST_F(DynamicDataBufferTest, LentStorageIsNeverGrownNorFreed)
{
    alignas(8) unsigned char lent[16];
    memset(lent, 0xAB, sizeof lent);
    DDS_DynamicDataBuffer *b = make();
    ASSERT_TRUE(DDS_DynamicDataBuffer_set_storage(b, lent, sizeof lent, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    EXPECT_EQ(b->sections[0].endOffset, 16u);
    EXPECT_FALSE(DDS_DynamicDataBuffer_ensure_capacity(b, 17));
    EXPECT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 16));
    ASSERT_TRUE(DDS_DynamicDataBuffer_make_owned(b));
    EXPECT_NE(b->storage, lent);
    EXPECT_TRUE(b->owned);
    EXPECT_EQ(memcmp(b->storage, lent, sizeof lent), 0);
    /* Lent again, then dropped: nothing freed, the section emptied. */
    DDS_DynamicDataBuffer_free_storage(b);
    ASSERT_TRUE(DDS_DynamicDataBuffer_set_storage(b, lent, sizeof lent, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(b->sections[0].endOffset, 0u);
    DDS_DynamicDataBuffer_drop_lent_storage(b);
    EXPECT_EQ(b->storage, nullptr);
    EXPECT_TRUE(b->owned);
}

TEST_F(DynamicDataBufferTest, SetStorageRejectsInconsistentArguments)
{
    alignas(8) unsigned char lent[8];
    DDS_DynamicDataBuffer *b = make();
    EXPECT_FALSE(DDS_DynamicDataBuffer_set_storage(b, lent, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_DynamicDataBuffer_set_storage(b, nullptr, 4, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 8));
    unsigned char *own = b->storage;
    EXPECT_TRUE(DDS_DynamicDataBuffer_set_storage(b, nullptr, 0, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(b->storage, own) << "owned storage is kept";
}

TEST_F(DynamicDataBufferTest, ReceivingASampleTooLargeForTheLimitFails)
{
    DDS_DynamicDataBuffer *b = make(0, 16, 0);
    EXPECT_FALSE(DDS_DynamicDataBuffer_prepare_receive(b, 0, 100));
    EXPECT_LT(b->capacity, 100u);
    EXPECT_TRUE(DDS_DynamicDataBuffer_prepare_receive(b, 13, 10));
    EXPECT_EQ(b->originOffset, 5);
    EXPECT_GE(b->capacity, 15u);
}

TEST_F(DynamicDataBufferTest, ReceivingIntoLentStorageReplacesItWithOwnedStorage)
{
    alignas(8) unsigned char lent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DDS_DynamicDataBuffer *b = make();
    ASSERT_TRUE(DDS_DynamicDataBuffer_set_storage(b, lent, sizeof lent, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    ASSERT_TRUE(DDS_DynamicDataBuffer_prepare_receive(b, 0, 64));
    EXPECT_NE(b->storage, lent);
    EXPECT_TRUE(b->owned);
    EXPECT_GE(b->capacity, 64u);
    EXPECT_EQ(lent[7], 8);
}

TEST_F(DynamicDataBufferTest, TrimShrinksLargeStorageBackToTheSizeToKeep)
{
    DDS_DynamicDataBuffer *b = make();
    b->typeProperty.trim = DDS_BOOLEAN_TRUE;
    b->typeProperty.initialSerializedSize = 32;
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 256));
    ASSERT_TRUE(DDS_DynamicDataBuffer_prepare_receive(b, 2, 10));
    EXPECT_EQ(b->capacity, 34u);
    ASSERT_TRUE(DDS_DynamicDataBuffer_prepare_receive(b, 2, 20));
    EXPECT_EQ(b->capacity, 34u) << "room not above the size to keep: kept";
}

TEST_F(DynamicDataBufferTest, SecondSectionStartsAtTheFirstsEndRoundedToFour)
{
    DDS_DynamicDataBuffer *b = make();
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 64));
    DDS_DynamicDataBuffer_set_format_default(b, &DDS_g_tc_long);
    DDS_DynamicDataBuffer_set_length(b, 13);
    b->sections[0].highestId = 2;
    EXPECT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 0x10007), 1);
    EXPECT_EQ(b->sections[1].endOffset, 16u);
    EXPECT_EQ(b->sections[1].lowestId, 7);
    EXPECT_EQ(b->sections[1].highestId, 7);
    EXPECT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 3), 1);
    EXPECT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 9), 1);
    EXPECT_EQ(b->sections[1].lowestId, 3);
    EXPECT_EQ(b->sections[1].highestId, 9);
    b->sections[1].format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN;
    EXPECT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 4), -1) << "no third section";
}

TEST_F(DynamicDataBufferTest, StreamsCoverEachSectionAndKeepTheAlignmentPhase)
{
    DDS_DynamicDataBuffer *b = make();
    DDS_DynamicDataBuffer_set_origin(b, 4);
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 64));
    DDS_DynamicDataBuffer_set_format_default(b, &DDS_g_tc_long);
    DDS_DynamicDataBuffer_set_length(b, 13);
    ASSERT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 5), 1);
    DDS_DynamicDataBuffer_set_length(b, 24);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    char *base = reinterpret_cast<char *>(b->storage);
    ASSERT_EQ(DDS_DynamicDataBuffer_stream_plain_section(b, &stream), 0);
    EXPECT_EQ(stream.bufferStart, base + 4);
    EXPECT_EQ(stream.currentPosition, base + 4);
    EXPECT_EQ(stream.bufferLength, 13);
    EXPECT_EQ(stream.alignmentOrigin, base);
    ASSERT_EQ(DDS_DynamicDataBuffer_stream_parameter_section(b, &stream), 1);
    EXPECT_EQ(stream.bufferStart, base + 20);
    EXPECT_EQ(stream.bufferLength, 8);
    EXPECT_EQ(stream.alignmentOrigin, base + 16);
    /* A sparse sample: its parameter list is section 1 and there is no plain section. */
    DDS_DynamicDataBuffer_reset(b);
    b->sections[0].format = DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST;
    DDS_DynamicDataBuffer_set_length(b, 8);
    EXPECT_EQ(DDS_DynamicDataBuffer_stream_parameter_section(b, &stream), 0);
    EXPECT_EQ(DDS_DynamicDataBuffer_stream_plain_section(b, &stream), -1);
    EXPECT_EQ(DDS_DynamicDataBuffer_begin_parameter_section(b, 2), 0);
}

TEST_F(DynamicDataBufferTest, EncapsulationAndResets)
{
    const struct {
        int32_t given, expected;
    } cases[] = {{0x7FFFFFFF, 1}, {0, 0}, {3, 3}};
    DDS_DynamicDataBuffer *b = make();
    for (const auto &c : cases) {
        b->currentSection = 2;
        b->sections[0].endOffset = 9;
        DDS_DynamicDataBuffer_reset_encapsulation(b, c.given);
        EXPECT_EQ(b->encapsulationId, c.expected);
        EXPECT_EQ(b->currentSection, 1);
        EXPECT_EQ(b->sections[0].endOffset, 0u);
    }
    b->encapsulationId = 0x7FFFFFFF;
    b->trailingWord = 5;
    DDS_DynamicDataBuffer_reset(b);
    EXPECT_EQ(b->encapsulationId, 1);
    EXPECT_EQ(b->trailingWord, 0);
}

TEST_F(DynamicDataBufferTest, LoadAndCopyStayInsideTheStorage)
{
    DDS_DynamicDataBuffer *b = make();
    const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_FALSE(DDS_DynamicDataBuffer_load(b, bytes, sizeof bytes, 2, 2, 0)) << "no storage";
    ASSERT_TRUE(DDS_DynamicDataBuffer_ensure_capacity(b, 16));
    ASSERT_TRUE(DDS_DynamicDataBuffer_load(b, bytes, sizeof bytes, 2, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN, 0));
    EXPECT_EQ(memcmp(b->storage + 2, bytes, sizeof bytes), 0);
    EXPECT_EQ(b->encapsulationId, 0);
    DDS_DynamicDataBuffer_set_length(b, sizeof bytes);

    DDS_DynamicDataBuffer small;
    DDS_DynamicDataBuffer_initialize(&small, nullptr);
    ASSERT_TRUE(DDS_DynamicDataBuffer_resize(&small, 4));
    EXPECT_FALSE(DDS_DynamicDataBuffer_copy(&small, b));
    ASSERT_TRUE(DDS_DynamicDataBuffer_resize(&small, 8));
    ASSERT_TRUE(DDS_DynamicDataBuffer_copy(&small, b));
    EXPECT_EQ(memcmp(small.storage, bytes, sizeof bytes), 0);
    EXPECT_EQ(small.sections[0].endOffset, 7u);
    EXPECT_EQ(small.sections[0].format, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataBuffer_free_storage(&small);
}

} // namespace
