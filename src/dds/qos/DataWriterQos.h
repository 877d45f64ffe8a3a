#ifndef QEL_DDS_QOS_DATAWRITERQOS_H
#define QEL_DDS_QOS_DATAWRITERQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityQosBuiltinEndpoint.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/* The complete QoS of a data writer: its policies by value, each owning its own memory. */
struct DDS_DataWriterQos {
    DDS_DurabilityQosPolicy durability;
    DDS_DurabilityServiceQosPolicy durability_service;
    DDS_DeadlineQosPolicy deadline;
    DDS_LatencyBudgetQosPolicy latency_budget;
    DDS_LivelinessQosPolicy liveliness;
    DDS_ReliabilityQosPolicy reliability;
    DDS_DestinationOrderQosPolicy destination_order;
    DDS_HistoryQosPolicy history;
    DDS_ResourceLimitsQosPolicy resource_limits;
    DDS_TransportPriorityQosPolicy transport_priority;
    DDS_LifespanQosPolicy lifespan;
    DDS_UserDataQosPolicy user_data;
    DDS_OwnershipQosPolicy ownership;
    DDS_OwnershipStrengthQosPolicy ownership_strength;
    DDS_WriterDataLifecycleQosPolicy writer_data_lifecycle;
    DDS_DataRepresentationQosPolicy representation;
    DDS_DataTagQosPolicy data_tags;
    DDS_DataWriterResourceLimitsQosPolicy writer_resource_limits;
    DDS_DataWriterProtocolQosPolicy protocol;
    DDS_TransportSelectionQosPolicy transport_selection;
    DDS_TransportUnicastQosPolicy unicast;
    DDS_TransportEncapsulationQosPolicy encapsulation;
    DDS_PublishModeQosPolicy publish_mode;
    DDS_PropertyQosPolicy property;
    DDS_ServiceQosPolicy service;
    DDS_BatchQosPolicy batch;
    DDS_MultiChannelQosPolicy multi_channel;
    DDS_AvailabilityQosPolicy availability;
    DDS_EntityNameQosPolicy publication_name;
    DDS_TopicQueryDispatchQosPolicy topic_query_dispatch;
    DDS_DataWriterTransferModeQosPolicy transfer_mode;
    DDS_TypeSupportQosPolicy type_support;
};

/* Pieces of the entity QoS initializers that several records share. */
#define DDS_ENTITY_QOS_DEADLINE_DEFAULT {DDS_DURATION_INFINITE}
#define DDS_ENTITY_QOS_LATENCY_BUDGET_DEFAULT {DDS_DURATION_ZERO}
#define DDS_ENTITY_QOS_LIFESPAN_DEFAULT {DDS_DURATION_INFINITE}

#define DDS_DataWriterQos_INITIALIZER                                                                           \
    {DDS_DURABILITY_QOS_POLICY_DEFAULT,                                                                         \
     DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT,                                                                 \
     DDS_ENTITY_QOS_DEADLINE_DEFAULT,                                                                           \
     DDS_ENTITY_QOS_LATENCY_BUDGET_DEFAULT,                                                                     \
     DDS_LIVELINESS_QOS_POLICY_DEFAULT,                                                                         \
     {DDS_RELIABLE_RELIABILITY_QOS, {0, 100000000u}, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE},                         \
     {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {0, 100000000u}}, \
     DDS_HISTORY_QOS_POLICY_DEFAULT,                                                                            \
     DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,                                                                    \
     {0},                                                                                                       \
     DDS_ENTITY_QOS_LIFESPAN_DEFAULT,                                                                           \
     DDS_USER_DATA_QOS_POLICY_DEFAULT,                                                                          \
     DDS_OWNERSHIP_QOS_POLICY_DEFAULT,                                                                          \
     DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT,                                                                 \
     {DDS_BOOLEAN_TRUE, DDS_DURATION_INFINITE, DDS_DURATION_INFINITE},                                          \
     DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT,                                                                     \
     DDS_DATA_TAG_QOS_POLICY_DEFAULT,                                                                           \
     DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,                                                        \
     DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT,                                                               \
     DDS_TRANSPORT_SELECTION_QOS_POLICY_DEFAULT,                                                                \
     DDS_TRANSPORT_UNICAST_QOS_POLICY_DEFAULT,                                                                  \
     DDS_TRANSPORT_ENCAPSULATION_QOS_POLICY_DEFAULT,                                                            \
     DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT,                                                                       \
     DDS_PROPERTY_QOS_POLICY_DEFAULT,                                                                           \
     {DDS_NO_SERVICE_QOS},                                                                                      \
     {DDS_BOOLEAN_FALSE, 1024, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_DURATION_INFINITE,                \
      DDS_DURATION_INFINITE, DDS_BOOLEAN_TRUE},                                                                 \
     DDS_MULTI_CHANNEL_QOS_POLICY_DEFAULT,                                                                      \
     DDS_AVAILABILITY_QOS_POLICY_DEFAULT,                                                                       \
     DDS_ENTITY_NAME_QOS_POLICY_DEFAULT,                                                                        \
     {DDS_BOOLEAN_FALSE, {1, 0u}, DDS_LENGTH_UNLIMITED},                                                        \
     DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT,                                                          \
     DDS_TYPE_SUPPORT_QOS_POLICY_DEFAULT}

struct DDS_TopicQos;
struct PRESPsWriterQos;
struct DDS_EntityQosPresentationCapacity;

DDS_ReturnCode_t DDS_DataWriterQos_initialize(DDS_DataWriterQos *self);
DDS_ReturnCode_t DDS_DataWriterQos_get_defaultI(DDS_DataWriterQos *self);
DDS_ReturnCode_t DDS_DataWriterQos_finalize(DDS_DataWriterQos *self);
DDS_ReturnCode_t DDS_DataWriterQos_copy(DDS_DataWriterQos *out, const DDS_DataWriterQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_DataWriterQos_copy_overI(DDS_DataWriterQos *out, const DDS_DataWriterQos *in,
                                              const DDS_DataWriterQos *unchanged);
/* Every member equal by its policy's equality. */
DDS_Boolean DDS_DataWriterQos_equals(const DDS_DataWriterQos *left, const DDS_DataWriterQos *right);

/*
 * The rules of a writer's QoS in their fixed order; the first violation is
 * logged. participant and topic may be null (no participant limits, no
 * type); applyObjectIdRule points at the caller's flag of the object-id and
 * channel rule, null when the caller has none.
 */
QELBool DDS_DataWriterQos_is_consistentI(const DDS_DataWriterQos *self, DDS_DomainParticipant *participant,
                                         const DDS_Boolean *applyObjectIdRule, const DDS_TopicDescription *topic);
QELBool DDS_DataWriterQos_is_supportedI(const DDS_DataWriterQos *self);
void DDS_DataWriterQos_copy_from_topic_qosI(DDS_DataWriterQos *self, const DDS_TopicQos *topicQos);

/* Writes the members that differ from base (all of them without one) as XML elements. */
/*
 * Whether the endpoint with entityId is a builtin one as the QoS's protocol
 * marks it; a refusal is logged. *peerEntityId receives the peer's entity id
 * of the stateless message channel.
 */
DDS_EntityQosEndpointKind DDS_DataWriterQos_get_endpoint_kindI(const DDS_DataWriterQos *self, DDS_UnsignedLong entityId,
                                                DDS_UnsignedLong *peerEntityId);
/*
 * Into the presentation layer's writer QoS for the writer with entityId:
 * 0, or the failing step's code after "ERROR: Failed to set %s\n" with the
 * step's label; 1 for a builtin endpoint that cannot be made from a QoS.
 * participant and topic may be null (no participant: service id 0 and the
 * locator inputs of EntityQosParticipant.h; no topic: XCDR and XCDR2 are
 * allowed). The lists the conversion allocates are released with
 * DDS_DataWriterQos_free_presentation_qos_arraysI, also after a failure.
 */
DDS_ReturnCode_t DDS_DataWriterQos_to_presentation_qosI(const DDS_DataWriterQos *self, PRESPsWriterQos *core,
                                                        DDS_DomainParticipant *participant, DDS_UnsignedLong entityId,
                                                        const DDS_TopicDescription *topic);
/*
 * Gives the core QoS room, sized by capacity, for the user data (the QoS's
 * own buffer, grown), the publication names, the property and data-tag
 * lists and the endpoint groups, in that order; 0 or the first failing code.
 */
DDS_ReturnCode_t DDS_DataWriterQos_setup_presentation_qosI(DDS_DataWriterQos *self, PRESPsWriterQos *core,
                                                           const DDS_EntityQosPresentationCapacity *capacity);
/* Releases what the setup attached: data tags, property, then (when those went well) names and groups. */
void DDS_DataWriterQos_cleanup_presentation_qosI(PRESPsWriterQos *core);
/* Releases the channel, property, data-tag, endpoint-group and encapsulation arrays of a conversion. */
void DDS_DataWriterQos_free_presentation_qos_arraysI(PRESPsWriterQos *core);
void DDS_DataWriterQos_save(const DDS_DataWriterQos *self, const DDS_DataWriterQos *base,
                            QELXMLSaveContext *context);

#endif
