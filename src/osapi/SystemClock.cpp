#include "osapi/SystemClock.h"

#include "log/CommonMessages.h"
#include "osapi/ClockInternal.h"
#include "osapi/Heap.h"
#include "osapi/Osapi.h"
#include "osapi/Utility.h"

static QELBool QELSystemClock_getTime(QELClock *clock, QELNtpTime *time)
{
    (void)clock;
    return QELOsapiUtility_getTime(time);
}

static QELBool QELSystemClock_getPeriod(QELClock *clock, QELNtpTime *period)
{
    (void)clock;
    (void)period;
    return QELOsapi_returnFalse();
}

static QELBool QELSystemClock_getMaxTime(QELClock *clock, QELNtpTime *time)
{
    time->sec = clock->maxTime.sec - 1;
    time->frac = clock->maxTime.frac;
    return QEL_TRUE;
}

static QELBool QELSystemClock_reset(QELClock *clock)
{
    (void)clock;
    return QELOsapi_returnTrue();
}

QELClock *QELSystemClock_init(void)
{
    QELSystemClock *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELSystemClock) == nullptr) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_SYSTEM, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELSystemClock));
        return nullptr;
    }
    QELClock *clock = &self->parent;
    clock->getTime = QELSystemClock_getTime;
    clock->getPeriod = QELSystemClock_getPeriod;
    clock->getMaxTime = QELSystemClock_getMaxTime;
    clock->reset = QELSystemClock_reset;
    clock->maxTime.sec = QEL_NTP_TIME_SEC_MAX;
    clock->maxTime.frac = QEL_NTP_TIME_FRAC_MAX;
    clock->tickPeriod.sec = 0;
    clock->tickPeriod.frac = QEL_NTP_TIME_FRAC_PER_MILLISECOND;
    clock->frequency = 1000;
    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_SYSTEM, QEL_LOG_LEVEL_LOCAL,
               QEL_CLOCK_LOG_EPOCH_RANGE_xXd, (unsigned int)clock->maxTime.sec, clock->maxTime.frac,
               (int)clock->frequency);
    return clock;
}

void QELSystemClock_finalize(QELClock *self)
{
    if (self == nullptr) {
        return;
    }
    *(QELSystemClock *)self = QELSystemClock();
    QELOsapiHeap_freeStructure(self);
}
