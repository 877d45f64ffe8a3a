/* Participant resource limits into the service, presentation participant, discovery and liveliness properties. */
#include "dds/qos/DomainParticipantResourceLimits.h"

#include <stddef.h>
#include <string.h>

#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

typedef DDS_DomainParticipantResourceLimitsQosPolicy Limits;

/* Service property floors: the service's own properties always fit. */
const DDS_Long PROPERTY_LIST_FLOOR = 18;
const DDS_Long PROPERTY_STRING_FLOOR = 1028;

const DDS_Long MAX_PARTITIONS_LIMIT = 64;
const DDS_Long MAX_PARTITION_CHARACTERS_LIMIT = 256;

const char DISCOVERY_METHOD[] = "DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_property";

DDS_Long atLeast(DDS_Long value, DDS_Long floor)
{
    return value > floor ? value : floor;
}

/* Products and sums of counts saturate at the 32-bit range rather than wrapping. */
DDS_Long clamp(int64_t value)
{
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : (DDS_Long)value;
}

/* 2·x on the raw value: an unlimited -1 becomes -2. */
DDS_Long twice(DDS_Long value)
{
    return clamp(2 * (int64_t)value);
}

DDS_Long twiceGuarded(DDS_Long value)
{
    return value < 0 ? -1 : twice(value);
}

/* -1 for a <= 0; a when b <= 0; otherwise a / b rounded up. */
DDS_Long ratio(DDS_Long a, DDS_Long b)
{
    if (a <= 0) {
        return -1;
    }
    if (b <= 0) {
        return a;
    }
    return (DDS_Long)(((int64_t)a + b - 1) / b);
}

void copyAllocation(PRESAllocationSettings *core, const DDS_AllocationSettings_t *allocation)
{
    core->initial_count = allocation->initial_count;
    core->max_count = allocation->max_count;
    core->incremental_count = allocation->incremental_count;
}

void copyAllocationBack(DDS_AllocationSettings_t *allocation, const PRESAllocationSettings *core)
{
    allocation->initial_count = core->initial_count;
    allocation->max_count = core->max_count;
    allocation->incremental_count = core->incremental_count;
}

void setTable(PRESTableSettings *table, const DDS_AllocationSettings_t *allocation, DDS_Long hashBuckets)
{
    copyAllocation(&table->allocation, allocation);
    table->hashBuckets = hashBuckets;
}

void tableBack(DDS_AllocationSettings_t *allocation, DDS_Long *hashBuckets, const PRESTableSettings *table)
{
    copyAllocationBack(allocation, &table->allocation);
    *hashBuckets = table->hashBuckets;
}

/* The five counts of a core resource limits record that the builtin endpoints are sized with. */
void setResourceLimits(PRESResourceLimitsQosPolicy *core, DDS_Long initialSamples, DDS_Long maxSamples,
                       DDS_Long initialInstances, DDS_Long maxInstances, DDS_Long maxSamplesPerInstance)
{
    core->initial_samples = initialSamples;
    core->max_samples = maxSamples;
    core->initial_instances = initialInstances;
    core->max_instances = maxInstances;
    core->max_samples_per_instance = maxSamplesPerInstance;
}

struct ReaderLimits {
    DDS_Long maxSamplesPerRemoteWriter;
    DDS_Long initialRemoteWriters;
    DDS_Long maxRemoteWriters;
    DDS_Long initialInfos;
    DDS_Long maxInfos;
    DDS_Long initialRemoteWritersPerInstance;
    DDS_Long maxRemoteWritersPerInstance;
    DDS_Long initialOutstandingReads;
};

/*
 * A builtin reader's limits: the counts discovery sizes from the participant's allocations, the rest as a data
 * reader's defaults (a zero maximum of outstanding reads or samples per read would refuse every take).
 */
void setReaderLimits(PRESReaderResourceLimits *core, const ReaderLimits &limits)
{
    const DDS_DataReaderResourceLimitsQosPolicy defaults = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&defaults, core);
    core->max_samples_per_remote_writer = limits.maxSamplesPerRemoteWriter;
    core->initial_remote_writers = limits.initialRemoteWriters;
    core->max_remote_writers = limits.maxRemoteWriters;
    core->initial_infos = limits.initialInfos;
    core->max_infos = limits.maxInfos;
    core->initial_remote_writers_per_instance = limits.initialRemoteWritersPerInstance;
    core->max_remote_writers_per_instance = limits.maxRemoteWritersPerInstance;
    core->initial_outstanding_reads = limits.initialOutstandingReads;
}

/* The 32-bit limits the core keeps as they are, both ways: the policy's member and the core's. */
struct PlainLimit {
    size_t policyOffset;
    size_t coreOffset;
};

#define PLAIN_LIMIT(MEMBER, CORE)                                               \
    {                                                                           \
        offsetof(Limits, MEMBER), offsetof(PRESParticipantResourceLimits, CORE) \
    }

const PlainLimit PLAIN_LIMITS[] = {
    PLAIN_LIMIT(participant_user_data_max_length, participantUserDataMaxLength),
    PLAIN_LIMIT(topic_data_max_length, topicDataMaxLength),
    PLAIN_LIMIT(type_code_max_serialized_length, typeCodeMaxSerializedLength),
    PLAIN_LIMIT(type_object_max_serialized_length, typeObjectMaxSerializedLength),
    PLAIN_LIMIT(serialized_type_object_dynamic_allocation_threshold, serializedTypeObjectDynamicAllocationThreshold),
    PLAIN_LIMIT(type_object_max_deserialized_length, typeObjectMaxDeserializedLength),
    PLAIN_LIMIT(deserialized_type_object_dynamic_allocation_threshold,
                deserializedTypeObjectDynamicAllocationThreshold),
    PLAIN_LIMIT(contentfilter_property_max_length, contentFilterPropertyMaxLength),
    PLAIN_LIMIT(participant_property_list_max_length, participantPropertyListMaxLength),
    PLAIN_LIMIT(participant_property_string_max_length, participantPropertyStringMaxLength),
    PLAIN_LIMIT(channel_seq_max_length, channelSeqMaxLength),
    PLAIN_LIMIT(channel_filter_expression_max_length, channelFilterExpressionMaxLength),
    PLAIN_LIMIT(transport_info_list_max_length, transportInfoListMaxLength),
    PLAIN_LIMIT(shmem_ref_transfer_mode_max_segments, shmemRefTransferModeMaxSegments),
};

static_assert(sizeof(DDS_Long) == sizeof(int32_t) && sizeof(DDS_UnsignedLong) == sizeof(uint32_t),
              "each plain limit is one 32-bit word on both sides");

void copyPlainLimits(void *to, const void *from, bool toCore)
{
    for (const PlainLimit &limit : PLAIN_LIMITS) {
        const size_t toOffset = toCore ? limit.coreOffset : limit.policyOffset;
        const size_t fromOffset = toCore ? limit.policyOffset : limit.coreOffset;
        memcpy(static_cast<char *>(to) + toOffset, static_cast<const char *>(from) + fromOffset, sizeof(int32_t));
    }
}

bool partitionCharactersInRange(const Limits *self)
{
    return self->max_partition_cumulative_characters >= 0 &&
           self->max_partition_cumulative_characters <= MAX_PARTITION_CHARACTERS_LIMIT;
}

/* Runs the data size step and reports a failure as an inconsistent partition policy. */
DDS_ReturnCode_t discoveryDataLimits(const Limits *self, DISCDiscoveryDataLimits *limits)
{
    const DDS_ReturnCode_t result =
        DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_discovery_property(self, limits);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DISCOVERY_METHOD, DDS_LOG_INCONSISTENT_POLICY_s, "partition qos policy");
    }
    return result;
}

} // namespace

DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESPsServiceProperty *property)
{
    setTable(&property->localWriters, &self->local_writer_allocation, self->local_writer_hash_buckets);
    setTable(&property->localReaders, &self->local_reader_allocation, self->local_reader_hash_buckets);
    setTable(&property->remoteWriters, &self->remote_writer_allocation, self->remote_writer_hash_buckets);
    setTable(&property->remoteReaders, &self->remote_reader_allocation, self->remote_reader_hash_buckets);
    setTable(&property->matchingReaderWriterPairs, &self->matching_reader_writer_pair_allocation,
             self->matching_reader_writer_pair_hash_buckets);
    setTable(&property->matchingWriterReaderPairs, &self->matching_writer_reader_pair_allocation,
             self->matching_writer_reader_pair_hash_buckets);
    setTable(&property->localPublishers, &self->local_publisher_allocation, self->local_publisher_hash_buckets);
    setTable(&property->localSubscribers, &self->local_subscriber_allocation, self->local_subscriber_hash_buckets);
    property->subscriberGroupDataMaxLength = self->subscriber_group_data_max_length;
    property->publisherGroupDataMaxLength = self->publisher_group_data_max_length;
    property->readerUserDataMaxLength = self->reader_user_data_max_length;
    property->writerUserDataMaxLength = self->writer_user_data_max_length;
    property->topicDataMaxLength = self->topic_data_max_length;
    property->writerPropertyListMaxLength = atLeast(self->writer_property_list_max_length, PROPERTY_LIST_FLOOR);
    property->writerPropertyStringMaxLength = atLeast(self->writer_property_string_max_length, PROPERTY_STRING_FLOOR);
    property->readerPropertyListMaxLength = atLeast(self->reader_property_list_max_length, PROPERTY_LIST_FLOOR);
    property->readerPropertyStringMaxLength = atLeast(self->reader_property_string_max_length, PROPERTY_STRING_FLOOR);
    property->writerDataTagListMaxLength = self->writer_data_tag_list_max_length;
    property->writerDataTagStringMaxLength = self->writer_data_tag_string_max_length;
    property->readerDataTagListMaxLength = self->reader_data_tag_list_max_length;
    property->readerDataTagStringMaxLength = self->reader_data_tag_string_max_length;
    property->maxGatherDestinations = self->max_gather_destinations;
    if (!partitionCharactersInRange(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "max_partition_cumulative_characters");
        return DDS_RETCODE_ERROR;
    }
    property->partitionCumulativeCharacters = self->max_partition_cumulative_characters;
    property->reservedFlag1 = self->reserved_flag_1 ? 1 : 0;
    property->reservedFlag2 = self->reserved_flag_2 ? 1 : 0;
    property->contentFilterPropertyMaxLength = self->contentfilter_property_max_length;
    copyAllocation(&property->readConditions, &self->read_condition_allocation);
    copyAllocation(&property->queryConditions, &self->query_condition_allocation);
    property->channelSeqMaxLength = self->channel_seq_max_length;
    property->channelFilterExpressionMaxLength = self->channel_filter_expression_max_length;
    property->maxEndpointGroups = self->max_endpoint_groups;
    property->maxEndpointGroupCumulativeCharacters = self->max_endpoint_group_cumulative_characters;
    setTable(&property->remoteTopicQueries, &self->remote_topic_query_allocation,
             self->remote_topic_query_hash_buckets);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(
    DDS_DomainParticipantResourceLimitsQosPolicy *self, const PRESPsServiceProperty *property)
{
    tableBack(&self->local_writer_allocation, &self->local_writer_hash_buckets, &property->localWriters);
    tableBack(&self->local_reader_allocation, &self->local_reader_hash_buckets, &property->localReaders);
    tableBack(&self->remote_writer_allocation, &self->remote_writer_hash_buckets, &property->remoteWriters);
    tableBack(&self->remote_reader_allocation, &self->remote_reader_hash_buckets, &property->remoteReaders);
    tableBack(&self->matching_reader_writer_pair_allocation, &self->matching_reader_writer_pair_hash_buckets,
              &property->matchingReaderWriterPairs);
    tableBack(&self->matching_writer_reader_pair_allocation, &self->matching_writer_reader_pair_hash_buckets,
              &property->matchingWriterReaderPairs);
    tableBack(&self->local_publisher_allocation, &self->local_publisher_hash_buckets, &property->localPublishers);
    tableBack(&self->local_subscriber_allocation, &self->local_subscriber_hash_buckets, &property->localSubscribers);
    tableBack(&self->remote_topic_query_allocation, &self->remote_topic_query_hash_buckets,
              &property->remoteTopicQueries);
    copyAllocationBack(&self->read_condition_allocation, &property->readConditions);
    copyAllocationBack(&self->query_condition_allocation, &property->queryConditions);
    self->max_gather_destinations = property->maxGatherDestinations;
    self->subscriber_group_data_max_length = property->subscriberGroupDataMaxLength;
    self->publisher_group_data_max_length = property->publisherGroupDataMaxLength;
    self->reader_user_data_max_length = property->readerUserDataMaxLength;
    self->writer_user_data_max_length = property->writerUserDataMaxLength;
    self->topic_data_max_length = property->topicDataMaxLength;
    self->max_partition_cumulative_characters = property->partitionCumulativeCharacters;
    self->contentfilter_property_max_length = property->contentFilterPropertyMaxLength;
    self->reserved_flag_1 = (DDS_Boolean)(property->reservedFlag1 & 0xFF);
    self->reserved_flag_2 = (DDS_Boolean)(property->reservedFlag2 & 0xFF);
    self->writer_property_list_max_length = property->writerPropertyListMaxLength;
    self->writer_property_string_max_length = property->writerPropertyStringMaxLength;
    self->reader_property_list_max_length = property->readerPropertyListMaxLength;
    self->reader_property_string_max_length = property->readerPropertyStringMaxLength;
    self->writer_data_tag_list_max_length = property->writerDataTagListMaxLength;
    self->writer_data_tag_string_max_length = property->writerDataTagStringMaxLength;
    self->reader_data_tag_list_max_length = property->readerDataTagListMaxLength;
    self->reader_data_tag_string_max_length = property->readerDataTagStringMaxLength;
    self->channel_seq_max_length = property->channelSeqMaxLength;
    self->channel_filter_expression_max_length = property->channelFilterExpressionMaxLength;
    self->max_endpoint_groups = property->maxEndpointGroups;
    self->max_endpoint_group_cumulative_characters = property->maxEndpointGroupCumulativeCharacters;
}

void DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESParticipantResourceLimits *property)
{
    const DDS_AllocationSettings_t &writerReaderPairs = self->matching_writer_reader_pair_allocation;
    const DDS_AllocationSettings_t &readerWriterPairs = self->matching_reader_writer_pair_allocation;
    DDS_AllocationSettings_to_presentation_settings(&self->outstanding_asynchronous_sample_allocation,
                                                    &property->asynchronousSamplePool, 2);
    const DDS_Long matchFactor = writerReaderPairs.max_count < 0 ? -1 : clamp(5 * (int64_t)writerReaderPairs.max_count);
    DDS_AllocationSettings_to_presentation_settings(&self->outstanding_asynchronous_sample_allocation,
                                                    &property->asynchronousSampleMatchPool, matchFactor);
    DDS_AllocationSettings_to_presentation_settings(&writerReaderPairs, &property->matchingPairPool, 5);
    DDS_AllocationSettings_to_presentation_settings(&self->local_writer_allocation, &property->localWriterPool, 4);
    DDS_AllocationSettings_to_presentation_settings(&self->local_publisher_allocation, &property->localPublisherPool,
                                                    1);
    DDS_AllocationSettings_to_presentation_settings(&self->flow_controller_allocation, &property->flowControllerPool,
                                                    1);

    PRESTableSettings *pairs = &property->matchingPairs;
    pairs->allocation.initial_count = clamp((int64_t)writerReaderPairs.initial_count + readerWriterPairs.initial_count);
    pairs->allocation.max_count = (writerReaderPairs.max_count < 0 || readerWriterPairs.max_count < 0)
                                      ? -1
                                      : clamp((int64_t)writerReaderPairs.max_count + readerWriterPairs.max_count);
    pairs->allocation.incremental_count =
        (writerReaderPairs.incremental_count < 0 || readerWriterPairs.incremental_count < 0)
            ? -1
            : clamp((int64_t)writerReaderPairs.incremental_count + readerWriterPairs.incremental_count);
    pairs->hashBuckets =
        clamp((int64_t)self->matching_writer_reader_pair_hash_buckets + self->matching_reader_writer_pair_hash_buckets);

    static const int64_t DERIVED_FACTORS[] = {2, 4, 16};
    for (size_t i = 0; i < DDS_QOS_COUNT_OF(DERIVED_FACTORS); i++) {
        property->remoteParticipantDerivedCounts[i] =
            clamp(DERIVED_FACTORS[i] * self->remote_participant_allocation.initial_count);
    }

    PRESTableSettings remoteEndpoints;
    remoteEndpoints.allocation.initial_count =
        self->remote_writer_allocation.initial_count > self->remote_reader_allocation.initial_count
            ? self->remote_writer_allocation.initial_count
            : self->remote_reader_allocation.initial_count;
    remoteEndpoints.allocation.max_count = -1;
    remoteEndpoints.allocation.incremental_count = -1;
    remoteEndpoints.hashBuckets = self->remote_writer_hash_buckets > self->remote_reader_hash_buckets
                                      ? self->remote_writer_hash_buckets
                                      : self->remote_reader_hash_buckets;
    property->remoteEndpoints = remoteEndpoints;
    setTable(&property->flowControllers, &self->flow_controller_allocation, self->flow_controller_hash_buckets);
    setTable(&property->localTopics, &self->local_topic_allocation, self->local_topic_hash_buckets);
    setTable(&property->localTopicTypes, &self->local_topic_allocation, self->local_topic_hash_buckets);
    property->remoteEndpointTypes = remoteEndpoints;
    setTable(&property->contentFilteredTopics, &self->content_filtered_topic_allocation,
             self->content_filtered_topic_hash_buckets);
    setTable(&property->contentFilters, &self->content_filter_allocation, self->content_filter_hash_buckets);
    setTable(&property->remoteParticipants, &self->remote_participant_allocation,
             self->remote_participant_hash_buckets);
    setTable(&property->ignoredEntities, &self->ignored_entity_allocation, self->ignored_entity_hash_buckets);
    setTable(&property->ignoredEntityNames, &self->ignored_entity_allocation, self->ignored_entity_hash_buckets);
    if (self->ignored_entity_replacement_kind == DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT ||
        self->ignored_entity_replacement_kind == DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT) {
        property->ignoredEntityReplacementKind = self->ignored_entity_replacement_kind;
    }
    copyPlainLimits(property, self, true);
}

void DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_qos_policy(
    DDS_DomainParticipantResourceLimitsQosPolicy *self, const PRESParticipantResourceLimits *property)
{
    const DDS_Long pairIncrement = property->matchingPairs.allocation.incremental_count;
    const DDS_Long halfIncrement = pairIncrement < 0 ? -1 : pairIncrement / 2;
    self->matching_writer_reader_pair_allocation.incremental_count = halfIncrement;
    self->matching_reader_writer_pair_allocation.incremental_count = halfIncrement;
    self->matching_writer_reader_pair_hash_buckets = property->matchingPairs.hashBuckets / 2;
    self->matching_reader_writer_pair_hash_buckets = property->matchingPairs.hashBuckets / 2;

    DDS_AllocationSettings_from_presentation_settings(&self->outstanding_asynchronous_sample_allocation,
                                                      &property->asynchronousSamplePool, 2);
    DDS_AllocationSettings_from_presentation_settings(&self->flow_controller_allocation, &property->flowControllerPool,
                                                      1);

    self->remote_writer_allocation.incremental_count = property->remoteEndpoints.allocation.incremental_count;
    self->remote_reader_allocation.incremental_count = property->remoteEndpoints.allocation.incremental_count;
    self->remote_writer_hash_buckets = property->remoteEndpoints.hashBuckets;
    self->remote_reader_hash_buckets = property->remoteEndpoints.hashBuckets;

    tableBack(&self->flow_controller_allocation, &self->flow_controller_hash_buckets, &property->flowControllers);
    tableBack(&self->local_topic_allocation, &self->local_topic_hash_buckets, &property->localTopicTypes);
    tableBack(&self->remote_participant_allocation, &self->remote_participant_hash_buckets,
              &property->remoteParticipants);

    tableBack(&self->ignored_entity_allocation, &self->ignored_entity_hash_buckets, &property->ignoredEntities);
    tableBack(&self->ignored_entity_allocation, &self->ignored_entity_hash_buckets, &property->ignoredEntityNames);

    tableBack(&self->content_filtered_topic_allocation, &self->content_filtered_topic_hash_buckets,
              &property->contentFilteredTopics);
    tableBack(&self->content_filter_allocation, &self->content_filter_hash_buckets, &property->contentFilters);
    copyPlainLimits(self, property, false);

    if (property->ignoredEntityReplacementKind == DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT ||
        property->ignoredEntityReplacementKind == DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT) {
        self->ignored_entity_replacement_kind =
            (DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind)property->ignoredEntityReplacementKind;
    }
}

DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_discovery_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCDiscoveryDataLimits *limits)
{
    limits->participantUserDataMaxLength = self->participant_user_data_max_length;
    limits->topicDataMaxLength = self->topic_data_max_length;
    limits->publisherGroupDataMaxLength = self->publisher_group_data_max_length;
    limits->subscriberGroupDataMaxLength = self->subscriber_group_data_max_length;
    limits->writerUserDataMaxLength = self->writer_user_data_max_length;
    limits->readerUserDataMaxLength = self->reader_user_data_max_length;
    if (self->max_partitions < 0 || self->max_partitions > MAX_PARTITIONS_LIMIT) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DISCOVERY_METHOD, DDS_LOG_BAD_PARAMETER_s, "max_partitions");
        return DDS_RETCODE_ERROR;
    }
    limits->maxPartitions = self->max_partitions;
    if (!partitionCharactersInRange(self)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DISCOVERY_METHOD, DDS_LOG_BAD_PARAMETER_s,
                      "max_partition_cumulative_characters");
        return DDS_RETCODE_ERROR;
    }
    limits->maxPartitionCumulativeCharacters = self->max_partition_cumulative_characters;
    limits->typeCodeMaxSerializedLength = self->type_code_max_serialized_length;
    limits->typeObjectMaxSerializedLength = self->type_object_max_serialized_length;
    limits->serializedTypeObjectDynamicAllocationThreshold = self->serialized_type_object_dynamic_allocation_threshold;
    limits->typeObjectMaxDeserializedLength = self->type_object_max_deserialized_length;
    limits->deserializedTypeObjectDynamicAllocationThreshold =
        self->deserialized_type_object_dynamic_allocation_threshold;
    limits->contentFilterPropertyMaxLength = self->contentfilter_property_max_length;
    limits->channelSeqMaxLength = self->channel_seq_max_length;
    limits->channelFilterExpressionMaxLength = self->channel_filter_expression_max_length;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t
DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(const DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                              DISCSimpleParticipantDiscoveryPluginProperty *property)
{
    const DDS_AllocationSettings_t &rp = self->remote_participant_allocation;
    const DDS_Long twiceMax = twice(rp.max_count);
    setResourceLimits(&property->participantReader.resourceLimits, 1, twiceMax, rp.initial_count, rp.max_count, 1);
    setReaderLimits(&property->participantReader.readerResourceLimits,
                    {twiceMax, rp.initial_count, rp.max_count, 1, twiceMax, rp.initial_count, rp.max_count, 1});
    setResourceLimits(&property->participantWriter.resourceLimits, rp.initial_count, rp.max_count, rp.initial_count,
                      rp.max_count, 1);
    property->remoteParticipantInitialCount = rp.initial_count;
    property->remoteParticipantMaxCount = rp.max_count;
    property->participantPropertyListMaxLength = self->participant_property_list_max_length;
    property->participantPropertyStringMaxLength = self->participant_property_string_max_length;
    property->transportInfoListMaxLength = self->transport_info_list_max_length;
    return discoveryDataLimits(self, &property->dataLimits);
}

DDS_ReturnCode_t
DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(const DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                              DISCSimpleEndpointDiscoveryPluginProperty *property)
{
    const DDS_AllocationSettings_t &rp = self->remote_participant_allocation;
    const DDS_AllocationSettings_t &rw = self->remote_writer_allocation;
    const DDS_AllocationSettings_t &rr = self->remote_reader_allocation;
    const DDS_AllocationSettings_t &lw = self->local_writer_allocation;
    const DDS_AllocationSettings_t &lr = self->local_reader_allocation;

    /*
     * The detectors hold an instance for each endpoint held and for as many more refused for want of room: a refusal
     * reaches discovery, which keeps it until room is made, rather than being dropped by the detector unseen.
     */
    DISCBuiltinReaderSettings *publications = &property->publicationReader;
    setResourceLimits(&publications->resourceLimits, 1, twice(rw.max_count), rw.initial_count,
                      twiceGuarded(rw.max_count), 1);
    setReaderLimits(&publications->readerResourceLimits, {ratio(twice(rw.max_count), rp.max_count), rp.initial_count,
                                                          rp.max_count, 1, twice(rw.max_count), 1, rp.max_count, 1});

    DISCBuiltinReaderSettings *subscriptions = &property->subscriptionReader;
    const DDS_Long subscriptionSamples = twiceGuarded(rr.max_count);
    setResourceLimits(&subscriptions->resourceLimits, 1, subscriptionSamples, rr.initial_count,
                      twiceGuarded(rr.max_count), 1);
    setReaderLimits(&subscriptions->readerResourceLimits, {ratio(subscriptionSamples, rp.max_count), rp.initial_count,
                                                           rp.max_count, 1, twice(rr.max_count), 1, rp.max_count, 1});
    subscriptions->readerResourceLimits.max_outstanding_reads = 1;

    setResourceLimits(&property->publicationWriter.resourceLimits, lw.initial_count, lw.max_count, lw.initial_count,
                      lw.max_count, 1);
    setResourceLimits(&property->subscriptionWriter.resourceLimits, lr.initial_count, lr.max_count, lr.initial_count,
                      lr.max_count, 1);

    const DDS_ReturnCode_t result = discoveryDataLimits(self, &property->dataLimits);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    property->writerPropertyListMaxLength = atLeast(self->writer_property_list_max_length, PROPERTY_LIST_FLOOR);
    property->readerPropertyListMaxLength = atLeast(self->reader_property_list_max_length, PROPERTY_LIST_FLOOR);
    property->writerPropertyStringMaxLength = atLeast(self->writer_property_string_max_length, PROPERTY_STRING_FLOOR);
    property->readerPropertyStringMaxLength = atLeast(self->reader_property_string_max_length, PROPERTY_STRING_FLOOR);
    property->writerDataTagListMaxLength = self->writer_data_tag_list_max_length;
    property->writerDataTagStringMaxLength = self->writer_data_tag_string_max_length;
    property->readerDataTagListMaxLength = self->reader_data_tag_list_max_length;
    property->readerDataTagStringMaxLength = self->reader_data_tag_string_max_length;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESInterParticipantProperty *property)
{
    const DDS_AllocationSettings_t &rp = self->remote_participant_allocation;
    const DDS_Long twiceMax = twice(rp.max_count);
    /*
     * Each participant asserts its automatic and its manual liveliness as two instances (its prefix and the kind):
     * capped at one instance per participant, the reader dropped the assertions of some of the participants it held
     * and took their writers for not alive.
     */
    setResourceLimits(&property->readerQos.resource_limits, 1, twiceMax, rp.initial_count, twiceGuarded(rp.max_count),
                      1);
    setReaderLimits(&property->readerQos.reader_resource_limits,
                    {ratio(twiceMax, rp.max_count), rp.initial_count, rp.max_count, 1, twiceMax, 1, 1, 1});
    setResourceLimits(&property->writerQos.resource_limits, rp.initial_count, rp.max_count, rp.initial_count,
                      rp.max_count, 1);
    property->interParticipantDataMaxLength = self->inter_participant_data_max_length;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_manager_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCPluginManagerProperty *property)
{
    property->reservedDiscoveryLength = self->reserved_discovery_length;
    DDS_AllocationSettings_to_presentation_settings(&self->remote_participant_allocation,
                                                    &property->remoteParticipants.allocation, 1);
    property->remoteParticipants.hashBuckets = self->remote_participant_hash_buckets;
    DDS_AllocationSettings_to_presentation_settings(&self->remote_writer_allocation,
                                                    &property->remoteWriters.allocation, 1);
    property->remoteWriters.hashBuckets = self->remote_writer_hash_buckets;
    DDS_AllocationSettings_to_presentation_settings(&self->remote_reader_allocation,
                                                    &property->remoteReaders.allocation, 1);
    property->remoteReaders.hashBuckets = self->remote_reader_hash_buckets;
}
