/* Resource limits of the builtin discovery readers. */
#include "dds/qos/BuiltinTopicReaderResourceLimits.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

typedef DDS_BuiltinTopicReaderResourceLimits_t Limits;

const DDS_QosRule LIMIT_RULES[] = {
    DDS_QOS_RANGE(Limits, initial_samples, 1, 1000000, 0u, "initial_samples"),
    DDS_QOS_RANGE(Limits, max_samples, 1, 1000000, DDS_QOS_RULE_ALLOW_UNLIMITED, "max_samples"),
    DDS_QOS_ORDER(Limits, initial_samples, max_samples, DDS_QOS_RULE_WHEN_SECOND_LIMITED, "initial_samples",
                  "max_samples"),
    DDS_QOS_RANGE(Limits, initial_infos, 1, 1000000, 0u, "initial_infos"),
    DDS_QOS_RANGE(Limits, max_infos, 1, 1000000, DDS_QOS_RULE_ALLOW_UNLIMITED, "max_infos"),
    DDS_QOS_ORDER(Limits, initial_infos, max_infos, DDS_QOS_RULE_WHEN_SECOND_LIMITED, "initial_infos", "max_infos"),
    DDS_QOS_RANGE(Limits, initial_outstanding_reads, 1, 1024, 0u, "initial_outstanding_reads"),
    DDS_QOS_RANGE(Limits, max_outstanding_reads, 1, 1024, DDS_QOS_RULE_ALLOW_UNLIMITED, "max_outstanding_reads"),
    DDS_QOS_ORDER(Limits, initial_outstanding_reads, max_outstanding_reads, DDS_QOS_RULE_WHEN_SECOND_LIMITED,
                  "initial_outstanding_reads", "max_outstanding_reads"),
    DDS_QOS_RANGE(Limits, max_samples_per_read, 1, 1024, 0u, "max_samples_per_read"),
};

/* Every field in record order: the save writes them all and equality compares them all. */
const DDS_QosField LIMIT_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, initial_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Limits, max_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, initial_infos, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Limits, max_infos, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, initial_outstanding_reads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Limits, max_outstanding_reads, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, max_samples_per_read, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Limits, disable_fragmentation_support, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, max_fragmented_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, initial_fragmented_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, Limits, max_fragmented_samples_per_remote_writer, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, Limits, max_fragments_per_sample, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, Limits, dynamically_allocate_fragmented_samples, 0u),
};

void reportDifference(const char *name)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_BuiltinTopicReaderResourceLimits_is_equal", DDS_LOG_IMMUTABLE_POLICY_s,
                  name);
}

/* The six fragmentation fields; the word between them that the policy has no field for stays. */
void toFragmentation(const Limits *self, DISCFragmentationSettings *fragmentation)
{
    fragmentation->disableFragmentationSupport = self->disable_fragmentation_support ? 1 : 0;
    fragmentation->initialFragmentedSamples = self->initial_fragmented_samples;
    fragmentation->maxFragmentedSamples = self->max_fragmented_samples;
    fragmentation->maxFragmentedSamplesPerRemoteWriter = self->max_fragmented_samples_per_remote_writer;
    fragmentation->maxFragmentsPerSample = self->max_fragments_per_sample;
    fragmentation->dynamicallyAllocateFragmentedSamples = self->dynamically_allocate_fragmented_samples ? 1 : 0;
}

} // namespace

DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_consistent(const DDS_BuiltinTopicReaderResourceLimits_t *self)
{
    return DDS_QosRules_checkI("DDS_BuiltinTopicReaderResourceLimits_is_consistent", self, LIMIT_RULES,
                               DDS_QOS_COUNT_OF(LIMIT_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_BuiltinTopicReaderResourceLimits_is_equal(const DDS_BuiltinTopicReaderResourceLimits_t *left,
                                                          const DDS_BuiltinTopicReaderResourceLimits_t *right,
                                                          DDS_Boolean report)
{
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        if (report) {
            reportDifference("NULL parameter");
        }
        return DDS_BOOLEAN_FALSE;
    }
    const int difference = DDS_QosFields_firstDifferenceI(left, right, LIMIT_FIELDS, DDS_QOS_COUNT_OF(LIMIT_FIELDS));
    if (difference >= 0) {
        if (report) {
            reportDifference(LIMIT_FIELDS[difference].name);
        }
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_BuiltinTopicReaderResourceLimits_to_spdp_fragmentation_settings(
    const DDS_BuiltinTopicReaderResourceLimits_t *participantReader,
    DISCSimpleParticipantDiscoveryPluginProperty *property)
{
    toFragmentation(participantReader, &property->participantReader.fragmentation);
}

void DDS_BuiltinTopicReaderResourceLimits_to_sedp_fragmentation_settings(
    const DDS_BuiltinTopicReaderResourceLimits_t *publicationReader,
    const DDS_BuiltinTopicReaderResourceLimits_t *subscriptionReader,
    DISCSimpleEndpointDiscoveryPluginProperty *property)
{
    toFragmentation(publicationReader, &property->publicationReader.fragmentation);
    toFragmentation(subscriptionReader, &property->subscriptionReader.fragmentation);
}

void DDS_BuiltinTopicReaderResourceLimits_save(const char *name, const DDS_BuiltinTopicReaderResourceLimits_t *self,
                                               const DDS_BuiltinTopicReaderResourceLimits_t *base,
                                               QELXMLSaveContext *context)
{
    (void)base;
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_QosFields_saveI(name, self, nullptr, LIMIT_FIELDS, DDS_QOS_COUNT_OF(LIMIT_FIELDS), context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
