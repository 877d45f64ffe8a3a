#ifndef QEL_REDA_BUFFERMANAGER_H
#define QEL_REDA_BUFFERMANAGER_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * A linear arena handing out aligned slices of one buffer until reset. Not
 * thread-safe. The buffer is an aligned heap buffer; its owner frees
 * bufferStart with QELOsapiHeap_freeBufferAligned (the dynamic manager does).
 */
struct REDABufferManager {
    int32_t size;
    char *bufferStart;
    char *currentPosition;
    int32_t failureCount; /* requests that did not fit since the last reset */
};

QELBool REDABufferManager_createBuffer(REDABufferManager *self, int32_t size);
void *REDABufferManager_getBuffer(REDABufferManager *self, int32_t size, int32_t alignment);
void REDABufferManager_reset(REDABufferManager *self);

#endif
