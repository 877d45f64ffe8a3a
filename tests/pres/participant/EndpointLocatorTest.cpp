#include "RemoteParticipantFixture.h"
#include "dds/qos/DataRepresentation.h"

namespace {

QELNetioLocator portLocator(uint32_t port)
{
    QELNetioLocator locator;
    memset(&locator, 0, sizeof(locator));
    locator.kind = 1;
    locator.port = port;
    return locator;
}

void setList(PRESLocatorQosPolicy *list, std::initializer_list<uint32_t> ports)
{
    memset(list, 0, sizeof(*list));
    for (uint32_t port : ports) {
        list->locator[list->count++] = portLocator(port);
    }
}

const uint32_t kBuiltinReader = 0x000200C7u;
const uint32_t kUserReader = 0x00000107u;

class EndpointLocatorTest : public RemoteParticipantFixture {
protected:
    void SetUp() override
    {
        RemoteParticipantFixture::SetUp();
        participant->guid.prefix = {0x11, 0x22, 0x33};
        PRESParticipantProperty &local = participant->property;
        setList(&local.metatrafficUnicastLocators, {7410, 7411});
        setList(&local.defaultUnicastLocators, {7412});
        setList(&local.metatrafficMulticastLocators, {});
        setList(&local.defaultMulticastLocators, {7400, 7401});

        PRESRemoteParticipantProperty remote;
        PRESRemoteParticipantProperty_initialize(&remote);
        setList(&remote.metatrafficUnicastLocators, {9410});
        setList(&remote.defaultUnicastLocators, {9412, 9413});
        remote.metatrafficMulticastLocators.count = 2;
        remote.metatrafficMulticastLocators.locator[0] = portLocator(9400);
        remote.metatrafficMulticastLocators.locator[1] = portLocator(9401);
        ASSERT_TRUE(assertRecord(kRemotePeer, remote));
        representation.maximum = 4;
        representation.length = 1;
        representation.value[0] = 2; /* XCDR2 */
    }
    PRESDataRepresentationQosPolicy representation = {};
};

} // namespace

TEST_F(EndpointLocatorTest, RemoteEndpointsWithoutLocatorsTakeTheirParticipantsLists)
{
    PRESLocatorQosPolicy none;
    setList(&none, {});
    PRESEndpointLocatorQos resolved;
    const MIGRtpsGuid builtin = {kRemotePeer, kBuiltinReader};
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointUnicastLocatorQos(participant, &resolved, &none, &representation,
                                                                    &builtin, worker));
    EXPECT_EQ(1, resolved.fromParticipant);
    ASSERT_EQ(1, resolved.locators.count);
    EXPECT_EQ(9410u, resolved.locators.locator[0].port);
    EXPECT_EQ(1, resolved.locators.locator[0].encapsulationCount);
    EXPECT_EQ(7, resolved.locators.locator[0].encapsulations[0]);

    const MIGRtpsGuid user = {kRemotePeer, kUserReader};
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointUnicastLocatorQos(participant, &resolved, &none, &representation,
                                                                    &user, worker));
    ASSERT_EQ(2, resolved.locators.count);
    EXPECT_EQ(9413u, resolved.locators.locator[1].port);

    /* the remote participant's multicast list comes whole */
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointMulticastLocatorQos(participant, &resolved, &none, &representation,
                                                                      &builtin, worker));
    EXPECT_EQ(2, resolved.locators.count);
    EXPECT_EQ(1, resolved.fromParticipant);

    /* -1: unicast only, whatever the participant announced */
    PRESLocatorQosPolicy unicastOnly = none;
    unicastOnly.count = -1;
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointMulticastLocatorQos(participant, &resolved, &unicastOnly,
                                                                      &representation, &builtin, worker));
    EXPECT_EQ(0, resolved.locators.count);
    EXPECT_EQ(0, resolved.fromParticipant);

    /* an endpoint's own locators stay its own, with the encapsulations they carry */
    PRESLocatorQosPolicy own;
    setList(&own, {5000});
    own.locator[0].encapsulationCount = 1;
    own.locator[0].encapsulations[0] = 1;
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointUnicastLocatorQos(participant, &resolved, &own, &representation,
                                                                    &user, worker));
    EXPECT_EQ(0, resolved.fromParticipant);
    EXPECT_EQ(5000u, resolved.locators.locator[0].port);
    EXPECT_EQ(1, resolved.locators.locator[0].encapsulations[0]);

    /* an unknown participant cannot be resolved */
    const MIGRtpsGuid stranger = {{9, 9, 9}, kUserReader};
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_fillRemoteEndpointUnicastLocatorQos(participant, &resolved, &none, &representation,
                                                                     &stranger, worker));
    EXPECT_TRUE(log.contains("!get property"));
}

TEST_F(EndpointLocatorTest, OurOwnEndpointsSeenThroughDiscoveryUseTheLocalProperty)
{
    PRESLocatorQosPolicy none;
    setList(&none, {});
    PRESEndpointLocatorQos resolved;
    const MIGRtpsGuid ours = {participant->guid.prefix, kBuiltinReader};
    ASSERT_TRUE(PRESParticipant_fillRemoteEndpointUnicastLocatorQos(participant, &resolved, &none, &representation,
                                                                    &ours, worker));
    EXPECT_EQ(1, resolved.fromParticipant);
    ASSERT_EQ(2, resolved.locators.count);
    EXPECT_EQ(7411u, resolved.locators.locator[1].port);
}

TEST_F(EndpointLocatorTest, LocalMulticastFallbackTakesOneLocatorAtMost)
{
    PRESLocatorQosPolicy none;
    setList(&none, {});
    QELNetioLocator out[PRES_LOCATOR_LIST_MAX];
    int32_t count = -1;
    /* a builtin endpoint: no metatraffic multicast, so the first default multicast locator */
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &none, &representation,
                                                         kBuiltinReader, 1, worker));
    ASSERT_EQ(1, count);
    EXPECT_EQ(7400u, out[0].port);
    /* a user endpoint takes no multicast from its participant */
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &none, &representation, kUserReader,
                                                         1, worker));
    EXPECT_EQ(0, count);
    /* neither list: none */
    participant->property.defaultMulticastLocators.count = 0;
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &none, &representation,
                                                         kBuiltinReader, 1, worker));
    EXPECT_EQ(0, count);

    /* three configured multicast locators: a separate output gets the first, in place all three stay */
    PRESLocatorQosPolicy three;
    setList(&three, {6000, 6001, 6002});
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &three, &representation, kUserReader,
                                                         1, worker));
    EXPECT_EQ(1, count);
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &three.count, three.locator, &three,
                                                         &representation, kUserReader, 1, worker));
    EXPECT_EQ(3, three.count);
    EXPECT_EQ(1, three.locator[2].encapsulationCount);

    /* unicast fallback: metatraffic for builtin, default for user endpoints */
    ASSERT_TRUE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &none, &representation, kUserReader,
                                                         0, worker));
    ASSERT_EQ(1, count);
    EXPECT_EQ(7412u, out[0].port);
    EXPECT_FALSE(PRESParticipant_fillLocalEndpointLocator(participant, &count, out, &none, &representation, kUserReader,
                                                          2, worker));
}
