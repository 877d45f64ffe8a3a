#include <string.h>

#include "osapi/Semaphore.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/Sequence.h"
#include "pres/participant/ParticipantI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Local topics: a name bound to a registered type. The topic handle lives in
 * its record, so a topic pointer is valid as long as the record. Enabling
 * links the topic to its (name, type) pair, through which remote topics of
 * the same name find it.
 */

namespace {

const char kLocalTopicTable[] = "localTopic";
const REDAWeakReference kNoReference = REDA_WEAK_REFERENCE_INITIALIZER;

struct TopicKey {
    REDAWeakReference topicName;
    REDAWeakReference typeName; /* zero unless duplicate topic names are allowed */
};

/* Builtin topics carry no user object. */
QELBool isBuiltinTopicId(uint32_t objectId)
{
    if (objectId == 0x201C3u || objectId == 0x201C4u || objectId == 0xFF0202C3u || objectId == 0xFF0202C4u) {
        return QEL_FALSE;
    }
    const uint32_t kind = objectId & 0xFFu;
    return (kind & 0x80u) != 0 && ((kind & 0x40u) != 0 || objectId == 0x20182u || objectId == 0x20187u);
}

/* Kinds that escape the local topic limit: builtin and reserved ones. */
QELBool escapesTopicLimit(uint32_t kind)
{
    return (kind & 0xC0u) != 0 || (kind >= 0x3Cu && kind <= 0x3Fu);
}

QELBool allowDuplicateTopic(const PRESParticipant *self)
{
    QELBool allowed = QEL_FALSE;
    if (!PRESPropertyQosPolicy_getBooleanValue(&self->property.qos.property, &allowed,
                                               "dds.participant.allow_duplicate_topic")) {
        return QEL_FALSE;
    }
    return allowed;
}

/* Gives every semaphore recorded under the topic name; false when one give fails. */
QELBool giveTopicSemaphores(REDACursor *cursor, const REDAWeakReference *topicName)
{
    PRESParticipantTopicSemaphoreKey first;
    memset(&first, 0, sizeof(first));
    first.topicName = *topicName;
    QELBool ok = QEL_TRUE;
    if (!REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &first)) {
        return QEL_TRUE;
    }
    do {
        const PRESParticipantTopicSemaphoreKey *key =
            (const PRESParticipantTopicSemaphoreKey *)REDACursor_getKey(cursor);
        if (key->topicName.manager != topicName->manager || key->topicName.slot != topicName->slot) {
            break;
        }
        if (QELOsapiSemaphore_give(key->semaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GIVE_SEMAPHORE);
            ok = QEL_FALSE;
        }
    } while (REDACursor_gotoNext(cursor));
    return ok;
}

/* The topic cursor on the record of reference; null (cursor finished) with "invalid topic" logged. */
REDACursor *gotoTopic(PRESParticipant *self, int32_t slot, const REDAWeakReference *reference, QELBool lock,
                      REDAWorker *worker)
{
    REDACursor *cursor = lock ? PRESParticipant_startAndLockCursorI(self, slot, worker)
                              : PRESParticipant_startCursorI(self, slot, worker);
    if (cursor != nullptr && !REDACursor_gotoWeakReference(cursor, nullptr, reference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_INVALID_TOPIC);
        REDACursor_finish(cursor);
        return nullptr;
    }
    return cursor;
}

const char *topicNameOf(PRESParticipant *self, const REDAWeakReference *reference, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, reference, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const TopicKey key = *(const TopicKey *)REDACursor_getKey(cursor);
    REDACursor_finish(cursor);
    return PRESParticipant_getStringFromStringWeakReference(self, &key.topicName, worker);
}

} // namespace

void PRESParticipant_finalizeLocalTopicRecordI(void *participant, void *, void *, void *readWriteArea,
                                               REDAWorker *worker)
{
    PRESParticipant *self = (PRESParticipant *)participant;
    PRESParticipantLocalTopicRW *area = (PRESParticipantLocalTopicRW *)readWriteArea;
    if (self->topicFinalizeHook.onFinalize != nullptr && area->handle.userObject != nullptr) {
        self->topicFinalizeHook.onFinalize(self->topicFinalizeHook.data, area->handle.userObject, worker);
    }
    area->topic = nullptr;
    area->listener = nullptr;
    area->listenerMask = 0;
    if (area->property.topicData.buffer != nullptr) {
        PRESSequence_finalizeToPool((PRESSequence *)&area->property.topicData, self->topicDataPool);
    }
    memset(&area->handle, 0, sizeof(area->handle));
}

PRESTopic *PRESParticipant_createTopic(PRESParticipant *self, int32_t *status, QELBool *autoEnable,
                                       const char *topicName, const char *typeName, uint32_t objectId,
                                       const PRESTopicProperty *property, const PRESTopicListener *listener,
                                       uint32_t mask, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESTopicProperty defaultProperty;
    if (property == nullptr) {
        memset(&defaultProperty, 0, sizeof(defaultProperty));
        property = &defaultProperty;
    }
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESParticipantTableSettings settings;
    PRESParticipantProperty_getTableSettings(&self->property, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &settings);
    if (!escapesTopicLimit(objectId & 0xFFu) && settings.maximalCount >= 0 &&
        REDACursor_getTableRecordCount(cursor) >= settings.maximalCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_EXCEED_MAXIMUM_COUNT_sd, kLocalTopicTable,
                settings.maximalCount);
        REDACursor_finish(cursor);
        return nullptr;
    }
    REDAWeakReference typeNameReference = kNoReference;
    REDAWeakReference localType = kNoReference;
    if (!PRESParticipant_lookupStringWeakReference(self, &typeNameReference, typeName, worker) ||
        !PRESParticipant_lookupLocalTypeWeakReferenceAndIncrementCount(self, &localType, &typeNameReference, worker)) {
        REDACursor_finish(cursor);
        return nullptr;
    }
    TopicKey key;
    memset(&key, 0, sizeof(key));
    int32_t stringStatus = 0;
    PRESTopic *topic = nullptr;
    QELBool recordMade = QEL_FALSE;
    do {
        if (!PRESParticipant_addStringWeakReference(self, &stringStatus, &key.topicName, topicName, worker)) {
            break;
        }
        if (allowDuplicateTopic(self)) {
            key.typeName = typeNameReference;
        }
        int32_t failReason = 0;
        QELBool existed = QEL_FALSE;
        REDAWeakReference own = kNoReference;
        PRESParticipantLocalTopicRW *area = (PRESParticipantLocalTopicRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, &failReason, &existed, &own, &key, &localType, self->recordEA);
        if (area == nullptr || existed) {
            if (area != nullptr) {
                REDACursor_finishReadWriteArea(cursor);
            }
            if (existed || failReason == PRES_PARTICIPANT_REDA_NOT_UNIQUE) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_NAME_NOT_UNIQUE_s, topicName);
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_s, topicName);
            }
            break;
        }
        recordMade = QEL_TRUE;
        memset(area, 0, sizeof(*area));
        PRESTopic *handle = &area->handle;
        handle->self = own;
        handle->participant = self;
        handle->prefix = self->guid.prefix;
        if (objectId > 0xFFu) {
            handle->objectId = objectId;
        } else {
            /* The counter moves on with every such topic for as long as the participant lives: it wraps. */
            self->topicCounter = (int32_t)((uint32_t)self->topicCounter + 1u);
            handle->objectId = ((uint32_t)self->topicCounter << 8) | objectId;
        }
        handle->userObject =
            isBuiltinTopicId(handle->objectId)
                ? nullptr
                : PRESParticipant_userObjectAfterI(area, (int32_t)sizeof(*area), &self->property.qos.topicUserObject);
        PRESStatusCondition_initialize(&handle->statusCondition, self->recordEA, worker);
        handle->state = PRES_TOPIC_STATE_CREATED;
        handle->topicType = kNoReference;
        area->topic = handle;
        area->property = *property;
        memset(&area->property.topicData, 0, sizeof(area->property.topicData));
        area->listener = listener;
        area->listenerMask = mask;
        QELBool dataOk = QEL_TRUE;
        if (property->topicData.length != 0) {
            if (!PRESSequence_initializeFromPool((PRESSequence *)&area->property.topicData, self->topicDataPool)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kLocalTopicTable);
                dataOk = QEL_FALSE;
            } else if (!PRESOctetSeq_copyIntoBuffer(&area->property.topicData, &property->topicData)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kLocalTopicTable);
                dataOk = QEL_FALSE;
            }
        }
        REDACursor_finishReadWriteArea(cursor);
        if (!dataOk) {
            PRESStatusCondition_finalize(&handle->statusCondition, worker);
            REDACursor_removeRecord(cursor, nullptr, nullptr);
            break;
        }
        topic = handle;
    } while (false);
    REDACursor_finish(cursor);
    if (topic == nullptr) {
        PRESParticipant_changeLocalTopicCOuntInLocalType(self, -1, &localType, worker);
        if (!PRES_PARTICIPANT_EMPTY_REFERENCE(&key.topicName)) {
            PRESParticipant_removeStringWeakReference(self, &key.topicName, worker);
        }
        (void)recordMade;
        return nullptr;
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    if (autoEnable != nullptr) {
        *autoEnable = self->property.qos.autoenableCreatedEntities;
    }
    return topic;
}

QELBool PRESParticipant_enableOneTopicWithCursor(PRESParticipant *self, int32_t *status, REDACursor *topicCursor,
                                                 REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *semaphores = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_TOPIC_SEMAPHORE, worker);
    if (semaphores == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantLocalTopicRW *area =
        (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(topicCursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTopicTable);
    } else if (area->handle.state == PRES_TOPIC_STATE_ENABLED) {
        ok = QEL_TRUE;
    } else {
        const TopicKey key = *(const TopicKey *)REDACursor_getKey(topicCursor);
        const REDAWeakReference localType = *(const REDAWeakReference *)REDACursor_getReadOnlyArea(topicCursor);
        REDAWeakReference typeName = kNoReference;
        int32_t inconsistent = 0;
        if (PRESParticipant_getTypeStringWeakReferenceFromLocalType(self, &typeName, &localType, worker) &&
            PRESParticipant_assertTopicTypeWeakReference(self, status, &area->handle.topicType, &inconsistent,
                                                         &key.topicName, &typeName, &area->handle.self, worker)) {
            area->inconsistentTopicStatus.totalCount = inconsistent;
            area->inconsistentTopicStatus.totalCountChange = inconsistent;
            area->handle.state = PRES_TOPIC_STATE_ENABLED;
            ok = giveTopicSemaphores(semaphores, &key.topicName);
        }
    }
    if (area != nullptr) {
        REDACursor_finishReadWriteArea(topicCursor);
    }
    REDACursor_finish(semaphores);
    *status = ok ? PRES_PARTICIPANT_RETCODE_OK : PRES_PARTICIPANT_RETCODE_ERROR;
    return ok;
}

QELBool PRESTopic_enable(PRESTopic *self, int32_t *status, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    if (self->state == PRES_TOPIC_STATE_ENABLED) {
        *status = PRES_PARTICIPANT_RETCODE_OK;
        return QEL_TRUE;
    }
    PRESParticipant *participant = self->participant;
    const REDAWeakReference reference = self->self;
    REDACursor *cursor = gotoTopic(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &reference, QEL_TRUE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const QELBool ok = PRESParticipant_enableOneTopicWithCursor(participant, status, cursor, worker);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ENABLE_s, kLocalTopicTable);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_destroyOneTopicWithCursor(PRESParticipant *self, int32_t *status, REDACursor *cursor,
                                                  PRESParticipantLocalTopicRW *area, QELBool force, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESTopic *topic = &area->handle;
    if (topic->state == PRES_TOPIC_STATE_DESTROYED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NOT_ENABLED_s, kLocalTopicTable);
        return QEL_FALSE;
    }
    if (force) {
        area->creationCount = 0;
    } else if (area->creationCount > 0) {
        --area->creationCount;
        *status = PRES_PARTICIPANT_RETCODE_OK;
        return QEL_TRUE;
    }
    if (area->endpointCount != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_ENDPOINTS_ON_TOPIC_d, area->endpointCount);
        *status = PRES_PARTICIPANT_RETCODE_PRECONDITION_NOT_MET;
        return QEL_FALSE;
    }
    if (!PRES_PARTICIPANT_EMPTY_REFERENCE(&topic->topicType)) {
        if (!PRESParticipant_removeTopicTypeWeakReference(self, &topic->topicType, worker)) {
            return QEL_FALSE;
        }
        topic->topicType = kNoReference;
    }
    area->listener = nullptr;
    area->listenerMask = 0;
    const TopicKey key = *(const TopicKey *)REDACursor_getKey(cursor);
    const REDAWeakReference localType = *(const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
    PRESStatusCondition_finalize(&topic->statusCondition, worker);
    topic->state = PRES_TOPIC_STATE_DESTROYED;
    REDACursor_finishReadWriteArea(cursor);
    QELBool alreadyRemoved = QEL_FALSE;
    if (!REDACursor_removeRecord(cursor, nullptr, &alreadyRemoved)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_REMOVE_RECORD_s, kLocalTopicTable);
        return QEL_FALSE;
    }
    if (!alreadyRemoved) {
        PRESParticipant_removeStringWeakReference(self, &key.topicName, worker);
        PRESParticipant_changeLocalTopicCOuntInLocalType(self, -1, &localType, worker);
    }
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return QEL_TRUE;
}

QELBool PRESParticipant_destroyTopic(PRESParticipant *self, int32_t *status, PRESTopic *topic, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    const REDAWeakReference reference = topic->self;
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &reference, QEL_TRUE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    PRESParticipantLocalTopicRW *area = (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTopicTable);
    } else {
        ok = PRESParticipant_destroyOneTopicWithCursor(self, status, cursor, area, QEL_FALSE, worker);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESTopic_isUsedByLocalEndpoints(PRESTopic *self, REDAWorker *worker)
{
    REDACursor *cursor =
        gotoTopic(self->participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &self->self, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantLocalTopicRW area;
    /* As destroyTopic decides: a topic made more than once only loses one of its creations. */
    const QELBool used = REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE) &&
                                 area.creationCount == 0 && area.endpointCount != 0
                             ? QEL_TRUE
                             : QEL_FALSE;
    REDACursor_finish(cursor);
    return used;
}

const char *PRESTopic_getTopicName(PRESTopic *self, REDAWorker *worker)
{
    return topicNameOf(self->participant, &self->self, worker);
}

const char *PRESTopic_getTopicNameFromWR(const REDAWeakReference *topic, PRESParticipant *participant,
                                         REDAWorker *worker)
{
    return topicNameOf(participant, topic, worker);
}

QELBool PRESTopic_getLocalTypeRO(const REDAWeakReference *topic, PRESParticipantLocalTypeRO *localType,
                                 PRESParticipant *participant, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, topic, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const REDAWeakReference localTypeReference = *(const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
    REDACursor_finish(cursor);
    cursor = PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = REDACursor_gotoWeakReference(cursor, nullptr, &localTypeReference);
    if (ok) {
        memcpy(localType, REDACursor_getReadOnlyArea(cursor), sizeof(*localType));
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, "localType");
    }
    REDACursor_finish(cursor);
    return ok;
}

const char *PRESTopic_getTypeName(PRESTopic *self, REDAWorker *worker)
{
    REDACursor *cursor =
        gotoTopic(self->participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &self->self, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const REDAWeakReference localType = *(const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
    REDACursor_finish(cursor);
    REDAWeakReference typeName = kNoReference;
    if (!PRESParticipant_getTypeStringWeakReferenceFromLocalType(self->participant, &typeName, &localType, worker)) {
        return nullptr;
    }
    return PRESParticipant_getStringFromStringWeakReference(self->participant, &typeName, worker);
}

namespace {

/* The topic's local type area; false with "!get local type" logged. */
QELBool readTopicLocalType(const REDAWeakReference *topic, PRESParticipantLocalTypeRO *localType,
                           PRESParticipant *participant, REDAWorker *worker)
{
    if (!PRESTopic_getLocalTypeRO(topic, localType, participant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "local type");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

QELBool PRESTopic_getTypeObjectWR(const REDAWeakReference *topic, REDAWeakReference *typeObject,
                                  PRESParticipant *participant, REDAWorker *worker)
{
    PRESParticipantLocalTypeRO localType;
    if (!readTopicLocalType(topic, &localType, participant, worker)) {
        return QEL_FALSE;
    }
    *typeObject = localType.typeObject;
    return QEL_TRUE;
}

QELBool PRESTopic_typeRequiresFilterOnSerialized(const REDAWeakReference *topic, int32_t *flag,
                                                 PRESParticipant *participant, REDAWorker *worker)
{
    PRESParticipantLocalTypeRO localType;
    if (!readTopicLocalType(topic, &localType, participant, worker)) {
        return QEL_FALSE;
    }
    *flag = localType.filterOnSerialized;
    return QEL_TRUE;
}

QELBool PRESParticipant_getPropertyFromLocalTopic(PRESParticipant *self, PRESTopicProperty *property,
                                                  const REDAWeakReference *topic, REDAWorker *worker)
{
    const PRESSequenceOctet callerData = property->topicData;
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, topic, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (callerData.buffer == nullptr) {
        ok = REDACursor_copyReadWriteArea(cursor, nullptr, property, (int32_t)sizeof(*property),
                                          (int32_t)offsetof(PRESParticipantLocalTopicRW, property), QEL_FALSE);
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, kLocalTopicTable);
        }
        property->topicData = callerData;
    } else {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTopicTable);
        } else {
            *property = area->property;
            property->topicData = callerData;
            ok = PRESOctetSeq_copyIntoBuffer(&property->topicData, &area->property.topicData);
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kLocalTopicTable);
            }
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESTopic_getProperty(PRESTopic *self, PRESTopicProperty *property, REDAWorker *worker)
{
    return PRESParticipant_getPropertyFromLocalTopic(self->participant, property, &self->self, worker);
}

QELBool PRESParticipant_lookupTypePluginParticipantData(PRESParticipant *self, const REDAWeakReference *topic,
                                                        void **participantData, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, topic, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const REDAWeakReference localType = *(const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
    REDACursor_finish(cursor);
    cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TYPE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantLocalTypeRW area;
    QELBool ok = QEL_FALSE;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &localType)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GOTO_WR_s, "localType");
    } else if (!REDACursor_copyReadWriteArea(cursor, nullptr, &area, (int32_t)sizeof(area), 0, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, "localType");
    } else {
        *participantData = area.participantData;
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_copyTopicDataFromLocalTopic(PRESParticipant *self, PRESSequenceOctet *topicData,
                                                    const REDAWeakReference *topic, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, topic, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const QELBool ok = REDACursor_copyReadWriteArea(
        cursor, nullptr, topicData, (int32_t)sizeof(*topicData),
        (int32_t)(offsetof(PRESParticipantLocalTopicRW, property) + offsetof(PRESTopicProperty, topicData)), QEL_FALSE);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_IN_TABLE_s, kLocalTopicTable);
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESParticipant_changeLocalEndpointCountInLocalTopic(PRESParticipant *self, const REDAWeakReference *topic,
                                                             int32_t delta, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, topic, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESParticipantLocalTopicRW *area = (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTopicTable);
    } else {
        area->endpointCount += delta;
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return area != nullptr;
}

int32_t PRESParticipant_getUserTopicCount(PRESParticipant *self, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return 0;
    }
    const int32_t count = REDACursor_getTableRecordCount(cursor);
    REDACursor_finish(cursor);
    return count;
}

QELBool PRESParticipant_lockTopics(PRESParticipant *self, QELBool *entered, REDAWorker *worker)
{
    (void)entered;
    return PRESParticipant_enterTableEAI(self, worker);
}

QELBool PRESParticipant_unlockTopics(PRESParticipant *self, QELBool *left, REDAWorker *worker)
{
    (void)left;
    return PRESParticipant_leaveTableEAI(self, worker);
}

REDACursor *PRESParticipant_getTopicIterator(PRESParticipant *self, int32_t *status, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    REDACursor_gotoTop(cursor);
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return cursor;
}

PRESTopic *PRESPsService_getNextUserTopic(void *, int32_t *status, REDACursor *iterator, uint32_t kind, REDAWorker *)
{
    *status = PRES_PARTICIPANT_RETCODE_OK;
    while (REDACursor_gotoNext(iterator)) {
        PRESParticipantLocalTopicRW *area =
            (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(iterator, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, kLocalTopicTable);
            return nullptr;
        }
        PRESTopic *topic = area->topic;
        REDACursor_finishReadWriteArea(iterator);
        if (topic != nullptr && (topic->objectId & 0xFFu) == (kind & 0xFFu)) {
            return topic;
        }
    }
    return nullptr;
}

void PRESPsService_finishIterator(void *, REDACursor *iterator)
{
    if (iterator != nullptr) {
        REDACursor_finish(iterator);
    }
}

QELBool PRESParticipant_lookupTopicWR(PRESParticipant *self, REDAWeakReference *topic, const char *topicName,
                                      REDAWorker *worker)
{
    PRESTopic *found = PRESParticipant_lookupTopicorTopicTypeWR(self, nullptr, topicName, worker);
    if (found == nullptr) {
        *topic = kNoReference;
        return QEL_FALSE;
    }
    *topic = found->self;
    return QEL_TRUE;
}

PRESTopic *PRESParticipant_lookupTopicorTopicTypeWR(PRESParticipant *self, REDAWeakReference *topicType,
                                                    const char *topicName, REDAWorker *worker)
{
    TopicKey key;
    memset(&key, 0, sizeof(key));
    if (!PRESParticipant_lookupStringWeakReference(self, &key.topicName, topicName, worker)) {
        return nullptr;
    }
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    PRESTopic *topic = nullptr;
    if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, &key)) {
        const TopicKey *found = (const TopicKey *)REDACursor_getKey(cursor);
        const char *name = PRESParticipant_getStringFromStringWeakReference(self, &found->topicName, worker);
        if (name != nullptr && strcmp(name, topicName) == 0) {
            PRESParticipantLocalTopicRW *area =
                (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            if (area == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kLocalTopicTable);
            } else {
                topic = area->topic;
                if (topicType != nullptr && topic != nullptr) {
                    *topicType = topic->topicType;
                }
                REDACursor_finishReadWriteArea(cursor);
            }
        }
    }
    REDACursor_finish(cursor);
    return topic;
}

void *PRESCommon_getUserObject(const void *record)
{
    return *(void *const *)record;
}

PRESTypePlugin *PRESParticipant_getTypePluginFromTopicType(PRESParticipant *self, PRESTopic *topic, REDAWorker *worker)
{
    REDACursor *cursor = gotoTopic(self, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, &topic->self, QEL_FALSE, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const REDAWeakReference *area = (const REDAWeakReference *)REDACursor_getReadOnlyArea(cursor);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kLocalTopicTable);
        REDACursor_finish(cursor);
        return nullptr;
    }
    const REDAWeakReference localType = *area;
    REDACursor_finish(cursor);
    return (PRESTypePlugin *)PRESParticipant_getTypePluginFromLocalType(self, &localType, worker);
}

PRESLocalEndpoint *PRESParticipant_createLocalEndpoint(PRESParticipant *self, int32_t *status, int32_t kind,
                                                       PRESGroup *group, PRESTopic *topic, const void *arguments,
                                                       REDAWorker *worker)
{
    PRESTypePlugin *plugin = PRESParticipant_getTypePluginFromTopicType(self, topic, worker);
    if (plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_TYPE_PLUGIN);
        return nullptr;
    }
    PRESTopicProperty property;
    memset(&property, 0, sizeof(property));
    if (!PRESTopic_getProperty(topic, &property, worker)) {
        return nullptr;
    }
    PRESService *service = group->service;
    return service->createLocalEndpoint(service, status, kind, group, &property, plugin, arguments, worker);
}
