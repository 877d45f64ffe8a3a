#include <string.h>

#include "EndpointMakingService.h"
#include "RemoteParticipantFixture.h"
#include "commend/Commend.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"

namespace {

const int32_t kCreateServiceId = 3;

/* A service that makes the channel's endpoints and records what its writers write. */
struct LivelinessService : EndpointMakingService {
    std::vector<std::pair<PRESLocalEndpoint *, uint32_t>> written; /* writer, sample kind */
    LivelinessService() { table.writeInternal = &write; }
    static QELBool write(PRESService *self, int32_t *, PRESLocalEndpoint *writer, const void *sample,
                         const PRESServiceWriteParams *, REDAWorker *)
    {
        ((LivelinessService *)self)->written.push_back({writer, ((const PRESInterParticipantData *)sample)->kind});
        return QEL_TRUE;
    }
};

class InterParticipantCreateTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid.prefix = {0x11, 0x22, 0x33};
        participant->state = PRES_PARTICIPANT_STATE_ENABLED;
        ASSERT_TRUE(PRESParticipant_assertService(participant, kCreateServiceId, &service.table, worker));
        memset(&facade, 0, sizeof(facade));
        memset(&property, 0, sizeof(property));
        property.serviceId = kCreateServiceId;
        property.transportPriority = 7;
        strcpy(property.transportAliasList, "udpv4");
        property.cdrPaddingKind = 2;
        property.writerQos.history.depth = 40;
        property.readerQos.reliability.kind = PRES_RELIABILITY_RELIABLE;
        property.interParticipantDataMaxLength = 24;
    }
    void TearDown() override
    {
        int32_t status = 0;
        PRESParticipant_removeService(participant, &status, kCreateServiceId, worker);
        /* the participant's shutdown detaches the registered type; here the test does */
        PRESParticipant_unregisterAllTypes(participant, &status, worker);
        RemoteParticipantFixture::TearDown();
    }
    PRESInterParticipant *create()
    {
        return PRESInterParticipant_new(participant, &facade, participant->tableEA, participant->recordEA, &property,
                                        worker);
    }
    bool topicExists(const char *name)
    {
        REDAWeakReference found;
        return PRESParticipant_lookupTopicWR(participant, &found, name, worker) != QEL_FALSE;
    }

    LivelinessService service;
    COMMENDFacade facade;
    PRESInterParticipantProperty property;
};

} // namespace

TEST_F(InterParticipantCreateTest, LivesFromCreationToDeletion)
{
    PRESInterParticipant *channel = create();
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(0x33u, channel->property.guidPrefix[2]);
    EXPECT_TRUE(topicExists("PRESInterParticipantTopic"));
    EXPECT_FALSE(topicExists("PRESInterParticipantTopicSecure")); /* no security plug-ins */
    ASSERT_EQ(2u, service.endpoints.size());
    ASSERT_EQ(2u, service.groups.size());

    /* the reader comes first, in its own builtin reader group with the reader area */
    const EndpointMakingService::Endpoint &reader = service.endpoints[0];
    EXPECT_EQ(PRES_INTER_PARTICIPANT_READER_OBJECT_ID, reader.objectId);
    EXPECT_EQ(0xC9, service.groups[0].arguments.kind);
    EXPECT_EQ(participant->tableEA, service.groups[0].arguments.exclusiveArea);
    EXPECT_EQ(&service.groups[0].group, reader.group);
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, reader.readerQos.reliability.kind); /* readerReliable is off */
    EXPECT_EQ(1, reader.readerQos.durability.kind);
    EXPECT_EQ(1, reader.readerQos.history.depth);
    EXPECT_STREQ("udpv4", reader.readerQos.enabledTransports);
    const std::vector<std::pair<std::string, std::string>> maxLength = {{"PRESInterParticipantDataMaxLength", "24"}};
    EXPECT_EQ(maxLength, reader.properties);

    const EndpointMakingService::Endpoint &writer = service.endpoints[1];
    EXPECT_EQ(PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID, writer.objectId);
    EXPECT_EQ(0xC8, service.groups[1].arguments.kind);
    EXPECT_EQ(0x1EEFFFu, service.groups[1].arguments.listenerMask);
    EXPECT_EQ(participant->recordEA, service.groups[1].arguments.exclusiveArea);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, writer.writerQos.reliability.kind);
    EXPECT_EQ(1, writer.writerQos.durability.kind);
    EXPECT_EQ(0, writer.writerQos.history.kind);
    EXPECT_EQ(1, writer.writerQos.history.depth);
    EXPECT_EQ(7, writer.writerQos.transport_priority);
    EXPECT_EQ(2, writer.writerQos.type_support.cdrPaddingKind);
    /* what was built is kept in the channel's property */
    EXPECT_EQ(1, channel->property.writerQos.history.depth);
    EXPECT_EQ(nullptr, participant->interParticipantChannel); /* nothing announced before enabling */

    const uint32_t maskBefore = participant->property.builtinEndpointMask;
    ASSERT_TRUE(PRESInterParticipant_enable(channel, worker));
    EXPECT_TRUE(service.groups[0].enabled && service.groups[1].enabled);
    EXPECT_TRUE(reader.enabled && writer.enabled);
    EXPECT_EQ(0xC00u, participant->property.builtinEndpointMask & ~maskBefore);
    EXPECT_EQ(0x1u, participant->property.builtinEndpointQosMask & 0x1u);

    /* the participant reaches the channel through its hooks: manual liveliness goes out on our writer */
    ASSERT_NE(nullptr, participant->interParticipantChannel);
    ASSERT_TRUE(
        participant->interParticipantChannel->assertManualLiveliness(participant->interParticipantChannel, worker));
    ASSERT_EQ(1u, service.written.size());
    EXPECT_EQ(&writer.endpoint, service.written[0].first);
    EXPECT_EQ(PRES_INTER_PARTICIPANT_KIND_MANUAL, service.written[0].second);

    ASSERT_TRUE(PRESInterParticipant_shutdown(channel, worker));
    EXPECT_EQ(nullptr, participant->interParticipantChannel);
    EXPECT_EQ(0, service.liveEndpoints());
    EXPECT_EQ(0, service.liveGroups());
    EXPECT_FALSE(topicExists("PRESInterParticipantTopic"));
    EXPECT_TRUE(PRESInterParticipant_delete(channel, worker));
}

TEST_F(InterParticipantCreateTest, ReliableReaderLeavesTheQosFlagAlone)
{
    property.reliableReader = 1;
    PRESInterParticipant *channel = create();
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, service.endpoints[0].readerQos.reliability.kind);
    participant->property.builtinEndpointQosMask = 0;
    ASSERT_TRUE(PRESInterParticipant_enable(channel, worker));
    EXPECT_EQ(0u, participant->property.builtinEndpointQosMask);
    ASSERT_TRUE(PRESInterParticipant_shutdown(channel, worker));
    EXPECT_TRUE(PRESInterParticipant_delete(channel, worker));
}

TEST_F(InterParticipantCreateTest, FailedCreationLeavesNothingBehind)
{
    const struct {
        uint32_t failingEndpoint;
        bool failGroups;
    } cases[] = {
        {PRES_INTER_PARTICIPANT_READER_OBJECT_ID, false},
        {PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID, false},
        {0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failingEndpoint);
        service.failingEndpoint = c.failingEndpoint;
        service.failGroups = c.failGroups;
        EXPECT_EQ(nullptr, create());
        EXPECT_EQ(0, service.liveEndpoints());
        EXPECT_EQ(0, service.liveGroups());
        EXPECT_FALSE(topicExists("PRESInterParticipantTopic"));
        EXPECT_EQ(nullptr, participant->interParticipantChannel);
    }
    EXPECT_FALSE(PRESInterParticipant_delete(nullptr, worker));
}

namespace {

std::vector<std::string> g_attributeTopics;

QELBool protectEverything(PRESParticipant *, void *attributes, PRESSecurityHandle, const char *topicName, int32_t)
{
    g_attributeTopics.push_back(topicName);
    PRESEndpointSecurityAttributes *out = (PRESEndpointSecurityAttributes *)attributes;
    out->securityAttributes = 0x80000000u | 0x20u | 0x10u | 0x8u; /* valid, key, payload, submessage */
    out->pluginSecurityAttributes = 5;
    return QEL_TRUE;
}

} // namespace

/*
 * With security the secure liveliness endpoints carry the attribute words the plug-ins give for their topic,
 * less key protection, which a liveliness key cannot have; the plain endpoints carry none.
 */
TEST_F(InterParticipantCreateTest, SecureEndpointsCarryThePluginsAttributesWithoutKeyProtection)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.getEndpointAttributes = protectEverything;
    participant->security.plugin = &plugin;
    participant->property.securityEnabled = 1;
    g_attributeTopics.clear();
    ParticipantLogCapture log;
    PRESInterParticipant *channel = create();
    ASSERT_NE(nullptr, channel);
    EXPECT_TRUE(topicExists("PRESInterParticipantTopicSecure"));
    EXPECT_EQ((std::vector<std::string>{"PRESInterParticipantTopicSecure", "PRESInterParticipantTopicSecure"}),
              g_attributeTopics);
    EXPECT_TRUE(log.contains("BuiltinParticipantMessageSecure is incompatible with key protection"));
    for (uint32_t objectId :
         {PRES_INTER_PARTICIPANT_SECURE_READER_OBJECT_ID, PRES_INTER_PARTICIPANT_SECURE_WRITER_OBJECT_ID}) {
        const EndpointMakingService::Endpoint *secure = service.byObjectId(objectId);
        ASSERT_NE(nullptr, secure) << std::hex << objectId;
        EXPECT_EQ(0x80000018u, secure->security.securityAttributes) << std::hex << objectId;
        EXPECT_EQ(5u, secure->security.pluginSecurityAttributes) << std::hex << objectId;
    }
    for (uint32_t objectId : {PRES_INTER_PARTICIPANT_READER_OBJECT_ID, PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID}) {
        const EndpointMakingService::Endpoint *plain = service.byObjectId(objectId);
        ASSERT_NE(nullptr, plain);
        EXPECT_EQ(0u, plain->security.securityAttributes) << std::hex << objectId;
    }
    ASSERT_TRUE(PRESInterParticipant_shutdown(channel, worker));
    EXPECT_TRUE(PRESInterParticipant_delete(channel, worker));
    participant->security.plugin = nullptr;
    participant->property.securityEnabled = 0;
}
