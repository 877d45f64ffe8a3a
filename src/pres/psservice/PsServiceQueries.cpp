#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "commend/Commend.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

void psQuerySetStatus(int32_t *status, int32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

PRESPsService *psQueryService(PRESService *self)
{
    return (PRESPsService *)self; /* the table comes first */
}

QELBool psQueryStoreUnderTableEA(PRESPsService *self, const void **field, const void *value, REDAWorker *worker)
{
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    *field = value;
    return PRESPsService_leaveTableEAI(self, worker);
}

int32_t psQueryGroupTable(int32_t groupKind)
{
    return groupKind == PRES_PS_SERVICE_GROUP_KIND_READER   ? PRES_PS_SERVICE_TABLE_READER_GROUP
           : groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                            : -1;
}

REDACursor *psQueryEndpointIterator(PRESPsService *self, int32_t *status, int32_t table, REDAWorker *worker)
{
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    REDACursor_gotoTop(cursor);
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return cursor;
}

PRESPsEndpointEntity *psQueryNextEndpoint(int32_t *status, int32_t *anonymous, int32_t *reliable, REDACursor *cursor,
                                          const char *tableName)
{
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (anonymous != nullptr) {
        *anonymous = 0;
    }
    if (reliable != nullptr) {
        *reliable = 0;
    }
    if (!REDACursor_gotoNext(cursor)) {
        cursor->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
        psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
        return nullptr;
    }
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (head == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, tableName);
        return nullptr;
    }
    PRESPsEndpointEntity *entity = head->entity;
    if (entity == nullptr || entity->state == 2 || entity->state == 3) {
        entity = nullptr;
    } else {
        if (anonymous != nullptr) {
            *anonymous = (int32_t)(head->protocolFlags & 2u);
        }
        if (reliable != nullptr) {
            *reliable = head->reliable;
        }
    }
    REDACursor_finishReadWriteArea(cursor);
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return entity;
}

int32_t psQueryPoolSize(const PRESPsService *self, int32_t pool)
{
    return self->pools[pool] != nullptr ? REDAFastBufferPool_getBufferSize(self->pools[pool]) : 0;
}

void psQueryTableSettings(PRESTableSettings *out, const PRESPsServiceAllocation &kept)
{
    out->allocation.initial_count = kept.initial;
    out->allocation.max_count = kept.maximal;
    out->allocation.incremental_count = kept.increment;
    out->hashBuckets = kept.hashBuckets;
}

bool psQueryAny(const int32_t *words, int count)
{
    for (int i = 0; i < count; ++i) {
        if (words[i] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

QELBool PRESPsService_acceptWithoutAction(PRESService *, int32_t *status, const MIGRtpsGuid *, REDAWorker *)
{
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return QEL_TRUE;
}

QELBool PRESPsService_notifyOfTopicDataChange(PRESService *self, const REDAWeakReference *topic,
                                              const PRESSequenceOctet *topicData, REDAWorker *worker)
{
    PRESPsService *service = psQueryService(self);
    char topicName[PRES_PS_SERVICE_NAME_BUFFER_SIZE];
    char typeName[PRES_PS_SERVICE_NAME_BUFFER_SIZE];
    if (!PRESParticipant_copyStringsFromTopicType(service->participant, topicName, (int32_t)sizeof(topicName), typeName,
                                                  (int32_t)sizeof(typeName), nullptr, topic, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "getType/TopicName");
        return QEL_FALSE;
    }
    if (!PRESPsService_notifyOfTopicDataChangeWithStrings(service, topic, topicData, topicName, typeName, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "PRESPsService_notifyOfTopicDataChangeWithStrings");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_setLocalEndpointConfigListener(PRESService *self, const void *listener, REDAWorker *worker)
{
    PRESPsService *service = psQueryService(self);
    return psQueryStoreUnderTableEA(service, &service->localEndpointConfigListener, listener, worker);
}

const void *PRESPsService_getLocalEndpointConfigListener(PRESService *self)
{
    return psQueryService(self)->localEndpointConfigListener;
}

QELBool PRESPsService_setRemoteEndpointConfigListener(PRESService *self, const void *listener, REDAWorker *worker)
{
    PRESPsService *service = psQueryService(self);
    return psQueryStoreUnderTableEA(service, &service->remoteEndpointConfigListener, listener, worker);
}

const void *PRESPsService_getRemoteEndpointConfigListener(PRESService *self)
{
    return psQueryService(self)->remoteEndpointConfigListener;
}

const void *PRESPsService_getBuiltinChannelListener(PRESService *self)
{
    return psQueryService(self)->builtinChannelListener;
}

PRESPsServiceBuiltinChannelForwarder *PRESPsService_getBuiltinChannelForwarder(PRESService *self, REDAWorker *)
{
    /* The builtin channel listener the participant gives the service is the forwarder of its channels' samples. */
    return (PRESPsServiceBuiltinChannelForwarder *)psQueryService(self)->builtinChannelListener;
}

QELBool PRESPsService_visitLocalEndpoints(PRESService *self, PRESServiceLocalEndpointVisitor visit, void *context,
                                          REDAWorker *worker)
{
    PRESPsService *service = psQueryService(self);
    for (const bool readers : {true, false}) {
        int32_t status = PRES_PS_SERVICE_RETCODE_OK;
        REDACursor *iterator = readers ? PRESPsService_getLocalReaderIterator(service, &status, worker)
                                       : PRESPsService_getLocalWriterIterator(service, &status, worker);
        if (iterator == nullptr) {
            return QEL_FALSE;
        }
        bool walked = true;
        for (;;) {
            PRESPsEndpointEntity *endpoint =
                readers ? PRESPsService_getNextLocalReader(service, &status, nullptr, nullptr, iterator)
                        : PRESPsService_getNextLocalWriter(service, &status, nullptr, nullptr, iterator);
            if (endpoint == nullptr) {
                walked = status == PRES_PS_SERVICE_RETCODE_OK;
                break;
            }
            if (!visit(&endpoint->head, readers ? QEL_TRUE : QEL_FALSE, context, worker)) {
                walked = false;
                break;
            }
        }
        PRESPsService_finishIterator(nullptr, iterator);
        if (!walked) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool PRESPsService_setServiceListener(PRESService *self, const void *listener, uint32_t mask)
{
    PRESPsService *service = psQueryService(self);
    service->serviceListener = listener;
    service->serviceListenerMask = mask;
    if (!service->enabled || listener == nullptr || mask == 0) {
        return QEL_TRUE;
    }
    PRESPsServiceEventListener *record = &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PARTICIPANT_LISTENER];
    if (record->listener.onEvent == nullptr || service->facade == nullptr ||
        service->facade->eventGenerator == nullptr) {
        return QEL_TRUE;
    }
    uint32_t storage[8] = {0, 0, 0, mask, 0, 0, 0, 0};
    const QELNtpTime now = {0, 0};
    QELEventGenerator *generator = service->facade->eventGenerator;
    if (!generator->postEvent(generator, &now, &now, &record->listener, storage, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ADD_s, "event");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

const void *PRESPsService_getServiceListener(PRESService *self)
{
    return psQueryService(self)->serviceListener;
}

int32_t PRESPsService_getGroupCount(PRESPsService *self, int32_t groupKind)
{
    return groupKind == PRES_PS_SERVICE_GROUP_KIND_READER   ? self->readerGroupCount
           : groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? self->writerGroupCount
                                                            : 0;
}

QELBool PRESPsService_lockGroups(PRESPsService *self, int32_t *, int32_t, REDAWorker *worker)
{
    return PRESPsService_enterTableEAI(self, worker);
}

QELBool PRESPsService_unlockGroups(PRESPsService *self, int32_t *, int32_t, REDAWorker *worker)
{
    return PRESPsService_leaveTableEAI(self, worker);
}

REDACursor *PRESPsService_getIterator(PRESPsService *self, int32_t *status, int32_t groupKind, REDAWorker *worker)
{
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    const int32_t table = psQueryGroupTable(groupKind);
    if (table < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    REDACursor *cursor = PRESPsService_startCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    REDACursor_gotoTop(cursor);
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return cursor;
}

PRESPsGroupEntity *PRESPsService_getNextGroup(PRESPsService *, int32_t *status, REDACursor *cursor, int32_t entityKind,
                                              REDAWorker *)
{
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    while (REDACursor_gotoNext(cursor)) {
        uint32_t objectId = 0;
        memcpy(&objectId, REDACursor_getKey(cursor), sizeof(objectId));
        if ((objectId & 0xFFu) != ((uint32_t)entityKind & 0xFFu)) {
            continue;
        }
        /*
         * Both group records begin with the endpoint count and the entity pointer, which the group's creation set
         * once. It is copied under the record's area, not taken: a thread that let go of its areas for a wait (a
         * writer's deletion waiting for acknowledgements while its publisher is emptied) still holds the record it
         * changes, and the group is listed all the same.
         */
        static_assert(offsetof(PRESPsWriterGroup, entity) == offsetof(PRESPsReaderGroup, entity),
                      "both group records keep their entity at one place");
        PRESPsGroupEntity *group = nullptr;
        if (!REDACursor_copyReadWriteArea(cursor, nullptr, &group, (int32_t)sizeof(group),
                                          (int32_t)offsetof(PRESPsWriterGroup, entity), QEL_FALSE)) {
            const bool readers = (entityKind & 0xF) == 0x9 || entityKind == 0x3E;
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                    PRESPsService_g_tableNames[readers ? PRES_PS_SERVICE_TABLE_READER_GROUP
                                                       : PRES_PS_SERVICE_TABLE_WRITER_GROUP]);
            return nullptr;
        }
        psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
        return group;
    }
    cursor->flags &= ~REDA_CURSOR_FLAG_POSITIONED;
    psQuerySetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return nullptr;
}

REDACursor *PRESPsService_getLocalReaderIterator(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    return psQueryEndpointIterator(self, status, PRES_PS_SERVICE_TABLE_READER, worker);
}

REDACursor *PRESPsService_getLocalWriterIterator(PRESPsService *self, int32_t *status, REDAWorker *worker)
{
    return psQueryEndpointIterator(self, status, PRES_PS_SERVICE_TABLE_WRITER, worker);
}

PRESPsEndpointEntity *PRESPsService_getNextLocalReader(PRESPsService *, int32_t *status, int32_t *anonymous,
                                                       int32_t *reliable, REDACursor *cursor)
{
    return psQueryNextEndpoint(status, anonymous, reliable, cursor,
                               PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_READER]);
}

PRESPsEndpointEntity *PRESPsService_getNextLocalWriter(PRESPsService *, int32_t *status, int32_t *anonymous,
                                                       int32_t *reliable, REDACursor *cursor)
{
    return psQueryNextEndpoint(status, anonymous, reliable, cursor,
                               PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER]);
}

void PRESPsService_getProperty(const PRESPsService *self, PRESPsServiceProperty *p)
{
    psQueryTableSettings(&p->localWriters, self->localWriters);
    psQueryTableSettings(&p->localReaders, self->localReaders);
    psQueryTableSettings(&p->remoteWriters, self->remoteWriters);
    psQueryTableSettings(&p->remoteReaders, self->remoteReaders);
    psQueryTableSettings(&p->matchingReaderWriterPairs, self->matchingReaderWriterPairs);
    psQueryTableSettings(&p->matchingWriterReaderPairs, self->matchingWriterReaderPairs);
    psQueryTableSettings(&p->localPublishers, self->localPublishers);
    psQueryTableSettings(&p->localSubscribers, self->localSubscribers);
    psQueryTableSettings(&p->remoteTopicQueries, self->remoteTopicQueries);
    p->readConditions = self->readConditions;
    p->queryConditions = self->queryConditions;
    p->publisherUserObject = self->publisherUserObject;
    p->dataWriterUserObject = self->dataWriterUserObject;
    p->subscriberUserObject = self->subscriberUserObject;
    p->dataReaderUserObject = self->dataReaderUserObject;
    p->readConditionUserObject = self->readConditionUserObject;
    p->queryConditionUserObject = self->queryConditionUserObject;
    p->indexConditionUserObject = self->indexConditionUserObject;
    p->maxGatherDestinations = self->maxGatherDestinations;
    p->contentFilterPropertyMaxLength = self->contentFilterPropertyMaxLength;
    p->writerPropertyListMaxLength = self->writerPropertyListMaxLength;
    p->writerPropertyStringMaxLength = self->writerPropertyStringMaxLength;
    p->readerPropertyListMaxLength = self->readerPropertyListMaxLength;
    p->readerPropertyStringMaxLength = self->readerPropertyStringMaxLength;
    p->writerDataTagListMaxLength = self->writerDataTagListMaxLength;
    p->writerDataTagStringMaxLength = self->writerDataTagStringMaxLength;
    p->readerDataTagListMaxLength = self->readerDataTagListMaxLength;
    p->readerDataTagStringMaxLength = self->readerDataTagStringMaxLength;
    p->partitionCumulativeCharacters = self->partitionCumulativeCharacters;
    p->reservedFlag1 = self->defaultPartitionMatchesAll;
    p->reservedFlag2 = self->patternsExcludeDefaultPartition;
    p->channelSeqMaxLength = self->channelSeqMaxLength;
    p->channelFilterExpressionMaxLength = self->channelFilterExpressionMaxLength;
    p->maxEndpointGroups = self->maxEndpointGroups;
    p->maxEndpointGroupCumulativeCharacters = self->maxEndpointGroupCumulativeCharacters;
    p->livelinessLossDetectionPeriod = self->livelinessLossDetectionPeriod;
    p->publisherGroupDataMaxLength = psQueryPoolSize(self, PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA);
    p->subscriberGroupDataMaxLength = psQueryPoolSize(self, PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA);
    p->writerUserDataMaxLength = psQueryPoolSize(self, PRES_PS_SERVICE_POOL_WRITER_USER_DATA);
    p->readerUserDataMaxLength = psQueryPoolSize(self, PRES_PS_SERVICE_POOL_READER_USER_DATA);
    p->topicDataMaxLength = psQueryPoolSize(self, PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA);
}

void PRESPsService_setStatusListener(PRESPsService *self, const PRESPsServiceStatusListener *listener,
                                     REDAWorker *worker)
{
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return;
    }
    if (listener != nullptr) {
        self->statusListener = *listener;
    } else {
        memset(&self->statusListener, 0, sizeof(self->statusListener));
    }
    PRESPsService_leaveTableEAI(self, worker);
}

PRESPsService *PRESPsService_setSpinsPerMicrosecond(PRESPsService *self, uint32_t low, uint32_t high)
{
    self->spinsPerMicrosecond = ((uint64_t)high << 32) | low;
    return self;
}

QELBool PRESPsService_hasListenerForStatus(const PRESPsEndpointHead *endpoint, uint32_t statusBit,
                                           const PRESPsService *self)
{
    if (endpoint->listener != nullptr && (endpoint->listenerMask & statusBit) != 0) {
        return QEL_TRUE;
    }
    if (endpoint->groupListener != nullptr && (endpoint->groupListenerMask & statusBit) != 0) {
        return QEL_TRUE;
    }
    return self->serviceListener != nullptr && (self->serviceListenerMask & statusBit) != 0 ? QEL_TRUE : QEL_FALSE;
}

uint32_t PRESPsService_getWriterChangedStatusMask(const PRESPsWriter *writer)
{
    if (writer->head.entity == nullptr || writer->head.entity->state != 1) {
        return 0;
    }
    const PRESPsWriterStatusChanges &c = writer->changes;
    uint32_t mask = 0;
    mask |= c.offeredDeadlineMissed != 0 ? 0x200u : 0u;
    mask |= c.livelinessLost != 0 ? 0x100u : 0u;
    mask |= c.offeredIncompatibleQos != 0 ? 0x400u : 0u;
    mask |= psQueryAny(c.reliableWriterCache, 2) ? 0x800u : 0u;
    mask |= psQueryAny(c.publicationMatched, 2) ? 0x2000u : 0u;
    mask |= psQueryAny(c.serviceRequestAccepted, 2) ? 0x100000u : 0u;
    mask |= psQueryAny(c.reliableReaderActivity, 4) ? 0x8000u : 0u;
    return mask;
}

uint32_t PRESPsService_getReaderChangedStatusMask(const PRESPsReader *reader)
{
    if (reader->head.entity == nullptr || reader->head.entity->state != 1) {
        return 0;
    }
    const PRESPsReaderStatusChanges &c = reader->changes;
    uint32_t mask = 0;
    mask |= c.sampleRejected != 0 ? 0x8u : 0u;
    mask |= c.requestedDeadlineMissed != 0 ? 0x20u : 0u;
    mask |= psQueryAny(c.livelinessChanged, 2) ? 0x10u : 0u;
    mask |= c.requestedIncompatibleQos != 0 ? 0x40u : 0u;
    mask |= c.sampleLost != 0 ? 0x2u : 0u;
    mask |= psQueryAny(c.subscriptionMatched, 2) ? 0x4000u : 0u;
    mask |= reader->head.entity->dataAvailable != 0 ? 0x80u : 0u;
    return mask;
}
