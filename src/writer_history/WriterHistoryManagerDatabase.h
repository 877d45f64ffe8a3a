#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMANAGERDATABASE_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMANAGERDATABASE_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * What the remote reader and durable subscription managers need of the
 * database writer history: statements on its two connections, bound buffers,
 * execution and the transaction around preparation. The database history
 * installs its table at start-up; without one a manager with a database
 * cannot be made. Every value from outside (names, GUIDs, SNs) reaches the
 * database through a bound buffer, never through the statement text.
 */
struct WriterHistoryOdbcDatabaseConnection;

/* Binding types and markers, as the ODBC standard numbers them. */
#define WRITERHISTORY_SQL_C_CHAR 1
#define WRITERHISTORY_SQL_C_LONG 4
#define WRITERHISTORY_SQL_VARCHAR 12
#define WRITERHISTORY_SQL_C_BINARY (-2)
#define WRITERHISTORY_SQL_BINARY (-2)
#define WRITERHISTORY_SQL_VARBINARY (-3)
#define WRITERHISTORY_SQL_C_SBIGINT (-25)
#define WRITERHISTORY_SQL_BIGINT (-5)
#define WRITERHISTORY_SQL_NULL_DATA (-1)
#define WRITERHISTORY_SQL_NTS (-3)

/* The dialect whose "first row" syntax differs from LIMIT. */
#define WRITERHISTORY_DATABASE_DIALECT_TIMESTEN 1

/* Results of fetch. */
#define WRITERHISTORY_DATABASE_FETCH_ROW 1
#define WRITERHISTORY_DATABASE_FETCH_NO_ROW 0
#define WRITERHISTORY_DATABASE_FETCH_ERROR (-1)

/*
 * Every operation that can fail takes the action text the database's error
 * handler logs with the failure. Length indicators are 64-bit: the driver
 * writes a whole length through them at execution and fetch. autocommit selects the autocommit
 * connection, else the regular (transactional) one.
 */
struct WriterHistoryManagerDatabaseOps {
    int32_t (*getDialect)(WriterHistoryOdbcDatabaseConnection *database);
    void *(*allocateStatement)(WriterHistoryOdbcDatabaseConnection *database, QELBool autocommit, const char *action);
    QELBool (*bindParameter)(WriterHistoryOdbcDatabaseConnection *database, void *statement, int32_t index,
                             int32_t cType, int32_t sqlType, void *buffer, int32_t bufferLength,
                             int64_t *lengthIndicator, const char *action);
    QELBool (*bindColumn)(WriterHistoryOdbcDatabaseConnection *database, void *statement, int32_t index, int32_t cType,
                          void *buffer, int32_t bufferLength, int64_t *lengthIndicator, const char *action);
    QELBool (*prepare)(WriterHistoryOdbcDatabaseConnection *database, void *statement, const char *text,
                       const char *action);
    /* Whether the last failure was a lock conflict worth retrying. */
    QELBool (*lockConflict)(WriterHistoryOdbcDatabaseConnection *database);
    QELBool (*execute)(WriterHistoryOdbcDatabaseConnection *database, void *statement, const char *action);
    int32_t (*fetch)(WriterHistoryOdbcDatabaseConnection *database, void *statement, const char *action);
    void (*closeCursor)(WriterHistoryOdbcDatabaseConnection *database, void *statement, const char *action);
    void (*dropStatement)(WriterHistoryOdbcDatabaseConnection *database, void *statement, const char *action);
    QELBool (*commit)(WriterHistoryOdbcDatabaseConnection *database, QELBool autocommit, const char *action);
    void (*rollback)(WriterHistoryOdbcDatabaseConnection *database, QELBool autocommit, const char *action);
    /* Waits between retries of a locked preparation; null waits on the real clock. */
    void (*waitBeforeRetry)(WriterHistoryOdbcDatabaseConnection *database, int32_t milliseconds);
};

/* Installs (or, with null, removes) the database layer's table. */
void WriterHistoryManagerDatabase_install(const WriterHistoryManagerDatabaseOps *ops);
const WriterHistoryManagerDatabaseOps *WriterHistoryManagerDatabase_get(void);

#endif
