#include "log/CommonMessages.h"
#include "osapi/Clock.h"
#include "osapi/ClockI.h"
#include "osapi/OsapiLogMessages.h"

#define QEL_CLOCK_OVERHEAD_READINGS 100
#define QEL_CLOCK_SPIN_PASSES 100
#define QEL_CLOCK_SPIN_ITERATIONS 20000

/* later - earlier, with the borrow from the fraction. */
static QELNtpTime QELClock_difference(const QELNtpTime *later, const QELNtpTime *earlier)
{
    QELNtpTime difference;
    difference.sec = (int32_t)((uint32_t)later->sec - (uint32_t)earlier->sec);
    difference.frac = later->frac - earlier->frac;
    if (later->frac < earlier->frac) {
        difference.sec -= 1;
    }
    return difference;
}

static bool QELClock_isBefore(const QELNtpTime *a, const QELNtpTime *b)
{
    return a->sec < b->sec || (a->sec == b->sec && a->frac < b->frac);
}

static bool QELClock_read(QELClock *self, QELNtpTime *time)
{
    if (!self->getTime(self, time)) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_GET_TIME_FAILURE);
        return false;
    }
    return true;
}

QELBool QELClock_getTimeOverhead(QELClock *self, QELNtpTime *overhead)
{
    if (self == nullptr || overhead == nullptr) {
        return QEL_FALSE;
    }
    QELNtpTime start;
    QELNtpTime end;
    if (!QELClock_read(self, &start)) {
        return QEL_FALSE;
    }
    for (int i = 0; i < QEL_CLOCK_OVERHEAD_READINGS; ++i) {
        if (!QELClock_read(self, &end)) {
            return QEL_FALSE;
        }
    }
    if (QELClock_isBefore(&end, &start)) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_OVERHEAD_FAILURE);
        overhead->sec = 0;
        overhead->frac = 0;
        return QEL_FALSE;
    }
    QELNtpTime elapsed = QELClock_difference(&end, &start);
    /* In units of 2^-16 second. */
    uint32_t units = ((uint32_t)elapsed.sec << 16) | (elapsed.frac >> 16);
    uint32_t average = units / QEL_CLOCK_OVERHEAD_READINGS;
    overhead->sec = (int32_t)average >> 16;
    overhead->frac = average << 16;
    return QEL_TRUE;
}

/* Nanoseconds of a non-negative time, rounded as durations are converted. */
static uint64_t QELClock_toNanoseconds(const QELNtpTime *time)
{
    uint64_t seconds = (uint64_t)(uint32_t)time->sec;
    uint64_t nanoseconds = 0;
    if (time->frac != 0) {
        nanoseconds = (((uint64_t)time->frac) << 29) / 2305843009ull;
        if (time->frac != 2305843009u) {
            nanoseconds += 1;
        }
    }
    if (nanoseconds >= 1000000000ull) {
        nanoseconds -= 1000000000ull;
        seconds += 1;
    }
    return seconds * 1000000000ull + nanoseconds;
}

QELBool QELClock_getSpinPerMicrosecond(QELClock *self, uint64_t *spinPerMicrosecond)
{
    if (self == nullptr || spinPerMicrosecond == nullptr) {
        return QEL_FALSE;
    }
    QELNtpTime start;
    QELNtpTime end;
    if (!QELClock_read(self, &start)) {
        return QEL_FALSE;
    }
    volatile uint64_t sink = 0;
    for (int pass = 0; pass < QEL_CLOCK_SPIN_PASSES; ++pass) {
        if (!QELClock_read(self, &end)) {
            return QEL_FALSE;
        }
        for (uint64_t i = 0; i < QEL_CLOCK_SPIN_ITERATIONS; ++i) {
            volatile uint64_t three = 3;
            volatile uint64_t one = 1;
            sink = (three / one) * i;
        }
    }
    (void)sink;
    if (!QELClock_isBefore(&start, &end)) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_SPIN_FAILURE);
        return QEL_FALSE;
    }
    QELNtpTime elapsed = QELClock_difference(&end, &start);
    QELNtpTime overhead;
    if (!QELClock_getTimeOverhead(self, &overhead)) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_OVERHEAD_FAILURE);
        return QEL_FALSE;
    }
    if (!QELClock_isBefore(&overhead, &elapsed)) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_SPIN_FAILURE);
        return QEL_FALSE;
    }
    QELNtpTime rest = QELClock_difference(&elapsed, &overhead);
    uint64_t hundredsOfNanoseconds = QELClock_toNanoseconds(&rest) / 100;
    /* Too short to measure: no rate can be given. */
    if (hundredsOfNanoseconds == 0) {
        QELLog_log(QELClockLog_g_masks, QEL_CLOCK_SUBMODULE_MASK_CALIBRATION, QEL_LOG_LEVEL_ERROR,
                   QEL_CLOCK_LOG_SPIN_FAILURE);
        return QEL_FALSE;
    }
    *spinPerMicrosecond = 20000000ull / hundredsOfNanoseconds;
    return QEL_TRUE;
}
