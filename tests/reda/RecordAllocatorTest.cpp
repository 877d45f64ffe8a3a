#include <gtest/gtest.h>

#include "reda/RecordAllocator.h"
#include "reda/Table.h"

TEST(RecordAllocator, LayoutOffsetsAndPool)
{
    REDARecordAllocator allocator;
    REDARecordAllocatorDefault_initialize(&allocator);
    REDARecordAllocatorState state = {};
    REDAFastBufferPoolGrowthProperty growth = {2, 2, 0};
    /* key 12 bytes, admin aligned to 8, read-only 3 bytes aligned 1, read-write aligned to 16 */
    ASSERT_TRUE(allocator.initPool(&state, &growth, 12, 4, (int32_t)sizeof(REDARecordAdmin),
                                   (int32_t)alignof(REDARecordAdmin), 3, 1, 24, 16));
    const int32_t adminOffset = 16;
    EXPECT_EQ(0, state.keyOffset);
    EXPECT_EQ(adminOffset, state.adminOffset);
    EXPECT_EQ(adminOffset + (int32_t)sizeof(REDARecordAdmin), state.readOnlyOffset);
    EXPECT_EQ(0, state.readWriteOffset % 16);
    EXPECT_GE(state.readWriteOffset, state.readOnlyOffset + 3);

    const REDAFastBufferPoolProperty *property = REDARecordAllocatorDefault_getPoolProperty(&state);
    EXPECT_EQ(2, property->growth.initial);
    EXPECT_TRUE(property->unboundedGrowth);
    EXPECT_FALSE(property->multiThreadedAccess);
    REDAFastBufferPool *pool = (REDAFastBufferPool *)state.pool;
    EXPECT_EQ(16, pool->alignment);
    EXPECT_EQ(state.readWriteOffset + 32, REDAFastBufferPool_getBufferSize(pool));

    /* Unbounded: records keep coming past the configured maximal. */
    void *records[6];
    for (void *&record : records) {
        QELBool failed = QEL_TRUE;
        record = allocator.getRecord(state.pool, &failed);
        ASSERT_NE(nullptr, record);
        EXPECT_FALSE(failed);
    }
    for (void *record : records) {
        allocator.returnRecord(state.pool, record);
    }
    EXPECT_TRUE(allocator.finalizePool(state.pool));
}

TEST(RecordAllocator, NewRecordAdmin)
{
    REDARecordAdmin admin;
    memset(&admin, 0x5A, sizeof(admin));
    REDAExclusiveArea *area = reinterpret_cast<REDAExclusiveArea *>(0x1000);
    REDATable_initializeRecordAdmin(&admin, area);
    EXPECT_EQ(-1, admin.weakReferenceSlot);
    EXPECT_EQ(area, admin.recordArea);
    EXPECT_EQ(nullptr, admin.nextRemoved);
    EXPECT_EQ(nullptr, admin.readWriteOwner);
    EXPECT_EQ(0u, admin.removalEpoch);
    EXPECT_EQ(0u, admin.readWriteVersion);
}
