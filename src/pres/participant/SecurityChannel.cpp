#include <string.h>

#include "commend/Commend.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Security messages to one remote reader each: numbered per writer, some
 * tracked until another thread gives them back, handshake and request
 * messages resent every second by the participant's write event.
 */

namespace {

const uint32_t kStatelessWriter = 0x000201C3u;
const uint32_t kStatelessReader = 0x000201C4u;
const uint32_t kVolatileWriter = 0xFF0202C3u;
const uint32_t kVolatileReader = 0xFF0202C4u;

struct TrackedSampleNode {
    REDAInlineListNode node;
    void *sample;
    int32_t kind;
};

bool isKnownKind(int32_t kind)
{
    return kind >= PRES_SECURITY_MESSAGE_AUTH && kind <= PRES_SECURITY_MESSAGE_AUTH_REQUEST;
}

bool isVolatileKind(int32_t kind)
{
    return kind >= PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS &&
           kind <= PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS;
}

void logUnsupportedKind(int32_t kind)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_UNSUPPORTED_SERVICE_ID_ds, kind,
            PRESSecurityChannel_getMessageClass(kind));
}

void nextSequenceNumber(REDASequenceNumber *number)
{
    if (++number->low == 0) {
        ++number->high;
    }
}

bool takeTrackedMutex(PRESSecurityChannel *self)
{
    if (QELOsapiSemaphore_take(self->trackedSampleMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_MUTEX);
        return false;
    }
    return true;
}

void giveTrackedMutex(PRESSecurityChannel *self)
{
    if (QELOsapiSemaphore_give(self->trackedSampleMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_MUTEX);
    }
}

/* The security state the event names (current, or pending when re-authenticating) and the peer's prefix. */
bool readEventTarget(PRESParticipant *participant, const PRESSecurityChannelWriteEventData &data,
                     PRESRemoteParticipantSecurityState *state, MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    REDACursor *cursor =
        PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
    if (cursor == nullptr) {
        return false;
    }
    const size_t offset = data.reauthentication ? offsetof(PRESRemoteParticipantRW, pendingSecurity)
                                                : offsetof(PRESRemoteParticipantRW, security);
    const bool found =
        REDACursor_gotoWeakReference(cursor, nullptr, &data.remoteParticipant) &&
        REDACursor_copyReadWriteArea(cursor, nullptr, state, (int32_t)sizeof(*state), (int32_t)offset, QEL_FALSE);
    if (found) {
        *prefix = *(const MIGRtpsGuidPrefix *)REDACursor_getKey(cursor);
    }
    REDACursor_finish(cursor);
    return found;
}

} // namespace

PRESSecurityChannel *PRESSecurityChannel_new(PRESParticipant *participant, const PRESSecurityChannelProperty *property,
                                             REDAWorker *worker)
{
    PRESSecurityChannel *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESSecurityChannel) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int32_t)sizeof(PRESSecurityChannel));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->serviceClassId = property->serviceClassId;
    memcpy(self->forwarderUserData, property->forwarderUserData, sizeof(self->forwarderUserData));
    self->participant = participant;
    self->nextStatelessSn = {0, 1u};
    self->nextVolatileSn = {0, 1u};
    REDAInlineList_init(&self->trackedSamples);
    PRESService *service = PRESParticipant_findService(participant, property->serviceClassId);
    bool ok = false;
    if (service == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_SERVICE_d, property->serviceClassId);
    } else if (service->getBuiltinChannelForwarder == nullptr ||
               (self->forwarder = service->getBuiltinChannelForwarder(service, worker)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "builtin channel forwarder");
    } else if (!PRESPsServiceBuiltinChannelForwarder_isValid(self->forwarder)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "builtin channel forwarder functions");
    } else if ((self->trackedSampleMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "_trackedSampleListMutex");
    } else {
        REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        poolProperty.growth.initial = 2;
        poolProperty.growth.maximal = -1;
        self->trackedSampleNodePool = REDAFastBufferPool_new((int32_t)sizeof(TrackedSampleNode), 8, &poolProperty);
        if (self->trackedSampleNodePool == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CREATE_s, "_trackedSampleNodePool");
        } else {
            ok = true;
        }
    }
    if (!ok) {
        PRESSecurityChannel_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool PRESSecurityChannel_enable(PRESSecurityChannel *self, REDAWorker *worker)
{
    const MIGRtpsGuid stateless = {self->participant->guid.prefix, kStatelessWriter};
    const MIGRtpsGuid secureVolatile = {self->participant->guid.prefix, kVolatileWriter};
    int32_t status = 0;
    self->statelessWriter = PRESParticipant_lookupEntity(self->participant, &status, &stateless, worker);
    if (self->statelessWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "stateless writer");
        return QEL_FALSE;
    }
    self->volatileWriter = PRESParticipant_lookupEntity(self->participant, &status, &secureVolatile, worker);
    if (self->volatileWriter == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "secure volatile writer");
        return QEL_FALSE;
    }
    return PRESParticipant_setSecurityChannel(self->participant, self);
}

void PRESSecurityChannel_delete(PRESSecurityChannel *self, REDAWorker *)
{
    if (self == nullptr) {
        return;
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->trackedSamples);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        TrackedSampleNode *tracked = (TrackedSampleNode *)node;
        PRESSecurityChannel_returnSample(self, tracked->sample, tracked->kind);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->trackedSampleNodePool, tracked);
        node = next;
    }
    if (self->trackedSampleNodePool != nullptr) {
        REDAFastBufferPool_delete(self->trackedSampleNodePool);
    }
    if (self->trackedSampleMutex != nullptr) {
        QELOsapiSemaphore_delete(self->trackedSampleMutex);
    }
    QELOsapiHeap_freeStructure(self);
}

void *PRESSecurityChannel_getTrackedSample(PRESSecurityChannel *self, int32_t kind, const void *data)
{
    void *sample = PRESSecurityChannel_getSample(self, kind, data);
    if (sample == nullptr) {
        return nullptr;
    }
    if (!takeTrackedMutex(self)) {
        PRESSecurityChannel_returnSample(self, sample, kind);
        return nullptr;
    }
    TrackedSampleNode *node = (TrackedSampleNode *)REDAFastBufferPool_getBuffer(self->trackedSampleNodePool, -1);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "trackedSampleNode");
        PRESSecurityChannel_returnSample(self, sample, kind);
        giveTrackedMutex(self);
        return nullptr;
    }
    memset(node, 0, sizeof(*node));
    node->sample = sample;
    node->kind = kind;
    REDAInlineList_addNodeToBackEA(&self->trackedSamples, &node->node);
    giveTrackedMutex(self);
    return sample;
}

QELBool PRESSecurityChannel_returnTrackedSample(PRESSecurityChannel *self, void *sample, int32_t kind)
{
    if (!takeTrackedMutex(self)) {
        return QEL_FALSE;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->trackedSamples); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (((TrackedSampleNode *)node)->sample == sample) {
            REDAInlineList_removeNodeEA(node);
            REDAFastBufferPool_returnBuffer(self->trackedSampleNodePool, node);
            break;
        }
    }
    giveTrackedMutex(self);
    return PRESSecurityChannel_returnSample(self, sample, kind);
}

QELBool PRESSecurityChannel_generateSampleMetaData(PRESSecurityChannel *self, int32_t kind, void *sample,
                                                   const void *relatedHeader)
{
    if (!isKnownKind(kind)) {
        logUnsupportedKind(kind);
        return QEL_FALSE;
    }
    const bool secureVolatile = isVolatileKind(kind);
    REDASequenceNumber &next = secureVolatile ? self->nextVolatileSn : self->nextStatelessSn;
    PRESSecurityMessageMetadata metadata;
    memset(&metadata, 0, sizeof(metadata));
    const MIGRtpsGuidPrefix &prefix = self->participant->guid.prefix;
    metadata.identity.guid[0] = prefix.hostId;
    metadata.identity.guid[1] = prefix.appId;
    metadata.identity.guid[2] = prefix.instanceId;
    metadata.identity.guid[3] = secureVolatile ? kVolatileWriter : kStatelessWriter;
    metadata.identity.sequenceNumber = next;
    nextSequenceNumber(&next);
    if (relatedHeader != nullptr) {
        memcpy(&metadata.relatedIdentity, relatedHeader, sizeof(metadata.relatedIdentity));
    }
    return self->forwarder->transformSampleFromPres(self->forwarder, PRES_SECURITY_CHANNEL_TYPE_NAME, kind, 0, sample,
                                                    &metadata);
}

QELBool PRESSecurityChannel_write(PRESSecurityChannel *self, int32_t kind, const MIGRtpsGuidPrefix *remotePrefix,
                                  void *sample, REDAWorker *worker)
{
    if (!isKnownKind(kind)) {
        logUnsupportedKind(kind);
        return QEL_FALSE;
    }
    const bool secureVolatile = isVolatileKind(kind);
    PRESLocalEndpoint *writer = (PRESLocalEndpoint *)(secureVolatile ? self->volatileWriter : self->statelessWriter);
    const MIGRtpsGuid destination = {*remotePrefix, secureVolatile ? kVolatileReader : kStatelessReader};
    const PRESServiceWriteParams params = {&destination, 1, nullptr, nullptr, 0};
    PRESService *service = PRESParticipant_findService(self->participant, self->serviceClassId);
    int32_t status = 0;
    return writer != nullptr && service != nullptr && service->writeInternal != nullptr &&
                   service->writeInternal(service, &status, writer, sample, &params, worker)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool PRESParticipant_writeOrChangeWriteEvent(PRESParticipant *participant, int32_t kind,
                                                const MIGRtpsGuidPrefix *remotePrefix,
                                                const REDAWeakReference *remoteParticipant, const void *relatedHeader,
                                                void *sample, QELBool reauthentication, QELBool generateMetadata,
                                                QELBool cancel, REDAWorker *worker)
{
    PRESSecurityChannel *channel = (PRESSecurityChannel *)participant->securityChannel;
    if (channel == nullptr) {
        return QEL_FALSE;
    }
    if (generateMetadata && !PRESSecurityChannel_generateSampleMetaData(channel, kind, sample, relatedHeader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "sample metadata");
        return QEL_FALSE;
    }
    if (remoteParticipant == nullptr) {
        if (!PRESSecurityChannel_write(channel, kind, remotePrefix, sample, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_CHANNEL_WRITE_s,
                    PRESSecurityChannel_getMessageClass(kind));
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    PRESSecurityChannelWriteEventData data;
    memset(&data, 0, sizeof(data));
    data.remoteParticipant = *remoteParticipant;
    data.kind = kind;
    data.reauthentication = reauthentication ? 1 : 0;
    data.periodSeconds = 1;
    data.cancel = cancel ? 1 : 0;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    QELNtpTime due = {0, 0u};
    if (participant->facade != nullptr && participant->facade->clock != nullptr) {
        participant->facade->clock->getTime(participant->facade->clock, &due);
    }
    if (kind == PRES_SECURITY_MESSAGE_AUTH_REQUEST_LEGACY || kind == PRES_SECURITY_MESSAGE_AUTH_REQUEST) {
        due = QELEvent_addTimeSaturated(&due, &participant->authenticationRequestDelay);
    }
    const QELNtpTime noSnooze = {0, 0u};
    /*
     * Set once, before the first event names it: the event thread reads the handler of an event it fires, and
     * writing it again at every post, even with the same values, raced with that read.
     */
    PRESParticipantEventHandler &handler = participant->securityChannelWriteHandler;
    if (handler.listener.onEvent == nullptr) {
        handler.listener.onEvent = PRESParticipant_onSecurityChannelWriteEvent;
        handler.participant = participant;
    }
    QELEventGenerator *generator = participant->facade == nullptr ? nullptr : participant->facade->eventGenerator;
    if (generator == nullptr || !generator->postEvent(generator, &due, &noSnooze, &handler.listener, storage,
                                                      PRES_SECURITY_CHANNEL_WRITE_EVENT_IDENTITY_SIZE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "security channel write event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int32_t PRESParticipant_onSecurityChannelWriteEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *,
                                                    const QELNtpTime *, void *storage, REDAWorker *worker)
{
    PRESParticipant *participant = ((const PRESParticipantEventHandler *)listener)->participant;
    PRESSecurityChannelWriteEventData data;
    memcpy(&data, storage, sizeof(data));
    PRESSecurityChannel *channel = (PRESSecurityChannel *)participant->securityChannel;
    if (data.cancel || channel == nullptr) {
        return 0;
    }
    /*
     * The copied state lends its samples: a handshake step replaces and gives back the former one under the table
     * area, so the area stays held until the sample is written.
     */
    if (!PRESParticipant_enterTableEAI(participant, worker)) {
        return 0;
    }
    PRESRemoteParticipantSecurityState state;
    MIGRtpsGuidPrefix prefix;
    if (!readEventTarget(participant, data, &state, &prefix, worker)) {
        PRESParticipant_leaveTableEAI(participant, worker);
        return 0;
    }
    void *sample = nullptr;
    bool resend = false;
    switch (data.kind) {
    case PRES_SECURITY_MESSAGE_AUTH:
        sample = state.handshakeResend ? state.handshakeSample : nullptr;
        resend = sample != nullptr;
        break;
    case PRES_SECURITY_MESSAGE_AUTH_REQUEST_LEGACY:
    case PRES_SECURITY_MESSAGE_AUTH_REQUEST:
        sample = state.state == 2 ? state.authRequestSample : nullptr;
        resend = sample != nullptr;
        break;
    case PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
        sample = state.cryptoTokenSample;
        break;
    case PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS:
    case PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS:
        break;
    default:
        logUnsupportedKind(data.kind);
        break;
    }
    if (sample != nullptr && !PRESSecurityChannel_write(channel, data.kind, &prefix, sample, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_CHANNEL_WRITE_s,
                PRESSecurityChannel_getMessageClass(data.kind));
    }
    PRESParticipant_leaveTableEAI(participant, worker);
    if (!resend) {
        return 0;
    }
    const QELNtpTime period = {data.periodSeconds, 0u};
    *newTime = QELEvent_addTime(now, &period);
    newSnooze->sec = 0;
    newSnooze->frac = 0u;
    return 1;
}
