#include <string>
#include <vector>

#include "ParticipantFixture.h"
#include "SecurityPeerTest.h"
#include "pres/participant/RemoteEndpointProperty.h"

namespace {

const MIGRtpsGuid kBuiltinPeer = {{0xD1, 0xD2, 0xD3}, 0x1C1u};

/* A service that keeps every builtin endpoint it is asked to assert, and answers with a scripted status. */
struct KeepingService : TestPresService {
    std::vector<PRESRemoteBuiltinEndpointData> endpoints;
    int32_t refuseStatus = 0; /* nonzero: refuse every endpoint with it */
    KeepingService() { table.assertRemoteEndpoint = &keep; }
    /* What the service would assert each endpoint from: "<topic> <reliability> <durability> <multicast count | presentation scope>". */
    std::vector<std::string> properties;
    static QELBool keep(PRESService *self, int32_t *status, const void *data, const void *property, REDAWorker *)
    {
        KeepingService *service = (KeepingService *)self;
        const PRESRemoteBuiltinEndpointData &endpoint = *(const PRESRemoteBuiltinEndpointData *)data;
        service->endpoints.push_back(endpoint);
        const uint32_t kind = endpoint.guid.objectId & 0xFFu;
        std::string described = property != nullptr ? "given" : "(none)";
        if (kind == 0) {
            /* a bare record: its kind does not say which property came */
        } else if (property != nullptr && (kind == 0x87u || kind == 0xC4u || kind == 0xC7u)) {
            const DISCBuiltinTopicSubscriptionParameterData &p =
                ((const PRESPsRemoteReaderProperty *)property)->parameters;
            described = std::string(p.topic_name != nullptr ? p.topic_name : "") + " " +
                        std::to_string(p.reliability.kind) + " " + std::to_string(p.durability.kind) + " " +
                        std::to_string(p.multicast_locators.count);
        } else if (property != nullptr) {
            const DISCBuiltinTopicPublicationParameterData &p =
                ((const PRESPsRemoteWriterProperty *)property)->parameters;
            described = std::string(p.topic_name != nullptr ? p.topic_name : "") + " " +
                        std::to_string(p.reliability.kind) + " " + std::to_string(p.durability.kind) + " scope" +
                        std::to_string(p.presentation.access_scope);
        }
        service->properties.push_back(described);
        *status = service->refuseStatus != 0 ? service->refuseStatus : 0x20d1000;
        return service->refuseStatus == 0 ? QEL_TRUE : QEL_FALSE;
    }
    std::string ids() const
    {
        std::string text;
        for (const PRESRemoteBuiltinEndpointData &endpoint : endpoints) {
            char id[16];
            snprintf(id, sizeof(id), "%X ", endpoint.guid.objectId);
            text += id;
        }
        return text;
    }
};

class BuiltinEndpointsTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        ASSERT_TRUE(PRESParticipant_assertService(local->participant, 9, &service.table, worker));
        initializeAnnouncement(&announced, true);
        announced.metatrafficUnicastLocators.count = 1;
        announced.metatrafficUnicastLocators.locator[0].kind = 1;
        announced.metatrafficMulticastLocators.count = 1;
        announced.metatrafficMulticastLocators.locator[0].kind = 1;
        announced.metatrafficMulticastLocators.locator[0].port = 7400;
    }
    void TearDown() override
    {
        int32_t status = 0;
        PRESParticipant_removeService(local->participant, &status, 9, worker);
        SecurityPeerTest::TearDown();
    }

    KeepingService service;
    PRESRemoteParticipantProperty announced;
};

} // namespace

TEST_F(BuiltinEndpointsTest, ServiceRequestEndpointsFollowTheAnnouncedBits)
{
    const struct {
        bool localSecurity;
        bool token;
        uint32_t bits;
        uint8_t major, minor;
        const char *ids;
    } cases[] = {
        {false, false, 0x3u, 6, 0, "20082 20087 "},
        {false, false, 0x1u, 6, 0, "20082 "},
        {true, true, 0x0u, 6, 0, ""},
        {true, true, 0x30u, 6, 0, ""}, /* the secure bits alone */
        {true, true, 0x33u, 6, 0, "20082 20087 FF020082 FF020087 "},
        {true, true, 0x12u, 6, 0, "20087 FF020082 "},
        {true, true, 0x3u, 5, 1, "20082 20087 FF020082 FF020087 "}, /* 5.0 to 5.2 reuse the plain bits */
        {true, true, 0x3u, 5, 3, "20082 20087 "},
        {false, true, 0x33u, 6, 0, "20082 20087 "}, /* a local participant without security */
        {true, false, 0x33u, 6, 0, "20082 20087 "}, /* a peer without identity */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ids);
        service.endpoints.clear();
        service.properties.clear();
        local->participant->property.securityEnabled = c.localSecurity ? 1 : 0;
        initializeAnnouncement(&announced, c.token);
        announced.metatrafficMulticastLocators.count = 1;
        announced.vendorBuiltinEndpointMask = c.bits;
        announced.productVersion = {c.major, c.minor, 0, 0};
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_assertServiceRequestEndpoints(local->participant, &status, &kBuiltinPeer,
                                                                  &announced, worker));
        EXPECT_EQ(c.ids, service.ids());
        ASSERT_EQ(service.endpoints.size(), service.properties.size());
        for (size_t i = 0; i < service.endpoints.size(); ++i) {
            const PRESRemoteBuiltinEndpointData &endpoint = service.endpoints[i];
            const bool secure = (endpoint.guid.objectId & 0xFF000000u) != 0;
            /*
             * The service asserts from announced parameters: reliable, a writer transient-local and per topic, a
             * reader transient-local too, so that it gets the requests a writer kept from before the match.
             */
            const std::string topic = secure ? "PRESServiceRequestSecure" : "PRESServiceRequest";
            EXPECT_EQ((endpoint.guid.objectId & 0xFFu) == 0x87u ? topic + " 2 1 1" : topic + " 2 1 scope1",
                      service.properties[i]);
            EXPECT_STREQ(topic.c_str(), endpoint.topicName);
            EXPECT_STREQ("DDS_ServiceRequest", endpoint.typeName);
            EXPECT_EQ(2, endpoint.reliabilityKind);
            EXPECT_EQ(secure, endpoint.security != nullptr);
            EXPECT_EQ((endpoint.guid.objectId & 0xFFu) == 0x87u ? 1 : 0, endpoint.multicastLocators.count);
        }
    }
}

TEST_F(BuiltinEndpointsTest, IgnoredEndpointsAreNoFailureButOtherRefusalsEndTheWalk)
{
    KeepingService second;
    ASSERT_TRUE(PRESParticipant_assertService(local->participant, 10, &second.table, worker));
    const MIGRtpsGuid writer = {kBuiltinPeer.prefix, 0x000201C3u};
    const MIGRtpsGuid reader = {kBuiltinPeer.prefix, 0x000201C4u};
    PRESRemoteBuiltinEndpointData data = {};
    int32_t status = 0;
    service.refuseStatus = 0x20d1013;
    EXPECT_TRUE(PRESParticipant_assertRemoteEndpointsInServices(local->participant, &status, &writer, &reader, &data,
                                                                &data, worker));
    EXPECT_EQ(2u, second.endpoints.size());
    service.refuseStatus = 0;
    second.refuseStatus = 0x20d1001;
    EXPECT_FALSE(PRESParticipant_assertRemoteEndpointsInServices(local->participant, &status, &writer, &reader, &data,
                                                                 &data, worker));
    EXPECT_EQ(0x20d1001, status);
    EXPECT_EQ(3u, second.endpoints.size()); /* the walk stopped at the refused writer */
    int32_t removed = 0;
    PRESParticipant_removeService(local->participant, &removed, 10, worker);
}

TEST_F(BuiltinEndpointsTest, NewAndKnownParticipants)
{
    int32_t status = 0;
    /* pending authentication: only the authentication pair, unicast only on the reader */
    ASSERT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(local->participant, &status, QEL_TRUE, worker,
                                                                         nullptr, &kBuiltinPeer, &announced));
    ASSERT_EQ("201C3 201C4 ", service.ids());
    EXPECT_STREQ("DCPSParticipantStatelessMessage", service.endpoints[1].topicName);
    EXPECT_EQ(1, service.endpoints[1].reliabilityKind);
    EXPECT_EQ(-1, service.endpoints[1].multicastLocators.count);
    EXPECT_EQ(1, service.endpoints[0].unicastLocators.count);

    service.endpoints.clear();
    ASSERT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(local->participant, &status, QEL_FALSE, worker,
                                                                         nullptr, &kBuiltinPeer, &announced));
    ASSERT_EQ("201C3 201C4 FF0202C3 FF0202C4 ", service.ids());
    EXPECT_EQ(0, service.endpoints[2].unicastLocators.count); /* the participant's locators apply */
    EXPECT_EQ(&local->participant->secureEndpointInfo[1], service.endpoints[2].security);
    EXPECT_EQ(-1, service.endpoints[3].multicastLocators.count);

    /* a known participant whose default locators changed: nothing here to re-assert */
    PRESRemoteParticipantProperty changed = announced;
    changed.defaultUnicastLocators.count = 1;
    service.endpoints.clear();
    ASSERT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(local->participant, &status, QEL_FALSE, worker,
                                                                         &announced, &kBuiltinPeer, &changed));
    EXPECT_EQ("", service.ids());
    /* its metatraffic locators changed: the endpoints that use them again */
    changed.metatrafficUnicastLocators.locator[0].port = 7411;
    changed.vendorBuiltinEndpointMask = 0x1u;
    ASSERT_TRUE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(local->participant, &status, QEL_FALSE, worker,
                                                                         &announced, &kBuiltinPeer, &changed));
    EXPECT_EQ("201C3 201C4 FF0202C3 FF0202C4 20082 ", service.ids());

    /* a failing channel is named */
    service.refuseStatus = 0x20d1001;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_assertRemoteParticipantToBuiltinChannels(local->participant, &status, QEL_FALSE,
                                                                          worker, nullptr, &kBuiltinPeer, &changed));
    EXPECT_TRUE(log.contains("Failed to assert remote participant d1 d2 d3 to authentication channel\n"));
    EXPECT_TRUE(log.contains("Failed to assert remote participant d1 d2 d3 to key exchange channel\n"));
}
