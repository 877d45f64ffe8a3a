#include "dds/qos/EndpointResourceLimits.h"
#include "disc/simple/PluginManagerI.h"

namespace {

const int32_t kBuiltinKeepLast = 0;
const int32_t kLivelinessAutomatic = 0;
const int32_t kDefaultAssertionsPerLease = 3;
const QELNtpTime kInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;

/*
 * The policies the discovery settings do not carry keep their DDS defaults, never zero: a zero deadline or
 * lease has a meaning of its own, and a lease without assertions cannot be asserted at all.
 */
template <typename Qos>
void setUnconfiguredDefaults(Qos &qos)
{
    qos.deadline = kInfinite;
    qos.liveliness.kind = kLivelinessAutomatic;
    qos.liveliness.lease_duration = kInfinite;
    qos.liveliness.assertions_per_lease_duration = kDefaultAssertionsPerLease;
}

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
    DISCBuiltinEndpointQos_setDefaultsI(&qos);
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
    DISCBuiltinEndpointQos_setDefaultsI(&qos);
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

void DISCBuiltinEndpointQos_setDefaultsI(PRESPsWriterQos *qos)
{
    setUnconfiguredDefaults(*qos);
    qos->lifespan = kInfinite;
    /* The history's pools are sized from these: a data writer's defaults. */
    const DDS_DataWriterResourceLimitsQosPolicy limits = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    const DDS_ResourceLimitsQosPolicy samples = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    DDS_DataWriterResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &qos->writer_resource_limits, &samples);
    /* A builtin writer is only ever written from one thread at a time. */
    qos->writer_resource_limits.initial_concurrent_blocking_threads = 1;
    qos->writer_resource_limits.max_concurrent_blocking_threads = 1;
    /*
     * The reader-filter count an unlimited max_remote_reader_filters stands for, as in a data writer's property.
     * Left 0, a keyed builtin writer whose instances are capped (the liveliness writer under a finite
     * remote_participant_allocation) sized its key-only filter index to no entries, and the participant was not made.
     */
    qos->writer_resource_limits.reserved2 = 128;
}

void DISCBuiltinEndpointQos_setDefaultsI(PRESPsReaderQos *qos)
{
    setUnconfiguredDefaults(*qos);
    /*
     * A zero delay would purge a disposal or the last unregistration as it arrives, before the detector's
     * listener could take it: a remote participant or endpoint that left would be held for ever.
     */
    qos->reader_data_lifecycle.autopurge_nowriter_samples_delay = kInfinite;
    qos->reader_data_lifecycle.autopurge_disposed_samples_delay = kInfinite;
    qos->reader_data_lifecycle.autopurge_disposed_instances_delay = kInfinite;
}
