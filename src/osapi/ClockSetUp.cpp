/* What every kind of clock does alike: filling its common fields and the operations they share. */

#include "osapi/Clock.h"
#include "osapi/ClockI.h"
#include "osapi/Osapi.h"
#include "osapi/OsapiLogMessages.h"

void QELClock_setUp(QELClock *self, const QELClockOperations *operations, uint32_t submodule, const char *method,
                    QELNtpTime maxTime, QELNtpTime tickPeriod, uint32_t frequency)
{
    self->getTime = operations->getTime;
    self->getPeriod = operations->getPeriod;
    self->getMaxTime = operations->getMaxTime;
    self->reset = operations->reset;
    self->maxTime = maxTime;
    self->tickPeriod = tickPeriod;
    self->frequency = frequency;
    QELLog_logWithName(QELClockLog_g_masks, submodule, QEL_LOG_LEVEL_LOCAL, method, QEL_CLOCK_LOG_EPOCH_RANGE_xXd,
                       (unsigned int)maxTime.sec, maxTime.frac, (int)frequency);
}

QELBool QELClock_getNoPeriod(QELClock *self, QELNtpTime *period)
{
    (void)self;
    (void)period;
    return QELOsapi_returnFalse();
}

QELBool QELClock_getMaxTimeBelowLimit(QELClock *self, QELNtpTime *time)
{
    time->sec = self->maxTime.sec - 1;
    time->frac = self->maxTime.frac;
    return QEL_TRUE;
}

QELBool QELClock_resetNothing(QELClock *self)
{
    (void)self;
    return QELOsapi_returnTrue();
}
