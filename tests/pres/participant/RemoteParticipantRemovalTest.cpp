#include <vector>

#include "RemoteParticipantFixture.h"
#include "TestPresService.h"
#include "commend/Commend.h"
#include "pres/participant/InterParticipant.h"
#include "support/CalendarSeconds.h"

namespace {

const MIGRtpsGuidPrefix kLocal = {0x11, 0x22, 0x33};
const int32_t kServiceId = 1;

/* What the configuration listener was told. */
struct ListenerRecord {
    PRESParticipantConfigListener table = {};
    std::vector<MIGRtpsGuid> ignored;
    std::vector<MIGRtpsGuid> removed;
    int32_t removedMulticastCount = -1;
};

ListenerRecord *g_listener = nullptr;

void onIgnored(void *, const MIGRtpsGuid *guid, REDAWorker *)
{
    g_listener->ignored.push_back(*guid);
}

void onRemoved(void *, const MIGRtpsGuid *guid, const void *multicast, const void *, REDAWorker *)
{
    g_listener->removed.push_back(*guid);
    g_listener->removedMulticastCount = ((const DISCBuiltinMulticastLocators *)multicast)->count;
}

/* An event generator that keeps every posted event. */
struct RecordingGenerator {
    QELEventGenerator parent;
    struct Posted {
        QELNtpTime time;
        const QELEventListener *listener;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    };
    std::vector<Posted> posted;
    RecordingGenerator() { parent.postEvent = &post; }
    static QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        Posted event = {*time, listener, {}};
        memcpy(event.storage, storage, sizeof(event.storage));
        ((RecordingGenerator *)self)->posted.push_back(event);
        return QEL_TRUE;
    }
};

class RemoteParticipantRemovalTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid.prefix = kLocal;
        REDAInlineList_init(&participant->remoteParticipantLists[0]);
        ASSERT_TRUE(PRESParticipant_assertService(participant, kServiceId, &service.table, worker));
        listener.table.onRemoteParticipantIgnored = onIgnored;
        listener.table.onRemoteParticipantRemoved = onRemoved;
        g_listener = &listener;
        participant->configListener = &listener.table;
        memset(&channel, 0, sizeof(channel));
        channel.participant = participant;
        channel.property.serviceId = kServiceId;
        facade = (COMMENDFacade *)calloc(1, sizeof(COMMENDFacade));
        facade->clock = &clock.parent;
        facade->eventGenerator = &generator.parent;
        participant->facade = facade;
    }
    void TearDown() override
    {
        participant->configListener = nullptr;
        participant->interParticipantChannel = nullptr;
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kServiceId, worker);
        participant->facade = nullptr;
        free(facade);
        RemoteParticipantFixture::TearDown();
    }
    PRESRemoteParticipantProperty announcement(int32_t leaseSeconds)
    {
        PRESRemoteParticipantProperty property;
        PRESRemoteParticipantProperty_initialize(&property);
        property.leaseDuration = {leaseSeconds, 0u};
        property.metatrafficMulticastLocators.count = 1;
        property.metatrafficMulticastLocators.locator[0].kind = 1;
        return property;
    }

    TestPresService service;
    ListenerRecord listener;
    PRESInterParticipant channel;
    RecordingGenerator generator;
    COMMENDFacade *facade = nullptr;
};

} // namespace

TEST_F(RemoteParticipantRemovalTest, RemovalTellsChannelsAndListenerThenDropsTheRecord)
{
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(10)));
    participant->interParticipantChannel = &channel.hooks;
    service.missing = {0xFF0200C2u, 0xFF0200C7u}; /* no secure pair without security */
    int32_t status = 0;
    ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, QEL_LOG_VERBOSITY_WARNING> log;
    ASSERT_TRUE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_FALSE(hasRecord(kRemotePeer));
    ASSERT_EQ(4u, service.removed.size());
    const uint32_t order[] = {0x000200C2u, 0x000200C7u, 0xFF0200C2u, 0xFF0200C7u};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], service.removed[i].objectId);
        EXPECT_EQ(0, memcmp(&kRemotePeer, &service.removed[i].prefix, sizeof(kRemotePeer)));
    }
    EXPECT_EQ("", log.output()); /* not found is only a remote-status line */
    ASSERT_EQ(1u, listener.removed.size());
    EXPECT_EQ(0, memcmp(&kLocal, &listener.removed[0].prefix, sizeof(kLocal)));
    EXPECT_EQ(1, listener.removedMulticastCount);
}

TEST_F(RemoteParticipantRemovalTest, ChannelFailureKeepsTheRecordForALaterTry)
{
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(10)));
    participant->interParticipantChannel = &channel.hooks;
    /* a removal that fails for another reason than not found */
    service.table.removeRemoteEndpoint = [](PRESService *, int32_t *status, const MIGRtpsGuid *, REDAWorker *) {
        *status = 0x20d1001;
        return QEL_FALSE;
    };
    int32_t status = 0;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("Failed to remove remote participant a0b0c0d 1020304 1 to inter participant channel"));
    EXPECT_TRUE(log.contains("!remove remote participant from builtin channels"));
    EXPECT_TRUE(hasRecord(kRemotePeer));
    EXPECT_TRUE(listener.removed.empty());
}

TEST_F(RemoteParticipantRemovalTest, UnknownPrefixIsNotFoundAndOurOwnSilently)
{
    int32_t status = 0;
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_removeRemoteParticipant(participant, &status, &kLocal, worker));
        EXPECT_EQ(0x20d1008, status);
        EXPECT_EQ("", log.output());
    }
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_removeRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_EQ(0x20d1008, status);
    EXPECT_TRUE(log.contains("!goto key remoteParticipant"));
    EXPECT_FALSE(PRESParticipant_unregisterRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_EQ(0x20d1008, status);
}

TEST_F(RemoteParticipantRemovalTest, UnregisterRemovesOnlyAnExpiredLeaseWithTheCheckOn)
{
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(10)));
    clock.advance(60);
    int32_t status = 0;
    participant->property.remoteParticipantLivelinessCheck = 0;
    ASSERT_TRUE(PRESParticipant_unregisterRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_EQ(0x20d1000, status);
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(readRW(kRemotePeer, &rw));
    EXPECT_EQ(1, rw.unregistered);
    EXPECT_TRUE(service.patterns.empty());

    /* the next assertion clears the flag; a live lease stays with the check on */
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(100)));
    participant->property.remoteParticipantLivelinessCheck = 1;
    ASSERT_TRUE(PRESParticipant_unregisterRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_TRUE(hasRecord(kRemotePeer));

    clock.advance(10); /* lease announced first (10 s) is immutable: it has run out */
    ASSERT_TRUE(PRESParticipant_unregisterRemoteParticipant(participant, &status, &kRemotePeer, worker));
    EXPECT_FALSE(hasRecord(kRemotePeer));
    ASSERT_EQ(1u, service.patterns.size());
    EXPECT_EQ(0, memcmp(&kRemotePeer, &service.patterns[0].prefix, sizeof(kRemotePeer)));
    EXPECT_EQ(0u, service.patterns[0].objectId);
}

TEST_F(RemoteParticipantRemovalTest, IgnoringTwiceCallsTheListenerOnceAndRemovesTheParticipant)
{
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(10)));
    const MIGRtpsGuid guid = {kRemotePeer, 0x000001C1u};
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &guid, worker));
    EXPECT_FALSE(hasRecord(kRemotePeer));
    ASSERT_EQ(1u, listener.ignored.size());
    ASSERT_EQ(1u, service.patterns.size());
    EXPECT_EQ(0u, service.patterns[0].objectId);
    const MIGRtpsGuid endpoint = {kRemotePeer, 0x00000102u};
    EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant, &endpoint, worker));

    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &guid, worker));
    EXPECT_EQ(1u, listener.ignored.size());
    EXPECT_EQ(1u, service.patterns.size());

    /* a participant never discovered can be ignored too */
    const MIGRtpsGuid stranger = {{7, 7, 7}, 0};
    EXPECT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &stranger, worker));
}

TEST_F(RemoteParticipantRemovalTest, IgnoringOurOwnParticipantIsRefusedAndLeavesNoTrace)
{
    for (const uint32_t objectId : {0x000001C1u, 0u}) {
        SCOPED_TRACE(objectId);
        const MIGRtpsGuid own = {kLocal, objectId};
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_ignoreRemoteParticipant(participant, &own, worker));
        EXPECT_TRUE(log.contains("ignore the local participant itself")) << log.output();
    }
    const MIGRtpsGuid ownWriter = {kLocal, 0x00000102u};
    EXPECT_FALSE(PRESParticipant_isEndpointIgnored(participant, &ownWriter, worker));
    EXPECT_TRUE(listener.ignored.empty());
    EXPECT_TRUE(service.patterns.empty());
}

class IgnoreReplacementTest : public RemoteParticipantRemovalTest, public ::testing::WithParamInterface<int32_t> {
protected:
    void adjustProperty(PRESParticipantProperty *property) override
    {
        property->resourceLimits.ignoredEntities.allocation.initial_count = 2;
        property->resourceLimits.ignoredEntities.allocation.max_count = 2;
        property->resourceLimits.ignoredEntityReplacementKind = GetParam();
    }
};

TEST_P(IgnoreReplacementTest, FullTableEvictsTheLeastRecentOnlyWithReplacement)
{
    const MIGRtpsGuid a = {{1, 0, 0}, 0};
    const MIGRtpsGuid b = {{2, 0, 0}, 0};
    const MIGRtpsGuid c = {{3, 0, 0}, 0};
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &a, worker));
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &b, worker));
    /* already ignored: found before the full-table test, nothing evicted */
    ASSERT_TRUE(PRESParticipant_ignoreRemoteParticipant(participant, &a, worker));
    EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant, &b, worker));
    ParticipantLogCapture log;
    const bool replaced = GetParam() == 1;
    EXPECT_EQ(replaced ? QEL_TRUE : QEL_FALSE, PRESParticipant_ignoreRemoteParticipant(participant, &c, worker));
    EXPECT_EQ(replaced, PRESParticipant_isEndpointIgnored(participant, &c, worker) != QEL_FALSE);
    /* a was refreshed by the second ignore: b is the least recent */
    EXPECT_EQ(!replaced, PRESParticipant_isEndpointIgnored(participant, &b, worker) != QEL_FALSE);
    EXPECT_TRUE(PRESParticipant_isEndpointIgnored(participant, &a, worker));
    EXPECT_EQ(!replaced, log.contains("!assert ignoredEntity"));
}

INSTANTIATE_TEST_SUITE_P(ReplacementKinds, IgnoreReplacementTest, ::testing::Values(0, 1));

TEST_F(RemoteParticipantRemovalTest, PurgeFollowsTheShortestLeaseAndRemovesExpiredParticipants)
{
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    participant->property.remoteParticipantLivelinessCheck = 1;
    PRESRemoteParticipantPurgeListener &purge = participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&purge, participant));
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(&purge));
    ASSERT_EQ(1u, generator.posted.size());
    EXPECT_EQ(1060, generator.posted[0].time.sec);

    /* a 2 s lease shortens the period and posts one more event; a longer one changes nothing */
    const QELNtpTime shortLease = {2, 0u};
    const QELNtpTime longLease = {30, 0u};
    PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&purge, &shortLease);
    PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&purge, &longLease);
    ASSERT_EQ(2u, generator.posted.size());
    EXPECT_EQ(1002, generator.posted[1].time.sec);

    const MIGRtpsGuidPrefix lasting = {9, 9, 9};
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(2)));
    ASSERT_TRUE(assertRecord(lasting, announcement(QEL_NTP_TIME_SEC_MAX)));
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    const QELNtpTime snooze = {0, 5u};
    QELNtpTime now = clock.now();
    EXPECT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze,
                                                            nullptr, worker));
    EXPECT_EQ(now.sec + 2, newTime.sec);
    EXPECT_EQ(5u, newSnooze.frac);

    /* registered participants are left to discovery unless a stateless reader makes the purge check them */
    clock.advance(3);
    now = clock.now();
    PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze, nullptr,
                                               worker);
    EXPECT_TRUE(hasRecord(kRemotePeer));
    participant->statelessDiscoveryReader = 1;
    PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze, nullptr,
                                               worker);
    EXPECT_FALSE(hasRecord(kRemotePeer));
    EXPECT_TRUE(hasRecord(lasting)); /* an infinite lease never expires nor shortens the period */
    EXPECT_EQ(now.sec + 60, newTime.sec);
    EXPECT_EQ(60, purge.period.sec);
}

/* A detection period of twenty years on a calendar clock (January 2027): the check is not due in the past. */
TEST_F(RemoteParticipantRemovalTest, APurgePeriodPastTheLastRepresentableSecondIsNotDueAgainAtOnce)
{
    clock.set(kTestJanuary2027Seconds);
    participant->property.qos.livelinessLossDetectionPeriod = {kTestTwentyYearsSeconds, 0u};
    PRESRemoteParticipantPurgeListener &purge = participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&purge, participant));
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(&purge));
    ASSERT_EQ(1u, generator.posted.size());
    const QELNtpTime now = clock.now();
    EXPECT_GT(QELEvent_compareTime(&generator.posted[0].time, &now), 0) << "posted by the start";
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    const QELNtpTime snooze = {0, 0u};
    ASSERT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze,
                                                            generator.posted[0].storage, worker));
    EXPECT_GT(QELEvent_compareTime(&newTime, &now), 0) << "posted again by its run";
}

/*
 * A peer announcing a lease of zero or less would make the check due at once after every run, the event thread doing
 * nothing else: such a lease shortens the period neither when announced nor when the check walks the table.
 */
TEST_F(RemoteParticipantRemovalTest, ALeaseOfZeroOrLessLeavesThePurgePeriodAlone)
{
    struct Lease {
        const char *name;
        QELNtpTime lease;
    };
    const Lease leases[] = {
        {"zero", {0, 0u}}, {"one second below zero", {-1, 0u}}, {"a fraction below zero", {-1, 5u}}};
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    participant->property.remoteParticipantLivelinessCheck = 1;
    PRESRemoteParticipantPurgeListener &purge = participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&purge, participant));
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(&purge));
    for (const Lease &l : leases) {
        SCOPED_TRACE(l.name);
        const size_t posted = generator.posted.size();
        PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&purge, &l.lease);
        EXPECT_EQ(posted, generator.posted.size());
        EXPECT_EQ(60, purge.period.sec);

        PRESRemoteParticipantProperty announced = announcement(10);
        announced.leaseDuration = l.lease;
        ASSERT_TRUE(assertRecord(kRemotePeer, announced));
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELNtpTime now = clock.now();
        EXPECT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &now,
                                                                nullptr, worker));
        EXPECT_EQ(now.sec + 60, newTime.sec);
        EXPECT_EQ(60, purge.period.sec);
    }
}

/*
 * Each shorter lease posts the check again, due sooner: the events it replaced end at their next run, so that
 * participants with ever shorter leases coming and going leave one check walking the table, not one more each.
 */
TEST_F(RemoteParticipantRemovalTest, APurgeEventReplacedByAShorterLeaseEndsAtItsNextRun)
{
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    PRESRemoteParticipantPurgeListener &purge = participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&purge, participant));
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(&purge));
    for (int32_t lease : {30, 20, 10}) {
        const QELNtpTime shorter = {lease, 0u};
        PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&purge, &shorter);
    }
    ASSERT_EQ(4u, generator.posted.size());
    const QELNtpTime snooze = {0, 0u};
    const QELNtpTime now = clock.now();
    for (size_t i = 0; i < generator.posted.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const bool last = i + 1 == generator.posted.size();
        EXPECT_EQ(last ? 1 : 0,
                  PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze,
                                                             generator.posted[i].storage, worker));
    }
    /* A post that fails leaves the event it would have replaced running. */
    QELEventGenerator *facadeGenerator = participant->facade->eventGenerator;
    participant->facade->eventGenerator = nullptr;
    EXPECT_FALSE(PRESRemoteParticipantPurgeListener_start(&purge));
    participant->facade->eventGenerator = facadeGenerator;
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    EXPECT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&purge.listener, &newTime, &newSnooze, &now, &now, &snooze,
                                                            generator.posted.back().storage, worker));
}

namespace {

/* An event generator whose thread runs each posted purge check before the post has returned to its poster. */
struct FiringGenerator {
    QELEventGenerator parent;
    REDAWorker *worker = nullptr;
    QELNtpTime now = {0, 0u};
    std::vector<int32_t> results;
    FiringGenerator() { parent.postEvent = &post; }
    static QELBool post(QELEventGenerator *self, const QELNtpTime *, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        FiringGenerator *generator = (FiringGenerator *)self;
        unsigned char copy[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memcpy(copy, storage, sizeof(copy));
        const QELNtpTime snooze = {0, 0u};
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        generator->results.push_back(listener->onEvent(listener, &newTime, &newSnooze, &generator->now, &generator->now,
                                                       &snooze, copy, generator->worker));
        return QEL_TRUE;
    }
};

} // namespace

/*
 * A short lease makes the new check due almost at once: the event thread may run it before its poster has noted it
 * as the current one. That run keeps the check going; taken for a replaced one, it ended it, and no check was left
 * to remove lapsed participants.
 */
TEST_F(RemoteParticipantRemovalTest, APurgeCheckRunBeforeItsPostReturnedKeepsChecking)
{
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    PRESRemoteParticipantPurgeListener &purge = participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&purge, participant));
    FiringGenerator firing;
    firing.worker = worker;
    firing.now = clock.now();
    participant->facade->eventGenerator = &firing.parent;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(&purge));
    const QELNtpTime shorter = {0, 1u << 20};
    PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&purge, &shorter);
    participant->facade->eventGenerator = &generator.parent;
    EXPECT_EQ(std::vector<int32_t>({1, 1}), firing.results);
}

TEST_F(RemoteParticipantRemovalTest, PurgeLeavesExpiredUnregisteredParticipantsWithoutTheCheck)
{
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    participant->property.remoteParticipantLivelinessCheck = 0;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&participant->purgeListener, participant));
    ASSERT_TRUE(assertRecord(kRemotePeer, announcement(2)));
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_unregisterRemoteParticipant(participant, &status, &kRemotePeer, worker));
    clock.advance(5);
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    const QELNtpTime now = clock.now();
    PRESRemoteParticipantPurgeListener_onEvent(&participant->purgeListener.listener, &newTime, &newSnooze, &now, &now,
                                               &now, nullptr, worker);
    EXPECT_TRUE(hasRecord(kRemotePeer));
    participant->property.remoteParticipantLivelinessCheck = 1;
    PRESRemoteParticipantPurgeListener_onEvent(&participant->purgeListener.listener, &newTime, &newSnooze, &now, &now,
                                               &now, nullptr, worker);
    EXPECT_FALSE(hasRecord(kRemotePeer));
}

TEST_F(RemoteParticipantRemovalTest, LivelinessUpdateAndPropertyReadOut)
{
    PRESRemoteParticipantProperty announced = announcement(10);
    announced.vendorId = 0x0101;
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));
    clock.set(2000, 3);
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_updateRemoteParticipantLiveliness(participant, &status, &kRemotePeer, QEL_TRUE,
                                                                  QEL_FALSE, worker));
    EXPECT_EQ(0x20d1000, status);
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(readRW(kRemotePeer, &rw));
    EXPECT_EQ(2000, rw.autoLivelinessTs.sec);
    EXPECT_EQ(2000, rw.manualLivelinessTs.sec);
    EXPECT_EQ(0, rw.secureAutoLivelinessTs.sec);

    PRESRemoteParticipantProperty out;
    PRESRemoteParticipantProperty_initialize(&out);
    ASSERT_TRUE(PRESParticipant_getRemoteParticipantProperty(participant, &out, &kRemotePeer, worker));
    EXPECT_EQ(0x0101, out.vendorId);
    EXPECT_EQ(10, out.leaseDuration.sec);
    EXPECT_EQ(1, out.metatrafficMulticastLocators.count);

    const MIGRtpsGuidPrefix unknown = {5, 5, 5};
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_updateRemoteParticipantLiveliness(participant, &status, &unknown, QEL_FALSE, QEL_FALSE,
                                                                   worker));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_TRUE(log.contains("!goto key remoteParticipant"));
}

TEST_F(RemoteParticipantRemovalTest, UnignoringALocatorThatIsNotIgnoredSucceeds)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    locator.port = 7410;
    EXPECT_TRUE(PRESParticipant_unignoreLocator(participant, &locator, worker));
    REDACursor *cursor =
        PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR, worker);
    ASSERT_TRUE(REDACursor_assertRecord(cursor, nullptr, nullptr, nullptr, &locator, nullptr));
    REDACursor_finish(cursor);
    EXPECT_TRUE(PRESParticipant_unignoreLocator(participant, &locator, worker));
    cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR, worker);
    EXPECT_FALSE(REDACursor_gotoKeyEqual(cursor, nullptr, &locator));
    REDACursor_finish(cursor);
}

/* A caller with buffers of its own gets copies in them: nothing it reads out points into the record. */
TEST_F(RemoteParticipantRemovalTest, PropertyReadOutCopiesIntoTheCallersBuffers)
{
    PRESRemoteParticipantProperty announced = announcement(10);
    TestPropertyPolicyArea announcedArea;
    announcedArea.attach(&announced.property);
    ASSERT_TRUE(
        PRESPropertyQosPolicy_addStringProperty(&announced.property, "dds.domain_participant.domain_tag", "blue"));
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&announced.property, "k", "v"));
    announced.domainTag = "blue";
    DDS_Octet data[3] = {1, 2, 3};
    announced.userData = {3, 3, data};
    char peerName[] = "peer";
    announced.participantName.name = peerName;
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));

    PRESRemoteParticipantProperty out;
    PRESRemoteParticipantProperty_initialize(&out);
    TestPropertyPolicyArea outArea;
    outArea.attach(&out.property);
    DDS_Octet userData[8] = {};
    out.userData = {8, 0, userData};
    char name[256] = "x";
    char role[256] = "x";
    out.participantName.name = name;
    out.participantName.role_name = role;
    ASSERT_TRUE(PRESParticipant_getRemoteParticipantProperty(participant, &out, &kRemotePeer, worker));
    EXPECT_EQ(2, out.property.length);
    EXPECT_STREQ("v", PRESPropertyQosPolicy_getValue(&out.property, "k"));
    ASSERT_NE(nullptr, out.domainTag);
    EXPECT_STREQ("blue", out.domainTag);
    EXPECT_TRUE(out.domainTag >= outArea.strings && out.domainTag < outArea.strings + sizeof(outArea.strings));
    EXPECT_EQ(3, out.userData.length);
    EXPECT_EQ(userData, out.userData.buffer);
    EXPECT_EQ(0, memcmp(userData, data, 3));
    EXPECT_STREQ("peer", name);
    EXPECT_STREQ("", role);
}

/* A caller's buffer too small for what the participant announced: the read-out fails rather than hand back less. */
TEST_F(RemoteParticipantRemovalTest, PropertyReadOutIntoTooSmallABufferFails)
{
    PRESRemoteParticipantProperty announced = announcement(10);
    TestPropertyPolicyArea announcedArea;
    announcedArea.attach(&announced.property);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&announced.property, "k", "v"));
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&announced.property, "l", "w"));
    DDS_Octet data[3] = {1, 2, 3};
    announced.userData = {3, 3, data};
    ASSERT_TRUE(assertRecord(kRemotePeer, announced));

    enum class Short { None, UserData, PropertyCount, PropertyStrings };
    const struct {
        const char *name;
        Short what;
    } cases[] = {
        {"room for all", Short::None},
        {"user data one octet short", Short::UserData},
        {"one property entry short", Short::PropertyCount},
        {"property strings one character short", Short::PropertyStrings},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESRemoteParticipantProperty out;
        PRESRemoteParticipantProperty_initialize(&out);
        TestPropertyPolicyArea outArea;
        outArea.attach(&out.property);
        DDS_Octet userData[3] = {};
        out.userData = {c.what == Short::UserData ? 2 : 3, 0, userData};
        if (c.what == Short::PropertyCount) {
            out.property.maximum = 1;
        } else if (c.what == Short::PropertyStrings) {
            out.property.stringCapacity = announced.property.stringUsed - 1;
        }
        ParticipantLogCapture log;
        EXPECT_EQ(c.what == Short::None ? QEL_TRUE : QEL_FALSE,
                  PRESParticipant_getRemoteParticipantProperty(participant, &out, &kRemotePeer, worker));
        if (c.what == Short::None) {
            EXPECT_EQ(3, out.userData.length);
            EXPECT_EQ(2, (int)out.property.length);
        }
    }
}

/*
 * One pass removes every lapsed participant, whatever lies beside it in the table: a removal under the walk must
 * neither end the walk nor skip the record after it.
 */
TEST_F(RemoteParticipantRemovalTest, OnePurgePassRemovesEveryLapsedParticipantAndKeepsTheOthers)
{
    participant->property.qos.livelinessLossDetectionPeriod = {60, 0u};
    participant->property.remoteParticipantLivelinessCheck = 1;
    participant->statelessDiscoveryReader = 1;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(&participant->purgeListener, participant));
    struct Peer {
        MIGRtpsGuidPrefix prefix;
        int32_t lease;
    };
    const Peer peers[] = {{{1, 1, 1}, 2}, {{2, 2, 2}, 2},  {{3, 3, 3}, 30}, {{4, 4, 4}, 2},
                          {{5, 5, 5}, 2}, {{6, 6, 6}, 30}, {{7, 7, 7}, 2}};
    for (const Peer &peer : peers) {
        ASSERT_TRUE(assertRecord(peer.prefix, announcement(peer.lease)));
    }
    clock.advance(5);
    QELNtpTime newTime = {};
    QELNtpTime newSnooze = {};
    const QELNtpTime now = clock.now();
    EXPECT_EQ(1, PRESRemoteParticipantPurgeListener_onEvent(&participant->purgeListener.listener, &newTime, &newSnooze,
                                                            &now, &now, &now, nullptr, worker));
    for (const Peer &peer : peers) {
        EXPECT_EQ(peer.lease == 30, hasRecord(peer.prefix)) << peer.prefix.hostId;
    }
    EXPECT_EQ(5u, listener.removed.size());
    EXPECT_EQ(30, participant->purgeListener.period.sec); /* the lapsed leases no longer count */
}
