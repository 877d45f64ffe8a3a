#include "osapi/MonotonicClock.h"

#include <time.h>

#include "log/CommonMessages.h"
#include "osapi/ClockI.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"

uint32_t QELMonotonicClock_readSystemTickCount(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds = (uint64_t)now.tv_sec * 1000u + (uint64_t)now.tv_nsec / 1000000u;
    /* Kept to 32 bits on purpose: the clock handles the wrap-around. */
    return (uint32_t)milliseconds;
}

QELMonotonicClockTickSource QELMonotonicClock_g_tickSource = QELMonotonicClock_readSystemTickCount;

static void QELMonotonicClock_add(QELNtpTime *time, int32_t seconds, uint32_t fraction)
{
    uint32_t sum = time->frac + fraction;
    int32_t carry = sum < time->frac ? 1 : 0;
    time->sec = (int32_t)((uint32_t)time->sec + (uint32_t)seconds + (uint32_t)carry);
    time->frac = sum;
}

static QELNtpTime QELMonotonicClock_tickTime(QELMonotonicClock *self)
{
    uint32_t milliseconds = __atomic_load_n(&QELMonotonicClock_g_tickSource, __ATOMIC_ACQUIRE)();
    QELNtpTime time;
    time.sec = (int32_t)(milliseconds / 1000);
    time.frac = (milliseconds % 1000) * QEL_NTP_TIME_FRAC_PER_MILLISECOND;
    QELNtpTime offset;
    offset.sec = __atomic_load_n(&self->offset.sec, __ATOMIC_ACQUIRE);
    offset.frac = __atomic_load_n(&self->offset.frac, __ATOMIC_ACQUIRE);
    QELMonotonicClock_add(&time, offset.sec, offset.frac);
    return time;
}

static QELBool QELMonotonicClock_waitForRollover(QELMonotonicClock *self)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool QELMonotonicClock_getTime(QELClock *clock, QELNtpTime *time)
{
    QELMonotonicClock *self = (QELMonotonicClock *)clock;
    for (;;) {
        int32_t lastSeconds = __atomic_load_n(&self->lastSeconds, __ATOMIC_ACQUIRE);
        int32_t generation = __atomic_load_n(&self->generation, __ATOMIC_ACQUIRE);
        *time = QELMonotonicClock_tickTime(self);
        if (generation != -1 && generation == __atomic_load_n(&self->generation, __ATOMIC_ACQUIRE)) {
            if (time->sec < lastSeconds) {
                /* The tick count wrapped since the last reading. */
                if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                               QEL_LOG_MUTEX_TAKE_FAILURE);
                    return QEL_FALSE;
                }
                if (__atomic_load_n(&self->generation, __ATOMIC_ACQUIRE) == generation) {
                    __atomic_store_n(&self->generation, -1, __ATOMIC_RELEASE);
                    QELNtpTime offset = self->offset;
                    QELMonotonicClock_add(&offset, clock->maxTime.sec, clock->maxTime.frac);
                    __atomic_store_n(&self->offset.sec, offset.sec, __ATOMIC_RELEASE);
                    __atomic_store_n(&self->offset.frac, offset.frac, __ATOMIC_RELEASE);
                    __atomic_store_n(&self->generation, generation + 1, __ATOMIC_RELEASE);
                    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_PERIODIC,
                               QEL_CLOCK_LOG_ROLLOVER_xXxX, (unsigned int)time->sec, time->frac,
                               (unsigned int)clock->maxTime.sec, clock->maxTime.frac);
                }
                if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                               QEL_LOG_MUTEX_GIVE_FAILURE);
                    return QEL_FALSE;
                }
                QELMonotonicClock_add(time, clock->maxTime.sec, clock->maxTime.frac);
            }
            __atomic_store_n(&self->lastSeconds, time->sec, __ATOMIC_RELEASE);
            if (time->sec < 0) {
                QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                           QEL_CLOCK_LOG_NEGATIVE_TIME_xX, (unsigned int)time->sec, time->frac);
                return QEL_FALSE;
            }
            return QEL_TRUE;
        }
        /* Another thread is applying a wrap-around: wait for it and read again. */
        if (!QELMonotonicClock_waitForRollover(self)) {
            return QEL_FALSE;
        }
    }
}

static QELBool QELMonotonicClock_reset(QELClock *clock)
{
    QELMonotonicClock *self = (QELMonotonicClock *)clock;
    __atomic_store_n(&self->offset.sec, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&self->offset.frac, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(&self->lastSeconds, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&self->generation, 0, __ATOMIC_RELEASE);
    return QEL_TRUE;
}

static const QELClockOperations QEL_MONOTONIC_CLOCK_OPERATIONS = {
    QELMonotonicClock_getTime, QELClock_getNoPeriod, QELClock_getMaxTimeBelowLimit, QELMonotonicClock_reset};

QELClock *QELMonotonicClock_new(void)
{
    QELMonotonicClock *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELMonotonicClock) == nullptr) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELMonotonicClock));
        return nullptr;
    }
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_CREATION_FAILURE_s, "mutex");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    /* The rollover period is also the latest time the clock gives before it wraps. */
    QELClock_setUp(&self->parent, &QEL_MONOTONIC_CLOCK_OPERATIONS, QEL_CLOCK_SUBMODULE_MASK_MONOTONIC, __func__,
                   QELNtpTime{QEL_MONOTONIC_CLOCK_ROLLOVER_SEC, QEL_MONOTONIC_CLOCK_ROLLOVER_FRAC},
                   QELNtpTime{0, QEL_NTP_TIME_FRAC_PER_MILLISECOND}, 1000);
    return &self->parent;
}

void QELMonotonicClock_delete(QELClock *self)
{
    if (self == nullptr) {
        return;
    }
    QELMonotonicClock *clock = (QELMonotonicClock *)self;
    QELOsapiSemaphore_delete(clock->mutex);
    *clock = QELMonotonicClock();
    QELOsapiHeap_freeStructure(clock);
}
