#ifndef QEL_COMMEND_STATISTICS_H
#define QEL_COMMEND_STATISTICS_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

struct REDACursorPerWorker;
struct REDAWeakReference;
struct REDAWorker;

/* `total` counts since creation, `change` since the last read that cleared changes. */
struct COMMENDStatisticsCounter {
    uint64_t total;
    uint64_t change;
};

inline void COMMENDStatisticsCounter_add(COMMENDStatisticsCounter *self, uint64_t amount)
{
    self->total += amount;
    self->change += amount;
}

struct COMMENDLocalReaderStatistics {
    COMMENDStatisticsCounter receivedSampleCount;
    COMMENDStatisticsCounter receivedSampleBytes;
    COMMENDStatisticsCounter duplicateSampleCount;
    COMMENDStatisticsCounter duplicateSampleBytes;
    COMMENDStatisticsCounter furtherCount4;
    COMMENDStatisticsCounter furtherBytes5;
    COMMENDStatisticsCounter receivedHeartbeatCount;
    COMMENDStatisticsCounter receivedHeartbeatBytes;
    COMMENDStatisticsCounter sentAckCount;
    COMMENDStatisticsCounter sentAckBytes;
    COMMENDStatisticsCounter sentNackCount;
    COMMENDStatisticsCounter sentNackBytes;
    COMMENDStatisticsCounter receivedGapCount;
    COMMENDStatisticsCounter receivedGapBytes;
    COMMENDStatisticsCounter rejectedSampleCount;
};
#define COMMEND_LOCAL_READER_STATISTICS_COUNTERS 15

struct COMMENDMatchedPublicationStatistics {
    COMMENDStatisticsCounter receivedSampleCount;
    COMMENDStatisticsCounter receivedSampleBytes;
    COMMENDStatisticsCounter duplicateSampleCount;
    COMMENDStatisticsCounter duplicateSampleBytes;
    COMMENDStatisticsCounter receivedHeartbeatCount;
    COMMENDStatisticsCounter receivedHeartbeatBytes;
    COMMENDStatisticsCounter sentAckCount;
    COMMENDStatisticsCounter sentAckBytes;
    COMMENDStatisticsCounter sentNackCount;
    COMMENDStatisticsCounter sentNackBytes;
    COMMENDStatisticsCounter receivedGapCount;
    COMMENDStatisticsCounter receivedGapBytes;
    COMMENDStatisticsCounter rejectedSampleCount;
    REDASequenceNumber lastHeartbeatFirstSn;
    REDASequenceNumber lastAvailableSn;
    REDASequenceNumber lastReceivedSn;
    REDASequenceNumber further;
};
#define COMMEND_MATCHED_PUBLICATION_STATISTICS_COUNTERS 13

/* The writer-side counters the local writer and a matched subscription share. */
#define COMMEND_WRITER_STATISTICS_COUNTER_FIELDS        \
    COMMENDStatisticsCounter pushedSampleCount;         \
    COMMENDStatisticsCounter pushedSampleBytes;         \
    COMMENDStatisticsCounter filteredSampleCount;       \
    COMMENDStatisticsCounter furtherCounter3;           \
    COMMENDStatisticsCounter sentHeartbeatCount;        \
    COMMENDStatisticsCounter sentHeartbeatBytes;        \
    COMMENDStatisticsCounter furtherCount6;             \
    COMMENDStatisticsCounter furtherBytes7;             \
    COMMENDStatisticsCounter receivedAckCount;          \
    COMMENDStatisticsCounter receivedAckBytes;          \
    COMMENDStatisticsCounter receivedNackCount;         \
    COMMENDStatisticsCounter receivedNackBytes;         \
    COMMENDStatisticsCounter sentGapCount;              \
    COMMENDStatisticsCounter sentGapBytes;              \
    COMMENDStatisticsCounter furtherCounter14;

struct COMMENDLocalWriterStatistics {
    COMMEND_WRITER_STATISTICS_COUNTER_FIELDS
    uint32_t further[20]; /* words 13..16: a matched reader's GUID, filled once by the reliable writer */
};

struct COMMENDMatchedSubscriptionStatistics {
    COMMEND_WRITER_STATISTICS_COUNTER_FIELDS
    uint32_t further[18];
};
#define COMMEND_WRITER_STATISTICS_COUNTERS 15

/* Per destination group of the best-effort writer: 0, 1 samples and bytes; 8, 9 GAPs and bytes. */
struct COMMENDDestinationGroupStatistics {
    COMMENDStatisticsCounter counters[10];
};
#define COMMEND_DESTINATION_GROUP_STATISTICS_COUNTERS 10

/* The counters of a record, seen as the array they are laid out as. */
inline COMMENDStatisticsCounter *COMMENDStatistics_counters(void *record)
{
    return (COMMENDStatisticsCounter *)record;
}

/* Sets `change` of the first count counters to 0. */
void COMMENDStatistics_clearChanges(void *record, int32_t count);

/*
 * Key of a remote endpoint's record in a service's table: ordered by the
 * local endpoint's object id first, then by the remote GUID.
 */
struct COMMENDRemoteEndpointKey {
    uint32_t localObjectId;
    uint32_t remoteGuid[4];
};

/*
 * How a service names its tables and failures in the shared statistics
 * operations. A statistics record is reached through the first word of its
 * record's read-write area.
 */
struct COMMENDStatisticsAccess {
    uint32_t submodule;
    const char *localTableName;     /* "ber reader", "srr reader", "bew writer" */
    const char *remoteTableName;    /* "ber remoteWriter", "srr remoteWriter", "bew remote reader" */
    const char *localCopyFailure;   /* "copyReadWriteArea of local BER stats" ... */
    const char *matchedGetFailure;  /* null: "!modify %s" with remoteTableName */
    const char *matchedSetFailure;  /* the text of "!%s\n" when a matched set cannot take the record */
};

/* Local get (clearing changes of the first counterCount counters when asked) and set. */
QELBool COMMENDStatistics_getLocal(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                   void *out, int32_t size, int32_t counterCount, const REDAWeakReference *local,
                                   QELBool clearChanges, REDAWorker *worker);
QELBool COMMENDStatistics_setLocal(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                   const void *in, int32_t size, const REDAWeakReference *local, REDAWorker *worker);

/*
 * Matched get or set by remote GUID among the local endpoint's remote
 * records. No match: 1 and the record untouched (the caller clears its
 * output first). A stale local handle: 0 without a message.
 */
QELBool COMMENDStatistics_getMatched(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                     REDACursorPerWorker *remoteCursor, void *out, int32_t size,
                                     int32_t counterCount, const void *remoteGuid, const REDAWeakReference *local,
                                     QELBool clearChanges, REDAWorker *worker);
QELBool COMMENDStatistics_setMatched(const COMMENDStatisticsAccess *access, REDACursorPerWorker *localCursor,
                                     REDACursorPerWorker *remoteCursor, const void *in, int32_t size,
                                     const void *remoteGuid, const REDAWeakReference *local, REDAWorker *worker);

#endif
