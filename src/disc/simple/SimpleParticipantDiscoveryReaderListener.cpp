#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"
#include "mig/Rtps.h"
#include "pres/common/Sequence.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const int32_t kInstanceAlive = 1;
const int32_t kInstanceDisposed = 2;
const int32_t kInstanceNoWriters = 4;
const int32_t kViewNew = 1;
const int32_t kPresEndpointNotFound = 0x20d1008;
const uint32_t kParticipantAnnouncerBit = 0x1u;
const uint32_t kProxyAnnouncerBit = 0x40u;
const uint32_t kStateDetectorBit = 0x200u;
const QELNtpTime kPAServerMaxBlockingTime = {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
const int32_t kPAServerSendQueueMax = 256;

/* False on a failure other than not found. */
QELBool removeBuiltinEndpoint(DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix &prefix,
                              uint32_t objectId, REDAWorker *worker)
{
    const MIGRtpsGuid guid = {prefix, objectId};
    int32_t status = 0;
    if (!PRESParticipant_removeRemoteEndpoint(self->participant, &status, self->property.serviceClassId, &guid,
                                              worker) &&
        status != kPresEndpointNotFound) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable",
                      DISC_LOG_REMOVE_REMOTE_ENDPOINT);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The server's proxy writer, which our proxy reader matches, and its state reader, which our state writer does. */
void assertPAServerEndpoints(DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix &prefix,
                             const DISCBuiltinTopicParticipantParameterData *remote, REDAWorker *worker)
{
    const PRESReliabilityQosPolicy reliable = {PRES_RELIABILITY_RELIABLE, kPAServerMaxBlockingTime, 0};
    const PRESLivelinessQosPolicy automatic = {DDS_AUTOMATIC_LIVELINESS_QOS, QEL_NTP_TIME_INFINITE_INITIALIZER, 0};
    const int32_t queue = self->property.participantProxyReader.readerResourceLimits.max_samples_per_remote_writer;
    const int32_t sendQueueSize = queue < 0 || queue > kPAServerSendQueueMax ? kPAServerSendQueueMax : queue;
    if (!DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
            self, &prefix, DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID, "DISCParticipantProxy", &reliable, &automatic,
            DDS_VOLATILE_DURABILITY_QOS, sendQueueSize, nullptr, worker) ||
        !DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinReaderI(
            self, &prefix, DISC_SPDP_STATE_DETECTOR_OBJECT_ID, "DISCParticipantState", "DISCParticipantStateParameter",
            remote, nullptr, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable",
                      DISC_LOG_ASSERT_REMOTE_ENDPOINT);
    }
}

/*
 * A disposal or unregistration that came with its key hash alone, for an instance the reader never saw alive (a
 * participant that never changed writes nothing on its secure announcer before it leaves), leaves the reader no key
 * to read back. The participant's key hash is its GUID itself, in network order.
 */
bool participantFromKeylessChange(MIGRtpsGuid *guid, const PRESReaderQueueSampleInfo *info)
{
    const PRESReaderQueueSampleInfoHandle &handle = info->instanceHandle;
    if (info->instanceState == kInstanceAlive || !handle.isValid || handle.length != 16) {
        return false;
    }
    uint32_t words[4];
    PRESCommon_guidFromNetworkOrder(words, handle.value);
    *guid = {{words[0], words[1], words[2]}, words[3]};
    return true;
}

struct SampleContext {
    DISCSimpleParticipantDiscoveryPlugin *self;
    const MIGRtpsGuidPrefix *prefix;
    DISCSampleOrigin origin;
    DISCParticipantDiscoveryInfo info;
    const QELNtpTime *now;
    REDAWorker *worker;
    /*
     * Taken from the secure detector: the secure announcer numbers its announcements on its own, behind the
     * anonymous one's, so only the anonymous announcer's numbers tell a participant's lives apart.
     */
    bool secure;
};

/* Asserts the announced participant with the sample's origin; false (logged) when that fails. */
bool assertAnnounced(const SampleContext &context, DISCBuiltinTopicParticipantData *data, QELBool *ignored)
{
    DISCSimpleParticipantDiscoveryPlugin *self = context.self;
    if (!DISCParticipantDiscoveryPlugin_assertRemoteParticipant(self->registration, nullptr, ignored, data,
                                                                &context.origin, &self->cookies[0], &context.info,
                                                                context.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_PARTICIPANT);
        return false;
    }
    return true;
}

/* The remote announcer, so the local detector matches it as the participant announced it; a PA server's too. */
void assertAnnouncers(DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix &prefix,
                      const DISCBuiltinTopicParticipantParameterData *remote, bool paServer, REDAWorker *worker)
{
    const PRESReliabilityQosPolicy bestEffort = {
        PRES_RELIABILITY_BEST_EFFORT, {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND}, 0};
    const PRESLivelinessQosPolicy byTopic = {DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, remote->lease_duration, 3};
    if ((remote->builtin_endpoint_mask & kParticipantAnnouncerBit) != 0 &&
        !DISCSimpleParticipantDiscoveryPlugin_assertRemoteBuiltinWriterI(
            self, &prefix, DISC_SPDP_ANNOUNCER_OBJECT_ID, "DISCParticipant", &bestEffort, &byTopic,
            DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
        return;
    }
    if (paServer) {
        assertPAServerEndpoints(self, prefix, remote, worker);
    }
}

/*
 * A participant made again under its GUID before its lease ran out here. Its builtin endpoints start their numbers
 * again, so the old life's protocol state of ours would take the new life's announcements of its endpoints for
 * repeats, and our announcers, whose announcements the old life had acknowledged, would not send them to the new
 * one: those endpoints are made anew, as for a participant discovered, and the new life is answered at once. Its
 * application endpoints keep their matches and protocol state, which the new life's announcements of them update: a
 * durable writer goes on with its numbers, and a reader kept through the restart takes nothing twice.
 */
void onRestartedParticipant(const SampleContext &context, DISCBuiltinTopicParticipantData *data, bool paServer)
{
    DISCSimpleParticipantDiscoveryPlugin *self = context.self;
    const MIGRtpsGuidPrefix &prefix = *context.prefix;
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_RESTARTED_PARTICIPANT_xxx, prefix.hostId, prefix.appId, prefix.instanceId);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)context.now->sec, (unsigned)context.now->frac);
    QELBool ignored = QEL_FALSE;
    if (!assertAnnounced(context, data, &ignored)) {
        return;
    }
    if (ignored) {
        return;
    }
    DISCSimpleParticipantDiscoveryPlugin_recountRemoteParticipantLocators(self, &prefix, data->parameters,
                                                                          context.worker);
    /*
     * Not its participant announcer: our detector already took the new life's numbers from this announcement on, and
     * without its only writer the participant's instance would be left without writers, which reads as the
     * participant going away; the announcer is asserted again below with what the new life announced.
     */
    const uint32_t builtins[] = {
        DISC_SEDP_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,         DISC_SEDP_PUBLICATIONS_DETECTOR_OBJECT_ID,
        DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID,        DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID,
        DISC_SEDP_SECURE_SUBSCRIPTIONS_DETECTOR_OBJECT_ID,  DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID,
        DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, DISC_SEDP_SECURE_PUBLICATIONS_ANNOUNCER_OBJECT_ID};
    for (uint32_t objectId : builtins) {
        if (!removeBuiltinEndpoint(self, prefix, objectId, context.worker)) {
            return;
        }
    }
    if (self->kvdClientMode &&
        (!removeBuiltinEndpoint(self, prefix, DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID, context.worker) ||
         !removeBuiltinEndpoint(self, prefix, DISC_SPDP_STATE_DETECTOR_OBJECT_ID, context.worker))) {
        return;
    }
    /*
     * Its liveliness messages and service requests are numbered from 1 again too: taken for repeats, they would
     * assert none of its writers, and none of its TopicQueries would be answered.
     */
    if (!PRESParticipant_renewRemoteParticipantBuiltinChannels(self->participant, &prefix, context.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
    }
    assertAnnouncers(self, prefix, data->parameters, paServer, context.worker);
    if (!DISCParticipantDiscoveryPlugin_rediscoverRemoteParticipant(self->registration, data, &context.info,
                                                                    context.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_PARTICIPANT);
    }
}

void onAliveParticipant(const SampleContext &context, DISCBuiltinTopicParticipantData *data,
                        const PRESReaderQueueSampleInfo *info)
{
    DISCSimpleParticipantDiscoveryPlugin *self = context.self;
    const MIGRtpsGuidPrefix &prefix = *context.prefix;
    const DISCBuiltinTopicParticipantParameterData *remote = data->parameters;
    if (remote == nullptr) {
        return;
    }
    if (!self->acceptUnknownPeers &&
        !DISCSimpleParticipantDiscoveryPlugin_inDestinationList(&self->destinations, remote, context.worker)) {
        return;
    }
    const uint32_t endpoints = remote->builtin_endpoint_mask;
    const bool paServer = (endpoints & kProxyAnnouncerBit) != 0 && (endpoints & kStateDetectorBit) != 0;
    if (!paServer && self->property.paOnlyMode) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_PA_ONLY_IGNORED_xxx, prefix.hostId, prefix.appId, prefix.instanceId);
        return;
    }
    if (paServer && !self->kvdClientMode) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DISC_LOG_SPDP_ONLY_IGNORED_xxx, prefix.hostId, prefix.appId, prefix.instanceId);
        return;
    }
    const QELNtpTime *now = context.now;
    const REDASequenceNumber *sn = &info->publicationSequenceNumber;
    const QELNtpTime *written = &context.origin.sourceTimestamp;
    if (info->viewState != kViewNew && !context.secure &&
        DISCParticipantDiscoveryPlugin_noteAnnouncement(self->registration, &data->key, sn, written, context.worker)) {
        onRestartedParticipant(context, data, paServer);
        return;
    }
    if (info->viewState != kViewNew) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_MODIFIED_PARTICIPANT_xxx, prefix.hostId, prefix.appId,
                prefix.instanceId);
        QELBool ignored = QEL_FALSE;
        if (assertAnnounced(context, data, &ignored) && !ignored) {
            DISCSimpleParticipantDiscoveryPlugin_recountRemoteParticipantLocators(self, &prefix, remote,
                                                                                  context.worker);
        }
        return;
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_NEW_PARTICIPANT_xxx, prefix.hostId, prefix.appId, prefix.instanceId);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)now->sec, (unsigned)now->frac);
    QELBool ignored = QEL_FALSE;
    if (!assertAnnounced(context, data, &ignored)) {
        return;
    }
    if (ignored) {
        if (DISCPluginManager_domainMatchesI(self->registration->base.manager, remote)) {
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_IGNORED_PARTICIPANT_xxx, prefix.hostId, prefix.appId,
                    prefix.instanceId);
        }
        return;
    }
    if (!context.secure) {
        DISCParticipantDiscoveryPlugin_noteAnnouncement(self->registration, &data->key, sn, written, context.worker);
    }
    assertAnnouncers(self, prefix, remote, paServer, context.worker);
}

/* Disposed or unregistered: the remote announcer (and KVD endpoints) go, then the participant. */
void onParticipantGone(const SampleContext &context, const MIGRtpsGuid &guid, QELBool disposed)
{
    DISCSimpleParticipantDiscoveryPlugin *self = context.self;
    const MIGRtpsGuidPrefix &prefix = *context.prefix;
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, disposed ? DISC_LOG_DISPOSED_PARTICIPANT_xxx : DISC_LOG_UNREGISTERED_PARTICIPANT_xxx,
            prefix.hostId, prefix.appId, prefix.instanceId);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)context.now->sec, (unsigned)context.now->frac);
    if (!removeBuiltinEndpoint(self, prefix, DISC_SPDP_ANNOUNCER_OBJECT_ID, context.worker)) {
        return;
    }
    if (self->kvdClientMode &&
        (!removeBuiltinEndpoint(self, prefix, DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID, context.worker) ||
         !removeBuiltinEndpoint(self, prefix, DISC_SPDP_STATE_DETECTOR_OBJECT_ID, context.worker))) {
        return;
    }
    const QELBool done = disposed
                             ? DISCParticipantDiscoveryPlugin_removeRemoteParticipant(
                                   self->registration, nullptr, &guid, &context.origin, &context.info, context.worker)
                             : DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(
                                   self->registration, nullptr, &guid, &context.origin, &context.info, context.worker);
    if (!done) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REMOVE_REMOTE_PARTICIPANT);
    }
}

void onParticipantSample(DISCSimpleParticipantDiscoveryPlugin *self, PRESLocalEndpoint *reader,
                         DISCBuiltinTopicParticipantData *data, const PRESReaderQueueSampleInfo *info,
                         const QELNtpTime *now, REDAWorker *worker)
{
    const QELBool secure = self->secureDetector != nullptr && reader == self->secureDetector->reader;
    MIGRtpsGuid guid;
    SampleContext context = {self, &guid.prefix, {}, {{2, 1, 0, 0, 0}}, now, worker, secure != 0};
    if (!DISCSimpleParticipantDiscoveryPlugin_sampleSubjectI(self, reader, info, DISC_SPDP_ANNOUNCER_OBJECT_ID, &guid,
                                                             &context.origin, worker)) {
        return;
    }
    /* Only a participant speaks for itself; a change the reader made on its own carries no writer. */
    MIGRtpsGuid writer;
    if (DISCSampleOrigin_writerFromHandleI(&info->publicationHandle, &writer) &&
        !MIGRtpsGuidPrefix_equals(&writer.prefix, &guid.prefix)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_FOREIGN_PARTICIPANT_SAMPLE_xxxxxx, guid.prefix.hostId, guid.prefix.appId,
                guid.prefix.instanceId, writer.prefix.hostId, writer.prefix.appId, writer.prefix.instanceId);
        return;
    }
    if (!secure && !DISCParticipantDiscoveryPlugin_verifySampleSignature(
                       self->registration, &guid.prefix, data, info->sampleSignature, info->instanceState, worker)) {
        return;
    }
    switch (info->instanceState) {
    case kInstanceAlive:
        /*
         * A change without data lends the reader's shared sample with the instance's current state: a disposal or
         * unregistration that an announcement overtook before the take says nothing about the participant.
         */
        if (data != nullptr && info->validData) {
            data->key = guid;
            data->signatureData = secure ? nullptr : &info->sampleHash;
            data->signatureRecord = secure ? nullptr : info->sampleSignature;
            onAliveParticipant(context, data, info);
        }
        break;
    case kInstanceDisposed:
    case kInstanceNoWriters:
        if (info->sampleRank == 0) {
            onParticipantGone(context, guid, info->instanceState == kInstanceDisposed);
        }
        break;
    default:
        break;
    }
}

/*
 * An announcement from a writer the detector has no queue for registers its instance under that writer, for the
 * announcer's queue to take over; discovery makes that queue only for a participant it accepts, and only after the
 * take. A participant it does not hold once every sample was handled (refused for another domain, outside the peer
 * list, ignored, refused by the presentation layer, in another participant's name, or gone meanwhile) gets no queue,
 * and nothing else would end its instance: it goes with the loan, and the participant's next announcement is new
 * again. So does one that a known participant's announcer registered in another participant's name, unless the
 * subject's own announcer holds it: no announcement of the subject's own will end it while that other participant
 * lives.
 *
 * Our own participant's instance stays: our announcements come back to the detector all the time (over the group,
 * and as copies anyone may send), and it is one instance for good, not a leak. Given up on every take, it would take
 * with it the state that makes a copy of an announcement already seen a repeat: every copy, and every replay of an
 * old one, would be admitted and handled again as a new instance (under replayed traffic a peer then stopped getting
 * our samples). Other keys of our prefix are made up and go like any other.
 */
void endUnheldInstances(DISCSimpleParticipantDiscoveryPlugin *self, PRESLocalEndpoint *reader,
                        const DISCTakenSamples &taken, uint32_t announcerObjectId, REDAWorker *worker)
{
    for (int32_t i = 0; i < taken.count; ++i) {
        const PRESReaderQueueSampleInfo *info = taken.infos[i];
        MIGRtpsGuid guid;
        int32_t status = 0;
        if (info == nullptr ||
            (!DISCPresentation_g_standIns.getReaderKey(reader, &status, &guid, &info->instanceHandle, worker) &&
             !participantFromKeylessChange(&guid, info))) {
            continue;
        }
        if (MIGRtpsGuid_equals(&guid, &self->participantGuid) ||
            (!MIGRtpsGuidPrefix_equals(&guid.prefix, &self->participantGuid.prefix) &&
             DISCParticipantDiscoveryPlugin_holdsRemoteParticipant(self->registration, &guid, worker))) {
            continue;
        }
        const MIGRtpsGuid announcer = {guid.prefix, announcerObjectId};
        DISCPresentation_g_standIns.endInstanceOnceReturned(reader, info, &announcer, worker);
    }
}

} // namespace

void DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable(const void *listener, PRESLocalEndpoint *reader,
                                                                        REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin_takeEachI(
        (DISCSimpleParticipantDiscoveryPlugin *)PRESPsReaderListener_dataOf(listener), reader, __func__,
        onParticipantSample, worker);
}

QELBool DISCSimpleParticipantDiscoveryPlugin_sampleSubjectI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                            PRESLocalEndpoint *reader,
                                                            const PRESReaderQueueSampleInfo *info,
                                                            uint32_t writerObjectId, MIGRtpsGuid *guid,
                                                            DISCSampleOrigin *origin, REDAWorker *worker)
{
    int32_t status = 0;
    if (!DISCPresentation_g_standIns.getReaderKey(reader, &status, guid, &info->instanceHandle, worker) &&
        !participantFromKeylessChange(guid, info)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_GET_KEY);
        return QEL_FALSE;
    }
    if (MIGRtpsGuidPrefix_equals(&guid->prefix, &self->participantGuid.prefix)) {
        return QEL_FALSE;
    }
    memset(origin, 0, sizeof(*origin));
    origin->writerGuid = {guid->prefix, writerObjectId};
    origin->sourceTimestamp.sec = info->sourceTimestamp.sec;
    origin->sourceTimestamp.frac = DISCSampleOrigin_fractionFromNanosecondsI(info->sourceTimestamp.nanosec);
    return QEL_TRUE;
}

void DISCSimpleParticipantDiscoveryPlugin_takeEachI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                    PRESLocalEndpoint *reader, const char *method,
                                                    DISCSimpleParticipantDiscoverySampleHandler handler,
                                                    REDAWorker *worker)
{
    if (!self->enabled) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DISC_LOG_PLUGIN_NOT_ENABLED);
        return;
    }
    DISCTakenSamples taken;
    if (!DISCTakenSamples_take(&taken, reader, method, worker)) {
        return;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(self->registration->base.manager, &now);
    for (int32_t i = 0; i < taken.count; ++i) {
        handler(self, reader, (DISCBuiltinTopicParticipantData *)taken.samples[i], taken.infos[i], &now, worker);
    }
    /* The participant detectors; the proxy reader's instances are the server's, matched and its to end. */
    if (reader == self->detector.reader) {
        endUnheldInstances(self, reader, taken, DISC_SPDP_ANNOUNCER_OBJECT_ID, worker);
    } else if (self->secureDetector != nullptr && reader == self->secureDetector->reader) {
        endUnheldInstances(self, reader, taken, DISC_SPDP_SECURE_ANNOUNCER_OBJECT_ID, worker);
    }
    DISCTakenSamples_finish(&taken, reader, worker);
}
