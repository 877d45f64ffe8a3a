#ifndef QEL_REDA_RECORDALLOCATOR_H
#define QEL_REDA_RECORDALLOCATOR_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/FastBufferPool.h"

/*
 * Where a table gets its records. The state is what the allocator keeps for
 * its owner; a table begins with it, so the owner reads the area offsets
 * from its own first words.
 */
struct REDARecordAllocatorState {
    void *pool; /* the default allocator's REDAFastBufferPool */
    int32_t keyOffset; /* always 0 */
    int32_t adminOffset;
    int32_t readOnlyOffset;
    int32_t readWriteOffset;
};

typedef QELBool (*REDARecordAllocatorInitPoolFunction)(REDARecordAllocatorState *state,
                                                       const REDAFastBufferPoolGrowthProperty *growth, int32_t keySize,
                                                       int32_t keyAlignment, int32_t adminSize, int32_t adminAlignment,
                                                       int32_t readOnlySize, int32_t readOnlyAlignment,
                                                       int32_t readWriteSize, int32_t readWriteAlignment);
typedef QELBool (*REDARecordAllocatorFinalizePoolFunction)(void *pool);
typedef void *(*REDARecordAllocatorGetRecordFunction)(void *pool, QELBool *failed);
typedef void (*REDARecordAllocatorReturnRecordFunction)(void *pool, void *record);

struct REDARecordAllocator {
    REDARecordAllocatorInitPoolFunction initPool;
    REDARecordAllocatorFinalizePoolFunction finalizePool;
    REDARecordAllocatorGetRecordFunction getRecord;
    REDARecordAllocatorReturnRecordFunction returnRecord;
};

QELBool REDARecordAllocatorDefault_initPool(REDARecordAllocatorState *state,
                                            const REDAFastBufferPoolGrowthProperty *growth, int32_t keySize,
                                            int32_t keyAlignment, int32_t adminSize, int32_t adminAlignment,
                                            int32_t readOnlySize, int32_t readOnlyAlignment, int32_t readWriteSize,
                                            int32_t readWriteAlignment);
QELBool REDARecordAllocatorDefault_finalizePool(void *pool);
void *REDARecordAllocatorDefault_getRecord(void *pool, QELBool *failed);
void REDARecordAllocatorDefault_returnRecord(void *pool, void *record);
void REDARecordAllocatorDefault_initialize(REDARecordAllocator *allocator);
/* The state's pool; its first words are its property, growth settings first. */
const REDAFastBufferPoolProperty *REDARecordAllocatorDefault_getPoolProperty(const REDARecordAllocatorState *state);

#endif
