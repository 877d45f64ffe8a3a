#ifndef QEL_DDS_QOS_DOMAINPARTICIPANTQOS_H
#define QEL_DDS_QOS_DOMAINPARTICIPANTQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/InterParticipantProperty.h"
#include "dds/qos/LocatorPingProperty.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/ParticipantSystemProperties.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/ReceiverPool.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportBuiltin.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "dds/qos/TypeSupport.h"
#include "dds/qos/WireProtocol.h"
#include "osapi/Types.h"

/* Whether the participant is one of the vendor's own. */
struct DDS_DomainParticipantProtocolQosPolicy {
    DDS_Boolean vendor_specific_entity;
};

/* The QoS of a domain participant: what it announces, how it is reached and discovered, its resources and threads. */
struct DDS_DomainParticipantQos {
    DDS_UserDataQosPolicy user_data;
    DDS_EntityFactoryQosPolicy entity_factory;
    DDS_WireProtocolQosPolicy wire_protocol;
    DDS_TransportBuiltinQosPolicy transport_builtin;
    DDS_TransportUnicastQosPolicy default_unicast;
    DDS_DiscoveryQosPolicy discovery;
    DDS_DomainParticipantResourceLimitsQosPolicy resource_limits;
    DDS_EventQosPolicy event;
    DDS_ReceiverPoolQosPolicy receiver_pool;
    DDS_DatabaseQosPolicy database;
    DDS_DiscoveryConfigQosPolicy discovery_config;
    DDS_ExclusiveAreaQosPolicy exclusive_area;
    DDS_PropertyQosPolicy property;
    DDS_EntityNameQosPolicy participant_name;
    DDS_TransportMulticastMappingQosPolicy multicast_mapping;
    DDS_ServiceQosPolicy service;
    DDS_UserObjectQosPolicy user_object;
    DDS_DomainParticipantProtocolQosPolicy protocol;
    DDS_TypeSupportQosPolicy type_support;
};

/* The user-object settings start all zero here, unlike the policy's own default. */
#define DDS_DOMAIN_PARTICIPANT_QOS_USER_OBJECT_INITIAL {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}

#define DDS_DomainParticipantQos_INITIALIZER                            \
    {DDS_USER_DATA_QOS_POLICY_DEFAULT,                                  \
     DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT,                             \
     DDS_WIRE_PROTOCOL_QOS_POLICY_DEFAULT,                              \
     DDS_TRANSPORT_BUILTIN_QOS_POLICY_DEFAULT,                          \
     DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT,                          \
     DDS_DISCOVERY_QOS_POLICY_INITIALIZER,                              \
     DDS_DOMAIN_PARTICIPANT_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,         \
     DDS_EVENT_QOS_POLICY_INITIALIZER,                                  \
     DDS_RECEIVER_POOL_QOS_POLICY_INITIALIZER,                          \
     DDS_DATABASE_QOS_POLICY_INITIALIZER,                               \
     {}, /* discovery_config: zero until its initialize or default */  \
     DDS_EXCLUSIVE_AREA_QOS_POLICY_INITIALIZER,                         \
     DDS_PROPERTY_QOS_POLICY_DEFAULT,                                   \
     DDS_ENTITY_NAME_QOS_POLICY_DEFAULT,                                \
     DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT,                \
     {DDS_NO_SERVICE_QOS},                                              \
     DDS_DOMAIN_PARTICIPANT_QOS_USER_OBJECT_INITIAL,                    \
     {DDS_BOOLEAN_FALSE},                                               \
     DDS_TYPE_SUPPORT_QOS_POLICY_DEFAULT}

DDS_ReturnCode_t DDS_DomainParticipantQos_initialize(DDS_DomainParticipantQos *self);
/* The library defaults with the system-information properties; the record must hold empty lists. */
DDS_ReturnCode_t DDS_DomainParticipantQos_get_defaultI(DDS_DomainParticipantQos *self);
DDS_ReturnCode_t DDS_DomainParticipantQos_finalize(DDS_DomainParticipantQos *self);
DDS_ReturnCode_t DDS_DomainParticipantQos_copy(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_DomainParticipantQos_copy_overI(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in,
                                                     const DDS_DomainParticipantQos *unchanged);
DDS_ReturnCode_t DDS_DomainParticipantQos_copyI(DDS_DomainParticipantQos *out, const DDS_DomainParticipantQos *in);
/* Every saved policy equal, and the unsaved ones that have an equality. */
DDS_Boolean DDS_DomainParticipantQos_equals(const DDS_DomainParticipantQos *left,
                                            const DDS_DomainParticipantQos *right);
/* owner is passed through to the discovery-configuration check. */
QELBool DDS_DomainParticipantQos_is_consistentI(const DDS_DomainParticipantQos *self, DDS_DomainParticipant *owner);
/*
 * Conversions into the records of the layers below. Each returns 0 or the
 * first failing policy conversion's code, logged with "ERROR: Failed to set
 * %s\n".
 */
DDS_ReturnCode_t DDS_DomainParticipantQos_to_service_property(const DDS_DomainParticipantQos *self,
                                                              PRESPsServiceProperty *property);
void DDS_DomainParticipantQos_from_service_property(DDS_DomainParticipantQos *self,
                                                    const PRESPsServiceProperty *property);
DDS_ReturnCode_t DDS_DomainParticipantQos_to_simple_participant_discovery_property(
    const DDS_DomainParticipantQos *self, DISCSimpleParticipantDiscoveryPluginProperty *property,
    DDS_DomainParticipant *owner);
DDS_ReturnCode_t DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(
    const DDS_DomainParticipantQos *self, DISCSimpleEndpointDiscoveryPluginProperty *property,
    DDS_DomainParticipant *owner);

/*
 * The inter-participant (liveliness) channel: discovery's transport
 * priority and transports, then the resource limits, discovery
 * configuration and type support; every step runs, a failing one is logged.
 */
void DDS_DomainParticipantQos_to_liveliness_property(const DDS_DomainParticipantQos *self,
                                                     PRESInterParticipantProperty *property);
/* The locator-ping channel: only discovery's transport priority. */
void DDS_DomainParticipantQos_to_locator_ping_property(const DDS_DomainParticipantQos *self,
                                                       PRESLocatorPingChannelProperty *property);
/*
 * The discovery plug-in manager: the endpoint redundancy (the discovery
 * configuration's internal count), the remote entity tables and whether
 * endpoint discovery is enabled.
 */
void DDS_DomainParticipantQos_to_discovery_property(const DDS_DomainParticipantQos *self,
                                                    DISCPluginManagerProperty *property);

/*
 * Into the presentation participant's property: the policies in their
 * order, then the domain tag (the text of "dds.domain_participant.domain_tag"
 * in the converted property list, when not empty), the names (the QoS's own
 * texts, not copies), service, type support and the service plug-in and
 * user-unicast flags. The converted property list is a heap array the
 * caller frees with DDS_PropertySeq_free_presentation_sequenceI; policy
 * failures are not reported.
 */
void DDS_DomainParticipantQos_to_presentation_qosI(const DDS_DomainParticipantQos *self, PRESParticipantProperty *core);
/*
 * Back from the property: the type-support conversion's code, else
 * OUT_OF_RESOURCES when a member could not be copied.
 */
DDS_ReturnCode_t DDS_DomainParticipantQos_from_presentation_qosI(DDS_DomainParticipantQos *self,
                                                                 const PRESParticipantProperty *core);
/*
 * Gives the core QoS room for user data (the QoS's own buffer, grown), the
 * property list and the names (255 characters), in that order; 0 or the
 * first failing code. Cleanup releases the names, then the property room.
 */
DDS_ReturnCode_t DDS_DomainParticipantQos_setup_presentation_qosI(DDS_DomainParticipantQos *self,
                                                                  PRESParticipantProperty *core,
                                                                  DDS_Long userDataMaxLength,
                                                                  DDS_Long propertyListMaxLength,
                                                                  DDS_Long propertyStringMaxLength);
DDS_ReturnCode_t DDS_DomainParticipantQos_cleanup_presentation_qosI(PRESParticipantProperty *core);

/* Whether the property list asks for the service plug-in ("com.qel.serv.load_plugin"). */
DDS_Boolean DDS_DomainParticipantQos_has_load_plugin_propertyI(const DDS_DomainParticipantQos *self);
void DDS_DomainParticipantQos_save(const DDS_DomainParticipantQos *self, const DDS_DomainParticipantQos *base,
                                   QELXMLSaveContext *context);

#endif
