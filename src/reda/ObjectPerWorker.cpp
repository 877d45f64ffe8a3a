#include "reda/Worker.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_WORKER);

REDAObjectPerWorker *REDAWorkerFactory_createObjectPerWorker(REDAWorkerFactory *self, const char *name,
                                                             REDAObjectPerWorkerCreateFunction createFunction,
                                                             void *createParameter,
                                                             REDAObjectPerWorkerDestroyFunction destroyFunction,
                                                             void *destroyParameter)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    REDAObjectPerWorker *slot = nullptr;
    int32_t index = 0;
    while (index < self->maxObjectsPerWorker && self->slots[index] != nullptr) {
        ++index;
    }
    if (index >= self->maxObjectsPerWorker) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                "objectPerWorker: worker factory's max. storage count reached (you may need to "
                "increase resource_limits.max_objects_per_thread value)");
    } else if (QELOsapiHeap_allocateStructure(&slot, REDAObjectPerWorker) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "objectPerWorker: allocation failure");
    } else {
        slot->name = name;
        slot->index = index;
        slot->factory = self;
        slot->createFunction = createFunction;
        slot->createParameter = createParameter;
        slot->destroyFunction = destroyFunction;
        slot->destroyParameter = destroyParameter;
        self->slots[index] = slot;
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return slot;
}

void REDAWorkerFactory_destroyObjectPerWorker(REDAWorkerFactory *self, REDAObjectPerWorker *slot, REDAWorker *worker)
{
    if (slot == nullptr) {
        return;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return;
    }
    const int32_t index = slot->index;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->workers); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        REDAWorker *owner = (REDAWorker *)node;
        if (owner->objects == nullptr || owner->objects[index] == nullptr) {
            continue;
        }
        if (slot->destroyFunction != nullptr) {
            slot->destroyFunction(owner->objects[index], slot->destroyParameter, worker);
        }
        owner->objects[index] = nullptr;
    }
    self->slots[index] = nullptr;
    QELOsapiHeap_freeStructure(slot);
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

/*
 * Only the worker's own factory's slots index its objects: a slot of another
 * factory shares index numbers with unrelated objects of this worker.
 */
static bool REDAWorker_ownsSlot(const REDAWorker *self, const REDAObjectPerWorker *slot)
{
    return self->objects != nullptr && slot->index >= 0 && slot->index < self->factory->maxObjectsPerWorker &&
           self->factory->slots[slot->index] == slot;
}

void *REDAWorker_assertObjectSlow(REDAWorker *self, const REDAObjectPerWorker *slot)
{
    if (!REDAWorker_ownsSlot(self, slot)) {
        return nullptr;
    }
    void **entry = &self->objects[slot->index];
    if (*entry == nullptr && slot->createFunction != nullptr) {
        *entry = slot->createFunction(slot->createParameter, self);
    }
    return *entry;
}

void *REDAWorker_findObjectSlow(const REDAWorker *self, const REDAObjectPerWorker *slot)
{
    if (!REDAWorker_ownsSlot(self, slot)) {
        return nullptr;
    }
    return self->objects[slot->index];
}
