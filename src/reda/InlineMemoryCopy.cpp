#include <string.h>

#include "reda/InlineMemoryI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_INLINE_MEMORY);

REDAInlineMemory *REDAInlineMemory_relocate(REDAInlineMemory *memory, int32_t newSize, QELBool freeOld)
{
    REDAInlineMemoryProperty property;
    if (memory != nullptr) {
        property = memory->property;
    } else {
        REDAInlineMemory_getDefaultProperty(&property);
    }
    REDAInlineMemory *relocated = REDAInlineMemory_newArea(&property, newSize);
    if (relocated == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_RELOCATION_FAILED);
        return nullptr;
    }
    if (memory != nullptr && !REDAInlineMemory_copy(&relocated, memory)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_RELOCATION_FAILED);
        REDAInlineMemory_delete(relocated);
        return nullptr;
    }
    if (freeOld) {
        REDAInlineMemory_delete(memory);
    }
    return relocated;
}

/* Where the area's last block ends; less than its size when the tail is shorter than a block. */
static uint32_t REDAInlineMemory_blocksEnd(const REDAInlineMemory *area)
{
    uint32_t cursor = (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE;
    while (cursor + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE <= (uint32_t)area->size) {
        const int32_t size = REDAInlineMemory_blockAt(area, cursor)->size;
        if (size < REDA_INLINE_MEMORY_MIN_BLOCK_SIZE || cursor + (uint32_t)size > (uint32_t)area->size) {
            break;
        }
        cursor += (uint32_t)size;
    }
    return cursor;
}

QELBool REDAInlineMemory_fastCopy(REDAInlineMemory *destination, const REDAInlineMemory *source)
{
    REDAInlineMemory *target = destination;
    const REDAInlineMemory *from = source;
    REDAInlineMemory *lastTarget = nullptr;
    while (from != nullptr && target != nullptr) {
        if (target->size < from->size) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_SOURCE_TOO_LARGE);
            return QEL_FALSE;
        }
        const REDAInlineMemoryProperty property = target->property;
        REDAInlineMemory *const next = target->next;
        const int32_t size = target->size;
        memcpy((void *)target, (const void *)from, (size_t)from->size);
        target->property = property;
        target->next = next;
        target->size = size;
        /* The new space starts where the source's blocks end: a tail too short for a block must not stay between. */
        const uint32_t blocksEnd = (size > from->size) ? REDAInlineMemory_blocksEnd(from) : (uint32_t)from->size;
        if ((int64_t)size - blocksEnd >= REDA_INLINE_MEMORY_MIN_BLOCK_SIZE) {
            REDAInlineMemBlock *rest = REDAInlineMemory_blockAt(target, blocksEnd);
            rest->word0 = -(int32_t)blocksEnd;
            rest->size = size - (int32_t)blocksEnd;
            REDAInlineMemBlock_returnBlock(rest);
        }
        if (from->next != nullptr && target->next == nullptr) {
            REDAInlineMemory *extension = REDAInlineMemory_newArea(&target->property, from->next->size);
            if (extension == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "extensionManager");
                return QEL_FALSE;
            }
            extension->referenceBase = REDAInlineMemory_followingBase(target);
            target->next = extension;
        }
        lastTarget = target;
        from = from->next;
        target = target->next;
    }
    /* Areas the source does not have stay empty and continue the numbering. */
    for (; target != nullptr; target = target->next) {
        target->referenceBase = REDAInlineMemory_followingBase(lastTarget);
        REDAInlineMemory_resetArea(target);
        lastTarget = target;
    }
    return QEL_TRUE;
}

static QELBool REDAInlineMemory_canFastCopy(const REDAInlineMemory *destination, const REDAInlineMemory *source)
{
    const QELBool chained = (source->next != nullptr);
    if (chained && destination->property.relocate) {
        return QEL_FALSE;
    }
    const REDAInlineMemory *target = destination;
    for (const REDAInlineMemory *from = source; from != nullptr && target != nullptr;
         from = from->next, target = target->next) {
        if (target->size < from->size) {
            return QEL_FALSE;
        }
        if (chained && from->next != nullptr && target->size != from->size) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Visits blocks in physical order across the areas. */
struct REDAInlineMemoryWalk {
    const REDAInlineMemory *area;
    uint32_t offset;
};

static const REDAInlineMemBlock *REDAInlineMemoryWalk_current(const REDAInlineMemoryWalk *walk)
{
    return (walk->area == nullptr) ? nullptr : REDAInlineMemory_blockAt(walk->area, walk->offset);
}

/*
 * Where an area's blocks end for a walk: an area a copy moved on from holds references only up to the base of the
 * one that follows, and the free tail it left behind is named by the next area's first block.
 */
static int64_t REDAInlineMemoryWalk_areaEnd(const REDAInlineMemory *area)
{
    int64_t end = area->size;
    if (area->next != nullptr) {
        const int64_t span =
            (int64_t)area->next->referenceBase - (int64_t)area->referenceBase + REDA_INLINE_MEMORY_HEADER_SIZE;
        if (span >= REDA_INLINE_MEMORY_HEADER_SIZE && span < end) {
            end = span;
        }
    }
    return end;
}

/* The first block from the given area on, past areas a copy moved on from before placing anything in them. */
static REDAInlineMemoryWalk REDAInlineMemoryWalk_startAt(const REDAInlineMemory *area)
{
    while (area != nullptr &&
           REDAInlineMemoryWalk_areaEnd(area) < REDA_INLINE_MEMORY_HEADER_SIZE + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE) {
        area = area->next;
    }
    return {area, (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE};
}

static void REDAInlineMemoryWalk_advance(REDAInlineMemoryWalk *walk)
{
    const REDAInlineMemBlock *block = REDAInlineMemoryWalk_current(walk);
    const uint32_t next = walk->offset + (uint32_t)(block->size > 0 ? block->size : walk->area->size);
    if (block->size >= REDA_INLINE_MEMORY_MIN_BLOCK_SIZE &&
        (int64_t)next + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE <= REDAInlineMemoryWalk_areaEnd(walk->area)) {
        walk->offset = next;
        return;
    }
    *walk = REDAInlineMemoryWalk_startAt(walk->area->next);
}

static uint32_t REDAInlineMemory_referenceOf(const REDAInlineMemory *area, uint32_t offset)
{
    return area->referenceBase + offset - (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE;
}

static REDAInlineMemory *REDAInlineMemory_areaOf(REDAInlineMemory *memory, const REDAInlineMemBlock *block)
{
    for (REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        if ((const char *)block >= (const char *)area && (const char *)block < (const char *)area + area->size) {
            return area;
        }
    }
    return nullptr;
}

static QELBool REDAInlineMemory_copyByBlocks(REDAInlineMemory *destination, const REDAInlineMemory *source)
{
    const QELBool exact = destination->property.relocate ? QEL_FALSE : QEL_TRUE;
    REDAInlineMemory *currentArea = destination;
    REDAInlineMemoryWalk walk = REDAInlineMemoryWalk_startAt(source);
    while (walk.area != nullptr) {
        const REDAInlineMemBlock *from = REDAInlineMemoryWalk_current(&walk);
        const uint32_t reference = REDAInlineMemory_referenceOf(walk.area, walk.offset);
        const QELBool lastOfSource = (walk.area->next == nullptr &&
                                      walk.offset + (uint32_t)from->size + REDA_INLINE_MEMORY_MIN_BLOCK_SIZE >
                                          (uint32_t)walk.area->size);
        REDAInlineMemory *before = destination;
        REDAInlineMemBlock *to = REDAInlineMemory_reserveBlock(
            &destination, from->size - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE, QEL_FALSE, exact);
        if (to == nullptr || destination != before) {
            return QEL_FALSE;
        }
        REDAInlineMemory *toArea = REDAInlineMemory_areaOf(destination, to);
        if (toArea == nullptr) {
            return QEL_FALSE;
        }
        if (!destination->property.relocate && toArea != currentArea) {
            /* Areas left behind take nothing more; the new one is numbered to match the source. */
            for (REDAInlineMemory *passed = currentArea; passed != toArea; passed = passed->next) {
                passed->firstFree = REDA_INLINE_MEMORY_NO_OFFSET;
                passed->largeFreeHint = 0;
            }
            toArea->referenceBase = reference - (REDAInlineMemory_offsetOf(toArea, to) -
                                                 (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE);
            currentArea = toArea;
        }
        if (REDAInlineMemory_referenceOf(toArea, REDAInlineMemory_offsetOf(toArea, to)) != reference) {
            return QEL_FALSE;
        }
        if (to->size != from->size && !(lastOfSource && destination->property.relocate && to->size > from->size)) {
            return QEL_FALSE;
        }
        if (from->word0 < 0) {
            memcpy((char *)to + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE, (const char *)from + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE,
                   (size_t)(from->size - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE));
        }
        REDAInlineMemoryWalk_advance(&walk);
    }
    /* Blocks that are free in the source become free again. */
    for (walk = REDAInlineMemoryWalk_startAt(source); walk.area != nullptr; REDAInlineMemoryWalk_advance(&walk)) {
        const REDAInlineMemBlock *from = REDAInlineMemoryWalk_current(&walk);
        if (from->word0 >= 0) {
            REDAInlineMemBlock *to = REDAInlineMemory_getBlockFromReference(
                nullptr, destination, REDAInlineMemory_referenceOf(walk.area, walk.offset));
            if (to == nullptr || to->word0 >= 0) {
                return QEL_FALSE;
            }
            REDAInlineMemBlock_returnBlock(to);
        }
    }
    return QEL_TRUE;
}

QELBool REDAInlineMemory_copy(REDAInlineMemory **destination, const REDAInlineMemory *source)
{
    if (destination == nullptr || source == nullptr) {
        return QEL_FALSE;
    }
    if (*destination == nullptr) {
        *destination = REDAInlineMemory_relocate((REDAInlineMemory *)source, source->size, QEL_FALSE);
        return *destination != nullptr;
    }
    REDAInlineMemory_reset(*destination);
    const int32_t sourceTotal = REDAInlineMemory_getTotalSize(source);
    if ((*destination)->property.relocate && REDAInlineMemory_getTotalSize(*destination) < sourceTotal) {
        void *room = REDAInlineMemory_reserveBuffer(destination, sourceTotal, QEL_TRUE);
        if (room == nullptr) {
            return QEL_FALSE;
        }
        REDAInlineMemory_returnBuffer(room);
    }
    if (REDAInlineMemory_canFastCopy(*destination, source)) {
        return REDAInlineMemory_fastCopy(*destination, source);
    }
    return REDAInlineMemory_copyByBlocks(*destination, source);
}
