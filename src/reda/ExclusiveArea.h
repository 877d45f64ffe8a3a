#ifndef QEL_REDA_EXCLUSIVEAREA_H
#define QEL_REDA_EXCLUSIVEAREA_H

#include <stdint.h>

#include "osapi/Semaphore.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"
#include "reda/Worker.h"

/*
 * A leveled, re-entrant lock owned by at most one worker. A worker enters
 * areas only in strictly increasing level order, so no cycle of waiting
 * threads can form; an entry out of order is refused instead of blocking.
 * A worker that finds the area free while another waits for it (woken by the
 * last leave, not yet running) lets that one in first, for a bounded spin:
 * a thread that leaves and enters again in a loop, as a writer does with each
 * sample, would otherwise take the area back every time, and the waiting
 * thread would wake and sleep again for nothing, one wake-up per sample.
 */
struct REDAExclusiveArea {
    REDAInlineListNode node; /* on the owner's held-areas list */
    REDAWorker *owner;       /* null when free */
    int32_t enterCount;
    QELOsapiSemaphore *mutex;
    int32_t level;
    int32_t refCount; /* kept for the area's users; no effect on locking */
    int32_t blocked;  /* atomic: workers that found the area held and wait for it */
    int64_t waitingSince; /* atomic: the monotonic counter (QELOsapiUtility_gethrtime) when blocked last rose from 0 */
};

/* Fail reasons of entering and leaving. */
#define REDA_EXCLUSIVE_AREA_FAIL_REASON_DEADLOCK_RISK 1
#define REDA_EXCLUSIVE_AREA_FAIL_REASON_MUTEX 2

REDAExclusiveArea *REDAWorkerFactory_createExclusiveArea(REDAWorkerFactory *self, int32_t level);
void REDAWorkerFactory_destroyExclusiveArea(REDAWorkerFactory *self, REDAExclusiveArea *area);

REDAExclusiveArea *REDAExclusiveArea_addRef(REDAExclusiveArea *self);
REDAExclusiveArea *REDAExclusiveArea_release(REDAExclusiveArea *self);
int32_t REDAExclusiveArea_getRefCount(const REDAExclusiveArea *self);

QELBool REDAWorker_enterExclusiveArea(REDAWorker *self, int32_t *failReason, REDAExclusiveArea *area);

/*
 * Whether this worker holds the area, asked without entering it: only this worker's thread ever writes this worker
 * into the owner field, so the unlocked read is sound. What the area guards may be read only once this is true.
 */
inline bool REDAWorker_holdsExclusiveArea(const REDAWorker *self, REDAExclusiveArea *area)
{
    return __atomic_load_n(&area->owner, __ATOMIC_RELAXED) == self;
}
QELBool REDAWorker_leaveExclusiveArea(REDAWorker *self, int32_t *failReason, REDAExclusiveArea *area);
/*
 * Whether this worker may enter the area where it stands, asked without trying: it holds it, or the area lies above
 * every area it holds. No area is no refusal. Trying where it may not would only log a deadlock risk.
 */
inline bool REDAWorker_mayEnterExclusiveArea(const REDAWorker *self, REDAExclusiveArea *area)
{
    return area == nullptr || REDAWorker_holdsExclusiveArea(self, area) || self->level < area->level;
}

/* The areas a worker let go of for a wait (REDAWorker_suspendExclusiveAreas), highest level first. */
#define REDA_WORKER_SUSPENDED_AREAS_MAX 8
struct REDAWorkerSuspendedAreas {
    int32_t count;
    REDAExclusiveArea *areas[REDA_WORKER_SUSPENDED_AREAS_MAX];
    int32_t entries[REDA_WORKER_SUSPENDED_AREAS_MAX];
};

/*
 * Lets go of every area this worker holds, however many times it entered each, so that the thread can wait for work
 * of other threads that needs them (acknowledgements, say) without blocking that work. What the areas guard may
 * change meanwhile. False, leaving everything held, when the worker holds more areas than the record keeps.
 */
QELBool REDAWorker_suspendExclusiveAreas(REDAWorker *self, REDAWorkerSuspendedAreas *suspended);
/* Enters the suspended areas again, lowest level first, each with its entries; false when one cannot be entered. */
QELBool REDAWorker_resumeExclusiveAreas(REDAWorker *self, int32_t *failReason,
                                        const REDAWorkerSuspendedAreas *suspended);

/*
 * Wakes the thread behind `semaphore` only once this worker has left `area`, when that thread's first step is to
 * enter the area: woken now, it would find the area held, sleep on it, and be woken a second time by the leave.
 * False when this worker does not hold the area or has no room left: the caller gives the semaphore itself. The
 * semaphore must stay allocated until the area is left.
 */
QELBool REDAWorker_giveOnLeaving(REDAWorker *self, REDAExclusiveArea *area, QELOsapiSemaphore *semaphore);

#endif
