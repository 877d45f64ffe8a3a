#include "reda/Worker.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_WORKER);

REDAWorkerFactory *REDAWorkerFactory_new(int32_t maxObjectsPerWorker)
{
    REDAWorkerFactory *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDAWorkerFactory) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "workerFactory: allocation failure");
        return nullptr;
    }
    self->maxObjectsPerWorker = maxObjectsPerWorker;
    REDAInlineList_init(&self->workers);
    if (maxObjectsPerWorker > 0 &&
        QELOsapiHeap_allocateArray(&self->slots, maxObjectsPerWorker, REDAObjectPerWorker *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "_objectPerWorker: allocation failure");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
        QELOsapiHeap_freeArray(self->slots);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

static void REDAWorker_free(REDAWorker *worker)
{
    QELOsapiHeap_freeArray(worker->objects);
    QELOsapiHeap_freeString(worker->name);
    QELOsapiHeap_freeStructure(worker);
}

REDAWorker *REDAWorkerFactory_createWorker(REDAWorkerFactory *self, const char *name)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    REDAWorker *worker = nullptr;
    if (QELOsapiHeap_allocateStructure(&worker, REDAWorker) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "worker: allocation failure");
    } else if (name != nullptr && QELOsapiHeap_allocateString(&worker->name, strlen(name)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "workerName: allocation failure");
        REDAWorker_free(worker);
        worker = nullptr;
    } else if (self->maxObjectsPerWorker > 0 &&
               QELOsapiHeap_allocateArray(&worker->objects, self->maxObjectsPerWorker, void *) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "_workerSpecificObject: allocation failure");
        REDAWorker_free(worker);
        worker = nullptr;
    } else {
        if (name != nullptr) {
            memcpy(worker->name, name, strlen(name) + 1);
        }
        worker->factory = self;
        REDAInlineList_init(&worker->heldAreas);
        worker->level = 0;
        worker->deferredGiveCount = 0;
        REDAInlineList_addNodeToFrontEA(&self->workers, &worker->node);
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        /* Report failure without leaving a freed worker on the list. */
        if (worker != nullptr) {
            REDAInlineList_removeNodeEA(&worker->node);
            REDAWorker_free(worker);
        }
        return nullptr;
    }
    return worker;
}

/* Destroys one worker's objects and frees it; the factory mutex is held. */
static void REDAWorkerFactory_destroyWorkerLocked(REDAWorkerFactory *self, REDAWorker *worker)
{
    REDAInlineList_removeNodeEA(&worker->node);
    for (int32_t i = 0; worker->objects != nullptr && i < self->maxObjectsPerWorker; ++i) {
        if (worker->objects[i] == nullptr) {
            continue;
        }
        REDAObjectPerWorker *slot = self->slots[i];
        if (slot != nullptr && slot->destroyFunction != nullptr) {
            slot->destroyFunction(worker->objects[i], slot->destroyParameter, worker);
        }
        worker->objects[i] = nullptr;
    }
    REDAWorker_free(worker);
}

void REDAWorkerFactory_destroyWorker(REDAWorkerFactory *self, REDAWorker *worker)
{
    if (worker == nullptr) {
        return;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return;
    }
    REDAWorkerFactory_destroyWorkerLocked(self, worker);
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

void REDAWorkerFactory_delete(REDAWorkerFactory *self)
{
    if (self == nullptr) {
        return;
    }
    /* One attempt per worker: when the mutex cannot be taken the loop ends instead of retrying. */
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&self->workers)) != nullptr) {
        int32_t before = REDAInlineList_getSize(&self->workers);
        REDAWorkerFactory_destroyWorker(self, (REDAWorker *)node);
        if (REDAInlineList_getSize(&self->workers) == before) {
            break;
        }
    }
    QELOsapiHeap_freeArray(self->slots);
    QELOsapiSemaphore_delete(self->mutex);
    QELOsapiHeap_freeStructure(self);
}
