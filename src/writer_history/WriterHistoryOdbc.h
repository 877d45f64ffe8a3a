#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBC_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBC_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "mig/Rtps.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"
#include "writer_history/WriterHistoryPlugin.h"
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
    QELBool restoring;
    QELBool error;

    /* The general statement (autocommit connection) and the prepared ones. */
    DLDRIVEROdbcHandle hStmt;
    DLDRIVEROdbcHandle updateWriterHistoryRowStmt;

    /* Parameters of the writer-row statements. */
    int32_t cryptoTokensLengthParam;
    DLDRIVEROdbcLen cryptoTokensIndicator;
    int32_t destinationOrderKindParam;
    int32_t destinationOrderScopeParam;
    int64_t lastAvailableSnParam;
    int64_t lastSourceTimestampParam;
};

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
