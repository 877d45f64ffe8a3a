/*
 * Counts the process's malloc calls for a benchmark's "allocsPerWrite":
 * every heap-layer allocation ends in malloc, so the counter's difference
 * over a measured loop is what that loop allocated. Include it from exactly
 * one source of a benchmark program: it replaces the C library's malloc.
 */
#ifndef QEL_BENCH_MALLOC_CALL_COUNTER_H
#define QEL_BENCH_MALLOC_CALL_COUNTER_H

#include <stddef.h>

namespace {

unsigned long g_mallocCalls = 0;

} // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QEL_BENCH_SANITIZED_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QEL_BENCH_SANITIZED_MALLOC 1
#endif

#ifndef QEL_BENCH_SANITIZED_MALLOC
/* Every heap allocation of the process passes here: counted, then handed to the C library. */
extern "C" void *__libc_malloc(size_t size);
extern "C" void *malloc(size_t size)
{
    ++g_mallocCalls;
    return __libc_malloc(size);
}
#endif
/* Under a sanitizer its own allocator owns malloc: nothing is counted, so a sanitized bench reports 0. */

#endif
