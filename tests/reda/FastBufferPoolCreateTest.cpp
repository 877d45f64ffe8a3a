#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PoolProperty.h"
#include "reda/FastBufferPool.h"

static QELBool initializeNothing(void *, void *)
{
    return QEL_TRUE;
}

TEST(FastBufferPoolCreate, PreconditionsInOrder)
{
    struct Case {
        int32_t size;
        int32_t alignment;
        REDAFastBufferPoolProperty property;
        bool withProperty;
        bool withInitialize;
        const char *message;
    };
    const Case CASES[] = {
        {8, 8, makePoolProperty(1, -1, -1), false, false, "!precondition: propertyIn == ((void *)0)\n"},
        {8, 8, makePoolProperty(0, -1, -1), true, false, "!precondition: propertyIn->growth.initial < 1\n"},
        {8, 8, makePoolProperty(5, 4, -1), true, false,
         "!precondition: (((&propertyIn->growth)->maximal >= 0) && ((propertyIn->growth.initial) > "
         "(&propertyIn->growth)->maximal))\n"},
        {0, 8, makePoolProperty(1, -1, -1), true, false, "!precondition: bufferSize < 1\n"},
        {8, 12, makePoolProperty(1, -1, -1), true, false,
         "!precondition: !( ((bufferAlignment) > 0) && (((bufferAlignment) & (-bufferAlignment)) == "
         "(bufferAlignment)) )\n"},
        {8, 0, makePoolProperty(1, -1, -1), true, false,
         "!precondition: !( ((bufferAlignment) > 0) && (((bufferAlignment) & (-bufferAlignment)) == "
         "(bufferAlignment)) )\n"},
        {8, 8, makePoolProperty(3, 5, 0), true, false,
         "!precondition: propertyIn->growth.increment == 0 && propertyIn->growth.maximal != "
         "propertyIn->growth.initial\n"},
        {8, 8, makePoolProperty(1, -1, -1, QEL_FALSE, QEL_TRUE), true, true,
         "!precondition: bufferInitializeFnc != ((void *)0) && propertyIn->zeroBufferContent != 0\n"},
    };
    for (const Case &c : CASES) {
        LogCapture log;
        REDAFastBufferPool *pool = REDAFastBufferPool_newWithNotification(
            c.size, c.alignment, c.withInitialize ? initializeNothing : nullptr, nullptr, nullptr, nullptr,
            c.withProperty ? &c.property : nullptr);
        EXPECT_EQ(nullptr, pool) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
}

TEST(FastBufferPoolCreate, SizeIsRoundedToAlignment)
{
    REDAFastBufferPoolProperty property = makePoolProperty(1, -1, -1);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(13, 8, &property);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(16, REDAFastBufferPool_getBufferSize(pool));
    EXPECT_EQ(1, pool->bufferCount);
    REDAFastBufferPool_delete(pool);
    REDAFastBufferPool_delete(nullptr);
}

TEST(FastBufferPoolCreate, MultiThreadedPoolHasAMutex)
{
    REDAFastBufferPoolProperty property = makePoolProperty(2, -1, -1, QEL_TRUE);
    REDAFastBufferPool *pool = REDAFastBufferPool_new(32, 4, &property);
    ASSERT_NE(nullptr, pool);
    EXPECT_NE(nullptr, pool->mutex);
    void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
    EXPECT_NE(nullptr, buffer);
    REDAFastBufferPool_returnBuffer(pool, buffer);
    REDAFastBufferPool_delete(pool);
}

TEST(FastBufferPoolCreate, DynamicPoolMakesNothingInAdvance)
{
    REDAFastBufferPoolProperty property = makePoolProperty(4, -1, -1);
    property.dynamicAlloc = QEL_TRUE;
    REDAFastBufferPool *pool = REDAFastBufferPool_new(32, 4, &property);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(0, pool->bufferCount);
    EXPECT_EQ(nullptr, pool->storage);
    REDAFastBufferPool_delete(pool);
}
