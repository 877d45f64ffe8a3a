/* Writer and reader resource limits: ordered rules, equality, core conversion and XML form. */
#include "dds/qos/EndpointResourceLimits.h"

#include "dds/qos/PolicyHelpers.h"

namespace {

typedef DDS_DataWriterResourceLimitsQosPolicy Writer;
typedef DDS_DataReaderResourceLimitsQosPolicy Reader;

const uint32_t UNLIMITED = DDS_QOS_RULE_ALLOW_UNLIMITED;
const uint32_t WHEN_MAX_LIMITED = DDS_QOS_RULE_WHEN_SECOND_LIMITED;

const DDS_QosRule WRITER_RULES[] = {
    DDS_QOS_RANGE(Writer, initial_concurrent_blocking_threads, 1, 10000, 0u, "initial_concurrent_blocking_threads"),
    DDS_QOS_ORDER(Writer, initial_concurrent_blocking_threads, max_concurrent_blocking_threads, WHEN_MAX_LIMITED,
                  "max_concurrent_blocking_threads", "initial_concurrent_blocking_threads"),
    DDS_QOS_RANGE(Writer, max_concurrent_blocking_threads, 1, 10000, UNLIMITED, "max_concurrent_blocking_threads"),
    DDS_QOS_RANGE(Writer, max_remote_reader_filters, 0, 0x7FFFFFFD, UNLIMITED, "max_remote_reader_filters"),
    DDS_QOS_RANGE(Writer, initial_batches, 1, 100000000, 0u, "initial_batches"),
    DDS_QOS_ORDER(Writer, initial_batches, max_batches, WHEN_MAX_LIMITED, "max_batches", "initial_batches"),
    DDS_QOS_RANGE(Writer, max_batches, 1, 100000000, UNLIMITED, "max_batches"),
    DDS_QOS_RANGE(Writer, initial_virtual_writers, 1, 1000000, UNLIMITED, "initial_virtual_writers"),
    DDS_QOS_RANGE(Writer, max_virtual_writers, 1, 1000000, UNLIMITED, "max_virtual_writers"),
    DDS_QOS_RANGE(Writer, max_remote_readers, 1, 1000000, UNLIMITED, "max_remote_readers"),
    DDS_QOS_RANGE(Writer, max_app_ack_remote_readers, 1, 1000000, UNLIMITED, "max_app_ack_remote_readers"),
    DDS_QOS_RANGE(Writer, max_active_topic_queries, 1, 1000000, UNLIMITED, "max_active_topic_queries"),
    DDS_QOS_RANGE(Writer, initial_active_topic_queries, 1, 1000000, 0u, "initial_active_topic_queries"),
    DDS_QOS_ORDER(Writer, initial_active_topic_queries, max_active_topic_queries, WHEN_MAX_LIMITED,
                  "max_active_topic_queries", "initial_active_topic_queries"),
};

const DDS_QosRule READER_RULES[] = {
    DDS_QOS_RANGE(Reader, max_remote_writers, 1, 1000000, UNLIMITED, "max_remote_writers"),
    DDS_QOS_RANGE(Reader, max_remote_writers_per_instance, 1, 1024, UNLIMITED, "max_remote_writers_per_instance"),
    DDS_QOS_ORDER(Reader, max_remote_writers_per_instance, max_remote_writers,
                  WHEN_MAX_LIMITED | DDS_QOS_RULE_WHEN_FIRST_NOT_UNLIMITED, "max_remote_writers_per_instance",
                  "max_remote_writers"),
    DDS_QOS_RANGE(Reader, max_samples_per_remote_writer, 1, 5000000, UNLIMITED, "max_samples_per_remote_writer"),
    DDS_QOS_RANGE(Reader, max_infos, 1, 5000000, UNLIMITED, "max_info"),
    DDS_QOS_RANGE(Reader, initial_remote_writers, 1, 1000000, 0u, "initial_remote_writers"),
    DDS_QOS_ORDER(Reader, initial_remote_writers, max_remote_writers, WHEN_MAX_LIMITED, "initial_remote_writers",
                  "max_remote_writers"),
    DDS_QOS_RANGE(Reader, initial_remote_writers_per_instance, 1, 1024, 0u, "initial_remote_writers_per_instance"),
    DDS_QOS_ORDER(Reader, initial_remote_writers_per_instance, max_remote_writers_per_instance, WHEN_MAX_LIMITED,
                  "initial_remote_writers_per_instance", "max_remote_writers_per_instance"),
    DDS_QOS_RANGE(Reader, initial_infos, 1, 1000000, 0u, "initial_infos"),
    DDS_QOS_ORDER(Reader, initial_infos, max_infos, WHEN_MAX_LIMITED, "initial_infos", "max_infos"),
    DDS_QOS_RANGE(Reader, max_outstanding_reads, 1, 65536, UNLIMITED, "max_outstanding_reads"),
    DDS_QOS_RANGE(Reader, initial_outstanding_reads, 1, 65536, 0u, "initial_outstanding_reads"),
    DDS_QOS_ORDER(Reader, initial_outstanding_reads, max_outstanding_reads, WHEN_MAX_LIMITED,
                  "initial_outstanding_reads", "max_outstanding_reads"),
    DDS_QOS_RANGE(Reader, max_samples_per_read, 1, 65536, 0u, "max_samples_per_read"),
    DDS_QOS_RANGE(Reader, max_fragmented_samples, 0, 1000000, 0u, "max_fragmented_samples"),
    DDS_QOS_ORDER(Reader, initial_fragmented_samples, max_fragmented_samples, DDS_QOS_RULE_FIRST_NONNEGATIVE,
                  "initial_fragmented_samples", "max_fragmented_samples"),
    DDS_QOS_ORDER(Reader, max_fragmented_samples_per_remote_writer, max_fragmented_samples,
                  DDS_QOS_RULE_FIRST_NONNEGATIVE, "max_fragmented_samples_per_remote_writer",
                  "max_fragmented_samples"),
    DDS_QOS_NOT_ZERO(Reader, max_fragments_per_sample, "max_fragments_per_sample"),
    DDS_QOS_RANGE(Reader, max_total_instances, -2, 0x7FFFFFFF, 0u, "max_total_instances"),
    DDS_QOS_RANGE(Reader, max_remote_virtual_writers, 1, 1000000, UNLIMITED, "max_remote_virtual_writers"),
    DDS_QOS_RANGE(Reader, initial_remote_virtual_writers, 1, 1000000, 0u, "initial_remote_virtual_writers"),
    DDS_QOS_ORDER(Reader, initial_remote_virtual_writers, max_remote_virtual_writers, WHEN_MAX_LIMITED,
                  "initial_remote_virtual_writers", "max_remote_virtual_writers"),
    DDS_QOS_RANGE(Reader, max_remote_virtual_writers_per_instance, 1, 1024, UNLIMITED,
                  "max_remote_virtual_writers_per_instance"),
    DDS_QOS_RANGE(Reader, initial_remote_virtual_writers_per_instance, 1, 1024, 0u,
                  "initial_remote_virtual_writers_per_instance"),
    DDS_QOS_ORDER(Reader, initial_remote_virtual_writers_per_instance, max_remote_virtual_writers_per_instance,
                  WHEN_MAX_LIMITED, "initial_remote_virtual_writers_per_instance",
                  "max_remote_virtual_writers_per_instance"),
    DDS_QOS_ORDER(Reader, max_remote_virtual_writers_per_instance, max_remote_virtual_writers,
                  WHEN_MAX_LIMITED | DDS_QOS_RULE_WHEN_FIRST_NOT_UNLIMITED, "max_remote_virtual_writers_per_instance",
                  "max_remote_virtual_writers"),
    DDS_QOS_RANGE(Reader, max_query_condition_filters, 0, 32, 0u, "max_query_condition_filters"),
    DDS_QOS_RANGE(Reader, max_remote_writers_per_sample, 1, 1024, 0u, "max_remote_writers_per_sample"),
    DDS_QOS_ORDER(Reader, max_remote_writers_per_sample, max_remote_writers, WHEN_MAX_LIMITED,
                  "max_remote_writers_per_sample", "max_remote_writers"),
    DDS_QOS_RANGE(Reader, max_app_ack_response_length, 0, 65536, 0u, "max_app_ack_response_length"),
    DDS_QOS_RANGE(Reader, max_topic_queries, 1, 1000000, UNLIMITED, "max_topic_queries"),
    DDS_QOS_RANGE(Reader, initial_topic_queries, 1, 1000000, 0u, "initial_topic_queries"),
    DDS_QOS_ORDER(Reader, initial_topic_queries, max_topic_queries, WHEN_MAX_LIMITED, "initial_topic_queries",
                  "max_topic_queries"),
};

const DDS_QosEnumName INSTANCE_REPLACEMENT_NAMES[] = {
    {DDS_UNREGISTERED_INSTANCE_REPLACEMENT, "UNREGISTERED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_INSTANCE_REPLACEMENT, "ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_INSTANCE_REPLACEMENT, "DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT"},
    {DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT, "DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT"},
    {DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT, "ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT"},
};

const DDS_QosEnumName MAX_TOTAL_INSTANCES_NAMES[] = {
    {DDS_AUTO_MAX_TOTAL_INSTANCES, "AUTO_MAX_TOTAL_INSTANCES"},
    {DDS_LENGTH_AUTO, "LENGTH_AUTO"},
};

/* Every member in its element's order; reserved_length is compared but never written. */
const DDS_QosField WRITER_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, initial_concurrent_blocking_threads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Writer, max_concurrent_blocking_threads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, max_remote_reader_filters, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, initial_batches, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Writer, max_batches, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, reserved_length, DDS_QOS_FIELD_NOT_WRITTEN),
    DDS_QOS_ENUM_FIELD(Writer, instance_replacement, INSTANCE_REPLACEMENT_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Writer, replace_empty_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Writer, autoregister_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, initial_virtual_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Writer, max_virtual_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Writer, max_remote_readers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Writer, max_app_ack_remote_readers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, initial_active_topic_queries, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Writer, max_active_topic_queries, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_ALLOCATION, Writer, writer_loaned_sample_allocation, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Writer, initialize_writer_loaned_sample, 0u),
};

/* Every member in its element's order; max_remote_writers_per_sample is compared but never written. */
const DDS_QosField READER_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_remote_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_remote_writers_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_samples_per_remote_writer, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_infos, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_remote_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_remote_writers_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_infos, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_outstanding_reads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_outstanding_reads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_samples_per_read, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Reader, disable_fragmentation_support, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_fragmented_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_fragmented_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_fragmented_samples_per_remote_writer, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_fragments_per_sample, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Reader, dynamically_allocate_fragmented_samples, 0u),
    DDS_QOS_NAMED_LENGTH_FIELD(Reader, max_total_instances, MAX_TOTAL_INSTANCES_NAMES, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_remote_virtual_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_remote_virtual_writers, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_remote_virtual_writers_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_remote_virtual_writers_per_instance, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_remote_writers_per_sample, DDS_QOS_FIELD_NOT_WRITTEN),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_query_condition_filters, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, max_app_ack_response_length, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Reader, keep_minimum_state_for_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Reader, initial_topic_queries, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Reader, max_topic_queries, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_ALLOCATION, Reader, shmem_ref_transfer_mode_attached_segment_allocation, 0u),
};

/* count + 1 without leaving the 32-bit range. */
DDS_Long nextCount(DDS_Long count)
{
    return count == INT32_MAX ? count : count + 1;
}

} // namespace

DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_is_consistentI(const DDS_DataWriterResourceLimitsQosPolicy *self)
{
    static const char *const METHOD = "DDS_DataWriterResourceLimitsQosPolicy_is_consistentI";
    if (!DDS_QosRules_checkI(METHOD, self, WRITER_RULES, DDS_QOS_COUNT_OF(WRITER_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_AllocationSettings_is_consistentI(&self->writer_loaned_sample_allocation)) {
        DDS_QosPolicy_logInconsistentI(METHOD, "writer_loaned_sample_allocation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataWriterResourceLimitsQosPolicy_equals(const DDS_DataWriterResourceLimitsQosPolicy *left,
                                                         const DDS_DataWriterResourceLimitsQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, WRITER_FIELDS, DDS_QOS_COUNT_OF(WRITER_FIELDS));
}

void DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DataWriterResourceLimitsQosPolicy *self, PRESWriterResourceLimits *core,
    const DDS_ResourceLimitsQosPolicy *resourceLimits)
{
    core->initial_concurrent_blocking_threads = self->initial_concurrent_blocking_threads;
    core->max_concurrent_blocking_threads = self->max_concurrent_blocking_threads;
    core->max_remote_reader_filters = self->max_remote_reader_filters;
    core->initial_batches = self->initial_batches;
    core->max_batches = self->max_batches;
    core->reserved_length = self->reserved_length;
    if (self->instance_replacement >= DDS_UNREGISTERED_INSTANCE_REPLACEMENT &&
        self->instance_replacement <= DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT) {
        core->instance_replacement = (int32_t)self->instance_replacement;
    }
    core->replace_empty_instances = self->replace_empty_instances ? 1 : 0;
    core->autoregister_instances = self->autoregister_instances ? 1 : 0;
    core->initial_virtual_writers = self->initial_virtual_writers;
    core->max_virtual_writers = self->max_virtual_writers;
    core->max_remote_readers = self->max_remote_readers;
    core->max_app_ack_remote_readers = self->max_app_ack_remote_readers;
    core->initial_active_topic_queries = self->initial_active_topic_queries;
    core->max_active_topic_queries = self->max_active_topic_queries;

    const DDS_AllocationSettings_t &loaned = self->writer_loaned_sample_allocation;
    PRESAllocationSettings &resolved = core->writer_loaned_sample_allocation;
    resolved.initial_count =
        loaned.initial_count == DDS_AUTO_COUNT ? nextCount(resourceLimits->initial_samples) : loaned.initial_count;
    if (loaned.max_count == DDS_AUTO_COUNT) {
        resolved.max_count = resourceLimits->max_samples == DDS_LENGTH_UNLIMITED
                                 ? DDS_LENGTH_UNLIMITED
                                 : nextCount(resourceLimits->max_samples);
    } else {
        resolved.max_count = loaned.max_count;
    }
    if (loaned.incremental_count == DDS_AUTO_COUNT) {
        resolved.incremental_count = resolved.initial_count == resolved.max_count ? 0 : resolved.initial_count;
    } else {
        resolved.incremental_count = loaned.incremental_count;
    }
}

void DDS_DataWriterResourceLimitsQosPolicy_save(const DDS_DataWriterResourceLimitsQosPolicy *self,
                                                const DDS_DataWriterResourceLimitsQosPolicy *base,
                                                QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_DataWriterResourceLimitsQosPolicy_equals(self, base)) {
        return;
    }
    DDS_QosPolicy_saveElementI("writer_resource_limits", self, nullptr, WRITER_FIELDS, DDS_QOS_COUNT_OF(WRITER_FIELDS),
                               context);
}

DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_is_consistentI(const DDS_DataReaderResourceLimitsQosPolicy *self)
{
    static const char *const METHOD = "DDS_DataReaderResourceLimitsQosPolicy_is_consistentI";
    if (!DDS_QosRules_checkI(METHOD, self, READER_RULES, DDS_QOS_COUNT_OF(READER_RULES))) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_AllocationSettings_is_consistentI(&self->shmem_ref_transfer_mode_attached_segment_allocation)) {
        DDS_QosPolicy_logInconsistentI(METHOD, "shmem_ref_transfer_mode_attached_segment_allocation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DataReaderResourceLimitsQosPolicy_equals(const DDS_DataReaderResourceLimitsQosPolicy *left,
                                                         const DDS_DataReaderResourceLimitsQosPolicy *right)
{
    return DDS_QosFields_equalI(left, right, READER_FIELDS, DDS_QOS_COUNT_OF(READER_FIELDS));
}

void DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(
    const DDS_DataReaderResourceLimitsQosPolicy *self, PRESReaderResourceLimits *core)
{
    core->max_samples_per_remote_writer = self->max_samples_per_remote_writer;
    core->initial_remote_writers = self->initial_remote_writers;
    core->max_remote_writers = self->max_remote_writers;
    core->initial_infos = self->initial_infos;
    core->max_infos = self->max_infos;
    core->initial_remote_writers_per_instance = self->initial_remote_writers_per_instance;
    core->max_remote_writers_per_instance = self->max_remote_writers_per_instance;
    core->initial_outstanding_reads = self->initial_outstanding_reads;
    core->max_outstanding_reads = self->max_outstanding_reads;
    core->max_samples_per_read = self->max_samples_per_read;
    core->disable_fragmentation_support = self->disable_fragmentation_support ? 1 : 0;
    core->initial_fragmented_samples = self->initial_fragmented_samples;
    core->max_fragmented_samples = self->max_fragmented_samples;
    core->max_fragmented_samples_per_remote_writer = self->max_fragmented_samples_per_remote_writer;
    core->max_fragments_per_sample = self->max_fragments_per_sample;
    core->dynamically_allocate_fragmented_samples = self->dynamically_allocate_fragmented_samples ? 1 : 0;
    core->max_total_instances = self->max_total_instances;
    core->initial_remote_virtual_writers = self->initial_remote_virtual_writers;
    core->max_remote_virtual_writers = self->max_remote_virtual_writers;
    core->initial_remote_virtual_writers_per_instance = self->initial_remote_virtual_writers_per_instance;
    core->max_remote_virtual_writers_per_instance = self->max_remote_virtual_writers_per_instance;
    core->max_query_condition_filters = self->max_query_condition_filters;
    core->max_remote_writers_per_sample = self->max_remote_writers_per_sample;
    core->max_app_ack_response_length = self->max_app_ack_response_length;
    core->keep_minimum_state_for_instances = self->keep_minimum_state_for_instances ? 1 : 0;
    core->initial_topic_queries = self->initial_topic_queries;
    core->max_topic_queries = self->max_topic_queries;
    DDS_AllocationSettings_to_presentation_settings(&self->shmem_ref_transfer_mode_attached_segment_allocation,
                                                    &core->shmem_ref_transfer_mode_attached_segment_allocation, 1);
}

void DDS_DataReaderResourceLimitsQosPolicy_save(const DDS_DataReaderResourceLimitsQosPolicy *self,
                                                const DDS_DataReaderResourceLimitsQosPolicy *base,
                                                QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_DataReaderResourceLimitsQosPolicy_equals(self, base)) {
        return;
    }
    DDS_QosPolicy_saveElementI("reader_resource_limits", self, nullptr, READER_FIELDS, DDS_QOS_COUNT_OF(READER_FIELDS),
                               context);
}
