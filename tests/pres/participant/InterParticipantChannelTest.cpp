#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "RemoteParticipantFixture.h"
#include "TestPresService.h"
#include "commend/Commend.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/RemoteEndpointProperty.h"
#include "support/CalendarSeconds.h"

namespace {

const int32_t kChannelServiceId = 3;

/* An event generator that keeps every posted event with its storage. */
struct ChannelGenerator {
    QELEventGenerator parent;
    struct Posted {
        QELNtpTime time;
        const QELEventListener *listener;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    };
    std::vector<Posted> posted;
    ChannelGenerator() { parent.postEvent = &post; }
    static QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *,
                        const QELEventListener *listener, const void *storage, int32_t)
    {
        Posted event;
        event.time = *time;
        event.listener = listener;
        memcpy(event.storage, storage, sizeof(event.storage));
        ((ChannelGenerator *)self)->posted.push_back(event);
        return QEL_TRUE;
    }
};

/* A service that also records what its writers are asked to write. */
struct WritingService : TestPresService {
    struct Written {
        PRESLocalEndpoint *writer;
        PRESInterParticipantData sample;
    };
    std::vector<Written> written;
    std::vector<PRESInterParticipantRemoteEndpoint> endpoints; /* copies: the channel's are on its stack */
    struct Announced {
        PRESLocatorQosPolicy unicast;
        int32_t unicastUnset;
        DISCBuiltinMulticastLocators multicast; /* readers only */
    };
    std::vector<Announced> announced; /* the locators of the form each endpoint was asserted with */
    WritingService()
    {
        table.writeInternal = &write;
        table.assertRemoteEndpoint = &assertCopy;
    }
    static QELBool assertCopy(PRESService *self, int32_t *status, const void *data, const void *property,
                              REDAWorker *worker)
    {
        const PRESInterParticipantRemoteEndpoint *endpoint = (const PRESInterParticipantRemoteEndpoint *)data;
        ((WritingService *)self)->endpoints.push_back(*endpoint);
        Announced locators;
        memset(&locators, 0, sizeof(locators));
        if (endpoint->multicastLocators != nullptr) {
            const DISCBuiltinTopicSubscriptionParameterData &p =
                ((const PRESPsRemoteReaderProperty *)property)->parameters;
            locators = {p.unicast_locators, p.unicast_locators_unset, p.multicast_locators};
        } else {
            const DISCBuiltinTopicPublicationParameterData &p =
                ((const PRESPsRemoteWriterProperty *)property)->parameters;
            locators.unicast = p.unicast_locators;
            locators.unicastUnset = p.unicast_locators_unset;
        }
        ((WritingService *)self)->announced.push_back(locators);
        return TestPresService::assertEndpoint(self, status, data, property, worker);
    }
    static QELBool write(PRESService *self, int32_t *, PRESLocalEndpoint *writer, const void *sample,
                         const PRESServiceWriteParams *, REDAWorker *)
    {
        ((WritingService *)self)->written.push_back({writer, *(const PRESInterParticipantData *)sample});
        return QEL_TRUE;
    }
};

class InterParticipantChannelTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid.prefix = {0x11, 0x22, 0x33};
        ASSERT_TRUE(PRESParticipant_assertService(participant, kChannelServiceId, &service.table, worker));
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock.parent;
        facade.eventGenerator = &generator.parent;
        memset(&channel, 0, sizeof(channel));
        channel.participant = participant;
        channel.facade = &facade;
        channel.property.serviceId = kChannelServiceId;
        channel.property.guidPrefix[0] = 0x11;
        channel.property.guidPrefix[1] = 0x22;
        channel.property.guidPrefix[2] = 0x33;
        channel.property.readerQos.maxSamplesPerRemoteWriter = -1;
        PRESInterParticipant_initializeHooks(&channel);
        memset(&writer, 0, sizeof(writer));
        writer.participant = participant;
        writer.serviceId = kChannelServiceId;
        writer.nonSecureWriter = &nonSecure;
        channel.writer = &writer;
    }
    void TearDown() override
    {
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kChannelServiceId, worker);
        RemoteParticipantFixture::TearDown();
    }
    int32_t fire(const ChannelGenerator::Posted &event, QELNtpTime *newTime)
    {
        QELNtpTime newSnooze = {};
        const QELNtpTime now = clock.now();
        const QELNtpTime snooze = {0, 0u};
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memcpy(storage, event.storage, sizeof(storage));
        return event.listener->onEvent(event.listener, newTime, &newSnooze, &now, &event.time, &snooze, storage,
                                       worker);
    }

    WritingService service;
    COMMENDFacade facade;
    ChannelGenerator generator;
    PRESInterParticipant channel;
    PRESInterParticipantWriter writer;
    PRESLocalEndpoint nonSecure = {nullptr};
};

} // namespace

TEST_F(InterParticipantChannelTest, RateChangesLeaveOneLiveEventAndInfiniteStopsIt)
{
    const QELNtpTime second = {1, 0u};
    const QELNtpTime twoSeconds = {2, 0u};
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &second, QEL_FALSE, worker));
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &twoSeconds, QEL_FALSE, worker));
    ASSERT_EQ(2u, generator.posted.size());
    EXPECT_EQ(1002, generator.posted[1].time.sec);
    QELNtpTime next = {};
    EXPECT_EQ(0, fire(generator.posted[0], &next)); /* the older epoch: dropped, nothing written */
    EXPECT_TRUE(service.written.empty());
    clock.set(1002);
    ASSERT_EQ(1, fire(generator.posted[1], &next));
    EXPECT_EQ(1004, next.sec);
    ASSERT_EQ(1u, service.written.size());
    EXPECT_EQ(&nonSecure, service.written[0].writer);
    EXPECT_EQ(PRES_INTER_PARTICIPANT_KIND_AUTOMATIC, service.written[0].sample.kind);
    EXPECT_EQ(0x22u, service.written[0].sample.appId);
    EXPECT_EQ(0, service.written[0].sample.data.length);

    /* an infinite rate posts nothing and makes the live event stale */
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &infinite, QEL_FALSE, worker));
    EXPECT_EQ(2u, generator.posted.size());
    EXPECT_EQ(0, fire(generator.posted[1], &next));

    /* the secure flavour keeps its own epoch: without a secure writer it writes nothing */
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &second, QEL_TRUE, worker));
    ASSERT_EQ(3u, generator.posted.size());
    ParticipantLogCapture log;
    EXPECT_EQ(1, fire(generator.posted[2], &next));
    EXPECT_EQ(1u, service.written.size());
}

/*
 * A calendar clock (January 2027) and a rate of twenty years: the next assertion lies past the last representable
 * second, where the wrapped sum lay in the past and the event wrote again and again.
 */
TEST_F(InterParticipantChannelTest, ARatePastTheLastRepresentableSecondIsNotDueAgainAtOnce)
{
    clock.set(kTestJanuary2027Seconds);
    const QELNtpTime now = clock.now();
    const QELNtpTime rate = {kTestTwentyYearsSeconds, 0u};
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &rate, QEL_FALSE, worker));
    ASSERT_EQ(1u, generator.posted.size());
    EXPECT_GT(QELEvent_compareTime(&generator.posted[0].time, &now), 0) << "posted by the change";
    QELNtpTime next = {};
    ASSERT_EQ(1, fire(generator.posted[0], &next));
    EXPECT_GT(QELEvent_compareTime(&next, &now), 0) << "posted again by its run";
}

TEST_F(InterParticipantChannelTest, ManualLivelinessGoesThroughTheParticipantsHook)
{
    PRESLocalEndpoint secure = {nullptr};
    writer.secureWriter = &secure;
    participant->interParticipantChannel = &channel.hooks;
    ASSERT_TRUE(PRESParticipant_refreshInternal(participant, nullptr, worker));
    participant->interParticipantChannel = nullptr;
    ASSERT_EQ(2u, service.written.size());
    EXPECT_EQ(&nonSecure, service.written[0].writer);
    EXPECT_EQ(&secure, service.written[1].writer);
    EXPECT_EQ(PRES_INTER_PARTICIPANT_KIND_MANUAL, service.written[1].sample.kind);
}

TEST_F(InterParticipantChannelTest, RemoteReaderReliabilityFollowsWhatThePeerAnnounced)
{
    struct Case {
        uint16_t vendor;
        uint8_t major;
        uint8_t minor;
        uint32_t qosWord;
        int32_t localReliable;
        int32_t expected;
    };
    const Case cases[] = {
        {0x0101, 5, 2, 0, 0, 0}, /* same vendor 5.2, nothing announced: the local reader's */
        {0x0101, 5, 2, 0, 1, 1},           {0x0101, 5, 1, 0, 0, 1}, /* older: reliable */
        {0x0102, 5, 2, 0, 0, 1},                                    /* another vendor: reliable */
        {0x0101, 5, 2, 0x80000001u, 1, 0},                          /* announced best effort */
        {0x0102, 6, 0, 0x80000000u, 0, 1},                          /* announced reliable */
    };
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    for (const Case &c : cases) {
        service.asserted.clear();
        service.endpoints.clear();
        channel.property.reliableReader = c.localReliable;
        PRESRemoteParticipantProperty remote;
        PRESRemoteParticipantProperty_initialize(&remote);
        remote.vendorId = c.vendor;
        remote.productVersion = {c.major, c.minor, 0, 0};
        remote.builtinEndpointQosMask = c.qosWord;
        int32_t status = 0;
        ASSERT_TRUE(PRESInterParticipant_assertRemoteParticipant(&channel, &status, &remoteGuid, &remote, worker));
        ASSERT_EQ(2u, service.asserted.size()); /* no identity token: no secure pair */
        EXPECT_EQ(0x000200C2u, service.asserted[0].objectId);
        EXPECT_EQ(0x000200C7u, service.asserted[1].objectId);
        EXPECT_EQ(32, service.endpoints[0].samplesPerRemoteWriter);
        const PRESInterParticipantRemoteEndpoint *reader = &service.endpoints[1];
        EXPECT_EQ(c.expected, reader->reliable) << c.vendor << " " << (int)c.major << "." << (int)c.minor;
        EXPECT_STREQ("PRESInterParticipantTopic", reader->topicName);
    }
}

TEST_F(InterParticipantChannelTest, RemoteEndpointsTakeThePeersMetatrafficLocators)
{
    /* the announcement's count is a peer's word: beyond its four slots, or negative, it is bounded */
    const struct {
        int32_t announced;
        int32_t kept;
    } cases[] = {{0, 0},
                 {2, 2},
                 {DISC_BUILTIN_MULTICAST_LOCATOR_MAX, DISC_BUILTIN_MULTICAST_LOCATOR_MAX},
                 {DISC_BUILTIN_MULTICAST_LOCATOR_MAX + 3, DISC_BUILTIN_MULTICAST_LOCATOR_MAX},
                 {-1, 0}};
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.announced);
        service.endpoints.clear();
        service.announced.clear();
        PRESRemoteParticipantProperty remote;
        PRESRemoteParticipantProperty_initialize(&remote);
        remote.metatrafficUnicastLocators.count = 1;
        remote.metatrafficUnicastLocators.locator[0].kind = 1;
        remote.metatrafficUnicastLocators.locator[0].port = 7410;
        for (int32_t i = 0; i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
            remote.metatrafficMulticastLocators.locator[i].kind = 1;
            remote.metatrafficMulticastLocators.locator[i].address[15] = (unsigned char)(i + 1);
            remote.metatrafficMulticastLocators.locator[i].port = 7400 + (uint32_t)i;
        }
        remote.metatrafficMulticastLocators.count = c.announced;
        int32_t status = 0;
        ASSERT_TRUE(PRESInterParticipant_assertRemoteParticipant(&channel, &status, &remoteGuid, &remote, worker));
        ASSERT_EQ(2u, service.announced.size());
        const WritingService::Announced &writer = service.announced[0];
        const WritingService::Announced &reader = service.announced[1];
        for (const WritingService::Announced *endpoint : {&writer, &reader}) {
            EXPECT_EQ(0, endpoint->unicastUnset);
            ASSERT_EQ(1, endpoint->unicast.count);
            EXPECT_EQ(7410u, endpoint->unicast.locator[0].port);
        }
        EXPECT_EQ(0, writer.multicast.count) << "writers are not reached by multicast";
        ASSERT_EQ(c.kept, reader.multicast.count);
        for (int32_t i = 0; i < c.kept; ++i) {
            EXPECT_EQ(0, QELNetioLocator_compare(&remote.metatrafficMulticastLocators.locator[i],
                                                 &reader.multicast.locator[i]))
                << i;
        }
    }
}

TEST_F(InterParticipantChannelTest, IgnoredEndpointsAreNoFailureAndSecurePeersGetTheSecurePair)
{
    const MIGRtpsGuid remoteGuid = {kRemotePeer, 0};
    PRESRemoteParticipantProperty remote;
    PRESRemoteParticipantProperty_initialize(&remote);
    char classId[] = "DDS:Auth:PKI-DH:1.0";
    remote.identityToken.class_id = classId;
    service.assertResult = false;
    service.assertStatus = 0x20d1013;
    int32_t status = 0;
    EXPECT_TRUE(PRESInterParticipant_assertRemoteParticipant(&channel, &status, &remoteGuid, &remote, worker));
    EXPECT_EQ(0x20d1013, status);
    ASSERT_EQ(4u, service.asserted.size());
    EXPECT_EQ(0xFF0200C2u, service.asserted[1].objectId);
    EXPECT_EQ(0xFF0200C7u, service.asserted[3].objectId);

    service.asserted.clear();
    service.assertStatus = 0x20d1001;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESInterParticipant_assertRemoteParticipant(&channel, &status, &remoteGuid, &remote, worker));
    EXPECT_EQ(1u, service.asserted.size());
    EXPECT_TRUE(log.contains("[Local Participant: 11 22 33] [Remote Participant: a0b0c0d 1020304 1 | Remote "
                             "Endpoint: 200c2] Could not assert remote endpoint"));
}

TEST_F(InterParticipantChannelTest, ShutdownDropsQueuedEventsEndpointsAndRemotePeers)
{
    const QELNtpTime second = {1, 0u};
    ASSERT_TRUE(PRESInterParticipant_changeAutomaticLivelinessRate(&channel, &second, QEL_FALSE, worker));
    nonSecure.service = &service.table;
    participant->interParticipantChannel = &channel.hooks;
    participant->state = PRES_PARTICIPANT_STATE_ENABLED;
    ASSERT_TRUE(PRESInterParticipant_shutdown(&channel, worker));
    participant->state = PRES_PARTICIPANT_STATE_CREATED;
    EXPECT_EQ(nullptr, participant->interParticipantChannel);
    ASSERT_EQ(1u, service.destroyed.size());
    EXPECT_EQ(nullptr, writer.nonSecureWriter);
    ASSERT_EQ(2u, service.patterns.size());
    EXPECT_EQ(0x000200C2u, service.patterns[0].objectId);
    EXPECT_EQ(0x000200C7u, service.patterns[1].objectId);
    QELNtpTime next = {};
    EXPECT_EQ(0, fire(generator.posted[0], &next));
    EXPECT_TRUE(service.written.empty());
    /* repeated: nothing left to destroy */
    EXPECT_TRUE(PRESInterParticipant_shutdown(&channel, worker));
    EXPECT_EQ(1u, service.destroyed.size());
}

/*
 * The event thread's refresh asserts manual liveliness through the channel under the participant's table area while
 * the participant shuts the channel down: the shutdown waits until that write is through, rather than tearing the
 * endpoints down under it.
 */
TEST_F(InterParticipantChannelTest, ShutdownWaitsForARefreshStillWritingThroughTheChannel)
{
    static std::atomic<bool> writing;
    static std::atomic<bool> letGo;
    writing = false;
    letGo = false;
    service.table.writeInternal = [](PRESService *, int32_t *, PRESLocalEndpoint *, const void *,
                                     const PRESServiceWriteParams *, REDAWorker *) -> QELBool {
        writing = true;
        while (!letGo) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return QEL_TRUE;
    };
    nonSecure.service = &service.table;
    participant->interParticipantChannel = &channel.hooks;
    std::thread refresher([this] {
        REDAWorker *own = REDAWorkerFactory_createWorker(factory, "refresher");
        EXPECT_TRUE(PRESParticipant_refreshInternal(participant, nullptr, own));
        REDAWorkerFactory_destroyWorker(factory, own);
    });
    while (!writing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::atomic<bool> shutDown{false};
    std::thread stopper([this, &shutDown] {
        EXPECT_TRUE(PRESInterParticipant_shutdown(&channel, worker));
        shutDown = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(shutDown) << "the channel was shut down under a liveliness write still going through it";
    letGo = true;
    refresher.join();
    stopper.join();
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(nullptr, participant->interParticipantChannel);
    EXPECT_EQ(1u, service.destroyed.size());
}
