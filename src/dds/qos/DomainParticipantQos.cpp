#include "dds/qos/DomainParticipantQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosOwnedMembers.h"

/* Initialisation, library defaults, release and deep copy of a participant's QoS. */

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const DDS_DomainParticipantQos DDS_DomainParticipantQos_g_initializer = DDS_DomainParticipantQos_INITIALIZER;

/* The members that own memory, in the order they are prepared and released. */
static const DDS_EntityQosOwnedMember DDS_DomainParticipantQos_g_ownedMembers[] = {
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, user_data, DDS_UserDataQosPolicy_initialize,
                         DDS_UserDataQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DomainParticipantQos, default_unicast, value,
                               DDS_TransportUnicastSettingsSeq_initialize, DDS_TransportUnicastQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, discovery, DDS_DiscoveryQosPolicy_initialize,
                         DDS_DiscoveryQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, event, DDS_EventQosPolicy_initialize, DDS_EventQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, receiver_pool, DDS_ReceiverPoolQosPolicy_initialize,
                         DDS_ReceiverPoolQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, database, DDS_DatabaseQosPolicy_initialize,
                         DDS_DatabaseQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, property, DDS_PropertyQosPolicy_initialize,
                         DDS_PropertyQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, participant_name, DDS_EntityNameQosPolicy_initialize,
                         DDS_EntityNameQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED_VALUE(DDS_DomainParticipantQos, multicast_mapping, value,
                               DDS_TransportMulticastMappingSeq_initialize,
                               DDS_TransportMulticastMappingQosPolicy_finalize),
    DDS_ENTITY_QOS_OWNED(DDS_DomainParticipantQos, discovery_config, DDS_DiscoveryConfigQosPolicy_initialize,
                         DDS_DiscoveryConfigQosPolicy_finalize),
};

DDS_ReturnCode_t DDS_DomainParticipantQos_initialize(DDS_DomainParticipantQos *self)
{
    return DDS_EntityQos_initialize_membersI(__func__, DDS_SUBMODULE_MASK_DOMAIN, self,
                                             &DDS_DomainParticipantQos_g_initializer, sizeof(DDS_DomainParticipantQos),
                                             DDS_DomainParticipantQos_g_ownedMembers,
                                             DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_ownedMembers));
}

DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(DDS_DomainParticipantQos *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_TopicDataQosPolicy_get_default(&self->user_data);
    self->entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
    DDS_WireProtocolQosPolicy_get_default(&self->wire_protocol);
    self->transport_builtin.mask = DDS_TRANSPORTBUILTIN_MASK_DEFAULT;
    DDS_Sequence_initializeI(&self->default_unicast.value);
    DDS_ReturnCode_t result = DDS_DiscoveryQosPolicy_get_default(&self->discovery);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    DDS_DomainParticipantResourceLimitsQosPolicy_get_default(&self->resource_limits);
    DDS_EventQosPolicy_get_default(&self->event);
    DDS_ReceiverPoolQosPolicy_get_default(&self->receiver_pool);
    DDS_DatabaseQosPolicy_get_default(&self->database);
    DDS_DiscoveryConfigQosPolicy_get_default(&self->discovery_config);
    DDS_UserObjectQosPolicy_get_default(&self->user_object);
    DDS_ExclusiveAreaQosPolicy_initialize(&self->exclusive_area);
    DDS_Sequence_initializeI(&self->property.value);
    DDS_EntityNameQosPolicy_initialize(&self->participant_name);
    DDS_TransportMulticastMappingSeq_initialize(&self->multicast_mapping.value);
    self->service.kind = DDS_NO_SERVICE_QOS;
    self->type_support.plugin_data = nullptr;
    self->type_support.cdr_padding_kind = DDS_AUTO_CDR_PADDING;
    DDS_DomainParticipantQos_add_system_propertiesI(&self->property);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantQos_finalize(DDS_DomainParticipantQos *self)
{
    return DDS_EntityQos_finalize_membersI(__func__, DDS_SUBMODULE_MASK_DOMAIN, self,
                                           DDS_DomainParticipantQos_g_ownedMembers,
                                           DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_ownedMembers));
}

const DDS_EntityQosOwnedMember *DDS_DomainParticipantQos_get_owned_membersI(size_t *count)
{
    *count = DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_ownedMembers);
    return DDS_DomainParticipantQos_g_ownedMembers;
}

DDS_ReturnCode_t DDS_DomainParticipantQos_copy(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in)
{
    if (out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (in == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantQos_copyI(out, in);
}

/* Every deep copy is checked: a participant made from a QoS that lost its peers or threads would run without them. */
static const DDS_EntityQosCopyStep DDS_DomainParticipantQos_g_copySteps[] = {
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, entity_factory, transport_builtin),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, default_unicast, DDS_TransportUnicastQosPolicy,
                        DDS_TransportUnicastQosPolicy_copy, "default_unicast"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, discovery, DDS_DiscoveryQosPolicy, DDS_DiscoveryQosPolicy_copy,
                        "discovery"),
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, resource_limits, resource_limits),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, event, DDS_EventQosPolicy, DDS_EventQosPolicy_copy, "event"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, receiver_pool, DDS_ReceiverPoolQosPolicy,
                        DDS_ReceiverPoolQosPolicy_copy, "receiver_pool"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, database, DDS_DatabaseQosPolicy, DDS_DatabaseQosPolicy_copy,
                        "database"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, discovery_config, DDS_DiscoveryConfigQosPolicy,
                        DDS_DiscoveryConfigQosPolicy_copy, "discovery_config"),
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, user_object, user_object),
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, exclusive_area, exclusive_area),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, participant_name, DDS_EntityNameQosPolicy,
                        DDS_EntityNameQosPolicy_copy, "participant_name"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, multicast_mapping, DDS_TransportMulticastMappingQosPolicy,
                        DDS_TransportMulticastMappingQosPolicy_copy, "multicast_mapping"),
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, service, service),
    DDS_ENTITY_QOS_PLAIN(DDS_DomainParticipantQos, protocol, protocol),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, user_data, DDS_UserDataQosPolicy, DDS_UserDataQosPolicy_copy,
                        "user_data"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, property, DDS_PropertyQosPolicy, DDS_PropertyQosPolicy_copy,
                        "property"),
    DDS_ENTITY_QOS_DEEP(DDS_DomainParticipantQos, type_support, DDS_TypeSupportQosPolicy, DDS_TypeSupportQosPolicy_copy,
                        "type_support"),
};

DDS_ReturnCode_t DDS_DomainParticipantQos_copyI(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in)
{
    return DDS_EntityQos_copy_stepsI(__func__, DDS_SUBMODULE_MASK_DOMAIN, out, in, DDS_DomainParticipantQos_g_copySteps,
                                     DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_copySteps));
}

DDS_ReturnCode_t DDS_DomainParticipantQos_copy_overI(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in,
                                                     const DDS_DomainParticipantQos *unchanged)
{
    /* Logs as the whole copy does. */
    return DDS_EntityQos_copy_steps_overI("DDS_DomainParticipantQos_copyI", DDS_SUBMODULE_MASK_DOMAIN, out, in,
                                          unchanged, DDS_DomainParticipantQos_g_copySteps,
                                          DDS_QOS_COUNT_OF(DDS_DomainParticipantQos_g_copySteps));
}
