#ifndef QEL_DDS_QOS_STANDARDPOLICIES_H
#define QEL_DDS_QOS_STANDARDPOLICIES_H

#include "dds/infrastructure/Duration.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/*
 * The policies of the DDS standard and the service and type-consistency
 * policies: records, kinds, defaults, equality, consistency, conversion to
 * and from the core forms and the XML form.
 */

enum DDS_ReliabilityQosPolicyKind : int32_t {
    DDS_BEST_EFFORT_RELIABILITY_QOS = 0,
    DDS_RELIABLE_RELIABILITY_QOS = 1,
};

enum DDS_ReliabilityQosPolicyAcknowledgmentModeKind : int32_t {
    DDS_PROTOCOL_ACKNOWLEDGMENT_MODE = 0,
    DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE = 1,
    DDS_APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE = 2,
    DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE = 3,
};

enum DDS_DurabilityQosPolicyKind : int32_t {
    DDS_VOLATILE_DURABILITY_QOS = 0,
    DDS_TRANSIENT_LOCAL_DURABILITY_QOS = 1,
    DDS_TRANSIENT_DURABILITY_QOS = 2,
    DDS_PERSISTENT_DURABILITY_QOS = 3,
};

enum DDS_HistoryQosPolicyKind : int32_t {
    DDS_KEEP_LAST_HISTORY_QOS = 0,
    DDS_KEEP_ALL_HISTORY_QOS = 1,
};

enum DDS_RefilterQosPolicyKind : int32_t {
    DDS_NONE_REFILTER_QOS = 0,
    DDS_ALL_REFILTER_QOS = 1,
    DDS_ON_DEMAND_REFILTER_QOS = 2,
};

enum DDS_LivelinessQosPolicyKind : int32_t {
    DDS_AUTOMATIC_LIVELINESS_QOS = 0,
    DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS = 1,
    DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS = 2,
};

enum DDS_DestinationOrderQosPolicyKind : int32_t {
    DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS = 0,
    DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS = 1,
};

enum DDS_DestinationOrderQosPolicyScopeKind : int32_t {
    DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS = 0,
    DDS_TOPIC_SCOPE_DESTINATIONORDER_QOS = 1,
};

enum DDS_OwnershipQosPolicyKind : int32_t {
    DDS_SHARED_OWNERSHIP_QOS = 0,
    DDS_EXCLUSIVE_OWNERSHIP_QOS = 1,
};

enum DDS_PresentationQosPolicyAccessScopeKind : int32_t {
    DDS_INSTANCE_PRESENTATION_QOS = 0,
    DDS_TOPIC_PRESENTATION_QOS = 1,
    DDS_GROUP_PRESENTATION_QOS = 2,
    DDS_HIGHEST_OFFERED_PRESENTATION_QOS = 3,
};

enum DDS_TypeConsistencyKind : int32_t {
    DDS_DISALLOW_TYPE_COERCION = 0,
    DDS_ALLOW_TYPE_COERCION = 1,
    DDS_AUTO_TYPE_COERCION = 2,
};

enum DDS_ServiceQosPolicyKind : int32_t {
    DDS_NO_SERVICE_QOS = 0,
    DDS_PERSISTENCE_SERVICE_QOS = 1,
    DDS_QUEUING_SERVICE_QOS = 2,
    DDS_ROUTING_SERVICE_QOS = 3,
    DDS_RECORDING_SERVICE_QOS = 4,
    DDS_REPLAY_SERVICE_QOS = 5,
    DDS_DATABASE_INTEGRATION_SERVICE_QOS = 6,
};

/* The further valid service kind that has no XML name. */
#define DDS_SERVICE_KIND_MAX 7

struct DDS_ReliabilityQosPolicy {
    DDS_ReliabilityQosPolicyKind kind;
    DDS_Duration_t max_blocking_time;
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind acknowledgment_kind;
};

struct DDS_DurabilityQosPolicy {
    DDS_DurabilityQosPolicyKind kind;
    DDS_Boolean direct_communication;
};

struct DDS_DurabilityServiceQosPolicy {
    DDS_Duration_t service_cleanup_delay;
    DDS_HistoryQosPolicyKind history_kind;
    DDS_Long history_depth;
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
};

struct DDS_DeadlineQosPolicy {
    DDS_Duration_t period;
};

struct DDS_LatencyBudgetQosPolicy {
    DDS_Duration_t duration;
};

struct DDS_LivelinessQosPolicy {
    DDS_LivelinessQosPolicyKind kind;
    DDS_Duration_t lease_duration;
    DDS_Long assertions_per_lease_duration;
};

struct DDS_DestinationOrderQosPolicy {
    DDS_DestinationOrderQosPolicyKind kind;
    DDS_DestinationOrderQosPolicyScopeKind scope;
    DDS_Duration_t source_timestamp_tolerance;
};

struct DDS_HistoryQosPolicy {
    DDS_HistoryQosPolicyKind kind;
    DDS_Long depth;
    DDS_RefilterQosPolicyKind refilter;
};

struct DDS_ResourceLimitsQosPolicy {
    DDS_Long max_samples;
    DDS_Long max_instances;
    DDS_Long max_samples_per_instance;
    DDS_Long initial_samples;
    DDS_Long initial_instances;
    DDS_Long instance_hash_buckets;
};

struct DDS_TransportPriorityQosPolicy {
    DDS_Long value;
};

struct DDS_LifespanQosPolicy {
    DDS_Duration_t duration;
};

struct DDS_OwnershipQosPolicy {
    DDS_OwnershipQosPolicyKind kind;
};

struct DDS_OwnershipStrengthQosPolicy {
    DDS_Long value;
};

struct DDS_WriterDataLifecycleQosPolicy {
    DDS_Boolean autodispose_unregistered_instances;
    DDS_Duration_t autopurge_unregistered_instances_delay;
    DDS_Duration_t autopurge_disposed_instances_delay;
};

struct DDS_ReaderDataLifecycleQosPolicy {
    DDS_Duration_t autopurge_nowriter_samples_delay;
    DDS_Duration_t autopurge_disposed_samples_delay;
    DDS_Duration_t autopurge_disposed_instances_delay;
};

struct DDS_TimeBasedFilterQosPolicy {
    DDS_Duration_t minimum_separation;
};

struct DDS_PresentationQosPolicy {
    DDS_PresentationQosPolicyAccessScopeKind access_scope;
    DDS_Boolean coherent_access;
    DDS_Boolean ordered_access;
};

struct DDS_TypeConsistencyEnforcementQosPolicy {
    DDS_TypeConsistencyKind kind;
    DDS_Boolean ignore_sequence_bounds;
    DDS_Boolean ignore_string_bounds;
    DDS_Boolean ignore_member_names;
    DDS_Boolean prevent_type_widening;
    DDS_Boolean force_type_validation;
    DDS_Boolean ignore_enum_literal_names;
};

struct DDS_ServiceQosPolicy {
    DDS_ServiceQosPolicyKind kind;
};

/* Static initializers with the policies' own defaults. */
#define DDS_RELIABILITY_QOS_POLICY_DEFAULT \
    {DDS_BEST_EFFORT_RELIABILITY_QOS, {0, 100000000u}, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE}
#define DDS_DURABILITY_QOS_POLICY_DEFAULT {DDS_VOLATILE_DURABILITY_QOS, DDS_BOOLEAN_TRUE}
#define DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT \
    {DDS_DURATION_ZERO, DDS_KEEP_LAST_HISTORY_QOS, 1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED}
#define DDS_LIVELINESS_QOS_POLICY_DEFAULT {DDS_AUTOMATIC_LIVELINESS_QOS, DDS_DURATION_INFINITE, 3}
#define DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT \
    {DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, DDS_INSTANCE_SCOPE_DESTINATIONORDER_QOS, {30, 0u}}
#define DDS_HISTORY_QOS_POLICY_DEFAULT {DDS_KEEP_LAST_HISTORY_QOS, 1, DDS_NONE_REFILTER_QOS}
#define DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT \
    {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 32, 32, 1}
#define DDS_OWNERSHIP_QOS_POLICY_DEFAULT {DDS_SHARED_OWNERSHIP_QOS}
#define DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT {0}
#define DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT {DDS_DURATION_ZERO}
#define DDS_PRESENTATION_QOS_POLICY_DEFAULT {DDS_INSTANCE_PRESENTATION_QOS, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE}

/*
 * Core (presentation-layer) forms, reduced to the fields these conversions
 * touch, in the core's order. Durations are core times, booleans words.
 */
struct PRESReliabilityQosPolicy {
    int32_t kind; /* 1 best effort, 2 reliable */
    QELNtpTime max_blocking_time;
    int32_t acknowledgment_mode;
};

#define PRES_RELIABILITY_BEST_EFFORT 1
#define PRES_RELIABILITY_RELIABLE 2

struct PRESDurabilityQosPolicy {
    int32_t kind;
    int32_t direct_communication;
};

struct PRESHistoryQosPolicy {
    int32_t kind;
    int32_t refilter; /* 0 all, 1 none, 2 on demand */
    int32_t depth;
};

#define PRES_REFILTER_ALL 0
#define PRES_REFILTER_NONE 1
#define PRES_REFILTER_ON_DEMAND 2

struct PRESResourceLimitsQosPolicy {
    int32_t initial_samples;
    int32_t max_samples;
    int32_t reserved1;
    int32_t initial_instances;
    int32_t max_instances;
    int32_t reserved2;
    int32_t max_samples_per_instance;
    int32_t instance_hash_buckets;
};

struct PRESDurabilityServiceQosPolicy {
    QELNtpTime service_cleanup_delay;
    PRESHistoryQosPolicy history;
    PRESResourceLimitsQosPolicy resource_limits;
};

struct PRESLivelinessQosPolicy {
    int32_t kind;
    QELNtpTime lease_duration;
    int32_t assertions_per_lease_duration;
};

struct PRESOwnershipQosPolicy {
    int32_t kind;
};

struct PRESDestinationOrderQosPolicy {
    int32_t kind;
    int32_t scope;
    QELNtpTime source_timestamp_tolerance;
};

struct PRESPresentationQosPolicy {
    int32_t access_scope;
    int32_t coherent_access;
    int32_t ordered_access;
};

struct PRESTypeConsistencyEnforcementQosPolicy {
    int32_t kind; /* 0 disallow, 1 allow */
    DDS_Boolean ignore_sequence_bounds;
    DDS_Boolean ignore_string_bounds;
    DDS_Boolean ignore_member_names;
    DDS_Boolean prevent_type_widening;
    DDS_Boolean force_type_validation;
    DDS_Boolean ignore_enum_literal_names;
};

struct PRESWriterDataLifecycleQosPolicy {
    int32_t autodispose_unregistered_instances;
    QELNtpTime autopurge_unregistered_instances_delay;
    QELNtpTime autopurge_disposed_instances_delay;
};

struct PRESReaderDataLifecycleQosPolicy {
    QELNtpTime autopurge_nowriter_samples_delay;
    QELNtpTime autopurge_disposed_samples_delay;
    QELNtpTime autopurge_disposed_instances_delay;
};

struct PRESTimeBasedFilterQosPolicy {
    QELNtpTime minimum_separation;
};

struct PRESServiceQosPolicy {
    int32_t kind;
};

/* Duration equality with the null rules: both null equal, one null not. */
DDS_Boolean DDS_Duration_equals_with_null_rulesI(const DDS_Duration_t *left, const DDS_Duration_t *right);

/* Reliability */
void DDS_ReliabilityQosPolicy_get_default(DDS_ReliabilityQosPolicy *self);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind kind,
                                                                           int32_t *core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind(
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind kind, int32_t *core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_reliability_kind(DDS_ReliabilityQosPolicyKind *kind,
                                                                             int32_t core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_appack_mode_kind(
    DDS_ReliabilityQosPolicyAcknowledgmentModeKind *kind, int32_t core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_to_presentation_qos_policy(const DDS_ReliabilityQosPolicy *self,
                                                                     PRESReliabilityQosPolicy *core);
DDS_ReturnCode_t DDS_ReliabilityQosPolicy_from_presentation_qos_policy(DDS_ReliabilityQosPolicy *self,
                                                                       const PRESReliabilityQosPolicy *core);
DDS_Boolean DDS_ReliabilityQosPolicy_is_consistentI(const DDS_ReliabilityQosPolicy *self);
DDS_Boolean DDS_ReliabilityQosPolicy_equals(const DDS_ReliabilityQosPolicy *left,
                                            const DDS_ReliabilityQosPolicy *right);
void DDS_ReliabilityQosPolicy_save(const DDS_ReliabilityQosPolicy *self, const DDS_ReliabilityQosPolicy *base,
                                   QELXMLSaveContext *context);

/* Durability */
void DDS_DurabilityQosPolicy_get_default(DDS_DurabilityQosPolicy *self);
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_durability_kind(DDS_DurabilityQosPolicyKind kind,
                                                                         int32_t *core);
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy_kind(DDS_DurabilityQosPolicyKind *kind,
                                                                           int32_t core);
DDS_ReturnCode_t DDS_DurabilityQosPolicy_to_presentation_qos_policy(const DDS_DurabilityQosPolicy *self,
                                                                    PRESDurabilityQosPolicy *core);
DDS_ReturnCode_t DDS_DurabilityQosPolicy_from_presentation_qos_policy(DDS_DurabilityQosPolicy *self,
                                                                      const PRESDurabilityQosPolicy *core);
DDS_Boolean DDS_DurabilityQosPolicy_equals(const DDS_DurabilityQosPolicy *left, const DDS_DurabilityQosPolicy *right);
void DDS_DurabilityQosPolicy_save(const DDS_DurabilityQosPolicy *self, const DDS_DurabilityQosPolicy *base,
                                  QELXMLSaveContext *context);

/* Durability service */
void DDS_DurabilityServiceQosPolicy_get_default(DDS_DurabilityServiceQosPolicy *self);
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(const DDS_DurabilityServiceQosPolicy *self,
                                                                           PRESDurabilityServiceQosPolicy *core);
DDS_ReturnCode_t DDS_DurabilityServiceQosPolicy_from_presentation_qos_policy(
    DDS_DurabilityServiceQosPolicy *self, const PRESDurabilityServiceQosPolicy *core);
DDS_Boolean DDS_DurabilityServiceQosPolicy_equals(const DDS_DurabilityServiceQosPolicy *left,
                                                  const DDS_DurabilityServiceQosPolicy *right);
void DDS_DurabilityServiceQosPolicy_save(const DDS_DurabilityServiceQosPolicy *self,
                                         const DDS_DurabilityServiceQosPolicy *base, QELXMLSaveContext *context);

/* Deadline, latency budget, lifespan */
DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const DDS_DeadlineQosPolicy *self);
DDS_Boolean DDS_DeadlineQosPolicy_equals(const DDS_DeadlineQosPolicy *left, const DDS_DeadlineQosPolicy *right);
void DDS_DeadlineQosPolicy_save(const DDS_DeadlineQosPolicy *self, const DDS_DeadlineQosPolicy *base,
                                QELXMLSaveContext *context);
DDS_Boolean DDS_LatencyBudgetQosPolicy_equals(const DDS_LatencyBudgetQosPolicy *left,
                                              const DDS_LatencyBudgetQosPolicy *right);
void DDS_LatencyBudgetQosPolicy_save(const DDS_LatencyBudgetQosPolicy *self, const DDS_LatencyBudgetQosPolicy *base,
                                     QELXMLSaveContext *context);
DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const DDS_LifespanQosPolicy *self);
DDS_Boolean DDS_LifespanQosPolicy_equals(const DDS_LifespanQosPolicy *left, const DDS_LifespanQosPolicy *right);
void DDS_LifespanQosPolicy_save(const DDS_LifespanQosPolicy *self, const DDS_LifespanQosPolicy *base,
                                QELXMLSaveContext *context);

/* Liveliness */
void DDS_LivelinessQosPolicy_get_default(DDS_LivelinessQosPolicy *self);
DDS_ReturnCode_t LivelinessQosPolicy_to_presentation_qos_policy(const DDS_LivelinessQosPolicy *self,
                                                                PRESLivelinessQosPolicy *core);
DDS_ReturnCode_t LivelinessQosPolicy_from_presentation_qos_policy(DDS_LivelinessQosPolicy *self,
                                                                  const PRESLivelinessQosPolicy *core);
DDS_Boolean DDS_LivelinessQosPolicy_is_consistentI(const DDS_LivelinessQosPolicy *self, DDS_Boolean checkAssertions);
DDS_Boolean DDS_LivelinessQosPolicy_equals(const DDS_LivelinessQosPolicy *left, const DDS_LivelinessQosPolicy *right);
void DDS_LivelinessQosPolicy_save(const DDS_LivelinessQosPolicy *self, const DDS_LivelinessQosPolicy *base,
                                  QELXMLSaveContext *context);

/* Destination order */
void DDS_DestinationOrderQosPolicy_get_default(DDS_DestinationOrderQosPolicy *self);
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(const DDS_DestinationOrderQosPolicy *self,
                                                                          PRESDestinationOrderQosPolicy *core);
DDS_ReturnCode_t DDS_DestinationOrderQosPolicy_from_presentation_qos_policy(DDS_DestinationOrderQosPolicy *self,
                                                                            const PRESDestinationOrderQosPolicy *core);
DDS_Boolean DDS_DestinationOrderQosPolicy_equals(const DDS_DestinationOrderQosPolicy *left,
                                                 const DDS_DestinationOrderQosPolicy *right);
void DDS_DestinationOrderQosPolicy_save(const DDS_DestinationOrderQosPolicy *self,
                                        const DDS_DestinationOrderQosPolicy *base, QELXMLSaveContext *context);

/* History */
void DDS_HistoryQosPolicy_get_default(DDS_HistoryQosPolicy *self);
DDS_ReturnCode_t HistoryQosPolicyKind_to_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind kind, int32_t *core);
DDS_ReturnCode_t HistoryQosPolicyKind_from_presentation_qos_policy_kind(DDS_HistoryQosPolicyKind *kind, int32_t core);
DDS_ReturnCode_t DDS_HistoryQosPolicy_to_presentation_qos_policy(const DDS_HistoryQosPolicy *self,
                                                                 PRESHistoryQosPolicy *core);
DDS_ReturnCode_t DDS_HistoryQosPolicy_from_presentation_qos_policy(DDS_HistoryQosPolicy *self,
                                                                   const PRESHistoryQosPolicy *core);
DDS_Boolean DDS_HistoryQosPolicy_is_consistentI(const DDS_HistoryQosPolicy *self);
DDS_Boolean DDS_HistoryQosPolicy_equals(const DDS_HistoryQosPolicy *left, const DDS_HistoryQosPolicy *right);
void DDS_HistoryQosPolicy_save(const DDS_HistoryQosPolicy *self, const DDS_HistoryQosPolicy *base,
                               QELXMLSaveContext *context);

/* Resource limits */
void DDS_ResourceLimitsQosPolicy_get_default(DDS_ResourceLimitsQosPolicy *self);
DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_to_presentation_qos_policy(const DDS_ResourceLimitsQosPolicy *self,
                                                                        PRESResourceLimitsQosPolicy *core);
DDS_ReturnCode_t DDS_ResourceLimitsQosPolicy_from_presentation_qos_policy(DDS_ResourceLimitsQosPolicy *self,
                                                                          const PRESResourceLimitsQosPolicy *core);
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistentI(const DDS_ResourceLimitsQosPolicy *self);
DDS_Boolean DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(const DDS_ResourceLimitsQosPolicy *self,
                                                                 const DDS_HistoryQosPolicy *history);
DDS_Boolean DDS_ResourceLimitsQosPolicy_equals(const DDS_ResourceLimitsQosPolicy *left,
                                               const DDS_ResourceLimitsQosPolicy *right);
void DDS_ResourceLimitsQosPolicy_save(const DDS_ResourceLimitsQosPolicy *self,
                                      const DDS_ResourceLimitsQosPolicy *base, QELXMLSaveContext *context);

/* Transport priority */
DDS_Boolean DDS_TransportPriorityQosPolicy_equals(const DDS_TransportPriorityQosPolicy *left,
                                                  const DDS_TransportPriorityQosPolicy *right);
void DDS_TransportPriorityQosPolicy_save(const DDS_TransportPriorityQosPolicy *self,
                                         const DDS_TransportPriorityQosPolicy *base, QELXMLSaveContext *context);

/* Ownership and ownership strength */
void DDS_OwnershipQosPolicy_get_default(DDS_OwnershipQosPolicy *self);
DDS_ReturnCode_t OwnershipQosPolicy_to_presentation_qos_policy(const DDS_OwnershipQosPolicy *self,
                                                               PRESOwnershipQosPolicy *core);
DDS_ReturnCode_t OwnershipQosPolicy_from_presentation_qos_policy(DDS_OwnershipQosPolicy *self,
                                                                 const PRESOwnershipQosPolicy *core);
DDS_Boolean DDS_OwnershipQosPolicy_equals(const DDS_OwnershipQosPolicy *left, const DDS_OwnershipQosPolicy *right);
void DDS_OwnershipQosPolicy_save(const DDS_OwnershipQosPolicy *self, const DDS_OwnershipQosPolicy *base,
                                 QELXMLSaveContext *context);
void DDS_OwnershipStrengthQosPolicy_get_default(DDS_OwnershipStrengthQosPolicy *self);
DDS_Boolean DDS_OwnershipStrengthQosPolicy_is_consistentI(const DDS_OwnershipStrengthQosPolicy *self);
DDS_Boolean DDS_OwnershipStrengthQosPolicy_equals(const DDS_OwnershipStrengthQosPolicy *left,
                                                  const DDS_OwnershipStrengthQosPolicy *right);
void DDS_OwnershipStrengthQosPolicy_save(const DDS_OwnershipStrengthQosPolicy *self,
                                         const DDS_OwnershipStrengthQosPolicy *base, QELXMLSaveContext *context);

/* Writer and reader data lifecycle */
DDS_ReturnCode_t DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(
    const DDS_WriterDataLifecycleQosPolicy *self, PRESWriterDataLifecycleQosPolicy *core);
void DDS_WriterDataLifecycleQosPolicy_copy(DDS_WriterDataLifecycleQosPolicy *self,
                                           const DDS_WriterDataLifecycleQosPolicy *source);
DDS_Boolean DDS_WriterDataLifecycleQosPolicy_equals(const DDS_WriterDataLifecycleQosPolicy *left,
                                                    const DDS_WriterDataLifecycleQosPolicy *right);
void DDS_WriterDataLifecycleQosPolicy_save(const char *elementName, const DDS_WriterDataLifecycleQosPolicy *self,
                                           const DDS_WriterDataLifecycleQosPolicy *base, QELXMLSaveContext *context);
DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
    const DDS_ReaderDataLifecycleQosPolicy *self, PRESReaderDataLifecycleQosPolicy *core);
DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_is_consistentI(const DDS_ReaderDataLifecycleQosPolicy *self);
DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_equals(const DDS_ReaderDataLifecycleQosPolicy *left,
                                                    const DDS_ReaderDataLifecycleQosPolicy *right);
void DDS_ReaderDataLifecycleQosPolicy_save(const DDS_ReaderDataLifecycleQosPolicy *self,
                                           const DDS_ReaderDataLifecycleQosPolicy *base, QELXMLSaveContext *context);

/* Time-based filter */
void DDS_TimeBasedFilterQosPolicy_get_default(DDS_TimeBasedFilterQosPolicy *self);
DDS_ReturnCode_t DDS_TimeBasedFilterQosPolicy_to_presentation_qos_policy(const DDS_TimeBasedFilterQosPolicy *self,
                                                                         PRESTimeBasedFilterQosPolicy *core);
DDS_ReturnCode_t DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(DDS_TimeBasedFilterQosPolicy *self,
                                                                           const PRESTimeBasedFilterQosPolicy *core);
DDS_Boolean DDS_TimeBasedFilterQosPolicy_is_consistentI(const DDS_TimeBasedFilterQosPolicy *self);
DDS_Boolean DDS_TimeBasedFilterQosPolicy_equals(const DDS_TimeBasedFilterQosPolicy *left,
                                                const DDS_TimeBasedFilterQosPolicy *right);
void DDS_TimeBasedFilterQosPolicy_save(const DDS_TimeBasedFilterQosPolicy *self,
                                       const DDS_TimeBasedFilterQosPolicy *base, QELXMLSaveContext *context);

/* Presentation */
void DDS_PresentationQosPolicy_get_default(DDS_PresentationQosPolicy *self);
DDS_ReturnCode_t PresentationQosPolicy_to_presentation_qos_policy(const DDS_PresentationQosPolicy *self,
                                                                  PRESPresentationQosPolicy *core);
DDS_ReturnCode_t PresentationQosPolicy_from_presentation_qos_policy(DDS_PresentationQosPolicy *self,
                                                                    const PRESPresentationQosPolicy *core);
DDS_Boolean DDS_PresentationQosPolicy_equals(const DDS_PresentationQosPolicy *left,
                                             const DDS_PresentationQosPolicy *right);
void DDS_PresentationQosPolicy_save(const DDS_PresentationQosPolicy *self, const DDS_PresentationQosPolicy *base,
                                    QELXMLSaveContext *context);

/* Type consistency enforcement */
struct DDS_TopicDescription;
DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, const DDS_TopicDescription *topic);
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
    const DDS_TypeConsistencyEnforcementQosPolicy *self, PRESTypeConsistencyEnforcementQosPolicy *core,
    DDS_Boolean encapsulationsConfigured);
DDS_ReturnCode_t DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
    DDS_TypeConsistencyEnforcementQosPolicy *self, const PRESTypeConsistencyEnforcementQosPolicy *core);
DDS_Boolean DDS_TypeConsistencyEnforcementQosPolicy_equals(const DDS_TypeConsistencyEnforcementQosPolicy *left,
                                                           const DDS_TypeConsistencyEnforcementQosPolicy *right);

/* Service */
DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_service_kind(DDS_ServiceQosPolicyKind kind, int32_t *core);
DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_service_kind(DDS_ServiceQosPolicyKind *kind, int32_t core);
DDS_ReturnCode_t DDS_ServiceQosPolicy_to_presentation_qos_policy(const DDS_ServiceQosPolicy *self,
                                                                 PRESServiceQosPolicy *core);
DDS_ReturnCode_t DDS_ServiceQosPolicy_from_presentation_qos_policy(DDS_ServiceQosPolicy *self,
                                                                   const PRESServiceQosPolicy *core);
void DDS_ServiceQosPolicy_copy(DDS_ServiceQosPolicy *self, const DDS_ServiceQosPolicy *source);
DDS_Boolean DDS_ServiceQosPolicy_equals(const DDS_ServiceQosPolicy *left, const DDS_ServiceQosPolicy *right);

#endif
