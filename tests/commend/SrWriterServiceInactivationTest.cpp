#include <gtest/gtest.h>

#include "SrWriterReaderFixture.h"

namespace {

/* Whether a reader that answers every heartbeat without moving on counts as answering. */
struct NonprogressCase {
    const char *name;
    bool inactivateNonprogressing;
    bool inactive; /* after four heartbeats each answered with the same NACK */
};

/* A writer of samples 1 to 10, all pushed to one reader, that gives up on a reader after three heartbeats. */
class SrWriterInactivationTest : public SrWriterReaderFixture, public ::testing::WithParamInterface<NonprogressCase> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->maxHeartbeatRetries = 3;
        p->inactivateNonprogressingReaders = GetParam().inactivateNonprogressing ? QEL_TRUE : QEL_FALSE;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        recordWriterOutput();
        ASSERT_TRUE(createWriterHolding(10));
        ASSERT_TRUE(matchReader());
        writerMessages();
    }
};

TEST_P(SrWriterInactivationTest, ReaderRepeatingTheSameNackIsInactiveOnlyWhenRepeatsAreNoProgress)
{
    const NonprogressCase &c = GetParam();
    int32_t count = 1;
    ackNack(4, 1, {4}, count++);
    const COMMENDSrWriterServiceRemoteReaderRW first = readerArea();
    ASSERT_EQ(4, REDASequenceNumber_toInt64(&first.lowestUnackedSn));
    for (int run = 1; run <= 4; ++run) {
        clock.advance(31);
        writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
        ackNack(4, 1, {4}, count++);
        ASSERT_FALSE(writerMessages().empty()) << "every NACK is still repaired, run " << run;
    }
    COMMENDSrLocalWriterRW writer = writerArea();
    COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(c.inactive ? 1 : 0, inactiveCalls);
    EXPECT_EQ(c.inactive ? 0 : 1, writer.activeRemoteReaderCount);
    EXPECT_EQ(c.inactive ? 1 : 0, writer.inactiveRemoteReaderCount);
    EXPECT_EQ(c.inactive ? 4 : 0, reader.unansweredHeartbeatCount);
    EXPECT_EQ(0, activeCalls) << "a repeat does not make the reader active again";

    ackNack(6, 0, {}, count++, MIG_RTPS_ACKNACK_FLAG_F);
    writer = writerArea();
    reader = readerArea();
    EXPECT_EQ(c.inactive ? 1 : 0, activeCalls) << "moving on does";
    EXPECT_EQ(1, writer.activeRemoteReaderCount);
    EXPECT_EQ(0, writer.inactiveRemoteReaderCount);
    EXPECT_EQ(0, reader.unansweredHeartbeatCount);
    EXPECT_EQ(6, REDASequenceNumber_toInt64(&reader.lowestUnackedSn));
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Modes, SrWriterInactivationTest,
                         ::testing::Values(NonprogressCase{"repeatsAreProgress", false, false},
                                           NonprogressCase{"repeatsAreNoProgress", true, true}),
                         [](const ::testing::TestParamInfo<NonprogressCase> &info) { return info.param.name; });

} // namespace
