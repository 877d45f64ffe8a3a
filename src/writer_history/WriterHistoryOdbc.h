#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBC_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBC_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "mig/Rtps.h"
#include "mig/WriterInfo.h"
#include "reda/InlineList.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryOdbcCache.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"
#include "writer_history/WriterHistoryOdbcRecords.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

/* The stored form of a key hash: 16 hash octets, then the length as a 32-bit big-endian word. */
#define WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE 20
/* The stored form of a GUID: four 32-bit big-endian words. */
#define WRITERHISTORY_ODBC_GUID_DATABASE_SIZE 16

/* A binary parameter of varying length as it was bound: what binding it again takes. */
struct WriterHistoryOdbcVariableBinding {
    DLDRIVEROdbcHandle statement;
    uint16_t parameter;
    int16_t sqlType;
    DLDRIVEROdbcULen columnSize;
    void *buffer;
    DLDRIVEROdbcLen bufferLength;
    DLDRIVEROdbcLen *indicator;
};

/*
 * One writer's history in the database: the writer's tables are WS, WI and
 * DS followed by tableSuffix, and its row of WH has tableSuffix as id.
 */
struct WriterHistoryOdbc {
    WriterHistoryOdbcPlugin *plugin;
    WriterHistoryOdbcDatabaseConnection *connection;
    HUVA_WriterHistory_Property property; /* the writer's, copied; its crypto tokens deep-copied */
    int32_t instanceCacheMax;
    int32_t instanceCacheInitial;
    int32_t sampleCacheMax;
    int32_t sampleCacheInitial;
    int32_t databaseSampleBufferMaxSize;
    int32_t cleanupOnDestroy;
    int32_t restore;
    QELNtpTime ackPeriod;
    int32_t durSubMaxIntervals;
    int32_t readBatch;
    char tableSuffix[WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH + 1];
    MIGRtpsGuid writerGuid;
    REDASequenceNumber nextSn;
    REDASequenceNumber firstAvailableSn;
    REDASequenceNumber lastSn;
    /*
     * Committing by its period alone, the writer hands out numbers whose rows no commit may store before a kill:
     * the writer row, committed, keeps this stored number ahead of them all (0 before the first add).
     */
    int64_t reservedSn;
    HUVA_WriterHistory_Callbacks driverListener;
    QELClock *clock;
    QELBool restoring;
    QELBool keepDurationEnabled;
    QELBool keepDurationWithAck;
    QELBool keepDurationUsed;
    REDASequenceNumber reclaimCursorSn;
    int32_t disposedInstanceCacheMax;
    QELBool inMemoryState;
    REDASequenceNumber firstNonReclaimableSn;
    REDASequenceNumber firstKeepDurationSn;
    QELNtpTime sampleKeepDuration;
    QELNtpTime sampleKeepDurationExcess;
    QELNtpTime sampleKeepDurationStep;
    char *ackEventToken;
    REDASequenceNumber previousFirstNonReclaimableSn;
    QELBool appAck;
    QELBool error;
    /* The refusal that follows an error was logged: a writer calls for every sample, the log says it once. */
    QELBool refusalTold;
    HUVA_WriterHistory_Statistics statistics;
    int32_t cryptoTokensLoanCount;
    REDASequenceNumber coherentSetFirstSn;
    /* Null unless virtual writers, application acknowledgement or durable subscriptions are kept. */
    WriterHistoryVirtualWriterList *virtualWriterList;
    /*
     * A group-access writer's announcement, rebuilt on each request from virtualWriterList: one entry per virtual
     * writer whose numbers the history holds, in the array that grows to the largest count asked for.
     */
    REDAInlineList virtualWriterInfos;
    MIGRtpsVirtualWriterInfo *virtualWriterInfoArray;
    int32_t virtualWriterInfoCapacity;
    struct WriterHistoryRemoteReaderManager *remoteReaderManager;
    struct WriterHistoryDurableSubscriptionManager *durSubManager;
    /* The disposed instances remembered for purging; empty with an unknown total when none are purged at once. */
    WriterHistoryOdbcDisposedCache disposedInstanceCache;

    /* The general statement (autocommit connection) and the prepared ones. */
    DLDRIVEROdbcHandle hStmt;
    DLDRIVEROdbcHandle updateWriterHistoryRowStmt;
    DLDRIVEROdbcHandle countNonReclaimableSamplesStmt;
    DLDRIVEROdbcHandle countProtocolUnackedSamplesStmt;
    DLDRIVEROdbcHandle selectSampleStmt;
    DLDRIVEROdbcHandle findOldestNonReclaimableSampleStmt;

    /* The sequence number a select starts at, and the 64-bit columns fetched. */
    int64_t targetSn;
    int64_t snColumn;
    int64_t writerTimestampColumn;
    DLDRIVEROdbcLen snIndicator;
    DLDRIVEROdbcLen writerTimestampIndicator;

    /* Counts the writer's flow control reads; -1 when unknown. */
    int32_t nonReclaimableCount;
    int32_t protocolUnackedCount;
    QELBool checkStateConsistency;
    QELBool coherentChangesActive;
    /* An add is replacing its instance's oldest sample: the removal commits with the new row, not before it. */
    QELBool replacingOldest;
    /*
     * An add is replacing an instance to make room for a new one: the purge deletes on the regular connection, and
     * once it did, the new instance's row goes there too, all waiting for the add's commit (or rollback).
     */
    QELBool replacingInstance;
    QELBool replacementPending;

    /* Parameters of the writer-row statements. */
    int32_t cryptoTokensLengthParam;
    DLDRIVEROdbcLen cryptoTokensIndicator;
    int32_t destinationOrderKindParam;
    int32_t destinationOrderScopeParam;
    int64_t lastAvailableSnParam;
    int64_t lastSourceTimestampParam;

    /* Newest accepted source timestamp of the writer. */
    QELNtpTime lastSourceTimestamp;
    /* Instances and samples held (a keyless history's one instance counts), registered instances. */
    int32_t instanceCount;
    int32_t sampleCount;
    int32_t registeredInstanceCount;
    int32_t unstoredSampleCount;
    /* The stored end of the last finished coherent set; unknown (-1, 0xFFFFFFFF) when none. */
    REDASequenceNumber coherentSetEndSn;
    /*
     * A restore found ends of older sets besides it: they are not cached, so a volatile history's range deletes may
     * take their rows without letting their sets' rows go.
     */
    QELBool uncachedSetEnds;

    /* Statements of the sample removals (the delete runs on the regular connection). */
    DLDRIVEROdbcHandle deleteSampleStmt;
    DLDRIVEROdbcHandle findOldestInstanceSampleStmt;
    DLDRIVEROdbcHandle findOldestKeepIfPossibleSampleStmt;
    DLDRIVEROdbcHandle findOldestKeepIfPossibleInstanceSampleStmt;
    /* The key-hash parameter (stored form) and column of the sample and instance statements. */
    unsigned char instanceKeyHashParameter[WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE];
    DLDRIVEROdbcLen instanceKeyHashParameterIndicator;
    unsigned char instanceKeyHashColumn[WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE];
    DLDRIVEROdbcLen instanceKeyHashColumnIndicator;
    /* The registered column of the row the walk over alive or disposed instances is at. */
    int32_t aliveOrDisposedRowRegistered;

    /* Length indicators of the row images' key and sample buffers, one per encapsulation. */
    DLDRIVEROdbcLen *keyDataLengths;
    DLDRIVEROdbcLen *serializedDataLengths;
    /*
     * On SQLite, the binary parameters of varying length (user data and protocol parameters of the sample row,
     * key data of the instance row), bound again before each execution of their statements: its driver reads a
     * binary parameter's length indicator once, at the statement's first execution, and stores that many octets
     * at every later one, cutting a longer value and padding a shorter one with what follows in the buffer.
     */
    WriterHistoryOdbcVariableBinding *variableBindings;
    int32_t variableBindingCount;
    int32_t variableBindingMax;
    /* Length indicators of the row image's GUIDs and key hash. */
    DLDRIVEROdbcLen virtualGuidIndicator;
    DLDRIVEROdbcLen registrationGuidIndicator;
    DLDRIVEROdbcLen sourceGuidIndicator;
    DLDRIVEROdbcLen relatedSourceGuidIndicator;
    DLDRIVEROdbcLen relatedReaderGuidIndicator;
    DLDRIVEROdbcLen protocolParametersIndicator;
    /* The pools of the records in memory; keyDataPools has one entry per encapsulation (null: no key). */
    REDAFastBufferPool *sampleInfoPool;
    REDAFastBufferPool *samplePool;
    REDAFastBufferPool *serializedDataPool;
    REDAFastBufferPool *protocolParameterPool;
    REDAFastBufferPool *instancePool;
    REDAFastBufferPool *keyDataArrayPool;
    REDAFastBufferPool **keyDataPools;
    /* The driver's allocator of sample buffers. */
    void *allocator;
    WriterHistoryOdbcCache instanceCache;
    WriterHistoryOdbcCache sampleCache;
    QELBool instanceCacheCreated;
    QELBool sampleCacheCreated;
    /* The row images every instance and sample statement binds. */
    WriterHistoryOdbcInstance *odbcInstance;
    WriterHistoryOdbcSample *odbcSample;
    /* Statements of the instance table; the manual update runs inside the regular connection's transaction. */
    DLDRIVEROdbcHandle selectInstanceStmt;
    DLDRIVEROdbcHandle selectInstanceIterationStmt;
    DLDRIVEROdbcHandle selectUnregisteredInstanceStmt;
    DLDRIVEROdbcHandle selectAliveOrDisposedInstanceStmt;
    DLDRIVEROdbcHandle findInstanceStmt;
    DLDRIVEROdbcHandle getInstancesStmt;
    DLDRIVEROdbcHandle insertInstanceStmt;
    DLDRIVEROdbcHandle updateInstanceAutoStmt;
    DLDRIVEROdbcHandle updateInstanceManualStmt;
    DLDRIVEROdbcHandle deleteInstanceStmt;
    DLDRIVEROdbcHandle deleteInstanceSamplesStmt;
    /*
     * The same three on the regular connection: an instance an add replaces leaves, and the new one comes, in the
     * add's transaction, so that a failed or killed add keeps the replaced instance and its samples.
     */
    DLDRIVEROdbcHandle deleteInstanceSamplesManualStmt;
    DLDRIVEROdbcHandle deleteInstanceManualStmt;
    DLDRIVEROdbcHandle insertInstanceManualStmt;
    DLDRIVEROdbcHandle countInstanceSamplesStmt;
    /* The searches for an instance to replace and for disposed instances to purge. */
    DLDRIVEROdbcHandle countInstanceNonReclaimableSamplesStmt;
    DLDRIVEROdbcHandle findDisposedInstancesStmt;
    DLDRIVEROdbcHandle findOldestDisposedInstanceStmt;
    DLDRIVEROdbcHandle findOldestAliveInstanceStmt;
    /* The instance row's times as stored; the next deadline has a column and a parameter buffer. */
    int64_t nextDeadlineColumn;
    int64_t nextDeadlineParameter;
    int64_t disposeBuffer;
    int64_t aliveBuffer;
    int64_t lastSourceTimestampBuffer;
    DLDRIVEROdbcLen rowKeyHashIndicator;
    /* An instance iteration: its cursor is open, the instance last handed out, the keyless one handed out. */
    QELBool instanceIterationActive;
    QELBool sampleIterationActive;
    WriterHistoryOdbcInstance *iterationInstance;
    QELBool iterationDone;
    /* The time of the current operation (and its stored form). */
    QELNtpTime now;
    int64_t nowValue;
    /* With the state in memory: instances by state, and those of them without samples. */
    REDAInlineList aliveInstances;
    REDAInlineList disposedInstances;
    REDAInlineList unregisteredInstances;
    REDAInlineList emptyAliveInstances;
    REDAInlineList emptyDisposedInstances;
    REDAInlineList emptyUnregisteredInstances;
    /* The sample statements that write the row image, and its 64-bit parameters and columns. */
    DLDRIVEROdbcHandle insertSampleStmt;
    DLDRIVEROdbcHandle updateSampleStmt;
    DLDRIVEROdbcHandle findSampleStmt;
    int64_t snParameter;
    int64_t setFirstSnParameter;
    int64_t virtualSnParameter;
    int64_t sourceTimestampParameter;
    int64_t writerTimestampParameter;
    int64_t deadlineParameter;
    int64_t setFirstSnColumn;
    int64_t virtualSnColumn;
    int64_t sourceTimestampColumn;
    int64_t deadlineColumn;
    DLDRIVEROdbcLen sampleKeyHashIndicator;
    /* The newest end of a coherent set, kept in the sample cache; null when none. */
    WriterHistoryOdbcSample *coherentSetEndSample;
    /* The info of the coherent-set end sample, which takes none from the pool. */
    WriterHistoryOdbcSampleInfo coherentSetEndInfo;
    /* The in-memory sample infos, oldest first. */
    REDAInlineList sampleInfoList;
    /* The oldest info whose sample may not be reclaimed yet; null when unknown. */
    WriterHistoryOdbcSampleInfo *firstNonReclaimableInfo;
    /* The keep-duration deadline of the newest sample, the base of the next sample's. */
    QELNtpTime lastKeepDurationDeadline;
    /* The time before which a sample's lifespan is over, as of the last write. */
    QELNtpTime expirationLimit;
    /* The lowest stored number from targetSn on; the full-row iterations (on the iteration connection). */
    DLDRIVEROdbcHandle selectNextRelevantStmt;
    DLDRIVEROdbcHandle selectSampleIterationStmt;
    DLDRIVEROdbcHandle selectVirtualSampleIterationStmt;
    DLDRIVEROdbcHandle getSampleInstanceStmt;
    /* The statement of the open sample iteration and the sample it last handed out (its loan still held). */
    DLDRIVEROdbcHandle iterationStatement;
    WriterHistoryOdbcSample *iterationSample;
    /* The reclaim statements over [snLimitParameter, snParameter) and the one of a single number. */
    int64_t snLimitParameter;
    DLDRIVEROdbcHandle setReclaimableStmt;
    DLDRIVEROdbcHandle changeKeepToNotElapsedForReclaimSnStmt;
    DLDRIVEROdbcHandle changeKeepToPossibleForReclaimSnStmt;
    DLDRIVEROdbcHandle changeElapsedToPossibleForReclaimSnStmt;
    DLDRIVEROdbcHandle changeKeepToKeepIfPossibleIfAckStmt;
    DLDRIVEROdbcHandle changeElapsedToKeepIfPossibleIfAckStmt;
    /* The keep-duration statements: rows written up to keepDurationLimit (parameter: its stored form) are done. */
    DLDRIVEROdbcHandle changeKeepToElapsedForKeepDurationStmt;
    DLDRIVEROdbcHandle changeKeepToPossibleForKeepDurationStmt;
    DLDRIVEROdbcHandle changeNotElapsedToPossibleForKeepDurationStmt;
    DLDRIVEROdbcHandle changeKeepToKeepIfPossibleForKeepDurationIfAckStmt;
    DLDRIVEROdbcHandle changeNotElapsedToKeepIfPossibleForKeepDurationIfAckStmt;
    DLDRIVEROdbcHandle findOldestNonExpiredSampleStmt;
    QELNtpTime keepDurationLimit;
    int64_t keepDurationLimitParameter;
    /* Lifespan pruning: the deletes of expired data rows (all, one instance's) and their marker parameter. */
    DLDRIVEROdbcHandle pruneLifespanExpiredStmt;
    DLDRIVEROdbcHandle pruneLifespanExpiredPerInstanceStmt;
    int64_t expirationLimitParameter;
    /* The deadline statements over the instance table; now and next as their parameters. */
    DLDRIVEROdbcHandle lastInstanceDeadlineExpiredStmt;
    DLDRIVEROdbcHandle updateNextDeadlineStmt;
    DLDRIVEROdbcHandle earliestDeadlineStmt;
    int64_t deadlineNowParameter;
    int64_t deadlineNextParameter;
    /* The crypto tokens as handed out on loan: the property's buffer and length. */
    HUVA_WriterHistory_CryptoTokens cryptoTokensLoan;
    /*
     * The acknowledgement columns' statements: by virtual writer (the row
     * image's virtualGuid, always 16 octets long) over [virtualSnLow,
     * virtualSnHigh], or the writer's own numbers (snParameter, snLimitParameter].
     */
    DLDRIVEROdbcHandle changeAppAckStateIfAckStmt;
    DLDRIVEROdbcHandle changeAppAckStateStmt;
    DLDRIVEROdbcHandle changeDurAckStateIfAckStmt;
    DLDRIVEROdbcHandle changeDurAckStateStmt;
    DLDRIVEROdbcHandle changeDurAckStateIfAckForProtocolStmt;
    DLDRIVEROdbcHandle changeDurAckStateForProtocolStmt;
    int64_t virtualSnLow;
    int64_t virtualSnHigh;
    DLDRIVEROdbcLen ackVirtualGuidIndicator;
};

/* The plug-in's slots 1, 2, 36 and 37. */
int32_t WriterHistoryOdbcPlugin_createHistory(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle *history,
                                              const HUVA_WriterHistory_Property *property,
                                              const HUVA_WriterHistory_Callbacks *driverListener,
                                              const MIGRtpsGuid *driverContext, const MIGRtpsGuid *writerGuid,
                                              const HUVA_WriterHistory_AttributeSeq *attributes, QELClock *clock,
                                              QELClock *ignored, void *exclusiveArea);
int32_t WriterHistoryOdbcPlugin_destroyHistory(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history);
/* The virtual writer list and the acknowledgement managers the property asks for; false (logged) on failure. */
QELBool WriterHistoryOdbcPlugin_createManagers(WriterHistoryOdbc *history, const MIGRtpsGuid *virtualGuid);
void WriterHistoryOdbcPlugin_deleteManagers(WriterHistoryOdbc *history);
/* Releases everything of a history but its connection; quiet: a failed creation, nothing reported. */
QELBool WriterHistoryOdbcPlugin_handleCleanup(WriterHistoryOdbc *history, QELBool quiet);
int32_t WriterHistoryOdbcPlugin_getStatistics(HUVA_WriterHistory_Plugin *plugin,
                                              HUVA_WriterHistory_Statistics *statistics,
                                              HUVA_WriterHistory_Handle history);
int32_t WriterHistoryOdbcPlugin_setStatistics(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                              const HUVA_WriterHistory_Statistics *statistics);

/* Sequence numbers and counts (slots 9, 18) and what the operations share. */
int32_t WriterHistoryOdbcPlugin_getLastAvailableSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *lastSns,
                                                   HUVA_WriterHistory_Handle history, int32_t n,
                                                   const int32_t *sessionIndexes);
int32_t WriterHistoryOdbcPlugin_getFirstAvailableSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *firstSns,
                                                    REDASequenceNumber *secondSns, HUVA_WriterHistory_Handle history,
                                                    int32_t n, const int32_t *sessionIndexes);
int32_t WriterHistory_getFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *sns,
                                               QELNtpTime *keepUntil, HUVA_WriterHistory_Handle history, int32_t n,
                                               const int32_t *sessionIndexes);
int32_t WriterHistoryOdbcPlugin_getNonReclaimableSamplesCount(HUVA_WriterHistory_Plugin *plugin, int32_t *counts,
                                                              HUVA_WriterHistory_Handle history, int32_t n,
                                                              const int32_t *sessionIndexes);
int32_t WriterHistoryOdbcPlugin_getLastAvailableVirtualSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *lastSn,
                                                          HUVA_WriterHistory_Handle history,
                                                          const HUVA_WriterHistory_VirtualWriterInfo *virtualWriter);
/* The smallest sequence number in the sample table (nextSn when it is empty), queried once and kept. */
QELBool WriterHistoryOdbcPlugin_computeFirstAvailableSn(REDASequenceNumber *sn, WriterHistoryOdbc *history);
int32_t WriterHistoryOdbcPlugin_beginCoherentChanges(HUVA_WriterHistory_Plugin *plugin,
                                                     HUVA_WriterHistory_Handle history);
int32_t WriterHistoryOdbcPlugin_getNonReclaimableSamplesCountI(int32_t *protocolUnackedCount,
                                                               WriterHistoryOdbc *history,
                                                               int32_t *nonReclaimableCount);
QELBool WriterHistoryOdbc_checkStateConsistency(WriterHistoryOdbc *history);
/*
 * Logs that the history refuses an operation for its earlier error: as an error the first time, at status level after
 * that, for the writer goes on calling for every sample and acknowledgement and the failure itself was logged already.
 */
void WriterHistoryOdbc_tellRefusal(WriterHistoryOdbc *history, const char *method);
/* Whether an earlier error makes the history refuse the operation (the refusal told as above). */
QELBool WriterHistoryOdbc_refuses(WriterHistoryOdbc *history, const char *method);
/* The entry every operation passes: refused after an error, counters repaired when they were left unknown. */
QELBool WriterHistoryOdbc_enter(WriterHistoryOdbc *history, const char *method);
/* The same, then the operation's time: the given one, else the history's clock (now and its stored form). */
QELBool WriterHistoryOdbc_enterAt(WriterHistoryOdbc *history, const QELNtpTime *now, const char *method);
QELBool WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestNonReclaimableSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createDeleteSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestInstanceSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleInstanceSampleStatement(WriterHistoryOdbc *history);

/* Pools, caches and row images (creation) and their release; false on failure, logged unless quiet. */
QELBool WriterHistoryOdbcPlugin_createPools(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_deletePools(WriterHistoryOdbc *history, QELBool quiet);
QELBool WriterHistoryOdbcPlugin_allocateInstance(WriterHistoryOdbcInstance **instance, WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_freeInstance(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance);
QELBool WriterHistoryOdbcPlugin_allocateSample(WriterHistoryOdbcSample **sample, WriterHistoryOdbc *history,
                                               QELBool withDataBuffers, const void *sampleData, int32_t kind,
                                               QELBool withProtocolParameters);
QELBool WriterHistoryOdbcPlugin_freeSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample);
QELBool WriterHistoryOdbcPlugin_sampleCacheOnRemove(void *sample, void *history);
QELBool WriterHistoryOdbcPlugin_instanceCacheOnRemove(void *instance, void *history);
QELBool WriterHistoryOdbcPlugin_instanceCacheCanRemove(const void *instance);
QELBool WriterHistoryOdbcPlugin_sampleCacheCanRemove(const void *sample);

/* Instances: statements, row copies and the plug-in's instance operations (slots 22-25, 30-32). */
QELBool WriterHistoryOdbcPlugin_createSelectInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectInstanceIterationStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectUnregisteredInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectAliveOrDisposedInstancesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createGetInstancesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createInsertInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createUpdateInstanceStatement(WriterHistoryOdbc *history, QELBool manualCommit);
QELBool WriterHistoryOdbcPlugin_createDeleteInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createDeleteInstanceSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createReplacementInstanceStatements(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createCountInstanceSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createCountInstanceNonReclaimableSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindDisposedInstancesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestDisposedInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestAliveInstanceStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_copyInstanceStateToOdbc(WriterHistoryOdbc *history,
                                                        const WriterHistoryOdbcInstance *instance);
QELBool WriterHistoryOdbcPlugin_copyInstanceToOdbc(WriterHistoryOdbc *history,
                                                   const WriterHistoryOdbcInstance *instance);
QELBool WriterHistoryOdbcPlugin_copyInstanceFromOdbc(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance);
int32_t WriterHistoryOdbcPlugin_registerInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                                 const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                 const void *keySample, const QELNtpTime *sourceTimestamp,
                                                 const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_unregisterInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                                   const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                   const QELNtpTime *sourceTimestamp, const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_findInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Instance **instance,
                                             HUVA_WriterHistory_Handle history,
                                             const HUVA_WriterHistory_InstanceHandle *keyHash, int32_t noLoan);
int32_t WriterHistoryOdbcPlugin_returnInstanceLoan(HUVA_WriterHistory_Plugin *plugin, int32_t *removed,
                                                   HUVA_WriterHistory_Handle history,
                                                   HUVA_WriterHistory_Instance *instance);
/* closeOpenCursor: non-null closes the cursor of an iteration still open. */
int32_t WriterHistoryOdbcPlugin_beginInstanceIteration(HUVA_WriterHistory_Plugin *plugin,
                                                       HUVA_WriterHistory_Handle history,
                                                       const HUVA_WriterHistory_InstanceHandle *first,
                                                       void *closeOpenCursor);
int32_t WriterHistoryOdbcPlugin_nextInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Instance **instance,
                                             HUVA_WriterHistory_Handle history);
int32_t WriterHistoryOdbcPlugin_endInstanceIteration(HUVA_WriterHistory_Plugin *plugin,
                                                     HUVA_WriterHistory_Handle history);
/* The instance of a key hash from the cache or the table (6: none); out null only asks whether it exists. */
int32_t WriterHistoryOdbcPlugin_instancePresent(WriterHistoryOdbcInstance **instance, WriterHistoryOdbc *history,
                                                const HUVA_WriterHistory_InstanceHandle *keyHash);
/* A record from a key hash (fromKey) or from the row buffer, handed to the driver and put in the cache. */
int32_t WriterHistoryOdbcPlugin_instanceCacheAdd(WriterHistoryOdbcInstance **instance, WriterHistoryOdbc *history,
                                                 QELBool fromKey, const void *keySample,
                                                 const HUVA_WriterHistory_InstanceHandle *keyHash,
                                                 QELBool countSamples);
int32_t WriterHistoryOdbcPlugin_addInstance(WriterHistoryOdbcInstance **instance, WriterHistoryOdbc *history,
                                            const HUVA_WriterHistory_InstanceHandle *keyHash, const void *keySample,
                                            const QELNtpTime *referenceTimestamp);
/* Deletes the row of an unregistered instance without stored samples and drops it from memory when unused. */
QELBool WriterHistoryOdbcPlugin_checkRemoveInstance(QELBool *removed, WriterHistoryOdbc *history,
                                                    WriterHistoryOdbcInstance *instance, QELBool callOnReplaceInstance);
/* Removes an instance with every sample it has (slot 44); 4 while an iteration or a sample loan is open, 6 unknown. */
int32_t WriterHistoryOdbcPlugin_purgeInstance(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                              const HUVA_WriterHistory_InstanceHandle *keyHash);
/* Drops one instance without samples: unregistered ones first, then (replace-empty) every alive or disposed one. */
QELBool WriterHistoryOdbcPlugin_deleteUnusedInstances(WriterHistoryOdbc *history, QELBool *removed,
                                                      QELBool replaceEmpty);
/* The oldest fully acknowledged instance the replacement kind allows; 3 none acknowledged, 5 none at all, 2 error. */
int32_t WriterHistoryOdbcPlugin_getInstanceToReplace(HUVA_WriterHistory_InstanceHandle *keyHash,
                                                     WriterHistoryOdbc *history);
/* Purges every disposed instance whose samples are all reclaimable; kept counts the others (may be null). */
QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstances(int32_t *kept, WriterHistoryOdbc *history);
/* Whether disposed instances go as soon as their samples are reclaimable (a zero autopurge delay). */
QELBool WriterHistoryOdbc_isAutopurgeAtOnce(const WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInDB(WriterHistoryOdbc *history, int32_t *kept);
QELBool WriterHistoryOdbcPlugin_purgeReclaimableDisposedInstancesInMemory(WriterHistoryOdbc *history, int32_t *kept);
/* Refills the disposed-instance cache from the table; complete when every disposed instance fitted. */
QELBool WriterHistoryOdbcPlugin_restoreDisposedInstanceCache(WriterHistoryOdbc *history);
/* A walk over the disposed instances: the cache's entries when it is complete (position >= 0), else the table (-1). */
struct WriterHistoryOdbcDisposeInstanceIterator {
    WriterHistoryOdbc *history;
    int32_t position;
};
QELBool WriterHistoryOdbcPlugin_beginDisposedInstanceIteration(WriterHistoryOdbc *history,
                                                               WriterHistoryOdbcDisposeInstanceIterator *iterator);
/* The next key hash (stored form, also put into the key-hash parameter); hasNext 0 at the end. */
QELBool WriterHistoryOdbcDisposeInstanceIterator_advance(WriterHistoryOdbcDisposeInstanceIterator *iterator,
                                                         unsigned char *keyHash, QELBool *hasNext);
QELBool WriterHistoryOdbcDisposeInstanceIterator_purgeInstance(WriterHistoryOdbcDisposeInstanceIterator *iterator);
QELBool WriterHistoryOdbcDisposeInstanceIterator_endIteration(WriterHistoryOdbcDisposeInstanceIterator *iterator);
/* Only zero (purge at once) and infinite (never) are offered (slot 53). */
int32_t WriterHistoryOdbcPlugin_setAutopurgeInstanceOnDisposeDelay(HUVA_WriterHistory_Plugin *plugin,
                                                                   HUVA_WriterHistory_Handle history,
                                                                   const QELNtpTime *delay);
/* Makes room for an instance or a sample; 0 room made, 3 full, 5 nothing more can be freed, 2 error. */
int32_t WriterHistoryOdbcPlugin_createResources(WriterHistoryOdbc *history, QELBool needInstance, QELBool needSample,
                                                QELBool replacementAllowed, QELBool keepInstance);
/* Room for one more sample of a keyed instance at its own limit; false when none could be made. */
QELBool WriterHistoryOdbcPlugin_createInstanceResources(WriterHistoryOdbc *history,
                                                        WriterHistoryOdbcInstance *instance);
/* Whether a sample (or number) must stay: acknowledgements or keep duration pending. */
QELBool WriterHistoryOdbcPlugin_isSampleNonReclaimable(const WriterHistoryOdbc *history,
                                                       const WriterHistoryOdbcSample *sample, QELBool protocolOnly);
QELBool WriterHistoryOdbcPlugin_isSnNonReclaimable(const WriterHistoryOdbc *history, const REDASequenceNumber *sn);
/* Whether a loaned sample's changeable fields differ from those last stored: its row needs the update. */
QELBool WriterHistoryOdbcPlugin_isSampleChanged(const WriterHistoryOdbcSample *sample);
/* Adding samples (slots 3, 4 and 39). */
int32_t WriterHistoryOdbcPlugin_addSample(
    HUVA_WriterHistory_Plugin *plugin, int32_t *added, HUVA_WriterHistory_Sample **out, int32_t *unused,
    REDASequenceNumber *firstAvailableSnOut, REDASequenceNumber *firstAvailableSnCopyOut,
    HUVA_WriterHistory_Handle handle, int32_t kind, const HUVA_WriterHistory_InstanceHandle *keyHash,
    const QELNtpTime *sourceTimestamp, int32_t initializeWord, const void *sampleData, void *unused13,
    const PRESFilterStatus *unused14, const MIGRtpsGuid *registrationGuid,
    const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *initializePointer, const QELNtpTime *writerTimestamp, void *priority,
    int32_t registerIfAbsent, void *statusInfoFlags, const HUVA_WriterHistory_RelatedIdentity *relatedGuids);
int32_t WriterHistoryOdbcPlugin_addBatchSampleGroup(HUVA_WriterHistory_Plugin *plugin,
                                                    PRESWriterHistoryDriverBatchSampleGroup *group,
                                                    HUVA_WriterHistory_Handle handle, const QELNtpTime *groupTimestamp,
                                                    const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_getNextSn(HUVA_WriterHistory_Plugin *plugin, REDASequenceNumber *nextSns,
                                          HUVA_WriterHistory_Handle handle, int32_t count, const int32_t *sessions);
/* The stored form of a key hash (length word big-endian) and back. */
void WriterHistoryOdbc_keyHashToRow(HUVA_WriterHistory_InstanceHandle *row,
                                    const HUVA_WriterHistory_InstanceHandle *keyHash);
void WriterHistoryOdbc_keyHashFromRow(HUVA_WriterHistory_InstanceHandle *keyHash,
                                      const HUVA_WriterHistory_InstanceHandle *row);

/* Samples: building one (new, or from the row image just fetched), the row image and its statements. */
int32_t WriterHistoryOdbcPlugin_sampleCacheAdd(WriterHistoryOdbcSample **sample, WriterHistoryOdbc *history,
                                               QELBool isNew, int32_t initializeWord, const void *sampleData,
                                               const HUVA_WriterHistory_InstanceHandle *keyHash, int32_t kind,
                                               const REDASequenceNumber *sn, const QELNtpTime *sourceTimestamp,
                                               const QELNtpTime *writerTimestamp, const MIGRtpsGuid *registrationGuid,
                                               const HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
                                               const void *initializePointer, QELBool uncached, int32_t priority,
                                               int32_t statusInfoFlags,
                                               const HUVA_WriterHistory_RelatedIdentity *relatedGuids);
QELBool WriterHistoryOdbcPlugin_copyToODBCSample(WriterHistoryOdbc *history, const WriterHistoryOdbcSample *sample);
QELBool WriterHistoryOdbcPlugin_copyChangeableToODBCSample(WriterHistoryOdbc *history,
                                                           const WriterHistoryOdbcSample *sample);
QELBool WriterHistoryOdbcPlugin_storeChangeableSampleFields(WriterHistoryOdbc *history,
                                                            WriterHistoryOdbcSample *sample);
QELBool WriterHistoryOdbcPlugin_sampleToBigintParameters(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createInsertSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createUpdateSampleStatement(WriterHistoryOdbc *history);
/* The full-row select of one sample by number, its conversion into the row image and into a sample. */
QELBool WriterHistoryOdbcPlugin_createFindSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_copySampleBigints(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_copyFromODBCSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample);

/* Removing samples: a reclaimable one, the oldest of an instance, a row without a record. */
QELBool WriterHistoryOdbc_updateWriterRow(WriterHistoryOdbc *history, const char *method);
/* After rows went without their samples: the rows of ended sets whose end went with them leave their sets. */
QELBool WriterHistoryOdbc_releaseSetsOfGoneEnds(WriterHistoryOdbc *history, const char *method);
QELBool WriterHistoryOdbcPlugin_checkRemoveSample(WriterHistoryOdbc *history, QELBool *sampleRemoved,
                                                  QELBool *instanceRemoved, WriterHistoryOdbcSample *sample,
                                                  QELBool advanceFirst, QELBool checkInstance);
QELBool WriterHistoryOdbcPlugin_removeOldestInstanceSample(WriterHistoryOdbc *history,
                                                           WriterHistoryOdbcInstance *instance);
QELBool WriterHistoryOdbcPlugin_deleteDatabaseSample(WriterHistoryOdbcInstance *instance,
                                                     WriterHistoryOdbcSampleInfo *info, WriterHistoryOdbc *history,
                                                     const REDASequenceNumber *sn);
QELBool WriterHistoryOdbc_advanceFirstAvailableSn(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbc_removeInvalidSampleInfo(WriterHistoryOdbc *history);
/* The cached sample of a number, or null. */
WriterHistoryOdbcSample *WriterHistoryOdbc_findCachedSample(WriterHistoryOdbc *history, const REDASequenceNumber *sn);
/*
 * The instance of the sample an add is making room for (cached under the next number, not stored yet): it counts that
 * sample without a row. Null outside an add, or before the add has its instance.
 */
WriterHistoryOdbcInstance *WriterHistoryOdbc_roomInstance(WriterHistoryOdbc *history);
/* Ends an instance replacement's wait in the regular transaction: committed when kept, else rolled back. */
QELBool WriterHistoryOdbc_settleReplacement(WriterHistoryOdbc *history, QELBool keep, const char *method);
/* An instance left without samples waits on the empty list of its state (state in memory, replacement of empties). */
void WriterHistoryOdbc_noteEmptyInstance(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance);
/*
 * The in-memory info of a new end of a coherent set: the history's own one, or one from the pool while the own one
 * still stands for an older end that is kept. Null when the pool has none.
 */
WriterHistoryOdbcSampleInfo *WriterHistoryOdbc_takeEndInfo(WriterHistoryOdbc *history);
/* A keyed instance with nothing stored may go; removed (optional) is OR-ed with whether it went. */
QELBool WriterHistoryOdbc_checkInstanceGone(WriterHistoryOdbc *history, WriterHistoryOdbcInstance *instance,
                                            QELBool *removed, const char *method, const char *failure);
/* Unlinks an in-memory info from its lists and the virtual writers and gives it back (the embedded one stays). */
void WriterHistoryOdbc_releaseSampleInfo(WriterHistoryOdbc *history, WriterHistoryOdbcSampleInfo *info);

/* Finding, loaning and iterating samples (slots 6, 7, 19-21). */
int32_t WriterHistoryOdbcPlugin_findSample(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **sample,
                                           void *passedOn1, const REDASequenceNumber *lowestSn,
                                           const REDASequenceNumber *upperSn, REDASequenceNumber *requestedSn,
                                           HUVA_WriterHistory_Handle history, int32_t sessionIndex, void *passedOn2,
                                           const MIGRtpsGuid *remoteReaderGuid, const QELNtpTime *now);
/*
 * The find itself: the sample of sn (0) or none (7, nextSnOut the next stored
 * number or nextSn); the out numbers may be null.
 */
int32_t WriterHistoryOdbcPlugin_findSampleI(WriterHistoryOdbc *history, WriterHistoryOdbcSample **sample,
                                            REDASequenceNumber *firstAvailableSnOut, REDASequenceNumber *nextSnOut,
                                            const REDASequenceNumber *sn, const MIGRtpsGuid *remoteReaderGuid,
                                            const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_returnSampleLoan(HUVA_WriterHistory_Plugin *plugin, int32_t *removed,
                                                 HUVA_WriterHistory_Handle history, HUVA_WriterHistory_Sample *sample,
                                                 const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_returnSampleLoanI(WriterHistoryOdbc *history, int32_t *removed,
                                                  WriterHistoryOdbcSample *sample, const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_beginSampleIteration(HUVA_WriterHistory_Plugin *plugin,
                                                     HUVA_WriterHistory_Handle history, int32_t sessionIndex,
                                                     const REDASequenceNumber *firstSn, int32_t restart);
int32_t WriterHistoryOdbcPlugin_beginVirtualSampleIteration(WriterHistoryOdbc *history, int32_t sessionIndex,
                                                            const REDASequenceNumber *firstVirtualSn, QELBool restart);
int32_t WriterHistoryOdbcPlugin_nextSample(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Sample **sample,
                                           HUVA_WriterHistory_Handle history, int32_t sessionIndex);
int32_t WriterHistoryOdbcPlugin_nextSampleI(WriterHistoryOdbc *history, WriterHistoryOdbcSample **sample);
int32_t WriterHistoryOdbcPlugin_endSampleIterationForDriver(HUVA_WriterHistory_Plugin *plugin,
                                                            HUVA_WriterHistory_Handle history, int32_t sessionIndex);
int32_t WriterHistoryOdbcPlugin_endSampleIteration(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectNextRelevantStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectSampleIterationStatement(WriterHistoryOdbc *history, QELBool virtualForm);
QELBool WriterHistoryOdbcPlugin_createGetSampleInstanceStatement(WriterHistoryOdbc *history);

/* Reclaiming acknowledged samples (slots 12, 13), in the tables or by the in-memory infos. */
int32_t WriterHistory_changeFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                  REDASequenceNumber *snOut, HUVA_WriterHistory_Handle history,
                                                  int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid,
                                                  int32_t acknowledgementOnly, const REDASequenceNumber *newSn,
                                                  const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_makeSampleReclaimable(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                      HUVA_WriterHistory_Handle history,
                                                      HUVA_WriterHistory_Sample *sample, int32_t ignored,
                                                      const REDASequenceNumber *sn, const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_changeFirstNonReclaimableSnI(WriterHistoryOdbc *history, int32_t *reclaimed,
                                                             const REDASequenceNumber *newSn, int32_t sessionIndex,
                                                             const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_adjustFirstNonReclaimableSnWithInMemoryState(
    REDASequenceNumber *snOut, QELNtpTime *timeOut, WriterHistoryOdbc *history, int32_t *reclaimed,
    const REDASequenceNumber *newSn, const QELNtpTime *now);
/* The cached sample with the lowest number at or above sn; removals during a walk leave it valid. */
WriterHistoryOdbcSample *WriterHistoryOdbc_findCachedSampleFrom(WriterHistoryOdbc *history,
                                                                const REDASequenceNumber *sn);
/* A cached sample turned reclaimable: removed from a volatile history when acknowledged, else state 4; counted out. */
QELBool WriterHistoryOdbc_reclaimCachedSample(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                              int32_t *reclaimed, const char *method);
/* Executes a prepared update or delete and reads the rows it touched. */
QELBool WriterHistoryOdbc_runCounted(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, DLDRIVEROdbcLen *rows,
                                     const char *method, const char *action);
/* The counts after rows were reclaimed (R) and moved out of the protocol's reach (M) in the table. */
QELBool WriterHistoryOdbc_countReclaimedRows(WriterHistoryOdbc *history, DLDRIVEROdbcLen reclaimedRows,
                                             DLDRIVEROdbcLen movedRows, int32_t *reclaimed, const char *method);
QELBool WriterHistoryOdbcPlugin_createSetReclaimableStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToNotElapsedForReclaimableSnUpdateStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForReclaimableSnUpdateStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromElapsedToPossibleForReclaimableSnUpdateStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleIfAckStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeFromElapsedToKeepIfPossibleIfAckStatement(WriterHistoryOdbc *history);

/* Lifespan (slots 16, 17) and the keep-duration bounds (slots 27, 28). */
int32_t WriterHistoryOdbcPlugin_setLifespan(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                            const QELNtpTime *lifespan, const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_pruneExpiredSamples(HUVA_WriterHistory_Plugin *plugin, int32_t *pruned,
                                                    HUVA_WriterHistory_Handle history, const QELNtpTime *now,
                                                    int32_t oneStep);
int32_t WriterHistoryOdbcPlugin_setSampleKeepDuration(HUVA_WriterHistory_Plugin *plugin,
                                                      HUVA_WriterHistory_Handle history, const QELNtpTime *minimum,
                                                      const QELNtpTime *maximum);
int32_t WriterHistoryOdbcPlugin_scaleSampleKeepDuration(HUVA_WriterHistory_Plugin *plugin,
                                                        HUVA_WriterHistory_Handle history, int32_t ignored,
                                                        const QELNtpTime *duration);
/* Removes the data samples whose lifespan ran out by history->now; true on success. */
QELBool WriterHistoryOdbcPlugin_pruneLifespan(WriterHistoryOdbc *history, QELBool *instancesRemoved, QELBool *pruned);
QELBool WriterHistoryOdbcPlugin_pruneLifespanWithInMemoryState(WriterHistoryOdbc *history, QELBool *instancesRemoved,
                                                               QELBool *pruned);
QELBool WriterHistoryOdbcPlugin_createPruneLifespanExpiredStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_pruneLifespanExpiredPerInstanceStatement(WriterHistoryOdbc *history);

/* The sample keep duration: its statements, the plug-in's check and mode (slots 11, 41) and the updates. */
QELBool WriterHistoryOdbcPlugin_createChangeFromKeepToElapsedForKeepDurationUpdateStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToPossibleForKeepDurationUpdateStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromNotElapsedToPossibleForKeepDurationUpdateStatement(WriterHistoryOdbc *history);
QELBool
WriterHistoryOdbcPlugin_createChangeFromKeepToKeepIfPossibleForKeepDurationIfAckStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeFromNotElapsedToKeepIfPossibleForKeepDurationIfAckStatement(
    WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestNonExpiredSampleStatement(WriterHistoryOdbc *history);
int32_t WriterHistoryOdbcPlugin_checkSampleKeepDuration(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                        REDASequenceNumber *firstSn, QELNtpTime *nextCheck,
                                                        HUVA_WriterHistory_Handle history, int32_t sessionIndex,
                                                        const int32_t *ignored, const QELNtpTime *now);
int32_t WriterHistoryOdbcPlugin_setSampleKeepDurationMode(HUVA_WriterHistory_Plugin *plugin,
                                                          HUVA_WriterHistory_Handle history, int32_t sessionIndex,
                                                          const int32_t *ignored, int32_t enabled,
                                                          int32_t withAcknowledgement);
/* The samples whose keep duration ended by now become reclaimable; firstSn and nextCheck (optional) what waits next. */
int32_t WriterHistoryOdbcPlugin_updateSampleKeepDuration(REDASequenceNumber *firstSn, const QELNtpTime *now,
                                                         WriterHistoryOdbc *history, int32_t *reclaimed,
                                                         QELNtpTime *nextCheck);
int32_t WriterHistoryOdbcPlugin_updateSampleKeepDurationWithInMemoryState(QELNtpTime *nextCheck, int32_t *reclaimed,
                                                                          WriterHistoryOdbc *history,
                                                                          REDASequenceNumber *firstSn,
                                                                          const QELNtpTime *now);
/* The keep-duration update with the caller's now (infinite: every waiting sample is released). */
int32_t WriterHistoryOdbcPlugin_pruneAllSampleKeepDurations(WriterHistoryOdbc *history, int32_t sessionIndex,
                                                            int32_t ignored, const QELNtpTime *now);

/* Instances that missed their deadline (slot 29). */
int32_t WriterHistoryOdbcPlugin_checkDeadline(HUVA_WriterHistory_Plugin *plugin, int32_t *missedCount,
                                              HUVA_WriterHistory_InstanceHandle *keyHash, QELNtpTime *nextDeadline,
                                              HUVA_WriterHistory_Handle history, const QELNtpTime *now);
/* A new deadline period: every instance's next deadline moves by the change (slot 26). */
int32_t WriterHistoryOdbcPlugin_setDeadline(HUVA_WriterHistory_Plugin *plugin, HUVA_WriterHistory_Handle history,
                                            const QELNtpTime *period, const QELNtpTime *now);
QELBool WriterHistoryOdbcPlugin_createLastInstanceDeadlineExpiredStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createUpdateNextDeadlineStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createEarliestDeadlineStatement(WriterHistoryOdbc *history);

/* Purging unregistered instances after a delay is not offered: only none (null or infinite) is taken (slot 52). */
int32_t WriterHistoryOdbcPlugin_setAutopurgeInstanceOnUnregisterDelay(HUVA_WriterHistory_Plugin *plugin,
                                                                      HUVA_WriterHistory_Handle history,
                                                                      const QELNtpTime *delay);
/* The order of GUID skiplists: four unsigned 32-bit words, first to last. */
int WriterHistoryOdbcPlugin_compareGuid(const void *left, const void *right);

/* Accessors of the acknowledgement state and the writer's crypto tokens (slots 54, 56, 57). */
int32_t WriterHistoryOdbcPlugin_isSampleAppAck(HUVA_WriterHistory_Plugin *plugin, int32_t *acknowledged,
                                               HUVA_WriterHistory_Handle history,
                                               const HUVA_WriterHistory_SampleIdentity *identity);
/* The named durable subscription's record (slot 49); none, with a warning, when there is no such subscription. */
int32_t WriterHistoryOdbcPlugin_getDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *plugin, void **info,
                                                           HUVA_WriterHistory_Handle history, const char *name);
int32_t WriterHistoryOdbcPlugin_getCryptoTokens(HUVA_WriterHistory_Plugin *plugin,
                                                HUVA_WriterHistory_CryptoTokens **tokens,
                                                HUVA_WriterHistory_Handle history);
int32_t WriterHistoryOdbcPlugin_returnCryptoTokens(HUVA_WriterHistory_Plugin *plugin,
                                                   HUVA_WriterHistory_Handle history);

/* Remote readers, application acknowledgements and durable subscriptions (slots 45-48, 50, 51). */
int32_t WriterHistoryOdbcPlugin_assertRemoteReader(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                   HUVA_WriterHistory_Handle history, void *ignored,
                                                   const MIGRtpsGuid *readerGuid, const char *durableSubscriptionName,
                                                   int32_t usesAppAck, int32_t sessionIndex, int32_t alive);
int32_t WriterHistoryOdbcPlugin_removeRemoteReader(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                   HUVA_WriterHistory_Handle history, void *ignored,
                                                   const MIGRtpsGuid *readerGuid);
int32_t WriterHistoryOdbcPlugin_assertAppAck(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                             HUVA_WriterHistory_Handle history, MIGRtpsAppAckPerVirtualWriter *appAck,
                                             void *ignored, const MIGRtpsGuid *readerGuid, int32_t sessionIndex,
                                             const QELNtpTime *now, REDAWorker *worker);
int32_t WriterHistoryOdbcPlugin_setDurableSubscriptions(HUVA_WriterHistory_Plugin *plugin, int32_t *reclaimed,
                                                        HUVA_WriterHistory_Handle history,
                                                        const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                        int32_t count);
int32_t WriterHistoryOdbcPlugin_setDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *plugin,
                                                           HUVA_WriterHistory_Handle history, void *info);
int32_t WriterHistoryOdbcPlugin_getWriterInfo(HUVA_WriterHistory_Plugin *plugin, void **info,
                                              HUVA_WriterHistory_Handle history, int32_t sessionIndex);
/*
 * The managers' verdicts into the cached samples and the columns; reclaimed
 * (may be null) tells whether samples became reclaimable. 0 or 2.
 */
int32_t WriterHistoryOdbcPlugin_changeAppAckState(WriterHistoryOdbc *history, int32_t *reclaimed, QELBool commit);
int32_t WriterHistoryOdbcPlugin_changeDurAckState(WriterHistoryOdbc *history, int32_t *reclaimed, QELBool refresh,
                                                  QELBool force);
/* The find statement of one number, or (ranged) the read-ahead of readBatch rows from a number on, in order. */
QELBool WriterHistoryOdbcPlugin_createFindSampleStatementForm(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                                              QELBool ranged);
QELBool WriterHistoryOdbcPlugin_createChangeAppAckStateIfAckStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeAppAckStateStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateIfAckForProtocolStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createChangeDurAckStateForProtocolStatement(WriterHistoryOdbc *history);
/* Posts the acknowledgement event of a history at time (its token must be idle); false when it cannot. */
QELBool WriterHistoryOdbcPlugin_postAckEvent(WriterHistoryOdbc *history, const QELNtpTime *time);

/* Restoring the state an earlier run left in the tables; 1 done, 0 failure (logged). */
struct WriterHistoryOdbcRestorePruneLimit {
    int32_t limit; /* negative: no limit */
    QELBool keepIfPossibleFirst;
};
QELBool WriterHistoryOdbcRestore_restoreCryptoTokens(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcRestore_restoreInstances(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcRestore_restoreSamples(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcRestore_pruneInstanceSamples(const WriterHistoryOdbcRestorePruneLimit *limit,
                                                      WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcRestore_pruneSamples(WriterHistoryOdbc *history, int32_t limit, QELBool keepIfPossibleFirst);

/* Database forms of key hashes, SNs and times. */
void WriterHistoryOdbc_keyHashToDatabase(unsigned char *column, const MIGRtpsKeyHash *keyHash);
void WriterHistoryOdbc_keyHashFromDatabase(MIGRtpsKeyHash *keyHash, const unsigned char *column);

/* The maximum serialized size of an encapsulation's samples as the sample table holds them. */
int32_t WriterHistoryOdbc_getSampleColumnSize(const WriterHistoryOdbc *history, int32_t encapsulationIndex);

/* Schema: tables, indexes, the writer row. */
QELBool WriterHistoryOdbcPlugin_createWriterHistoryTable(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createWriterHistoryRow(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createInstanceTable(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSampleTable(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createDurSubTable(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createIndexWithRetry(WriterHistoryOdbc *history, const char *statement);
QELBool WriterHistoryOdbcPlugin_dropInstanceTable(WriterHistoryOdbc *history, QELBool quiet);
QELBool WriterHistoryOdbcPlugin_dropSampleTable(WriterHistoryOdbc *history, QELBool quiet);
QELBool WriterHistoryOdbcPlugin_dropDurSubTable(WriterHistoryOdbc *history, QELBool quiet);
QELBool WriterHistoryOdbcPlugin_deleteWriterHistoryRow(WriterHistoryOdbc *history, QELBool quiet);
QELBool WriterHistoryOdbcPlugin_createUpdateWriterHistoryRowStatement(WriterHistoryOdbc *history);

/* TimesTen hash pages for a maximum number of rows (negative: unlimited). */
int32_t WriterHistoryOdbc_getHashPages(int32_t maxRows);
/* Whether the connection's dialect takes the TT_ column types. */
QELBool WriterHistoryOdbc_usesTimesTenTypes(const WriterHistoryOdbcDatabaseConnection *connection);

#endif
