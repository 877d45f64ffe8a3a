#include <string.h>

#include "commend/Commend.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteEndpointProperty.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Liveliness between participants: periodic automatic samples per writer
 * flavour, manual samples on demand, and the remote participants'
 * participant-message endpoints. A rate change moves the flavour's epoch on,
 * so the event queued under the old one fires once more and is dropped.
 */

namespace {

const char kInterParticipantTopic[] = "PRESInterParticipantTopic";
const char kInterParticipantSecureTopic[] = "PRESInterParticipantTopicSecure";
const char kInterParticipantType[] = "PRESInterParticipantParameter";
const int32_t kSamplesPerRemoteWriterMax = 32;

bool hasIdentityToken(const PRESRemoteParticipantProperty &remote)
{
    return remote.identityToken.class_id != nullptr || remote.identityToken.properties.length > 0 ||
           remote.identityToken.binary_properties.length > 0;
}

/* Reliability of the remote participant-message reader, as far as the peer lets us know. */
bool remoteReaderReliable(const PRESInterParticipant &channel, const PRESRemoteParticipantProperty &remote)
{
    if ((remote.builtinEndpointQosMask & 0x80000000u) != 0) {
        return (remote.builtinEndpointQosMask & 0x1u) == 0;
    }
    if (remote.vendorId == 0x0101 && remote.productVersion.major == 5 && remote.productVersion.minor > 1) {
        return channel.property.reliableReader != 0;
    }
    return true;
}

bool postInterParticipantEvent(PRESInterParticipant *self, const QELNtpTime &rate, int32_t epoch, QELBool secure)
{
    QELNtpTime now = {0, 0u};
    if (self->facade != nullptr && self->facade->clock != nullptr) {
        self->facade->clock->getTime(self->facade->clock, &now);
    }
    const QELNtpTime due = QELEvent_addTimeSaturated(&now, &rate);
    const QELNtpTime noSnooze = {0, 0u};
    PRESInterParticipantEventData data = {epoch, secure};
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    memcpy(storage, &data, sizeof(data));
    QELEventGenerator *generator = self->facade == nullptr ? nullptr : self->facade->eventGenerator;
    if (generator == nullptr ||
        !generator->postEvent(generator, &due, &noSnooze, &self->eventListener.listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "event");
        return false;
    }
    return true;
}

QELBool assertManualHook(PRESParticipantLivelinessChannel *hooks, REDAWorker *worker)
{
    return PRESInterParticipant_changeManualLivelinessAsserted((PRESInterParticipant *)hooks, worker);
}

QELBool setRateHook(PRESParticipantLivelinessChannel *hooks, const QELNtpTime *rate, QELBool secure, REDAWorker *worker)
{
    return PRESInterParticipant_changeAutomaticLivelinessRate((PRESInterParticipant *)hooks, rate, secure, worker);
}

/*
 * What the service takes of a peer's channel endpoint, from the description: the names, the locators and the
 * channel's reliability and durability over the announced defaults. The names stay the caller's.
 */
const void *describeRemoteEndpoint(const PRESInterParticipantRemoteEndpoint &data, bool reader,
                                   PRESPsRemoteWriterProperty *writerProperty,
                                   PRESPsRemoteReaderProperty *readerProperty)
{
    const int32_t kTransientLocal = 1;
    if (reader) {
        memset(readerProperty, 0, sizeof(*readerProperty));
        DISCBuiltinTopicSubscriptionData sample = {{}, {}, &readerProperty->parameters};
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
        DISCBuiltinTopicSubscriptionParameterData &p = readerProperty->parameters;
        p.topic_name = (char *)data.topicName;
        p.type_name = (char *)data.typeName;
        if (data.unicastLocators != nullptr) {
            p.unicast_locators = *data.unicastLocators;
            p.unicast_locators_unset = data.unicastLocators->count > 0 ? 0 : 1;
        }
        p.multicast_locators.count = 0;
        for (int32_t i = 0; data.multicastLocators != nullptr && i < data.multicastLocators->count &&
                            i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
             ++i) {
            p.multicast_locators.locator[p.multicast_locators.count++] = data.multicastLocators->locator[i];
        }
        p.reliability.kind = data.reliable ? PRES_RELIABILITY_RELIABLE : PRES_RELIABILITY_BEST_EFFORT;
        p.durability.kind = kTransientLocal;
        return readerProperty;
    }
    memset(writerProperty, 0, sizeof(*writerProperty));
    DISCBuiltinTopicPublicationData sample = {{}, {}, &writerProperty->parameters};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    DISCBuiltinTopicPublicationParameterData &p = writerProperty->parameters;
    p.topic_name = (char *)data.topicName;
    p.type_name = (char *)data.typeName;
    if (data.unicastLocators != nullptr) {
        p.unicast_locators = *data.unicastLocators;
        p.unicast_locators_unset = data.unicastLocators->count > 0 ? 0 : 1;
    }
    p.reliability.kind = PRES_RELIABILITY_RELIABLE;
    p.durability.kind = kTransientLocal;
    return writerProperty;
}

} // namespace

void PRESInterParticipant_initializeHooks(PRESInterParticipant *self)
{
    self->hooks.assertManualLiveliness = assertManualHook;
    self->hooks.setAutomaticLivelinessRate = setRateHook;
    self->eventListener.listener.onEvent = PRESInterParticipantEventGeneratorListener_onEvent;
    self->eventListener.userData = self;
}

QELBool PRESInterParticipantWriter_write(PRESInterParticipantWriter *self, QELBool writeNonSecure, QELBool writeSecure,
                                         const void *sample, REDAWorker *worker)
{
    PRESService *service = PRESParticipant_findService(self->participant, self->serviceId);
    const struct {
        bool selected;
        PRESLocalEndpoint *writer;
        const char *name;
    } endpoints[] = {{writeNonSecure != QEL_FALSE, self->nonSecureWriter, "non-secure"},
                     {writeSecure != QEL_FALSE, self->secureWriter, "secure"}};
    const PRESServiceWriteParams params = {nullptr, 0, nullptr, nullptr, 0};
    QELBool ok = QEL_TRUE;
    for (const auto &endpoint : endpoints) {
        if (!endpoint.selected || endpoint.writer == nullptr) {
            continue;
        }
        int32_t status = 0;
        if (service == nullptr || service->writeInternal == nullptr ||
            !service->writeInternal(service, &status, endpoint.writer, sample, &params, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WRITE_USING_ENDPOINT_s, endpoint.name);
            ok = QEL_FALSE;
        }
    }
    return ok;
}

QELBool PRESInterParticipant_write(PRESInterParticipant *self, QELBool writeNonSecure, QELBool writeSecure,
                                   uint32_t kind, const PRESSequenceOctet *data, REDAWorker *worker)
{
    PRESInterParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.hostId = self->property.guidPrefix[0];
    sample.appId = self->property.guidPrefix[1];
    sample.instanceId = self->property.guidPrefix[2];
    sample.kind = kind;
    /* the sample has no data room of its own; every caller sends an empty sequence */
    sample.data.length = data == nullptr ? 0 : data->length;
    if (self->writer == nullptr ||
        !PRESInterParticipantWriter_write(self->writer, writeNonSecure, writeSecure, &sample, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Write of liveliness VAR failed");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESInterParticipant_changeManualLivelinessAsserted(PRESInterParticipant *self, REDAWorker *worker)
{
    const PRESSequenceOctet empty = {0, 0, nullptr};
    return PRESInterParticipant_write(self, QEL_TRUE, QEL_TRUE, PRES_INTER_PARTICIPANT_KIND_MANUAL, &empty, worker);
}

QELBool PRESInterParticipant_changeAutomaticLivelinessRate(PRESInterParticipant *self, const QELNtpTime *rate,
                                                           QELBool secure, REDAWorker *)
{
    QELNtpTime &stored = secure ? self->automaticRateSecure : self->automaticRate;
    int32_t &epoch = secure ? self->epochSecure : self->epoch;
    stored = *rate;
    /* The event thread reads the epoch of a pending assertion while this runs (and while the channel shuts down). */
    const int32_t current = __atomic_add_fetch(&epoch, 1, __ATOMIC_RELEASE);
    if (rate->sec == QEL_NTP_TIME_SEC_MAX) {
        return QEL_TRUE;
    }
    return postInterParticipantEvent(self, *rate, current, secure) ? QEL_TRUE : QEL_FALSE;
}

int32_t PRESInterParticipantEventGeneratorListener_onEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *newSnooze, const QELNtpTime *now,
                                                           const QELNtpTime *, const QELNtpTime *snooze, void *storage,
                                                           REDAWorker *worker)
{
    PRESInterParticipant *self =
        (PRESInterParticipant *)((const PRESInterParticipantEventListener *)listener)->userData;
    PRESInterParticipantEventData data;
    memcpy(&data, storage, sizeof(data));
    const int32_t current = __atomic_load_n(data.secure ? &self->epochSecure : &self->epoch, __ATOMIC_ACQUIRE);
    if ((int32_t)((uint32_t)data.epoch - (uint32_t)current) < 0) {
        return 0;
    }
    const PRESSequenceOctet empty = {0, 0, nullptr};
    PRESInterParticipant_write(self, data.secure ? QEL_FALSE : QEL_TRUE, data.secure,
                               PRES_INTER_PARTICIPANT_KIND_AUTOMATIC, &empty, worker);
    const QELNtpTime &rate = data.secure ? self->automaticRateSecure : self->automaticRate;
    *newTime = QELEvent_addTimeSaturated(now, &rate);
    *newSnooze = *snooze;
    return 1;
}

QELBool PRESInterParticipant_assertRemoteParticipant(PRESInterParticipant *self, int32_t *status,
                                                     const MIGRtpsGuid *remoteGuid,
                                                     const PRESRemoteParticipantProperty *remote, REDAWorker *worker)
{
    int32_t ignoredStatus = 0;
    int32_t *result = status != nullptr ? status : &ignoredStatus;
    *result = PRES_PARTICIPANT_RETCODE_ERROR;
    const bool secure = hasIdentityToken(*remote);
    int32_t samplesPerWriter = self->property.readerQos.maxSamplesPerRemoteWriter;
    if (samplesPerWriter < 0 || samplesPerWriter > kSamplesPerRemoteWriterMax) {
        samplesPerWriter = kSamplesPerRemoteWriterMax;
    }
    /* the multicast list is copied out: the announcement holds four slots, the endpoint sixteen */
    PRESLocatorQosPolicy multicast;
    memset(&multicast, 0, sizeof(multicast));
    multicast.count = remote->metatrafficMulticastLocators.count < 0 ? 0 : remote->metatrafficMulticastLocators.count;
    if (multicast.count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX) {
        multicast.count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
    }
    memcpy(multicast.locator, remote->metatrafficMulticastLocators.locator,
           sizeof(QELNetioLocator) * (size_t)multicast.count);
    const PRESEndpointSecurityInfo *secureWriterInfo = &self->participant->secureEndpointInfo[1];
    const PRESEndpointSecurityInfo *secureReaderInfo = &self->participant->secureEndpointInfo[0];
    const struct {
        uint32_t objectId;
        bool secureOnly;
        bool reader;
        const char *topic;
        const PRESEndpointSecurityInfo *security;
    } endpoints[] = {
        {PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID, false, false, kInterParticipantTopic, nullptr},
        {PRES_INTER_PARTICIPANT_SECURE_WRITER_OBJECT_ID, true, false, kInterParticipantSecureTopic, secureWriterInfo},
        {PRES_INTER_PARTICIPANT_READER_OBJECT_ID, false, true, kInterParticipantTopic, nullptr},
        {PRES_INTER_PARTICIPANT_SECURE_READER_OBJECT_ID, true, true, kInterParticipantSecureTopic, secureReaderInfo},
    };
    for (const auto &endpoint : endpoints) {
        if (endpoint.secureOnly && !secure) {
            continue;
        }
        PRESInterParticipantRemoteEndpoint data;
        memset(&data, 0, sizeof(data));
        data.guid = {remoteGuid->prefix, endpoint.objectId};
        data.topicName = endpoint.topic;
        data.typeName = kInterParticipantType;
        data.unicastLocators = &remote->metatrafficUnicastLocators;
        data.security = endpoint.security;
        if (endpoint.reader) {
            data.reliable = remoteReaderReliable(*self, *remote) ? 1 : 0;
            data.multicastLocators = &multicast;
        } else {
            data.samplesPerRemoteWriter = samplesPerWriter;
        }
        /* The service takes the endpoint's announced form; without it the assertion is refused. */
        PRESPsRemoteWriterProperty writerProperty;
        PRESPsRemoteReaderProperty readerProperty;
        const void *property = describeRemoteEndpoint(data, endpoint.reader, &writerProperty, &readerProperty);
        int32_t endpointStatus = PRES_PARTICIPANT_RETCODE_ERROR;
        const QELBool asserted = PRESParticipant_assertRemoteEndpoint(
            self->participant, &endpointStatus, self->property.serviceId, &data, property, worker);
        *result = endpointStatus;
        /* an endpoint the service ignores is no failure of the channel */
        if (!asserted && endpointStatus != PRES_PARTICIPANT_RETCODE_IGNORED) {
            const uint32_t *local = self->property.guidPrefix;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOTE_ENDPOINT_NOT_ASSERTED_xxxxxxx, local[0], local[1],
                    local[2], remoteGuid->prefix.hostId, remoteGuid->prefix.appId, remoteGuid->prefix.instanceId,
                    endpoint.objectId);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
