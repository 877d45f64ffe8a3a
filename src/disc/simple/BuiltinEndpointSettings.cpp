#include "disc/simple/PluginManagerI.h"

namespace {

const int32_t kBuiltinKeepLast = 0;

} // namespace

void DISCBuiltinWriterSettings_toPropertyI(const DISCBuiltinWriterSettings *settings, int32_t cdrPaddingKind,
                                           PRESPsWriterProperty *property)
{
    memset(property, 0, sizeof(*property));
    PRESPsWriterQos &qos = property->qos;
    qos.transport_priority = settings->transportPriority;
    memcpy(qos.enabledTransports, settings->aliasList, sizeof(qos.enabledTransports));
    qos.latency_budget = settings->latencyBudget;
    qos.reliable_writer = settings->reliableWriter;
    qos.writer_data_lifecycle = settings->writerDataLifecycle;
    qos.publish_mode = settings->publishMode;
    qos.resource_limits = settings->resourceLimits;
    qos.maxSamples = settings->resourceLimits.max_samples;
    qos.type_support.cdrPaddingKind = cdrPaddingKind;
    qos.reliability.kind = PRES_RELIABILITY_RELIABLE;
    qos.history.kind = kBuiltinKeepLast;
    qos.history.depth = 1;
    /* a builtin endpoint that the service counts as its own, not as a vendor one */
    qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
}

void DISCBuiltinReaderSettings_toPropertyI(const DISCBuiltinReaderSettings *settings, int32_t cdrPaddingKind,
                                           PRESPsReaderProperty *property)
{
    memset(property, 0, sizeof(*property));
    PRESPsReaderQos &qos = property->qos;
    memcpy(qos.enabledTransports, settings->aliasList, sizeof(qos.enabledTransports));
    qos.reliable_reader = settings->reliableReader;
    qos.resource_limits = settings->resourceLimits;
    qos.reader_resource_limits = settings->readerResourceLimits;
    DISCFragmentationSettings_toReaderLimitsI(&settings->fragmentation, &qos.reader_resource_limits);
    qos.type_support.cdrPaddingKind = cdrPaddingKind;
    qos.reliability.kind = PRES_RELIABILITY_RELIABLE;
    qos.history.kind = kBuiltinKeepLast;
    qos.history.depth = 1;
    qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
}

void DISCFragmentationSettings_toReaderLimitsI(const DISCFragmentationSettings *fragments,
                                               PRESReaderResourceLimits *limits)
{
    limits->disable_fragmentation_support = fragments->disableFragmentationSupport;
    limits->initial_fragmented_samples = fragments->initialFragmentedSamples;
    limits->max_fragmented_samples = fragments->maxFragmentedSamples;
    limits->max_fragmented_samples_per_remote_writer = fragments->maxFragmentedSamplesPerRemoteWriter;
    limits->max_fragments_per_sample = fragments->maxFragmentsPerSample;
    limits->dynamically_allocate_fragmented_samples = fragments->dynamicallyAllocateFragmentedSamples;
}
