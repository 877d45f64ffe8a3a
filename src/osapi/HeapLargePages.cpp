/* Transparent large pages for the heap's main area, for processes that build large trees in it. */

#include <malloc.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "osapi/Heap.h"
#include "osapi/HeapI.h"

/*
 * A page fault costs as much as thousands of instructions, and a process
 * that builds a large tree on the heap takes one per 4 KB it touches. Large
 * pages take one per 2 MB. The allocator grows its main area with brk, and
 * each growth is a new mapping that must be advised again: the blocks handed
 * out tell when the area has passed the end advised so far.
 */
std::atomic<uintptr_t> QELOsapiHeap_g_advisedEnd{UINTPTR_MAX};

/* The allocator grows its main area by at least this much at a time, so that each growth holds whole large pages. */
#define QEL_OSAPI_HEAP_LARGE_PAGE_GROWTH (32u << 20)
/* The transparent large page of x86-64. */
#define QEL_OSAPI_HEAP_LARGE_PAGE_SIZE ((uintptr_t)2 << 20)

static uintptr_t QELOsapiHeap_pageDown(uintptr_t address)
{
    uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    return address & ~(page - 1);
}

static uintptr_t QELOsapiHeap_currentBreak(void)
{
    return (uintptr_t)sbrk(0);
}

QELBool QELOsapiHeap_useLargePages(QELBool on)
{
    if (!on) {
        QELOsapiHeap_g_advisedEnd.store(UINTPTR_MAX, std::memory_order_relaxed);
        return QEL_TRUE;
    }
    if (mallopt(M_TOP_PAD, (int)QEL_OSAPI_HEAP_LARGE_PAGE_GROWTH) == 0) {
        return QEL_FALSE;
    }
    /*
     * The area grows from the break, and the allocator writes the first page
     * of each growth before it can be advised, so the first 2 MB it grows into
     * keeps small pages. From a break in the middle of a large page, a short
     * request that grows past the next boundary would get a whole large page
     * (2 MB to clear) for a few kilobytes, on the break's random place alone.
     * The break moves to the boundary first: the allocator takes the gap for
     * another user's (it never touches it, so it costs no memory) and grows on
     * from there: a short request in small pages, a long one in large pages
     * past its first 2 MB.
     */
    uintptr_t top = QELOsapiHeap_currentBreak();
    uintptr_t aligned = (top + QEL_OSAPI_HEAP_LARGE_PAGE_SIZE - 1) & ~(QEL_OSAPI_HEAP_LARGE_PAGE_SIZE - 1);
    if (aligned > top) {
        (void)sbrk((intptr_t)(aligned - top));
    }
    QELOsapiHeap_g_advisedEnd.store(QELOsapiHeap_currentBreak(), std::memory_order_relaxed);
    return QEL_TRUE;
}

void QELOsapiHeap_adviseLargePages(const void *block, size_t size)
{
    uintptr_t advised = QELOsapiHeap_g_advisedEnd.load(std::memory_order_relaxed);
    uintptr_t top = QELOsapiHeap_currentBreak();
    /* A block outside the main area (mapped on its own, or from another thread's area) leaves it as it is. */
    if (advised == UINTPTR_MAX || (uintptr_t)block + size > top || top <= advised) {
        if (top < advised && advised != UINTPTR_MAX) {
            /* The allocator gave memory back: what grows again there is new. */
            QELOsapiHeap_g_advisedEnd.compare_exchange_strong(advised, top, std::memory_order_relaxed);
        }
        return;
    }
    if (!QELOsapiHeap_g_advisedEnd.compare_exchange_strong(advised, top, std::memory_order_relaxed)) {
        return; /* another thread advises this growth */
    }
    uintptr_t start = QELOsapiHeap_pageDown(advised);
    /* Advice is a preference: a kernel without large pages refuses it, and the heap works as before. */
    (void)madvise((void *)start, top - start, MADV_HUGEPAGE);
}
