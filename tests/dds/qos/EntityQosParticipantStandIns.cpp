#include "dds/qos/EntityQosParticipantStandIns.h"

/* The entity QoS's participant services over the current stand-in limits. */

static const EntityQosLimitValues &limits()
{
    static const EntityQosLimitValues defaults;
    const EntityQosStandInLimits *current = EntityQosStandInLimits::current();
    return current != nullptr ? *current : defaults;
}

#define ENTITY_QOS_STAND_IN_LIMIT(NAME, FIELD) \
    DDS_Long NAME(DDS_DomainParticipant *) { return limits().FIELD; }

ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_writer_user_data_max_lengthI, writerUserDataMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_reader_user_data_max_lengthI, readerUserDataMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_topic_data_max_lengthI, topicDataMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_publisher_group_data_max_lengthI, publisherGroupDataMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_subscriber_group_data_max_lengthI, subscriberGroupDataMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_writer_property_list_max_lengthI, writerPropertyListMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_writer_property_string_max_lengthI, writerPropertyStringMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_reader_property_list_max_lengthI, readerPropertyListMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_reader_property_string_max_lengthI, readerPropertyStringMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI, writerDataTagListMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI, writerDataTagStringMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI, readerDataTagListMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI, readerDataTagStringMaxLength)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_max_endpoint_groupsI, maxEndpointGroups)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI,
                          maxEndpointGroupCumulativeCharacters)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_max_partitionsI, maxPartitions)
ENTITY_QOS_STAND_IN_LIMIT(DDS_DomainParticipant_get_max_partition_cumulative_charactersI,
                          maxPartitionCumulativeCharacters)

DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *, const DDS_TopicDescription *)
{
    return limits().flatDataTopic;
}

DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(DDS_DomainParticipant *,
                                                                        const DDS_TopicDescription *,
                                                                        DDS_UnsignedLong *mask)
{
    if (!limits().allowedRepresentationKnown) {
        return DDS_BOOLEAN_FALSE;
    }
    *mask = limits().allowedRepresentationMask;
    return DDS_BOOLEAN_TRUE;
}
