#ifndef QEL_TESTS_SUPPORT_FAILINGHEAP_H
#define QEL_TESTS_SUPPORT_FAILINGHEAP_H

#include <stdint.h>

/*
 * Makes chosen heap allocations of the code under test fail. The allocation
 * test program is linked with the C allocator's malloc, calloc and realloc
 * wrapped (tests/allocfail/FailingHeap.cpp): every call our libraries make to
 * them is counted and, once armed, the chosen one comes back null as if the
 * system had no memory left. The libraries of other systems (the XML parsers,
 * the C and C++ runtimes, the ODBC driver manager) allocate beside the
 * wrapping and never fail.
 *
 * A thread arms for its own allocations, so that the threads of the code
 * under test (event, receive and database threads) go on unharmed; the
 * process-wide arm counts every thread's allocations instead, for a failure
 * that must reach one of those threads.
 */

/* The nth allocation the calling thread makes from now fails (1 for the next one); the others succeed. */
void FailingHeap_failAt(uint64_t nth);
/* The nth allocation the calling thread makes from now fails, and every one after it, until disarmed. */
void FailingHeap_failFrom(uint64_t nth);
/* The nth allocation any thread makes from now fails (counted across threads). */
void FailingHeap_failAtInProcess(uint64_t nth);
/* Ends the calling thread's arm and the process-wide one; whether an armed allocation failed since arming. */
bool FailingHeap_disarm(void);
/* The allocations the calling thread made since it last armed (or since it began). */
uint64_t FailingHeap_threadCount(void);

/*
 * Arms the calling thread's kth allocation for the scope's life; end()
 * disarms early and tells whether that allocation was made (and failed).
 */
class FailingHeapScope {
public:
    explicit FailingHeapScope(uint64_t k, bool andAllLater = false)
    {
        if (andAllLater) {
            FailingHeap_failFrom(k);
        } else {
            FailingHeap_failAt(k);
        }
    }
    ~FailingHeapScope()
    {
        if (armed_) {
            FailingHeap_disarm();
        }
    }
    FailingHeapScope(const FailingHeapScope &) = delete;
    FailingHeapScope &operator=(const FailingHeapScope &) = delete;
    bool end()
    {
        armed_ = false;
        return FailingHeap_disarm();
    }

private:
    bool armed_ = true;
};

/*
 * Runs attempt(k) for k = 1, 1 + step, 1 + 2 step, ... until an attempt
 * returns false: attempt arms the kth allocation of the operation it tries
 * (a FailingHeapScope around the operation alone, so that its own checks
 * allocate freely), checks the outcome, undoes what the operation made, and
 * returns whether the armed allocation was reached. Gives back the number of
 * attempts whose failure was reached.
 */
template <typename Attempt>
uint64_t FailingHeap_sweep(Attempt &&attempt, uint64_t step = 1)
{
    uint64_t reached = 0;
    for (uint64_t k = 1; attempt(k); k += step) {
        ++reached;
    }
    return reached;
}

#endif
