#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include "pres/common/FilterStatus.h"

namespace {

/* A writer's bitmap of filter indexes: the free bit of each index is the status's second word. */
TEST(PRESFilterStatusIndex, TakesTheLowestFreeIndexBelowTheCapacity)
{
    PRESFilterStatus status;
    ASSERT_TRUE(PRESFilterStatus_initialize(&status, 3));
    EXPECT_EQ(0u, PRESFilterStatus_takeFreeIndex(&status, 3));
    EXPECT_EQ(1u, PRESFilterStatus_takeFreeIndex(&status, 3));
    EXPECT_EQ(2u, PRESFilterStatus_takeFreeIndex(&status, 3));
    EXPECT_EQ((uint32_t)INT_MAX, PRESFilterStatus_takeFreeIndex(&status, 3));
    status.unevaluated |= 1u << 1;
    EXPECT_EQ(1u, PRESFilterStatus_takeFreeIndex(&status, 3));
    PRESFilterStatus_finalize(&status);
}

TEST(PRESFilterStatusIndex, ResizeKeepsThePairsInUseAndFreesTheNewOnes)
{
    PRESFilterStatus status;
    ASSERT_TRUE(PRESFilterStatus_initialize(&status, 32));
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_EQ(i, PRESFilterStatus_takeFreeIndex(&status, 32));
    }
    EXPECT_EQ((uint32_t)INT_MAX, PRESFilterStatus_takeFreeIndex(&status, 32));
    ASSERT_TRUE(PRESFilterStatus_resize(&status, 64));
    ASSERT_NE(nullptr, status.extension);
    EXPECT_EQ(3u, status.extension[0].rejected);
    EXPECT_EQ(0u, status.extension[0].unevaluated);
    EXPECT_EQ(32u, PRESFilterStatus_takeFreeIndex(&status, 64));
    /* The header then reads {3, 1}. */
    EXPECT_EQ(3u, status.extension[0].rejected);
    EXPECT_EQ(1u, status.extension[0].unevaluated);
    EXPECT_EQ(0xFFFFFFFEu, status.extension[1].unevaluated);
    status.extension[1].rejected = 0x5u;
    ASSERT_TRUE(PRESFilterStatus_resize(&status, 128));
    EXPECT_EQ(5u, status.extension[0].rejected);
    EXPECT_EQ(1u, status.extension[0].unevaluated);
    EXPECT_EQ(0x5u, status.extension[1].rejected);
    EXPECT_EQ(0xFFFFFFFEu, status.extension[1].unevaluated);
    for (uint32_t k = 2; k < 5; ++k) {
        EXPECT_EQ(0u, status.extension[k].rejected);
        EXPECT_EQ(0xFFFFFFFFu, status.extension[k].unevaluated);
    }
    /* Indexes at or past the capacity are never handed out, even when their pair has room. */
    for (uint32_t i = 33; i < 70; ++i) {
        ASSERT_EQ(i, PRESFilterStatus_takeFreeIndex(&status, 70));
    }
    EXPECT_EQ((uint32_t)INT_MAX, PRESFilterStatus_takeFreeIndex(&status, 70));
    EXPECT_EQ(2u, status.extension[0].unevaluated);
    ASSERT_TRUE(PRESFilterStatus_resize(&status, 20));
    EXPECT_EQ(nullptr, status.extension);
    PRESFilterStatus_finalize(&status);
}

TEST(PRESFilterStatusIndex, TheReaderListsStartEmpty)
{
    PRESFilterStatus status;
    memset(&status, 0xA5, sizeof(status));
    ASSERT_TRUE(PRESFilterStatus_initialize(&status, 40));
    EXPECT_EQ(nullptr, status.passedReaders);
    EXPECT_EQ(nullptr, status.unfilteredReaders);
    PRESFilterStatus_finalize(&status);
}

} // namespace
