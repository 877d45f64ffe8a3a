#ifndef QEL_COMMEND_SRWRITERSERVICEREADERSI_H
#define QEL_COMMEND_SRWRITERSERVICEREADERSI_H

/* What the matched-reader, acknowledgement and repair sources of the reliable writer share. */

#include <string.h>

#include "commend/SrWriterServiceI.h"

struct QELEventJobDispatcherDefinedJob;

namespace commendsrw {

/* The counters of a reader's statistics block, in the order the local writer's block has them. */
enum ReaderCounter {
    kPushedSample = 0,
    kPushedSampleBytes = 1,
    kFilteredSample = 2,
    kFilteredSampleBytes = 3,
    kSentHeartbeat = 4,
    kSentHeartbeatBytes = 5,
    kRepairedSample = 6,
    kRepairedSampleBytes = 7,
    kReceivedAck = 8,
    kReceivedAckBytes = 9,
    kReceivedNack = 10,
    kReceivedNackBytes = 11,
};

/* A heartbeat on the wire counts 32 bytes. */
const uint32_t kHeartbeatBytes = 32;

inline void countPair(COMMENDStatisticsCounter *counters, int32_t first, uint64_t bytes)
{
    COMMENDStatisticsCounter_add(&counters[first], 1);
    COMMENDStatisticsCounter_add(&counters[first + 1], bytes);
}

/* One sent heartbeat in the writer's and the reader's statistics. */
inline void countHeartbeat(COMMENDSrLocalWriterRW *writerRW, COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    countPair(COMMENDStatistics_counters(&writerRW->statisticsBlock), kSentHeartbeat, kHeartbeatBytes);
    countPair(readerRW->statisticsBlock.counters, kSentHeartbeat, kHeartbeatBytes);
}

/*
 * An active, pending reader counted where it stands: sign compares its lowest unacknowledged SN with the writer's
 * first unacknowledged one. A reader ahead of it is counted nowhere.
 */
inline void countReaderAt(COMMENDSrLocalWriterRW *writerRW, int sign)
{
    if (sign < 0) {
        ++writerRW->remoteReadersBehindCount;
    } else if (sign == 0) {
        ++writerRW->remoteReadersAtLowestCount;
    }
}

inline MIGRtpsGuid guidOfKey(const COMMENDSrWriterServiceRemoteReaderKey *key)
{
    MIGRtpsGuid guid = {{key->remoteGuid[0], key->remoteGuid[1], key->remoteGuid[2]}, key->remoteGuid[3]};
    return guid;
}

/* 2 with batching, else 3 with multi-channel, else 1. */
inline int32_t heartbeatKindOf(const COMMENDSrLocalWriterRW *writerRW)
{
    if (writerRW->batchingEnabled) {
        return MIG_GENERATOR_HEARTBEAT_KIND_BATCH;
    }
    return writerRW->multiChannel ? MIG_GENERATOR_HEARTBEAT_KIND_SESSION : MIG_GENERATOR_HEARTBEAT_KIND_NORMAL;
}

inline REDASequenceNumber nextSn(const REDASequenceNumber *sn)
{
    return REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(sn) + 1);
}

inline int signOf(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

/* A NACK window reset to {lead, 256 bits, all clear}. */
inline void resetBitmap(MIGRtpsBitmap *bitmap, const REDASequenceNumber *lead)
{
    memset(bitmap, 0, sizeof(*bitmap));
    bitmap->lead = *lead;
    bitmap->numBits = MIG_RTPS_BITMAP_BITS_MAX;
}

/* On one of the writer's two pending-acknowledgement lists. */
inline bool isPending(const COMMENDSrWriterServiceRemoteReaderRW *readerRW)
{
    return readerRW->pendingAckNode.list != nullptr;
}

/* Makes sure the sample has serialized data for the writer's encapsulation at index; 0 when refused. */
QELBool COMMENDSrWriterService_getLocatorSerializedDataForEncapsulation(MIGGeneratorSample *sample, int32_t index,
                                                                        const COMMENDSrLocalWriterRO *writerRO,
                                                                        const COMMENDSrLocalWriterRW *writerRW,
                                                                        REDAWorker *worker);

/*
 * Schedules a defined job on a locator's agent: the priority starts as the
 * writer's and the agent's token bucket may change it for the sample; cost 0
 * takes the job's defined size. The dispatcher's result comes back.
 */
int32_t scheduleOnAgent(COMMENDSrWriterService *self, QELEventJobDispatcherAgent *agent,
                        QELEventJobDispatcherDefinedJob *job, int32_t basePriority, MIGGeneratorSample *sample,
                        const COMMENDSrWriterServiceJobSchedule *schedule, int32_t cost, REDAWorker *worker);

/* The repairs of an asynchronous writer: one job per repaired sample on each of the reader's locators. */
void COMMENDSrWriterService_scheduleRepairJobs(
    COMMENDSrWriterService *self, bool multicastRepair, bool responsePending, const REDASequenceNumber *maxSnToRepair,
    const REDASequenceNumber *maxVirtualSn, MIGRtpsBitmap *bitmap, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    const REDAWeakReference *readerWR, const QELNtpTime *now, REDAWorker *worker);

} // namespace commendsrw

#endif
