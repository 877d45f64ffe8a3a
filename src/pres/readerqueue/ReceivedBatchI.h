#ifndef QEL_PRES_READERQUEUE_RECEIVEDBATCHI_H
#define QEL_PRES_READERQUEUE_RECEIVEDBATCHI_H

#include <stdint.h>

#include "mig/Generator.h"
#include "reda/SequenceNumber.h"

/*
 * The number of samples a received batch announces, as far as its sample-information block holds records for them
 * (each at least its eight fixed octets, after the block's own length word). The count comes from the writer and may
 * be anything: a batch above the writer's limit is counted as announced, but the other limits add the count to the
 * samples held, where one near the 32-bit maximum would overflow them and let the batch past max_samples, and the
 * largest batch seen divides the room left for every writer, where it would leave none.
 */
inline int32_t PRESReaderQueue_getBatchSampleCount(const MIGGeneratorSample *sample)
{
    const int32_t records = sample->sampleInfo.length > 4 ? (sample->sampleInfo.length - 4) / 8 : 0;
    if (sample->batchSampleCount < 0) {
        return 0;
    }
    return sample->batchSampleCount < records ? sample->batchSampleCount : records;
}

/*
 * A batch sample's number: the previous one's plus the offset its information gives, added unsigned so that numbers
 * a writer sends near the 64-bit end wrap, as an increment does, and never overflow.
 */
inline REDASequenceNumber PRESReaderQueue_batchSampleNumber(const REDASequenceNumber &previous, uint32_t offset)
{
    return REDASequenceNumber_fromInt64((int64_t)((uint64_t)REDASequenceNumber_toInt64(&previous) + offset));
}

#endif
