#ifndef QEL_TESTS_SUPPORT_MATCHEDCOUNTS_H
#define QEL_TESTS_SUPPORT_MATCHEDCOUNTS_H

#include <atomic>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "support/Eventually.h"

/*
 * The current matched counts of a writer and a reader, as their listeners report them, and how many matches each
 * lost: the listeners below take the record as their listener data.
 */
struct MatchedCounts {
    std::atomic<int> writer{0};
    std::atomic<int> reader{0};
    std::atomic<int> writerLost{0};
    std::atomic<int> readerLost{0};

    void reset()
    {
        writer = 0;
        reader = 0;
        writerLost = 0;
        readerLost = 0;
    }
    bool both(int count) const { return writer == count && reader == count; }
};

inline void MatchedCounts_onPublicationMatched(void *counts, DDS_DataWriter *,
                                               const DDS_PublicationMatchedStatus *status)
{
    MatchedCounts *self = static_cast<MatchedCounts *>(counts);
    self->writer = status->current_count;
    if (status->current_count_change < 0)
        self->writerLost -= status->current_count_change;
}

inline void MatchedCounts_onSubscriptionMatched(void *counts, DDS_DataReader *,
                                                const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts *self = static_cast<MatchedCounts *>(counts);
    self->reader = status->current_count;
    if (status->current_count_change < 0)
        self->readerLost -= status->current_count_change;
}

#endif
