/* The resource_limits element of a participant. */

#include <stddef.h>

#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"

typedef DDS_DomainParticipantResourceLimitsQosPolicy DDS_XMLQosParticipantLimits;

/* The allocation elements, by the field code the start tag gave them. */
struct DDS_XMLQosAllocationRow {
    int32_t code;
    size_t offset;
};

#define DDS_XML_QOS_ALLOCATION(CODE, MEMBER) {(CODE), offsetof(DDS_XMLQosParticipantLimits, MEMBER)}

static const DDS_XMLQosAllocationRow DDS_XML_QOS_ALLOCATIONS[] = {
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_LOCAL_WRITER_ALLOCATION, local_writer_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_LOCAL_READER_ALLOCATION, local_reader_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_LOCAL_PUBLISHER_ALLOCATION, local_publisher_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_LOCAL_SUBSCRIBER_ALLOCATION, local_subscriber_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_LOCAL_TOPIC_ALLOCATION, local_topic_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_REMOTE_WRITER_ALLOCATION, remote_writer_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_REMOTE_READER_ALLOCATION, remote_reader_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_REMOTE_TOPIC_QUERY_ALLOCATION, remote_topic_query_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_REMOTE_PARTICIPANT_ALLOCATION, remote_participant_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_MATCHING_WRITER_READER_PAIR_ALLOCATION,
                           matching_writer_reader_pair_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_MATCHING_READER_WRITER_PAIR_ALLOCATION,
                           matching_reader_writer_pair_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_IGNORED_ENTITY_ALLOCATION, ignored_entity_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_CONTENT_FILTERED_TOPIC_ALLOCATION, content_filtered_topic_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_CONTENT_FILTER_ALLOCATION, content_filter_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_READ_CONDITION_ALLOCATION, read_condition_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_QUERY_CONDITION_ALLOCATION, query_condition_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_OUTSTANDING_ASYNCHRONOUS_SAMPLE_ALLOCATION,
                           outstanding_asynchronous_sample_allocation),
    DDS_XML_QOS_ALLOCATION(DDS_XML_QOS_CODE_FLOW_CONTROLLER_ALLOCATION, flow_controller_allocation),
};

struct DDS_XMLQosCountRow {
    const char *name;
    size_t offset;
};

static const DDS_XMLQosCountRow DDS_XML_QOS_ALLOCATION_COUNTS[] = {
    {"initial_count", offsetof(DDS_AllocationSettings_t, initial_count)},
    {"max_count", offsetof(DDS_AllocationSettings_t, max_count)},
    {"incremental_count", offsetof(DDS_AllocationSettings_t, incremental_count)},
};

enum DDS_XMLQosLimitGrammar {
    DDS_XML_QOS_LIMIT_SIGNED,
    DDS_XML_QOS_LIMIT_UNSIGNED
};

struct DDS_XMLQosLimitRow {
    const char *name;
    int32_t grammar; /* DDS_XMLQosLimitGrammar */
    size_t offset;
};

#define DDS_XML_QOS_SIGNED_LIMIT(MEMBER) {#MEMBER, DDS_XML_QOS_LIMIT_SIGNED, offsetof(DDS_XMLQosParticipantLimits, MEMBER)}

static const DDS_XMLQosLimitRow DDS_XML_QOS_PARTICIPANT_LIMITS[] = {
    DDS_XML_QOS_SIGNED_LIMIT(local_writer_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(local_reader_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(local_publisher_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(local_subscriber_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(local_topic_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(remote_writer_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(remote_reader_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(remote_topic_query_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(remote_participant_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(matching_writer_reader_pair_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(matching_reader_writer_pair_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(ignored_entity_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(content_filtered_topic_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(content_filter_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(flow_controller_hash_buckets),
    DDS_XML_QOS_SIGNED_LIMIT(max_gather_destinations),
    DDS_XML_QOS_SIGNED_LIMIT(participant_user_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(topic_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(publisher_group_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(subscriber_group_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(writer_user_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(reader_user_data_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(max_partitions),
    DDS_XML_QOS_SIGNED_LIMIT(max_partition_cumulative_characters),
    DDS_XML_QOS_SIGNED_LIMIT(max_endpoint_groups),
    DDS_XML_QOS_SIGNED_LIMIT(max_endpoint_group_cumulative_characters),
    DDS_XML_QOS_SIGNED_LIMIT(type_code_max_serialized_length),
    DDS_XML_QOS_SIGNED_LIMIT(type_object_max_serialized_length),
    DDS_XML_QOS_SIGNED_LIMIT(serialized_type_object_dynamic_allocation_threshold),
    DDS_XML_QOS_SIGNED_LIMIT(type_object_max_deserialized_length),
    DDS_XML_QOS_SIGNED_LIMIT(deserialized_type_object_dynamic_allocation_threshold),
    DDS_XML_QOS_SIGNED_LIMIT(contentfilter_property_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(channel_seq_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(channel_filter_expression_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(participant_property_list_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(participant_property_string_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(writer_property_list_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(writer_property_string_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(reader_property_list_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(reader_property_string_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(writer_data_tag_list_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(writer_data_tag_string_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(reader_data_tag_list_max_length),
    DDS_XML_QOS_SIGNED_LIMIT(reader_data_tag_string_max_length),
    {"shmem_ref_transfer_mode_max_segments", DDS_XML_QOS_LIMIT_UNSIGNED,
     offsetof(DDS_XMLQosParticipantLimits, shmem_ref_transfer_mode_max_segments)},
    DDS_XML_QOS_SIGNED_LIMIT(transport_info_list_max_length),
};

/* Accepted, but there is no such limit in this build. */
static const char *const DDS_XML_QOS_UNSUPPORTED_LIMITS[] = {"max_receive_ports", "max_destination_ports"};

/* A count of the allocation element that encloses it: converted first, then placed by that element. */
static void DDS_XMLQos_setAllocationCount(DDS_XMLQos *self, DDS_XMLQosParticipantLimits *policy,
                                          const DDS_XMLQosCountRow *count, const char *text,
                                          QELXMLContext *context)
{
    const char *method = "DDS_XMLQos_onEndParticipantResourceLimitsElement";
    DDS_Long value = 0;
    if (!DDS_XMLQos_parseLongInto(&value, text, context, method)) {
        return;
    }
    int32_t code = DDS_XMLQos_parentCode(self);
    for (const DDS_XMLQosAllocationRow &allocation : DDS_XML_QOS_ALLOCATIONS) {
        if (allocation.code == code) {
            DDS_Long *field = (DDS_Long *)((unsigned char *)policy + allocation.offset + count->offset);
            *field = value;
            DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_FIELD);
            return;
        }
    }
    /* local_type_allocation has a maximum in the document type only: nothing holds it. */
    if (code == DDS_XML_QOS_CODE_LOCAL_TYPE_ALLOCATION && DDS_XMLQos_tagIs(count->name, "max_count")) {
        return;
    }
    DDS_XMLQos_reportLineError(method, context, "field does not exist in qos policy");
}

void DDS_XMLQos_onEndParticipantResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                      QELXMLContext *context)
{
    if (self->qosKind != DDS_XML_PARTICIPANT_QOS) {
        return;
    }
    DDS_XMLQosParticipantLimits *policy =
        (DDS_XMLQosParticipantLimits *)DDS_XMLQos_policyOf(self, DDS_DOMAINPARTICIPANTRESOURCELIMITS_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    for (const DDS_XMLQosCountRow &count : DDS_XML_QOS_ALLOCATION_COUNTS) {
        if (DDS_XMLQos_tagIs(tag, count.name)) {
            DDS_XMLQos_setAllocationCount(self, policy, &count, text, context);
            return;
        }
    }
    unsigned char *bytes = (unsigned char *)policy;
    for (const DDS_XMLQosLimitRow &limit : DDS_XML_QOS_PARTICIPANT_LIMITS) {
        if (!DDS_XMLQos_tagIs(tag, limit.name)) {
            continue;
        }
        if (limit.grammar == DDS_XML_QOS_LIMIT_UNSIGNED) {
            DDS_XMLQos_setUnsignedLong(self, (DDS_UnsignedLong *)(bytes + limit.offset), text, DDS_BOOLEAN_FALSE,
                                       context, __func__);
        } else {
            DDS_XMLQos_setLong(self, (DDS_Long *)(bytes + limit.offset), text, DDS_BOOLEAN_FALSE, context, __func__);
        }
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "ignored_entity_replacement_kind")) {
        DDS_XMLQos_setNamedEnum(self, &policy->ignored_entity_replacement_kind,
                                DDS_QOS_ENUM_NAMES(DDS_IGNORED_ENTITY_REPLACEMENT_KIND_NAMES),
                                "ignored_entity_replacement_kind", text, context, __func__);
        return;
    }
    for (const char *name : DDS_XML_QOS_UNSUPPORTED_LIMITS) {
        if (DDS_XMLQos_tagIs(tag, name)) {
            DDS_XMLQos_reportUnsupportedTag(__func__, context, tag);
            return;
        }
    }
}
