#include <stdio.h>
#include <string.h>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/InterParticipantData.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/ServiceArguments.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Making the liveliness channel: its type, topics, groups and endpoints
 * through the participant's service, and undoing whatever was made when a
 * later step fails, so that a failed creation leaves nothing behind.
 */

namespace {

const char kInterParticipantCreateTopic[] = "PRESInterParticipantTopic";
const char kInterParticipantCreateSecureTopic[] = "PRESInterParticipantTopicSecure";
const char kInterParticipantCreateType[] = "PRESInterParticipantParameter";
const uint32_t kInterParticipantTopicKind = 0xCAu;
const int32_t kInterParticipantWriterGroupKind = 0xC8;
const int32_t kInterParticipantReaderGroupKind = 0xC9;
const uint32_t kInterParticipantStatusMask = 0x1EEFFFu;
const int32_t kInterParticipantTransientLocal = 1;
const int32_t kInterParticipantKeepLast = 0;
const uint32_t kInterParticipantKeyProtected = 0x20u;

/* Builtin topics have no one to tell of an inconsistent peer. */
void interParticipantTopicDoesNothing(const PRESTopicListener *, PRESTopic *, const PRESInconsistentTopicStatus *,
                                      REDAWorker *)
{}

PRESGroup *createInterParticipantGroup(PRESParticipant *participant, int32_t kind, REDAExclusiveArea *area,
                                       int32_t serviceId, REDAWorker *worker)
{
    const PRESPsServiceGroupArguments arguments = {kind, nullptr, nullptr, kInterParticipantStatusMask, area};
    int32_t status = 0;
    int32_t entityFactory = 0;
    PRESGroup *group = PRESParticipant_createGroup(participant, &status, &entityFactory, serviceId, &arguments, worker);
    if (group == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Could not create group");
    }
    return group;
}

/*
 * The secure endpoint's attribute words, into the property it is made with; no key protection: a liveliness key
 * is only a participant's prefix and a kind.
 */
bool getInterParticipantSecurity(PRESParticipant *participant, uint32_t objectId, PRESEndpointSecurityInfo *info)
{
    PRESEndpointSecurityAttributes attributes;
    memset(&attributes, 0, sizeof(attributes));
    const MIGRtpsGuid guid = {participant->guid.prefix, objectId};
    if (!PRESParticipant_getEndpointSecAttributes(participant, &attributes, &guid,
                                                  kInterParticipantCreateSecureTopic)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "endpoint security attributes");
        return false;
    }
    if ((attributes.securityAttributes & kInterParticipantKeyProtected) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_KEY_PROTECTION_s, "BuiltinParticipantMessageSecure");
        attributes.securityAttributes &= ~kInterParticipantKeyProtected;
    }
    info->securityAttributes = attributes.securityAttributes;
    info->pluginSecurityAttributes = attributes.pluginSecurityAttributes;
    PRESParticipant_returnEndpointSecAttributes(participant, &attributes, &guid);
    return true;
}

/* The non-secure endpoint for the topic, the secure one for the secure topic; each only when its topic is given. */
bool createInterParticipantEndpoints(PRESParticipant *participant, PRESGroup *group, PRESTopic *topic,
                                     PRESTopic *secureTopic, const void *property, uint32_t objectId,
                                     uint32_t secureObjectId, PRESLocalEndpoint **endpoint,
                                     PRESLocalEndpoint **secureEndpoint, PRESEndpointSecurityInfo *securityAttributes,
                                     REDAWorker *worker, const void *listener = nullptr, uint32_t listenerMask = 0u)
{
    const struct {
        PRESTopic *topic;
        uint32_t objectId;
        PRESLocalEndpoint **endpoint;
        const char *name;
    } endpoints[] = {{topic, objectId, endpoint, "non-secure"},
                     {secureTopic, secureObjectId, secureEndpoint, "secure"}};
    for (const auto &entry : endpoints) {
        if (entry.topic == nullptr) {
            continue;
        }
        if (entry.endpoint == secureEndpoint &&
            !getInterParticipantSecurity(participant, entry.objectId, securityAttributes)) {
            return false;
        }
        const PRESPsServiceLocalEndpointArguments arguments = {entry.topic->self, property, listener, listenerMask,
                                                               nullptr};
        int32_t status = 0;
        *entry.endpoint = PRESParticipant_createLocalEndpoint(participant, &status, (int32_t)entry.objectId, group,
                                                              entry.topic, &arguments, worker);
        if (*entry.endpoint == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_CREATE_LOCAL_ENDPOINT_s, entry.name);
            return false;
        }
    }
    return true;
}

/* The group first, then the non-secure endpoint, then the secure one. */
bool enableInterParticipantEndpoints(PRESGroup *group, PRESLocalEndpoint *endpoint, PRESLocalEndpoint *secureEndpoint,
                                     REDAWorker *worker)
{
    int32_t status = 0;
    if (group == nullptr || group->service->enableGroup == nullptr ||
        !group->service->enableGroup(group->service, &status, group, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Could not enable local group");
        return false;
    }
    const struct {
        PRESLocalEndpoint *endpoint;
        const char *name;
    } endpoints[] = {{endpoint, "non-secure"}, {secureEndpoint, "secure"}};
    for (const auto &entry : endpoints) {
        if (entry.endpoint == nullptr) {
            continue;
        }
        PRESService *service = entry.endpoint->service;
        if (service->enableLocalEndpoint == nullptr ||
            !service->enableLocalEndpoint(service, &status, entry.endpoint, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_ENABLE_LOCAL_ENDPOINT_s, entry.name);
            return false;
        }
    }
    return true;
}

/* What both endpoints share: how they send, what they keep, their padding. */
template <typename Qos>
void fillInterParticipantQos(Qos &qos, const PRESInterParticipantProperty &property)
{
    memcpy(qos.enabledTransports, property.transportAliasList, sizeof(qos.enabledTransports));
    qos.durability.kind = kInterParticipantTransientLocal;
    qos.history.kind = kInterParticipantKeepLast;
    qos.history.depth = 1;
    qos.type_support.cdrPaddingKind = property.cdrPaddingKind;
    /*
     * The service's own endpoint, as discovery's are: the service copies the reliable protocol settings only
     * from such a property (without them the writer has no heartbeat period and is not made).
     */
    qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
}

PRESTopic *createInterParticipantTopic(PRESParticipant *participant, const char *name,
                                       const PRESTopicListener *listener, REDAWorker *worker)
{
    int32_t status = 0;
    PRESTopic *topic =
        PRESParticipant_createTopic(participant, &status, nullptr, name, kInterParticipantCreateType,
                                    kInterParticipantTopicKind, nullptr, listener, kInterParticipantStatusMask, worker);
    if (topic == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COULD_NOT_CREATE_TOPIC_s, name);
    }
    return topic;
}

bool buildInterParticipant(PRESInterParticipant *self, REDAExclusiveArea *readerArea, REDAExclusiveArea *writerArea,
                           bool secure, REDAWorker *worker)
{
    PRESParticipant *participant = self->participant;
    if (QELOsapiHeap_allocateStructure(&self->typePlugin, PRESTypePlugin) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESTypePlugin));
        return false;
    }
    memset(self->typePlugin, 0, sizeof(*self->typePlugin));
    if (!PRESInterParticipantDataTypePlugin_new(self->typePlugin)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Could not create type plugin");
        return false;
    }
    int32_t status = 0;
    if (!PRESParticipant_registerType(participant, &status, self->typePlugin, kInterParticipantCreateType, nullptr,
                                      worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Could not register type");
        return false;
    }
    self->topic =
        createInterParticipantTopic(participant, kInterParticipantCreateTopic, &self->topicListener.listener, worker);
    if (self->topic == nullptr) {
        return false;
    }
    if (secure) {
        self->secureTopic = createInterParticipantTopic(participant, kInterParticipantCreateSecureTopic,
                                                        &self->topicListener.listener, worker);
        if (self->secureTopic == nullptr) {
            return false;
        }
    }
    self->reader = PRESInterParticipantReader_new(participant, readerArea, self->topic, self->secureTopic,
                                                  &self->property, worker);
    if (self->reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "create reader");
        return false;
    }
    self->writer = PRESInterParticipantWriter_new(participant, writerArea, self->topic, self->secureTopic,
                                                  &self->property, worker);
    if (self->writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "create writer");
        return false;
    }
    return true;
}

} // namespace

PRESInterParticipantWriter *PRESInterParticipantWriter_new(PRESParticipant *participant,
                                                           REDAExclusiveArea *groupExclusiveArea, PRESTopic *topic,
                                                           PRESTopic *secureTopic,
                                                           PRESInterParticipantProperty *channelProperty,
                                                           REDAWorker *worker)
{
    PRESInterParticipantWriter *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESInterParticipantWriter) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESInterParticipantWriter));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->groupExclusiveArea = groupExclusiveArea;
    self->serviceId = channelProperty->serviceId;
    self->group = createInterParticipantGroup(participant, kInterParticipantWriterGroupKind, groupExclusiveArea,
                                              channelProperty->serviceId, worker);
    PRESPsWriterProperty property;
    memset(&property, 0, sizeof(property));
    property.qos = channelProperty->writerQos;
    fillInterParticipantQos(property.qos, *channelProperty);
    property.qos.transport_priority = channelProperty->transportPriority;
    property.qos.reliability.kind = PRES_RELIABILITY_RELIABLE;
    /*
     * Each assertion leaves as it is written, as a data writer's samples do by default. Without it a reliable
     * reader (a peer's, or ours when so configured) hears an assertion only when a heartbeat of this writer makes it
     * ask for the sample, one to two heartbeat periods (a second) later: writers with shorter leases were taken for
     * lost.
     */
    property.qos.push_on_write = 1;
    channelProperty->writerQos = property.qos;
    if (self->group == nullptr ||
        !createInterParticipantEndpoints(participant, self->group, topic, secureTopic, &property,
                                         PRES_INTER_PARTICIPANT_WRITER_OBJECT_ID,
                                         PRES_INTER_PARTICIPANT_SECURE_WRITER_OBJECT_ID, &self->nonSecureWriter,
                                         &self->secureWriter, &property.securityAttributes, worker)) {
        PRESInterParticipantWriter_shutdown(self, worker);
        PRESInterParticipantWriter_delete(self);
        return nullptr;
    }
    return self;
}

PRESInterParticipantReader *PRESInterParticipantReader_new(PRESParticipant *participant,
                                                           REDAExclusiveArea *groupExclusiveArea, PRESTopic *topic,
                                                           PRESTopic *secureTopic,
                                                           PRESInterParticipantProperty *channelProperty,
                                                           REDAWorker *worker)
{
    PRESInterParticipantReader *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESInterParticipantReader) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESInterParticipantReader));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->groupExclusiveArea = groupExclusiveArea;
    self->group = createInterParticipantGroup(participant, kInterParticipantReaderGroupKind, groupExclusiveArea,
                                              channelProperty->serviceId, worker);
    PRESPsReaderProperty property;
    memset(&property, 0, sizeof(property));
    property.qos = channelProperty->readerQos;
    fillInterParticipantQos(property.qos, *channelProperty);
    property.qos.reliability.kind =
        channelProperty->reliableReader ? PRES_RELIABILITY_RELIABLE : PRES_RELIABILITY_BEST_EFFORT;
    /* Its group asks for data on readers without a listener: only this mark lets its own listener hear of data. */
    property.qos.builtinMarker = 1;
    /* how the type learns the room a received sample's data may take; read while the endpoint is made */
    char maxLengthName[] = "PRESInterParticipantDataMaxLength";
    char maxLengthValue[16];
    snprintf(maxLengthValue, sizeof(maxLengthValue), "%d", (int)channelProperty->interParticipantDataMaxLength);
    PRESProperty maxLength = {maxLengthName, maxLengthValue, QEL_FALSE};
    property.qos.property.maximum = 1;
    property.qos.property.length = 1;
    property.qos.property.entries = &maxLength;
    self->readerListener.onDataAvailable = PRESInterParticipantReaderListener_onDataAvailable;
    self->readerListener.userData = self;
    if (self->group == nullptr ||
        !createInterParticipantEndpoints(participant, self->group, topic, secureTopic, &property,
                                         PRES_INTER_PARTICIPANT_READER_OBJECT_ID,
                                         PRES_INTER_PARTICIPANT_SECURE_READER_OBJECT_ID, &self->nonSecureReader,
                                         &self->secureReader, &property.securityAttributes, worker,
                                         &self->readerListener, PRES_PARTICIPANT_READER_LISTENER_DATA_AVAILABLE_MASK)) {
        PRESInterParticipantReader_shutdown(self, worker);
        PRESInterParticipantReader_delete(self);
        return nullptr;
    }
    return self;
}

QELBool PRESInterParticipantWriter_enable(PRESInterParticipantWriter *self, REDAWorker *worker)
{
    return enableInterParticipantEndpoints(self->group, self->nonSecureWriter, self->secureWriter, worker) ? QEL_TRUE
                                                                                                           : QEL_FALSE;
}

QELBool PRESInterParticipantReader_enable(PRESInterParticipantReader *self, REDAWorker *worker)
{
    return enableInterParticipantEndpoints(self->group, self->nonSecureReader, self->secureReader, worker) ? QEL_TRUE
                                                                                                           : QEL_FALSE;
}

void PRESInterParticipantWriter_delete(PRESInterParticipantWriter *self)
{
    if (self != nullptr) {
        memset(self, 0, sizeof(*self));
        QELOsapiHeap_freeStructure(self);
    }
}

void PRESInterParticipantReader_delete(PRESInterParticipantReader *self)
{
    if (self != nullptr) {
        memset(self, 0, sizeof(*self));
        QELOsapiHeap_freeStructure(self);
    }
}

PRESInterParticipant *PRESInterParticipant_new(PRESParticipant *participant, COMMENDFacade *facade,
                                               REDAExclusiveArea *readerGroupExclusiveArea,
                                               REDAExclusiveArea *writerGroupExclusiveArea,
                                               const PRESInterParticipantProperty *property, REDAWorker *worker)
{
    const bool secure = PRESSecurityPluginInterface_isEnabled(&participant->security) != QEL_FALSE;
    PRESInterParticipant *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, PRESInterParticipant) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(PRESInterParticipant));
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->participant = participant;
    self->property = *property;
    self->property.guidPrefix[0] = participant->guid.prefix.hostId;
    self->property.guidPrefix[1] = participant->guid.prefix.appId;
    self->property.guidPrefix[2] = participant->guid.prefix.instanceId;
    self->facade = facade;
    self->eventListener.userData = self;
    self->topicListener.listener.onInconsistentTopic = interParticipantTopicDoesNothing;
    self->topicListener.userData = self;
    if (!buildInterParticipant(self, readerGroupExclusiveArea, writerGroupExclusiveArea, secure, worker)) {
        PRESInterParticipant_shutdown(self, worker);
        PRESInterParticipant_delete(self, worker);
        return nullptr;
    }
    return self;
}

QELBool PRESInterParticipant_enable(PRESInterParticipant *self, REDAWorker *worker)
{
    PRESInterParticipant_initializeHooks(self);
    self->epoch = 0;
    self->epochSecure = 0;
    const struct {
        PRESTopic *topic;
        const char *name;
    } topics[] = {{self->topic, kInterParticipantCreateTopic}, {self->secureTopic, kInterParticipantCreateSecureTopic}};
    for (const auto &entry : topics) {
        int32_t status = 0;
        if (entry.topic != nullptr && !PRESTopic_enable(entry.topic, &status, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENABLING_BUILTIN_TOPIC_s, entry.name);
            return QEL_FALSE;
        }
    }
    if (!PRESInterParticipantReader_enable(self->reader, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Enabling builtin liveliness reader(s) failed");
        return QEL_FALSE;
    }
    if (!PRESInterParticipantWriter_enable(self->writer, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Enabling builtin liveliness writer(s) failed");
        return QEL_FALSE;
    }
    PRESParticipantProperty &announced = self->participant->property;
    announced.builtinEndpointMask |= (self->writer->nonSecureWriter != nullptr ? 0x400u : 0u) |
                                     (self->writer->secureWriter != nullptr ? 0x100000u : 0u) |
                                     (self->reader->nonSecureReader != nullptr ? 0x800u : 0u) |
                                     (self->reader->secureReader != nullptr ? 0x200000u : 0u);
    /* the flag peers read to talk best effort to our participant-message reader */
    if (!self->property.reliableReader) {
        announced.builtinEndpointQosMask |= 0x1u;
    }
    self->participant->interParticipantChannel = &self->hooks;
    return QEL_TRUE;
}

QELBool PRESInterParticipant_delete(PRESInterParticipant *self, REDAWorker *)
{
    if (self == nullptr) {
        return QEL_FALSE;
    }
    PRESInterParticipantReader_delete(self->reader);
    PRESInterParticipantWriter_delete(self->writer);
    if (self->typePlugin != nullptr) {
        QELOsapiHeap_freeStructure(self->typePlugin);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
    return QEL_TRUE;
}
