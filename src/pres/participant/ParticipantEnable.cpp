#include <string.h>

#include "commend/ActiveFacade.h"
#include "commend/Commend.h"
#include "osapi/Clock.h"
#include "osapi/Heap.h"
#include "osapi/Md5.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/ParticipantSecurity.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The participant's life after creation: enable, post-enable (the trusted
 * state security needs), enabling every entity, and the stepwise teardown
 * that refuses while topics, flow controllers or services remain.
 */

namespace {

const char kShmemMatchingProperty[] = "dds.transport.use_530_shmem_locator_matching";

/* The record the security plug-in is given as the local participant's trusted state. */
struct TrustedState {
    uint32_t counterLow;
    uint32_t counterHigh;
    int32_t randomNumber;
    uint8_t keyHash[16];
};

struct SecureEndpoint {
    uint32_t objectId;
    const char *topicName;
    const char *failure;
};

const SecureEndpoint kSecureEndpoints[4] = {
    {0xFF0202C4u, "DCPSParticipantVolatileMessageSecure", "secure volatile reader security info"},
    {0xFF0202C3u, "DCPSParticipantVolatileMessageSecure", "secure volatile writer security info"},
    {0xFF020087u, "PRESServiceRequestSecure", "service request reader security info"},
    {0xFF020082u, "PRESServiceRequestSecure", "service request writer security info"},
};

QELBool enterParticipantArea(PRESParticipant *self, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void leaveParticipantArea(PRESParticipant *self, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->tableEA)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE);
    }
}

void announceShmemMatching(PRESParticipant *self)
{
    PRESPropertyQosPolicy *list = &self->property.qos.property;
    QELBool value = QEL_FALSE;
    if (PRESPropertyQosPolicy_getValue(list, kShmemMatchingProperty) != nullptr) {
        if (PRESPropertyQosPolicy_getBooleanValue(list, &value, kShmemMatchingProperty)) {
            self->property.shmemCompatibility = value;
        }
        return;
    }
    if (self->property.shmemCompatibility &&
        !PRESPropertyQosPolicy_addIntegerPropertyWithPropagate(list, kShmemMatchingProperty, 1, QEL_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SHMEM_PROPERTY_xxx, self->guid.prefix.hostId,
                self->guid.prefix.appId, self->guid.prefix.instanceId);
    }
}

/* The security plug-ins, or null when the participant uses none: every query then answers empty. */
const PRESSecurityPlugin *securityPluginInUse(const PRESParticipant *self)
{
    return self->property.securityEnabled ? self->security.plugin : nullptr;
}

/* A refusal of the security plug-ins about an endpoint, with both participants' prefixes. */
void logEndpointSecurityFailure(const PRESParticipant *self, const MIGRtpsGuid *guid, const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENDPOINT_SECURITY_FUNCTION_xxxxxxxs, self->guid.prefix.hostId,
            self->guid.prefix.appId, self->guid.prefix.instanceId, guid->prefix.hostId, guid->prefix.appId,
            guid->prefix.instanceId, guid->objectId, what);
}

void copyTransportInfo(PRESTransportInfoSeq *destination, const PRESTransportInfoSeq *source)
{
    if (source == nullptr || destination->elements == nullptr) {
        return;
    }
    const int32_t count = source->length < destination->maximum ? source->length : destination->maximum;
    if (count > 0) {
        memcpy(destination->elements, source->elements, sizeof(*source->elements) * (size_t)count);
    }
    destination->length = count < 0 ? 0 : count;
}

} // namespace

QELBool PRESRemoteParticipantPurgeListener_start(PRESRemoteParticipantPurgeListener *self)
{
    PRESParticipant *participant = self->participant;
    QELEventGenerator *generator = participant->facade == nullptr ? nullptr : participant->facade->eventGenerator;
    self->listener.onEvent = PRESRemoteParticipantPurgeListener_onEvent;
    QELNtpTime now = {0, 0u};
    if (participant->facade != nullptr && participant->facade->clock != nullptr) {
        participant->facade->clock->getTime(participant->facade->clock, &now);
    }
    const QELNtpTime due = QELEvent_addTimeSaturated(&now, &self->period);
    const QELNtpTime noSnooze = {0, 0u};
    /*
     * A shorter lease posts the check again, due sooner; the event it replaces ends at its next run instead of
     * walking the table beside it for good.
     */
    const uint32_t generation = __atomic_load_n(&self->generation, __ATOMIC_RELAXED) + 1u;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
    static_assert(sizeof(self) + sizeof(generation) <= sizeof(storage), "the event's storage holds both");
    memcpy(storage, &self, sizeof(self));
    memcpy(storage + sizeof(self), &generation, sizeof(generation));
    if (generator == nullptr || !generator->postEvent(generator, &due, &noSnooze, &self->listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ADD_s, "remote participant liveliness check event");
        return QEL_FALSE;
    }
    __atomic_store_n(&self->generation, generation, __ATOMIC_RELAXED);
    self->started = 1;
    return QEL_TRUE;
}

void PRESRemoteParticipantPurgeListener_updateDetectionPeriod(PRESRemoteParticipantPurgeListener *self,
                                                              const QELNtpTime *leaseDuration)
{
    /*
     * A lease of zero or less (a peer's announcement) would make the check due at once, again after every run: the
     * event thread would do nothing else. Such a participant lapses at the next check all the same.
     */
    const QELNtpTime zero = {0, 0u};
    if (QELEvent_compareTime(leaseDuration, &zero) <= 0 || QELEvent_compareTime(leaseDuration, &self->period) >= 0) {
        return;
    }
    self->period = *leaseDuration;
    if (self->started && !PRESRemoteParticipantPurgeListener_start(self)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TEXT_s,
                "participant loss detection period update will be delayed");
    }
}

QELBool PRESParticipant_enable(PRESParticipant *self, QELBool *entityFactory,
                               const PRESLocatorQosPolicy *defaultUnicastLocators,
                               const PRESLocatorQosPolicy *metatrafficUnicastLocators,
                               const PRESLocatorQosPolicy *metatrafficMulticastLocators,
                               const PRESTransportInfoSeq *transportInfo, REDAWorker *worker)
{
    if (!enterParticipantArea(self, worker)) {
        return QEL_FALSE;
    }
    if (entityFactory != nullptr) {
        *entityFactory = QEL_FALSE;
    }
    if (self->state == PRES_PARTICIPANT_STATE_ENABLED) {
        leaveParticipantArea(self, worker);
        return QEL_TRUE;
    }
    PRESParticipantProperty &property = self->property;
    if (defaultUnicastLocators != nullptr) {
        PRESLocatorQosPolicy_copy(&property.defaultUnicastLocators, defaultUnicastLocators);
    }
    if (metatrafficUnicastLocators != nullptr) {
        PRESLocatorQosPolicy_copy(&property.metatrafficUnicastLocators, metatrafficUnicastLocators);
    }
    if (metatrafficMulticastLocators != nullptr) {
        PRESLocatorQosPolicy_copy(&property.metatrafficMulticastLocators, metatrafficMulticastLocators);
    }
    property.vendorBuiltinEndpointMask |= 0x3u;
    if (property.securityEnabled) {
        property.builtinEndpointMask |= 0x3C00000u;
        property.vendorBuiltinEndpointMask |= 0x30u;
        for (int i = 0; i < 4; ++i) {
            const MIGRtpsGuid guid = {self->guid.prefix, kSecureEndpoints[i].objectId};
            if (!PRESParticipant_getEndpointSecInfo(self, &self->secureEndpointInfo[i], &guid,
                                                    kSecureEndpoints[i].topicName)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, kSecureEndpoints[i].failure);
            }
        }
    }
    announceShmemMatching(self);
    __atomic_store_n(&self->state, PRES_PARTICIPANT_STATE_ENABLED, __ATOMIC_RELEASE);
    copyTransportInfo(&property.transportInfo, transportInfo);
    if (entityFactory != nullptr) {
        *entityFactory = property.qos.autoenableCreatedEntities;
    }
    if (self->clock != nullptr) {
        self->clock->getTime(self->clock, &self->lastRefresh);
    }
    if ((property.remoteParticipantLivelinessCheck || self->statelessDiscoveryReader) &&
        !PRESRemoteParticipantPurgeListener_start(&self->purgeListener)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "start checking remote participant liveliness");
    }
    leaveParticipantArea(self, worker);
    return QEL_TRUE;
}

QELBool PRESParticipant_postEnable(PRESParticipant *self, REDAWorker *worker)
{
    if (!enterParticipantArea(self, worker)) {
        return QEL_FALSE;
    }
    self->postEnabled = 1;
    if (self->configListener != nullptr && self->configListener->onPostEnable != nullptr) {
        self->configListener->onPostEnable(self->configListener->param, &self->guid, &self->property, worker);
    }
    QELBool ok = QEL_TRUE;
    if (!PRESParticipant_updateTrustedState(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "update trusted state");
        ok = QEL_FALSE;
    }
    leaveParticipantArea(self, worker);
    return ok;
}

QELBool PRESParticipant_serializeParticipantBuiltinTopicData(PRESParticipant *self, QELBool littleEndian)
{
    PRESParticipantDiscoveryForwarder *forwarder = self->discoveryForwarder;
    if (forwarder == nullptr) {
        return QEL_TRUE;
    }
    const int index = littleEndian ? 1 : 0;
    int32_t size = 0;
    if (!forwarder->serialize(forwarder, "DISCParticipant", 1, &self->guid, &size, nullptr, &self->property,
                              littleEndian)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "transformSampleToCdr to get size of serialized ParticipantBuiltinTopicData returned false");
        return QEL_FALSE;
    }
    if (size <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "transformSampleToCdr to get size of serialized ParticipantBuiltinTopicData returned 0 size");
        return QEL_FALSE;
    }
    if (size > self->serializedDataCapacity[index]) {
        if (self->serializedData[index] != nullptr) {
            QELOsapiHeap_freeBufferAligned(self->serializedData[index]);
            self->serializedData[index] = nullptr;
            self->serializedDataCapacity[index] = 0;
            self->serializedDataLength[index] = 0;
        }
        char *buffer = nullptr;
        QELOsapiHeap_allocateBufferAligned(&buffer, size, 8);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_HEAP_ALIGNED_dd, size, 8);
            return QEL_FALSE;
        }
        self->serializedData[index] = buffer;
        self->serializedDataCapacity[index] = size;
    }
    int32_t written = size;
    if (!forwarder->serialize(forwarder, "DISCParticipant", 1, &self->guid, &written, self->serializedData[index],
                              &self->property, littleEndian)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "transformSampleToCdr to actually serialize ParticipantBuiltinTopicData returned false");
        return QEL_FALSE;
    }
    /*
     * The size asked for may count an encapsulation header that the writing
     * leaves out: fewer octets are fine, the data is what was written.
     */
    if (written <= 0 || written > size) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                "transformSampleToCdr to actually serialize ParticipantBuiltinTopicData resulted in unexpected length");
        return QEL_FALSE;
    }
    self->serializedDataLength[index] = written;
    return QEL_TRUE;
}

QELBool PRESParticipant_updateTrustedState(PRESParticipant *self)
{
    if (!self->property.securityEnabled || self->security.plugin == nullptr) {
        return QEL_TRUE;
    }
    const PRESPropertyQosPolicy *list = &self->property.qos.property;
    int32_t endianness = 1;
    if (!PRESPropertyQosPolicy_getLongValue(list, &endianness, "dds.data_writer.history.endianness")) {
        endianness = 1;
    }
    if (!PRESParticipant_serializeParticipantBuiltinTopicData(self, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SERIALIZATION_ERROR_s, "ParticipantBuiltinTopicData (BE)");
        return QEL_FALSE;
    }
    int index = 0;
    if (endianness == 1) {
        if (!PRESParticipant_serializeParticipantBuiltinTopicData(self, QEL_TRUE)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SERIALIZATION_ERROR_s,
                    "ParticipantBuiltinTopicData (LE)");
            return QEL_FALSE;
        }
        index = 1;
    }
    TrustedState state;
    memset(&state, 0, sizeof(state));
    state.counterLow = self->counter.low;
    state.counterHigh = self->counter.high;
    state.randomNumber = self->randomNumber;
    QELOsapiMd5_compute(state.keyHash, self->serializedData[index],
                        self->serializedData[index] == nullptr ? 0 : (size_t)self->serializedDataLength[index]);
    QELBool disabled = QEL_FALSE;
    PRESPropertyQosPolicy_getBooleanValue(list, &disabled,
                                          "dds.participant.discovery_config.disable_signature_validation");
    if (disabled) {
        return QEL_TRUE;
    }
    if (self->security.plugin->setLocalParticipantTrustedState == nullptr ||
        !self->security.plugin->setLocalParticipantTrustedState(self, self->security.localIdentityHandle, &state)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SECURITY_FUNCTION_xxxs, self->guid.prefix.hostId,
                self->guid.prefix.appId, self->guid.prefix.instanceId, "set local participant trusted state");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_enableAllEntities(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
    }
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    int32_t failure = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        int32_t topicStatus = 0;
        if (!PRESParticipant_enableOneTopicWithCursor(self, &topicStatus, cursor, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENABLE_s, "localTopic");
            failure = topicStatus;
            ok = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->serviceList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        PRESService *service = ((PRESParticipantServiceNode *)node)->service;
        if (service->enableAllGroups != nullptr && !service->enableAllGroups(service, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENABLE_s, "service");
            failure = PRES_PARTICIPANT_RETCODE_ERROR;
            ok = QEL_FALSE;
        }
    }
    if (status != nullptr) {
        *status = ok ? PRES_PARTICIPANT_RETCODE_OK : failure;
    }
    return ok;
}

QELBool PRESParticipant_preShutdown(PRESParticipant *self, REDAWorker *worker)
{
    if (!enterParticipantArea(self, worker)) {
        return QEL_FALSE;
    }
    if (!self->preShutdown) {
        if (self->configListener != nullptr && self->configListener->onPreShutdown != nullptr) {
            self->configListener->onPreShutdown(self->configListener->param, &self->guid, worker);
        }
        self->preShutdown = 1;
    }
    leaveParticipantArea(self, worker);
    return QEL_TRUE;
}

QELBool PRESParticipant_preShutdownWakeup(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
    }
    if (self->facade != nullptr && !self->property.isPassive &&
        !COMMENDActiveFacade_preShutdownWakeup((COMMENDActiveFacade *)self->facade, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DELETE_s, "facade");
        return QEL_FALSE;
    }
    __atomic_store_n(&self->state, PRES_PARTICIPANT_STATE_WOKEN, __ATOMIC_RELEASE);
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_hasTopic(PRESParticipant *self, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const QELBool has = REDACursor_getTableRecordCount(cursor) > 0;
    REDACursor_finish(cursor);
    return has;
}

QELBool PRESParticipant_shutdown(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
    }
    /* Cursors started in this order and finished in the reverse one. */
    static const int32_t kCheckOrder[] = {PRES_PARTICIPANT_CURSOR_STRING,
                                          PRES_PARTICIPANT_CURSOR_TYPE_OBJECT,
                                          PRES_PARTICIPANT_CURSOR_LOCAL_TYPE,
                                          PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC,
                                          PRES_PARTICIPANT_CURSOR_TOPIC_TYPE,
                                          PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER,
                                          PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                          PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY,
                                          PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR,
                                          PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC,
                                          PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE,
                                          PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP,
                                          PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE,
                                          PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT};
    static const int32_t kRemoveOrder[] = {PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                           PRES_PARTICIPANT_CURSOR_TOPIC_TYPE,
                                           PRES_PARTICIPANT_CURSOR_TYPE_OBJECT,
                                           PRES_PARTICIPANT_CURSOR_LOCAL_TYPE,
                                           PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC,
                                           PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER,
                                           PRES_PARTICIPANT_CURSOR_STRING,
                                           PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY,
                                           PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR,
                                           PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC,
                                           PRES_PARTICIPANT_CURSOR_CONTENT_FILTER_TYPE,
                                           PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_GROUP,
                                           PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE,
                                           PRES_PARTICIPANT_CURSOR_LOCATOR_REMOTE_PARTICIPANT};
    const int32_t count = (int32_t)(sizeof(kCheckOrder) / sizeof(kCheckOrder[0]));
    REDACursor *cursors[PRES_PARTICIPANT_CURSOR_COUNT] = {};
    int32_t started = 0;
    QELBool ok = QEL_FALSE;
    int32_t typeStatus = 0;
    do {
        cursors[started] = PRESParticipant_startCursorI(self, kCheckOrder[started], worker);
        if (cursors[started++] == nullptr) {
            break;
        }
        QELBool refused = QEL_FALSE;
        while (!refused && started < count) {
            const int32_t slot = kCheckOrder[started];
            REDACursor *cursor = PRESParticipant_startCursorI(self, slot, worker);
            cursors[started++] = cursor;
            if (cursor == nullptr) {
                refused = QEL_TRUE;
            } else if (slot == PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC && REDACursor_getTableRecordCount(cursor) > 0) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TOPICS_ON_PARTICIPANT_d,
                        REDACursor_getTableRecordCount(cursor));
                refused = QEL_TRUE;
            } else if (slot == PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER && REDACursor_getTableRecordCount(cursor) > 0) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_FLOW_CONTROLLERS_ON_PARTICIPANT_d,
                        REDACursor_getTableRecordCount(cursor));
                refused = QEL_TRUE;
            }
            if (refused && cursor != nullptr && status != nullptr) {
                *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
            }
            /* Types go only once no topic uses them, so a refused shutdown leaves the participant whole. */
            if (!refused && slot == PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC &&
                !PRESParticipant_unregisterAllTypes(self, &typeStatus, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DELETE_s, "unregisterAllTypes");
                refused = QEL_TRUE;
            }
        }
        if (refused) {
            break;
        }
        const int32_t services = REDAInlineList_getSize(&self->serviceList);
        if (services > 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SERVICES_ON_PARTICIPANT_d, services);
            if (status != nullptr) {
                *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
            }
            break;
        }
        if (self->facade != nullptr && !self->property.isPassive &&
            !COMMENDActiveFacade_shutdown((COMMENDActiveFacade *)self->facade, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_DELETE_s, "facade");
            break;
        }
        ok = QEL_TRUE;
        for (int32_t slot : kRemoveOrder) {
            int32_t index = 0;
            while (kCheckOrder[index] != slot) {
                ++index;
            }
            REDACursor *cursor = cursors[index];
            if (!REDACursor_lockTable(cursor, nullptr) || !REDACursor_removeTable(cursor, nullptr, nullptr)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_TABLE_s,
                        PRESParticipant_g_cursorTableNames[slot]);
                ok = QEL_FALSE;
                break;
            }
        }
        if (ok) {
            __atomic_store_n(&self->state, PRES_PARTICIPANT_STATE_SHUT_DOWN, __ATOMIC_RELEASE);
        }
    } while (false);
    while (started > 0) {
        REDACursor *cursor = cursors[--started];
        if (cursor != nullptr) {
            REDACursor_finish(cursor);
        }
    }
    if (self->configListener != nullptr && self->configListener->onShutdown != nullptr) {
        self->configListener->onShutdown(self->configListener->param, &self->guid, worker);
    }
    if (ok && status != nullptr) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
    }
    return ok;
}

QELBool PRESParticipant_getTopicSecAttributes(PRESParticipant *self, PRESTopicSecurityAttributes *attributes,
                                              const MIGRtpsGuid *guid, const char *topicName)
{
    memset(attributes, 0, sizeof(*attributes));
    const PRESSecurityPlugin *plugin = securityPluginInUse(self);
    if (plugin == nullptr) {
        return QEL_TRUE;
    }
    if (plugin->getTopicAttributes == nullptr ||
        !plugin->getTopicAttributes(self, attributes, self->security.localPermissionsHandle, topicName)) {
        logEndpointSecurityFailure(self, guid, "get topic attributes");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_getEndpointSecAttributes(PRESParticipant *self, PRESEndpointSecurityAttributes *attributes,
                                                 const MIGRtpsGuid *guid, const char *topicName)
{
    memset(attributes, 0, sizeof(*attributes));
    const PRESSecurityPlugin *plugin = securityPluginInUse(self);
    if (plugin == nullptr) {
        return QEL_TRUE;
    }
    if (plugin->getEndpointAttributes != nullptr &&
        plugin->getEndpointAttributes(self, attributes, self->security.localPermissionsHandle, topicName,
                                      PRESParticipant_getEndpointKindI(guid->objectId))) {
        return QEL_TRUE;
    }
    logEndpointSecurityFailure(self, guid, "get endpoint attributes");
    PRESParticipant_returnEndpointSecAttributes(self, attributes, guid);
    return QEL_FALSE;
}

QELBool PRESParticipant_returnEndpointSecAttributes(PRESParticipant *self, PRESEndpointSecurityAttributes *attributes,
                                                    const MIGRtpsGuid *guid)
{
    const PRESSecurityPlugin *plugin = securityPluginInUse(self);
    if (plugin == nullptr || plugin->returnEndpointAttributes == nullptr) {
        return QEL_TRUE;
    }
    if (!plugin->returnEndpointAttributes(self, attributes, PRESParticipant_getEndpointKindI(guid->objectId))) {
        logEndpointSecurityFailure(self, guid, "return endpoint attributes");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESParticipant_getEndpointSecInfo(PRESParticipant *self, PRESEndpointSecurityInfo *info,
                                           const MIGRtpsGuid *guid, const char *topicName)
{
    memset(info, 0, sizeof(*info));
    PRESEndpointSecurityAttributes attributes;
    if (!PRESParticipant_getEndpointSecAttributes(self, &attributes, guid, topicName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "endpoint security attributes");
        return QEL_FALSE;
    }
    info->securityAttributes = attributes.securityAttributes;
    info->pluginSecurityAttributes = attributes.pluginSecurityAttributes;
    if (!PRESParticipant_returnEndpointSecAttributes(self, &attributes, guid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "return endpoint security attributes");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
