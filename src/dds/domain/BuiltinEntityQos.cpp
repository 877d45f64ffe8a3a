#include <stdio.h>

#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinLogI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* One discovery-reader property: its name, its limit and what a failed addition is called. */
struct BuiltinLimitProperty {
    const char *name;
    DDS_Long value;
    const char *failure;
    bool onlyPositive;
};

bool builtinAddLimits(DDS_PropertyQosPolicy *policy, const BuiltinLimitProperty *properties, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (properties[i].onlyPositive && properties[i].value <= 0) {
            continue;
        }
        char value[32];
        snprintf(value, sizeof(value), "%d", (int)properties[i].value);
        if (DDS_PropertyQosPolicyHelper_add_property(policy, properties[i].name, value, DDS_BOOLEAN_FALSE) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, properties[i].failure);
            return false;
        }
    }
    return true;
}

/* Builtin groups present per topic, create their entities enabled and share one exclusive area. */
template <typename GroupQos>
void builtinGroupSettings(GroupQos *qos)
{
    qos->presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    qos->presentation.coherent_access = DDS_BOOLEAN_FALSE;
    qos->presentation.ordered_access = DDS_BOOLEAN_FALSE;
    qos->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    qos->exclusive_area.use_shared_exclusive_area = DDS_BOOLEAN_TRUE;
}

} // namespace

void DDS_Builtin_get_default_topic_qosI(DDS_TopicQos *qos)
{
    DDS_TopicQos_get_defaultI(qos);
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->builtin = DDS_BOOLEAN_TRUE;
}

void DDS_Builtin_get_default_subscriber_qosI(DDS_SubscriberQos *qos)
{
    DDS_SubscriberQos_get_defaultI(qos);
    builtinGroupSettings(qos);
}

void DDS_Builtin_get_default_publisher_qosI(DDS_PublisherQos *qos)
{
    DDS_PublisherQos_get_defaultI(qos);
    builtinGroupSettings(qos);
}

DDS_Boolean DDS_Builtin_create_participant_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long userDataMaxLength,
                                                       DDS_Long propertyListMaxLength, DDS_Long propertyStringMaxLength,
                                                       DDS_Long transportInfoListMaxLength)
{
    const BuiltinLimitProperty properties[] = {
        {"DiscBuiltinUserDataMaxLength", userDataMaxLength, "user data max length property", false},
        {"DiscBuiltinPropertyListMaxLength", propertyListMaxLength, "property list max length property", false},
        {"DiscBuiltinPropertyStringMaxLength", propertyStringMaxLength, "property string max length property", false},
        {"DiscTransportInfoListMaxLength", transportInfoListMaxLength, "transport info max length property", false},
    };
    return builtinAddLimits(policy, properties, sizeof(properties) / sizeof(properties[0]));
}

DDS_Boolean DDS_Builtin_create_endpoint_propertiesI(DDS_PropertyQosPolicy *policy,
                                                    const DDS_BuiltinEndpointPropertyLimits *limits)
{
    const BuiltinLimitProperty properties[] = {
        {"DiscBuiltinUserDataMaxLength", limits->userDataMaxLength, "user data max length property", false},
        {"DiscBuiltinTopicGroupDataMaxLength", limits->groupDataMaxLength, "group data max length property", false},
        {"DiscBuiltinTopicDataMaxLength", limits->topicDataMaxLength, "topic data max length property", false},
        {"DiscBuiltinMaxPartitions", limits->maxPartitions, "max partitions property", false},
        {"DiscBuiltinPartitionMaxLength", limits->partitionMaxLength, "partition max length property", false},
        {"DiscBuiltinTypeCodeMaxLength", limits->typeCodeMaxLength, "type code max length property", false},
        {"DiscBTOMSL", limits->typeObjectMaxSerializedLength, "type object max serialized length property", false},
        {"DiscBSTODAT", limits->serializedTypeObjectDynamicAllocationThreshold,
         "serialized type object dynamic allocation threshold property", false},
        {"DiscBTOMDL", limits->typeObjectMaxDeserializedLength, "type object max deserialized length property", false},
        {"DiscBDTODAT", limits->deserializedTypeObjectDynamicAllocationThreshold,
         "deserialized type object dynamic allocation threshold property", false},
        {"DiscBuiltinPropertyListMaxLength", limits->propertyListMaxLength, "property list max length property", false},
        {"DiscBuiltinPropertyStringMaxLength", limits->propertyStringMaxLength, "property string max length property",
         false},
        {"DiscBuiltinDataTagListMaxLength", limits->dataTagListMaxLength, "data tag list max length property", false},
        {"DiscBuiltinDataTagStringMaxLength", limits->dataTagStringMaxLength, "data tag string max length property",
         false},
        {"DiscBuiltinCFTPropertyMaxLength", limits->contentFilterPropertyMaxLength,
         "content filtered property max length property", true},
        {"DiscBuiltinLocatorFilterSeqMaxLength", limits->channelSeqMaxLength, "channel sequence max length property",
         true},
        {"DiscBuiltinLocatorFilterExpMaxLength", limits->channelFilterExpressionMaxLength,
         "channel filter expression max length property", true},
    };
    return builtinAddLimits(policy, properties, sizeof(properties) / sizeof(properties[0]));
}

DDS_Boolean DDS_Builtin_create_topic_propertiesI(DDS_PropertyQosPolicy *policy, DDS_Long topicDataMaxLength)
{
    const BuiltinLimitProperty property = {"DiscBuiltinTopicDataMaxLength", topicDataMaxLength,
                                           "topic data max length property", false};
    return builtinAddLimits(policy, &property, 1);
}

namespace {

const char *const kBuiltinIsolatedProperty = "dds.data_reader.is_isolated";

bool builtinAddIsolated(DDS_DataReaderQos *qos)
{
    if (DDS_PropertyQosPolicyHelper_add_property(&qos->property, kBuiltinIsolatedProperty, "true", DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "data reader is_isolated property");
        return false;
    }
    return true;
}

} // namespace

DDS_Boolean DDS_Builtin_get_service_request_cache_datareader_qosI(const DDS_DomainParticipantQos *participantQos,
                                                                  DDS_DataReaderQos *qos)
{
    qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos->reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos->history.depth = 1;
    qos->reader_resource_limits.dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
    qos->reader_resource_limits.keep_minimum_state_for_instances = DDS_BOOLEAN_FALSE;
    qos->reader_data_lifecycle.autopurge_disposed_instances_delay = DDS_DURATION_ZERO_VALUE;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.builtin_channel_endpoint = DDS_BOOLEAN_FALSE;
    qos->protocol.rtps_reliable_reader = participantQos->discovery_config.service_request_reader;
    if (DDS_PropertyQosPolicyHelper_add_property(
            &qos->property, "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "512",
            DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s,
                "memory manager fast pool, pool buffer max size property");
        return DDS_BOOLEAN_FALSE;
    }
    return builtinAddIsolated(qos) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_Builtin_get_participant_stateless_message_cache_datareader_qosI(DDS_DataReaderQos *qos)
{
    qos->durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    qos->resource_limits.max_samples = -1;
    qos->resource_limits.max_instances = -1;
    qos->resource_limits.max_samples_per_instance = -1;
    qos->resource_limits.initial_samples = 1;
    qos->resource_limits.initial_instances = 1;
    DDS_DataReaderResourceLimitsQosPolicy *limits = &qos->reader_resource_limits;
    limits->max_samples_per_remote_writer = 1;
    limits->initial_remote_writers = 1;
    limits->initial_remote_writers_per_instance = 1;
    limits->initial_infos = 1;
    limits->initial_outstanding_reads = 1;
    limits->max_outstanding_reads = 1;
    limits->dynamically_allocate_fragmented_samples = DDS_BOOLEAN_TRUE;
    limits->initial_remote_virtual_writers = 1;
    limits->initial_remote_virtual_writers_per_instance = 1;
    qos->protocol.vendor_specific_entity = DDS_BOOLEAN_FALSE;
    qos->protocol.builtin_channel_endpoint = DDS_BOOLEAN_FALSE;
    return builtinAddIsolated(qos) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
