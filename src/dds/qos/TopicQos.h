#ifndef QEL_DDS_QOS_TOPICQOS_H
#define QEL_DDS_QOS_TOPICQOS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPolicies.h"
#include "dds/qos/SaveContext.h"
#include "osapi/Types.h"

/* The QoS of a topic; writers and readers take their topic-level policies from it. */
struct DDS_TopicQos {
    DDS_TopicDataQosPolicy topic_data;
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
    DDS_OwnershipQosPolicy ownership;
    DDS_DataRepresentationQosPolicy representation;
    DDS_Boolean builtin; /* set only by the builtin topics' QoS; never in XML */
};

#define DDS_TopicQos_INITIALIZER                                                          \
    {DDS_TOPIC_DATA_QOS_POLICY_DEFAULT,                                                   \
     DDS_DURABILITY_QOS_POLICY_DEFAULT,                                                   \
     DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT,                                           \
     {DDS_DURATION_INFINITE},                                                             \
     {DDS_DURATION_ZERO},                                                                 \
     DDS_LIVELINESS_QOS_POLICY_DEFAULT,                                                   \
     DDS_RELIABILITY_QOS_POLICY_DEFAULT,                                                  \
     DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT,                                            \
     DDS_HISTORY_QOS_POLICY_DEFAULT,                                                      \
     DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT,                                              \
     {0},                                                                                 \
     {DDS_DURATION_INFINITE},                                                             \
     DDS_OWNERSHIP_QOS_POLICY_DEFAULT,                                                    \
     DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT,                                          \
     DDS_BOOLEAN_FALSE}

/* The presentation layer's topic QoS, reduced to the fields the conversions below fill. */
struct PRESTopicProperty {
    PRESDurabilityQosPolicy durability;
    PRESDurabilityServiceQosPolicy durabilityService;
    QELNtpTime deadline;
    QELNtpTime latencyBudget;
    PRESLivelinessQosPolicy liveliness;
    PRESReliabilityQosPolicy reliability;
    PRESDestinationOrderQosPolicy destinationOrder;
    PRESHistoryQosPolicy history;
    PRESResourceLimitsQosPolicy resourceLimits;
    DDS_Long transportPriority;
    QELNtpTime lifespan;
    PRESOwnershipQosPolicy ownership;
    void *callerWord; /* whatever the caller stores with the topic */
    PRESSequenceOctet topicData;
    PRESDataRepresentationQosPolicy representation;
};

/* Passed by address to a creation operation, it stands for the participant's default for that topic name. */
extern const DDS_TopicQos DDS_TOPIC_QOS_DEFAULT;

DDS_ReturnCode_t DDS_TopicQos_initialize(DDS_TopicQos *self);
DDS_ReturnCode_t DDS_TopicQos_get_defaultI(DDS_TopicQos *self);
DDS_ReturnCode_t DDS_TopicQos_finalize(DDS_TopicQos *self);
DDS_ReturnCode_t DDS_TopicQos_copy(DDS_TopicQos *out, const DDS_TopicQos *in);
/* The copy into a record as its initialize leaves it (unchanged holds those bytes): DDS_EntityQos_copy_steps_overI. */
DDS_ReturnCode_t DDS_TopicQos_copy_overI(DDS_TopicQos *out, const DDS_TopicQos *in, const DDS_TopicQos *unchanged);
DDS_Boolean DDS_TopicQos_equals(const DDS_TopicQos *left, const DDS_TopicQos *right);
QELBool DDS_TopicQos_is_consistentI(const DDS_TopicQos *self, DDS_DomainParticipant *participant);
/* 0, or the failing step's code after "ERROR: Failed to set %s\n" with its member. */
DDS_ReturnCode_t DDS_TopicQos_to_presentation_qos(const DDS_TopicQos *self, void *callerWord, PRESTopicProperty *core);
/* 0, or the failing step's code after "ERROR: Failed to get %s\n". */
DDS_ReturnCode_t DDS_TopicQos_from_presentation_qos(DDS_TopicQos *self, const PRESTopicProperty *core);
/* Lends the QoS's own topic-data buffer, grown to topicDataMaximum, to the core topic data. */
DDS_ReturnCode_t DDS_TopicQos_setup_presentation_qosI(DDS_TopicQos *self, PRESTopicProperty *core,
                                                      DDS_Long topicDataMaximum);
void DDS_TopicQos_save(const DDS_TopicQos *self, const DDS_TopicQos *base, QELXMLSaveContext *context);

#endif
