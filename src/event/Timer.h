#ifndef QEL_EVENT_TIMER_H
#define QEL_EVENT_TIMER_H

#include "osapi/NtpTime.h"
#include "osapi/Semaphore.h"
#include "osapi/Types.h"

/* A sleep that another thread can cut short; background threads keep their rhythm with it. */
struct QELEventTimer;
typedef QELBool (*QELEventTimerStartFunction)(QELEventTimer *self);
typedef QELBool (*QELEventTimerSleepFunction)(QELEventTimer *self, const QELNtpTime *duration);
typedef QELBool (*QELEventTimerWakeupFunction)(QELEventTimer *self);

struct QELEventTimer {
    QELEventTimerStartFunction start;   /* once, by the sleeping thread, before its first sleep */
    QELEventTimerSleepFunction sleep;   /* at most duration, or until woken; false only on error */
    QELEventTimerWakeupFunction wakeup; /* ends the current sleep, or the next one at once */
};

/* The timer over a binary semaphore: several wakeups before a sleep count as one. */
struct QELEventSmartTimer {
    QELEventTimer parent;
    QELOsapiSemaphore *semaphore;
};

QELEventSmartTimer *QELEventSmartTimer_new(void);
void QELEventSmartTimer_delete(QELEventSmartTimer *self);
QELBool QELEventSmartTimer_start(QELEventTimer *self);
QELBool QELEventSmartTimer_sleep(QELEventTimer *self, const QELNtpTime *duration);
QELBool QELEventSmartTimer_wakeup(QELEventTimer *self);

#endif
