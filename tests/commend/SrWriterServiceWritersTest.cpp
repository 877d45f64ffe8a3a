#include <functional>

#include "SrWriterServiceFixture.h"
#include "reda/FastBufferPool.h"

namespace {

class SrWriterWritersTest : public SrWriterFixture {
protected:
    void SetUp() override
    {
        SrWriterFixture::SetUp();
        makeService();
    }
    size_t heartbeatEvents() const { return events.countOf(&service->sendHeartbeatListener.base); }
    /* A writer whose listeners are in place: its events run instead of ending as for a writer being destroyed. */
    QELBool createLiveWriter(const COMMENDSrWriterServiceWriterProperty *property)
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        return COMMENDSrWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, &activityListener,
                                                   nullptr, &key, property, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   recordArea, worker);
    }
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activityListener = {};
    const SrTestEvents::Event *eventOf(const QELEventListener *listener) const
    {
        for (const SrTestEvents::Event &event : events.events) {
            if (event.listener == listener) {
                return &event;
            }
        }
        return nullptr;
    }
};

bool sameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

TEST_F(SrWriterWritersTest, DefaultPropertyGivesTheDocumentedWriter)
{
    clock.now = {100, 0};
    ASSERT_TRUE(createWriter(nullptr));
    const COMMENDSrLocalWriterRW rw = writerRW();
    const SrTestEvents::Event *heartbeat = eventOf(&service->sendHeartbeatListener.base);
    ASSERT_NE(nullptr, heartbeat);
    EXPECT_TRUE(sameTime(QELNtpTime{130, 0}, heartbeat->time));
    COMMENDSrWriterHeartbeatEventData data;
    memcpy(&data, heartbeat->storage, sizeof(data));
    EXPECT_EQ(writer.slot, data.writer.slot);
    EXPECT_EQ(1, data.eventEpoch);
    EXPECT_EQ((int32_t)sizeof(data), heartbeat->compareSize);
    EXPECT_EQ(nullptr, eventOf(&service->sendHeartbeatVirtualListener.base));
    EXPECT_EQ(nullptr, eventOf(&service->sendWindowListener.base));

    EXPECT_EQ(256, rw.sendWindowSize);
    EXPECT_EQ(256, rw.statisticsBlock.sendWindowSize);
    EXPECT_FALSE(rw.dynamicSendWindow);
    EXPECT_TRUE(sameTime(QELNtpTime{0, 429496u}, rw.ackDelayUpdatePeriod));
    EXPECT_TRUE(sameTime(QELNtpTime{30, 0}, rw.currentHeartbeatPeriod));
    EXPECT_TRUE(sameTime(QELNtpTime{30, 0}, rw.lateJoinerHeartbeatPeriod));
    EXPECT_TRUE(sameTime(QELNtpTime{0, 3221225u}, rw.keepDurationAdjustPeriod));
    /* Adaptive keep duration starts halfway between 1 ms and 1 s. */
    EXPECT_TRUE(sameTime(QELNtpTime{0, 4294967u + (4294967296ull - 4294967u) / 2}, rw.sampleKeepDuration));
    EXPECT_NE(nullptr, rw.statistics);
    EXPECT_EQ(0, rw.firstSn.high);
    EXPECT_EQ(1u, rw.firstSn.low);
    EXPECT_EQ(0u, rw.lastSn.low);
    EXPECT_EQ(1u, rw.firstUnackedSn.low);
    EXPECT_EQ(1u, rw.firstVirtualSn.low);
    EXPECT_EQ(0x7FFFFFFFu, rw.filterBypassWord[0]);
    EXPECT_EQ(1, rw.eventEpoch);
    EXPECT_EQ(10, rw.maxHeartbeatRetries);
    EXPECT_EQ(5000, rw.maxBytesPerNackResponse);
    EXPECT_EQ(1, rw.samplesPerPiggybackHeartbeat);
    EXPECT_FALSE(rw.suppressAppAck);
    EXPECT_EQ(writer.slot, rw.selfReference.slot);
    const COMMENDSrLocalWriterRO ro = writerRO();
    EXPECT_TRUE(ro.pushOnWrite);
    EXPECT_EQ(nullptr, ro.requestReadersPool);
    EXPECT_NE(nullptr, ro.nackBitmapPool);
    EXPECT_NE(nullptr, ro.base.destinationGroup);
    EXPECT_EQ(recordArea, ro.writerExclusiveArea);
    EXPECT_EQ(5u, ro.base.presentationKey.words[4]);
}

TEST_F(SrWriterWritersTest, GivenSequenceNumbersGoToTheRecordAndItsStatistics)
{
    const REDASequenceNumber last = {0, 10};
    ASSERT_TRUE(createWriter(&writerProperty, kWriter, &last));
    const COMMENDSrLocalWriterRW rw = writerRW();
    EXPECT_EQ(10u, rw.lastSn.low);
    EXPECT_EQ(10u, rw.lastSnAtCreation.low);
    EXPECT_EQ(10u, rw.statisticsBlock.lastAvailableSn.low);
    EXPECT_EQ(1u, rw.statisticsBlock.firstAvailableSn.low);
}

TEST_F(SrWriterWritersTest, SecondWriterWithTheSameIdIsRefused)
{
    ASSERT_TRUE(createWriter(&writerProperty));
    SrWriterLogCapture log;
    REDAWeakReference first = writer;
    EXPECT_FALSE(createWriter(&writerProperty));
    EXPECT_TRUE(log.contains("!precondition: object-id already in use\n"));
    EXPECT_EQ(1, recordCount(service->writerCursor[1]));
    EXPECT_EQ(first.slot, writerRW(first).selfReference.slot);
}

TEST_F(SrWriterWritersTest, PropertiesThatCreationRefusesLeaveNoRecord)
{
    struct Case {
        const char *name;
        std::function<void(COMMENDSrWriterServiceWriterProperty &)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"16 unicast locators", [](COMMENDSrWriterServiceWriterProperty &p) { p.unicastLocatorCount = 16; }, true},
        {"17 unicast locators", [](COMMENDSrWriterServiceWriterProperty &p) { p.unicastLocatorCount = 17; }, false},
        {"zero heartbeat period",
         [](COMMENDSrWriterServiceWriterProperty &p) {
             p.heartbeatPeriod = {0, 0};
         },
         false},
        {"zero fast period in use",
         [](COMMENDSrWriterServiceWriterProperty &p) {
             p.useFastHeartbeat = 1;
             p.fastHeartbeatPeriod = {0, 0};
         },
         false},
        {"zero virtual heartbeat period",
         [](COMMENDSrWriterServiceWriterProperty &p) {
             p.virtualHeartbeatPeriod = {0, 0};
         },
         false},
        {"asynchronous without a dispatcher",
         [](COMMENDSrWriterServiceWriterProperty &p) { p.asynchronousPublisher = 1; }, false},
    };
    uint32_t id = kWriter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        COMMENDSrWriterServiceWriterProperty property = writerProperty;
        for (int32_t i = 0; i < 16; ++i) {
            property.unicastLocators[i].kind = 1;
            property.unicastLocators[i].port = 7400 + (uint32_t)i;
        }
        c.change(property);
        const int32_t before = recordCount(service->writerCursor[1]);
        const size_t eventsBefore = events.events.size();
        SrWriterLogCapture log;
        EXPECT_EQ(c.accepted, createWriter(&property, ++id) != 0);
        EXPECT_EQ(before + (c.accepted ? 1 : 0), recordCount(service->writerCursor[1]));
        if (!c.accepted) {
            EXPECT_TRUE(log.contains("!precondition\n"));
            EXPECT_EQ(eventsBefore, events.events.size());
        }
    }
    EXPECT_EQ(16u, entryportPorts.size());
}

TEST_F(SrWriterWritersTest, RequestReadersPoolExistsFromThresholdThree)
{
    const int32_t thresholds[] = {2, 3, 5};
    uint32_t id = kWriter;
    for (int32_t threshold : thresholds) {
        SCOPED_TRACE(threshold);
        writerProperty.multicastRepairThreshold = threshold;
        ASSERT_TRUE(createWriter(&writerProperty, ++id));
        const COMMENDSrLocalWriterRO ro = writerRO();
        if (threshold < 3) {
            EXPECT_EQ(nullptr, ro.requestReadersPool);
        } else {
            ASSERT_NE(nullptr, ro.requestReadersPool);
            EXPECT_EQ((int32_t)sizeof(REDAWeakReference) * (threshold - 1),
                      REDAFastBufferPool_getBufferSize(ro.requestReadersPool));
        }
        EXPECT_EQ((int32_t)sizeof(MIGRtpsBitmap), REDAFastBufferPool_getBufferSize(ro.nackBitmapPool));
    }
}

TEST_F(SrWriterWritersTest, VirtualHeartbeatAndSendWindowEventsFollowTheProperty)
{
    clock.now = {50, 0};
    struct Case {
        QELNtpTime virtualPeriod;
        int32_t minWindow, maxWindow, resizeMode;
        bool virtualEvent, windowEvent;
        int32_t windowSize;
    };
    const Case cases[] = {
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 256, 256, 0, false, false, 256},
        {{2, 0}, 256, 256, 0, true, false, 256},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 64, 256, 0, false, true, 256},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 64, 256, 1, false, true, 64},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 64, 0, 1, false, false, 64},
    };
    uint32_t id = kWriter;
    for (const Case &c : cases) {
        events.events.clear();
        writerProperty.virtualHeartbeatPeriod = c.virtualPeriod;
        writerProperty.minSendWindowSize = c.minWindow;
        writerProperty.maxSendWindowSize = c.maxWindow;
        writerProperty.sendWindowResizeMode = c.resizeMode;
        writerProperty.sendWindowUpdatePeriod = {7, 0};
        ASSERT_TRUE(createWriter(&writerProperty, ++id));
        const SrTestEvents::Event *virtualEvent = eventOf(&service->sendHeartbeatVirtualListener.base);
        const SrTestEvents::Event *windowEvent = eventOf(&service->sendWindowListener.base);
        EXPECT_EQ(c.virtualEvent, virtualEvent != nullptr);
        EXPECT_EQ(c.windowEvent, windowEvent != nullptr);
        if (virtualEvent != nullptr) {
            EXPECT_TRUE(sameTime(QELNtpTime{52, 0}, virtualEvent->time));
            EXPECT_EQ((int32_t)sizeof(REDAWeakReference), virtualEvent->compareSize);
        }
        if (windowEvent != nullptr) {
            EXPECT_TRUE(sameTime(QELNtpTime{57, 0}, windowEvent->time));
        }
        const COMMENDSrLocalWriterRW rw = writerRW();
        EXPECT_EQ(c.windowEvent, rw.sendWindowEventScheduled != 0);
        EXPECT_EQ(c.windowSize, rw.sendWindowSize);
    }
}

TEST(SrWriterAckDelay, PeriodIsTheMinimumKeepDurationDividedInSixteenBitFractions)
{
    struct Case {
        QELNtpTime minimum;
        int32_t divisor;
        QELNtpTime expected;
    };
    const Case cases[] = {
        {{0, 4294967u}, -1, {0, 429496u}},       /* no divisor: the floor */
        {{0, 4294967u}, 0, {0, 429496u}},        /* likewise */
        {{0, 4294967u}, 1, {0, 65u << 16}},      /* 1 ms keeps only its high 16 fraction bits */
        {{0, 4294967u}, 4, {0, 1048576u}},       /* 65 / 4 = 16 units */
        {{0, 4294967u}, 100, {0, 429496u}},      /* 0 units, raised to the floor */
        {{3, 0x80000000u}, 2, {1, 0xC0000000u}}, /* 3.5 s / 2 */
    };
    for (const Case &c : cases) {
        const QELNtpTime period = COMMENDSrWriterService_ackDelayUpdatePeriod(&c.minimum, c.divisor);
        EXPECT_EQ(c.expected.sec, period.sec) << c.divisor;
        EXPECT_EQ(c.expected.frac, period.frac) << c.divisor;
    }
}

TEST(SrWriterJobKeys, OverlappingFragmentRangesOfOneSampleAreOneJob)
{
    /* The keys are the jobs' data, as the writer defines its repairs. */
    struct Range {
        REDASequenceNumber sn;
        uint32_t first, last;
    };
    struct Case {
        Range record, key;
        int expected;
    };
    const Case cases[] = {
        {{{0, 5}, 0, 3}, {{0, 5}, 3, 9}, 0},  /* share fragment 3 */
        {{{0, 5}, 2, 8}, {{0, 5}, 4, 4}, 0},  /* contains */
        {{{0, 5}, 0, 3}, {{0, 5}, 4, 9}, 1},  /* disjoint after */
        {{{0, 5}, 4, 9}, {{0, 5}, 0, 3}, 1},  /* disjoint before: still reported greater */
        {{{0, 5}, 1, 1}, {{0, 5}, 4, 4}, 1},  /* single fragments apart */
        {{{0, 4}, 0, 3}, {{0, 5}, 0, 3}, -1}, /* earlier sample */
        {{{1, 0}, 0, 3}, {{0, 0xFFFFFFFFu}, 0, 3}, 1},
    };
    const auto jobData = [](const Range &range) {
        COMMENDSrWriterServiceJobData data;
        memset(&data, 0, sizeof(data));
        data.sn = range.sn;
        data.firstFragmentIndex = range.first;
        data.lastFragmentIndex = range.last;
        return data;
    };
    for (const Case &c : cases) {
        const COMMENDSrWriterServiceJobData record = jobData(c.record), key = jobData(c.key);
        EXPECT_EQ(c.expected, COMMENDSrWriterService_compareFragmentJobKeys(&record, &key));
    }
    const unsigned char a[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    const unsigned char b[8] = {0, 0, 0, 1, 0, 0, 0, 3};
    EXPECT_EQ(-1, COMMENDSrWriterService_compareSampleJobKeys(a, b));
    EXPECT_EQ(1, COMMENDSrWriterService_compareSampleJobKeys(b, a));
    EXPECT_EQ(0, COMMENDSrWriterService_compareSampleJobKeys(a, a));
}

TEST_F(SrWriterWritersTest, SuppressAppAckTwoLeavesTheSetting)
{
    struct Step {
        int32_t value;
        bool expected;
    };
    writerProperty.suppressAppAck = 1;
    ASSERT_TRUE(createWriter(&writerProperty));
    EXPECT_TRUE(writerRW().suppressAppAck);
    const Step steps[] = {{2, true}, {0, false}, {2, false}, {7, true}};
    for (const Step &step : steps) {
        writerProperty.suppressAppAck = step.value;
        writerProperty.unicastLocatorCount = -1;
        ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
        EXPECT_EQ(step.expected, writerRW().suppressAppAck != 0) << step.value;
    }
}

TEST_F(SrWriterWritersTest, LateJoinerPeriodIsTheSmallerOfItsOwnAndTheHeartbeatPeriod)
{
    struct Case {
        QELNtpTime lateJoiner, heartbeat, expected;
    };
    const Case cases[] = {
        {{1, 0}, {30, 0}, {1, 0}},
        {{30, 0}, {2, 0}, {2, 0}},
        {{2, 0x80000000u}, {2, 0x7FFFFFFFu}, {2, 0x7FFFFFFFu}},
    };
    uint32_t id = kWriter;
    for (const Case &c : cases) {
        writerProperty.lateJoinerHeartbeatPeriod = c.lateJoiner;
        writerProperty.heartbeatPeriod = c.heartbeat;
        ASSERT_TRUE(createWriter(&writerProperty, ++id));
        EXPECT_TRUE(sameTime(c.expected, writerRW().lateJoinerHeartbeatPeriod));
    }
}

TEST_F(SrWriterWritersTest, SetPropertyReschedulesTheHeartbeatOnlyWhenThePeriodChanges)
{
    clock.now = {10, 0};
    ASSERT_TRUE(createLiveWriter(&writerProperty));
    ASSERT_EQ(1u, heartbeatEvents());
    writerProperty.unicastLocatorCount = -1;
    writerProperty.maxHeartbeatRetries = 3;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    EXPECT_TRUE(sameTime(QELNtpTime{40, 0}, eventOf(&service->sendHeartbeatListener.base)->time));
    EXPECT_EQ(3, writerRW().maxHeartbeatRetries);

    writerProperty.useFastHeartbeat = 1;
    writerProperty.fastHeartbeatPeriod = {1, 0};
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    /* The same event, keyed by writer and epoch, now due at once. */
    ASSERT_EQ(1u, heartbeatEvents());
    EXPECT_TRUE(sameTime(QELNtpTime{0, 0}, eventOf(&service->sendHeartbeatListener.base)->time));
    const COMMENDSrLocalWriterRW rw = writerRW();
    EXPECT_TRUE(sameTime(QELNtpTime{1, 0}, rw.currentHeartbeatPeriod));
    EXPECT_TRUE(sameTime(QELNtpTime{1, 0}, rw.lateJoinerHeartbeatPeriod));
    /* Fired, it keeps the new period. */
    EXPECT_TRUE(events.fire(&service->sendHeartbeatListener.base, clock.now, worker));
    EXPECT_TRUE(sameTime(QELNtpTime{11, 0}, eventOf(&service->sendHeartbeatListener.base)->time));

    events.refuse = true;
    writerProperty.useFastHeartbeat = 0;
    SrWriterLogCapture log;
    EXPECT_FALSE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    EXPECT_TRUE(log.contains("!add event\n"));
    EXPECT_TRUE(sameTime(QELNtpTime{1, 0}, writerRW().currentHeartbeatPeriod));
}

TEST_F(SrWriterWritersTest, PiggybackCounterRestartsOnlyWhenTheSettingChanges)
{
    ASSERT_TRUE(createWriter(&writerProperty));
    writerProperty.unicastLocatorCount = -1;
    writerProperty.samplesPerPiggybackHeartbeat = 4;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    EXPECT_EQ(4, writerRW().samplesPerPiggybackHeartbeat);
    EXPECT_EQ(0, writerRW().samplesSincePiggybackHeartbeat);
}

TEST_F(SrWriterWritersTest, EntryPortsAreReplacedUnlessTheCountIsMinusOne)
{
    writerProperty.unicastLocatorCount = 2;
    writerProperty.unicastLocators[0].port = 7001;
    writerProperty.unicastLocators[1].port = 7002;
    ASSERT_TRUE(createWriter(&writerProperty));
    EXPECT_EQ((std::vector<uint32_t>{7001, 7002}), entryportPorts);
    writerProperty.unicastLocatorCount = -1;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    EXPECT_EQ(2, writerRW().entryportCount);
    EXPECT_TRUE(removedEntryports.empty());
    writerProperty.unicastLocatorCount = 1;
    writerProperty.unicastLocators[0].port = 7003;
    ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&service->base, &writer, &writerProperty, worker));
    EXPECT_EQ(1, writerRW().entryportCount);
    EXPECT_EQ((std::vector<uint32_t>{7001, 7002}), removedEntryports);
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
    EXPECT_EQ((std::vector<uint32_t>{7001, 7002, 7003}), removedEntryports);
}

TEST_F(SrWriterWritersTest, FailedEntryPortRemovesTheNewRecordAtOnce)
{
    writerProperty.unicastLocatorCount = 3;
    for (int32_t i = 0; i < 3; ++i) {
        writerProperty.unicastLocators[i].port = 7001 + (uint32_t)i;
    }
    refuseEntryportAt = 2;
    {
        SrWriterLogCapture log;
        EXPECT_FALSE(createWriter(&writerProperty));
        EXPECT_TRUE(log.contains("!create entryport\n"));
    }
    EXPECT_EQ(0, recordCount(service->writerCursor[1]));
    EXPECT_EQ((std::vector<uint32_t>{7001, 7002}), removedEntryports);
    /* The id is free again, and the arrays of the failed record were released once (the sanitizers watch). */
    refuseEntryportAt = -1;
    EXPECT_TRUE(createWriter(&writerProperty));
}

TEST_F(SrWriterWritersTest, RefusedHeartbeatEventRemovesTheNewRecord)
{
    events.refuse = true;
    SrWriterLogCapture log;
    EXPECT_FALSE(createWriter(&writerProperty));
    EXPECT_TRUE(log.contains("!add event\n"));
    EXPECT_EQ(0, recordCount(service->writerCursor[1]));
    events.refuse = false;
    EXPECT_TRUE(createWriter(&writerProperty));
}

TEST_F(SrWriterWritersTest, DestroyEndsThePendingHeartbeatAndFreesTheId)
{
    ASSERT_TRUE(createWriter(&writerProperty));
    const REDAWeakReference old = writer;
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
    EXPECT_EQ(0, recordCount(service->writerCursor[1]));
    EXPECT_FALSE(events.fire(&service->sendHeartbeatListener.base, clock.now, worker));
    ASSERT_TRUE(createWriter(&writerProperty));
    EXPECT_FALSE(old.epoch == writer.epoch && old.slot == writer.slot);
    SrWriterLogCapture log;
    EXPECT_FALSE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter + 1, worker));
    EXPECT_TRUE(log.contains("!goto key 0X80000103\n"));
}

TEST_F(SrWriterWritersTest, HeartbeatOfAnOlderEpochEndsWhileTheWriterLives)
{
    ASSERT_TRUE(createLiveWriter(&writerProperty));
    /* An event posted for epoch 0 (an earlier life) ends; the writer's own keeps running. */
    const QELNtpTime soon = {0, 0};
    COMMENDSrWriterHeartbeatEventData data;
    memset(&data, 0, sizeof(data));
    data.writer = writer;
    data.eventEpoch = 0;
    const QELNtpTime zero = {0, 0};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {0};
    memcpy(storage, &data, sizeof(data));
    ASSERT_TRUE(events.base.postEvent(&events.base, &soon, &zero, &service->sendHeartbeatListener.base, storage,
                                      (int32_t)sizeof(data)));
    ASSERT_EQ(2u, heartbeatEvents());
    EXPECT_TRUE(events.fire(&service->sendHeartbeatListener.base, clock.now, worker));
    EXPECT_FALSE(events.fire(&service->sendHeartbeatListener.base, clock.now, worker));
    EXPECT_EQ(1u, heartbeatEvents());
}

TEST_F(SrWriterWritersTest, AssertGroupCreatesOnceWithRequestersFromThresholdThree)
{
    writerProperty.multicastRepairThreshold = 3;
    ASSERT_TRUE(createWriter(&writerProperty));
    REDACursor *writers = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
    ASSERT_TRUE(REDACursor_start(writers, nullptr));
    ASSERT_TRUE(REDACursor_gotoWeakReference(writers, nullptr, &writer));
    const COMMENDSrLocalWriterRO *ro = (const COMMENDSrLocalWriterRO *)REDACursor_getReadOnlyArea(writers);
    COMMENDSrLocalWriterRW *rw = (COMMENDSrLocalWriterRW *)REDACursor_modifyReadWriteArea(writers, nullptr);
    ASSERT_NE(nullptr, rw);
    REDACursor *groups = REDACursorPerWorker_assertCursor(service->groupCursor, worker);
    ASSERT_TRUE(REDACursor_start(groups, nullptr));
    COMMENDSrGroupKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = kWriter;
    key.maxMessageSize = -1;
    key.destination.slot = 4;
    key.destination.epoch = 1;
    REDAWeakReference first = REDA_WEAK_REFERENCE_INITIALIZER, second = REDA_WEAK_REFERENCE_INITIALIZER;
    QELBool created = QEL_FALSE;
    ASSERT_TRUE(
        COMMENDSrWriterService_assertGroup(service, &first, &created, &key, ro, rw, groups, recordArea, worker));
    EXPECT_TRUE(created);
    ASSERT_TRUE(
        COMMENDSrWriterService_assertGroup(service, &second, &created, &key, ro, rw, groups, recordArea, worker));
    EXPECT_FALSE(created);
    EXPECT_EQ(first.slot, second.slot);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(groups, nullptr, &key));
    COMMENDSrGroupRW group;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(groups, nullptr, &group, (int32_t)sizeof(group), 0, QEL_FALSE));
    EXPECT_NE(nullptr, group.requesters);
    EXPECT_EQ(256, group.nackBitmap.numBits);
    EXPECT_EQ(-1, group.firstRequester.slot);
    EXPECT_EQ(0u, group.flags);
    REDACursor_finish(groups);
    REDACursor_finishReadWriteArea(writers);
    REDACursor_finish(writers);
    /* destroyWriter takes the group, and gives its requesters buffer back before the pool goes. */
    ASSERT_TRUE(COMMENDSrWriterService_destroyWriter(&service->base, kWriter, worker));
    EXPECT_EQ(0, recordCount(service->groupCursor));
}

} // namespace
