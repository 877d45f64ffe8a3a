/* Writer and reader data lifecycle. */
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

namespace {

/* The two purge delays are left out while infinite (unless the base they are saved against differs). */
const DDS_QosField WRITER_DATA_LIFECYCLE_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_WriterDataLifecycleQosPolicy, autodispose_unregistered_instances, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_WriterDataLifecycleQosPolicy, autopurge_unregistered_instances_delay,
                  DDS_QOS_FIELD_WHEN_FINITE | DDS_QOS_FIELD_BY_PARENT),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_WriterDataLifecycleQosPolicy, autopurge_disposed_instances_delay,
                  DDS_QOS_FIELD_WHEN_FINITE | DDS_QOS_FIELD_BY_PARENT),
};

const DDS_QosField READER_DATA_LIFECYCLE_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_ReaderDataLifecycleQosPolicy, autopurge_nowriter_samples_delay,
                  DDS_QOS_FIELD_BY_PARENT),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_samples_delay,
                  DDS_QOS_FIELD_BY_PARENT),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_instances_delay,
                  DDS_QOS_FIELD_BY_PARENT),
};

const DDS_QosRule READER_DATA_LIFECYCLE_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_ReaderDataLifecycleQosPolicy, autopurge_nowriter_samples_delay,
                           DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR, DDS_QOS_RULE_ALLOW_INFINITE,
                           "autopurge_nowriter_samples_delay"),
    DDS_QOS_DURATION_RANGE(DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_samples_delay,
                           DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR, DDS_QOS_RULE_ALLOW_INFINITE,
                           "autopurge_disposed_samples_delay"),
    DDS_QOS_DURATION_RANGE(DDS_ReaderDataLifecycleQosPolicy, autopurge_disposed_instances_delay, DDS_DURATION_ZERO,
                           DDS_DURATION_ZERO, DDS_QOS_RULE_ALLOW_INFINITE, "autopurge_disposed_instances_delay"),
};

} // namespace

const DDS_QosPolicyRow DDS_WRITERDATALIFECYCLE_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("writer_data_lifecycle", DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID, WRITER_DATA_LIFECYCLE_FIELDS);
const DDS_QosPolicyRow DDS_READERDATALIFECYCLE_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("reader_data_lifecycle", DDS_READERDATALIFECYCLE_QOS_POLICY_ID, READER_DATA_LIFECYCLE_FIELDS);

DDS_ReturnCode_t DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(
    const DDS_WriterDataLifecycleQosPolicy *self, PRESWriterDataLifecycleQosPolicy *core)
{
    core->autodispose_unregistered_instances = DDSStandardPolicy_toWord(self->autodispose_unregistered_instances);
    DDS_Duration_to_ntp_time(&self->autopurge_unregistered_instances_delay,
                             &core->autopurge_unregistered_instances_delay);
    DDS_Duration_to_ntp_time(&self->autopurge_disposed_instances_delay, &core->autopurge_disposed_instances_delay);
    return DDS_RETCODE_OK;
}

void DDS_WriterDataLifecycleQosPolicy_copy(DDS_WriterDataLifecycleQosPolicy *self,
                                           const DDS_WriterDataLifecycleQosPolicy *source)
{
    *self = *source;
}

DDS_Boolean DDS_WriterDataLifecycleQosPolicy_equals(const DDS_WriterDataLifecycleQosPolicy *left,
                                                    const DDS_WriterDataLifecycleQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->autodispose_unregistered_instances == right->autodispose_unregistered_instances &&
           DDS_Duration_equalsI(&left->autopurge_unregistered_instances_delay,
                                &right->autopurge_unregistered_instances_delay) &&
           DDS_Duration_equalsI(&left->autopurge_disposed_instances_delay,
                                &right->autopurge_disposed_instances_delay);
}

void DDS_WriterDataLifecycleQosPolicy_save(const char *elementName, const DDS_WriterDataLifecycleQosPolicy *self,
                                           const DDS_WriterDataLifecycleQosPolicy *base, QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_WriterDataLifecycleQosPolicy_equals(self, base)) {
        return;
    }
    /* The base goes along: an infinite delay is left out only where the base's is infinite too. */
    DDS_QosPolicy_saveElementI(elementName, self, base, WRITER_DATA_LIFECYCLE_FIELDS,
                               DDS_QOS_COUNT_OF(WRITER_DATA_LIFECYCLE_FIELDS), context);
}

DDS_ReturnCode_t DDS_ReaderDataLifecycleQosPolicy_to_presentation_qos_policy(
    const DDS_ReaderDataLifecycleQosPolicy *self, PRESReaderDataLifecycleQosPolicy *core)
{
    DDS_Duration_to_ntp_time(&self->autopurge_nowriter_samples_delay, &core->autopurge_nowriter_samples_delay);
    DDS_Duration_to_ntp_time(&self->autopurge_disposed_samples_delay, &core->autopurge_disposed_samples_delay);
    DDS_Duration_to_ntp_time(&self->autopurge_disposed_instances_delay, &core->autopurge_disposed_instances_delay);
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_is_consistentI(const DDS_ReaderDataLifecycleQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_ReaderDataLifecycleQosPolicy_is_consistentI", self, READER_DATA_LIFECYCLE_RULES,
                               DDS_QOS_COUNT_OF(READER_DATA_LIFECYCLE_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_ReaderDataLifecycleQosPolicy_equals(const DDS_ReaderDataLifecycleQosPolicy *left,
                                                    const DDS_ReaderDataLifecycleQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_Duration_equalsI(&left->autopurge_nowriter_samples_delay, &right->autopurge_nowriter_samples_delay) &&
           DDS_Duration_equalsI(&left->autopurge_disposed_samples_delay, &right->autopurge_disposed_samples_delay) &&
           DDS_Duration_equalsI(&left->autopurge_disposed_instances_delay,
                                &right->autopurge_disposed_instances_delay);
}

void DDS_ReaderDataLifecycleQosPolicy_save(const DDS_ReaderDataLifecycleQosPolicy *self,
                                           const DDS_ReaderDataLifecycleQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_READERDATALIFECYCLE_QOS_POLICY_ROW, self, base, DDS_ReaderDataLifecycleQosPolicy_equals, context);
}
