#ifndef QEL_DDS_QOS_DATAREADERQOS_H
#define QEL_DDS_QOS_DATAREADERQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityQosBuiltinEndpoint.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "osapi/Types.h"

/* The complete QoS of a data reader: its policies by value, each owning its own memory. */
struct DDS_DataReaderQos {
    DDS_DurabilityQosPolicy durability;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_TimeBasedFilterQosPolicy time_based_filter;
    DDS_ReaderDataLifecycleQosPolicy reader_data_lifecycle;
    DDS_DataRepresentationQosPolicy representation;
    DDS_TypeConsistencyEnforcementQosPolicy type_consistency;
    DDS_DataTagQosPolicy data_tags;
    DDS_DataReaderResourceLimitsQosPolicy reader_resource_limits;
    DDS_DataReaderProtocolQosPolicy protocol;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportMulticastQosPolicy multicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_PropertyQosPolicy property;
    DDS_ServiceQosPolicy service;
    DDS_AvailabilityQosPolicy availability;
    DDS_EntityNameQosPolicy subscription_name;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_TypeSupportQosPolicy type_support;
};

#define DDS_DataReaderQos_INITIALIZER                                                                  \
    {DDS_DURABILITY_QOS_POLICY_DEFAULT,                                                                \
     {DDS_DURATION_INFINITE},                                                                          \
     {DDS_DURATION_ZERO},                                                                              \
     DDS_LIVELINESS_QOS_POLICY_DEFAULT,                                                                \
     DDS_RELIABILITY_QOS_POLICY_DEFAULT,                                                               \
     DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT,                                                         \
     DDS_HISTORY_QOS_POLICY_DEFAULT,                                                                   \
     DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,                                                           \
     DDS_USER_DATA_QOS_POLICY_DEFAULT,                                                                 \
     DDS_OWNERSHIP_QOS_POLICY_DEFAULT,                                                                 \
     DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT,                                                         \
     {DDS_DURATION_INFINITE, DDS_DURATION_INFINITE, DDS_DURATION_INFINITE},                            \
     DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT,                                                       \
     {DDS_AUTO_TYPE_COERCION, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, \
      DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE},                                                           \
     DDS_DATA_TAG_QOS_POLICY_DEFAULT,                                                                  \
     DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,                                               \
     DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT,                                                      \
     DDS_TRANSPORT_SELECTION_QOS_POLICY_DEFAULT,                                                       \
     DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT,                                                         \
     DDS_TRANSPORT_MULTICAST_QOS_POLICY_DEFAULT,                                                       \
     DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT,                                                   \
     DDS_PROPERTY_QOS_POLICY_DEFAULT,                                                                  \
     {DDS_NO_SERVICE_QOS},                                                                             \
     DDS_AVAILABILITY_QOS_POLICY_DEFAULT,                                                              \
     DDS_ENTITY_NAME_QOS_POLICY_DEFAULT,                                                               \
     {0},                                                                                              \
     DDS_TYPE_SUPPORT_QOS_POLICY_DEFAULT}

struct DDS_TopicQos;
struct PRESPsReaderQos;
struct DDS_EntityQosPresentationCapacity;

DDS_ReturnCode_t DDS_DataReaderQos_initialize(DDS_DataReaderQos *self);
DDS_ReturnCode_t DDS_DataReaderQos_get_defaultI(DDS_DataReaderQos *self);
DDS_ReturnCode_t DDS_DataReaderQos_finalize(DDS_DataReaderQos *self);
DDS_ReturnCode_t DDS_DataReaderQos_copy(DDS_DataReaderQos *out, const DDS_DataReaderQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_DataReaderQos_copy_overI(DDS_DataReaderQos *out, const DDS_DataReaderQos *in,
                                              const DDS_DataReaderQos *unchanged);
/* Every member equal by its policy's equality. */
DDS_Boolean DDS_DataReaderQos_equals(const DDS_DataReaderQos *left, const DDS_DataReaderQos *right);
/* The rules of a reader's QoS in their fixed order; participant and topic may be null. */
QELBool DDS_DataReaderQos_is_consistentI(const DDS_DataReaderQos *self, DDS_DomainParticipant *participant,
                                         const DDS_TopicDescription *topic);
/* Takes the topic-level policies; unlike a writer, a reader keeps every representation. */
void DDS_DataReaderQos_copy_from_topic_qosI(DDS_DataReaderQos *self, const DDS_TopicQos *topicQos);
/*
 * Pieces of the conversion to the presentation layer's reader QoS that need
 * no core record. An isolated reader has the property
 * "dds.data_reader.is_isolated" set to true, yes or 1 in any case.
 */
QELBool DDS_DataReaderQos_is_isolatedI(const DDS_DataReaderQos *self);
/*
 * The multicast policy the reader's locators are made from, in scratch (an
 * initialized policy the caller owns): the reader's own, unless its first
 * setting asks for an automatic address ("AUTOMATIC", or the empty text with
 * automatic multicast); then one setting with that setting's port and the
 * address mapping (the participant's multicast mapping) picks for the topic.
 * A mapping failure empties scratch and gives its code.
 */
DDS_Boolean DDS_DataReaderQos_asks_for_mapped_multicastI(const DDS_TransportMulticastQosPolicy *multicast);
DDS_ReturnCode_t DDS_DataReaderQos_get_presentation_multicastI(const DDS_DataReaderQos *self,
                                                               DDS_TransportMulticastQosPolicy *scratch,
                                                               const DDS_TransportMulticastMappingQosPolicy *mapping,
                                                               const char *topicName);
/*
 * Whether the endpoint with entityId is a builtin one as the QoS's protocol
 * marks it; a refusal is logged. *peerEntityId receives the peer's entity id
 * of the stateless message channel.
 */
DDS_EntityQosEndpointKind DDS_DataReaderQos_get_endpoint_kindI(const DDS_DataReaderQos *self, DDS_UnsignedLong entityId,
                                                DDS_UnsignedLong *peerEntityId);
/*
 * Into the presentation layer's reader QoS for the reader with entityId of
 * the topic topicName: 0, or the failing step's code after "ERROR: Failed
 * to set %s\n" with the step's label; 1 for a builtin endpoint that cannot
 * be made from a QoS. scratch is an initialized multicast policy the caller
 * owns and finalizes; the reader's locators are made from it. participant
 * and topic may be null as for the writer's conversion. The lists the
 * conversion allocates are released with
 * DDS_DataReaderQos_free_presentation_qos_arraysI, also after a failure.
 */
DDS_ReturnCode_t DDS_DataReaderQos_to_presentation_qos(const DDS_DataReaderQos *self,
                                                       DDS_TransportMulticastQosPolicy *scratch, PRESPsReaderQos *core,
                                                       const char *topicName, DDS_DomainParticipant *participant,
                                                       DDS_UnsignedLong entityId, const DDS_TopicDescription *topic);
/*
 * Gives the core QoS room, sized by capacity, for the user data (the QoS's
 * own buffer, grown), the endpoint groups, the subscription names and the
 * property and data-tag lists, in that order; 0 or the first failing code.
 */
DDS_ReturnCode_t DDS_DataReaderQos_setup_presentation_qosI(DDS_DataReaderQos *self, PRESPsReaderQos *core,
                                                           const DDS_EntityQosPresentationCapacity *capacity);
/* Releases what the setup attached; 1 when the groups, names or property could not be released. */
DDS_ReturnCode_t DDS_DataReaderQos_cleanup_presentation_qosI(PRESPsReaderQos *core);
/* Releases the data-tag, property and endpoint-group arrays of a conversion. */
void DDS_DataReaderQos_free_presentation_qos_arraysI(PRESPsReaderQos *core);
void DDS_DataReaderQos_save(const DDS_DataReaderQos *self, const DDS_DataReaderQos *base,
                            QELXMLSaveContext *context);

#endif
