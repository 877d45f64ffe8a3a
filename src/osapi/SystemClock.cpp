#include "osapi/SystemClock.h"

#include "log/CommonMessages.h"
#include "osapi/ClockI.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

static QELBool QELSystemClock_getTime(QELClock *clock, QELNtpTime *time)
{
    (void)clock;
    return QELOsapiUtility_getTime(time);
}

static const QELClockOperations QEL_SYSTEM_CLOCK_OPERATIONS = {
    QELSystemClock_getTime, QELClock_getNoPeriod, QELClock_getMaxTimeBelowLimit, QELClock_resetNothing};

QELClock *QELSystemClock_init(void)
{
    QELSystemClock *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELSystemClock) == nullptr) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_SYSTEM, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(QELSystemClock));
        return nullptr;
    }
    QELClock_setUp(&self->parent, &QEL_SYSTEM_CLOCK_OPERATIONS, QEL_CLOCK_SUBMODULE_MASK_SYSTEM, __func__,
                   QELNtpTime{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX},
                   QELNtpTime{0, QEL_NTP_TIME_FRAC_PER_MILLISECOND}, 1000);
    return &self->parent;
}

void QELSystemClock_finalize(QELClock *self)
{
    if (self == nullptr) {
        return;
    }
    *(QELSystemClock *)self = QELSystemClock();
    QELOsapiHeap_freeStructure(self);
}
