#include <string.h>

#include <initializer_list>

#include "log/Log.h"
#include "pres/participant/InterParticipant.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "pres/participant/RemoteEndpointProperty.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The builtin endpoints every remote participant has besides its discovery
 * endpoints: which of them it gets depends on what it announces, on whether
 * both sides use security and on whether its authentication is still going.
 */

namespace {

const char kServiceRequestTopic[] = "PRESServiceRequest";
const char kServiceRequestSecureTopic[] = "PRESServiceRequestSecure";
const char kServiceRequestTypeName[] = "DDS_ServiceRequest";
const char kGenericMessageType[] = "ParticipantGenericMessage";
const uint32_t kServiceRequestWriterId = 0x00020082u;
const uint32_t kServiceRequestReaderId = 0x00020087u;
const uint32_t kSecureServiceRequestWriter = 0xFF020082u;
const uint32_t kSecureServiceRequestReader = 0xFF020087u;
const int32_t kBestEffort = 1;
const int32_t kReliable = 2;

/* Indices into the participant's secure endpoint words. */
const int32_t kVolatileReaderInfo = 0;
const int32_t kVolatileWriterInfo = 1;
const int32_t kServiceRequestReaderInfo = 2;
const int32_t kServiceRequestWriterInfo = 3;

bool isSecuredRemote(const PRESParticipant *self, const PRESRemoteParticipantProperty *property)
{
    return PRESParticipant_isSecurityEnabled(self) && PRESRemoteParticipantProperty_hasIdentityToken(property);
}

/* A product of 5.0 to 5.2 announced its secure service-request pair with the plain pair's bits. */
bool isProduct5Before3(const PRESRemoteParticipantProperty *property)
{
    return property->productVersion.major == 5 && property->productVersion.minor < 3;
}

void copyMulticast(PRESLocatorQosPolicy *destination, const DISCBuiltinMulticastLocators *source)
{
    int32_t count = source->count < 0 ? 0 : source->count;
    if (count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX) {
        count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
    }
    destination->count = count;
    memcpy(destination->locator, source->locator, sizeof(QELNetioLocator) * (size_t)count);
}

void initializeEndpoint(PRESRemoteBuiltinEndpointData *data, const MIGRtpsGuid *remoteGuid, uint32_t objectId,
                        const char *topic, const char *type, int32_t reliability)
{
    memset(data, 0, sizeof(*data));
    data->guid = {remoteGuid->prefix, objectId};
    data->topicName = topic;
    data->typeName = type;
    data->reliabilityKind = reliability;
}

bool isServiceRequestTopic(const char *topic)
{
    return topic != nullptr &&
           (strcmp(topic, kServiceRequestTopic) == 0 || strcmp(topic, kServiceRequestSecureTopic) == 0);
}

/*
 * What the publish/subscribe service asserts a remote endpoint from: its announced parameters as discovery would
 * give them, with the endpoint's topic, type, reliability and locators. A remote writer offers transient-local
 * durability and a remote reader other than a service-request one asks for volatile, so neither refuses a local
 * builtin endpoint on durability; a
 * remote writer presents per topic, as builtin groups do. The names stay the caller's.
 */
const void *describeBuiltinEndpoint(const PRESRemoteBuiltinEndpointData &data, bool reader,
                                    PRESPsRemoteWriterProperty *writerProperty,
                                    PRESPsRemoteReaderProperty *readerProperty)
{
    const int32_t kVolatile = 0;
    const int32_t kTransientLocal = 1;
    const int32_t kTopicScope = 1;
    if (reader) {
        memset(readerProperty, 0, sizeof(*readerProperty));
        DISCBuiltinTopicSubscriptionData sample = {{}, {}, &readerProperty->parameters};
        DISCBuiltinTopicSubscriptionData_initializeDefaults(&sample);
        DISCBuiltinTopicSubscriptionParameterData &p = readerProperty->parameters;
        p.topic_name = (char *)data.topicName;
        p.type_name = (char *)data.typeName;
        p.unicast_locators = data.unicastLocators;
        p.unicast_locators_unset = data.unicastLocators.count > 0 ? 0 : 1;
        p.multicast_locators.count = 0;
        for (int32_t i = 0; i < data.multicastLocators.count && i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
            p.multicast_locators.locator[p.multicast_locators.count++] = data.multicastLocators.locator[i];
        }
        p.reliability.kind = data.reliabilityKind;
        /*
         * A service-request reader keeps what its writers kept for it (the local one is transient local, as is the
         * writer): taken for volatile, it would never get the requests a writer made before the two matched, such as
         * a TopicQuery announced as the participants first meet.
         */
        p.durability.kind = isServiceRequestTopic(data.topicName) ? kTransientLocal : kVolatile;
        return readerProperty;
    }
    memset(writerProperty, 0, sizeof(*writerProperty));
    DISCBuiltinTopicPublicationData sample = {{}, {}, &writerProperty->parameters};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    DISCBuiltinTopicPublicationParameterData &p = writerProperty->parameters;
    p.topic_name = (char *)data.topicName;
    p.type_name = (char *)data.typeName;
    p.unicast_locators = data.unicastLocators;
    p.unicast_locators_unset = data.unicastLocators.count > 0 ? 0 : 1;
    p.reliability.kind = data.reliabilityKind;
    p.durability.kind = kTransientLocal;
    p.presentation.access_scope = kTopicScope;
    return writerProperty;
}

/* A pair of the generic-message channels: the reader receives by unicast only. */
QELBool assertGenericMessagePair(PRESParticipant *self, int32_t *status, const MIGRtpsGuid *remoteGuid,
                                 const PRESRemoteParticipantProperty *property, uint32_t writerId, uint32_t readerId,
                                 const char *topic, int32_t reliability, bool writerHasLocators,
                                 const PRESEndpointSecurityInfo *writerInfo, const PRESEndpointSecurityInfo *readerInfo,
                                 REDAWorker *worker)
{
    PRESRemoteBuiltinEndpointData writer;
    PRESRemoteBuiltinEndpointData reader;
    initializeEndpoint(&writer, remoteGuid, writerId, topic, kGenericMessageType, reliability);
    initializeEndpoint(&reader, remoteGuid, readerId, topic, kGenericMessageType, reliability);
    if (writerHasLocators) {
        PRESLocatorQosPolicy_copy(&writer.unicastLocators, &property->metatrafficUnicastLocators);
    }
    PRESLocatorQosPolicy_copy(&reader.unicastLocators, &property->metatrafficUnicastLocators);
    reader.multicastLocators.count = -1;
    writer.security = writerInfo;
    reader.security = readerInfo;
    return PRESParticipant_assertRemoteEndpointsInServices(self, status, &writer.guid, &reader.guid, &writer, &reader,
                                                           worker);
}

/* False (logged with the channel's name) when a step failed for another reason than an ignored endpoint. */
bool channelFailed(QELBool ok, int32_t status, const MIGRtpsGuid *remoteGuid, const char *channel)
{
    if (ok || status == PRES_PARTICIPANT_RETCODE_IGNORED) {
        return false;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_TO_CHANNEL_xxxs, remoteGuid->prefix.hostId,
            remoteGuid->prefix.appId, remoteGuid->prefix.instanceId, channel);
    return true;
}

/* The secured endpoints that follow the metatraffic locators; true when authentication is pending (stop). */
bool assertSecuredEndpoints(PRESParticipant *self, int32_t *status, bool *failed, QELBool pending,
                            const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *property,
                            REDAWorker *worker)
{
    if (isSecuredRemote(self, property)) {
        int32_t stepStatus = PRES_PARTICIPANT_RETCODE_ERROR;
        const QELBool ok =
            PRESParticipant_assertAuthenticationEndpoints(self, &stepStatus, remoteGuid, property, worker);
        channelFailed(ok, stepStatus, remoteGuid, "authentication"); /* logged; the others still follow */
        if (pending) {
            return true;
        }
        stepStatus = PRES_PARTICIPANT_RETCODE_ERROR;
        if (channelFailed(PRESParticipant_assertKeyExchangeEndpoints(self, &stepStatus, remoteGuid, property, worker),
                          stepStatus, remoteGuid, "key exchange")) {
            *status = stepStatus;
            *failed = true;
            return true;
        }
    }
    return pending != QEL_FALSE;
}

/* The inter-participant and service-request endpoints, in that order. */
bool assertMetatrafficChannels(PRESParticipant *self, int32_t *status, const MIGRtpsGuid *remoteGuid,
                               const PRESRemoteParticipantProperty *property, bool withLocatorPing, REDAWorker *worker)
{
    int32_t stepStatus = PRES_PARTICIPANT_RETCODE_ERROR;
    if (self->interParticipantChannel != nullptr &&
        channelFailed(
            PRESInterParticipant_assertRemoteParticipant((PRESInterParticipant *)self->interParticipantChannel,
                                                         &stepStatus, remoteGuid, property, worker),
            stepStatus, remoteGuid, "inter participant")) {
        *status = stepStatus;
        return false;
    }
    if (withLocatorPing && self->locatorPingChannel != nullptr &&
        channelFailed(PRESLocatorPingChannel_assertRemoteParticipant((PRESLocatorPingChannel *)self->locatorPingChannel,
                                                                     remoteGuid, property, nullptr, worker),
                      PRES_PARTICIPANT_RETCODE_ERROR, remoteGuid, "locator ping")) {
        return false;
    }
    stepStatus = PRES_PARTICIPANT_RETCODE_ERROR;
    if (channelFailed(PRESParticipant_assertServiceRequestEndpoints(self, &stepStatus, remoteGuid, property, worker),
                      stepStatus, remoteGuid, "service request")) {
        *status = stepStatus;
        return false;
    }
    return true;
}

/* Removes the peer's endpoints of these object ids from every service; one a service does not hold is no failure. */
bool removeFromServices(PRESParticipant *self, const MIGRtpsGuidPrefix &prefix,
                        std::initializer_list<uint32_t> objectIds, REDAWorker *worker)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->serviceList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const int32_t serviceClassId = ((PRESParticipantServiceNode *)node)->serviceClassId;
        for (uint32_t objectId : objectIds) {
            const MIGRtpsGuid guid = {prefix, objectId};
            int32_t status = PRES_PARTICIPANT_RETCODE_ERROR;
            if (!PRESParticipant_removeRemoteEndpoint(self, &status, serviceClassId, &guid, worker) &&
                status != PRES_PARTICIPANT_RETCODE_NOT_FOUND) {
                return false;
            }
        }
    }
    return true;
}

/*
 * The peer's record as a property sharing its buffers (valid while the caller holds the table area); false when the
 * peer is not known. Unsettled: its authentication is not over, or it authenticated, so that a new life of it has to
 * authenticate anew.
 */
bool shareRemoteParticipant(PRESParticipant *self, PRESRemoteParticipantProperty *property, bool *unsettled,
                            const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = PRESParticipant_modifyRemoteParticipantByKeyI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                                                       prefix, &rw, QEL_LOG_LEVEL_REMOTE, worker);
    if (cursor == nullptr) {
        return false;
    }
    const bool shared = PRESParticipant_shareRemoteParticipantPropertyI(self, property, cursor, rw) != QEL_FALSE;
    *unsettled = rw->security.state != PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
    PRESParticipant_finishRemoteParticipantI(cursor);
    return shared;
}

/* Every service's remote endpoints of the prefix that took their participant's locators take its current ones. */
bool followParticipantLocators(PRESParticipant *self, const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    bool ok = true;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->serviceList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESService *service = ((PRESParticipantServiceNode *)node)->service;
        if (service != nullptr && service->followRemoteParticipantLocators != nullptr &&
            !service->followRemoteParticipantLocators(service, prefix, worker)) {
            ok = false;
        }
    }
    return ok;
}

} // namespace

QELBool PRESParticipant_renewRemoteParticipantBuiltinChannels(PRESParticipant *self, const MIGRtpsGuidPrefix *prefix,
                                                              REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    PRESRemoteParticipantProperty property;
    bool unsettled = true;
    bool ok = true;
    if (shareRemoteParticipant(self, &property, &unsettled, prefix, worker) && !unsettled) {
        const MIGRtpsGuid remoteGuid = {*prefix, 0};
        int32_t status = PRES_PARTICIPANT_RETCODE_ERROR;
        ok = (self->interParticipantChannel == nullptr ||
              PRESInterParticipant_removeRemoteParticipant((PRESInterParticipant *)self->interParticipantChannel,
                                                           &remoteGuid, worker)) &&
             removeFromServices(self, *prefix, {kServiceRequestWriterId, kServiceRequestReaderId}, worker) &&
             assertMetatrafficChannels(self, &status, &remoteGuid, &property, false, worker);
    }
    if (!PRESParticipant_leaveTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        ok = false;
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_assertRemoteEndpointsInServices(PRESParticipant *self, int32_t *status,
                                                        const MIGRtpsGuid *writerGuid, const MIGRtpsGuid *readerGuid,
                                                        const void *writerData, const void *readerData,
                                                        REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->serviceList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const int32_t serviceClassId = ((PRESParticipantServiceNode *)node)->serviceClassId;
        const struct {
            const MIGRtpsGuid *guid;
            const void *data;
        } endpoints[] = {{writerGuid, writerData}, {readerGuid, readerData}};
        for (const auto &endpoint : endpoints) {
            if (endpoint.guid == nullptr) {
                continue;
            }
            *status = PRES_PARTICIPANT_RETCODE_ERROR;
            PRESPsRemoteWriterProperty writerProperty;
            PRESPsRemoteReaderProperty readerProperty;
            const void *property =
                describeBuiltinEndpoint(*(const PRESRemoteBuiltinEndpointData *)endpoint.data,
                                        endpoint.guid == readerGuid, &writerProperty, &readerProperty);
            if (!PRESParticipant_assertRemoteEndpoint(self, status, serviceClassId, endpoint.data, property, worker) &&
                *status != PRES_PARTICIPANT_RETCODE_IGNORED) {
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_assertServiceRequestEndpoints(PRESParticipant *self, int32_t *status,
                                                      const MIGRtpsGuid *remoteGuid,
                                                      const PRESRemoteParticipantProperty *property, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESRemoteBuiltinEndpointData writer;
    PRESRemoteBuiltinEndpointData reader;
    initializeEndpoint(&writer, remoteGuid, kServiceRequestWriterId, kServiceRequestTopic, kServiceRequestTypeName,
                       kReliable);
    initializeEndpoint(&reader, remoteGuid, kServiceRequestReaderId, kServiceRequestTopic, kServiceRequestTypeName,
                       kReliable);
    PRESLocatorQosPolicy_copy(&writer.unicastLocators, &property->metatrafficUnicastLocators);
    PRESLocatorQosPolicy_copy(&reader.unicastLocators, &property->metatrafficUnicastLocators);
    copyMulticast(&reader.multicastLocators, &property->metatrafficMulticastLocators);
    const uint32_t announced = property->vendorBuiltinEndpointMask;
    if ((announced & 0x3u) == 0) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
        return QEL_TRUE;
    }
    if (!PRESParticipant_assertRemoteEndpointsInServices(self, status, (announced & 0x1u) ? &writer.guid : nullptr,
                                                         (announced & 0x2u) ? &reader.guid : nullptr, &writer, &reader,
                                                         worker)) {
        return QEL_FALSE;
    }
    if (!isSecuredRemote(self, property)) {
        return QEL_TRUE;
    }
    const bool legacy = isProduct5Before3(property);
    const bool secureWriter = (announced & (legacy ? 0x1u : 0x10u)) != 0;
    const bool secureReader = (announced & (legacy ? 0x2u : 0x20u)) != 0;
    if (!secureWriter && !secureReader) {
        return QEL_TRUE;
    }
    writer.topicName = kServiceRequestSecureTopic;
    reader.topicName = kServiceRequestSecureTopic;
    writer.guid.objectId = kSecureServiceRequestWriter;
    reader.guid.objectId = kSecureServiceRequestReader;
    writer.security = &self->secureEndpointInfo[kServiceRequestWriterInfo];
    reader.security = &self->secureEndpointInfo[kServiceRequestReaderInfo];
    return PRESParticipant_assertRemoteEndpointsInServices(self, status, secureWriter ? &writer.guid : nullptr,
                                                           secureReader ? &reader.guid : nullptr, &writer, &reader,
                                                           worker);
}

QELBool PRESParticipant_assertAuthenticationEndpoints(PRESParticipant *self, int32_t *status,
                                                      const MIGRtpsGuid *remoteGuid,
                                                      const PRESRemoteParticipantProperty *property, REDAWorker *worker)
{
    return assertGenericMessagePair(self, status, remoteGuid, property, 0x000201C3u, 0x000201C4u,
                                    "DCPSParticipantStatelessMessage", kBestEffort, true, nullptr, nullptr, worker);
}

QELBool PRESParticipant_assertKeyExchangeEndpoints(PRESParticipant *self, int32_t *status,
                                                   const MIGRtpsGuid *remoteGuid,
                                                   const PRESRemoteParticipantProperty *property, REDAWorker *worker)
{
    /* the writer's empty list makes the participant's metatraffic locators apply */
    return assertGenericMessagePair(
        self, status, remoteGuid, property, 0xFF0202C3u, 0xFF0202C4u, "DCPSParticipantVolatileMessageSecure", kReliable,
        false, &self->secureEndpointInfo[kVolatileWriterInfo], &self->secureEndpointInfo[kVolatileReaderInfo], worker);
}

namespace {

/* A new peer's builtin endpoints; the locator-ping destinations only when the channel does not count them yet. */
bool assertNewParticipantChannels(PRESParticipant *self, int32_t *status, QELBool pending,
                                  const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *current,
                                  bool withLocatorPing, REDAWorker *worker)
{
    bool failed = false;
    if (assertSecuredEndpoints(self, status, &failed, pending, remoteGuid, current, worker)) {
        return !failed;
    }
    return assertMetatrafficChannels(self, status, remoteGuid, current, withLocatorPing, worker);
}

/* The last step's status, or success when no step gave one. */
QELBool finishChannelStatus(bool ok, int32_t localStatus, int32_t *status)
{
    if (ok && localStatus == PRES_PARTICIPANT_RETCODE_ERROR) {
        localStatus = PRES_PARTICIPANT_RETCODE_OK;
    }
    *status = localStatus;
    return ok ? QEL_TRUE : QEL_FALSE;
}

} // namespace

QELBool PRESParticipant_assertReauthenticatedRemoteParticipantToBuiltinChannelsI(
    PRESParticipant *self, int32_t *status, const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *current,
    REDAWorker *worker)
{
    /*
     * The switch-over removed the peer's endpoints from every service, so they are made as for a new peer; the
     * locator-ping channel still counts the peer's locators once from its first authorization, and counted again
     * they would stay pinged after the peer is gone, its removal taking away one count only.
     */
    int32_t localStatus = PRES_PARTICIPANT_RETCODE_ERROR;
    const bool ok = assertNewParticipantChannels(self, &localStatus, QEL_FALSE, remoteGuid, current, false, worker);
    return finishChannelStatus(ok, localStatus, status);
}

QELBool PRESParticipant_assertRemoteParticipantToBuiltinChannels(PRESParticipant *self, int32_t *status,
                                                                 QELBool pending, REDAWorker *worker,
                                                                 const PRESRemoteParticipantProperty *previous,
                                                                 const MIGRtpsGuid *remoteGuid,
                                                                 const PRESRemoteParticipantProperty *current)
{
    int32_t localStatus = PRES_PARTICIPANT_RETCODE_ERROR;
    bool ok = true;
    if (previous == nullptr) {
        ok = assertNewParticipantChannels(self, &localStatus, pending, remoteGuid, current, true, worker);
    } else {
        PRESLocatorQosPolicy before;
        PRESLocatorQosPolicy after;
        copyMulticast(&before, &previous->defaultMulticastLocators);
        copyMulticast(&after, &current->defaultMulticastLocators);
        const bool defaultChanged =
            PRESLocatorQosPolicy_compare(&previous->defaultUnicastLocators, &current->defaultUnicastLocators) != 0 ||
            PRESLocatorQosPolicy_compare(&before, &after) != 0;
        copyMulticast(&before, &previous->metatrafficMulticastLocators);
        copyMulticast(&after, &current->metatrafficMulticastLocators);
        const bool metatrafficChanged = PRESLocatorQosPolicy_compare(&previous->metatrafficUnicastLocators,
                                                                     &current->metatrafficUnicastLocators) != 0 ||
                                        PRESLocatorQosPolicy_compare(&before, &after) != 0;
        /*
         * A peer still authenticating has no destinations in the locator-ping channel yet: its authorization adds its
         * lists then. Updated now, the lists it announces meanwhile would be counted twice and outlive the peer.
         */
        if ((defaultChanged || metatrafficChanged) && !pending && self->locatorPingChannel != nullptr &&
            !PRESLocatorPingChannel_assertRemoteParticipant((PRESLocatorPingChannel *)self->locatorPingChannel,
                                                            remoteGuid, current, previous, worker)) {
            channelFailed(QEL_FALSE, localStatus, remoteGuid, "locator ping");
            ok = false;
        } else if (metatrafficChanged) {
            ok = assertNewParticipantChannels(self, &localStatus, pending, remoteGuid, current, false, worker);
        }
        /*
         * The peer's endpoints that announced no locators were given its lists when they were asserted: left with
         * them, ours would go on sending them data, heartbeats and acknowledgements where the peer no longer is.
         */
        if (ok && (defaultChanged || metatrafficChanged) &&
            !followParticipantLocators(self, &remoteGuid->prefix, worker)) {
            channelFailed(QEL_FALSE, localStatus, remoteGuid, "endpoint locators");
            ok = false;
        }
    }
    return finishChannelStatus(ok, localStatus, status);
}
