#ifndef QEL_OSAPI_CLOCKI_H
#define QEL_OSAPI_CLOCKI_H

#include <stdint.h>

#include "log/Log.h"
#include "osapi/Clock.h"
#include "osapi/NtpTime.h"

/* Submodules of the clock module (0x203). */
#define QEL_CLOCK_SUBMODULE_MASK_SYSTEM 0x1u
#define QEL_CLOCK_SUBMODULE_MASK_HIGH_RESOLUTION 0x2u
#define QEL_CLOCK_SUBMODULE_MASK_MONOTONIC 0x4u
#define QEL_CLOCK_SUBMODULE_MASK_CALIBRATION 0x8u

static const QELLogMessage QEL_CLOCK_LOG_GET_TIME_FAILURE = {0x2030000u, "!getTime\n"};
static const QELLogMessage QEL_CLOCK_LOG_EPOCH_RANGE_xXd = {0x2030001u, "epoch range {%08x,%08X}, frequency %d Hz\n"};
static const QELLogMessage QEL_CLOCK_LOG_ROLLOVER_xXxX = {0x2030002u, "rollover {%08x,%08X} + {%08x,%08X}\n"};
static const QELLogMessage QEL_CLOCK_LOG_NEGATIVE_TIME_xX = {0x2030003u, "now {%08x,%08X} < 0\n"};
static const QELLogMessage QEL_CLOCK_LOG_COUNT_PERIOD_Xd = {0x2032000u, "count period %#X, precision bit %d\n"};
static const QELLogMessage QEL_CLOCK_LOG_USE_TICK_d = {0x2032001u, "use tick %d\n"};
static const QELLogMessage QEL_CLOCK_LOG_CALL_PERIOD_s = {0x2032002u, "must be called at least every %s\n"};
static const QELLogMessage QEL_CLOCK_LOG_OVERHEAD_FAILURE = {0x2034000u, "error calculating clock overhead\n"};
static const QELLogMessage QEL_CLOCK_LOG_SPIN_FAILURE = {0x2034001u, "error calculating spin per microsecond\n"};

/* The operations of one kind of clock, copied into every clock of that kind. */
struct QELClockOperations {
    QELClockGetTimeFunction getTime;
    QELClockGetPeriodFunction getPeriod;
    QELClockGetMaxTimeFunction getMaxTime;
    QELClockResetFunction reset;
};

/*
 * Fills the common fields of a new clock and logs its epoch range under the
 * clock's submodule and the creating operation's name.
 */
void QELClock_setUp(QELClock *self, const QELClockOperations *operations, uint32_t submodule, const char *method,
                    QELNtpTime maxTime, QELNtpTime tickPeriod, uint32_t frequency);

/* Operations more than one kind of clock shares. */
QELBool QELClock_getNoPeriod(QELClock *self, QELNtpTime *period);        /* false, period untouched */
QELBool QELClock_getMaxTimeBelowLimit(QELClock *self, QELNtpTime *time); /* one second below maxTime */
QELBool QELClock_resetNothing(QELClock *self);                           /* true */

/* Frequency of the counter behind the high-resolution clock: nanoseconds. */
#define QEL_HIGH_RESOLUTION_CLOCK_FREQUENCY 1000000000u

/* Reads the counter behind the high-resolution clock; false on failure (errno set). */
bool QELHighResolutionClock_readCounter(uint64_t *counter);

/* r / f (r < f) as a 32-bit binary fraction, by halving f shifted left by the normalisation shift. */
uint32_t QELHighResolutionClock_fractionBits(uint64_t remainder, uint64_t frequency, int32_t normalizationShift);
/* 32 minus the bit length of the frequency. */
int32_t QELHighResolutionClock_normalizationShift(uint32_t frequency);
/* A counter reading as a time: seconds and the fraction of the rest. */
QELNtpTime QELHighResolutionClock_counterToTime(uint64_t counter, uint32_t frequency, int32_t normalizationShift,
                                                int32_t precisionShift);

/*
 * The 32-bit millisecond tick count behind the monotonic clock. It is a
 * process-wide slot so that a wrap-around can be staged.
 */
typedef uint32_t (*QELMonotonicClockTickSource)(void);
uint32_t QELMonotonicClock_readSystemTickCount(void);
extern QELMonotonicClockTickSource QELMonotonicClock_g_tickSource;

/* The rollover period of the tick count, also the clock's maximum time. */
#define QEL_MONOTONIC_CLOCK_ROLLOVER_SEC 4294967
#define QEL_MONOTONIC_CLOCK_ROLLOVER_FRAC 0x4BC66800u

#endif
