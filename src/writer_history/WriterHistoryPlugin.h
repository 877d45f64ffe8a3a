#ifndef QEL_WRITER_HISTORY_WRITERHISTORYPLUGIN_H
#define QEL_WRITER_HISTORY_WRITERHISTORYPLUGIN_H

/*
 * The writer-history plug-in interface: the table through which the
 * writer-history driver reaches a history store (in memory, database), the
 * result codes every operation returns, the history property the driver
 * builds for create_history and the callback record the store calls back.
 *
 * Every operation takes the table first; per-history operations take the
 * handle create_history gave. Per-session operations take a count n and n
 * session indexes and fill n outputs in the same order; index -1 asks for the
 * history as a whole.
 */

#include <stdint.h>

#include "mig/Rtps.h"
#include "osapi/NtpTime.h"
#include "reda/Buffer.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/EncapsulationInfo.h"

struct QELClock;
struct REDAWorker;
struct PRESFilterStatus;
struct MIGRtpsAppAckPerVirtualWriter;
struct HUVA_WriterHistory_Sample;
struct HUVA_WriterHistory_AttributeSeq;
struct HUVA_WriterHistory_Statistics;
struct HUVA_WriterHistory_Callbacks;
struct HUVA_WriterHistory_Plugin;
struct PRESWriterHistoryDriverBatchSampleGroup;

/* ---- Class ids and result codes ---- */

#define HUVA_WRITER_HISTORY_CLASS_ID_MEMORY 1
#define HUVA_WRITER_HISTORY_CLASS_ID_ODBC 2

#define HUVA_WRITER_HISTORY_RETCODE_OK 0
#define HUVA_WRITER_HISTORY_RETCODE_ERROR 2
#define HUVA_WRITER_HISTORY_RETCODE_HISTORY_FULL 3
#define HUVA_WRITER_HISTORY_RETCODE_RESOURCE_CONTENTION 4
#define HUVA_WRITER_HISTORY_RETCODE_OUT_OF_RESOURCES 5
#define HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND 6
#define HUVA_WRITER_HISTORY_RETCODE_NO_MORE_ITERATION 7
#define HUVA_WRITER_HISTORY_RETCODE_TIMESTAMP_ORDER 8
#define HUVA_WRITER_HISTORY_RETCODE_LIFESPAN_EXPIRED 9
#define HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET 10
#define HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED 11
#define HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL 12
#define HUVA_WRITER_HISTORY_RETCODE_INSTANCE_HISTORY_FULL 13
#define HUVA_WRITER_HISTORY_RETCODE_NO_MATCHING_SESSIONS 14
#define HUVA_WRITER_HISTORY_RETCODE_SEND_WINDOW_FULL 15

/* The session index that names the whole history. */
#define HUVA_WRITER_HISTORY_SESSION_INDEX_ALL (-1)

/* Sample and entry kinds. */
#define HUVA_WRITER_HISTORY_KIND_WRITE 0
#define HUVA_WRITER_HISTORY_KIND_UNREGISTER 1
#define HUVA_WRITER_HISTORY_KIND_DISPOSE 2
#define HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER 3
#define HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET 4
#define HUVA_WRITER_HISTORY_KIND_BATCH 5

/* Flag of add_historical_sample: the sample carries no data. */
#define HUVA_WRITER_HISTORY_HISTORICAL_FLAG_NO_DATA 16

/* ---- Small records shared by the driver and the stores ---- */

/* An opaque history made by create_history. */
typedef void *HUVA_WriterHistory_Handle;

/*
 * An instance handle: the key hash, its length (16) and its kind (0 unset or
 * keyless, 1/2 CDR key hash plain/MD5-forced, 3/4 the same for XCDR2 keys).
 */
#define HUVA_WRITER_HISTORY_KEY_HASH_LENGTH 16
struct HUVA_WriterHistory_InstanceHandle {
    unsigned char keyHash[HUVA_WRITER_HISTORY_KEY_HASH_LENGTH];
    uint32_t length;
    uint32_t kind;
};

/* Size and alignment of the buffers of one encapsulation. */
struct HUVA_WriterHistory_BufferProperty {
    int32_t size;
    int32_t alignment;
};

/* {encapsulation id, kind}: what a parameterised buffer getter is asked for. */
struct HUVA_WriterHistory_BufferParams {
    int32_t encapsulationId;
    int32_t kind;
};

/* One serialized payload of a sample: its encapsulation, length (capacity before serializing) and bytes. */
struct HUVA_WriterHistory_SerializedData {
    uint16_t encapsulationId;
    int32_t length;
    char *buffer;
};

/* A sample's original writer (or the one it relates to): writer GUID and its sequence number. */
struct HUVA_WriterHistory_OriginalWriterInfo {
    MIGRtpsGuid guid;
    REDASequenceNumber sn;
};

/*
 * The identities a write may carry besides its own: each GUID all zero and the
 * epoch zero when absent. 18 words, copied from the caller's write parameters.
 */
struct HUVA_WriterHistory_RelatedIdentity {
    MIGRtpsGuid relatedReaderGuid;
    MIGRtpsGuid sourceGuid;
    MIGRtpsGuid relatedSourceGuid;
    MIGRtpsGuid topicQueryGuid;
    REDASequenceNumber relatedEpoch;
};

/* One virtual (original) writer: its GUID and the sequence number its next sample must carry at least. */
struct HUVA_WriterHistory_VirtualWriterInfo {
    MIGRtpsGuid guid;
    REDASequenceNumber nextSn;
};

/* {GUID, SN} of a sample, as is_sample_app_ack is asked about it. */
struct HUVA_WriterHistory_SampleIdentity {
    MIGRtpsGuid guid;
    REDASequenceNumber sn;
};

/* A durable subscription as set_durable_subscriptions takes it. */
struct HUVA_WriterHistory_DurableSubscription {
    const char *name;
    int32_t quorum;
};

/* The writer's protected key material, handed out by get_crypto_tokens. */
struct HUVA_WriterHistory_CryptoTokens {
    int32_t length;
    unsigned char *data;
};

/*
 * The part of a history instance the driver reads and writes: the store's
 * instance record begins with it. keyData points at inlineKeyData for one
 * encapsulation, else at an array of one {length, bytes} per encapsulation.
 */
struct HUVA_WriterHistory_Instance {
    HUVA_WriterHistory_InstanceHandle handle;
    REDABuffer inlineKeyData;
    REDABuffer *keyData;
    int32_t registered;
    int32_t disposed;
    int32_t sessionIdCount;
    int32_t *sessionIds;
    REDAInlineList filteredReaders;
    int32_t filterGeneration;
    QELNtpTime lastSourceTimestamp;
};

/* ---- The history property (built by the driver on its stack; a store copies what it needs) ---- */

struct HUVA_WriterHistory_Property {
    int32_t keyless;
    int32_t initialSamples;
    int32_t maxSamples;
    int32_t sampleIncrement;
    int32_t initialInstances;
    int32_t maxInstances;
    int32_t instanceIncrement;
    int32_t maxSamplesPerInstance;
    int32_t instanceHashBuckets;
    int32_t acknowledgeOnLoanReturn;
    int32_t initialRemoteReaders; /* the third allocation triple; the in-memory store does not read it */
    int32_t maxRemoteReadersAllocation;
    int32_t remoteReaderIncrement;
    int32_t replaceUnacknowledgedSamples;
    QELNtpTime deadlinePeriod;
    int32_t historyKind; /* 0 keep last, 1 keep all */
    int32_t historyDepth;
    int32_t dropAcknowledgedWhenFull;
    QELNtpTime lifespan;
    int32_t sampleInfoSize;
    int32_t sampleInfoAlignment;
    QELNtpTime minSampleKeepDuration;
    QELNtpTime maxSampleKeepDuration;
    int32_t sampleKeepDurationMode;
    QELNtpTime sampleKeepDurationStep;
    int32_t sessionCount;
    int32_t nonCacheableSessionCount;
    int32_t *nonCacheableSessionIds;
    int32_t reserveTopicQuerySession;
    int32_t batchingEnabled;
    int32_t batchMaxDataBytes;
    int32_t batchDataAlignment;
    int32_t batchMaxSamples;
    int32_t batchMaxMetaDataBytes;
    int32_t batchMetaDataAlignment;
    int32_t initialBatches;
    int32_t maxBatches;
    int32_t batchIncrement;
    int32_t orderBySourceTimestamp;
    int32_t orderScopeTopic;
    QELNtpTime sourceTimestampTolerance;
    int32_t encapsulationCount;
    QELEncapsulationInfo *encapsulations;
    HUVA_WriterHistory_BufferProperty *serializedSampleMaxSizes;
    HUVA_WriterHistory_BufferProperty *serializedKeyMaxSizes;
    int32_t poolBufferMaxSize;
    int32_t sessionManagerBufferSize;
    int32_t instanceReplacement;
    int32_t replaceEmptyInstances;
    int32_t keepVirtualWriters;
    int32_t durableSubscriptionsEnabled;
    int32_t keepVirtualWriterInfoList;
    int32_t keepReaderAppAckState;
    REDASequenceNumber initialSn;
    int32_t maxAppAckRemoteReaders;
    int32_t maxRemoteReaders;
    int32_t initialVirtualWriters;
    int32_t maxVirtualWriters;
    int32_t virtualWriterIncrement;
    int32_t ackKind; /* 0 protocol, 1 automatic application, 2 explicit application */
    QELNtpTime autopurgeUnregisteredInstancesDelay;
    QELNtpTime autopurgeDisposedInstancesDelay;
    int32_t autopurgeBySourceTimestamp;
    int32_t maxRemoteReaderFilters;
    int32_t remoteReaderFilterFlag;
    int32_t cryptoTokensLength;
    unsigned char *cryptoTokens; /* never kept by a store that copies the record */
    /* The writer's durability keeps data for late joiners: a database store keeps reclaimable rows. */
    int32_t durable;
};

/* ---- The callback record (filled by the driver, copied by value by create_history) ---- */

typedef void *(*HUVA_WriterHistory_CreateBufferPoolFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                             int32_t bufferSize, int32_t alignment,
                                                             int32_t initialCount);
typedef void (*HUVA_WriterHistory_DeleteBufferPoolFunction)(void *pool);
/* 1 with element->buffer and element->length set, 0 when there is no pool or no buffer. */
typedef int32_t (*HUVA_WriterHistory_GetBufferFunction)(void *pool, HUVA_WriterHistory_SerializedData *element,
                                                        int32_t encapsulationId, const void *userData);
typedef int32_t (*HUVA_WriterHistory_GetBufferWithParamsFunction)(void *pool,
                                                                  HUVA_WriterHistory_SerializedData *element,
                                                                  const void *userData,
                                                                  const HUVA_WriterHistory_BufferParams *params);
typedef void (*HUVA_WriterHistory_ReturnBufferFunction)(void *pool, HUVA_WriterHistory_SerializedData *element,
                                                        int32_t encapsulationId);
typedef void (*HUVA_WriterHistory_ReturnBufferWithParamsFunction)(void *pool,
                                                                  HUVA_WriterHistory_SerializedData *element,
                                                                  const HUVA_WriterHistory_BufferParams *params);

typedef int32_t (*HUVA_WriterHistory_InitializeSampleFunction)(
    const HUVA_WriterHistory_Callbacks *callbacks, HUVA_WriterHistory_Sample *sample,
    HUVA_WriterHistory_Instance *instance, int32_t initialize, int32_t endianness,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo, int32_t extraStatusBits,
    const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, const void *userData);
typedef int32_t (*HUVA_WriterHistory_FinalizeSampleFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                             HUVA_WriterHistory_Sample *sample);
typedef int32_t (*HUVA_WriterHistory_InitializeInstanceFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                                 HUVA_WriterHistory_Instance *instance,
                                                                 int32_t initialize, const void *keySample);
typedef int32_t (*HUVA_WriterHistory_FinalizeInstanceFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                               HUVA_WriterHistory_Instance *instance);
typedef int32_t (*HUVA_WriterHistory_CloseBatchFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                         HUVA_WriterHistory_Sample *batchSample);
/* cursor: {length, position} of the samples' infos inside the batch sample-info list. */
typedef int32_t (*HUVA_WriterHistory_FinalizeBatchSampleFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                                  HUVA_WriterHistory_Sample *batchSample,
                                                                  REDABuffer *cursor, int32_t count, int32_t skip);
/* *accepted: 1 when the session's filter passes the sample. */
typedef int32_t (*HUVA_WriterHistory_EvaluateSampleFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                             int32_t *accepted, int32_t sessionIndex,
                                                             const void *userData,
                                                             HUVA_WriterHistory_Instance *instance);
/* removedSample: the removed sample's cookie, the REDABuffer {length, pointer} it keeps. */
typedef int32_t (*HUVA_WriterHistory_OnRemoveSampleFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                             void *removedSample);
typedef int32_t (*HUVA_WriterHistory_OnReplaceInstanceFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                                HUVA_WriterHistory_Instance *instance);
typedef int32_t (*HUVA_WriterHistory_OnApplicationAcknowledgementFunction)(
    const HUVA_WriterHistory_Callbacks *callbacks, const MIGRtpsGuid *virtualWriterGuid,
    const REDASequenceNumber *virtualSn, const REDABuffer *cookie, const REDABuffer *responseData, int32_t responseFlag,
    void *remoteReader, int32_t sessionIndex, HUVA_WriterHistory_Sample *sessionSample, REDAWorker *worker);
typedef int32_t (*HUVA_WriterHistory_GetMaxSerializedKeySizeFunction)(const HUVA_WriterHistory_Callbacks *callbacks,
                                                                      uint32_t *size, const void *sample);

struct HUVA_WriterHistory_Callbacks {
    void *driver;
    HUVA_WriterHistory_CreateBufferPoolFunction createBufferPool;
    HUVA_WriterHistory_DeleteBufferPoolFunction deleteBufferPool;
    HUVA_WriterHistory_GetBufferFunction getBuffer;
    HUVA_WriterHistory_GetBufferWithParamsFunction getBufferWithParams;
    HUVA_WriterHistory_ReturnBufferFunction returnBuffer;
    HUVA_WriterHistory_ReturnBufferWithParamsFunction returnBufferWithParams;
    HUVA_WriterHistory_InitializeSampleFunction initializeSample;
    HUVA_WriterHistory_FinalizeSampleFunction finalizeSample;
    HUVA_WriterHistory_InitializeInstanceFunction initializeInstance;
    HUVA_WriterHistory_FinalizeInstanceFunction finalizeInstance;
    HUVA_WriterHistory_CloseBatchFunction closeBatch;
    HUVA_WriterHistory_FinalizeBatchSampleFunction finalizeBatchSample;
    HUVA_WriterHistory_EvaluateSampleFunction evaluateSample;
    HUVA_WriterHistory_OnRemoveSampleFunction onRemoveSample;
    HUVA_WriterHistory_OnReplaceInstanceFunction onReplaceInstance;
    HUVA_WriterHistory_OnApplicationAcknowledgementFunction onApplicationAcknowledgement;
    HUVA_WriterHistory_GetMaxSerializedKeySizeFunction getMaxSerializedKeySize;
};

/* ---- The plug-in table: class id, then 57 operations in slot order ---- */

typedef HUVA_WriterHistory_Plugin HUVA_WHP; /* short name for the operation types below */
typedef HUVA_WriterHistory_Handle HUVA_WHH;
typedef HUVA_WriterHistory_Sample HUVA_WHS;

struct HUVA_WriterHistory_Plugin {
    int32_t classId;
    /* 1 */ int32_t (*create_history)(HUVA_WHP *plugin, HUVA_WHH *history, const HUVA_WriterHistory_Property *property,
                                      const HUVA_WriterHistory_Callbacks *callbacks, const MIGRtpsGuid *virtualGuid,
                                      const MIGRtpsGuid *writerGuid, const HUVA_WriterHistory_AttributeSeq *attributes,
                                      QELClock *clock, QELClock *sourceTimestampClock, void *passThrough);
    /* 2 */ int32_t (*destroy_history)(HUVA_WHP *plugin, HUVA_WHH history);
    /* 3: 22 arguments; the three words handed on and the output arrays belong to the calling writer. */
    int32_t (*add_sample)(HUVA_WHP *plugin, int32_t *sessionSampleCount, HUVA_WHS **sessionSamples,
                          int32_t *sessionIndexes, REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                          HUVA_WHH history, int32_t kind, const HUVA_WriterHistory_InstanceHandle *handle,
                          const QELNtpTime *sourceTimestamp, int32_t endianness, const void *userSample,
                          void *handedOn1, const PRESFilterStatus *filterStatus, const MIGRtpsGuid *guid,
                          const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
                          const HUVA_WriterHistory_OriginalWriterInfo *relatedSampleIdentity, const QELNtpTime *now,
                          void *handedOn2, int32_t createInstance, void *handedOn3,
                          const HUVA_WriterHistory_RelatedIdentity *relatedIdentity);
    /* 4 */ int32_t (*add_batch_sample_group)(HUVA_WHP *plugin, PRESWriterHistoryDriverBatchSampleGroup *group,
                                              HUVA_WHH history, const QELNtpTime *groupTimestamp,
                                              const QELNtpTime *now);
    /* 5 */ int32_t (*add_historical_sample)(HUVA_WHP *plugin, HUVA_WHS **sessionSample, int32_t *sessionIndex,
                                             REDASequenceNumber *firstAvailableSn, REDASequenceNumber *secondSn,
                                             HUVA_WHH history, HUVA_WHS *storedSample,
                                             const QELNtpTime *sourceTimestamp, int32_t endianness, void *handedOn,
                                             const QELNtpTime *now, int32_t flags,
                                             const HUVA_WriterHistory_RelatedIdentity *relatedIdentity);
    /* 6 */ int32_t (*return_sample_loan)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history, HUVA_WHS *sample,
                                          const QELNtpTime *now);
    /* 7 */ int32_t (*find_sample)(HUVA_WHP *plugin, HUVA_WHS **sample, void *passedOn1,
                                   const REDASequenceNumber *lowestSn, const REDASequenceNumber *upperSn,
                                   REDASequenceNumber *requestedSn, HUVA_WHH history, int32_t sessionIndex,
                                   void *passedOn2, const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *now);
    /* 8 */ int32_t (*get_first_available_sn)(HUVA_WHP *plugin, REDASequenceNumber *firstSns,
                                              REDASequenceNumber *nextSns, HUVA_WHH history, int32_t n,
                                              const int32_t *sessionIndexes);
    /* 9 */ int32_t (*get_last_available_sn)(HUVA_WHP *plugin, REDASequenceNumber *lastSns, HUVA_WHH history, int32_t n,
                                             const int32_t *sessionIndexes);
    /* 10 */ int32_t (*get_first_non_reclaimable_sn)(HUVA_WHP *plugin, REDASequenceNumber *sns, QELNtpTime *keepUntil,
                                                     HUVA_WHH history, int32_t n, const int32_t *sessionIndexes);
    /* 11 */ int32_t (*check_sample_keep_duration)(HUVA_WHP *plugin, int32_t *spaceFreed, REDASequenceNumber *sns,
                                                   QELNtpTime *expiries, HUVA_WHH history, int32_t n,
                                                   const int32_t *sessionIndexes, const QELNtpTime *now);
    /* 12 */ int32_t (*change_first_non_reclaimable_sn)(HUVA_WHP *plugin, int32_t *spaceFreed,
                                                        REDASequenceNumber *firstUnackedSn, HUVA_WHH history,
                                                        int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid,
                                                        int32_t durableOnly, const REDASequenceNumber *newSn,
                                                        const QELNtpTime *now);
    /* 13 */ int32_t (*make_sample_reclaimable)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history,
                                                HUVA_WHS *sample, int32_t sessionIndex, const REDASequenceNumber *sn,
                                                const QELNtpTime *now);
    /* 14 */ int32_t (*get_non_reclaimable_samples_count)(HUVA_WHP *plugin, int32_t *counts, HUVA_WHH history,
                                                          int32_t n, const int32_t *sessionIndexes);
    /* 15 */ int32_t (*get_app_ack_non_reclaimable_samples_count)(HUVA_WHP *plugin, int32_t *counts, HUVA_WHH history,
                                                                  int32_t n, const int32_t *sessionIndexes);
    /* 16 */ int32_t (*set_lifespan)(HUVA_WHP *plugin, HUVA_WHH history, const QELNtpTime *lifespan,
                                     const QELNtpTime *now);
    /* 17 */ int32_t (*prune_expired_samples)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history,
                                              const QELNtpTime *now, int32_t oneStep);
    /* 18 */ int32_t (*begin_coherent_changes)(HUVA_WHP *plugin, HUVA_WHH history);
    /* 19 */ int32_t (*begin_sample_iteration)(HUVA_WHP *plugin, HUVA_WHH history, int32_t sessionIndex,
                                               const REDASequenceNumber *firstSn, int32_t flag);
    /* 20 */ int32_t (*next_sample)(HUVA_WHP *plugin, HUVA_WHS **sample, HUVA_WHH history, int32_t sessionIndex);
    /* 21 */ int32_t (*end_sample_iteration)(HUVA_WHP *plugin, HUVA_WHH history, int32_t sessionIndex);
    /* 22 */ int32_t (*register_instance)(HUVA_WHP *plugin, HUVA_WHH history,
                                          const HUVA_WriterHistory_InstanceHandle *handle, const void *keySample,
                                          const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
    /* 23 */ int32_t (*unregister_instance)(HUVA_WHP *plugin, HUVA_WHH history,
                                            const HUVA_WriterHistory_InstanceHandle *handle,
                                            const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
    /* 24 */ int32_t (*find_instance)(HUVA_WHP *plugin, HUVA_WriterHistory_Instance **instance, HUVA_WHH history,
                                      const HUVA_WriterHistory_InstanceHandle *handle, int32_t noLoan);
    /* 25 */ int32_t (*return_instance_loan)(HUVA_WHP *plugin, int32_t *dropped, HUVA_WHH history,
                                             HUVA_WriterHistory_Instance *instance);
    /* 26 */ int32_t (*set_deadline)(HUVA_WHP *plugin, HUVA_WHH history, const QELNtpTime *period,
                                     const QELNtpTime *now);
    /* 27 */ int32_t (*set_sample_keep_duration)(HUVA_WHP *plugin, HUVA_WHH history, const QELNtpTime *minimum,
                                                 const QELNtpTime *maximum);
    /* 28 */ int32_t (*scale_sample_keep_duration)(HUVA_WHP *plugin, HUVA_WHH history, int32_t sessionIndex,
                                                   const QELNtpTime *duration);
    /* 29 */ int32_t (*check_deadline)(HUVA_WHP *plugin, int32_t *missedCount,
                                       HUVA_WriterHistory_InstanceHandle *handle, QELNtpTime *nextDeadline,
                                       HUVA_WHH history, const QELNtpTime *now);
    /* 30 */ int32_t (*begin_instance_iteration)(HUVA_WHP *plugin, HUVA_WHH history,
                                                 const HUVA_WriterHistory_InstanceHandle *handle, void *reserved);
    /* 31 */ int32_t (*next_instance)(HUVA_WHP *plugin, HUVA_WriterHistory_Instance **instance, HUVA_WHH history);
    /* 32 */ int32_t (*end_instance_iteration)(HUVA_WHP *plugin, HUVA_WHH history);
    /* 33 */ int32_t (*flush_batch)(HUVA_WHP *plugin, int32_t *count, HUVA_WHS **batchSamples, int32_t *sessionIndexes,
                                    REDASequenceNumber *firstAvailableSns, REDASequenceNumber *secondSns,
                                    HUVA_WHH history, int32_t n, const int32_t *flushSessionIndexes);
    /* 34 */ int32_t (*initialize)(HUVA_WHP *plugin, const HUVA_WriterHistory_AttributeSeq *attributes,
                                   const void *settings);
    /* 35 */ int32_t (*destroy)(HUVA_WHP *plugin);
    /* 36 */ int32_t (*get_statistics)(HUVA_WHP *plugin, HUVA_WriterHistory_Statistics *statistics, HUVA_WHH history);
    /* 37 */ int32_t (*set_statistics)(HUVA_WHP *plugin, HUVA_WHH history,
                                       const HUVA_WriterHistory_Statistics *statistics);
    /* 38 */ int32_t (*get_batch_in_progress)(HUVA_WHP *plugin, HUVA_WHS **batchSamples, HUVA_WHH history, int32_t n,
                                              const int32_t *sessionIndexes, int32_t endianness,
                                              const MIGRtpsGuid *directedReaderGuid, int32_t coherentSet,
                                              const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
    /* 39 */ int32_t (*get_next_sn)(HUVA_WHP *plugin, REDASequenceNumber *nextSns, HUVA_WHH history, int32_t n,
                                    const int32_t *sessionIndexes);
    /* 40: may be null; then a new virtual writer starts its numbering at 1. */
    int32_t (*get_last_available_virtual_sn)(HUVA_WHP *plugin, REDASequenceNumber *lastSn, HUVA_WHH history,
                                             const HUVA_WriterHistory_VirtualWriterInfo *virtualWriter);
    /* 41 */ int32_t (*set_sample_keep_duration_mode)(HUVA_WHP *plugin, HUVA_WHH history, int32_t n,
                                                      const int32_t *sessionIndexes, int32_t disable,
                                                      int32_t acksExpected);
    /* 42 */ int32_t (*get_serialization_buffer)(HUVA_WHP *plugin, HUVA_WriterHistory_SerializedData *buffer,
                                                 HUVA_WHH history, const void *userData,
                                                 const HUVA_WriterHistory_BufferParams *params);
    /* 43 */ int32_t (*return_serialization_buffer)(HUVA_WHP *plugin, HUVA_WriterHistory_SerializedData *buffer,
                                                    HUVA_WHH history, int32_t encapsulationId);
    /* 44 */ int32_t (*purge_instance)(HUVA_WHP *plugin, HUVA_WHH history,
                                       const HUVA_WriterHistory_InstanceHandle *handle);
    /* 45 */ int32_t (*assert_remote_reader)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history, void *reserved,
                                             const MIGRtpsGuid *remoteReaderGuid, const char *durableSubscriptionName,
                                             int32_t needsAppAck, int32_t sessionIndex, int32_t asserted);
    /* 46 */ int32_t (*remove_app_ack_reader)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history, void *reserved,
                                              const MIGRtpsGuid *remoteReaderGuid);
    /* 47 */ int32_t (*assert_app_ack)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history,
                                       MIGRtpsAppAckPerVirtualWriter *appAck, void *reserved,
                                       const MIGRtpsGuid *remoteReaderGuid, int32_t sessionIndex, const QELNtpTime *now,
                                       REDAWorker *worker);
    /* 48 */ int32_t (*set_durable_subscriptions)(HUVA_WHP *plugin, int32_t *spaceFreed, HUVA_WHH history,
                                                  const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                  int32_t count);
    /* 49 */ int32_t (*get_durable_subscription_info)(HUVA_WHP *plugin, void **info, HUVA_WHH history,
                                                      const char *name);
    /* 50 */ int32_t (*set_durable_subscription_info)(HUVA_WHP *plugin, HUVA_WHH history, void *info);
    /* 51 */ int32_t (*get_virtual_writer_info_list)(HUVA_WHP *plugin, void **list, HUVA_WHH history,
                                                     int32_t sessionIndex);
    /* 52 */ int32_t (*setAutoPurgeInstanceOnUnregister)(HUVA_WHP *plugin, HUVA_WHH history, const QELNtpTime *delay);
    /* 53 */ int32_t (*setAutoPurgeInstanceOnDispose)(HUVA_WHP *plugin, HUVA_WHH history, const QELNtpTime *delay);
    /* 54 */ int32_t (*is_sample_app_ack)(HUVA_WHP *plugin, int32_t *acknowledged, HUVA_WHH history,
                                          const HUVA_WriterHistory_SampleIdentity *identity);
    /* 55 */ int32_t (*get_session_info)(HUVA_WHP *plugin, int32_t *sampleCount, HUVA_WHH history,
                                         int32_t sessionIndex);
    /* 56: may be null. */
    int32_t (*get_crypto_tokens)(HUVA_WHP *plugin, HUVA_WriterHistory_CryptoTokens **tokens, HUVA_WHH history);
    /* 57: may be null. */
    int32_t (*return_crypto_tokens)(HUVA_WHP *plugin, HUVA_WHH history);
};

#define HUVA_WRITER_HISTORY_PLUGIN_OPERATION_COUNT 57

#endif
