#ifndef QEL_PRES_READERQUEUE_ODBCDATABASECONNECTION_H
#define QEL_PRES_READERQUEUE_ODBCDATABASECONNECTION_H

#include <stdint.h>

#include "log/Log.h"
#include "osapi/Types.h"
#include "reda/Skiplist.h"
#include "writer_history/odbc/DriverOdbc.h"

struct REDAFastBufferPool;

#define PRES_ODBC_DSN_MAX_LENGTH 512
#define PRES_ODBC_USERNAME_MAX_LENGTH 100
#define PRES_ODBC_PASSWORD_MAX_LENGTH 100
#define PRES_ODBC_DRIVER_NAME_MAX_LENGTH 1024

/* The SQL a reader's state tables are written in, told by the name the database reports. */
#define PRES_ODBC_DIALECT_MYSQL 0
#define PRES_ODBC_DIALECT_TIMESTEN 1
#define PRES_ODBC_DIALECT_POSTGRESQL 2
#define PRES_ODBC_DIALECT_OTHER 3

/*
 * One connection to a data source, shared by the readers of a group that name
 * the same data source, user name, password and driver library: the four are
 * the key of the group's list, in that order (sharing by the data source alone
 * would hand one reader another's credentials). The password stays while the
 * connection lives so that a later request can be matched against it, and is
 * wiped when the record goes back to the pool.
 */
struct PRESOdbcDatabaseConnection {
    char dsn[PRES_ODBC_DSN_MAX_LENGTH + 1];
    char usernameBuffer[PRES_ODBC_USERNAME_MAX_LENGTH + 1];
    char *username; /* null when no user name was given */
    char passwordBuffer[PRES_ODBC_PASSWORD_MAX_LENGTH + 1];
    char *password; /* null when none was given */
    int32_t dialect;
    DLDRIVEROdbcHandle environment;
    QELBool connected;
    DLDRIVEROdbcHandle connection;
    QELBool driverLoaded;
    DLDRIVEROdbc driver;
    /* The driver library named (part of the sharing key); its table came from the caller when driverTableGiven. */
    char driverName[PRES_ODBC_DRIVER_NAME_MAX_LENGTH + 1];
    QELBool driverTableGiven;
};

/* The connections of one group (subscriber or publisher); no lock of its own: the owner's exclusive area. */
struct PRESOdbcDatabaseConnectionGroup {
    QELBool allocatorCreated;
    REDASkiplistDescription allocator;
    QELBool listInitialized;
    REDASkiplist connections;
    REDAFastBufferPool *connectionPool;
};

/* A group, or null (logged). */
PRESOdbcDatabaseConnectionGroup *PRESOdbcDatabaseConnectionGroup_new(void);
/* Closes every connection and frees the group; null is ignored. */
void PRESOdbcDatabaseConnectionGroup_delete(PRESOdbcDatabaseConnectionGroup *self);
/*
 * The group's connection for the data source, user name, password and driver
 * library (null: "odbc32.dll"), opened on first use. A driver table, when
 * given, is used instead of loading the library (tests hand in their own).
 * Null on failure.
 */
PRESOdbcDatabaseConnection *
PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(PRESOdbcDatabaseConnectionGroup *self, const char *dsn,
                                                         const char *username, const char *password,
                                                         const DLDRIVEROdbc *driverTable, const char *driverName);

/* Opens a closed, zeroed record: 1 when connected; 0 after a failure, the record closed again. */
QELBool PRESOdbcDatabaseConnection_open(const char *driverName, const char *dsn, PRESOdbcDatabaseConnection *self,
                                        const char *username, const char *password, const DLDRIVEROdbc *driverTable);
/* 1, or 0 when an ODBC call failed (the handles it could not free are kept); null: 1. */
QELBool PRESOdbcDatabaseConnection_close(PRESOdbcDatabaseConnection *self);
/*
 * Logs the driver's diagnostics of the last failed call on these handles as "ODBC error: %s", fatal or at the level
 * given.
 */
void PRESOdbcDatabaseConnection_logError(const PRESOdbcDatabaseConnection *self, DLDRIVEROdbcHandle statement,
                                         const char *method, QELBool fatal = QEL_FALSE,
                                         uint32_t level = QEL_LOG_LEVEL_ERROR);
/* Whether an ODBC call succeeded; a function, so that the call is made once. */
inline QELBool PRESOdbcDatabaseConnection_succeeded(DLDRIVEROdbcReturn result)
{
    return DLDRIVER_ODBC_SUCCEEDED(result);
}
/* The dialect of a product name, ignoring case. */
int32_t PRESOdbcDatabaseConnection_dialectFromDbmsName(const char *dbmsName);

#endif
