#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/StringSeqTestSupport.h"

namespace {

struct MultiChannelPresentationTest : ::testing::Test {
    DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    FakeTransportConfigurator transports;
    DDS_MultiChannelQosPolicy policy = DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT;
    PRESChannelQosPolicy core;
    DDS_ChannelLocatorArguments arguments;
    void SetUp() override
    {
        transports.add("udpv4", 1, 96, {10});
        memset(&core, 0x5A, sizeof(core));
        arguments = {16, 0, &ports, "", transports.base, DDS_BOOLEAN_TRUE, fakeWorker()};
    }
    void TearDown() override
    {
        DDS_ChannelSettingsSeq_finalize_presentation_sequenceI(&core);
        DDS_MultiChannelQosPolicy_finalize(&policy);
    }
    DDS_ChannelSettings_t *addChannel(const char *expression, const char *address)
    {
        DDS_Long n = DDS_ChannelSettingsSeq_get_length(&policy.channels);
        EXPECT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&policy.channels, n + 1, n + 1));
        DDS_ChannelSettings_t *channel = DDS_ChannelSettingsSeq_get_reference(&policy.channels, n);
        channel->filter_expression = DDS_String_dup(expression);
        EXPECT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&channel->multicast_settings, 1, 1));
        DDS_TransportMulticastSettingsSeq_get_reference(&channel->multicast_settings, 0)->receive_address =
            DDS_String_dup(address);
        return channel;
    }
};

} // namespace

TEST_F(MultiChannelPresentationTest, NoChannelsClearsEveryWord)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy, &core, &arguments));
    EXPECT_EQ(0, core.maximum);
    EXPECT_EQ(nullptr, core.elements);
    EXPECT_EQ(nullptr, core.filterName);
    EXPECT_EQ(0, core.byteSize);
}

TEST_F(MultiChannelPresentationTest, ChannelsBorrowTheirExpressionsAndGetLocators)
{
    DDS_ChannelSettings_t *channel = addChannel("x > 1", "239.255.0.3");
    channel->priority = 4;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy, &core, &arguments));
    ASSERT_EQ(1, core.length);
    EXPECT_EQ(policy.filter_name, core.filterName);
    EXPECT_EQ((DDS_Long)(sizeof(PRESChannel) * (size_t)core.maximum), core.byteSize);
    EXPECT_EQ(core.elements, core.buffer);
    EXPECT_EQ(channel->filter_expression, core.elements[0].filterExpression.value);
    EXPECT_EQ(6, core.elements[0].filterExpression.length);
    EXPECT_EQ(4, core.elements[0].priority);
    ASSERT_EQ(1, core.elements[0].locators.count);
    EXPECT_EQ(7401u, core.elements[0].locators.locator[0].port);
}

TEST_F(MultiChannelPresentationTest, AFailingChannelStopsTheConversion)
{
    addChannel("a", "239.255.0.3");
    addChannel("b", "");
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy, &core, &arguments));
    EXPECT_TRUE(log.contains("DDS_ChannelSettingsSeq_to_presentation_sequence:"));
    EXPECT_TRUE(log.contains("!DDS_TransportMulticastSettingsSeq_to_locators failure"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_MultiChannelQosPolicy_to_presentation_qos_property(&policy, nullptr, &arguments));
}
