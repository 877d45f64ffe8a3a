#include <stddef.h>
#include <string.h>

#include "osapi/Osapi.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * The participant calls every slot with the service's operation table and groups or endpoints by their heads; a
 * service is its table, a group entity and an endpoint entity begin with their heads. These adapt the slots to the
 * service's own operations where the two differ only in those types.
 */
namespace {

PRESPsService *psOperationsService(PRESService *self)
{
    return (PRESPsService *)self;
}

PRESGroup *psOperationsCreateGroup(PRESService *self, int32_t *status, int32_t *, const void *arguments,
                                   REDAWorker *worker)
{
    const PRESPsServiceGroupArguments *a = (const PRESPsServiceGroupArguments *)arguments;
    if (a == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
        return nullptr;
    }
    PRESPsGroupEntity *group = PRESPsService_createGroup(psOperationsService(self), status, 0, a->kind, a->property,
                                                         a->listener, a->listenerMask, a->exclusiveArea, worker);
    return group != nullptr ? &group->head : nullptr;
}

QELBool psOperationsDestroyGroup(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker)
{
    return PRESPsService_destroyGroup(psOperationsService(self), status, (PRESPsGroupEntity *)group, worker);
}

QELBool psOperationsEnableGroup(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker)
{
    return PRESPsService_enableGroup(psOperationsService(self), status, (PRESPsGroupEntity *)group, worker);
}

QELBool psOperationsEnable(PRESService *self, int32_t *status, REDAWorker *worker)
{
    return PRESPsService_enable(psOperationsService(self), status, worker);
}

QELBool psOperationsEnableAllGroups(PRESService *self, REDAWorker *worker)
{
    return PRESPsService_enableAllGroups(psOperationsService(self), nullptr, worker);
}

QELBool psOperationsDestroyAllEntities(PRESService *self, int32_t *status, REDAWorker *worker)
{
    return PRESPsService_destroyAllEntities(psOperationsService(self), status, worker);
}

void psOperationsDelete(PRESService *self, REDAWorker *worker)
{
    PRESPsService_delete(psOperationsService(self), worker);
}

QELBool psOperationsShutdown(PRESService *self, int32_t *status, REDAWorker *worker)
{
    return PRESPsService_shutdown(psOperationsService(self), status, worker);
}

PRESLocalEndpoint *psOperationsLookupEndpointFromGroup(PRESService *self, PRESGroup *group, const char *topicName,
                                                       REDAWorker *worker)
{
    PRESPsEndpointEntity *found =
        PRESPsService_lookupEndpointFromGroup(psOperationsService(self), (PRESPsGroupEntity *)group, topicName, worker);
    return found != nullptr ? &found->head : nullptr;
}

PRESLocalEndpoint *psOperationsLookupEndpointByGuidFromGroup(PRESService *self, PRESGroup *group,
                                                             const MIGRtpsGuid *guid, REDAWorker *worker)
{
    PRESPsEndpointEntity *found = PRESPsService_lookupEndpointByGuidFromGroup(psOperationsService(self),
                                                                              (PRESPsGroupEntity *)group, guid, worker);
    return found != nullptr ? &found->head : nullptr;
}

QELBool psOperationsDestroyAllLocalEndpointsInGroup(PRESService *self, int32_t *status, PRESGroup *group,
                                                    REDAWorker *worker)
{
    return PRESPsService_destroyAllLocalEndpointsInGroup(psOperationsService(self), status, (PRESPsGroupEntity *)group,
                                                         worker);
}

/*
 * A builtin channel's write: one write per destination reader (it travels as the sample's related reader), or one
 * to the given locators through a list the write path reads during the hand-over.
 */
QELBool psOperationsWriteInternal(PRESService *, int32_t *status, PRESLocalEndpoint *writer, const void *sample,
                                  const PRESServiceWriteParams *channel, REDAWorker *worker)
{
    PRESPsWriteParams params;
    memset(&params, 0, sizeof(params));
    params.instanceHandle = (const HUVA_WriterHistory_InstanceHandle *)channel->instanceHandle;
    REDAInlineList *locators = nullptr;
    if (channel->locators != nullptr && channel->locatorCount > 0) {
        locators = PRESPsWriter_getLocatorList(writer, channel->locators, channel->locatorCount, worker);
        if (locators == nullptr) {
            return QEL_FALSE;
        }
        params.destinationList = locators;
    }
    QELBool ok = QEL_TRUE;
    if (channel->destinations == nullptr || channel->destinationCount <= 0) {
        ok = PRESPsWriter_writeInternal(writer, status, -1, nullptr, nullptr, sample, &params, worker);
    }
    for (int32_t i = 0; ok && channel->destinations != nullptr && i < channel->destinationCount; ++i) {
        params.guids[0] = channel->destinations[i];
        ok = PRESPsWriter_writeInternal(writer, status, -1, nullptr, nullptr, sample, &params, worker);
    }
    PRESPsWriter_returnLocatorList(writer, locators, worker);
    return ok;
}

} // namespace

void PRESPsService_fillOperationsI(PRESPsService *self)
{
    PRESService &table = self->table;
    table.createGroup = psOperationsCreateGroup;
    table.destroyGroup = psOperationsDestroyGroup;
    table.hasGroup = PRESPsService_hasGroup;
    table.createLocalEndpoint = PRESPsService_createLocalEndpoint;
    table.destroyLocalEndpoint = PRESPsService_destroyLocalEndpoint;
    table.assertRemoteEndpoint = PRESPsService_assertRemoteEndpointAndPostLinkEvent;
    table.removeRemoteEndpoint = PRESPsService_removeRemoteEndpoint;
    table.removeRemoteEndpointsByTopic = PRESPsService_removeRemoteEndpointsByTopic;
    table.removeMatchingRemoteEndpoints = PRESPsService_removeMatchingRemoteEndpoints;
    table.unregisterRemoteEndpoint = PRESPsService_acceptWithoutAction;
    table.reserved10 = QELOsapi_returnTrue;
    table.notifyOfTopicDataChange = PRESPsService_notifyOfTopicDataChange;
    table.setLocalEndpointConfigListener = PRESPsService_setLocalEndpointConfigListener;
    table.getLocalEndpointConfigListener = PRESPsService_getLocalEndpointConfigListener;
    table.setRemoteEndpointConfigListener = PRESPsService_setRemoteEndpointConfigListener;
    table.getRemoteEndpointConfigListener = PRESPsService_getRemoteEndpointConfigListener;
    table.getBuiltinChannelListener = PRESPsService_getBuiltinChannelListener;
    table.getBuiltinChannelForwarder = PRESPsService_getBuiltinChannelForwarder;
    table.writeInternal = psOperationsWriteInternal;
    table.visitLocalEndpoints = PRESPsService_visitLocalEndpoints;
    table.followRemoteParticipantLocators = PRESPsService_followRemoteParticipantLocators;
    table.notifyOfContentFilterPolicyChange = PRESPsService_notifyOfContentFilterPolicyChange;
    table.lookupEntity = PRESPsService_lookupEntity;
    table.dispatchBuiltinChannelSample = PRESPsService_dispatchBuiltinChannelSample;
    table.enableGroup = psOperationsEnableGroup;
    table.enableLocalEndpoint = PRESPsService_enableLocalEndpoint;
    table.setServiceListener = PRESPsService_setServiceListener;
    table.getServiceListener = PRESPsService_getServiceListener;
    table.enable = psOperationsEnable;
    table.enableAllGroups = psOperationsEnableAllGroups;
    table.destroyAllEntities = psOperationsDestroyAllEntities;
    table.deleteService = psOperationsDelete;
    table.shutdown = psOperationsShutdown;
    table.setLocalEndpointProperty = PRESPsService_setLocalEndpointProperty;
    table.getLocalEndpointProperty = PRESPsService_getLocalEndpointProperty;
    table.setLocalEndpointListener = PRESPsService_setLocalEndpointListener;
    table.getLocalEndpointListener = PRESPsService_getLocalEndpointListener;
    table.setGroupProperty = PRESPsService_setGroupProperty;
    table.getGroupProperty = PRESPsService_getGroupProperty;
    table.setGroupListener = PRESPsService_setGroupListener;
    table.getGroupListener = PRESPsService_getGroupListener;
    table.lookupEndpointFromGroup = psOperationsLookupEndpointFromGroup;
    table.lookupEndpointByGuidFromGroup = psOperationsLookupEndpointByGuidFromGroup;
    table.destroyAllLocalEndpointsInGroup = psOperationsDestroyAllLocalEndpointsInGroup;
    table.cleanup = PRESPsService_cleanup;
    table.finalizeFilteredRemoteReaders = PRESPsService_finalizeFilteredRemoteReader;
    table.removeFilteredTypeWriters = PRESPsService_removeFilteredTypeWriterRecord;
}

/* Whether a reader of the group lends samples, on a reader cursor of the caller's, left anywhere in the group's range. */
static bool psOperationsGroupLendsI(REDACursor *cursor, uint32_t groupObjectId)
{
    const uint32_t first[2] = {groupObjectId, 0};
    for (bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first); more;
         more = REDACursor_gotoNext(cursor)) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr || key[0] != groupObjectId) {
            return false;
        }
        const PRESPsReader *reader = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (reader == nullptr) {
            continue;
        }
        const bool lends = reader->head.entity != nullptr && PRESPsReader_hasOutstandingLoansI(reader);
        REDACursor_finishReadWriteArea(cursor);
        if (lends) {
            return true;
        }
    }
    return false;
}

/* What look finds on a locked reader cursor inside the service's table area; false when either cannot be had. */
template <typename Look>
QELBool psOperationsLookAtReaders(PRESPsService *self, REDAWorker *worker, Look look)
{
    if (!PRESPsService_enterTableEAI(self, worker)) {
        return QEL_FALSE;
    }
    bool found = false;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, PRES_PS_SERVICE_TABLE_READER, 3, worker);
    if (cursor != nullptr) {
        found = look(cursor);
        REDACursor_finish(cursor);
    }
    PRESPsService_leaveTableEAI(self, worker);
    return found ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESPsService_groupLendsSamples(PRESPsService *self, PRESPsGroupEntity *group, REDAWorker *worker)
{
    if (group == nullptr || PRESPsService_getGroupKindI(group->objectId) != PRES_PS_SERVICE_GROUP_KIND_READER) {
        return QEL_FALSE;
    }
    return psOperationsLookAtReaders(
        self, worker, [group](REDACursor *cursor) { return psOperationsGroupLendsI(cursor, group->objectId); });
}

QELBool PRESPsService_readerLendsSamples(PRESPsService *self, PRESLocalEndpoint *endpoint, REDAWorker *worker)
{
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)endpoint;
    if (entity == nullptr ||
        PRESPsService_getEndpointKindI(entity->guid.objectId) != PRES_PS_SERVICE_GROUP_KIND_READER) {
        return QEL_FALSE;
    }
    return psOperationsLookAtReaders(self, worker, [entity](REDACursor *cursor) {
        if (!REDACursor_gotoWeakReference(cursor, nullptr, &entity->self)) {
            return false;
        }
        const PRESPsReader *reader = (const PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (reader == nullptr) {
            return false;
        }
        const bool lends = reader->head.entity != nullptr && PRESPsReader_hasOutstandingLoansI(reader);
        REDACursor_finishReadWriteArea(cursor);
        return lends;
    });
}

QELBool PRESPsService_destroyAllLocalEndpointsInGroupWithCursor(PRESPsService *self, int32_t *status, int32_t groupKind,
                                                                PRESPsGroupEntity *group, REDAWorker *worker)
{
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_ERROR;
    }
    const bool writers = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER;
    const size_t offset = writers ? offsetof(PRESPsWriterGroup, groupEntity) : offsetof(PRESPsReaderGroup, groupEntity);
    void *groupArea = (char *)group - offset;
    const int32_t table = writers ? PRES_PS_SERVICE_TABLE_WRITER : PRES_PS_SERVICE_TABLE_READER;
    REDACursor *cursor = PRESPsService_startLockedCursorI(self, table, 3, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    /* A group's endpoints are the key range {group, 0} upward while the first word is the group's. */
    QELBool ok = QEL_TRUE;
    const uint32_t first[2] = {group->objectId, 0};
    bool more = REDACursor_gotoKeyLargerOrEqual(cursor, nullptr, first);
    while (more) {
        const uint32_t *key = (const uint32_t *)REDACursor_getKey(cursor);
        if (key == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, PRESPsService_g_tableNames[table]);
            ok = QEL_FALSE;
            break;
        }
        if (key[0] != group->objectId) {
            break;
        }
        int32_t reason = PRES_PS_SERVICE_RETCODE_ERROR;
        /*
         * A reader's conditions and TopicQueries go with it here; destroying the reader alone refuses them. An endpoint
         * another thread is destroying meanwhile is passed by: that thread finishes it.
         */
        const char *failed = nullptr;
        if (!writers && !PRESPsReader_destroyAllConditionsWithCursor(self, &reason, cursor, worker)) {
            failed = "read conditions";
        } else if (!writers && !PRESPsService_destroyAllTopicQueriesWithCursor(self, &reason, cursor, worker)) {
            failed = "topic queries";
        }
        if (failed != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, failed);
            if (status != nullptr) {
                *status = reason;
            }
            ok = QEL_FALSE;
        } else if (!PRESPsService_destroyLocalEndpointWithCursor(self, &reason, groupKind, groupArea, cursor, worker) &&
                   reason != PRES_PS_SERVICE_RETCODE_ALREADY_DELETED) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_DELETE_s, writers ? "local writer" : "local reader");
            if (status != nullptr) {
                *status = reason;
            }
            ok = QEL_FALSE;
        }
        more = REDACursor_gotoNext(cursor);
    }
    REDACursor_finish(cursor);
    if (ok && status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_OK;
    }
    return ok;
}
