#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <vector>

#include "osapi/Heap.h"
#include "reda/BufferManager.h"

class BufferManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(REDABufferManager_createBuffer(&manager, 64)); }
    void TearDown() override { QELOsapiHeap_freeBufferAligned(manager.bufferStart); }
    REDABufferManager manager = {};
};

TEST_F(BufferManagerTest, AlignedSlicesUntilFull)
{
    char *start = manager.bufferStart;
    EXPECT_EQ(0u, (uintptr_t)start % 8);
    EXPECT_EQ(start, REDABufferManager_getBuffer(&manager, 30, 4));
    EXPECT_EQ(start + 32, REDABufferManager_getBuffer(&manager, 30, 4));
    EXPECT_EQ(nullptr, REDABufferManager_getBuffer(&manager, 8, 4)); /* would start at 64 */
    EXPECT_EQ(1, manager.failureCount);
    EXPECT_EQ(start + 62, REDABufferManager_getBuffer(&manager, 2, 1)); /* ends exactly at the end */
    EXPECT_EQ(start + 64, REDABufferManager_getBuffer(&manager, 0, 8)); /* size 0: position unchanged */
}

TEST_F(BufferManagerTest, ResetZeroesAndRewinds)
{
    char *slice = (char *)REDABufferManager_getBuffer(&manager, 64, 8);
    ASSERT_NE(nullptr, slice);
    slice[10] = 'x';
    EXPECT_EQ(nullptr, REDABufferManager_getBuffer(&manager, 1, 1));
    REDABufferManager_reset(&manager);
    EXPECT_EQ(0, manager.failureCount);
    EXPECT_EQ(manager.bufferStart, manager.currentPosition);
    EXPECT_EQ(0, manager.bufferStart[10]);
}

TEST(BufferManagerEmpty, SizeZeroHasNoBuffer)
{
    REDABufferManager manager = {};
    ASSERT_TRUE(REDABufferManager_createBuffer(&manager, 0));
    EXPECT_EQ(nullptr, manager.bufferStart);
    EXPECT_EQ(nullptr, REDABufferManager_getBuffer(&manager, 1, 1));
    EXPECT_EQ(1, manager.failureCount);
    REDABufferManager_reset(&manager);
}

/*
 * Random slices of random sizes and alignments against a model of the
 * position: each slice starts at the position rounded up to its alignment,
 * fits the buffer or fails (counted), and keeps what was written into it
 * until the next reset, which rewinds and zeroes everything.
 */
TEST(BufferManagerModel, RandomSlicesFollowThePosition)
{
    std::mt19937 random(4242u);
    for (int round = 0; round < 20; ++round) {
        const int32_t size = (int32_t)(random() % 300);
        REDABufferManager manager = {};
        ASSERT_TRUE(REDABufferManager_createBuffer(&manager, size));
        ASSERT_EQ(size, manager.size);
        const uintptr_t start = (uintptr_t)manager.bufferStart;
        if (size > 0) {
            ASSERT_EQ(0u, start % 8);
        }
        uintptr_t position = start;
        int32_t failures = 0;
        std::vector<std::pair<unsigned char *, int32_t>> slices;
        unsigned char fill = 0;
        for (int step = 0; step < 300; ++step) {
            if (random() % 40 == 0) {
                REDABufferManager_reset(&manager);
                position = start;
                failures = 0;
                slices.clear();
                for (int32_t i = 0; i < size; ++i) {
                    ASSERT_EQ(0, manager.bufferStart[i]);
                }
                continue;
            }
            const int32_t length = (random() % 5 == 0) ? 0 : 1 + (int32_t)(random() % 40);
            const int32_t alignment = 1 << (random() % 6);
            void *slice = REDABufferManager_getBuffer(&manager, length, alignment);
            if (length == 0) {
                ASSERT_EQ((void *)position, slice);
                continue;
            }
            const uintptr_t aligned = (position + (uintptr_t)alignment - 1) & ~((uintptr_t)alignment - 1);
            if (size == 0 || aligned + (uintptr_t)length > start + (uintptr_t)size) {
                ASSERT_EQ(nullptr, slice) << "step " << step;
                ++failures;
            } else {
                ASSERT_EQ((void *)aligned, slice) << "step " << step;
                position = aligned + (uintptr_t)length;
                memset(slice, ++fill, (size_t)length);
                slices.emplace_back((unsigned char *)slice, length);
            }
            ASSERT_EQ(failures, manager.failureCount);
            ASSERT_EQ((char *)position, manager.currentPosition);
        }
        unsigned char expected = (unsigned char)(fill - slices.size());
        for (const auto &slice : slices) {
            ++expected;
            for (int32_t i = 0; i < slice.second; ++i) {
                ASSERT_EQ(expected, slice.first[i]);
            }
        }
        QELOsapiHeap_freeBufferAligned(manager.bufferStart);
    }
}
