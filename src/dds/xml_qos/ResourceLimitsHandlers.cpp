/* The writer, reader and builtin-reader resource limits elements. */

#include <stddef.h>

#include "dds/qos/BuiltinTopicReaderResourceLimits.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"

enum DDS_XMLQosLimitKind {
    DDS_XML_QOS_LIMIT_LONG,
    DDS_XML_QOS_LIMIT_BOOLEAN,
    DDS_XML_QOS_LIMIT_INSTANCE_REPLACEMENT,
    DDS_XML_QOS_LIMIT_UNSUPPORTED /* warned about, nothing stored */
};

/* One child of a limits element: the field at an offset of the policy record. */
struct DDS_XMLQosLimitRow {
    const char *name;
    int32_t kind;
    size_t offset;
};

#define DDS_XML_QOS_LIMIT(TYPE, KIND, MEMBER)   \
    {                                           \
#MEMBER, (KIND), offsetof(TYPE, MEMBER) \
    }
#define DDS_XML_QOS_UNSUPPORTED(NAME)          \
    {                                          \
        NAME, DDS_XML_QOS_LIMIT_UNSUPPORTED, 0 \
    }

static const DDS_XMLQosLimitRow DDS_XML_QOS_WRITER_LIMITS[] = {
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG,
                      initial_concurrent_blocking_threads),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_concurrent_blocking_threads),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_reader_filters),
    DDS_XML_QOS_UNSUPPORTED("max_routes_per_reader"),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_batches),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_batches),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_INSTANCE_REPLACEMENT,
                      instance_replacement),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN, replace_empty_instances),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN, autoregister_instances),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_virtual_writers),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_virtual_writers),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_app_ack_remote_readers),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_readers),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_active_topic_queries),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_active_topic_queries),
    DDS_XML_QOS_LIMIT(DDS_DataWriterResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN,
                      initialize_writer_loaned_sample),
};

static const DDS_XMLQosLimitRow DDS_XML_QOS_READER_LIMITS[] = {
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_writers),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_writers_per_instance),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_samples_per_remote_writer),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_infos),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_remote_writers),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG,
                      initial_remote_writers_per_instance),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_infos),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_outstanding_reads),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_outstanding_reads),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_samples_per_read),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN, disable_fragmentation_support),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_fragmented_samples),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_fragmented_samples),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG,
                      max_fragmented_samples_per_remote_writer),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_fragments_per_sample),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN,
                      dynamically_allocate_fragmented_samples),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_total_instances),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_virtual_writers),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_remote_virtual_writers),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_remote_writers_per_sample),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG,
                      max_remote_virtual_writers_per_instance),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG,
                      initial_remote_virtual_writers_per_instance),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_query_condition_filters),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_app_ack_response_length),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_BOOLEAN,
                      keep_minimum_state_for_instances),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, max_topic_queries),
    DDS_XML_QOS_LIMIT(DDS_DataReaderResourceLimitsQosPolicy, DDS_XML_QOS_LIMIT_LONG, initial_topic_queries),
};

static const DDS_XMLQosLimitRow DDS_XML_QOS_BUILTIN_READER_LIMITS[] = {
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, initial_samples),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_samples),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, initial_infos),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_infos),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, initial_outstanding_reads),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_outstanding_reads),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_samples_per_read),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_BOOLEAN, disable_fragmentation_support),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_fragmented_samples),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, initial_fragmented_samples),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG,
                      max_fragmented_samples_per_remote_writer),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_LONG, max_fragments_per_sample),
    DDS_XML_QOS_LIMIT(DDS_BuiltinTopicReaderResourceLimits_t, DDS_XML_QOS_LIMIT_BOOLEAN,
                      dynamically_allocate_fragmented_samples),
    DDS_XML_QOS_UNSUPPORTED("max_routes_per_writer"),
    DDS_XML_QOS_UNSUPPORTED("instance_replacement"),
};

/* Kinds in the order they are tried, each with its short name and its full name. */
struct DDS_XMLQosReplacementName {
    const char *shortName;
    const char *fullName;
    int32_t value;
};

static const DDS_XMLQosReplacementName DDS_XML_QOS_REPLACEMENT_NAMES[] = {
    {"UNREGISTERED", "UNREGISTERED_INSTANCE_REPLACEMENT", 0},
    {"ALIVE", "ALIVE_INSTANCE_REPLACEMENT", 1},
    {"DISPOSED", "DISPOSED_INSTANCE_REPLACEMENT", 2},
    {"DISPOSED_THEN_ALIVE", "DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT", 4},
    {"ALIVE_THEN_DISPOSED", "ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT", 3},
    {"ALIVE_OR_DISPOSED", "ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT", 5},
};

static void DDS_XMLQos_setInstanceReplacement(DDS_XMLQos *self, void *field, const char *tag, const char *text,
                                              QELXMLContext *context, const char *method)
{
    for (const DDS_XMLQosReplacementName &row : DDS_XML_QOS_REPLACEMENT_NAMES) {
        int32_t value = 0;
        const DDS_XMLQosEnumerator names[] = {{row.fullName, row.value}};
        if (DDS_XMLQos_tagIs(text, row.shortName) ||
            DDS_XMLQosGrammar_matchEnumerator(text, DDS_XML_QOS_ENUMERATORS(names), &value)) {
            DDS_XMLQos_setEnum(self, field, DDS_XML_QOS_ENUMERATORS(names), tag, row.fullName, context, method);
            return;
        }
    }
    DDS_XMLQos_reportInvalidValue(method, context, tag);
}

/* Handles the child when the table names it; false otherwise. */
static DDS_Boolean DDS_XMLQos_setLimit(DDS_XMLQos *self, void *record, const DDS_XMLQosLimitRow *rows, size_t count,
                                       const char *tag, const char *text, QELXMLContext *context, const char *method)
{
    for (size_t i = 0; i < count; ++i) {
        const DDS_XMLQosLimitRow *row = &rows[i];
        if (!DDS_XMLQos_tagIs(tag, row->name)) {
            continue;
        }
        void *field = (unsigned char *)record + row->offset;
        switch (row->kind) {
        case DDS_XML_QOS_LIMIT_LONG:
            DDS_XMLQos_setLong(self, (DDS_Long *)field, text, DDS_BOOLEAN_TRUE, context, method);
            break;
        case DDS_XML_QOS_LIMIT_BOOLEAN:
            DDS_XMLQos_setBoolean(self, (DDS_Boolean *)field, text, context, method);
            break;
        case DDS_XML_QOS_LIMIT_INSTANCE_REPLACEMENT:
            DDS_XMLQos_setInstanceReplacement(self, field, tag, text, context, method);
            break;
        default:
            DDS_XMLQos_reportUnsupportedTag(method, context, tag);
            break;
        }
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}

/* initial_count, max_count, incremental_count: only inside the policy's own allocation element. */
static DDS_Boolean DDS_XMLQos_setAllocationCount(DDS_XMLQos *self, DDS_AllocationSettings_t *settings,
                                                 int32_t allocationCode, const char *tag, const char *text,
                                                 QELXMLContext *context, const char *method)
{
    DDS_Long *field = nullptr;
    if (DDS_XMLQos_tagIs(tag, "initial_count")) {
        field = &settings->initial_count;
    } else if (DDS_XMLQos_tagIs(tag, "max_count")) {
        field = &settings->max_count;
    } else if (DDS_XMLQos_tagIs(tag, "incremental_count")) {
        field = &settings->incremental_count;
    } else {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long value = 0;
    if (!DDS_XMLQosGrammar_parseLong(text, &value)) {
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_XMLQos_parentCode(self) != allocationCode) {
        DDS_XMLQos_reportLineError(method, context, "field does not exist in qos policy");
        return DDS_BOOLEAN_TRUE;
    }
    *field = value;
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_FIELD);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_onEndDataWriterResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                     QELXMLContext *context)
{
    if (self->qosKind != DDS_XML_DATAWRITER_QOS) {
        return;
    }
    DDS_XMLQosValue *value = DDS_XMLQos_value(self);
    if (value == nullptr) {
        context->error = 1;
        return;
    }
    DDS_DataWriterResourceLimitsQosPolicy *policy = &value->datawriter.writer_resource_limits;
    if (DDS_XMLQos_setLimit(self, policy, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_WRITER_LIMITS), tag, text, context,
                            __func__)) {
        return;
    }
    DDS_XMLQos_setAllocationCount(self, &policy->writer_loaned_sample_allocation,
                                  DDS_XML_QOS_CODE_WRITER_LOANED_SAMPLE_ALLOCATION, tag, text, context, __func__);
}

void DDS_XMLQos_onEndDataReaderResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                     QELXMLContext *context)
{
    DDS_DataReaderResourceLimitsQosPolicy *policy =
        (DDS_DataReaderResourceLimitsQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DATAREADERRESOURCELIMITS_QOS_POLICY_ID);
    if (self->qosKind != DDS_XML_DATAREADER_QOS || policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_setLimit(self, policy, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_READER_LIMITS), tag, text, context,
                            __func__)) {
        return;
    }
    DDS_XMLQos_setAllocationCount(self, &policy->shmem_ref_transfer_mode_attached_segment_allocation,
                                  DDS_XML_QOS_CODE_SHMEM_REF_TRANSFER_MODE_ATTACHED_SEGMENT_ALLOCATION, tag, text,
                                  context, __func__);
}

DDS_Boolean DDS_XMLQos_onEndBuildinTopicReaderResourceLimitsElement(DDS_XMLQos *self,
                                                                    DDS_BuiltinTopicReaderResourceLimits_t *limits,
                                                                    const char *tag, const char *text,
                                                                    const char *elementName, QELXMLContext *context)
{
    (void)elementName;
    return DDS_XMLQos_setLimit(self, limits, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_BUILTIN_READER_LIMITS), tag, text,
                               context, __func__);
}
