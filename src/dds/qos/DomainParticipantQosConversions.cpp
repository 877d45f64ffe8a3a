#include "dds/qos/DomainParticipantQos.h"

#include "dds/qos/EntityQosCommon.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* What the participant level decides when its QoS is handed to the layers below. */

static const char DDS_DOMAIN_PARTICIPANT_LOAD_PLUGIN_PROPERTY[] = "com.qel.serv.load_plugin";

DDS_Boolean DDS_DomainParticipantQos_has_load_plugin_propertyI(const DDS_DomainParticipantQos *self)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&self->property),
                                                       DDS_DOMAIN_PARTICIPANT_LOAD_PLUGIN_PROPERTY) != nullptr
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

#define DDS_PARTICIPANT_QOS_STEP(LABEL, CALL) \
    DDS_ENTITY_QOS_STEP(__func__, DDS_SUBMODULE_MASK_DOMAIN, DDS_LOG_SET_FAILURE_s, LABEL, CALL)

/* Properties that tune how endpoints announce their type objects. */
static const char DDS_ENDPOINT_TYPE_OBJECT_LB_THRESHOLD_PROPERTY[] =
    "dds.participant.discovery_config.endpoint_type_object_lb_serialization_threshold";
static const char DDS_ENDPOINT_TYPE_OBJECT_LB_ALGORITHM_PROPERTY[] =
    "dds.participant.discovery_config.endpoint_type_object_lb_serialization_algorithm";

DDS_ReturnCode_t DDS_DomainParticipantQos_to_service_property(const DDS_DomainParticipantQos *self,
                                                              PRESPsServiceProperty *property)
{
    DDS_PARTICIPANT_QOS_STEP("resource_limits", DDS_DomainParticipantResourceLimitsQosPolicy_to_service_property(
                                                    &self->resource_limits, property));
    DDS_DiscoveryConfigQosPolicy_to_service_property(&self->discovery_config, property);
    DDS_UserObjectQosPolicy_to_service_property(&self->user_object, property);
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantQos_from_service_property(DDS_DomainParticipantQos *self,
                                                    const PRESPsServiceProperty *property)
{
    DDS_DomainParticipantResourceLimitsQosPolicy_from_service_property(&self->resource_limits, property);
    DDS_DiscoveryConfigQosPolicy_from_service_property(&self->discovery_config, property);
    DDS_UserObjectQosPolicy_from_service_property(&self->user_object, property);
}

DDS_ReturnCode_t DDS_DomainParticipantQos_to_simple_participant_discovery_property(
    const DDS_DomainParticipantQos *self, DISCSimpleParticipantDiscoveryPluginProperty *property,
    DDS_DomainParticipant *owner)
{
    DDS_PARTICIPANT_QOS_STEP("discovery QoS", DDS_DiscoveryQosPolicy_to_spdp_property(&self->discovery, property));
    DDS_PARTICIPANT_QOS_STEP("discoveryConfig QoS",
                             DDS_DiscoveryConfigQosPolicy_to_spdp_property(&self->discovery_config, property,
                                                                           &self->property, owner));
    DDS_PARTICIPANT_QOS_STEP("resource limits QoS",
                             DDS_DomainParticipantResourceLimitsQosPolicy_to_spdp_property(&self->resource_limits,
                                                                                           property));
    DDS_PARTICIPANT_QOS_STEP("type support QoS",
                             DDS_TypeSupportQosPolicy_to_spdp_property(&self->type_support,
                                                                       &property->cdrPaddingKind));
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(
    const DDS_DomainParticipantQos *self, DISCSimpleEndpointDiscoveryPluginProperty *property,
    DDS_DomainParticipant *owner)
{
    DDS_PARTICIPANT_QOS_STEP("discovery QoS", DDS_DiscoveryQosPolicy_to_sedp_property(&self->discovery, property));
    DDS_PARTICIPANT_QOS_STEP("discoveryConfig QoS",
                             DDS_DiscoveryConfigQosPolicy_to_sedp_property(&self->discovery_config, property, owner));
    DDS_PARTICIPANT_QOS_STEP("resource limits QoS",
                             DDS_DomainParticipantResourceLimitsQosPolicy_to_sedp_property(&self->resource_limits,
                                                                                           property));
    DDS_PARTICIPANT_QOS_STEP("typeSupport QoS",
                             DDS_TypeSupportQosPolicy_to_sedp_property(&self->type_support,
                                                                       &property->cdrPaddingKind));
    DDS_PropertyQosPolicy *properties = const_cast<DDS_PropertyQosPolicy *>(&self->property);
    DDS_Long threshold = 0;
    if (DDS_PropertyQosPolicyHelper_lookup_long_property(properties, &threshold,
                                                         DDS_ENDPOINT_TYPE_OBJECT_LB_THRESHOLD_PROPERTY)) {
        property->typeObjectLbSerializationThreshold = threshold;
    }
    DDS_Long algorithm = -1;
    if (!DDS_PropertyQosPolicyHelper_lookup_long_property(properties, &algorithm,
                                                          DDS_ENDPOINT_TYPE_OBJECT_LB_ALGORITHM_PROPERTY)) {
        algorithm = -1;
    }
    property->typeObjectLbSerializationAlgorithm = algorithm;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantQos_to_liveliness_property(const DDS_DomainParticipantQos *self,
                                                     PRESInterParticipantProperty *property)
{
    property->transportPriority = self->discovery.metatraffic_transport_priority;
    if (DDS_TransportSelectionQosPolicy_AliasList_from_StringSeq(property->transportAliasList,
                                                                 &self->discovery.enabled_transports) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "transport alias list");
    }
    /* Each part of the channel is set up even when an earlier one could not be. */
    if (DDS_DomainParticipantResourceLimitsQosPolicy_to_liveliness_property(&self->resource_limits, property) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "liveliness QoS");
    }
    if (DDS_DiscoveryConfigQosPolicy_to_liveliness_property(&self->discovery_config, property) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "discoveryConfig QoS");
    }
    if (DDS_TypeSupportQosPolicy_to_liveliness_property(&self->type_support, &property->cdrPaddingKind) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "typeSupport QoS");
    }
}

void DDS_DomainParticipantQos_to_locator_ping_property(const DDS_DomainParticipantQos *self,
                                                       PRESLocatorPingChannelProperty *property)
{
    property->transportPriority = self->discovery.metatraffic_transport_priority;
}

void DDS_DomainParticipantQos_to_discovery_property(const DDS_DomainParticipantQos *self,
                                                    DISCPluginManagerProperty *property)
{
    property->desiredEndpointRedundancy = self->discovery_config.internal_count;
    DDS_DomainParticipantResourceLimitsQosPolicy_to_discovery_manager_property(&self->resource_limits, property);
    property->endpointDiscoveryEnabled = self->discovery.enable_endpoint_discovery ? 1 : 0;
}
