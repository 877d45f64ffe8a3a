#include <gtest/gtest.h>

#include <string>

#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "support/ManualClock.h"

namespace {

using PsTimersLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, 0xFFu>;

const QELNtpTime kServiceInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;

bool serviceSameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

/* What the test's history answers to a deadline check, and what it was told. */
struct PsTimersHistory {
    int32_t result = 0;
    int32_t missed = 0;
    HUVA_WriterHistory_InstanceHandle handle = {};
    QELNtpTime next = QEL_NTP_TIME_INFINITE_INITIALIZER;
    QELNtpTime period = {0, 0};
    QELNtpTime checkedAt = {0, 0};
    int32_t checks = 0;
};
PsTimersHistory g_psTimersHistory;

int32_t psTimersSetDeadline(HUVA_WriterHistory_Plugin *, HUVA_WriterHistory_Handle, const QELNtpTime *period,
                            const QELNtpTime *)
{
    g_psTimersHistory.period = *period;
    return 0;
}

int32_t psTimersCheckDeadline(HUVA_WriterHistory_Plugin *, int32_t *missed, HUVA_WriterHistory_InstanceHandle *handle,
                              QELNtpTime *next, HUVA_WriterHistory_Handle, const QELNtpTime *now)
{
    ++g_psTimersHistory.checks;
    g_psTimersHistory.checkedAt = *now;
    *missed = g_psTimersHistory.missed;
    *handle = g_psTimersHistory.handle;
    *next = g_psTimersHistory.next;
    return g_psTimersHistory.result;
}

/*
 * Enabled writers on a service whose clock the test moves; the events the timers post stay in the passive generator
 * until the test runs their handlers.
 */
class PsServiceTimersTest : public PsWriterEventsFixture {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        g_psTimersHistory = PsTimersHistory();
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
    }

    /* Takes every pending event of the record out of the generator; their data, in list order. */
    std::vector<PendingEvent> drain(int32_t index)
    {
        std::vector<PendingEvent> found = pending(index);
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[index].listener) {
                REDAInlineList_removeNodeEA(node);
                QELEventGenerator_returnEvent(generator->eventPool, event);
            }
            node = next;
        }
        return found;
    }
    template <typename Data>
    static Data dataOf(const PendingEvent &event)
    {
        Data data;
        memcpy(&data, event.storage, sizeof(data));
        return data;
    }
    template <typename Data>
    static PendingEvent eventWith(const Data &data)
    {
        PendingEvent event;
        memset(&event, 0, sizeof(event));
        memcpy(event.storage, &data, sizeof(data));
        return event;
    }
    /* A writer of the liveliness kind and lease, its record as enabling left it. */
    PRESPsWriter *livelinessWriter(uint32_t objectId, int32_t kind, const QELNtpTime &lease, uint32_t flags = 0)
    {
        return addWriter(objectId, false, [&](PRESPsWriterProperty &w) {
            w.qos.liveliness.kind = kind;
            w.qos.liveliness.lease_duration = lease;
            w.qos.endpointKindFlags |= flags;
        });
    }
    /* A history answering deadline checks as g_psTimersHistory says. */
    void attachDeadlineHistory(PRESPsWriter *writer)
    {
        history.store.table.set_deadline = psTimersSetDeadline;
        history.store.table.check_deadline = psTimersCheckDeadline;
        ASSERT_NE(nullptr, history.create());
        takeHistory(writer, history.driver);
    }
    /* A writer whose history keeps deadlines, given the period: the one deadline event that posts. */
    void deadlineWriter(PRESPsWriter **writer, const QELNtpTime &period, std::vector<PendingEvent> *events)
    {
        *writer = addWriter(0x1002, false);
        ASSERT_NE(nullptr, *writer);
        ASSERT_NO_FATAL_FAILURE(attachDeadlineHistory(*writer));
        ASSERT_TRUE(updateDeadline(*writer, period));
        *events = drain(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE);
        ASSERT_EQ(1u, events->size());
    }
    QELBool updateDeadline(PRESPsWriter *writer, const QELNtpTime &period)
    {
        QELBool result = QEL_FALSE;
        modify(writer, [&](PRESPsWriter *area) {
            area->head.deadlinePeriod = period;
            result = PRESPsService_updateDeadline(service, area, 2, worker);
        });
        return result;
    }

    ManualClock clock{1000, 0};
    DriverUnderTest history;
};

TEST(PsServiceTimeRulesTest, HalvesShiftTheWholeValueAndComparisonsTakeSecondsFirst)
{
    const struct {
        QELNtpTime time;
        QELNtpTime half;
    } halves[] = {
        {{4, 0}, {2, 0}},
        {{3, 0}, {1, 0x80000000u}},
        {{0, 1}, {0, 0}},
        {{1, 0x80000000u}, {0, 0xC0000000u}},
        {{-1, 0}, {-1, 0x80000000u}},
    };
    for (const auto &c : halves) {
        SCOPED_TRACE(c.time.sec);
        const QELNtpTime half = PRESPsService_halfTimeI(c.time);
        EXPECT_EQ(c.half.sec, half.sec);
        EXPECT_EQ(c.half.frac, half.frac);
    }
    EXPECT_TRUE(PRESPsService_isBeforeI({1, 0xFFFFFFFFu}, {2, 0}));
    EXPECT_TRUE(PRESPsService_isBeforeI({-1, 0}, {0, 0}));
    EXPECT_FALSE(PRESPsService_isBeforeI({2, 5}, {2, 5}));
    EXPECT_TRUE(serviceSameTime(QELNtpTime{2, 0}, PRESPsService_minTimeI({2, 0}, {2, 1})));
}

TEST_F(PsServiceTimersTest, AWriterChangePostsTheMinimumSearchOnlyWhenItMayMoveTheMinimum)
{
    const struct {
        const char *why;
        int32_t kind;
        QELNtpTime oldPeriod, newPeriod, oldLease, newLease;
        QELBool protectedFlag;
        bool search;
    } cases[] = {
        {"same period", 0, {5, 0}, {5, 0}, kServiceInfinite, kServiceInfinite, QEL_FALSE, false},
        {"new period below the minimum",
         0,
         kServiceInfinite,
         {3, 0},
         kServiceInfinite,
         kServiceInfinite,
         QEL_FALSE,
         true},
        {"the writer that set the minimum moved",
         0,
         {5, 0},
         {9, 0},
         kServiceInfinite,
         kServiceInfinite,
         QEL_FALSE,
         true},
        {"another writer above the minimum", 0, {7, 0}, {9, 0}, kServiceInfinite, kServiceInfinite, QEL_FALSE, false},
        {"protected minimum is its own",
         0,
         kServiceInfinite,
         {9, 0},
         kServiceInfinite,
         kServiceInfinite,
         QEL_TRUE,
         true},
        {"a writer leaving above the minimum",
         0,
         {7, 0},
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         QEL_FALSE,
         false},
        {"participant lease changed", 1, kServiceInfinite, kServiceInfinite, {1, 0}, {2, 0}, QEL_FALSE, true},
        {"participant lease kept", 1, {1, 0}, {2, 0}, {2, 0}, {2, 0}, QEL_FALSE, false},
        {"topic lease appeared", 2, kServiceInfinite, kServiceInfinite, kServiceInfinite, {2, 0}, QEL_TRUE, true},
        {"unknown kind", 3, kServiceInfinite, {1, 0}, kServiceInfinite, {1, 0}, QEL_FALSE, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
        service->minLeaseDurations[PRES_PS_SERVICE_MIN_ASSERT_PERIOD] = {5, 0};
        service->minLeaseDurations[PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED] = kServiceInfinite;
        EXPECT_TRUE(PRESPsService_updateWriterMinAssertPeriodOrLeaseDuration(
            service, &c.oldPeriod, &c.newPeriod, &c.oldLease, &c.newLease, c.kind, c.protectedFlag, worker));
        const std::vector<PendingEvent> posted = drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
        ASSERT_EQ(c.search ? 1u : 0u, posted.size());
        if (c.search) {
            const PRESPsServiceFindMinEventData data = dataOf<PRESPsServiceFindMinEventData>(posted[0]);
            EXPECT_EQ(PRES_PS_SERVICE_FIND_MIN_WRITERS, data.type);
            EXPECT_EQ(c.kind, data.kind);
            EXPECT_EQ(c.protectedFlag ? 1 : 0, data.protectedFlag);
            EXPECT_TRUE(serviceSameTime(QELNtpTime{0, 0}, posted[0].time));
        }
    }
}

TEST_F(PsServiceTimersTest, AReaderLeaseShrinksTheReaderCheckPeriodOrAsksForASearch)
{
    const struct {
        const char *why;
        QELNtpTime minimum, period;
        QELNtpTime oldLease, newLease;
        QELNtpTime newMinimum, newPeriod;
        bool newEpoch;
        bool event;
        bool search;
    } cases[] = {
        {"first lease",
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         {2, 0},
         {2, 0},
         {2, 0},
         true,
         true,
         false},
        {"a lease above the detection period",
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         {90, 0},
         {90, 0},
         {60, 0},
         true,
         true,
         false},
        {"a larger lease changes nothing",
         {2, 0},
         {2, 0},
         kServiceInfinite,
         {5, 0},
         {2, 0},
         {2, 0},
         false,
         false,
         false},
        {"the smallest lease grew", {2, 0}, {2, 0}, {2, 0}, {5, 0}, {2, 0}, {2, 0}, false, false, true},
        {"an infinite lease still gets the detection period",
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         kServiceInfinite,
         {60, 0},
         false,
         true,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
        service->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE] = c.minimum;
        service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD] = c.period;
        const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
        EXPECT_TRUE(
            PRESPsService_updateReaderMinLeaseDuration(service, &c.oldLease, &c.newLease, 0, QEL_FALSE, worker));
        EXPECT_TRUE(serviceSameTime(c.newMinimum, service->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE]));
        EXPECT_TRUE(serviceSameTime(c.newPeriod, service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD]));
        EXPECT_EQ(epoch + (c.newEpoch ? 1u : 0u), service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]);
        const std::vector<PendingEvent> events = drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        ASSERT_EQ(c.event ? 1u : 0u, events.size());
        if (c.event) {
            EXPECT_TRUE(serviceSameTime(QELNtpTime{1000 + c.newPeriod.sec, 0}, events[0].time));
            EXPECT_EQ(service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS],
                      dataOf<PRESPsServiceReaderLivelinessEventData>(events[0]).epoch);
        }
        const std::vector<PendingEvent> searches = drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
        ASSERT_EQ(c.search ? 1u : 0u, searches.size());
        if (c.search) {
            EXPECT_EQ(PRES_PS_SERVICE_FIND_MIN_READERS, dataOf<PRESPsServiceFindMinEventData>(searches[0]).type);
        }
    }
}

/*
 * A reader may ask for a lease of zero (or a negative one): as the check's period it would have the reader
 * liveliness event fall due again the moment it ran, and the event thread would do nothing else.
 */
TEST_F(PsServiceTimersTest, AReaderLeaseOfZeroOrLessLeavesTheReaderCheckAtTheDetectionPeriod)
{
    const QELNtpTime leases[] = {{0, 0}, {-1, 0}, {-5, 0x80000000u}};
    for (const QELNtpTime &lease : leases) {
        SCOPED_TRACE(::testing::Message() << lease.sec << "," << lease.frac);
        drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
        service->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE] = kServiceInfinite;
        service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD] = kServiceInfinite;
        EXPECT_TRUE(
            PRESPsService_updateReaderMinLeaseDuration(service, &kServiceInfinite, &lease, 0, QEL_FALSE, worker));
        EXPECT_TRUE(
            serviceSameTime(QELNtpTime{60, 0}, service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD]));
        std::vector<PendingEvent> events = drain(PRES_PS_SERVICE_EVENT_READER_LIVELINESS);
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(serviceSameTime(QELNtpTime{1060, 0}, events[0].time));
        /* the event, run, comes back a detection period later, not at once */
        QELNtpTime next = {0, 0};
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_READER_LIVELINESS, events[0], {1060, 0}, &next));
        EXPECT_TRUE(serviceSameTime(QELNtpTime{1120, 0}, next));
    }
}

TEST_F(PsServiceTimersTest, TheAutomaticSearchKeepsTheSmallestAssertPeriodPerProtection)
{
    PRESPsWriter *slow = livelinessWriter(0x1002, 0, {10, 0});
    PRESPsWriter *fast = livelinessWriter(0x1102, 0, {4, 0});
    PRESPsWriter *protectedWriter = livelinessWriter(0x1202, 0, {2, 0}, 0x40u);
    PRESPsWriter *manual = livelinessWriter(0x1302, 2, {1, 0});
    ASSERT_NE(nullptr, slow);
    ASSERT_NE(nullptr, fast);
    ASSERT_NE(nullptr, protectedWriter);
    ASSERT_NE(nullptr, manual);
    /* Enabling asked for searches; running them is the event thread's part. */
    EXPECT_FALSE(drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS).empty());
    ASSERT_TRUE(PRESPsService_findMinLeaseDuration(service, PRES_PS_SERVICE_FIND_MIN_WRITERS, 0, QEL_FALSE, worker));
    ASSERT_TRUE(PRESPsService_findMinLeaseDuration(service, PRES_PS_SERVICE_FIND_MIN_WRITERS, 0, QEL_TRUE, worker));
    const QELNtpTime &unprotectedMinimum = service->minLeaseDurations[PRES_PS_SERVICE_MIN_ASSERT_PERIOD];
    const QELNtpTime &protectedMinimum = service->minLeaseDurations[PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED];
    EXPECT_TRUE(serviceSameTime(fast->assertPeriod, unprotectedMinimum));
    EXPECT_TRUE(PRESPsService_isBeforeI(fast->assertPeriod, slow->assertPeriod));
    EXPECT_TRUE(serviceSameTime(protectedWriter->assertPeriod, protectedMinimum));
    /* The search of AUTOMATIC writers posts no liveliness event. */
    EXPECT_TRUE(pending(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS).empty());
}

TEST_F(PsServiceTimersTest, TheTopicSearchSchedulesTheEarliestLeaseEndOrNowWhenOneIsOver)
{
    PRESPsWriter *writer = livelinessWriter(0x1002, 2, {2, 0});
    ASSERT_NE(nullptr, writer);
    const struct {
        const char *why;
        QELNtpTime asserted;
        QELNtpTime now;
        QELNtpTime due;
    } cases[] = {
        {"lease running", {10, 0}, {11, 0}, {12, 0}},
        {"lease over", {10, 0}, {13, 0}, {13, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        drain(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS);
        modify(writer, [&](PRESPsWriter *area) {
            area->write.lastWriteTime = c.asserted;
            area->livelinessCheckTime = {0, 0};
        });
        clock.set(c.now);
        const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS];
        ASSERT_TRUE(
            PRESPsService_findMinLeaseDuration(service, PRES_PS_SERVICE_FIND_MIN_WRITERS, 2, QEL_FALSE, worker));
        EXPECT_EQ(epoch + 1, service->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS]);
        const std::vector<PendingEvent> events = drain(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS);
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(serviceSameTime(c.due, events[0].time));
        const PRESPsServiceWriterLivelinessEventData data = dataOf<PRESPsServiceWriterLivelinessEventData>(events[0]);
        EXPECT_EQ(epoch + 1, data.epoch);
        EXPECT_EQ(2, data.kind);
    }
}

TEST_F(PsServiceTimersTest, ATopicWriterLosesLivelinessAtTheLeaseEndOnceUntilItAssertsAgain)
{
    PRESPsWriter *writer = livelinessWriter(0x1002, 2, {2, 0});
    ASSERT_NE(nullptr, writer);
    modify(writer, [](PRESPsWriter *area) { area->write.lastWriteTime = {10, 0}; });
    const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS];
    const struct {
        QELNtpTime now;
        QELNtpTime next;
        int32_t lost;
    } steps[] = {
        {{11, 0}, {12, 0}, 0}, {{11, 0xFFFFFFFFu}, {12, 0}, 0}, {{12, 0}, {14, 0}, 1},
        {{14, 0}, {16, 0}, 1}, {{16, 0}, {18, 0}, 1},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.now.sec);
        PendingEvent event = eventWith(PRESPsServiceWriterLivelinessEventData{epoch, 2});
        event.snooze = {0, 7};
        QELNtpTime next = {0, 0};
        QELNtpTime snooze = {0, 0};
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, event, s.now, &next, &snooze));
        EXPECT_TRUE(serviceSameTime(s.next, next));
        EXPECT_TRUE(serviceSameTime(event.snooze, snooze));
        EXPECT_EQ(s.lost, writer->statuses.livelinessLost.totalCount);
    }
    /* Unheard, the change stays for a later listener. */
    EXPECT_EQ(1, writer->statuses.livelinessLost.totalCountChange);
    modify(writer, [](PRESPsWriter *area) { area->write.lastWriteTime = {17, 0}; });
    PendingEvent event = eventWith(PRESPsServiceWriterLivelinessEventData{epoch, 2});
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, event, {19, 0}, &next));
    EXPECT_EQ(2, writer->statuses.livelinessLost.totalCount);
}

/*
 * A MANUAL writer that never asserts, enabled at 1000 s with a 2 s lease while its participant never asserted either:
 * its lease runs from its enabling, so it is lost at 1002 s, not at once, and only once.
 */
TEST_F(PsServiceTimersTest, AManualWriterThatNeverAssertsIsLostOneLeaseAfterItsEnabling)
{
    const struct {
        const char *why;
        uint32_t objectId;
        int32_t kind;
        int32_t epochSlot;
        QELNtpTime firstCheck;
    } cases[] = {
        {"by participant: half a lease in", 0x1002, 1, PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS, {1001, 0}},
        {"by topic: at the lease end", 0x2002, 2, PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS, {1002, 0}},
    };
    participant->lastLivelinessUpdate = {0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        clock.set({1000, 0});
        PRESPsWriter *writer = livelinessWriter(c.objectId, c.kind, {2, 0});
        ASSERT_NE(nullptr, writer);
        drain(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS);
        ASSERT_TRUE(
            PRESPsService_findMinLeaseDuration(service, PRES_PS_SERVICE_FIND_MIN_WRITERS, c.kind, QEL_FALSE, worker));
        const std::vector<PendingEvent> events = drain(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS);
        ASSERT_EQ(1u, events.size());
        EXPECT_TRUE(serviceSameTime(c.firstCheck, events[0].time));
        const uint32_t epoch = service->changeEpochs[c.epochSlot];
        const struct {
            QELNtpTime now;
            int32_t lost;
        } steps[] = {{{1001, 0}, 0}, {{1001, 0xFFFFFFFFu}, 0}, {{1002, 0}, 1}, {{1004, 0}, 1}, {{1006, 0}, 1}};
        for (const auto &s : steps) {
            SCOPED_TRACE(s.now.sec);
            PendingEvent event = eventWith(PRESPsServiceWriterLivelinessEventData{epoch, c.kind});
            EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, event, s.now));
            EXPECT_EQ(s.lost, writer->statuses.livelinessLost.totalCount);
        }
    }
}

TEST_F(PsServiceTimersTest, WhileTheParticipantAssertsTheParticipantCheckDoesNotWalkTheWriters)
{
    /* Enabled long before the participant's last assertion, its own lease is long over: a walk would find it lost. */
    clock.set({50, 0});
    PRESPsWriter *writer = livelinessWriter(0x1002, 1, {1, 0});
    ASSERT_NE(nullptr, writer);
    service->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE] = {4, 0};
    participant->lastLivelinessUpdate = {100, 0};
    const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS];
    const struct {
        QELNtpTime now;
        QELNtpTime next;
        int32_t lost;
    } steps[] = {
        {{101, 0}, {102, 0}, 0},
        {{102, 0x80000000u}, {104, 0}, 0},
        {{104, 0}, {104, 0x80000000u}, 1},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.now.sec);
        PendingEvent event = eventWith(PRESPsServiceWriterLivelinessEventData{epoch, 1});
        QELNtpTime next = {0, 0};
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, event, s.now, &next));
        EXPECT_TRUE(serviceSameTime(s.next, next));
        EXPECT_EQ(s.lost, writer->statuses.livelinessLost.totalCount);
    }
}

TEST_F(PsServiceTimersTest, LivelinessEventsEndOnANewerEpochAnUnknownKindOrADisabledService)
{
    PRESPsWriter *writer = livelinessWriter(0x1002, 2, {2, 0});
    ASSERT_NE(nullptr, writer);
    const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS];
    /* Within the lease: a stale event still checks, then is not posted again. */
    PendingEvent stale = eventWith(PRESPsServiceWriterLivelinessEventData{epoch - 1, 2});
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, stale, {1, 0}));
    {
        PsTimersLog log;
        PendingEvent unknown = eventWith(PRESPsServiceWriterLivelinessEventData{epoch, 5});
        EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, unknown, {3, 0}));
        EXPECT_TRUE(log.contains("!precondition\n"));
    }
    const uint32_t readerEpoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
    PendingEvent staleReaders = eventWith(PRESPsServiceReaderLivelinessEventData{readerEpoch + 1});
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_READER_LIVELINESS, staleReaders, {3, 0}));

    const int32_t lost = writer->statuses.livelinessLost.totalCount;
    service->enabled = 0;
    const struct {
        int32_t record;
        PendingEvent event;
    } disabled[] = {
        {PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, eventWith(PRESPsServiceWriterLivelinessEventData{epoch, 2})},
        {PRES_PS_SERVICE_EVENT_READER_LIVELINESS, eventWith(PRESPsServiceReaderLivelinessEventData{readerEpoch})},
        {PRES_PS_SERVICE_EVENT_WRITER_DEADLINE,
         eventWith(PRESPsServiceDeadlineEventData{writer->endpointEntity.self, writer->deadlineEpoch})},
        {PRES_PS_SERVICE_EVENT_READER_DEADLINE,
         eventWith(PRESPsServiceDeadlineEventData{writer->endpointEntity.self, 0})},
        {PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS, eventWith(PRESPsServiceFindMinEventData{2, 2, 0})},
    };
    for (auto d : disabled) {
        SCOPED_TRACE(d.record);
        EXPECT_EQ(0, fire(d.record, d.event, {30, 0}));
    }
    service->enabled = 1;
    EXPECT_EQ(lost, writer->statuses.livelinessLost.totalCount);
    EXPECT_EQ(epoch, service->changeEpochs[PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS]);
}

TEST_F(PsServiceTimersTest, TheWriterDeadlineEventReportsMissesAndFollowsTheHistorysNextDeadline)
{
    PRESPsWriter *writer = addWriter(0x1002, false);
    ASSERT_NE(nullptr, writer);
    attachDeadlineHistory(writer);
    ASSERT_TRUE(updateDeadline(writer, {1, 0}));
    EXPECT_TRUE(serviceSameTime(QELNtpTime{1, 0}, g_psTimersHistory.period));
    std::vector<PendingEvent> events = drain(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE);
    ASSERT_EQ(1u, events.size());
    /* Nothing due in the history: the next check is a period away. */
    EXPECT_TRUE(serviceSameTime(QELNtpTime{1001, 0}, events[0].time));
    const PRESPsServiceDeadlineEventData data = dataOf<PRESPsServiceDeadlineEventData>(events[0]);
    EXPECT_EQ(writer->deadlineEpoch, data.epoch);
    EXPECT_EQ(0, memcmp(&writer->endpointEntity.self, &data.endpoint, sizeof(data.endpoint)));

    g_psTimersHistory.missed = 2;
    memset(g_psTimersHistory.handle.keyHash, 0xAB, sizeof(g_psTimersHistory.handle.keyHash));
    g_psTimersHistory.handle.length = 16;
    g_psTimersHistory.next = {1001, 0x80000000u};
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1001, 0}, &next));
    EXPECT_TRUE(serviceSameTime(g_psTimersHistory.next, next));
    EXPECT_TRUE(serviceSameTime(QELNtpTime{1001, 0}, g_psTimersHistory.checkedAt));
    const PRESPsDeadlineMissedStatus &status = writer->statuses.offeredDeadlineMissed;
    EXPECT_EQ(2, status.totalCount);
    EXPECT_EQ(2, status.totalCountChange);
    EXPECT_EQ(0xAB, status.lastInstanceHandle.value[15]);
    EXPECT_EQ(16, status.lastInstanceHandle.length);
    EXPECT_NE(0u, PRESPsWriter_getStatusChange(&writer->endpointEntity.head, worker) &
                      PRES_PS_STATUS_OFFERED_DEADLINE_MISSED);

    g_psTimersHistory.missed = 0;
    g_psTimersHistory.next = kServiceInfinite;
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1003, 0}, &next));
    EXPECT_TRUE(serviceSameTime(QELNtpTime{1004, 0}, next));
    EXPECT_EQ(2, status.totalCount);

    /* A next deadline already past would fire the event again at once: a period from now instead. */
    g_psTimersHistory.next = {900, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1005, 0}, &next));
    EXPECT_TRUE(serviceSameTime(QELNtpTime{1006, 0}, next));
}

/*
 * Near the last representable second, now plus a period passes it: the wrapped sum lay in the past, so the event fell
 * due again at once, after every run. The check that never comes is infinite instead.
 */
TEST_F(PsServiceTimersTest, APeriodPastTheLastRepresentableSecondEndsInNoCheckRatherThanOneInThePast)
{
    PRESPsWriter *writer = nullptr;
    std::vector<PendingEvent> events;
    ASSERT_NO_FATAL_FAILURE(deadlineWriter(&writer, {31536000, 0}, &events));
    const QELNtpTime lateNow = {0x7FFFFFF0, 0x80000000u};
    QELNtpTime next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], lateNow, &next));
    EXPECT_TRUE(serviceSameTime(kServiceInfinite, next));

    const PendingEvent readers =
        eventWith(PRESPsServiceReaderLivelinessEventData{service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]});
    PendingEvent event = readers;
    next = {0, 0};
    EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_READER_LIVELINESS, event, lateNow, &next));
    EXPECT_TRUE(serviceSameTime(kServiceInfinite, next));
}

TEST_F(PsServiceTimersTest, AnInfiniteDeadlineMakesThePendingEventStaleOnce)
{
    PRESPsWriter *writer = nullptr;
    std::vector<PendingEvent> events;
    ASSERT_NO_FATAL_FAILURE(deadlineWriter(&writer, {1, 0}, &events));
    const int32_t checks = g_psTimersHistory.checks;
    ASSERT_TRUE(updateDeadline(writer, kServiceInfinite));
    EXPECT_TRUE(drain(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE).empty());
    EXPECT_EQ(checks, g_psTimersHistory.checks);
    PsTimersLog log;
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1001, 0}));
    EXPECT_EQ(1u, occurrences(log.output(), "event epoch\n"));
    EXPECT_EQ(checks, g_psTimersHistory.checks);

    /* A new period restarts the checks with a new epoch; the old event stays stale. */
    ASSERT_TRUE(updateDeadline(writer, {2, 0}));
    EXPECT_EQ(1u, drain(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE).size());
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1002, 0}));
}

/* Misses counted at every period for as long as the process runs stop at the largest count instead of wrapping. */
TEST_F(PsServiceTimersTest, OfferedDeadlineMissesStopAtTheLargestCount)
{
    PRESPsWriter *writer = nullptr;
    std::vector<PendingEvent> events;
    ASSERT_NO_FATAL_FAILURE(deadlineWriter(&writer, {1, 0}, &events));
    PRESPsDeadlineMissedStatus &status = writer->statuses.offeredDeadlineMissed;
    status.totalCount = INT32_MAX - 3;
    status.totalCountChange = INT32_MAX - 1;
    g_psTimersHistory.missed = 1000;
    g_psTimersHistory.handle.length = 16;
    g_psTimersHistory.next = kServiceInfinite;
    QELNtpTime next = {0, 0};
    for (int32_t second : {1001, 1002}) {
        EXPECT_EQ(1, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {second, 0}, &next));
        EXPECT_EQ(INT32_MAX, status.totalCount);
        EXPECT_EQ(INT32_MAX, status.totalCountChange);
    }
}

TEST_F(PsServiceTimersTest, AFailedHistoryCheckFailsTheRestartAndEndsTheEvent)
{
    PRESPsWriter *writer = nullptr;
    std::vector<PendingEvent> events;
    ASSERT_NO_FATAL_FAILURE(deadlineWriter(&writer, {1, 0}, &events));
    g_psTimersHistory.result = HUVA_WRITER_HISTORY_RETCODE_ERROR;
    PsTimersLog log;
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE, events[0], {1001, 0}));
    EXPECT_TRUE(log.contains("!add check deadline\n"));
    EXPECT_FALSE(updateDeadline(writer, {1, 0}));
    EXPECT_TRUE(drain(PRES_PS_SERVICE_EVENT_WRITER_DEADLINE).empty());
}

TEST_F(PsServiceTimersTest, EnablingAndChangingAWriterFeedTheMinimaWithOldAndNewValues)
{
    PRESPsWriter *writer = livelinessWriter(0x1002, 2, {2, 0});
    ASSERT_NE(nullptr, writer);
    std::vector<PendingEvent> searches = drain(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS);
    ASSERT_EQ(1u, searches.size());
    EXPECT_EQ(2, dataOf<PRESPsServiceFindMinEventData>(searches[0]).kind);
    /* The search event walks the writers and schedules the topic check. */
    EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS, searches[0], {1000, 0}));
    EXPECT_EQ(1u, drain(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS).size());
}

} // namespace
