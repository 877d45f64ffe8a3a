#ifndef QEL_WRITER_HISTORY_WRITERHISTORYDRIVERBATCHSTATE_H
#define QEL_WRITER_HISTORY_WRITERHISTORYDRIVERBATCHSTATE_H

/* The batch write path's state, kept by the driver (only with batching). */

#include "cdr/Stream.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "writer_history/PRESWriterHistoryDriver.h"

/* The open batch of one session, and what is saved before each sample to undo it. */
struct PRESWriterHistoryDriverSessionBatchState {
    REDASequenceNumber firstSn;
    REDASequenceNumber lastSn;
    QELNtpTime startTime;
    int32_t sampleCount;
    QELCdrStream **dataStreams; /* one per encapsulation, after the batch's encapsulation header */
    QELCdrStream *sampleInfoStream;
    /* Saved before a sample */
    int32_t savedPriority;
    int32_t *savedInfoLengths;
    int32_t *savedPayloadLengths;
    int32_t *savedPayloadPositions;
    int32_t savedInfoPosition;
    REDASequenceNumber savedLastSn;
    REDASequenceNumber savedBatchLastSn;
    REDASequenceNumber savedHistorySn;
    REDASequenceNumber savedFirstSn;
    int32_t savedSampleCount;
};

struct PRESWriterHistoryDriverBatchState {
    PRESWriterHistoryDriverSessionBatchState *sessions;
    int32_t targetCount;
    int32_t *targets; /* session indexes of the sample being written */
    PRESWriterHistoryDriverBatchSampleGroup *currentGroup;
    REDAInlineList closedGroups;
    /* Per-batch arrays, one entry per batched sample */
    int32_t capacity;
    QELNtpTime *writeTimes; /* null when the driver keeps no write times */
    int32_t writeTimeCount;
    HUVA_WriterHistory_SampleIdentity *identities;
    int32_t identityCount;
    int32_t hasDirectedReader;
    MIGRtpsGuid directedReaderGuid;
    int32_t generation;
    int32_t openedGeneration;
    QELNtpTime lastWrittenTimestamp;
    QELNtpTime lastWriteTime;
    /* Pools */
    REDAFastBufferPool *groupPool;
    REDAFastBufferPool **keyPools;      /* per encapsulation; null entries when that key has no size */
    REDAFastBufferPool *keyArrayPool;   /* more than one encapsulation */
    REDAFastBufferPool *sessionIdPool;  /* more than one session */
    REDAFastBufferPool *sampleInfoPool; /* more than one session */
    int32_t keysMayNotFit;
};

/* Makes the batch state and pools of a batching driver; false after logging. */
QELBool PRESWriterHistoryDriver_createBatchState(PRESWriterHistoryDriver *self);
/* Returns the groups and frees the state; nothing without one. */
void PRESWriterHistoryDriver_deleteBatchState(PRESWriterHistoryDriver *self);
/*
 * Flush, first half: the current group joins the closed ones and every closed
 * group with samples goes to the store's add_batch_sample_group, in order, and
 * back to its pool. An empty coherent set is no failure; any other failure is
 * mapped into failReason and stops there.
 */
QELBool PRESWriterHistoryDriver_handBatchGroups(PRESWriterHistoryDriver *self, int32_t *failReason);
/* Appends the current group (if any) to the closed groups. */
void PRESWriterHistoryDriver_closeCurrentBatchGroup(PRESWriterHistoryDriver *self);

#endif
