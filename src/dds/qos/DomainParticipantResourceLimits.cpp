/* Domain participant resource limits: defaults, ordered rules, equality and save. */
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/PolicyHelpers.h"

const DDS_QosEnumName DDS_IGNORED_ENTITY_REPLACEMENT_KIND_NAMES[] = {
    {DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT, "NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT"},
    {DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, "NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT"},
};

namespace {

typedef DDS_DomainParticipantResourceLimitsQosPolicy Limits;

const char CONSISTENCY_METHOD[] = "DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent";

struct AllocationCheck {
    size_t offset;
    const char *name;
};

#define ALLOCATION_CHECK(FIELD) {offsetof(Limits, FIELD), #FIELD}

/* Checked in this order, the remote topic queries right after the remote participants. */
const AllocationCheck ALLOCATION_CHECKS[] = {
    ALLOCATION_CHECK(local_writer_allocation),
    ALLOCATION_CHECK(local_reader_allocation),
    ALLOCATION_CHECK(local_publisher_allocation),
    ALLOCATION_CHECK(local_subscriber_allocation),
    ALLOCATION_CHECK(local_topic_allocation),
    ALLOCATION_CHECK(remote_writer_allocation),
    ALLOCATION_CHECK(remote_reader_allocation),
    ALLOCATION_CHECK(remote_participant_allocation),
    ALLOCATION_CHECK(remote_topic_query_allocation),
    ALLOCATION_CHECK(matching_writer_reader_pair_allocation),
    ALLOCATION_CHECK(matching_reader_writer_pair_allocation),
    ALLOCATION_CHECK(ignored_entity_allocation),
    ALLOCATION_CHECK(content_filtered_topic_allocation),
    ALLOCATION_CHECK(content_filter_allocation),
    ALLOCATION_CHECK(read_condition_allocation),
    ALLOCATION_CHECK(query_condition_allocation),
    ALLOCATION_CHECK(outstanding_asynchronous_sample_allocation),
    ALLOCATION_CHECK(flow_controller_allocation),
};

#define BUCKETS(FIELD) DDS_QOS_RANGE(Limits, FIELD, 1, 10000, 0u, #FIELD)
#define NOT_NEGATIVE(FIELD) DDS_QOS_RANGE(Limits, FIELD, 0, 2147483647, 0u, #FIELD)
#define SHORT_LENGTH(FIELD) DDS_QOS_RANGE(Limits, FIELD, 0, 65535, 0u, #FIELD)

const DDS_QosRule LIMIT_RULES[] = {
    BUCKETS(local_writer_hash_buckets),
    BUCKETS(local_reader_hash_buckets),
    BUCKETS(local_publisher_hash_buckets),
    BUCKETS(local_subscriber_hash_buckets),
    BUCKETS(local_topic_hash_buckets),
    BUCKETS(remote_writer_hash_buckets),
    BUCKETS(remote_reader_hash_buckets),
    BUCKETS(remote_participant_hash_buckets),
    BUCKETS(matching_writer_reader_pair_hash_buckets),
    BUCKETS(matching_reader_writer_pair_hash_buckets),
    BUCKETS(ignored_entity_hash_buckets),
    BUCKETS(content_filtered_topic_hash_buckets),
    BUCKETS(content_filter_hash_buckets),
    BUCKETS(flow_controller_hash_buckets),
    DDS_QOS_RANGE(Limits, max_gather_destinations, 16, 1000000, 0u, "max_gather_destinations"),
    NOT_NEGATIVE(participant_user_data_max_length),
    NOT_NEGATIVE(topic_data_max_length),
    NOT_NEGATIVE(publisher_group_data_max_length),
    NOT_NEGATIVE(subscriber_group_data_max_length),
    NOT_NEGATIVE(writer_user_data_max_length),
    NOT_NEGATIVE(reader_user_data_max_length),
    DDS_QOS_RANGE(Limits, max_partitions, 0, 64, 0u, "max_partitions"),
    DDS_QOS_RANGE(Limits, max_partition_cumulative_characters, 0, 256, 0u, "max_partition_cumulative_characters"),
    SHORT_LENGTH(contentfilter_property_max_length),
    SHORT_LENGTH(channel_filter_expression_max_length),
    SHORT_LENGTH(type_code_max_serialized_length),
    NOT_NEGATIVE(type_object_max_serialized_length),
    DDS_QOS_RANGE(Limits, type_object_max_deserialized_length, -1, 2147483647, 0u,
                  "type_object_max_deserialized_length"),
    NOT_NEGATIVE(deserialized_type_object_dynamic_allocation_threshold),
    DDS_QOS_ORDER(Limits, deserialized_type_object_dynamic_allocation_threshold, type_object_max_deserialized_length,
                  DDS_QOS_RULE_WHEN_SECOND_LIMITED, "deserialized_type_object_dynamic_allocation_threshold",
                  "type_object_max_deserialized_length"),
    SHORT_LENGTH(participant_property_list_max_length),
    SHORT_LENGTH(participant_property_string_max_length),
    SHORT_LENGTH(writer_property_list_max_length),
    SHORT_LENGTH(writer_property_string_max_length),
    SHORT_LENGTH(reader_property_list_max_length),
    SHORT_LENGTH(reader_property_string_max_length),
    SHORT_LENGTH(writer_data_tag_list_max_length),
    SHORT_LENGTH(writer_data_tag_string_max_length),
    SHORT_LENGTH(reader_data_tag_list_max_length),
    SHORT_LENGTH(reader_data_tag_string_max_length),
    SHORT_LENGTH(max_endpoint_groups),
    SHORT_LENGTH(max_endpoint_group_cumulative_characters),
    DDS_QOS_RANGE(Limits, transport_info_list_max_length, 0, 100, 0u, "transport_info_list_max_length: range [0, 100]"),
    /* The core keeps its own kind for any other value: the participant would replace otherwise than asked. */
    DDS_QOS_RANGE(Limits, ignored_entity_replacement_kind, DDS_NO_REPLACEMENT_IGNORED_ENTITY_REPLACEMENT,
                  DDS_NOT_ALIVE_FIRST_IGNORED_ENTITY_REPLACEMENT, 0u, "ignored_entity_replacement_kind"),
};

#define ALLOCATION(FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_ALLOCATION, Limits, FIELD, 0u)
#define INT(FIELD) DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, FIELD, 0u)

/* The children written before the replacement kind, in their order. */
const DDS_QosField SAVED_FIELDS_BEFORE_KIND[] = {
    ALLOCATION(local_writer_allocation),
    ALLOCATION(local_reader_allocation),
    ALLOCATION(local_publisher_allocation),
    ALLOCATION(local_subscriber_allocation),
    ALLOCATION(local_topic_allocation),
    ALLOCATION(remote_writer_allocation),
    ALLOCATION(remote_reader_allocation),
    ALLOCATION(remote_participant_allocation),
    ALLOCATION(matching_writer_reader_pair_allocation),
    ALLOCATION(matching_reader_writer_pair_allocation),
    ALLOCATION(ignored_entity_allocation),
    ALLOCATION(content_filtered_topic_allocation),
    ALLOCATION(content_filter_allocation),
    ALLOCATION(read_condition_allocation),
    ALLOCATION(query_condition_allocation),
    ALLOCATION(outstanding_asynchronous_sample_allocation),
    ALLOCATION(flow_controller_allocation),
    INT(local_writer_hash_buckets),
    INT(local_reader_hash_buckets),
    INT(local_publisher_hash_buckets),
    INT(local_subscriber_hash_buckets),
    INT(local_topic_hash_buckets),
    INT(remote_writer_hash_buckets),
    INT(remote_reader_hash_buckets),
    INT(remote_participant_hash_buckets),
    INT(matching_writer_reader_pair_hash_buckets),
    INT(matching_reader_writer_pair_hash_buckets),
    INT(ignored_entity_hash_buckets),
    INT(content_filtered_topic_hash_buckets),
    INT(content_filter_hash_buckets),
    INT(flow_controller_hash_buckets),
    INT(max_gather_destinations),
    INT(participant_user_data_max_length),
    INT(topic_data_max_length),
    INT(publisher_group_data_max_length),
    INT(subscriber_group_data_max_length),
    INT(writer_user_data_max_length),
    INT(reader_user_data_max_length),
    INT(max_partitions),
    INT(max_partition_cumulative_characters),
    INT(type_code_max_serialized_length),
    INT(type_object_max_serialized_length),
    INT(serialized_type_object_dynamic_allocation_threshold),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Limits, type_object_max_deserialized_length, 0u),
    INT(deserialized_type_object_dynamic_allocation_threshold),
    INT(contentfilter_property_max_length),
    INT(channel_seq_max_length),
    INT(channel_filter_expression_max_length),
    INT(participant_property_list_max_length),
    INT(participant_property_string_max_length),
    INT(writer_property_list_max_length),
    INT(writer_property_string_max_length),
    INT(reader_property_list_max_length),
    INT(reader_property_string_max_length),
    INT(writer_data_tag_list_max_length),
    INT(writer_data_tag_string_max_length),
    INT(reader_data_tag_list_max_length),
    INT(reader_data_tag_string_max_length),
    INT(max_endpoint_groups),
    INT(max_endpoint_group_cumulative_characters),
    INT(transport_info_list_max_length),
    DDS_QOS_FIELD(DDS_QOS_FIELD_UNSIGNED, Limits, shmem_ref_transfer_mode_max_segments, 0u),
};

const DDS_QosField SAVED_FIELDS_AFTER_KIND[] = {
    ALLOCATION(remote_topic_query_allocation),
    INT(remote_topic_query_hash_buckets),
};

/* The fields no element carries; equality compares them too. */
const DDS_QosField UNSAVED_FIELDS[] = {
    INT(inter_participant_data_max_length),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Limits, reserved_flag_1, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Limits, reserved_flag_2, 0u),
    INT(reserved_discovery_length),
    INT(ignored_entity_replacement_kind),
};

bool fieldsEqual(const Limits *left, const Limits *right, const DDS_QosField *fields, size_t count)
{
    return DDS_QosFields_firstDifferenceI(left, right, fields, count) < 0;
}

} // namespace

void DDS_DomainParticipantResourceLimitsQosPolicy_get_default(DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    static const Limits DEFAULT = DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_is_consistent(
    const DDS_DomainParticipantResourceLimitsQosPolicy *self)
{
    for (const AllocationCheck &check : ALLOCATION_CHECKS) {
        const DDS_AllocationSettings_t *allocation =
            (const DDS_AllocationSettings_t *)((const char *)self + check.offset);
        if (!DDS_AllocationSettings_is_consistentI(allocation)) {
            DDS_QosPolicy_logInconsistentI(CONSISTENCY_METHOD, check.name);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_QosRules_checkI(CONSISTENCY_METHOD, self, LIMIT_RULES, DDS_QOS_COUNT_OF(LIMIT_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DomainParticipantResourceLimitsQosPolicy_equals(const DDS_DomainParticipantResourceLimitsQosPolicy *left,
                                                                const DDS_DomainParticipantResourceLimitsQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return (fieldsEqual(left, right, SAVED_FIELDS_BEFORE_KIND, DDS_QOS_COUNT_OF(SAVED_FIELDS_BEFORE_KIND)) &&
            fieldsEqual(left, right, SAVED_FIELDS_AFTER_KIND, DDS_QOS_COUNT_OF(SAVED_FIELDS_AFTER_KIND)) &&
            fieldsEqual(left, right, UNSAVED_FIELDS, DDS_QOS_COUNT_OF(UNSAVED_FIELDS)))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_DomainParticipantResourceLimitsQosPolicy_save(const DDS_DomainParticipantResourceLimitsQosPolicy *self,
                                                       const DDS_DomainParticipantResourceLimitsQosPolicy *base,
                                                       QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("resource_limits", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_QosFields_saveI("resource_limits", self, nullptr, SAVED_FIELDS_BEFORE_KIND,
                        DDS_QOS_COUNT_OF(SAVED_FIELDS_BEFORE_KIND), context);
    if (base == nullptr || self->ignored_entity_replacement_kind != base->ignored_entity_replacement_kind) {
        const char *name = DDS_QosEnumName_lookup(DDS_QOS_ENUM_NAMES(DDS_IGNORED_ENTITY_REPLACEMENT_KIND_NAMES),
                                                  self->ignored_entity_replacement_kind);
        if (name == nullptr) {
            context->error = 1;
            return;
        }
        DDS_XMLHelper_save_string("ignored_entity_replacement_kind", name, context);
    }
    DDS_QosFields_saveI("resource_limits", self, nullptr, SAVED_FIELDS_AFTER_KIND,
                        DDS_QOS_COUNT_OF(SAVED_FIELDS_AFTER_KIND), context);
    DDS_XMLHelper_save_tag("resource_limits", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
