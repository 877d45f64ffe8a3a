#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "mig/Rtps.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

const int32_t kEndpointAlive = 1;
const int32_t kEndpointDisposed = 2;
const int32_t kEndpointNoWriters = 4;
const MIGRtpsGuid kNoKeeper = {{0u, 0u, 0u}, 0u};

/* One detector's lines and base operations: publications (writers) or subscriptions (readers). */
struct DetectorKind {
    int32_t kind;
    const QELLogMessage *alive;
    const QELLogMessage *disposed;
    const QELLogMessage *unregistered;
};

const DetectorKind kPublicationDetector = {DISC_REMOTE_ENDPOINT_KIND_WRITER, &DISC_LOG_DISCOVERED_PUBLICATION_s,
                                           &DISC_LOG_DISCOVERED_DISPOSED_PUBLICATION_s,
                                           &DISC_LOG_DISCOVERED_UNREGISTERED_PUBLICATION_s};
const DetectorKind kSubscriptionDetector = {DISC_REMOTE_ENDPOINT_KIND_READER, &DISC_LOG_DISCOVERED_SUBSCRIPTION_s,
                                            &DISC_LOG_DISCOVERED_DISPOSED_SUBSCRIPTION_s,
                                            &DISC_LOG_DISCOVERED_UNREGISTERED_SUBSCRIPTION_s};

/*
 * Both samples begin with the participant's GUID and the endpoint's, then the parameter record. True when an endpoint
 * of the detector's kind that may have been held went: room may have been made.
 */
bool onEndpointSample(DISCSimpleEndpointDiscoveryPlugin *self, const DetectorKind &detector, PRESLocalEndpoint *reader,
                      void *sample, const PRESReaderQueueSampleInfo *info, const QELNtpTime *now, const char *method,
                      REDAWorker *worker)
{
    MIGRtpsGuid key;
    int32_t status = 0;
    if (!DISCPresentation_g_standIns.getReaderKey(reader, &status, &key, &info->instanceHandle, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_GET_KEY);
        return false;
    }
    if (MIGRtpsGuidPrefix_equals(&key.prefix, &self->property.guidPrefix)) {
        return false;
    }
    DISCSampleOrigin origin;
    memset(&origin, 0, sizeof(origin));
    const QELBool fromWriter = DISCSampleOrigin_writerFromHandleI(&info->publicationHandle, &origin.writerGuid);
    origin.sourceTimestamp.sec = info->sourceTimestamp.sec;
    origin.sourceTimestamp.frac = DISCSampleOrigin_fractionFromNanosecondsI(info->sourceTimestamp.nanosec);
    /* Only a participant speaks for its own endpoints; a change the reader made on its own carries no writer. */
    if (fromWriter && !MIGRtpsGuidPrefix_equals(&origin.writerGuid.prefix, &key.prefix)) {
        char endpointText[DISC_GUID_TEXT_LENGTH];
        char writerText[DISC_GUID_TEXT_LENGTH];
        QEL_LOG_NAMED(QEL_LOG_LEVEL_REMOTE, method, DISC_LOG_FOREIGN_ENDPOINT_SAMPLE_ss,
                      REDAOrderedDataType_quadIntText(&key, endpointText, sizeof(endpointText)),
                      REDAOrderedDataType_quadIntText(&origin.writerGuid, writerText, sizeof(writerText)));
        return false;
    }
    const bool writers = detector.kind == DISC_REMOTE_ENDPOINT_KIND_WRITER;
    switch (info->instanceState) {
    case kEndpointAlive: {
        /* A change without data (overtaken by an announcement) lends the reader's shared sample: nothing to read. */
        if (sample == nullptr || !info->validData) {
            return false;
        }
        DISC_LOG_GUID_AT_NAMED(method, QEL_LOG_LEVEL_REMOTE, *detector.alive, &key, now);
        DISCBuiltinTopicPublicationData *head = (DISCBuiltinTopicPublicationData *)sample;
        head->key = key;
        head->participant_key = {key.prefix, DISC_PARTICIPANT_OBJECT_ID};
        int32_t reason = 0;
        const QELBool asserted =
            writers ? DISCEndpointDiscoveryPlugin_assertRemoteWriter(self->registration, &reason, head, &origin,
                                                                     nullptr, worker)
                    : DISCEndpointDiscoveryPlugin_assertRemoteReader(self->registration, &reason,
                                                                     (DISCBuiltinTopicSubscriptionData *)sample,
                                                                     &origin, nullptr, worker);
        if (!asserted) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_ASSERT_REMOTE_ENDPOINT);
        }
        /*
         * The detector gives the sample back once taken, and the peer sends it once: refused for want of room, a copy
         * of it is all that can bring the endpoint in when room is made.
         */
        if (!asserted && reason == DISC_ENDPOINT_REASON_NO_ROOM) {
            DISCSimpleEndpointDiscoveryPlugin_keepRefusalI(self, detector.kind, reader, sample, &origin, worker);
        } else {
            DISCSimpleEndpointDiscoveryPlugin_forgetRefusalI(self, detector.kind, &key);
        }
        break;
    }
    case kEndpointDisposed:
        if (info->sampleRank != 0) {
            return false;
        }
        DISC_LOG_GUID_AT_NAMED(method, QEL_LOG_LEVEL_REMOTE, *detector.disposed, &key, now);
        /*
         * The announcer disposes a deleted endpoint without unregistering it, so its instance would stay in the
         * detector for as long as the peer lives: a detector sized from the remote endpoint limit filled with
         * endpoints that had left and refused every endpoint announced after them. It goes once this disposal is
         * given back; no writer has the unknown GUID, so no registration keeps it.
         */
        DISCPresentation_g_standIns.endInstanceOnceReturned(reader, info, &kNoKeeper, worker);
        /* A refused endpoint was never held: its going makes no room. */
        if (DISCSimpleEndpointDiscoveryPlugin_forgetRefusalI(self, detector.kind, &key)) {
            return false;
        }
        if (!(writers
                  ? DISCEndpointDiscoveryPlugin_removeRemoteWriter(self->registration, nullptr, &key, &origin, worker)
                  : DISCEndpointDiscoveryPlugin_removeRemoteReader(self->registration, nullptr, &key, &origin,
                                                                   worker))) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_REMOTE_ENDPOINT);
        }
        return true;
    case kEndpointNoWriters:
        DISC_LOG_GUID_AT_NAMED(method, QEL_LOG_LEVEL_REMOTE, *detector.unregistered, &key, now);
        if (DISCSimpleEndpointDiscoveryPlugin_forgetRefusalI(self, detector.kind, &key)) {
            return false;
        }
        if (!(writers ? DISCEndpointDiscoveryPlugin_unregisterRemoteWriter(self->registration, nullptr, &key, &origin,
                                                                           worker)
                      : DISCEndpointDiscoveryPlugin_unregisterRemoteReader(self->registration, nullptr, &key, &origin,
                                                                           worker))) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_UNREGISTER_REMOTE_ENDPOINT);
        }
        return true;
    default:
        break;
    }
    return false;
}

void onEndpointDataAvailable(DISCSimpleEndpointDiscoveryPlugin *self, const DetectorKind &detector,
                             PRESLocalEndpoint *reader, const char *method, REDAWorker *worker)
{
    DISCTakenSamples taken;
    if (!DISCTakenSamples_take(&taken, reader, method, worker)) {
        return;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(self->registration->base.manager, &now);
    bool gone = false;
    for (int32_t i = 0; i < taken.count; ++i) {
        gone = onEndpointSample(self, detector, reader, taken.samples[i], taken.infos[i], &now, method, worker) || gone;
    }
    DISCTakenSamples_finish(&taken, reader, worker);
    if (gone) {
        DISCSimpleEndpointDiscoveryPlugin_admitRefusalsI(self, detector.kind, worker);
    }
}

} // namespace

void DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(const void *listener,
                                                                                PRESLocalEndpoint *reader,
                                                                                REDAWorker *worker)
{
    onEndpointDataAvailable((DISCSimpleEndpointDiscoveryPlugin *)PRESPsReaderListener_dataOf(listener),
                            kPublicationDetector, reader, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable(const void *listener,
                                                                                 PRESLocalEndpoint *reader,
                                                                                 REDAWorker *worker)
{
    onEndpointDataAvailable((DISCSimpleEndpointDiscoveryPlugin *)PRESPsReaderListener_dataOf(listener),
                            kSubscriptionDetector, reader, __func__, worker);
}
