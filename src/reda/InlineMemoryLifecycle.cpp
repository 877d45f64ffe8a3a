#include <string.h>

#include "osapi/Heap.h"
#include "reda/InlineMemoryI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_INLINE_MEMORY);

void *REDAInlineMemory_defaultAllocate(void *, int32_t size)
{
    return (size <= 0) ? nullptr : QELOsapiHeap_malloc((size_t)size);
}

void REDAInlineMemory_defaultFree(void *, void *area)
{
    QELOsapiHeap_free(area);
}

void REDAInlineMemory_getDefaultProperty(REDAInlineMemoryProperty *property)
{
    property->size = 1024;
    property->maximalSize = REDA_INLINE_MEMORY_SIZE_UNLIMITED;
    property->growthPercentage = 50;
    property->relocate = QEL_FALSE;
    property->zero = QEL_FALSE;
    property->allocate = REDAInlineMemory_defaultAllocate;
    property->free = REDAInlineMemory_defaultFree;
    property->parameter = nullptr;
}

void REDAInlineMemory_resetArea(REDAInlineMemory *area)
{
    const uint32_t start = (uint32_t)REDA_INLINE_MEMORY_HEADER_SIZE;
    area->firstFree = start;
    area->largeFreeHint = start;
    REDAInlineMemBlock *block = REDAInlineMemory_blockAt(area, start);
    block->word0 = (int32_t)REDA_INLINE_MEMORY_NO_OFFSET;
    block->size = area->size - REDA_INLINE_MEMORY_HEADER_SIZE;
    block->previousFree = 0;
}

void REDAInlineMemory_reset(REDAInlineMemory *memory)
{
    uint32_t base = REDA_INLINE_MEMORY_FIRST_REFERENCE;
    for (REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        area->referenceBase = base;
        REDAInlineMemory_resetArea(area);
        base = REDAInlineMemory_followingBase(area);
    }
}

QELBool REDAInlineMemory_initialize(REDAInlineMemory *area, const REDAInlineMemoryProperty *property)
{
    REDAInlineMemoryProperty kept;
    if (property != nullptr) {
        kept = *property;
    } else {
        REDAInlineMemory_getDefaultProperty(&kept);
    }
    memset(area, 0, sizeof(*area));
    area->magic = REDA_INLINE_MEMORY_MAGIC;
    kept.size &= ~3;
    if (kept.maximalSize != REDA_INLINE_MEMORY_SIZE_UNLIMITED && kept.maximalSize < kept.size) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_INVALID_PROPERTIES);
        return QEL_FALSE;
    }
    if (kept.size < REDA_INLINE_MEMORY_MIN_SIZE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_INVALID_SIZE_d, REDA_INLINE_MEMORY_MIN_SIZE);
        return QEL_FALSE;
    }
    if (((uintptr_t)area % 4u) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_ALIGNMENT);
        return QEL_FALSE;
    }
    if (kept.allocate == nullptr || kept.free == nullptr) {
        kept.allocate = REDAInlineMemory_defaultAllocate;
        kept.free = REDAInlineMemory_defaultFree;
    }
    area->property = kept;
    area->size = kept.size;
    REDAInlineMemory_reset(area);
    return QEL_TRUE;
}

REDAInlineMemory *REDAInlineMemory_newArea(const REDAInlineMemoryProperty *property, int32_t size)
{
    REDAInlineMemoryProperty areaProperty = *property;
    areaProperty.size = size & ~3;
    if (areaProperty.size < REDA_INLINE_MEMORY_MIN_SIZE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, REDA_LOG_INLINE_MEMORY_INVALID_SIZE_d, REDA_INLINE_MEMORY_MIN_SIZE);
        return nullptr;
    }
    REDAInlineMemoryAllocateFunction allocate =
        (areaProperty.allocate != nullptr) ? areaProperty.allocate : REDAInlineMemory_defaultAllocate;
    REDAInlineMemory *area = (REDAInlineMemory *)allocate(areaProperty.parameter, areaProperty.size);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ALIGNED_ALLOCATION_FAILURE_dd, areaProperty.size, 4);
        return nullptr;
    }
    if (!REDAInlineMemory_initialize(area, &areaProperty)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "REDAInlineMemory");
        REDAInlineMemoryFreeFunction freeFunction =
            (areaProperty.free != nullptr) ? areaProperty.free : REDAInlineMemory_defaultFree;
        freeFunction(areaProperty.parameter, area);
        return nullptr;
    }
    return area;
}

REDAInlineMemory *REDAInlineMemory_new(const REDAInlineMemoryProperty *property)
{
    REDAInlineMemoryProperty used;
    if (property != nullptr) {
        used = *property;
    } else {
        REDAInlineMemory_getDefaultProperty(&used);
    }
    return REDAInlineMemory_newArea(&used, used.size);
}

static void REDAInlineMemory_freeArea(REDAInlineMemory *area)
{
    REDAInlineMemoryFreeFunction freeFunction = area->property.free;
    void *parameter = area->property.parameter;
    area->magic = 0;
    freeFunction(parameter, area);
}

void REDAInlineMemory_freeExtensions(REDAInlineMemory *memory)
{
    if (memory == nullptr) {
        return;
    }
    REDAInlineMemory *area = memory->next;
    while (area != nullptr) {
        REDAInlineMemory *next = area->next;
        REDAInlineMemory_freeArea(area);
        area = next;
    }
    memory->next = nullptr;
    memory->magic = 0;
}

void REDAInlineMemory_delete(REDAInlineMemory *memory)
{
    if (memory == nullptr) {
        return;
    }
    REDAInlineMemory_freeExtensions(memory);
    REDAInlineMemory_freeArea(memory);
}

void REDAInlineMemory_getProperty(const REDAInlineMemory *memory, REDAInlineMemoryProperty *property)
{
    *property = memory->property;
}

QELBool REDAInlineMemory_setProperty(REDAInlineMemory *memory, const REDAInlineMemoryProperty *property)
{
    if (memory == nullptr || property == nullptr) {
        return QEL_FALSE;
    }
    memory->property = *property;
    return QEL_TRUE;
}

int32_t REDAInlineMemBlock_getSize(const void *buffer)
{
    const REDAInlineMemBlock *block =
        (const REDAInlineMemBlock *)((const char *)buffer - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE);
    return block->size - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE;
}

int32_t REDAInlineMemBlock_getSizeForBuffer(int32_t size)
{
    if (size < 8) {
        return REDA_INLINE_MEMORY_MIN_BLOCK_SIZE;
    }
    return REDAInlineMemory_roundUp4((int64_t)size + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE);
}

int32_t REDAInlineMemory_getSizeForOneBlock(int32_t size)
{
    const int32_t overhead = REDA_INLINE_MEMORY_HEADER_SIZE + REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE;
    if (size >= REDA_INLINE_MEMORY_SIZE_UNLIMITED - overhead) {
        return REDA_INLINE_MEMORY_SIZE_UNLIMITED;
    }
    return REDAInlineMemory_roundUp4((int64_t)size + overhead);
}

int32_t REDAInlineMemory_getTotalSize(const REDAInlineMemory *memory)
{
    int64_t total = 0;
    for (const REDAInlineMemory *area = memory; area != nullptr; area = area->next) {
        total += area->size;
    }
    return (int32_t)(total - REDA_INLINE_MEMORY_HEADER_SIZE - REDA_INLINE_MEMORY_BLOCK_HEADER_SIZE);
}
