#include "reda/InlineMemoryI.h"

uint32_t REDAInlineMemory_getReferenceFromBuffer(const void *buffer)
{
    if (buffer == nullptr) {
        return 0;
    }
    const REDAInlineMemBlock *block =
        (const REDAInlineMemBlock *)((const char *)buffer - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE);
    if (block->word0 >= 0) {
        return 0;
    }
    const REDAInlineMemory *area = REDAInlineMemBlock_getArea(block);
    return area->referenceBase + (uint32_t)(-block->word0) - (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE;
}

REDAInlineMemBlock *REDAInlineMemory_getBlockFromReference(REDAInlineMemory **areaOut, const REDAInlineMemory *memory,
                                                           uint32_t reference)
{
    const REDAInlineMemory *holder = nullptr;
    /* Later areas win: a copy may give an area a base inside the range of an earlier one. */
    for (const REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        const uint64_t length = (area->next != nullptr)
                                    ? (uint64_t)(area->next->referenceBase - area->referenceBase) +
                                          (uint64_t)REDA_INLINE_MEMORY_HEADER_SIZE
                                    : (uint64_t)area->size;
        if (reference >= area->referenceBase &&
            (uint64_t)reference < (uint64_t)area->referenceBase + length - REDA_INLINE_MEMORY_HEADER_SIZE) {
            holder = area;
        }
    }
    if (holder == nullptr) {
        return nullptr;
    }
    const uint64_t offset = (uint64_t)REDA_INLINE_MEMORY_HEADER_SIZE + (reference - holder->referenceBase);
    /* A reference from outside must not lead past the area's end. */
    if (offset + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE > (uint64_t)holder->size) {
        return nullptr;
    }
    if (areaOut != nullptr) {
        *areaOut = (REDAInlineMemory *)holder;
    }
    return REDAInlineMemory_blockAt(holder, (uint32_t)offset);
}

void *REDAInlineMemory_getBufferFromReference(const REDAInlineMemory *memory, uint32_t reference)
{
    REDAInlineMemBlock *block = REDAInlineMemory_getBlockFromReference(nullptr, memory, reference);
    return (block == nullptr) ? nullptr : (char *)block + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE;
}
