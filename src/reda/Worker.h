#ifndef QEL_REDA_WORKER_H
#define QEL_REDA_WORKER_H

#include <stdint.h>

#include "osapi/Semaphore.h"
#include "osapi/Types.h"
#include "reda/InlineList.h"

/*
 * Every thread runs middleware code through a worker: a named context that
 * holds its leveled exclusive areas and one slot per registered kind of
 * per-worker object, created lazily on the worker's own thread.
 */
struct REDAWorker;
struct REDAObjectPerWorker;

typedef void *(*REDAObjectPerWorkerCreateFunction)(void *parameter, REDAWorker *worker);
typedef void (*REDAObjectPerWorkerDestroyFunction)(void *object, void *parameter, REDAWorker *worker);

struct REDAWorkerFactory {
    QELOsapiSemaphore *mutex; /* guards the worker list and the slot table */
    REDAInlineList workers;   /* newest first */
    int32_t maxObjectsPerWorker;
    REDAObjectPerWorker **slots; /* null entries are free indexes */
};

struct REDAObjectPerWorker {
    const char *name; /* the registrant's text, not copied; may be null */
    int32_t index;
    REDAWorkerFactory *factory; /* the factory whose slot table holds it */
    REDAObjectPerWorkerCreateFunction createFunction;
    void *createParameter;
    REDAObjectPerWorkerDestroyFunction destroyFunction;
    void *destroyParameter;
};

struct REDAExclusiveArea;

/* A semaphore to give once the worker has left an area (REDAWorker_giveOnLeaving). */
struct REDAWorkerDeferredGive {
    REDAExclusiveArea *area;
    QELOsapiSemaphore *semaphore;
};

#define REDA_WORKER_DEFERRED_GIVES_MAX 4

struct REDAWorker {
    REDAInlineListNode node; /* on the factory's worker list */
    char *name;
    REDAWorkerFactory *factory;
    void **objects; /* one entry per slot index; null when the factory has no slots */
    REDAInlineList heldAreas; /* most recently entered first */
    int32_t level;            /* highest level among the held areas, 0 when none */
    int32_t deferredGiveCount;
    REDAWorkerDeferredGive deferredGives[REDA_WORKER_DEFERRED_GIVES_MAX];
};

REDAWorkerFactory *REDAWorkerFactory_new(int32_t maxObjectsPerWorker);
void REDAWorkerFactory_delete(REDAWorkerFactory *self);

REDAObjectPerWorker *REDAWorkerFactory_createObjectPerWorker(REDAWorkerFactory *self, const char *name,
                                                             REDAObjectPerWorkerCreateFunction createFunction,
                                                             void *createParameter,
                                                             REDAObjectPerWorkerDestroyFunction destroyFunction,
                                                             void *destroyParameter);
/* Destroys the kind's object in every worker that made one, passing `worker` to each destroy call. */
void REDAWorkerFactory_destroyObjectPerWorker(REDAWorkerFactory *self, REDAObjectPerWorker *slot, REDAWorker *worker);

REDAWorker *REDAWorkerFactory_createWorker(REDAWorkerFactory *self, const char *name);
void REDAWorkerFactory_destroyWorker(REDAWorkerFactory *self, REDAWorker *worker);

/* The object lookups that miss, or a slot that is not the worker's factory's: the full checks and the creation. */
void *REDAWorker_assertObjectSlow(REDAWorker *self, const REDAObjectPerWorker *slot);
void *REDAWorker_findObjectSlow(const REDAWorker *self, const REDAObjectPerWorker *slot);

/*
 * The worker's object of that kind, made on first request; null when it cannot be made. Every table cursor a
 * worker starts is looked up here, a few dozen times per sample: an object already made is read inline.
 */
inline void *REDAWorker_assertObject(REDAWorker *self, const REDAObjectPerWorker *slot)
{
    if (slot->factory == self->factory && self->objects != nullptr && self->objects[slot->index] != nullptr) {
        return self->objects[slot->index];
    }
    return REDAWorker_assertObjectSlow(self, slot);
}

inline void *REDAWorker_findObject(const REDAWorker *self, const REDAObjectPerWorker *slot)
{
    if (slot->factory == self->factory && self->objects != nullptr) {
        return self->objects[slot->index];
    }
    return REDAWorker_findObjectSlow(self, slot);
}

inline const char *REDAWorker_getName(const REDAWorker *self)
{
    return self->name;
}

#endif
