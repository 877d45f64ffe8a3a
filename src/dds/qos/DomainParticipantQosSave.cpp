#include "dds/qos/DomainParticipantQos.h"

#include "dds/qos/EntityQosCommon.h"

/*
 * The participant's XML form, in element order. multicast_mapping,
 * exclusive_area, service, user_object, protocol and type_support have no
 * element; the discovery element is also written when the context carries
 * extra initial peers, and the participant name comes last.
 */

static DDS_Boolean DDS_DomainParticipantQos_transportBuiltinEquals(const DDS_TransportBuiltinQosPolicy *left,
                                                                   const DDS_TransportBuiltinQosPolicy *right)
{
    return left->mask == right->mask ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_DomainParticipantQos_saveDefaultUnicast(const DDS_TransportUnicastQosPolicy *self,
                                                        const DDS_TransportUnicastQosPolicy *base,
                                                        QELXMLSaveContext *context)
{
    DDS_TransportUnicastQosPolicy_save("default_unicast", self, base, context);
}

static DDS_Boolean DDS_DomainParticipantQos_protocolEquals(const DDS_DomainParticipantProtocolQosPolicy *left,
                                                           const DDS_DomainParticipantProtocolQosPolicy *right)
{
    return left->vendor_specific_entity == right->vendor_specific_entity ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_DomainParticipantQos_saveParticipantName(const DDS_EntityNameQosPolicy *self,
                                                         const DDS_EntityNameQosPolicy *base,
                                                         QELXMLSaveContext *context)
{
    DDS_EntityNameQosPolicy_save("participant_name", self, base, context);
}

#define DDS_PARTICIPANT_SAVED(MEMBER, T, EQUALS, SAVE) \
    DDS_ENTITY_QOS_SAVED(DDS_DomainParticipantQos, MEMBER, T, EQUALS, SAVE)

#define DDS_PARTICIPANT_COMPARED(MEMBER, T, EQUALS) DDS_ENTITY_QOS_COMPARED(DDS_DomainParticipantQos, MEMBER, T, EQUALS)

/* Before discovery, and after it (then the members that are only compared). */
static const DDS_EntityQosSavedMember DDS_DomainParticipantQos_g_leadingMembers[] = {
    DDS_PARTICIPANT_SAVED(user_data, DDS_UserDataQosPolicy, DDS_TopicDataQosPolicy_equals, DDS_UserDataQosPolicy_save),
    DDS_PARTICIPANT_SAVED(entity_factory, DDS_EntityFactoryQosPolicy, DDS_EntityFactoryQosPolicy_equals,
                          DDS_EntityFactoryQosPolicy_save),
    DDS_PARTICIPANT_SAVED(wire_protocol, DDS_WireProtocolQosPolicy, DDS_WireProtocolQosPolicy_equals,
                          DDS_WireProtocolPolicy_save),
    DDS_PARTICIPANT_SAVED(transport_builtin, DDS_TransportBuiltinQosPolicy,
                          DDS_DomainParticipantQos_transportBuiltinEquals, DDS_TransportBuiltinQosPolicy_save),
    DDS_PARTICIPANT_SAVED(default_unicast, DDS_TransportUnicastQosPolicy, DDS_TransportUnicastQosPolicy_equals,
                          DDS_DomainParticipantQos_saveDefaultUnicast),
};

static const DDS_EntityQosSavedMember DDS_DomainParticipantQos_g_discoveryMember[] = {
    DDS_PARTICIPANT_SAVED(discovery, DDS_DiscoveryQosPolicy, DDS_DiscoveryQosPolicy_equals,
                          DDS_DiscoveryQosPolicy_save),
};

static const DDS_EntityQosSavedMember DDS_DomainParticipantQos_g_trailingMembers[] = {
    DDS_PARTICIPANT_SAVED(resource_limits, DDS_DomainParticipantResourceLimitsQosPolicy,
                          DDS_DomainParticipantResourceLimitsQosPolicy_equals,
                          DDS_DomainParticipantResourceLimitsQosPolicy_save),
    DDS_PARTICIPANT_SAVED(event, DDS_EventQosPolicy, DDS_EventQosPolicy_equals, DDS_EventQosPolicy_save),
    DDS_PARTICIPANT_SAVED(receiver_pool, DDS_ReceiverPoolQosPolicy, DDS_ReceiverPoolQosPolicy_equals,
                          DDS_ReceiverPoolQosPolicy_save),
    DDS_PARTICIPANT_SAVED(database, DDS_DatabaseQosPolicy, DDS_DatabaseQosPolicy_equals, DDS_DatabaseQosPolicy_save),
    DDS_PARTICIPANT_SAVED(discovery_config, DDS_DiscoveryConfigQosPolicy, DDS_DiscoveryConfigQosPolicy_equals,
                          DDS_DiscoveryConfigQosPolicy_save),
    DDS_PARTICIPANT_SAVED(property, DDS_PropertyQosPolicy, DDS_EntityQos_property_equalsI, DDS_PropertyQosPolicy_save),
    DDS_PARTICIPANT_SAVED(participant_name, DDS_EntityNameQosPolicy, DDS_EntityNameQosPolicy_equals,
                          DDS_DomainParticipantQos_saveParticipantName),
    DDS_PARTICIPANT_COMPARED(exclusive_area, DDS_ExclusiveAreaQosPolicy, DDS_ExclusiveAreaQosPolicy_equals),
    DDS_PARTICIPANT_COMPARED(service, DDS_ServiceQosPolicy, DDS_ServiceQosPolicy_equals),
    DDS_PARTICIPANT_COMPARED(protocol, DDS_DomainParticipantProtocolQosPolicy, DDS_DomainParticipantQos_protocolEquals),
    DDS_PARTICIPANT_COMPARED(type_support, DDS_TypeSupportQosPolicy, DDS_EntityQos_type_support_equalsI),
    DDS_PARTICIPANT_COMPARED(multicast_mapping, DDS_TransportMulticastMappingQosPolicy,
                             DDS_TransportMulticastMappingQosPolicy_equals),
};

void DDS_DomainParticipantQos_save(const DDS_DomainParticipantQos *self, const DDS_DomainParticipantQos *base,
                                   QELXMLSaveContext *context)
{
    DDS_EntityQos_save_membersI(self, base, DDS_DomainParticipantQos_g_leadingMembers,
                                DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_leadingMembers), context);
    const bool extraPeers = context->extraInitialPeers != nullptr &&
                            DDS_StringSeq_get_length(context->extraInitialPeers) > 0;
    if (!context->error && extraPeers) {
        DDS_DiscoveryQosPolicy_save(&self->discovery, base != nullptr ? &base->discovery : nullptr, context);
    } else {
        DDS_EntityQos_save_membersI(self, base, DDS_DomainParticipantQos_g_discoveryMember, 1u, context);
    }
    DDS_EntityQos_save_membersI(self, base, DDS_DomainParticipantQos_g_trailingMembers,
                                DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_trailingMembers), context);
}

DDS_Boolean DDS_DomainParticipantQos_equals(const DDS_DomainParticipantQos *left,
                                            const DDS_DomainParticipantQos *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_EntityQos_equals_membersI(left, right, DDS_DomainParticipantQos_g_leadingMembers,
                                         DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_leadingMembers)) &&
                   DDS_EntityQos_equals_membersI(left, right, DDS_DomainParticipantQos_g_discoveryMember, 1u) &&
                   DDS_EntityQos_equals_membersI(left, right, DDS_DomainParticipantQos_g_trailingMembers,
                                                 DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_trailingMembers))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
