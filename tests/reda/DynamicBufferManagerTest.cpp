#include <gtest/gtest.h>

#include "LogCapture.h"
#include "reda/DynamicBufferManager.h"

TEST(DynamicBufferManager, KeepInitialSwitchesBackWhenRequestsFit)
{
    REDADynamicBufferManager manager = {};
    REDADynamicBufferManagerProperty property = {64, QEL_TRUE};
    ASSERT_TRUE(REDADynamicBufferManager_initialize(&manager, &property));
    char *initial = manager.manager.bufferStart;
    EXPECT_EQ(64, manager.manager.size);

    ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 200));
    EXPECT_NE(initial, manager.manager.bufferStart);
    EXPECT_EQ(200, manager.manager.size);
    EXPECT_EQ(manager.extraBuffer.start, manager.manager.bufferStart);
    EXPECT_EQ(initial, manager.initialBuffer.start);
    REDABufferManager_getBuffer(&manager.manager, 10, 1);

    ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 150)); /* fits the extra buffer */
    EXPECT_EQ(manager.extraBuffer.start + 10, manager.manager.currentPosition);

    ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 32));
    EXPECT_EQ(initial, manager.manager.bufferStart);
    EXPECT_EQ(initial, manager.manager.currentPosition);
    EXPECT_EQ(nullptr, manager.extraBuffer.start);
    REDADynamicBufferManager_finalize(&manager);
    EXPECT_EQ(nullptr, manager.manager.bufferStart);
    EXPECT_EQ(0, manager.initialBuffer.size);
}

TEST(DynamicBufferManager, WithoutKeepInitialTheInitialBufferIsDropped)
{
    REDADynamicBufferManager manager = {};
    REDADynamicBufferManagerProperty property = {64, QEL_FALSE};
    ASSERT_TRUE(REDADynamicBufferManager_initialize(&manager, &property));
    ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 100));
    EXPECT_EQ(0, manager.initialBuffer.size);
    EXPECT_EQ(nullptr, manager.initialBuffer.start);
    char *extra = manager.manager.bufferStart;
    REDADynamicBufferManager_reset(&manager); /* nothing without keep-initial */
    EXPECT_EQ(extra, manager.manager.bufferStart);
    ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 10));
    EXPECT_EQ(extra, manager.manager.bufferStart);
    REDADynamicBufferManager_finalize(&manager);
}

TEST(DynamicBufferManager, ResetReturnsToInitialBuffer)
{
    REDADynamicBufferManager manager = {};
    REDADynamicBufferManagerProperty property = {16, QEL_TRUE};
    ASSERT_TRUE(REDADynamicBufferManager_initialize(&manager, &property));
    ASSERT_TRUE(REDADynamicBufferManager_reallocate(&manager, 128));
    EXPECT_EQ(128, manager.manager.size);
    REDADynamicBufferManager_reset(&manager);
    EXPECT_EQ(manager.initialBuffer.start, manager.manager.bufferStart);
    EXPECT_EQ(nullptr, manager.extraBuffer.start);
    REDADynamicBufferManager_finalize(&manager);
}

TEST(DynamicBufferManager, NegativeSizesAreRefused)
{
    LogCapture log;
    REDADynamicBufferManager manager = {};
    REDADynamicBufferManagerProperty property = {-1, QEL_TRUE};
    EXPECT_FALSE(REDADynamicBufferManager_initialize(&manager, &property));
    EXPECT_TRUE(log.contains("!malloc size exceeds heap (4294967295 > 2147483647)\n")) << log.output();
    property.initialSize = 8;
    ASSERT_TRUE(REDADynamicBufferManager_initialize(&manager, &property));
    EXPECT_FALSE(REDADynamicBufferManager_reallocate(&manager, -5));
    REDADynamicBufferManager_finalize(&manager);
}
