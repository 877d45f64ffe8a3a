#include "dds/qos/DataWriterQos.h"

#include "dds/qos/EntityQosCommon.h"

/*
 * The writer's XML form: the saved members in the order the element lists
 * them, which is not the record order. encapsulation, service,
 * publication_name and type_support have no element here (the entity name
 * is written by whoever names the writer).
 */

static void DDS_DataWriterQos_saveWriterDataLifecycle(const DDS_WriterDataLifecycleQosPolicy *self,
                                                      const DDS_WriterDataLifecycleQosPolicy *base,
                                                      QELXMLSaveContext *context)
{
    DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", self, base, context);
}

static void DDS_DataWriterQos_savePublishMode(const DDS_PublishModeQosPolicy *self,
                                              const DDS_PublishModeQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_PublishModeQosPolicy_save("publish_mode", self, base, context);
}

#define DDS_WRITER_SAVED(MEMBER, T, EQUALS, SAVE) DDS_ENTITY_QOS_SAVED(DDS_DataWriterQos, MEMBER, T, EQUALS, SAVE)
#define DDS_WRITER_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_DataWriterQos, MEMBER, T, EQUALS)

/* The elements in order, then the members that are only compared. */
static const DDS_EntityQosSavedMember DDS_DataWriterQos_g_savedMembers[] = {
    DDS_WRITER_SAVED(durability, DDS_DurabilityQosPolicy, DDS_DurabilityQosPolicy_equals, DDS_DurabilityQosPolicy_save),
    DDS_WRITER_SAVED(durability_service, DDS_DurabilityServiceQosPolicy, DDS_DurabilityServiceQosPolicy_equals,
                     DDS_DurabilityServiceQosPolicy_save),
    DDS_WRITER_SAVED(deadline, DDS_DeadlineQosPolicy, DDS_DeadlineQosPolicy_equals, DDS_DeadlineQosPolicy_save),
    DDS_WRITER_SAVED(latency_budget, DDS_LatencyBudgetQosPolicy, DDS_LatencyBudgetQosPolicy_equals,
                     DDS_LatencyBudgetQosPolicy_save),
    DDS_WRITER_SAVED(liveliness, DDS_LivelinessQosPolicy, DDS_LivelinessQosPolicy_equals, DDS_LivelinessQosPolicy_save),
    DDS_WRITER_SAVED(reliability, DDS_ReliabilityQosPolicy, DDS_ReliabilityQosPolicy_equals,
                     DDS_ReliabilityQosPolicy_save),
    DDS_WRITER_SAVED(destination_order, DDS_DestinationOrderQosPolicy, DDS_DestinationOrderQosPolicy_equals,
                     DDS_DestinationOrderQosPolicy_save),
    DDS_WRITER_SAVED(history, DDS_HistoryQosPolicy, DDS_HistoryQosPolicy_equals, DDS_HistoryQosPolicy_save),
    DDS_WRITER_SAVED(resource_limits, DDS_ResourceLimitsQosPolicy, DDS_ResourceLimitsQosPolicy_equals,
                     DDS_ResourceLimitsQosPolicy_save),
    DDS_WRITER_SAVED(transport_priority, DDS_TransportPriorityQosPolicy, DDS_TransportPriorityQosPolicy_equals,
                     DDS_TransportPriorityQosPolicy_save),
    DDS_WRITER_SAVED(lifespan, DDS_LifespanQosPolicy, DDS_LifespanQosPolicy_equals, DDS_LifespanQosPolicy_save),
    DDS_WRITER_SAVED(user_data, DDS_UserDataQosPolicy, DDS_TopicDataQosPolicy_equals, DDS_UserDataQosPolicy_save),
    DDS_WRITER_SAVED(ownership, DDS_OwnershipQosPolicy, DDS_OwnershipQosPolicy_equals, DDS_OwnershipQosPolicy_save),
    DDS_WRITER_SAVED(ownership_strength, DDS_OwnershipStrengthQosPolicy, DDS_OwnershipStrengthQosPolicy_equals,
                     DDS_OwnershipStrengthQosPolicy_save),
    DDS_WRITER_SAVED(writer_data_lifecycle, DDS_WriterDataLifecycleQosPolicy, DDS_WriterDataLifecycleQosPolicy_equals,
                     DDS_DataWriterQos_saveWriterDataLifecycle),
    DDS_WRITER_SAVED(writer_resource_limits, DDS_DataWriterResourceLimitsQosPolicy,
                     DDS_DataWriterResourceLimitsQosPolicy_equals, DDS_DataWriterResourceLimitsQosPolicy_save),
    DDS_WRITER_SAVED(protocol, DDS_DataWriterProtocolQosPolicy, DDS_DataWriterProtocolQosPolicy_equals,
                     DDS_DataWriterProtocolQosPolicy_save),
    DDS_WRITER_SAVED(transport_selection, DDS_TransportSelectionQosPolicy, DDS_TransportSelectionQosPolicy_equals,
                     DDS_TransportSelectionQosPolicy_save),
    DDS_WRITER_SAVED(unicast, DDS_TransportUnicastQosPolicy, DDS_TransportUnicastQosPolicy_equals,
                     DDS_EntityQos_save_unicastI),
    DDS_WRITER_SAVED(publish_mode, DDS_PublishModeQosPolicy, DDS_PublishModeQosPolicy_equals,
                     DDS_DataWriterQos_savePublishMode),
    DDS_WRITER_SAVED(property, DDS_PropertyQosPolicy, DDS_EntityQos_property_equalsI, DDS_PropertyQosPolicy_save),
    DDS_WRITER_SAVED(data_tags, DDS_DataTags, DDS_DataTags_equals, DDS_DataTags_save),
    DDS_WRITER_SAVED(batch, DDS_BatchQosPolicy, DDS_BatchQosPolicy_equals, DDS_BatchQosPolicy_save),
    DDS_WRITER_SAVED(multi_channel, DDS_MultiChannelQosPolicy, DDS_MultiChannelQosPolicy_equals,
                     DDS_MultiChannelQosPolicy_save),
    DDS_WRITER_SAVED(availability, DDS_AvailabilityQosPolicy, DDS_AvailabilityQosPolicy_equals,
                     DDS_AvailabilityQosPolicy_save),
    DDS_WRITER_SAVED(topic_query_dispatch, DDS_TopicQueryDispatchQosPolicy, DDS_TopicQueryDispatchQosPolicy_equals,
                     DDS_TopicQueryDispatchQosPolicy_save),
    DDS_WRITER_SAVED(representation, DDS_DataRepresentationQosPolicy, DDS_DataRepresentationQosPolicy_equals,
                     DDS_DataRepresentationQosPolicy_save),
    DDS_WRITER_SAVED(transfer_mode, DDS_DataWriterTransferModeQosPolicy, DDS_DataWriterTransferModeQosPolicy_equals,
                     DDS_DataWriterTransferModeQosPolicy_save),
    DDS_WRITER_COMPARED(service, DDS_ServiceQosPolicy, DDS_ServiceQosPolicy_equals),
    DDS_WRITER_COMPARED(publication_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_equals),
    DDS_WRITER_COMPARED(type_support, DDS_TypeSupportQosPolicy, DDS_EntityQos_type_support_equalsI),
    DDS_WRITER_COMPARED(encapsulation, DDS_TransportEncapsulationQosPolicy, DDS_TransportEncapsulationQosPolicy_equals),
};

void DDS_DataWriterQos_save(const DDS_DataWriterQos *self, const DDS_DataWriterQos *base, QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_DataWriterQos_g_savedMembers,
                                DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_savedMembers), context);
}

DDS_Boolean DDS_DataWriterQos_equals(const DDS_DataWriterQos *left, const DDS_DataWriterQos *right)
{
    return DDS_EntityQos_equals_membersI(left, right, DDS_DataWriterQos_g_savedMembers,
                                         DDS_QOS_COUNT_OF(DDS_DataWriterQos_g_savedMembers));
}
