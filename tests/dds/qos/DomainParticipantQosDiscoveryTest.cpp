#include <gtest/gtest.h>

#include <memory>

#include "dds/qos/DomainParticipantQos.h"

namespace {

class DomainParticipantQosDiscovery : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos)); }
    void TearDown() override { DDS_DomainParticipantQos_finalize(&qos); }
    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
};

TEST_F(DomainParticipantQosDiscovery, EndpointDiscoveryReadsTheSerializationAlgorithm)
{
    struct Row {
        const char *value; /* null: no such property */
        int32_t expected;
    };
    const Row rows[] = {{nullptr, -1}, {"3", 3}, {"not a number", -1}};
    for (const Row &row : rows) {
        DDS_PropertyQosPolicy_finalize(&qos.property);
        DDS_PropertyQosPolicy_initialize(&qos.property);
        if (row.value != nullptr) {
            ASSERT_EQ(DDS_RETCODE_OK,
                      DDS_PropertyQosPolicyHelper_add_property(
                          &qos.property, "dds.participant.discovery_config.endpoint_type_object_lb_serialization_algorithm",
                          row.value, DDS_BOOLEAN_FALSE));
        }
        std::unique_ptr<DISCSimpleEndpointDiscoveryPluginProperty> endpoint(
            new DISCSimpleEndpointDiscoveryPluginProperty());
        endpoint->typeObjectLbSerializationAlgorithm = 99;
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, endpoint.get(), nullptr));
        EXPECT_EQ(row.expected, endpoint->typeObjectLbSerializationAlgorithm) << (row.value ? row.value : "(none)");
    }
}

TEST_F(DomainParticipantQosDiscovery, BothDiscoveryPropertiesTakeThePaddingKind)
{
    qos.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    std::unique_ptr<DISCSimpleParticipantDiscoveryPluginProperty> participant(
        new DISCSimpleParticipantDiscoveryPluginProperty());
    std::unique_ptr<DISCSimpleEndpointDiscoveryPluginProperty> endpoint(new DISCSimpleEndpointDiscoveryPluginProperty());
    participant->cdrPaddingKind = -1;
    endpoint->cdrPaddingKind = -1;
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, participant.get(), nullptr));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, endpoint.get(), nullptr));
    EXPECT_EQ(DDS_ZERO_CDR_PADDING, participant->cdrPaddingKind);
    EXPECT_EQ(DDS_ZERO_CDR_PADDING, endpoint->cdrPaddingKind);
}

} // namespace
