#ifndef QEL_DDS_QOS_ENDPOINTRESOURCELIMITS_H
#define QEL_DDS_QOS_ENDPOINTRESOURCELIMITS_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/AllocationSettings.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/StandardPolicies.h"

/* How a writer replaces an instance when its instance limit is reached. */
enum DDS_DataWriterResourceLimitsInstanceReplacementKind : int32_t {
    DDS_UNREGISTERED_INSTANCE_REPLACEMENT = 0,
    DDS_ALIVE_INSTANCE_REPLACEMENT = 1,
    DDS_DISPOSED_INSTANCE_REPLACEMENT = 2,
    DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT = 3,
    DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT = 4,
    DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT = 5,
};

/* The reader's automatic total-instance count. */
#define DDS_AUTO_MAX_TOTAL_INSTANCES ((DDS_Long)0)

/* Memory of one local writer. */
struct DDS_DataWriterResourceLimitsQosPolicy {
    DDS_Long initial_concurrent_blocking_threads;
    DDS_Long max_concurrent_blocking_threads;
    DDS_Long max_remote_reader_filters;
    DDS_Long initial_batches;
    DDS_Long max_batches;
    DDS_Long reserved_length; /* no XML form; compared and carried unchanged */
    DDS_DataWriterResourceLimitsInstanceReplacementKind instance_replacement;
    DDS_Boolean replace_empty_instances;
    DDS_Boolean autoregister_instances;
    DDS_Long initial_virtual_writers;
    DDS_Long max_virtual_writers;
    DDS_Long max_remote_readers;
    DDS_Long max_app_ack_remote_readers;
    DDS_Long initial_active_topic_queries;
    DDS_Long max_active_topic_queries;
    DDS_AllocationSettings_t writer_loaned_sample_allocation;
    DDS_Boolean initialize_writer_loaned_sample;
};

#define DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT                                              \
    {1, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 8, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED,      \
     DDS_UNREGISTERED_INSTANCE_REPLACEMENT, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 1, DDS_LENGTH_UNLIMITED, \
     DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, DDS_LENGTH_UNLIMITED, DDS_ALLOCATION_SETTINGS_AUTO,   \
     DDS_BOOLEAN_FALSE}

/* Memory of one local reader. */
struct DDS_DataReaderResourceLimitsQosPolicy {
    DDS_Long max_remote_writers;
    DDS_Long max_remote_writers_per_instance;
    DDS_Long max_samples_per_remote_writer;
    DDS_Long max_infos;
    DDS_Long initial_remote_writers;
    DDS_Long initial_remote_writers_per_instance;
    DDS_Long initial_infos;
    DDS_Long initial_outstanding_reads;
    DDS_Long max_outstanding_reads;
    DDS_Long max_samples_per_read;
    DDS_Boolean disable_fragmentation_support;
    DDS_Long max_fragmented_samples;
    DDS_Long initial_fragmented_samples;
    DDS_Long max_fragmented_samples_per_remote_writer;
    DDS_Long max_fragments_per_sample;
    DDS_Boolean dynamically_allocate_fragmented_samples;
    DDS_Long max_total_instances;
    DDS_Long max_remote_virtual_writers;
    DDS_Long initial_remote_virtual_writers;
    DDS_Long max_remote_virtual_writers_per_instance;
    DDS_Long initial_remote_virtual_writers_per_instance;
    DDS_Long max_remote_writers_per_sample; /* no XML form */
    DDS_Long max_query_condition_filters;
    DDS_Long max_app_ack_response_length;
    DDS_Boolean keep_minimum_state_for_instances;
    DDS_Long initial_topic_queries;
    DDS_Long max_topic_queries;
    DDS_AllocationSettings_t shmem_ref_transfer_mode_attached_segment_allocation;
};

#define DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT                                                \
    {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 2, 2, 32, 2,  \
     DDS_LENGTH_UNLIMITED, 1024, DDS_BOOLEAN_FALSE, 1024, 4, 256, DDS_LENGTH_UNLIMITED, DDS_BOOLEAN_TRUE,  \
     DDS_AUTO_MAX_TOTAL_INSTANCES, DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 2, 3, 4, 1,              \
     DDS_BOOLEAN_TRUE, 1, DDS_LENGTH_UNLIMITED, DDS_ALLOCATION_SETTINGS_AUTO}

/* The core writer's resource limits, in the core's order; the untouched words belong to other policies. */
struct PRESWriterResourceLimits {
    int32_t initial_concurrent_blocking_threads;
    int32_t max_concurrent_blocking_threads;
    int32_t reserved1;
    int32_t reserved2;
    int32_t max_remote_reader_filters;
    int32_t initial_batches;
    int32_t max_batches;
    int32_t reserved_length;
    int32_t instance_replacement;
    int32_t replace_empty_instances;
    int32_t autoregister_instances;
    int32_t initial_virtual_writers;
    int32_t max_virtual_writers;
    int32_t max_remote_readers;
    int32_t max_app_ack_remote_readers;
    int32_t initial_active_topic_queries;
    int32_t max_active_topic_queries;
    int32_t reserved3;
    PRESAllocationSettings writer_loaned_sample_allocation;
};

/* The core reader's resource limits, in the core's order. */
struct PRESReaderResourceLimits {
    int32_t max_samples_per_remote_writer;
    int32_t initial_remote_writers;
    int32_t max_remote_writers;
    int32_t reserved1;
    int32_t initial_infos;
    int32_t max_infos;
    int32_t reserved2;
    int32_t initial_remote_writers_per_instance;
    int32_t max_remote_writers_per_instance;
    int32_t reserved3;
    int32_t initial_outstanding_reads;
    int32_t max_outstanding_reads;
    int32_t reserved4;
    int32_t max_samples_per_read;
    int32_t disable_fragmentation_support;
    int32_t initial_fragmented_samples;
    int32_t max_fragmented_samples;
    int32_t reserved5;
    int32_t max_fragmented_samples_per_remote_writer;
    int32_t max_fragments_per_sample;
    int32_t dynamically_allocate_fragmented_samples;
    int32_t max_total_instances;
    int32_t initial_remote_virtual_writers;
    int32_t max_remote_virtual_writers;
    int32_t reserved6;
    int32_t initial_remote_virtual_writers_per_instance;
    int32_t max_remote_virtual_writers_per_instance;
    int32_t reserved7;
    int32_t max_query_condition_filters;
    int32_t max_remote_writers_per_sample;
    int32_t reserved8;
    int32_t max_app_ack_response_length;
    int32_t keep_minimum_state_for_instances;
    int32_t initial_topic_queries;
    int32_t max_topic_queries;
    int32_t reserved9;
    PRESAllocationSettings shmem_ref_transfer_mode_attached_segment_allocation;
};

DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(const DDS_DataWriterResourceLimitsQosPolicy *self);
DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_equals(const DDS_DataWriterResourceLimitsQosPolicy *left,
                                                         const DDS_DataWriterResourceLimitsQosPolicy *right);
/* Automatic loaned-sample counts are resolved against the writer's resource_limits. */
void DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DataWriterResourceLimitsQosPolicy *self, PRESWriterResourceLimits *core,
    const DDS_ResourceLimitsQosPolicy *resourceLimits);
void DDS_DataWriterResourceLimitsQosPolicy_save(const DDS_DataWriterResourceLimitsQosPolicy *self,
                                                const DDS_DataWriterResourceLimitsQosPolicy *base,
                                                QELXMLSaveContext *context);

DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(const DDS_DataReaderResourceLimitsQosPolicy *self);
DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_equals(const DDS_DataReaderResourceLimitsQosPolicy *left,
                                                         const DDS_DataReaderResourceLimitsQosPolicy *right);
void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DataReaderResourceLimitsQosPolicy *self, PRESReaderResourceLimits *core);
void DDS_DataReaderResourceLimitsQosPolicy_save(const DDS_DataReaderResourceLimitsQosPolicy *self,
                                                const DDS_DataReaderResourceLimitsQosPolicy *base,
                                                QELXMLSaveContext *context);

#endif
