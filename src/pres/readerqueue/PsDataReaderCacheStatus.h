#ifndef QEL_PRES_READERQUEUE_PSDATAREADERCACHESTATUS_H
#define QEL_PRES_READERQUEUE_PSDATAREADERCACHESTATUS_H

#include <stdint.h>

/* A reader's cache status, kept up to date by its queue; the filter counters advance in pairs. */
struct PRESPsDataReaderCacheStatus {
    int64_t sampleCount;
    int64_t peakSampleCount;
    int64_t instanceCount; /* keyed queues only */
    int64_t peakInstanceCount;
    int64_t peakRemoteWriterCount;
    int64_t contentFilterDroppedSampleCount[2];
    int64_t contentFilterDroppedSampleBytes[2];
    int64_t timeFilterDroppedSampleCount[2];
    int64_t timeFilterDroppedSampleBytes[2];
};

#endif
