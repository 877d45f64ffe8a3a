#include <gtest/gtest.h>

#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsServiceEndpointEnableFixture.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"
#include "support/PassiveGeneratorEvents.h"

namespace {

/*
 * Enabling and destroying endpoints through the service, on a clock the test sets: what the liveliness timers are
 * asked. The service is one of the participant's, so the participant's assertion period follows its minimum.
 */
class PsServiceEnableTimersTest : public PsServiceEndpointEnableTest {
protected:
    void SetUp() override
    {
        PsServiceEndpointEnableTest::SetUp();
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
        ASSERT_TRUE(PRESParticipant_assertService(participant, kServiceClass, &service->table, worker));
    }
    void TearDown() override
    {
        /* The participant lets a service go only once it has no groups. */
        destroyGroups();
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_removeService(participant, &status, kServiceClass, worker));
        PsServiceEndpointEnableTest::TearDown();
    }
    /* The pending events of a service record: {time, first data word}. */
    std::vector<std::pair<QELNtpTime, uint32_t>> pending(int32_t record) const
    {
        std::vector<std::pair<QELNtpTime, uint32_t>> found;
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            if (event->listener == &service->eventListeners[record].listener) {
                uint32_t word = 0;
                memcpy(&word, event->storage, sizeof(word));
                found.push_back({event->time, word});
            }
        }
        return found;
    }
    PRESPsReader *enabledReader(PRESPsGroupEntity *subscriber, uint32_t objectId, const QELNtpTime &lease)
    {
        PRESPsReader *reader = (PRESPsReader *)addCreatedEndpoint(subscriber, objectId, false, 0);
        EXPECT_NE(nullptr, reader);
        if (reader == nullptr) {
            return nullptr;
        }
        reader->qos.liveliness.lease_duration = lease;
        EXPECT_TRUE(enable(&reader->head));
        return reader;
    }
    /* One assertion per lease: the assertion period creation works out is the lease itself. */
    PRESPsWriter *enabledWriter(PRESPsGroupEntity *publisher, uint32_t objectId, int32_t kind, const QELNtpTime &lease,
                                uint32_t flags = 0)
    {
        PRESPsWriter *writer = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId, false, 0);
        EXPECT_NE(nullptr, writer);
        if (writer == nullptr) {
            return nullptr;
        }
        writer->qos.liveliness.kind = kind;
        writer->qos.liveliness.lease_duration = lease;
        writer->assertPeriod = lease;
        writer->qos.endpointKindFlags |= flags;
        EXPECT_TRUE(enable(&writer->head));
        return writer;
    }
    QELBool destroy(PRESPsGroupEntity *g, PRESPsEndpointHead *head)
    {
        int32_t status = 0;
        const QELBool ok =
            PRESPsService_destroyLocalEndpoint(&service->table, &status, &g->head, &head->entity->head, worker);
        EXPECT_TRUE(ok) << std::hex << status;
        if (ok) {
            endpoints.erase(std::find(endpoints.begin(), endpoints.end(), head));
        }
        return ok;
    }
    std::vector<QELEventGeneratorEvent> take(int32_t record)
    {
        return PassiveGeneratorEvents_take((QELEventPassiveGenerator *)service->facade->eventGenerator,
                                           &service->eventListeners[record].listener);
    }
    /* Runs a taken event's handler at the clock's now as the event thread would; its result. */
    int32_t fire(int32_t record, QELEventGeneratorEvent &event)
    {
        const QELEventListener *listener = &service->eventListeners[record].listener;
        QELNtpTime newTime = {0, 0};
        QELNtpTime newSnooze = {0, 0};
        const QELNtpTime now = clock.now();
        return listener->onEvent(listener, &newTime, &newSnooze, &now, &event.time, &event.snooze, event.storage,
                                 worker);
    }
    /* Runs the pending minimum searches; the {type, kind, protected flag} of each. */
    std::vector<PRESPsServiceFindMinEventData> runSearches()
    {
        std::vector<PRESPsServiceFindMinEventData> ran;
        for (QELEventGeneratorEvent &event : take(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS)) {
            PRESPsServiceFindMinEventData data;
            memcpy(&data, event.storage, sizeof(data));
            ran.push_back(data);
            EXPECT_EQ(0, fire(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS, event));
        }
        return ran;
    }

    static const int32_t kServiceClass = 41;
    ManualClock clock{500, 0};
};

bool enableTimersSameTime(const QELNtpTime &a, const QELNtpTime &b)
{
    return a.sec == b.sec && a.frac == b.frac;
}

TEST_F(PsServiceEnableTimersTest, EnabledReadersStartTheReaderCheckAtTheSmallestPeriod)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    const int32_t record = PRES_PS_SERVICE_EVENT_READER_LIVELINESS;
    const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];

    /* An isolated reader takes no part in liveliness. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x113C, {5, 0}));
    EXPECT_TRUE(pending(record).empty());

    /* Even an infinite lease gets the detection period. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1207, QEL_NTP_TIME_INFINITE_INITIALIZER));
    std::vector<std::pair<QELNtpTime, uint32_t>> events = pending(record);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(560, events[0].first.sec);
    EXPECT_EQ(epoch, events[0].second);

    /* A shorter lease: a new event at its period, under a new epoch that leaves the first one stale. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1307, {5, 0}));
    events = pending(record);
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(epoch + 1, service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]);
    bool shorter = false;
    for (const auto &e : events) {
        shorter = shorter || (e.first.sec == 505 && e.second == epoch + 1);
    }
    EXPECT_TRUE(shorter);

    /* A longer one changes nothing. */
    ASSERT_NE(nullptr, enabledReader(subscriber, 0x1407, {30, 0}));
    EXPECT_EQ(2u, pending(record).size());
    EXPECT_TRUE(pending(PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS).empty());
}

TEST_F(PsServiceEnableTimersTest, DestroyingTheShortestAutomaticWriterGrowsTheParticipantsAssertionPeriodBack)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const struct {
        const char *why;
        uint32_t flags;
        int32_t slot, otherSlot;
        QELNtpTime PRESParticipant::*rate;
    } cases[] = {
        {"unprotected", 0, PRES_PS_SERVICE_MIN_ASSERT_PERIOD, PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED,
         &PRESParticipant::livelinessRate},
        {"liveliness-protected", 0x40u, PRES_PS_SERVICE_MIN_ASSERT_PERIOD_PROTECTED, PRES_PS_SERVICE_MIN_ASSERT_PERIOD,
         &PRESParticipant::secureLivelinessRate},
    };
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QELNtpTime &minimum = service->minLeaseDurations[c.slot];
        /* Never enabled, it never counted: its destruction asks for no search. */
        PRESPsWriter *disabled = (PRESPsWriter *)addCreatedEndpoint(publisher, objectId += 0x100, false, 0);
        ASSERT_NE(nullptr, disabled);
        disabled->qos.liveliness.lease_duration = disabled->assertPeriod = {1, 0};
        disabled->qos.endpointKindFlags |= c.flags;
        ASSERT_TRUE(destroy(publisher, &disabled->head));
        EXPECT_TRUE(runSearches().empty());

        PRESPsWriter *slow = enabledWriter(publisher, objectId += 0x100, 0, {10, 0}, c.flags);
        PRESPsWriter *fast = enabledWriter(publisher, objectId += 0x100, 0, {4, 0}, c.flags);
        PRESPsWriter *middle = enabledWriter(publisher, objectId += 0x100, 0, {6, 0}, c.flags);
        ASSERT_TRUE(slow != nullptr && fast != nullptr && middle != nullptr);
        runSearches();
        EXPECT_TRUE(enableTimersSameTime(QELNtpTime{4, 0}, minimum));
        EXPECT_TRUE(enableTimersSameTime(QELNtpTime{4, 0}, participant->*c.rate));

        ASSERT_TRUE(destroy(publisher, &fast->head));
        std::vector<PRESPsServiceFindMinEventData> searches = runSearches();
        ASSERT_EQ(1u, searches.size());
        EXPECT_EQ(PRES_PS_SERVICE_FIND_MIN_WRITERS, searches[0].type);
        EXPECT_EQ(PRES_PS_LIVELINESS_AUTOMATIC, searches[0].kind);
        EXPECT_EQ(c.flags != 0 ? 1 : 0, searches[0].protectedFlag);
        EXPECT_TRUE(enableTimersSameTime(QELNtpTime{6, 0}, minimum));
        EXPECT_TRUE(enableTimersSameTime(QELNtpTime{6, 0}, participant->*c.rate));

        /* A writer above the minimum leaves it where it is. */
        ASSERT_TRUE(destroy(publisher, &slow->head));
        EXPECT_TRUE(runSearches().empty());
        EXPECT_TRUE(enableTimersSameTime(QELNtpTime{6, 0}, minimum));

        ASSERT_TRUE(destroy(publisher, &middle->head));
        EXPECT_EQ(1u, runSearches().size());
        EXPECT_TRUE(enableTimersSameTime(infinite, minimum));
        EXPECT_TRUE(enableTimersSameTime(infinite, participant->*c.rate));
        EXPECT_TRUE(enableTimersSameTime(infinite, service->minLeaseDurations[c.otherSlot]));
    }
    EXPECT_TRUE(pending(PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS).empty());
}

TEST_F(PsServiceEnableTimersTest, DestroyingAManualWriterSearchesItsKindAgainAndRetiresTheCheckItScheduled)
{
    PRESPsGroupEntity *publisher = group(0x08, true);
    ASSERT_NE(nullptr, publisher);
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    const int32_t record = PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS;
    const struct {
        const char *why;
        int32_t kind;
        int32_t epochSlot;
        /* the next check after a search at 500, all asserted then: half a lease of the participant's, a lease of topics */
        int32_t firstCheck, nextCheck;
    } cases[] = {
        {"MANUAL_BY_PARTICIPANT", PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT, PRES_PS_SERVICE_EPOCH_PARTICIPANT_WRITERS,
         501, 504},
        {"MANUAL_BY_TOPIC", PRES_PS_LIVELINESS_MANUAL_BY_TOPIC, PRES_PS_SERVICE_EPOCH_TOPIC_WRITERS, 502, 508},
    };
    uint32_t objectId = 0x1002;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        take(record);
        participant->lastLivelinessUpdate = {500, 0};
        PRESPsWriter *shorter = enabledWriter(publisher, objectId += 0x100, c.kind, {2, 0});
        PRESPsWriter *longer = enabledWriter(publisher, objectId += 0x100, c.kind, {8, 0});
        ASSERT_TRUE(shorter != nullptr && longer != nullptr);
        shorter->write.lastWriteTime = longer->write.lastWriteTime = {500, 0};
        runSearches();
        /* Each enabling asked for a search; the last search's check is the one that stays current. */
        std::vector<std::pair<QELNtpTime, uint32_t>> checks = pending(record);
        const uint32_t current = service->changeEpochs[c.epochSlot];
        ASSERT_EQ(1, std::count_if(checks.begin(), checks.end(), [&](const std::pair<QELNtpTime, uint32_t> &e) {
                      return e.second == current && e.first.sec == c.firstCheck;
                  }));
        if (c.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
            EXPECT_TRUE(enableTimersSameTime(QELNtpTime{2, 0},
                                             service->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE]));
        }
        take(record);

        ASSERT_TRUE(destroy(publisher, &shorter->head));
        const uint32_t epoch = service->changeEpochs[c.epochSlot];
        std::vector<PRESPsServiceFindMinEventData> searches = runSearches();
        ASSERT_EQ(1u, searches.size());
        EXPECT_EQ(PRES_PS_SERVICE_FIND_MIN_WRITERS, searches[0].type);
        EXPECT_EQ(c.kind, searches[0].kind);
        EXPECT_EQ(epoch + 1, service->changeEpochs[c.epochSlot]);
        checks = pending(record);
        ASSERT_EQ(1u, checks.size());
        EXPECT_EQ(c.nextCheck, checks[0].first.sec);
        EXPECT_EQ(epoch + 1, checks[0].second);
        if (c.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
            EXPECT_TRUE(enableTimersSameTime(QELNtpTime{8, 0},
                                             service->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE]));
        }

        /* The last one: nothing left to check, and the check scheduled for it ends when it fires. */
        ASSERT_TRUE(destroy(publisher, &longer->head));
        EXPECT_EQ(1u, runSearches().size());
        EXPECT_EQ(epoch + 2, service->changeEpochs[c.epochSlot]);
        if (c.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
            EXPECT_TRUE(
                enableTimersSameTime(infinite, service->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE]));
        }
        clock.set(c.nextCheck);
        std::vector<QELEventGeneratorEvent> stale = take(record);
        ASSERT_EQ(1u, stale.size());
        EXPECT_EQ(0, fire(record, stale[0]));
        clock.set(500);
    }
}

TEST_F(PsServiceEnableTimersTest, DestroyingTheReaderWithTheShortestLeaseRestartsTheReaderCheckAtTheNextOne)
{
    PRESPsGroupEntity *subscriber = group(0x09, true);
    ASSERT_NE(nullptr, subscriber);
    const int32_t record = PRES_PS_SERVICE_EVENT_READER_LIVELINESS;
    const QELNtpTime &minimum = service->minLeaseDurations[PRES_PS_SERVICE_MIN_READER_LEASE];
    const QELNtpTime &period = service->minLeaseDurations[PRES_PS_SERVICE_READER_CHECK_PERIOD];
    PRESPsReader *shortest = enabledReader(subscriber, 0x1207, {2, 0});
    PRESPsReader *longest = enabledReader(subscriber, 0x1307, {90, 0});
    PRESPsReader *next = enabledReader(subscriber, 0x1407, {5, 0});
    ASSERT_TRUE(shortest != nullptr && longest != nullptr && next != nullptr);
    EXPECT_TRUE(runSearches().empty());
    EXPECT_TRUE(enableTimersSameTime(QELNtpTime{2, 0}, minimum));
    const struct {
        const char *why;
        PRESPsReader *reader;
        bool search;
        QELNtpTime minimum, period;
    } steps[] = {
        {"the shortest lease", shortest, true, {5, 0}, {5, 0}},
        {"a lease above the minimum", longest, false, {5, 0}, {5, 0}},
        /* Without readers the check still runs at the detection period, for the remote writers' sake. */
        {"the last reader", next, true, QEL_NTP_TIME_INFINITE_INITIALIZER, {60, 0}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.why);
        take(record);
        ASSERT_TRUE(destroy(subscriber, &s.reader->head));
        const uint32_t epoch = service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS];
        std::vector<PRESPsServiceFindMinEventData> searches = runSearches();
        ASSERT_EQ(s.search ? 1u : 0u, searches.size());
        EXPECT_TRUE(enableTimersSameTime(s.minimum, minimum));
        EXPECT_TRUE(enableTimersSameTime(s.period, period));
        const std::vector<std::pair<QELNtpTime, uint32_t>> checks = pending(record);
        if (!s.search) {
            EXPECT_TRUE(checks.empty());
            continue;
        }
        EXPECT_EQ(PRES_PS_SERVICE_FIND_MIN_READERS, searches[0].type);
        EXPECT_EQ(epoch + 1, service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]);
        ASSERT_EQ(1u, checks.size());
        EXPECT_EQ(500 + s.period.sec, checks[0].first.sec);
        EXPECT_EQ(epoch + 1, checks[0].second);
    }
}

} // namespace
