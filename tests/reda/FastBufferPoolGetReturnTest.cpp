#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "PoolProperty.h"
#include "reda/FastBufferPool.h"

TEST(FastBufferPoolGetReturn, RequestedSizes)
{
    struct Case {
        int32_t size;
        bool dynamicAlloc;
        bool ok;
    };
    static const Case CASES[] = {
        {-1, false, true}, {0, false, true},  {32, false, true}, {33, false, false},
        {-2, false, false}, {33, true, true}, {-2, true, false},
    };
    for (const Case &c : CASES) {
        LogCapture log;
        REDAFastBufferPoolProperty property = makePoolProperty(1, -1, -1);
        property.dynamicAlloc = c.dynamicAlloc ? QEL_TRUE : QEL_FALSE;
        REDAFastBufferPool *pool = REDAFastBufferPool_new(32, 8, &property);
        void *buffer = REDAFastBufferPool_getBuffer(pool, c.size);
        EXPECT_EQ(c.ok, buffer != nullptr) << c.size << " dynamic " << c.dynamicAlloc;
        if (!c.ok) {
            EXPECT_TRUE(log.contains("!precondition: ")) << log.output();
        }
        REDAFastBufferPool_returnBuffer(pool, buffer);
        REDAFastBufferPool_delete(pool);
    }
}

TEST(FastBufferPoolGetReturn, ZeroBufferContentZeroesEveryHandOut)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1, 1, 0);
    property.zeroBufferContent = QEL_TRUE;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(64, 8, &property);
    unsigned char *buffer = (unsigned char *)REDAFastBufferPool_getBuffer(pool, -1);
    memset(buffer, 0xAB, 64);
    REDAFastBufferPool_returnBuffer(pool, buffer);
    unsigned char *again = (unsigned char *)REDAFastBufferPool_getBuffer(pool, -1);
    ASSERT_EQ(buffer, again);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(0, again[i]) << i;
    }
    REDAFastBufferPool_returnBuffer(pool, again);
    REDAFastBufferPool_delete(pool);
}

namespace {
struct Tracker {
    int initialized = 0;
    int failAt = -1;
    std::vector<void *> finalized;
};

QELBool trackInitialize(void *buffer, void *parameter)
{
    Tracker *tracker = (Tracker *)parameter;
    if (tracker->initialized == tracker->failAt) {
        return QEL_FALSE;
    }
    ++tracker->initialized;
    *(int *)buffer = 42;
    return QEL_TRUE;
}

void trackFinalize(void *buffer, void *parameter)
{
    ((Tracker *)parameter)->finalized.push_back(buffer);
}
} // namespace

TEST(FastBufferPoolGetReturn, FailedInitializationUndoesTheStep)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(4, -1, -1);
    tracker.failAt = 2;
    LogCapture log;
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    EXPECT_EQ(nullptr, pool);
    EXPECT_TRUE(log.contains("!init newly allocated buffer\n"));
    EXPECT_TRUE(log.contains("!create fast buffer pool buffers\n"));
    ASSERT_EQ(2u, tracker.finalized.size());
    EXPECT_GT(tracker.finalized[0], tracker.finalized[1]); /* reverse order */

    /* A later step that fails leaves the pool as it was. */
    Tracker later;
    REDAFastBufferPoolProperty small = makePoolProperty(1, -1, -1);
    pool = REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &later, trackFinalize, &later, &small);
    ASSERT_NE(nullptr, pool);
    void *first = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_EQ(42, *(int *)first);
    later.failAt = 2; /* the step of 2 fails on its second buffer */
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    EXPECT_EQ(1, pool->bufferCount);
    EXPECT_EQ(2, pool->nextGrowth);
    later.failAt = -1;
    later.finalized.clear();
    EXPECT_NE(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    EXPECT_EQ(3, pool->bufferCount);
    REDAFastBufferPool_delete(pool); /* two buffers still held */
}

TEST(FastBufferPoolGetReturn, DeleteWithHeldBufferWarns)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(2, -1, -1);
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    void *held = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_NE(nullptr, held);
    LogCapture log;
    REDAFastBufferPool_delete(pool);
    EXPECT_TRUE(log.contains("!all buffers returned\n"));
    EXPECT_EQ(1u, tracker.finalized.size());
}

TEST(FastBufferPoolGetReturn, PooledBuffersKeepTheirInitializedState)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(1, -1, -1);
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 8, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    int *buffer = (int *)REDAFastBufferPool_getBuffer(pool, -1);
    *buffer = 7;
    REDAFastBufferPool_returnBuffer(pool, buffer);
    EXPECT_TRUE(tracker.finalized.empty());
    EXPECT_EQ(7, *(int *)REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, buffer);
    LogCapture log;
    REDAFastBufferPool_delete(pool);
    EXPECT_FALSE(log.contains("all buffers returned"));
}

TEST(FastBufferPoolGetReturn, DynamicAllocRespectsMaximal)
{
    Tracker tracker;
    REDAFastBufferPoolProperty property = makePoolProperty(1, 2, -1);
    property.dynamicAlloc = QEL_TRUE;
    REDAFastBufferPool *pool =
        REDAFastBufferPool_newWithNotification(16, 16, trackInitialize, &tracker, trackFinalize, &tracker, &property);
    void *a = REDAFastBufferPool_getBuffer(pool, -1);
    void *b = REDAFastBufferPool_getBuffer(pool, 100); /* larger than the buffer size */
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, (uintptr_t)b % 16);
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, a);
    EXPECT_EQ(1u, tracker.finalized.size());
    EXPECT_EQ(1, pool->bufferCount);
    void *c = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_NE(nullptr, c);
    REDAFastBufferPool_returnBuffer(pool, b);
    REDAFastBufferPool_returnBuffer(pool, c);
    EXPECT_EQ(0, pool->bufferCount);
    REDAFastBufferPool_delete(pool);
}

TEST(FastBufferPoolGetReturn, DoubleReturnIsRefused)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1, 1, 0);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(8, 8, &property);
    void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
    REDAFastBufferPool_returnBuffer(pool, buffer);
    LogCapture log;
    REDAFastBufferPool_returnBuffer(pool, buffer);
    EXPECT_TRUE(log.contains("!precondition: all buffers already returned\n"));
    EXPECT_EQ(0, pool->freeTop);
    REDAFastBufferPool_delete(pool);
}

/*
 * A pool shared between threads: no buffer is ever held by two threads at once (each writes its own mark and finds
 * it unchanged before returning), and every buffer is back on the stack at the end.
 */
TEST(FastBufferPoolGetReturn, SharedPoolHandsEachBufferToOneThreadAtATime)
{
    REDAFastBufferPoolProperty property = makePoolProperty(2, 6, 2, QEL_TRUE);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(64, 8, &property);
    ASSERT_NE(nullptr, pool);
    const int kThreads = 4;
    const int kRounds = 20000;
    std::atomic<int> clashes{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto *buffer = static_cast<std::atomic<int> *>(REDAFastBufferPool_getBuffer(pool, -1));
                if (buffer == nullptr) {
                    ++failures;
                    continue;
                }
                buffer->store(t, std::memory_order_relaxed);
                if (buffer->load(std::memory_order_relaxed) != t) {
                    ++clashes;
                }
                REDAFastBufferPool_returnBuffer(pool, buffer);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, clashes.load());
    EXPECT_EQ(0, failures.load());
    EXPECT_LE(pool->bufferCount, 6);
    EXPECT_EQ(pool->bufferCount - 1, pool->freeTop);
    std::vector<void *> held(pool->freeStack, pool->freeStack + pool->bufferCount);
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held.end(), std::adjacent_find(held.begin(), held.end()));
    REDAFastBufferPool_delete(pool);
}

/* A pool owned by one area gives back the buffer returned last first, the one still warm in the cache. */
TEST(FastBufferPoolGetReturn, LastReturnedIsHandedOutFirst)
{
    REDAFastBufferPoolProperty property = makePoolProperty(3, 3, 0);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(16, 8, &property);
    void *a = REDAFastBufferPool_getBuffer(pool, -1);
    void *b = REDAFastBufferPool_getBuffer(pool, -1);
    void *c = REDAFastBufferPool_getBuffer(pool, -1);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(nullptr, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, b);
    REDAFastBufferPool_returnBuffer(pool, a);
    EXPECT_EQ(a, REDAFastBufferPool_getBuffer(pool, -1));
    EXPECT_EQ(b, REDAFastBufferPool_getBuffer(pool, -1));
    REDAFastBufferPool_returnBuffer(pool, a);
    REDAFastBufferPool_returnBuffer(pool, b);
    REDAFastBufferPool_returnBuffer(pool, c);
    EXPECT_EQ(2, pool->freeTop);
    REDAFastBufferPool_delete(pool);
}
