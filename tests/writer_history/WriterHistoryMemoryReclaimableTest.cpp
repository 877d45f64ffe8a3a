#include "writer_history/WriterHistoryMemoryFixture.h"

/* Reclaimable counting: the acknowledgement point and the waiting rule of disposes and unregisters. */

TEST_F(WriterHistoryMemoryTest, AcknowledgementPointRemovesEverySampleBelowIt)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(0, add(1));
    }
    int32_t freed = 0;
    ASSERT_EQ(0, acknowledgeUpTo(-1, &freed)); /* to 0: nothing */
    EXPECT_EQ(0, freed);
    EXPECT_EQ(10, history()->sampleCount);
    ASSERT_EQ(0, acknowledgeUpTo(3, &freed));
    EXPECT_EQ(1, freed);
    EXPECT_EQ(7, history()->sampleCount);
    EXPECT_EQ(7, history()->nonReclaimableSampleCount);
    const int32_t all = -1;
    const int32_t session = 0;
    REDASequenceNumber first = {};
    QELNtpTime time = {};
    ASSERT_EQ(0, table_->get_first_non_reclaimable_sn(table_, &first, &time, handle_, 1, &all));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&first));
    ASSERT_EQ(0, table_->get_first_non_reclaimable_sn(table_, &first, &time, handle_, 1, &session));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&first));
}

TEST_F(WriterHistoryMemoryTest, AllReclaimableHistoryAnswersNextSnForTheWholeHistory)
{
    property_.dropAcknowledgedWhenFull = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, acknowledgeUpTo(2));
    const int32_t indexes[2] = {0, -1};
    REDASequenceNumber sns[2] = {};
    QELNtpTime times[2] = {};
    ASSERT_EQ(0, table_->get_first_non_reclaimable_sn(table_, sns, times, handle_, 2, indexes));
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&sns[0]));
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&sns[1]));
}

TEST_F(WriterHistoryMemoryTest, DisposeWaitsForTheOlderSamplesOfItsInstanceOnly)
{
    property_.dropAcknowledgedWhenFull = 1; /* reclaimable entries stay: the counts show the rule */
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));    /* 1 */
    ASSERT_EQ(0, add(1));    /* 2 */
    ASSERT_EQ(0, add(2));    /* 3: another instance */
    ASSERT_EQ(0, add(1, 2)); /* 4: dispose of instance 1 */
    ASSERT_EQ(0, add(2, 2)); /* 5: dispose of instance 2 */
    struct Step {
        int64_t reclaimSn;
        int32_t historyCount;
    };
    /* The dispose (4) settles first but waits for 1 and 2; the other instance's dispose does not wait for them. */
    const Step steps[] = {{4, 5}, {5, 5}, {3, 3}, {1, 2}, {2, 0}};
    for (const Step &step : steps) {
        ASSERT_EQ(0, reclaim(step.reclaimSn));
        EXPECT_EQ(step.historyCount, history()->nonReclaimableSampleCount) << "after " << step.reclaimSn;
    }
}

TEST_F(WriterHistoryMemoryTest, DisposeBehindReclaimableSamplesIsCountedOutAtOnce)
{
    property_.dropAcknowledgedWhenFull = 1;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    ASSERT_EQ(0, reclaim(1));
    ASSERT_EQ(0, add(1, 2));
    EXPECT_EQ(1, history()->nonReclaimableSampleCount);
    ASSERT_EQ(0, reclaim(2));
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
}

TEST_F(WriterHistoryMemoryTest, RemovingAWaitingDisposeLeavesNoCountBehind)
{
    property_.historyKind = 0;
    property_.historyDepth = 2;
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));     /* 1, unacknowledged */
    ASSERT_EQ(0, add(1, 2));  /* 2: dispose */
    ASSERT_EQ(0, reclaim(2)); /* settles but waits for 1 */
    EXPECT_EQ(2, history()->nonReclaimableSampleCount);
    ASSERT_EQ(0, add(1)); /* keep last 2 pushes 1 out */
    ASSERT_EQ(0, add(1)); /* and then the waiting dispose */
    EXPECT_EQ(2, history()->sampleCount);
    EXPECT_EQ(2, history()->nonReclaimableSampleCount);
    ASSERT_EQ(0, acknowledgeUpTo(4));
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
    EXPECT_EQ(0, history()->sampleCount);
}
