#include <string.h>

#include "pres/participant/ParticipantSecurity.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

static_assert(sizeof(PRESPsServiceCryptoTokenEventData) <= QEL_EVENT_LISTENER_STORAGE_SIZE,
              "the crypto-token event's data fits the generator's storage");

namespace {

const uint32_t kPsBcInstanceStateAlive = 0x1u;
/* The channel readers a kind arrives on: the stateless reader for authentication, the volatile one else. */
const uint32_t kPsBcStatelessReaderId = 0x000201C4u;
const uint32_t kPsBcVolatileSecureReaderId = 0xFF0202C4u;
/* Their writers: each reader is matched with the writers of its own channel only. */
const uint32_t kPsBcStatelessWriterId = 0x000201C3u;
const uint32_t kPsBcVolatileSecureWriterId = 0xFF0202C3u;

bool psBcIsTopic(const char *topicName, const char *name)
{
    return topicName != nullptr && strcmp(topicName, name) == 0;
}

const char *psBcText(const char *text)
{
    return text != nullptr ? text : "";
}

/* The writer's GUID from the publication handle: four words, most significant octet first. */
bool psBcWriterGuid(const PRESReaderQueueSampleInfo *info, MIGRtpsGuid *guid)
{
    if (info == nullptr || !info->publicationHandle.isValid) {
        return false;
    }
    uint32_t words[4] = {};
    for (int i = 0; i < 4; ++i) {
        const unsigned char *at = &info->publicationHandle.value[4 * i];
        words[i] = ((uint32_t)at[0] << 24) | ((uint32_t)at[1] << 16) | ((uint32_t)at[2] << 8) | (uint32_t)at[3];
    }
    guid->prefix.hostId = words[0];
    guid->prefix.appId = words[1];
    guid->prefix.instanceId = words[2];
    guid->objectId = words[3];
    return true;
}

MIGRtpsGuidPrefix psBcPrefixOf(const uint32_t words[4])
{
    const MIGRtpsGuidPrefix prefix = {words[0], words[1], words[2]};
    return prefix;
}

/* What the participant's handlers know of the message besides its contents. */
PRESSecurityReceivedSample psBcReceived(const PRESReaderQueueSampleInfo *info)
{
    PRESSecurityReceivedSample received;
    memset(&received, 0, sizeof(received));
    const size_t hashLength = sizeof(info->sampleHash.value) < sizeof(received.sampleHash.value)
                                  ? sizeof(info->sampleHash.value)
                                  : sizeof(received.sampleHash.value);
    memcpy(received.sampleHash.value, info->sampleHash.value, hashLength);
    received.sampleHash.length = (uint8_t)hashLength;
    psBcWriterGuid(info, &received.writerGuid);
    /*
     * Both channel readers hand every class of message to the dispatcher, whatever channel the class belongs to:
     * the reader that took it is the one of its writer's channel. A plain stateless message, which any peer can
     * send in another's name, thus never passes for one of the volatile secure channel.
     */
    switch (received.writerGuid.objectId) {
    case kPsBcStatelessWriterId:
        received.readerObjectId = kPsBcStatelessReaderId;
        break;
    case kPsBcVolatileSecureWriterId:
        received.readerObjectId = kPsBcVolatileSecureReaderId;
        break;
    default:
        received.readerObjectId = 0;
        break;
    }
    return received;
}

/* Tokens wait in a tracked copy for the service's event thread, which gives it back. */
QELBool psBcPostEndpointTokens(PRESPsService *self, int32_t kind, const void *sample)
{
    PRESSecurityChannel *channel = (PRESSecurityChannel *)self->participant->securityChannel;
    void *tracked = channel != nullptr ? PRESSecurityChannel_getTrackedSample(channel, kind, sample) : nullptr;
    if (tracked == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy crypto tokens sample");
        return QEL_FALSE;
    }
    PRESPsServiceCryptoTokenEventData data;
    memset(&data, 0, sizeof(data));
    data.kind = kind;
    data.sample = tracked;
    const PRESPsServiceEventListener &record =
        self->eventListeners[PRES_PS_SERVICE_EVENT_PROCESS_ENDPOINT_CRYPTO_TOKENS];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    const QELNtpTime zero = {0, 0};
    /* An event that is not posted would never give the copy back: it counts as a failed post. */
    if (generator == nullptr || record.listener.onEvent == nullptr ||
        !generator->postEvent(generator, &zero, &zero, &record.listener, &data, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        if (!PRESSecurityChannel_returnTrackedSample(channel, tracked, kind)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "return crypto token message");
        }
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

const char *psBcTraceText(int32_t kind)
{
    switch (kind) {
    case PRES_SECURITY_MESSAGE_AUTH:
        return "handshake message";
    case PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
        return "participant key material";
    case PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS:
    case PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS:
        return "endpoint key material";
    default:
        return "auth.req message";
    }
}

} // namespace

bool PRESPsService_isAliveValidSampleI(const PRESReaderQueueSampleInfo *info)
{
    return info != nullptr && ((uint32_t)info->instanceState & kPsBcInstanceStateAlive) != 0 && info->validData != 0;
}

bool PRESPsService_isSampleFromI(const PRESReaderQueueSampleInfo *info, const MIGRtpsGuidPrefix *named,
                                 const char *what)
{
    MIGRtpsGuid writer = {{0, 0, 0}, 0};
    const bool known = psBcWriterGuid(info, &writer);
    if (known && memcmp(&writer.prefix, named, sizeof(*named)) == 0) {
        return true;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_FORGED_SENDER_sxxxxxx, psBcText(what), named->hostId,
            named->appId, named->instanceId, writer.prefix.hostId, writer.prefix.appId, writer.prefix.instanceId);
    return false;
}

QELBool PRESPsService_dispatchBuiltinChannelSample(PRESService *service, int32_t *status, const char *topicName,
                                                   int32_t kind, int32_t flag, const void *sample,
                                                   const void *sampleInfo, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service; /* the operation table comes first */
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_BUILTIN_CHANNEL_SAMPLE_sd, psBcText(topicName), kind);
    QELBool dispatched = QEL_TRUE;
    if (psBcIsTopic(topicName, PRES_PS_SERVICE_REQUEST_TOPIC_NAME)) {
        if (kind == PRES_PS_SERVICE_REQUEST_LOCATOR_REACHABILITY) {
            dispatched = PRESPsService_dispatchLocatorReachabilitySample(self, sampleInfo, worker, status, topicName,
                                                                         kind, sample);
        } else if (kind == PRES_PS_SERVICE_REQUEST_TOPIC_QUERY) {
            dispatched = PRESPsService_dispatchReceivedTopicQuerySample(self, status, topicName, kind, flag, sample,
                                                                        sampleInfo, worker);
        } else {
            /* Other services of the participant may know the request. */
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_UNKNOWN_SERVICE_REQUEST_d, kind);
            return QEL_TRUE;
        }
    } else if (psBcIsTopic(topicName, PRES_SECURITY_CHANNEL_TYPE_NAME)) {
        dispatched =
            PRESPsService_dispatchParticipantGenericMessageSample(kind, sample, sampleInfo, self, topicName, worker);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_UNKNOWN_BUILTIN_CHANNEL_s, psBcText(topicName));
        return QEL_TRUE;
    }
    if (!dispatched) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DISPATCH_REQUEST_s, topicName);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_dispatchParticipantGenericMessageSample(int32_t kind, const void *sample, const void *sampleInfo,
                                                              PRESPsService *self, const char *topicName,
                                                              REDAWorker *worker)
{
    const PRESReaderQueueSampleInfo *info = (const PRESReaderQueueSampleInfo *)sampleInfo;
    if (!PRESPsService_isAliveValidSampleI(info)) {
        return QEL_TRUE;
    }
    PRESPsServiceBuiltinChannelForwarder *forwarder =
        (PRESPsServiceBuiltinChannelForwarder *)self->builtinChannelListener;
    if (forwarder == nullptr || forwarder->transformSampleToPres == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "builtin channel forwarder");
        return QEL_FALSE;
    }
    PRESSecurityMessageMetadata form;
    memset(&form, 0, sizeof(form));
    form.identity.sequenceNumber = {-1, 0xFFFFFFFFu};
    form.relatedIdentity.sequenceNumber = {-1, 0xFFFFFFFFu};
    if (!forwarder->transformSampleToPres(forwarder, PRES_SECURITY_CHANNEL_TYPE_NAME, kind, nullptr, &form, sample)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_TRANSFORM_SAMPLE_s, psBcText(topicName));
        return QEL_FALSE;
    }
    PRESParticipant *participant = self->participant;
    const MIGRtpsGuidPrefix &local = participant->guid.prefix;
    const MIGRtpsGuidPrefix destination = psBcPrefixOf(form.destinationParticipantGuid);
    const MIGRtpsGuidPrefix none = {0, 0, 0};
    if (memcmp(&destination, &none, sizeof(none)) != 0 && memcmp(&destination, &local, sizeof(local)) != 0) {
        return QEL_TRUE;
    }
    if (kind < PRES_SECURITY_MESSAGE_AUTH || kind > PRES_SECURITY_MESSAGE_AUTH_REQUEST) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_UNSUPPORTED_SERVICE_ID_ds, kind,
                PRESSecurityChannel_getMessageClass(kind));
        return QEL_TRUE;
    }
    /* A peer speaks only for itself: its messages must come from its own writer. */
    const MIGRtpsGuidPrefix source = psBcPrefixOf(form.identity.guid);
    if (!PRESPsService_isSampleFromI(info, &source, topicName)) {
        return QEL_TRUE;
    }
    if (kind == PRES_SECURITY_MESSAGE_WRITER_CRYPTO_TOKENS || kind == PRES_SECURITY_MESSAGE_READER_CRYPTO_TOKENS) {
        const MIGRtpsGuidPrefix sourceEndpoint = psBcPrefixOf(form.sourceEndpointGuid);
        if (!PRESPsService_isSampleFromI(info, &sourceEndpoint, topicName)) {
            return QEL_TRUE;
        }
        /* Endpoint key material, like the participant's, comes only through the volatile secure reader. */
        if (psBcReceived(info).readerObjectId != kPsBcVolatileSecureReaderId) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_SECURITY_PARTICIPANTS_xxxxxxs, local.hostId, local.appId,
                    local.instanceId, source.hostId, source.appId, source.instanceId,
                    "ignoring message received through another channel");
            return QEL_TRUE;
        }
        const uint32_t *l = form.destinationEndpointGuid;
        const uint32_t *r = form.sourceEndpointGuid;
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_ENDPOINT_RECEIVED_xxxxxxxxs, l[0], l[1], l[2], l[3],
                r[0], r[1], r[2], r[3], psBcTraceText(kind));
        return psBcPostEndpointTokens(self, kind, sample);
    }
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_SECURITY_RECEIVED_xxxxxxs, local.hostId, local.appId,
            local.instanceId, source.hostId, source.appId, source.instanceId, psBcTraceText(kind));
    const PRESSecurityReceivedSample received = psBcReceived(info);
    switch (kind) {
    case PRES_SECURITY_MESSAGE_AUTH:
        PRESParticipant_processHandshake(participant, &received, &form, sample, worker);
        break;
    case PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS:
        PRESParticipant_processParticipantCryptoTokens(participant, &received, &form, sample, worker);
        break;
    default:
        PRESParticipant_processAuthRequest(participant, &received, &form, sample, worker);
        break;
    }
    return QEL_TRUE;
}
