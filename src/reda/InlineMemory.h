#ifndef QEL_REDA_INLINEMEMORY_H
#define QEL_REDA_INLINEMEMORY_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"

/*
 * A small heap inside one or more contiguous areas. Blocks are named by
 * references that survive copying or relocating the whole memory, so a
 * sample that keeps its variable members here can be copied area by area.
 */
typedef void *(*REDAInlineMemoryAllocateFunction)(void *parameter, int32_t size);
typedef void (*REDAInlineMemoryFreeFunction)(void *parameter, void *area);

struct REDAInlineMemoryProperty {
    int32_t size;             /* bytes of the area to create; rounded down to a multiple of 4 */
    int32_t maximalSize;      /* REDA_INLINE_MEMORY_SIZE_UNLIMITED: no limit */
    int32_t growthPercentage; /* how much larger than the last area a new one is */
    QELBool relocate;         /* grow by moving everything into one larger area */
    QELBool zero;             /* reserved blocks are zero-filled */
    REDAInlineMemoryAllocateFunction allocate;
    REDAInlineMemoryFreeFunction free;
    void *parameter;
};

/* One area; the memory itself is its first area. The blocks follow this header. */
struct REDAInlineMemory {
    uint32_t firstFree;     /* offset of the first free block, REDA_INLINE_MEMORY_NO_OFFSET when none */
    uint32_t referenceBase; /* reference of the area's first block */
    REDAInlineMemory *next;
    uint32_t magic;
    uint32_t largeFreeHint; /* offset of a large free block, 0 when none */
    REDAInlineMemoryProperty property;
    int32_t size; /* bytes of the area, header included */
};

#define REDA_INLINE_MEMORY_MAGIC 0x7F5FAF2Bu
#define REDA_INLINE_MEMORY_NO_OFFSET 0x7FFFFFFFu
#define REDA_INLINE_MEMORY_SIZE_UNLIMITED 0x7FFFFFFF
#define REDA_INLINE_MEMORY_FIRST_REFERENCE 100u

/* The header rounded so that blocks start 8-byte aligned. */
#define REDA_INLINE_MEMORY_HEADER_SIZE ((int32_t)((sizeof(REDAInlineMemory) + 7u) & ~(size_t)7u))
#define REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE 8
#define REDA_INLINE_MEMORY_MIN_BLOCK_SIZE 16
/* The smallest area: the header and one minimal block. */
#define REDA_INLINE_MEMORY_MIN_SIZE (REDA_INLINE_MEMORY_HEADER_SIZE + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE)

/* Header of every block: word 0 is minus the block's offset when used, the next free offset when free. */
struct REDAInlineMemBlock {
    int32_t word0;
    int32_t size;
    int32_t previousFree; /* free blocks only: offset of the previous free block, 0 for the first */
};

void *REDAInlineMemory_defaultAllocate(void *parameter, int32_t size);
void REDAInlineMemory_defaultFree(void *parameter, void *area);
void REDAInlineMemory_getDefaultProperty(REDAInlineMemoryProperty *property);

REDAInlineMemory *REDAInlineMemory_new(const REDAInlineMemoryProperty *property);
QELBool REDAInlineMemory_initialize(REDAInlineMemory *area, const REDAInlineMemoryProperty *property);
void REDAInlineMemory_delete(REDAInlineMemory *memory);
void REDAInlineMemory_freeExtensions(REDAInlineMemory *memory);
void REDAInlineMemory_reset(REDAInlineMemory *memory);

/* The memory pointer may be replaced by a relocated memory; find earlier buffers again by reference. */
void *REDAInlineMemory_reserveBuffer(REDAInlineMemory **memory, int32_t size, QELBool mayGrow);
/* Reservation with the exact flag: a block that is used whole keeps only the size asked for. */
REDAInlineMemBlock *REDAInlineMemory_reserveBlock(REDAInlineMemory **memory, int32_t size, QELBool mayGrow,
                                                  QELBool exact);
REDAInlineMemBlock *REDAInlineMemory_extendAndReserveBlock(REDAInlineMemory **memory, int32_t blockSize,
                                                           QELBool exact);
void REDAInlineMemory_returnBuffer(void *buffer);
void REDAInlineMemBlock_returnBlock(REDAInlineMemBlock *block);

uint32_t REDAInlineMemory_getReferenceFromBuffer(const void *buffer);
void *REDAInlineMemory_getBufferFromReference(const REDAInlineMemory *memory, uint32_t reference);
REDAInlineMemBlock *REDAInlineMemory_getBlockFromReference(REDAInlineMemory **area, const REDAInlineMemory *memory,
                                                           uint32_t reference);

int32_t REDAInlineMemBlock_getSize(const void *buffer);
int32_t REDAInlineMemBlock_getSizeForBuffer(int32_t size);
int32_t REDAInlineMemory_getSizeForOneBlock(int32_t size);
int32_t REDAInlineMemory_getTotalSize(const REDAInlineMemory *memory);

void REDAInlineMemory_getProperty(const REDAInlineMemory *memory, REDAInlineMemoryProperty *property);
QELBool REDAInlineMemory_setProperty(REDAInlineMemory *memory, const REDAInlineMemoryProperty *property);

REDAInlineMemory *REDAInlineMemory_relocate(REDAInlineMemory *memory, int32_t newSize, QELBool freeOld);
QELBool REDAInlineMemory_copy(REDAInlineMemory **destination, const REDAInlineMemory *source);
QELBool REDAInlineMemory_fastCopy(REDAInlineMemory *destination, const REDAInlineMemory *source);

#endif
