#ifndef QEL_REDA_DYNAMICBUFFERMANAGER_H
#define QEL_REDA_DYNAMICBUFFERMANAGER_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/BufferManager.h"

/* A buffer manager that swaps in a larger buffer on demand; contents never survive a swap. */
struct REDADynamicBufferManagerProperty {
    int32_t initialSize;
    QELBool keepInitial; /* go back to the initial buffer when requests fit it again */
};

struct REDADynamicBufferManagerBuffer {
    int32_t size;
    char *start;
};

struct REDADynamicBufferManager {
    REDABufferManager manager; /* the buffer in use */
    REDADynamicBufferManagerProperty property;
    REDADynamicBufferManagerBuffer initialBuffer;
    REDADynamicBufferManagerBuffer extraBuffer; /* none at first */
};

QELBool REDADynamicBufferManager_initialize(REDADynamicBufferManager *self,
                                            const REDADynamicBufferManagerProperty *property);
QELBool REDADynamicBufferManager_reallocate(REDADynamicBufferManager *self, int32_t size);
QELBool REDADynamicBufferManager_ensureCapacity(REDADynamicBufferManager *self, int32_t size);
void REDADynamicBufferManager_reset(REDADynamicBufferManager *self);
void REDADynamicBufferManager_finalize(REDADynamicBufferManager *self);

#endif
