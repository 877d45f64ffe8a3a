#include <string>
#include <vector>

#include "SrWriterMessages.h"
#include "SrWriterWriteFixture.h"

namespace {

int64_t snOf(const REDASequenceNumber &sn)
{
    return REDASequenceNumber_toInt64(&sn);
}

/* The protocol submessages of a message, without the INFO ones the generator adds. */
std::vector<uint8_t> protocolIds(const std::string &message)
{
    std::vector<uint8_t> ids;
    for (uint8_t id : srIdsOf(message)) {
        if (id == MIG_RTPS_DATA || id == MIG_RTPS_HEARTBEAT || id == MIG_RTPS_GAP) {
            ids.push_back(id);
        }
    }
    return ids;
}

typedef SrWriterWriteFixture SrWriterWriteTest;

const SrSentSubmessage *find(const std::vector<SrSentSubmessage> &all, uint8_t id)
{
    for (const SrSentSubmessage &s : all) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

TEST_F(SrWriterWriteTest, EveryWriteSendsDataAndAPiggybackHeartbeatToTheLocator)
{
    const REDAWeakReference d = multicastLocator(7950, 0xA00);
    clock.now = {200, 5};
    for (int64_t sn = 1; sn <= 3; ++sn) {
        SCOPED_TRACE(sn);
        transport.sent.clear();
        REDASequenceNumber firstUnacked = {0, 0};
        ASSERT_TRUE(write(sn, &firstUnacked));
        ASSERT_EQ(1u, transport.sent.size());
        EXPECT_EQ((std::vector<uint8_t>{MIG_RTPS_DATA, MIG_RTPS_HEARTBEAT}), protocolIds(transport.sent[0]));
        const std::vector<SrSentSubmessage> all = srSubmessagesOf(transport.sent[0]);
        const SrSentSubmessage *data = find(all, MIG_RTPS_DATA);
        EXPECT_EQ(sn, data->dataSn());
        EXPECT_EQ(0u, data->dataReader());
        const SrSentSubmessage *heartbeat = find(all, MIG_RTPS_HEARTBEAT);
        EXPECT_EQ(1, heartbeat->heartbeatFirst());
        EXPECT_EQ(sn, heartbeat->heartbeatLast());
        EXPECT_EQ((uint32_t)sn, heartbeat->heartbeatCount());
        /* Nobody is active yet: everything written counts as acknowledged. */
        EXPECT_EQ(sn + 1, REDASequenceNumber_toInt64(&firstUnacked));
    }
    const COMMENDSrWriterServiceLocatorRW l = locator(d, 1);
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&l.lastSnSent));
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&l.highestSnSent));
    EXPECT_EQ(200, l.lastHeartbeatTime.sec);
    EXPECT_EQ(5u, l.lastHeartbeatTime.frac);
    EXPECT_EQ(3u, l.statisticsBlock.pushedSample.total);
    EXPECT_EQ(3u, l.statisticsBlock.sentHeartbeat.total);
    const COMMENDSrLocalWriterRW w = writerRW();
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&w.lastSn));
    EXPECT_EQ(3u, w.heartbeatEpoch);
    EXPECT_EQ(3, w.samplesWrittenInPeriod);
    EXPECT_EQ(3u, w.statisticsBlock.pushedSample.total);
    EXPECT_EQ(96u, w.statisticsBlock.sentHeartbeatBytes.total);
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&w.statisticsBlock.lastAvailableSn));
}

TEST_F(SrWriterWriteTest, LocatorsOfOneEncapsulationShareOneMessage)
{
    const REDAWeakReference a = multicastLocator(7955, 0xA05);
    const REDAWeakReference b = multicastLocator(7956, 0xA06);
    transport.sent.clear();
    ASSERT_TRUE(write(1));
    /* One message, sent to both destinations. */
    ASSERT_EQ(2u, transport.sent.size());
    EXPECT_EQ(transport.sent[0], transport.sent[1]);
    EXPECT_EQ(1u, writerRW().statisticsBlock.pushedSample.total);
    EXPECT_EQ(1, snOf(locator(a, 1).lastSnSent));
    EXPECT_EQ(1, snOf(locator(b, 1).lastSnSent));
    EXPECT_EQ(1u, locator(a, 1).statisticsBlock.pushedSample.total);
    EXPECT_EQ(1u, locator(b, 1).statisticsBlock.pushedSample.total);
}

TEST_F(SrWriterWriteTest, PiggybackHeartbeatFollowsItsSampleCount)
{
    const REDAWeakReference d = multicastLocator(7951, 0xA01);
    struct Case {
        int32_t perHeartbeat;
        std::vector<bool> heartbeats; /* per write of samples 1, 2, 3, 4 */
    };
    const Case cases[] = {{0, {false, false, false, false}}, {2, {false, true, false, true}}};
    int64_t sn = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.perHeartbeat);
        modifyWriter([&](COMMENDSrLocalWriterRW *w) {
            w->samplesPerPiggybackHeartbeat = c.perHeartbeat;
            w->samplesSincePiggybackHeartbeat = 0;
        });
        for (bool expected : c.heartbeats) {
            transport.sent.clear();
            clock.advance(1);
            const COMMENDSrWriterServiceLocatorRW before = locator(d, 1);
            ASSERT_TRUE(write(++sn));
            ASSERT_EQ(1u, transport.sent.size());
            const std::vector<uint8_t> ids = protocolIds(transport.sent[0]);
            EXPECT_EQ(expected ? 2u : 1u, ids.size()) << sn;
            const COMMENDSrWriterServiceLocatorRW after = locator(d, 1);
            /* Only a heartbeat stamps the locator; every message moves it and counts in its statistics. */
            EXPECT_EQ(expected ? clock.now.sec : before.lastHeartbeatTime.sec, after.lastHeartbeatTime.sec) << sn;
            EXPECT_EQ(sn, snOf(after.lastSnSent));
            EXPECT_EQ(before.statisticsBlock.pushedSample.total + 1, after.statisticsBlock.pushedSample.total);
            EXPECT_EQ(before.statisticsBlock.sentHeartbeat.total + (expected ? 1 : 0),
                      after.statisticsBlock.sentHeartbeat.total);
            if (expected) {
                const std::vector<SrSentSubmessage> all = srSubmessagesOf(transport.sent[0]);
                const SrSentSubmessage *heartbeat = find(all, MIG_RTPS_HEARTBEAT);
                ASSERT_NE(nullptr, heartbeat);
                EXPECT_EQ(sn, heartbeat->heartbeatLast());
            }
        }
    }
}

TEST_F(SrWriterWriteTest, RewriteOfTheSameNumberLeavesTheLocatorWhereItWas)
{
    const REDAWeakReference d = multicastLocator(7952, 0xA02);
    ASSERT_TRUE(write(5));
    ASSERT_TRUE(write(5));
    ASSERT_TRUE(write(3));
    const COMMENDSrWriterServiceLocatorRW l = locator(d, 1);
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&l.lastSnSent));
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&l.highestSnSent));
    EXPECT_EQ(5, snOf(writerRW().lastSn));
}

TEST_F(SrWriterWriteTest, LocatorsTooSmallOrWithoutEncapsulationSendNothing)
{
    multicastLocator(7953, 0xA03, 60); /* below the sample and the message overhead */
    SrWriterLogCapture log;
    transport.sent.clear();
    EXPECT_FALSE(write(1));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(log.contains("fragment data. Not supported by this writer."));
    /* The sequence numbers moved on all the same. */
    EXPECT_EQ(1, snOf(writerRW().lastSn));
}

class SrWriterNoPushTest : public SrWriterWriteFixture {
protected:
    void configureWriter() override { writerProperty.pushOnWrite = QEL_FALSE; }
};

TEST_F(SrWriterNoPushTest, WriterThatDoesNotPushOnlyCountsTheSample)
{
    const REDAWeakReference d = multicastLocator(7954, 0xA04);
    transport.sent.clear();
    REDASequenceNumber firstUnacked = {0, 0};
    ASSERT_TRUE(write(4, &firstUnacked));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_EQ(0, REDASequenceNumber_toInt64(&firstUnacked));
    const COMMENDSrLocalWriterRW w = writerRW();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&w.lastSn));
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&w.lastVirtualSn));
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&w.firstUnackedSn));
    EXPECT_EQ(0, snOf(locator(d, 1).lastSnSent));
}

class SrWriterFragmentingTest : public SrWriterWriteFixture {
protected:
    void configureWriter() override
    {
        SrWriterWriteFixture::configureWriter();
        writerProperty.base.fragmentationEnabled = QEL_TRUE;
    }
    /* Whether a write of a sample of the length given in the writer's only encapsulation would be refused. */
    bool refuses(int32_t length, int32_t lengthCount = 1)
    {
        QELBool refused = 2;
        pause();
        EXPECT_TRUE(
            COMMENDSrWriterService_refusesSample(&service->base, &refused, &writer, &length, lengthCount, worker));
        resume();
        return refused == QEL_TRUE;
    }
};

/*
 * A synchronous writer tells, before a write, that it would refuse a sample one of its locators in use would need
 * in fragments, logging what the write logs; it leaves the writer as it was.
 */
TEST_F(SrWriterFragmentingTest, SynchronousWriterRefusesOnlyWhatALocatorInUseWouldNeedInFragments)
{
    int32_t limit = -1;
    pause();
    ASSERT_TRUE(COMMENDSrWriterService_getSynchronousFragmentLimit(&service->base, &limit, &writer, worker));
    resume();
    ASSERT_GT(limit, 0);
    EXPECT_EQ(writerRO().base.fragmentSize, limit);
    EXPECT_FALSE(refuses(limit + 1)) << "no locator";
    multicastLocator(7955, 0xA05);
    SrWriterLogCapture log;
    EXPECT_FALSE(refuses(limit));
    EXPECT_FALSE(refuses(limit + 1, 0)) << "no length for the locator's encapsulation";
    EXPECT_FALSE(log.contains("Reliable fragmented data requires asynchronous writer."));
    EXPECT_TRUE(refuses(limit + 1));
    EXPECT_TRUE(log.contains("write. Reliable fragmented data requires asynchronous writer."));
    EXPECT_EQ(0, snOf(writerRW().lastSn));
    modifyWriter([](COMMENDSrLocalWriterRW *w) {
        w->multiChannel = QEL_TRUE;
        w->allowMultichannelFragmentation = QEL_FALSE;
    });
    EXPECT_FALSE(refuses(limit + 1)) << "a session writer without fragmentation";
}

class SrWriterFragmentingNoPushTest : public SrWriterFragmentingTest {
protected:
    void configureWriter() override
    {
        SrWriterFragmentingTest::configureWriter();
        writerProperty.pushOnWrite = QEL_FALSE;
    }
};

/* Its repairs could not send the sample in fragments either: a GAP would stand in for it. */
TEST_F(SrWriterFragmentingNoPushTest, WriterThatDoesNotPushRefusesWhatALocatorInUseWouldNeedInFragments)
{
    int32_t limit = -1;
    pause();
    ASSERT_TRUE(COMMENDSrWriterService_getSynchronousFragmentLimit(&service->base, &limit, &writer, worker));
    resume();
    EXPECT_EQ(writerRO().base.fragmentSize, limit);
    EXPECT_FALSE(refuses(1000000)) << "no locator";
    multicastLocator(7956, 0xA06);
    EXPECT_FALSE(refuses(limit));
    EXPECT_TRUE(refuses(limit + 1));
}

TEST(SrWriterCanSampleBeSent, FragmentationNeedsAnAsynchronousWriter)
{
    struct Case {
        int32_t fragmentSize;
        int32_t size;
        int32_t sizeMax;
        QELBool asynchronous;
        QELBool multiChannel;
        QELBool result;
        QELBool fragment;
    };
    const Case cases[] = {
        {0, 1000, 1100, 0, 0, 1, 0},    /* whole: fits with the overhead */
        {0, 1000, 1050, 0, 0, 0, 0},    /* whole: does not fit */
        {1024, 1000, 1100, 0, 0, 1, 0}, /* below one fragment */
        {1024, 1024, 1100, 0, 0, 1, 0}, /* exactly one fragment */
        {1024, 5000, 1100, 1, 0, 1, 1}, /* fragments, asynchronous */
        {1024, 5000, 1100, 0, 0, 0, 1}, /* fragments need an asynchronous writer */
        {1024, 5000, 1100, 1, 1, 0, 0}, /* sessions without fragmentation */
    };
    for (const Case &c : cases) {
        COMMENDSrLocalWriterRO ro;
        COMMENDSrLocalWriterRW rw;
        COMMENDSrWriterServiceLocatorRW locator;
        memset(&ro, 0, sizeof(ro));
        memset(&rw, 0, sizeof(rw));
        memset(&locator, 0, sizeof(locator));
        ro.base.fragmentSize = c.fragmentSize;
        ro.base.rtpsOverhead = 64;
        ro.asynchronousPublisher = c.asynchronous;
        rw.multiChannel = c.multiChannel;
        locator.destinationMessageSizeMax = c.sizeMax;
        MIGGeneratorSample sample;
        memset(&sample, 0, sizeof(sample));
        sample.data.length = c.size;
        QELBool fragment = 2;
        EXPECT_EQ(c.result, COMMENDSrWriterService_canSampleBeSent(0, &ro, &rw, &sample, &fragment, &locator))
            << c.fragmentSize << " " << c.size;
        if (c.result) {
            EXPECT_EQ(c.fragment, fragment) << c.fragmentSize << " " << c.size;
        }
    }
}

} // namespace
