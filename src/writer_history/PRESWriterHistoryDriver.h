#ifndef QEL_WRITER_HISTORY_PRESWRITERHISTORYDRIVER_H
#define QEL_WRITER_HISTORY_PRESWRITERHISTORYDRIVER_H

/*
 * The writer-history driver: between a publication writer and its
 * writer-history plug-in. It builds the history property, serializes and
 * encodes samples for the plug-in, checks original-writer sequence numbers and
 * the send window, queues writers blocked for room and forwards every history
 * operation through the plug-in table.
 *
 * Operations return 1 for success and 0 for failure and report a reason
 * (PRES_WRITER_HISTORY_DRIVER_REASON_*) through failReason when given one.
 */

#include <stdint.h>

#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistorySample.h"

struct QELCdrStream;
struct PRESTypePlugin;
struct PRESPropertyQosPolicy;

/* Reasons a driver operation failed (0: none). */
#define PRES_WRITER_HISTORY_DRIVER_REASON_NONE 0
#define PRES_WRITER_HISTORY_DRIVER_REASON_ERROR 1
#define PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION 2
#define PRES_WRITER_HISTORY_DRIVER_REASON_HISTORY_FULL 3
#define PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_RESOURCES 4
#define PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_NOT_FOUND 5
#define PRES_WRITER_HISTORY_DRIVER_REASON_KEY_HASH 6
#define PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER 7
#define PRES_WRITER_HISTORY_DRIVER_REASON_LIFESPAN_EXPIRED 8
#define PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED 9
#define PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL 10
#define PRES_WRITER_HISTORY_DRIVER_REASON_INSTANCE_HISTORY_FULL 13
#define PRES_WRITER_HISTORY_DRIVER_REASON_SEND_WINDOW_FULL 15
#define PRES_WRITER_HISTORY_DRIVER_REASON_OUT_OF_ORDER_SN 16

/* Results of the sample callbacks. */
#define PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK 0
#define PRES_WRITER_HISTORY_DRIVER_CALLBACK_PRECONDITION 1
#define PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR 2

/* Results of the plug-in list (presentation codes). */
#define PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_OK 0x20d1000
#define PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ERROR 0x20d1001
#define PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ALREADY_REGISTERED 0x20d100b

/* Names under which the built-in plug-ins are registered and chosen. */
#define PRES_WRITER_HISTORY_PLUGIN_NAME_PROPERTY "dds.data_writer.history.plugin_name"
#define PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME "dds.data_writer.history.memory_plugin.builtin"
#define PRES_WRITER_HISTORY_ODBC_PLUGIN_NAME "dds.data_writer.history.odbc_plugin.builtin"

/* ---- Plug-in list ---- */

struct PRESPsWriterHistoryPluginNode {
    REDAInlineListNode node;
    char *name;
    HUVA_WriterHistory_Plugin *plugin;
};

struct PRESPsWriterHistoryPluginList {
    REDAFastBufferPool *nodePool;
    REDAInlineList list;
};

/* ---- Driver property ---- */

/* One channel of a multi-channel writer; only the filter flag is read here (0: its filter results are not cached). */
struct PRESWriterHistoryDriverChannel {
    const char *filterName;
    const char *filterExpression;
    int32_t filterFlag;
};

struct PRESWriterHistoryDriverChannelSeq {
    int32_t count;
    const PRESWriterHistoryDriverChannel *elements;
};

struct PRESWriterHistoryDriverProperty {
    int32_t initialSamples;
    int32_t maxSamples;
    int32_t sampleIncrement;
    int32_t maxSamplesPerInstance;
    int32_t instanceHashBuckets;
    int32_t initialInstances;
    int32_t maxInstances;
    int32_t instanceIncrement;
    int32_t initialBlockedWriters;
    int32_t maxBlockedWriters;
    int32_t blockedWriterIncrement;
    int32_t disposeAlsoUnregisters;
    int32_t asynchronous;
    int32_t reliabilityKind; /* 1 best effort, 2 reliable */
    int32_t keepVirtualWriters;
    QELNtpTime deadlinePeriod;
    int32_t historyKind;
    int32_t refilterKind; /* 0 all, 1 none, 2 on demand */
    int32_t historyDepth;
    int32_t dropAcknowledgedWhenFull;
    int32_t orderBySourceTimestamp;
    int32_t orderScopeTopic;
    QELNtpTime sourceTimestampTolerance;
    int32_t explicitAckAsAuto;
    QELNtpTime lifespan;
    int32_t streamAlignmentMode;
    int32_t fixedSerializedSampleSize; /* -1: ask the type plug-in */
    int32_t disableInlineKeyHash;
    int32_t disableInlineKeyHashInDispose;
    int32_t disableSerializeKeyInDispose;
    int32_t keyHashOnGivenHandle;
    int32_t sessionCount;
    int32_t reserveTopicQuerySession;
    PRESWriterHistoryDriverChannelSeq channels;
    int32_t poolBufferMaxSize;
    int32_t batchingEnabled;
    int32_t batchThreadSafeWrite;
    int32_t enforceBatchMaxDataBytes;
    int32_t batchMaxDataBytes;
    int32_t batchMaxMetaDataBytes;
    int32_t batchMaxSamples;
    int32_t initialBatches;
    int32_t maxBatches;
    QELNtpTime batchSourceTimestampResolution;
    QELNtpTime minSampleKeepDuration;
    QELNtpTime maxSampleKeepDuration;
    int32_t sampleKeepDurationMode;
    QELNtpTime sampleKeepDurationStep;
    int32_t sessionManagerBufferSize;
    int32_t sendWindowSize; /* -1 none */
    int32_t instanceReplacement;
    int32_t replaceEmptyInstances;
    int32_t keepVirtualWriterInfoList;
    REDASequenceNumber initialSn;
    int32_t initialVirtualWriters;
    int32_t maxVirtualWriters;
    int32_t ackMode; /* 0 to 3 */
    int32_t allowOutOfOrderWrite;
    QELNtpTime autopurgeUnregisteredInstancesDelay;
    QELNtpTime autopurgeDisposedInstancesDelay;
    int32_t autopurgeBySourceTimestamp;
    int32_t maxRemoteReaderFilters;
    int32_t finiteFilterFlag;
    int32_t keyOnlyFilterOptimization;
    int32_t keyOnlyFilterNodeInitial;
    int32_t keyOnlyFilterNodeMax;
    int32_t keyOnlyFilterNodeIncrement;
    int32_t maxRemoteReaders;
    int32_t maxAppAckRemoteReaders;
    int32_t keepReaderAppAckState;
    int32_t notifyEveryAppAck;
    int32_t durableSubscriptionsEnabled;
    int32_t turboModeEnabled;
    int32_t turboFrequencyMin;
    int32_t turboFrequencyMax;
    int32_t turboMaxDataBytes;
    int32_t turboSamplesPerReevaluation;
    int32_t filterOnSerializedOnly;
    int32_t encodingAlignmentSwitch;
    char *keyMaterialKey; /* never logged; zeroed before release */
    int32_t forceMd5KeyHash;
    int32_t historyEndianness; /* -1 unset */
    int32_t computeSampleSignature;
    int32_t signatureSettings;
    char *topicName;
    char *typeName;
};

/* The defaults the publication service starts from. */
void PRESWriterHistoryDriverProperty_initialize(PRESWriterHistoryDriverProperty *property);

/* ---- Listener of the writer ---- */

typedef int32_t (*PRESWriterHistoryDriverListener_OnSampleRemoved)(void *listener, void *removedSample,
                                                                   void *listenerData);
typedef int32_t (*PRESWriterHistoryDriverListener_OnInstanceReplaced)(void *listener,
                                                                      HUVA_WriterHistory_Instance *instance,
                                                                      void *listenerData);
typedef int32_t (*PRESWriterHistoryDriverListener_OnApplicationAcknowledgement)(
    void *listener, const MIGRtpsGuid *virtualWriterGuid, const REDASequenceNumber *virtualSn, const REDABuffer *cookie,
    const REDABuffer *responseData, int32_t responseFlag, void *remoteReader, int32_t sessionIndex,
    HUVA_WriterHistory_Sample *sessionSample, void *listenerData, REDAWorker *worker);

struct PRESWriterHistoryDriverListener {
    PRESWriterHistoryDriverListener_OnSampleRemoved onSampleRemoved;
    PRESWriterHistoryDriverListener_OnInstanceReplaced onInstanceReplaced;
    PRESWriterHistoryDriverListener_OnApplicationAcknowledgement onApplicationAcknowledgement;
    void *onDataRequest;
    void *onDataReturn;
};

struct PRESWriterHistoryDriverListenerContext {
    void *listenerData;
    void *reserved[3];
};

/* ---- Blocked writers ---- */

/* An owner is a record whose first word is this function. */
typedef void (*PRESWriterHistoryDriverUnblockFunction)(void *owner, const unsigned char *identity, REDAWorker *worker);

struct PRESWriterHistoryDriverUnblockRequest {
    REDAInlineListNode node;
    void *owner;
    unsigned char identity[16];
};

/* ---- The driver ---- */

/* Security of a secure writer: the security participant and the writer's crypto handle. */
struct PRESWriterHistoryDriverSecurity {
    void *participant;
    void *cryptoHandle;
    void *reserved[2];
};

struct PRESWriterHistoryDriver;

/*
 * Creates the driver and the plug-in's history. firstAvailableSns,
 * lastAvailableSns and firstNonReclaimableSns receive one SN per session.
 */
PRESWriterHistoryDriver *PRESWriterHistoryDriver_new(
    REDASequenceNumber *firstAvailableSns, REDASequenceNumber *lastAvailableSns,
    REDASequenceNumber *firstNonReclaimableSns, const PRESWriterHistoryDriverProperty *property,
    const MIGRtpsGuid *virtualGuid, const MIGRtpsGuid *writerGuid, void *batchArgument,
    const HUVA_WriterHistory_DurableSubscription *durableSubscriptions, int32_t durableSubscriptionCount,
    const PRESPropertyQosPolicy *propertySequence, const PRESPropertyQosPolicy *propertyQos, PRESTypePlugin *typePlugin,
    void *endpointData, const char *attributePrefix, HUVA_WriterHistory_Plugin *plugin, int32_t sessionCount,
    int32_t *sessionIndexes, QELClock *clock, QELClock *sourceTimestampClock, int32_t encapsulationCount,
    const QELEncapsulationInfo *encapsulations, const PRESWriterHistoryDriverListener *listener,
    const PRESWriterHistoryDriverListenerContext *listenerContext, void *createHistoryArgument,
    const PRESWriterHistoryDriverSecurity *security);

void PRESWriterHistoryDriver_delete(PRESWriterHistoryDriver *self);

#endif
