#include <gtest/gtest.h>

#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

class DomainParticipantQosConversions : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos)); }
    void TearDown() override { DDS_DomainParticipantQos_finalize(&qos); }
    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
};

TEST_F(DomainParticipantQosConversions, LoadPluginPropertyIsFoundByName)
{
    EXPECT_FALSE(DDS_DomainParticipantQos_has_load_plugin_propertyI(&qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "com.qel.serv.load_plugin", "",
                                                                         DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_DomainParticipantQos_has_load_plugin_propertyI(&qos));
}

TEST_F(DomainParticipantQosConversions, ServicePropertyRoundTrip)
{
    PRESPsServiceProperty property = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_service_property(&qos, &property));
    DDS_DomainParticipantQos back = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&back));
    back.resource_limits.writer_user_data_max_length = 3;
    DDS_DomainParticipantQos_from_service_property(&back, &property);
    EXPECT_EQ(qos.resource_limits.writer_user_data_max_length, back.resource_limits.writer_user_data_max_length);
    DDS_DomainParticipantQos_finalize(&back);
}

TEST_F(DomainParticipantQosConversions, DiscoveryPropertiesStopAtTheFirstFailure)
{
    DISCSimpleParticipantDiscoveryPluginProperty participant = {};
    DISCSimpleEndpointDiscoveryPluginProperty endpoint = {};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, &participant,
                                                                                               nullptr));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, &endpoint, nullptr));

    qos.type_support.cdr_padding_kind = (DDS_CdrPaddingKind)7;
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, &participant,
                                                                                               nullptr));
    EXPECT_TRUE(log.contains(
        "DDS_DomainParticipantQos_to_simple_participant_discovery_property:ERROR: Failed to set type support QoS\n"))
        << log.text();
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, &endpoint, nullptr));
    EXPECT_TRUE(log.contains(
        "DDS_DomainParticipantQos_to_simple_endpoint_discovery_property:ERROR: Failed to set typeSupport QoS\n"))
        << log.text();
}

TEST_F(DomainParticipantQosConversions, EndpointDiscoveryReadsTheSerializationThreshold)
{
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(
                  &qos.property, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold",
                  "4096", DDS_BOOLEAN_FALSE));
    DISCSimpleEndpointDiscoveryPluginProperty endpoint = {};
    endpoint.typeObjectLbSerializationThreshold = 1;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, &endpoint, nullptr));
    EXPECT_EQ(4096, endpoint.typeObjectLbSerializationThreshold);
}

} // namespace
