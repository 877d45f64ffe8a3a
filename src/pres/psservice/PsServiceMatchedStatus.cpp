#include <string.h>

#include <initializer_list>

#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/*
 * A listener is a table of operations, each given the listener itself, the endpoint, a status copy, the worker. A
 * writer's operations take their listener as a writer listener: called through any other type they would be called
 * through the wrong function type.
 */
typedef void (*PsMatchedStatusOperation)(const void *listener, PRESLocalEndpoint *endpoint, const void *status,
                                         REDAWorker *worker);

/* Operations of a reader listener: the service listener's writer operations follow them. */
const int32_t kReaderListenerOperations = 9;

const uint32_t kPublicationMatched = 0x2000u;
const uint32_t kReliableReaderActivity = 0x800u;
const uint32_t kSubscriptionMatched = 0x4000u;
const uint32_t kLivelinessChanged = 0x10u;
const int32_t kWriterPublicationMatchedOperation = 4;
const int32_t kWriterActivityOperation = 3;
const int32_t kReaderSubscriptionMatchedOperation = 5;
const int32_t kReaderLivelinessOperation = 3;

void psMatchedCall(const void *listener, bool writer, int32_t operation, PRESLocalEndpoint *endpoint,
                   const void *status, REDAWorker *worker)
{
    if (writer) {
        const PRESPsWriterListenerStatusOperation call =
            ((const PRESPsWriterListenerStatusOperation *)listener)[operation];
        if (call != nullptr) {
            call((const PRESPsWriterListener *)listener, endpoint, status, worker);
        }
        return;
    }
    const PsMatchedStatusOperation call = ((const PsMatchedStatusOperation *)listener)[operation];
    if (call != nullptr) {
        call(listener, endpoint, status, worker);
    }
}

/*
 * The endpoint's listener, else its group's, else the service's (not for stateless readers): the first level whose
 * mask names the status decides; a level that names it without a listener leaves it pending. True when handled.
 */
bool psMatchedDeliver(PRESPsService *self, const PRESPsEndpointHead &head, bool writer, uint32_t bit, int32_t operation,
                      const void *status, REDAWorker *worker)
{
    PRESPsEndpointEntity *entity = head.entity;
    PRESLocalEndpoint *endpoint = entity != nullptr ? &entity->head : nullptr;
    if ((head.listenerMask & bit) != 0) {
        if (head.listener == nullptr) {
            return false;
        }
        psMatchedCall(head.listener, writer, operation, endpoint, status, worker);
        return true;
    }
    if ((head.groupListenerMask & bit) != 0) {
        if (head.groupListener == nullptr) {
            return false;
        }
        psMatchedCall(head.groupListener, writer, operation, endpoint, status, worker);
        return true;
    }
    if (self->serviceListener == nullptr || (self->serviceListenerMask & bit) == 0) {
        return false;
    }
    const uint32_t kind = entity != nullptr ? (entity->guid.objectId & 0xFFu) : 0;
    if (!writer && (kind == 0x3Cu || kind == 0x3Du)) {
        return false;
    }
    const void *listener = self->serviceListener;
    if (writer) {
        /* The writer part of the service listener, after its reader part's operations. */
        listener = (const PsMatchedStatusOperation *)listener + kReaderListenerOperations;
    }
    psMatchedCall(listener, writer, operation, endpoint, status, worker);
    return true;
}

void psMatchedRaise(PRESPsEndpointEntity *entity, uint32_t bit, bool handled, REDAWorker *worker)
{
    if (entity != nullptr) {
        PRESStatusCondition_raise_statuses(&entity->statusCondition, bit, handled ? QEL_TRUE : QEL_FALSE, worker);
    }
}

/* Delivers a matched status: its two change counters are cleared for the call and restored when nobody took it. */
void psMatchedDeliverMatched(PRESPsService *self, const PRESPsEndpointHead &head, bool writer,
                             PRESPsServiceMatchedStatus *status, int32_t mirror[2], uint32_t bit, int32_t operation,
                             REDAWorker *worker)
{
    const PRESPsServiceMatchedStatus copy = *status;
    status->totalCountChange = 0;
    status->currentCountChange = 0;
    const bool handled = psMatchedDeliver(self, head, writer, bit, operation, &copy, worker);
    psMatchedRaise(head.entity, bit, handled, worker);
    if (!handled) {
        status->totalCountChange = copy.totalCountChange;
        status->currentCountChange = copy.currentCountChange;
    }
    mirror[0] = status->totalCountChange;
    mirror[1] = status->currentCountChange;
}

void psMatchedDeliverActivity(PRESPsService *self, const PRESPsEndpointHead &head, bool writer,
                              PRESPsServiceActivityStatus *status, int32_t *mirror, int32_t mirrorCount, uint32_t bit,
                              int32_t operation, REDAWorker *worker)
{
    const PRESPsServiceActivityStatus copy = *status;
    status->activeCountChange = 0;
    status->inactiveCountChange = 0;
    status->becameActiveChange = 0;
    status->becameInactiveChange = 0;
    const bool handled = psMatchedDeliver(self, head, writer, bit, operation, &copy, worker);
    psMatchedRaise(head.entity, bit, handled, worker);
    if (!handled) {
        status->activeCountChange = copy.activeCountChange;
        status->inactiveCountChange = copy.inactiveCountChange;
        status->becameActiveChange = copy.becameActiveChange;
        status->becameInactiveChange = copy.becameInactiveChange;
    }
    const int32_t changes[4] = {status->activeCountChange, status->inactiveCountChange, status->becameActiveChange,
                                status->becameInactiveChange};
    /* Two mirror words keep only the changes that make the status due. */
    const int32_t *source = mirrorCount == 4 ? changes : changes + 2;
    for (int32_t i = 0; i < mirrorCount; ++i) {
        mirror[i] = source[i];
    }
}

void psMatchedAdded(PRESPsServiceMatchedStatus *status, const MIGRtpsGuid *guid)
{
    ++status->currentCount;
    ++status->totalCount;
    ++status->totalCountChange;
    ++status->currentCountChange;
    if (status->currentCount > status->currentCountPeak) {
        status->currentCountPeak = status->currentCount;
    }
    PRESPsService_guidToInstanceHandle(&status->lastHandle, guid);
}

void psMatchedRemoved(PRESPsServiceMatchedStatus *status, const MIGRtpsGuid *guid)
{
    --status->currentCount;
    --status->currentCountChange;
    PRESPsService_guidToInstanceHandle(&status->lastHandle, guid);
}

bool psMatchedIsRemoval(int32_t transition)
{
    return transition == PRES_PS_SERVICE_MATCH_ACTIVE_DELETED || transition == PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
}

} // namespace

void PRESPsService_guidToInstanceHandle(PRESReaderQueueSampleInfoHandle *handle, const MIGRtpsGuid *guid)
{
    const uint32_t words[4] = {guid->prefix.hostId, guid->prefix.appId, guid->prefix.instanceId, guid->objectId};
    for (int i = 0; i < 4; ++i) {
        handle->value[4 * i] = (unsigned char)(words[i] >> 24);
        handle->value[4 * i + 1] = (unsigned char)(words[i] >> 16);
        handle->value[4 * i + 2] = (unsigned char)(words[i] >> 8);
        handle->value[4 * i + 3] = (unsigned char)words[i];
    }
    handle->length = 16;
    handle->isValid = 1;
}

const char *PRESPsService_getMatchStateName(int32_t transition)
{
    static const char *const names[] = {"NEW_ACTIVE", "BECAME_ACTIVE", "ACTIVE_DELETED", "BECAME_INACTIVE",
                                        "INACTIVE_DROPPED"};
    return transition >= 0 && transition < (int32_t)(sizeof(names) / sizeof(names[0])) ? names[transition] : nullptr;
}

PRESPsServiceActivityStatus *PRESPsService_updateMatchActivityCounts(PRESPsServiceActivityStatus *status,
                                                                     int32_t transition, const MIGRtpsGuid *guid)
{
    switch (transition) {
    case PRES_PS_SERVICE_MATCH_NEW_ACTIVE:
        ++status->activeCount;
        ++status->activeCountChange;
        ++status->becameActiveChange;
        break;
    case PRES_PS_SERVICE_MATCH_BECAME_ACTIVE:
        ++status->activeCount;
        ++status->activeCountChange;
        ++status->becameActiveChange;
        --status->inactiveCount;
        --status->inactiveCountChange;
        break;
    case PRES_PS_SERVICE_MATCH_BECAME_INACTIVE:
        --status->activeCount;
        --status->activeCountChange;
        ++status->inactiveCount;
        ++status->inactiveCountChange;
        ++status->becameInactiveChange;
        break;
    case PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED:
        --status->inactiveCount;
        --status->inactiveCountChange;
        break;
    default: /* ACTIVE_DELETED and anything unknown */
        --status->activeCount;
        --status->activeCountChange;
        break;
    }
    PRESPsService_guidToInstanceHandle(&status->lastHandle, guid);
    return status;
}

void PRESPsService_updatePublicationMatchedStatus(PRESPsService *self, PRESPsWriter *writer, const MIGRtpsGuid *guid,
                                                  QELBool reliable, int32_t transition, REDAWorker *worker)
{
    if (transition == PRES_PS_SERVICE_MATCH_NEW_ACTIVE) {
        psMatchedAdded(&writer->publicationMatched, guid);
        psMatchedDeliverMatched(self, writer->head, true, &writer->publicationMatched,
                                writer->changes.publicationMatched, kPublicationMatched,
                                kWriterPublicationMatchedOperation, worker);
    }
    if (reliable) {
        PRESPsService_updateMatchActivityCounts(&writer->reliableReaderActivity, transition, guid);
        psMatchedDeliverActivity(self, writer->head, true, &writer->reliableReaderActivity,
                                 writer->changes.reliableReaderActivity, 4, kReliableReaderActivity,
                                 kWriterActivityOperation, worker);
    }
    if (psMatchedIsRemoval(transition)) {
        psMatchedRemoved(&writer->publicationMatched, guid);
        psMatchedDeliverMatched(self, writer->head, true, &writer->publicationMatched,
                                writer->changes.publicationMatched, kPublicationMatched,
                                kWriterPublicationMatchedOperation, worker);
    }
}

void PRESPsService_updateSubscriptionMatchedStatus(PRESPsService *self, PRESPsReader *reader, const MIGRtpsGuid *guid,
                                                   int32_t transition, REDAWorker *worker)
{
    if (transition == PRES_PS_SERVICE_MATCH_NEW_ACTIVE) {
        psMatchedAdded(&reader->subscriptionMatched, guid);
        psMatchedDeliverMatched(self, reader->head, false, &reader->subscriptionMatched,
                                reader->changes.subscriptionMatched, kSubscriptionMatched,
                                kReaderSubscriptionMatchedOperation, worker);
    }
    PRESPsService_updateMatchActivityCounts(&reader->livelinessChanged, transition, guid);
    psMatchedDeliverActivity(self, reader->head, false, &reader->livelinessChanged, reader->changes.livelinessChanged,
                             2, kLivelinessChanged, kReaderLivelinessOperation, worker);
    if (psMatchedIsRemoval(transition)) {
        psMatchedRemoved(&reader->subscriptionMatched, guid);
        psMatchedDeliverMatched(self, reader->head, false, &reader->subscriptionMatched,
                                reader->changes.subscriptionMatched, kSubscriptionMatched,
                                kReaderSubscriptionMatchedOperation, worker);
    }
}

namespace {

const uint32_t kOfferedIncompatibleQos = 0x400u;
const uint32_t kRequestedIncompatibleQos = 0x40u;
const int kWriterListenerOperations = 13;

bool psMatchedIsDue(const PRESPsServiceMatchedStatus &status)
{
    return status.totalCountChange != 0 || status.currentCountChange != 0;
}

/* A removal alone changes the counts, not what became active or inactive: it does not make the status due. */
bool psMatchedActivityIsDue(const PRESPsServiceActivityStatus &status)
{
    return status.becameActiveChange != 0 || status.becameInactiveChange != 0;
}

} // namespace

uint32_t PRESPsService_getWriterMatchPendingStatusesI(const PRESPsWriter *writer)
{
    uint32_t mask = 0;
    mask |= writer->offeredIncompatibleQos.totalCountChange != 0 ? kOfferedIncompatibleQos : 0u;
    mask |= psMatchedActivityIsDue(writer->reliableReaderActivity) ? kReliableReaderActivity : 0u;
    mask |= psMatchedIsDue(writer->publicationMatched) ? kPublicationMatched : 0u;
    return mask;
}

uint32_t PRESPsService_getReaderMatchPendingStatusesI(const PRESPsReader *reader)
{
    uint32_t mask = 0;
    mask |= reader->requestedIncompatibleQos.totalCountChange != 0 ? kRequestedIncompatibleQos : 0u;
    mask |= psMatchedActivityIsDue(reader->livelinessChanged) ? kLivelinessChanged : 0u;
    mask |= psMatchedIsDue(reader->subscriptionMatched) ? kSubscriptionMatched : 0u;
    return mask;
}

void PRESPsService_deliverWriterMatchStatusI(PRESPsService *self, PRESPsWriter *writer, uint32_t bit,
                                             REDAWorker *worker)
{
    switch (bit) {
    case kOfferedIncompatibleQos: {
        /* A copy apart from the record: the delivery clears the record's change count before the call. */
        const PRESPsServiceIncompatibleQosStatus copy = writer->offeredIncompatibleQos;
        PRESPsService_deliverIncompatibleQosI(self, &writer->head, &writer->offeredIncompatibleQos, copy, bit,
                                              kWriterListenerOperations, true, worker);
        break;
    }
    case kReliableReaderActivity:
        psMatchedDeliverActivity(self, writer->head, true, &writer->reliableReaderActivity,
                                 writer->changes.reliableReaderActivity, 4, bit, kWriterActivityOperation, worker);
        break;
    case kPublicationMatched:
        psMatchedDeliverMatched(self, writer->head, true, &writer->publicationMatched,
                                writer->changes.publicationMatched, bit, kWriterPublicationMatchedOperation, worker);
        break;
    default:
        break;
    }
}

void PRESPsService_deliverReaderMatchStatusI(PRESPsService *self, PRESPsReader *reader, uint32_t bit,
                                             REDAWorker *worker)
{
    switch (bit) {
    case kRequestedIncompatibleQos: {
        const uint32_t kind = reader->endpointEntity.guid.objectId & 0xFFu;
        const PRESPsServiceIncompatibleQosStatus copy = reader->requestedIncompatibleQos;
        PRESPsService_deliverIncompatibleQosI(self, &reader->head, &reader->requestedIncompatibleQos, copy, bit,
                                              kReaderListenerOperations, kind != 0x3Cu && kind != 0x3Du, worker);
        break;
    }
    case kLivelinessChanged:
        psMatchedDeliverActivity(self, reader->head, false, &reader->livelinessChanged,
                                 reader->changes.livelinessChanged, 2, bit, kReaderLivelinessOperation, worker);
        break;
    case kSubscriptionMatched:
        psMatchedDeliverMatched(self, reader->head, false, &reader->subscriptionMatched,
                                reader->changes.subscriptionMatched, bit, kReaderSubscriptionMatchedOperation, worker);
        break;
    default:
        break;
    }
}
