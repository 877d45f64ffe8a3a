#ifndef QEL_WRITER_HISTORY_ODBC_DRIVERODBC_H
#define QEL_WRITER_HISTORY_ODBC_DRIVERODBC_H

#include <stdint.h>

#include "osapi/Types.h"

/*
 * The ODBC 2.x driver manager, reached only through a table of entry points
 * filled at run time: nothing of ODBC is included or linked. The types follow
 * the 64-bit unixODBC ABI: handles are pointers, results 16-bit, and every
 * length indicator and row count (SQLLEN, SQLULEN) 64-bit.
 */
typedef void *DLDRIVEROdbcHandle;
typedef int16_t DLDRIVEROdbcReturn;
typedef int64_t DLDRIVEROdbcLen;
typedef uint64_t DLDRIVEROdbcULen;

/* Results. */
#define DLDRIVER_ODBC_SUCCESS 0
#define DLDRIVER_ODBC_SUCCESS_WITH_INFO 1
#define DLDRIVER_ODBC_NO_DATA 100
#define DLDRIVER_ODBC_STILL_EXECUTING 2
#define DLDRIVER_ODBC_NEED_DATA 99
#define DLDRIVER_ODBC_INVALID_HANDLE (-2)
#define DLDRIVER_ODBC_ERROR (-1)
#define DLDRIVER_ODBC_SUCCEEDED(result) \
    ((result) == DLDRIVER_ODBC_SUCCESS || (result) == DLDRIVER_ODBC_SUCCESS_WITH_INFO)

/* Arguments the callers pass. */
#define DLDRIVER_ODBC_NTS (-3)
#define DLDRIVER_ODBC_NULL_DATA (-1)
#define DLDRIVER_ODBC_INFO_DBMS_NAME 17
#define DLDRIVER_ODBC_INFO_DBMS_VER 18
#define DLDRIVER_ODBC_OPTION_AUTOCOMMIT 102
#define DLDRIVER_ODBC_AUTOCOMMIT_OFF 0
#define DLDRIVER_ODBC_AUTOCOMMIT_ON 1
#define DLDRIVER_ODBC_COMMIT 0
#define DLDRIVER_ODBC_ROLLBACK 1
#define DLDRIVER_ODBC_CLOSE 0
#define DLDRIVER_ODBC_DROP 1
#define DLDRIVER_ODBC_PARAM_INPUT 1

/* The table: the library handle, then the nineteen entry points in this order. */
struct DLDRIVEROdbc {
    void *library;
    DLDRIVEROdbcReturn (*SQLAllocConnect)(DLDRIVEROdbcHandle environment, DLDRIVEROdbcHandle *connection);
    DLDRIVEROdbcReturn (*SQLAllocEnv)(DLDRIVEROdbcHandle *environment);
    DLDRIVEROdbcReturn (*SQLAllocStmt)(DLDRIVEROdbcHandle connection, DLDRIVEROdbcHandle *statement);
    DLDRIVEROdbcReturn (*SQLBindCol)(DLDRIVEROdbcHandle statement, uint16_t column, int16_t cType, void *buffer,
                                     DLDRIVEROdbcLen bufferLength, DLDRIVEROdbcLen *lengthIndicator);
    DLDRIVEROdbcReturn (*SQLBindParameter)(DLDRIVEROdbcHandle statement, uint16_t parameter, int16_t ioType,
                                           int16_t cType, int16_t sqlType, DLDRIVEROdbcULen columnSize,
                                           int16_t decimalDigits, void *buffer, DLDRIVEROdbcLen bufferLength,
                                           DLDRIVEROdbcLen *lengthIndicator);
    DLDRIVEROdbcReturn (*SQLConnect)(DLDRIVEROdbcHandle connection, unsigned char *dsn, int16_t dsnLength,
                                     unsigned char *user, int16_t userLength, unsigned char *authentication,
                                     int16_t authenticationLength);
    DLDRIVEROdbcReturn (*SQLDisconnect)(DLDRIVEROdbcHandle connection);
    DLDRIVEROdbcReturn (*SQLError)(DLDRIVEROdbcHandle environment, DLDRIVEROdbcHandle connection,
                                   DLDRIVEROdbcHandle statement, unsigned char *state, int32_t *nativeError,
                                   unsigned char *message, int16_t messageCapacity, int16_t *messageLength);
    DLDRIVEROdbcReturn (*SQLExecDirect)(DLDRIVEROdbcHandle statement, unsigned char *text, int32_t textLength);
    DLDRIVEROdbcReturn (*SQLExecute)(DLDRIVEROdbcHandle statement);
    DLDRIVEROdbcReturn (*SQLFetch)(DLDRIVEROdbcHandle statement);
    DLDRIVEROdbcReturn (*SQLFreeConnect)(DLDRIVEROdbcHandle connection);
    DLDRIVEROdbcReturn (*SQLFreeEnv)(DLDRIVEROdbcHandle environment);
    DLDRIVEROdbcReturn (*SQLFreeStmt)(DLDRIVEROdbcHandle statement, uint16_t option);
    DLDRIVEROdbcReturn (*SQLGetInfo)(DLDRIVEROdbcHandle connection, uint16_t infoType, void *value,
                                     int16_t valueCapacity, int16_t *valueLength);
    DLDRIVEROdbcReturn (*SQLPrepare)(DLDRIVEROdbcHandle statement, unsigned char *text, int32_t textLength);
    DLDRIVEROdbcReturn (*SQLRowCount)(DLDRIVEROdbcHandle statement, DLDRIVEROdbcLen *rowCount);
    DLDRIVEROdbcReturn (*SQLSetConnectOption)(DLDRIVEROdbcHandle connection, uint16_t option, DLDRIVEROdbcULen value);
    DLDRIVEROdbcReturn (*SQLTransact)(DLDRIVEROdbcHandle environment, DLDRIVEROdbcHandle connection,
                                      uint16_t completion);
};

/* The name a configuration gives when it names no library: the system's driver manager. */
#define DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME "odbc32.dll"

/*
 * Zeroes the table, opens the library and resolves the nineteen entry points.
 * The default name opens the system's unixODBC (libodbc.so.2); a bare name N
 * opens libN.so and a path or a ".so" name is opened as given. On failure the
 * library is released again and the table is all zero.
 */
QELBool DLDRIVEROdbc_load(DLDRIVEROdbc *self, const char *libraryName);
/* Closes the library and zeroes the table; nothing to do without a library. False (table kept) when closing fails. */
QELBool DLDRIVEROdbc_unload(DLDRIVEROdbc *self);

/* Database products whose SQL differs, told by the name the database reports. */
#define DLDRIVER_ODBC_DBMS_OTHER 0
#define DLDRIVER_ODBC_DBMS_TIMESTEN 1
#define DLDRIVER_ODBC_DBMS_MYSQL 2
#define DLDRIVER_ODBC_DBMS_SQLITE 3
#define DLDRIVER_ODBC_DBMS_POSTGRESQL 4

struct DLDRIVEROdbcDbmsVersion {
    int32_t major;
    int32_t minor;
};

/* The dialect of a DBMS name (SQL_DBMS_NAME), byte-wise and case-sensitively. */
int32_t DLDRIVEROdbcHelper_getDbmsKind(const char *dbmsName);
/* Reads SQL_DBMS_VER on the connection: the numbers before the first and the second ".". */
QELBool DLDRIVEROdbcHelper_getDatabaseVersion(DLDRIVEROdbcDbmsVersion *version, const DLDRIVEROdbc *driver,
                                              DLDRIVEROdbcHandle connection);
/* The same reading of a version text already in hand. */
void DLDRIVEROdbcHelper_parseDatabaseVersion(DLDRIVEROdbcDbmsVersion *version, const char *text);

#endif
