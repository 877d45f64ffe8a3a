#ifndef QEL_OSAPI_HEAPI_H
#define QEL_OSAPI_HEAPI_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

/* End of the heap's main area advised for large pages; the largest address while large pages are off. */
extern std::atomic<uintptr_t> QELOsapiHeap_g_advisedEnd;

/* Advises the main area's growth for large pages when the block lies past the end advised so far. */
void QELOsapiHeap_adviseLargePages(const void *block, size_t size);

/* Called for every new or moved block: one comparison unless the main area has grown. */
inline void QELOsapiHeap_noteBlock(const void *block, size_t size)
{
    if ((uintptr_t)block + size > QELOsapiHeap_g_advisedEnd.load(std::memory_order_relaxed)) {
        QELOsapiHeap_adviseLargePages(block, size);
    }
}

#endif
