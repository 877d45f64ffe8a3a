#include "dds/qos/DomainParticipantQos.h"

#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/ParticipantProperty.h"

/* The participant's QoS to and from the presentation participant's property. */

static const char DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY[] = "dds.domain_participant.domain_tag";

void DDS_DomainParticipantQos_to_presentation_qosI(const DDS_DomainParticipantQos *self, PRESParticipantProperty *core)
{
    PRESParticipantQos *coreQos = &core->qos;
    DDS_GroupDataQosPolicy_to_presentation_qos_policy(&self->user_data, &coreQos->userData);
    coreQos->autoenableCreatedEntities = self->entity_factory.autoenable_created_entities ? 1 : 0;
    DDS_WireProtocolQosPolicy_to_presentation_qos_policy(&self->wire_protocol, coreQos);
    DDS_DomainParticipantResourceLimitsQosPolicy_to_presentation_qos_policy(&self->resource_limits,
                                                                            &core->resourceLimits);
    DDS_EventQosPolicy_to_presentation_qos_policy(&self->event, coreQos);
    DDS_ReceiverPoolQosPolicy_to_presentation_qos_policy(&self->receiver_pool, coreQos);
    DDS_DatabaseQosPolicy_to_presentation_qos_policy(&self->database, coreQos);
    DDS_DiscoveryConfigQosPolicy_to_presentation_qos_policy(&self->discovery_config, coreQos);
    /* What the purge kind asks for: a remote participant whose lease ran out goes, with its endpoints. Without the
       check it stays, unregistered, and its endpoints stay matched. */
    core->remoteParticipantLivelinessCheck = coreQos->purgeByLiveliness;
    DDS_UserObjectQosPolicy_to_presentation_qos_policy(&self->user_object, coreQos);
    /* The property conversion takes the list as writable; it does not change it. */
    DDS_PropertyQosPolicy_to_presentation_qos_policy(const_cast<DDS_PropertyQosPolicy *>(&self->property),
                                                     &coreQos->property);

    const char *domainTag =
        PRESPropertyQosPolicy_getValue(&coreQos->property, DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY);
    if (domainTag != nullptr && domainTag[0] != '\0') {
        coreQos->domainTag = domainTag;
    }
    coreQos->participantName.name = self->participant_name.name;
    coreQos->participantName.role_name = self->participant_name.role_name;
    DDS_ServiceQosPolicy_to_presentation_service_kind(self->service.kind, &coreQos->serviceKind);
    DDS_TypeSupportQosPolicy_to_presentation_qos_policy(&self->type_support, &coreQos->typeSupport);
    coreQos->loadServicePlugin = DDS_DomainParticipantQos_has_load_plugin_propertyI(self) ? 1 : 0;
    coreQos->userUnicast = (self->wire_protocol.rtps_reserved_port_mask & DDS_RTPS_RESERVED_PORT_USER_UNICAST) == 0 ? 1 : 0;
}

DDS_ReturnCode_t DDS_DomainParticipantQos_from_presentation_qosI(DDS_DomainParticipantQos *self,
                                                                 const PRESParticipantProperty *core)
{
    const PRESParticipantQos *coreQos = &core->qos;
    /* The members copied onto the heap: the others cannot fail, and are converted whatever these give. */
    const bool userDataCopied =
        DDS_GroupDataQosPolicy_from_presentation_qos_policy(&self->user_data, &coreQos->userData) == 0;
    self->entity_factory.autoenable_created_entities = coreQos->autoenableCreatedEntities ? DDS_BOOLEAN_TRUE
                                                                                          : DDS_BOOLEAN_FALSE;
    DDS_WireProtocolQosPolicy_from_presentation_qos_policy(&self->wire_protocol, coreQos);
    DDS_DomainParticipantResourceLimitsQosPolicy_from_presentation_qos_policy(&self->resource_limits,
                                                                              &core->resourceLimits);
    DDS_EventQosPolicy_from_presentation_qos_policy(&self->event, coreQos);
    DDS_ReceiverPoolQosPolicy_from_presentation_qos_policy(&self->receiver_pool, coreQos);
    DDS_DatabaseQosPolicy_from_presentation_qos_policy(&self->database, coreQos);
    DDS_DiscoveryConfigQosPolicy_from_presentation_qos_policy(&self->discovery_config, coreQos);
    DDS_UserObjectQosPolicy_from_presentation_qos_policy(&self->user_object, coreQos);
    const bool propertiesCopied =
        DDS_PropertyQosPolicy_from_presentation_qos_policy(&self->property, &coreQos->property) == DDS_RETCODE_OK;
    const bool namesCopied = DDS_EntityNameQosPolicy_from_participant_property(&self->participant_name, core);
    DDS_ServiceQosPolicy_from_presentation_service_kind(&self->service.kind, coreQos->serviceKind);
    const DDS_ReturnCode_t result =
        DDS_TypeSupportQosPolicy_from_presentation_qos_policy(&self->type_support, &coreQos->typeSupport);
    return result != DDS_RETCODE_OK                            ? result
           : userDataCopied && propertiesCopied && namesCopied ? DDS_RETCODE_OK
                                                               : DDS_RETCODE_OUT_OF_RESOURCES;
}

DDS_ReturnCode_t DDS_DomainParticipantQos_setup_presentation_qosI(DDS_DomainParticipantQos *self,
                                                                  PRESParticipantProperty *core,
                                                                  DDS_Long userDataMaxLength,
                                                                  DDS_Long propertyListMaxLength,
                                                                  DDS_Long propertyStringMaxLength)
{
    DDS_ReturnCode_t result = (DDS_ReturnCode_t)DDS_UserDataQosPolicy_setup_presentation_policyI(
        &self->user_data, &core->qos.userData, userDataMaxLength);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    result = DDS_PropertyQosPolicy_setup_presentation_policyI(&core->qos.property, propertyListMaxLength,
                                                              propertyStringMaxLength);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return (DDS_ReturnCode_t)DDS_EntityNameQosPolicy_setup_presentation_policyI(
        &self->participant_name, &core->qos.participantName, DDS_ENTITY_QOS_CORE_NAME_LENGTH);
}

DDS_ReturnCode_t DDS_DomainParticipantQos_cleanup_presentation_qosI(PRESParticipantProperty *core)
{
    DDS_ReturnCode_t result =
        (DDS_ReturnCode_t)DDS_EntityNameQosPolicy_cleanup_presentation_policyI(&core->qos.participantName);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_PropertyQosPolicy_cleanup_presentation_policyI(&core->qos.property);
}
