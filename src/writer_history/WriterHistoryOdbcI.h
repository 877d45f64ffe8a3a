#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBCI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBCI_H

#include "reda/SequenceNumber.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

/*
 * A failing step of the database history: the fatal line "!%s\n" with the
 * step's text, in the name of the operation that failed (the ODBC checks
 * report for their callers).
 */
#define WRITERHISTORY_ODBC_FAIL(METHOD, TEXT)                                                                      \
    do {                                                                                                           \
        if ((QELLogModuleMasks_getVerbosity(WriterHistoryLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&                    \
            (QELLogModuleMasks_getSubmodules(WriterHistoryLog_g_masks) & WRITERHISTORY_SUBMODULE_MASK_DATABASE)) { \
            QELLog_callLevelHook(QEL_LOG_LEVEL_ERROR);                                                             \
            QELLog_printFatalMessage((METHOD), &WRITERHISTORY_LOG_FAILURE_s, (TEXT));                              \
        }                                                                                                          \
    } while (0)

/* The same at a level of the caller's choice, not fatal. */
#define WRITERHISTORY_ODBC_LOG(LEVEL, METHOD, RECORD, ...)                                                         \
    QELLog_logWithName(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE, (LEVEL), (METHOD), RECORD, \
                       ##__VA_ARGS__)

/* Bounded copy of text into a buffer of size bytes; false (and nothing copied) when it does not fit. */
QELBool WriterHistoryOdbc_copyText(char *destination, size_t size, const char *text);

struct WriterHistoryOdbc;
/*
 * Prepares a statement of the history under the lock-retry rule (TimesTen
 * lock conflicts roll the regular connection back and try again, six times at
 * most); null when prepared, else the failure text.
 */
const char *WriterHistoryOdbc_prepareWithRetry(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                               const char *sql, const char *method);

/* Zeroes memory the compiler may not skip: secrets leave no copy behind. */
void WriterHistoryOdbc_wipe(void *memory, size_t size);

/* The stored form of a sequence number: high * 2^32 + low, signed. */
inline int64_t WriterHistoryOdbc_snToDatabase(const REDASequenceNumber *sn)
{
    return (int64_t)(((uint64_t)(uint32_t)sn->high << 32) | sn->low);
}

inline REDASequenceNumber WriterHistoryOdbc_snFromDatabase(int64_t value)
{
    REDASequenceNumber sn;
    sn.high = (int32_t)(value >> 32);
    sn.low = (uint32_t)((uint64_t)value & 0xFFFFFFFFu);
    return sn;
}

/*
 * What a query for the first stored number at or above from gives: the number its row holds, or, when it found
 * none, the writer's next number. A row that reads below from is not a number (a damaged row the database orders
 * after them all), so none is left above either.
 */
inline REDASequenceNumber WriterHistoryOdbc_storedSnFrom(QELBool found, int64_t column, const REDASequenceNumber *from,
                                                         const REDASequenceNumber *nextSn)
{
    const REDASequenceNumber stored = WriterHistoryOdbc_snFromDatabase(column);
    return found && REDASequenceNumber_compare(&stored, from) >= 0 ? stored : *nextSn;
}

/* ODBC C and SQL type codes the statements bind. */
#define WRITERHISTORY_ODBC_C_LONG 4
#define WRITERHISTORY_ODBC_C_SBIGINT (-25)
#define WRITERHISTORY_ODBC_C_BINARY (-2)
#define WRITERHISTORY_ODBC_SQL_BIGINT (-5)
#define WRITERHISTORY_ODBC_SQL_BINARY (-2)
#define WRITERHISTORY_ODBC_SQL_INTEGER 4
#define WRITERHISTORY_ODBC_SQL_VARBINARY (-3)
#define WRITERHISTORY_ODBC_SQL_TINYINT (-6)
#define WRITERHISTORY_ODBC_C_UTINYINT (-28)
/* SQLFreeStmt options besides close and drop. */
#define WRITERHISTORY_ODBC_UNBIND 2
#define WRITERHISTORY_ODBC_RESET_PARAMS 3

/* The ODBC check of a statement result, reported in the caller's name. */
QELBool WriterHistoryOdbc_checkStatement(WriterHistoryOdbc *history, DLDRIVEROdbcReturn result,
                                         DLDRIVEROdbcHandle statement, QELBool noDataIsSuccess, const char *method,
                                         const char *action);
/*
 * Formats a statement text; only a checked table suffix is ever put into it
 * (the format's first argument), besides integers and fixed fragments.
 */
QELBool WriterHistoryOdbc_formatSql(char *sql, size_t size, const WriterHistoryOdbc *history, const char *method,
                                    const char *format, ...);
/* Allocates a statement on the autocommit connection and prepares the text under the lock-retry rule. */
QELBool WriterHistoryOdbc_prepareStatement(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement, const char *sql,
                                           const char *method);
/* The same on a connection of the caller's choice (the regular one for statements inside the transaction). */
QELBool WriterHistoryOdbc_prepareStatementOn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle *statement,
                                             DLDRIVEROdbcHandle connectionHandle, const char *sql, const char *method);
QELBool WriterHistoryOdbc_bindColumn(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, uint16_t column,
                                     int16_t cType, void *buffer, DLDRIVEROdbcLen size, DLDRIVEROdbcLen *indicator,
                                     const char *failure, const char *method);
/* Binds an input parameter of the given types; false (logged with failure) when the driver refuses. */
QELBool WriterHistoryOdbc_bindParameter(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, uint16_t parameter,
                                        int16_t cType, int16_t sqlType, DLDRIVEROdbcULen columnSize, void *buffer,
                                        DLDRIVEROdbcLen bufferLength, DLDRIVEROdbcLen *indicator, const char *failure,
                                        const char *method);
/*
 * Executes a one-row select and fetches it; *found says whether a row came
 * (null: a row must come). The cursor is closed in every case.
 */
QELBool WriterHistoryOdbc_fetchOne(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, QELBool *found,
                                   const char *method, const char *selectAction, const char *fetchAction);
/* Runs a statement already prepared and bound, with no result set. */
QELBool WriterHistoryOdbc_executePrepared(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement, const char *method,
                                          const char *action);

#endif
