#include <vector>

#include "SrWriterServiceFixture.h"
#include "commend/SrWriterServiceI.h"
#include "support/CalendarSeconds.h"

namespace {

COMMENDSrLocalWriterRW windowRecord(int32_t size, int32_t minimum, int32_t maximum, int32_t increase, int32_t decrease)
{
    COMMENDSrLocalWriterRW rw;
    memset(&rw, 0, sizeof(rw));
    rw.sendWindowSize = size;
    rw.minSendWindowSize = minimum;
    rw.maxSendWindowSize = maximum;
    rw.sendWindowIncreaseFactor = increase;
    rw.sendWindowDecreaseFactor = decrease;
    rw.samplesPerPiggybackHeartbeat = 7;
    rw.sendWindowUpdatePeriod = {1, 0};
    rw.dynamicSendWindowRatioThreshold = 2;
    return rw;
}

struct NackCase {
    int32_t size, minimum, maximum, increase, decrease;
    uint64_t nacks; /* received since the snapshot */
    int32_t expected;
    bool changed;
};

TEST(SrWriterSendWindow, NacksShrinkTheWindowAndQuietPeriodsGrowIt)
{
    const NackCase cases[] = {
        {10, 1, 256, 105, 50, 0, 11, true},    /* 105 % of 10 is still 10: one more */
        {100, 1, 256, 105, 50, 0, 105, true},  /* by the factor */
        {250, 1, 256, 105, 50, 0, 256, true},  /* capped at the maximum */
        {256, 1, 256, 105, 50, 0, 256, false}, /* already at the maximum */
        {100, 64, 256, 105, 50, 3, 64, true},  /* 50 % is below the minimum */
        {200, 64, 256, 105, 50, 1, 100, true},
        {64, 64, 256, 105, 50, 1, 64, false}, /* already at the minimum */
        /* The largest factor the QoS takes: the grown size passes 32 bits and stops at the maximum. */
        {1000, 1, 1000000, INT32_MAX, 50, 0, 1000000, true},
        {500000, 1, INT32_MAX, 1000000, 50, 0, INT32_MAX, true},
    };
    for (const NackCase &c : cases) {
        COMMENDSrLocalWriterRW rw = windowRecord(c.size, c.minimum, c.maximum, c.increase, c.decrease);
        rw.nackCountSnapshot[1] = 40;
        rw.statisticsBlock.receivedNack.total = 40 + c.nacks;
        EXPECT_EQ(c.changed, COMMENDSrWriterService_resizeWindowBasedOnNacks(&rw) != 0) << c.size;
        EXPECT_EQ(c.expected, rw.sendWindowSize) << c.size;
        /* The snapshot follows the counter whether or not the window moved. */
        EXPECT_EQ(40u + c.nacks, rw.nackCountSnapshot[1]) << c.size;
        /* A shrink makes the next write ask for acknowledgements. */
        EXPECT_EQ(c.nacks > 0 && c.changed ? 7 : 0, rw.samplesSincePiggybackHeartbeat) << c.size;
    }
}

TEST(SrWriterSendWindow, ThreeBadRepairRatiosHalveTheWindowAndSkipAPeriod)
{
    COMMENDSrLocalWriterRW rw = windowRecord(256, 64, 256, 105, 50);
    const QELNtpTime now = {500, 0};
    for (int period = 0; period < 2; ++period) {
        rw.samplesWrittenInPeriod = 10;
        rw.repairsSentInPeriod = 6; /* 10 / 6 = 1, below the threshold of 2 */
        EXPECT_FALSE(COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(&rw, &now));
    }
    EXPECT_EQ(2, rw.badRatioPeriodCount);
    EXPECT_TRUE(COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(&rw, &now));
    EXPECT_EQ(128, rw.sendWindowSize);
    EXPECT_EQ(0, rw.badRatioPeriodCount);
    EXPECT_EQ(7, rw.samplesSincePiggybackHeartbeat);
    EXPECT_EQ(502, rw.nextSendWindowUpdateTime.sec);

    /* A good period in between starts the count again, and grows the window. */
    COMMENDSrLocalWriterRW other = windowRecord(100, 64, 256, 105, 50);
    const int32_t repairs[] = {6, 6, 0, 6, 6};
    for (int32_t r : repairs) {
        other.samplesWrittenInPeriod = 10;
        other.repairsSentInPeriod = r;
        COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(&other, &now);
    }
    EXPECT_EQ(105, other.sendWindowSize);
    EXPECT_EQ(2, other.badRatioPeriodCount);
}

TEST(SrWriterSendWindow, PercentScalingUsesTheWireFixedPoint)
{
    const QELNtpTime second = {1, 0};
    const QELNtpTime full = COMMENDSrWriterService_scaleTimeByPercent(&second, 100);
    EXPECT_EQ(0, full.sec);
    EXPECT_EQ(4292608000u, full.frac); /* 0.99945 s */
    const QELNtpTime doubled = COMMENDSrWriterService_scaleTimeByPercent(&second, 200);
    EXPECT_EQ(1, doubled.sec);
    EXPECT_EQ(4290248704u, doubled.frac);
}

std::vector<int32_t> *g_windowChanges = nullptr;

class SrWriterSendWindowEventTest : public SrWriterFixture {
protected:
    void SetUp() override
    {
        SrWriterFixture::SetUp();
        g_windowChanges = &changes;
        makeService();
        sampleListener.onSendWindowChange = &onSendWindowChange;
    }
    void TearDown() override
    {
        SrWriterFixture::TearDown();
        g_windowChanges = nullptr;
    }
    static QELBool onSendWindowChange(COMMENDWriterSampleListener *, const void *, int32_t *, int32_t size,
                                      REDAWorker *)
    {
        g_windowChanges->push_back(size);
        return QEL_TRUE;
    }
    void create()
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(COMMENDSrWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener,
                                                        &activityListener, nullptr, &key, &writerProperty, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, recordArea, worker));
    }
    template <typename F>
    void change(F f)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer));
        COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        f(rw);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activityListener = {};
    std::vector<int32_t> changes;
};

TEST_F(SrWriterSendWindowEventTest, RatioModeWindowReturnsToTheMaximumWithoutReaders)
{
    writerProperty.sendWindowResizeMode = 0;
    writerProperty.minSendWindowSize = 64;
    writerProperty.maxSendWindowSize = 256;
    writerProperty.sendWindowUpdatePeriod = {1, 0};
    create();
    change([](COMMENDSrLocalWriterRW *rw) {
        rw->sendWindowSize = 100;
        rw->samplesWrittenInPeriod = 9;
        rw->repairsSentInPeriod = 9;
    });
    clock.now = {101, 0};
    ASSERT_TRUE(events.fire(&service->sendWindowListener.base, clock.now, worker));
    EXPECT_EQ(std::vector<int32_t>{256}, changes);
    const COMMENDSrLocalWriterRW rw = writerRW();
    EXPECT_EQ(256, rw.sendWindowSize);
    EXPECT_EQ(256, rw.statisticsBlock.sendWindowSize);
    EXPECT_EQ(100, rw.previousSendWindowSize);
    EXPECT_EQ(0, rw.samplesWrittenInPeriod);
    EXPECT_EQ(0, rw.repairsSentInPeriod);
    EXPECT_EQ(102, events.events.back().time.sec);
}

TEST_F(SrWriterSendWindowEventTest, NackModeWindowStaysWithoutReadersAndEndsWithTheWriter)
{
    writerProperty.sendWindowResizeMode = 1;
    writerProperty.minSendWindowSize = 64;
    writerProperty.maxSendWindowSize = 256;
    writerProperty.sendWindowUpdatePeriod = {1, 0};
    create();
    ASSERT_TRUE(events.fire(&service->sendWindowListener.base, clock.now, worker));
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(64, writerRW().sendWindowSize);

    /* With a reader the quiet period grows the window. */
    change([](COMMENDSrLocalWriterRW *rw) { rw->activeRemoteReaderCount = 1; });
    ASSERT_TRUE(events.fire(&service->sendWindowListener.base, QELNtpTime{102, 0}, worker));
    EXPECT_EQ(std::vector<int32_t>{67}, changes);

    change([](COMMENDSrLocalWriterRW *rw) { rw->sampleListener = nullptr; });
    EXPECT_FALSE(events.fire(&service->sendWindowListener.base, QELNtpTime{103, 0}, worker));
    EXPECT_FALSE(writerRW().sendWindowEventScheduled);
}

/*
 * A calendar clock (January 2027) and periods of twenty years, which the writer takes: the events its creation posts
 * and the window's next update lie past the last representable second. Wrapped, they lay in the past and ran again at
 * once, for ever.
 */
TEST_F(SrWriterSendWindowEventTest, PeriodsPastTheLastRepresentableSecondAreNotDueAgainAtOnce)
{
    clock.now = {kTestJanuary2027Seconds, 0};
    writerProperty.heartbeatPeriod = {kTestTwentyYearsSeconds, 0};
    writerProperty.sendWindowUpdatePeriod = writerProperty.heartbeatPeriod;
    writerProperty.sendWindowResizeMode = 0;
    writerProperty.minSendWindowSize = 64;
    writerProperty.maxSendWindowSize = 256;
    create();
    for (const QELEventListener *listener : {&service->sendHeartbeatListener.base, &service->sendWindowListener.base}) {
        const SrTestEvents::Event *posted = nullptr;
        for (const SrTestEvents::Event &e : events.events) {
            posted = e.listener == listener ? &e : posted;
        }
        ASSERT_NE(nullptr, posted);
        EXPECT_GT(QELEvent_compareTime(&posted->time, &clock.now), 0) << "posted by the creation";
    }
    clock.advance(3600);
    ASSERT_TRUE(events.fire(&service->sendWindowListener.base, clock.now, worker));
    EXPECT_GT(QELEvent_compareTime(&events.events.back().time, &clock.now), 0) << "posted again by its run";
}

} // namespace
