#include "mig/AppAck.h"
#include "pres/psservice/PsWriterListenerFixture.h"
#include "support/CalendarSeconds.h"

namespace {

class PsWriterAcknowledgementsTest : public PsWriterListenerFixture {
protected:
    COMMENDWriterSampleListener *sample() { return &service->writerSampleListener; }

    struct Woken {
        PRESPsWriterAckWaiter waiter;
        int count = 0;
    };
    static void wakeUp(void *waiter, void *, void *arguments, int32_t, REDAWorker *)
    {
        ++static_cast<Woken *>(arguments)->count;
        EXPECT_NE(nullptr, static_cast<PRESPsWriterAckWaiter *>(waiter)->service);
    }
    /* A waiter of the kind for all samples (the unknown identity). */
    static void waitForAll(PRESPsWriter *writer, Woken *woken, int32_t kind)
    {
        memset(&woken->waiter, 0, sizeof(woken->waiter));
        woken->waiter.arguments = woken;
        woken->waiter.wakeUp = wakeUp;
        woken->waiter.kind = kind;
        woken->waiter.sn = {-1, 0xFFFFFFFFu};
        REDAInlineList_addNodeToBackEA(&writer->acknowledgementWaiters, &woken->waiter.node);
    }
};

TEST(PsWriterPacing, SamplesPerHeartbeatFollowTheWindowAndTheLimit)
{
    struct Case {
        int32_t window;
        int32_t maxSamples;
        int32_t perMax;
        int32_t expected;
    };
    const Case cases[] = {
        {5, 100, 4, 5},       /* the window is below the limit's share */
        {50, 100, 4, 25},     /* the limit's share is below the window */
        {5, -1, 4, 1},        /* unlimited: the window's share */
        {0, -1, 4, 25000000}, /* unlimited without a window */
        {5, 100, 0, 0},       /* no heartbeats per max samples */
        {-1, 100, 4, 25},     /* no window */
    };
    for (const Case &c : cases) {
        PRESPsWriter writer;
        memset((void *)&writer, 0, sizeof(writer));
        writer.maxSamples = c.maxSamples;
        writer.maxBatches = 3;
        writer.heartbeatsPerMaxSamples = c.perMax;
        EXPECT_EQ(c.expected, PRESPsWriter_computeSamplesPerHeartbeat(&writer, c.window))
            << c.window << " " << c.maxSamples << " " << c.perMax;
    }
}

TEST(PsWriterPacing, TheThrottleIsTheKeepDurationSharedOutInSixteenSixteen)
{
    struct Case {
        QELNtpTime keep;
        int32_t n;
        QELNtpTime interval;
        int32_t threshold;
    };
    const Case cases[] = {
        {{2, 0}, 8, {0, 0x40000000u}, 6},
        {{1, 0x80000000u}, 3, {0, 0x80000000u}, 3},
        /* 65536 s and more do not fit in 16.16: they saturate rather than wrap to a short interval. */
        {{65536, 0}, 8, {0x1FFF, 0xFFFF0000u}, 6},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 1, {0xFFFF, 0xFFFF0000u}, 1},
        {{2, 0}, 0, {0, 0}, -1},
    };
    for (const Case &c : cases) {
        QELNtpTime interval = {-1, 1};
        int32_t threshold = 0;
        PRESPsWriter_computeThrottle(&interval, &threshold, &c.keep, c.n);
        EXPECT_EQ(c.interval.sec, interval.sec) << c.keep.sec << "/" << c.n;
        EXPECT_EQ(c.interval.frac, interval.frac) << c.keep.sec << "/" << c.n;
        EXPECT_EQ(c.threshold, threshold) << c.keep.sec << "/" << c.n;
    }
}

TEST_F(PsWriterAcknowledgementsTest, ANewKeepDurationPacesTheWriter)
{
    PRESPsWriter *writer = addWriter(0x102u, true, 8);
    ASSERT_NE(nullptr, writer);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    REDASequenceNumber first = {0, 1};
    QELNtpTime next = {0, 0};
    const QELNtpTime keep = {2, 0};
    const QELNtpTime now = {10, 0};
    ASSERT_TRUE(sample()->onFirstNonElapsedSnUpdate(sample(), &key, &first, &next, &keep, &now, worker));
    EXPECT_EQ(0, writer->enabled.sampleKeepDuration.sec);
    EXPECT_EQ(0x40000000u, writer->enabled.sampleKeepDuration.frac);
    EXPECT_EQ(6, writer->enabled.sampleKeepThreshold);
    EXPECT_EQ(2, writer->currentSampleKeepDuration.sec);
}

TEST_F(PsWriterAcknowledgementsTest, AWaiterForTheHistoryWakesWhenItsLastSampleIsAcknowledged)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(write(writer, 1 + i, i));
    }
    EXPECT_EQ(3, unacknowledged(writer->historyDriver));
    Woken history;
    waitForAll(writer, &history, 0);
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    const REDASequenceNumber third = {0, 3};
    ASSERT_TRUE(sample()->onFirstUnackedSnChange(sample(), nullptr, &key, nullptr, 0, &third, worker));
    EXPECT_EQ(1, unacknowledged(writer->historyDriver));
    EXPECT_EQ(0, history.count);
    const REDASequenceNumber past = {0, 4};
    ASSERT_TRUE(sample()->onFirstUnackedSnChange(sample(), nullptr, &key, nullptr, 0, &past, worker));
    EXPECT_EQ(0, unacknowledged(writer->historyDriver));
    EXPECT_EQ(1, history.count);
    REDAInlineList_removeNodeEA(&history.waiter.node);
}

TEST_F(PsWriterAcknowledgementsTest, AWindowChangeCountsAWatermarkCrossingOnce)
{
    PRESPsWriter *writer = addWriter(0x102u, true, 10);
    ASSERT_NE(nullptr, writer);
    writer->qos.reliable_writer.high_watermark = 8;
    writer->qos.reliable_writer.low_watermark = 2;
    writer->highWatermark = 8;
    writer->lowWatermark = 2;
    writer->heartbeatsPerMaxSamples = 2;
    writer->currentSendWindow = 10;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(write(writer, 1 + i, i));
    }
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    int32_t perHeartbeat = -1;
    /* Five unacknowledged, the window halves: the high watermark falls from 8 to 4 below them. */
    ASSERT_TRUE(sample()->onSendWindowChange(sample(), &key, &perHeartbeat, 5, worker));
    EXPECT_EQ(5, writer->currentSendWindow);
    EXPECT_EQ(5, perHeartbeat);
    EXPECT_EQ(4, writer->highWatermark);
    EXPECT_EQ(1, writer->lowWatermark);
    const PRESPsReliableWriterCacheChangedStatus &status = writer->statuses.reliableWriterCacheChanged;
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCountChange);
    EXPECT_EQ(PRES_PS_CACHE_EVENT_HIGH_WATERMARK, status.lastEvent);
    EXPECT_EQ(2, writer->queueStatus.queueLevel);
    /* The same window again changes nothing. */
    ASSERT_TRUE(sample()->onSendWindowChange(sample(), &key, &perHeartbeat, 5, worker));
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_HIGH_WATERMARK].totalCount);
    /* Three left, the window widened to 20: the low watermark rises from 1 to 4 over them. */
    const REDASequenceNumber fourth = {0, 3};
    ASSERT_TRUE(sample()->onFirstUnackedSnChange(sample(), nullptr, &key, nullptr, 0, &fourth, worker));
    ASSERT_EQ(3, unacknowledged(writer->historyDriver));
    ASSERT_TRUE(sample()->onSendWindowChange(sample(), &key, &perHeartbeat, 20, worker));
    EXPECT_EQ(1, status.events[PRES_PS_CACHE_EVENT_LOW_WATERMARK].totalCount);
    EXPECT_EQ(PRES_PS_CACHE_EVENT_LOW_WATERMARK, status.lastEvent);
    EXPECT_EQ(1, writer->queueStatus.queueLevel);
}

TEST_F(PsWriterAcknowledgementsTest, ACallbackForAWriterThatIsNotEnabledFailsNamingTheTable)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->endpointEntity.state = 2;
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    PsServiceLogCapture log;
    int32_t perHeartbeat = -1;
    EXPECT_FALSE(sample()->onSendWindowChange(sample(), &key, &perHeartbeat, 5, worker));
    EXPECT_TRUE(log.contains("pres psWriter already destroyed")) << log.output();
    EXPECT_EQ(-1, perHeartbeat);
}

} // namespace

namespace {

/* The event's storage names its writer as the service posts it. */
void storeWriterKey(unsigned char *data, const PRESPsWriter *writer)
{
    PRESPsWriterReference reference;
    memset(&reference, 0, sizeof(reference));
    reference.writer = writer->endpointEntity.self;
    const COMMENDWriterPresentationKey words = PRESPsWriterReference_toWords(&reference);
    memcpy(data, &words, sizeof(words));
}

TEST_F(PsWriterAcknowledgementsTest, TheKeepDurationEventRunsOnlyWhilePositiveAcknowledgementsAreOff)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->currentSampleKeepDuration = {1, 0x80000000u};
    PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_AUTO_ACK_DELAY_UPDATE];
    ASSERT_NE(nullptr, record.listener.onEvent);
    alignas(8) unsigned char data[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    storeWriterKey(data, writer);
    const QELNtpTime now = {10, 0};
    QELNtpTime time = {0, 0}, snooze = {3, 3};
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &time, &snooze, &now, &now, &now, data, worker));
    writer->keepDurationMode = 1;
    EXPECT_EQ(1, record.listener.onEvent(&record.listener, &time, &snooze, &now, &now, &now, data, worker));
    EXPECT_EQ(11, time.sec);
    EXPECT_EQ(0x80000000u, time.frac);
    EXPECT_EQ(0, snooze.sec);
    EXPECT_EQ(0u, snooze.frac);
    /* A writer that is no longer enabled drops the event without a word. */
    writer->endpointEntity.state = 2;
    PsServiceLogCapture log;
    EXPECT_EQ(0, record.listener.onEvent(&record.listener, &time, &snooze, &now, &now, &now, data, worker));
    EXPECT_EQ("", log.output());
}

/* A keep duration of twenty years on a calendar clock (January 2027): the next run lies past the last second. */
TEST_F(PsWriterAcknowledgementsTest, AKeepDurationPastTheLastRepresentableSecondIsNotDueAgainAtOnce)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    writer->keepDurationMode = 1;
    writer->currentSampleKeepDuration = {kTestTwentyYearsSeconds, 0};
    PRESPsServiceEventListener &record = service->eventListeners[PRES_PS_SERVICE_EVENT_WRITER_AUTO_ACK_DELAY_UPDATE];
    alignas(8) unsigned char data[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    storeWriterKey(data, writer);
    const QELNtpTime now = {kTestJanuary2027Seconds, 0};
    QELNtpTime time = {0, 0}, snooze = {0, 0};
    ASSERT_EQ(1, record.listener.onEvent(&record.listener, &time, &snooze, &now, &now, &now, data, worker));
    EXPECT_GT(QELEvent_compareTime(&time, &now), 0) << time.sec;
}

} // namespace

namespace {

TEST_F(PsWriterAcknowledgementsTest, AnApplicationAcknowledgementRecordsEveryVirtualWriterAndWakesTheWaiters)
{
    PRESPsWriter *writer = addWriter(0x102u);
    ASSERT_NE(nullptr, writer);
    Woken history;
    waitForAll(writer, &history, 0);
    REDAInlineList entries;
    REDAInlineList_init(&entries);
    MIGRtpsAppAck appAck;
    MIGRtpsAppAck_initialize(&appAck, &entries);
    MIGRtpsAppAckInterval intervals[2];
    MIGRtpsAppAckPerVirtualWriter writers[2];
    for (int i = 0; i < 2; ++i) {
        memset(&intervals[i], 0, sizeof(intervals[i]));
        intervals[i].firstSn = {0, 1};
        intervals[i].lastSn = {0, 2};
        const MIGRtpsGuid virtualGuid = {{9, 9, 9}, 0x100u + (uint32_t)i};
        MIGRtpsAppAckPerVirtualWriter_initialize(&writers[i], &virtualGuid, nullptr, &intervals[i], 1);
        MIGRtpsAppAck_addVirtualWriter(&appAck, &writers[i]);
    }
    const COMMENDWriterPresentationKey key = referenceOf(writer);
    const MIGRtpsGuid reader = {{1, 2, 3}, 0x107u};
    const QELNtpTime now = {10, 0};
    EXPECT_TRUE(sample()->onAppAck(sample(), &key, &appAck, &reader, nullptr, &now, worker));
    EXPECT_EQ(1, history.count) << "nothing unacknowledged: the history waiter wakes";
    REDAInlineList_removeNodeEA(&history.waiter.node);
}

} // namespace
