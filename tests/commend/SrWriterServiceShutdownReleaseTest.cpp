#include <gtest/gtest.h>

#include "SrWriterAsyncLossyFixture.h"

namespace {

typedef SrWriterAsyncLossyFixture SrWriterServiceShutdownReleaseTest;

/*
 * The service shut down while an asynchronous writer lives gives its
 * locators' agents and its job groups back to the dispatcher: none is left
 * to call into the deleted service, and the dispatcher can shut down.
 */
TEST_F(SrWriterServiceShutdownReleaseTest, AgentsAndJobGroupsGoBackWithTheService)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    ASSERT_TRUE(writeAsync(1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(1, bucket->agents.nodeCount);
    EXPECT_NE(nullptr, REDAInlineList_getFirst(&dispatcher->groupList));

    ASSERT_TRUE(COMMENDSrWriterService_shutdown(&writerService->base, worker));
    REDADatabase_cleanup(writerDatabase, nullptr, worker);
    ASSERT_TRUE(COMMENDSrWriterService_delete(&writerService->base, worker));
    writerService = nullptr;

    EXPECT_EQ(0, bucket->agents.nodeCount);
    EXPECT_EQ(0, thread->agentCount);
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&dispatcher->groupList));
    /* A refill after the service went finds no agent to pay. */
    refillTokens();
    EXPECT_TRUE(waitIdle());
}

} // namespace
