#include "osapi/Heap.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/HeapI.h"
#include "osapi/OsapiLogMessages.h"

#define QEL_OSAPI_HEAP_HEADER_SIZE sizeof(struct QELOsapiHeapHeader)
#define QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT 8

/* 0 until the first request; only ever halves afterwards. */
static int32_t QELOsapiHeap_g_expectedSystemAlignment = 0;
/* Nothing in this system turns monitoring on. */
static QELBool QELOsapiHeap_g_monitoringEnabled = QEL_FALSE;

struct QELOsapiHeapTagName {
    uint32_t tag;
    const char *name;
};

static const QELOsapiHeapTagName QELOsapiHeap_g_tagNames[] = {
    {QEL_OSAPI_HEAP_TAG_STRUCTURE, "QELOsapiHeap_allocateStructure"},
    {QEL_OSAPI_HEAP_TAG_STRING, "QELOsapiHeap_allocateString"},
    {QEL_OSAPI_HEAP_TAG_ARRAY, "QELOsapiHeap_allocateArray"},
    {QEL_OSAPI_HEAP_TAG_BUFFER, "QELOsapiHeap_allocateBuffer"},
    {QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED, "QELOsapiHeap_allocateBufferAligned"},
    {QEL_OSAPI_HEAP_TAG_MALLOC, "QELOsapiHeap_malloc"},
    {QEL_OSAPI_HEAP_TAG_FREED, "QELOsapiHeap_freeXXX"},
};

const char *QELOsapiHeap_getAllocFunctionName(uint32_t tag)
{
    for (const QELOsapiHeapTagName &row : QELOsapiHeap_g_tagNames) {
        if (row.tag == tag) {
            return row.name;
        }
    }
    return "QELOsapiHeap_unknownFunction";
}

uint32_t QELOsapiHeap_clampSize(uint64_t size)
{
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)size;
}

uint32_t QELOsapiHeap_arraySize(uint64_t count, uint64_t elementSize)
{
    uint64_t product;
    if (__builtin_mul_overflow(count, elementSize, &product)) {
        return 0xFFFFFFFFu;
    }
    return QELOsapiHeap_clampSize(product);
}

uint32_t QELOsapiHeap_stringSize(uint64_t length)
{
    return length >= 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)(length + 1);
}

static int32_t QELOsapiHeap_loadExpectedAlignment(void)
{
    return __atomic_load_n(&QELOsapiHeap_g_expectedSystemAlignment, __ATOMIC_RELAXED);
}

static void QELOsapiHeap_storeExpectedAlignment(int32_t value)
{
    __atomic_store_n(&QELOsapiHeap_g_expectedSystemAlignment, value, __ATOMIC_RELAXED);
}

/* Header plus padding so that the caller's pointer can sit on the alignment. */
static size_t QELOsapiHeap_headerSpace(size_t alignment)
{
    return (alignment + QEL_OSAPI_HEAP_HEADER_SIZE - 1) & ~(alignment - 1);
}

static size_t QELOsapiHeap_roundUpToPowerOfTwo(size_t value)
{
    size_t result = 1;
    while (result < value) {
        result <<= 1;
    }
    return result;
}

static char *QELOsapiHeap_userPointer(void *base, size_t alignment)
{
    uintptr_t first = (uintptr_t)base + QEL_OSAPI_HEAP_HEADER_SIZE;
    return (char *)((first + alignment - 1) & ~(uintptr_t)(alignment - 1));
}

static QELOsapiHeapHeader *QELOsapiHeap_headerOf(void *block)
{
    return (QELOsapiHeapHeader *)((char *)block - QEL_OSAPI_HEAP_HEADER_SIZE);
}

static void QELOsapiHeap_writeHeader(char *user, uint32_t tag, void *base)
{
    QELOsapiHeapHeader header;
    header.tag = tag;
    header.base = base;
    header.blockRecord = nullptr;
    memcpy(user - QEL_OSAPI_HEAP_HEADER_SIZE, &header, sizeof(header));
}

static void QELOsapiHeap_logSystemFailure(const char *operationName, uint32_t size)
{
    int error = errno;
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_WARNING, operationName,
                       QEL_LOG_MALLOC_FAILURE_l, (unsigned long)size);
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_WARNING, operationName,
                       QEL_LOG_ERRNO_d, error);
}

static void QELOsapiHeap_halveExpectedAlignment(const char *operationName, int32_t current)
{
    QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_WARNING, operationName,
                       QEL_OSAPI_LOG_HEAP_SYSTEM_ALIGNMENT_dd, current, current / 2);
    QELOsapiHeap_storeExpectedAlignment(current / 2);
}

/* What to ask of the system allocator for size bytes at the given alignment. */
static size_t QELOsapiHeap_requestSize(uint32_t size, size_t alignment, QELBool header, int32_t systemAlignment)
{
    size_t request = header ? (size_t)size + QELOsapiHeap_headerSpace(alignment) : (size_t)size;
    size_t system = (size_t)systemAlignment;
    if (alignment > system) {
        request += (alignment % system == 0) ? alignment - system : alignment - 1;
    }
    /* A zero-byte request could come back null or, on resize, free the block. */
    return request == 0 ? 1 : request;
}

/*
 * Up to this size a block comes from the allocator's per-thread cache and is
 * cleared here: calloc would pass that cache by on every call.
 */
#define QEL_OSAPI_HEAP_SMALL_BLOCK 1024

static void *QELOsapiHeap_zeroedBlock(size_t request)
{
    if (request > QEL_OSAPI_HEAP_SMALL_BLOCK) {
        return calloc(1, request);
    }
    void *base = malloc(request);
    if (base != nullptr) {
        /* Keeps the compiler from folding the pair back into calloc. */
        __asm__("" : "+r"(base));
        memset(base, 0, request);
    }
    return base;
}

static void *QELOsapiHeap_allocateNew(uint32_t size, size_t alignment, QELBool header, const char *operationName,
                                      uint32_t tag)
{
    for (;;) {
        int32_t systemAlignment = QELOsapiHeap_loadExpectedAlignment();
        size_t request = QELOsapiHeap_requestSize(size, alignment, header, systemAlignment);
        void *base = QELOsapiHeap_zeroedBlock(request);
        if (base == nullptr) {
            QELOsapiHeap_logSystemFailure(operationName, size);
            return nullptr;
        }
        QELOsapiHeap_noteBlock(base, request);
        if (systemAlignment > 1 && (uintptr_t)base % (uintptr_t)systemAlignment != 0) {
            QELOsapiHeap_halveExpectedAlignment(operationName, systemAlignment);
            free(base);
            continue;
        }
        if (!header) {
            return base;
        }
        char *user = QELOsapiHeap_userPointer(base, alignment);
        QELOsapiHeap_writeHeader(user, tag, base);
        return user;
    }
}

static void *QELOsapiHeap_resizeWithHeader(void *block, uint32_t size, size_t alignment, const char *operationName,
                                           uint32_t tag)
{
    QELOsapiHeapHeader old;
    memcpy(&old, QELOsapiHeap_headerOf(block), sizeof(old));
    if (old.tag != tag) {
        QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_ERROR, operationName,
                           QEL_OSAPI_LOG_HEAP_INCONSISTENT_REALLOC_Xss, (unsigned int)(uintptr_t)old.base,
                           operationName, QELOsapiHeap_getAllocFunctionName(old.tag));
        return nullptr;
    }
    size_t oldDistance = (size_t)((char *)block - (char *)old.base);
    int32_t systemAlignment = QELOsapiHeap_loadExpectedAlignment();
    size_t request = QELOsapiHeap_requestSize(size, alignment, QEL_TRUE, systemAlignment);
    /*
     * The resized block must stay usable whatever address the allocator
     * returns, and must keep the old data wherever it sat: a second attempt
     * after realloc has moved it could not fall back to the caller's block.
     */
    size_t worstCase = (size_t)size + QEL_OSAPI_HEAP_HEADER_SIZE + alignment - 1;
    if (request < worstCase) {
        request = worstCase;
    }
    if (request < oldDistance + size) {
        request = oldDistance + size;
    }
    char *base = (char *)realloc(old.base, request);
    if (base == nullptr) {
        QELOsapiHeap_logSystemFailure(operationName, size);
        return nullptr;
    }
    QELOsapiHeap_noteBlock(base, request);
    if (systemAlignment > 1 && (uintptr_t)base % (uintptr_t)systemAlignment != 0) {
        QELOsapiHeap_halveExpectedAlignment(operationName, systemAlignment);
    }
    char *user = QELOsapiHeap_userPointer(base, alignment);
    size_t newDistance = (size_t)(user - base);
    if (newDistance != oldDistance) {
        memmove(user - QEL_OSAPI_HEAP_HEADER_SIZE, base + oldDistance - QEL_OSAPI_HEAP_HEADER_SIZE,
                QEL_OSAPI_HEAP_HEADER_SIZE + (size_t)size);
    }
    QELOsapiHeap_writeHeader(user, tag, base);
    return user;
}

static void *QELOsapiHeap_resizeWithoutHeader(void *block, uint32_t size, const char *operationName)
{
    size_t request = size == 0 ? 1 : (size_t)size;
    void *result = realloc(block, request);
    if (result == nullptr) {
        QELOsapiHeap_logSystemFailure(operationName, size);
        return nullptr;
    }
    QELOsapiHeap_noteBlock(result, request);
    int32_t systemAlignment = QELOsapiHeap_loadExpectedAlignment();
    if (systemAlignment > 1 && (uintptr_t)result % (uintptr_t)systemAlignment != 0) {
        QELOsapiHeap_halveExpectedAlignment(operationName, systemAlignment);
    }
    return result;
}

void *QELOsapiHeap_reallocateMemoryInternal(void **pointer, uint32_t size, int32_t alignment, QELBool resize,
                                            QELBool header, const char *operationName, uint32_t tag,
                                            const char *typeName)
{
    (void)typeName;
    if (QELOsapiHeap_loadExpectedAlignment() == 0) {
        QELOsapiHeap_storeExpectedAlignment(QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT);
    }
    QELBool useHeader = (header || QELOsapiHeap_g_monitoringEnabled) ? QEL_TRUE : QEL_FALSE;

    if (pointer == nullptr) {
        QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_ERROR, operationName,
                           QEL_LOG_ANY_s, "NULL pointer passed as output parameter.");
        return nullptr;
    }
    if (size > QEL_OSAPI_HEAP_MAX_SIZE) {
        QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_ERROR, operationName,
                           QEL_LOG_EXCEED_HEAP_SIZE_ll, (unsigned long)size, (unsigned long)QEL_OSAPI_HEAP_MAX_SIZE);
        return nullptr;
    }
    void *block = resize ? *pointer : nullptr;

    size_t effectiveAlignment;
    if (alignment == -1) {
        effectiveAlignment = QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT;
    } else if (!useHeader) {
        QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_ERROR, operationName,
                           QEL_LOG_ANY_s, "Invalid memory request: aligned allocation also requires a header.");
        return nullptr;
    } else if (alignment <= QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT) {
        effectiveAlignment = QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT;
    } else {
        /* The placement arithmetic needs a power of two. */
        effectiveAlignment = QELOsapiHeap_roundUpToPowerOfTwo((size_t)alignment);
    }

    void *result;
    if (block == nullptr) {
        result = QELOsapiHeap_allocateNew(size, effectiveAlignment, useHeader, operationName, tag);
    } else if (useHeader) {
        result = QELOsapiHeap_resizeWithHeader(block, size, effectiveAlignment, operationName, tag);
    } else {
        result = QELOsapiHeap_resizeWithoutHeader(block, size, operationName);
    }
    if (result == nullptr) {
        return nullptr;
    }
    *pointer = result;
    return result;
}

void *QELOsapiHeap_allocateDefault(uint32_t size, const char *operationName, uint32_t tag)
{
    /* Not yet learned, learned below the default, a size the heap refuses, or headers on every block. */
    if (QELOsapiHeap_loadExpectedAlignment() < QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT || size > QEL_OSAPI_HEAP_MAX_SIZE ||
        QELOsapiHeap_g_monitoringEnabled) {
        void *block = nullptr;
        return QELOsapiHeap_reallocateMemoryInternal(&block, size, -1, QEL_FALSE, QEL_FALSE, operationName, tag,
                                                     nullptr);
    }
    return QELOsapiHeap_allocateNew(size, QEL_OSAPI_HEAP_DEFAULT_ALIGNMENT, QEL_FALSE, operationName, tag);
}

void QELOsapiHeap_freeMemoryInternal(void *block, QELBool header, const char *operationName, uint32_t tag)
{
    if (block == nullptr) {
        return;
    }
    if (!header && !QELOsapiHeap_g_monitoringEnabled) {
        free(block);
        return;
    }
    QELOsapiHeapHeader *headerRecord = QELOsapiHeap_headerOf(block);
    QELOsapiHeapHeader current;
    memcpy(&current, headerRecord, sizeof(current));
    if (current.tag != tag) {
        QELLog_logWithName(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_MEMORY, QEL_LOG_LEVEL_ERROR, operationName,
                           QEL_OSAPI_LOG_HEAP_INCONSISTENT_FREE_Xss, (unsigned int)(uintptr_t)current.base,
                           operationName, QELOsapiHeap_getAllocFunctionName(current.tag));
        return;
    }
    uint32_t freed = QEL_OSAPI_HEAP_TAG_FREED;
    memcpy(&headerRecord->tag, &freed, sizeof(freed));
    free(current.base);
}

void *QELOsapiHeap_malloc(size_t size)
{
    return QELOsapiHeap_allocateDefault(QELOsapiHeap_clampSize(size), "QELOsapiHeap_malloc", QEL_OSAPI_HEAP_TAG_MALLOC);
}

void *QELOsapiHeap_realloc(void *block, size_t size)
{
    return QELOsapiHeap_reallocateMemoryInternal(&block, QELOsapiHeap_clampSize(size), -1, QEL_TRUE, QEL_FALSE,
                                                 "QELOsapiHeap_realloc", QEL_OSAPI_HEAP_TAG_MALLOC, "void");
}

void QELOsapiHeap_free(void *block)
{
    QELOsapiHeap_freeMemoryInternal(block, QEL_FALSE, "QELOsapiHeap_free", QEL_OSAPI_HEAP_TAG_MALLOC);
}

QELBool QELOsapiHeap_isMonitoringEnabled(void)
{
    return QELOsapiHeap_g_monitoringEnabled;
}

void QELOsapiHeap_enterActivityContext(uintptr_t *saveArea, const void *object, const char *name)
{
    (void)saveArea;
    (void)object;
    (void)name;
    if (!QELOsapiHeap_g_monitoringEnabled) {
        return;
    }
}

void QELOsapiHeap_leaveActivityContext(uintptr_t *saveArea)
{
    (void)saveArea;
    if (!QELOsapiHeap_g_monitoringEnabled) {
        return;
    }
}
