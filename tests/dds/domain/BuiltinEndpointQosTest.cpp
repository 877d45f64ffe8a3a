#include <gtest/gtest.h>

#include <string>

#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/infrastructure/String.h"

namespace {

/* The builtin endpoints' QoS over a participant whose limits and discovery QoS a test sets. */
class BuiltinEndpointQosTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        DDS_DataReaderQos_initialize(&reader);
        DDS_DataWriterQos_initialize(&writer);
        DDS_DomainParticipantQos_initialize(&participantQos);
        DDS_StringSeq_ensure_length(&dds->presentation.discovery.enabled_transports, 2, 2);
        *DDS_StringSeq_get_reference(&dds->presentation.discovery.enabled_transports, 0) = DDS_String_dup("udpv4");
        *DDS_StringSeq_get_reference(&dds->presentation.discovery.enabled_transports, 1) = DDS_String_dup("shmem");
        dds->presentation.discovery.metatraffic_transport_priority = 7;
    }
    void TearDown() override
    {
        DDS_DataReaderQos_finalize(&reader);
        DDS_DataWriterQos_finalize(&writer);
        DDS_DomainParticipantQos_finalize(&participantQos);
        DDS_StringSeq_finalize(&dds->presentation.discovery.enabled_transports);
        DomainParticipantFixture::TearDown();
    }
    /* What the builders read back from the participant. */
    const DDS_DomainParticipantQos &currentQos()
    {
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DomainParticipant_get_qosI(dds, &participantQos, DDS_BOOLEAN_TRUE));
        return participantQos;
    }
    std::string property(const DDS_PropertyQosPolicy &policy, const char *name)
    {
        DDS_Property_t *found =
            DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&policy), name);
        return found == nullptr ? "<absent>" : found->value;
    }
    static bool xcdrOnly(DDS_DataRepresentationQosPolicy &representation)
    {
        return DDS_DataRepresentationIdSeq_get_length(&representation.value) == 1 &&
               DDS_DataRepresentationQosPolicy_contains(&representation, DDS_XCDR_DATA_REPRESENTATION);
    }
    void expectDiscoveryTransports(DDS_TransportSelectionQosPolicy &selection, DDS_Long priority)
    {
        ASSERT_EQ(2, DDS_StringSeq_get_length(&selection.enabled_transports));
        EXPECT_STREQ("udpv4", *DDS_StringSeq_get_reference(&selection.enabled_transports, 0));
        EXPECT_STREQ("shmem", *DDS_StringSeq_get_reference(&selection.enabled_transports, 1));
        EXPECT_EQ(7, priority);
    }

    DDS_DataReaderQos reader;
    DDS_DataWriterQos writer;
    DDS_DomainParticipantQos participantQos;
};

TEST_F(BuiltinEndpointQosTest, DiscoveryReadersTakeTheParticipantsRemoteParticipantCounts)
{
    participant->property.resourceLimits.remoteParticipants.allocation.initial_count = 0;
    participant->property.resourceLimits.remoteParticipants.allocation.max_count = 40;
    struct Row {
        const char *topic;
        DDS_Long initialRemoteWriters;
        DDS_Long maxQueryConditionFilters;
        const char *limitProperty;
    };
    DDS_DataReaderQos defaults;
    DDS_DataReaderQos_initialize(&defaults);
    DDS_DataReaderQos_get_defaultI(&defaults);
    /* Only the participant reader counts one more remote writer than remote participants: its own. */
    const Row rows[] = {
        {"DCPSParticipant", 1, 0, "DiscTransportInfoListMaxLength"},
        {"DCPSPublication", 0, defaults.reader_resource_limits.max_query_condition_filters,
         "DiscBuiltinLocatorFilterSeqMaxLength"},
        {"DCPSSubscription", 0, defaults.reader_resource_limits.max_query_condition_filters,
         "DiscBuiltinTypeCodeMaxLength"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.topic);
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &qos, dds, row.topic));
        EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, qos.durability.kind);
        EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, qos.reliability.kind);
        EXPECT_EQ(DDS_KEEP_LAST_HISTORY_QOS, qos.history.kind);
        EXPECT_EQ(1, qos.history.depth);
        EXPECT_EQ(40, qos.reader_resource_limits.max_remote_writers);
        EXPECT_EQ(row.initialRemoteWriters, qos.reader_resource_limits.initial_remote_writers);
        EXPECT_EQ(1, qos.reader_resource_limits.max_samples_per_remote_writer);
        EXPECT_EQ(row.maxQueryConditionFilters, qos.reader_resource_limits.max_query_condition_filters);
        EXPECT_NE("<absent>", property(qos.property, row.limitProperty));
        EXPECT_TRUE(xcdrOnly(qos.representation));
        DDS_DataReaderQos_finalize(&qos);
    }
    DDS_DataReaderQos_finalize(&defaults);
}

TEST_F(BuiltinEndpointQosTest, EachDiscoveryReaderCarriesOnlyItsOwnLimitProperties)
{
    const DDS_DomainParticipantQos &current = currentQos();
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &reader, dds, "DCPSPublication"));
    EXPECT_EQ("<absent>", property(reader.property, "DiscBuiltinCFTPropertyMaxLength"));
    EXPECT_EQ(std::to_string(current.resource_limits.writer_user_data_max_length),
              property(reader.property, "DiscBuiltinUserDataMaxLength"));
    DDS_DataReaderQos subscription;
    DDS_DataReaderQos_initialize(&subscription);
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &subscription, dds, "DCPSSubscription"));
    EXPECT_EQ("<absent>", property(subscription.property, "DiscBuiltinLocatorFilterSeqMaxLength"));
    EXPECT_EQ("<absent>", property(subscription.property, "DiscBuiltinLocatorFilterExpMaxLength"));
    EXPECT_EQ(std::to_string(current.resource_limits.reader_user_data_max_length),
              property(subscription.property, "DiscBuiltinUserDataMaxLength"));
    DDS_DataReaderQos_finalize(&subscription);
}

TEST_F(BuiltinEndpointQosTest, TopicReaderKeepsTheLibraryDefaultsButItsPropertyAndRepresentation)
{
    DDS_DataReaderQos defaults;
    DDS_DataReaderQos_initialize(&defaults);
    DDS_DataReaderQos_get_defaultI(&defaults);
    const DDS_DomainParticipantQos &current = currentQos();
    ASSERT_TRUE(DDS_Builtin_get_default_datareader_qosI(nullptr, &reader, dds, "DCPSTopic"));
    EXPECT_EQ(defaults.reliability.kind, reader.reliability.kind);
    EXPECT_EQ(defaults.durability.kind, reader.durability.kind);
    EXPECT_EQ(std::to_string(current.resource_limits.topic_data_max_length),
              property(reader.property, "DiscBuiltinTopicDataMaxLength"));
    EXPECT_EQ(1, DDS_PropertyQosPolicyHelper_get_number_of_properties(&reader.property));
    EXPECT_TRUE(xcdrOnly(reader.representation));
    DDS_DataReaderQos_finalize(&defaults);
}

TEST_F(BuiltinEndpointQosTest, ServiceRequestEndpointsDifferBySecurityOnlyInTheirObjectId)
{
    for (DDS_Boolean secure : {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE}) {
        SCOPED_TRACE(secure ? "secure" : "plain");
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_TRUE(DDS_Builtin_get_service_request_datareader_qosI(secure, dds, &qos));
        EXPECT_EQ(secure ? 0xFF0200u : 0x000200u, qos.protocol.rtps_object_id);
        EXPECT_TRUE(qos.protocol.vendor_specific_entity);
        EXPECT_TRUE(qos.protocol.builtin_channel_endpoint);
        EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, qos.durability.kind);
        /* The base adds the isolation the final reader must not have. */
        EXPECT_EQ("<absent>", property(qos.property, "dds.data_reader.is_isolated"));
        EXPECT_EQ("512",
                  property(qos.property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size"));
        expectDiscoveryTransports(qos.transport_selection, qos.transport_priority.value);
        DDS_DataReaderQos_finalize(&qos);

        DDS_DataWriterQos out;
        DDS_DataWriterQos_initialize(&out);
        ASSERT_TRUE(DDS_Builtin_get_service_request_datawriter_qosI(nullptr, &out, dds, secure));
        EXPECT_EQ(secure ? 0xFF0200u : 0x000200u, out.protocol.rtps_object_id);
        EXPECT_TRUE(out.protocol.vendor_specific_entity);
        EXPECT_TRUE(out.protocol.builtin_channel_endpoint);
        EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, out.reliability.kind);
        EXPECT_EQ(1, out.history.depth);
        expectDiscoveryTransports(out.transport_selection, out.transport_priority.value);
        EXPECT_EQ("512",
                  property(out.property, "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size"));
        DDS_DataWriterQos_finalize(&out);
    }
}

TEST_F(BuiltinEndpointQosTest, StatelessMessageEndpointsAreBestEffortUnicastAndHashTheirSamples)
{
    ASSERT_TRUE(DDS_Builtin_get_participant_stateless_datareader_qosI(nullptr, &reader, dds));
    EXPECT_EQ(0x000201u, reader.protocol.rtps_object_id);
    EXPECT_FALSE(reader.protocol.vendor_specific_entity);
    EXPECT_TRUE(reader.protocol.builtin_channel_endpoint);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, reader.reliability.kind);
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, reader.durability.kind);
    EXPECT_EQ("<absent>", property(reader.property, "dds.data_reader.is_isolated"));
    EXPECT_EQ("true", property(reader.property, "dds.data_reader.compute_sample_hash"));
    EXPECT_EQ(DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, reader.multicast.kind);
    expectDiscoveryTransports(reader.transport_selection, reader.transport_priority.value);

    ASSERT_TRUE(DDS_Builtin_get_participant_stateless_datawriter_qosI(nullptr, &writer, dds));
    EXPECT_EQ(0x000201u, writer.protocol.rtps_object_id);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, writer.reliability.kind);
    EXPECT_EQ(1, writer.resource_limits.max_samples);
    EXPECT_EQ(1, writer.protocol.rtps_reliable_writer.heartbeats_per_max_samples);
    EXPECT_EQ(DDS_ZERO_CDR_PADDING, writer.type_support.cdr_padding_kind);
    EXPECT_TRUE(xcdrOnly(writer.representation));
    expectDiscoveryTransports(writer.transport_selection, writer.transport_priority.value);
}

TEST_F(BuiltinEndpointQosTest, VolatileSecureEndpointsAreReliableKeepAllOverTheStatelessOnes)
{
    ASSERT_TRUE(DDS_Builtin_get_participant_secure_volatile_message_datareader_qosI(nullptr, &reader, dds));
    EXPECT_EQ(0xFF0202u, reader.protocol.rtps_object_id);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, reader.reliability.kind);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, reader.history.kind);
    EXPECT_EQ(-1, reader.reader_resource_limits.max_samples_per_remote_writer);
    EXPECT_EQ(512, reader.reader_resource_limits.max_fragments_per_sample);
    EXPECT_EQ(0, reader.protocol.rtps_reliable_reader.max_heartbeat_response_delay.sec);
    /* What the stateless reader set stays. */
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, reader.durability.kind);
    EXPECT_EQ("true", property(reader.property, "dds.data_reader.compute_sample_hash"));

    ASSERT_TRUE(DDS_Builtin_get_participant_secure_volatile_message_datawriter_qosI(nullptr, &writer, dds));
    EXPECT_EQ(0xFF0202u, writer.protocol.rtps_object_id);
    EXPECT_FALSE(writer.protocol.vendor_specific_entity);
    EXPECT_TRUE(writer.protocol.builtin_channel_endpoint);
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, writer.durability.kind);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, writer.reliability.kind);
    EXPECT_EQ(5, writer.reliability.max_blocking_time.sec);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, writer.history.kind);
    EXPECT_EQ(-1, writer.resource_limits.max_samples);
    EXPECT_EQ(1, writer.resource_limits.max_instances);
    EXPECT_EQ(1, writer.resource_limits.initial_samples);
    EXPECT_EQ(1, writer.protocol.rtps_reliable_writer.heartbeats_per_max_samples);
    EXPECT_EQ(8000000u, writer.protocol.rtps_reliable_writer.fast_heartbeat_period.nanosec);
    EXPECT_EQ(25000, writer.protocol.rtps_reliable_writer.max_heartbeat_retries);
}

TEST_F(BuiltinEndpointQosTest, WriterOfAnotherBuiltinTopicIsRefused)
{
    DdsLogCapture log;
    EXPECT_FALSE(DDS_Builtin_get_default_datawriter_qosI(nullptr, &writer, dds, "DCPSParticipant", DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("!unexpected builtin topic name\n"));
}

} // namespace
