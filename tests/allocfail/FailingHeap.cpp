#include "support/FailingHeap.h"

#include <stddef.h>

#include <atomic>

/*
 * The program is linked with --wrap for malloc, calloc and realloc: our
 * libraries' calls land here and the C library's own functions are reached as
 * __real_*. Thread-local state needs no allocation of its own in an
 * executable (its initial-exec block), so counting here cannot recurse.
 */
extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void *__real_realloc(void *block, size_t size);

namespace {

enum class ArmKind { none, once, fromThen };

thread_local ArmKind t_kind = ArmKind::none;
thread_local uint64_t t_count = 0;
thread_local uint64_t t_failAt = 0;
thread_local bool t_fired = false;

/* 0 when not armed; otherwise the process-wide count at which to fail. */
std::atomic<uint64_t> g_processFailAt{0};
std::atomic<uint64_t> g_processCount{0};
std::atomic<bool> g_processFired{false};

bool FailingHeap_shouldFail()
{
    if (g_processFailAt.load(std::memory_order_relaxed) != 0) {
        const uint64_t n = g_processCount.fetch_add(1, std::memory_order_relaxed) + 1;
        if (n == g_processFailAt.load(std::memory_order_relaxed)) {
            g_processFired.store(true, std::memory_order_relaxed);
            return true;
        }
    }
    const uint64_t n = ++t_count;
    switch (t_kind) {
    case ArmKind::none:
        return false;
    case ArmKind::once:
        if (n == t_failAt) {
            t_fired = true;
            return true;
        }
        return false;
    case ArmKind::fromThen:
        if (n >= t_failAt) {
            t_fired = true;
            return true;
        }
        return false;
    }
    return false;
}

void FailingHeap_arm(ArmKind kind, uint64_t nth)
{
    t_count = 0;
    t_fired = false;
    t_failAt = nth;
    t_kind = nth == 0 ? ArmKind::none : kind;
}

} // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    return FailingHeap_shouldFail() ? nullptr : __real_malloc(size);
}

extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    return FailingHeap_shouldFail() ? nullptr : __real_calloc(count, size);
}

/* A failed resize leaves the block as it was, as the C library's does. A zero size frees and is never failed. */
extern "C" void *__wrap_realloc(void *block, size_t size)
{
    if (size != 0 && FailingHeap_shouldFail()) {
        return nullptr;
    }
    return __real_realloc(block, size);
}

void FailingHeap_failAt(uint64_t nth)
{
    FailingHeap_arm(ArmKind::once, nth);
}

void FailingHeap_failFrom(uint64_t nth)
{
    FailingHeap_arm(ArmKind::fromThen, nth);
}

void FailingHeap_failAtInProcess(uint64_t nth)
{
    g_processFired.store(false, std::memory_order_relaxed);
    g_processCount.store(0, std::memory_order_relaxed);
    g_processFailAt.store(nth, std::memory_order_relaxed);
}

bool FailingHeap_disarm(void)
{
    const bool fired = t_fired || g_processFired.load(std::memory_order_relaxed);
    t_kind = ArmKind::none;
    t_fired = false;
    g_processFailAt.store(0, std::memory_order_relaxed);
    g_processFired.store(false, std::memory_order_relaxed);
    return fired;
}

uint64_t FailingHeap_threadCount(void)
{
    return t_count;
}
