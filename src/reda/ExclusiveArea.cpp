#include "reda/ExclusiveArea.h"

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Thread.h"
#include "osapi/Utility.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_WORKER);

static const char *REDAWorker_printableName(const REDAWorker *worker)
{
    return (worker->name != nullptr) ? worker->name : "";
}

REDAExclusiveArea *REDAWorkerFactory_createExclusiveArea(REDAWorkerFactory *, int32_t level)
{
    REDAExclusiveArea *area = nullptr;
    if (QELOsapiHeap_allocateStructure(&area, REDAExclusiveArea) == nullptr) {
        return nullptr;
    }
    area->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (area->mutex == nullptr) {
        QELOsapiHeap_freeStructure(area);
        return nullptr;
    }
    area->level = level;
    area->blocked = 0;
    area->waitingSince = 0;
    return area;
}

void REDAWorkerFactory_destroyExclusiveArea(REDAWorkerFactory *, REDAExclusiveArea *area)
{
    if (area == nullptr) {
        return;
    }
    QELOsapiSemaphore_delete(area->mutex);
    QELOsapiHeap_freeStructure(area);
}

/* Users count under different locks (a table's, the area's own) while the clean-up thread reads the count under
 * the database's: the count is atomic. */
REDAExclusiveArea *REDAExclusiveArea_addRef(REDAExclusiveArea *self)
{
    __atomic_add_fetch(&self->refCount, 1, __ATOMIC_ACQ_REL);
    return self;
}

REDAExclusiveArea *REDAExclusiveArea_release(REDAExclusiveArea *self)
{
    __atomic_sub_fetch(&self->refCount, 1, __ATOMIC_ACQ_REL);
    return self;
}

int32_t REDAExclusiveArea_getRefCount(const REDAExclusiveArea *self)
{
    return __atomic_load_n(&self->refCount, __ATOMIC_ACQUIRE);
}

namespace {

/* About 40 microseconds where a pause takes 40 ns: longer than a woken thread's usual way back to a processor. */
const int kSpinsForWokenWaiter = 1024;

/*
 * How long a waiter may be passed over before it is let in first. A worker leaving and entering again at once keeps
 * the area meanwhile (several samples per entry of the thread it keeps waiting, a single wake-up each way); past
 * this, it hands the area over, so that an acknowledgement or a heartbeat is never held up behind a stream of writes.
 */
const int64_t kPassOverNanoseconds = 50000;

inline void pauseProcessor()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

/*
 * While the area is free and a worker has waited for it past the pass-over time, that worker was woken to take it:
 * it goes first. The processor is offered now and then, for a waiter woken on this same processor cannot run while
 * this one spins.
 */
void letWaiterIn(const REDAExclusiveArea *area)
{
    for (int i = 1; i <= kSpinsForWokenWaiter; ++i) {
        if (__atomic_load_n(&area->blocked, __ATOMIC_ACQUIRE) == 0 ||
            __atomic_load_n(&area->owner, __ATOMIC_RELAXED) != nullptr) {
            return;
        }
        if (i % 256 == 0) {
            const QELNtpTime none = {0, 0u};
            QELOsapiThread_sleep(&none); /* a yield */
        } else {
            pauseProcessor();
        }
    }
}

/* The gives held back until `area` was left, in the order they were asked for. */
void REDAWorker_giveDeferred(REDAWorker *self, const REDAExclusiveArea *area)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < self->deferredGiveCount; ++i) {
        const REDAWorkerDeferredGive pending = self->deferredGives[i];
        if (pending.area == area) {
            QELOsapiSemaphore_give(pending.semaphore);
        } else {
            self->deferredGives[kept++] = pending;
        }
    }
    self->deferredGiveCount = kept;
}

} // namespace

QELBool REDAWorker_enterExclusiveArea(REDAWorker *self, int32_t *failReason, REDAExclusiveArea *area)
{
    if (REDAWorker_holdsExclusiveArea(self, area)) {
        ++area->enterCount;
        return QEL_TRUE;
    }
    if (area->level <= self->level) {
        if (failReason != nullptr) {
            *failReason = REDA_EXCLUSIVE_AREA_FAIL_REASON_DEADLOCK_RISK;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_WORKER_DEADLOCK_RISK_spdd, REDAWorker_printableName(self), (void *)area,
                area->level, self->level);
        return QEL_FALSE;
    }
    if (__atomic_load_n(&area->blocked, __ATOMIC_ACQUIRE) != 0 &&
        (int64_t)QELOsapiUtility_gethrtime() - __atomic_load_n(&area->waitingSince, __ATOMIC_RELAXED) >=
            kPassOverNanoseconds) {
        letWaiterIn(area);
    }
    /* Held by another: this worker counts as waiting until it holds the area. */
    const bool waits = __atomic_load_n(&area->owner, __ATOMIC_RELAXED) != nullptr;
    if (waits && __atomic_add_fetch(&area->blocked, 1, __ATOMIC_ACQ_REL) == 1) {
        __atomic_store_n(&area->waitingSince, (int64_t)QELOsapiUtility_gethrtime(), __ATOMIC_RELAXED);
    }
    if (QELOsapiSemaphore_take(area->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        if (waits) {
            __atomic_sub_fetch(&area->blocked, 1, __ATOMIC_ACQ_REL);
        }
        if (failReason != nullptr) {
            *failReason = REDA_EXCLUSIVE_AREA_FAIL_REASON_MUTEX;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_WORKER_EA_FAILURE_s, REDAWorker_printableName(self));
        return QEL_FALSE;
    }
    /* Owner first: a worker letting this one in stops on either sign. */
    __atomic_store_n(&area->owner, self, __ATOMIC_RELAXED);
    if (waits) {
        __atomic_sub_fetch(&area->blocked, 1, __ATOMIC_ACQ_REL);
    }
    area->enterCount = 1;
    self->level = area->level;
    REDAInlineList_addNodeToFrontEA(&self->heldAreas, &area->node);
    return QEL_TRUE;
}

QELBool REDAWorker_leaveExclusiveArea(REDAWorker *self, int32_t *failReason, REDAExclusiveArea *area)
{
    /* Leaving an area this worker does not hold would corrupt another worker's list: refuse it. */
    if (__atomic_load_n(&area->owner, __ATOMIC_RELAXED) != self || area->enterCount <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "area->owner != worker");
        return QEL_FALSE;
    }
    if (--area->enterCount > 0) {
        return QEL_TRUE;
    }
    __atomic_store_n(&area->owner, (REDAWorker *)nullptr, __ATOMIC_RELAXED);
    REDAInlineList_removeNodeEA(&area->node);
    int32_t level = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->heldAreas); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const REDAExclusiveArea *held = (const REDAExclusiveArea *)node;
        if (held->level > level) {
            level = held->level;
        }
    }
    self->level = level;
    const QELBool given = QELOsapiSemaphore_give(area->mutex) == QEL_OSAPI_SEMAPHORE_STATUS_OK ? QEL_TRUE : QEL_FALSE;
    /* Given even when the area's mutex failed: a wake-up held back here would be lost for good. */
    if (self->deferredGiveCount > 0) {
        REDAWorker_giveDeferred(self, area);
    }
    if (!given) {
        if (failReason != nullptr) {
            *failReason = REDA_EXCLUSIVE_AREA_FAIL_REASON_MUTEX;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_WORKER_EA_FAILURE_s, REDAWorker_printableName(self));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool REDAWorker_suspendExclusiveAreas(REDAWorker *self, REDAWorkerSuspendedAreas *suspended)
{
    suspended->count = 0;
    int32_t held = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&self->heldAreas); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        ++held;
    }
    if (held > REDA_WORKER_SUSPENDED_AREAS_MAX) {
        return QEL_FALSE;
    }
    /* Newest first on the list, and areas are entered in rising levels: the highest goes first. */
    REDAInlineListNode *node = REDAInlineList_getFirst(&self->heldAreas);
    while (node != nullptr) {
        REDAExclusiveArea *area = (REDAExclusiveArea *)node;
        node = REDAInlineListNode_getNext(node);
        suspended->areas[suspended->count] = area;
        suspended->entries[suspended->count] = area->enterCount;
        ++suspended->count;
        area->enterCount = 1;
        /* A failing mutex is logged there; the area is left all the same, and entering it again will say so. */
        REDAWorker_leaveExclusiveArea(self, nullptr, area);
    }
    return QEL_TRUE;
}

QELBool REDAWorker_resumeExclusiveAreas(REDAWorker *self, int32_t *failReason,
                                        const REDAWorkerSuspendedAreas *suspended)
{
    for (int32_t i = suspended->count - 1; i >= 0; --i) {
        REDAExclusiveArea *area = suspended->areas[i];
        if (!REDAWorker_enterExclusiveArea(self, failReason, area)) {
            return QEL_FALSE;
        }
        area->enterCount = suspended->entries[i];
    }
    return QEL_TRUE;
}

QELBool REDAWorker_giveOnLeaving(REDAWorker *self, REDAExclusiveArea *area, QELOsapiSemaphore *semaphore)
{
    if (self == nullptr || area == nullptr || semaphore == nullptr || !REDAWorker_holdsExclusiveArea(self, area)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < self->deferredGiveCount; ++i) {
        const REDAWorkerDeferredGive &pending = self->deferredGives[i];
        if (pending.area == area && pending.semaphore == semaphore) {
            return QEL_TRUE; /* one give wakes the thread for both */
        }
    }
    if (self->deferredGiveCount >= REDA_WORKER_DEFERRED_GIVES_MAX) {
        return QEL_FALSE;
    }
    self->deferredGives[self->deferredGiveCount++] = {area, semaphore};
    return QEL_TRUE;
}
