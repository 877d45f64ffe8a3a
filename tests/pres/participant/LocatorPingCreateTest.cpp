#include <string.h>

#include "EndpointMakingService.h"
#include "KeepingGenerator.h"
#include "RemoteParticipantFixture.h"
#include "TestChannelForwarder.h"
#include "commend/Commend.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantEndpointServices.h"
#include "support/CalendarSeconds.h"

namespace {

const int32_t kPingCreateServiceId = 5;

/* A service that also hands out its builtin-channel forwarder. */
struct PingMakingService : EndpointMakingService {
    TestChannelForwarder forwarder;
    int requestWriter = 0;
    PingMakingService()
    {
        table.getBuiltinChannelForwarder = &getForwarder;
        entity = &requestWriter;
    }
    static PRESPsServiceBuiltinChannelForwarder *getForwarder(PRESService *self, REDAWorker *)
    {
        return &((PingMakingService *)self)->forwarder.parent;
    }
};

/* The service's registration of the writer's instance: the key's GUID as the key hash, most significant first. */
int g_registered = 0;
QELBool registerKeyHash(PRESLocalEndpoint *, HUVA_WriterHistory_InstanceHandle *handle, const void *keySample,
                        const QELNtpTime *, REDAWorker *)
{
    ++g_registered;
    const MIGRtpsGuid &guid = ((const PRESLocatorPingMessage *)keySample)->guid;
    const uint32_t words[4] = {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId};
    for (int i = 0; i < 16; ++i) {
        handle->keyHash[i] = (unsigned char)(words[i / 4] >> (24 - 8 * (i % 4)));
    }
    handle->length = 16;
    handle->kind = 1;
    return QEL_TRUE;
}
const PRESParticipantEndpointServices kRegisteringServices = {nullptr, registerKeyHash};

class LocatorPingCreateTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid = {{0x0A0B0C0D, 0x01020304, 1}, 0x1C1};
        participant->state = PRES_PARTICIPANT_STATE_ENABLED;
        ASSERT_TRUE(PRESParticipant_assertService(participant, kPingCreateServiceId, &service.table, worker));
        memset(&facade, 0, sizeof(facade));
        facade.clock = &clock.parent;
        facade.eventGenerator = &generator.parent;
        memset(&property, 0, sizeof(property));
        property.serviceId = kPingCreateServiceId;
        property.pingPeriod = {2, 0u};
        property.checkPeriod = {5, 0u};
        property.transportPriority = 9;
        g_registered = 0;
        PRESParticipantEndpointServices_register(&kRegisteringServices);
    }
    void TearDown() override
    {
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kPingCreateServiceId, worker);
        PRESParticipant_unregisterAllTypes(participant, &status, worker);
        PRESParticipantEndpointServices_register(nullptr);
        RemoteParticipantFixture::TearDown();
    }
    PRESLocatorPingChannel *create()
    {
        return PRESLocatorPingChannel_new(participant, &facade, participant->recordEA, participant->tableEA, &property,
                                          worker);
    }
    int32_t fire(const KeepingGenerator::Posted &event)
    {
        QELNtpTime newTime = {};
        QELNtpTime newSnooze = {};
        const QELNtpTime now = clock.now();
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        memcpy(storage, event.storage, sizeof(storage));
        return event.listener->onEvent(event.listener, &newTime, &newSnooze, &now, &event.time, &newSnooze, storage,
                                       worker);
    }
    /* Two changes in a row: only the later update event hands the list to the writer. */
    void expectTheLaterOfTwoChangesHandsOver(PRESLocatorPingChannel *channel)
    {
        QELNetioLocator first;
        memset(&first, 0, sizeof(first));
        first.kind = 1;
        first.port = 7410;
        QELNetioLocator second = first;
        second.port = 7411;
        const size_t posted = generator.posted.size();
        const size_t handed = service.handedDestinations.size();
        ASSERT_TRUE(PRESLocatorPingChannel_addDestinations(channel, &first, 1, worker));
        ASSERT_TRUE(PRESLocatorPingChannel_addDestinations(channel, &second, 1, worker));
        ASSERT_EQ(posted + 2, generator.posted.size());
        EXPECT_EQ(0, fire(generator.posted[posted]));
        EXPECT_EQ(handed, service.handedDestinations.size());
        EXPECT_EQ(0, fire(generator.posted[posted + 1]));
        ASSERT_EQ(handed + 1, service.handedDestinations.size());
        EXPECT_EQ(&channel->destinationList, service.handedDestinations[handed]);
    }
    bool topicExists()
    {
        REDAWeakReference found;
        return PRESParticipant_lookupTopicWR(participant, &found, "PRESLocatorPingMessageTopic", worker) != QEL_FALSE;
    }

    PingMakingService service;
    COMMENDFacade facade;
    KeepingGenerator generator;
    PRESLocatorPingChannelProperty property;
};

} // namespace

TEST_F(LocatorPingCreateTest, LivesFromCreationToDeletion)
{
    PRESLocatorPingChannel *channel = create();
    ASSERT_NE(nullptr, channel);
    EXPECT_TRUE(topicExists());
    ASSERT_EQ(2u, service.groups.size());
    EXPECT_EQ(0xC9, service.groups[0].arguments.kind);
    EXPECT_EQ(participant->recordEA, service.groups[0].arguments.exclusiveArea);
    EXPECT_EQ(0xC8, service.groups[1].arguments.kind);
    EXPECT_EQ(participant->tableEA, channel->groupExclusiveArea); /* the writer's area guards the channel */

    ASSERT_EQ(2u, service.endpoints.size());
    const EndpointMakingService::Endpoint &reader = service.endpoints[0];
    EXPECT_EQ(PRES_LOCATOR_PING_READER_OBJECT_ID, reader.objectId);
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, reader.readerQos.reliability.kind);
    EXPECT_EQ(4, reader.readerQos.resource_limits.max_samples);
    EXPECT_EQ(4, reader.readerQos.resource_limits.max_samples_per_instance);
    EXPECT_EQ(PRES_LOCATOR_PING_WRITER_OBJECT_ID, reader.readerQos.peerEntityId);
    const EndpointMakingService::Endpoint &writer = service.endpoints[1];
    EXPECT_EQ(PRES_LOCATOR_PING_WRITER_OBJECT_ID, writer.objectId);
    EXPECT_EQ(&service.groups[1].group, writer.group);
    EXPECT_EQ(1, writer.writerQos.resource_limits.max_samples);
    EXPECT_EQ(1, writer.writerQos.history.depth);
    EXPECT_EQ(9, writer.writerQos.transport_priority);
    EXPECT_EQ(PRES_LOCATOR_PING_READER_OBJECT_ID, writer.writerQos.peerEntityId);
    /* The service makes no writer without liveliness assertions: an infinite lease, asserted once. */
    for (const PRESLivelinessQosPolicy &liveliness : {writer.writerQos.liveliness, reader.readerQos.liveliness}) {
        EXPECT_EQ(0x7FFFFFFF, liveliness.lease_duration.sec);
        EXPECT_EQ(0xFFFFFFFFu, liveliness.lease_duration.frac);
        EXPECT_EQ(1, liveliness.assertions_per_lease_duration);
    }
    EXPECT_EQ(nullptr, channel->writer->property.destinationList); /* handed over during the call only */

    ASSERT_TRUE(PRESLocatorPingChannel_enable(channel, worker));
    EXPECT_TRUE(reader.enabled && writer.enabled && service.groups[0].enabled && service.groups[1].enabled);
    ASSERT_EQ(1u, service.handedDestinations.size());
    EXPECT_EQ(&channel->destinationList, service.handedDestinations[0]);
    EXPECT_EQ(nullptr, channel->writer->property.destinationList);
    const unsigned char handle[16] = {0x0A, 0x0B, 0x0C, 0x0D, 0x01, 0x02, 0x03, 0x04,
                                      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0xC1};
    EXPECT_EQ(0, memcmp(handle, channel->writer->instanceHandle, 16));
    EXPECT_EQ(1, channel->writer->instanceHandleValid);
    EXPECT_EQ(1, g_registered);
    EXPECT_EQ(0xCu, participant->property.vendorBuiltinEndpointMask & 0xCu);
    EXPECT_EQ(&service.requestWriter, channel->serviceRequestWriter);
    EXPECT_EQ(1, service.forwarder.liveSamples);
    EXPECT_EQ(channel, participant->locatorPingChannel);
    ASSERT_EQ(2u, generator.posted.size());
    EXPECT_EQ(1002, generator.posted[0].time.sec);
    EXPECT_EQ(1005, generator.posted[1].time.sec);

    ASSERT_NO_FATAL_FAILURE(expectTheLaterOfTwoChangesHandsOver(channel));

    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
    EXPECT_EQ(nullptr, participant->locatorPingChannel);
    EXPECT_EQ(0, service.liveEndpoints());
    EXPECT_EQ(0, service.liveGroups());
    EXPECT_EQ(0, service.forwarder.liveSamples);
    EXPECT_FALSE(topicExists());
    EXPECT_EQ(0, fire(generator.posted[0])); /* the queued ping is stale */
    EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
}

/* The update epoch moves on with every change as long as the channel runs: across its wrap the latest hands over. */
TEST_F(LocatorPingCreateTest, UpdatesAcrossTheEpochsWrapHandOverTheLatestOnly)
{
    PRESLocatorPingChannel *channel = create();
    ASSERT_NE(nullptr, channel);
    ASSERT_TRUE(PRESLocatorPingChannel_enable(channel, worker));
    ASSERT_EQ(1u, service.handedDestinations.size());
    ASSERT_EQ(2u, generator.posted.size());
    channel->updateEpoch = INT32_MAX;
    ASSERT_NO_FATAL_FAILURE(expectTheLaterOfTwoChangesHandsOver(channel));
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
}

TEST_F(LocatorPingCreateTest, InfinitePeriodsPostNothing)
{
    property.pingPeriod = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESLocatorPingChannel *channel = create();
    ASSERT_NE(nullptr, channel);
    ASSERT_TRUE(PRESLocatorPingChannel_enable(channel, worker));
    ASSERT_EQ(1u, generator.posted.size());
    EXPECT_EQ(PRESLocatorPingEventGeneratorListener_onCheckLocalLocatorsEvent, generator.posted[0].listener->onEvent);
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
}

/* Twenty-year periods on a calendar clock (January 2027): the first ping and check are not due in the past. */
TEST_F(LocatorPingCreateTest, PeriodsPastTheLastRepresentableSecondPostEventsThatAreNotDueAtOnce)
{
    clock.set(kTestJanuary2027Seconds);
    property.pingPeriod = {kTestTwentyYearsSeconds, 0u};
    property.checkPeriod = property.pingPeriod;
    PRESLocatorPingChannel *channel = create();
    ASSERT_NE(nullptr, channel);
    ASSERT_TRUE(PRESLocatorPingChannel_enable(channel, worker));
    ASSERT_EQ(2u, generator.posted.size());
    const QELNtpTime now = clock.now();
    for (const KeepingGenerator::Posted &event : generator.posted) {
        EXPECT_GT(QELEvent_compareTime(&event.time, &now), 0) << event.time.sec;
    }
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
}

TEST_F(LocatorPingCreateTest, FailedCreationLeavesNothingBehind)
{
    const struct {
        uint32_t failingEndpoint;
        bool failGroups;
    } cases[] = {
        {PRES_LOCATOR_PING_READER_OBJECT_ID, false},
        {PRES_LOCATOR_PING_WRITER_OBJECT_ID, false},
        {0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failingEndpoint);
        service.failingEndpoint = c.failingEndpoint;
        service.failGroups = c.failGroups;
        EXPECT_EQ(nullptr, create());
        EXPECT_EQ(0, service.liveEndpoints());
        EXPECT_EQ(0, service.liveGroups());
        EXPECT_FALSE(topicExists());
    }
    EXPECT_FALSE(PRESLocatorPingChannel_delete(nullptr, worker));
}

TEST_F(LocatorPingCreateTest, EnableNeedsTheServiceRequestWriter)
{
    service.entity = nullptr;
    PRESLocatorPingChannel *channel = create();
    ASSERT_NE(nullptr, channel);
    EXPECT_FALSE(PRESLocatorPingChannel_enable(channel, worker));
    EXPECT_EQ(nullptr, participant->locatorPingChannel);
    EXPECT_TRUE(generator.posted.empty());
    ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
    EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
}

/* The writer's one instance must be registered and give a handle, or the channel does not enable. */
TEST_F(LocatorPingCreateTest, EnableNeedsTheWritersRegisteredInstance)
{
    static const PRESParticipantEndpointServices refusing = {
        nullptr, [](PRESLocalEndpoint *, HUVA_WriterHistory_InstanceHandle *, const void *, const QELNtpTime *,
                    REDAWorker *) { return QEL_FALSE; }};
    static const PRESParticipantEndpointServices nilHandle = {
        nullptr, [](PRESLocalEndpoint *, HUVA_WriterHistory_InstanceHandle *handle, const void *, const QELNtpTime *,
                    REDAWorker *) {
            memset(handle, 0, sizeof(*handle));
            return QEL_TRUE;
        }};
    static const PRESParticipantEndpointServices absent = {nullptr, nullptr};
    const struct {
        const PRESParticipantEndpointServices *services;
        const char *logged;
    } cases[] = {
        {&absent, "Failed to register writer instance"},
        {&refusing, "Failed to register writer instance"},
        {&nilHandle, "Obtained writer instance handle is invalid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logged);
        PRESParticipantEndpointServices_register(c.services);
        PRESLocatorPingChannel *channel = create();
        ASSERT_NE(nullptr, channel);
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESLocatorPingChannel_enable(channel, worker));
        EXPECT_TRUE(log.contains(c.logged)) << log.output();
        EXPECT_EQ(nullptr, participant->locatorPingChannel);
        EXPECT_TRUE(generator.posted.empty());
        ASSERT_TRUE(PRESLocatorPingChannel_shutdown(channel, worker));
        EXPECT_TRUE(PRESLocatorPingChannel_delete(channel, worker));
        int32_t status = 0;
        PRESParticipant_unregisterAllTypes(participant, &status, worker);
    }
}
