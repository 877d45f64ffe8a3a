#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBC_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBC_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "mig/Rtps.h"
#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryOdbcCache.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

/* The stored form of a key hash: 16 hash octets, then the length as a 32-bit big-endian word. */
#define WRITERHISTORY_ODBC_KEY_HASH_DATABASE_SIZE 20
/* The stored form of a GUID: four 32-bit big-endian words. */
#define WRITERHISTORY_ODBC_GUID_DATABASE_SIZE 16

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
    HUVA_WriterHistory_Statistics statistics;
    int32_t cryptoTokensLoanCount;
    REDASequenceNumber coherentSetFirstSn;
    /* Null unless virtual writers, application acknowledgement or durable subscriptions are kept. */
    WriterHistoryVirtualWriterList *virtualWriterList;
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
/* The entry every operation passes: refused after an error, counters repaired when they were left unknown. */
QELBool WriterHistoryOdbc_enter(WriterHistoryOdbc *history, const char *method);
QELBool WriterHistoryOdbcPlugin_createCountNonReclaimableSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createCountProtocolUnackedSamplesStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createSelectSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestNonReclaimableSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createDeleteSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestInstanceSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleSampleStatement(WriterHistoryOdbc *history);
QELBool WriterHistoryOdbcPlugin_createFindOldestKeepIfPossibleInstanceSampleStatement(WriterHistoryOdbc *history);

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
