#include <gtest/gtest.h>

#include "DestinationListFixture.h"
#include "netio/LocatorList.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/Worker.h"

namespace {

QELNetioLocator locatorWithPort(uint32_t port)
{
    QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
    locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    locator.address[15] = 1;
    locator.port = port;
    return locator;
}

class DestinationListTest : public DestinationListFixture<::testing::Test> {
protected:
    int32_t countOf(uint32_t port)
    {
        QELNetioLocator locator = locatorWithPort(port);
        QELNetioLocatorInlineListNode *node = QELNetioLocatorInlineList_find(&list.list, &locator);
        return node == nullptr ? 0 : node->useCount;
    }
};

} // namespace

TEST_F(DestinationListTest, UsesAreCountedAndForceRemovesAtOnce)
{
    QELNetioLocator one = locatorWithPort(1);
    QELBool added = QEL_FALSE;
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, &one, 1, &added, worker));
    EXPECT_TRUE(added);
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, &one, 1, &added, worker));
    EXPECT_FALSE(added);
    EXPECT_EQ(2, countOf(1));
    EXPECT_EQ(1, REDAInlineList_getSize(&list.list.list));

    QELBool removed = QEL_TRUE;
    ASSERT_TRUE(QELNetioDestinationList_remove(&list, &one, 1, QEL_FALSE, &removed, worker));
    EXPECT_FALSE(removed);
    EXPECT_EQ(1, countOf(1));
    ASSERT_TRUE(QELNetioDestinationList_remove(&list, &one, 1, QEL_FALSE, &removed, worker));
    EXPECT_TRUE(removed);
    EXPECT_EQ(0, REDAInlineList_getSize(&list.list.list));

    ASSERT_TRUE(QELNetioDestinationList_assert(&list, &one, 1, nullptr, worker));
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, &one, 1, nullptr, worker));
    ASSERT_TRUE(QELNetioDestinationList_remove(&list, &one, 1, QEL_TRUE, &removed, worker));
    EXPECT_TRUE(removed);
    EXPECT_EQ(0, REDAInlineList_getSize(&list.list.list));
    /* An unlisted locator is ignored. */
    ASSERT_TRUE(QELNetioDestinationList_remove(&list, &one, 1, QEL_FALSE, &removed, worker));
    EXPECT_FALSE(removed);
}

TEST_F(DestinationListTest, IterationRunsNewestFirstInsideTheArea)
{
    const QELNetioLocator locators[] = {locatorWithPort(1), locatorWithPort(2), locatorWithPort(3)};
    ASSERT_TRUE(QELNetioDestinationList_assert(&list, locators, 3, nullptr, worker));
    QELNetioLocatorInlineListNode *node = nullptr;
    ASSERT_TRUE(QELNetioDestinationList_startIteration(&list, &node, worker));
    EXPECT_EQ(ea, (REDAExclusiveArea *)REDAInlineList_getFirst(&worker->heldAreas));
    uint32_t expected = 3;
    for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)node->node.next) {
        EXPECT_EQ(expected--, node->locator.port);
    }
    EXPECT_EQ(0u, expected);
    EXPECT_TRUE(QELNetioDestinationList_endIteration(&list, worker));
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&worker->heldAreas));
}

TEST(LocatorInlineList, PoolExhaustionGivesNull)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.initial = 1;
    property.growth.maximal = 1;
    property.growth.increment = 0;
    REDAFastBufferPool *pool = REDAFastBufferPool_new((int32_t)sizeof(QELNetioLocatorInlineListNode),
                                                      (int32_t)alignof(QELNetioLocatorInlineListNode), &property);
    ASSERT_NE(nullptr, pool);
    QELNetioLocatorInlineList list = {};
    QELNetioLocator a = locatorWithPort(1);
    QELNetioLocator b = locatorWithPort(2);
    ASSERT_NE(nullptr, QELNetioLocatorInlineList_addEA(&list, pool, &a));
    EXPECT_EQ(nullptr, QELNetioLocatorInlineList_addEA(&list, pool, &b));
    QELNetioLocatorInlineList_removeEA(&list, pool, &b); /* absent: nothing */
    EXPECT_EQ(1, REDAInlineList_getSize(&list.list));
    QELNetioLocatorInlineList_removeAllEA(&list, pool);
    EXPECT_EQ(0, REDAInlineList_getSize(&list.list));
    ASSERT_NE(nullptr, QELNetioLocatorInlineList_addEA(&list, pool, &b));
    QELNetioLocatorInlineList_removeAllEA(&list, pool);
    REDAFastBufferPool_delete(pool);
}
