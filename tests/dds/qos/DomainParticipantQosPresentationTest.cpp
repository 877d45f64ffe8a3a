#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

class DomainParticipantQosPresentation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos)); }
    void TearDown() override
    {
        DDS_PropertySeq_free_presentation_sequenceI(&core->qos.property);
        DDS_DomainParticipantQos_finalize(&qos);
    }
    void addProperty(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, name, value,
                                                                             DDS_BOOLEAN_FALSE));
    }

    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
    std::unique_ptr<PRESParticipantProperty> core{new PRESParticipantProperty()};
};

TEST_F(DomainParticipantQosPresentation, QosConvertsAndBack)
{
    const DDS_Octet userData[] = {1, 2, 3};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&qos.user_data.value, userData, 3));
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    qos.participant_name.name = DDS_String_dup("participant one");
    qos.participant_name.role_name = DDS_String_dup("sensor");
    qos.service.kind = DDS_PERSISTENCE_SERVICE_QOS;
    qos.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    qos.resource_limits.participant_user_data_max_length = 300;
    addProperty("a.b", "c");

    DDS_DomainParticipantQos_to_presentation_qosI(&qos, core.get());
    EXPECT_EQ(3, core->qos.userData.length);
    EXPECT_EQ(0, core->qos.autoenableCreatedEntities);
    EXPECT_EQ(qos.participant_name.name, core->qos.participantName.name);
    EXPECT_EQ(qos.participant_name.role_name, core->qos.participantName.role_name);
    EXPECT_EQ(300, core->resourceLimits.participantUserDataMaxLength);
    EXPECT_EQ(DDS_PropertyQosPolicyHelper_get_number_of_properties(&qos.property), core->qos.property.length);
    EXPECT_EQ(nullptr, core->qos.domainTag);

    DDS_DomainParticipantQos back = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&back));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_from_presentation_qosI(&back, core.get()));
    EXPECT_TRUE(DDS_TopicDataQosPolicy_equals(&qos.user_data, &back.user_data));
    EXPECT_FALSE(back.entity_factory.autoenable_created_entities);
    EXPECT_STREQ("participant one", back.participant_name.name);
    EXPECT_STREQ("sensor", back.participant_name.role_name);
    EXPECT_EQ(DDS_PERSISTENCE_SERVICE_QOS, back.service.kind);
    EXPECT_EQ(DDS_ZERO_CDR_PADDING, back.type_support.cdr_padding_kind);
    EXPECT_EQ(300, back.resource_limits.participant_user_data_max_length);
    const DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(&back.property, "a.b");
    ASSERT_NE(nullptr, property);
    EXPECT_STREQ("c", property->value);
    EXPECT_TRUE(DDS_DomainParticipantQos_equals(&qos, &back));
    DDS_DomainParticipantQos_finalize(&back);
}

TEST_F(DomainParticipantQosPresentation, DomainTagSharesTheConvertedPropertyValue)
{
    static const char previous[] = "previous";
    struct Row {
        const char *value; /* null: no such property */
        const char *expected;
    };
    const Row rows[] = {{"blue", "blue"}, {"", previous}, {nullptr, previous}};
    for (const Row &row : rows) {
        DDS_PropertySeq_free_presentation_sequenceI(&core->qos.property);
        DDS_PropertyQosPolicy_finalize(&qos.property);
        DDS_PropertyQosPolicy_initialize(&qos.property);
        if (row.value != nullptr) {
            addProperty("dds.domain_participant.domain_tag", row.value);
        }
        core->qos.domainTag = previous;
        DDS_DomainParticipantQos_to_presentation_qosI(&qos, core.get());
        EXPECT_STREQ(row.expected, core->qos.domainTag);
        if (row.expected != previous) {
            ASSERT_EQ(1, core->qos.property.length);
            EXPECT_EQ(core->qos.property.entries[0].value, core->qos.domainTag);
        }
    }
}

TEST_F(DomainParticipantQosPresentation, ServicePluginAndUserUnicastFlags)
{
    struct Row {
        bool loadPlugin;
        DDS_UnsignedLong reservedPortMask;
        int32_t expectedLoadPlugin;
        int32_t expectedUserUnicast;
    };
    const Row rows[] = {
        {false, DDS_RTPS_RESERVED_PORT_MASK_DEFAULT, 0, 0},
        {true, DDS_RTPS_RESERVED_PORT_MASK_NONE, 1, 1},
        {false, DDS_RTPS_RESERVED_PORT_BUILTIN_UNICAST | DDS_RTPS_RESERVED_PORT_USER_MULTICAST, 0, 1},
    };
    for (const Row &row : rows) {
        DDS_PropertySeq_free_presentation_sequenceI(&core->qos.property);
        DDS_PropertyQosPolicy_finalize(&qos.property);
        DDS_PropertyQosPolicy_initialize(&qos.property);
        if (row.loadPlugin) {
            addProperty("com.qel.serv.load_plugin", "x");
        }
        qos.wire_protocol.rtps_reserved_port_mask = row.reservedPortMask;
        DDS_DomainParticipantQos_to_presentation_qosI(&qos, core.get());
        EXPECT_EQ(row.expectedLoadPlugin, core->qos.loadServicePlugin) << row.reservedPortMask;
        EXPECT_EQ(row.expectedUserUnicast, core->qos.userUnicast) << row.reservedPortMask;
    }
}

/* The purge kind turns the participant's check of remote leases on or off: by default a remote participant whose
   lease ran out is removed with its endpoints. */
TEST_F(DomainParticipantQosPresentation, PurgeKindSetsTheRemoteLeaseCheck)
{
    const std::pair<DDS_RemoteParticipantPurgeKind, int32_t> rows[] = {
        {DDS_NO_REMOTE_PARTICIPANT_PURGE, 0},
        {DDS_LIVELINESS_BASED_REMOTE_PARTICIPANT_PURGE, 1},
    };
    for (const auto &row : rows) {
        DDS_PropertySeq_free_presentation_sequenceI(&core->qos.property);
        core->remoteParticipantLivelinessCheck = 7;
        qos.discovery_config.remote_participant_purge_kind = row.first;
        DDS_DomainParticipantQos_to_presentation_qosI(&qos, core.get());
        EXPECT_EQ(row.second, core->remoteParticipantLivelinessCheck) << row.first;
    }
}

TEST_F(DomainParticipantQosPresentation, SetupLendsRoomAndCleanupReleasesIt)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_setup_presentation_qosI(&qos, core.get(), 64, 8, 512));
    EXPECT_GE(core->qos.userData.maximum, 64);
    EXPECT_EQ(8, core->qos.property.maximum);
    EXPECT_EQ(512, core->qos.property.stringCapacity);
    EXPECT_NE(nullptr, core->qos.participantName.name);
    EXPECT_NE(nullptr, core->qos.participantName.role_name);

    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_cleanup_presentation_qosI(core.get()));
    EXPECT_EQ(nullptr, core->qos.participantName.name);
    EXPECT_EQ(nullptr, core->qos.participantName.role_name);
    EXPECT_EQ(nullptr, core->qos.property.entries);
}

TEST_F(DomainParticipantQosPresentation, SetupStopsAtTheFirstFailure)
{
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DomainParticipantQos_setup_presentation_qosI(&qos, core.get(), 64, -1, 512));
    EXPECT_EQ(nullptr, core->qos.participantName.name);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_cleanup_presentation_qosI(core.get()));
}

TEST_F(DomainParticipantQosPresentation, LivelinessChannelTakesDiscoverySettings)
{
    qos.discovery.metatraffic_transport_priority = 5;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.discovery.enabled_transports, 2, 2));
    *DDS_StringSeq_get_reference(&qos.discovery.enabled_transports, 0) = DDS_String_dup("udpv4");
    *DDS_StringSeq_get_reference(&qos.discovery.enabled_transports, 1) = DDS_String_dup("shmem");
    qos.type_support.cdr_padding_kind = DDS_ZERO_CDR_PADDING;
    qos.resource_limits.inter_participant_data_max_length = 900;
    std::unique_ptr<PRESInterParticipantProperty> property(new PRESInterParticipantProperty());
    property->cdrPaddingKind = -1;
    DDS_DomainParticipantQos_to_liveliness_property(&qos, property.get());
    EXPECT_EQ(5, property->transportPriority);
    EXPECT_STREQ("udpv4,shmem", property->transportAliasList);
    EXPECT_EQ(900, property->interParticipantDataMaxLength);
    EXPECT_EQ(DDS_ZERO_CDR_PADDING, property->cdrPaddingKind);
}

TEST_F(DomainParticipantQosPresentation, LivelinessChannelGoesOnAfterAFailure)
{
    qos.type_support.cdr_padding_kind = (DDS_CdrPaddingKind)7;
    qos.discovery.metatraffic_transport_priority = 5;
    qos.resource_limits.inter_participant_data_max_length = 900;
    std::unique_ptr<PRESInterParticipantProperty> property(new PRESInterParticipantProperty());
    PolicyLogCapture log;
    DDS_DomainParticipantQos_to_liveliness_property(&qos, property.get());
    EXPECT_TRUE(log.contains("DDS_DomainParticipantQos_to_liveliness_property:ERROR: Failed to set typeSupport QoS\n"))
        << log.text();
    EXPECT_EQ(5, property->transportPriority);
    EXPECT_EQ(900, property->interParticipantDataMaxLength);
}

TEST_F(DomainParticipantQosPresentation, LocatorPingAndDiscoveryProperties)
{
    qos.discovery.metatraffic_transport_priority = 6;
    PRESLocatorPingChannelProperty ping = {};
    ping.serviceId = 3;
    DDS_DomainParticipantQos_to_locator_ping_property(&qos, &ping);
    EXPECT_EQ(6, ping.transportPriority);
    EXPECT_EQ(3, ping.serviceId);

    qos.discovery_config.internal_count = 2;
    qos.discovery.enable_endpoint_discovery = DDS_BOOLEAN_FALSE;
    qos.resource_limits.remote_participant_allocation.initial_count = 11;
    qos.resource_limits.reserved_discovery_length = 512;
    DISCPluginManagerProperty manager = {};
    manager.endpointDiscoveryEnabled = 1;
    DDS_DomainParticipantQos_to_discovery_property(&qos, &manager);
    EXPECT_EQ(2, manager.desiredEndpointRedundancy);
    EXPECT_EQ(0, manager.endpointDiscoveryEnabled);
    EXPECT_EQ(11, manager.remoteParticipants.allocation.initial_count);
    EXPECT_EQ(512, manager.reservedDiscoveryLength);

    DDS_DomainParticipantQos defaults = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&defaults));
    DDS_DomainParticipantQos_to_discovery_property(&defaults, &manager);
    EXPECT_EQ(-1, manager.desiredEndpointRedundancy);
    EXPECT_EQ(1, manager.endpointDiscoveryEnabled);
    DDS_DomainParticipantQos_finalize(&defaults);
}

} // namespace
