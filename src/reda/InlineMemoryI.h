#ifndef QEL_REDA_INLINEMEMORYI_H
#define QEL_REDA_INLINEMEMORYI_H

#include "log/CommonMessages.h"
#include "reda/InlineMemory.h"
#include "reda/REDALog.h"

/* Inline-memory sites print when any of these submodule bits is set. */
#define REDA_SUBMODULE_MASK_INLINE_MEMORY 0xF000u

static const QELLogMessage REDA_LOG_INLINE_MEMORY_ALIGNMENT = {0x2043C00u, "incorrect alignment\n"};
static const QELLogMessage REDA_LOG_INLINE_MEMORY_INVALID_PROPERTIES = {0x2043C01u,
                                                                       "invalid initial or maximal properties\n"};
static const QELLogMessage REDA_LOG_INLINE_MEMORY_INVALID_SIZE_d = {
    0x2043C02u, "invalid initial size, should be larger than the minimal size: %d\n"};
static const QELLogMessage REDA_LOG_INLINE_MEMORY_SOURCE_TOO_LARGE = {0x2043C05u,
                                                                     "source too large for destination\n"};
static const QELLogMessage REDA_LOG_INLINE_MEMORY_RELOCATION_FAILED = {0x2043C07u, "relocation failed\n"};
static const QELLogMessage REDA_LOG_INLINE_MEMORY_BLOCK_RETURNED = {0x2043C08u, "block already returned\n"};

inline REDAInlineMemBlock *REDAInlineMemory_blockAt(const REDAInlineMemory *area, uint32_t offset)
{
    return (REDAInlineMemBlock *)((char *)area + offset);
}

inline uint32_t REDAInlineMemory_offsetOf(const REDAInlineMemory *area, const REDAInlineMemBlock *block)
{
    return (uint32_t)((const char *)block - (const char *)area);
}

inline REDAInlineMemory *REDAInlineMemBlock_getArea(const REDAInlineMemBlock *block)
{
    return (REDAInlineMemory *)((char *)block + block->word0);
}

inline int32_t REDAInlineMemory_roundUp4(int64_t value)
{
    return (int32_t)((value + 3) & ~(int64_t)3);
}

/* Reference base of the area that follows one of the given base and size. */
inline uint32_t REDAInlineMemory_followingBase(const REDAInlineMemory *area)
{
    return area->referenceBase + (uint32_t)area->size - (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE;
}

/* Makes the area one free block, keeping its reference base. */
void REDAInlineMemory_resetArea(REDAInlineMemory *area);
REDAInlineMemory *REDAInlineMemory_newArea(const REDAInlineMemoryProperty *property, int32_t size);

#endif
