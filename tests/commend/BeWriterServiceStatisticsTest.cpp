#include "BeWriterServiceFixture.h"

namespace {

class BeWriterStatisticsTest : public BeWriterFixture {
protected:
    void SetUp() override
    {
        BeWriterFixture::SetUp();
        makeService();
        makeWriter();
        ASSERT_TRUE(assertReader(1, readerProperty(&shared, 1)));
        ASSERT_TRUE(assertReader(2, readerProperty(&shared, 1)));
        ASSERT_TRUE(COMMENDBeWriterService_write(&service->base, nullptr, &writer, nullptr, nullptr, &sample(1), 0,
                                                 nullptr, nullptr, worker));
    }
    const QELNetioLocator shared = locator(7400);
};

} // namespace

TEST_F(BeWriterStatisticsTest, GetClearingChangesThenGetKeepsTheTotals)
{
    COMMENDLocalWriterStatistics first, second;
    memset(&first, 0, sizeof(first));
    memset(&second, 0, sizeof(second));
    ASSERT_TRUE(COMMENDBeWriterService_getLocalWriterStatistics(&service->base, &first, &writer, QEL_TRUE, worker));
    ASSERT_TRUE(COMMENDBeWriterService_getLocalWriterStatistics(&service->base, &second, &writer, QEL_FALSE, worker));
    EXPECT_EQ(1u, first.pushedSampleCount.total);
    EXPECT_EQ(1u, first.pushedSampleCount.change);
    EXPECT_GT(first.pushedSampleBytes.total, 0u);
    EXPECT_EQ(first.pushedSampleCount.total, second.pushedSampleCount.total);
    EXPECT_EQ(first.pushedSampleBytes.total, second.pushedSampleBytes.total);
    const COMMENDStatisticsCounter *counters = COMMENDStatistics_counters(&second);
    for (int32_t i = 0; i < COMMEND_WRITER_STATISTICS_COUNTERS; ++i) {
        EXPECT_EQ(0u, counters[i].change) << i;
    }

    COMMENDMatchedSubscriptionStatistics matched;
    memset(&matched, 0, sizeof(matched));
    const std::vector<uint32_t> g = guid(2);
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatistics(&service->base, &matched, g.data(), &writer,
                                                                        QEL_TRUE, worker));
    EXPECT_EQ(1u, matched.pushedSampleCount.total);
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatistics(&service->base, &matched, g.data(), &writer,
                                                                        QEL_FALSE, worker));
    EXPECT_EQ(1u, matched.pushedSampleCount.total);
    EXPECT_EQ(0u, matched.pushedSampleCount.change);
}

TEST_F(BeWriterStatisticsTest, SetThenGetGivesTheSameRecord)
{
    COMMENDLocalWriterStatistics given;
    unsigned char *bytes = (unsigned char *)&given;
    for (size_t i = 0; i < sizeof(given); ++i) {
        bytes[i] = (unsigned char)(i * 7 + 1);
    }
    ASSERT_TRUE(COMMENDBeWriterService_setLocalWriterStatistics(&service->base, &given, &writer, worker));
    COMMENDLocalWriterStatistics back;
    memset(&back, 0, sizeof(back));
    ASSERT_TRUE(COMMENDBeWriterService_getLocalWriterStatistics(&service->base, &back, &writer, QEL_FALSE, worker));
    EXPECT_EQ(0, memcmp(&given, &back, sizeof(given)));

    COMMENDMatchedSubscriptionStatistics matched, matchedBack;
    memset(&matched, 0x5A, sizeof(matched));
    memset(&matchedBack, 0, sizeof(matchedBack));
    const std::vector<uint32_t> g = guid(1);
    ASSERT_TRUE(
        COMMENDBeWriterService_setMatchedSubscriptionStatistics(&service->base, &matched, g.data(), &writer, worker));
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatistics(&service->base, &matchedBack, g.data(), &writer,
                                                                        QEL_FALSE, worker));
    EXPECT_EQ(0, memcmp(&matched, &matchedBack, sizeof(matched)));
}

TEST_F(BeWriterStatisticsTest, UnmatchedGuidLeavesTheOutputAsItWas)
{
    COMMENDMatchedSubscriptionStatistics out;
    memset(&out, 0x33, sizeof(out));
    const std::vector<uint32_t> g = guid(42);
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatistics(&service->base, &out, g.data(), &writer,
                                                                        QEL_TRUE, worker));
    EXPECT_EQ(0x33u, ((unsigned char *)&out)[0]);
}

TEST_F(BeWriterStatisticsTest, ByLocatorAddsTheGroupCounters)
{
    COMMENDMatchedSubscriptionStatistics out;
    memset(&out, 0, sizeof(out));
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatisticsByLocator(&service->base, &out, &shared, &writer,
                                                                                 QEL_TRUE, worker));
    EXPECT_EQ(1u, out.pushedSampleCount.total);
    ASSERT_TRUE(COMMENDBeWriterService_getMatchedSubscriptionStatisticsByLocator(&service->base, &out, &shared, &writer,
                                                                                 QEL_FALSE, worker));
    EXPECT_EQ(2u, out.pushedSampleCount.total); /* accumulated into the output */
    EXPECT_EQ(1u, out.pushedSampleCount.change);

    COMMENDMatchedSubscriptionStatistics given;
    memset(&given, 0, sizeof(given));
    given.receivedAckCount.total = 9; /* the eighth of the ten counters a group keeps */
    ASSERT_TRUE(COMMENDBeWriterService_setMatchedSubscriptionStatisticsByLocator(&service->base, &given, &shared,
                                                                                 &writer, worker));
    EXPECT_EQ(0u, groupAt(shared).groupStatistics.counters[0].total);
    EXPECT_EQ(9u, groupAt(shared).groupStatistics.counters[8].total);
}

TEST_F(BeWriterStatisticsTest, SampleForOneListedReaderCountsInThatReadersOwnGroups)
{
    /* A unicast reader of two destinations, the first shared: each destination's own group counts. */
    const QELNetioLocator second = locator(7401);
    const QELNetioLocator both[2] = {shared, second};
    COMMENDBeWriterServiceRemoteReaderProperty property = readerProperty(both, 2);
    property.filterIndex = 0;
    ASSERT_TRUE(assertReader(3, property));
    COMMENDBeWriterFilterResult filter;
    memset(&filter, 0, sizeof(filter));
    const uint64_t sharedBefore = groupAt(shared).groupStatistics.counters[0].total;
    ASSERT_TRUE(COMMENDBeWriterService_write(&service->base, nullptr, &writer, nullptr, nullptr, &sample(2), 0, nullptr,
                                             &filter, worker));
    /*
     * Both groups are served on their own, each for reader 3 as the last listed one, and each time both of
     * the reader's groups count the sample.
     */
    EXPECT_EQ(2u, groupAt(second).groupStatistics.counters[0].total);
    EXPECT_EQ(sharedBefore + 2, groupAt(shared).groupStatistics.counters[0].total);
}
