#include <gtest/gtest.h>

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
