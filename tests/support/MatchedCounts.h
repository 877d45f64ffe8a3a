#ifndef QEL_TESTS_SUPPORT_MATCHEDCOUNTS_H
#define QEL_TESTS_SUPPORT_MATCHEDCOUNTS_H

#include <time.h>

#include <atomic>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"

/* Seconds on the monotonic clock: what a test's bounded waits measure. */
inline double TestClock_seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/*
 * The current matched counts of a writer and a reader, as their listeners report them: the listeners below take
 * the record as their listener data.
 */
struct MatchedCounts {
    std::atomic<int> writer{0};
    std::atomic<int> reader{0};

    void reset()
    {
        writer = 0;
        reader = 0;
    }
    bool both(int count) const { return writer == count && reader == count; }
};

inline void MatchedCounts_onPublicationMatched(void *counts, DDS_DataWriter *,
                                               const DDS_PublicationMatchedStatus *status)
{
    static_cast<MatchedCounts *>(counts)->writer = status->current_count;
}

inline void MatchedCounts_onSubscriptionMatched(void *counts, DDS_DataReader *,
                                                const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<MatchedCounts *>(counts)->reader = status->current_count;
}

#endif
