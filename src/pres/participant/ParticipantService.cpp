#include <string.h>

#include "osapi/Heap.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The participant forwards group, endpoint and remote-endpoint work to the
 * services registered with it. The newest service is first in the list and
 * every walk goes in list order.
 */

namespace {

const QELNtpTime kInfiniteRate = QEL_NTP_TIME_INFINITE_INITIALIZER;

PRESParticipantServiceNode *firstNode(const PRESParticipant *self)
{
    return (PRESParticipantServiceNode *)REDAInlineList_getFirst(&self->serviceList);
}

PRESParticipantServiceNode *nextNode(const PRESParticipantServiceNode *node)
{
    return (PRESParticipantServiceNode *)REDAInlineListNode_getNext(&node->node);
}

PRESParticipantServiceNode *findNode(const PRESParticipant *self, int32_t serviceClassId)
{
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        if (node->serviceClassId == serviceClassId) {
            return node;
        }
    }
    return nullptr;
}

PRESService *findServiceOrWarn(PRESParticipant *self, int32_t serviceClassId)
{
    PRESService *service = PRESParticipant_findService(self, serviceClassId);
    if (service == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NO_SERVICE_d, serviceClassId);
    }
    return service;
}

QELBool isInfinite(const QELNtpTime &time)
{
    return time.sec == kInfiniteRate.sec && time.frac == kInfiniteRate.frac;
}

/* The topic kinds of an entity id's low byte. */
QELBool isTopicKind(uint32_t objectId)
{
    switch (objectId & 0xFFu) {
    case 0x0A:
    case 0x3F:
    case 0x4A:
    case 0x8A:
    case 0xCA:
        return QEL_TRUE;
    default:
        return QEL_FALSE;
    }
}

} // namespace

PRESService *PRESParticipant_findService(PRESParticipant *self, int32_t serviceClassId)
{
    PRESParticipantServiceNode *node = findNode(self, serviceClassId);
    return node == nullptr ? nullptr : node->service;
}

QELBool PRESParticipant_assertService(PRESParticipant *self, int32_t serviceClassId, PRESService *service,
                                      REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantServiceNode *node = findNode(self, serviceClassId);
    if (node != nullptr) {
        ok = node->service == service;
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SERVICE_EXISTS_d, serviceClassId);
        }
    } else {
        QELOsapiHeap_allocateStructure(&node, struct PRESParticipantServiceNode);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_STRUCTURE_d,
                    (int32_t)sizeof(PRESParticipantServiceNode));
        } else {
            memset(node, 0, sizeof(*node));
            node->serviceClassId = serviceClassId;
            node->service = service;
            node->livelinessRate = kInfiniteRate;
            node->secureLivelinessRate = kInfiniteRate;
            REDAInlineList_addNodeToFrontEA(&self->serviceList, &node->node);
            ok = QEL_TRUE;
        }
    }
    PRESParticipant_leaveTableEAI(self, worker);
    return ok;
}

QELBool PRESParticipant_removeService(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                      REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantServiceNode *node = findNode(self, serviceClassId);
    if (node == nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_NOT_FOUND;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NO_SERVICE_d, serviceClassId);
    } else if (node->service->hasGroup != nullptr && node->service->hasGroup(node->service, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SERVICE_HAS_GROUP);
        *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
    } else {
        REDAInlineList_removeNodeEA(&node->node);
        if (!isInfinite(node->livelinessRate) || !isInfinite(node->secureLivelinessRate)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SERVICE_UPDATE_RATE_ERROR);
        }
        memset(node, 0, sizeof(*node));
        QELOsapiHeap_freeStructure(node);
        *status = PRES_PARTICIPANT_RETCODE_OK;
        ok = QEL_TRUE;
    }
    PRESParticipant_leaveTableEAI(self, worker);
    return ok;
}

QELBool PRESParticipant_removeMatchingRemoteEndpoints(PRESParticipant *self, const MIGRtpsGuid *pattern, int32_t flag,
                                                      REDAWorker *worker)
{
    QELBool ok = QEL_TRUE;
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        if (!node->service->removeMatchingRemoteEndpoints(node->service, pattern, flag, worker)) {
            ok = QEL_FALSE; /* every service still gets its turn */
        }
    }
    return ok;
}

QELBool PRESParticipant_removeRemoteEndpointsByObjectId(PRESParticipant *self, uint32_t objectId, REDAWorker *worker)
{
    const MIGRtpsGuid pattern = {{0, 0, 0}, objectId};
    return PRESParticipant_removeMatchingRemoteEndpoints(self, &pattern, 1, worker);
}

QELBool PRESParticipant_removeMatchingRemoteEndpointsByGuid(PRESParticipant *self, const MIGRtpsGuid *guid,
                                                            REDAWorker *worker)
{
    const MIGRtpsGuid pattern = {guid->prefix, 0};
    return PRESParticipant_removeMatchingRemoteEndpoints(self, &pattern, 1, worker);
}

PRESGroup *PRESParticipant_createGroup(PRESParticipant *self, int32_t *status, int32_t *entityFactory,
                                       int32_t serviceClassId, const void *arguments, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    if (service == nullptr) {
        return nullptr;
    }
    PRESGroup *group = service->createGroup(service, status, entityFactory, arguments, worker);
    if (group != nullptr) {
        *entityFactory = self->property.qos.autoenableCreatedEntities;
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return group;
}

QELBool PRESParticipant_destroyGroup(PRESParticipant *, int32_t *status, PRESGroup *group, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    const QELBool ok = group->service->destroyGroup(group->service, status, group, worker);
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_destroyLocalEndpoint(PRESParticipant *, int32_t *status, PRESGroup *group,
                                             PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    const QELBool ok = endpoint->service->destroyLocalEndpoint(endpoint->service, status, group, endpoint, worker);
    if (ok) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_assertRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                             const void *data, const void *property, REDAWorker *worker)
{
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    return service != nullptr && service->assertRemoteEndpoint(service, status, data, property, worker);
}

QELBool PRESParticipant_removeRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                             const MIGRtpsGuid *guid, REDAWorker *worker)
{
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    return service != nullptr && service->removeRemoteEndpoint(service, status, guid, worker);
}

QELBool PRESParticipant_unregisterRemoteEndpoint(PRESParticipant *self, int32_t *status, int32_t serviceClassId,
                                                 const MIGRtpsGuid *guid, REDAWorker *worker)
{
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    return service != nullptr && service->unregisterRemoteEndpoint(service, status, guid, worker);
}

QELBool PRESParticipant_isEndpointIgnored(PRESParticipant *self, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const MIGRtpsGuid participantGuid = {guid->prefix, 0};
    const QELBool ignored =
        REDACursor_gotoKeyEqual(cursor, nullptr, &participantGuid) || REDACursor_gotoKeyEqual(cursor, nullptr, guid);
    REDACursor_finish(cursor);
    return ignored;
}

QELBool PRESParticipant_dispatchBuiltinChannelSample(PRESParticipant *self, int32_t *status, const char *topicName,
                                                     int32_t serviceId, int32_t flag, const void *sample,
                                                     const void *sampleInfo, REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        if (!node->service->dispatchBuiltinChannelSample(node->service, status, topicName, serviceId, flag, sample,
                                                         sampleInfo, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "dispatch");
            ok = QEL_FALSE;
            break;
        }
    }
    if (!PRESParticipant_leaveTableEAI(self, worker)) {
        ok = QEL_FALSE;
    }
    return ok;
}

QELBool PRESParticipant_setParticipantBuiltinChannelDiscoveryForwarder(PRESParticipant *self,
                                                                       PRESParticipantDiscoveryForwarder *forwarder,
                                                                       REDAWorker *worker)
{
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    self->discoveryForwarder = forwarder;
    PRESParticipant_leaveTableEAI(self, worker); /* the forwarder is set either way */
    return QEL_TRUE;
}

void *PRESParticipant_lookupEntity(PRESParticipant *self, int32_t *status, const MIGRtpsGuid *guid, REDAWorker *worker)
{
    if (!isTopicKind(guid->objectId)) {
        for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
            void *entity = node->service->lookupEntity(node->service, status, guid, worker);
            if (entity != nullptr) {
                return entity;
            }
        }
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    void *found = nullptr;
    REDACursor_gotoTop(cursor);
    while (found == nullptr && REDACursor_gotoNext(cursor)) {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "localTopic");
            break;
        }
        /* the topic's GUID is its handle's prefix and object id; the handle lives as long as the record */
        PRESTopic *topic = &area->handle;
        if (topic->objectId == guid->objectId && memcmp(&topic->prefix, &guid->prefix, sizeof(guid->prefix)) == 0) {
            found = topic;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return found;
}

QELBool PRESParticipant_finalizeFilteredRemoteReaders(PRESParticipant *self, void *,
                                                      const REDAWeakReference *filterType, REDAWorker *worker)
{
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        if (!node->service->finalizeFilteredRemoteReaders(node->service, filterType, worker)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_removeFilteredTypeWriters(PRESParticipant *self, const REDAWeakReference *filterName,
                                                  REDAWorker *worker)
{
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        if (!node->service->removeFilteredTypeWriters(node->service, filterName, worker)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void PRESParticipant_cleanup(PRESParticipant *self, REDAWorker *worker)
{
    /* The database's clean-up thread reads the state while enabling, wake-up and shutdown change it. */
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        return;
    }
    if (__atomic_load_n(&self->state, __ATOMIC_ACQUIRE) != PRES_PARTICIPANT_STATE_ENABLED) {
        PRESParticipant_leaveTableEAI(self, worker);
        return;
    }
    for (PRESParticipantServiceNode *node = firstNode(self); node != nullptr; node = nextNode(node)) {
        node->service->cleanup(node->service, worker);
    }
    PRESParticipant_leaveTableEAI(self, worker);
}

QELBool PRESParticipant_setLocalEndpointconfigListener(PRESParticipant *self, int32_t serviceClassId,
                                                       const void *listener, REDAWorker *worker)
{
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    return service != nullptr && service->setLocalEndpointConfigListener(service, listener, worker);
}

QELBool PRESParticipant_setRemoteEndpointconfigListener(PRESParticipant *self, int32_t serviceClassId,
                                                        const void *listener, REDAWorker *worker)
{
    PRESService *service = findServiceOrWarn(self, serviceClassId);
    return service != nullptr && service->setRemoteEndpointConfigListener(service, listener, worker);
}

void *PRESParticipant_getTypePluginFromLocalType(PRESParticipant *self, const REDAWeakReference *localType,
                                                 REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    void *plugin = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, localType)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, "localType");
    } else if ((plugin = REDACursor_getReadOnlyArea(cursor)) == nullptr) {
        /* the RO area begins with the type's plug-in copy */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, "localType");
    }
    REDACursor_finish(cursor);
    return plugin;
}

QELBool PRESParticipant_changeLocalTopicCOuntInLocalType(PRESParticipant *self, int32_t delta,
                                                         const REDAWeakReference *localType, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    int32_t *topicCount = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, localType)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, "localType");
    } else if ((topicCount = (int32_t *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, "localType");
    } else {
        *topicCount += delta;
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}
