#include <gtest/gtest.h>

#include <string.h>

#include <random>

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

/*
 * Random capacity requests, reallocations and resets against a model of the
 * two buffers: which one is in use, their sizes, and the position, which goes
 * back to the start whenever the buffer in use changes. Slices are written
 * whole each time, so a buffer smaller than the manager claims shows under
 * AddressSanitizer.
 */
TEST(DynamicBufferManagerModel, RandomRequestsFollowTheModel)
{
    std::mt19937 random(515u);
    for (int round = 0; round < 40; ++round) {
        const bool keepInitial = round % 2 == 0;
        REDADynamicBufferManagerProperty property = {(int32_t)(random() % 128), keepInitial ? QEL_TRUE : QEL_FALSE};
        REDADynamicBufferManager manager = {};
        ASSERT_TRUE(REDADynamicBufferManager_initialize(&manager, &property));
        int32_t initialSize = property.initialSize;
        const char *initialStart = manager.manager.bufferStart;
        int32_t extraSize = 0;
        bool usingExtra = false;
        int32_t position = 0;
        for (int step = 0; step < 200; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            const uint32_t choice = random() % 10;
            const int32_t size = (int32_t)(random() % 400);
            if (choice < 5) {
                ASSERT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, size));
                if (size > initialSize) {
                    if (size > extraSize) {
                        if (!keepInitial) {
                            initialSize = 0;
                        }
                        extraSize = size;
                        usingExtra = true;
                        position = 0;
                    } else if (!usingExtra) {
                        usingExtra = true;
                        position = 0;
                    }
                } else if (keepInitial) {
                    extraSize = 0;
                    if (usingExtra) {
                        usingExtra = false;
                        position = 0;
                    }
                }
            } else if (choice < 6) {
                ASSERT_TRUE(REDADynamicBufferManager_reallocate(&manager, size));
                if (!keepInitial) {
                    initialSize = 0;
                }
                extraSize = size;
                usingExtra = true;
                position = 0;
            } else if (choice < 7) {
                REDADynamicBufferManager_reset(&manager);
                if (keepInitial) {
                    extraSize = 0;
                    usingExtra = false;
                    position = 0;
                }
            } else {
                const int32_t length = 1 + (int32_t)(random() % 64);
                char *slice = (char *)REDABufferManager_getBuffer(&manager.manager, length, 1);
                const int32_t inUse = usingExtra ? extraSize : initialSize;
                if (position + length <= inUse) {
                    ASSERT_EQ(manager.manager.bufferStart + position, slice);
                    memset(slice, 0x3C, (size_t)length);
                    position += length;
                } else {
                    ASSERT_EQ(nullptr, slice);
                }
            }
            ASSERT_EQ(initialSize, manager.initialBuffer.size);
            ASSERT_EQ(extraSize, manager.extraBuffer.size);
            if (keepInitial) {
                ASSERT_EQ(initialStart, manager.initialBuffer.start);
            }
            ASSERT_EQ(usingExtra ? manager.extraBuffer.start : manager.initialBuffer.start,
                      manager.manager.bufferStart);
            ASSERT_EQ(usingExtra ? extraSize : initialSize, manager.manager.size);
            ASSERT_EQ(manager.manager.bufferStart + position, manager.manager.currentPosition);
        }
        REDADynamicBufferManager_finalize(&manager);
        EXPECT_EQ(nullptr, manager.initialBuffer.start);
        EXPECT_EQ(nullptr, manager.extraBuffer.start);
        EXPECT_EQ(0, manager.manager.size);
    }
}
