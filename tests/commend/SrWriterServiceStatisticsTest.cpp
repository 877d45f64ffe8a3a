#include <algorithm>

#include "SrWriterReaderFixture.h"
#include "SrWriterServiceFixture.h"

namespace {

class SrWriterStatisticsTest : public SrWriterLocatorFixture {
protected:
    /* A reader on one unicast destination, listed there, its record holding the locator record. */
    Reader matched(uint32_t objectId, const REDAWeakReference &d, REDAWeakReference *recordOut)
    {
        Reader r = reader(objectId);
        EXPECT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, recordOut, &kWriterKey, &ro, &rw, &r.ro, &r.rw,
                                                                &d, locators, worker));
        EXPECT_TRUE(list(r, *recordOut));
        r.rw.unicastLocatorWR[0] = *recordOut;
        r.rw.unicastDestinationWR[0] = d;
        r.rw.unicastLocatorCount = 1;
        return r;
    }
    COMMENDSrWriterServiceRemoteReaderRW readerRecord(const Reader &r)
    {
        COMMENDSrWriterServiceRemoteReaderRW copy;
        EXPECT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &r.reference));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(readers, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        return copy;
    }
    static QELNetioLocator networkLocator(uint32_t port)
    {
        QELNetioLocator l;
        memset(&l, 0, sizeof(l));
        l.kind = 1;
        l.address[12] = 10;
        l.address[15] = 1;
        l.port = port;
        return l;
    }
};

TEST_F(SrWriterStatisticsTest, LocalGetClearsOnlyTheChangesItWasAskedTo)
{
    pause();
    COMMENDLocalWriterStatistics in;
    memset(&in, 0, sizeof(in));
    in.pushedSampleCount = {10, 4};
    in.sentGapBytes = {300, 30};
    in.furtherCounter14 = {7, 7};
    ASSERT_TRUE(COMMENDSrWriterService_setLocalWriterStatistics(&service->base, &in, &writer, worker));
    struct Step {
        bool clear;
        uint64_t pushedChange;
    };
    const Step steps[] = {{false, 4}, {true, 4}, {false, 0}};
    for (const Step &step : steps) {
        COMMENDLocalWriterStatistics out;
        memset(&out, 0xEE, sizeof(out));
        ASSERT_TRUE(COMMENDSrWriterService_getLocalWriterStatistics(&service->base, &out, &writer, step.clear, worker));
        EXPECT_EQ(10u, out.pushedSampleCount.total);
        EXPECT_EQ(step.pushedChange, out.pushedSampleCount.change);
        EXPECT_EQ(300u, out.sentGapBytes.total);
        EXPECT_EQ(7u, out.furtherCounter14.total);
    }
    resume();
}

TEST_F(SrWriterStatisticsTest, UnmatchedReaderLeavesTheOutputAsItWas)
{
    pause();
    COMMENDMatchedSubscriptionStatistics out;
    memset(&out, 0x5A, sizeof(out));
    const uint32_t guid[4] = {9, 9, 9, 9};
    EXPECT_TRUE(
        COMMENDSrWriterService_getMatchedSubscriptionStatistics(&service->base, &out, guid, &writer, QEL_TRUE, worker));
    EXPECT_EQ(0x5A5A5A5A5A5A5A5Aull, out.pushedSampleCount.total);
    resume();
}

TEST_F(SrWriterStatisticsTest, RecordsAtOneNetworkLocatorAreSummedAndAllSet)
{
    /* A unicast and a multicast record of the same destination resolve to one network locator. */
    const REDAWeakReference d = destination(7700);
    const REDAWeakReference other = destination(7701);
    Reader a = reader(0x800), b = reader(0x801), c = reader(0x802);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &a.ro, &a.rw, &d,
                                                            locators, worker));
    ASSERT_TRUE(COMMENDSrWriterService_assertMulticastLocator(service, &record, &kWriterKey, &ro, &rw, &b.ro, &b.rw, &d,
                                                              locators, worker));
    ASSERT_TRUE(COMMENDSrWriterService_assertUnicastLocator(service, &record, &kWriterKey, &ro, &rw, &c.ro, &c.rw,
                                                            &other, locators, worker));
    pause();
    COMMENDMatchedSubscriptionStatistics in;
    memset(&in, 0, sizeof(in));
    in.pushedSampleCount = {5, 2};
    in.sentHeartbeatBytes = {64, 32};
    const QELNetioLocator at = networkLocator(7700);
    ASSERT_TRUE(
        COMMENDSrWriterService_setMatchedSubscriptionStatisticsByLocator(&service->base, &in, &at, &writer, worker));
    COMMENDMatchedSubscriptionStatistics sum;
    memset(&sum, 0, sizeof(sum));
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator(&service->base, &sum, &at, &writer,
                                                                                 QEL_TRUE, worker));
    EXPECT_EQ(10u, sum.pushedSampleCount.total);
    EXPECT_EQ(4u, sum.pushedSampleCount.change);
    EXPECT_EQ(128u, sum.sentHeartbeatBytes.total);
    memset(&sum, 0, sizeof(sum));
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator(&service->base, &sum, &at, &writer,
                                                                                 QEL_FALSE, worker));
    EXPECT_EQ(10u, sum.pushedSampleCount.total);
    EXPECT_EQ(0u, sum.pushedSampleCount.change);
    /* The other destination kept its own zeros. */
    const QELNetioLocator otherAt = networkLocator(7701);
    memset(&sum, 0, sizeof(sum));
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator(&service->base, &sum, &otherAt,
                                                                                 &writer, QEL_FALSE, worker));
    EXPECT_EQ(0u, sum.pushedSampleCount.total);

    int32_t count = -1;
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedDestinations(&service->base, &count, nullptr, &writer, worker));
    EXPECT_EQ(3, count);
    std::vector<QELNetioLocator> all((size_t)count);
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedDestinations(&service->base, &count, all.data(), &writer, worker));
    std::vector<uint32_t> ports;
    for (const QELNetioLocator &l : all) {
        ports.push_back(l.port);
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<uint32_t>{7700, 7700, 7701}), ports);
    resume();
}

TEST_F(SrWriterStatisticsTest, MatchedDestinationsOfAWriterWithoutLocatorsAreNone)
{
    pause();
    int32_t count = -1;
    ASSERT_TRUE(COMMENDSrWriterService_getMatchedDestinations(&service->base, &count, nullptr, &writer, worker));
    EXPECT_EQ(0, count);
    resume();
}

TEST_F(SrWriterStatisticsTest, CountsTravelBetweenReadersAndLocatorsByKind)
{
    const REDAWeakReference d = destination(7710);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    const Reader r = matched(0x900, d, &record);
    struct Case {
        int32_t kind;
        uint32_t bytes;
        int locatorPair; /* of the locator's ten */
        int readerPair;  /* of the reader's fifteen, -1: the reader does not hear of it */
    };
    const Case cases[] = {
        {COMMEND_SR_STATS_PUSHED, 100, 0, 0},   {COMMEND_SR_STATS_FILTERED, 50, 2, -1},
        {COMMEND_SR_STATS_HEARTBEAT, 32, 4, 4}, {COMMEND_SR_STATS_REPAIRED, 70, 6, -1},
        {COMMEND_SR_STATS_GAP, 28, 8, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        const COMMENDSrWriterServiceLocatorRW before = locator(d);
        const COMMENDSrWriterServiceRemoteReaderRW readerBefore = readerRecord(r);
        ASSERT_TRUE(COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(c.bytes, service, &r.rw, c.kind,
                                                                                     locators, worker));
        const COMMENDSrWriterServiceLocatorRW after = locator(d);
        const COMMENDStatisticsCounter *b = COMMENDStatistics_counters((void *)&before.statisticsBlock);
        const COMMENDStatisticsCounter *a = COMMENDStatistics_counters((void *)&after.statisticsBlock);
        for (int i = 0; i < 10; ++i) {
            const uint64_t expected = i == c.locatorPair ? 1 : (i == c.locatorPair + 1 ? c.bytes : 0);
            EXPECT_EQ(b[i].total + expected, a[i].total) << i;
        }
        ASSERT_TRUE(COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(c.bytes, &after, c.kind, readers));
        const COMMENDSrWriterServiceRemoteReaderRW readerAfter = readerRecord(r);
        for (int i = 0; i < COMMEND_WRITER_STATISTICS_COUNTERS; ++i) {
            const uint64_t expected =
                c.readerPair < 0 ? 0 : (i == c.readerPair ? 1 : (i == c.readerPair + 1 ? c.bytes : 0));
            EXPECT_EQ(readerBefore.statisticsBlock.counters[i].total + expected,
                      readerAfter.statisticsBlock.counters[i].total)
                << i;
        }
    }
}

TEST_F(SrWriterStatisticsTest, VirtualHeartbeatTimeReachesTheListedReaders)
{
    const REDAWeakReference d = destination(7720);
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    const Reader r = matched(0xA00, d, &record);
    clock.now = {321, 5};
    const COMMENDSrWriterServiceLocatorRW l = locator(d);
    ASSERT_TRUE(
        COMMENDSrWriterServiceMatchedStats_updateRemoteReaderTimeOfLastVirtualHbFromLocator(readers, service, &l));
    const COMMENDSrWriterServiceRemoteReaderRW after = readerRecord(r);
    EXPECT_EQ(321, after.lastVirtualHeartbeatTime.sec);
    EXPECT_EQ(5u, after.lastVirtualHeartbeatTime.frac);
}

/* Two matched readers of a writer; the statistics set for one are read back for it alone. */
class SrWriterMatchedStatisticsTest : public SrWriterReaderFixture {};

TEST_F(SrWriterMatchedStatisticsTest, SetReachesOnlyTheNamedReader)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader(nullptr, 0x207));
    ASSERT_TRUE(matchReader(nullptr, 0x307));
    const uint32_t named[4] = {1, 2, 3, 0x207};
    const uint32_t other[4] = {1, 2, 3, 0x307};
    COMMENDMatchedSubscriptionStatistics in;
    memset(&in, 0, sizeof(in));
    in.pushedSampleCount = {12, 5};
    ASSERT_TRUE(
        COMMENDSrWriterService_setMatchedSubscriptionStatistics(&writerService->base, &in, named, &srWriter, worker));
    struct Read {
        const uint32_t *guid;
        uint64_t total;
    };
    for (const Read &read : {Read{named, 12}, Read{other, 0}}) {
        COMMENDMatchedSubscriptionStatistics out;
        memset(&out, 0, sizeof(out));
        ASSERT_TRUE(COMMENDSrWriterService_getMatchedSubscriptionStatistics(&writerService->base, &out, read.guid,
                                                                            &srWriter, QEL_FALSE, worker));
        EXPECT_EQ(read.total, out.pushedSampleCount.total) << read.guid[3];
    }
}

} // namespace
