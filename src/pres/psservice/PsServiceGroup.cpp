#include <stddef.h>
#include <string.h>

#include <initializer_list>
#include <utility>

#include "commend/Commend.h"
#include "osapi/Clock.h"
#include "osapi/Md5.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceUpperLayer.h"
#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/VirtualWriterList.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The nine kinds that name a group. */
const uint8_t kPsGroupKinds[] = {0x08, 0x48, 0x88, 0xC8, 0x09, 0x49, 0x89, 0xC9, 0x3E};

void psGroupSetStatus(int32_t *status, int32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

/* 2 writer group, 1 reader group, 0 not a group. */
int32_t psGroupClassify(uint32_t kind)
{
    return PRESPsService_getGroupKindI(kind);
}

uint32_t psGroupAcceptedKind(int32_t kind)
{
    const uint32_t low = (uint32_t)kind & 0xFFu;
    for (uint8_t accepted : kPsGroupKinds) {
        if (accepted == low) {
            return low;
        }
    }
    return 0;
}

bool psGroupHasUserArea(uint32_t kind)
{
    return (kind & 0xC0u) != 0xC0u;
}

int32_t psGroupTable(int32_t groupKind)
{
    return groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                          : PRES_PS_SERVICE_TABLE_READER_GROUP;
}

/* The parts of a group record both kinds have, by where each kind keeps them. */
struct PsGroupView {
    int32_t *endpointCount;
    PRESPsGroupEntity **entity;
    const void **listener;
    uint32_t *listenerMask;
    PRESPresentationQosPolicy *presentation;
    PRESSequenceOctet *groupData;
    DDS_Long *autoenable;
    DDS_Long *sharedExclusiveArea;
    PRESEntityNameQosPolicy *names;
    REDAWeakReference *partition;
    PRESPsGroupEntity *groupEntity;
    size_t recordSize;
};

PsGroupView psGroupView(int32_t groupKind, void *area)
{
    if (groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        PRESPsWriterGroup *g = (PRESPsWriterGroup *)area;
        return {&g->endpointCount,
                &g->entity,
                &g->listener,
                &g->listenerMask,
                &g->property.presentation,
                &g->property.groupData,
                &g->property.autoenableCreatedEntities,
                &g->property.sharedExclusiveArea,
                &g->property.publisherName,
                &g->partition,
                &g->groupEntity,
                sizeof(PRESPsWriterGroup)};
    }
    PRESPsReaderGroup *g = (PRESPsReaderGroup *)area;
    return {&g->endpointCount,
            &g->entity,
            &g->listener,
            &g->listenerMask,
            &g->property.presentation,
            &g->property.groupData,
            &g->property.autoenableCreatedEntities,
            &g->property.sharedExclusiveArea,
            &g->property.subscriberName,
            &g->partition,
            &g->groupEntity,
            sizeof(PRESPsReaderGroup)};
}

/* The partition string and the names a creation property gives, by kind. */
struct PsGroupInput {
    const PRESPresentationQosPolicy *presentation;
    const PRESSequenceOctet *groupData;
    DDS_Long autoenable;
    DDS_Long sharedExclusiveArea;
    const PRESEntityNameQosPolicy *names;
    const PRESPartitionQosPolicy *partition;
    const PRESAsynchronousPublisherQosPolicy *asynchronousPublisher;
};

PsGroupInput psGroupInput(int32_t groupKind, const void *property)
{
    if (groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        const PRESPsWriterGroupProperty *p = (const PRESPsWriterGroupProperty *)property;
        return {&p->presentation,  &p->groupData, p->autoenableCreatedEntities, p->sharedExclusiveArea,
                &p->publisherName, &p->partition, &p->asynchronousPublisher};
    }
    const PRESPsReaderGroupProperty *p = (const PRESPsReaderGroupProperty *)property;
    return {&p->presentation, &p->groupData, p->autoenableCreatedEntities, p->sharedExclusiveArea, &p->subscriberName,
            &p->partition,    nullptr};
}

/* Takes a pooled 256-character buffer for a name the property gives, when the record has none yet. */
bool psGroupTakeNameBuffer(PRESPsService *self, int32_t pool, char **destination, const char *name,
                           const char *tableName)
{
    if (name == nullptr || *destination != nullptr) {
        return true;
    }
    *destination = self->pools[pool] != nullptr ? (char *)REDAFastBufferPool_getBuffer(self->pools[pool], -1) : nullptr;
    if (*destination == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, tableName);
        return false;
    }
    (*destination)[0] = '\0';
    return true;
}

/* Copies a name into the record's buffer, at most 255 characters; a null name leaves the buffer as it is. */
void psGroupCopyName(char *destination, const char *name)
{
    if (name == nullptr || destination == nullptr) {
        return;
    }
    const size_t length = strnlen(name, PRES_PS_SERVICE_NAME_BUFFER_SIZE - 1);
    memcpy(destination, name, length);
    destination[length] = '\0';
}

/* The buffers a creation needs: group data and names, from the service's pools of the kind. */
bool psGroupTakeBuffers(PRESPsService *self, int32_t groupKind, const PsGroupView &view, const PsGroupInput &input)
{
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const char *tableName = PRESPsService_g_tableNames[psGroupTable(groupKind)];
    const int32_t dataPool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_GROUP_DATA : PRES_PS_SERVICE_POOL_READER_GROUP_GROUP_DATA;
    const int32_t namePool =
        writers ? PRES_PS_SERVICE_POOL_WRITER_GROUP_PUBLISHER_NAME : PRES_PS_SERVICE_POOL_READER_GROUP_SUBSCRIBER_NAME;
    if (input.groupData->length > 0 && self->pools[dataPool] != nullptr) {
        view.groupData->buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(self->pools[dataPool], -1);
        if (view.groupData->buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, tableName);
            return false;
        }
        view.groupData->maximum = REDAFastBufferPool_getBufferSize(self->pools[dataPool]);
        view.groupData->length = 0;
    }
    return psGroupTakeNameBuffer(self, namePool, &view.names->name, input.names->name, tableName) &&
           psGroupTakeNameBuffer(self, namePool, &view.names->role_name, input.names->role_name, tableName);
}

/* Create (modify 0) or change (modify 1) a group's copy of its QoS. */
QELBool psGroupCopyFromProperty(int32_t *failReason, int32_t groupKind, void *area, PRESPsService *self,
                                const void *property, QELBool modify, REDAWorker *worker)
{
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const char *tableName = PRESPsService_g_tableNames[psGroupTable(groupKind)];
    const PsGroupView view = psGroupView(groupKind, area);
    const PsGroupInput input = psGroupInput(groupKind, property);
    PRESAsynchronousPublisherQosPolicy *asynchronous =
        writers ? &((PRESPsWriterGroup *)area)->property.asynchronousPublisher : nullptr;
    if (!modify) {
        *view.presentation = *input.presentation;
        if (writers) {
            *asynchronous = *input.asynchronousPublisher;
        }
        *view.sharedExclusiveArea = input.sharedExclusiveArea;
        psGroupCopyName(view.names->name, input.names->name);
        psGroupCopyName(view.names->role_name, input.names->role_name);
    } else {
        const bool same = memcmp(view.presentation, input.presentation, sizeof(*view.presentation)) == 0 &&
                          (!writers || memcmp(asynchronous, input.asynchronousPublisher, sizeof(*asynchronous)) == 0) &&
                          *view.sharedExclusiveArea == input.sharedExclusiveArea &&
                          PRESPsService_namesEqualI(view.names->name, input.names->name) &&
                          PRESPsService_namesEqualI(view.names->role_name, input.names->role_name);
        if (!same) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, tableName);
            psGroupSetStatus(failReason, PRES_PS_SERVICE_RETCODE_INCONSISTENT);
            return QEL_FALSE;
        }
        if (writers && ((PRESPsWriterGroup *)area)->protectedWriterCount > 0) {
            const bool lists = input.partition != nullptr && input.partition->length > 0;
            const bool holds = PRESPsQosTable_holdsPartition(view.partition);
            REDAWeakReference found = REDA_WEAK_REFERENCE_INITIALIZER;
            const bool changes =
                lists ? !holds || !PRESPsQosTable_lookupPartition(self, &found, input.partition, worker) ||
                            found.slot != view.partition->slot || found.manager != view.partition->manager
                      : holds;
            if (changes) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s,
                        "PartitionQosPolicy while there are non-volatile writers that protect read access");
                psGroupSetStatus(failReason, PRES_PS_SERVICE_RETCODE_INCONSISTENT);
                return QEL_FALSE;
            }
        }
    }
    const PRESSequenceOctet *data = input.groupData;
    const DDS_Long length = data->length > 0 ? data->length : 0;
    /*
     * Data longer than the record's pooled buffer would be written past it. Refused before the partition is taken:
     * a failed change must leave the group in the partition its endpoints are in.
     */
    if (length > 0 &&
        (data->buffer == nullptr || view.groupData->buffer == nullptr || length > view.groupData->maximum)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copySequenceOctet");
        return QEL_FALSE;
    }
    if (self->cursors[PRES_PS_SERVICE_TABLE_PARTITION][0] != nullptr &&
        !PRESPsService_copyPartitionFromProperty(self, view.partition, input.partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition from property to rw");
        return QEL_FALSE;
    }
    *view.autoenable = input.autoenable;
    if (length > 0) {
        memcpy(view.groupData->buffer, data->buffer, (size_t)length);
    }
    view.groupData->length = length;
    return QEL_TRUE;
}

/* The group's QoS back into a caller's property; only the parts the caller gave storage for are copied. */
QELBool psGroupCopyToProperty(int32_t groupKind, const void *area, void *property, PRESPsService *self,
                              REDAWorker *worker)
{
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const PsGroupView view = psGroupView(groupKind, (void *)area);
    PRESPresentationQosPolicy *presentation;
    PRESSequenceOctet *groupData;
    DDS_Long *autoenable;
    DDS_Long *shared;
    PRESEntityNameQosPolicy *names;
    PRESPartitionQosPolicy *partition;
    if (writers) {
        PRESPsWriterGroupProperty *p = (PRESPsWriterGroupProperty *)property;
        p->asynchronousPublisher = ((const PRESPsWriterGroup *)area)->property.asynchronousPublisher;
        presentation = &p->presentation;
        groupData = &p->groupData;
        autoenable = &p->autoenableCreatedEntities;
        shared = &p->sharedExclusiveArea;
        names = &p->publisherName;
        partition = &p->partition;
    } else {
        PRESPsReaderGroupProperty *p = (PRESPsReaderGroupProperty *)property;
        presentation = &p->presentation;
        groupData = &p->groupData;
        autoenable = &p->autoenableCreatedEntities;
        shared = &p->sharedExclusiveArea;
        names = &p->subscriberName;
        partition = &p->partition;
    }
    *presentation = *view.presentation;
    *autoenable = *view.autoenable;
    *shared = *view.sharedExclusiveArea;
    if (groupData->buffer != nullptr) {
        if (view.groupData->length > groupData->maximum) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy group data");
            return QEL_FALSE;
        }
        if (view.groupData->length > 0) {
            memcpy(groupData->buffer, view.groupData->buffer, (size_t)view.groupData->length);
        }
        groupData->length = view.groupData->length;
    }
    if (partition->buffer != nullptr) {
        if (!PRESPsQosTable_holdsPartition(view.partition)) {
            partition->length = 0;
            if (partition->maximum > 0) {
                partition->buffer[0] = '\0';
            }
        } else if (!PRESPsQosTable_copyPartitionString(self, partition, view.partition, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copy partition to property");
            return QEL_FALSE;
        }
    }
    const char *nameFailure = writers ? "copyPublisherName" : "copySubscriberName";
    for (auto pair :
         {std::make_pair(names->name, view.names->name), std::make_pair(names->role_name, view.names->role_name)}) {
        if (pair.first == nullptr) {
            continue;
        }
        const char *source = pair.second != nullptr ? pair.second : "";
        if (strlen(source) >= PRES_PS_SERVICE_NAME_BUFFER_SIZE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, nameFailure);
            return QEL_FALSE;
        }
        strcpy(pair.first, source); /* the caller's name storage holds 256 characters */
    }
    return QEL_TRUE;
}

/* MD5 of {prefix words, object id, both facade clock readings} in host order. */
void psGroupVirtualGuid(PRESPsService *self, PRESPsGroupEntity *entity)
{
    uint32_t words[8] = {
        entity->guidPrefix[0], entity->guidPrefix[1], entity->guidPrefix[2], entity->objectId, 0, 0, 0, 0};
    QELClock *clocks[2] = {nullptr, nullptr};
    if (self->facade != nullptr) {
        clocks[0] = self->facade->clock;
        clocks[1] = self->facade->externalClock;
    }
    for (int i = 0; i < 2; ++i) {
        QELNtpTime now = {0, 0};
        if (clocks[i] != nullptr) {
            clocks[i]->getTime(clocks[i], &now);
        }
        words[4 + 2 * i] = (uint32_t)now.sec;
        words[5 + 2 * i] = now.frac;
    }
    QELOsapiMd5_compute(entity->virtualGuid, words, sizeof(words));
}

void *psGroupUserArea(const PRESPsService *self, int32_t groupKind, uint32_t kind, void *area, size_t recordSize)
{
    const PRESUserObjectSettings &user =
        groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? self->publisherUserObject : self->subscriberUserObject;
    if (user.size <= 0 || !psGroupHasUserArea(kind)) {
        return nullptr;
    }
    const size_t alignment = user.alignment > 1 ? (size_t)user.alignment : 1;
    return (char *)area + (recordSize + alignment - 1) / alignment * alignment;
}

} // namespace

QELBool PRESPsServiceWriterGroupRW_copyFromProperty(int32_t *failReason, PRESPsWriterGroup *area, PRESPsService *self,
                                                    const PRESPsWriterGroupProperty *property, QELBool modify,
                                                    REDAWorker *worker)
{
    return psGroupCopyFromProperty(failReason, PRES_PS_SERVICE_GROUP_KIND_WRITER, area, self, property, modify, worker);
}

QELBool PRESPsServiceReaderGroupRW_copyFromProperty(int32_t *failReason, PRESPsReaderGroup *area, PRESPsService *self,
                                                    const PRESPsReaderGroupProperty *property, QELBool modify,
                                                    REDAWorker *worker)
{
    return psGroupCopyFromProperty(failReason, PRES_PS_SERVICE_GROUP_KIND_READER, area, self, property, modify, worker);
}

QELBool PRESPsServiceWriterGroupRW_copyToProperty(const PRESPsWriterGroup *area, PRESPsWriterGroupProperty *property,
                                                  PRESPsService *self, REDAWorker *worker)
{
    return psGroupCopyToProperty(PRES_PS_SERVICE_GROUP_KIND_WRITER, area, property, self, worker);
}

QELBool PRESPsServiceReaderGroupRW_copyToProperty(const PRESPsReaderGroup *area, PRESPsReaderGroupProperty *property,
                                                  PRESPsService *self, REDAWorker *worker)
{
    return psGroupCopyToProperty(PRES_PS_SERVICE_GROUP_KIND_READER, area, property, self, worker);
}

PRESPsGroupEntity *PRESPsService_createGroup(PRESPsService *self, int32_t *status, int32_t, int32_t kindArgument,
                                             const void *property, const void *listener, uint32_t listenerMask,
                                             REDAExclusiveArea *exclusiveArea, REDAWorker *worker)
{
    psGroupSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    const uint32_t kind = psGroupAcceptedKind(kindArgument);
    REDAExclusiveArea *area = exclusiveArea != nullptr ? exclusiveArea : self->tableEA;
    const int32_t groupKind = psGroupClassify(kind);
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const int32_t table = psGroupTable(groupKind);
    const char *tableName = PRESPsService_g_tableNames[table];
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return nullptr;
    }
    const bool counted = PRESPsService_isCountedKindI(kind);
    int32_t *count = writers ? &self->writerGroupCount : &self->readerGroupCount;
    const int32_t maximum = writers ? self->localPublishers.maximal : self->localSubscribers.maximal;
    PRESPsService_cleanRemovedRecordsAtLimitI(cursor, maximum, worker);
    PRESPsGroupEntity *result = nullptr;
    void *record = nullptr;
    bool recordMade = false;
    do {
        if (counted && maximum >= 0 && *count >= maximum) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, tableName, maximum);
            break;
        }
        const uint32_t objectId = PRESPsService_getUniqueObjectId(self, (int32_t)kind, worker);
        if (objectId == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                    writers ? "unique Publisher object ID" : "unique Subscriber object ID");
            break;
        }
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        QELBool existed = QEL_FALSE;
        int32_t reason = 0;
        record =
            REDACursor_assertAndModifyReadWriteArea(cursor, &reason, &existed, &reference, &objectId, nullptr, area);
        if (record == nullptr || existed) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, tableName);
            if (record != nullptr) {
                REDACursor_finishReadWriteArea(cursor);
                record = nullptr;
            }
            break;
        }
        recordMade = true;
        if (counted) {
            ++*count;
        }
        PsGroupView view = psGroupView(groupKind, record);
        PRESPsGroupEntity *entity = view.groupEntity;
        entity->head.service = &self->table;
        entity->self = reference;
        MIGRtpsGuid guid;
        memset(&guid, 0, sizeof(guid));
        if (self->participant != nullptr) {
            PRESParticipant_getGuid(self->participant, &guid);
        }
        memcpy(entity->guidPrefix, &guid, sizeof(entity->guidPrefix));
        entity->objectId = objectId;
        entity->participant = self->participant;
        entity->userArea = psGroupUserArea(self, groupKind, kind, record, view.recordSize);
        entity->exclusiveArea = writers ? area : nullptr;
        entity->service = self;
        PRESStatusCondition_initialize(&entity->statusCondition, area, worker);
        *view.entity = entity;
        *view.partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;

        PRESPsWriterGroupProperty writerDefault;
        PRESPsReaderGroupProperty readerDefault;
        memset(&writerDefault, 0, sizeof(writerDefault));
        memset(&readerDefault, 0, sizeof(readerDefault));
        writerDefault.autoenableCreatedEntities = 1;
        writerDefault.asynchronousPublisher.thread.stackSize = -1;
        writerDefault.asynchronousPublisher.asynchronousBatchThread.stackSize = -1;
        writerDefault.asynchronousPublisher.topicQueryPublicationThread.stackSize = -1;
        writerDefault.asynchronousPublisher.disableAsynchronousBatch = 1;
        readerDefault.autoenableCreatedEntities = 1;
        const void *chosen = property != nullptr ? property : writers ? (const void *)&writerDefault : &readerDefault;
        if (!psGroupTakeBuffers(self, groupKind, view, psGroupInput(groupKind, chosen)) ||
            !psGroupCopyFromProperty(status, groupKind, record, self, chosen, QEL_FALSE, worker)) {
            break;
        }
        *view.listener = listener;
        *view.listenerMask = listenerMask;
        entity->state = 0;
        if (writers) {
            psGroupVirtualGuid(self, entity);
            PRESPsWriterGroup *group = (PRESPsWriterGroup *)record;
            REDAInlineList_init(&group->writerInfoNodes);
            MIGRtpsWriterInfoList_initialize(&group->writerInfoList, &group->writerInfoNodes);
            entity->virtualWriterList = &group->writerInfoList;
        } else {
            /* Its readers' durable state shares one connection per data source. */
            PRESPsReaderGroup *subscriber = (PRESPsReaderGroup *)record;
            subscriber->odbcConnectionGroup = PRESOdbcDatabaseConnectionGroup_new();
            if (subscriber->odbcConnectionGroup == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_CREATE_s, "ODBC connection group");
                break;
            }
        }
        result = entity;
    } while (false);

    /* The record finalizer returns the pooled buffers but not the partition reference the copy may have taken. */
    REDAWeakReference partition = REDA_WEAK_REFERENCE_INITIALIZER;
    if (record != nullptr) {
        if (result == nullptr) {
            REDAWeakReference *held = psGroupView(groupKind, record).partition;
            partition = *held;
            *held = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        }
        REDACursor_finishReadWriteArea(cursor);
    }
    if (result == nullptr && recordMade) {
        if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, tableName);
        }
        if (PRESPsQosTable_holdsPartition(&partition) && !PRESPsQosTable_removePartition(self, &partition, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removePartition");
        }
        if (counted) {
            --*count;
        }
    }
    REDACursor_finish(cursor);
    return result;
}

QELBool PRESPsService_enableGroupWithCursor(PRESPsService *self, int32_t groupKind, REDACursor *cursor,
                                            REDAWorker *worker)
{
    if (groupKind != PRES_PS_SERVICE_GROUP_KIND_READER && groupKind != PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        return QEL_TRUE;
    }
    void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[psGroupTable(groupKind)]);
        return QEL_FALSE;
    }
    PsGroupView view = psGroupView(groupKind, area);
    PRESPsGroupEntity *entity = *view.entity;
    if (entity == nullptr || entity->state == 1) {
        REDACursor_finishReadWriteArea(cursor);
        return QEL_TRUE;
    }
    /* Released: application threads ask whether the group is enabled without the table area. */
    __atomic_store_n(&entity->state, 1, __ATOMIC_RELEASE);
    const bool autoenable = *view.autoenable != 0;
    const uint32_t objectId = entity->objectId;
    REDACursor_finishReadWriteArea(cursor);
    if (autoenable && !PRESPsService_enableAllLocalEndpointsInGroupWithCursor(self, groupKind, objectId, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enableAllLocalEndpointsInGroupWithCursor");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Whether the endpoint the cursor stands on has a topic that is not enabled yet. */
static bool psGroupEndpointTopicWaits(PRESPsService *self, REDACursor *cursor, REDAWorker *worker)
{
    const PRESPsEndpointHead *head = (const PRESPsEndpointHead *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (head == nullptr) {
        return false;
    }
    REDAWeakReference topic = REDA_WEAK_REFERENCE_INITIALIZER;
    const bool known = head->entity != nullptr;
    if (known) {
        topic = head->entity->topic;
    }
    REDACursor_finishReadWriteArea(cursor);
    return known && PRESParticipant_isLocalTopicWaitingForEnable(self->participant, &topic, worker);
}

QELBool PRESPsService_enableAllLocalEndpointsInGroupWithCursor(PRESPsService *self, int32_t groupKind,
                                                               uint32_t groupObjectId, REDAWorker *worker)
{
    if (groupKind != PRES_PS_SERVICE_GROUP_KIND_READER && groupKind != PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        return QEL_TRUE;
    }
    const int32_t table =
        groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const int32_t groupTable = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? PRES_PS_SERVICE_TABLE_WRITER_GROUP
                                                                              : PRES_PS_SERVICE_TABLE_READER_GROUP;
    REDACursor *groups = PRESPsService_startCursorI(self, groupTable, PRES_PS_SERVICE_ENABLE_GROUP_CURSOR, worker);
    if (groups == nullptr) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const uint32_t first[2] = {groupObjectId, 0};
    QELBool ok = QEL_TRUE;
    if (REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first)) {
        do {
            const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
            if (key == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
                ok = QEL_FALSE;
                continue;
            }
            if (key[0] != groupObjectId) {
                break;
            }
            /*
             * An endpoint whose topic is not enabled yet cannot be enabled: it waits, as it would for its own enable,
             * and the group's enabling is not a failure for it.
             */
            if (psGroupEndpointTopicWaits(self, cursor, worker)) {
                continue;
            }
            if (!PRESPsService_enableLocalEndpointOnCursorsI(self, groupKind, groups, cursor, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enable endpoint");
                ok = QEL_FALSE;
            }
        } while (REDACursor_gotoNext(cursor));
    }
    REDACursor_finish(groups);
    REDACursor_finish(cursor);
    return ok;
}

QELBool PRESPsService_enableGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group, REDAWorker *worker)
{
    psGroupSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    const int32_t groupKind = psGroupClassify(group->objectId & 0xFFu);
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    } else {
        const int32_t table = psGroupTable(groupKind);
        REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
        if (cursor != nullptr) {
            if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[table]);
            } else if (!PRESPsService_enableGroupWithCursor(self, groupKind, cursor, worker)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "enableGroupWithCursor");
            } else {
                ok = QEL_TRUE;
            }
            REDACursor_finish(cursor);
        }
    }
    PRESPsService_leaveTableEAI(self, worker);
    return ok;
}

QELBool PRESPsService_destroyGroupWithCursor(PRESPsService *self, int32_t *status, int32_t groupKind,
                                             REDACursor *cursor, PRESPsGroupEntity *group, REDAWorker *worker)
{
    const char *tableName = PRESPsService_g_tableNames[psGroupTable(groupKind)];
    void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, tableName);
        return QEL_FALSE;
    }
    PsGroupView view = psGroupView(groupKind, area);
    PRESPsGroupEntity *entity = *view.entity != nullptr ? *view.entity : group;
    /* Refused before anything changes: the group stays as it was. */
    if (entity == nullptr || entity->state == 3) {
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, tableName);
        return QEL_FALSE;
    }
    if (*view.endpointCount > 0) {
        REDACursor_finishReadWriteArea(cursor);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "no local endpoint in group");
        psGroupSetStatus(status, PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET);
        return QEL_FALSE;
    }
    PRESStatusCondition_finalize(&entity->statusCondition, worker);
    if (groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        const QELNtpTime tenSeconds = {10, 0};
        const struct {
            PRESEventThread PRESPsGroupEntity::*thread;
            const char *name;
        } threads[] = {{&PRESPsGroupEntity::batchThread, "batch event thread"},
                       {&PRESPsGroupEntity::topicQueryThread, "topic-query-dispatch event thread"}};
        for (const auto &t : threads) {
            if (!PRESPsService_releaseWriterGroupEventThread(cursor, &area, &(entity->*t.thread), &tenSeconds)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, t.name);
            }
            if (area == nullptr) {
                return QEL_FALSE;
            }
        }
        view = psGroupView(groupKind, area);
    }
    *view.listener = nullptr;
    *view.listenerMask = 0x1EEFFFu;
    if (groupKind != PRES_PS_SERVICE_GROUP_KIND_WRITER) {
        /* Under GROUP access the first reader's queue made the list the subscriber's readers share. */
        PRESPsReaderGroup *subscriber = (PRESPsReaderGroup *)area;
        PRESReaderQueueVirtualWriterList_delete((PRESReaderQueueVirtualWriterList *)subscriber->virtualWriterList);
        subscriber->virtualWriterList = nullptr;
        subscriber->groupEntity.virtualWriterList = nullptr;
        /* After its readers' queues, which kept their state on its connections. */
        PRESOdbcDatabaseConnectionGroup_delete((PRESOdbcDatabaseConnectionGroup *)subscriber->odbcConnectionGroup);
        subscriber->odbcConnectionGroup = nullptr;
    }
    const REDAWeakReference partition = *view.partition;
    *view.partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    const uint32_t kind = entity->objectId & 0xFFu;
    entity->state = 3;
    REDACursor_finishReadWriteArea(cursor);
    if (!REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_REMOVE_RECORD_s, tableName);
        return QEL_FALSE;
    }
    if (PRESPsQosTable_holdsPartition(&partition) && !PRESPsQosTable_removePartition(self, &partition, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "removePartition");
    }
    if (PRESPsService_isCountedKindI(kind)) {
        --*(groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? &self->writerGroupCount : &self->readerGroupCount);
    }
    return QEL_TRUE;
}

QELBool PRESPsService_releaseWriterGroupEventThread(REDACursor *cursor, void **area, PRESEventThread *thread,
                                                    const QELNtpTime *timeout)
{
    if (thread->generator == nullptr) {
        return QEL_TRUE;
    }
    if (!PRESEventThread_shutdown(thread, cursor->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "shutdown event thread");
        return QEL_FALSE;
    }
    PRESPsGroupEntity *entity = psGroupView(PRES_PS_SERVICE_GROUP_KIND_WRITER, *area).groupEntity;
    const int32_t state = entity->state;
    entity->state = 3;
    REDACursor_finishReadWriteArea(cursor);
    const QELBool stopped = PRESEventThread_waitForShutdown(thread, timeout);
    *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (*area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "group");
        return QEL_FALSE;
    }
    entity->state = state;
    if (!stopped) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "wait for shutdown");
        return QEL_FALSE;
    }
    if (!PRESEventThread_finalize(thread, cursor->worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "event thread");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_destroyGroup(PRESPsService *self, int32_t *status, PRESPsGroupEntity *group, REDAWorker *worker)
{
    psGroupSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    const int32_t groupKind = group != nullptr ? psGroupClassify(group->objectId & 0xFFu) : 0;
    if (groupKind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    const int32_t table = psGroupTable(groupKind);
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, PRESPsService_g_tableNames[table]);
    } else if (!PRESPsService_destroyGroupWithCursor(self, status, groupKind, cursor, group, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "group");
    } else {
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

bool PRESPsService_namesEqualI(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr) {
        return a == b || (a != nullptr ? a[0] == '\0' : b[0] == '\0');
    }
    return strncmp(a, b, PRES_PS_SERVICE_NAME_BUFFER_SIZE - 1) == 0;
}
