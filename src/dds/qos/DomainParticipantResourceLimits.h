#ifndef QEL_DDS_QOS_DOMAINPARTICIPANTRESOURCELIMITS_H
#define QEL_DDS_QOS_DOMAINPARTICIPANTRESOURCELIMITS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/AllocationSettings.h"
#include "dds/qos/DiscoveryPluginProperty.h"
#include "dds/qos/InterParticipantProperty.h"
#include "dds/qos/ParticipantResourceProperty.h"
#include "dds/qos/PsServiceProperty.h"
#include "dds/qos/SaveContext.h"

/*
 * Everything a domain participant allocates for itself: pools and hash
 * tables of local and remote entities, the lengths of the data discovery
 * exchanges, and a few further limits. Owns no memory.
 */

enum DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind : DDS_Long {
    DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT = 0,
    DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT = 1
};

struct DDS_DomainParticipantResourceLimitsQosPolicy {
    DDS_AllocationSettings_t local_writer_allocation;
    DDS_AllocationSettings_t local_reader_allocation;
    DDS_AllocationSettings_t local_publisher_allocation;
    DDS_AllocationSettings_t local_subscriber_allocation;
    DDS_AllocationSettings_t local_topic_allocation;
    DDS_AllocationSettings_t remote_writer_allocation;
    DDS_AllocationSettings_t remote_reader_allocation;
    DDS_AllocationSettings_t remote_participant_allocation;
    DDS_AllocationSettings_t matching_writer_reader_pair_allocation;
    DDS_AllocationSettings_t matching_reader_writer_pair_allocation;
    DDS_AllocationSettings_t ignored_entity_allocation;
    DDS_AllocationSettings_t content_filtered_topic_allocation;
    DDS_AllocationSettings_t content_filter_allocation;
    DDS_AllocationSettings_t read_condition_allocation;
    DDS_AllocationSettings_t query_condition_allocation;
    DDS_AllocationSettings_t outstanding_asynchronous_sample_allocation;
    DDS_AllocationSettings_t flow_controller_allocation;
    DDS_Long local_writer_hash_buckets;
    DDS_Long local_reader_hash_buckets;
    DDS_Long local_publisher_hash_buckets;
    DDS_Long local_subscriber_hash_buckets;
    DDS_Long local_topic_hash_buckets;
    DDS_Long remote_writer_hash_buckets;
    DDS_Long remote_reader_hash_buckets;
    DDS_Long remote_participant_hash_buckets;
    DDS_Long matching_writer_reader_pair_hash_buckets;
    DDS_Long matching_reader_writer_pair_hash_buckets;
    DDS_Long ignored_entity_hash_buckets;
    DDS_Long content_filtered_topic_hash_buckets;
    DDS_Long content_filter_hash_buckets;
    DDS_Long flow_controller_hash_buckets;
    DDS_Long max_gather_destinations;
    DDS_Long participant_user_data_max_length;
    DDS_Long inter_participant_data_max_length;
    DDS_Long topic_data_max_length;
    DDS_Long publisher_group_data_max_length;
    DDS_Long subscriber_group_data_max_length;
    DDS_Long writer_user_data_max_length;
    DDS_Long reader_user_data_max_length;
    DDS_Long max_partitions;
    DDS_Long max_partition_cumulative_characters;
    DDS_Boolean reserved_flag_1;
    DDS_Boolean reserved_flag_2;
    DDS_Long type_code_max_serialized_length;
    DDS_Long type_object_max_serialized_length;
    DDS_Long serialized_type_object_dynamic_allocation_threshold;
    DDS_Long type_object_max_deserialized_length;
    DDS_Long deserialized_type_object_dynamic_allocation_threshold;
    DDS_Long contentfilter_property_max_length;
    DDS_Long channel_seq_max_length;
    DDS_Long channel_filter_expression_max_length;
    DDS_Long participant_property_list_max_length;
    DDS_Long participant_property_string_max_length;
    DDS_Long writer_property_list_max_length;
    DDS_Long writer_property_string_max_length;
    DDS_Long reader_property_list_max_length;
    DDS_Long reader_property_string_max_length;
    DDS_Long reserved_discovery_length;
    DDS_Long max_endpoint_groups;
    DDS_Long max_endpoint_group_cumulative_characters;
    DDS_Long transport_info_list_max_length;
    DDS_DomainParticipantResourceLimitsIgnoredEntityReplacementKind ignored_entity_replacement_kind;
    DDS_AllocationSettings_t remote_topic_query_allocation;
    DDS_Long remote_topic_query_hash_buckets;
    DDS_Long writer_data_tag_list_max_length;
    DDS_Long writer_data_tag_string_max_length;
    DDS_Long reader_data_tag_list_max_length;
    DDS_Long reader_data_tag_string_max_length;
    DDS_UnsignedLong shmem_ref_transfer_mode_max_segments;
};

#define DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT                                               \
    {{16, -1, -1}, {16, -1, -1}, {4, -1, -1}, {4, -1, -1}, {16, -1, -1}, {64, -1, -1}, {64, -1, -1},           \
     {16, -1, -1}, {32, -1, -1}, {32, -1, -1}, {8, -1, -1}, {4, -1, -1}, {4, -1, -1}, {4, -1, -1},              \
     {4, -1, -1}, {64, -1, -1}, {4, -1, -1},                                                                   \
     4, 4, 1, 1, 4, 16, 16, 4, 32, 32, 1, 1, 1, 1,                                                             \
     16, 256, 256, 256, 256, 256, 256, 256, 64, 256, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE,                     \
     0, 8192, 8192, -1, 4096, 256, 32, 256, 32, 4096, 32, 1024, 32, 1024, 256, 32, 1024, 12,                    \
     DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, {1, -1, -1}, 1, 0, 0, 0, 0, 500u}

void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(DDS_DomainParticipantResourceLimitsQosPolicy *self);
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self);
/* Every field takes part; two NULL are equal, one NULL is not. */
DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_equals(const DDS_DomainParticipantResourceLimitsQosPolicy *left,
                                                                const DDS_DomainParticipantResourceLimitsQosPolicy *right);
/* Writes <resource_limits>; the base decides only whether the replacement kind is written. */
void DDS_DomainParticipantResourceLimitsQosPolicy_save(const DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                       const DDS_DomainParticipantResourceLimitsQosPolicy *base,
                                                       QELXMLSaveContext *context);

/*
 * Conversions into the components that own the memory. Each writes only
 * the fields it sizes; the discovery and service ones fail (1) on a
 * partition limit out of range, leaving what they wrote before.
 */
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESPsServiceProperty *property);
void DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                                        const PRESPsServiceProperty *property);
void DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESParticipantResourceLimits *property);
void DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_qos_policy(
    DDS_DomainParticipantResourceLimitsQosPolicy *self, const PRESParticipantResourceLimits *property);
/* The data size block that both simple discovery properties carry. */
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_simple_discovery_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCDiscoveryDataLimits *limits);
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCSimpleParticipantDiscoveryPluginProperty *property);
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCSimpleEndpointDiscoveryPluginProperty *property);
DDS_ReturnCode_t DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, PRESInterParticipantProperty *property);
void DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_manager_property(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self, DISCPluginManagerProperty *property);

#endif
