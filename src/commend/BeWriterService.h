#ifndef QEL_COMMEND_BEWRITERSERVICE_H
#define QEL_COMMEND_BEWRITERSERVICE_H

#include <stdint.h>

#include "commend/Commend.h"
#include "commend/LocalWriter.h"
#include "commend/Statistics.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "netio/Locator.h"
#include "reda/InlineList.h"
#include "reda/OrderedDataType.h"
#include "reda/SequenceNumber.h"
#include "reda/WeakReference.h"

struct REDACursorPerWorker;
struct REDAFastBufferPool;
struct REDAObjectPerWorker;
struct REDASkiplist;
struct QELEventJobDispatcherAgent;
struct QELEventJobDispatcherGroup;
struct QELEventJobDispatcherThread;
struct QELEventJobDispatcherTokenBucket;

/*
 * The best-effort writer service. Every network destination that a matched
 * reader of a writer can be reached at is one "group" of that writer; a
 * sample goes once per group, never once per reader, and consecutive groups
 * share one message. Samples stay in the presentation layer's history.
 */

#define COMMEND_BE_WRITER_TABLE_NAME "bew writer"
#define COMMEND_BE_GROUP_TABLE_NAME "bew group"
#define COMMEND_BE_REMOTE_READER_TABLE_NAME "bew remote reader"
#define COMMEND_BE_WRITER_READER_GROUP_TABLE_NAME "bew writer reader group"

#define COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX 16
#define COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX 4
#define COMMEND_BE_GROUP_READER_SLOTS 4
/* Remote-reader filter index that leaves the stored one as it is. */
#define COMMEND_FILTER_INDEX_UNCHANGED 0x7FFFFFFE
/* Parameter id of the content-filter information a filtered sample carries. */
#define COMMEND_BE_WRITER_PID_CONTENT_FILTER_INFO MIG_RTPS_PID_CONTENT_FILTER_INFO
/* Samples an agent run keeps on loan before it sends and gives them back. */
#define COMMEND_BE_WRITER_LOANS_MAX 64

struct COMMENDBeWriterService;

/* The service's event listeners: the event's listener record, then the service. */
struct COMMENDBeWriterServiceEventListener {
    QELEventListener base;
    COMMENDBeWriterService *service;
};

/* Creation property every writer service is given; this service reads the first four fields. */
struct COMMENDWriterServiceProperty {
    COMMENDServiceTableProperty writerAllocation;
    COMMENDServiceTableProperty remoteReaderAllocation;
    COMMENDServiceTableProperty groupAllocation;
    int32_t maxGatherDestinations;
    int32_t furtherWord; /* not read here */
};

#define COMMEND_WRITER_SERVICE_PROPERTY_DEFAULT                   \
    {                                                             \
        {16, -1, -1, 1}, {16, -1, -1, 1}, {16, -1, -1, 1}, 16, 16 \
    }

/*
 * A best-effort writer's property: the fields every writer service shares,
 * then this service's own. The last group of fields describes what the
 * shared local-writer record does not hold: asynchronous publishing, its flow
 * controller, filtered GAPs, the DATA_FRAG key-flag mode and same-host
 * pruning.
 */
struct COMMENDBeWriterServiceWriterProperty {
    COMMENDAnonWriterServiceWriterProperty base;
    int32_t transportPriority;
    QELNtpTime livelinessPeriod; /* infinite by default */
    QELBool batching;
    QELBool session;
    QELBool sessionFragmentation;
    int32_t samplePriorityBase;
    MIGSecureDestination secureDestination; /* its settings are copied; its lists are the writer's own */
    int32_t jobGroupMaxJobs;                /* the job group's first property word; -1 unlimited */
    QELBool asynchronous;
    QELEventJobDispatcherTokenBucket *flowController;
    /*
     * The thread that runs the groups' agents. Its area entered before agent
     * calls must be the writer's record area: completions take the writer's
     * record under the dispatcher's locks, and writes schedule jobs while
     * holding it, so both sides must take that area first.
     */
    QELEventJobDispatcherThread *agentThread;
    QELBool filteredGaps;        /* tell readers about sequence numbers they will not get */
    int32_t keyFlagMode;         /* of the DATA_FRAGs, as the generator takes it */
    uint32_t sameHostPruning[2]; /* either nonzero: prefer shared memory to local UDP */
};

/* Read-only area of "bew writer": the shared local-writer part and this service's settings. */
struct COMMENDBeWriterRO {
    COMMENDLocalWriterRO base;
    QELBool asynchronous;
    QELEventJobDispatcherTokenBucket *flowController;
    QELEventJobDispatcherThread *agentThread;
    QELBool filteredGaps;
    int32_t keyFlagMode;
    uint32_t sameHostPruning[2];
};

struct COMMENDBeWriterRW {
    COMMENDLocalWriterStatistics *statistics; /* &localStatistics */
    int32_t transportPriority;
    uint32_t livelinessEpoch;
    QELNtpTime livelinessPeriod;
    REDASequenceNumber lastSn;
    REDASequenceNumber lastVirtualSn;
    COMMENDWriterSampleListener *sampleListener;
    COMMENDWriterStatusListener *statusListener;
    QELBool batching;
    QELBool session;
    QELBool sessionFragmentation;
    int32_t samplePriorityBase;
    MIGSecureDestination secureDestination;
    REDAWeakReference nullGroup;
    uint32_t heartbeatCount;
    QELEventJobDispatcherGroup *jobGroup;
    REDASequenceNumber pendingCompletedSn;
    REDASequenceNumber completedSnToReport;
    COMMENDLocalWriterStatistics localStatistics;
};

/* A group's unicast reader, and a reader of a filter result's lists. */
struct COMMENDBeWriterReaderNode {
    REDAInlineListNode node;
    REDAWeakReference reader;
    QELBool skip; /* left 0 by this service */
    /*
     * A group's GAPs tell this reader of nothing up to here: the writer's last sample when the reader came to
     * the group from another of its destinations, which may have carried what the group skipped; 0 when it came
     * with its match.
     */
    REDASequenceNumber joinedAfterSn;
};

/* A matched reader's property, filled by the publication service. */
struct COMMENDBeWriterServiceRemoteReaderProperty {
    const QELNetioLocator *unicastLocators;
    int32_t unicastLocatorCount; /* at most 16 */
    const QELNetioLocator *multicastLocators;
    int32_t multicastLocatorCount; /* at most 1 */
    const QELNetioLocator *reachableLocators;
    int32_t reachableLocatorCount;
    QELBool expectsInlineQos;
    int32_t filterIndex; /* 0x7FFFFFFF none, 0x7FFFFFFE unchanged */
    uint32_t filterSignature[4];
    QELBool noSameHostPruning;
    MIGInterceptorHandle interceptorHandles[4];
    QELNtpTime minimumSeparation;
};

/* Read-only area of "bew remote reader". */
struct COMMENDBeRemoteReaderRO {
    uint32_t expectsInlineQos;
};

struct COMMENDBeRemoteReaderRW {
    COMMENDMatchedSubscriptionStatistics *statistics; /* &matchedStatistics */
    QELNtpTime minimumSeparation;
    uint32_t filterSignature[4];
    int32_t filterIndex;
    REDAWeakReference unicastGroups[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
    REDAWeakReference unicastDestinations[COMMEND_BE_READER_UNICAST_DESTINATIONS_MAX];
    int32_t unicastDestinationCount;
    REDAWeakReference multicastDestinations[COMMEND_BE_READER_MULTICAST_DESTINATIONS_MAX];
    int32_t multicastDestinationCount;
    MIGRemoteEndpointInterceptorHandles interceptorHandles; /* linked into the writer's secure destination */
    COMMENDMatchedSubscriptionStatistics matchedStatistics;
};

/* Key of "bew group": unicast groups sort before multicast ones, each by message size. */
typedef COMMENDWriterGroupKey COMMENDBeGroupKey;

struct COMMENDBeGroupRW {
    COMMENDDestinationGroupStatistics *statistics; /* &groupStatistics */
    QELNtpTime lastSentTimestamp;
    QELNtpTime minimumSeparation;
    REDAWeakReference readerSlots[COMMEND_BE_GROUP_READER_SLOTS];
    int32_t referenceCount; /* +1 per unicast reader, -1 per multicast reader */
    int32_t readerSlotCount;
    int32_t filteredReaderCount;
    QELBool timeFilteredMark;
    QELEventJobDispatcherAgent *agent;
    int32_t inlineQosReaderCount;
    uint16_t designatedEncapsulation; /* 0xFFFF: none chosen */
    int32_t encapsulationIndex;
    REDASequenceNumber lastSentSn;
    REDAInlineList readerNodes; /* of COMMENDBeWriterReaderNode */
    COMMENDDestinationGroupStatistics groupStatistics;
};

#define COMMEND_BE_GROUP_NO_ENCAPSULATION 0xFFFFu

/* Key of "bew writer reader group": {writer, reader weak reference, destination}. */
typedef COMMENDWriterReaderKey COMMENDBeReaderDestinationKey;

struct COMMENDBeReaderDestinationRW {
    int32_t transportCount;
    int32_t *transportClassIds; /* a buffer of the local writer's transport pool */
    int32_t encapsulationCount;
    uint16_t encapsulations[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX];
};

/*
 * The writer-side content-filter result of one sample. For filter index i,
 * bit i mod 32 of its pair (the inline masks below 32, else maskPairs[i / 32]):
 * set in the second mask, no verdict; else set in the first, rejected.
 */
struct COMMENDBeWriterFilterResult {
    uint32_t rejectedMask;
    uint32_t noVerdictMask;
    const uint32_t (*maskPairs)[2];
    REDAInlineList *readerLists[2]; /* of COMMENDBeWriterReaderNode; the readers a sample is meant for */
};

struct COMMENDBeWriterService {
    COMMENDWriterService base;
    REDADatabase *database;
    COMMENDFacade *facade;
    COMMENDBeWriterServiceEventListener keepLivelinessListener;
    COMMENDBeWriterServiceEventListener asynchPubCompleteListener;
    REDACursorPerWorker *writerCursor[3];
    REDACursorPerWorker *groupCursor[3];
    REDACursorPerWorker *remoteReaderCursor[3];
    REDACursorPerWorker *readerGroupCursor;
    REDAObjectPerWorker *destinationArray;
    REDAObjectPerWorker *readerArray;
    REDAObjectPerWorker *groupArray;
    int32_t maxGatherDestinations;
    int32_t readerArrayLength;
    REDAFastBufferPool *weakReferenceNodePool;
};

/* Keep-liveliness event data, zero-filled: identity compares its bytes. */
struct COMMENDBeWriterLivelinessEventData {
    REDAWeakReference writer;
    uint32_t livelinessEpoch;
};

/* ------------------------------------------------------------ service */

COMMENDBeWriterService *COMMENDBeWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDWriterServiceProperty *property,
                                                   REDAExclusiveArea *tableEA, REDAWorker *worker);
QELBool COMMENDBeWriterService_createWriter(
    COMMENDWriterService *service, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *statusListener, const COMMENDWriterPresentationKey *presentationKey,
    const void *property, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *reliableSn, REDAExclusiveArea *recordEA, REDAWorker *worker);
QELBool COMMENDBeWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                 const void *property, REDAWorker *worker);
QELBool COMMENDBeWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId,
                                             REDAWorker *worker);
QELBool COMMENDBeWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker);
QELBool COMMENDBeWriterService_delete(COMMENDWriterService *service, REDAWorker *worker);
/* Per-worker array of *length null weak references. */
void *COMMENDBeWriterService_createDestinationArray(void *length, REDAWorker *worker);

/* ------------------------------------------------- remote readers, groups */

QELBool COMMENDBeWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *remoteReaderOut,
                                                  int32_t *wordOut, const REDAWeakReference *writer, void *matchState,
                                                  const void *remoteReaderGuid, const void *secondGuid, QELBool flag,
                                                  const void *threeWords, const void *remoteReaderProperty,
                                                  REDAWorker *worker);
QELBool COMMENDBeWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                  const void *remoteReaderGuid, REDAWorker *worker);
QELBool COMMENDBeWriterService_invalidateRemoteReaderFilter(COMMENDWriterService *service, uint32_t writerObjectId,
                                                            const void *remoteReaderGuid, REDAWorker *worker);
/*
 * *countInOut: on entry the room of locators (ignored without an array), on
 * return the number of the writer's destination groups. Never writes past
 * the room given; 0 when the room is smaller than the count.
 */
QELBool COMMENDBeWriterService_getMatchedDestinations(COMMENDWriterService *service, int32_t *countInOut,
                                                      QELNetioLocator *locators, const REDAWeakReference *writer,
                                                      REDAWorker *worker);

/* ------------------------------------------------------------- write path */

QELBool COMMENDBeWriterService_write(COMMENDWriterService *service, REDASequenceNumber *completedSnOut,
                                     const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                     const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                     int32_t unusedWord, void *asynchJobParameter, const void *filterResult,
                                     REDAWorker *worker);

/* --------------------------------------- asynchronous publishing, liveliness */

int32_t COMMENDBeWriterService_agentFunction(void *bucketStorage, void *threadStorage, void *agentStorage,
                                             int32_t tokens, REDASkiplist *jobs, REDAWorker *worker);
QELBool COMMENDBeWriterService_asynchPubComplete(void *jobGroupParameter, const REDASequenceNumber *completedSn,
                                                 QELBool reportNow, REDAWorker *worker);
int32_t COMMENDBeWriterService_onAsynchPubCompleteEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                        QELNtpTime *newSnooze, const QELNtpTime *now,
                                                        const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                        REDAWorker *worker);
QELBool COMMENDBeWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                REDAWorker *worker);
int32_t COMMENDBeWriterService_onKeepLivelinessEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *newSnooze, const QELNtpTime *now,
                                                     const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                     REDAWorker *worker);

/* ------------------------------------------------------------- statistics */

QELBool COMMENDBeWriterService_getLocalWriterStatistics(COMMENDWriterService *service,
                                                        COMMENDLocalWriterStatistics *out,
                                                        const REDAWeakReference *writer, QELBool clearChanges,
                                                        REDAWorker *worker);
QELBool COMMENDBeWriterService_getMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                COMMENDMatchedSubscriptionStatistics *out,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, QELBool clearChanges,
                                                                REDAWorker *worker);
QELBool COMMENDBeWriterService_getMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         COMMENDMatchedSubscriptionStatistics *out,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         QELBool clearChanges, REDAWorker *worker);
QELBool COMMENDBeWriterService_setLocalWriterStatistics(COMMENDWriterService *service,
                                                        const COMMENDLocalWriterStatistics *in,
                                                        const REDAWeakReference *writer, REDAWorker *worker);
QELBool COMMENDBeWriterService_setMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                const COMMENDMatchedSubscriptionStatistics *in,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, REDAWorker *worker);
QELBool COMMENDBeWriterService_setMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         const COMMENDMatchedSubscriptionStatistics *in,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         REDAWorker *worker);

#endif
