#include "writer_history/WriterHistoryMemoryFixture.h"

/* Sequence numbers, statistics and the whole-history queries. */

TEST_F(WriterHistoryMemoryTest, FirstEntryTakesTheInitialSnOrOne)
{
    struct Case {
        REDASequenceNumber initialSn;
        int64_t firstSn;
    };
    const Case cases[] = {{{5, 0}, (int64_t)5 << 32}, {{-1, 0xFFFFFFFFu}, 1}, {{0, 0xFFFFFFFFu}, 0xFFFFFFFFll}};
    for (const Case &c : cases) {
        property_.initialSn = c.initialSn;
        ASSERT_EQ(0, create());
        EXPECT_EQ(c.firstSn, nextSn());
        ASSERT_EQ(0, add(1));
        EXPECT_EQ(c.firstSn, firstAvailableSn());
        EXPECT_EQ(c.firstSn + 1, nextSn());
    }
}

TEST_F(WriterHistoryMemoryTest, EmptyHistoryLastAvailableSnIsZero)
{
    ASSERT_EQ(0, create());
    const int32_t all = -1;
    REDASequenceNumber last = {7, 7};
    ASSERT_EQ(0, table_->get_last_available_sn(table_, &last, handle_, 1, &all));
    EXPECT_EQ(0, last.high);
    EXPECT_EQ(0u, last.low);
}

TEST_F(WriterHistoryMemoryTest, StatisticsCountStoredAndPeakSamples)
{
    ASSERT_EQ(0, create());
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, add(1));
    }
    ASSERT_EQ(0, acknowledgeUpTo(1));
    HUVA_WriterHistory_Statistics statistics = {};
    ASSERT_EQ(0, table_->get_statistics(table_, &statistics, handle_));
    EXPECT_EQ(2, statistics.sampleCount);
    EXPECT_EQ(3, statistics.peakSampleCount);
    EXPECT_EQ(2, firstAvailableSn());
}

TEST_F(WriterHistoryMemoryTest, OriginalWriterInfoOfThisWriterSetsTheSn)
{
    ASSERT_EQ(0, create());
    HUVA_WriterHistory_OriginalWriterInfo original;
    original.guid = writerGuid_;
    original.sn.high = 0;
    original.sn.low = 100;
    ASSERT_EQ(0, add(1, 0, nullptr, &original));
    EXPECT_EQ(100, firstAvailableSn());
    ASSERT_EQ(0, add(1));
    EXPECT_EQ(102, nextSn());
}

TEST_F(WriterHistoryMemoryTest, KindOutsideTheKnownOnesIsRefusedAndStoresNothing)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, add(1));
    const int64_t before = nextSn();
    for (int32_t kind : {5, -1, 99}) {
        Capture capture;
        EXPECT_EQ(1, add(1, kind));
        EXPECT_TRUE(capture.contains("!precondition\n"));
        EXPECT_EQ(before, nextSn());
        EXPECT_EQ(1, history()->sampleCount);
    }
}

TEST_F(WriterHistoryMemoryTest, CoherentSetMarkerNeedsASampleSinceTheBegin)
{
    ASSERT_EQ(0, create());
    ASSERT_EQ(0, table_->begin_coherent_changes(table_, handle_));
    {
        Capture capture;
        EXPECT_EQ(10, add(1, 4));
        EXPECT_TRUE(capture.contains("empty coherent set\n"));
    }
    EXPECT_EQ(1, nextSn());
    ASSERT_EQ(0, add(1));
    EXPECT_EQ(0, add(1, 4));
    EXPECT_EQ(3, nextSn());
    EXPECT_EQ(1, history()->sampleCount); /* the marker is not a stored sample */
}

TEST_F(WriterHistoryMemoryTest, SampleEverySessionRejectsIsDiscardedWithoutAnSn)
{
    callbacks_.evaluateSample = evaluateSample;
    driver_.rejectEverySession = 1;
    ASSERT_EQ(0, create());
    Capture capture;
    EXPECT_EQ(14, add(1));
    EXPECT_TRUE(capture.contains("Sample discarded (no matching sessions)\n"));
    EXPECT_EQ(1, nextSn());
    EXPECT_EQ(0, history()->sampleCount);
    EXPECT_EQ(0, history()->instanceCount);
}
