#include "dds/qos/DomainParticipantQos.h"

#include "dds/qos/EntityQosCommon.h"

/* Initialisation, library defaults, release and deep copy of a participant's QoS. */

#define DDSParticipantQos_logError(RECORD, ...) \
    DDSEntityQos_log(DDS_SUBMODULE_MASK_DOMAIN, QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)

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
        DDSParticipantQos_logError(DDS_LOG_BAD_PARAMETER_s, "self");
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

DDS_ReturnCode_t DDS_DomainParticipantQos_copy(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in)
{
    if (out == nullptr) {
        DDSParticipantQos_logError(DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (in == nullptr) {
        DDSParticipantQos_logError(DDS_LOG_BAD_PARAMETER_s, "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_DomainParticipantQos_copyI(out, in);
}

static DDS_Boolean DDS_DomainParticipantQos_copyTypeSupport(DDS_TypeSupportQosPolicy *out,
                                                            const DDS_TypeSupportQosPolicy *in)
{
    return DDS_TypeSupportQosPolicy_copy(out, in) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static DDS_Boolean DDS_DomainParticipantQos_copyMulticastMapping(DDS_TransportMulticastMappingQosPolicy *out,
                                                                 const DDS_TransportMulticastMappingQosPolicy *in)
{
    return DDS_TransportMulticastMappingQosPolicy_copy(out, in) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

#define DDS_PARTICIPANT_COPY_CHECKED(MEMBER, CALL)                                  \
    do {                                                                            \
        if (!(CALL)) {                                                              \
            DDSParticipantQos_logError(DDS_LOG_COPY_FAILURE_s, MEMBER);             \
            return DDS_RETCODE_ERROR;                                               \
        }                                                                           \
    } while (0)

DDS_ReturnCode_t DDS_DomainParticipantQos_copyI(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in)
{
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    out->entity_factory = in->entity_factory;
    out->wire_protocol = in->wire_protocol;
    out->transport_builtin = in->transport_builtin;
    /* These copies keep what they could; their results are not part of the participant's. */
    DDS_TransportUnicastQosPolicy_copy(&out->default_unicast, &in->default_unicast);
    DDS_DiscoveryQosPolicy_copy(&out->discovery, &in->discovery);
    out->resource_limits = in->resource_limits;
    DDS_EventQosPolicy_copy(&out->event, &in->event);
    DDS_ReceiverPoolQosPolicy_copy(&out->receiver_pool, &in->receiver_pool);
    DDS_DatabaseQosPolicy_copy(&out->database, &in->database);
    DDS_DiscoveryConfigQosPolicy_copy(&out->discovery_config, &in->discovery_config);
    out->user_object = in->user_object;
    out->exclusive_area = in->exclusive_area;
    DDS_PARTICIPANT_COPY_CHECKED(
        "participant_name", DDS_EntityNameQosPolicy_copy(&out->participant_name, &in->participant_name) != nullptr);
    DDS_PARTICIPANT_COPY_CHECKED("multicast_mapping", DDS_DomainParticipantQos_copyMulticastMapping(
                                                          &out->multicast_mapping, &in->multicast_mapping));
    out->service = in->service;
    out->protocol = in->protocol;
    DDS_PARTICIPANT_COPY_CHECKED("user_data", DDS_UserDataQosPolicy_copy(&out->user_data, &in->user_data) != nullptr);
    DDS_PARTICIPANT_COPY_CHECKED("property", DDS_PropertyQosPolicy_copy(&out->property, &in->property) != nullptr);
    DDS_PARTICIPANT_COPY_CHECKED("type_support",
                                 DDS_DomainParticipantQos_copyTypeSupport(&out->type_support, &in->type_support));
    return DDS_RETCODE_OK;
}
