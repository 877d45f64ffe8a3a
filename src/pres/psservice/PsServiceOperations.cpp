#include <stddef.h>

#include "pres/psservice/PsServiceGroup.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

QELBool psOperationsDestroyGroup(PRESService *self, int32_t *status, PRESGroup *group, REDAWorker *worker)
{
    /* A group's entity begins with the group head the participant routes by. */
    return PRESPsService_destroyGroup((PRESPsService *)self, status, (PRESPsGroupEntity *)group, worker);
}

QELBool psOperationsEnableAllGroups(PRESService *self, REDAWorker *worker)
{
    return PRESPsService_enableAllGroups((PRESPsService *)self, nullptr, worker);
}

} // namespace

void PRESPsService_fillOperationsI(PRESPsService *self)
{
    PRESService &table = self->table;
    table.destroyGroup = psOperationsDestroyGroup;
    table.createLocalEndpoint = PRESPsService_createLocalEndpoint;
    table.destroyLocalEndpoint = PRESPsService_destroyLocalEndpoint;
    table.assertRemoteEndpoint = PRESPsService_assertRemoteEndpointAndPostLinkEvent;
    table.removeRemoteEndpoint = PRESPsService_removeRemoteEndpoint;
    table.removeMatchingRemoteEndpoints = PRESPsService_removeMatchingRemoteEndpoints;
    table.dispatchBuiltinChannelSample = PRESPsService_dispatchBuiltinChannelSample;
    table.finalizeFilteredRemoteReaders = PRESPsService_finalizeFilteredRemoteReader;
    table.removeFilteredTypeWriters = PRESPsService_removeFilteredTypeWriterRecord;
    table.unregisterRemoteEndpoint = PRESPsService_acceptWithoutAction;
    table.setLocalEndpointConfigListener = PRESPsService_setLocalEndpointConfigListener;
    table.setRemoteEndpointConfigListener = PRESPsService_setRemoteEndpointConfigListener;
    table.enableAllGroups = psOperationsEnableAllGroups;
    table.cleanup = PRESPsService_cleanup;
    table.hasGroup = PRESPsService_hasGroup;
    table.lookupEntity = PRESPsService_lookupEntity;
}

QELBool PRESPsService_destroyAllLocalEndpointsInGroupWithCursor(PRESPsService *, int32_t *status, int32_t groupKind,
                                                                PRESPsGroupEntity *group, REDAWorker *)
{
    /* The endpoint operations destroy endpoints; until they exist only an empty group has nothing to do. */
    const size_t offset = groupKind == PRES_PS_SERVICE_GROUP_KIND_WRITER ? offsetof(PRESPsWriterGroup, groupEntity)
                                                                         : offsetof(PRESPsReaderGroup, groupEntity);
    const int32_t *endpointCount = (const int32_t *)((const char *)group - offset);
    if (*endpointCount == 0) {
        if (status != nullptr) {
            *status = PRES_PS_SERVICE_RETCODE_OK;
        }
        return QEL_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_PRECONDITION);
    if (status != nullptr) {
        *status = PRES_PS_SERVICE_RETCODE_PRECONDITION_NOT_MET;
    }
    return QEL_FALSE;
}
