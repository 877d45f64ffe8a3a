#include <gtest/gtest.h>

#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"
#include "pres/participant/SecurityPeerTest.h"

namespace {

const MIGRtpsGuid kAnnouncedPeer = {{0xA1, 0xA2, 0xA3}, DISC_PARTICIPANT_OBJECT_ID};

/* Discovery's remote participant calls over a presentation participant without security. */
class DiscPresentationCallsTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        local->participant->property.securityEnabled = 0;
        memset(&parameters, 0, sizeof(parameters));
        parameters.protocol_version = 0x0203;
        parameters.vendor_id = 0x0101;
        parameters.lease_duration = {30, 0u};
        parameters.plugin_promiscuity_kind = 1;
        parameters.domain_id = -1;
        parameters.vendor_duration = {7, 0u};
        parameters.vendor_builtin_endpoint_mask = 0x5u;
        parameters.service_kind.kind = 3;
        parameters.vendor_number = 9;
        parameters.metatraffic_unicast_locators.count = 1;
        parameters.metatraffic_unicast_locators.locator[0].kind = 1;
        parameters.metatraffic_unicast_locators.locator[0].port = 7410;
        data.key = kAnnouncedPeer;
        data.parameters = &parameters;
    }
    bool known() { return DISCPlugin_isRemoteParticipantAssertedI(local->participant, &kAnnouncedPeer, worker) != 0; }

    DISCBuiltinTopicParticipantParameterData parameters;
    DISCBuiltinTopicParticipantData data = {};
};

} // namespace

TEST_F(DiscPresentationCallsTest, AnnouncedParametersBecomeThePresentationPropertyFieldByField)
{
    PRESRemoteParticipantProperty property;
    DISCBuiltinTopicParticipantParameterData_toRemoteParticipantPropertyI(&parameters, &property);
    EXPECT_EQ(0x0203, property.protocolVersion);
    EXPECT_EQ(0x0101, property.vendorId);
    EXPECT_EQ(30, property.leaseDuration.sec);
    /* the vendor duration is the reachability lease, the vendor number the host epoch */
    EXPECT_EQ(7, property.reachabilityLeaseDuration.sec);
    EXPECT_EQ(9u, property.hostEpoch);
    EXPECT_EQ(0x5u, property.vendorBuiltinEndpointMask);
    EXPECT_EQ(3, property.serviceKind);
    EXPECT_EQ(-1, property.domainId);
    EXPECT_EQ(7410u, property.metatrafficUnicastLocators.locator[0].port);
}

TEST_F(DiscPresentationCallsTest, AnAnnouncedPeerIsKnownUntilItIsRemovedByItsPrefix)
{
    EXPECT_FALSE(known());
    int32_t status = 0;
    DISCBuiltinMulticastLocators previousMulticast = {};
    PRESLocatorQosPolicy previousUnicast = {};
    ASSERT_TRUE(DISCPlugin_assertRemoteParticipantI(local->participant, &status, &data, &previousMulticast,
                                                    &previousUnicast, worker));
    EXPECT_TRUE(known());
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(local->readRW(kAnnouncedPeer.prefix, &rw));
    EXPECT_EQ(7410u, rw.metatrafficUnicastLocators.locator[0].port);

    /* a re-announcement with another locator hands back the stored one */
    parameters.metatraffic_unicast_locators.locator[0].port = 7411;
    ASSERT_TRUE(DISCPlugin_assertRemoteParticipantI(local->participant, &status, &data, &previousMulticast,
                                                    &previousUnicast, worker));
    EXPECT_EQ(7410u, previousUnicast.locator[0].port);

    /* the default calls of discovery's table reach the participant by the GUID's prefix */
    EXPECT_TRUE(
        DISCPresentation_g_standIns.getRemoteParticipantProperty(local->participant, nullptr, &kAnnouncedPeer, worker));
    EXPECT_TRUE(
        DISCPresentation_g_standIns.unregisterRemoteParticipant(local->participant, &status, &kAnnouncedPeer, worker));
    EXPECT_TRUE(
        DISCPresentation_g_standIns.removeRemoteParticipant(local->participant, &status, &kAnnouncedPeer, worker));
    EXPECT_FALSE(known());
    EXPECT_FALSE(
        DISCPresentation_g_standIns.removeRemoteParticipant(local->participant, &status, &kAnnouncedPeer, worker));
    EXPECT_EQ(0x20d1008, status);
}

TEST_F(DiscPresentationCallsTest, TheDefaultAssertionAssertsTheCallersCopyOfTheParameters)
{
    DISCBuiltinTopicParticipantParameterData copy = parameters;
    copy.metatraffic_unicast_locators.locator[0].port = 7499;
    int32_t status = 0;
    DISCBuiltinMulticastLocators previousMulticast = {};
    PRESLocatorQosPolicy previousUnicast = {};
    ASSERT_TRUE(DISCPresentation_g_standIns.assertRemoteParticipant(
        local->participant, &status, &copy, &previousMulticast, &previousUnicast, nullptr, nullptr, &data, worker));
    PRESRemoteParticipantRW rw;
    ASSERT_TRUE(local->readRW(kAnnouncedPeer.prefix, &rw));
    EXPECT_EQ(7499u, rw.metatrafficUnicastLocators.locator[0].port);
}
