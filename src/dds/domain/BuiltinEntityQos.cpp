#include "dds/domain/BuiltinEntityQos.h"

namespace {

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
