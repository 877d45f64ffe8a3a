#include <gtest/gtest.h>

#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/PolicyLogCapture.h"

namespace domain_participant_resource_limits_conversions_test {

namespace {

typedef DDS_DomainParticipantResourceLimitsQosPolicy Limits;

struct ParticipantLimitsConversionsTest : ::testing::Test {
    Limits limits;
    void SetUp() override { DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&limits); }
};

} // namespace

TEST_F(ParticipantLimitsConversionsTest, DefaultBuiltinReadersDoubleTheUnlimitedMaximum)
{
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&limits, &spdp));
    EXPECT_EQ(1, spdp.participantReader.resourceLimits.initial_samples);
    EXPECT_EQ(-2, spdp.participantReader.resourceLimits.max_samples);
    EXPECT_EQ(16, spdp.participantReader.resourceLimits.initial_instances);
    EXPECT_EQ(-2, spdp.participantReader.readerResourceLimits.max_infos);
    EXPECT_EQ(-2, spdp.participantReader.readerResourceLimits.max_samples_per_remote_writer);
    EXPECT_EQ(16, spdp.participantWriter.resourceLimits.initial_samples);
    EXPECT_EQ(-1, spdp.participantWriter.resourceLimits.max_samples);
    EXPECT_EQ(16, spdp.remoteParticipantInitialCount);
    EXPECT_EQ(12, spdp.transportInfoListMaxLength);
    EXPECT_EQ(64, spdp.dataLimits.maxPartitions);
    EXPECT_EQ(-1, spdp.dataLimits.typeObjectMaxDeserializedLength);

    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&limits, &sedp));
    EXPECT_EQ(-2, sedp.publicationReader.resourceLimits.max_samples);
    /* Unlimited endpoints: the detectors' instances stay unlimited too. */
    EXPECT_EQ(-1, sedp.publicationReader.resourceLimits.max_instances);
    EXPECT_EQ(-1, sedp.subscriptionReader.resourceLimits.max_instances);
    EXPECT_EQ(-2, sedp.publicationReader.readerResourceLimits.max_infos);
    EXPECT_EQ(-1, sedp.publicationReader.readerResourceLimits.max_samples_per_remote_writer);
    EXPECT_EQ(-1, sedp.subscriptionReader.resourceLimits.max_samples);
    EXPECT_EQ(-2, sedp.subscriptionReader.readerResourceLimits.max_infos);
    EXPECT_EQ(-1, sedp.subscriptionReader.readerResourceLimits.max_samples_per_remote_writer);
    EXPECT_EQ(1, sedp.subscriptionReader.readerResourceLimits.max_outstanding_reads);
    EXPECT_EQ(16, sedp.publicationWriter.resourceLimits.initial_samples);
    EXPECT_EQ(32, sedp.writerPropertyListMaxLength);

    PRESInterParticipantProperty liveliness = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&limits, &liveliness));
    EXPECT_EQ(-1, liveliness.readerQos.reader_resource_limits.max_samples_per_remote_writer);
    EXPECT_EQ(1, liveliness.readerQos.reader_resource_limits.max_remote_writers_per_instance);
    EXPECT_EQ(256, liveliness.interParticipantDataMaxLength);
}

TEST_F(ParticipantLimitsConversionsTest, RatiosRoundUp)
{
    limits.remote_participant_allocation = {16, 100, -1};
    limits.remote_writer_allocation = {64, 150, -1};
    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&limits, &sedp));
    EXPECT_EQ(3, sedp.publicationReader.readerResourceLimits.max_samples_per_remote_writer);
    EXPECT_EQ(300, sedp.publicationReader.resourceLimits.max_samples);
    /* As many endpoints refused for want of room as are held reach discovery, which keeps them until room is made. */
    EXPECT_EQ(300, sedp.publicationReader.resourceLimits.max_instances);
    limits.remote_participant_allocation.max_count = 7;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&limits, &sedp));
    EXPECT_EQ(43, sedp.publicationReader.readerResourceLimits.max_samples_per_remote_writer);

    limits.remote_participant_allocation.max_count = 100;
    PRESInterParticipantProperty liveliness = {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&limits, &liveliness);
    EXPECT_EQ(2, liveliness.readerQos.reader_resource_limits.max_samples_per_remote_writer);
    /* An instance for each of the two kinds of liveliness of every participant. */
    EXPECT_EQ(200, liveliness.readerQos.resource_limits.max_instances);
    EXPECT_EQ(200, liveliness.readerQos.resource_limits.max_samples);
    limits.remote_participant_allocation.max_count = -1;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&limits, &liveliness);
    EXPECT_EQ(-1, liveliness.readerQos.resource_limits.max_instances);
}

TEST_F(ParticipantLimitsConversionsTest, PropertyLengthFloorsAndTheServiceRoundTrip)
{
    limits.writer_property_list_max_length = 5;
    limits.writer_property_string_max_length = 2000;
    limits.reserved_flag_2 = DDS_BOOLEAN_TRUE;
    PRESPsServiceProperty service = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&limits, &service));
    EXPECT_EQ(18, service.writerPropertyListMaxLength);
    EXPECT_EQ(2000, service.writerPropertyStringMaxLength);
    EXPECT_EQ(1028, service.readerPropertyStringMaxLength);
    EXPECT_EQ(1, service.reservedFlag2);
    EXPECT_EQ(64, service.remoteWriters.allocation.initial_count);
    EXPECT_EQ(1, service.remoteTopicQueries.hashBuckets);

    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&limits, &sedp));
    EXPECT_EQ(18, sedp.writerPropertyListMaxLength);

    Limits back;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&back);
    DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(&back, &service);
    EXPECT_EQ(18, back.writer_property_list_max_length);
    EXPECT_TRUE(back.reserved_flag_2);
    limits.writer_property_list_max_length = 18;
    limits.reader_property_string_max_length = 1028;
    limits.writer_property_string_max_length = 2000;
    EXPECT_TRUE(DDS_DomainParticipantResourceLimitsQosPolicy_equals(&limits, &back));
}

TEST_F(ParticipantLimitsConversionsTest, PartitionLimitsFailAfterTheEarlierFields)
{
    limits.max_partitions = 65;
    limits.participant_user_data_max_length = 77;
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&limits, &spdp));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: max_partitions\n"));
    EXPECT_TRUE(log.contains("inconsistent QoS policy: partition qos policy\n"));
    EXPECT_LT(log.text().find("max_partitions"), log.text().find("partition qos policy"));
    EXPECT_TRUE(log.contains("DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_property"));
    EXPECT_EQ(77, spdp.dataLimits.participantUserDataMaxLength);
    EXPECT_EQ(0, spdp.dataLimits.maxPartitions);
    EXPECT_EQ(16, spdp.remoteParticipantInitialCount);

    limits.max_partitions = 64;
    limits.max_partition_cumulative_characters = 257;
    DISCSimpleEndpointDiscoveryPluginProperty sedp = {};
    log.clear();
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&limits, &sedp));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: max_partition_cumulative_characters\n"));
    EXPECT_EQ(0, sedp.writerPropertyListMaxLength);

    PRESPsServiceProperty service = {};
    log.clear();
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(&limits, &service));
    EXPECT_EQ(16, service.maxGatherDestinations);
    EXPECT_EQ(0, service.partitionCumulativeCharacters);
    EXPECT_EQ(0, service.remoteTopicQueries.allocation.initial_count);
}

TEST_F(ParticipantLimitsConversionsTest, PresentationPropertyAndBack)
{
    limits.matching_writer_reader_pair_allocation = {32, -1, -1};
    limits.matching_reader_writer_pair_allocation = {32, 100, -1};
    PRESParticipantResourceLimits core = {};
    core.ignoredEntityReplacementKind = 1;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &core);
    EXPECT_EQ(64, core.matchingPairs.allocation.initial_count);
    EXPECT_EQ(-1, core.matchingPairs.allocation.max_count);
    EXPECT_EQ(-1, core.matchingPairs.allocation.incremental_count);
    EXPECT_EQ(64, core.matchingPairs.hashBuckets);
    EXPECT_EQ(128, core.asynchronousSamplePool.initial_count);
    EXPECT_EQ(64, core.asynchronousSampleMatchPool.initial_count);
    EXPECT_EQ(-1, core.asynchronousSampleMatchPool.max_count);
    EXPECT_EQ(160, core.matchingPairPool.initial_count);
    EXPECT_EQ(64, core.localWriterPool.initial_count);
    EXPECT_EQ(32, core.remoteParticipantDerivedCounts[0]);
    EXPECT_EQ(256, core.remoteParticipantDerivedCounts[2]);
    EXPECT_EQ(64, core.remoteEndpoints.allocation.initial_count);
    EXPECT_EQ(-1, core.remoteEndpointTypes.allocation.max_count);
    EXPECT_EQ(16, core.remoteEndpointTypes.hashBuckets);
    EXPECT_EQ(0, core.ignoredEntityReplacementKind);
    EXPECT_EQ(500u, core.shmemRefTransferModeMaxSegments);

    limits.matching_writer_reader_pair_allocation = {32, 50, 8};
    limits.matching_reader_writer_pair_allocation = {32, 50, 8};
    limits.matching_writer_reader_pair_allocation.max_count = 10;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &core);
    EXPECT_EQ(3200, core.asynchronousSampleMatchPool.initial_count);
    EXPECT_EQ(60, core.matchingPairs.allocation.max_count);
    EXPECT_EQ(16, core.matchingPairs.allocation.incremental_count);

    Limits back;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&back);
    back.matching_writer_reader_pair_allocation.incremental_count = 99;
    core.ignoredEntityReplacementKind = 7;
    DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core);
    EXPECT_EQ(8, back.matching_writer_reader_pair_allocation.incremental_count);
    EXPECT_EQ(8, back.matching_reader_writer_pair_allocation.incremental_count);
    EXPECT_EQ(32, back.matching_writer_reader_pair_hash_buckets);
    EXPECT_EQ(64, back.outstanding_asynchronous_sample_allocation.initial_count);
    EXPECT_EQ(DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, back.ignored_entity_replacement_kind);

    limits.ignored_entity_replacement_kind = (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)7;
    core.ignoredEntityReplacementKind = 1;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &core);
    EXPECT_EQ(1, core.ignoredEntityReplacementKind);
}

TEST_F(ParticipantLimitsConversionsTest, DiscoveryManagerProperty)
{
    limits.remote_writer_allocation = {64, 200, 8};
    DISCPluginManagerProperty manager = {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_manager_property(&limits, &manager);
    EXPECT_EQ(256, manager.reservedDiscoveryLength);
    EXPECT_EQ(16, manager.remoteParticipants.allocation.initial_count);
    EXPECT_EQ(4, manager.remoteParticipants.hashBuckets);
    EXPECT_EQ(200, manager.remoteWriters.allocation.max_count);
    EXPECT_EQ(8, manager.remoteWriters.allocation.incremental_count);
    EXPECT_EQ(16, manager.remoteReaders.hashBuckets);
}

TEST_F(ParticipantLimitsConversionsTest, DoublingSaturatesInsteadOfWrapping)
{
    limits.remote_participant_allocation = {1, 0x7FFFFFFF, -1};
    DISCSimpleParticipantDiscoveryPluginProperty spdp = {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&limits, &spdp);
    EXPECT_EQ(0x7FFFFFFF, spdp.participantReader.resourceLimits.max_samples);
}

TEST_F(ParticipantLimitsConversionsTest, PlainLimitsCrossToTheCoreAndBackUnchanged)
{
    struct PlainLimit {
        DDS_Long Limits::*policy;
        int32_t PRESParticipantResourceLimits::*core;
    };
    const PlainLimit plain[] = {
        {&Limits::participant_user_data_max_length, &PRESParticipantResourceLimits::participantUserDataMaxLength},
        {&Limits::topic_data_max_length, &PRESParticipantResourceLimits::topicDataMaxLength},
        {&Limits::type_code_max_serialized_length, &PRESParticipantResourceLimits::typeCodeMaxSerializedLength},
        {&Limits::type_object_max_serialized_length, &PRESParticipantResourceLimits::typeObjectMaxSerializedLength},
        {&Limits::serialized_type_object_dynamic_allocation_threshold,
         &PRESParticipantResourceLimits::serializedTypeObjectDynamicAllocationThreshold},
        {&Limits::type_object_max_deserialized_length,
         &PRESParticipantResourceLimits::typeObjectMaxDeserializedLength},
        {&Limits::deserialized_type_object_dynamic_allocation_threshold,
         &PRESParticipantResourceLimits::deserializedTypeObjectDynamicAllocationThreshold},
        {&Limits::contentfilter_property_max_length, &PRESParticipantResourceLimits::contentFilterPropertyMaxLength},
        {&Limits::participant_property_list_max_length,
         &PRESParticipantResourceLimits::participantPropertyListMaxLength},
        {&Limits::participant_property_string_max_length,
         &PRESParticipantResourceLimits::participantPropertyStringMaxLength},
        {&Limits::channel_seq_max_length, &PRESParticipantResourceLimits::channelSeqMaxLength},
        {&Limits::channel_filter_expression_max_length,
         &PRESParticipantResourceLimits::channelFilterExpressionMaxLength},
        {&Limits::transport_info_list_max_length, &PRESParticipantResourceLimits::transportInfoListMaxLength},
    };
    DDS_Long value = 1000;
    for (const PlainLimit &limit : plain) {
        limits.*limit.policy = ++value;
    }
    limits.shmem_ref_transfer_mode_max_segments = 0xFFFFFFF0u;
    PRESParticipantResourceLimits core = {};
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &core);
    Limits back;
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&back);
    DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_qos_policy(&back, &core);
    for (const PlainLimit &limit : plain) {
        EXPECT_EQ(limits.*limit.policy, core.*limit.core);
        EXPECT_EQ(limits.*limit.policy, back.*limit.policy);
    }
    EXPECT_EQ(0xFFFFFFF0u, core.shmemRefTransferModeMaxSegments);
    EXPECT_EQ(0xFFFFFFF0u, back.shmem_ref_transfer_mode_max_segments);
}

} // namespace domain_participant_resource_limits_conversions_test
