#include "osapi/HighResolutionClock.h"

#include <errno.h>
#include <time.h>

#include "log/CommonMessages.h"
#include "osapi/ClockI.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

#define QEL_CLOCK_ERROR_TEXT_SIZE 128

bool QELHighResolutionClock_readCounter(uint64_t *counter)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return false;
    }
    *counter = (uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec;
    return true;
}

int32_t QELHighResolutionClock_normalizationShift(uint32_t frequency)
{
    int32_t bits = 0;
    while (bits < 32 && (frequency >> bits) != 0) {
        ++bits;
    }
    return 32 - bits;
}

uint32_t QELHighResolutionClock_fractionBits(uint64_t remainder, uint64_t frequency, int32_t normalizationShift)
{
    uint64_t divisor = frequency << normalizationShift;
    uint64_t rest = remainder << normalizationShift;
    uint32_t fraction = 0;
    uint32_t bit = 0x80000000u;
    for (uint64_t e = divisor / 2; e >= 1 && bit != 0; e /= 2, bit >>= 1) {
        if (rest >= e) {
            fraction += bit;
            rest -= e;
        }
    }
    return fraction;
}

QELNtpTime QELHighResolutionClock_counterToTime(uint64_t counter, uint32_t frequency, int32_t normalizationShift,
                                                int32_t precisionShift)
{
    uint64_t shifted = counter << precisionShift;
    QELNtpTime time;
    time.sec = (int32_t)(uint32_t)(shifted / frequency);
    time.frac = QELHighResolutionClock_fractionBits(shifted % frequency, frequency, normalizationShift);
    return time;
}

static void QELHighResolutionClock_logOsFailure(const char *operation, int error)
{
    char text[QEL_CLOCK_ERROR_TEXT_SIZE];
    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION, QEL_LOG_LEVEL_ERROR,
               QEL_LOG_OS_FAILURE_sXs, operation, (unsigned int)error,
               QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

static QELBool QELHighResolutionClock_getTime(QELClock *clock, QELNtpTime *time)
{
    QELHighResolutionClock *self = (QELHighResolutionClock *)clock;
    uint64_t counter;
    if (!QELHighResolutionClock_readCounter(&counter)) {
        QELHighResolutionClock_logOsFailure("clock_gettime", errno);
        return QEL_FALSE;
    }
    *time = QELHighResolutionClock_counterToTime(counter, clock->frequency, self->normalizationShift,
                                                 self->precisionShift);
    if (time->sec < 0) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_NEGATIVE_TIME_xX, (unsigned int)time->sec, time->frac);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool QELHighResolutionClock_getPeriod(QELClock *clock, QELNtpTime *period)
{
    *period = clock->tickPeriod;
    return QEL_TRUE;
}

static const QELClockOperations QEL_HIGH_RESOLUTION_CLOCK_OPERATIONS = {
    QELHighResolutionClock_getTime, QELHighResolutionClock_getPeriod, QELClock_getMaxTimeBelowLimit,
    QELClock_resetNothing};

QELClock *QELHighResolutionClock_new(void)
{
    QELHighResolutionClock *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct QELHighResolutionClock) == nullptr) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_MALLOC_FAILURE_l, (unsigned long)sizeof(QELHighResolutionClock));
        return nullptr;
    }
    struct timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
        QELHighResolutionClock_logOsFailure("clock_getres", errno);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    uint32_t frequency = QEL_HIGH_RESOLUTION_CLOCK_FREQUENCY;
    self->precisionShift = 0;
    self->normalizationShift = QELHighResolutionClock_normalizationShift(frequency);
    QELNtpTime tickPeriod;
    tickPeriod.sec = (int32_t)(1u / frequency);
    tickPeriod.frac = QELHighResolutionClock_fractionBits(1u % frequency, frequency, self->normalizationShift);
    QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION, QEL_LOG_LEVEL_LOCAL,
               QEL_CLOCK_LOG_COUNT_PERIOD_Xd, 0xFFFFFFFFu, self->normalizationShift);
    QELClock_setUp(&self->parent, &QEL_HIGH_RESOLUTION_CLOCK_OPERATIONS, QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION,
                   __func__, QELNtpTime{QEL_NTP_TIME_SEC_MAX, QEL_NTP_TIME_FRAC_MAX}, tickPeriod, frequency);
    return &self->parent;
}

void QELHighResolutionClock_delete(QELClock *self)
{
    if (self == nullptr) {
        return;
    }
    *(QELHighResolutionClock *)self = QELHighResolutionClock();
    QELOsapiHeap_freeStructure(self);
}
