#include <stdint.h>
#include <string.h>

#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/ReliableProtocol.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char kSpdpSecureTopicName[] = "DISCParticipantSecure";
const char kSpdpDisplayedSecureTopic[] = "DCPSParticipantSecure";
const char kStatelessReaderProperty[] = "dds.participant.discovery_config.use_stateless_participant_discovery_reader";
const QELNtpTime kSpdpMaxBlockingTime = {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
const QELNtpTime kSpdpInfiniteLease = QEL_NTP_TIME_INFINITE_INITIALIZER;
const int32_t kLivelinessAutomatic = 0;
const int32_t kLivelinessManualByTopic = 2;
const int32_t kDurabilityTransientLocal = 1;
const int32_t kHistoryKeepLast = 0;
const int32_t kCdrPaddingZero = 0;
const int32_t kCdrPaddingAuto = 2;
const uint32_t kAnnouncerFlags = 6u;
const uint32_t kSecureEndpointFlags = 1u;
const uint32_t kDetectorFlags = 3u;
const uint32_t kStatelessDetectorFlags = 2u;
const uint32_t kDetectorStatusMask = 0x80u;
const uint32_t kSecureDetectorStatusMask = 0x8Au;

/* What both announcers and both detectors share: transient local, keep last 1, the participant data limits. */
template <typename Qos>
void fillSpdpEndpointQos(Qos *qos, DISCSimpleParticipantDiscoveryPlugin *self, bool reliable)
{
    DISCBuiltinEndpointQos_setDefaultsI(qos);
    qos->reliability.kind = reliable ? PRES_RELIABILITY_RELIABLE : PRES_RELIABILITY_BEST_EFFORT;
    qos->reliability.max_blocking_time = kSpdpMaxBlockingTime;
    qos->durability.kind = kDurabilityTransientLocal;
    qos->history.kind = kHistoryKeepLast;
    qos->history.depth = 1;
    qos->property = self->anonymousWriterProperties;
}

void setResourceLimits(PRESResourceLimitsQosPolicy *limits, int32_t initialSamples, int32_t maxSamples,
                       int32_t initialInstances, int32_t maxInstances, int32_t perInstance)
{
    limits->initial_samples = initialSamples;
    limits->max_samples = maxSamples;
    limits->initial_instances = initialInstances;
    limits->max_instances = maxInstances;
    limits->max_samples_per_instance = perInstance;
}

PRESLocalEndpoint *createSpdpEndpoint(DISCSimpleParticipantDiscoveryPlugin *self, PRESGroup *group, PRESTopic *topic,
                                      uint32_t objectId, const void *property, const PRESPsReaderListener *listener,
                                      uint32_t statusMask, const char *method, REDAWorker *worker)
{
    int32_t status = 0;
    PRESLocalEndpoint *endpoint = nullptr;
    if (group != nullptr && topic != nullptr) {
        const PRESPsServiceLocalEndpointArguments arguments = {topic->self, property, listener, statusMask, nullptr};
        endpoint = PRESParticipant_createLocalEndpoint(self->participant, &status, (int32_t)objectId, group, topic,
                                                       &arguments, worker);
    }
    if (endpoint == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_CREATE_LOCAL_ENDPOINT);
    }
    return endpoint;
}

/*
 * The secure announcer and detector take no reliable-protocol settings or reader limits from the discovery
 * configuration: they keep an endpoint's initial ones. Zero is no such value: a zero heartbeat period is refused
 * by the reliable writer service, and a zero virtual-writer count leaves the reader without its collator.
 */
void setReliableEndpointDefaults(PRESPsWriterQos *qos)
{
    const DDS_RtpsReliableWriterProtocol_t reliable = DDS_RTPS_RELIABLE_WRITER_PROTOCOL_DEFAULT;
    DDS_RtpsReliableWriterProtocol_to_presentation_settingsI(&reliable, &qos->reliable_writer);
}

void setReliableEndpointDefaults(PRESPsReaderQos *qos)
{
    const DDS_RtpsReliableReaderProtocol_t reliable = DDS_RTPS_RELIABLE_READER_PROTOCOL_DEFAULT;
    DDS_RtpsReliableReaderProtocol_to_presentation_settingsI(&reliable, &qos->reliable_reader);
    const DDS_DataReaderResourceLimitsQosPolicy limits = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    DDS_DataReaderResourceLimitsQosPolicy_to_presentation_qos_policy(&limits, &qos->reader_resource_limits);
}

/* The participant property that turns the anonymous detector into a stateless reader. */
bool usesStatelessDetector(PRESParticipant *participant)
{
    QELBool stateless = QEL_FALSE;
    PRESPropertyQosPolicy_getBooleanValue(&participant->property.qos.property, &stateless, kStatelessReaderProperty);
    return stateless != 0;
}

} // namespace

QELBool DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfAnnouncer(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer, REDAWorker *worker)
{
    const DISCSimpleParticipantDiscoveryPluginProperty &property = self->property;
    PRESPsAnonWriterProperty &writerProperty = announcer->writerProperty;
    memset(&writerProperty, 0, sizeof(writerProperty));
    PRESPsWriterQos &qos = writerProperty.writer.qos;
    qos.transport_priority = property.selfAnnouncer.transportPriority;
    memcpy(qos.enabledTransports, property.selfAnnouncer.aliasList, sizeof(qos.enabledTransports));
    fillSpdpEndpointQos(&qos, self, false);
    qos.liveliness.kind = kLivelinessManualByTopic;
    qos.liveliness.lease_duration = property.participantLivelinessLeaseDuration;
    qos.liveliness.assertions_per_lease_duration = 3;
    setResourceLimits(&qos.resource_limits, 1, 1, 1, 1, 1);
    qos.maxSamples = 1;
    qos.type_support.cdrPaddingKind = manager->validateSignatures ? kCdrPaddingZero : property.cdrPaddingKind;
    qos.endpointKindFlags = kAnnouncerFlags;
    writerProperty.readerObjectId = DISC_SPDP_DETECTOR_OBJECT_ID;
    /* The peer the service asserts at the destinations: fixed from creation, as the service keeps it. */
    qos.peerEntityId = DISC_SPDP_DETECTOR_OBJECT_ID;
    writerProperty.announcementPeriod = property.participantLivelinessAssertPeriod;
    /* What the service hands the protocol writer: the announcement refreshes the participant's lease at its peers. */
    qos.announcement_period = property.participantLivelinessAssertPeriod;
    writerProperty.domainBroadcastPeriod = property.defaultDomainAnnouncementPeriod;

    writerProperty.writer.signatureFlag = manager->validateSignatures != 0;
    /* The writer reads the list during its creation only; the list's area is not taken (nothing sends yet). */
    writerProperty.destinationList = &self->destinations;
    announcer->writer =
        createSpdpEndpoint(self, self->writerGroup, self->participantTopic, DISC_SPDP_ANNOUNCER_OBJECT_ID,
                           &writerProperty, nullptr, 0u, __func__, worker);
    writerProperty.destinationList = nullptr;
    return announcer->writer != nullptr;
}

QELBool DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfAnnouncer(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfAnnouncer *announcer, REDAWorker *worker)
{
    PRESPsWriterProperty writerProperty;
    memset(&writerProperty, 0, sizeof(writerProperty));
    PRESPsWriterQos &qos = writerProperty.qos;
    setReliableEndpointDefaults(&qos);
    fillSpdpEndpointQos(&qos, self, true);
    qos.liveliness.kind = kLivelinessAutomatic;
    qos.liveliness.lease_duration = kSpdpInfiniteLease;
    setResourceLimits(&qos.resource_limits, 1, 4, 1, 4, 4);
    qos.maxSamples = 4;
    qos.type_support.cdrPaddingKind = manager->validateSignatures ? kCdrPaddingZero : kCdrPaddingAuto;
    qos.endpointKindFlags = kSecureEndpointFlags;
    /*
     * Sent as written: the disposal written as the participant is deleted has no heartbeat to wait for, as the
     * writer and its readers go right after it, and without it an authenticated peer keeps the participant until
     * its lease runs out.
     */
    qos.push_on_write = 1;
    if (!DISCPlugin_getBuiltinEndpointSecurityI(
            self->participant, DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID, kSpdpSecureTopicName,
            "secure participant announcer security attributes", kSpdpDisplayedSecureTopic, "writer",
            &announcer->securityAttributes, __func__)) {
        return QEL_FALSE;
    }
    writerProperty.securityAttributes = announcer->securityAttributes;
    announcer->writer =
        createSpdpEndpoint(self, self->writerGroup, self->secureParticipantTopic, DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID,
                           &writerProperty, nullptr, 0u, __func__, worker);
    return announcer->writer != nullptr;
}

QELBool DISCSimpleParticipantDiscoveryPlugin_initializeAnonymousSelfDetector(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *manager,
    DISCSimpleParticipantDiscoveryPluginSelfDetector *detector, REDAWorker *worker)
{
    const DISCSimpleParticipantDiscoveryPluginProperty &property = self->property;
    PRESPsReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    PRESPsReaderQos &qos = readerProperty.qos;
    memcpy(qos.enabledTransports, property.selfAnnouncer.aliasList, sizeof(qos.enabledTransports));
    fillSpdpEndpointQos(&qos, self, false);
    qos.liveliness.kind = kLivelinessManualByTopic;
    qos.liveliness.lease_duration = kSpdpInfiniteLease;
    qos.liveliness.assertions_per_lease_duration = 3;
    /* Twice the participants, unlimited staying unlimited (-1 doubled, as the conversion stores it). */
    qos.resource_limits = property.participantReader.resourceLimits;
    qos.reader_resource_limits = property.participantReader.readerResourceLimits;
    DISCFragmentationSettings_toReaderLimitsI(&property.participantReader.fragmentation, &qos.reader_resource_limits);
    /*
     * The participant's own announcements come back to this reader as an instance and a writer of their own: a cap
     * on remote participants is a cap on the others, so the reader keeps room for one more beside it. Without it a
     * participant capped at N remote participants held N - 1.
     */
    const auto roomForOwn = [](int32_t *limit, int32_t more) {
        if (*limit >= 0 && *limit <= INT32_MAX - more) {
            *limit += more;
        }
    };
    roomForOwn(&qos.resource_limits.max_instances, 1);
    roomForOwn(&qos.resource_limits.max_samples, 2);
    roomForOwn(&qos.reader_resource_limits.max_remote_writers, 1);
    roomForOwn(&qos.reader_resource_limits.max_infos, 2);
    qos.type_support.cdrPaddingKind = property.cdrPaddingKind;
    qos.endpointKindFlags = usesStatelessDetector(self->participant) ? kStatelessDetectorFlags : kDetectorFlags;
    qos.peerEntityId = DISC_SPDP_ANNOUNCER_OBJECT_ID;
    /*
     * As the endpoint detectors: the reader group asks for data on readers and has no listener, so a reader that
     * took part in that notification would never hear of its data.
     */
    qos.builtinMarker = 1;

    memset(&detector->listener, 0, sizeof(detector->listener));
    detector->listener.onDataAvailable = DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable;
    detector->listener.listenerData = self;
    readerProperty.signatureFlag = manager->validateSignatures != 0;
    readerProperty.transportPriority = property.selfAnnouncer.transportPriority;
    detector->reader = createSpdpEndpoint(self, self->readerGroup, self->participantTopic, DISC_SPDP_DETECTOR_OBJECT_ID,
                                          &readerProperty, &detector->listener, kDetectorStatusMask, __func__, worker);
    return detector->reader != nullptr;
}

QELBool DISCSimpleParticipantDiscoveryPlugin_initializeSecureSelfDetector(
    DISCSimpleParticipantDiscoveryPlugin *self, DISCPluginManager *,
    DISCSimpleParticipantDiscoveryPluginSelfDetector *detector, REDAWorker *worker)
{
    memset(&detector->listener, 0, sizeof(detector->listener));
    detector->listener.onSampleRejected = DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleRejected;
    detector->listener.onSampleLost = DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleLost;
    detector->listener.onDataAvailable = DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable;
    detector->listener.listenerData = self;
    PRESPsReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    PRESPsReaderQos &qos = readerProperty.qos;
    setReliableEndpointDefaults(&qos);
    fillSpdpEndpointQos(&qos, self, true);
    qos.liveliness.kind = kLivelinessAutomatic;
    qos.liveliness.lease_duration = kSpdpInfiniteLease;
    setResourceLimits(&qos.resource_limits, 1, 4, 1, 4, 4);
    qos.type_support.cdrPaddingKind = kCdrPaddingAuto;
    qos.endpointKindFlags = kSecureEndpointFlags;
    qos.builtinMarker = 1;
    /*
     * A peer that never changed writes nothing here before it leaves, so its disposal is the first sample of its
     * instance; kept from being passed over as the disposal of an instance never seen alive, it removes the
     * participant, whose plain disposal is unsigned and refused once it is authenticated.
     */
    qos.propagate_dispose_of_unregistered_instances = 1;
    if (!DISCPlugin_getBuiltinEndpointSecurityI(self->participant, DISC_SPDP_SECURE_DETECTOR_OBJECT_ID,
                                                kSpdpSecureTopicName, "secure participant detector security attributes",
                                                kSpdpDisplayedSecureTopic, "reader", &detector->securityAttributes,
                                                __func__)) {
        return QEL_FALSE;
    }
    readerProperty.securityAttributes = detector->securityAttributes;
    detector->reader =
        createSpdpEndpoint(self, self->readerGroup, self->secureParticipantTopic, DISC_SPDP_SECURE_DETECTOR_OBJECT_ID,
                           &readerProperty, &detector->listener, kSecureDetectorStatusMask, __func__, worker);
    return detector->reader != nullptr;
}
