#include "reda/InlineMemoryI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_INLINE_MEMORY);

/* A block larger than this, far enough behind the returned one, makes the search go by physical order. */
#define REDA_INLINE_MEMORY_SEARCH_SIZE_THRESHOLD 32
#define REDA_INLINE_MEMORY_SEARCH_DISTANCE_FACTOR 10

static void REDAInlineMemory_updateHint(REDAInlineMemory *area, uint32_t merged, uint32_t mergedAway)
{
    if (area->largeFreeHint == 0 || area->largeFreeHint == mergedAway ||
        REDAInlineMemory_blockAt(area, area->largeFreeHint)->size <
            REDAInlineMemory_blockAt(area, merged)->size) {
        area->largeFreeHint = merged;
    }
}

/*
 * The free block after which the returned block goes, found from the free
 * blocks that follow it physically: 0 when it becomes the first, -1 when no
 * free block follows it.
 */
static int64_t REDAInlineMemory_predecessorByLayout(const REDAInlineMemory *area, uint32_t offset)
{
    uint32_t cursor = offset + (uint32_t)REDAInlineMemory_blockAt(area, offset)->size;
    while (cursor + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE <= (uint32_t)area->size) {
        const REDAInlineMemBlock *block = REDAInlineMemory_blockAt(area, cursor);
        if (block->word0 >= 0) {
            /* Only a block of the free list links to its place in it: a tail a copy left behind is in no list. */
            const uint32_t previous = (uint32_t)block->previousFree;
            const bool listed =
                (previous == 0)
                    ? area->firstFree == cursor
                    : previous < cursor && (uint32_t)REDAInlineMemory_blockAt(area, previous)->word0 == cursor;
            return listed ? (int64_t)previous : -1;
        }
        if (block->size < REDA_INLINE_MEMORY_MIN_BLOCK_SIZE) {
            return -1;
        }
        cursor += (uint32_t)block->size;
    }
    return -1;
}

void REDAInlineMemBlock_returnBlock(REDAInlineMemBlock *block)
{
    if (block == nullptr) {
        return;
    }
    if (block->word0 >= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_BLOCK_RETURNED);
        return;
    }
    REDAInlineMemory *area = REDAInlineMemBlock_getArea(block);
    const uint32_t offset = REDAInlineMemory_offsetOf(area, block);

    uint32_t previous = 0;
    if (area->firstFree != REDA_INLINE_MEMORY_NO_OFFSET && area->firstFree < offset) {
        uint32_t cursor = area->firstFree;
        for (;;) {
            const REDAInlineMemBlock *free = REDAInlineMemory_blockAt(area, cursor);
            if (free->size > REDA_INLINE_MEMORY_SEARCH_SIZE_THRESHOLD &&
                (uint64_t)offset > (uint64_t)cursor + (uint64_t)REDA_INLINE_MEMORY_SEARCH_DISTANCE_FACTOR * free->size) {
                const int64_t byLayout = REDAInlineMemory_predecessorByLayout(area, offset);
                if (byLayout >= 0) {
                    previous = (uint32_t)byLayout;
                    break;
                }
            }
            const uint32_t next = (uint32_t)free->word0;
            if (next == REDA_INLINE_MEMORY_NO_OFFSET || next > offset) {
                previous = cursor;
                break;
            }
            cursor = next;
        }
    }
    const uint32_t next =
        (previous == 0) ? area->firstFree : (uint32_t)REDAInlineMemory_blockAt(area, previous)->word0;
    block->word0 = (int32_t)next;
    block->previousFree = (int32_t)previous;
    if (previous == 0) {
        area->firstFree = offset;
    } else {
        REDAInlineMemory_blockAt(area, previous)->word0 = (int32_t)offset;
    }
    if (next != REDA_INLINE_MEMORY_NO_OFFSET) {
        REDAInlineMemory_blockAt(area, next)->previousFree = (int32_t)offset;
    }

    if (next != REDA_INLINE_MEMORY_NO_OFFSET && offset + (uint32_t)block->size == next) {
        REDAInlineMemBlock *following = REDAInlineMemory_blockAt(area, next);
        block->size += following->size;
        block->word0 = following->word0;
        if ((uint32_t)following->word0 != REDA_INLINE_MEMORY_NO_OFFSET) {
            REDAInlineMemory_blockAt(area, (uint32_t)following->word0)->previousFree = (int32_t)offset;
        }
        REDAInlineMemory_updateHint(area, offset, next);
    }
    if (previous != 0) {
        REDAInlineMemBlock *before = REDAInlineMemory_blockAt(area, previous);
        if (previous + (uint32_t)before->size == offset) {
            before->size += block->size;
            before->word0 = block->word0;
            if ((uint32_t)block->word0 != REDA_INLINE_MEMORY_NO_OFFSET) {
                REDAInlineMemory_blockAt(area, (uint32_t)block->word0)->previousFree = (int32_t)previous;
            }
            REDAInlineMemory_updateHint(area, previous, offset);
        }
    }
}

void REDAInlineMemory_returnBuffer(void *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    REDAInlineMemBlock_returnBlock((REDAInlineMemBlock *)((char *)buffer - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE));
}
