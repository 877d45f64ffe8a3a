#ifndef QEL_TESTS_PRES_READERQUEUE_READERQUEUEINDEXFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_READERQUEUEINDEXFIXTURE_H

#include "pres/readerqueue/ReaderQueueIndex.h"
#include "reda/FastBufferPool.h"

/* An index order by the samples' writer sequence numbers. */
inline int ReaderQueueIndexFixture_compareBySn(const PRESReaderQueueIndexSampleKey *left,
                                               const PRESReaderQueueIndexSampleKey *right)
{
    if (left->virtualSequenceNumber.low != right->virtualSequenceNumber.low) {
        return left->virtualSequenceNumber.low < right->virtualSequenceNumber.low ? -1 : 1;
    }
    return 0;
}

/* Every sample lies in every condition's range. */
inline int ReaderQueueIndexFixture_everything(const PRESReaderQueueIndexSampleKey *,
                                              const PRESReaderQueueIndexSampleKey *)
{
    return 0;
}

/* The index holds at most count samples from now on. */
inline bool ReaderQueueIndexFixture_limitSamples(PRESReaderQueueIndex *index, int32_t count)
{
    REDAFastBufferPoolProperty limited = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    limited.growth = {count, count, 0};
    REDAFastBufferPool_delete(index->sampleNodePool);
    index->sampleNodePool = REDAFastBufferPool_new(sizeof(PRESReaderQueueIndexSampleNode), 8, &limited);
    return index->sampleNodePool != nullptr;
}

#endif
