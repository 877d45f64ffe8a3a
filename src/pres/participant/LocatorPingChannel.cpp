#include <string.h>

#include <initializer_list>

#include "commend/Commend.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/LocatorParticipantTable.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/LocatorPingMessage.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/participant/ServiceArguments.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The ping channel's periodic work: pinging every destination, and telling
 * each remote participant which of our locators it reaches whenever that
 * set changes. Both events carry the epoch they were posted under.
 */

namespace {

const char kServiceRequestType[] = "DDSServiceRequest";
const int32_t kLocatorReachabilityServiceId = 2;
const uint32_t kServiceRequestReader = 0x00020087u;
const uint32_t kServiceRequestSecureReader = 0xFF020087u;

struct LocatorList {
    int32_t count;
    const QELNetioLocator *locators;
};

LocatorList unicastList(const PRESLocatorQosPolicy &list)
{
    return {list.count < 0 ? 0 : list.count, list.locator};
}

LocatorList multicastList(const DISCBuiltinMulticastLocators &list)
{
    const int32_t count =
        list.count < 0
            ? 0
            : (list.count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX ? DISC_BUILTIN_MULTICAST_LOCATOR_MAX : list.count);
    return {count, list.locator};
}

bool listHolds(const LocatorList &list, const QELNetioLocator &locator)
{
    for (int32_t i = 0; i < list.count; ++i) {
        if (QELNetioLocator_compare(&list.locators[i], &locator) == 0) {
            return true;
        }
    }
    return false;
}

bool updateLocatorList(PRESLocatorPingChannel *self, const LocatorList &previous, const LocatorList &current,
                       REDAWorker *worker)
{
    for (int32_t i = 0; i < previous.count; ++i) {
        if (!listHolds(current, previous.locators[i]) &&
            !PRESLocatorPingChannel_removeDestinations(self, &previous.locators[i], 1, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to remove destination locator");
            return false;
        }
    }
    for (int32_t i = 0; i < current.count; ++i) {
        if (!listHolds(previous, current.locators[i]) &&
            !PRESLocatorPingChannel_addDestinations(self, &current.locators[i], 1, worker)) {
            return false;
        }
    }
    return true;
}

bool stalePingEpoch(const PRESLocatorPingChannel *self, const void *storage)
{
    int32_t epoch = 0;
    memcpy(&epoch, storage, sizeof(epoch));
    return (int32_t)((uint32_t)epoch - (uint32_t)self->epoch) < 0;
}

bool enterGroupArea(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return false;
    }
    return true;
}

void leaveGroupArea(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->groupExclusiveArea)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_WORKER_EA_s, REDAWorker_getName(worker));
    }
}

/* At or after stamp + lease; an infinite lease never lapses. */
bool pingExpired(const QELNtpTime &stamp, const QELNtpTime &lease, const QELNtpTime &now)
{
    /* the peer's lease: a lapse past the last representable second never comes */
    const QELNtpTime deadline = QELEvent_addTimeSaturated(&stamp, &lease);
    if (deadline.sec == QEL_NTP_TIME_SEC_MAX) {
        return false;
    }
    return QELEvent_compareTime(&deadline, &now) <= 0;
}

/* What a new remote participant's records are made with, for the walk over the service's local endpoints. */
struct EndpointRecordsContext {
    PRESLocatorPingChannel *channel;
    PRESService *service;
    const MIGRtpsGuid *remoteGuid;
    const QELNtpTime *lease;
    QELBool secure;
};

bool assertRecords(const EndpointRecordsContext &context, const PRESLocatorQosPolicy &locators, REDAWorker *worker)
{
    const LocatorList list = unicastList(locators);
    return PRESLocatorParticipantTable_assertLocatorList(
               context.channel->participant, context.remoteGuid, list.locators,
               list.count > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : list.count, context.lease, context.secure,
               QEL_TRUE, worker) != QEL_FALSE;
}

/*
 * Pings reach an endpoint on its own unicast locators too, and only a locator with a record counts. An endpoint
 * without locators of its own listens on the participant's, whose records exist already. The properties are read
 * with no buffers of their own, so only the fixed fields, the locators among them, are copied.
 */
QELBool assertEndpointRecords(PRESLocalEndpoint *endpoint, QELBool isReader, void *data, REDAWorker *worker)
{
    const EndpointRecordsContext &context = *(const EndpointRecordsContext *)data;
    PRESPsReaderProperty reader;
    PRESPsWriterProperty writer;
    void *property = nullptr;
    if (isReader) {
        memset((void *)&reader, 0, sizeof(reader));
        property = &reader;
    } else {
        memset((void *)&writer, 0, sizeof(writer));
        property = &writer;
    }
    if (!context.service->getLocalEndpointProperty(context.service, property, endpoint, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "reader property");
        return QEL_FALSE;
    }
    const PRESLocatorQosPolicy &own = isReader ? reader.qos.unicastLocators : writer.qos.unicastLocators;
    return own.count <= 0 || assertRecords(context, own, worker) ? QEL_TRUE : QEL_FALSE;
}

} // namespace

namespace {

/* Both periodic events: a stale epoch drops the event; otherwise the pass runs and the next is due a period on. */
int32_t runPeriodicPingEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                             const QELNtpTime *now, const QELNtpTime *snooze, void *storage, bool check,
                             REDAWorker *worker)
{
    PRESLocatorPingChannel *self =
        (PRESLocatorPingChannel *)((const PRESLocatorPingChannelListener *)listener)->userData;
    if (!enterGroupArea(self, worker)) {
        return 0;
    }
    if (stalePingEpoch(self, storage)) {
        leaveGroupArea(self, worker);
        return 0;
    }
    if (check) {
        PRESLocatorPingChannel_checkLocalLocators(self, worker);
    } else {
        PRESLocatorPingChannel_pingRemoteLocators(self, worker);
    }
    *newTime = QELEvent_addTimeSaturated(now, check ? &self->property.checkPeriod : &self->property.pingPeriod);
    *newSnooze = *snooze;
    leaveGroupArea(self, worker);
    return 1;
}

} // namespace

void PRESLocatorPingChannel_initializeListeners(PRESLocatorPingChannel *self)
{
    self->pingListener.listener.onEvent = PRESLocatorPingEventGeneratorListener_onPingRemoteLocatorsEvent;
    self->pingListener.userData = self;
    self->checkListener.listener.onEvent = PRESLocatorPingEventGeneratorListener_onCheckLocalLocatorsEvent;
    self->checkListener.userData = self;
    self->updateListener.listener.onEvent = PRESLocatorPingEventGeneratorListener_onUpdateWriteDestinationsEvent;
    self->updateListener.userData = self;
}

QELBool PRESLocatorPingWriter_write(PRESLocatorPingWriter *self, const PRESLocatorPingMessage *message,
                                    REDAWorker *worker)
{
    PRESService *service = PRESParticipant_findService(self->participant, self->serviceId);
    const PRESServiceWriteParams params = {nullptr, 0, self->instanceHandleValid ? self->instanceHandle : nullptr,
                                           &message->locator, 1};
    int32_t status = 0;
    if (service == nullptr || service->writeInternal == nullptr ||
        !service->writeInternal(service, &status, self->writer, message, &params, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to complete directed write");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESLocatorPingChannel_updateDestinations(PRESLocatorPingChannel *self, const void *oldList,
                                                  const void *newList, REDAWorker *worker)
{
    const PRESLocatorQosPolicy *previous = (const PRESLocatorQosPolicy *)oldList;
    const PRESLocatorQosPolicy *current = (const PRESLocatorQosPolicy *)newList;
    return updateLocatorList(self, unicastList(*previous), unicastList(*current), worker) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESLocatorPingChannel_assertRemoteEndpointDestinations(
    PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteEndpointGuid, const PRESEndpointLocatorQos *unicast,
    const PRESEndpointLocatorQos *multicast, const PRESEndpointLocatorQos *previousUnicast,
    const PRESEndpointLocatorQos *previousMulticast, REDAWorker *worker)
{
    const uint32_t kind = remoteEndpointGuid->objectId & 0x3Fu;
    const bool writer = kind == 2 || kind == 3;
    const bool reader = kind == 4 || kind == 7 || kind == 0x3C || kind == 0x3D;
    if (!writer && !reader) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "unexpected RWType");
        return QEL_FALSE;
    }
    /* locators taken from the participant are its destinations already */
    const auto ownList = [](const PRESEndpointLocatorQos *resolved) {
        return resolved == nullptr || resolved->fromParticipant ? LocatorList{0, nullptr}
                                                                : unicastList(resolved->locators);
    };
    const struct {
        LocatorList current;
        LocatorList previous;
        const char *name;
    } lists[] = {{ownList(unicast), ownList(previousUnicast), writer ? "writer unicast" : "reader unicast"},
                 {reader ? ownList(multicast) : LocatorList{0, nullptr},
                  reader ? ownList(previousMulticast) : LocatorList{0, nullptr}, "reader multicast"}};
    const bool changed = previousUnicast != nullptr || previousMulticast != nullptr;
    for (const auto &list : lists) {
        if (!changed) {
            if (!PRESLocatorPingChannel_addDestinations(self, list.current.locators, list.current.count, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to assert destination locator");
                return QEL_FALSE;
            }
        } else if (!updateLocatorList(self, list.previous, list.current, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_UPDATE_DESTINATION_s, list.name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESLocatorPingChannel_assertRemoteParticipantDestinations(REDAWorker *worker, PRESLocatorPingChannel *self,
                                                                   const PRESRemoteParticipantProperty *participant,
                                                                   const PRESRemoteParticipantProperty *previous)
{
    const struct {
        LocatorList current;
        const char *name;
    } lists[] = {{multicastList(participant->metatrafficMulticastLocators), "metatraffic multicast"},
                 {unicastList(participant->metatrafficUnicastLocators), "metatraffic unicast"},
                 {multicastList(participant->defaultMulticastLocators), "default multicast"},
                 {unicastList(participant->defaultUnicastLocators), "default unicast"}};
    const LocatorList before[] = {
        previous == nullptr ? LocatorList{0, nullptr} : multicastList(previous->metatrafficMulticastLocators),
        previous == nullptr ? LocatorList{0, nullptr} : unicastList(previous->metatrafficUnicastLocators),
        previous == nullptr ? LocatorList{0, nullptr} : multicastList(previous->defaultMulticastLocators),
        previous == nullptr ? LocatorList{0, nullptr} : unicastList(previous->defaultUnicastLocators)};
    for (int i = 0; i < 4; ++i) {
        if (previous == nullptr) {
            if (!PRESLocatorPingChannel_addDestinations(self, lists[i].current.locators, lists[i].current.count,
                                                        worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to assert destination locator");
                return QEL_FALSE;
            }
        } else if (!updateLocatorList(self, before[i], lists[i].current, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_UPDATE_DESTINATION_s, lists[i].name);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESLocatorPingChannel_assertRemoteParticipant(PRESLocatorPingChannel *self, const MIGRtpsGuid *remoteGuid,
                                                       const PRESRemoteParticipantProperty *participant,
                                                       const PRESRemoteParticipantProperty *previous,
                                                       REDAWorker *worker)
{
    const bool secure = PRESSecurityPluginInterface_isEnabled(&self->participant->security) &&
                        PRESRemoteParticipantProperty_hasIdentityToken(participant);
    if (!PRESLocatorPingChannel_assertRemoteParticipantDestinations(worker, self, participant, previous)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_DESTINATIONS_ddd, (int32_t)remoteGuid->prefix.hostId,
                (int32_t)remoteGuid->prefix.appId, (int32_t)remoteGuid->prefix.instanceId);
        return QEL_FALSE;
    }
    if (previous != nullptr) {
        return QEL_TRUE;
    }
    PRESService *service = PRESParticipant_findService(self->participant, self->property.serviceId);
    const EndpointRecordsContext context = {self, service, remoteGuid, &participant->reachabilityLeaseDuration,
                                            secure ? QEL_TRUE : QEL_FALSE};
    const PRESParticipantProperty &local = self->participant->property;
    for (const PRESLocatorQosPolicy *list : {&local.metatrafficMulticastLocators, &local.metatrafficUnicastLocators,
                                             &local.defaultMulticastLocators, &local.defaultUnicastLocators}) {
        if (!assertRecords(context, *list, worker)) {
            return QEL_FALSE;
        }
    }
    /*
     * The walk locks the service's endpoint tables and enters each endpoint's group area in turn, then the records
     * go into the participant's table: the caller holds the participant's table area, which the service and this
     * channel share, and the group areas lie above it, so the levels only rise.
     */
    if (service == nullptr || service->visitLocalEndpoints == nullptr || service->getLocalEndpointProperty == nullptr) {
        return QEL_TRUE;
    }
    return service->visitLocalEndpoints(service, assertEndpointRecords, (void *)&context, worker);
}

QELBool PRESLocatorPingChannel_pingRemoteLocators(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    QELNetioLocatorInlineListNode *node = nullptr;
    if (!QELNetioDestinationList_startIteration(&self->destinationList, &node, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FOR_DESTINATION_LIST_s, "start iteration");
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)REDAInlineListNode_getNext(&node->node)) {
        PRESLocatorPingMessage message;
        message.guid = self->guid;
        message.locator = node->locator;
        if (self->writer == nullptr || !PRESLocatorPingWriter_write(self->writer, &message, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to write locator ping");
            ok = QEL_FALSE;
            break;
        }
    }
    if (!QELNetioDestinationList_endIteration(&self->destinationList, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FOR_DESTINATION_LIST_s, "end iteration");
        return QEL_FALSE;
    }
    return ok;
}

QELBool PRESLocatorPingChannel_sendLocatorList(PRESLocatorPingChannel *self, const MIGRtpsGuidPrefix *remotePrefix,
                                               QELBool secure, REDAInlineList *locatorList, REDAWorker *worker)
{
    if (self->forwarder == nullptr ||
        !self->forwarder->transformSampleFromPres(self->forwarder, kServiceRequestType, kLocatorReachabilityServiceId,
                                                  0, self->serviceRequestSample, locatorList)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to transform locator reachability sample");
        return QEL_FALSE;
    }
    PRESLocalEndpoint *writer =
        (PRESLocalEndpoint *)(secure ? self->serviceRequestSecureWriter : self->serviceRequestWriter);
    const MIGRtpsGuid target = {*remotePrefix, secure ? kServiceRequestSecureReader : kServiceRequestReader};
    const PRESServiceWriteParams params = {&target, 1, nullptr, nullptr, 0};
    PRESService *service = PRESParticipant_findService(self->participant, self->property.serviceId);
    int32_t status = 0;
    if (writer == nullptr || service == nullptr || service->writeInternal == nullptr ||
        !service->writeInternal(service, &status, writer, self->serviceRequestSample, &params, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "Failed to write locator reachability");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESLocatorPingChannel_checkLocalLocators(PRESLocatorPingChannel *self, REDAWorker *worker)
{
    PRESLocatorParticipantIterator iterator;
    if (!PRESLocatorParticipantTable_getIterator(self->participant, &iterator, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FOR_LOCAL_LOCATOR_LIST_s, "get table iterator");
        return QEL_FALSE;
    }
    QELNtpTime now = {0, 0u};
    if (self->facade != nullptr && self->facade->clock != nullptr) {
        self->facade->clock->getTime(self->facade->clock, &now);
    }
    QELBool ok = QEL_TRUE;
    REDAInlineList reachable;
    REDAInlineList_init(&reachable);
    MIGRtpsGuidPrefix current = {0, 0, 0};
    QELBool secure = QEL_FALSE;
    bool started = false;
    bool changed = false;
    bool more = PRESLocatorParticipantTable_getNextLocatorPing(self->participant, &iterator) != QEL_FALSE;
    while (true) {
        const bool samePeer = more && started && memcmp(&iterator.key->prefix, &current, sizeof(current)) == 0;
        if (started && !samePeer) {
            if (changed && !PRESLocatorPingChannel_sendLocatorList(self, &current, secure, &reachable, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FOR_LOCAL_LOCATOR_LIST_s, "send message");
                ok = QEL_FALSE;
                break;
            }
            started = false;
        }
        if (!more) {
            break;
        }
        if (!started) {
            /* the nodes stay in their records: the list is only dropped, never unlinked one by one */
            REDAInlineList_init(&reachable);
            current = iterator.key->prefix;
            secure = iterator.ro->secure ? QEL_TRUE : QEL_FALSE;
            started = true;
            changed = false;
        }
        PRESLocatorParticipantRW *rw = iterator.rw;
        if (rw->state == PRES_LOCATOR_PARTICIPANT_STATE_REACHABLE) {
            if (pingExpired(rw->lastPingTime, iterator.ro->leaseDuration, now)) {
                rw->state = PRES_LOCATOR_PARTICIPANT_STATE_UNREACHABLE;
                rw->announced = QEL_FALSE;
            } else {
                memset(&rw->listNode, 0, sizeof(rw->listNode));
                REDAInlineList_addNodeToBackEA(&reachable, &rw->listNode);
            }
        }
        if (!rw->announced) {
            rw->announced = QEL_TRUE;
            changed = true;
        }
        more = PRESLocatorParticipantTable_getNextLocatorPing(self->participant, &iterator) != QEL_FALSE;
    }
    PRESLocatorParticipantTable_finishIterator(self->participant, &iterator);
    return ok;
}

int32_t PRESLocatorPingEventGeneratorListener_onPingRemoteLocatorsEvent(const QELEventListener *listener,
                                                                        QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                        const QELNtpTime *now, const QELNtpTime *,
                                                                        const QELNtpTime *snooze, void *storage,
                                                                        REDAWorker *worker)
{
    return runPeriodicPingEvent(listener, newTime, newSnooze, now, snooze, storage, false, worker);
}

int32_t PRESLocatorPingEventGeneratorListener_onCheckLocalLocatorsEvent(const QELEventListener *listener,
                                                                        QELNtpTime *newTime, QELNtpTime *newSnooze,
                                                                        const QELNtpTime *now, const QELNtpTime *,
                                                                        const QELNtpTime *snooze, void *storage,
                                                                        REDAWorker *worker)
{
    return runPeriodicPingEvent(listener, newTime, newSnooze, now, snooze, storage, true, worker);
}
