#include <stddef.h>
#include <string.h>

#include "pres/common/Sequence.h"
#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceUpperLayer.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* Builtin endpoints that still carry a DDS object: the stateless and the volatile secure message channels. */
const uint32_t kPsCreateAlwaysUserObject[] = {0x000201C3u, 0x000201C4u, 0xFF0202C3u, 0xFF0202C4u};
/* The attribute bits that ask for a crypto handle of the endpoint's own: submessage and payload protection. */
const uint32_t kPsCreateProtectedMask = 0x18u;

void psCreateSetStatus(int32_t *status, int32_t value)
{
    if (status != nullptr) {
        *status = value;
    }
}

bool psCreateHasUserObject(uint32_t objectId)
{
    for (uint32_t always : kPsCreateAlwaysUserObject) {
        if (objectId == always) {
            return true;
        }
    }
    const uint32_t kind = objectId & 0xFFu;
    const bool locatorPing = objectId == 0x00020182u || objectId == 0x00020187u;
    return !((kind & 0x80u) != 0 && ((kind & 0x40u) != 0 || locatorPing));
}

/* An IPv4 address in 224.0.0.0/4 (twelve zero octets first) or any IPv6 multicast address (first octet 0xFF). */
bool psCreateIsMulticast(const unsigned char *address)
{
    if (address[0] == 0xFFu) {
        return true;
    }
    for (int i = 0; i < 12; ++i) {
        if (address[i] != 0) {
            return false;
        }
    }
    return (address[12] & 0xF0u) == 0xE0u;
}

/* What creation differs in by direction. */
struct PsCreateDirection {
    bool writer;
    int32_t groupTable;
    int32_t table;
    int32_t *serviceCount;
    int32_t limit;
    int32_t dataTagPool;
    int32_t userDataPool;
    int32_t propertyPool;
    int32_t namePool;
    int32_t propertyListMax;
    int32_t propertyStringMax;
    int32_t dataTagListMax;
    int32_t dataTagStringMax;
    const PRESUserObjectSettings *userObject;
    size_t recordSize;
};

PsCreateDirection psCreateDirection(PRESPsService *self, bool writer)
{
    if (writer) {
        return {true,
                PRES_PS_SERVICE_TABLE_WRITER_GROUP,
                PRES_PS_SERVICE_TABLE_WRITER,
                &self->localWriterCount,
                self->localWriters.maximal,
                PRES_PS_SERVICE_POOL_WRITER_DATA_TAG,
                PRES_PS_SERVICE_POOL_WRITER_USER_DATA,
                PRES_PS_SERVICE_POOL_WRITER_PROPERTY,
                PRES_PS_SERVICE_POOL_WRITER_PUBLICATION_NAME,
                self->writerPropertyListMaxLength,
                self->writerPropertyStringMaxLength,
                self->writerDataTagListMaxLength,
                self->writerDataTagStringMaxLength,
                &self->dataWriterUserObject,
                sizeof(PRESPsWriter)};
    }
    return {false,
            PRES_PS_SERVICE_TABLE_READER_GROUP,
            PRES_PS_SERVICE_TABLE_READER,
            &self->localReaderCount,
            self->localReaders.maximal,
            PRES_PS_SERVICE_POOL_READER_DATA_TAG,
            PRES_PS_SERVICE_POOL_READER_USER_DATA,
            PRES_PS_SERVICE_POOL_READER_PROPERTY,
            PRES_PS_SERVICE_POOL_READER_SUBSCRIPTION_NAME,
            self->readerPropertyListMaxLength,
            self->readerPropertyStringMaxLength,
            self->readerDataTagListMaxLength,
            self->readerDataTagStringMaxLength,
            &self->dataReaderUserObject,
            sizeof(PRESPsReader)};
}

/* The parts of a property creation reads before the QoS copy, by direction. */
struct PsCreateInput {
    const PRESDataTagQosPolicy *dataTags;
    const PRESSequenceOctet *userData;
    const PRESPropertyQosPolicy *property;
    const PRESEntityNameQosPolicy *names;
    PRESFlowController *flowController;
    const PRESLocatorQosPolicy *multicast;
    bool batching;
};

PsCreateInput psCreateInput(bool writer, const void *property)
{
    if (property == nullptr) {
        return {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false};
    }
    if (writer) {
        const PRESPsWriterQos &q = ((const PRESPsWriterProperty *)property)->qos;
        return {&q.data_tags, &q.user_data,       &q.property, &q.publication_name, q.publish_mode.flowController,
                nullptr,      q.batch.enable != 0};
    }
    const PRESPsReaderQos &q = ((const PRESPsReaderProperty *)property)->qos;
    return {&q.data_tags, &q.user_data, &q.property, &q.subscription_name, nullptr, &q.multicastLocators, false};
}

/* The group record's parts creation reads, by direction. */
struct PsCreateGroup {
    int32_t *endpointCount;
    PRESPsGroupEntity *entity;
    const void *listener;
    uint32_t listenerMask;
    const PRESPresentationQosPolicy *presentation;
    REDAWeakReference *partition;
    int32_t autoenable;
};

/* Both group records name these parts alike. */
template <typename Group>
PsCreateGroup psCreateGroupViewOf(Group *g)
{
    return {&g->endpointCount,
            g->entity,
            g->listener,
            g->listenerMask,
            &g->property.presentation,
            &g->partition,
            g->property.autoenableCreatedEntities};
}

PsCreateGroup psCreateGroupView(bool writer, void *area)
{
    return writer ? psCreateGroupViewOf((PRESPsWriterGroup *)area) : psCreateGroupViewOf((PRESPsReaderGroup *)area);
}

/* A pooled name buffer for a name the property gives, cleared. */
bool psCreateTakeName(PRESPsService *self, int32_t pool, char **name, const char *given, const char *table)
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

/* The record's pooled parts: user data, its property list and its two names (the service's pools of the kind). */
bool psCreateTakeBuffers(PRESPsService *self, const PsCreateDirection &d, const PsCreateInput &in,
                         PRESPsEndpointHead *head, PRESPropertyQosPolicy *list, const char *table)
{
    REDAFastBufferPool *userData = self->pools[d.userDataPool];
    if (in.userData != nullptr && userData != nullptr && head->userData.buffer == nullptr &&
        !PRESSequence_initializeFromPool((PRESSequence *)&head->userData, userData)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, table);
        return false;
    }
    REDAFastBufferPool *properties = self->pools[d.propertyPool];
    if (in.property != nullptr && properties != nullptr && list->entries == nullptr &&
        !PRESPropertyQosPolicy_initializeFromPool(d.propertyListMax, d.propertyStringMax, list, properties)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "property");
        return false;
    }
    const char *name = in.names != nullptr ? in.names->name : nullptr;
    const char *role = in.names != nullptr ? in.names->role_name : nullptr;
    return psCreateTakeName(self, d.namePool, &head->name, name, table) &&
           psCreateTakeName(self, d.namePool, &head->roleName, role, table);
}

/* Everything one creation holds, so that a failure can undo exactly what was done. */
struct PsCreate {
    PRESPsService *self;
    PsCreateDirection d;
    PsCreateInput in;
    const PRESPsServiceLocalEndpointArguments *args;
    PRESPsGroupEntity *group;
    PRESTypePlugin *typePlugin;
    uint32_t objectId;
    REDACursor *groups;
    REDACursor *endpoints;
    void *groupArea;
    bool topicCounted;
    bool flowCounted;
    REDAWorker *worker;
};

/* Undoes the counts taken before the record exists. */
void psCreateUndoCounts(PsCreate &c)
{
    if (c.flowCounted && !PRESFlowController_changeWriterCount(c.in.flowController, -1, c.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "changeWriterCount");
    }
    if (c.topicCounted &&
        !PRESParticipant_changeLocalEndpointCountInLocalTopic(c.self->participant, &c.args->topic, -1, c.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "changeLocalEndpointCountInLocalTopic");
    }
}

/*
 * Steps up to the new record: counts on the topic and the flow controller, the multicast check, the object id, the
 * group record held open, the limit. *status is left for the caller unless the failure has its own reason.
 */
bool psCreatePrepare(PsCreate &c, int32_t *status, REDAWeakReference *typeObject)
{
    PRESPsService *self = c.self;
    if (c.args->topic.manager != nullptr) {
        if (!PRESParticipant_changeLocalEndpointCountInLocalTopic(self->participant, &c.args->topic, 1, c.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "property");
            return false;
        }
        c.topicCounted = true;
        if (!PRESTopic_getTypeObjectWR(&c.args->topic, typeObject, self->participant, c.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "TypeObject from topic");
            return false;
        }
    }
    c.groups = PRESPsService_startCursorI(self, c.d.groupTable, 1, c.worker);
    if (c.groups == nullptr) {
        return false;
    }
    c.endpoints = PRESPsService_startLockedCursorI(self, c.d.table, 2, c.worker);
    if (c.endpoints == nullptr) {
        return false;
    }
    PRESPsService_cleanRemovedRecordsAtLimitI(c.endpoints, c.d.limit, c.worker);
    if (c.d.writer && c.in.flowController != nullptr) {
        if (!PRESFlowController_changeWriterCount(c.in.flowController, 1, c.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "property");
            return false;
        }
        c.flowCounted = true;
    }
    if (!c.d.writer && c.in.multicast != nullptr) {
        for (int32_t i = 0; i < c.in.multicast->count && i < PRES_LOCATOR_LIST_MAX; ++i) {
            if (!psCreateIsMulticast(c.in.multicast->locator[i].address)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "invalid multicast address");
                psCreateSetStatus(status, PRES_PS_SERVICE_RETCODE_ALREADY_DELETED);
                return false;
            }
        }
    }
    if (c.objectId < 0x100u) {
        c.objectId = PRESPsService_getUniqueObjectId(self, (int32_t)c.objectId, c.worker);
        if (c.objectId == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                    c.d.writer ? "unique DataWriter object ID" : "unique DataReader object ID");
            return false;
        }
    }
    const char *groupTable = PRESPsService_g_tableNames[c.d.groupTable];
    if (!REDACursor_gotoWeakReference(c.groups, nullptr, &c.group->self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, groupTable);
        return false;
    }
    if (REDACursor_getRecordExclusiveArea(c.groups) == nullptr ||
        (c.groupArea = REDACursor_modifyReadWriteArea(c.groups, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, groupTable);
        return false;
    }
    if (PRESPsService_isCountedKindI(c.objectId) && c.d.limit >= 0 && *c.d.serviceCount >= c.d.limit) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_EXCEED_MAXIMUM_COUNT_sd, PRESPsService_g_tableNames[c.d.table],
                c.d.limit);
        return false;
    }
    return true;
}

/* The read-only area: versions of the participant, data tags in a buffer of the service's pool. */
bool psCreateReadOnly(PsCreate &c, PRESPsServiceEndpointRO *ro)
{
    PRESPsService *self = c.self;
    memset(ro, 0, sizeof(*ro));
    ro->protocolVersion = 0x0203;
    ro->productVersion.minor = 0x30;
    REDAFastBufferPool *tags = self->pools[c.d.dataTagPool];
    if (c.in.dataTags != nullptr && c.in.dataTags->length > 0 &&
        (tags == nullptr ||
         !PRESPropertyQosPolicy_initializeFromPool(c.d.dataTagListMax, c.d.dataTagStringMax, &ro->dataTags, tags))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_BUFFER_FOR_s, "data tag");
        return false;
    }
    PRESPsServiceEndpointVersions versions;
    PRESPsServiceEndpointVersions_fromParticipant(&versions, self->participant);
    const QELBool copied = c.d.writer ? PRESPsServiceWriterRO_copyFromProperty(
                                            ro, (const PRESPsWriterProperty *)c.args->property, &versions, QEL_FALSE)
                                      : PRESPsServiceReaderRO_copyFromProperty(
                                            ro, (const PRESPsReaderProperty *)c.args->property, &versions, QEL_FALSE);
    if (!copied) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, c.d.writer ? "copyToWriterRO" : "copyToReaderRO");
        /* No record will own the data-tag buffer. */
        PRESPsService_returnListI(self, c.d.dataTagPool, &ro->dataTags);
        return false;
    }
    return true;
}

/* The entity header and what the record takes from the group before its QoS. */
PRESPsEndpointEntity *psCreateFillEntity(PsCreate &c, void *area, const PsCreateGroup &g, const REDAWeakReference &self,
                                         const REDAWeakReference &typeObject, REDAExclusiveArea *recordArea)
{
    PRESPsService *service = c.self;
    memset(area, 0, c.d.recordSize);
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)area;
    PRESPsEndpointEntity *entity =
        c.d.writer ? &((PRESPsWriter *)area)->endpointEntity : &((PRESPsReader *)area)->endpointEntity;
    entity->head.service = &service->table;
    entity->state = 0;
    PRESParticipant_getGuid(service->participant, &entity->guid);
    entity->guid.objectId = c.objectId;
    PRESStatusCondition_initialize(&entity->statusCondition, recordArea, c.worker);
    entity->group = g.entity;
    entity->topic = c.args->topic;
    entity->self = self;
    head->entity = entity;
    head->listener = c.args->listener;
    head->listenerMask = c.args->listenerMask;
    head->groupListener = g.listener;
    head->groupListenerMask = g.listenerMask;
    head->typeObject = typeObject;
    head->typePlugin = c.typePlugin;
    head->partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    if (c.d.writer) {
        /* Set before the QoS copy so that a failed creation gives the controller's count back with the record. */
        ((PRESPsWriter *)area)->qos.publish_mode.flowController = c.in.flowController;
        c.flowCounted = false;
    }
    const PRESUserObjectSettings &user = *c.d.userObject;
    if (user.size > 0 && psCreateHasUserObject(c.objectId)) {
        const size_t alignment = user.alignment > 1 ? (size_t)user.alignment : 1;
        entity->ddsObject = (char *)area + (c.d.recordSize + alignment - 1) / alignment * alignment;
    }
    return entity;
}

/* The virtual GUID a GROUP-scoped publisher gives a writer that batches or asks for turbo mode; null otherwise. */
const MIGRtpsGuid *psCreateGroupVirtualGuid(const PsCreate &c, const PsCreateGroup &g, MIGRtpsGuid *guid)
{
    if (!c.d.writer || g.presentation->access_scope != 2) {
        return nullptr;
    }
    QELBool turbo = QEL_FALSE;
    if ((c.objectId & 0x80u) == 0 && c.in.property != nullptr &&
        !PRESPropertyQosPolicy_getBooleanValue(c.in.property, &turbo, "dds.data_writer.enable_turbo_mode")) {
        turbo = QEL_FALSE;
    }
    if (!c.in.batching && !turbo) {
        return nullptr;
    }
    static_assert(sizeof(*guid) == sizeof(g.entity->virtualGuid), "a virtual GUID is sixteen octets");
    memcpy(guid, g.entity->virtualGuid, sizeof(*guid));
    return guid;
}

/*
 * The endpoint keeps the attribute words the DDS layer obtained for it. One
 * whose submessages or payloads are protected gets its own crypto handle,
 * except the two volatile secure channel endpoints, which use the
 * participant's key material.
 */
bool psCreateRegisterSecurity(const PsCreate &c, PRESPsEndpointEntity *entity)
{
    if (c.args->property == nullptr || entity == nullptr) {
        return true;
    }
    const PRESEndpointSecurityInfo &info = c.d.writer
                                               ? ((const PRESPsWriterProperty *)c.args->property)->securityAttributes
                                               : ((const PRESPsReaderProperty *)c.args->property)->securityAttributes;
    entity->security.attributes = info.securityAttributes;
    entity->security.pluginAttributes = info.pluginSecurityAttributes;
    PRESSecurityPluginInterface plugins;
    PRESParticipant_getSecurityPlugins(c.self->participant, &plugins);
    const uint32_t channelId =
        c.d.writer ? PRES_PS_SERVICE_VOLATILE_SECURE_WRITER_ID : PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID;
    if (!PRESSecurityPluginInterface_isEnabled(&plugins) || (info.securityAttributes & kPsCreateProtectedMask) == 0 ||
        c.objectId == channelId) {
        return true;
    }
    PRESEndpointSecurityAttributes attributes = {info.securityAttributes, info.pluginSecurityAttributes, nullptr};
    auto registerLocal = c.d.writer ? plugins.plugin->registerLocalDataWriter : plugins.plugin->registerLocalDataReader;
    entity->security.handle = registerLocal == nullptr ? nullptr
                                                       : registerLocal(c.self->participant, plugins.localCryptoHandle,
                                                                       c.in.property, &attributes);
    if (entity->security.handle == nullptr) {
        const MIGRtpsGuidPrefix &prefix = c.self->participant->guid.prefix;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_SECURITY_FUNCTION_xxxxs, prefix.hostId, prefix.appId,
                prefix.instanceId, c.objectId, c.d.writer ? "register local datawriter" : "register local datareader");
        return false;
    }
    return true;
}

/* Steps after the record exists; false leaves the record for the caller to destroy. */
bool psCreateFill(PsCreate &c, int32_t *status, void *area, const PsCreateGroup &g)
{
    PRESPsService *self = c.self;
    PRESPsEndpointHead *head = (PRESPsEndpointHead *)area;
    const char *table = PRESPsService_g_tableNames[c.d.table];
    ++*g.endpointCount;
    if (PRESPsService_isCountedKindI(c.objectId)) {
        ++*c.d.serviceCount;
    }
    if (PRESPsQosTable_holdsPartition(g.partition)) {
        if (!PRESPsQosTable_incrementPartitionReferenceCount(self, g.partition, c.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "incrementPartitionReferenceCount");
            return false;
        }
        /* Held by the record from here, so that its destruction gives the reference back. */
        head->partition = *g.partition;
    }
    PRESPropertyQosPolicy *list =
        c.d.writer ? &((PRESPsWriter *)area)->property : &((PRESPsReader *)area)->qos.property;
    if (c.d.writer && !PRESFilterStatus_initialize(&((PRESPsWriter *)area)->filterStatus, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "Could not initialize _filterStatus to NULL values");
        return false;
    }
    if (!psCreateTakeBuffers(self, c.d, c.in, head, list, table)) {
        return false;
    }
    MIGRtpsGuid groupGuid;
    const MIGRtpsGuid *virtualGuid = psCreateGroupVirtualGuid(c, g, &groupGuid);
    QELBool copied;
    if (c.d.writer) {
        copied = PRESPsServiceWriterRW_copyFromProperty(status, (PRESPsWriter *)area, self,
                                                        (const PRESPsWriterProperty *)c.args->property, g.presentation,
                                                        g.partition, virtualGuid, QEL_FALSE, c.worker);
    } else {
        copied = PRESPsServiceReaderRW_copyFromProperty(status, (PRESPsReader *)area, self,
                                                        (const PRESPsReaderProperty *)c.args->property, g.presentation,
                                                        g.partition, QEL_FALSE);
    }
    if (!copied) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, c.d.writer ? "copyToWriterRW" : "copyToReaderRW");
        return false;
    }
    if (c.d.writer) {
        ((PRESPsWriter *)area)->coherentSetAtCreation = ((PRESPsWriterGroup *)c.groupArea)->coherentSet != 0;
    } else {
        ((PRESPsReader *)area)->odbcConnectionGroup = ((PRESPsReaderGroup *)c.groupArea)->odbcConnectionGroup;
    }
    if (!psCreateRegisterSecurity(c, head->entity)) {
        return false;
    }
    if (c.args->autoenable != nullptr) {
        *c.args->autoenable = g.autoenable;
    }
    return true;
}

/* Asserts and fills the record; on a failure after the assertion the record is destroyed again. */
PRESPsEndpointEntity *psCreateRecord(PsCreate &c, int32_t *status, const REDAWeakReference &typeObject)
{
    PRESPsService *self = c.self;
    const char *table = PRESPsService_g_tableNames[c.d.table];
    PRESPsServiceEndpointRO ro;
    if (!psCreateReadOnly(c, &ro)) {
        return nullptr;
    }
    const uint32_t key[2] = {c.group->objectId, c.objectId};
    REDAExclusiveArea *recordArea = REDACursor_getRecordExclusiveArea(c.groups);
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    QELBool existed = QEL_FALSE;
    void *area =
        REDACursor_assertAndModifyReadWriteArea(c.endpoints, nullptr, &existed, &reference, key, &ro, recordArea);
    if (area == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s, table);
        if (area != nullptr) {
            REDACursor_finishReadWriteArea(c.endpoints);
        }
        /* The table kept its own copy, or none: the buffer taken for this one goes back. */
        PRESPsService_returnListI(self, c.d.dataTagPool, &ro.dataTags);
        return nullptr;
    }
    const PsCreateGroup g = psCreateGroupView(c.d.writer, c.groupArea);
    PRESPsEndpointEntity *entity = psCreateFillEntity(c, area, g, reference, typeObject, recordArea);
    /* From here the record owns the topic's count: its destruction takes it back. */
    c.topicCounted = false;
    const bool filled = psCreateFill(c, status, area, g);
    REDACursor_finishReadWriteArea(c.endpoints);
    if (filled) {
        return entity;
    }
    int32_t ignored = 0;
    if (!PRESPsService_destroyLocalEndpointWithCursor(
            self, &ignored, c.d.writer ? PRES_PS_SERVICE_GROUP_KIND_WRITER : PRES_PS_SERVICE_GROUP_KIND_READER,
            c.groupArea, c.endpoints, c.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, "local endpoint");
    }
    return nullptr;
}

} // namespace

PRESLocalEndpoint *PRESPsService_createLocalEndpoint(PRESService *service, int32_t *status, int32_t objectId,
                                                     PRESGroup *group, const void *, void *typePlugin,
                                                     const void *arguments, REDAWorker *worker)
{
    PRESPsService *self = (PRESPsService *)service;
    psCreateSetStatus(status, PRES_PS_SERVICE_RETCODE_ERROR);
    const PRESPsServiceLocalEndpointArguments *args = (const PRESPsServiceLocalEndpointArguments *)arguments;
    const int32_t kind = PRESPsService_getEndpointKindI((uint32_t)objectId);
    if (args == nullptr || group == nullptr || kind == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    const bool writer = kind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    PsCreate c = {self,
                  psCreateDirection(self, writer),
                  psCreateInput(writer, args->property),
                  args,
                  (PRESPsGroupEntity *)group,
                  (PRESTypePlugin *)typePlugin,
                  (uint32_t)objectId,
                  nullptr,
                  nullptr,
                  nullptr,
                  false,
                  false,
                  worker};
    REDAWeakReference typeObject = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsEndpointEntity *entity = nullptr;
    if (psCreatePrepare(c, status, &typeObject)) {
        entity = psCreateRecord(c, status, typeObject);
    }
    if (entity == nullptr) {
        psCreateUndoCounts(c);
    }
    if (c.groupArea != nullptr) {
        REDACursor_finishReadWriteArea(c.groups);
    }
    if (c.endpoints != nullptr) {
        REDACursor_finish(c.endpoints);
    }
    if (c.groups != nullptr) {
        REDACursor_finish(c.groups);
    }
    if (entity == nullptr) {
        return nullptr;
    }
    psCreateSetStatus(status, PRES_PS_SERVICE_RETCODE_OK);
    return &entity->head;
}
