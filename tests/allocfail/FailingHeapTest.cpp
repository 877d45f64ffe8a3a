#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "osapi/Heap.h"
#include "support/FailingHeap.h"

namespace {

/* Through the heap layer, so that the call reaches the wrapped allocator from a library. */
void *FailingHeapTest_allocate()
{
    return QELOsapiHeap_malloc(16);
}

TEST(FailingHeap, TheArmedAllocationAloneFails)
{
    void *before = FailingHeapTest_allocate();
    ASSERT_NE(before, nullptr);
    FailingHeap_failAt(2);
    void *first = FailingHeapTest_allocate();
    void *second = FailingHeapTest_allocate();
    void *third = FailingHeapTest_allocate();
    EXPECT_TRUE(FailingHeap_disarm());
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    for (void *block : {before, first, third}) {
        QELOsapiHeap_free(block);
    }
}

TEST(FailingHeap, AnArmNeverReachedReportsNoFailure)
{
    FailingHeap_failAt(1000);
    void *block = FailingHeapTest_allocate();
    EXPECT_EQ(FailingHeap_threadCount(), 1u);
    EXPECT_FALSE(FailingHeap_disarm());
    EXPECT_NE(block, nullptr);
    QELOsapiHeap_free(block);
}

TEST(FailingHeap, FromThenOnEveryLaterAllocationFailsUntilDisarmed)
{
    FailingHeap_failFrom(2);
    void *first = FailingHeapTest_allocate();
    void *second = FailingHeapTest_allocate();
    void *third = FailingHeapTest_allocate();
    EXPECT_TRUE(FailingHeap_disarm());
    void *after = FailingHeapTest_allocate();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_NE(after, nullptr);
    QELOsapiHeap_free(first);
    QELOsapiHeap_free(after);
}

TEST(FailingHeap, AThreadsArmLeavesOtherThreadsAlone)
{
    FailingHeap_failFrom(1);
    void *other = nullptr;
    std::thread([&other] { other = FailingHeapTest_allocate(); }).join();
    void *mine = FailingHeapTest_allocate();
    EXPECT_TRUE(FailingHeap_disarm());
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(mine, nullptr);
    QELOsapiHeap_free(other);
}

TEST(FailingHeap, TheProcessWideArmReachesAnotherThread)
{
    FailingHeap_failAtInProcess(1);
    void *other = reinterpret_cast<void *>(1);
    std::thread([&other] { other = FailingHeapTest_allocate(); }).join();
    EXPECT_TRUE(FailingHeap_disarm());
    EXPECT_EQ(other, nullptr);
}

TEST(FailingHeap, ASweepEndsAtTheFirstAttemptThatAllocatesTooLittle)
{
    const uint64_t reached = FailingHeap_sweep([](uint64_t k) {
        void *blocks[3] = {};
        bool fired;
        {
            FailingHeapScope scope(k);
            for (void *&block : blocks) {
                block = FailingHeapTest_allocate();
            }
            fired = scope.end();
        }
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(blocks[i] == nullptr, i + 1 == k) << "k " << k;
            QELOsapiHeap_free(blocks[i]);
        }
        return fired;
    });
    EXPECT_EQ(reached, 3u);
}

} // namespace
