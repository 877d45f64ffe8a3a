#include "event/EventLog.h"
#include "event/Timer.h"

QEL_LOG_SITE(QELEventLog_g_masks, QEL_EVENT_SUBMODULE_MASK_SMART_TIMER);

QELEventSmartTimer *QELEventSmartTimer_new(void)
{
    QELEventSmartTimer *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELEventSmartTimer) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(QELEventSmartTimer));
        return nullptr;
    }
    self->parent.start = QELEventSmartTimer_start;
    self->parent.sleep = QELEventSmartTimer_sleep;
    self->parent.wakeup = QELEventSmartTimer_wakeup;
    self->semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (self->semaphore == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "semaphore");
        QELEventSmartTimer_delete(self);
        return nullptr;
    }
    return self;
}

void QELEventSmartTimer_delete(QELEventSmartTimer *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->semaphore != nullptr) {
        QELOsapiSemaphore_delete(self->semaphore);
    }
    QELOsapiHeap_freeStructure(self);
}

QELBool QELEventSmartTimer_start(QELEventTimer *)
{
    return QEL_TRUE;
}

QELBool QELEventSmartTimer_sleep(QELEventTimer *self, const QELNtpTime *duration)
{
    const uint32_t status = QELOsapiSemaphore_take(((QELEventSmartTimer *)self)->semaphore, duration);
    if (status != QEL_OSAPI_SEMAPHORE_STATUS_OK && status != QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_TAKE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELEventSmartTimer_wakeup(QELEventTimer *self)
{
    if (QELOsapiSemaphore_give(((QELEventSmartTimer *)self)->semaphore) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_SEMAPHORE_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
