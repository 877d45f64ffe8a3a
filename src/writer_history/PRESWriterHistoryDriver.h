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

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "pres/common/Common.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/SampleSignature.h"
#include "pres/common/SecurityPlugin.h"

struct QELCdrStream;
struct PRESTypePlugin;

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

/* One channel of a multi-channel writer; its session index is its position in the sequence. */
struct PRESWriterHistoryDriverChannel {
    const char *filterName;
    const char *filterExpression;
    int32_t filterFlag; /* cacheable: 0 when its filter results are not cached per instance */
    void *compiledFilter;
    int32_t acceptAll; /* non-zero: every sample passes without evaluation */
    int32_t metaData;  /* non-zero: the filter can judge a sample by its meta data alone */
};

/* The channels and the filter operations they share. */
struct PRESWriterHistoryDriverChannelSeq {
    int32_t count;
    const PRESWriterHistoryDriverChannel *elements;
    void *filterContext;
    PRESWriterFilterEvaluateFunction evaluate;
    PRESWriterFilterEvaluateSerializedFunction evaluateSerialized;
    int32_t serializedSupport;
    void *secondFilterContext;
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
    /*
     * The payload octets one message of the writer's transports carries unfragmented: a batch's serialized data and
     * sample-info list together stay within it, so that the batch leaves whole; -1 unbounded.
     */
    int32_t batchMessagePayloadMax;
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
    /* The history durability (0 volatile, 1 transient local): a durable history keeps acknowledged samples. */
    int32_t durable;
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

/* removedSample: the removed sample's cookie {length, pointer}, as the history hands it over. */
typedef int32_t (*PRESWriterHistoryDriverListener_OnSampleRemoved)(void *listener, void *removedSample,
                                                                   void *listenerData);
typedef int32_t (*PRESWriterHistoryDriverListener_OnInstanceReplaced)(void *listener,
                                                                      HUVA_WriterHistory_Instance *instance,
                                                                      void *listenerData);
typedef int32_t (*PRESWriterHistoryDriverListener_OnApplicationAcknowledgement)(
    void *listener, const MIGRtpsGuid *virtualWriterGuid, const REDASequenceNumber *virtualSn, const REDABuffer *cookie,
    const REDABuffer *responseData, int32_t responseFlag, void *remoteReader, int32_t sessionIndex,
    HUVA_WriterHistory_Sample *sessionSample, void *listenerData, REDAWorker *worker);

/* The user sample of a stored sample whose payload was never serialized (null: none), and its return. */
typedef const void *(*PRESWriterHistoryDriverListener_OnDataRequest)(void *listener, const REDABuffer *cookie,
                                                                     void *listenerData);
typedef void (*PRESWriterHistoryDriverListener_OnDataReturn)(void *listener, const void *userData,
                                                             const REDABuffer *cookie, void *listenerData);

struct PRESWriterHistoryDriverListener {
    PRESWriterHistoryDriverListener_OnSampleRemoved onSampleRemoved;
    PRESWriterHistoryDriverListener_OnInstanceReplaced onInstanceReplaced;
    PRESWriterHistoryDriverListener_OnApplicationAcknowledgement onApplicationAcknowledgement;
    PRESWriterHistoryDriverListener_OnDataRequest onDataRequest;
    PRESWriterHistoryDriverListener_OnDataReturn onDataReturn;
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
    QELBool due; /* queued before the service under way began */
};

/* ---- The driver ---- */

/*
 * What the driver needs of the local participant's security: the suite's
 * table (null: the participant has no security plug-in), the participant's
 * GUID prefix for messages and its sample-signature counter.
 */
struct PRESWriterHistoryDriverSecurityParticipant {
    PRESParticipant *participant;
    const PRESSecurityPlugin *plugin;
    uint32_t guidPrefix[3];
    PRESCounter64 sampleSignatureCounter;
};

/* Security of a secure writer: the security participant and the writer's crypto handle. */
struct PRESWriterHistoryDriverSecurity {
    PRESWriterHistoryDriverSecurityParticipant *participant;
    PRESSecurityHandle cryptoHandle;
    void *tokenSequence; /* a free crypto-token sequence of the security channel, or null */
    void *reserved;
};

/* Scratch of the batch path, per session (kept by the driver). */
struct PRESWriterHistoryDriverSessionBatchState;
struct PRESWriterHistoryDriverBatchState;

struct PRESWriterHistoryDriver {
    HUVA_WriterHistory_Plugin *plugin;
    HUVA_WriterHistory_Handle _whHnd;
    HUVA_WriterHistory_Callbacks callbacks;
    PRESWriterHistoryDriverListener listener;
    PRESWriterHistoryDriverListenerContext listenerContext;
    REDAFastBufferPool *unblockRequestPool;
    REDAInlineList unblockRequestList;
    PRESWriterHistoryDriverProperty property;
    HUVA_WriterHistory_Property historyProperty;
    MIGRtpsGuid writerGuid;
    QELCdrStream *stream;
    QELCdrStream *batchSampleInfoStream;
    QELCdrStream *finalizeBatchSampleInfoStream;
    PRESTypePlugin *typePlugin;
    void *endpointData;
    void *endpointPluginQos;
    int32_t keyKind;
    QELClock *clock;
    QELClock *sourceTimestampClock;
    QELCdrStream **parameterStreams; /* one per session */
    REDASequenceNumber *lastAckedSn;
    REDASequenceNumber *lastSentSn;
    QELNtpTime lastBatchSourceTimestamp;
    QELNtpTime nextKeepDurationExpiry;
    int32_t sessionCount;
    int32_t *sessionIndexes;
    int32_t *sessionCounts;
    int32_t nonCacheableSessionCount;
    int32_t *nonCacheableSessionIds;
    int32_t encapsulationCount;
    QELEncapsulationInfo *encapsulations;
    HUVA_WriterHistory_BufferProperty *serializedSampleMaxSizes;
    HUVA_WriterHistory_BufferProperty *serializedKeyMaxSizes;
    int32_t keyEncapsulationIndex;
    int32_t hasPlainCdrEncapsulation;
    REDAFastBufferPool *serializedSamplePool;
    int32_t *sendWindows;
    int32_t sendWindowSize;
    REDASkiplistDescription _virtualWriterInfoSkiplistDescription;
    int32_t virtualWriterInfoSkiplistDescriptionCreated;
    REDASkiplist *_virtualWriterInfoList;
    REDAFastBufferPool *_virtualWriterInfoPool;
    HUVA_WriterHistory_VirtualWriterInfo *virtualWriterInfo;
    /* While set, each sample added names the writer itself as its original writer (PRESWriterHistoryDriver_setNamesOwnWriter). */
    QELBool namesOwnWriter;
    REDAFastBufferPool *filteredReaderNodePool;
    int32_t durableSubscriptionsSet;
    int32_t remoteReaderFilterFinite;
    int32_t filterOnSerializedOnly;
    int32_t inCoherentSet;
    int32_t reliable;
    int32_t asynchronous;
    int32_t keepVirtualWriters;
    QELNtpTime lifespan;
    QELNtpTime deadlinePeriod;
    /* Turbo mode */
    int32_t turboModeEnabled;
    int32_t turboFrequencyMin;
    int32_t turboFrequencyMax;
    int32_t turboMaxDataBytes;
    int32_t turboSamplesPerReevaluation;
    int32_t turboCountdown;
    int32_t turboCurrentFrequency;
    int32_t turboStep;
    int32_t currentBatchMaxDataBytes;
    int64_t turboBlockingTime;
    /* Security */
    PRESWriterHistoryDriverSecurityParticipant *securityParticipant;
    PRESSecurityHandle cryptoHandle;
    uint32_t signatureNonce;
    char *_preAllocatedSerializedSampleBuffer;
    char *_preAllocatedSerializedBatchSampleBuffer;
    int32_t preAllocatedBufferSize;
    REDABuffer decodeBuffer;
    /* Batching (open batches, groups, pools); null without batching. */
    PRESWriterHistoryDriverSessionBatchState *batchState;
    HUVA_WriterHistory_Sample **openBatches;
    int32_t batchMetaDataLimit;
    void *batchArgument;
    HUVA_WriterHistory_AttributeSeq attributes;
    void *tokenSequence;
    int32_t metaDataSize;
    /* Batch bookkeeping read by the accessors and the adaptive sizing. */
    int32_t flushPending;
    QELNtpTime turboLastEvaluation;
    HUVA_WriterHistory_VirtualWriterInfo secondWriterInfo;
    /* Made on the first deserialized filter evaluation, destroyed with the driver. */
    void *sharedFilterSample;
    /* The batch write path's state (groups, pools, per-session statuses); null without batching. */
    PRESWriterHistoryDriverBatchState *batch;
};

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

/* Replaces the writer's sample listener. */
void PRESWriterHistoryDriver_setListener(PRESWriterHistoryDriver *self,
                                         const PRESWriterHistoryDriverListener *listener);

/* Duplicates topic and type names on the heap ("unknown" for null); false when memory is exhausted. */
QELBool PRESWriterHistoryDriverProperty_copy(const PRESWriterHistoryDriverProperty *source,
                                             PRESWriterHistoryDriverProperty *destination);
/*
 * Key material of a secure writer whose history outlives the process. get:
 * made by the security plug-in and encoded with the key material key into the
 * history property's token buffer; set: decoded with that key and installed;
 * return: the buffer zeroed and freed, the token sequence given back. The key
 * and the tokens are never logged.
 */
QELBool PRESWriterHistoryDriver_getCryptoTokens(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_Property *historyProperty);
QELBool PRESWriterHistoryDriver_setCryptoTokens(PRESWriterHistoryDriver *self,
                                                const HUVA_WriterHistory_CryptoTokens *stored);
void PRESWriterHistoryDriver_returnCryptoTokens(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_Property *historyProperty);

/* Frees the copies PRESWriterHistoryDriverProperty_copy made; the key material key is zeroed first. */
void PRESWriterHistoryDriverProperty_finalize(PRESWriterHistoryDriverProperty *property);

/*
 * The history property of the driver property: metaDataSize is the per-sample
 * meta-data size of the batch sample infos; nonCacheableSessionIds receives
 * the indexes of the channels whose filter results are not cached.
 */
QELBool PRESWriterHistoryDriver_propertyToWriterHistoryProperty(HUVA_WriterHistory_Property *historyProperty,
                                                                const PRESWriterHistoryDriverProperty *property,
                                                                const PRESWriterHistoryDriver *self,
                                                                int32_t metaDataSize, int32_t *nonCacheableSessionIds);

/* ---- Plug-in results ---- */

/*
 * Logs a plug-in result under the writer's topic ("unknown" when none) and
 * returns the driver reason: the result's own text for the known conditions,
 * else operationName at error level and reason 1.
 */
int32_t PRESWriterHistoryDriver_logPluginResult(const PRESWriterHistoryDriver *self, int32_t pluginResult,
                                                const char *operationName, const char *method);

/* ---- Plug-in list ---- */

QELBool PRESPsWriterHistoryPluginList_initialize(PRESPsWriterHistoryPluginList *self);
QELBool PRESPsWriterHistoryPluginList_registerPlugin(PRESPsWriterHistoryPluginList *self, int32_t *result,
                                                     const char *name, HUVA_WriterHistory_Plugin *plugin,
                                                     const PRESPropertyQosPolicy *properties, const void *settings);
QELBool PRESPsWriterHistoryPluginList_registerBuiltinPlugins(PRESPsWriterHistoryPluginList *self, int32_t *result,
                                                             const PRESPropertyQosPolicy *properties,
                                                             const void *settings);
HUVA_WriterHistory_Plugin *PRESPsWriterHistoryPluginList_findPlugin(const PRESPsWriterHistoryPluginList *self,
                                                                    const char *name);
/* 1 when every plug-in was destroyed without error. */
QELBool PRESPsWriterHistoryPluginList_delete(PRESPsWriterHistoryPluginList *self);

/* ---- Sample callbacks (installed in the callback record) ---- */

int32_t PRESWriterHistoryDriver_initializeSample(
    const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Sample *sample,
    HUVA_WriterHistory_Instance *instance, int32_t initialize, int32_t endianness,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo, int32_t extraStatusBits,
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, const void *userData);
int32_t PRESWriterHistoryDriver_initializeInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                   HUVA_WriterHistory_Instance *instance, int32_t initialize,
                                                   const void *keySample);
int32_t PRESWriterHistoryDriver_finalizeInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                 HUVA_WriterHistory_Instance *instance);
int32_t PRESWriterHistoryDriver_onRemoveSample(const HUVA_WriterHistory_Callbacks *callbacks, void *removedSample);
int32_t PRESWriterHistoryDriver_onReplaceInstance(const HUVA_WriterHistory_Callbacks *callbacks,
                                                  HUVA_WriterHistory_Instance *instance);
int32_t PRESWriterHistoryDriver_onApplicationAcknowledgement(
    const HUVA_WriterHistory_Callbacks *callbacks, const MIGRtpsGuid *virtualWriterGuid,
    const REDASequenceNumber *virtualSn, const REDABuffer *cookie, const REDABuffer *responseData, int32_t responseFlag,
    void *remoteReader, int32_t sessionIndex, HUVA_WriterHistory_Sample *sessionSample, REDAWorker *worker);
int32_t PRESWriterHistoryDriver_getMaxSerializedSize(const HUVA_WriterHistory_Callbacks *callbacks, uint32_t *size,
                                                     const void *sample);

/* The MD5 digest of the payload after its 4-octet encapsulation header (of empty input when there is none). */
void PRESWriterHistoryDriver_computeSampleHash(MIGRtpsKeyHash *hash, const HUVA_WriterHistory_SerializedData *payload);
/* Fills a signature over epoch, nonce, status flags and the optional hash: 0, or 2 on failure. */
int32_t PRESWriterHistoryDriver_generateSampleSignature(PRESWriterHistoryDriver *self, PRESSampleSignature *signature,
                                                        uint32_t statusInfo, const MIGRtpsKeyHash *sampleHash);

/* ---- Deferred serialization, security transforms, temporary buffers ---- */

QELBool PRESWriterHistoryDriver_serializeSample(PRESWriterHistoryDriver *self,
                                                HUVA_WriterHistory_SerializedData *buffer,
                                                HUVA_WriterHistory_Sample *sample, int32_t encapsulationId);
/*
 * Before a write: lengths[i] (one per encapsulation of the writer) is the user sample's serialized length for
 * encapsulation i, as the history serializes it without data protection, when that may exceed floor; 0 when it
 * does not (the type's largest sample does not, or the type plug-in's size of the sample does not) or cannot be
 * told. 0 when a buffer to serialize in cannot be had.
 */
QELBool PRESWriterHistoryDriver_getSerializedLengthsAbove(PRESWriterHistoryDriver *self, int32_t *lengths,
                                                          int32_t floor, const void *userSample);
QELBool PRESWriterHistoryDriver_returnSerializationBuffer(PRESWriterHistoryDriver *self,
                                                          HUVA_WriterHistory_SerializedData *buffer,
                                                          int32_t encapsulationId);
/* 0 success, 2 failure, 3 the output capacity is below the largest encoded size of the input. */
int32_t PRESWriterHistoryDriverSecurity_encode(PRESWriterHistoryDriverSecurityParticipant *security, REDABuffer *out,
                                               const REDABuffer *in, PRESSecurityHandle cryptoHandle);
/* 0, or 2 on failure (also when the participant has no security plug-in). */
int32_t PRESWriterHistoryDriverSecurity_sign(PRESWriterHistoryDriverSecurityParticipant *security,
                                             PRESSampleSignature *signature, const REDABuffer *data);
QELBool PRESWriterHistoryDriver_decode(QELCdrStream *out, const QELCdrStream *in, PRESWriterHistoryDriver *self);
char *PRESWriterHistoryDriver_getTemporaryBuffer(PRESWriterHistoryDriver *self, int32_t size, QELBool batch);
void PRESWriterHistoryDriver_releaseTemporaryBuffer(char *buffer, PRESWriterHistoryDriver *self);
void PRESWriterHistoryDriver_freeTemporaryBuffer(PRESWriterHistoryDriver *self);
/* The type plug-in's endpoint data as the pool of the callback record's buffer slots. */
void *PRESWriterHistoryDriver_createTypePluginBufferPool(const HUVA_WriterHistory_Callbacks *callbacks,
                                                         int32_t bufferSize, int32_t alignment, int32_t initialCount);
/* Writes 16 octets as an octet array: the serializer of 16-octet parameters. */
QELBool PRESWriterHistoryDriver_serializeGuidParameter(void *endpointData, const void *value, QELCdrStream *stream,
                                                       QELBool serializeEncapsulation,
                                                       QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                       void *endpointPluginQos);

/* ---- Instances, writes, blocked writers ---- */

/* The handle's kind for a key hash this driver produces. */
void PRESWriterHistoryDriver_getInstanceHandle(const PRESWriterHistoryDriver *self,
                                               HUVA_WriterHistory_InstanceHandle *handle,
                                               const HUVA_WriterHistory_InstanceHandle *keyHash);
QELBool PRESWriterHistoryDriver_getInstance(PRESWriterHistoryDriver *self, const void *userSample,
                                            const HUVA_WriterHistory_InstanceHandle *handle,
                                            HUVA_WriterHistory_Instance **instance, REDAWorker *worker);
/*
 * Whether a handle given beside a sample names the sample's own instance (*matches). The add operations go by a
 * handle that is set, so a handle of another instance would file the sample under that instance's key hash. An unset
 * handle, no sample, a handle of no instance (the add refuses it) or a type whose keys the plug-in does not hash
 * match. False, and *matches 0, when the sample's key hash cannot be computed.
 */
QELBool PRESWriterHistoryDriver_isHandleOfSample(PRESWriterHistoryDriver *self, QELBool *matches,
                                                 const void *userSample,
                                                 const HUVA_WriterHistory_InstanceHandle *handle);
QELBool PRESWriterHistoryDriver_registerInstance(PRESWriterHistoryDriver *self, int32_t *failReason,
                                                 HUVA_WriterHistory_InstanceHandle *outHandle, const void *userSample,
                                                 const HUVA_WriterHistory_InstanceHandle *handle,
                                                 const QELNtpTime *sourceTimestamp, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_registerInstanceX(PRESWriterHistoryDriver *self, int32_t *failReason,
                                                  HUVA_WriterHistory_InstanceHandle *outHandle,
                                                  const uint32_t guidKey[4], const QELNtpTime *sourceTimestamp,
                                                  REDAWorker *worker);
QELBool PRESWriterHistoryDriver_enable(PRESWriterHistoryDriver *self, REDAWorker *worker);
/* 1 when every session is below the send window. */
QELBool PRESWriterHistoryDriver_checkSendWindow(PRESWriterHistoryDriver *self, int32_t *failReason);
HUVA_WriterHistory_VirtualWriterInfo *
PRESWriterHistoryDriver_resolveAndCheckOriginalWriterInfo(PRESWriterHistoryDriver *self, int32_t *failReason,
                                                          HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
                                                          QELBool skipCheck);

/* What a writer hands to addWrite and addDispose besides the sample. */
struct PRESWriterHistoryDriverWriteParams {
    int32_t *sessionSampleCount;                /* out */
    HUVA_WriterHistory_Sample **sessionSamples; /* out array */
    int32_t *sessionIndexes;                    /* out array */
    REDASequenceNumber *firstAvailableSns;      /* out array or null */
    REDASequenceNumber *secondSns;              /* out array or null */
    const HUVA_WriterHistory_InstanceHandle *handle;
    const QELNtpTime *sourceTimestamp;
    int32_t endianness;
    const void *userSample;
    void *handedOn1;
    const PRESFilterStatus *filterStatus;
    const MIGRtpsGuid *guid;
    HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo; /* completed in place */
    const HUVA_WriterHistory_OriginalWriterInfo *relatedSampleIdentity;
    const QELNtpTime *now;
    void *handedOn2;
    void *handedOn3;
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity;
    QELBool skipSendWindowCheck;
};

/* outWriterInfo receives the (completed) original writer info, or the local writer's own entry. */
QELBool PRESWriterHistoryDriver_addWrite(PRESWriterHistoryDriver *self, int32_t *failReason,
                                         HUVA_WriterHistory_VirtualWriterInfo *outWriterInfo,
                                         const PRESWriterHistoryDriverWriteParams *params, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_addDispose(PRESWriterHistoryDriver *self, int32_t *failReason,
                                           HUVA_WriterHistory_VirtualWriterInfo *outWriterInfo,
                                           const PRESWriterHistoryDriverWriteParams *params, REDAWorker *worker);
/* handedOn, when not null, is the GUID of the TopicQuery the stored sample answers (its copy is tagged with it). */
QELBool PRESWriterHistoryDriver_addHistorical(PRESWriterHistoryDriver *self, int32_t *failReason,
                                              HUVA_WriterHistory_Sample **sessionSample, int32_t *sessionIndex,
                                              REDASequenceNumber *firstAvailableSn, REDASequenceNumber *secondSn,
                                              HUVA_WriterHistory_Sample *storedSample,
                                              const QELNtpTime *sourceTimestamp, int32_t endianness, void *handedOn,
                                              const QELNtpTime *now, QELBool noData, QELBool skipSendWindowCheck,
                                              REDAWorker *worker);
/*
 * Hands the open batches to the store (flush_batch for every session); the
 * four arrays receive the flushed batch samples, their sessions and SNs.
 */
QELBool PRESWriterHistoryDriver_flush(PRESWriterHistoryDriver *self, int32_t *failReason,
                                      HUVA_WriterHistory_Sample **batchSamples, int32_t *sessionIndexes,
                                      REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                                      int32_t *count, QELBool skipSendWindowCheck, REDAWorker *worker);
/* Returns the mapped reason (0 success). */
int32_t PRESWriterHistoryDriver_finish(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample,
                                       const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_addUnblockRequest(PRESWriterHistoryDriver *self, void *owner,
                                                  const unsigned char identity[16], REDAWorker *worker);
void PRESWriterHistoryDriver_removeUnblockRequest(PRESWriterHistoryDriver *self, void *owner,
                                                  const unsigned char identity[16], REDAWorker *worker);
void PRESWriterHistoryDriver_serviceUnblockRequests(PRESWriterHistoryDriver *self, REDAWorker *worker);

/* ---- Acknowledgements and forwarders ---- */

QELBool PRESWriterHistoryDriver_changeFirstUnackedSn(PRESWriterHistoryDriver *self, REDASequenceNumber *firstUnackedSn,
                                                     const REDASequenceNumber *newSn, int32_t sessionIndex,
                                                     const MIGRtpsGuid *remoteReaderGuid, int32_t noClamp,
                                                     const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_completeBeAsynchPubBySample(PRESWriterHistoryDriver *self,
                                                            HUVA_WriterHistory_Sample *sample, int32_t sessionIndex,
                                                            const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_completeBeAsynchPub(PRESWriterHistoryDriver *self, const REDASequenceNumber *sn,
                                                    int32_t sessionIndex, const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_completeBeAsynchPubAndPrior(PRESWriterHistoryDriver *self, const REDASequenceNumber *sn,
                                                            int32_t sessionIndex, const QELNtpTime *now,
                                                            REDAWorker *worker);
void PRESWriterHistoryDriver_getSessionLastSn(const PRESWriterHistoryDriver *self, REDASequenceNumber *sns, int32_t n,
                                              const int32_t *sessionIndexes);
/* Session indexes may hold -2 (largest count over the sessions) and -3 (their sum). */
#define PRES_WRITER_HISTORY_DRIVER_SESSION_MAX (-2)
#define PRES_WRITER_HISTORY_DRIVER_SESSION_SUM (-3)
QELBool PRESWriterHistoryDriver_getNonReclaimableCount(PRESWriterHistoryDriver *self, int32_t *counts, int32_t n,
                                                       const int32_t *sessionIndexes);
QELBool PRESWriterHistoryDriver_getAppAckNonReclaimableCount(PRESWriterHistoryDriver *self, int32_t *counts, int32_t n,
                                                             const int32_t *sessionIndexes);
int32_t PRESWriterHistoryDriver_setSendWindowSize(PRESWriterHistoryDriver *self, int32_t newSize, int32_t sessionIndex);
QELBool PRESWriterHistoryDriver_getFirstNonReclaimableSn(PRESWriterHistoryDriver *self, REDASequenceNumber *sns,
                                                         QELNtpTime *times, int32_t n, const int32_t *sessionIndexes);
QELBool PRESWriterHistoryDriver_assertAckDelayElapsed(PRESWriterHistoryDriver *self, REDASequenceNumber *firstKeptSns,
                                                      QELNtpTime *nextExpiry, const QELNtpTime *now, int32_t n,
                                                      const int32_t *sessionIndexes, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_isSampleAppAck(PRESWriterHistoryDriver *self, int32_t *failReason,
                                               int32_t *acknowledged,
                                               const HUVA_WriterHistory_SampleIdentity *identity);
QELBool PRESWriterHistoryDriver_assertAppAck(PRESWriterHistoryDriver *self, int32_t *failReason,
                                             MIGRtpsAppAckPerVirtualWriter *appAck, void *reserved,
                                             const MIGRtpsGuid *remoteReaderGuid, int32_t sessionIndex,
                                             const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_assertRemoteReader(PRESWriterHistoryDriver *self, void *reserved,
                                                   const MIGRtpsGuid *remoteReaderGuid,
                                                   const char *durableSubscriptionName, QELBool serve,
                                                   int32_t needsAppAck, int32_t sessionIndex, int32_t asserted,
                                                   REDAWorker *worker);
QELBool PRESWriterHistoryDriver_removeRemoteReader(PRESWriterHistoryDriver *self, void *reserved,
                                                   const MIGRtpsGuid *remoteReaderGuid, QELBool serve,
                                                   REDAWorker *worker);
QELBool PRESWriterHistoryDriver_setDurableSubscriptions(PRESWriterHistoryDriver *self,
                                                        const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                        int32_t count, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_beginCoherentChanges(PRESWriterHistoryDriver *self);
/* The space-freed flag (0 also on failure). */
QELBool PRESWriterHistoryDriver_pruneExpiredEntries(PRESWriterHistoryDriver *self, REDASequenceNumber *firstSn,
                                                    REDASequenceNumber *nextSn, int32_t sessionIndex,
                                                    const QELNtpTime *now, REDAWorker *worker);
QELBool PRESWriterHistoryDriver_checkDeadline(PRESWriterHistoryDriver *self, int32_t *missedCount,
                                              HUVA_WriterHistory_InstanceHandle *handle, QELNtpTime *nextDeadline,
                                              const QELNtpTime *now);
QELBool PRESWriterHistoryDriver_setDeadlinePeriod(PRESWriterHistoryDriver *self, const QELNtpTime *period);
QELBool PRESWriterHistoryDriver_setLifespan(PRESWriterHistoryDriver *self, const QELNtpTime *duration);
/*
 * From now on (until cleared), each sample added, alone or into a batch, carries the writer's own GUID and its number
 * in the history as its original writer, whatever virtual GUID the writer announces: a reader then takes it as the
 * physical writer's own change, not as the next sample of the virtual writer that redundant writers share.
 */
void PRESWriterHistoryDriver_setNamesOwnWriter(PRESWriterHistoryDriver *self, QELBool names);
QELBool PRESWriterHistoryDriver_setAutopurgeInstanceOnUnregisterDelay(PRESWriterHistoryDriver *self,
                                                                      const QELNtpTime *delay);
QELBool PRESWriterHistoryDriver_setAutopurgeInstanceOnDisposeDelay(PRESWriterHistoryDriver *self,
                                                                   const QELNtpTime *delay);
QELBool PRESWriterHistoryDriver_setSampleKeepDuration(PRESWriterHistoryDriver *self, const QELNtpTime *minimum,
                                                      const QELNtpTime *maximum);
int32_t PRESWriterHistoryDriver_scaleSampleKeepDuration(PRESWriterHistoryDriver *self, const QELNtpTime *scale);
QELBool PRESWriterHistoryDriver_setSampleKeepDurationMode(PRESWriterHistoryDriver *self, int32_t n,
                                                          const int32_t *sessionIndexes, int32_t disable,
                                                          int32_t acksExpected);
void PRESWriterHistoryDriver_beginInstanceIteration(PRESWriterHistoryDriver *self);
HUVA_WriterHistory_Instance *PRESWriterHistoryDriver_getInstanceIteration(PRESWriterHistoryDriver *self);
void PRESWriterHistoryDriver_endInstanceIteration(PRESWriterHistoryDriver *self);
QELBool PRESWriterHistoryDriver_getWriterInfo(PRESWriterHistoryDriver *self, void **list, int32_t sessionIndex);
QELBool PRESWriterHistoryDriver_isTurboModeEnabled(const PRESWriterHistoryDriver *self);
QELBool PRESWriterHistoryDriver_updateTurboModeCurrentBlockingTime(PRESWriterHistoryDriver *self, int64_t time);
QELBool PRESWriterHistoryDriver_mustFilterSerialized(const PRESWriterHistoryDriver *self);
int32_t PRESWriterHistoryDriver_getPluginClassId(const PRESWriterHistoryDriver *self);

/* The topic-query iterator. */
struct PRESWriterHistoryQueryIterator {
    void *link[3];
    PRESWriterHistoryDriver *driver;
    /* The topic query's filter, or null when every sample passes; the caller keeps it alive. */
    const PRESWriterReaderFilter *filterData;
    QELBool skip;
    REDASequenceNumber currentSn;
    REDASequenceNumber lastSn;
    HUVA_WriterHistory_Sample *peekedSample;
    int32_t sessionIndex;
};

QELBool PRESWriterHistoryDriver_createQueryIterator(PRESWriterHistoryDriver *self,
                                                    PRESWriterHistoryQueryIterator *iterator,
                                                    const PRESWriterReaderFilter *filterData, QELBool skip,
                                                    QELBool limitToStored, int32_t sessionIndex);
QELBool PRESWriterHistoryQueryIterator_begin(PRESWriterHistoryQueryIterator *self);
QELBool PRESWriterHistoryQueryIterator_next(PRESWriterHistoryQueryIterator *self, HUVA_WriterHistory_Sample **sample);
QELBool PRESWriterHistoryQueryIterator_hasNext(PRESWriterHistoryQueryIterator *self, QELBool *hasNext);
void PRESWriterHistoryQueryIterator_end(PRESWriterHistoryQueryIterator *self);

/* ---- Batching ---- */

/*
 * Appends one sample to a batch sample: its payload to every enabled
 * encapsulation's data stream (flag 0x08 data, 0x20 the instance's key) and
 * its sample info to the sample-info lists. 0, 12 when the batch has no room
 * for it (never for the first sample), or 2.
 */
int32_t PRESWriterHistoryDriver_initializeSampleInBatch(
    const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Sample *batch,
    const REDASequenceNumber *previousSn, const REDASequenceNumber *sn, HUVA_WriterHistory_Instance *instance,
    const HUVA_WriterHistory_SampleKeyHash *keyHash, const QELNtpTime *timestamp,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo,
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, const void *userData, uint8_t flags, int32_t keyHashFlag,
    uint32_t statusInfo, int32_t maxSampleInfoBytes, int32_t maxPayloadBytes, int32_t samplesInBatch,
    QELCdrStream **dataStreams, QELCdrStream *sampleInfoStream);
/* Records the last sample's SN offset and writes every sample-info list's length word; 2 when the offset is too big. */
int32_t PRESWriterHistoryDriver_closeBatch(const HUVA_WriterHistory_Callbacks *callbacks,
                                           HUVA_WriterHistory_Sample *batchSample);
/* Marks count sample infos after skip ones as invalidated in every list; 1 when the list cannot be read. */
int32_t PRESWriterHistoryDriver_finalizeBatchSample(const HUVA_WriterHistory_Callbacks *callbacks,
                                                    HUVA_WriterHistory_Sample *batchSample, REDABuffer *cursor,
                                                    int32_t count, int32_t skip);
/* Recomputes the current maximum payload bytes of a batch from the write rate (turbo mode). */
void PRESWriterHistoryDriver_adaptBatchSize(PRESWriterHistoryDriver *self, const QELNtpTime *now);

QELBool PRESWriterHistoryDriver_isFlushPending(const PRESWriterHistoryDriver *self);
HUVA_WriterHistory_Sample *PRESWriterHistoryDriver_getBatchInProgress(const PRESWriterHistoryDriver *self,
                                                                      QELBool *flushPending);
int32_t PRESWriterHistoryDriver_getKeyKind(const PRESWriterHistoryDriver *self);
int32_t PRESWriterHistoryDriver_getAckMode(const PRESWriterHistoryDriver *self);
int32_t PRESWriterHistoryDriver_getExplicitAckAsAuto(const PRESWriterHistoryDriver *self);
const HUVA_WriterHistory_VirtualWriterInfo *
PRESWriterHistoryDriver_getSecondWriterInfo(const PRESWriterHistoryDriver *self);
int32_t PRESWriterHistoryDriver_getSessionCount(const PRESWriterHistoryDriver *self);
const int32_t *PRESWriterHistoryDriver_getSessionIndexes(const PRESWriterHistoryDriver *self);

/* Copies a writer-side filter status; 0 when only one bitmap is present or their counts differ. */
QELBool PRESFilterStatus_copy(PRESFilterStatus *destination, const PRESFilterStatus *source);

#endif
