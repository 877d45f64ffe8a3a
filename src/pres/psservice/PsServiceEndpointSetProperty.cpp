#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/Sequence.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointChangeI.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceUpperLayer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The pooled parts of one direction's records and where the new property keeps them. */
struct PsChangeBuffers {
    int32_t userDataPool;
    int32_t propertyPool;
    int32_t namePool;
    int32_t propertyListMax;
    int32_t propertyStringMax;
    const PRESSequenceOctet *userData;
    const PRESPropertyQosPolicy *propertyList;
    const PRESEntityNameQosPolicy *names;
    PRESPropertyQosPolicy *areaList;
};

PsChangeBuffers psChangeBuffers(PRESPsService *self, bool writer, PRESPsEndpointHead *head, const void *property)
{
    if (writer) {
        const PRESPsWriterQos &q = ((const PRESPsWriterProperty *)property)->qos;
        return {PRES_PS_SERVICE_POOL_WRITER_USER_DATA,
                PRES_PS_SERVICE_POOL_WRITER_PROPERTY,
                PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME,
                self->writerPropertyListMaxLength,
                self->writerPropertyStringMaxLength,
                &q.user_data,
                &q.property,
                &q.publication_name,
                &((PRESPsWriter *)head)->property};
    }
    const PRESPsReaderQos &q = ((const PRESPsReaderProperty *)property)->qos;
    return {PRES_PS_SERVICE_POOL_READER_USER_DATA,
            PRES_PS_SERVICE_POOL_READER_PROPERTY,
            PRES_PS_SERVICE_POOL_READER_SUBSCRIPTION_NAME,
            self->readerPropertyListMaxLength,
            self->readerPropertyStringMaxLength,
            &q.user_data,
            &q.property,
            &q.subscription_name,
            &((PRESPsReader *)head)->qos.property};
}

bool psChangeTakeName(PRESPsService *self, int32_t pool, char **name, const char *given, const char *table)
{
    if (given == nullptr || *name != nullptr || self->pools[pool] == nullptr) {
        return true;
    }
    *name = (char *)REDAFastBufferPool_getBuffer(self->pools[pool], -1);
    if (*name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, table);
        return false;
    }
    (*name)[0] = '\0';
    return true;
}

/*
 * The buffers the new property needs and the record lacks. Buffers the new property no longer needs are given
 * back only once the copy has succeeded, so a refused change leaves the record's values as they were.
 */
bool psChangeTakeBuffers(PRESPsService *self, const PsChangeBuffers &b, PRESPsEndpointHead *head, const char *table)
{
    REDAFastBufferPool *userData = self->pools[b.userDataPool];
    if (b.userData->length > 0 && head->userData.buffer == nullptr && userData != nullptr &&
        !PRESSequence_initializeFromPool((PRESSequence *)&head->userData, userData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, table);
        return false;
    }
    REDAFastBufferPool *properties = self->pools[b.propertyPool];
    if (b.propertyList->length > 0 && b.areaList->entries == nullptr && properties != nullptr &&
        !PRESPropertyQosPolicy_initializeFromPool(b.propertyListMax, b.propertyStringMax, b.areaList, properties)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "property");
        return false;
    }
    return psChangeTakeName(self, b.namePool, &head->name, b.names->name, table) &&
           psChangeTakeName(self, b.namePool, &head->roleName, b.names->role_name, table);
}

void psChangeReturnBuffers(PRESPsService *self, const PsChangeBuffers &b, PRESPsEndpointHead *head)
{
    if (b.userData->length <= 0 && head->userData.buffer != nullptr) {
        PRESPsService_returnOctetsI(self, b.userDataPool, &head->userData);
    }
    if (b.propertyList->length <= 0 && b.areaList->entries != nullptr) {
        PRESPsService_returnListI(self, b.propertyPool, b.areaList);
    }
    if (b.names->name == nullptr && head->name != nullptr) {
        PRESPsService_returnNameI(self, b.namePool, &head->name);
    }
    if (b.names->role_name == nullptr && head->roleName != nullptr) {
        PRESPsService_returnNameI(self, b.namePool, &head->roleName);
    }
}

/* What the notifications need once the records are let go. */
struct PsChangeOutcome {
    bool notify;
    bool matching;
    bool localAssert;
    MIGRtpsGuid guid;
    REDAWeakReference self;
    uint32_t objectId;
    PRESLivelinessQosPolicy liveliness;
    uint32_t entityFlags;
    /* The liveliness minima need the values before the change too. */
    QELNtpTime oldAssertPeriod;
    QELNtpTime newAssertPeriod;
    QELNtpTime oldLeaseDuration;
};

/* The modify event, the configuration listener, the own participant's view; failures are only logged. */
void psChangeNotify(PRESPsService *self, int32_t *failReason, const PsChangeOutcome &outcome,
                    const PRESPsServiceEndpointAnnouncement &announcement, REDAWorker *worker)
{
    if (outcome.matching) {
        const QELNtpTime due = QEL_NTP_TIME_ZERO_INITIALIZER;
        PRESPsService_postModifyLocalEndpointEventI(self, &outcome.self, outcome.objectId, &due);
    }
    const PRESPsServiceLocalEndpointConfigListener *config =
        (const PRESPsServiceLocalEndpointConfigListener *)self->localEndpointConfigListener;
    if (config != nullptr && config->onAfterLocalEndpointPropertyChanged != nullptr) {
        config->onAfterLocalEndpointPropertyChanged(config, &outcome.guid, &announcement, worker);
    }
    if (outcome.localAssert) {
        PRESPsService_assertLocalEndpointAsRemoteI(self, failReason, &outcome.guid, &announcement, QEL_TRUE, worker);
    }
}

/* Steps with both cursors started: refusals, buffers, the copy and, for an enabled endpoint, the propagation. */
bool psChangeOnCursors(PRESPsServiceEndpointChange &c, REDACursor *endpoints, REDACursor *groups,
                       const PRESPsEndpointEntity *entity, PsChangeOutcome *outcome,
                       PRESPsServiceEndpointAnnouncement *announcement)
{
    PRESPsService *self = c.service;
    const char *table =
        PRESPsService_g_tableNames[c.writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER];
    const char *groupTable =
        PRESPsService_g_tableNames[c.writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP];
    if (!REDACursor_gotoWeakReference(endpoints, nullptr, &entity->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        return false;
    }
    if ((c.ro = (const PRESPsServiceEndpointRO *)REDACursor_getReadOnlyArea(endpoints)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_READ_ONLY_AREA_s, table);
        return false;
    }
    if ((c.head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(endpoints, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
        return false;
    }
    bool ok = false;
    const int32_t state = c.head->entity != nullptr ? c.head->entity->state : 3;
    PRESPsServiceWriterChangeSaved saved;
    memset(&saved, 0, sizeof(saved));
    PRESPsServiceEndpointRO image;
    memset(&image, 0, sizeof(image));
    PRESPsServiceEndpointVersions versions;
    PRESPsServiceEndpointVersions_fromParticipant(&versions, self->participant);
    const bool copiedImage =
        state != 2 && state != 3 && (c.key = (const uint32_t *)REDACursor_getKey(endpoints)) != nullptr &&
        (c.writer ? PRESPsServiceWriterRO_copyFromProperty(&image, (const PRESPsWriterProperty *)c.property, &versions,
                                                           QEL_TRUE)
                  : PRESPsServiceReaderRO_copyFromProperty(&image, (const PRESPsReaderProperty *)c.property, &versions,
                                                           QEL_TRUE));
    if (state == 2 || state == 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, table);
    } else if (c.key == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_KEY_s, table);
    } else if (!copiedImage) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, c.writer ? "copyToWriterRO" : "copyToReaderRO");
    } else if ((c.writer ? PRESPsServiceWriterRO_compare(&image, c.ro) : PRESPsServiceReaderRO_compare(&image, c.ro)) !=
               0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                c.writer ? "equal Writer immutable QoS policies" : "equal Reader immutable QoS policies");
        if (c.failReason != nullptr) {
            *c.failReason = PRES_PS_SERVICE_RETCODE_INCONSISTENT;
        }
    } else if (entity->group == nullptr || !REDACursor_gotoWeakReference(groups, nullptr, &entity->group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, groupTable);
    } else if ((c.groupArea = REDACursor_modifyReadWriteArea(groups, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, groupTable);
    } else {
        c.enabled = state == 1;
        ok = true;
    }
    MIGRtpsGuid fallback;
    memset(&fallback, 0, sizeof(fallback));
    bool hasFallback = false;
    if (ok && c.writer) {
        ok = PRESPsService_prepareWriterChangeI(&c, &saved, &fallback, &hasFallback);
    } else if (ok) {
        c.savedDeadline = ((PRESPsReader *)c.head)->qos.deadline;
        c.savedLeaseDuration = ((PRESPsReader *)c.head)->qos.liveliness.lease_duration;
    }
    const PsChangeBuffers buffers = psChangeBuffers(self, c.writer, c.head, c.property);
    ok = ok && psChangeTakeBuffers(self, buffers, c.head, table);
    if (ok) {
        const bool copied =
            c.writer ? PRESPsServiceWriterRW_copyFromProperty(
                           c.failReason, (PRESPsWriter *)c.head, self, (const PRESPsWriterProperty *)c.property,
                           &((PRESPsWriterGroup *)c.groupArea)->property.presentation,
                           &((PRESPsWriterGroup *)c.groupArea)->partition, hasFallback ? &fallback : nullptr,
                           c.enabled ? QEL_TRUE : QEL_FALSE, c.worker)
                     : PRESPsServiceReaderRW_copyFromProperty(
                           c.failReason, (PRESPsReader *)c.head, self, (const PRESPsReaderProperty *)c.property,
                           &((PRESPsReaderGroup *)c.groupArea)->property.presentation,
                           &((PRESPsReaderGroup *)c.groupArea)->partition, c.enabled ? QEL_TRUE : QEL_FALSE);
        if (!copied) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, c.writer ? "copyToWriterRW" : "copyToReaderRW");
            ok = false;
        } else {
            psChangeReturnBuffers(self, buffers, c.head);
        }
    }
    if (ok) {
        ok = c.writer ? PRESPsService_propagateWriterChangeI(&c, &saved, announcement)
                      : !c.enabled || PRESPsService_propagateReaderChangeI(&c, announcement);
    }
    if (ok && c.enabled && !c.isolated) {
        outcome->notify = true;
        outcome->matching = (c.head->protocolFlags & 0x1u) != 0;
        outcome->localAssert = PRESPsService_isLocallyAssertedI(c.head);
        outcome->guid = entity->guid;
        outcome->self = entity->self;
        outcome->objectId = entity->guid.objectId;
        outcome->liveliness =
            c.writer ? ((PRESPsWriter *)c.head)->qos.liveliness : ((PRESPsReader *)c.head)->qos.liveliness;
        outcome->entityFlags = c.writer ? ((PRESPsWriter *)c.head)->qos.endpointKindFlags
                                        : ((PRESPsReader *)c.head)->qos.endpointKindFlags;
        outcome->oldAssertPeriod = c.writer ? saved.assertPeriod : QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        outcome->newAssertPeriod =
            c.writer ? ((PRESPsWriter *)c.head)->assertPeriod : QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
        outcome->oldLeaseDuration = c.writer ? saved.leaseDuration : c.savedLeaseDuration;
    }
    if (c.groupArea != nullptr) {
        REDACursor_finishReadWriteArea(groups);
    }
    REDACursor_finishReadWriteArea(endpoints);
    return ok;
}

} // namespace

QELBool PRESPsService_setLocalEndpointProperty(PRESService *service, int32_t *status, PRESLocalEndpoint *endpoint,
                                               const void *property, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    const int32_t kind = entity != nullptr ? PRESPsService_getEndpointKindI(entity->guid.objectId) : 0;
    bool ok = false;
    PsChangeOutcome outcome;
    memset(&outcome, 0, sizeof(outcome));
    /* Large and lent to the listener: one per change, on the heap. */
    PRESPsServiceEndpointAnnouncement *announcement = nullptr;
    if (kind != 0 && property != nullptr) {
        if (QELOsapiHeap_allocateStructure(&announcement, PRESPsServiceEndpointAnnouncement) != nullptr) {
            memset(announcement, 0, sizeof(*announcement));
        }
    }
    if (kind == 0 || property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else if (announcement == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_STRUCTURE_d,
                (int)sizeof(PRESPsServiceEndpointAnnouncement));
    } else {
        const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
        const int32_t endpointTable = writer ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
        const int32_t groupTable = writer ? PRES_PS_SERVICE_TABLE_WRITER_GROUP : PRES_PS_SERVICE_TABLE_READER_GROUP;
        REDACursor *endpoints =
            PRESPsService_startLockedCursorI(self, endpointTable, PRES_PS_SERVICE_ENABLE_ENDPOINT_CURSOR, worker);
        REDACursor *groups =
            endpoints != nullptr
                ? PRESPsService_startLockedCursorI(self, groupTable, PRES_PS_SERVICE_ENABLE_GROUP_CURSOR, worker)
                : nullptr;
        if (groups != nullptr) {
            PRESPsServiceEndpointChange change;
            memset(&change, 0, sizeof(change));
            change.service = self;
            change.failReason = status;
            change.writer = writer;
            change.property = property;
            change.worker = worker;
            ok = psChangeOnCursors(change, endpoints, groups, entity, &outcome, announcement);
        }
        if (groups != nullptr) {
            REDACursor_finish(groups);
        }
        if (endpoints != nullptr) {
            REDACursor_finish(endpoints);
        }
        if (ok && outcome.notify) {
            const PRESPsServiceLivelinessChange liveliness = {&outcome.oldAssertPeriod, &outcome.newAssertPeriod,
                                                              &outcome.oldLeaseDuration, &outcome.liveliness};
            if (writer) {
                PRESPsService_finishWriterChangeI(self, &liveliness, outcome.entityFlags & 0x40u, worker);
            } else {
                PRESPsService_finishReaderChangeI(self, &liveliness, outcome.entityFlags & 0x40u, worker);
            }
            PRESPsService_describeAnnouncedEndpointI(writer, announcement);
            psChangeNotify(self, status, outcome, *announcement, worker);
        }
    }
    if (announcement != nullptr) {
        QELOsapiHeap_freeStructure(announcement);
    }
    if (!PRESPsService_leaveTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GIVE_SEMAPHORE);
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

void PRESPsService_postModifyLocalEndpointEventI(PRESPsService *self, const REDAWeakReference *endpoint,
                                                 uint32_t objectId, const QELNtpTime *due)
{
    const PRESPsServiceEventListener &record = self->eventListeners[PRES_PS_SERVICE_EVENT_MODIFY_LOCAL_ENDPOINT];
    QELEventGenerator *generator = self->facade != nullptr ? self->facade->eventGenerator : nullptr;
    if (record.listener.onEvent == nullptr || generator == nullptr) {
        return;
    }
    struct {
        REDAWeakReference endpoint;
        uint8_t kind;
    } data;
    memset(&data, 0, sizeof(data));
    data.endpoint = *endpoint;
    data.kind = (uint8_t)(objectId & 0xFFu);
    /* The generator copies a whole event storage: the data goes in one, zero-filled. */
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    static_assert(sizeof(data) <= sizeof(storage), "the modify event's data fits its storage");
    memset(storage, 0, sizeof(storage));
    memcpy(storage, &data, sizeof(data));
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    if (!generator->postEvent(generator, due, &snooze, &record.listener, storage, record.keyLength)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
    }
}

void PRESPsService_fillAnnouncedTypeObjectI(PRESPsService *self, const REDAWeakReference *typeObject,
                                            PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker)
{
    /* Without its type description a remote endpoint can match it by type name only. */
    announcement->typeObject = nullptr;
    memset(&announcement->typeObjectKey, 0, sizeof(announcement->typeObjectKey));
    if (typeObject->manager != nullptr && typeObject->slot != REDA_WEAK_REFERENCE_SLOT_NONE) {
        announcement->typeObject =
            PRESParticipant_getTypeObject(self->participant, &announcement->typeObjectKey, typeObject, nullptr, worker);
    }
}

bool PRESPsService_fillAnnouncedEndpointI(PRESPsService *self, bool writer, const PRESPsServiceEndpointRO *ro,
                                          const PRESPsEndpointHead *head, uint32_t groupObjectId,
                                          PRESPsServiceEndpointAnnouncement *announcement, REDAWorker *worker,
                                          bool withTypeObject)
{
    const char *direction = writer ? "writer" : "reader";
    if (!(writer ? PRESPsServiceWriterRO_copyToProperty(ro, &announcement->writer, QEL_TRUE)
                 : PRESPsServiceReaderRO_copyToProperty(ro, &announcement->reader, QEL_TRUE))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RO_TO_PROPERTY_s, direction);
        return false;
    }
    if (!(writer ? PRESPsServiceWriterRW_copyToProperty((const PRESPsWriter *)head, self, &announcement->writer,
                                                        QEL_TRUE, worker)
                 : PRESPsServiceReaderRW_copyToProperty((const PRESPsReader *)head, self, &announcement->reader,
                                                        QEL_TRUE, worker))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_RW_TO_PROPERTY_s, direction);
        return false;
    }
    if (!PRESParticipant_copyStringsFromTopicType(self->participant, announcement->topicName,
                                                  PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE, announcement->typeName,
                                                  PRES_PS_SERVICE_ANNOUNCED_NAME_SIZE, &announcement->localTopic,
                                                  &head->entity->topicType, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getType/TopicName");
        return false;
    }
    announcement->groupObjectId = groupObjectId;
    announcement->presentation =
        writer ? ((const PRESPsWriter *)head)->presentation : ((const PRESPsReader *)head)->presentation;
    if (!PRESParticipant_copyTopicDataFromLocalTopic(self->participant, &announcement->topicData,
                                                     &announcement->localTopic, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "get topicData");
        return false;
    }
    if (withTypeObject) {
        PRESPsService_fillAnnouncedTypeObjectI(self, &head->typeObject, announcement, worker);
    } else {
        announcement->typeObject = nullptr;
        memset(&announcement->typeObjectKey, 0, sizeof(announcement->typeObjectKey));
    }
    return true;
}

bool PRESPsService_fillEndpointAnnouncementI(PRESPsServiceEndpointChange *c,
                                             PRESPsServiceEndpointAnnouncement *announcement)
{
    PRESPsService *self = c->service;
    if (!PRESPsService_fillAnnouncedEndpointI(self, c->writer, c->ro, c->head, c->key[0], announcement, c->worker)) {
        return false;
    }
    announcement->groupData = c->writer ? ((const PRESPsWriterGroup *)c->groupArea)->property.groupData
                                        : ((const PRESPsReaderGroup *)c->groupArea)->property.groupData;
    announcement->partition.maximum = PRES_PS_SERVICE_ANNOUNCED_PARTITION_SIZE;
    announcement->partition.length = 0;
    announcement->partition.buffer = announcement->partitionBuffer;
    announcement->partitionBuffer[0] = '\0';
    if (PRESPsQosTable_holdsPartition(&c->head->partition) &&
        !PRESPsQosTable_copyPartitionString(self, &announcement->partition, &c->head->partition, c->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition");
        return false;
    }
    if (!c->writer) {
        PRESPsReader *reader = (PRESPsReader *)c->head;
        /* Low word first, its carry into the high word: the epoch never wraps into a smaller value. */
        uint32_t low = (uint32_t)((uint64_t)reader->propertyChangeEpoch & 0xFFFFFFFFu);
        uint32_t high = (uint32_t)((uint64_t)reader->propertyChangeEpoch >> 32);
        low += 1;
        if (low == 0) {
            high += 1;
        }
        reader->propertyChangeEpoch = (int64_t)(((uint64_t)high << 32) | low);
        announcement->propertyChangeEpoch = reader->propertyChangeEpoch;
    }
    return true;
}
