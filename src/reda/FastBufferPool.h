#ifndef QEL_REDA_FASTBUFFERPOOL_H
#define QEL_REDA_FASTBUFFERPOOL_H

#include <stdint.h>

#include "osapi/Semaphore.h"
#include "osapi/Types.h"

/*
 * A pool of equally sized, equally aligned buffers that grows in steps and
 * gives memory back only when deleted; get and return are a pop and a push.
 */
struct REDAFastBufferPoolGrowthProperty {
    int32_t initial;   /* buffers made at creation, at least 1 */
    int32_t maximal;   /* most buffers ever made; negative: no limit */
    int32_t increment; /* most buffers per growth step; negative: unbounded doubling; 0: no growth */
};

struct REDAFastBufferPoolProperty {
    REDAFastBufferPoolGrowthProperty growth;
    QELBool multiThreadedAccess; /* get, return and growth take the pool's mutex */
    QELBool zeroBufferContent;   /* buffers are zeroed each time they are handed out */
    QELBool unboundedGrowth;     /* maximal is not enforced, and increment 0 does not stop growth */
    QELBool dynamicAlloc;        /* every get allocates from the heap, every return frees */
};

#define REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT {{1, -1, -1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE}

/* Size −1 asks for the pool's buffer size. */
#define REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT (-1)

typedef QELBool (*REDAFastBufferPoolBufferInitializeFunction)(void *buffer, void *parameter);
typedef void (*REDAFastBufferPoolBufferFinalizeFunction)(void *buffer, void *parameter);

/* One growth step's contiguous block of buffers. */
struct REDAFastBufferPoolStorage {
    void *block;
    REDAFastBufferPoolStorage *next;
};

struct REDAFastBufferPool {
    REDAFastBufferPoolProperty property;
    int32_t bufferSize; /* rounded up to the alignment */
    int32_t alignment;
    REDAFastBufferPoolBufferInitializeFunction initializeFunction;
    void *initializeParameter;
    REDAFastBufferPoolBufferFinalizeFunction finalizeFunction;
    void *finalizeParameter;
    int32_t bufferCount; /* made so far; with dynamicAlloc: handed out and not yet returned */
    int32_t nextGrowth;  /* buffers the next growth step makes; 0 when the pool cannot grow */
    REDAFastBufferPoolStorage *storage; /* newest first */
    QELOsapiSemaphore *mutex;           /* only with multiThreadedAccess */
    void **freeStack;                   /* room for bufferCount pointers */
    int32_t freeTop;                    /* index of the top buffer, -1 when empty */
};

REDAFastBufferPool *REDAFastBufferPool_newWithNotification(
    int32_t bufferSize, int32_t bufferAlignment, REDAFastBufferPoolBufferInitializeFunction initializeFunction,
    void *initializeParameter, REDAFastBufferPoolBufferFinalizeFunction finalizeFunction, void *finalizeParameter,
    const REDAFastBufferPoolProperty *property);
REDAFastBufferPool *REDAFastBufferPool_new(int32_t bufferSize, int32_t bufferAlignment,
                                           const REDAFastBufferPoolProperty *property);
void REDAFastBufferPool_delete(REDAFastBufferPool *self);

void *REDAFastBufferPool_getBuffer(REDAFastBufferPool *self, int32_t size);
void REDAFastBufferPool_returnBuffer(REDAFastBufferPool *self, void *buffer);
int32_t REDAFastBufferPool_getBufferSize(const REDAFastBufferPool *self);

/* One growth step; the caller holds the pool's mutex (or its owner's exclusive area) and the stack is empty. */
QELBool REDAFastBufferPool_growEmptyPoolEA(REDAFastBufferPool *self);

#endif
