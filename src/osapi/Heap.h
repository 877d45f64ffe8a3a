#ifndef QEL_OSAPI_HEAP_H
#define QEL_OSAPI_HEAP_H

#include <stddef.h>
#include <stdint.h>

#include "log/Log.h"
#include "osapi/Types.h"

/*
 * Every allocation names its kind. A kind is a tag of four characters, the
 * first in the most significant byte. Only aligned buffers carry a header
 * (tag, address of the system block, reserved word) in front of the caller's
 * pointer; freeing or resizing one with another kind's operation is refused.
 * New blocks are always zero-filled.
 */
#define QEL_OSAPI_HEAP_TAG_STRUCTURE 0x564F5141u      /* VOQA */
#define QEL_OSAPI_HEAP_TAG_STRING 0x564F5142u         /* VOQB */
#define QEL_OSAPI_HEAP_TAG_ARRAY 0x564F5143u          /* VOQC */
#define QEL_OSAPI_HEAP_TAG_BUFFER 0x564F5144u         /* VOQD */
#define QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED 0x564F5145u /* VOQE */
#define QEL_OSAPI_HEAP_TAG_MALLOC 0x564F5146u         /* VOQF */
#define QEL_OSAPI_HEAP_TAG_FREED 0x7B9B9B9Bu

/* Largest size the heap serves. */
#define QEL_OSAPI_HEAP_MAX_SIZE 0x7FFFFFFFu

/* The header in front of an aligned buffer; it ends where the caller's pointer begins. */
struct QELOsapiHeapHeader {
    uint32_t tag;
    void *base;        /* what the system allocator returned; also the block id in messages */
    void *blockRecord; /* reserved for heap monitoring: always null */
};

/* Records that callers log, under their own masks, when an allocation fails. */
static const QELLogMessage QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d = {
    0x2022000u, "no space on heap for structure of size %d bytes\n"};
static const QELLogMessage QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd = {
    0x2022001u, "no space on heap for array with %d elements of size %d bytes\n"};
static const QELLogMessage QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d = {
    0x2022002u, "no space on heap for string of %d characters\n"};
static const QELLogMessage QEL_OSAPI_LOG_HEAP_ALIGNED_ALLOCATION_FAILURE_dd = {
    0x2022003u, "no space on heap for structure of size %d bytes aligned at %d bytes\n"};

/*
 * Allocates (pointer holds null, or the resize flag is clear) or resizes the
 * block at *pointer. Returns the block and stores it through pointer; on
 * failure returns null, and a block being resized stays valid and in place.
 * Alignment -1 is the default; any other alignment needs the header.
 */
void *QELOsapiHeap_reallocateMemoryInternal(void **pointer, uint32_t size, int32_t alignment, QELBool resize,
                                            QELBool header, const char *operationName, uint32_t tag,
                                            const char *typeName);
/* Releases a block; a null block is ignored. */
void QELOsapiHeap_freeMemoryInternal(void *block, QELBool header, const char *operationName, uint32_t tag);

void *QELOsapiHeap_malloc(size_t size);
/* Like realloc: the new block, or null with the old one still valid. A null block allocates. */
void *QELOsapiHeap_realloc(void *block, size_t size);
void QELOsapiHeap_free(void *block);

QELBool QELOsapiHeap_isMonitoringEnabled(void);

/*
 * Asks for transparent large pages on the heap's main area from now on, for
 * a process that builds large structures on it (fewer page faults); off
 * turns the asking off again. Off by default. False when the allocator
 * refused the setting.
 */
QELBool QELOsapiHeap_useLargePages(QELBool on);

/* Brackets around long operations; they do nothing while monitoring is off. */
#define QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS 5
void QELOsapiHeap_enterActivityContext(uintptr_t *saveArea, const void *object, const char *name);
void QELOsapiHeap_leaveActivityContext(uintptr_t *saveArea);

/* The allocating operation's name for a tag found in a header. */
const char *QELOsapiHeap_getAllocFunctionName(uint32_t tag);

/* count * elementSize, or a value the heap refuses when the product overflows. */
uint32_t QELOsapiHeap_arraySize(uint64_t count, uint64_t elementSize);
/* length + 1, or a value the heap refuses when that does not fit. */
uint32_t QELOsapiHeap_stringSize(uint64_t length);
/* A size narrowed to 32 bits without wrapping: too large stays too large. */
uint32_t QELOsapiHeap_clampSize(uint64_t size);

/*
 * A new zero-filled block at the default alignment, without a header: what
 * nearly every request asks for. The same results, limits and messages as
 * the internal operation, which it falls back to for anything unusual.
 */
void *QELOsapiHeap_allocateDefault(uint32_t size, const char *operationName, uint32_t tag);

/* Typed front of the internal operation: stores the (possibly null) result in *pointer. */
template <typename T>
inline T *QELOsapiHeap_reallocateTyped(T **pointer, uint32_t size, int32_t alignment, QELBool resize,
                                       QELBool header, const char *operationName, uint32_t tag,
                                       const char *typeName)
{
    if (pointer != nullptr && !resize && !header && alignment == -1) {
        T *made = (T *)QELOsapiHeap_allocateDefault(size, operationName, tag);
        *pointer = made;
        return made;
    }
    void *block = (pointer != nullptr && resize) ? (void *)*pointer : nullptr;
    void *result = QELOsapiHeap_reallocateMemoryInternal(pointer != nullptr ? &block : nullptr, size, alignment,
                                                         resize, header, operationName, tag, typeName);
    if (pointer != nullptr) {
        *pointer = (T *)block;
    }
    return (T *)result;
}

/*
 * The named operations. Each allocate takes the address of the caller's
 * pointer, stores the new block (or null) there and also yields it.
 *   struct Foo *foo; QELOsapiHeap_allocateStructure(&foo, struct Foo);
 *   char *text;      QELOsapiHeap_allocateString(&text, length);
 *   int *values;     QELOsapiHeap_allocateArray(&values, count, int);
 */
#define QELOsapiHeap_allocateStructure(pointer, TYPE)                                                           \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_clampSize(sizeof(TYPE)), -1, QEL_FALSE, QEL_FALSE,      \
                                 "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE, #TYPE)
#define QELOsapiHeap_freeStructure(block)                                                                       \
    QELOsapiHeap_freeMemoryInternal((void *)(block), QEL_FALSE, "QELOsapiHeap_freeStructure",                   \
                                    QEL_OSAPI_HEAP_TAG_STRUCTURE)

#define QELOsapiHeap_allocateString(pointer, length)                                                            \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_stringSize((uint64_t)(length)), -1, QEL_FALSE,         \
                                 QEL_FALSE, "QELOsapiHeap_allocateString", QEL_OSAPI_HEAP_TAG_STRING, "char")
#define QELOsapiHeap_reallocateString(pointer, length)                                                          \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_stringSize((uint64_t)(length)), -1, QEL_TRUE,          \
                                 QEL_FALSE, "QELOsapiHeap_reallocateString", QEL_OSAPI_HEAP_TAG_STRING, "char")
#define QELOsapiHeap_freeString(block)                                                                          \
    QELOsapiHeap_freeMemoryInternal((void *)(block), QEL_FALSE, "QELOsapiHeap_freeString", QEL_OSAPI_HEAP_TAG_STRING)

#define QELOsapiHeap_allocateArray(pointer, count, TYPE)                                                        \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_arraySize((uint64_t)(count), sizeof(TYPE)), -1,       \
                                 QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY, \
                                 #TYPE)
#define QELOsapiHeap_reallocateArray(pointer, count, TYPE)                                                      \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_arraySize((uint64_t)(count), sizeof(TYPE)), -1,       \
                                 QEL_TRUE, QEL_FALSE, "QELOsapiHeap_reallocateArray", QEL_OSAPI_HEAP_TAG_ARRAY, \
                                 #TYPE)
#define QELOsapiHeap_freeArray(block)                                                                           \
    QELOsapiHeap_freeMemoryInternal((void *)(block), QEL_FALSE, "QELOsapiHeap_freeArray", QEL_OSAPI_HEAP_TAG_ARRAY)

#define QELOsapiHeap_allocateBufferNotAligned(pointer, size)                                                    \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_clampSize((uint64_t)(size)), -1, QEL_FALSE, QEL_FALSE, \
                                 "QELOsapiHeap_allocateBufferNotAligned", QEL_OSAPI_HEAP_TAG_BUFFER,             \
                                 "unsigned char")
#define QELOsapiHeap_allocateBufferNotAlignedWithAllocKind(pointer, size, tag)                                  \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_clampSize((uint64_t)(size)), -1, QEL_FALSE, QEL_FALSE, \
                                 "QELOsapiHeap_allocateBufferNotAlignedWithAllocKind", (tag), "unsigned char")
#define QELOsapiHeap_freeBufferNotAligned(block)                                                                \
    QELOsapiHeap_freeMemoryInternal((void *)(block), QEL_FALSE, "QELOsapiHeap_freeBufferNotAligned",            \
                                    QEL_OSAPI_HEAP_TAG_BUFFER)

#define QELOsapiHeap_allocateBufferAligned(pointer, size, alignment)                                            \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_clampSize((uint64_t)(size)), (int32_t)(alignment),     \
                                 QEL_FALSE, QEL_TRUE, "QELOsapiHeap_allocateBufferAligned",                     \
                                 QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED, "unsigned char")
#define QELOsapiHeap_reallocateBufferAligned(pointer, size, alignment)                                          \
    QELOsapiHeap_reallocateTyped((pointer), QELOsapiHeap_clampSize((uint64_t)(size)), (int32_t)(alignment),     \
                                 QEL_TRUE, QEL_TRUE, "QELOsapiHeap_reallocateBufferAligned",                    \
                                 QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED, "unsigned char")
#define QELOsapiHeap_freeBufferAligned(block)                                                                   \
    QELOsapiHeap_freeMemoryInternal((void *)(block), QEL_TRUE, "QELOsapiHeap_freeBufferAligned",                \
                                    QEL_OSAPI_HEAP_TAG_BUFFER_ALIGNED)

#endif
