#ifndef QEL_COMMEND_SRWRITERSERVICE_H
#define QEL_COMMEND_SRWRITERSERVICE_H

#include <stdint.h>

#include "commend/Commend.h"
#include "commend/LocalWriter.h"
#include "commend/Statistics.h"
#include "event/Generator.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "mig/RtpsBitmap.h"
#include "netio/Locator.h"
#include "reda/InlineList.h"
#include "reda/OrderedDataType.h"
#include "reda/SequenceNumber.h"
#include "reda/WeakReference.h"

struct REDACursor;
struct REDASkiplist;
struct REDACursorPerWorker;
struct REDAFastBufferPool;
struct REDAObjectPerWorker;
struct QELNetioSenderDestinationGroup;
struct QELEventJobDispatcherAgent;
struct QELEventJobDispatcherGroup;
struct QELEventJobDispatcherThread;
struct QELEventJobDispatcherTokenBucket;

/*
 * The stateful reliable writer service of one participant. Per local writer
 * it keeps what every matched reader was sent and has acknowledged, the
 * network destinations those readers are reached at, and the multicast
 * groups through which repairs may be answered. Samples themselves stay in
 * the presentation layer's writer history.
 */

#define COMMEND_SR_WRITER_TABLE_NAME "srw writer"
#define COMMEND_SR_REMOTE_READER_TABLE_NAME "srw remote reader"
#define COMMEND_SR_GROUP_TABLE_NAME "srw group"
#define COMMEND_SR_WRITER_LOCATOR_TABLE_NAME "srw writer locator table"
#define COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME "srw writer reader locator table"

#define COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX 16
#define COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX 4
#define COMMEND_SR_WRITER_LOCATOR_READERS_MAX 4
/* A writer's own entry ports, where its readers' acknowledgements arrive. */
#define COMMEND_SR_WRITER_ENTRYPORTS_MAX 16

struct COMMENDSrWriterService;

/* The service's event listeners and its interpreter listener, each carrying the service. */
struct COMMENDSrWriterServiceEventListener {
    QELEventListener base;
    COMMENDSrWriterService *service;
};
struct COMMENDSrWriterServiceSubmessageListener {
    MIGInterpreterListener base;
    COMMENDSrWriterService *service;
};

/* Allocation of one table: {initial, maximal, increment} records. */
struct COMMENDSrWriterServiceGrowth {
    int32_t initial;
    int32_t maximal;
    int32_t increment;
};

/* What the publication service gives COMMENDSrWriterService_new; copied. */
struct COMMENDSrWriterServiceProperty {
    COMMENDSrWriterServiceGrowth writerGrowth; /* also the two locator tables */
    int32_t writerHashBuckets;                 /* also the two locator tables */
    COMMENDSrWriterServiceGrowth remoteReaderGrowth;
    int32_t remoteReaderHashBuckets;
    COMMENDSrWriterServiceGrowth groupGrowth;
    int32_t groupHashBuckets;
    int32_t destinationsPerWorker;
};

#define COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT            \
    {                                                         \
        {16, -1, -1}, 1, {16, -1, -1}, 1, {16, -1, -1}, 1, 16 \
    }

/* A node of a list of weak references (the locator records' reader lists), from the service's pool. */
struct COMMENDSrWriterWeakReferenceNode {
    REDAInlineListNode node;
    REDAWeakReference reference;
};

/* ------------------------------------------------------ properties */

/*
 * A reliable writer's property: the fields every writer service shares, then
 * this service's own. Defaults: COMMENDSrWriterServiceWriterProperty_default.
 */
struct COMMENDSrWriterServiceWriterProperty {
    COMMENDAnonWriterServiceWriterProperty base; /* transport selection, fragmentation, encapsulations */
    uint32_t filterBypassWord[2];
    int32_t transportPriority;
    QELNetioLocator unicastLocators[COMMEND_SR_WRITER_ENTRYPORTS_MAX];
    int32_t unicastLocatorCount; /* at most 16; -1 in setWriterProperty leaves the entry ports */
    QELBool asynchronousPublisher;
    QELEventJobDispatcherTokenBucket *flowController;
    QELEventJobDispatcherThread *agentThread;
    int32_t jobGroupPriority; /* the first word of the job groups' property */
    QELBool batchingEnabled;
    int32_t channelIndex;
    QELBool multiChannel;
    QELBool allowMultichannelFragmentation;
    int32_t jobPriority;
    MIGSecureDestination interceptorHandleLists; /* its settings are copied, its lists stay the writer's own */
    QELBool pushOnWrite;
    QELNtpTime heartbeatPeriod; /* not 0 */
    QELNtpTime fastHeartbeatPeriod;
    QELNtpTime lateJoinerHeartbeatPeriod;
    QELNtpTime virtualHeartbeatPeriod; /* not 0; infinite: none */
    int32_t samplesPerVirtualHeartbeat;
    QELBool useFastHeartbeat;
    int32_t maxHeartbeatRetries;
    int32_t maxBytesPerNackResponse;
    int32_t samplesPerPiggybackHeartbeat;
    QELNtpTime nackSuppressionDuration;
    QELBool disablePositiveAcks;
    QELNtpTime minSampleKeepDuration;
    QELNtpTime maxSampleKeepDuration;
    QELBool enableAdaptiveSampleKeepDuration;
    int32_t decreaseSampleKeepDurationFactor;
    int32_t increaseSampleKeepDurationFactor;
    int32_t ackDelayUpdateDivisor;
    QELBool inactivateNonprogressingReaders;
    QELBool disablePreemptiveHeartbeat;
    uint32_t sameHostPruning[2]; /* either nonzero: prefer shared memory to local UDP */
    int32_t minSendWindowSize;
    int32_t maxSendWindowSize;
    QELNtpTime sendWindowUpdatePeriod;
    int32_t sendWindowIncreaseFactor;
    int32_t sendWindowDecreaseFactor;
    QELBool sendMulticastPeriodicHeartbeats;
    int32_t multicastRepairThreshold;
    int32_t dynamicSendWindowRatioThreshold;
    int32_t sendWindowResizeMode; /* 1 by NACKs, 0 by the repair ratio, else fixed */
    int32_t suppressAppAck;       /* 2 leaves the writer's setting */
    uint32_t initialHeartbeatEpoch;
};

/* The defaults createWriter uses without a property. */
void COMMENDSrWriterServiceWriterProperty_default(COMMENDSrWriterServiceWriterProperty *self);

/* An entry of a reader's locator lists: the locator follows the links. */
struct COMMENDSrWriterServiceLocatorNode {
    REDAInlineListNode node;
    QELNetioLocator locator;
};

/* How the publication service describes a matched reader; its lists are of COMMENDSrWriterServiceLocatorNode. */
struct COMMENDSrWriterServiceRemoteReaderProperty {
    const REDAInlineList *unicastLocators;   /* at most 16 */
    const REDAInlineList *multicastLocators; /* or null; at most 1 */
    const REDAInlineList *locatorOverrides;  /* or null: replaces the two lists */
    int32_t sendTag;
    int32_t filterIndex; /* 0x7FFFFFFF: none */
    int32_t readerParameters[4];
    QELBool keepLocalUdpLocators;
    MIGInterceptorHandle interceptorHandles[4];
    int32_t historyStartMode; /* 1 late joiner, 2 after the last written sample */
    QELBool positiveAcksDisabled;
    int32_t isOldPeerRelease;
    QELBool passVirtualGuidOnDataRequest;
    QELBool wantsVirtualHeartbeat;
    QELBool protectedSubmessagesOnly; /* the reader announced protected submessages */
};

typedef COMMENDWriterGroupKey COMMENDSrGroupKey;
typedef COMMENDRemoteEndpointKey COMMENDSrWriterServiceRemoteReaderKey;
typedef COMMENDWriterLocatorKey COMMENDSrWriterServiceLocatorKey;
typedef COMMENDWriterReaderKey COMMENDSrWriterServiceReaderLocatorKey;

/* The record layouts of the service's tables: commend/SrWriterServiceRecordsI.h. */
struct COMMENDSrWriterServiceLocalWriterStats;
struct COMMENDSrWriterServiceRemoteReaderStats;
struct COMMENDSrWriterServiceLocatorStats;
struct COMMENDSrLocalWriterRO;
struct COMMENDSrLocalWriterRW;
struct COMMENDSrGroupRW;
struct COMMENDSrWriterServiceRemoteReaderRO;
struct COMMENDSrWriterServiceRemoteReaderRW;
struct COMMENDSrWriterServiceLocatorRW;
struct COMMENDSrWriterServiceReaderLocatorRW;
struct COMMENDSrWriterServicePluginInfo;

/* ------------------------------------------------------------- service */

struct COMMENDSrWriterService {
    COMMENDWriterService base; /* the eighteen operations */
    REDADatabase *database;    /* null after a failed construction */
    COMMENDFacade *facade;
    REDACursorPerWorker *writerCursor[3];
    REDACursorPerWorker *groupCursor;
    REDACursorPerWorker *remoteReaderCursor[4];
    REDACursorPerWorker *writerLocatorCursor[3];
    REDACursorPerWorker *writerReaderLocatorCursor;
    REDAObjectPerWorker *destinationArray;
    REDAObjectPerWorker *largeDestinationArray;
    REDAObjectPerWorker *secondDestinationArray;
    COMMENDSrWriterServiceSubmessageListener submessageListener;
    COMMENDSrWriterServiceEventListener sendHeartbeatListener;
    COMMENDSrWriterServiceEventListener sendLateJoinerHeartbeatListener;
    COMMENDSrWriterServiceEventListener sendHeartbeatVirtualListener;
    COMMENDSrWriterServiceEventListener sendDataListener;
    COMMENDSrWriterServiceEventListener ackDelayUpdateListener;
    COMMENDSrWriterServiceEventListener sendWindowListener;
    int32_t destinationsPerWorker;
    int32_t largeDestinationsPerWorker;
    REDAFastBufferPool *weakReferencePool; /* of COMMENDSrWriterWeakReferenceNode */
};

/* Event data, zero-filled: the event generator tells events apart by these bytes. */
struct COMMENDSrWriterHeartbeatEventData {
    REDAWeakReference writer;
    int32_t eventEpoch;
};

/* Job-group identity of a writer's three groups: kind 0 jobs, 1 repaired samples, 2 repaired fragments. */
struct COMMENDSrWriterJobGroupKey {
    int32_t kind;
    REDAWeakReference writer;
};
#define COMMEND_SR_JOB_GROUP_KIND_SEND 0
#define COMMEND_SR_JOB_GROUP_KIND_REPAIR_SAMPLE 1
#define COMMEND_SR_JOB_GROUP_KIND_REPAIR_FRAGMENT 2

COMMENDSrWriterService *COMMENDSrWriterService_new(REDADatabase *database, COMMENDFacade *facade,
                                                   const COMMENDSrWriterServiceProperty *property,
                                                   REDAExclusiveArea *tablesEA, REDAWorker *worker);
QELBool COMMENDSrWriterService_shutdown(COMMENDWriterService *service, REDAWorker *worker);
QELBool COMMENDSrWriterService_delete(COMMENDWriterService *service, REDAWorker *worker);
/* Per-worker array of *count empty weak references. */
void *COMMENDSrWriterService_createDestinationArray(void *count, REDAWorker *worker);

QELBool COMMENDSrWriterService_createWriter(
    COMMENDWriterService *service, REDAWeakReference *writerOut, uint32_t writerObjectId,
    COMMENDWriterSampleListener *sampleListener, COMMENDWriterActivityListener *activityListener,
    COMMENDWriterStatusListener *locatorListener, const COMMENDWriterPresentationKey *writerReference,
    const void *property, const REDASequenceNumber *firstSn, const REDASequenceNumber *lastSn,
    const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    const REDASequenceNumber *firstUnackedSn, REDAExclusiveArea *writerEA, REDAWorker *worker);
QELBool COMMENDSrWriterService_setWriterProperty(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                 const void *property, REDAWorker *worker);
QELBool COMMENDSrWriterService_destroyWriter(COMMENDWriterService *service, uint32_t writerObjectId,
                                             REDAWorker *worker);
/* Finds or creates the writer's group of a multicast destination; *createdOut tells which. */
QELBool COMMENDSrWriterService_assertGroup(COMMENDSrWriterService *self, REDAWeakReference *groupOut,
                                           QELBool *createdOut, const COMMENDSrGroupKey *key,
                                           const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
                                           REDACursor *groupCursor, REDAExclusiveArea *writerEA, REDAWorker *worker);

/*
 * Locator records: one per writer and destination, shared by the readers
 * reached there. The callers hold the writer's area and the table locks in
 * the order remote reader, group, writer locator, writer-reader locator.
 */
QELBool COMMENDSrWriterService_assertUnicastLocator(COMMENDSrWriterService *self, REDAWeakReference *locatorOut,
                                                    const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
                                                    COMMENDSrLocalWriterRW *writerRW,
                                                    const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                    const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                    const REDAWeakReference *destination, REDACursor *locatorCursor,
                                                    REDAWorker *worker);
QELBool COMMENDSrWriterService_assertMulticastLocator(COMMENDSrWriterService *self, REDAWeakReference *locatorOut,
                                                      const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
                                                      COMMENDSrLocalWriterRW *writerRW,
                                                      const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                      const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                      const REDAWeakReference *destination, REDACursor *locatorCursor,
                                                      REDAWorker *worker);
/* Lists the reader on the record (four at most, readers with a send tag first) and appends it to its list. */
QELBool COMMENDSrWriterService_addRemoteReaderToLocator(COMMENDSrWriterService *self, const REDAWeakReference *reader,
                                                        const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                        const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                        const REDAWeakReference *locator, REDACursor *locatorCursor);
/* Takes the reader under readerCursor off the listing of the record with the key; unlisted: no change. */
QELBool COMMENDSrWriterService_freeFilterIndex(const COMMENDSrWriterServiceLocatorKey *locatorKey,
                                               const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                               const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                               REDACursor *readerCursor, REDACursor *locatorCursor);
/*
 * The group a reader's unicast destination was added to (the writer's destination group or none), which its
 * removal takes it out of whatever the reader's group count is by then.
 */
QELNetioSenderDestinationGroup *
COMMENDSrWriterService_getUnicastDestinationGroup(const COMMENDSrLocalWriterRO *writerRO,
                                                  const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                  const REDAWeakReference *destination);
/* Gives back a reader's share of a unicast destination and of its locator record. */
QELBool COMMENDSrWriterService_removeRemoteReaderLocator(
    COMMENDSrWriterService *self, const REDAWeakReference *destination, const uint32_t *writerKey,
    const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    REDACursor *readerCursor, REDACursor *locatorCursor, REDAWorker *worker);
QELBool COMMENDSrWriterService_removeRemoteReaderMulticastLocator(
    COMMENDSrWriterService *self, const REDAWeakReference *destination, const uint32_t *writerKey,
    const COMMENDSrLocalWriterRO *writerRO, COMMENDSrLocalWriterRW *writerRW,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, const COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    REDACursor *locatorCursor, REDAWorker *worker);

/*
 * The candidate locators of a reader (4 multicast, 16 unicast at most), each
 * with plug-in info over a buffer of the writer's transport pool. Override
 * locators beyond the arrays are left out with a warning.
 */
QELBool COMMENDSrWriterService_getCandidateRemoteReaderLocatorsFromProperty(
    COMMENDSrWriterService *self, QELNetioLocator *multicastCandidates, int32_t *multicastCountOut,
    QELNetioLocator *unicastCandidates, int32_t *unicastCountOut, COMMENDSrWriterServicePluginInfo *multicastPluginInfo,
    COMMENDSrWriterServicePluginInfo *unicastPluginInfo, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderProperty *property,
    REDAWorker *worker);

/* Writer-reader-locator records: a reader's own view of a locator record. */
QELBool COMMENDSrWriterService_assertReaderWriterMulticastLocator(
    const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO, COMMENDSrWriterServicePluginInfo *pluginInfo,
    const QELNetioLocator *candidate, const REDAWeakReference *reader, const REDAWeakReference *locator,
    REDACursor *readerLocatorCursor, REDAExclusiveArea *writerEA);
QELBool COMMENDSrWriterService_removeWriterReaderLocator(const uint32_t *writerKey,
                                                         const COMMENDSrLocalWriterRO *writerRO,
                                                         const REDAWeakReference *reader,
                                                         const REDAWeakReference *locator,
                                                         REDACursor *readerLocatorCursor);

/*
 * The encapsulation a locator record sends in: the first id of the reader's
 * locator that a transport serving the destination carries fixes it for the
 * record; later readers are checked against it. A reader for which none is
 * usable is reported through onDestinationUnreachable, and the call succeeds.
 */
QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationUnicast(
    uint16_t *encapsulationOut, int32_t *indexOut, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const REDAWeakReference *locator,
    const QELNetioLocator *candidate, COMMENDSrWriterServicePluginInfo *pluginInfo, REDACursor *readerCursor,
    REDACursor *locatorCursor, REDACursor *readerLocatorCursor, REDAExclusiveArea *writerEA, REDAWorker *worker);
QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationMulticast(
    uint16_t *encapsulationOut, int32_t *indexOut, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const REDAWeakReference *locator,
    const QELNetioLocator *candidate, COMMENDSrWriterServicePluginInfo *pluginInfo, REDACursor *readerCursor,
    REDACursor *locatorCursor, REDACursor *readerLocatorCursor, REDAWorker *worker);
/* For a unicast destination without a locator record: no table is touched. */
QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationUnicastForMulticastReader(
    uint16_t *encapsulationOut, int32_t *indexOut, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const QELNetioLocator *candidate,
    const COMMENDSrWriterServicePluginInfo *pluginInfo, REDAWorker *worker);

/* Statistics: slots 11 to 17 of the operation table, and the updaters of the sending paths. */
QELBool COMMENDSrWriterService_getMatchedDestinations(COMMENDWriterService *service, int32_t *countOut,
                                                      QELNetioLocator *locators, const REDAWeakReference *writer,
                                                      REDAWorker *worker);
QELBool COMMENDSrWriterService_getLocalWriterStatistics(COMMENDWriterService *service,
                                                        COMMENDLocalWriterStatistics *out,
                                                        const REDAWeakReference *writer, QELBool clearChanges,
                                                        REDAWorker *worker);
QELBool COMMENDSrWriterService_getMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                COMMENDMatchedSubscriptionStatistics *out,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, QELBool clearChanges,
                                                                REDAWorker *worker);
/* Adds the ten pairs of every locator record at the locator into the first ten pairs of *inOut. */
QELBool COMMENDSrWriterService_getMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         COMMENDMatchedSubscriptionStatistics *inOut,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         QELBool clearChanges, REDAWorker *worker);
QELBool COMMENDSrWriterService_setLocalWriterStatistics(COMMENDWriterService *service,
                                                        const COMMENDLocalWriterStatistics *in,
                                                        const REDAWeakReference *writer, REDAWorker *worker);
QELBool COMMENDSrWriterService_setMatchedSubscriptionStatistics(COMMENDWriterService *service,
                                                                const COMMENDMatchedSubscriptionStatistics *in,
                                                                const void *remoteReaderGuid,
                                                                const REDAWeakReference *writer, REDAWorker *worker);
/* Copies the first 160 bytes (the ten locator pairs) of *in into every locator record at the locator. */
QELBool COMMENDSrWriterService_setMatchedSubscriptionStatisticsByLocator(COMMENDWriterService *service,
                                                                         const COMMENDMatchedSubscriptionStatistics *in,
                                                                         const QELNetioLocator *locator,
                                                                         const REDAWeakReference *writer,
                                                                         REDAWorker *worker);

/* Kinds of a propagated count. */
#define COMMEND_SR_STATS_GAP 1
#define COMMEND_SR_STATS_PUSHED 2
#define COMMEND_SR_STATS_FILTERED 4
#define COMMEND_SR_STATS_REPAIRED 8
#define COMMEND_SR_STATS_HEARTBEAT 16

/* A reader's count reaches its multicast locators when it has any, else its unicast ones. */
QELBool COMMENDSrWriterServiceMatchedStats_updateLocatorFromRemoteReader(
    uint32_t bytes, COMMENDSrWriterService *self, const COMMENDSrWriterServiceRemoteReaderRW *readerRW, int32_t kind,
    REDACursor *locatorCursor, REDAWorker *worker);
/* A locator's pushed, heartbeat and GAP counts reach its listed readers. */
QELBool COMMENDSrWriterServiceMatchedStats_updateRemoteReaderFromLocator(
    uint32_t bytes, const COMMENDSrWriterServiceLocatorRW *locatorRW, int32_t kind, REDACursor *readerCursor);
QELBool COMMENDSrWriterServiceMatchedStats_updateRemoteReaderTimeOfLastVirtualHbFromLocator(
    REDACursor *readerCursor, COMMENDSrWriterService *self, const COMMENDSrWriterServiceLocatorRW *locatorRW);

/*
 * Matched readers: slots 3, 4 and 5 of the operation table. outExisted is 1
 * when the record was refreshed, 0 when created; virtualGuid may be null;
 * readerInfo is five words; property a COMMENDSrWriterServiceRemoteReaderProperty.
 */
QELBool COMMENDSrWriterService_assertRemoteReader(COMMENDWriterService *service, REDAWeakReference *outReaderWR,
                                                  int32_t *outExisted, const REDAWeakReference *writerWR, void *spare,
                                                  const void *readerGuid, const void *virtualGuid,
                                                  QELBool hasVirtualGuid, const void *readerInfo, const void *property,
                                                  REDAWorker *worker);
QELBool COMMENDSrWriterService_removeRemoteReader(COMMENDWriterService *service, uint32_t writerObjectId,
                                                  const void *readerGuid, REDAWorker *worker);
QELBool COMMENDSrWriterService_invalidateRemoteFilterPolicy(COMMENDWriterService *service, uint32_t writerObjectId,
                                                            const void *readerGuid, REDAWorker *worker);
/* Sets the sent and announced numbers of the reader's locator records to the writer's last ones; readerRO unused. */
QELBool COMMENDSrWriterService_resetHighestSnAnnounced(const COMMENDSrLocalWriterRW *writerRW,
                                                       REDACursor *locatorCursor,
                                                       const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                       const COMMENDSrWriterServiceRemoteReaderRW *readerRW);
/*
 * Puts one reader (readerRW given) or every reader listed on locatorRW
 * (readerRW null, found through readerCursor) on the writer's unicast pending
 * list and counts it at or behind the writer's first unacknowledged number.
 * sn may be null; it comes with locatorRW. Only notPiggybackDue is kept.
 */
QELBool COMMENDWriterService_addRRToUnicastPendingAckList(COMMENDSrLocalWriterRW *writerRW,
                                                          const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                          const REDASequenceNumber *sn, REDACursor *readerCursor,
                                                          COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                          uint32_t notPiggybackDue, uint32_t notVirtualDue);

/* The interpreter listener of every matched reader: ACKNACK, NACK_FRAG, ACK_BATCH, ACK_SESSION and APP_ACK. */
void COMMENDSrWriterService_onSubmessage(MIGInterpreterListener *listener, MIGInterpreterContext *submessage,
                                         const QELNtpTime *now, const void *remoteReaderWR, REDAWorker *worker);

/*
 * Data of the send-data event, zero-filled: the reader, and a buffer of the writer's NACK bitmap pool or null. The
 * writer's record finds that pool again when the reader is gone before the event; a writer destroyed meanwhile no
 * longer matches it, even when another writer took its object id, and its pool went with it. The writer's reference
 * is kept as its slot and epoch, to fit the event's storage: it shares the reader's manager (one per database).
 */
struct COMMENDSrWriterServiceSendDataEventData {
    REDAWeakReference reader;
    MIGRtpsBitmap *nackBitmap;
    int32_t writerSlot;
    uint32_t writerEpoch;
};

/* The delayed answer to a NACK; never re-armed. */
int32_t COMMENDSrWriterService_onSendDataEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                               QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                               const QELNtpTime *snooze, void *eventData, REDAWorker *worker);
/*
 * Resends on the calling thread what a reader NACKed. nackBitmap is already
 * shifted to the first NACKed number, cut after the writer's last one and
 * inverted: a clear bit is a number to repair. multicastDestinations holds
 * one destination per group of the reader for a multicast repair.
 */
QELBool COMMENDSrWriterService_sendSyncRepairData(
    COMMENDSrWriterService *self, QELBool multicastRepair, QELBool responsePending,
    const REDASequenceNumber *maxSnToRepair, MIGRtpsBitmap *nackBitmap, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
    const COMMENDSrWriterServiceRemoteReaderRO *readerRO, COMMENDSrWriterServiceRemoteReaderRW *readerRW,
    const REDAWeakReference *multicastDestinations, const QELNtpTime *now, REDAWorker *worker,
    const REDASequenceNumber *firstNackedSn, const REDASequenceNumber *maxVirtualSn);
/* Makes sure the sample has serialized data for the locator's designated encapsulation. */
QELBool COMMENDSrWriterService_getLocatorSerializedData(const COMMENDSrWriterServiceLocatorRW *locatorRW,
                                                        MIGGeneratorSample *sample,
                                                        const COMMENDSrLocalWriterRO *writerRO,
                                                        const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker);
/* Gives back every per-encapsulation buffer the sample holds and clears it. */
void COMMENDSrWriterService_returnLocatorsSerializedData(MIGGeneratorSample *sample,
                                                         const COMMENDSrLocalWriterRO *writerRO,
                                                         const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker);

/*
 * Acknowledgement state. The callers hold the writer's and the reader's
 * read-write areas and pass a started locator cursor; output pointers may be
 * null.
 */
QELBool COMMENDSrWriterService_updateLowestUnackSn(
    REDASequenceNumber *highestSnAnnouncedOut, REDASequenceNumber *highestVirtualSnAnnouncedOut, QELBool pushOnWrite,
    COMMENDSrLocalWriterRW *writerRW, REDACursor *locatorCursor, const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, const REDASequenceNumber *ackSn);
QELBool COMMENDSrWriterService_getHighestSnAnnounced(REDASequenceNumber *snOut, REDASequenceNumber *virtualSnOut,
                                                     QELBool pushOnWrite, const COMMENDSrLocalWriterRW *writerRW,
                                                     REDACursor *locatorCursor,
                                                     const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
                                                     const COMMENDSrWriterServiceRemoteReaderRW *readerRW);
/*
 * Recomputes the writer's firstUnackedSn over its pending readers, telling the sample listener of a move; the last
 * reader's virtual GUID goes with it only when asked (the periodic heartbeat's recomputation passes none).
 */
QELBool COMMENDSrWriterService_updateLowestUnackedSnByAll(COMMENDSrLocalWriterRW *writerRW,
                                                          const COMMENDSrLocalWriterRO *writerRO,
                                                          QELBool passReaderVirtualGuid, REDAWorker *worker);

/* Walks the multicast pending list, then the unicast one; steps past a reader before handing it out. */
struct COMMENDSrWriterServicePendingReaderIterator {
    REDAInlineListNode *current;
    QELBool inFirstList;
    REDAInlineList *unicastList;
};
void COMMENDSrWriterServicePendingReaderIterator_init(COMMENDSrWriterServicePendingReaderIterator *self,
                                                      COMMENDSrLocalWriterRW *writerRW);
COMMENDSrWriterServiceRemoteReaderRW *
COMMENDSrWriterServicePendingReaderIterator_next(COMMENDSrWriterServicePendingReaderIterator *self);

/*
 * GAPs: [gapStart, gapEnd) is sent as gapStart and the set {lead gapEnd, 0
 * bits}. To one reader, into the caller's message or one it begins when
 * *messageBegun is false; to every reader of a locator, at most 8 per-reader
 * GAPs a message; and the lazy GAP that closes the numbers a locator skipped
 * before a sample.
 */
QELBool COMMENDSrWriterService_sendGapToRR(COMMENDSrWriterService *self, int32_t *bytesOut, QELBool *messageBegun,
                                           const REDASequenceNumber *gapStart, const REDASequenceNumber *gapEnd,
                                           int32_t destinationCount, const REDAWeakReference *destinations,
                                           const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
                                           COMMENDSrLocalWriterRW *writerRW, const MIGRtpsGuid *destinationGuid,
                                           COMMENDSrWriterServiceRemoteReaderRW *readerRW, REDACursor *locatorCursor,
                                           const QELNtpTime *now, REDAWorker *worker);
/*
 * Into the caller's message to one reader, before a HEARTBEAT: the GAP of the numbers below the writer's first that
 * the reader was taken to have when it had acknowledged everything sent to it (its unsent range). They were never sent
 * to it, so none was its own, and the writer may have let them go before the reader heard of them: a HEARTBEAT whose
 * first number passes them, alone, would make the reader count them lost. Nothing when there are none.
 */
QELBool COMMENDSrWriterService_addUnsentGapToRR(COMMENDSrWriterService *self, int32_t *bytesOut,
                                                const COMMENDSrWriterServiceRemoteReaderKey *readerKey,
                                                COMMENDSrLocalWriterRW *writerRW, const MIGRtpsGuid *destinationGuid,
                                                COMMENDSrWriterServiceRemoteReaderRW *readerRW,
                                                REDACursor *locatorCursor, const QELNtpTime *now, REDAWorker *worker);
QELBool COMMENDSrWriterService_sendGapToLocator(COMMENDSrWriterService *self, const uint32_t *writerKey,
                                                COMMENDSrLocalWriterRW *writerRW,
                                                const COMMENDSrWriterServiceLocatorKey *locatorKey,
                                                COMMENDSrWriterServiceLocatorRW *locatorRW, REDACursor *readerCursor,
                                                QELBool restart, const REDASequenceNumber *gapStart,
                                                const MIGGeneratorSample *gapEndSample, REDAWorker *worker);
QELBool COMMENDSrWriterService_sendLazyGapIfNeeded(COMMENDSrWriterService *self, const uint32_t *writerKey,
                                                   COMMENDSrLocalWriterRW *writerRW,
                                                   const COMMENDSrWriterServiceLocatorKey *locatorKey,
                                                   COMMENDSrWriterServiceLocatorRW *locatorRW, REDACursor *readerCursor,
                                                   const MIGGeneratorSample *sample, QELBool restart,
                                                   REDAWorker *worker);

/*
 * Job keys of the writer's groups: the data of their jobs (COMMENDSrWriterServiceJobData). A repaired-fragment job is
 * its sample's number and fragment range, and overlapping ranges of one sample are the same job.
 */
int COMMENDSrWriterService_compareSampleJobKeys(const void *recordStorage, const void *key);
int COMMENDSrWriterService_compareFragmentJobKeys(const void *recordStorage, const void *key);

/* ------------------------------------------------ write path, heartbeats, window, jobs */

/* The data of a job of the writer's groups, fixed when it is defined and shared by all its schedules. */
struct COMMENDSrWriterServiceJobData {
    REDASequenceNumber sn;
    int32_t piggybackHeartbeat;  /* new data: a HEARTBEAT follows the sample */
    int32_t virtualHeartbeat;    /* new data: a virtual HEARTBEAT follows the sample */
    uint32_t firstFragmentIndex; /* repaired fragments: zero-based, inclusive */
    uint32_t lastFragmentIndex;
    uint32_t unused[2];
};

/* What one scheduled job carries on a locator's agent; the agent moves it on as the job progresses. */
struct COMMENDSrWriterServiceJobSchedule {
    REDAWeakReference remoteReaderWR; /* repairs: the reader to repair */
    uint32_t nextFragmentNumber;      /* 0: sent whole; else the one-based number of the next fragment */
    int32_t byteCredit;               /* granted bytes a fragmented job has not yet paid a fragment with */
    uint32_t unused;
};
static_assert(sizeof(COMMENDSrWriterServiceJobData) == 32, "job data fills the dispatcher's storage");
static_assert(sizeof(COMMENDSrWriterServiceJobSchedule) <= 32, "a schedule fits the dispatcher's storage");

/* The record the publication service may pass to write: the sample's filter status and two reader lists. */
struct COMMENDSrWriterServiceWriteReaderLists {
    uint32_t filteredBits;
    uint32_t excludedBits;
    const uint32_t *wordPairs;   /* {filtered, excluded} per 32 filter indexes from 32 up */
    REDAInlineList *readerListA; /* of COMMENDSrWriterWeakReferenceNode */
    REDAInlineList *readerListB;
};

#define COMMEND_SR_LOCATOR_ITERATOR_DIRECTED 0
#define COMMEND_SR_LOCATOR_ITERATOR_ALL 1
#define COMMEND_SR_LOCATOR_ITERATOR_READER_LISTS 2
#define COMMEND_SR_LOCATOR_ITERATOR_MULTICAST 3

/* Walks the locator records a write goes to. */
struct COMMENDSrWriterServiceLocatorIterator {
    int32_t mode;
    REDACursor *locatorCursor;
    int32_t index;
    REDACursor *remoteReaderCursor;
    QELBool done;
    int32_t count;
    REDAWeakReference locators[COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX];
    uint32_t objectId;
    REDAInlineList *readerListA;
    REDAInlineList *readerListB;
    REDAInlineListNode *currentReaderNode;
    QELBool writerLocatorsDone;
    COMMENDSrLocalWriterRW *writer;
};

QELBool COMMENDSrWriterServiceLocatorIterator_initialize(COMMENDSrWriterServiceLocatorIterator *self, int32_t mode,
                                                         const MIGRtpsGuid *directedReaderGuid,
                                                         REDACursor *locatorCursor, REDACursor *remoteReaderCursor,
                                                         COMMENDSrLocalWriterRW *writerRW, uint32_t writerObjectId,
                                                         REDAInlineList *readerListA, REDAInlineList *readerListB);
QELBool COMMENDSrWriterServiceLocatorIterator_next(COMMENDSrWriterServiceLocatorIterator *self, QELBool *doneOut,
                                                   COMMENDSrLocalWriterRW *writerRW);

/*
 * Hands a sample the history added to every locator of the writer (or to its
 * directed reader), synchronously or as jobs of an asynchronous writer. The
 * table's fourth-from-last word is unused; the write reads the facade's
 * clock for the time its heartbeats carry. jobTokens goes to the dispatcher
 * unchanged; readerLists is null or a COMMENDSrWriterServiceWriteReaderLists.
 */
QELBool COMMENDSrWriterService_write(COMMENDWriterService *service, REDASequenceNumber *firstUnackedSnOut,
                                     const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                     const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                     int32_t unusedWord, void *jobTokens, const void *readerLists, REDAWorker *worker);
/* The write path with the time its heartbeats carry given by the caller. */
QELBool COMMENDSrWriterService_writeAt(COMMENDWriterService *service, REDASequenceNumber *firstUnackedSnOut,
                                       const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
                                       const REDASequenceNumber *firstVirtualSn, MIGGeneratorSample *sample,
                                       const QELNtpTime *now, void *jobTokens, const void *readerLists,
                                       REDAWorker *worker);
QELBool COMMENDSrWriterService_firstLastSequenceNumberChanged(
    COMMENDWriterService *service, const REDAWeakReference *writer, const REDASequenceNumber *firstSn,
    const REDASequenceNumber *lastSn, const REDASequenceNumber *firstVirtualSn, const REDASequenceNumber *lastVirtualSn,
    REDAWorker *worker);
/* 1 with *fragmentOut set (1: DATA_FRAG, 0: whole); 0 when the locator cannot take the sample. */
QELBool COMMENDSrWriterService_canSampleBeSent(int32_t encapsulationIndex, const COMMENDSrLocalWriterRO *writerRO,
                                               const COMMENDSrLocalWriterRW *writerRW, const MIGGeneratorSample *sample,
                                               QELBool *fragmentOut, const COMMENDSrWriterServiceLocatorRW *locatorRW);
/*
 * A writer that publishes synchronously sends no sample in fragments: *limitOut receives its fragment size, above
 * which a write of a sample may be refused (see refusesSample), or 0 when no write is refused for its size (the
 * writer publishes asynchronously or does not fragment). 0 on a table failure.
 */
QELBool COMMENDSrWriterService_getSynchronousFragmentLimit(COMMENDWriterService *service, int32_t *limitOut,
                                                           const REDAWeakReference *writer, REDAWorker *worker);
/*
 * Before a sample enters the history: *refusedOut is 1 when a locator in use would need it in fragments while the
 * writer publishes synchronously, so that neither a write nor a repair could send it (logged as that write logs it).
 * lengths[i] is the sample's serialized length for encapsulation index i, or any length not above the fragment size
 * when it is not known to exceed it. 0 on a table failure.
 */
QELBool COMMENDSrWriterService_refusesSample(COMMENDWriterService *service, QELBool *refusedOut,
                                             const REDAWeakReference *writer, const int32_t *lengths,
                                             int32_t lengthCount, REDAWorker *worker);
QELBool COMMENDSrWriterService_updateWriteStatistics(COMMENDSrWriterService *self, COMMENDSrLocalWriterRW *writerRW,
                                                     int32_t bytes, REDACursor *locatorCursor, int32_t locatorCount,
                                                     const REDAWeakReference *locators, REDACursor *readerCursor,
                                                     int32_t readerCount, const REDAWeakReference *readers,
                                                     QELBool piggybackHeartbeat);

/* Heartbeats: the late-joiner event, and liveliness asserted by a heartbeat to every reader. */
int32_t COMMENDSrWriterService_onSendLateJoinerHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                              QELNtpTime *newSnooze, const QELNtpTime *now,
                                                              const QELNtpTime *time, const QELNtpTime *snooze,
                                                              void *storage, REDAWorker *worker);
QELBool COMMENDSrWriterService_assertLiveliness(COMMENDWriterService *service, const REDAWeakReference *writer,
                                                REDAWorker *worker);

/* The send window: resized by the NACKs of a period or by its repair ratio; 1 when the size changed. */
QELBool COMMENDSrWriterService_resizeWindowBasedOnNacks(COMMENDSrLocalWriterRW *writerRW);
QELBool COMMENDSrWriterService_resizeWindowBasedOnRepairRatio(COMMENDSrLocalWriterRW *writerRW, const QELNtpTime *now);
int32_t COMMENDSrWriterService_onAckDelayUpdateEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                     QELNtpTime *newSnooze, const QELNtpTime *now,
                                                     const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                     REDAWorker *worker);

/* The agent of a writer locator's token bucket: agentStorage holds {service, locator weak reference}. */
struct COMMENDSrWriterServiceAgentParameter {
    COMMENDSrWriterService *service;
    REDAWeakReference locator;
};
int32_t COMMENDSrWriterService_agentFunction(void *bucketStorage, void *threadStorage, void *agentStorage,
                                             int32_t tokens, REDASkiplist *scheduledJobs, REDAWorker *worker);

/* Refresh of an existing reader's locators to a new candidate set; *countOut: the locators it keeps. */
QELBool COMMENDSrWriterService_updateRemoteReaderMulticastLocators(
    COMMENDSrWriterService *self, QELNetioLocator *reachableOut, int32_t *countOut, const QELNetioLocator *candidates,
    int32_t candidateCount, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, COMMENDSrWriterServicePluginInfo *pluginInfo,
    REDACursor *readerCursor, REDACursor *groupCursor, REDACursor *locatorCursor, REDACursor *writerReaderLocatorCursor,
    REDAExclusiveArea *writerEA, REDAWorker *worker);
QELBool COMMENDSrWriterService_updateRemoteReaderUnicastLocators(
    COMMENDSrWriterService *self, QELNetioLocator *reachableOut, int32_t *countOut, const QELNetioLocator *candidates,
    int32_t candidateCount, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const COMMENDSrWriterServiceRemoteReaderRO *readerRO,
    COMMENDSrWriterServiceRemoteReaderRW *readerRW, COMMENDSrWriterServicePluginInfo *pluginInfo,
    REDACursor *readerCursor, REDACursor *locatorCursor, REDACursor *writerReaderLocatorCursor,
    REDAExclusiveArea *writerEA, void *spare, REDAWorker *worker);

/* The acknowledgement-delay event's period: minimum keep duration / divisor in 32.16 fixed point, at least 0.1 ms. */
QELNtpTime COMMENDSrWriterService_ackDelayUpdatePeriod(const QELNtpTime *minSampleKeepDuration, int32_t divisor);

/*
 * The writer's periodic events. Each ends once its writer is gone (the
 * heartbeat event also when the writer's epoch moved on) and otherwise
 * keeps the writer's period; what they send is not built yet.
 */
int32_t COMMENDSrWriterService_onSendHeartbeatEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                    QELNtpTime *newSnooze, const QELNtpTime *now,
                                                    const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                                                    REDAWorker *worker);
int32_t COMMENDSrWriterService_onSendHeartbeatVirtualEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                           QELNtpTime *newSnooze, const QELNtpTime *now,
                                                           const QELNtpTime *time, const QELNtpTime *snooze,
                                                           void *storage, REDAWorker *worker);
int32_t COMMENDSrWriterService_onSendWindowEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                 QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                 const QELNtpTime *snooze, void *storage, REDAWorker *worker);

#endif
