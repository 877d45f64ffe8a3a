#include "reda/Database.h"

#include "osapi/Heap.h"
#include "reda/DatabaseLog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_DATABASE);

REDAExclusiveArea *REDADatabase_createExclusiveArea(REDADatabase *self, int32_t level, REDAWorker *worker)
{
    REDADatabaseEANode *node = nullptr;
    if (QELOsapiHeap_allocateStructure(&node, REDADatabaseEANode) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(REDADatabaseEANode));
        return nullptr;
    }
    node->area = REDAWorkerFactory_createExclusiveArea(self->workerFactory, level);
    if (node->area == nullptr) {
        QELOsapiHeap_freeStructure(node);
        return nullptr;
    }
    REDAExclusiveArea_addRef(node->area);
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, self->databaseArea)) {
        REDAExclusiveArea_release(node->area);
        REDAWorkerFactory_destroyExclusiveArea(self->workerFactory, node->area);
        QELOsapiHeap_freeStructure(node);
        return nullptr;
    }
    REDAInlineList_addNodeToFrontEA(self->areaList, &node->node);
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, self->databaseArea)) {
        /* Still linked: the clean-up destroys it once its count is 0. */
        REDAExclusiveArea_release(node->area);
        return nullptr;
    }
    return node->area;
}

void REDADatabase_releaseExclusiveArea(REDADatabase *, REDAExclusiveArea *area, REDAWorker *worker)
{
    /* Waits until no other worker is inside. The count drops only after this worker has left: once it is 0 the
     * clean-up thread may destroy the area at any moment. */
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, area)) {
        return;
    }
    REDAWorker_leaveExclusiveArea(worker, nullptr, area);
    REDAExclusiveArea_release(area);
}
