#include "event/EventLog.h"
#include "event/PassiveGenerator.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_PASSIVE_GENERATOR);

QELEventPassiveGenerator *QELEventPassiveGenerator_new(QELClock *clock,
                                                       const REDAFastBufferPoolGrowthProperty *poolGrowth)
{
    static const REDAFastBufferPoolGrowthProperty DEFAULT_GROWTH = {100, -1, -1};
    if (clock == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION);
        return nullptr;
    }
    QELEventPassiveGenerator *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELEventPassiveGenerator) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventPassiveGenerator));
        return nullptr;
    }
    self->eventPoolGrowth = (poolGrowth != nullptr) ? *poolGrowth : DEFAULT_GROWTH;
    REDAInlineList_init(&self->waitingList);
    REDAInlineList_init(&self->firingList);
    self->eventPool = QELEventGenerator_newEventPool(&self->eventPoolGrowth);
    if (self->eventPool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "fastBufferPool");
        QELEventPassiveGenerator_delete(self);
        return nullptr;
    }
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "mutex");
        QELEventPassiveGenerator_delete(self);
        return nullptr;
    }
    self->clock = clock;
    self->parent.postEvent = QELEventPassiveGenerator_postEvent;
    return self;
}

void QELEventPassiveGenerator_delete(QELEventPassiveGenerator *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    QELEventGenerator_deleteEventPool(self->eventPool, &self->waitingList, &self->firingList);
    self->parent.postEvent = nullptr;
    QELOsapiHeap_freeStructure(self);
}

QELBool QELEventPassiveGenerator_postEvent(QELEventGenerator *generator, const QELNtpTime *time,
                                           const QELNtpTime *snooze, const QELEventListener *listener,
                                           const void *storage, int32_t compareSize)
{
    QELEventPassiveGenerator *self = (QELEventPassiveGenerator *)generator;
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    if (QELEventGenerator_placeEvent(&self->waitingList, &self->firingList, self->eventPool, time, snooze, listener,
                                     storage, compareSize > 0, compareSize, QEL_FALSE) == nullptr) {
        QELOsapiSemaphore_give(self->mutex);
        return QEL_FALSE;
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
