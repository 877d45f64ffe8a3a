#include "dds/qos/DataReaderQos.h"

#include "dds/qos/EntityQosCommon.h"

/*
 * The reader's XML form, in element order. type_consistency, encapsulation,
 * service, subscription_name and type_support have no element here.
 */

static void DDS_DataReaderQos_saveMulticast(const DDS_TransportMulticastQosPolicy *self,
                                            const DDS_TransportMulticastQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_TransportMulticastQosPolicy_save("multicast", self, base, context);
}

#define DDS_READER_SAVED(MEMBER, T, EQUALS, SAVE) DDS_ENTITY_QOS_SAVED(DDS_DataReaderQos, MEMBER, T, EQUALS, SAVE)
#define DDS_READER_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_DataReaderQos, MEMBER, T, EQUALS)

/* The elements in order, then the members that are only compared. */
static const DDS_EntityQosSavedMember DDS_DataReaderQos_g_savedMembers[] = {
    DDS_READER_SAVED(durability, DDS_DurabilityQosPolicy, DDS_DurabilityQosPolicy_equals, DDS_DurabilityQosPolicy_save),
    DDS_READER_SAVED(deadline, DDS_DeadlineQosPolicy, DDS_DeadlineQosPolicy_equals, DDS_DeadlineQosPolicy_save),
    DDS_READER_SAVED(latency_budget, DDS_LatencyBudgetQosPolicy, DDS_LatencyBudgetQosPolicy_equals,
                     DDS_LatencyBudgetQosPolicy_save),
    DDS_READER_SAVED(liveliness, DDS_LivelinessQosPolicy, DDS_LivelinessQosPolicy_equals, DDS_LivelinessQosPolicy_save),
    DDS_READER_SAVED(reliability, DDS_ReliabilityQosPolicy, DDS_ReliabilityQosPolicy_equals,
                     DDS_ReliabilityQosPolicy_save),
    DDS_READER_SAVED(destination_order, DDS_DestinationOrderQosPolicy, DDS_DestinationOrderQosPolicy_equals,
                     DDS_DestinationOrderQosPolicy_save),
    DDS_READER_SAVED(history, DDS_HistoryQosPolicy, DDS_HistoryQosPolicy_equals, DDS_HistoryQosPolicy_save),
    DDS_READER_SAVED(resource_limits, DDS_ResourceLimitsQosPolicy, DDS_ResourceLimitsQosPolicy_equals,
                     DDS_ResourceLimitsQosPolicy_save),
    DDS_READER_SAVED(user_data, DDS_UserDataQosPolicy, DDS_TopicDataQosPolicy_equals, DDS_UserDataQosPolicy_save),
    DDS_READER_SAVED(ownership, DDS_OwnershipQosPolicy, DDS_OwnershipQosPolicy_equals, DDS_OwnershipQosPolicy_save),
    DDS_READER_SAVED(time_based_filter, DDS_TimeBasedFilterQosPolicy, DDS_TimeBasedFilterQosPolicy_equals,
                     DDS_TimeBasedFilterQosPolicy_save),
    DDS_READER_SAVED(reader_data_lifecycle, DDS_ReaderDataLifecycleQosPolicy, DDS_ReaderDataLifecycleQosPolicy_equals,
                     DDS_ReaderDataLifecycleQosPolicy_save),
    DDS_READER_SAVED(reader_resource_limits, DDS_DataReaderResourceLimitsQosPolicy,
                     DDS_DataReaderResourceLimitsQosPolicy_equals, DDS_DataReaderResourceLimitsQosPolicy_save),
    DDS_READER_SAVED(protocol, DDS_DataReaderProtocolQosPolicy, DDS_DataReaderProtocolQosPolicy_equals,
                     DDS_DataReaderProtocolQosPolicy_save),
    DDS_READER_SAVED(transport_selection, DDS_TransportSelectionQosPolicy, DDS_TransportSelectionQosPolicy_equals,
                     DDS_TransportSelectionQosPolicy_save),
    DDS_READER_SAVED(unicast, DDS_TransportUnicastQosPolicy, DDS_TransportUnicastQosPolicy_equals,
                     DDS_EntityQos_save_unicastI),
    DDS_READER_SAVED(multicast, DDS_TransportMulticastQosPolicy, DDS_TransportMulticastQosPolicy_is_equalI,
                     DDS_DataReaderQos_saveMulticast),
    DDS_READER_SAVED(property, DDS_PropertyQosPolicy, DDS_EntityQos_property_equalsI, DDS_PropertyQosPolicy_save),
    DDS_READER_SAVED(data_tags, DDS_DataTags, DDS_DataTags_equals, DDS_DataTags_save),
    DDS_READER_SAVED(availability, DDS_AvailabilityQosPolicy, DDS_AvailabilityQosPolicy_equals,
                     DDS_AvailabilityQosPolicy_save),
    DDS_READER_SAVED(transport_priority, DDS_TransportPriorityQosPolicy, DDS_TransportPriorityQosPolicy_equals,
                     DDS_TransportPriorityQosPolicy_save),
    DDS_READER_SAVED(representation, DDS_DataRepresentationQosPolicy, DDS_DataRepresentationQosPolicy_equals,
                     DDS_DataRepresentationQosPolicy_save),
    DDS_READER_COMPARED(type_consistency, DDS_TypeConsistencyEnforcementQosPolicy,
                        DDS_TypeConsistencyEnforcementQosPolicy_equals),
    DDS_READER_COMPARED(service, DDS_ServiceQosPolicy, DDS_ServiceQosPolicy_equals),
    DDS_READER_COMPARED(subscription_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_equals),
    DDS_READER_COMPARED(type_support, DDS_TypeSupportQosPolicy, DDS_EntityQos_type_support_equalsI),
    DDS_READER_COMPARED(encapsulation, DDS_TransportEncapsulationQosPolicy, DDS_TransportEncapsulationQosPolicy_equals),
};

void DDS_DataReaderQos_save(const DDS_DataReaderQos *self, const DDS_DataReaderQos *base, QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_DataReaderQos_g_savedMembers,
                                DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_savedMembers), context);
}

DDS_Boolean DDS_DataReaderQos_equals(const DDS_DataReaderQos *left, const DDS_DataReaderQos *right)
{
    return DDS_EntityQos_equals_membersI(left, right, DDS_DataReaderQos_g_savedMembers,
                                         DDS_QOS_COUNT_OF(DDS_DataReaderQos_g_savedMembers));
}
