#include "writer_history/WriterHistoryMemoryFixture.h"

/* Lifespan pruning and deadline checks. */

TEST_F(WriterHistoryMemoryTest, PruningRemovesSamplesAtOrPastTheirLifespan)
{
    property_.lifespan = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    const QELNtpTime tHalf = WriterHistoryTest_time(0, WRITERHISTORY_TEST_HALF_SECOND);
    ASSERT_EQ(0, add(1, 0, &t0));
    ASSERT_EQ(0, add(1, 0, &tHalf));
    struct Step {
        QELNtpTime now;
        int32_t remaining;
        int32_t freed;
    };
    const Step steps[] = {{WriterHistoryTest_time(0, 0xF0000000u), 2, 0},
                          {WriterHistoryTest_time(1, 0x33333333u), 1, 1},
                          {WriterHistoryTest_time(1, WRITERHISTORY_TEST_HALF_SECOND), 0, 1}};
    for (const Step &step : steps) {
        int32_t freed = -1;
        ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &step.now, 0));
        EXPECT_EQ(step.remaining, history()->sampleCount);
        EXPECT_EQ(step.freed, freed);
    }
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
}

/*
 * The writer's clock (the system clock unless told otherwise) set back an hour: the sample written before holds
 * nothing written after it past its lifespan.
 */
TEST_F(WriterHistoryMemoryTest, AClockSetBackKeepsNoLaterSamplePastItsLifespan)
{
    property_.lifespan = WriterHistoryTest_time(10);
    ASSERT_EQ(0, create());
    const QELNtpTime before = WriterHistoryTest_time(3600);
    const QELNtpTime t1 = WriterHistoryTest_time(1);
    const QELNtpTime t2 = WriterHistoryTest_time(2);
    ASSERT_EQ(0, add(1, 0, &before));
    ASSERT_EQ(0, add(1, 0, &t1));
    ASSERT_EQ(0, add(2, 0, &t2));
    const QELNtpTime later = WriterHistoryTest_time(30);
    int32_t freed = -1;
    ASSERT_EQ(0, table_->prune_expired_samples(table_, &freed, handle_, &later, 0));
    EXPECT_EQ(1, freed) << "space was freed";
    EXPECT_EQ(1, history()->sampleCount) << "the sample written before the clock was set back stays";
    EXPECT_EQ(1, firstAvailableSn());
}

TEST_F(WriterHistoryMemoryTest, AddPastTheLifespanIsRefusedAndRolledBack)
{
    property_.lifespan = WriterHistoryTest_time(0);
    ASSERT_EQ(0, create());
    const QELNtpTime now = WriterHistoryTest_time(3);
    Capture capture;
    EXPECT_EQ(9, add(1, 0, &now));
    EXPECT_TRUE(capture.contains("lifespan expired\n"));
    EXPECT_EQ(1, nextSn());
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(0, history()->nonReclaimableSampleCount);
    EXPECT_EQ(0, history()->instanceCount);
}

TEST_F(WriterHistoryMemoryTest, LengtheningTheLifespanPrunesWithTheOldOneFirst)
{
    property_.lifespan = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    ASSERT_EQ(0, add(1, 0, &t0));
    const QELNtpTime later = WriterHistoryTest_time(2);
    const QELNtpTime longer = WriterHistoryTest_time(10);
    ASSERT_EQ(0, table_->set_lifespan(table_, handle_, &longer, &later));
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(10, history()->property.lifespan.sec);
}

TEST_F(WriterHistoryMemoryTest, DeadlineIsMissedOncePerPeriodFromTheLastUpdate)
{
    property_.deadlinePeriod = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    ASSERT_EQ(0, add(1, 0, &t0));
    struct Step {
        QELNtpTime now;
        int32_t missed;
        QELNtpTime next;
    };
    const Step steps[] = {
        {WriterHistoryTest_time(1), 1, WriterHistoryTest_time(2)},
        {WriterHistoryTest_time(1, WRITERHISTORY_TEST_HALF_SECOND), 0, WriterHistoryTest_time(2)},
        {WriterHistoryTest_time(2), 1, WriterHistoryTest_time(3)},
    };
    for (const Step &step : steps) {
        int32_t missed = -1;
        HUVA_WriterHistory_InstanceHandle missedHandle;
        QELNtpTime next = {};
        ASSERT_EQ(0, table_->check_deadline(table_, &missed, &missedHandle, &next, handle_, &step.now));
        EXPECT_EQ(step.missed, missed);
        EXPECT_EQ(step.next.sec, next.sec);
        EXPECT_EQ(step.next.frac, next.frac);
        if (step.missed) {
            EXPECT_EQ(1, missedHandle.keyHash[0]);
        }
    }
}

TEST_F(WriterHistoryMemoryTest, DeadlineWithoutATimeReadsTheClock)
{
    property_.deadlinePeriod = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    clock_.now = WriterHistoryTest_time(0);
    ASSERT_EQ(0, add(1));
    clock_.now = WriterHistoryTest_time(5);
    int32_t missed = 0;
    QELNtpTime next = {};
    ASSERT_EQ(0, table_->check_deadline(table_, &missed, nullptr, &next, handle_, nullptr));
    EXPECT_EQ(1, missed);
    EXPECT_EQ(6, next.sec);
}

/*
 * A loan that comes back after its sample's lifespan is over takes the sample out, acknowledged or not, and
 * reports the room; a sample still alive stays until it is acknowledged.
 */
TEST_F(WriterHistoryMemoryTest, ALoanReturnedPastTheLifespanRemovesTheSample)
{
    property_.lifespan = WriterHistoryTest_time(1);
    property_.historyKind = 1;
    ASSERT_EQ(0, create());
    holdLoans_ = true;
    const QELNtpTime t0 = WriterHistoryTest_time(0);
    const QELNtpTime tHalf = WriterHistoryTest_time(0, WRITERHISTORY_TEST_HALF_SECOND);
    ASSERT_EQ(0, add(1, 0, &t0));
    ASSERT_EQ(0, add(2, 0, &tHalf));
    ASSERT_EQ(2u, loaned_.size());
    clock_.now = WriterHistoryTest_time(1, 0x33333333u);
    struct Step {
        int32_t freed;
        int32_t remaining;
    };
    const Step steps[] = {{1, 1}, {0, 1}};
    for (size_t i = 0; i < 2; ++i) {
        int32_t freed = -1;
        ASSERT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, loaned_[i], nullptr)) << i;
        EXPECT_EQ(steps[i].freed, freed) << i;
        EXPECT_EQ(steps[i].remaining, history()->sampleCount) << i;
        EXPECT_EQ(steps[i].remaining, history()->nonReclaimableSampleCount) << i;
    }
    loaned_.clear();
    EXPECT_EQ(2, firstAvailableSn());
}
