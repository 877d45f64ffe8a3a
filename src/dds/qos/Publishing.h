#ifndef QEL_DDS_QOS_PUBLISHING_H
#define QEL_DDS_QOS_PUBLISHING_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/AvailabilityPolicy.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/SaveContext.h"
#include "osapi/NtpTime.h"

/*
 * How a DataWriter sends: publish mode, batching, the token bucket of a flow
 * controller and the shared-memory transfer mode.
 */

/* The builtin flow-controller names, recognised by address and never freed. */
extern char DDS_DEFAULT_FLOW_CONTROLLER_NAME[];
extern char DDS_FIXED_RATE_FLOW_CONTROLLER_NAME[];
extern char DDS_ON_DEMAND_FLOW_CONTROLLER_NAME[];

enum DDS_PublishModeQosPolicyKind : DDS_Long {
    DDS_SYNCHRONOUS_PUBLISH_MODE_QOS = 0,
    DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS = 1
};

#define DDS_PUBLICATION_PRIORITY_UNDEFINED 0
#define DDS_PUBLICATION_PRIORITY_AUTOMATIC -1

struct DDS_PublishModeQosPolicy {
    DDS_PublishModeQosPolicyKind kind;
    char *flow_controller_name; /* owned, or one of the builtin names */
    DDS_Long priority;
};

#define DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT \
    {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, DDS_DEFAULT_FLOW_CONTROLLER_NAME, DDS_PUBLICATION_PRIORITY_UNDEFINED}

/* The publish-mode fields of the core writer QoS. */
struct PRESPublishModeQosPolicy {
    PRESFlowController *flowController; /* null: synchronous */
    DDS_Long priority;
};

void DDS_PublishModeQosPolicy_initialize(DDS_PublishModeQosPolicy *self);
void DDS_PublishModeQosPolicy_finalize(DDS_PublishModeQosPolicy *self);
DDS_PublishModeQosPolicy *DDS_PublishModeQosPolicy_copy(DDS_PublishModeQosPolicy *self,
                                                        const DDS_PublishModeQosPolicy *src);
void DDS_PublishModeQosPolicy_get_default(DDS_PublishModeQosPolicy *self);
void DDS_PublishModeQosPolicy_free_flow_controller_nameI(DDS_PublishModeQosPolicy *self);
DDS_Boolean DDS_PublishModeQosPolicy_equals(const DDS_PublishModeQosPolicy *left,
                                            const DDS_PublishModeQosPolicy *right);
/* With a participant its flow controllers are asked; with a property list only, declared controllers are accepted. */
DDS_Boolean DDS_PublishModeQosPolicy_is_consistentI(const DDS_PublishModeQosPolicy *self,
                                                    DDS_DomainParticipant *participant,
                                                    const DDS_PropertyQosPolicy *properties);
void DDS_PublishModeQosPolicy_to_presentation_qos_policy(const DDS_PublishModeQosPolicy *self,
                                                         PRESPublishModeQosPolicy *dst,
                                                         DDS_DomainParticipant *participant);
/* A priority element: -1 and 0 by their names, any other value in decimal. */
void DDS_PublicationPriority_saveI(const char *name, DDS_Long priority, QELXMLSaveContext *context);
void DDS_PublishModeQosPolicy_save(const char *name, const DDS_PublishModeQosPolicy *self,
                                   const DDS_PublishModeQosPolicy *base, QELXMLSaveContext *context);

struct DDS_BatchQosPolicy {
    DDS_Boolean enable;
    DDS_Long max_data_bytes;
    DDS_Long max_meta_data_bytes;
    DDS_Long max_samples;
    DDS_Duration_t max_flush_delay;
    DDS_Duration_t source_timestamp_resolution;
    DDS_Boolean thread_safe_write;
};

/* The batch fields of the core writer QoS. */
struct PRESBatchQosPolicy {
    DDS_Long enable;
    DDS_Long maxDataBytes;
    DDS_Long maxMetaDataBytes;
    DDS_Long maxSamples;
    QELNtpTime maxFlushDelay;
    QELNtpTime sourceTimestampResolution;
    DDS_Long threadSafeWrite;
};

DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const DDS_BatchQosPolicy *self);
void DDS_BatchQosPolicy_to_presentation_qos_policy(const DDS_BatchQosPolicy *self, PRESBatchQosPolicy *dst);
DDS_Boolean DDS_BatchQosPolicy_equals(const DDS_BatchQosPolicy *left, const DDS_BatchQosPolicy *right);
void DDS_BatchQosPolicy_save(const DDS_BatchQosPolicy *self, const DDS_BatchQosPolicy *base,
                             QELXMLSaveContext *context);

enum DDS_FlowControllerSchedulingPolicy : DDS_Long {
    DDS_RR_FLOW_CONTROLLER_SCHED_POLICY = 0,
    DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY = 1,
    DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY = 2
};

struct DDS_FlowControllerTokenBucketProperty_t {
    DDS_Long max_tokens;
    DDS_Long tokens_added_per_period;
    DDS_Long tokens_leaked_per_period;
    DDS_Duration_t period;
    DDS_Long bytes_per_token;
};

struct DDS_FlowControllerProperty {
    DDS_FlowControllerSchedulingPolicy scheduling_policy;
    DDS_FlowControllerTokenBucketProperty_t token_bucket;
};

#define DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT \
    {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, {-1, -1, 0, {1, 0u}, -1}}

/* Core scheduling numbers differ from the DDS ones. */
#define PRES_FLOW_CONTROLLER_SCHED_EDF 0
#define PRES_FLOW_CONTROLLER_SCHED_HPF 1
#define PRES_FLOW_CONTROLLER_SCHED_RR 2

struct PRESFlowControllerProperty {
    DDS_Long schedulingPolicy;
    DDS_Long isOnDemand; /* the period is infinite */
    DDS_Long bytesPerToken;
    DDS_Long maxTokens;
    DDS_Long tokensAddedPerPeriod;
    DDS_Long tokensLeakedPerPeriod;
    QELNtpTime period;
};

DDS_ReturnCode_t DDS_FlowControllerProperty_copy(DDS_FlowControllerProperty *out, const DDS_FlowControllerProperty *in);
DDS_ReturnCode_t DDS_FlowControllerProperty_get_default(DDS_FlowControllerProperty *self);
DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(const DDS_FlowControllerProperty *self,
                                                                PRESFlowControllerProperty *dst);
DDS_ReturnCode_t DDS_FlowControllerProperty_from_presentation_qos(DDS_FlowControllerProperty *self,
                                                                  const PRESFlowControllerProperty *src);
DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const DDS_FlowControllerProperty *self,
                                                      DDS_DomainParticipant *participant);

struct DDS_DataWriterShmemRefTransferModeSettings {
    DDS_Boolean enable_data_consistency_check;
};

struct DDS_DataWriterTransferModeQosPolicy {
    DDS_DataWriterShmemRefTransferModeSettings shmem_ref_settings;
};

#define DDS_DATA_WRITER_TRANSFER_MODE_QOS_POLICY_DEFAULT {{DDS_BOOLEAN_TRUE}}

DDS_Boolean DDS_DataWriterShmemRefTransferModeSettings_equals(const DDS_DataWriterShmemRefTransferModeSettings *left,
                                                              const DDS_DataWriterShmemRefTransferModeSettings *right);
void DDS_DataWriterShmemRefTransferModeSettings_save(const char *name,
                                                     const DDS_DataWriterShmemRefTransferModeSettings *self,
                                                     const DDS_DataWriterShmemRefTransferModeSettings *base,
                                                     QELXMLSaveContext *context);
DDS_Boolean DDS_DataWriterTransferModeQosPolicy_equals(const DDS_DataWriterTransferModeQosPolicy *left,
                                                       const DDS_DataWriterTransferModeQosPolicy *right);
void DDS_DataWriterTransferModeQosPolicy_save(const DDS_DataWriterTransferModeQosPolicy *self,
                                              const DDS_DataWriterTransferModeQosPolicy *base,
                                              QELXMLSaveContext *context);

/* The availability policy's written form; the policy itself is declared in AvailabilityPolicy.h. */
void DDS_AvailabilityQosPolicy_save(const DDS_AvailabilityQosPolicy *self, const DDS_AvailabilityQosPolicy *base,
                                    QELXMLSaveContext *context);

#endif
