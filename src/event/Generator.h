#ifndef QEL_EVENT_GENERATOR_H
#define QEL_EVENT_GENERATOR_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/Worker.h"

/*
 * Timed events: a listener, an absolute due time, a snooze (how much later
 * the event may still fire) and 32 bytes of listener storage.
 */
#define QEL_EVENT_LISTENER_STORAGE_SIZE 32

struct QELEventListener;
/* Nonzero re-arms the event at *newTime with *newSnooze; 0 drops it. */
typedef int32_t (*QELEventListenerOnEventFunction)(const QELEventListener *listener, QELNtpTime *newTime,
                                                   QELNtpTime *newSnooze, const QELNtpTime *now,
                                                   const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                   REDAWorker *worker);

struct QELEventListener {
    QELEventListenerOnEventFunction onEvent;
};

struct QELEventGenerator;
/*
 * compareSize: leading storage bytes (0 to 32) that, with the listener,
 * identify an event already posted; 0 makes a new event every time.
 */
typedef QELBool (*QELEventGeneratorPostEventFunction)(QELEventGenerator *self, const QELNtpTime *time,
                                                      const QELNtpTime *snooze, const QELEventListener *listener,
                                                      const void *storage, int32_t compareSize);

/* The interface every generator begins with. */
struct QELEventGenerator {
    QELEventGeneratorPostEventFunction postEvent;
};

struct QELEventGeneratorEvent {
    REDAInlineListNode node;
    QELNtpTime latestTime; /* due time + snooze */
    QELNtpTime time;
    QELNtpTime snooze;
    const QELEventListener *listener;
    alignas(8) unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    int32_t active; /* 0: superseded while being fired, dropped afterwards */
};

/* Order of times: seconds as signed, then fraction as unsigned. */
inline int QELEvent_compareTime(const QELNtpTime *left, const QELNtpTime *right)
{
    if (left->sec != right->sec) {
        return (left->sec < right->sec) ? -1 : 1;
    }
    if (left->frac != right->frac) {
        return (left->frac < right->frac) ? -1 : 1;
    }
    return 0;
}

/* Sum with an infinite operand is infinite; a wrapped fraction carries into the seconds. */
inline QELNtpTime QELEvent_addTime(const QELNtpTime *a, const QELNtpTime *b)
{
    QELNtpTime sum;
    if (a->sec == QEL_NTP_TIME_SEC_MAX || b->sec == QEL_NTP_TIME_SEC_MAX) {
        sum.sec = QEL_NTP_TIME_SEC_MAX;
        sum.frac = QEL_NTP_TIME_FRAC_MAX;
        return sum;
    }
    sum.sec = (int32_t)((uint32_t)a->sec + (uint32_t)b->sec);
    sum.frac = a->frac + b->frac;
    if (sum.frac < a->frac || sum.frac < b->frac) {
        sum.sec = (int32_t)((uint32_t)sum.sec + 1u);
    }
    return sum;
}

/*
 * The sum as a deadline takes it: infinite when an operand is, and when the sum passes the last representable second,
 * where the wrapped sum would lie in the past and have the deadline fall due at once.
 */
inline QELNtpTime QELEvent_addTimeSaturated(const QELNtpTime *a, const QELNtpTime *b)
{
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (a->sec == QEL_NTP_TIME_SEC_MAX || b->sec == QEL_NTP_TIME_SEC_MAX) {
        return infinite;
    }
    const uint64_t fraction = (uint64_t)a->frac + b->frac;
    const int64_t seconds = (int64_t)a->sec + b->sec + (int64_t)(fraction >> 32);
    if (seconds >= QEL_NTP_TIME_SEC_MAX) {
        return infinite;
    }
    const QELNtpTime sum = {(int32_t)seconds, (uint32_t)fraction};
    return sum;
}

/* a − b, borrowing one second when the fraction wraps. */
inline QELNtpTime QELEvent_subtractTime(const QELNtpTime *a, const QELNtpTime *b)
{
    QELNtpTime difference;
    difference.sec = (int32_t)((uint32_t)a->sec - (uint32_t)b->sec);
    difference.frac = a->frac - b->frac;
    if (a->frac < b->frac) {
        difference.sec = (int32_t)((uint32_t)difference.sec - 1u);
    }
    return difference;
}

/*
 * When the thread must wake up for the event at the latest. A latest firing time whose sum wrapped past the last
 * second lies in the past: taken as the wake-up time, it would have the thread make pass after pass without sleeping
 * until the far due time. Such an event can only wait, and the thread sleep until woken.
 */
inline QELNtpTime QELEventGenerator_wakeupTime(const QELEventGeneratorEvent *event)
{
    return QELEvent_addTimeSaturated(&event->time, &event->snooze);
}

QELEventGeneratorEvent *QELEventGenerator_createEvent(REDAFastBufferPool *pool, const QELNtpTime *time,
                                                      const QELNtpTime *snooze, const QELEventListener *listener,
                                                      const void *storage);
QELEventGeneratorEvent *QELEventGenerator_findEvent(const REDAInlineList *list, const QELEventListener *listener,
                                                    const void *storage, int32_t compareSize);
void QELEventGenerator_setEventTime(QELEventGeneratorEvent *event, const QELNtpTime *time, const QELNtpTime *snooze);
void QELEventGenerator_setEventStorage(QELEventGeneratorEvent *event, const void *storage);
void QELEventGenerator_returnEvent(REDAFastBufferPool *pool, QELEventGeneratorEvent *event);

/* A pool of event records with the given growth, for one generator. */
/*
 * The list work of a post, done under the generator's mutex. With lookUp, an
 * equal waiting event (same listener, same first compareSize storage bytes)
 * takes the new storage and the new time (with onlyEarlier, only an earlier
 * one) and is returned; failing that, an equal firing event is kept from
 * re-arming. Otherwise a new event goes to the front of the waiting list.
 * NULL when no event record can be had (logged).
 */
QELEventGeneratorEvent *QELEventGenerator_placeEvent(REDAInlineList *waitingList, const REDAInlineList *firingList,
                                                     REDAFastBufferPool *pool, const QELNtpTime *time,
                                                     const QELNtpTime *snooze, const QELEventListener *listener,
                                                     const void *storage, QELBool lookUp, int32_t compareSize,
                                                     QELBool onlyEarlier);

REDAFastBufferPool *QELEventGenerator_newEventPool(const REDAFastBufferPoolGrowthProperty *growth);
/* Returns the events still on the two lists to the pool, then deletes it; nothing for a NULL pool. */
void QELEventGenerator_deleteEventPool(REDAFastBufferPool *pool, REDAInlineList *waitingList,
                                       REDAInlineList *firingList);

#endif
