#include "dds/qos/DataReaderQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"
#include "dds/qos/TopicQos.h"

/* Initialisation, defaults, release and deep copy of a reader's QoS. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SUBSCRIPTION);

static const DDS_DataReaderQos DDS_DataReaderQos_g_initializer = DDS_DataReaderQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_DataReaderQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, user_data, DDS_UserDataQosPolicy_initialize,
                         DDS_UserDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataReaderQos, transport_selection, enabled_transports, DDS_StringSeq_initialize,
                               DDS_TransportSelectionQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataReaderQos, unicast, value, DDS_TransportUnicastSettingsSeq_initialize,
                               DDS_TransportUnicastQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, multicast, DDS_TransportMulticastQosPolicy_initialize,
                         DDS_TransportMulticastQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DataReaderQos, encapsulation, value,
                               DDS_TransportEncapsulationSettingsSeq_initialize,
                               DDS_TransportEncapsulationQosPolicy_finalize),
    DDS_ENTITY_QOS_FINALIZED(DDS_DataReaderQos, data_tags, DDS_DataTags_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, property, DDS_PropertyQosPolicy_initialize, DDS_PropertyQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, availability, DDS_AvailabilityQosPolicy_initialize,
                         DDS_AvailabilityQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, subscription_name, DDS_EntityNameQosPolicy_initialize,
                         DDS_EntityNameQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DataReaderQos, representation, DDS_DataRepresentationQosPolicy_initialize,
                         DDS_DataRepresentationQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_DataReaderQos_initialize(DDS_DataReaderQos *self)
{
    return DDS_EntityQos_initialize_membersI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, self,
                                             &DDS_DataReaderQos_g_initializer, sizeof(DDS_DataReaderQos),
                                             DDS_DataReaderQos_g_ownedMembers,
                                             DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_ownedMembers));
}

DDS_ReturnCode_t DDS_DataReaderQos_finalize(DDS_DataReaderQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, self,
                                           DDS_DataReaderQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_DataReaderQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_ownedMembers);
    return DDS_DataReaderQos_g_ownedMembers;
}

DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(DDS_DataReaderQos *self)
{
    const DDS_ReturnCode_t result = DDS_EntityQos_reset_membersI(
        __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, self, &DDS_DataReaderQos_g_initializer, sizeof(DDS_DataReaderQos),
        DDS_DataReaderQos_g_ownedMembers, DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_ownedMembers));
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    if (!DDS_DataRepresentationQosPolicy_set_auto_onlyI(&self->representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "reader default data representation");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

static const DDS_EntityQosCopyStep DDS_DataReaderQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, durability, resource_limits),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, ownership, reader_data_lifecycle),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, protocol, protocol),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, reader_resource_limits, reader_resource_limits),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, user_data, DDS_UserDataQosPolicy, DDS_UserDataQosPolicy_copy, "user_data"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, transport_selection, DDS_TransportSelectionQosPolicy,
                        DDS_TransportSelectionQosPolicy_copy, "transport_selection"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, unicast, DDS_TransportUnicastQosPolicy, DDS_TransportUnicastQosPolicy_copy,
                        "unicast"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, multicast, DDS_TransportMulticastQosPolicy,
                        DDS_TransportMulticastQosPolicy_copy, "multicast"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, encapsulation, DDS_TransportEncapsulationQosPolicy,
                        DDS_TransportEncapsulationQosPolicy_copy, "encapsulation"),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, type_support, type_support),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, property, DDS_PropertyQosPolicy, DDS_PropertyQosPolicy_copy, "property"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, data_tags, DDS_DataTags, DDS_DataTags_copy, "data tags"),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, service, service),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, availability, DDS_AvailabilityQosPolicy, DDS_AvailabilityQosPolicy_copy,
                        "availability"),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, subscription_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_copy,
                        "subscription_name"),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, transport_priority, transport_priority),
    DDS_ENTITY_QOS_PLAIN(DDS_DataReaderQos, type_consistency, type_consistency),
    DDS_ENTITY_QOS_DEEP(DDS_DataReaderQos, representation, DDS_DataRepresentationQosPolicy,
                        DDS_DataRepresentationQosPolicy_copy, "representation"),
};

DDS_ReturnCode_t DDS_DataReaderQos_copy(DDS_DataReaderQos *out, const DDS_DataReaderQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, out, in, DDS_DataReaderQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_copySteps));
}

DDS_ReturnCode_t DDS_DataReaderQos_copy_overI(DDS_DataReaderQos *out, const DDS_DataReaderQos *in,
                                              const DDS_DataReaderQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_DataReaderQos_copy", DDS_SUBMODULE_MASK_SUBSCRIPTION, out, in, unchanged,
                                          DDS_DataReaderQos_g_copySteps,
                                          DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_copySteps));
}

#define DDS_READER_FROM_TOPIC(MEMBER) DDS_ENTITY_QOS_TAKEN(DDS_TopicQos, DDS_DataReaderQos, MEMBER)

/* The topic-level policies a reader takes as they are. */
static const DDS_EntityQosTakenMember DDS_DataReaderQos_g_topicMembers[] = {
    DDS_READER_FROM_TOPIC(durability),         DDS_READER_FROM_TOPIC(deadline),
    DDS_READER_FROM_TOPIC(latency_budget),     DDS_READER_FROM_TOPIC(liveliness),
    DDS_READER_FROM_TOPIC(reliability),        DDS_READER_FROM_TOPIC(destination_order),
    DDS_READER_FROM_TOPIC(history),            DDS_READER_FROM_TOPIC(resource_limits),
    DDS_READER_FROM_TOPIC(ownership),          DDS_READER_FROM_TOPIC(transport_priority),
};

void DDS_DataReaderQos_copy_from_topic_qosI(DDS_DataReaderQos *self, const DDS_TopicQos *topicQos)
{
    DDS_EntityQos_take_membersI(self, topicQos, DDS_DataReaderQos_g_topicMembers,
                                DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_topicMembers));
    if (DDS_DataRepresentationQosPolicy_copy(&self->representation, &topicQos->representation) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "representation");
    }
}
