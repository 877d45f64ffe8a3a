#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* A blocked writer: its record begins with the wake function; wakes are appended to one log. */
struct BlockedWriter {
    PRESWriterHistoryDriverUnblockFunction wake;
    char name;
    std::string *woken;
    PRESWriterHistoryDriver *requeueOn;

    static void Wake(void *owner, const unsigned char *identity, REDAWorker *)
    {
        BlockedWriter *self = (BlockedWriter *)owner;
        *self->woken += self->name;
        *self->woken += (char)('0' + identity[0]);
        if (self->requeueOn != nullptr) {
            PRESWriterHistoryDriver_addUnblockRequest(self->requeueOn, owner, identity, nullptr);
        }
    }
};

struct Identity {
    unsigned char bytes[16];
    explicit Identity(unsigned char first)
    {
        memset(bytes, 0, sizeof(bytes));
        bytes[0] = first;
    }
};

TEST(WriterHistoryDriverUnblock, NewestBlockedWriterIsWokenFirstAndAllAreWoken)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    std::string woken;
    BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, nullptr};
    BlockedWriter b = {BlockedWriter::Wake, 'B', &woken, nullptr};
    BlockedWriter c = {BlockedWriter::Wake, 'C', &woken, nullptr};
    Identity one(1);
    ASSERT_TRUE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr));
    ASSERT_TRUE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &b, one.bytes, nullptr));
    ASSERT_TRUE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &c, one.bytes, nullptr));
    PRESWriterHistoryDriver_serviceUnblockRequests(fixture.driver, nullptr);
    EXPECT_EQ(woken, "C1B1A1");
    EXPECT_EQ(REDAInlineList_getSize(&fixture.driver->unblockRequestList), 0);
}

TEST(WriterHistoryDriverUnblock, RemovingDropsEveryRequestOfThatOwnerAndIdentity)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    std::string woken;
    BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, nullptr};
    BlockedWriter b = {BlockedWriter::Wake, 'B', &woken, nullptr};
    Identity one(1), two(2);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, two.bytes, nullptr);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &b, one.bytes, nullptr);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
    PRESWriterHistoryDriver_removeUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
    PRESWriterHistoryDriver_serviceUnblockRequests(fixture.driver, nullptr);
    EXPECT_EQ(woken, "B1A2");
}

TEST(WriterHistoryDriverUnblock, ExhaustedPoolLeavesTheWriterUnqueuedWithAWarning)
{
    DriverUnderTest fixture;
    fixture.property.initialBlockedWriters = 1;
    fixture.property.maxBlockedWriters = 2;
    ASSERT_NE(fixture.create(), nullptr);
    std::string woken;
    BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, nullptr};
    Identity one(1), two(2), three(3);
    EXPECT_TRUE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr));
    EXPECT_TRUE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, two.bytes, nullptr));
    PresCapture capture;
    EXPECT_FALSE(PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, three.bytes, nullptr));
    EXPECT_TRUE(capture.contains("!create request\n"));
}

TEST(WriterHistoryDriverUnblock, AWriterThatQueuesItselfAgainIsWokenOncePerService)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    std::string woken;
    BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, fixture.driver};
    Identity one(1);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
    PRESWriterHistoryDriver_serviceUnblockRequests(fixture.driver, nullptr);
    EXPECT_EQ(woken, "A1");
    EXPECT_EQ(REDAInlineList_getSize(&fixture.driver->unblockRequestList), 1);
}

TEST(WriterHistoryDriverUnblock, AWriterQueuingItselfAgainLeavesTheOthersToBeWoken)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    std::string woken;
    BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, nullptr};
    BlockedWriter b = {BlockedWriter::Wake, 'B', &woken, fixture.driver};
    BlockedWriter c = {BlockedWriter::Wake, 'C', &woken, nullptr};
    Identity one(1), two(2);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &b, two.bytes, nullptr);
    PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &c, one.bytes, nullptr);
    PRESWriterHistoryDriver_serviceUnblockRequests(fixture.driver, nullptr);
    EXPECT_EQ(woken, "C1B2A1");
    ASSERT_EQ(REDAInlineList_getSize(&fixture.driver->unblockRequestList), 1);

    /* The one queued again waits for the next service. */
    woken.clear();
    b.requeueOn = nullptr;
    PRESWriterHistoryDriver_serviceUnblockRequests(fixture.driver, nullptr);
    EXPECT_EQ(woken, "B2");
    EXPECT_EQ(REDAInlineList_getSize(&fixture.driver->unblockRequestList), 0);
}

TEST(WriterHistoryDriverUnblock, ReturningALoanThatFreesSpaceWakesTheWriters)
{
    struct LoanCase {
        int32_t spaceFreed;
        const char *woken;
    };
    const LoanCase cases[] = {{0, ""}, {1, "A1"}};
    for (const LoanCase &c : cases) {
        DriverUnderTest fixture;
        ASSERT_NE(fixture.create(), nullptr);
        std::string woken;
        BlockedWriter a = {BlockedWriter::Wake, 'A', &woken, nullptr};
        Identity one(1);
        PRESWriterHistoryDriver_addUnblockRequest(fixture.driver, &a, one.bytes, nullptr);
        fixture.store.spaceFreed = c.spaceFreed;
        HUVA_WriterHistory_Sample sample;
        memset(&sample, 0, sizeof(sample));
        EXPECT_EQ(PRESWriterHistoryDriver_finish(fixture.driver, &sample, nullptr, nullptr), 0);
        EXPECT_EQ(woken, c.woken);
    }
}

} // namespace
