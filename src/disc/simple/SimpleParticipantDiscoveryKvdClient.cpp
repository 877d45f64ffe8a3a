#include <string.h>

#include "disc/simple/ParticipantState.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char kKvdCreateMethod[] = "DISCSimpleParticipantDiscoveryPlugin_createKvdClientEndpoints";
const char kStateTypeName[] = "DISCParticipantStateParameter";
const uint32_t kKvdTopicKind = 202u;
const uint32_t kKvdTopicMask = 0x1EEFFFu;
const uint32_t kProxyReaderStatusMask = 0x80u;
const int32_t kKvdVolatile = 0;
const int32_t kKvdInstanceAlive = 1;
const int32_t kKvdInstanceDisposed = 2;
const int32_t kKvdInstanceNoWriters = 4;
const int32_t kKvdViewNew = 1;
const int32_t kKvdNotFound = 0x20d1008;
const uint32_t kServerProxyAnnouncerBit = 0x40u;
const uint32_t kServerStateDetectorBit = 0x200u;
const int32_t kProxyCookie = 1;

PRESTopic *createKvdTopic(DISCSimpleParticipantDiscoveryPlugin *self, const char *name, const char *typeName,
                          REDAWorker *worker)
{
    int32_t status = 0;
    PRESTopic *topic = PRESParticipant_createTopic(self->participant, &status, nullptr, name, typeName, kKvdTopicKind,
                                                   nullptr, nullptr, kKvdTopicMask, worker);
    if (topic == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kKvdCreateMethod, DISC_LOG_CREATE_TOPIC_s, name);
    }
    return topic;
}

PRESLocalEndpoint *createKvdEndpoint(DISCSimpleParticipantDiscoveryPlugin *self, PRESGroup *group, PRESTopic *topic,
                                     uint32_t objectId, const void *property, const PRESPsReaderListener *listener,
                                     uint32_t statusMask, REDAWorker *worker)
{
    int32_t status = 0;
    const PRESPsServiceLocalEndpointArguments arguments = {topic->self, property, listener, statusMask, nullptr};
    PRESLocalEndpoint *endpoint = PRESParticipant_createLocalEndpoint(self->participant, &status, (int32_t)objectId,
                                                                      group, topic, &arguments, worker);
    if (endpoint == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, kKvdCreateMethod, DISC_LOG_CREATE_LOCAL_ENDPOINT);
    }
    return endpoint;
}

bool isPAServer(const DISCBuiltinTopicParticipantParameterData *parameters)
{
    const uint32_t endpoints = parameters->builtin_endpoint_mask;
    return (endpoints & kServerProxyAnnouncerBit) != 0 && (endpoints & kServerStateDetectorBit) != 0;
}

/* A proxied participant is taken when we take unknown peers or reach it through a listed destination. */
bool reachable(DISCSimpleParticipantDiscoveryPlugin *self, const DISCBuiltinTopicParticipantParameterData *parameters,
               REDAWorker *worker)
{
    return self->acceptUnknownPeers ||
           DISCSimpleParticipantDiscoveryPlugin_inDestinationList(&self->destinations, parameters, worker);
}

void onProxySample(DISCSimpleParticipantDiscoveryPlugin *self, PRESLocalEndpoint *reader,
                   DISCBuiltinTopicParticipantData *data, const PRESReaderQueueSampleInfo *info, const QELNtpTime *now,
                   REDAWorker *worker)
{
    /* The server relays others' announcements: the proxied participant is the origin, whoever sent it. */
    MIGRtpsGuid guid;
    DISCSampleOrigin origin;
    if (!DISCSimpleParticipantDiscoveryPlugin_sampleSubjectI(self, reader, info, DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID,
                                                             &guid, &origin, worker)) {
        return;
    }
    const DISCParticipantDiscoveryInfo discoveryInfo = {{2, 1, kProxyCookie, 0, 0}};
    const MIGRtpsGuidPrefix &prefix = guid.prefix;
    const DISCCookieHandle *cookie = &self->cookies[kProxyCookie];
    if (info->instanceState == kKvdInstanceAlive) {
        /* A change without data (overtaken by an announcement) lends the reader's shared sample: nothing to read. */
        if (data == nullptr || data->parameters == nullptr || !info->validData) {
            return;
        }
        const bool isNew = info->viewState == kKvdViewNew;
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, isNew ? DISC_LOG_NEW_PARTICIPANT_xxx : DISC_LOG_MODIFIED_PARTICIPANT_xxx,
                prefix.hostId, prefix.appId, prefix.instanceId);
        if (isNew) {
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)now->sec, (unsigned)now->frac);
        }
        data->key = guid;
        if (!reachable(self, data->parameters, worker) || (isNew && isPAServer(data->parameters))) {
            return;
        }
        QELBool ignored = QEL_FALSE;
        if (!DISCParticipantDiscoveryPlugin_assertRemoteParticipant(self->registration, nullptr,
                                                                    isNew ? &ignored : nullptr, data, &origin, cookie,
                                                                    &discoveryInfo, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_PARTICIPANT);
            return;
        }
        if (!ignored) {
            DISCSimpleParticipantDiscoveryPlugin_signalPAServerAccepted(self, &guid, worker);
        }
        return;
    }
    if (info->sampleRank != 0 ||
        (info->instanceState != kKvdInstanceDisposed && info->instanceState != kKvdInstanceNoWriters)) {
        return;
    }
    const bool disposed = info->instanceState == kKvdInstanceDisposed;
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, disposed ? DISC_LOG_DISPOSED_PARTICIPANT_xxx : DISC_LOG_UNREGISTERED_PARTICIPANT_xxx,
            prefix.hostId, prefix.appId, prefix.instanceId);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)now->sec, (unsigned)now->frac);
    int32_t status = 0;
    const QELBool done = disposed ? DISCParticipantDiscoveryPlugin_removeRemoteParticipant(
                                        self->registration, &status, &guid, &origin, &discoveryInfo, worker)
                                  : DISCParticipantDiscoveryPlugin_unregisterRemoteParticipant(
                                        self->registration, &status, &guid, &origin, &discoveryInfo, worker);
    if (!done && status != kKvdNotFound) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR,
                disposed ? DISC_LOG_REMOVE_REMOTE_PARTICIPANT : DISC_LOG_UNREGISTER_REMOTE_PARTICIPANT);
    }
}

} // namespace

QELBool DISCSimpleParticipantDiscoveryPlugin_createKvdClientEndpoints(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                      REDAWorker *worker)
{
    PRESTypePlugin *type = DISCParticipantState_typePlugin();
    if (type == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_CREATE_TYPE_s, kStateTypeName);
        return QEL_FALSE;
    }
    int32_t status = 0;
    if (!PRESParticipant_registerType(self->participant, &status, type, kStateTypeName, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_REGISTER_TYPE_s, kStateTypeName);
        return QEL_FALSE;
    }
    self->stateTopic = createKvdTopic(self, "DISCParticipantState", kStateTypeName, worker);
    if (self->stateTopic == nullptr) {
        return QEL_FALSE;
    }
    self->proxyTopic = createKvdTopic(self, "DISCParticipantProxy", "DISCParticipantParameter", worker);
    if (self->proxyTopic == nullptr) {
        return QEL_FALSE;
    }
    const DISCSimpleParticipantDiscoveryPluginProperty &property = self->property;
    PRESPsWriterProperty stateProperty;
    DISCBuiltinWriterSettings_toPropertyI(&property.participantStateWriter, property.cdrPaddingKind, &stateProperty);
    stateProperty.qos.durability.kind = kKvdVolatile;
    self->stateWriter = createKvdEndpoint(self, self->writerGroup, self->stateTopic,
                                          DISC_SPDP_STATE_ANNOUNCER_OBJECT_ID, &stateProperty, nullptr, 0u, worker);
    if (self->stateWriter == nullptr) {
        return QEL_FALSE;
    }
    PRESPsReaderProperty proxyProperty;
    DISCBuiltinReaderSettings_toPropertyI(&property.participantProxyReader, property.cdrPaddingKind, &proxyProperty);
    proxyProperty.qos.durability.kind = kKvdVolatile;
    proxyProperty.qos.property = self->anonymousWriterProperties;
    proxyProperty.qos.builtinMarker = 1; /* out of data on readers, as every detector */
    memset(&self->proxyReaderListener, 0, sizeof(self->proxyReaderListener));
    self->proxyReaderListener.onDataAvailable =
        DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable;
    self->proxyReaderListener.listenerData = self;
    proxyProperty.transportPriority = property.participantProxyReader.transportPriority;
    self->proxyReader = createKvdEndpoint(self, self->readerGroup, self->proxyTopic, DISC_SPDP_PROXY_DETECTOR_OBJECT_ID,
                                          &proxyProperty, &self->proxyReaderListener, kProxyReaderStatusMask, worker);
    if (self->proxyReader == nullptr) {
        return QEL_FALSE;
    }
    self->kvdClientMode = 1;
    return QEL_TRUE;
}

void DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(const void *listener,
                                                                                        PRESLocalEndpoint *reader,
                                                                                        REDAWorker *worker)
{
    DISCSimpleParticipantDiscoveryPlugin_takeEachI(
        (DISCSimpleParticipantDiscoveryPlugin *)PRESPsReaderListener_dataOf(listener), reader, __func__, onProxySample,
        worker);
}

QELBool DISCSimpleParticipantDiscoveryPlugin_signalPAServerAccepted(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                    const MIGRtpsGuid *accepted, REDAWorker *worker)
{
    DISCParticipantState state;
    memset(&state, 0, sizeof(state));
    state.state = DISC_PARTICIPANT_STATE_ACCEPTED;
    state.participantGuid = self->participantGuid;
    state.key = *accepted;
    PRESReaderQueueSampleInfoHandle nil;
    memset(&nil, 0, sizeof(nil));
    nil.length = 16;
    int32_t status = 0;
    if (self->stateWriter == nullptr ||
        !DISCPresentation_g_standIns.writeInternal(self->stateWriter, &status, &state, &nil, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_WRITE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
