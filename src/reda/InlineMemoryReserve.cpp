#include <string.h>

#include "reda/InlineMemoryI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_INLINE_MEMORY);

static REDAInlineMemBlock *REDAInlineMemory_nextFree(const REDAInlineMemory *area, const REDAInlineMemBlock *block)
{
    return ((uint32_t)block->word0 == REDA_INLINE_MEMORY_NO_OFFSET) ? nullptr
                                                                    : REDAInlineMemory_blockAt(area, (uint32_t)block->word0);
}

/* Gives the found free block of the area to the caller, splitting off what it does not need. */
static REDAInlineMemBlock *REDAInlineMemory_takeBlock(REDAInlineMemory *area, REDAInlineMemBlock *block,
                                                      int32_t blockSize, QELBool exact)
{
    const uint32_t offset = REDAInlineMemory_offsetOf(area, block);
    const int32_t found = block->size;
    const int32_t next = block->word0;
    const int32_t previous = block->previousFree;
    uint32_t replacement = (uint32_t)next; /* what the neighbours link to instead of this block */
    if (found - blockSize >= REDA_INLINE_MEMORY_MIN_BLOCK_SIZE) {
        const uint32_t restOffset = offset + (uint32_t)blockSize;
        REDAInlineMemBlock *rest = REDAInlineMemory_blockAt(area, restOffset);
        rest->word0 = next;
        rest->size = found - blockSize;
        rest->previousFree = previous;
        if ((uint32_t)next != REDA_INLINE_MEMORY_NO_OFFSET) {
            REDAInlineMemory_blockAt(area, (uint32_t)next)->previousFree = (int32_t)restOffset;
        }
        if (area->largeFreeHint == offset) {
            area->largeFreeHint = restOffset;
        }
        replacement = restOffset;
        block->size = blockSize;
    } else {
        if ((uint32_t)next != REDA_INLINE_MEMORY_NO_OFFSET) {
            REDAInlineMemory_blockAt(area, (uint32_t)next)->previousFree = previous;
        }
        if (exact) {
            block->size = blockSize;
        }
    }
    if (previous == 0) {
        area->firstFree = replacement;
    } else {
        REDAInlineMemory_blockAt(area, (uint32_t)previous)->word0 = (int32_t)replacement;
    }
    if (area->largeFreeHint == offset) {
        area->largeFreeHint = 0;
    }
    block->word0 = -(int32_t)offset;
    block->previousFree = 0;
    if (area->property.zero) {
        memset((char *)block + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE, 0,
               (size_t)(block->size - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE));
    }
    return block;
}

static REDAInlineMemBlock *REDAInlineMemory_findInArea(REDAInlineMemory *area, int32_t blockSize)
{
    if (area->firstFree == REDA_INLINE_MEMORY_NO_OFFSET) {
        return nullptr;
    }
    REDAInlineMemBlock *start = REDAInlineMemory_blockAt(area, area->firstFree);
    if (start->size < blockSize && area->largeFreeHint != 0) {
        start = REDAInlineMemory_blockAt(area, area->largeFreeHint);
    }
    REDAInlineMemBlock *block = start;
    for (;;) {
        if (block->size >= blockSize) {
            return block;
        }
        if (area->next != nullptr) {
            return nullptr; /* earlier areas get one try so that reservations move on quickly */
        }
        block = REDAInlineMemory_nextFree(area, block);
        if (block == nullptr) {
            block = REDAInlineMemory_blockAt(area, area->firstFree);
        }
        if (block == start) {
            return nullptr;
        }
    }
}

static REDAInlineMemBlock *REDAInlineMemory_reserveWithoutGrowth(REDAInlineMemory *memory, int32_t blockSize,
                                                                 QELBool exact)
{
    for (REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        REDAInlineMemBlock *block = REDAInlineMemory_findInArea(area, blockSize);
        if (block != nullptr) {
            return REDAInlineMemory_takeBlock(area, block, blockSize, exact);
        }
    }
    return nullptr;
}

REDAInlineMemBlock *REDAInlineMemory_extendAndReserveBlock(REDAInlineMemory **memory, int32_t blockSize,
                                                           QELBool exact)
{
    REDAInlineMemory *last = *memory;
    while (last->next != nullptr) {
        last = last->next;
    }
    const REDAInlineMemoryProperty *property = &(*memory)->property;
    const int64_t required = REDAInlineMemory_roundUp4((int64_t)blockSize + last->size);
    if (property->maximalSize != REDA_INLINE_MEMORY_SIZE_UNLIMITED && required >= property->maximalSize) {
        return nullptr;
    }
    int64_t newSize = (int64_t)last->size * (100 + property->growthPercentage) / 100;
    if (property->maximalSize != REDA_INLINE_MEMORY_SIZE_UNLIMITED && newSize > property->maximalSize) {
        newSize = property->maximalSize;
    }
    if (newSize < required) {
        newSize = required;
    }
    if (newSize > REDA_INLINE_MEMORY_SIZE_UNLIMITED) {
        return nullptr;
    }
    if (property->relocate) {
        REDAInlineMemory *relocated = REDAInlineMemory_relocate(*memory, (int32_t)newSize, QEL_TRUE);
        if (relocated == nullptr) {
            return nullptr;
        }
        *memory = relocated;
        return REDAInlineMemory_reserveWithoutGrowth(relocated, blockSize, exact);
    }
    REDAInlineMemory *extension = REDAInlineMemory_newArea(property, (int32_t)newSize);
    if (extension == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "extensionManager");
        return nullptr;
    }
    /* Only the new area is numbered, so areas whose base a copy set keep their references. */
    extension->referenceBase = REDAInlineMemory_followingBase(last);
    last->next = extension;
    REDAInlineMemBlock *block = REDAInlineMemory_findInArea(extension, blockSize);
    return (block == nullptr) ? nullptr : REDAInlineMemory_takeBlock(extension, block, blockSize, exact);
}

REDAInlineMemBlock *REDAInlineMemory_reserveBlock(REDAInlineMemory **memory, int32_t size, QELBool mayGrow,
                                                  QELBool exact)
{
    if (memory == nullptr || *memory == nullptr || size <= 0) {
        return nullptr;
    }
    if (size < 8) {
        size = 8;
    }
    if (size > REDA_INLINE_MEMORY_SIZE_UNLIMITED - 16) {
        return nullptr;
    }
    const int32_t blockSize = REDAInlineMemory_roundUp4((int64_t)size + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE);
    REDAInlineMemBlock *block = REDAInlineMemory_reserveWithoutGrowth(*memory, blockSize, exact);
    if (block != nullptr) {
        return block;
    }
    if ((*memory)->property.relocate && !mayGrow) {
        return nullptr;
    }
    return REDAInlineMemory_extendAndReserveBlock(memory, blockSize, exact);
}

void *REDAInlineMemory_reserveBuffer(REDAInlineMemory **memory, int32_t size, QELBool mayGrow)
{
    REDAInlineMemBlock *block = REDAInlineMemory_reserveBlock(memory, size, mayGrow, QEL_FALSE);
    return (block == nullptr) ? nullptr : (char *)block + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE;
}
