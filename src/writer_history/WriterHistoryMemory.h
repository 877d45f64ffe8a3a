#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMEMORY_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMEMORY_H

#include <stdint.h>

#include "reda/HashedSkiplist.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryMemoryRecords.h"
#include "writer_history/WriterHistoryPlugin.h"

/*
 * The in-memory writer history: one record per writer, everything the writer
 * published and still keeps. Used only under the writer's exclusive area.
 */
struct WriterHistorySessionManager;
struct REDAFastBufferPool;
struct WriterHistoryVirtualWriterList;
struct WriterHistoryRemoteReaderManager;
struct WriterHistoryDurableSubscriptionManager;
struct WriterHistoryMemory;
struct QELClock;

/* What get_statistics and set_statistics copy. */
struct HUVA_WriterHistory_Statistics {
    int32_t sampleCount;
    int32_t peakSampleCount;
};

typedef int32_t (*WriterHistoryMemoryDropSamplesFunction)(HUVA_WriterHistory_Plugin *table, QELBool *dropped,
                                                          void *batchGroup, WriterHistoryMemory *history,
                                                          int32_t needed, WriterHistoryMemoryInstance *instance,
                                                          const QELNtpTime *now);
typedef int32_t (*WriterHistoryMemoryRemoveEntryFunction)(HUVA_WriterHistory_Plugin *table, QELBool *removed,
                                                          WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                          QELBool removeEmptyUnregisteredInstance, QELBool notify);

struct WriterHistoryMemory {
    HUVA_WriterHistory_Property property;
    REDASkiplistDescription skiplistDescription;
    QELBool skiplistDescriptionCreated;
    REDAInlineList entryList;
    /*
     * The latest timestamp of an entry in the list, and whether an entry came stamped before it since the list was
     * last empty: the writer's clock (the system clock unless told otherwise) may be set back, and expired entries
     * may then follow unexpired ones.
     */
    QELNtpTime latestEntryTimestamp;
    QELBool entryTimestampsUnordered;
    REDAHashedSkiplist *keyedList;
    REDASkiplistNode *instanceIterationNode;
    REDASkiplistNode *instanceIterationPendingNode;
    QELBool instanceIterationActive;
    HUVA_WriterHistory_Statistics *statistics;
    int32_t sampleCount;
    int32_t instanceCount;
    int32_t nonReclaimableSampleCount;
    REDASequenceNumber nextSn;
    REDASequenceNumber savedNextSn;
    REDASequenceNumber coherentSetStartSn;
    int32_t inCoherentSet;
    int32_t neverFull;
    QELNtpTime lastSourceTimestamp;
    QELClock *clock;
    QELClock *sourceTimestampClock;
    MIGRtpsGuid writerGuid;
    WriterHistoryMemoryEntry endCoherentSetEntry;
    WriterHistoryVirtualSampleInfo endCoherentSetVirtualSample;
    HUVA_WriterHistory_Callbacks callbacks;
    WriterHistoryMemoryInstance *singleInstance;
    WriterHistorySessionManager *sessionManager;
    int32_t *sessionIds;
    int32_t topicQuerySessionIndex;
    int32_t nonCacheableSessionIdCount;
    int32_t *nonCacheableSessionIds;
    int32_t *nonCacheableSessionIdsMap;
    REDAInlineList disposedInstanceList;
    REDAInlineList aliveInstanceList;
    REDAInlineList unregisteredInstanceList;
    REDAInlineList emptyDisposedInstanceList;
    REDAInlineList emptyAliveInstanceList;
    REDAInlineList emptyUnregisteredInstanceList;
    REDAFastBufferPool *sessionSampleInfoPool;
    REDAFastBufferPool *sessionIdArrayPool;
    REDAFastBufferPool *keyedEntryPool;
    REDAFastBufferPool *keyDataArrayPool;
    REDAFastBufferPool **keyedDataPoolArray;
    int32_t keyedDataPoolCount;
    REDAFastBufferPool *entryPool;
    REDAFastBufferPool *virtualSampleInfoPool;
    WriterHistoryMemoryDropSamplesFunction dropSamplesFnc;
    WriterHistoryMemoryRemoveEntryFunction removeEntryFnc;
    REDAFastBufferPool *virtualWriterNodePool;
    REDAFastBufferPool *virtualSampleIdentityPool;
    int32_t virtualWriterInfoListCreated;
    REDASkiplistDescription virtualWriterInfoListDescription;
    REDASkiplist virtualWriterInfoList;
    WriterHistoryVirtualWriterList *virtualWriterList;
    WriterHistoryRemoteReaderManager *remoteReaderManager;
    WriterHistoryDurableSubscriptionManager *durableSubscriptionManager;
    int32_t keyDataTruncated;
    REDAInlineList *sessionVirtualWriterInfos; /* per session: the virtual writer nodes it announces */
    /* The instance room is being made for (null otherwise): the purges and removals pruning runs leave it. */
    WriterHistoryMemoryInstance *roomInstance;
};

#endif
