#ifndef QEL_PRES_READERQUEUE_READERQUEUESAMPLEINFO_H
#define QEL_PRES_READERQUEUE_READERQUEUESAMPLEINFO_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "reda/SequenceNumber.h"

struct PRESSampleSignature;

/* A handle as read and take report it: 16 octets, their length and whether it is valid. */
struct PRESReaderQueueSampleInfoHandle {
    unsigned char value[16];
    int32_t length;
    int32_t isValid;
};

/* A time as the application sees it: seconds and nanoseconds. */
struct PRESReaderQueueSampleInfoTime {
    int32_t sec;
    uint32_t nanosec;
};

/* What read and take tell about one lent sample; the last field belongs to the reader's initializer. */
struct PRESReaderQueueSampleInfo {
    int32_t sampleState;
    int32_t viewState;
    int32_t instanceState;
    PRESReaderQueueSampleInfoTime sourceTimestamp;
    PRESReaderQueueSampleInfoHandle instanceHandle;
    PRESReaderQueueSampleInfoHandle publicationHandle;
    int32_t disposedGenerationCount;
    int32_t noWritersGenerationCount;
    int32_t sampleRank;
    int32_t generationRank;
    int32_t absoluteGenerationRank;
    uint8_t validData;
    PRESReaderQueueSampleInfoTime receptionTimestamp;
    REDASequenceNumber publicationSequenceNumber;
    REDASequenceNumber receptionSequenceNumber;
    MIGRtpsGuid virtualWriterGuid;
    REDASequenceNumber virtualSequenceNumber;
    MIGRtpsGuid originalVirtualWriterGuid;
    REDASequenceNumber originalVirtualSequenceNumber;
    MIGRtpsGuid relatedOriginalVirtualWriterGuid;
    REDASequenceNumber relatedOriginalVirtualSequenceNumber;
    uint32_t statusFlags;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid topicQueryGuid;
    struct {
        unsigned char value[16];
        uint32_t flags; /* bit 0: valid */
    } sampleHash;
    PRESSampleSignature *sampleSignature;
    uint16_t encapsulationId;
    uint32_t sampleInfoExtension[2];
    void *sample;
    void *userArea[3];
};

/*
 * Generation counts move on at every rebirth of an instance for as long as the reader lives: they wrap, and a rank
 * (the generations from one sample's counts to later ones) is taken modulo 2^32, which keeps it right across the wrap.
 */
inline int32_t PRESReaderQueue_nextGeneration(int32_t count)
{
    return (int32_t)((uint32_t)count + 1u);
}

inline int32_t PRESReaderQueue_generationsSince(int32_t laterDisposed, int32_t laterNoWriters, int32_t disposed,
                                                int32_t noWriters)
{
    return (int32_t)((uint32_t)laterDisposed + (uint32_t)laterNoWriters - (uint32_t)disposed - (uint32_t)noWriters);
}

#endif
